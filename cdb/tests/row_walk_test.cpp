// The row walk of the table layer: which rows it reads, how the work stops
// or fails it, and a failing fetch, on both backends.
#include <algorithm>

#include "drav/cdb/row_walk.h"
#include "drav/cdb/testing/manager_fixture.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::cdb::testing {
namespace {

using gdbt::Call;
using gdbt::FaultPlan;

// Walks a table of four rows, A to D, with walk_rows and walk_gfids and checks what the callback
// is given and what the walk returns. The HRESULT from the callback steers the walk: S_OK goes on,
// S_FALSE or a failure ends it and becomes the result. The tests cover filters, field lookup,
// writing through an update cursor and a fetch made to fail. Only the last of these sets faulty_,
// which TearDown shuts down.
class RowWalkFixture : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // One GFID in lower case and one null, as other writers may leave them.
    sql_exec(
        "INSERT INTO CKB_SAMPLE (GFID, NAME) VALUES ('{0A000000-0000-0000-0000-000000000001}', 'A'), "
        "('{0a000000-0000-0000-0000-000000000002}', 'B'), (NULL, 'C'), "
        "('{0A000000-0000-0000-0000-000000000004}', 'D');");
  }
  void TearDown() override {
    // Null in the tests that inject no fault. It is shut down and released before the base class
    // cleans up.
    if (faulty_) faulty_->Shutdown();
    faulty_ = nullptr;
    LibraryFixture::TearDown();
  }
  ComPtr<ITable> sample(TestEnvironment* environment) {
    ComPtr<ITable> table;
    EXPECT_HR_OK(environment->OpenTable(Bstr(u"CKB_SAMPLE"), table.put()));
    return table;
  }
  ComPtr<TestEnvironment> faulty_;
};

DRAV_ON_BOTH_BACKENDS(RowWalkTest, RowWalkFixture);

// "NAME=GFID" of a row, the GFID as walk_gfids reads it.
std::string seen(const WalkedRow& row, const Bstr& gfid) {
  Bstr name;
  // Field 1 is NAME because the caller lists the GFID field first, at 0. A null GFID is spelled
  // out, so row C gives "C=null".
  EXPECT_HR_OK(row.text(1, name));
  return name.utf8() + "=" + (gfid.is_null() ? std::string("null") : gfid.utf8());
}

TEST_P(RowWalkTest, ReadsTheRowsTheQuerySelectsUntilTheWorkStopsOrFails) {
  // A has its GFID in upper case and B in lower case: the walk must hand on the text as stored,
  // without changing its case.
  const std::string a = "A={0A000000-0000-0000-0000-000000000001}", b = "B={0a000000-0000-0000-0000-000000000002}",
                    cn = "C=null", d = "D={0A000000-0000-0000-0000-000000000004}";
  ComPtr<IQueryFilter> shared;
  ASSERT_HR_OK(new_query_filter(shared));
  struct Case {
    const char* what;
    RowQuery query;
    // Counted from 1, as the callback raises count before it compares.
    int stop_at, fail_at;  // the row at which the work stops or fails (0: none)
    HRESULT hr;
    // The queries ask for no order, so the rows read are sorted before they are compared. The two
    // cases that end early leave this empty and check only the count.
    std::vector<std::string> rows;  // sorted
  } cases[] = {
      {"every row", {}, 0, 0, S_OK, {a, b, cn, d}},
      {"a where clause", {.where = u"NAME IN ('B', 'D')"}, 0, 0, S_OK, {b, d}},
      {"the fields asked for", {.subfields = u"GFID, NAME"}, 0, 0, S_OK, {a, b, cn, d}},
      {"no row", {.where = u"NAME = 'none'"}, 0, 0, S_OK, {}},
      // A filter left with another use's clause and fields is set afresh.
      {"a shared filter", {.filter = shared.get(), .subfields = u"*"}, 0, 0, S_OK, {a, b, cn, d}},
      {"and a clause", {.filter = shared.get(), .where = u"NAME = 'C'", .subfields = u"GFID, NAME"}, 0, 0, S_OK, {cn}},
      {"the work stops", {}, 2, 0, S_FALSE, {}},
      {"the work fails", {}, 0, 3, E_ABORT, {}},
      {"an update cursor", {.where = u"NAME <> 'A'", .update = true}, 0, 0, S_OK, {b, cn, d}},
  };
  ComPtr<ITable> table = sample(environment());
  ASSERT_TRUE(table);
  for (const Case& c : cases) {
    // Set again for each case, because a case that uses the shared filter changes it. Were these
    // leftovers kept, "a shared filter" would yield row A alone instead of all four.
    ASSERT_HR_OK(shared->put_WhereClause(Bstr(u"NAME = 'A'")));
    ASSERT_HR_OK(shared->put_SubFields(Bstr(u"GFID")));
    std::vector<std::string> rows;
    int count = 0;
    const HRESULT hr =
        walk_gfids(table.get(), c.query, {kGfidField, {u"NAME"}}, [&](const WalkedRow& row, const Bstr& gfid) {
          ++count;
          rows.push_back(seen(row, gfid));
          if (count == c.stop_at) return S_FALSE;
          if (count == c.fail_at) return E_ABORT;
          return S_OK;
        });
    EXPECT_HR(c.hr, hr) << c.what;
    if (c.stop_at || c.fail_at) {
      // At most one of the two is set, so the larger is the row that ended the walk: 2 for the
      // stop, 3 for the failure. Which rows came first depends on the table's order and is not
      // checked.
      EXPECT_EQ(count, std::max(c.stop_at, c.fail_at)) << c.what << ": no row after the work ended the walk";
      continue;
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

TEST_P(RowWalkTest, FindsTheFieldsOnceAndRefusesAMissingRequiredOne) {
  ComPtr<ITable> table = sample(environment());
  ASSERT_TRUE(table);
  // A field that is not there (or left out) is -1 and reads as a null text
  // when asked for as maybe missing.
  int rows = 0;
  // The second member marks a field as required; NOSUCH and the empty name leave it out, so the
  // walk goes ahead without them.
  ASSERT_HR_OK(walk_rows(table.get(), {.where = u"NAME = 'A'"}, {{u"NAME", true}, {u"NOSUCH"}, {u""}},
                         [&](const WalkedRow& row) -> HRESULT {
                           ++rows;
                           EXPECT_GE(row.index[0], 0);
                           EXPECT_EQ(row.index[1], -1);
                           EXPECT_EQ(row.index[2], -1);
                           // Filled beforehand, so that a null afterwards proves the call cleared
                           // it and did not just leave it alone.
                           Bstr text(u"kept");
                           EXPECT_HR_OK(row.text_if_found(1, text));
                           EXPECT_TRUE(text.is_null());
                           return S_OK;
                         }));
  EXPECT_EQ(rows, 1);
  // Required and missing: refused before a row is read.
  rows = 0;
  EXPECT_HR(E_FAIL, walk_rows(table.get(), {}, {{u"NAME", true}, {u"NOSUCH", true}}, [&](const WalkedRow&) {
              ++rows;
              return S_OK;
            }));
  EXPECT_EQ(rows, 0);
}

TEST_P(RowWalkTest, AnUpdateCursorWritesTheRowsBack) {
  ComPtr<ITable> table = sample(environment());
  ASSERT_TRUE(table);
  // DESCRIPTION is the only field asked for, hence index 0 below. The row is changed in place and
  // written through the cursor that delivered it; a failure of either step is returned and so ends
  // the walk.
  ASSERT_HR_OK(walk_rows(table.get(), {.where = u"NAME IN ('B', 'C')", .update = true}, {{u"DESCRIPTION", true}},
                         [&](const WalkedRow& row) -> HRESULT {
                           if (HRESULT hr = row.row->put_Value(row.index[0], Variant(Bstr(u"walked"))); FAILED(hr))
                             return hr;
                           return row.cursor->UpdateRow(row.row);
                         }));
  auto got = sql_rows("CKB_SAMPLE", "NAME, DESCRIPTION");
  std::sort(got.begin(), got.end());
  const std::vector<std::vector<std::string>> want = {
      {"A", "<null>"}, {"B", "walked"}, {"C", "walked"}, {"D", "<null>"}};
  // A and D lie outside the where clause and must keep their null description.
  EXPECT_EQ(got, want);
}

TEST_P(RowWalkTest, AFailingFetchFailsTheWalk) {
  constexpr HRESULT kInjected = DRAV_HR(0x80041202);
  auto plan = std::make_shared<FaultPlan>();
  // The test keeps its share of the plan, so faults set later still reach the table opened through
  // this environment.
  faulty_ = faulty(plan);
  ComPtr<ITable> table = sample(faulty_.get());
  ASSERT_TRUE(table);
  // With nth 1 the callback never runs; with 3 it has seen two of the four rows. The injected code
  // must come back unchanged, not as a normal end of the rows.
  for (int nth : {1, 3}) {
    plan->fail(Call::fetch, kInjected, nth);
    int rows = 0;
    EXPECT_HR(kInjected, walk_gfids(table.get(), {},
                                    [&](const WalkedRow&, const Bstr&) {
                                      ++rows;
                                      return S_OK;
                                    }))
        << "fetch " << nth;
    EXPECT_EQ(rows, nth - 1) << "the rows before the failing fetch";
  }
}

}  // namespace
}  // namespace drav::cdb::testing
