// The interfaces of the platform's geoprocessing framework: tools
// (functions) and the factories that offer them, parameters, data types,
// values, domains, messages, the environment manager, the geoprocessing
// utilities, arrays of objects and of VARIANTs, and the geoprocessor that
// runs the platform's own tools by name.
//
// Declared like the other platform interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`; each is
// preceded by `ORVANE_DECLARED_<Interface>` for the type library's header.
// [out] arguments are checked for null (E_POINTER) and cleared before work.
//
// Values are typed by the interfaces they answer: a number answers
// IGPDouble, a linear unit IGPLinearUnit, a multi-value IGPMultiValue, an
// envelope IGPEnvelope, a coordinate system IGPCoordinateSystem, a feature
// class, a raster dataset or a raster layer IGPDatasetValue with its kind.
// Every value answers IGPValue; its text form (GetAsText) is what a tool
// receives when the value is handed to the geoprocessor.
//
// Threading: apartment model; objects are used on the thread that made them.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"
#include "orvane/system/interfaces.h"

struct IArray;
struct IVariantArray;
struct IGPDataType;
struct IGPValue;
struct IGPDomain;
struct IGPParameter;
struct IGPMessage;
struct IGPMessages;
struct IGPEnvironment;
struct IGPEnvironmentManager;
struct IGPFunction;
struct IGPName;
struct IGPFunctionName;
struct IEnumGPName;
struct IGPFunctionFactory;
struct IGeoProcessorResult;

// ---------------------------------------------------------------- enumerations

// The enumerations of this header, generated from platform/orvane/geoprocessing/idl/enums.idl.
#include "orvane/geoprocessing/idl/enums.h"

// The interfaces of this header, generated from platform/orvane/geoprocessing/idl/interfaces.idl.
#include "orvane/geoprocessing/idl/interfaces.h"
#include "orvane/geoprocessing/idl/coclasses.h"

// ---------------------------------------------------------------- classes

inline constexpr CATID CATID_GPFunctionFactories = make_guid("FD939A4A-955D-4094-B440-77083E410F41");

// Data types.

// Values.

// Domains.

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::geoprocessing {
HRESULT create_geoprocessing_object(REFCLSID clsid, REFIID riid, void** ppv);
}
