// The hidden folder a new personal geodatabase is built in, beside the path
// it is meant for, and its move into place once it is whole.
//
// A create that is killed part way (a signal, a power loss) then leaves no
// half-made file at the path, which a later create would refuse and an
// upgrade stop at: at most a folder
//   <folder of the path>/.<name>.creating-<computer>-<pid>-<random>/<name>
// that nobody takes for a library. The next create in that folder removes
// such folders of creates whose process is gone; it removes the files a
// workspace file has (itself, SQLite's side files, its schema-lock file)
// and the folder when nothing else is in it, never anything else.
#pragma once

#include <filesystem>
#include <string>

namespace dravhost {

class BuildFolder {
 public:
  // For the workspace file `target` (absolute). Nothing is made yet.
  explicit BuildFolder(std::filesystem::path target);
  // Removes the folders of earlier creates in the target's folder whose
  // process is gone, then makes this one; false after a message.
  bool make();
  // Where the workspace is built: the target's name inside the folder.
  const std::filesystem::path& file() const { return file_; }
  // Moves the built file to the target, never over something that appeared
  // there meanwhile, and removes the folder. Every connection to the file
  // must be closed, so that nothing of it waits in SQLite's log: refused
  // otherwise. False after a message; the file then stays where it was built.
  bool move_into_place();
  // Removes the folder and the workspace files in it (a failed create).
  void remove();

 private:
  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace dravhost
