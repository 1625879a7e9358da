// The class table of the geoprocessing library: registered with the
// runtime's built-in classes when the library is loaded, and reachable
// directly through create_geoprocessing_object.
#include "objects.h"
#include "orvane/com/activation.h"

namespace orvane::geoprocessing {
namespace {

using namespace detail;

template <TypeKind K>
HRESULT type_creator(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : create_data_type(K, riid, ppv);
}
template <TypeKind K>
HRESULT value_creator(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : create_value_of_type(K, riid, ppv);
}
template <DomainKind K>
HRESULT domain_creator(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : create_domain(K, riid, ppv);
}

using ClassEntry = com::BuiltinClass;

constexpr ClassEntry kClasses[] = {
    {&CLSID_Array, u"orvaneSystem.Array", create_array},
    {&CLSID_VarArray, u"orvaneSystem.VarArray", create_var_array},
    {&CLSID_GPStringList, u"orvaneGeoprocessing.GPStringList", create_string_list},
    {&CLSID_GPParameter, u"orvaneGeoprocessing.GPParameter", create_parameter},
    {&CLSID_GPUtilities, u"orvaneGeoprocessing.GPUtilities", create_utilities},
    {&CLSID_GPMessage, u"orvaneGeoprocessing.GPMessage", create_message},
    {&CLSID_GPMessages, u"orvaneGeoprocessing.GPMessages", create_messages},
    {&CLSID_GPEnvironmentManager, u"orvaneGeoprocessing.GPEnvironmentManager", create_environment_manager},
    {&CLSID_GPFunctionName, u"orvaneGeoprocessing.GPFunctionName", create_function_name},
    {&CLSID_EnumGPName, u"orvaneGeoprocessing.EnumGPName", create_enum_name},
    {&CLSID_GeoProcessor, u"orvaneGeoprocessing.GeoProcessor", create_geoprocessor},
    {&CLSID_GeoProcessorResult, u"orvaneGeoprocessing.GeoProcessorResult", create_result},

    {&CLSID_GPCompositeDataType, u"orvaneGeoprocessing.GPCompositeDataType", type_creator<TypeKind::composite>},
    {&CLSID_DEFeatureClassType, u"orvaneGeoprocessing.DEFeatureClassType", type_creator<TypeKind::feature_class>},
    {&CLSID_GPFeatureLayerType, u"orvaneGeoprocessing.GPFeatureLayerType", type_creator<TypeKind::feature_layer>},
    {&CLSID_DERasterDatasetType, u"orvaneGeoprocessing.DERasterDatasetType", type_creator<TypeKind::raster_dataset>},
    {&CLSID_GPRasterLayerType, u"orvaneGeoprocessing.GPRasterLayerType", type_creator<TypeKind::raster_layer>},
    {&CLSID_GPSQLExpressionType, u"orvaneGeoprocessing.GPSQLExpressionType", type_creator<TypeKind::sql_expression>},
    {&CLSID_GPLinearUnitType, u"orvaneGeoprocessing.GPLinearUnitType", type_creator<TypeKind::linear_unit>},
    {&CLSID_FieldType, u"orvaneGeoprocessing.FieldType", type_creator<TypeKind::field>},
    {&CLSID_GPDoubleType, u"orvaneGeoprocessing.GPDoubleType", type_creator<TypeKind::number>},
    {&CLSID_GPStringType, u"orvaneGeoprocessing.GPStringType", type_creator<TypeKind::text>},
    {&CLSID_GPDateType, u"orvaneGeoprocessing.GPDateType", type_creator<TypeKind::date>},
    {&CLSID_GPMultiValueType, u"orvaneGeoprocessing.GPMultiValueType", type_creator<TypeKind::multi_value>},
    {&CLSID_GPEnvelopeType, u"orvaneGeoprocessing.GPEnvelopeType", type_creator<TypeKind::envelope>},
    {&CLSID_GPCoordinateSystemType, u"orvaneGeoprocessing.GPCoordinateSystemType",
     type_creator<TypeKind::coordinate_system>},

    {&CLSID_GPDouble, u"orvaneGeoprocessing.GPDouble", value_creator<TypeKind::number>},
    {&CLSID_GPLinearUnit, u"orvaneGeoprocessing.GPLinearUnit", value_creator<TypeKind::linear_unit>},
    {&CLSID_GPString, u"orvaneGeoprocessing.GPString", value_creator<TypeKind::text>},
    {&CLSID_GPDate, u"orvaneGeoprocessing.GPDate", value_creator<TypeKind::date>},
    {&CLSID_GPSQLExpression, u"orvaneGeoprocessing.GPSQLExpression", value_creator<TypeKind::sql_expression>},
    {&CLSID_GPEnvelope, u"orvaneGeoprocessing.GPEnvelope", value_creator<TypeKind::envelope>},
    {&CLSID_GPCoordinateSystem, u"orvaneGeoprocessing.GPCoordinateSystem", value_creator<TypeKind::coordinate_system>},
    {&CLSID_GPMultiValue, u"orvaneGeoprocessing.GPMultiValue", value_creator<TypeKind::multi_value>},
    {&CLSID_DEFeatureClass, u"orvaneGeoprocessing.DEFeatureClass", value_creator<TypeKind::feature_class>},
    {&CLSID_DERasterDataset, u"orvaneGeoprocessing.DERasterDataset", value_creator<TypeKind::raster_dataset>},
    {&CLSID_GPRasterLayer, u"orvaneGeoprocessing.GPRasterLayer", value_creator<TypeKind::raster_layer>},

    {&CLSID_GPCodedValueDomain, u"orvaneGeoprocessing.GPCodedValueDomain", domain_creator<DomainKind::coded_value>},
    {&CLSID_GPNumericDomain, u"orvaneGeoprocessing.GPNumericDomain", domain_creator<DomainKind::numeric>},
    {&CLSID_GPFeatureClassDomain, u"orvaneGeoprocessing.GPFeatureClassDomain",
     domain_creator<DomainKind::feature_class>},
    {&CLSID_GPFieldDomain, u"orvaneGeoprocessing.GPFieldDomain", domain_creator<DomainKind::field>},
    {&CLSID_GPCompositeDomain, u"orvaneGeoprocessing.GPCompositeDomain", domain_creator<DomainKind::composite>},
};

// Runs when liborvanegeoprocessing.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

HRESULT create_geoprocessing_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& c : kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT make_value(REFCLSID data_type, std::u16string_view text, IGPValue** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  ComPtr<IGPDataType> type;
  if (HRESULT hr = create_geoprocessing_object(data_type, IGPDataType::iid, type.put_void()); FAILED(hr)) return hr;
  com::Bstr b(text);
  return type->CreateValue(b, value);
}

}  // namespace orvane::geoprocessing
