// Helpers of the information database that its tests reach too: the order
// of release texts and the fields of the install file.
#pragma once

#include <string>
#include <string_view>

namespace drav::core::infodb {

// Orders two release texts as dotted numbers: each part between dots is
// compared by its leading decimal number (of any length), then by the rest
// of its text (UTF-16 code units); a missing part counts as 0, so "9.2"
// equals "9.2.0", and "10.0" is newer than "9.2". Blanks around a part are
// ignored. <0, 0 or >0.
int CompareReleaseVersions(std::u16string_view a, std::u16string_view b);

// The install file "<install folder>/Bin/PropertyManagerInstall.txt"; empty
// when no install folder is registered.
std::string InstallFilePath();
// Its "RELEASEVERSION" of section "DRAV" (empty when missing) and its
// "SchemaVersion" read as the platform reads a profile integer (4 when
// missing).
std::u16string InstalledReleaseVersion();
int InstalledSchemaVersion();

// The schema version that this release writes into a new VERSION row.
inline constexpr int kSchemaVersion = 4;

}  // namespace drav::core::infodb
