// Release and schema texts of the install file, and the order of releases.
//
// Releases are compared as dotted numbers, not as text: as text, "10.0"
// would sort before "9.2", and an upgrade would look like a downgrade (which
// rebuilds the user's database).
#include <cctype>

#include "drav/core/StaticDRAVInfoDatabase.h"
#include "infodb_internal.h"
#include "orvane/com/ptr.h"
#include "orvane/os/paths.h"
#include "orvane/os/profile.h"

namespace drav::core::infodb {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the part before the next dot; `rest` loses it and the dot.
std::u16string_view next_part(std::u16string_view& rest, bool& present) {
  present = !rest.empty();
  std::size_t dot = rest.find(u'.');
  std::u16string_view part = rest.substr(0, dot);
  rest = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot + 1);
  return trim(part);
}

int compare_part(std::u16string_view a, std::u16string_view b) {
  std::size_t da = 0, db = 0;
  while (da < a.size() && is_digit(a[da])) ++da;
  while (db < b.size() && is_digit(b[db])) ++db;
  std::u16string_view na = a.substr(0, da), nb = b.substr(0, db);
  while (!na.empty() && na.front() == u'0') na.remove_prefix(1);
  while (!nb.empty() && nb.front() == u'0') nb.remove_prefix(1);
  if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
  if (int c = na.compare(nb)) return c < 0 ? -1 : 1;
  int c = a.substr(da).compare(b.substr(db));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CompareReleaseVersions(std::u16string_view a, std::u16string_view b) {
  a = trim(a);
  b = trim(b);
  while (!a.empty() || !b.empty()) {
    bool pa = false, pb = false;
    std::u16string_view part_a = next_part(a, pa), part_b = next_part(b, pb);
    if (int c = compare_part(part_a, part_b)) return c;
  }
  return 0;
}

std::string InstallFilePath() {
  std::string folder;
  if (!StaticDRAVInfoDatabase::GetInstallDir(folder) || folder.empty()) return {};
  return orvane::os::combine(folder, "Bin/PropertyManagerInstall.txt");
}

std::u16string InstalledReleaseVersion() {
  std::string file = InstallFilePath();
  if (file.empty()) return {};
  auto value = orvane::os::read_profile_string(file, "DRAV", "RELEASEVERSION");
  return value ? orvane::com::to_u16(*value) : std::u16string();
}

int InstalledSchemaVersion() {
  std::string file = InstallFilePath();
  if (file.empty()) return kSchemaVersion;
  auto value = orvane::os::read_profile_string(file, "DRAV", "SchemaVersion");
  if (!value) return kSchemaVersion;
  // As a profile integer: blanks skipped, the leading digits, else 0.
  std::size_t i = 0;
  while (i < value->size() && ((*value)[i] == ' ' || (*value)[i] == '\t')) ++i;
  long long v = 0;
  for (; i < value->size() && std::isdigit(static_cast<unsigned char>((*value)[i])); ++i) {
    v = v * 10 + ((*value)[i] - '0');
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(v);
}

}  // namespace drav::core::infodb
