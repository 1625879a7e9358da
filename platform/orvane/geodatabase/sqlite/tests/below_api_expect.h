// What the tests expect of the code below SQLite's documented API: its
// counts where the gate is open, and none at all where it is closed (the
// tests run both ways: DRAV_SQLITE_FAST_PATHS=0 closes it).
#pragma once

#include <gtest/gtest.h>

#include "below_api.h"
#include "wal_writes.h"

namespace gdbtest {

inline bool below_api() { return orvane::geodatabase::detail::below_api_allowed(); }

// `n` where the gate is open, else 0.
inline long long if_below_api(long long n) { return below_api() ? n : 0; }

// Nothing went through the gathering VFS between two counts.
inline void expect_nothing_gathered(const orvane::geodatabase::detail::GatheredWalCounts& before,
                                    const orvane::geodatabase::detail::GatheredWalCounts& after) {
  EXPECT_EQ(after.gathered, before.gathered);
  EXPECT_EQ(after.written, before.written);
  EXPECT_EQ(after.late, before.late);
  EXPECT_EQ(after.journal_gathered, before.journal_gathered);
  EXPECT_EQ(after.journal_written, before.journal_written);
  EXPECT_EQ(after.copy_gathered, before.copy_gathered);
  EXPECT_EQ(after.copy_written, before.copy_written);
  EXPECT_EQ(after.log_reads, before.log_reads);
  EXPECT_EQ(after.log_reads_served, before.log_reads_served);
}

}  // namespace gdbtest
