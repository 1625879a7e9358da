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

inline constexpr CLSID CLSID_UID = make_guid("78FF7FA1-FB2F-11D1-94A2-080009EEBECB");
inline constexpr CLSID CLSID_PropertySet = make_guid("588E5A11-D09B-11D1-AA7C-00C04FA33A15");
inline constexpr CLSID CLSID_MemoryBlobStream = make_guid("BC929960-E736-11D0-9A93-080009EC734B");
inline constexpr CLSID CLSID_ObjectStream = make_guid("043731D0-A7CF-11D1-8BD1-080009EE4E41");
inline constexpr CLSID CLSID_VariantStreamIO = make_guid("12DADD0E-4D96-4599-B4BA-F9246A8AD312");
inline constexpr CLSID CLSID_TrackCancel = make_guid("962EB14C-4D34-527A-9010-425AFB0A479D");
inline constexpr CLSID CLSID_StepProgressor = make_guid("901EA1B8-020F-521F-B8FA-552ABCC82DBE");
inline constexpr CLSID CLSID_RecordingStepProgressor = make_guid("EAFF562B-CA2A-5F61-9AB5-C60FAE38136E");

// A program that sees these declarations also loads the library that serves
// their classes. The runtime knows the classes only once the library has
// registered them, and a linker that drops libraries nothing seems to use
// would otherwise leave it out of a client that only calls CoCreateInstance.
namespace orvane::system {
HRESULT create_system_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_system_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::system::create_system_object;
