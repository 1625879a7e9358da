// The gate of the code below SQLite's documented interface: which versions
// and settings open it, and that a closed gate leaves SQLite's default VFS
// and its open() as they are.
#include <stdlib.h>

#include <sqlite3.h>

#include "below_api.h"
#include "wal_writes.h"
#include "fixture.h"

namespace gdbtest {
namespace {

using gdb::detail::below_api_allowed;
using gdb::detail::below_api_allowed_for;

TEST(BelowApiGate, OpensForTestedVersionsUnlessTheSettingSaysOff) {
  struct Case {
    int version;
    const char* setting;
    bool allowed;
  } cases[] = {
      {3040000, nullptr, true},  {3040001, "1", true},      {3040999, "on", true},     {3040100, "", true},
      {3040100, "0", false},     {3040100, "off", false},   {3040100, "FALSE", false}, {3040100, "No", false},
      {3039999, nullptr, false}, {3041000, nullptr, false}, {3041000, "1", false},     {3030000, "on", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + (c.setting ? c.setting : "(unset)"));
    EXPECT_EQ(below_api_allowed_for(c.version, c.setting), c.allowed);
  }
}

TEST(BelowApiGate, TheProcessDecidesByItsSqliteAndItsEnvironment) {
  EXPECT_EQ(below_api_allowed(),
            below_api_allowed_for(sqlite3_libversion_number(), ::getenv("DRAV_SQLITE_FAST_PATHS")));
}

class BelowApiWorkspaces : public Workspaces {};

// Opening and writing a workspace registers the gathering VFS (and lets it
// replace the default VFS's open()) only where the gate is open.
TEST_F(BelowApiWorkspaces, AClosedGateLeavesTheDefaultVfsAsItIs) {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  ASSERT_NE(base, nullptr);
  ASSERT_GE(base->iVersion, 3);
  const sqlite3_syscall_ptr open_before = base->xGetSystemCall(base, "open");
  ComPtr<IWorkspace> ws = create("gate");
  ComPtr<ITable> t = create_table(ws.get(), "T", {{"NAME", halvexFieldTypeString, 20}});
  insert(t.get(), {{"NAME", Variant("a")}});
  EXPECT_EQ(sqlite3_vfs_find(nullptr), base);  // never made the default
  if (below_api_allowed()) {
    ASSERT_NE(gdb::detail::gathered_wal_vfs(), nullptr);
    EXPECT_NE(sqlite3_vfs_find(gdb::detail::gathered_wal_vfs()), nullptr);
  } else {
    EXPECT_EQ(gdb::detail::gathered_wal_vfs(), nullptr);
    EXPECT_EQ(sqlite3_vfs_find("orvane-gathered-wal"), nullptr);
    EXPECT_EQ(base->xGetSystemCall(base, "open"), open_before);
  }
}

}  // namespace
}  // namespace gdbtest
