// Profile (INI) files with the Windows reading rules: "[section]" lines,
// "key=value" lines, comments starting with ';', section and key names
// matched without regard to (ASCII) case, blanks around names and values
// removed, one pair of matching quotes around a value removed. The first
// section of a name and the first key of a name in it count.
//
// The file is read afresh on every call. Its path may use '\' or '/' as the
// separator; it is UTF-8 (a BOM is skipped) or UTF-16LE with a BOM. A missing
// file reads as an empty one. The library never writes profile files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/base/types.h"

namespace orvane::os {

// The value of section/key; nullopt when the file, section or key is missing.
std::optional<std::string> read_profile_string(std::string_view file, std::string_view section,
                                               std::string_view key);
// Section names in file order (each name once), and the key names of a section.
std::vector<std::string> profile_sections(std::string_view file);
std::vector<std::string> profile_keys(std::string_view file, std::string_view section);

}  // namespace orvane::os

// Copies the value (or the default, whose trailing blanks are dropped) into
// the buffer and returns the number of characters copied without the
// terminator. A value that does not fit is cut to nSize - 1 characters and
// nSize - 1 is returned. With a null section the buffer receives the section
// names, with a null key the key names of the section, each ended by U+0000
// and the list by another; a list that does not fit is cut, ends with two
// U+0000 and nSize - 2 is returned.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName);
// The value read as a decimal number: leading blanks skipped, digits read up
// to the first other character (none: 0); a negative value gives 0; a missing
// key gives nDefault.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
