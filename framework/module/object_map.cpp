// The class table of the components library: the IDL's class list joined
// with the creators of the component groups.
#include "object_map.h"

#include <algorithm>
#include <vector>

namespace drav::framework {
namespace {

std::vector<ObjectMapEntry> build_object_map() {
  std::vector<ObjectMapEntry> map;
  map.reserve(std::size(kOndrelClasses));
  for (const OndrelClass& c : kOndrelClasses) map.push_back({&c, nullptr});
  // Owners of shared ProgIDs last, so that their keys stay.
  std::stable_partition(map.begin(), map.end(), [](const ObjectMapEntry& e) { return !e.decl->owns_progid; });
  for (auto group : component_groups())
    for (const orvane::com::ClassEntry& entry : group)
      for (ObjectMapEntry& e : map)
        if (*e.decl->clsid == entry.clsid && e.decl->factory) e.create = entry.create;
  return map;
}

}  // namespace

std::span<const ObjectMapEntry> object_map() {
  static const std::vector<ObjectMapEntry> map = build_object_map();
  return map;
}

}  // namespace drav::framework
