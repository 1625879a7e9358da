// Two threads of one process save items of one to ten rows, each thread on
// a workspace of its own, while three processes do nothing but save edit
// sessions that change nothing (each save a copy of the log into the file)
// and another opens, reads and closes the file. Every checkpoint that does
// not hold the log's write lock stops for a moment where it has read the log
// index's header (checkpoint_vfs.h), as one that loses its processor there
// does: a copy that ran beside a commit that starts the log over would then
// lose saves or damage the file (wal_checkpoints.h). Every item reported as
// saved must be whole for a reader outside the library, and the file sound.
#include "checkpoint_vfs.h"
#include "shared_file.h"

namespace gdbtest {
namespace {

using CheckpointStress = SharedFile;

constexpr int kStallUpToUs = 2000;

TEST_F(CheckpointStress, EverySaveReportedIsWholeBesideProcessesThatCopyTheLog) {
  constexpr int kRounds = 6, kThreads = 2, kSaves = 100, kCopiers = 3;
  const Items items{5, true, 1500};  // logs of one to five pages a save
  int saved_items = 0;
  std::vector<std::string> lost;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    make_file("stress" + std::to_string(round));
    writers_ = kThreads;
    const pid_t opener = start_opener();
    std::vector<pid_t> copiers;
    for (int i = 0; i < kCopiers; ++i) copiers.push_back(start_copier([] { slow_checkpoints(kStallUpToUs); }));
    slow_checkpoints(kStallUpToUs);  // the writers' own copies too
    const pid_t writer = start_writers(tag_, kThreads, kSaves, false, items);
    slow_checkpoints(0);
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    std::ofstream(stop_file()).put('x');
    ::waitpid(opener, nullptr, 0);
    for (pid_t pid : copiers) {
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "copier status " << status;
    }
    std::string integrity;
    const std::map<std::string, int> rows = read_from_outside(integrity);
    const std::set<std::string> saved = reported();
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(kThreads * kSaves));
    saved_items += static_cast<int>(saved.size());
    for (const std::string& item : saved) {
      auto it = rows.find(item);
      if (it == rows.end() || it->second != items.rows_of(std::stoi(item.substr(item.rfind('-') + 1))))
        lost.push_back(item);
    }
    EXPECT_EQ(integrity, "ok");
  }
  std::printf("%d rounds, %d items reported as saved, %zu lost\n", kRounds, saved_items, lost.size());
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << saved_items << " saves lost, the first "
                            << (lost.empty() ? "" : lost.front());
}

}  // namespace
}  // namespace gdbtest
