// The classes the core services build, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include "drav/core/CloneHelper.h"
#include "drav/core/ComExceptionHandler.h"
#include "drav/core/DRAVSQLStatement.h"
#include "drav/core/ErrorInformation.h"
#include "drav/core/PersistStreamHelper.h"
#include "drav/core/SettingsClasses.h"
#include "drav/core/TraceDebugger.h"
#include "drav/core/XMLFile.h"

namespace drav::classes {

// Returns the table that pairs the CLSID of each core class with the function creating its object.
// To offer another class here, include the header that declares both names and add an entry; the
// span takes its length from the array. The array is static, so the span stays valid after the
// return, and constexpr, so it needs no set-up at run time.
std::span<const orvane::com::ClassEntry> core() {
  using namespace drav::core;
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_TraceDebugger, CreateTraceDebugger},
      {CLSID_ComExceptionHandler, CreateComExceptionHandler},
      {CLSID_ErrorInformation, CreateErrorInformation},
      {CLSID_DRAVError, CreateDRAVError},
      {CLSID_PropertyManager, CreatePropertyManager},
      {CLSID_PropertyFolder, CreatePropertyFolder},
      {CLSID_DRAVPropertySet, CreateDRAVPropertySet},
      {CLSID_DRAVPropertyValue, CreateDRAVPropertyValue},
      {CLSID_CloneHelper, CreateCloneHelper},
      {CLSID_PersistStreamHelper, CreatePersistStreamHelper},
      {CLSID_XMLFile, CreateXMLFile},
      {CLSID_DRAVSQLStatement, CreateDRAVSQLStatement},
  };
  return kClasses;
}

}  // namespace drav::classes
