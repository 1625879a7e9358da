// The classes of the library group, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include "CKBFile.h"

namespace drav::classes {

std::span<const orvane::com::ClassEntry> library() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_CKBFileCollection, orvane::com::creator<drav::library::CCKBFileCollection>},
  };
  return kClasses;
}

}  // namespace drav::classes
