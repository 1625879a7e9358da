// The catalog's classes that have a class object: the group "catalog" of
// the components library.
#include <orvane/com/factory.h>

#include "drav/catalog/environment/PCatEnvironment.h"

namespace drav::classes {

std::span<const orvane::com::ClassEntry> catalog() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_PCatEnvironment, orvane::com::creator<drav::catalog::CPCatEnvironment>},
  };
  return kClasses;
}

}  // namespace drav::classes
