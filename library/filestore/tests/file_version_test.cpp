// File versions and their manager: names and published numbers, versions
// created from local files and read back in a new session, empty files,
// cancel and store of chunks, check-in of new contents (the old ones kept
// when it fails), restore, the storage folder, the clean-up, and listings
// that fail part way or meet GFIDs in lower case.
#include <Ondrel/library.h>

#include "drav/filestore/CKBFileVersionManager.h"

#include "drav/filestore/cleanup.h"
#include "drav/testing/held_database.h"
#include "filestore_fixture.h"
#include "version_table.h"

namespace drav::filestore {
namespace {

using namespace drav::filestore::testing;

class FileVersionTest : public VersionTablesTest {
 protected:
  ComPtr<CCKBFileVersionManager> manager(IProductEnvironment* env = nullptr) {
    ComPtr<CCKBFileVersionManager> m = make_object<CCKBFileVersionManager>();
    EXPECT_HR_OK(m->Initialize(env ? env : environment()));
    return m;
  }
  ComPtr<FakeFile> file(CCKBFileVersionManager* m, const char16_t* name = u"plan.bin") {
    ComPtr<FakeFile> f = make_object<FakeFile>();
    ComPtr<IUID> id;
    EXPECT_HR_OK(cdb::new_uid(id));
    EXPECT_HR_OK(id->Generate());
    f->put_ID(id.get());
    f->put_Name(Bstr(name));
    f->display = name;
    f->versions = m;
    made_.push_back(f);
    return f;
  }
  ComPtr<ICKBFileVersion> create(CCKBFileVersionManager* m, FakeFile* f, long long size,
                                 tagCDBVersionData number = {0, 1, 0, 0}) {
    pattern_file(in_, orvane::com::to_utf8(f->display), size);
    ComPtr<ICKBFileVersion> v;
    EXPECT_HR_OK(m->CreateFileVersion(number, Bstr(u"today"), Bstr(u""), f, Bstr(in_), nullptr, v.put()));
    f->current = v;
    return v;
  }
  static void hold_file(ICKBFileVersion* v, ICKBFile* f) {
    ComPtr<ICKBFileVersionAdmin> admin;
    ASSERT_HR_OK(v->QueryInterface(ICKBFileVersionAdmin::iid, admin.put_void()));
    admin->SetFile(f);
  }
  std::vector<std::string> cleanup(CCKBFileVersionManager* m) {
    ComPtr<IBSTRArray> report;
    EXPECT_HR_OK(m->Cleanup(nullptr, report.put()));
    return report_lines(report.get());
  }
  // A file and its current version hold each other: the files made here
  // let go of theirs at the end.
  void TearDown() override {
    for (auto& f : made_) f->current = nullptr;
    made_.clear();
    LibraryFixture::TearDown();
  }
  std::vector<ComPtr<FakeFile>> made_;
};

TEST(FileVersionNames, NamesAndPublishedNumbers) {
  struct Name {
    const char16_t* file;
    const char16_t* version;
    const char16_t* expected;
  };
  const Name names[] = {{u"plan.mxd", u"1.2.0.0", u"plan (1.2.0.0).mxd"},
                        {u"readme", u"1.0.0.0", u"readme (1.0.0.0)"},
                        {u"a.b.c", u"1.0.0.0", u"a.b (1.0.0.0).c"},
                        {u"ab.ab", u"1.0.0.0", u"ab (1.0.0.0)."}};
  for (const Name& n : names) EXPECT_EQ(version_file_name(n.file, n.version), n.expected);
  struct Published {
    tagCDBVersionData v;
    bool published;
  };
  const Published numbers[] = {{{1, 0, 0, 0}, true},  {{2, 0, 5, 3}, true},  {{0, 0, 0, 1}, false},
                               {{0, 0, 0, 0}, false}, {{1, 1, 0, 0}, false}};
  for (const Published& p : numbers) EXPECT_EQ(is_published(p.v), p.published);
}

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(FileVersionTest);

TEST_P(FileVersionTest, VersionsComeBackWholeInANewSessionAlsoWhenEmpty) {
  auto m = manager();
  auto f = file(m.get());
  for (long long size : {0LL, 1LL, 10485760LL}) {
    SCOPED_TRACE(size);
    auto v = create(m.get(), f.get(), size);
    LONG stored = -1;
    ASSERT_HR_OK(v->get_FileSize(&stored));
    EXPECT_EQ(stored, size);
    ASSERT_HR_OK(m->Store());

    auto second = second_connection();
    auto later = manager(second.get());
    ComPtr<ICKBFileVersionCollection> related;
    ASSERT_HR_OK(later->GetRelatedFileVersions(f.get(), related.put()));
    ComPtr<IUID> id;
    ASSERT_HR_OK(v->get_ID(id.put()));
    ComPtr<ICKBFileVersion> loaded;
    ASSERT_HR(S_OK, later->GetFileVersion(id.get(), loaded.put()));
    hold_file(loaded.get(), f.get());
    std::remove((out_ + "/plan.bin").c_str());
    VARIANT_BOOL copied = VARIANT_FALSE;
    ASSERT_HR_OK(loaded->GetLocalCopy(Bstr(out_), nullptr, &copied));
    EXPECT_EQ(copied, VARIANT_TRUE);
    EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/plan.bin"));
  }
  // The clean-up keeps every one of them, the empty one included.
  EXPECT_EQ(cleanup(m.get()), std::vector<std::string>{"0 unused Product Library file version(s) were deleted."});
}

TEST_P(FileVersionTest, CancelRemovesTheChunksOfNewVersionsAndStoreKeepsThem) {
  auto m = manager();
  auto f = file(m.get());
  auto kept = create(m.get(), f.get(), 100);
  ASSERT_HR_OK(m->Store());
  auto dropped = create(m.get(), f.get(), 100);
  ASSERT_HR_OK(m->Cancel());
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_HR_OK(m->store()->HasChunks(kept.get(), &has));
  EXPECT_EQ(has, VARIANT_TRUE);
  ASSERT_HR_OK(m->store()->HasChunks(dropped.get(), &has));
  EXPECT_EQ(has, VARIANT_FALSE);
}

// A version whose creation failed (its local file missing, its contents
// not written) is not made: the manager has nothing pending of it, and its
// next Store writes no row (none without contents, count or file).
TEST_P(FileVersionTest, AVersionWhoseCreationFailedIsNotStored) {
  auto plan = std::make_shared<gdbt::FaultPlan>();
  auto env = faulty(plan);
  auto m = manager(env.get());
  auto f = file(m.get());
  struct Case {
    const char* what;
    bool local_file;
  };
  for (const Case& c : {Case{"no local file", false}, Case{"the chunks not written", true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(in_ + "/plan.bin");
    if (c.local_file) {
      pattern_file(in_, "plan.bin", 10);
      plan->fail(gdbt::Call::insert, E_FAIL, 1);
    }
    ComPtr<ICKBFileVersion> v;
    EXPECT_FALSE(
        SUCCEEDED(m->CreateFileVersion({0, 1, 0, 0}, Bstr(u"today"), Bstr(u""), f.get(), Bstr(in_), nullptr, v.put())));
    plan->clear();
    VARIANT_BOOL pending = VARIANT_TRUE;
    ASSERT_HR_OK(ComPtr<ICDBPendingWork>(m)->get_HasPendingWork(&pending));
    EXPECT_EQ(pending, VARIANT_FALSE);
    ASSERT_HR_OK(m->Store());
    EXPECT_TRUE(sql_rows("CKB_FILEVERSION", "GFID").empty());
  }
}

TEST_P(FileVersionTest, CleanupDeletesWhatNothingReferences) {
  auto m = manager();
  auto f = file(m.get());
  auto given_up = create(m.get(), f.get(), 10);
  auto kept = create(m.get(), f.get(), 10);
  ASSERT_HR_OK(m->Store());
  ASSERT_HR_OK(m->DeleteFileVersion(given_up.get()));
  ASSERT_HR_OK(m->Store());
  // Still listed (reference count 0) until the clean-up.
  ComPtr<ICKBFileVersionCollection> related;
  ASSERT_HR_OK(m->GetRelatedFileVersions(f.get(), related.put()));
  LONG n = 0;
  related->get_Count(&n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(cleanup(m.get()), std::vector<std::string>{"1 unused Product Library file version(s) were deleted."});
  EXPECT_EQ(sql_rows("CKB_FILEVERSION", "GFID").size(), 1u);
  EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID").size(), 1u);
}

TEST_P(FileVersionTest, CleanupDecidesOnWhatOthersWroteMeanwhile) {
  auto m = manager();
  auto f = file(m.get());
  create(m.get(), f.get(), 10);
  ASSERT_HR_OK(m->Store());
  ComPtr<ICKBFileVersionCollection> all;
  ASSERT_HR_OK(m->GetAll(all.put()));  // this manager's cache now counts as whole
  // Another connection adds a version of the same file meanwhile.
  {
    auto second = second_connection();
    auto other = manager(second.get());
    create(other.get(), f.get(), 20);
    ASSERT_HR_OK(other->Store());
    // While the other connection has the table open, no clean-up.
    ComPtr<IBSTRArray> report;
    EXPECT_HR(DRAV_HR(0x80041536), m->Cleanup(nullptr, report.put()));
    EXPECT_EQ(error_text(), "Unable to obtain exclusive schema lock on the table: CKB_FILEVERSION");
    f->current = nullptr;  // the other connection's version holds its table open
    other = nullptr;
    second->Shutdown();
  }
  EXPECT_EQ(cleanup(m.get()), std::vector<std::string>{"0 unused Product Library file version(s) were deleted."});
  EXPECT_EQ(sql_rows("CKB_FILEVERSION", "GFID").size(), 2u);
  EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID").size(), 2u);
}

TEST_P(FileVersionTest, ANewVersionKeepsItsChunksThroughACleanupBeforeItsStore) {
  auto m = manager();
  auto f = file(m.get());
  auto kept = create(m.get(), f.get(), 10);
  ASSERT_HR_OK(m->Store());
  // Another connection writes a new version's chunks; its row comes with
  // its store, later.
  auto second = second_connection();
  auto other = manager(second.get());
  auto pending = create(other.get(), f.get(), 30);
  const std::string pending_key = orvane::com::to_utf8(key_of(pending.get()));
  auto chunks_of_pending = [&] {
    int n = 0;
    for (const auto& r : sql_rows("CKB_FILEDATA", "FILEVERSIONID")) n += r[0] == pending_key;
    return n;
  };
  ASSERT_EQ(chunks_of_pending(), 1);
  // No clean-up may judge those chunks meanwhile.
  ComPtr<IBSTRArray> report;
  EXPECT_HR(kSchemaLockRefused, m->Cleanup(nullptr, report.put()));
  EXPECT_EQ(chunks_of_pending(), 1);
  ASSERT_HR_OK(other->Store());
  f->current = nullptr;
  pending = nullptr;
  other = nullptr;
  second->Shutdown();
  // Once stored, the version and its chunks stay.
  EXPECT_EQ(cleanup(m.get()), std::vector<std::string>{"0 unused Product Library file version(s) were deleted."});
  EXPECT_EQ(chunks_of_pending(), 1);
  EXPECT_EQ(sql_rows("CKB_FILEVERSION", "GFID").size(), 2u);
}

TEST_P(FileVersionTest, CheckInReplacesTheContentsOrKeepsTheOld) {
  auto m = manager();
  auto f = file(m.get());
  auto v = create(m.get(), f.get(), 30);
  ASSERT_HR_OK(m->Store());
  const std::string checkout = folder_->dir() + "/checkout";
  ::mkdir(checkout.c_str(), 0700);
  f->checkout = orvane::com::to_u16(checkout);
  ComPtr<ICKBFileVersionAdmin> admin(v);
  VARIANT_BOOL ok = VARIANT_TRUE;
  // No checked-out copy: a failure, and the old contents stay.
  EXPECT_HR(kLocalFileUnusable, admin->CheckInContents(nullptr, &ok));
  EXPECT_EQ(ok, VARIANT_FALSE);
  pattern_file(checkout, "plan.bin", 70);
  ASSERT_HR_OK(admin->CheckInContents(nullptr, &ok));
  EXPECT_EQ(ok, VARIANT_TRUE);
  // Size and chunks are stored together: a new session reads them back.
  auto second = second_connection();
  auto later = manager(second.get());
  ComPtr<IUID> id;
  v->get_ID(id.put());
  ComPtr<ICKBFileVersion> loaded;
  ASSERT_HR(S_OK, later->GetFileVersion(id.get(), loaded.put()));
  LONG size = 0;
  loaded->get_FileSize(&size);
  EXPECT_EQ(size, 70);
  hold_file(loaded.get(), f.get());
  VARIANT_BOOL copied = VARIANT_FALSE;
  ASSERT_HR_OK(loaded->GetLocalCopy(Bstr(out_), nullptr, &copied));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(checkout + "/plan.bin"));
}

TEST_P(FileVersionTest, RestoreMakesTheOldContentsTheNewestVersion) {
  auto m = manager();
  auto f = file(m.get());
  auto first = create(m.get(), f.get(), 40, {1, 0, 0, 0});
  const std::string original = contents(in_ + "/plan.bin");
  create(m.get(), f.get(), 50, {2, 3, 0, 1});
  ASSERT_HR_OK(first->Restore(nullptr));
  ComPtr<ICKBFileVersion> restored = f->current;
  tagCDBVersionData number{};
  ASSERT_HR_OK(restored->get_Version(&number));
  EXPECT_EQ(cdb::version_text(number), u"2.4.0.1");
  Bstr comment;
  restored->get_Comment(comment.put());
  EXPECT_EQ(comment.utf8(), "Restored from version 1.0.0.0");
  VARIANT_BOOL copied = VARIANT_FALSE;
  ASSERT_HR_OK(restored->GetLocalCopy(Bstr(out_), nullptr, &copied));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == original);
}

TEST_P(FileVersionTest, AStorageFolderHoldsThePlainFilePerVersion) {
  auto m = manager();
  auto f = file(m.get());
  const std::string storage = folder_->dir() + "/storage";
  f->location = orvane::com::to_u16(storage);
  auto v = create(m.get(), f.get(), 25);
  const std::string stored = storage + "/" + orvane::com::to_utf8(key_of(v.get())) + "/plan.bin";
  EXPECT_TRUE(contents(stored) == contents(in_ + "/plan.bin"));
  EXPECT_TRUE(sql_rows("CKB_FILEDATA", "GFID").empty());
  VARIANT_BOOL copied = VARIANT_FALSE;
  ASSERT_HR_OK(v->GetLocalCopy(Bstr(out_), nullptr, &copied));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(stored));
  // A local copy never replaces a database that a connection holds.
  std::filesystem::remove(out_ + "/plan.bin");
  {
    drav::testing::HeldDatabase held(out_ + "/plan.bin");
    EXPECT_HR(STG_E_ACCESSDENIED, v->GetLocalCopy(Bstr(out_), nullptr, &copied));
    EXPECT_TRUE(held.locked());
    EXPECT_FALSE(std::filesystem::exists(out_ + "/plan.bin.partial"));
  }
  // A name that would leave the folders is refused.
  auto bad = file(m.get(), u"../plan.bin");
  bad->location = f->location;
  ComPtr<ICKBFileVersion> none;
  EXPECT_HR(E_INVALIDARG,
            m->CreateFileVersion({0, 1, 0, 0}, Bstr(u""), Bstr(u""), bad.get(), Bstr(in_), nullptr, none.put()));
}


TEST_P(FileVersionTest, AFailedFetchFailsTheListingsAndLeavesTheCacheIncomplete) {
  auto m = manager();
  auto f = file(m.get());
  std::vector<ComPtr<IUID>> ids;
  for (ULONG i = 0; i < 3; ++i) {
    ComPtr<IUID> id;
    ASSERT_HR_OK(create(m.get(), f.get(), 10, {0, 1, 0, i})->get_ID(id.put()));
    ids.push_back(id);
  }
  ASSERT_HR_OK(m->Store());

  auto plan = std::make_shared<gdbt::FaultPlan>();
  auto env = faulty(plan);
  auto later = manager(env.get());
  plan->fail(gdbt::Call::fetch, E_FAIL, 2);  // the listing reads one row, then fails
  ComPtr<ICKBFileVersionCollection> all;
  EXPECT_HR(E_FAIL, later->GetAll(all.put()));
  EXPECT_FALSE(all);
  // The rows never read are still looked up in the table.
  for (auto& id : ids) {
    ComPtr<ICKBFileVersion> found;
    EXPECT_HR(S_OK, later->GetFileVersion(id.get(), found.put()));
  }
  auto fresh = manager(env.get());
  plan->fail(gdbt::Call::fetch, E_FAIL, 2);
  EXPECT_HR(E_FAIL, fresh->GetAll(all.put()));
  ASSERT_HR_OK(fresh->GetAll(all.put()));
  LONG count = 0;
  all->get_Count(&count);
  EXPECT_EQ(count, 3);

  // The versions of one file: a fetch that fails is not an end of the list.
  plan->fail(gdbt::Call::fetch, E_FAIL, 2);
  ComPtr<ICKBFileVersionCollection> related;
  EXPECT_HR(E_FAIL, fresh->GetRelatedFileVersions(f.get(), related.put()));
  EXPECT_FALSE(related);
  ASSERT_HR_OK(fresh->GetRelatedFileVersions(f.get(), related.put()));
  related->get_Count(&count);
  EXPECT_EQ(count, 3);
}

TEST_P(FileVersionTest, AListingKeepsTheUnsavedChangesOfARowStoredInLowerCase) {
  auto m = manager();
  auto f = file(m.get());
  auto v = create(m.get(), f.get(), 10);
  ASSERT_HR_OK(m->Store());
  sql_exec("UPDATE CKB_FILEVERSION SET GFID = lower(GFID)");
  ASSERT_HR_OK(v->put_Comment(Bstr(u"not stored yet")));
  ComPtr<ICKBFileVersionCollection> all;
  ASSERT_HR_OK(m->GetAll(all.put()));
  ComPtr<ICKBFileVersion> listed;
  ASSERT_HR_OK(all->Item(0, listed.put()));
  EXPECT_EQ(listed.get(), v.get());
  Bstr comment;
  ASSERT_HR_OK(listed->get_Comment(comment.put()));
  EXPECT_EQ(comment.utf8(), "not stored yet");
}

}  // namespace
}  // namespace drav::filestore
