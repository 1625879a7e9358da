// WMMIsolineGPFunction: the geoprocessing tool "MagneticIsolines", which
// draws contour lines of one field of the World Magnetic Model over the
// extent of a feature class or raster, for one date and altitude.
//
// A run is a chain of six steps on a geoprocessor of its own:
//
//   1  GetInputRaster           the input raster, or a constant raster over
//                               the extent of the input features
//   2  ConvertRasterToPoints    one point per cell
//   3  AddValueField            the double field "WMM" on the points
//   4  CalculateMagneticValues  the magnetic value of every point
//   5  ConvertPointsToRaster    a raster of the "WMM" values
//   6  CreateIsolines           the contours into "out_features"
//
// Everything the steps write between them lives in a folder made for the
// run inside the user's temporary folder and removed when the run ends, so
// two runs never meet and nothing is left behind: the constant raster
// "WMMInRaster", the point shapefile "WMMPoint" with its field "WMM" and the
// raster "Raster".
//
// A run leaves the host's environment settings as it found them: the two
// switches it turns for its own steps (overwrite outputs, add outputs to
// the map) are put back on every path, and the contour output is written
// over an existing dataset only when the host allows overwriting.
//
// Threading: apartment model; one tool object serves one caller at a time.
// The tool can be aggregated.
#include "drav/measure/WMMIsolineGPFunction.h"

#include "wmm_isoline_internal.h"

namespace drav::measure {
namespace isolines {

HRESULT CWMMIsolineGPFunction::FinalConstruct() {
  toolset_name_ = string_of(kToolsetNameId);
  description_ = string_of(kDescriptionId);
  tool_name_ = string_of(kToolNameId);
  display_name_ = string_of(kDisplayNameId);
  return quiet_boundary([&] {
    utilities_ = make<IGPUtilities>(CLSID_GPUtilities);
    units_ = make<IGPCodedValueDomain>(CLSID_GPCodedValueDomain);
    check(units_->AddStringCodes(Bstr(kLinearUnits), Bstr(kLinearUnits), 0));
    fields_ = make<IGPCodedValueDomain>(CLSID_GPCodedValueDomain);
    check(fields_->AddStringCodes(Bstr(kMagneticFields), Bstr(kMagneticFields), 0));
    check(CreateWMMUtility(nullptr, IWMMUtility::iid, model_.put_void()));
    return S_OK;
  });
}

HRESULT CWMMIsolineGPFunction::get_FullName(IName** Name) {
  if (!Name) return E_POINTER;
  *Name = nullptr;
  ComPtr<IUnknown> factory;
  if (HRESULT hr = CoCreateInstance(CLSID_DRAVGPFunctionFactory, nullptr, kContext, IID_IUnknown, factory.put_void());
      FAILED(hr))
    return hr;
  factory_ = factory;
  ComPtr<IGPName> name;
  if (HRESULT hr = CoCreateInstance(CLSID_GPFunctionName, nullptr, kContext, IGPName::iid, name.put_void()); FAILED(hr))
    return hr;
  if (HRESULT hr = name->put_Category(Bstr(toolset_name_)); FAILED(hr)) return hr;
  if (HRESULT hr = name->put_Description(Bstr(description_)); FAILED(hr)) return hr;
  if (HRESULT hr = name->put_DisplayName(Bstr(display_name_)); FAILED(hr)) return hr;
  if (HRESULT hr = name->put_Name(Bstr(tool_name_)); FAILED(hr)) return hr;
  if (HRESULT hr = name->putref_Factory(factory_.get()); FAILED(hr)) return hr;
  return name->QueryInterface(IName::iid, reinterpret_cast<void**>(Name));
}

HRESULT CWMMIsolineGPFunction::get_ParameterInfo(IArray** ParamArray) {
  if (!ParamArray) return E_POINTER;
  *ParamArray = nullptr;
  return quiet_boundary([&] {
    ComPtr<IArray> list = make<IArray>(CLSID_Array);
    ComPtr<IGPDataType> extent_type = make<IGPDataType>(CLSID_GPCompositeDataType);
    ComPtr<IGPDataType> feature_type = make<IGPDataType>(CLSID_GPFeatureLayerType);
    ComPtr<IGPDataType> raster_type = make<IGPDataType>(CLSID_DERasterDatasetType);
    ComPtr<IGPCompositeDataType> composite = extent_type.as<IGPCompositeDataType>();
    if (!composite) return E_NOINTERFACE;
    if (HRESULT hr = composite->AddDataType(feature_type.get()); FAILED(hr)) return hr;
    if (HRESULT hr = composite->AddDataType(raster_type.get()); FAILED(hr)) return hr;

    const auto in = halvexGPParameterDirectionInput, out = halvexGPParameterDirectionOutput;
    const auto required = halvexGPParameterTypeRequired, optional = halvexGPParameterTypeOptional;

    // 0 in_extent
    add(list, make_parameter(u"in_extent", string_of(kInExtentId), in, required, extent_type.get()));
    // 1 where_clause
    {
      ComPtr<IGPParameterEdit> p = make_parameter(u"where_clause", string_of(kWhereClauseId), in, optional,
                                                  make<IGPDataType>(CLSID_GPSQLExpressionType).get());
      ComPtr<IGPStringList> depends = make<IGPStringList>(CLSID_GPStringList);
      depends->Add(Bstr(u"in_extent"));
      p->putref_Dependencies(depends.get());
      p->putref_Value(make<IGPValue>(CLSID_GPSQLExpression).get());
      add(list, p);
    }
    ComPtr<IGPDataType> number = make<IGPDataType>(CLSID_GPDoubleType);
    // 2 altitude: 0 to 1,000,000 with both bounds admitted, so that the
    // initial 0 passes.
    {
      ComPtr<IGPParameterEdit> p = make_parameter(u"altitude", string_of(kAltitudeId), in, required, number.get());
      ComPtr<IGPNumericDomain> range = make<IGPNumericDomain>(CLSID_GPNumericDomain);
      range->put_Inclusive(VARIANT_TRUE);
      range->put_IntegerOnly(VARIANT_FALSE);
      range->SetLowerBound(0);
      range->SetUpperBound(1000000, VARIANT_TRUE);
      p->putref_Domain(ComPtr<IGPDomain>(range).get());
      p->putref_Value(double_value(0.0).get());
      add(list, p);
    }
    ComPtr<IGPDataType> text = make<IGPDataType>(CLSID_GPStringType);
    // 3 altitude_unit
    {
      ComPtr<IGPParameterEdit> p =
          make_parameter(u"altitude_unit", string_of(kAltitudeUnitId), in, required, text.get());
      p->putref_Domain(ComPtr<IGPDomain>(units_).get());
      p->putref_Value(string_value(u"Meters").get());
      add(list, p);
    }
    // 4 date: today in UTC
    {
      ComPtr<IGPParameterEdit> p =
          make_parameter(u"date", string_of(kDateId), in, required, make<IGPDataType>(CLSID_GPDateType).get());
      ComPtr<IGPValue> today = make<IGPValue>(CLSID_GPDate);
      today->SetAsText(Bstr(utc_today()));
      p->putref_Value(today.get());
      add(list, p);
    }
    // 5 out_features and 11 derived_features share the type and the domain.
    ComPtr<IGPDataType> lines_type = make<IGPDataType>(CLSID_GPCompositeDataType);
    lines_type.as<IGPCompositeDataType>()->AddDataType(feature_type.get());
    ComPtr<IGPTypeDomain> lines = make<IGPTypeDomain>(CLSID_GPFeatureClassDomain);
    lines->AddType(13);
    lines->AddType(halvexGeometryPolyline);
    {
      ComPtr<IGPParameterEdit> p =
          make_parameter(u"out_features", string_of(kOutFeaturesId), out, required, lines_type.get());
      p->putref_Domain(ComPtr<IGPDomain>(lines).get());
      add(list, p);
    }
    // 6 magnetic_field
    {
      ComPtr<IGPParameterEdit> p =
          make_parameter(u"magnetic_field", string_of(kMagneticFieldId), in, required, text.get());
      p->putref_Domain(ComPtr<IGPDomain>(fields_).get());
      p->putref_Value(string_value(kChooseOne).get());
      add(list, p);
    }
    // 7 cell_size: above 0, no upper bound.
    {
      ComPtr<IGPParameterEdit> p = make_parameter(u"cell_size", string_of(kCellSizeId), in, required, number.get());
      ComPtr<IGPNumericDomain> range = make<IGPNumericDomain>(CLSID_GPNumericDomain);
      range->put_Inclusive(VARIANT_FALSE);
      range->put_IntegerOnly(VARIANT_FALSE);
      range->SetLowerBound(0);
      p->putref_Domain(ComPtr<IGPDomain>(range).get());
      add(list, p);
    }
    // 8 base_value, 9 isoline_interval
    for (auto [name, display] : {std::pair{u"base_value", kBaseValueId}, std::pair{u"isoline_interval", kIntervalId}}) {
      ComPtr<IGPParameterEdit> p = make_parameter(name, string_of(display), in, optional, number.get());
      p->put_Category(Bstr(string_of(kIntervalCategoryId)));
      add(list, p);
    }
    // 10 isoline_values
    {
      ComPtr<IGPDataType> many = make<IGPDataType>(CLSID_GPMultiValueType);
      many.as<IGPMultiValueType>()->putref_MemberDataType(make<IGPDataType>(CLSID_GPDoubleType).get());
      ComPtr<IGPParameterEdit> p =
          make_parameter(u"isoline_values", string_of(kIsolineValuesId), in, optional, many.get());
      p->put_Category(Bstr(string_of(kValueListCategoryId)));
      add(list, p);
    }
    // 11 derived_features
    {
      ComPtr<IGPParameterEdit> p = make_parameter(u"derived_features", std::u16string(kDerivedName), out,
                                                  halvexGPParameterTypeDerived, lines_type.get());
      p->putref_Domain(ComPtr<IGPDomain>(lines).get());
      p->AddDependency(Bstr(u"out_features"));
      add(list, p);
    }
    *ParamArray = list.detach();
    return S_OK;
  });
}

}  // namespace isolines

using isolines::CWMMIsolineGPFunction;
using isolines::kUnitNames;
using isolines::same_text;
using isolines::UnitName;

HRESULT GetUnitCodeFromName(BSTR name, LONG* code) {
  if (!code) return E_POINTER;
  for (const UnitName& u : kUnitNames)
    if (same_text(name, u.name)) {
      *code = u.code;
      return S_OK;
    }
  return E_FAIL;
}

HRESULT CreateWMMIsolineGPFunction(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CWMMIsolineGPFunction>(outer, riid, ppv);
}

}  // namespace drav::measure
