// Test support of the compound-file library: a hook that runs at fixed
// points of a commit, so a test can stop or kill the committing process
// exactly there and check what is left on disk. Not for production code.
#pragma once

namespace orvane::storage::testing {

enum class CommitPoint {
  side_file_partly_written,  // the side file holds the first part of the new file
  side_file_written,         // the side file is complete and synced, not yet renamed into place
};

using CommitHook = void (*)(CommitPoint point);

// Installs the process-wide hook (null removes it); returns the former one.
CommitHook set_commit_hook(CommitHook hook);

}  // namespace orvane::storage::testing
