// The interfaces of the platform's system library: UID objects, property
// sets, memory blob streams, object and variant streams, copies (IClone),
// name objects, track-cancel objects and progressors.
//
// Interfaces are abstract structs in slot order, as the COM runtime declares
// its own (orvane/com/interfaces.h): `T::iid`, `T::base_type`, members that
// return HRESULT, properties as get_X/put_X/putref_X. Each declaration is
// preceded by `ORVANE_DECLARED_<Interface>`, which the type library's
// generated header tests before it forward-declares a platform interface.
//
// Optional [in] VARIANT* arguments (the "before"/"after" positions of the
// collections) may be null or hold VT_EMPTY or VT_ERROR/DISP_E_PARAMNOTFOUND;
// all three mean "not given".
#pragma once

#include "orvane/com/interfaces.h"

struct IUID;

// The interfaces of this header, generated from platform/orvane/system/idl/interfaces.idl.
#include "orvane/system/idl/interfaces.h"
#include "orvane/system/idl/coclasses.h"

// ---------------------------------------------------------------- progress and cancel

// The type library names the track-cancel parameter by its class.
using TrackCancel = ITrackCancel;

// ---------------------------------------------------------------- enumerations

// The platform's units enumeration (type {76AB764F-913C-11D1-88E1-00805F1525F4}
// of the system library). Stored values are not checked: any 32-bit value
// passes through unchanged.
#define ORVANE_DECLARED_halvexUnits
enum halvexUnits : int {
  halvexUnknownUnits = 0,
  halvexInches = 1,
  halvexPoints = 2,
  halvexFeet = 3,
  halvexYards = 4,
  halvexMiles = 5,
  halvexNauticalMiles = 6,
  halvexMillimeters = 7,
  halvexCentimeters = 8,
  halvexMeters = 9,
  halvexKilometers = 10,
  halvexDecimalDegrees = 11,
  halvexDecimeters = 12,
};
inline constexpr GUID TYPEID_halvexUnits = make_guid("76AB764F-913C-11D1-88E1-00805F1525F4");

// ---------------------------------------------------------------- classes

inline constexpr GUID LIBID_orvaneSystem = make_guid("5E1F7BC3-67C5-4AEE-8EC6-C4B73AAC42ED");

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::system {
HRESULT create_system_object(REFCLSID clsid, REFIID riid, void** ppv);
}
