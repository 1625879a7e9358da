// The classes of the framework group, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include "engine_classes.h"

namespace drav::classes {

std::span<const orvane::com::ClassEntry> framework() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_ComponentCategoryEnumerator, drav::engine::CreateComponentCategoryEnumerator},
      {CLSID_ExtensionArray, drav::engine::CreateExtensionArray},
      {CLSID_DRAVCatEnum, drav::engine::CreateDRAVCatEnum},
      {CLSID_DRAVFrameworkEngineExtension, drav::engine::CreateDRAVFrameworkEngineExtension},
      {CLSID_ProductManagerCollection, drav::engine::CreateProductManagerCollection},
  };
  return kClasses;
}

}  // namespace drav::classes
