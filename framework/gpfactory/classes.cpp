// The classes of the geoprocessing function factory group, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include <Ondrel/framework.h>

#include "drav/gpfactory/DRAVGPFunctionFactory.h"

namespace drav::classes {

std::span<const orvane::com::ClassEntry> gpfactory() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_DRAVGPFunctionFactory, drav::gpfactory::CreateDRAVGPFunctionFactory},
  };
  return kClasses;
}

}  // namespace drav::classes
