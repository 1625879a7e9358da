// The classes of the framework group, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include <Ondrel/framework.h>

#include "engine_classes.h"
#include "environment_classes.h"
#include <drav/environment_base/manager_collection.h>

namespace drav::classes {

std::span<const orvane::com::ClassEntry> framework() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_ComponentCategoryEnumerator, drav::engine::CreateComponentCategoryEnumerator},
      {CLSID_ExtensionArray, drav::engine::CreateExtensionArray},
      {CLSID_DRAVCatEnum, drav::engine::CreateDRAVCatEnum},
      {CLSID_DRAVFrameworkEngineExtension, drav::engine::CreateDRAVFrameworkEngineExtension},
      {CLSID_ProductManagerCollection, drav::environments::CreateProductManagerCollection},
      {CLSID_PLEnvironment, drav::environments::CreatePLEnvironment},
      {CLSID_PDEnvironment, drav::environments::CreatePDEnvironment},
  };
  return kClasses;
}

}  // namespace drav::classes
