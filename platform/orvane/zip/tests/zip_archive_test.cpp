// The zip archive object: a round trip through create, list and extract,
// and extraction of archives whose entries try to leave the target folder.
// Hostile archives are written with libzip directly, since the object itself
// never makes such entries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drav/testing/file_size_limit.h"
#include "drav/testing/held_database.h"
#include "drav/testing/private_folder.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"
#include "orvane/zip/interfaces.h"

namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Every regular file and folder below `root`, as relative paths.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_ZipArchive, nullptr, CLSCTX_ALL, IZipArchive::iid, zip_.put_void()), S_OK);
  }
  void TearDown() override {
    zip_ = nullptr;
    CoUninitialize();
  }

  fs::path dir() const { return folder_.dir(); }

  std::vector<std::string> names() {
    ComPtr<IEnumBSTR> e;
    EXPECT_EQ(zip_->GetFileNames(e.put()), S_OK);
    std::vector<std::string> out;
    Bstr name;
    while (e && e->Next(name.put()) == S_OK) out.push_back(name.utf8());
    return out;
  }

  // A raw archive with the given entries; `links` become symbolic links.
  fs::path raw_archive(const std::vector<std::pair<std::string, std::string>>& entries,
                       const std::vector<std::string>& links = {}) {
    fs::path p = dir() / "raw.zip";
    int error = 0;
    zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (auto& [name, text] : entries) {
      zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
      zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW);
      EXPECT_GE(i, 0) << name;
      for (const std::string& l : links)
        if (l == name)
          zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                           static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    EXPECT_EQ(zip_close(z), 0);
    return p;
  }

  drav::testing::PrivateFolder folder_{"drav-zip"};
  ComPtr<IZipArchive> zip_;
};

TEST_F(ZipArchiveTest, RoundTripOfAFolder) {
  fs::create_directories(dir() / "x.gdb/sub");
  write_file(dir() / "x.gdb/a.gpkg", "database");
  write_file(dir() / "x.gdb/sub/b.txt", "inner");
  const std::string archive = (dir() / "x.zip").string();

  ASSERT_EQ(zip_->CreateArchive(Bstr(archive)), S_OK);
  // Added as the folder's entries, the way a geodatabase folder is packed,
  // one with a backslash path.
  ASSERT_EQ(zip_->AddFile(Bstr((dir() / "x.gdb").string() + "\\a.gpkg")), S_OK);
  ASSERT_EQ(zip_->AddFile(Bstr((dir() / "x.gdb/sub").string())), S_OK);
  EXPECT_FALSE(fs::exists(archive)) << "nothing is written before the close";
  ASSERT_EQ(zip_->CloseArchive(), S_OK);

  ASSERT_EQ(zip_->OpenArchive(Bstr(archive)), S_OK);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.gpkg", "sub/", "sub/b.txt"}));
  ASSERT_EQ(zip_->Extract(Bstr((dir() / "out.gdb").string())), S_OK);
  ASSERT_EQ(zip_->CloseArchive(), S_OK);
  EXPECT_EQ(read_file(dir() / "out.gdb/a.gpkg"), "database");
  EXPECT_EQ(read_file(dir() / "out.gdb/sub/b.txt"), "inner");

  // Extracting again over what is there overwrites it.
  write_file(dir() / "out.gdb/a.gpkg", "changed locally");
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive)), S_OK);
  ASSERT_EQ(zip_->Extract(Bstr((dir() / "out.gdb").string())), S_OK);
  EXPECT_EQ(read_file(dir() / "out.gdb/a.gpkg"), "database");
}

// A folder whose database a connection of this process holds is packed
// whole, and the connection keeps its lock on the file.
TEST_F(ZipArchiveTest, PackingAHeldDatabaseKeepsItsLock) {
  fs::create_directories(dir() / "held.gdb");
  drav::testing::HeldDatabase held((dir() / "held.gdb/workspace.gpkg").string());
  ASSERT_TRUE(held.locked());
  const std::string archive = (dir() / "held.zip").string();
  ASSERT_EQ(zip_->CreateArchive(Bstr(archive)), S_OK);
  ASSERT_EQ(zip_->AddFile(Bstr((dir() / "held.gdb").string())), S_OK);
  ASSERT_EQ(zip_->CloseArchive(), S_OK);
  EXPECT_TRUE(held.locked());
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive)), S_OK);
  ASSERT_EQ(zip_->Extract(Bstr((dir() / "out").string())), S_OK);
  ASSERT_EQ(zip_->CloseArchive(), S_OK);
  const std::string packed = read_file(dir() / "out/held.gdb/workspace.gpkg");
  EXPECT_EQ(packed.size(), fs::file_size(held.path()));
  EXPECT_EQ(packed.compare(0, 15, "SQLite format 3"), 0);

  // Extracting never writes over a database that a connection holds.
  fs::remove(dir() / "out/held.gdb/workspace.gpkg");
  drav::testing::HeldDatabase fresh((dir() / "out/held.gdb/workspace.gpkg").string());
  const auto size = fs::file_size(fresh.path());
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive)), S_OK);
  EXPECT_EQ(zip_->Extract(Bstr((dir() / "out").string())), ORV_E_ZIP_EXTRACT);
  ASSERT_EQ(zip_->CloseArchive(), S_OK);
  EXPECT_TRUE(fresh.locked());
  EXPECT_EQ(fs::file_size(fresh.path()), size);
}

TEST_F(ZipArchiveTest, StateAndInputErrors) {
  ComPtr<IEnumBSTR> e;
  EXPECT_EQ(zip_->GetFileNames(e.put()), E_UNEXPECTED);
  EXPECT_EQ(zip_->Extract(Bstr(dir().string())), E_UNEXPECTED);
  EXPECT_EQ(zip_->AddFile(Bstr("/etc/hostname")), E_UNEXPECTED);
  EXPECT_EQ(zip_->CloseArchive(), S_FALSE);
  EXPECT_EQ(zip_->OpenArchive(nullptr), E_INVALIDARG);
  EXPECT_EQ(zip_->OpenArchive(Bstr((dir() / "none.zip").string())), DRAV_HR(0x80070002));
  write_file(dir() / "text.zip", "not an archive at all");
  EXPECT_EQ(zip_->OpenArchive(Bstr((dir() / "text.zip").string())), ORV_E_ZIP_NOT_ARCHIVE);
  EXPECT_EQ(zip_->CreateArchive(Bstr((dir() / "no/such/folder/a.zip").string())), DRAV_HR(0x80070003));

  ASSERT_EQ(zip_->CreateArchive(Bstr((dir() / "a.zip").string())), S_OK);
  EXPECT_EQ(zip_->OpenArchive(Bstr((dir() / "a.zip").string())), E_UNEXPECTED);
  EXPECT_EQ(zip_->AddFile(Bstr((dir() / "missing.txt").string())), DRAV_HR(0x80070002));
  fs::create_symlink("/etc/hostname", dir() / "link");
  EXPECT_EQ(zip_->AddFile(Bstr((dir() / "link").string())), ORV_E_ZIP_UNSAFE_ENTRY);
}

TEST_F(ZipArchiveTest, EntriesThatEscapeTheFolderWriteNothing) {
  // Each archive holds one good entry first, so a refusal must come before
  // anything is written, not half-way.
  const std::vector<std::string> hostile = {
      "../escaped.txt", "sub/../../escaped.txt", "..\\escaped.txt", "sub\\..\\..\\escaped.txt",
      "/tmp/escaped.txt", "\\escaped.txt", "C:\\escaped.txt", "C:escaped.txt", "..",
  };
  const fs::path target = dir() / "target";
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    fs::remove_all(target);
    const fs::path archive = raw_archive({{"good.txt", "ok"}, {name, "evil"}});
    ASSERT_EQ(zip_->OpenArchive(Bstr(archive.string())), S_OK);
    EXPECT_EQ(zip_->Extract(Bstr(target.string())), ORV_E_ZIP_UNSAFE_ENTRY);
    EXPECT_EQ(zip_->CloseArchive(), S_OK);
    EXPECT_FALSE(fs::exists(target / "good.txt"));
    EXPECT_FALSE(fs::exists(dir() / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
  }
}

TEST_F(ZipArchiveTest, LinksNeitherComeOutOfTheArchiveNorAreFollowed) {
  const fs::path target = dir() / "target";
  const fs::path outside = dir() / "outside";
  fs::create_directories(outside);

  // A link entry is refused outright.
  fs::path archive = raw_archive({{"good.txt", "ok"}, {"link", outside.string()}}, {"link"});
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive.string())), S_OK);
  EXPECT_EQ(zip_->Extract(Bstr(target.string())), ORV_E_ZIP_UNSAFE_ENTRY);
  ASSERT_EQ(zip_->CloseArchive(), S_OK);
  EXPECT_FALSE(fs::exists(target / "link"));

  // A link already lying in the target folder is not written through, as a
  // folder or as a file.
  fs::create_directories(target);
  fs::create_directory_symlink(outside, target / "sub");
  fs::create_symlink(outside / "victim.txt", target / "file.txt");
  archive = raw_archive({{"sub/planted.txt", "evil"}});
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive.string())), S_OK);
  EXPECT_EQ(zip_->Extract(Bstr(target.string())), ORV_E_ZIP_EXTRACT);
  ASSERT_EQ(zip_->CloseArchive(), S_OK);
  archive = raw_archive({{"file.txt", "evil"}});
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive.string())), S_OK);
  EXPECT_EQ(zip_->Extract(Bstr(target.string())), ORV_E_ZIP_EXTRACT);
  ASSERT_EQ(zip_->CloseArchive(), S_OK);
  EXPECT_TRUE(tree(outside).empty());
}

TEST_F(ZipArchiveTest, DotComponentsAndBackslashesStayInside) {
  const fs::path archive = raw_archive({{"./a/./b.txt", "1"}, {"c\\d.txt", "2"}});
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive.string())), S_OK);
  EXPECT_EQ(names(), (std::vector<std::string>{"./a/./b.txt", "c\\d.txt"}));
  ASSERT_EQ(zip_->Extract(Bstr((dir() / "t").string())), S_OK);
  EXPECT_EQ(tree(dir() / "t"), (std::vector<std::string>{"a", "a/b.txt", "c", "c/d.txt"}));
}

// The file system refusing the bytes of an entry half-way (a full disk,
// here a file size limit of the process): the failure says why, and no cut
// file is left to pass for the entry.
TEST_F(ZipArchiveTest, AnEntryTheDiskCannotHoldIsRemovedAndTheFailureSaysWhy) {
  const std::string big(300 * 1024, 'x');
  const fs::path archive = raw_archive({{"small.txt", "fits"}, {"big.bin", big}});
  ASSERT_EQ(zip_->OpenArchive(Bstr(archive.string())), S_OK);
  HRESULT hr;
  {
    drav::testing::FileSizeLimit limit(100 * 1024);
    ASSERT_TRUE(limit.ok());
    hr = zip_->Extract(Bstr((dir() / "out").string()));
  }
  EXPECT_EQ(hr, ORV_E_ZIP_EXTRACT);
  const std::string why = orvane::com::to_utf8(orvane::com::current_error_description());
  EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
  EXPECT_NE(why.find("big.bin"), std::string::npos) << why;
  EXPECT_EQ(read_file(dir() / "out/small.txt"), "fits");
  EXPECT_FALSE(fs::exists(dir() / "out/big.bin"));
}

}  // namespace
