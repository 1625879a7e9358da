// Writers of several processes, and of several threads of one process, save
// into one workspace file while other processes open and close it: every
// save reported as done is in the file afterwards. A process that drops its
// own locks on the file (by closing any descriptor of it) lets the last
// closer of another process take the file for its own and delete the live
// log, and saves reported as done vanish with it. Looking at a workspace
// file held in this process keeps the process's locks on it.
#include <functional>
#include <thread>

#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "drav/testing/held_database.h"
#include "shared_file.h"

namespace gdbtest {
namespace {

TEST_F(SharedFile, EverySaveReportedIsInTheFileWhileOthersOpenAndClose) {
  struct Case {
    const char* what;
    const char* tag;
    int processes, threads;
    bool recheck;
  };
  for (Case c : {Case{"two writer processes checking the file before each save", "p", 2, 1, true},
                 Case{"two threads of one process, each opening the workspace", "t", 1, 2, false}}) {
    SCOPED_TRACE(c.what);
    constexpr int kSaves = 50;
    make_file(c.tag);
    writers_ = c.processes * c.threads;
    const pid_t opener = start_opener();
    std::vector<pid_t> writers;
    for (int p = 0; p < c.processes; ++p)
      writers.push_back(start_writers(c.tag + std::to_string(p), c.threads, kSaves, c.recheck));
    for (pid_t pid : writers) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    std::ofstream(stop_file()).put('x');
    ::waitpid(opener, nullptr, 0);

    const std::set<std::string> saved = reported(), in_file = stored();
    std::vector<std::string> lost;
    for (const std::string& item : saved)
      if (!in_file.count(item)) lost.push_back(item);
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(c.processes * c.threads * kSaves));
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << saved.size() << " saves lost, the first "
                              << (lost.empty() ? "" : lost.front());
    EXPECT_EQ(sql_text(file(), "PRAGMA integrity_check"), "ok");
  }
}

// Looking at a workspace file that a connection of this process holds
// (whether it is a workspace, an open on this thread or another) leaves the
// process's POSIX locks on the file as they were: a descriptor of the file
// opened and closed by a header check would drop them.
TEST_F(Workspaces, InspectingAHeldWorkspaceKeepsTheProcesssLocksOnIt) {
  auto open_and_close = [&](const std::string& file) {
    ComPtr<IWorkspace> ws;
    EXPECT_HR_OK(factory()->OpenFromFile(Bstr(file), 0, ws.put()));
    return static_cast<bool>(ws);
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> look;
  } cases[] = {
      {"IsWorkspace",
       [&](const std::string& file) {
         VARIANT_BOOL yes = VARIANT_FALSE;
         EXPECT_HR_OK(factory()->IsWorkspace(Bstr(file), &yes));
         EXPECT_EQ(yes, VARIANT_TRUE);
       }},
      {"an open on this thread", [&](const std::string& file) { EXPECT_TRUE(open_and_close(file)); }},
      {"an open on another thread",
       [&](const std::string& file) {
         bool opened = false;
         std::thread([&] {
           CoInitialize(nullptr);
           opened = open_and_close(file);
           CoUninitialize();
         }).join();
         EXPECT_TRUE(opened);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "held" + std::to_string(++n);
    create(name);
    drav::testing::HeldDatabase held(path(name + ".mdb"));
    ASSERT_TRUE(held.locked()) << "the fixture holds its lock";
    c.look(held.path());
    EXPECT_TRUE(held.locked());
  }
}

}  // namespace
}  // namespace gdbtest
