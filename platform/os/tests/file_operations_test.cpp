// File operations: what each does to the file system, what it refuses, and
// which HRESULT tells the caller why.
#include "orvane/os/file_operations.h"
#include "orvane/os/paths.h"
#include "orvane/os/shared_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "drav/testing/held_database.h"

#include "test_support.h"

using namespace orvane::os;

namespace {

// Checks file operations against a real temporary folder, looking both at the HRESULT returned and
// at what is on disk afterwards. Many calls take the path with backslashes while the result is
// checked through the plain path, which shows that both name the same file. The later tests cover
// SQLite databases: reading one must not cost this process its lock, and a held one must be
// recognised. They rely on real locks, and one of them forks a second process to hold the
// database.
constexpr HRESULT kFileNotFound = DRAV_HR(0x80070002);
constexpr HRESULT kPathNotFound = DRAV_HR(0x80070003);
constexpr HRESULT kAccessDenied = DRAV_HR(0x80070005);
constexpr HRESULT kFileExists = DRAV_HR(0x80070050);
constexpr HRESULT kDirNotEmpty = DRAV_HR(0x80070091);

class FileOperations : public orvane::os::testing::TempFolderTest {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  // The same path written with backslashes, as stored data may hold it.
  std::string backslashed(const std::string& name) const {
    std::string p = at(name);
    // Replaces the separators of dir_ as well, so the whole path is in the stored form.
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }
};

TEST_F(FileOperations, CopyNeverOverwrites) {
  write_file(at("a.txt"), "first");
  write_file(at("b.txt"), "second");
  EXPECT_EQ(copy_file(at("a.txt"), at("b.txt")), kFileExists);
  // The code alone would not show that the target was left untouched, so its content is read back.
  EXPECT_EQ(read_file(at("b.txt")), "second");

  ASSERT_EQ(copy_file(backslashed("a.txt"), backslashed("c.txt")), S_OK);
  EXPECT_EQ(read_file(at("c.txt")), "first");
  EXPECT_EQ(read_file(at("a.txt")), "first");
}

TEST_F(FileOperations, MoveRenamesAndRefusesAnExistingTarget) {
  write_file(at("a.txt"), "payload");
  write_file(at("taken.txt"), "keep");
  EXPECT_EQ(move_file(at("a.txt"), at("taken.txt")), kFileExists);
  EXPECT_EQ(read_file(at("taken.txt")), "keep");
  EXPECT_TRUE(file_exists(at("a.txt")));

  ASSERT_EQ(make_directories(at("sub")), S_OK);
  ASSERT_EQ(move_file(at("a.txt"), backslashed("sub/moved.txt")), S_OK);
  EXPECT_FALSE(file_exists(at("a.txt")));
  EXPECT_EQ(read_file(at("sub/moved.txt")), "payload");
  // Folders move too.
  ASSERT_EQ(move_file(at("sub"), at("renamed")), S_OK);
  EXPECT_EQ(read_file(at("renamed/moved.txt")), "payload");
}

TEST_F(FileOperations, DeleteAndRemoveFolderTellFilesAndFoldersApart) {
  write_file(at("a.txt"), "x");
  ASSERT_EQ(make_directories(at("full")), S_OK);
  write_file(at("full/inner.txt"), "y");
  ASSERT_EQ(make_directories(at("empty")), S_OK);

  // Each call is given the wrong kind of object first, and both refuse with the same code; a
  // folder with content has a code of its own.
  EXPECT_EQ(delete_file(at("full")), kAccessDenied);
  EXPECT_EQ(remove_empty_folder(at("a.txt")), kAccessDenied);
  EXPECT_EQ(remove_empty_folder(at("full")), kDirNotEmpty);
  EXPECT_TRUE(file_exists(at("full/inner.txt")));

  EXPECT_EQ(delete_file(backslashed("a.txt")), S_OK);
  EXPECT_FALSE(file_exists(at("a.txt")));
  EXPECT_EQ(remove_empty_folder(backslashed("empty")), S_OK);
  EXPECT_FALSE(directory_exists(at("empty")));
}

TEST_F(FileOperations, DeletingALinkLeavesItsTarget) {
  write_file(at("target.txt"), "keep");
  std::filesystem::create_symlink(at("target.txt"), at("link"));
  EXPECT_EQ(delete_file(at("link")), S_OK);
  // Reading through the target's own name proves that the link was removed rather than followed.
  EXPECT_EQ(read_file(at("target.txt")), "keep");
}

TEST_F(FileOperations, MissingPathsNameWhatIsMissing) {
  // The source exists, so the copy into "no" can fail only because of the target's folder.
  write_file(at("src.txt"), "s");
  struct Case {
    const char* what;
    HRESULT got;
    HRESULT want;
  } cases[] = {
      {"copy of a missing file", copy_file(at("none.txt"), at("x.txt")), kFileNotFound},
      {"copy into a missing folder", copy_file(at("src.txt"), at("no/x.txt")),
       kPathNotFound},
      {"move of a file in a missing folder", move_file(at("no/none.txt"), at("x.txt")), kPathNotFound},
      {"delete of a missing file", delete_file(at("none.txt")), kFileNotFound},
      {"remove of a missing folder", remove_empty_folder(at("nofolder")), kPathNotFound},
      {"listing of a missing folder", [&] {
         std::vector<std::string> n;
         return list_folder(at("nofolder"), &n);
       }(), kPathNotFound},
      {"empty path", delete_file(""), E_INVALIDARG},
  };
  // The operations already ran, in order, while the array was being filled; this loop only
  // compares their results.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The failed copy must not have created the missing target folder on its way.
  EXPECT_FALSE(file_exists(at("no")));
}

TEST_F(FileOperations, SizeIsSixtyFourBits) {
  // Starts at 1 so that the 0 expected for the empty file has to be written by the call.
  std::uint64_t size = 1;
  write_file(at("empty.bin"), "");
  ASSERT_EQ(file_size(at("empty.bin"), &size), S_OK);
  EXPECT_EQ(size, 0u);
  // A sparse file past 4 GB costs no disk space and shows the size does not
  // wrap at 32 bits.
  const std::uint64_t big = (std::uint64_t{1} << 32) + 7;
  // Cut to 32 bits, 2^32 + 7 would come back as 7.
  std::filesystem::resize_file(at("empty.bin"), big);
  ASSERT_EQ(file_size(backslashed("empty.bin"), &size), S_OK);
  EXPECT_EQ(size, big);

  EXPECT_EQ(file_size(dir_, &size), kAccessDenied);
  // The failed call has reset the size, which still held the big value from the call before.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(file_size(at("none"), &size), kFileNotFound);
  // Both arguments are bad here, and the null pointer decides the code.
  EXPECT_EQ(file_size(at("none"), nullptr), E_POINTER);
}

TEST_F(FileOperations, ListingGivesFilesAndFoldersByName) {
  write_file(at("b.txt"), "");
  write_file(at("A.txt"), "");
  ASSERT_EQ(make_directories(at("c.gdb")), S_OK);
  write_file(at("c.gdb/inner"), "");
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(list_folder(dir_, &names), S_OK);
  // The private folder's own hive may be there; look at ours only.
  std::erase_if(names, [](const std::string& n) { return n != "A.txt" && n != "b.txt" && n != "c.gdb"; });
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "c.gdb"}));

  ASSERT_EQ(list_folder(backslashed("c.gdb"), &names), S_OK);
  // The three names from the previous listing are gone: a listing replaces the vector's content
  // instead of adding to it.
  EXPECT_EQ(names, std::vector<std::string>{"inner"});
  write_file(at("plain"), "");
  EXPECT_EQ(list_folder(at("plain"), &names), kPathNotFound);
  // A failed listing also empties the vector, so no names from the folder listed before remain.
  EXPECT_TRUE(names.empty());
}

}  // namespace

namespace {

// Reading or copying a database that a connection of this process holds
// leaves that connection's lock on it; a descriptor of one's own, closed,
// drops it (which is why nothing here reads such a file by one).
TEST_F(FileOperations, ReadingAHeldDatabaseKeepsItsLock) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture anything and get both paths as
    // arguments. It returns whether the bytes were read properly; the lock is checked separately.
    bool (*read)(const std::string& file, const std::string& copy);
    bool keeps_lock;
  };
  const Case cases[] = {
      {"a descriptor of one's own", [](const std::string& file, const std::string&) {
         // The stream closes its descriptor when the lambda returns. POSIX record locks belong to
         // the process and the file, so that close drops the lock the connection took through
         // another descriptor.
         std::ifstream in(file, std::ios::binary);
         return in.get() != EOF;
       }, false},
      {"a shared file read whole", [](const std::string& file, const std::string&) {
         int error = 0;
         auto in = SharedFile::open(file, error);
         if (!in) return false;
         std::string bytes(in->size(), '\0');
         // The whole file must arrive in one read, begin with SQLite's header text, and give 0
         // bytes for a read starting at its end.
         return in->read(0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size()) &&
                bytes.compare(0, 15, "SQLite format 3") == 0 && in->read(bytes.size(), bytes.data(), 1) == 0;
       }, true},
      {"copy_file", [](const std::string& file, const std::string& copy) {
         // Reads the copy, not the original, because opening and closing the original here could
         // itself drop the lock under test.
         const std::string bytes = copy_file(file, copy) == S_OK ? read_file(copy) : std::string();
         return bytes.size() == std::filesystem::file_size(file) && bytes.compare(0, 15, "SQLite format 3") == 0;
       }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a database of its own, since the first one loses its lock and would spoil the
    // next.
    drav::testing::HeldDatabase held(at("held" + std::to_string(++n) + ".db"));
    ASSERT_TRUE(held.locked());
    EXPECT_TRUE(c.read(held.path(), at("copy" + std::to_string(n) + ".db")));
    // Must run while held is still in scope, since it asks the connection's own lock.
    EXPECT_EQ(held.locked(), c.keeps_lock);
  }
  int error = 0;
  EXPECT_FALSE(SharedFile::open(at("none.db"), error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(SharedFile::open(dir_, error));
  EXPECT_EQ(error, EISDIR);
}

// A database that a connection holds, in this process or another, is told
// from files nobody holds, so that nothing writes over it.
TEST_F(FileOperations, ADatabaseThatAConnectionHoldsIsToldApart) {
  write_file(at("plain.txt"), "text");
  EXPECT_FALSE(held_by_database_connection(at("plain.txt")));
  // A missing file counts as not held, so a caller cannot take false to mean that the file exists.
  EXPECT_FALSE(held_by_database_connection(at("none.db")));
  {
    drav::testing::HeldDatabase held(at("here.db"));
    EXPECT_TRUE(held_by_database_connection(held.path()));
    EXPECT_TRUE(held.locked());  // the question leaves the lock as it was
  }
  // The same file is free again once its connection has gone out of scope, so the answer follows
  // the lock and not the file's content.
  EXPECT_FALSE(held_by_database_connection(at("here.db")));
  // Held by another process until it is told to let go.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // Flushes before the fork, or output still buffered would be copied into the child and could be
  // printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // The connection is made after the fork because record locks are not inherited by a child, and
    // an SQLite connection must not be carried across one.
    drav::testing::HeldDatabase held(at("there.db"));
    char byte = 'r';
    // The byte written tells the parent that the database is held; the read then blocks until the
    // parent has asked its question. _exit ends the child without running the rest of the test
    // program in it.
    if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  char byte = 0;
  // Waits for the child's byte, since asking earlier could find the database not yet held.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_TRUE(held_by_database_connection(at("there.db")));
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  ::waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  // The child has been waited for by now, and the system releases a process's locks when it ends,
  // so the answer does not depend on timing.
  EXPECT_FALSE(held_by_database_connection(at("there.db")));
}

}  // namespace
