// Sharing between openers (in this process and in others) and what a
// process killed during a commit leaves behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <filesystem>

#include "orvane/storage/testing.h"
#include "orvane/storage/test_support.h"

namespace orvane::storage::test {
namespace {

constexpr DWORD kReader = STGM_READ | STGM_SHARE_DENY_WRITE;
constexpr DWORD kTxReaderDenyNone = STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED;
constexpr DWORD kTxWriterDenyNone = STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED;

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, create_storage(file_, kExclusiveRW, root));
    ASSERT_HR(S_OK, write_stream(root.get(), u"PNCLASS", kAbcRecord));
  }
  drav::testing::PrivateFolder folder_{"storage-share"};
  const std::string file_ = folder_.dir() + "/shared.mxd";
};

TEST_F(SharingTest, SecondOpenerGetsTheSharingViolationUntilTheFirstCloses) {
  struct Case {
    const char* what;
    DWORD first, second;
    HRESULT expected;
  } cases[] = {
      {"exclusive, exclusive", kExclusiveRW, kExclusiveRW, STG_E_SHAREVIOLATION},
      {"exclusive, reader", kExclusiveRW, kReader, STG_E_SHAREVIOLATION},
      {"reader, exclusive", kReader, kExclusiveRW, STG_E_SHAREVIOLATION},
      {"reader, reader", kReader, kReader, S_OK},
      {"reader, writer denying none", kReader, kTxWriterDenyNone, STG_E_SHAREVIOLATION},
      {"writer denying none, reader denying write", kTxWriterDenyNone, kReader, STG_E_SHAREVIOLATION},
      {"writer denying none, reader denying none", kTxWriterDenyNone, kTxReaderDenyNone, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IStorage> first, second;
    ASSERT_HR(S_OK, open_storage(file_, c.first, first));
    EXPECT_HR(c.expected, open_storage(file_, c.second, second));
    // Another process sees the same.
    EXPECT_EQ(c.expected == S_OK ? 0 : 1, in_child([&] {
                ComPtr<IStorage> s;
                const HRESULT hr = open_storage(file_, c.second, s);
                return hr == S_OK ? 0 : hr == c.expected ? 1 : 2;
              }));
    second = nullptr;
    first = nullptr;
    EXPECT_HR(S_OK, open_storage(file_, c.second, second));
  }
}

// A commit puts a new file in place; the first opener's hold moves with it.
TEST_F(SharingTest, TheHoldSurvivesACommit) {
  ComPtr<IStorage> first;
  ASSERT_HR(S_OK, open_storage(file_, kExclusiveRW, first));
  ASSERT_HR(S_OK, write_stream(first.get(), u"PNSERIES", kAbcRecord));
  ASSERT_HR(S_OK, first->Commit(STGC_DEFAULT));
  ComPtr<IStorage> second;
  EXPECT_HR(STG_E_SHAREVIOLATION, open_storage(file_, kExclusiveRW, second));
  EXPECT_EQ(1, in_child([&] {
              ComPtr<IStorage> s;
              return open_storage(file_, kReader, s) == STG_E_SHAREVIOLATION ? 1 : 0;
            }));
  // Creating over the held file is refused too, and leaves it alone.
  const Bytes before = file_bytes(file_);
  EXPECT_HR(STG_E_SHAREVIOLATION, create_storage(file_, kExclusiveRW | STGM_CREATE, second));
  EXPECT_EQ(before, file_bytes(file_));
  first = nullptr;
  ASSERT_HR(S_OK, open_storage(file_, kExclusiveRW, second));
  Bytes got;
  ASSERT_HR(S_OK, read_stream(second.get(), u"PNSERIES", got));
  EXPECT_EQ(kAbcRecord, got);
}

// ---------------------------------------------------------------- kill during commit

int g_signal_fd = -1;
testing::CommitPoint g_stop_at;

void stop_here(testing::CommitPoint point) {
  if (point != g_stop_at) return;
  const char c = static_cast<char>(point);
  (void)::write(g_signal_fd, &c, 1);
  for (;;) ::pause();
}

TEST_F(SharingTest, AProcessKilledDuringACommitLeavesTheFileAsItWas) {
  // Only the second reader's view needs olefile; the rest runs without it.
  const bool olefile = have_olefile();
  const Bytes before = file_bytes(file_);
  for (auto point : {testing::CommitPoint::side_file_partly_written, testing::CommitPoint::side_file_written}) {
    SCOPED_TRACE(static_cast<int>(point));
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      g_signal_fd = fds[1];
      g_stop_at = point;
      testing::set_commit_hook(stop_here);
      ComPtr<IStorage> root;
      if (FAILED(open_storage(file_, kExclusiveRW | STGM_TRANSACTED, root))) ::_exit(2);
      Bytes big(300000, 0x5A);
      if (FAILED(write_stream(root.get(), u"Big", big))) ::_exit(3);
      if (FAILED(root->DestroyElement(u"PNCLASS"))) ::_exit(4);
      root->Commit(STGC_DEFAULT);
      ::_exit(5);  // the hook never returns
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_EQ(1, ::poll(&p, 1, 20000)) << "the child never reached the commit";
    char reached = -1;
    ASSERT_EQ(1, ::read(fds[0], &reached, 1));
    EXPECT_EQ(static_cast<char>(point), reached);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(before, file_bytes(file_));
    if (olefile) {
      OleView view = ole_read(file_, folder_.dir());
      ASSERT_TRUE(view.ok) << view.error;
      EXPECT_EQ(hex(kAbcRecord), view.streams["PNCLASS"]);
      EXPECT_EQ(1u, view.streams.size());
    }
    // The killed opener's hold went with it.
    ComPtr<IStorage> root;
    EXPECT_HR(S_OK, open_storage(file_, kExclusiveRW, root));
  }
  // Where the file system has unnamed files, nothing but the file (and the
  // reader's script) is left in the folder: the side file had no name yet.
  // Elsewhere the side file has a hidden name beside the file.
  const int probe = ::open(folder_.dir().c_str(), O_TMPFILE | O_RDWR, 0600);
  const bool unnamed_side_files = probe >= 0;
  if (probe >= 0) ::close(probe);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.dir())) {
    const std::string name = entry.path().filename().string();
    if (!unnamed_side_files && name.rfind(".shared.mxd.commit-", 0) == 0) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected =
      olefile ? std::vector<std::string>{"ole_reader.py", "shared.mxd"} : std::vector<std::string>{"shared.mxd"};
  EXPECT_EQ(expected, names);
  if (!olefile)
    DRAV_MISSING_TOOL(
        "python3-olefile is not installed (scripts/bootstrap installs it): no second reader saw the file");
}

}  // namespace
}  // namespace orvane::storage::test
