// Lookups in both local kinds, through the cases every backend passes
// alike (lookup_cases.h).
#include "lookup_cases.h"

namespace gdbtest {
namespace {

class LocalLookups : public Workspaces, public ::testing::WithParamInterface<gdb::LocalKind> {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("lookups", GetParam());
    ASSERT_TRUE(ws_);
  }
  void TearDown() override {
    ws_.reset();
    Workspaces::TearDown();
  }
  ComPtr<IWorkspace> ws_;
};

TEST_P(LocalLookups, NamesAreFoundInAnyLetterCase) { names_are_found_in_any_letter_case(ws_.get()); }

TEST_P(LocalLookups, UpperAndLowerMapEveryLetter) { upper_and_lower_map_every_letter(ws_.get()); }

TEST_P(LocalLookups, QueriesRunWhileACursorIsWalked) {
  for (bool recycling : {false, true}) {
    SCOPED_TRACE(recycling ? "recycling" : "not recycling");
    queries_run_while_a_cursor_is_walked(create(recycling ? "recycling" : "fresh", GetParam()).get(), recycling);
  }
}

TEST_P(LocalLookups, ARowReadForUpdateReadsAsGetRow) { a_row_read_for_update_reads_as_get_row(ws_.get()); }

INSTANTIATE_TEST_SUITE_P(Kinds, LocalLookups, ::testing::Values(gdb::LocalKind::personal, gdb::LocalKind::file),
                         [](const auto& p) { return p.param == gdb::LocalKind::personal ? "personal" : "file"; });

}  // namespace
}  // namespace gdbtest
