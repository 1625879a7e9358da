// Folders a process makes for work of its own (a workspace it builds, a
// scratch geodatabase), named after whose they are, so that what a process
// leaves when it is killed or the power goes can be told from the folders
// of others and removed by the next process that makes one:
//
//   <parent>/<stem>-<user>-<computer>-<pid>-<8 hexadecimal digits>
//
// A folder is taken for a leftover only when its computer is this one and
// no process of its ID runs here (never this process's own). Removing one
// removes the workspace file it was made for, with the files SQLite and the
// schema locks keep beside it, and then the folder when nothing else is in
// it: nothing else is ever deleted.
//
// Text is UTF-8. Threading: any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::os {

// A text as part of a file name: letters, digits and dots as they are,
// anything else "_".
std::string file_name_part(std::string_view text);
// The computer's name that way ("localhost" when it has none).
std::string computer_name_part();

// Whether no process of that ID (decimal digits) runs on this computer;
// false for this process, for 1 and for a text that is no ID.
bool process_gone(std::string_view pid);

// Removes the workspace file `file` inside `folder` with its side files
// (SQLite's log, index and journal, the schema-lock file), then the folder
// when it is empty.
void remove_workspace_folder(const std::filesystem::path& folder, const std::string& file);

// What a folder's name tells of its maker: the workspace file inside, the
// computer and the process ID.
struct LeftoverFolder {
  std::string file, computer, pid;
};
// Removes the folders in `parent` that `made_by` recognises (from their
// names) as made on this computer by a process that is gone.
void remove_leftover_folders(const std::filesystem::path& parent,
                             const std::function<std::optional<LeftoverFolder>(const std::string& name)>& made_by);

// Makes "<parent>/<stem>-<user>-<computer>-<pid>-<random>" (mode 0700) for
// a workspace file named `file`, after removing the folders of the same
// stem left by processes that are gone. The new folder, or an empty path
// when it cannot be made (errno tells why).
std::filesystem::path make_work_folder(const std::filesystem::path& parent, const std::string& stem,
                                       const std::string& file);

}  // namespace orvane::os
