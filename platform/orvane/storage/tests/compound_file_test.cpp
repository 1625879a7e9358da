// Compound files: what is written is what an independent reader finds, what
// others wrote opens here intact, bad input is refused with the platform's
// codes and changes nothing, and each mode behaves as its callers rely on.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <filesystem>

#include "orvane/os/ui.h"
#include "orvane/storage/test_support.h"

namespace orvane::storage::test {
namespace {

// Drives the storage API against real files, with a private folder for each test. A test builds a
// file through create_storage or plain libgsf, changes it, and then judges the result from outside
// the objects that wrote it: by raw bytes, by a fresh open, or by olefile in a child process. The
// inner scopes matter, because leaving one releases the objects in it, which ends their exclusive
// hold on the file and, in direct mode, writes pending changes. The failure tests also compare the
// file with its earlier bytes, so a refused call that still wrote something is caught.
constexpr CLSID kSomeClass = make_guid("2FE5E68E-3DA5-4BDA-BAF1-103C55115A1C");

// i * 7 alone repeats every 256 bytes, so i >> 9 is added to make neighbouring 512-byte blocks
// differ: with seed 3, b[0] and b[256] are both 3 but b[512] is 4. Swapped or repeated sectors
// then show up as a mismatch.
Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
  return b;
}

class CompoundFileTest : public ::testing::Test {
 protected:
  // Declared in the fixture, so the folder lasts for the whole test body and each test gets its
  // own.
  drav::testing::PrivateFolder folder_{"storage-test"};
  std::string path(const std::string& name) const { return folder_.dir() + "/" + name; }
};

// ---------------------------------------------------------------- independent reader

TEST_F(CompoundFileTest, WhatIsWrittenIsWhatTheIndependentReaderReads) {
  // Stands first so that nothing is written when olefile is not there to judge it.
  SKIP_WITHOUT_OLEFILE();
  const std::string file = path("doc.mxd");
  const Bytes big = pattern(70000, 3);  // past the mini-stream cutoff
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
    ASSERT_HR(S_OK, root->SetClass(kSomeClass));
    ASSERT_HR(S_OK, write_stream(root.get(), u"PNCLASS", kAbcRecord));
    ASSERT_HR(S_OK, write_stream(root.get(), u"Big", big));
    ASSERT_HR(S_OK, write_stream(root.get(), u"Empty", {}));
    ComPtr<IStorage> sub;
    ASSERT_HR(S_OK, root->CreateStorage(u"Inner", kExclusiveRW, 0, 0, sub.put()));
    ASSERT_HR(S_OK, write_stream(sub.get(), u"Leaf", bytes_of("leaf bytes")));
    sub = nullptr;
    ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
  }
  OleView view = ole_read(file, folder_.dir());
  ASSERT_TRUE(view.ok) << view.error;
  EXPECT_EQ("2FE5E68E-3DA5-4BDA-BAF1-103C55115A1C", view.root_clsid);
  // The record in hex: presence byte 01, length 03000000, then 6100 6200 6300 for the three units.
  EXPECT_EQ("0103000000610062006300", view.streams["PNCLASS"]);
  EXPECT_EQ(hex(big), view.streams["Big"]);
  EXPECT_EQ("", view.streams["Empty"]);
  EXPECT_EQ(hex(bytes_of("leaf bytes")), view.streams["Inner/Leaf"]);
  // Only storages below the root are listed, so the root itself does not appear here.
  EXPECT_EQ(std::vector<std::string>{"Inner"}, view.storages);
  // Three streams at the root and one in Inner; an extra one in the file would raise the count.
  EXPECT_EQ(4u, view.streams.size());

  // And it reads back here the same, case of the name aside.
  ComPtr<IStorage> root;
  ASSERT_HR(S_OK, open_storage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root));
  Bytes got;
  // Written as PNCLASS and asked for in lower case, which exercises the case folding of the name
  // lookup.
  ASSERT_HR(S_OK, read_stream(root.get(), u"pnclass", got));
  EXPECT_EQ(kAbcRecord, got);
  STATSTG st;
  ASSERT_HR(S_OK, root->Stat(&st, STATFLAG_NONAME));
  EXPECT_EQ(kSomeClass, st.clsid);
  EXPECT_EQ(DWORD{STGTY_STORAGE}, st.type);
}

// A file written by libgsf on its own, changed in place by the independent
// reader, then opened, extended and committed here: every stream we did not
// touch keeps its bytes.
TEST_F(CompoundFileTest, ForeignFileOpensIntactAndKeepsUntouchedStreams) {
  SKIP_WITHOUT_OLEFILE();
  const std::string file = path("foreign.mxd");
  // Sizes on both sides of the 4096-byte mini-stream cutoff: 13 and 100 bytes go to the mini
  // stream, 9000 to ordinary sectors, so both layouts are read back.
  const Bytes small = bytes_of("PNSERIES text"), large = pattern(9000, 11), nested = pattern(100, 5);
  {
    // The test calls libgsf itself here, before any call into the storage library, so it has to do
    // the setup itself.
    gsf_init();
    GsfOutput* sink = gsf_output_stdio_new(file.c_str(), nullptr);
    ASSERT_NE(nullptr, sink);
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    // Closes the child before dropping its reference; libgsf needs each child closed before its
    // parent is.
    auto put = [](GsfOutfile* dir, const char* name, const Bytes& data) {
      GsfOutput* s = gsf_outfile_new_child(dir, name, FALSE);
      gsf_output_write(s, data.size(), data.data());
      gsf_output_close(s);
      g_object_unref(s);
    };
    put(ole, "PNSERIES", small);
    put(ole, "Contents", large);
    GsfOutput* dir = gsf_outfile_new_child(ole, "Folder", TRUE);
    put(GSF_OUTFILE(dir), "Nested", nested);
    // Folder is closed once Nested is done and before the outer file, whose own close completes
    // the compound file in the sink.
    gsf_output_close(dir);
    g_object_unref(dir);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(sink);
  }
  // Has the same 13 bytes of length as the text it replaces, because ole_overwrite cannot change a
  // stream's size.
  const Bytes changed = bytes_of("PNSERIES TEXT");
  ASSERT_TRUE(ole_overwrite(file, "PNSERIES", changed, folder_.dir()));
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, open_storage(file, kExclusiveRW, root));
    Bytes got;
    ASSERT_HR(S_OK, read_stream(root.get(), u"PNSERIES", got));
    EXPECT_EQ(changed, got);
    ASSERT_HR(S_OK, read_stream(root.get(), u"Contents", got));
    EXPECT_EQ(large, got);
    ComPtr<IStorage> sub;
    ASSERT_HR(S_OK, root->OpenStorage(u"Folder", nullptr, kExclusiveRW, nullptr, 0, sub.put()));
    ASSERT_HR(S_OK, read_stream(sub.get(), u"Nested", got));
    EXPECT_EQ(nested, got);
    // One added stream is enough to make the commit write the whole file anew, so the untouched
    // streams below have been through the tree and out again.
    ASSERT_HR(S_OK, write_stream(root.get(), u"PNPRODUCT", kAbcRecord));
    ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
  }
  OleView view = ole_read(file, folder_.dir());
  ASSERT_TRUE(view.ok) << view.error;
  EXPECT_EQ(hex(changed), view.streams["PNSERIES"]);
  EXPECT_EQ(hex(large), view.streams["Contents"]);
  EXPECT_EQ(hex(nested), view.streams["Folder/Nested"]);
  EXPECT_EQ(hex(kAbcRecord), view.streams["PNPRODUCT"]);
}

// ---------------------------------------------------------------- bad input

TEST_F(CompoundFileTest, BadFilesAreRefusedAndLeftAsTheyAre) {
  // A valid file with a large stream, cut in the middle of its data.
  const std::string good = path("good.mxd");
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(good, kExclusiveRW, root));
    // No Commit follows: the file is direct, so the release at the end of the scope writes it.
    ASSERT_HR(S_OK, write_stream(root.get(), u"Big", pattern(200000, 1)));
  }
  Bytes whole = file_bytes(good);
  // The stream makes up nearly all of the file, so a cut at half the size falls inside its data.
  ASSERT_GT(whole.size(), 200000u);
  // Content without the signature is expected to give STG_E_FILEALREADYEXISTS. The two cut files
  // still begin with it, so they count as damaged compound files and give STG_E_DOCFILECORRUPT.
  struct Case {
    const char* name;
    Bytes content;
    HRESULT expected;
  } cases[] = {
      {"text.mxd", bytes_of("this is a plain text file, not a compound file\n"), STG_E_FILEALREADYEXISTS},
      {"empty.mxd", {}, STG_E_FILEALREADYEXISTS},
      {"truncated.mxd", Bytes(whole.begin(), whole.begin() + whole.size() / 2), STG_E_DOCFILECORRUPT},
      {"header_only.mxd", Bytes(whole.begin(), whole.begin() + 512), STG_E_DOCFILECORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path(c.name);
    put_file(file, c.content);
    // Direct write, direct read and transacted opens must all refuse the file with the same code.
    for (DWORD mode : {kExclusiveRW, DWORD{STGM_READ | STGM_SHARE_DENY_WRITE}, kExclusiveRW | STGM_TRANSACTED}) {
      ComPtr<IStorage> root;
      EXPECT_HR(c.expected, open_storage(file, mode, root));
      EXPECT_EQ(nullptr, root.get());
    }
    // Compared after the read-write attempts as well, so a refused open must not have truncated or
    // rewritten anything.
    EXPECT_EQ(c.content, file_bytes(file));
  }
}

TEST_F(CompoundFileTest, MissingFilesAndFoldersAreNotCreated) {
  ComPtr<IStorage> root;
  // A missing file in a folder that exists and a missing folder give different codes. Neither
  // attempt may leave anything behind.
  EXPECT_HR(STG_E_FILENOTFOUND, open_storage(path("none.mxd"), kExclusiveRW, root));
  EXPECT_FALSE(std::filesystem::exists(path("none.mxd")));
  EXPECT_HR(STG_E_PATHNOTFOUND, open_storage(path("no/none.mxd"), kExclusiveRW, root));
  EXPECT_HR(STG_E_PATHNOTFOUND, create_storage(path("no/none.mxd"), kExclusiveRW, root));
  EXPECT_FALSE(std::filesystem::exists(path("no")));
  // Windows-style separators name the same file.
  ASSERT_HR(S_OK, create_storage(folder_.dir() + "\\win.mxd", kExclusiveRW, root));
  // Lets go of the new file before it is looked at and created again, so the refusal below comes
  // from the file's existence and not from this opener's lock.
  root = nullptr;
  EXPECT_TRUE(std::filesystem::exists(path("win.mxd")));
  // Without STGM_CREATE an existing file is left alone.
  const Bytes before = file_bytes(path("win.mxd"));
  EXPECT_HR(STG_E_FILEALREADYEXISTS, create_storage(path("win.mxd"), kExclusiveRW, root));
  EXPECT_EQ(before, file_bytes(path("win.mxd")));
}

TEST_F(CompoundFileTest, BadElementNamesAreRefusedAndChangeNothing) {
  const std::string file = path("names.mxd");
  ComPtr<IStorage> root;
  ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
  // Creating the storage has already put a file on disk, so there are bytes to compare with while
  // root stays open.
  const Bytes before = file_bytes(file);
  // One unit more than the longest allowed name of 31; the last line of the test shows that 31 is
  // accepted.
  const std::u16string too_long(32, u'N');
  // The last name ends in a high surrogate with no low one after it, which is not valid UTF-16.
  for (const std::u16string& name : {too_long, std::u16string(), std::u16string(u"a/b"), std::u16string(u"a\\b"),
                                     std::u16string(u"a:b"), std::u16string(u"a!b"), std::u16string(u"x\xD800")}) {
    ComPtr<IStream> s;
    EXPECT_HR(STG_E_INVALIDNAME, root->CreateStream(name.c_str(), kExclusiveRW, 0, 0, s.put()));
    ComPtr<IStorage> sub;
    EXPECT_HR(STG_E_INVALIDNAME, root->CreateStorage(name.c_str(), kExclusiveRW, 0, 0, sub.put()));
    // The name is checked before the lookup: a bad name gives STG_E_INVALIDNAME, not
    // STG_E_FILENOTFOUND.
    EXPECT_HR(STG_E_INVALIDNAME, root->OpenStream(name.c_str(), nullptr, kExclusiveRW, 0, s.put()));
  }
  ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));  // nothing to write
  EXPECT_EQ(before, file_bytes(file));
  ComPtr<IEnumSTATSTG> e;
  ASSERT_HR(S_OK, root->EnumElements(0, nullptr, 0, e.put()));
  STATSTG st;
  // S_FALSE on the first Next means that no element exists, so none of the refused creations left
  // one behind.
  EXPECT_HR(S_FALSE, e->Next(1, &st, nullptr));
  // 31 units is the longest name the format holds.
  EXPECT_HR(S_OK, write_stream(root.get(), std::u16string(31, u'N'), kAbcRecord));
}

// ---------------------------------------------------------------- elements and modes

TEST_F(CompoundFileTest, StreamsOpenOnceAndAreNeverRewrittenByOpening) {
  const std::string file = path("streams.mxd");
  ComPtr<IStorage> root;
  ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
  ASSERT_HR(S_OK, write_stream(root.get(), u"PNCLASS", kAbcRecord));

  ComPtr<IStream> s, other;
  ASSERT_HR(S_OK, root->OpenStream(u"PNCLASS", nullptr, kExclusiveRW, 0, s.put()));
  // The other spelling reaches the same element, so it is refused while s is open. Replacing and
  // destroying the element are refused for the same reason.
  EXPECT_HR(STG_E_ACCESSDENIED, root->OpenStream(u"pnclass", nullptr, kExclusiveRW, 0, other.put()));
  EXPECT_HR(STG_E_ACCESSDENIED, root->CreateStream(u"PNCLASS", kExclusiveRW | STGM_CREATE, 0, 0, other.put()));
  EXPECT_HR(STG_E_ACCESSDENIED, root->DestroyElement(u"PNCLASS"));
  // Ends the hold on the element. The next create is then refused because the name exists and
  // STGM_CREATE is not given, no longer with STG_E_ACCESSDENIED.
  s = nullptr;
  EXPECT_HR(STG_E_FILEALREADYEXISTS, root->CreateStream(u"PNCLASS", kExclusiveRW, 0, 0, other.put()));
  EXPECT_HR(STG_E_FILENOTFOUND, root->OpenStream(u"PNSERIES", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()));
  // Streams below the root are opened exclusively.
  EXPECT_HR(STG_E_INVALIDFLAG, root->OpenStream(u"PNCLASS", nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, 0, s.put()));
  Bytes got;
  // None of the refused calls above may have emptied or changed the stream.
  ASSERT_HR(S_OK, read_stream(root.get(), u"PNCLASS", got));
  EXPECT_EQ(kAbcRecord, got);

  // Seek, set size and stat work on the stream's own bytes.
  ASSERT_HR(S_OK, root->OpenStream(u"PNCLASS", nullptr, kExclusiveRW, 0, s.put()));
  LARGE_INTEGER move;
  move.QuadPart = -2;
  ULARGE_INTEGER pos;
  ASSERT_HR(S_OK, s->Seek(move, STREAM_SEEK_END, &pos));
  // The record has 11 bytes, so two back from the end is 9, where the unit of the letter c begins.
  EXPECT_EQ(9u, pos.QuadPart);
  ASSERT_HR(S_OK, s->Write("X\0", 2, nullptr));
  ULARGE_INTEGER size;
  size.QuadPart = 20;
  // Grows the stream from 11 to 20 bytes; the final comparison expects the nine new bytes to be
  // zero.
  ASSERT_HR(S_OK, s->SetSize(size));
  STATSTG st;
  ASSERT_HR(S_OK, s->Stat(&st, STATFLAG_DEFAULT));
  EXPECT_EQ(20u, st.cbSize.QuadPart);
  EXPECT_EQ(std::u16string(u"PNCLASS"), std::u16string(st.pwcsName));
  // Stat without STATFLAG_NONAME allocates the name, and the caller has to free it.
  CoTaskMemFree(st.pwcsName);
  move.QuadPart = -1;
  // Position -1 lies before the start of the stream and is refused.
  EXPECT_HR(STG_E_INVALIDFUNCTION, s->Seek(move, STREAM_SEEK_SET, &pos));
  s = nullptr;
  ASSERT_HR(S_OK, read_stream(root.get(), u"PNCLASS", got));
  Bytes expected = kAbcRecord;
  // The two bytes written at position 9; the resize then adds zeros up to 20, as SetSize is
  // expected to.
  expected[9] = 'X', expected[10] = 0;
  expected.resize(20);
  EXPECT_EQ(expected, got);
}

TEST_F(CompoundFileTest, ReadOnlyOpenersCannotChangeAnything) {
  const std::string file = path("ro.mxd");
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
    ASSERT_HR(S_OK, write_stream(root.get(), u"A", kAbcRecord));
  }
  const Bytes before = file_bytes(file);
  ComPtr<IStorage> root;
  ASSERT_HR(S_OK, open_storage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root));
  ComPtr<IStream> s;
  // The request itself asks for write access; the read-only storage it is made on is what refuses
  // it.
  EXPECT_HR(STG_E_ACCESSDENIED, root->CreateStream(u"B", kExclusiveRW, 0, 0, s.put()));
  EXPECT_HR(STG_E_ACCESSDENIED, root->OpenStream(u"A", nullptr, kExclusiveRW, 0, s.put()));
  EXPECT_HR(STG_E_ACCESSDENIED, root->DestroyElement(u"A"));
  EXPECT_HR(STG_E_ACCESSDENIED, root->SetClass(kSomeClass));
  ASSERT_HR(S_OK, root->OpenStream(u"A", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()));
  // A stream opened for reading is possible here, but the write is refused on the stream itself.
  EXPECT_HR(STG_E_ACCESSDENIED, s->Write("x", 1, nullptr));
  // Direct mode: a writer must exclude everyone, a reader other writers.
  s = nullptr;
  // With no opener left, the codes below come from the mode flags and not from a sharing conflict.
  root = nullptr;
  EXPECT_HR(STG_E_INVALIDFLAG, open_storage(file, STGM_READWRITE | STGM_SHARE_DENY_WRITE, root));
  EXPECT_HR(STG_E_INVALIDFLAG, open_storage(file, STGM_READ | STGM_SHARE_DENY_NONE, root));
  // The access bits form one value, 0, 1 or 2, and are not separate flags: 0 | 1 | 2 is 3, which
  // names no access mode.
  EXPECT_HR(STG_E_INVALIDFLAG, open_storage(file, STGM_READ | STGM_WRITE | STGM_READWRITE, root));
  EXPECT_EQ(before, file_bytes(file));
}

TEST_F(CompoundFileTest, TransactedChangesWaitForCommitAndRevertDropsThem) {
  const std::string file = path("tx.mxd");
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
    ASSERT_HR(S_OK, write_stream(root.get(), u"Kept", kAbcRecord));
  }
  const Bytes original = file_bytes(file);
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, open_storage(file, kExclusiveRW | STGM_TRANSACTED, root));
    ASSERT_HR(S_OK, write_stream(root.get(), u"New", bytes_of("new")));
    // Held across the Revert below to show what happens to an object whose part of the tree is
    // dropped.
    ComPtr<IStream> open_one;
    ASSERT_HR(S_OK, root->OpenStream(u"Kept", nullptr, kExclusiveRW, 0, open_one.put()));
    // New exists only in memory at this point; the bytes on disk are still the old ones.
    EXPECT_EQ(original, file_bytes(file));
    ASSERT_HR(S_OK, root->Revert());
    // Objects on the reverted tree are dead; the root goes on.
    EXPECT_HR(STG_E_REVERTED, open_one->Write("x", 1, nullptr));
    Bytes got;
    EXPECT_HR(STG_E_FILENOTFOUND, read_stream(root.get(), u"New", got));
    ASSERT_HR(S_OK, read_stream(root.get(), u"Kept", got));
    EXPECT_EQ(kAbcRecord, got);
    // Written after the Revert, so this covers the other way of losing changes: release without a
    // commit.
    ASSERT_HR(S_OK, write_stream(root.get(), u"Dropped", bytes_of("never committed")));
  }  // released without Commit
  EXPECT_EQ(original, file_bytes(file));
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, open_storage(file, kExclusiveRW | STGM_TRANSACTED, root));
    ASSERT_HR(S_OK, write_stream(root.get(), u"New", bytes_of("new")));
    ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
    // Comes after the commit, so the Revert must drop After and keep New.
    ASSERT_HR(S_OK, write_stream(root.get(), u"After", bytes_of("after")));
    ASSERT_HR(S_OK, root->Revert());  // back to the commit, not to the open
    Bytes got;
    EXPECT_HR(S_OK, read_stream(root.get(), u"New", got));
    EXPECT_HR(STG_E_FILENOTFOUND, read_stream(root.get(), u"After", got));
  }
  ComPtr<IStorage> root;
  // A fresh open reads the committed state from disk instead of the tree the last root held.
  ASSERT_HR(S_OK, open_storage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root));
  Bytes got;
  ASSERT_HR(S_OK, read_stream(root.get(), u"New", got));
  EXPECT_EQ(bytes_of("new"), got);
  EXPECT_HR(STG_E_FILENOTFOUND, read_stream(root.get(), u"Dropped", got));
}

TEST_F(CompoundFileTest, DirectModeWritesWhenTheLastObjectGoes) {
  const std::string file = path("direct.mxd");
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
  }
  // Declared outside the inner scope so that it outlives the root it was created from.
  ComPtr<IStream> outliving;
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, open_storage(file, kExclusiveRW, root));
    ASSERT_HR(S_OK, root->CreateStream(u"S", kExclusiveRW, 0, 0, outliving.put()));
    ASSERT_HR(S_OK, root->Revert());  // undoes nothing in direct mode
  }
  // The root is already released, yet the stream can still be written. The Revert above must not
  // have marked it as reverted.
  ASSERT_HR(S_OK, outliving->Write("late", 4, nullptr));
  // This was the last object on the file, so its release is what writes the data checked below.
  outliving = nullptr;
  ComPtr<IStorage> root;
  ASSERT_HR(S_OK, open_storage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root));
  Bytes got;
  ASSERT_HR(S_OK, read_stream(root.get(), u"S", got));
  EXPECT_EQ(bytes_of("late"), got);
}

// Direct mode: the commit of any storage or stream writes the file and can
// report a failure; a failure of the write at the last release is logged.
TEST_F(CompoundFileTest, DirectModeCommitsWriteTheFileAndReportFailures) {
  // The copy lies outside the held folder, which the test removes later on.
  const std::string folder = path("held"), file = folder + "/direct.mxd", copy = path("copy.mxd");
  std::filesystem::create_directory(folder);
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
  }
  // What the file on disk holds now, read from a copy of its bytes.
  auto on_disk = [&](const std::u16string& storage_name, const std::u16string& stream_name) {
    // root still holds the file exclusively, so opening it again would be refused; a copy of its
    // bytes can be opened instead.
    put_file(copy, file_bytes(file));
    ComPtr<IStorage> root, sub;
    Bytes got;
    // Failures come back as text, so a failed EXPECT_EQ shows how far the read got.
    if (FAILED(open_storage(copy, STGM_READ | STGM_SHARE_DENY_WRITE, root))) return std::string("<unreadable>");
    IStorage* at = root.get();
    if (!storage_name.empty()) {
      if (FAILED(root->OpenStorage(storage_name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                   sub.put())))
        return std::string("<no storage>");
      at = sub.get();
    }
    if (FAILED(read_stream(at, stream_name, got))) return std::string("<no stream>");
    return std::string(got.begin(), got.end());
  };

  ComPtr<IStorage> root, sub;
  ASSERT_HR(S_OK, open_storage(file, kExclusiveRW, root));
  ASSERT_HR(S_OK, root->CreateStorage(u"Sub", kExclusiveRW, 0, 0, sub.put()));
  ASSERT_HR(S_OK, write_stream(sub.get(), u"A", bytes_of("one")));
  // Commits the inner storage only; the root has not been committed, yet the file must already
  // hold the change.
  ASSERT_HR(S_OK, sub->Commit(STGC_DEFAULT));
  EXPECT_EQ("one", on_disk(u"Sub", u"A"));
  ComPtr<IStream> stream;
  ASSERT_HR(S_OK, root->CreateStream(u"B", kExclusiveRW, 0, 0, stream.put()));
  ASSERT_HR(S_OK, stream->Write("two", 3, nullptr));
  ASSERT_HR(S_OK, stream->Commit(STGC_DEFAULT));
  EXPECT_EQ("two", on_disk(u"", u"B"));

  // The folder goes: the commit says so, and so does the log at release.
  std::filesystem::remove_all(folder);
  // Leaves a change pending, since a commit with nothing to write succeeds. The write goes on at
  // position 3, after "two".
  ASSERT_HR(S_OK, stream->Write("-three", 6, nullptr));
  EXPECT_TRUE(FAILED(root->Commit(STGC_DEFAULT)));
  // The failed commit before this one must not have discarded the change or marked it as written,
  // so this one has to fail as well.
  EXPECT_TRUE(FAILED(stream->Commit(STGC_DEFAULT)));
  // Cleared after the failed commits, so only what the releases below log is counted.
  os::clear_debug_output();
  stream = nullptr;
  sub = nullptr;
  // The last of the three releases. The earlier two leave the file in use and must log nothing, so
  // exactly one line is expected.
  root = nullptr;
  const std::vector<std::string> lines = os::debug_output_lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find(file)) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("could not be written")) << lines[0];
}

// The directory entries' times and state bits reach the file, as an
// independent reader sees them, and stay as read when the file is written
// again for other changes.
TEST_F(CompoundFileTest, ElementTimesAndStateBitsAreKeptAsRead) {
  SKIP_WITHOUT_OLEFILE();
  const std::string file = path("times.mxd");
  // FILETIME holds the low half first, so created is 0x01D9AABB11223344 as one number.
  const FILETIME created{0x11223344, 0x01D9AABB}, modified{0x55667788, 0x01DA0102};
  {
    ComPtr<IStorage> root, sub;
    ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
    ASSERT_HR(S_OK, root->CreateStorage(u"Sub", kExclusiveRW, 0, 0, sub.put()));
    ASSERT_HR(S_OK, write_stream(sub.get(), u"A", bytes_of("a")));
    // The null argument is the access time, which is not being set.
    ASSERT_HR(S_OK, root->SetElementTimes(u"Sub", &created, nullptr, &modified));
    // The second argument is the mask of bits to change: 0x5 under 0xF gives 5 on the root, and
    // 0x30 on Sub gives 48, as the script prints them.
    ASSERT_HR(S_OK, root->SetStateBits(0x5, 0xF));
    ASSERT_HR(S_OK, sub->SetStateBits(0x30, 0x30));
    ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
  }
  static const char* kScript = R"(import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
sub = ole.direntries[ole._find(["Sub"])]
print(ole.root.dwUserFlags, sub.dwUserFlags, hex(sub.createTime), hex(sub.modifyTime))
)";
  // Root bits, Sub bits, then Sub's two times. Python's hex() drops the leading zero, so
  // 0x01DA0102 and 0x55667788 join to 0x1da010255667788.
  const std::string expected = "5 48 0x1d9aabb11223344 0x1da010255667788\n";
  int status = 0;
  // run_python folds error output into its result, so a failing script shows up here as a
  // mismatch.
  EXPECT_EQ(expected, run_python(kScript, file, folder_.dir(), status));

  // Written again for another change: the times and bits stay as read.
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, open_storage(file, kExclusiveRW, root));
    // An unrelated change that makes the commit write the file anew, directory entries included.
    ASSERT_HR(S_OK, write_stream(root.get(), u"Other", bytes_of("x")));
    ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
    ComPtr<IStorage> sub;
    ASSERT_HR(S_OK, root->OpenStorage(u"Sub", nullptr, kExclusiveRW, nullptr, 0, sub.put()));
    STATSTG stat{};
    ASSERT_HR(S_OK, sub->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(0x30u, stat.grfStateBits);
    EXPECT_EQ(created.dwLowDateTime, stat.ctime.dwLowDateTime);
    EXPECT_EQ(modified.dwHighDateTime, stat.mtime.dwHighDateTime);
  }
  EXPECT_EQ(expected, run_python(kScript, file, folder_.dir(), status));
}

TEST_F(CompoundFileTest, EnumerationRenameDestroyAndCopy) {
  const std::string file = path("tree.mxd");
  ComPtr<IStorage> root;
  // Transacted and never committed, so everything up to the copy works on the tree in memory.
  ASSERT_HR(S_OK, create_storage(file, kExclusiveRW | STGM_TRANSACTED, root));
  ASSERT_HR(S_OK, root->SetClass(kSomeClass));
  ASSERT_HR(S_OK, write_stream(root.get(), u"One", bytes_of("1")));
  ASSERT_HR(S_OK, write_stream(root.get(), u"Two", bytes_of("22")));
  ComPtr<IStorage> sub;
  ASSERT_HR(S_OK, root->CreateStorage(u"Sub", kExclusiveRW, 0, 0, sub.put()));
  ASSERT_HR(S_OK, write_stream(sub.get(), u"Leaf", bytes_of("333")));
  sub = nullptr;
  ASSERT_HR(S_OK, root->RenameElement(u"Two", u"Deux"));
  // Differs from Deux only in case, so it counts as the same name and the rename must be refused.
  EXPECT_HR(STG_E_FILEALREADYEXISTS, root->RenameElement(u"One", u"DEUX"));
  // The earlier rename took the old name away.
  EXPECT_HR(STG_E_FILENOTFOUND, root->RenameElement(u"Two", u"Zwei"));
  ASSERT_HR(S_OK, write_stream(root.get(), u"Gone", bytes_of("x")));
  ASSERT_HR(S_OK, root->DestroyElement(u"Gone"));
  EXPECT_HR(STG_E_FILENOTFOUND, root->DestroyElement(u"Gone"));

  ComPtr<IEnumSTATSTG> e;
  ASSERT_HR(S_OK, root->EnumElements(0, nullptr, 0, e.put()));
  STATSTG st[5];
  ULONG n = 0;
  // Five are asked for and three exist, so Next gives S_FALSE and sets n to 3.
  EXPECT_HR(S_FALSE, e->Next(5, st, &n));
  ASSERT_EQ(3u, n);
  // Keyed by name, so the test does not depend on the order of enumeration.
  std::map<std::u16string, std::pair<DWORD, ULONGLONG>> seen;
  for (ULONG i = 0; i < n; ++i) {
    seen[st[i].pwcsName] = {st[i].type, st[i].cbSize.QuadPart};
    CoTaskMemFree(st[i].pwcsName);
  }
  EXPECT_EQ((std::pair<DWORD, ULONGLONG>{STGTY_STREAM, 1}), seen[u"One"]);
  EXPECT_EQ((std::pair<DWORD, ULONGLONG>{STGTY_STREAM, 2}), seen[u"Deux"]);
  // A storage reports size 0, whatever the streams inside it hold.
  EXPECT_EQ((std::pair<DWORD, ULONGLONG>{STGTY_STORAGE, 0}), seen[u"Sub"]);

  // CopyTo carries the whole tree and the class into another file.
  ComPtr<IStorage> copy;
  ASSERT_HR(S_OK, create_storage(path("copy.mxd"), kExclusiveRW, copy));
  // Nothing is excluded, and the source is copied as it stands in memory, uncommitted changes
  // included.
  ASSERT_HR(S_OK, root->CopyTo(0, nullptr, nullptr, copy.get()));
  ASSERT_HR(S_OK, copy->Commit(STGC_DEFAULT));
  Bytes got;
  ASSERT_HR(S_OK, read_stream(copy.get(), u"Deux", got));
  EXPECT_EQ(bytes_of("22"), got);
  ASSERT_HR(S_OK, copy->OpenStorage(u"Sub", nullptr, kExclusiveRW, nullptr, 0, sub.put()));
  ASSERT_HR(S_OK, read_stream(sub.get(), u"Leaf", got));
  EXPECT_EQ(bytes_of("333"), got);
  // Reuses the array from the enumeration, so the result lands in st[0].
  ASSERT_HR(S_OK, copy->Stat(st, STATFLAG_NONAME));
  EXPECT_EQ(kSomeClass, st[0].clsid);
}

// The sequence the extraction environment's stream writer runs: open
// read-write exclusive direct, look for the stream, create and write it only
// when it is missing, commit the stream and the file.
TEST_F(CompoundFileTest, StreamWriterSequenceCreatesOnceAndKeepsTheFirstData) {
  const std::string file = path("writer.mxd");
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(file, kExclusiveRW, root));
  }
  // Each call opens the file afresh and releases it on return, so the second call finds only what
  // the first one put on disk.
  auto write_once = [&](const Bytes& data) -> HRESULT {
    ComPtr<IStorage> root;
    HRESULT hr = open_storage(file, kExclusiveRW | STGM_DIRECT, root);
    if (FAILED(hr)) return hr;
    ComPtr<IStream> s;
    hr = root->OpenStream(u"PNCLASS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put());
    if (hr == STG_E_FILENOTFOUND) {
      hr = root->CreateStream(u"PNCLASS", kExclusiveRW | STGM_FAILIFTHERE, 0, 0, s.put());
      if (FAILED(hr)) return hr;
      hr = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
      // The stream is committed before the root, and only after a write that worked, so a write
      // error is what the caller gets back.
      if (SUCCEEDED(hr)) hr = s->Commit(STGC_DEFAULT);
      if (FAILED(hr)) return hr;
    }
    return root->Commit(STGC_DEFAULT);
  };
  ASSERT_HR(S_OK, write_once(kAbcRecord));
  // Must also give S_OK: the stream is found, so the data passed in is not used and the first
  // record stays, as the last check shows.
  ASSERT_HR(S_OK, write_once(bytes_of("other data")));
  ComPtr<IStorage> root;
  ASSERT_HR(S_OK, open_storage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root));
  Bytes got;
  ASSERT_HR(S_OK, read_stream(root.get(), u"PNCLASS", got));
  EXPECT_EQ(kAbcRecord, got);
}

}  // namespace
}  // namespace orvane::storage::test
