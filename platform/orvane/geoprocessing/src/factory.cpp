// The class table of the geoprocessing library: registered with the
// runtime's built-in classes when the library is loaded, and reachable
// directly through create_geoprocessing_object.
#include "objects.h"
#include "orvane/com/activation.h"
#include "orvane/com/class_server.h"
#include "orvane/geoprocessing/idl/registration.h"

namespace orvane::geoprocessing {
namespace {

using namespace detail;

// Ties class identifiers to creator functions in one constant table, used both for registration
// with the runtime and for direct lookup. Data types, values and domains share three function
// templates, which fix an enumeration value at compile time and so yield plain functions of the
// signature the table stores. create_geoprocessing_object searches the table, and make_value
// builds on it by creating a data type and letting that type turn text into a value.
template <TypeKind K>
HRESULT type_creator(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : create_data_type(K, riid, ppv);
}
// The same TypeKind serves both templates: TypeKind::number gives the GPDoubleType class through
// type_creator and the GPDouble class through this one. The value is created without any text.
template <TypeKind K>
HRESULT value_creator(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : create_value_of_type(K, riid, ppv);
}
// Domains have an enumeration of their own, so a TypeKind cannot be passed here by mistake.
template <DomainKind K>
HRESULT domain_creator(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : create_domain(K, riid, ppv);
}

using ClassEntry = com::BuiltinClass;

// Adding a row makes a class available through both registration and create_geoprocessing_object.
// Rows hold the address of the identifier, and the name and creator must belong to that same
// class, since nothing checks that they agree. Type and value rows do not pair up fully:
// composite, feature_layer and field have a type row but no value row, so a new kind needs a
// decision for each group.
constexpr ClassEntry kClasses[] = {
    {&CLSID_Array, PROGID_Array, create_array},
    {&CLSID_VarArray, PROGID_VarArray, create_var_array},
    {&CLSID_GPStringList, PROGID_GPStringList, create_string_list},
    {&CLSID_GPParameter, PROGID_GPParameter, create_parameter},
    {&CLSID_GPUtilities, PROGID_GPUtilities, create_utilities},
    {&CLSID_GPMessage, PROGID_GPMessage, create_message},
    {&CLSID_GPMessages, PROGID_GPMessages, create_messages},
    {&CLSID_GPEnvironmentManager, PROGID_GPEnvironmentManager, create_environment_manager},
    {&CLSID_GPFunctionName, PROGID_GPFunctionName, create_function_name},
    {&CLSID_EnumGPName, PROGID_EnumGPName, create_enum_name},
    {&CLSID_GeoProcessor, PROGID_GeoProcessor, create_geoprocessor},
    {&CLSID_GeoProcessorResult, PROGID_GeoProcessorResult, create_result},

    {&CLSID_GPCompositeDataType, PROGID_GPCompositeDataType, type_creator<TypeKind::composite>},
    {&CLSID_DEFeatureClassType, PROGID_DEFeatureClassType, type_creator<TypeKind::feature_class>},
    {&CLSID_GPFeatureLayerType, PROGID_GPFeatureLayerType, type_creator<TypeKind::feature_layer>},
    {&CLSID_DERasterDatasetType, PROGID_DERasterDatasetType, type_creator<TypeKind::raster_dataset>},
    {&CLSID_GPRasterLayerType, PROGID_GPRasterLayerType, type_creator<TypeKind::raster_layer>},
    {&CLSID_GPSQLExpressionType, PROGID_GPSQLExpressionType, type_creator<TypeKind::sql_expression>},
    {&CLSID_GPLinearUnitType, PROGID_GPLinearUnitType, type_creator<TypeKind::linear_unit>},
    {&CLSID_FieldType, PROGID_FieldType, type_creator<TypeKind::field>},
    {&CLSID_GPDoubleType, PROGID_GPDoubleType, type_creator<TypeKind::number>},
    {&CLSID_GPStringType, PROGID_GPStringType, type_creator<TypeKind::text>},
    {&CLSID_GPDateType, PROGID_GPDateType, type_creator<TypeKind::date>},
    {&CLSID_GPMultiValueType, PROGID_GPMultiValueType, type_creator<TypeKind::multi_value>},
    {&CLSID_GPEnvelopeType, PROGID_GPEnvelopeType, type_creator<TypeKind::envelope>},
    {&CLSID_GPCoordinateSystemType, PROGID_GPCoordinateSystemType, type_creator<TypeKind::coordinate_system>},

    {&CLSID_GPDouble, PROGID_GPDouble, value_creator<TypeKind::number>},
    {&CLSID_GPLinearUnit, PROGID_GPLinearUnit, value_creator<TypeKind::linear_unit>},
    {&CLSID_GPString, PROGID_GPString, value_creator<TypeKind::text>},
    {&CLSID_GPDate, PROGID_GPDate, value_creator<TypeKind::date>},
    {&CLSID_GPSQLExpression, PROGID_GPSQLExpression, value_creator<TypeKind::sql_expression>},
    {&CLSID_GPEnvelope, PROGID_GPEnvelope, value_creator<TypeKind::envelope>},
    {&CLSID_GPCoordinateSystem, PROGID_GPCoordinateSystem, value_creator<TypeKind::coordinate_system>},
    {&CLSID_GPMultiValue, PROGID_GPMultiValue, value_creator<TypeKind::multi_value>},
    {&CLSID_DEFeatureClass, PROGID_DEFeatureClass, value_creator<TypeKind::feature_class>},
    {&CLSID_DERasterDataset, PROGID_DERasterDataset, value_creator<TypeKind::raster_dataset>},
    {&CLSID_GPRasterLayer, PROGID_GPRasterLayer, value_creator<TypeKind::raster_layer>},

    {&CLSID_GPCodedValueDomain, PROGID_GPCodedValueDomain, domain_creator<DomainKind::coded_value>},
    {&CLSID_GPNumericDomain, PROGID_GPNumericDomain, domain_creator<DomainKind::numeric>},
    {&CLSID_GPFeatureClassDomain, PROGID_GPFeatureClassDomain, domain_creator<DomainKind::feature_class>},
    {&CLSID_GPFieldDomain, PROGID_GPFieldDomain, domain_creator<DomainKind::field>},
    {&CLSID_GPCompositeDomain, PROGID_GPCompositeDomain, domain_creator<DomainKind::composite>},
};

// Runs when liborvanegeoprocessing.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

// Finds the class by a linear search that compares identifiers by value, and calls the creator
// directly, without going through COM activation. The outer object is passed as null, so
// aggregation is not available on this route. An identifier outside the table gives
// CLASS_E_CLASSNOTAVAILABLE with *ppv null.
HRESULT create_geoprocessing_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& c : kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// data_type is the class of a data type, not of a value: for the text "2.5" pass
// CLSID_GPDoubleType, whose CreateValue then makes the number. A class that does not offer
// IGPDataType fails at creation, before the text is looked at.
HRESULT make_value(REFCLSID data_type, std::u16string_view text, IGPValue** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  ComPtr<IGPDataType> type;
  if (HRESULT hr = create_geoprocessing_object(data_type, IGPDataType::iid, type.put_void()); FAILED(hr)) return hr;
  // A named BSTR keeps the text alive for the whole of the CreateValue call.
  com::Bstr b(text);
  return type->CreateValue(b, value);
}

}  // namespace orvane::geoprocessing

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneGeoprocessingClasses)
