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

// ---------------------------------------------------------------- classes

inline constexpr CATID CATID_GPFunctionFactories = make_guid("FD939A4A-955D-4094-B440-77083E410F41");

inline constexpr CLSID CLSID_Array = make_guid("8F2B6061-AB00-11D2-87F4-0000F8751720");
inline constexpr CLSID CLSID_VarArray = make_guid("762F0474-ECA2-475B-99F4-26678D79436E");
inline constexpr CLSID CLSID_GPStringList = make_guid("583CADF9-039F-4E85-A7C1-E234193A7151");

inline constexpr CLSID CLSID_GPParameter = make_guid("31D06F12-3F00-47F8-A657-3A2E4EA85FE2");
inline constexpr CLSID CLSID_GPUtilities = make_guid("59E42101-2F33-4B6D-8CEE-EED9D98D1957");
inline constexpr CLSID CLSID_GPMessage = make_guid("FD0BB2D3-6C4E-43AF-B084-A806A6C8E66E");
inline constexpr CLSID CLSID_GPMessages = make_guid("C6CBC61E-B8B6-5B9F-8A4D-EE3150D51F62");
inline constexpr CLSID CLSID_GPEnvironmentManager = make_guid("3EAA5557-03DF-5F11-B276-B5476E965427");
inline constexpr CLSID CLSID_GPFunctionName = make_guid("9A332F42-377F-4213-954B-B68CC8B9CE46");
inline constexpr CLSID CLSID_EnumGPName = make_guid("5B0071FC-8D88-49DF-8B40-50E9E190A0F6");
inline constexpr CLSID CLSID_GeoProcessor = make_guid("5374EC4C-1AA2-4829-A811-DE624ECEC23F");
inline constexpr CLSID CLSID_GeoProcessorResult = make_guid("867650FA-BD08-49F9-BA7A-BD4CEA917D78");

// Data types.
inline constexpr CLSID CLSID_GPCompositeDataType = make_guid("69E51B7D-0E6E-4EF6-8BE8-275EB9281E13");
inline constexpr CLSID CLSID_DEFeatureClassType = make_guid("E87C2F50-7758-4A34-BD92-D66BEB2DF03E");
inline constexpr CLSID CLSID_GPFeatureLayerType = make_guid("955A71B9-BF2B-47E0-A815-3B6AEE75CD31");
inline constexpr CLSID CLSID_DERasterDatasetType = make_guid("31C46933-B2CF-4226-A708-B798DA44EA51");
inline constexpr CLSID CLSID_GPRasterLayerType = make_guid("1E0EAE49-76A6-48FC-8E6B-93A58E594C11");
inline constexpr CLSID CLSID_GPSQLExpressionType = make_guid("BA73590F-5F77-47AF-AA9D-69A1489F5020");
inline constexpr CLSID CLSID_GPLinearUnitType = make_guid("5EF5C33C-4888-554C-8600-B70DB930816B");
inline constexpr CLSID CLSID_FieldType = make_guid("B44EF553-FA9F-4987-804C-FCAA537024ED");
inline constexpr CLSID CLSID_GPDoubleType = make_guid("2F418EF4-0FB4-40DB-9780-B5EE3926143E");
inline constexpr CLSID CLSID_GPStringType = make_guid("33292DAC-A6C4-40E3-89FA-F20FC4EC6EB9");
inline constexpr CLSID CLSID_GPDateType = make_guid("753BD649-CAEC-4594-A2A0-3D11070AB800");
inline constexpr CLSID CLSID_GPMultiValueType = make_guid("E798AAA9-F35B-48A1-8380-83165F8B1CB8");
inline constexpr CLSID CLSID_GPEnvelopeType = make_guid("489D3C8E-8BD2-5018-BD1D-AAE2F2FAC921");
inline constexpr CLSID CLSID_GPCoordinateSystemType = make_guid("664BD459-30DF-52B5-AC1D-EC96CE8A1A78");

// Values.
inline constexpr CLSID CLSID_GPDouble = make_guid("374C4574-5D6E-4D77-9A67-5489C6BBE932");
inline constexpr CLSID CLSID_GPLinearUnit = make_guid("842DE5C7-80FB-4C41-8621-69DEAD3CC024");
inline constexpr CLSID CLSID_GPString = make_guid("6A348533-B667-4A05-ABB0-0024110D17F0");
inline constexpr CLSID CLSID_GPDate = make_guid("BED6F22B-AD8E-440E-8DD5-B416396B6FD4");
inline constexpr CLSID CLSID_GPSQLExpression = make_guid("F966FB74-EA71-41C7-A848-8D26A71DB91A");
inline constexpr CLSID CLSID_GPEnvelope = make_guid("01A9676B-E251-4A40-8544-5E5B65E2983C");
inline constexpr CLSID CLSID_GPCoordinateSystem = make_guid("B3E1D7ED-A8D6-44A7-A911-817C361B574C");
inline constexpr CLSID CLSID_GPMultiValue = make_guid("A405E497-4077-5D1A-8D76-BD3535CA3748");
inline constexpr CLSID CLSID_DEFeatureClass = make_guid("9F6E59D0-8A9B-5765-97AE-E79AB6ABC637");
inline constexpr CLSID CLSID_DERasterDataset = make_guid("9D3556BF-F783-533F-9FCD-6C63D46015F9");
inline constexpr CLSID CLSID_GPRasterLayer = make_guid("2EAC9FB3-E707-51D3-89D7-52CE729224CC");

// Domains.
inline constexpr CLSID CLSID_GPCodedValueDomain = make_guid("A11E0871-6607-4BD4-87D0-35E0189AEE59");
inline constexpr CLSID CLSID_GPNumericDomain = make_guid("ADDDE180-3922-48F7-87C8-342FFAE41161");
inline constexpr CLSID CLSID_GPFeatureClassDomain = make_guid("652EC5FF-1772-49AB-B7C7-439143D44D56");
inline constexpr CLSID CLSID_GPFieldDomain = make_guid("D7FFAFF1-5990-4828-8263-AA93C1C0BD6A");
inline constexpr CLSID CLSID_GPCompositeDomain = make_guid("F9AE1125-48EF-412D-AB8C-AD917F3D5F8E");

// A program that sees these declarations also loads the library that serves
// their classes (see orvane/system/interfaces.h for why).
namespace orvane::geoprocessing {
HRESULT create_geoprocessing_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_geoprocessing_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::geoprocessing::create_geoprocessing_object;
