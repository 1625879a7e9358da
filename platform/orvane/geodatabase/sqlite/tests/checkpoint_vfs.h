// The default file system, passed through, with a way to stop a checkpoint
// where it has read the log index's header: the default of every connection
// of the program (the workspace's own copier too), made so before anything
// is opened. SQLite (3.40) makes one call to the database file between that
// read and its look at how much of the log is copied: where the header
// changed since the connection last read it, it drops the file's mapped
// pages (xUnfetch of offset 0). Only checkpoints make that call while the
// connection maps nothing.
#pragma once

#include <functional>

namespace gdbtest {

// Runs `before` once, on the thread of the next checkpoint, before it takes
// the log's checkpoint lock, and `after` once, when that checkpoint has read
// the header. Cleared by steps_ran().
void hold_next_checkpoint(std::function<void()> before, std::function<void()> after);
// How many of the two steps ran since they were set; clears them.
int steps_ran();

// In this process, from now on: each checkpoint that does not hold the
// log's write lock waits for a random time of up to `up_to_us` microseconds
// where it has read the header, as a checkpointer that loses its processor
// there does (0: none). A writer's whole commit fits in that time.
void slow_checkpoints(int up_to_us);

}  // namespace gdbtest
