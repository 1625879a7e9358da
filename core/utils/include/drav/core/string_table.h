// The library's string table: the English error and progress texts that the
// components look up by id, and the resource library resOndrelCOM that can
// replace them (a localised table with the same ids).
//
// The resource library is a data file of our own format, read once when the
// components library is loaded and never run:
//
//   DRAV-STRINGS 1            first line, exactly
//   <id><TAB><text>           one entry a line; id 1..65535 in decimal, each id once
//   ...
//   END <count>               last line: the number of entries above it
//
// Texts are UTF-8 and run to the end of their line; a backslash escapes
// "\\", "\n", "\r" and "\t". Lines end with a line feed. A file that breaks
// any of these rules (a bad header, a line that does not parse, an id given
// twice, a missing or wrong END line, text after it, bytes that are not
// UTF-8, a file larger than kMaxResourceFileSize) is damaged and is refused
// whole: the library's own table keeps serving.
//
// Lookups read the resource library when one is loaded, else the library's
// own table; an id that neither has gives an empty text. An entry of the
// resource library replaces the own text of that id; an id it lacks is
// looked up in the own table, so a partial translation still shows every
// text. Every text is at most kMaxTextLength characters (longer entries are
// cut).
//
// Threading: lookups may run on any thread; loading and freeing the
// resource library take a lock and swap the whole table at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/com/types.h>

namespace drav::strings {

inline constexpr std::size_t kMaxTextLength = 1024;
inline constexpr std::uintmax_t kMaxResourceFileSize = 4u << 20;

// The file name of the resource library in the install tree's bin/ folder.
inline constexpr char kResourceFileName[] = "resOndrelCOM.strings";

// The text of `id`: the resource library's, else the own one, else empty.
std::u16string load_string(unsigned id);
// The own (English) text of `id`, or nothing when the table has none.
std::optional<std::u16string_view> own_text(unsigned id);
// Every id of the own table, ascending.
std::size_t own_count();
unsigned own_id_at(std::size_t index);

// Reads a resource library. S_OK when it became the module's resource
// table (replacing one loaded before); a failing HRESULT when the file is
// missing (HRESULT of ENOENT) or damaged (E_FAIL), in which case the table
// in use stays as it was. `why` (optional) gets a one-line reason.
HRESULT load_resource_library(const std::filesystem::path& file, std::string* why = nullptr);
// Lets go of the resource library; the own table serves again.
void free_resource_library();
// Whether a resource library is in use.
bool resource_library_loaded();

// The parse behind load_resource_library, for callers that only want to
// check a file: the entries in file order, or nothing (with the reason).
struct Entry {
  unsigned id;
  std::u16string text;
};
std::optional<std::vector<Entry>> parse_resource_text(std::string_view bytes, std::string* why = nullptr);

}  // namespace drav::strings
