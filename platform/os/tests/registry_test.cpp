// The registry hive: values and keys, names without regard to case, the
// file as other processes see it, concurrent writers, damaged files, batches
// and the Win32-style functions.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "orvane/os/registry.h"
#include "test_support.h"

using namespace orvane::os;
namespace reg = orvane::os::registry;

namespace {

// These tests drive the registry through its helper functions, through batches and through the
// Win32-style calls, and check both the returned codes and the hive file on disk. Every root lives
// in that one text file, named by hive_, so tests compare its bytes before and after an operation
// to prove whether something was written. Child processes made by fork act as the other programs
// that share the hive. Failures carry a code plus a text in last_error(), which names the key,
// value or file concerned.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kBadDb = HRESULT_FROM_WIN32(ERROR_BADDB);

// Adds process helpers to the temporary folder fixture: spawn starts a child and returns at once,
// and wait_ok collects it. Being static, they can be called from lambdas that capture nothing.
class Registry : public orvane::os::testing::TempFolderTest {
 protected:
  // Runs `body` in a child process; true when it exited with status 0.
  template <typename F>
  static pid_t spawn(F body) {
    pid_t pid = ::fork();
    // The child leaves through _exit, so it never returns into the test and runs no exit handlers
    // or fixture cleanup, which would act on the folder the parent still uses.
    if (pid == 0) ::_exit(body() ? 0 : 1);
    return pid;
  }
  // Blocks until the child ends. A child killed by a signal fails the WIFEXITED test and counts as
  // a failure, like one whose body returned false.
  static bool wait_ok(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(Registry, WriteReadEnumerateDelete) {
  ASSERT_EQ(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", "/opt/drav/"), S_OK);
  ASSERT_EQ(reg::set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "Build", 42), S_OK);
  // An empty value name addresses the key's default value.
  ASSERT_EQ(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "", "the product"), S_OK);
  // Missing parents are made on the way: this creates b as well as b\deep.
  ASSERT_EQ(reg::create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV\\b\\deep"), S_OK);
  ASSERT_EQ(reg::create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV\\A"), S_OK);

  std::string text;
  DWORD n = 0;
  EXPECT_EQ(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", text), S_OK);
  EXPECT_EQ(text, "/opt/drav/");
  EXPECT_EQ(reg::get_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "Build", n), S_OK);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "", text), S_OK);
  EXPECT_EQ(text, "the product");

  std::vector<std::string> keys;
  ASSERT_EQ(reg::list_subkeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", keys), S_OK);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "b"}));  // sorted without regard to case
  std::vector<RegistryValue> values;
  ASSERT_EQ(reg::list_values(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", values), S_OK);
  ASSERT_EQ(values.size(), 3u);  // in the order written
  EXPECT_EQ(values[0].name, "InstallDir");
  // Build was written second, so it sits at index 1; the default value keeps its place in the same
  // order.
  EXPECT_EQ(values[1].type, REG_DWORD);
  EXPECT_EQ(values[2].name, "");

  // Wrong type, missing value, missing key.
  EXPECT_EQ(reg::get_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", n),
            HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE));
  EXPECT_EQ(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "Nothing", text), kNotFound);
  // A missing value and a missing key return the same code, so the message is what tells them
  // apart: here it names the value, below it names the full key path.
  EXPECT_NE(reg::last_error().find("\"Nothing\""), std::string::npos) << reg::last_error();
  EXPECT_EQ(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", "X", text), kNotFound);
  EXPECT_NE(reg::last_error().find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other"), std::string::npos) << reg::last_error();
  // The three roots are separate.
  EXPECT_FALSE(reg::key_exists(HKEY_CURRENT_USER, "SOFTWARE\\DRAV"));

  EXPECT_EQ(reg::delete_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "Build"), S_OK);
  EXPECT_FALSE(reg::value_exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "Build"));
  // Deleting what is already gone is reported, not passed over as success.
  EXPECT_EQ(reg::delete_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "Build"), kNotFound);
  // delete_key refuses a key that still has subkeys, and b holds deep. A is empty and goes;
  // delete_tree is the call that takes a key with everything below it.
  EXPECT_EQ(reg::delete_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV\\b"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(reg::delete_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV\\A"), S_OK);
  EXPECT_EQ(reg::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV"), S_OK);
  EXPECT_FALSE(reg::key_exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV\\b\\deep"));
  // The parent of a deleted tree stays.
  EXPECT_TRUE(reg::key_exists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  EXPECT_EQ(reg::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV"), kNotFound);
  // An empty path means the root itself, which cannot be deleted.
  EXPECT_EQ(reg::delete_tree(HKEY_LOCAL_MACHINE, ""), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
}

TEST_F(Registry, NamesMatchWithoutCaseAndKeepTheirCase) {
  ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "CLSID\\{ABC}\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
  std::string text;
  EXPECT_EQ(reg::get_string(HKEY_CLASSES_ROOT, "clsid\\{abc}\\INPROCSERVER32", "threadingmodel", text), S_OK);
  EXPECT_EQ(text, "Apartment");
  // Writing through another spelling changes the value, not the names.
  ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "CLSID\\{abc}\\inprocserver32", "THREADINGMODEL", "Both"), S_OK);
  std::vector<RegistryValue> values;
  ASSERT_EQ(reg::list_values(HKEY_CLASSES_ROOT, "CLSID\\{ABC}\\InprocServer32", values), S_OK);
  // One value, not two: the second spelling found the first.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "ThreadingModel");
  EXPECT_EQ(values[0].text, "Both");
  std::vector<std::string> keys;
  ASSERT_EQ(reg::list_subkeys(HKEY_CLASSES_ROOT, "CLSID", keys), S_OK);
  // The key likewise keeps the spelling it was created with.
  EXPECT_EQ(keys, std::vector<std::string>{"{ABC}"});
}

TEST_F(Registry, FileIsReadableTextThatAnotherReaderParsesBack) {
  // Holds the characters that a line-based, quoted format has to escape: quote, backslash, tab,
  // newline and a control byte, followed by two-byte UTF-8 letters.
  const std::string tricky = "quote \" backslash \\ tab\tnew\nline \x01 and \xC3\xA9t\xC3\xA9";
  ASSERT_EQ(reg::set_string(HKEY_CURRENT_USER, "Software\\Test", "Tricky", tricky), S_OK);
  RegistryValue bin;
  bin.name = "Blob";
  bin.type = REG_BINARY;
  // The zero byte in front shows that binary data is not treated as text that ends at a
  // terminator.
  bin.bytes = {0x00, 0x7F, 0xFF};
  ASSERT_EQ(reg::set_value(HKEY_CURRENT_USER, "Software\\Test", bin), S_OK);
  RegistryValue expand;
  expand.name = "Path";
  expand.type = REG_EXPAND_SZ;
  expand.text = "%TEMP%/x";
  ASSERT_EQ(reg::set_value(HKEY_CURRENT_USER, "Software\\Test", expand), S_OK);
  ASSERT_EQ(reg::set_dword(HKEY_CURRENT_USER, "Software\\Test", "Count", 0xDEADBEEF), S_OK);
  ASSERT_EQ(reg::create_key(HKEY_CURRENT_USER, "Software\\Empty"), S_OK);

  std::string file = read_file(hive_);
  // With start position 0, rfind can match only at the very beginning, so this is a test for the
  // first line.
  EXPECT_EQ(file.rfind("ORVANE-REGISTRY-HIVE 1\n", 0), 0u);
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Test]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Count\" = dword:deadbeef\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Blob\" = hex:00,7f,ff\n"), std::string::npos) << file;
  // A key without values still gets its own section; otherwise it would be lost when the file is
  // read again.
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Empty]\n"), std::string::npos) << file;
  // END closes a complete file.
  EXPECT_EQ(file.substr(file.size() - 4), "END\n");

  // A copy under another name is parsed from scratch.
  std::string copy = dir_ + "/copy.hive";
  write_file(copy, file);
  // From here to the end of the test the registry calls go to the copy.
  orvane::os::testing::ScopedEnv other("ORVANE_REGISTRY", copy);
  RegistryValue v;
  ASSERT_EQ(reg::get_value(HKEY_CURRENT_USER, "Software\\Test", "Tricky", v), S_OK);
  EXPECT_EQ(v.text, tricky);
  ASSERT_EQ(reg::get_value(HKEY_CURRENT_USER, "Software\\Test", "Blob", v), S_OK);
  EXPECT_EQ(v.bytes, bin.bytes);
  ASSERT_EQ(reg::get_value(HKEY_CURRENT_USER, "Software\\Test", "Path", v), S_OK);
  EXPECT_EQ(v.type, static_cast<DWORD>(REG_EXPAND_SZ));
  // The text comes back as stored; reading does not replace %TEMP%.
  EXPECT_EQ(v.text, "%TEMP%/x");
  DWORD n = 0;
  ASSERT_EQ(reg::get_dword(HKEY_CURRENT_USER, "Software\\Test", "Count", n), S_OK);
  EXPECT_EQ(n, 0xDEADBEEFu);
  EXPECT_TRUE(reg::key_exists(HKEY_CURRENT_USER, "Software\\Empty"));

  std::string text;
  // Dumps one key asked for in lower case. The output starts with the stored spelling and leaves
  // out the sibling key Empty.
  ASSERT_EQ(reg::dump(text, HKEY_CURRENT_USER, "software\\test"), S_OK);
  EXPECT_EQ(text.rfind("[HKEY_CURRENT_USER\\Software\\Test]\n", 0), 0u) << text;
  EXPECT_EQ(text.find("Empty"), std::string::npos);
}

TEST_F(Registry, WritesOfAnotherProcessAreSeenAtOnce) {
  ASSERT_EQ(reg::set_string(HKEY_CURRENT_USER, "Software\\Test", "V", "one"), S_OK);
  std::string text;
  // This read matters although its text is not checked: it makes the parent load "one", so the
  // later read proves that a change made outside is noticed.
  ASSERT_EQ(reg::get_string(HKEY_CURRENT_USER, "Software\\Test", "V", text), S_OK);
  ASSERT_TRUE(wait_ok(spawn([] { return reg::set_string(HKEY_CURRENT_USER, "Software\\Test", "V", "two") == S_OK; })));
  ASSERT_EQ(reg::get_string(HKEY_CURRENT_USER, "Software\\Test", "V", text), S_OK);
  EXPECT_EQ(text, "two");
}

TEST_F(Registry, TwoProcessesWritingAtOnceBothLand) {
  constexpr int kEach = 200;
  // Returns the body for one child. The tag is captured by value because the inner lambda outlives
  // the call. The names a0 to a199 and b0 to b199 never collide, so an entry missing at the end
  // means that one writer overwrote the other's update.
  auto writer = [](char tag) {
    return [tag] {
      for (int i = 0; i < kEach; ++i)
        if (reg::set_dword(HKEY_CURRENT_USER, "Software\\Load", std::string(1, tag) + std::to_string(i),
                           static_cast<DWORD>(i)) != S_OK)
          return false;
      return true;
    };
  };
  pid_t a = spawn(writer('a'));
  pid_t b = spawn(writer('b'));
  // Meanwhile this process reads: it never meets a half-written file.
  int failures = 0, status_a = -1, status_b = -1;
  // The flags keep waitpid from being called again for a child already collected, which would fail
  // and no longer return its pid.
  bool a_done = false, b_done = false;
  while (!(a_done && b_done)) {
    std::vector<RegistryValue> values;
    HRESULT hr = reg::list_values(HKEY_CURRENT_USER, "Software\\Load", values);
    // Until the first write lands the key does not exist, so not found is a proper answer here;
    // any other error is counted.
    if (FAILED(hr) && hr != kNotFound) ++failures;
    // WNOHANG returns 0 while the child still runs, so the loop goes on reading instead of
    // blocking.
    if (!a_done && ::waitpid(a, &status_a, WNOHANG) == a) a_done = true;
    if (!b_done && ::waitpid(b, &status_b, WNOHANG) == b) b_done = true;
  }
  EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
  EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
  EXPECT_EQ(failures, 0) << reg::last_error();

  std::vector<RegistryValue> values;
  ASSERT_EQ(reg::list_values(HKEY_CURRENT_USER, "Software\\Load", values), S_OK);
  std::set<std::string> names;
  for (auto& v : values) names.insert(v.name);
  // The set drops repeated names, so 400 means that each write of both children survived.
  EXPECT_EQ(names.size(), 2u * kEach);
  EXPECT_TRUE(names.count("a199") && names.count("b0"));
}

// One kind of broken hive. The name also becomes part of the test's name, so it has to consist of
// letters and digits; the content is written over the hive as it stands, apart from the marker
// "<truncated>".
struct Damage {
  const char* name;
  std::string content;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of Damage. It
// prints the name in place of content that may be binary.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Joins the registry fixture with the parameter, so each kind of damage runs in its own fresh
// folder.
class DamagedHive : public Registry, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedHive, FailsClearlyAndIsLeftAsItIs) {
  // A good hive first, so that the cache holds something.
  ASSERT_EQ(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", "/opt/drav/"), S_OK);
  std::string text;
  ASSERT_EQ(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", text), S_OK);
  std::string bad = GetParam().content;
  // The marker stands for half of the hive just written, which no fixed table entry could hold.
  if (bad == "<truncated>") {
    bad = read_file(hive_);
    bad.resize(bad.size() / 2);
  }
  write_file(hive_, bad);

  EXPECT_EQ(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", text), kBadDb);
  EXPECT_NE(reg::last_error().find(hive_), std::string::npos) << reg::last_error();
  // The cached good hive must not answer for the damaged file, and the message has to give both
  // the path and the state.
  EXPECT_NE(reg::last_error().find("damaged"), std::string::npos) << reg::last_error();
  // key_exists has no way to return an error, so an unreadable hive looks like a missing key;
  // callers that need the difference have to use a call that returns a code.
  EXPECT_FALSE(reg::key_exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV"));
  // A write fails too and does not start a new hive over the old content, which may still be worth
  // rescuing by hand.
  EXPECT_EQ(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "X", "y"), kBadDb);
  EXPECT_EQ(reg::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE"), kBadDb);
  {
    RegistryBatch batch;
    // Inside a batch the change fails at once, and commit reports the same error. The block ends
    // before the file is compared, so the end of the batch is covered as well.
    EXPECT_EQ(reg::create_key(HKEY_CURRENT_USER, "Software\\New"), kBadDb);
    EXPECT_EQ(batch.commit(), kBadDb);
  }
  EXPECT_EQ(read_file(hive_), bad);
}

// The garbage text gives its length of 9 because it contains a zero byte, and it is split after
// \x7f because the E would otherwise be read as another hex digit. An empty file counts as
// damaged, whereas a file that does not exist is simply created by the first write.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHive,
    ::testing::Values(Damage{"Truncated", "<truncated>"}, Damage{"Empty", ""},
                      Damage{"Garbage", std::string("\x7f"
                                                    "ELF\x02\x01\x00\xff\xfe",
                                                    9)},
                      Damage{"NewerVersion", "ORVANE-REGISTRY-HIVE 2\nEND\n"},
                      Damage{"BadValue", "ORVANE-REGISTRY-HIVE 1\n[HKEY_CLASSES_ROOT]\n\"a\" = dword:xyz\nEND\n"},
                      Damage{"UnknownRoot", "ORVANE-REGISTRY-HIVE 1\n[HKEY_NOWHERE\\a]\nEND\n"}),
    [](const auto& damage) { return std::string(damage.param.name); });

TEST_F(Registry, BatchWritesOnceAndSeesItsOwnChanges) {
  ASSERT_EQ(reg::set_string(HKEY_CURRENT_USER, "Software\\Test", "Before", "1"), S_OK);
  // Taken before the batch as the yardstick for "nothing written yet".
  std::string before = read_file(hive_);
  {
    // The batch writes when it goes out of scope, so the braces decide when the file changes.
    RegistryBatch batch;
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(reg::set_dword(HKEY_CURRENT_USER, "Software\\Test", "v" + std::to_string(i), static_cast<DWORD>(i)),
                S_OK);
    {
      RegistryBatch inner;  // nested: ends without writing
      ASSERT_EQ(reg::delete_value(HKEY_CURRENT_USER, "Software\\Test", "Before"), S_OK);
    }
    DWORD n = 0;
    // Reads inside the batch see its pending changes, including the deletion made by the nested
    // one, while the file still has its old bytes.
    EXPECT_EQ(reg::get_dword(HKEY_CURRENT_USER, "Software\\Test", "v49", n), S_OK);
    EXPECT_EQ(n, 49u);
    EXPECT_FALSE(reg::value_exists(HKEY_CURRENT_USER, "Software\\Test", "Before"));
    EXPECT_EQ(read_file(hive_), before);  // nothing written yet
  }
  std::vector<RegistryValue> values;
  ASSERT_EQ(reg::list_values(HKEY_CURRENT_USER, "Software\\Test", values), S_OK);
  // v0 to v49 make 50; Before is gone.
  EXPECT_EQ(values.size(), 50u);
  EXPECT_EQ(read_file(hive_).find("\"Before\""), std::string::npos);
}

// Only the outermost batch writes: a nested batch's commit writes nothing,
// so another process sees none of the outer batch until it ends, then all.
TEST_F(Registry, NestedBatchCommitLeavesTheFileAlone) {
  ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Lib", "", "before"), S_OK);
  const std::string before = read_file(hive_);
  {
    RegistryBatch outer;
    ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Lib\\Class1", "", "one"), S_OK);
    {
      RegistryBatch inner;
      ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Lib\\Class2", "", "two"), S_OK);
      // The nested commit reports success although the file stays as it was, so S_OK here does not
      // mean that other processes can see the change.
      EXPECT_EQ(inner.commit(), S_OK);
    }
    EXPECT_EQ(read_file(hive_), before);  // what every other process reads
    ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Lib\\Class3", "", "three"), S_OK);
  }
  // Asked in another process, once the outer batch has ended: all three classes are there,
  // including the one added after the nested commit.
  EXPECT_TRUE(wait_ok(spawn([] {
    return reg::key_exists(HKEY_CLASSES_ROOT, "Lib\\Class1") && reg::key_exists(HKEY_CLASSES_ROOT, "Lib\\Class2") &&
           reg::key_exists(HKEY_CLASSES_ROOT, "Lib\\Class3");
  })));
}

// An abandoned batch writes nothing, and reads after it see the file again.
TEST_F(Registry, AbandonedBatchLeavesTheHiveAsItWas) {
  ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Lib", "", "before"), S_OK);
  const std::string before = read_file(hive_);
  {
    RegistryBatch batch;
    ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Lib", "", "half"), S_OK);
    ASSERT_EQ(reg::create_key(HKEY_CLASSES_ROOT, "Lib\\Class1"), S_OK);
    // Drops both the changed value and the new key. The comparison comes after the block, so it
    // also shows that the end of an abandoned batch does not write.
    batch.abandon();
  }
  EXPECT_EQ(read_file(hive_), before);
  std::string text;
  // The pending changes have to leave memory too, or this read would return "half".
  EXPECT_EQ(reg::get_string(HKEY_CLASSES_ROOT, "Lib", "", text), S_OK);
  EXPECT_EQ(text, "before");
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "Lib\\Class1"));
}

// A temporary file that a killed writer left beside the hive is removed by
// the next write; other files beside it stay.
TEST_F(Registry, TemporaryFilesOfKilledWritersAreRemoved) {
  ASSERT_EQ(reg::set_string(HKEY_CURRENT_USER, "A", "v", "1"), S_OK);
  // The stale name is the hive's own name followed by .tmp. and a number; the other file shares
  // the beginning but not that pattern.
  const std::string stale = hive_ + ".tmp.99999999", other = hive_ + ".keep";
  write_file(stale, "ORVANE-REGISTRY-HIVE 1\n");
  write_file(other, "mine");
  // Cleaning up is part of a write, so a second one is needed after the files are planted.
  ASSERT_EQ(reg::set_string(HKEY_CURRENT_USER, "A", "v", "2"), S_OK);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(Registry, Win32FunctionsFollowTheirContracts) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\DRAV", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  // The disposition tells a key just created from one merely opened.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const char16_t dir[] = u"/opt/drav/";
  // Sizes are in bytes and include the terminator: ten characters and the terminator make 11
  // units, or 22 bytes.
  ASSERT_EQ(RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir),
            ERROR_SUCCESS);
  DWORD seven = 7;
  ASSERT_EQ(RegSetValueExW(key, u"Seven", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle is recognised as such and refused.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", 0, KEY_QUERY_VALUE, &key), ERROR_FILE_NOT_FOUND);
  // A failed open clears the handle, which until now still held the closed one.
  EXPECT_EQ(key, nullptr);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\drav", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  char16_t buf[128];
  // cb goes in as the room available and comes out as the size of the data, so it has to be set
  // again before each query.
  DWORD type = 0, cb = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(key, u"InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(cb, sizeof dir);
  EXPECT_EQ(std::u16string(buf), u"/opt/drav/");
  cb = 4;
  // Four bytes are too few for 22: the call fails, but still reports the size needed so that the
  // caller can try again.
  EXPECT_EQ(RegQueryValueExW(key, u"InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, sizeof dir);
  cb = 0;
  // A null buffer asks only for type and size, and that succeeds even with cb at 0.
  EXPECT_EQ(RegQueryValueExW(key, u"Seven", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(type, REG_DWORD);

  char16_t name[64];
  // Here the length counts characters, not bytes, and it is overwritten by each call, hence the
  // resets below.
  DWORD cch = 64;
  // Indexes start at 0 in the order written, so 1 is Seven; 2 lies past the end and gives
  // ERROR_NO_MORE_ITEMS, which is how a caller's loop stops.
  EXPECT_EQ(RegEnumValueW(key, 1, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Seven");
  cch = 64;
  EXPECT_EQ(RegEnumValueW(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  cch = 64;
  // The predefined roots serve as handles without being opened.
  EXPECT_EQ(RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"SOFTWARE");
  EXPECT_EQ(RegDeleteValueW(key, u"Seven"), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  write_file(hive_, "not a hive");
  // Damage shows up as ERROR_BADDB and not as a missing key, as in the helper functions.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB);
}

TEST_F(Registry, LocationComesFromTheEnvironment) {
  EXPECT_EQ(registry_path(), hive_);
  // With no value given the variable is removed for this scope, so the path has to come from the
  // next rule, the configuration folder.
  orvane::os::testing::ScopedEnv none("ORVANE_REGISTRY", std::nullopt);
  orvane::os::testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir_ + "/config");
  EXPECT_EQ(registry_path(), dir_ + "/config/drav/registry.hive");
  // A hive in a folder that does not exist yet: the folder is made.
  ASSERT_EQ(reg::set_string(HKEY_CURRENT_USER, "Software", "x", "y"), S_OK);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/config/drav/registry.hive"));
}

}  // namespace
