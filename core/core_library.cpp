// Anchor of the core services library; the groups in the sub-folders add
// their sources to it.
namespace drav::core {
[[maybe_unused]] static constexpr const char* kLibraryName = "drav_core";
}
