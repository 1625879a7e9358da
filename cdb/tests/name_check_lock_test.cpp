// The lock a commit takes before it checks other writers' names (the table's
// tool-version record, read for update): a commit that cannot have it in
// the busy timeout fails there, unchecked and with nothing written, rather
// than check names that another writer may store before it writes its own.
// Local files only: a server's lock waits have no timeout.
#include <string>
#include <utility>
#include <vector>

#include "drav/cdb/testing/manager_fixture.h"

namespace drav::cdb::testing {
namespace {

class NameCheckLockTest : public LibraryFixture {};

// Either way round: a rival that checks before its insertions fails at its
// lock, one that inserts first fails at its insertions (the first writer
// holds the database's write lock from its own); neither checks a name.
TEST_F(NameCheckLockTest, ACheckThatCannotLockFailsTheCommitUnchecked) {
  register_tool(CLSID_SampleItemManager);
  auto mine = sample_manager();
  mine->state().check_before_insertions_ = [] { return S_OK; };
  // Another writer's connection that does not wait for a lock; 2000 ms is
  // the fixture's busy timeout.
  orvane::geodatabase::set_busy_timeout_ms(0);
  ComPtr<TestEnvironment> other_env = second_connection();
  orvane::geodatabase::set_busy_timeout_ms(2000);
  auto theirs = sample_manager(other_env.get());
  int their_checks = 0;
  theirs->state().check_before_insertions_ = [&] {
    ++their_checks;
    return S_OK;
  };
  std::vector<std::vector<std::string>> stored;
  for (bool after : {false, true}) {
    SCOPED_TRACE(after ? "checks after the insertions" : "checks before the insertions");
    mine->state().check_after_insertions_ = after;
    theirs->state().check_after_insertions_ = after;
    const std::string round = after ? "2" : "1";
    ComPtr<ICDBNamedObject> a, b;
    ASSERT_HR_OK(mine->CreateItem(Bstr("a" + round), Bstr(""), a.put()));
    ASSERT_HR_OK(theirs->CreateItem(Bstr("b" + round), Bstr(""), b.put()));
    const HeldCommit race = store_while_held(
        mine->state(), [&] { return mine->Store(); }, [&] { return theirs->Store(); });
    ASSERT_TRUE(race.held);
    EXPECT_HR_OK(race.first);
    EXPECT_HR(ORV_E_BUSY, race.rival) << race.rival_error;
    EXPECT_EQ(their_checks, 0) << "the names were checked without the lock";
    stored.push_back({"a" + round});
    EXPECT_EQ(sql_rows("CKB_SAMPLE", "NAME"), stored);
  }
  theirs = nullptr;
  other_env->Shutdown();
}

// A table without a tool-version record (one an earlier release made,
// say) is locked for its writers all the same: of two writers of one new
// name, the first held between its check and its commit, the second waits
// for the first one's lock, then sees its row and refuses its own.
DRAV_ON_BOTH_BACKENDS(NameCheckWithoutRecord, LibraryFixture);

TEST_P(NameCheckWithoutRecord, WritersRacingOnOneNameStoreOneRow) {
  // The check of a sample manager: no row of the name "a" stored.
  auto refuse_stored = [](TestEnvironment* env) {
    return [env]() -> HRESULT {
      ComPtr<ITable> table;
      if (HRESULT hr = env->OpenTable(Bstr(u"CKB_SAMPLE"), table.put()); FAILED(hr)) return hr;
      ComPtr<IQueryFilter> filter;
      if (HRESULT hr = new_query_filter(filter); FAILED(hr)) return hr;
      if (HRESULT hr = filter->put_WhereClause(Bstr(u"NAME = 'a'")); FAILED(hr)) return hr;
      LONG n = 0;
      if (HRESULT hr = table->RowCount(filter.get(), &n); FAILED(hr)) return hr;
      return n == 0 ? S_OK : report(E_INVALIDARG, "a is stored already", u"Sample", ICDBManager::iid);
    };
  };
  auto mine = sample_manager();
  ComPtr<TestEnvironment> other_env = rival_connection();
  auto theirs = sample_manager(other_env.get());
  mine->state().check_before_insertions_ = refuse_stored(environment());
  theirs->state().check_before_insertions_ = refuse_stored(other_env.get());
  ComPtr<ICDBNamedObject> a, b;
  ASSERT_HR_OK(mine->CreateItem(Bstr("a"), Bstr(""), a.put()));
  ASSERT_HR_OK(theirs->CreateItem(Bstr("a"), Bstr(""), b.put()));
  expect_one_of_two_writers_stored(
      mine->state(), [&] { return mine->Store(); }, [&] { return theirs->Store(); }, E_INVALIDARG,
      u"a is stored already");
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "NAME"), (std::vector<std::vector<std::string>>{{"a"}}));
  theirs = nullptr;
  other_env->Shutdown();
}

// A check after the insertions is told the object IDs of the rows its
// commit inserted, as runs of consecutive IDs (first, last), so that it may
// leave them out of what it reads of other writers' rows; a check before
// the insertions is told of none, and neither is anything after the commit.
DRAV_ON_BOTH_BACKENDS(OwnNewRows, LibraryFixture);

TEST_P(OwnNewRows, ACheckAfterTheInsertionsIsToldTheCommitsOwnRows) {
  register_tool(CLSID_SampleItemManager);
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> first;
  ASSERT_HR_OK(m->CreateItem(Bstr("first"), Bstr(""), first.put()));
  ASSERT_HR_OK(m->Store());
  std::vector<std::pair<LONG, LONG>> told;
  int checks = 0;
  m->state().check_before_insertions_ = [&] {
    ++checks;
    told = m->state().own_new_rows();
    return S_OK;
  };
  for (bool after : {false, true}) {
    SCOPED_TRACE(after ? "checks after the insertions" : "checks before the insertions");
    m->state().check_after_insertions_ = after;
    const std::string round = after ? "2" : "1";
    for (const char* name : {"a", "b", "c"}) {
      ComPtr<ICDBNamedObject> item;
      ASSERT_HR_OK(m->CreateItem(Bstr(name + round), Bstr(""), item.put()));
    }
    told = {{-1, -1}};
    const int before = checks;
    ASSERT_HR_OK(m->Store());
    EXPECT_EQ(checks - before, 1);
    std::vector<LONG> oids;
    for (const auto& row : sql_query("SELECT OBJECTID FROM CKB_SAMPLE WHERE NAME IN ('a" + round + "', 'b" + round +
                                     "', 'c" + round + "') ORDER BY OBJECTID"))
      oids.push_back(std::stol(row.at(0)));
    ASSERT_EQ(oids.size(), 3u);
    ASSERT_EQ(oids.back() - oids.front(), 2) << "one commit's rows take consecutive IDs";
    using Runs = std::vector<std::pair<LONG, LONG>>;
    const Runs expected = after ? Runs{{oids.front(), oids.back()}} : Runs{};
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(m->state().own_new_rows().empty());
  }
}

}  // namespace
}  // namespace drav::cdb::testing
