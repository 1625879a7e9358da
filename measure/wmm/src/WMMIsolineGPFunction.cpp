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
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <orvane/com/component.h>
#include <orvane/com/factory.h>
#include <orvane/com/object.h>
#include <orvane/geodatabase/interfaces.h>
#include <orvane/geodatabase/shapefile.h>
#include <orvane/geometry/interfaces.h>
#include <orvane/geoprocessing/interfaces.h>
#include <orvane/systemutility/interfaces.h>

#include <Ondrel/framework.h>
#include <Ondrel/measure.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/string_table.h"
#include "drav/measure/MagneticClasses.h"
#include "drav/measure/WMMIsolineGPFunction.h"
#include "drav/utils/GPParameterHelpers.h"

namespace drav::measure {
namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::check;
using orvane::com::ComError;
using orvane::com::ComPtr;
using orvane::com::quiet_boundary;
using orvane::com::Variant;
using drav::helpers::GPParameter_Create;
using drav::helpers::GPParameter_GetByName;
using drav::helpers::GPValue_GetByName;

constexpr DWORD kContext = 0x17;  // in-process server and handler, local and remote server
constexpr LONG kMessageErrorCode = -5171966;
constexpr LONG kParameterCountErrorCode = 2;
constexpr LONG kHelpContext = 41010001;

// Texts of the string table (resOndrelCOM), by id.
enum StringId : unsigned {
  kToolsetNameId = 300,       // "Magnetic Tools"
  kToolNameId = 301,          // "MagneticIsolines"
  kDisplayNameId = 303,       // "Magnetic Isolines"
  kInExtentId = 304,
  kWhereClauseId = 305,
  kAltitudeId = 307,
  kAltitudeUnitId = 308,
  kDateId = 309,
  kOutFeaturesId = 310,
  kMagneticFieldId = 311,
  kCellSizeId = 312,
  kIntervalCategoryId = 313,  // "Isoline Interval"
  kValueListCategoryId = 314, // "Isoline Value List"
  kBaseValueId = 315,
  kIntervalId = 316,
  kIsolineValuesId = 318,
  kDescriptionId = 320,
};
std::u16string string_of(unsigned id) { return drav::strings::load_string(id); }

constexpr char16_t kHelpFile[] = u"DRAVPlintorTools_TOC.chm";
constexpr char16_t kMetadataFile[] = u"MagneticIsolines_Plintor.xml";
constexpr char16_t kDerivedName[] = u"Derived Feature Class or Layer";
constexpr char16_t kChooseOne[] = u"Choose One";
constexpr char16_t kGridVariation[] = u"Grid Variation(Decimal Degrees)";

constexpr char16_t kLinearUnits[] =
    u"Unknown, Points, Feet, Yards, Miles, Nautical miles, Millimeters, Centimeters, Meters, Kilometers, "
    u"Decimal degrees, Decimeters";
constexpr char16_t kMagneticFields[] =
    u"Northerly(nanoTesla), Easterly(nanoTesla), Vertical(nanoTesla), Inclination(Decimal Degrees), "
    u"Declination(Decimal Degrees), Total Intensity(nanoTesla), Horizontal Intensity(nanoTesla), "
    u"Annual Drift(Decimal Degrees per year), Grid Variation(Decimal Degrees)";

// Validation messages, at the index of the parameter they concern.
constexpr char16_t kTooManyParameters[] = u"More than twelve parameters.";
constexpr char16_t kGcsDiffers[] = u"The input GCS is different from that expected from the output";
constexpr char16_t kCoarseRaster[] =
    u"Coarse intermediate raster (less the 25 cells): Errors may occur resulting from insufficient number of rows "
    u"and columns, based on contouring value(s)";
constexpr char16_t kDateOutOfRange[] = u"Invalid Date Parameter: Value not within model range";
constexpr char16_t kNotLambert[] = u"Invalid Magnetic Field: Chosen coordinate sytem is not Lambert.";
constexpr char16_t kNoLevels[] =
    u"Insufficient data: Either Interval or Value List must be specified to generate isolines";
constexpr LONG kIndexInExtent = 0, kIndexDate = 4, kIndexMagneticField = 6, kIndexCellSize = 7, kIndexBaseValue = 8;

// The steps of a run: progress text and the error when the step fails.
struct StepText {
  const char16_t* progress;
  const char16_t* failure;
};
constexpr StepText kSteps[] = {
    {u"1. Getting Input FeatureClass, Raster or Layer...", u"Cannot get Input FeatureClass, Raster or Layer."},
    {u"2. Converting Raster to Point...", u"Cannot convert Raster to Point."},
    {u"3. Adding WMM field to shapefile...", u"Cannot add WMM field to shapefile."},
    {u"4. Calculating the WMM values...", u"Cannot calculate the WMM."},
    {u"5. Converting point to raster...", u"Cannot convert to raster."},
    {u"6. Creating the contours...", u"Cannot create the contours."},
};
constexpr char16_t kFinished[] = u"  Finished.";

// Magnetic fields in the order they are matched, with the result slot of
// ProcessMagneticElements each selects.
enum class Field { inclination, declination, annual_drift, horizontal, easterly, northerly, vertical, total, grid };
struct FieldName {
  const char16_t* name;
  Field field;
};
constexpr FieldName kFieldNames[] = {
    {u"Inclination(Decimal Degrees)", Field::inclination},
    {u"Declination(Decimal Degrees)", Field::declination},
    {u"Annual Drift(Decimal Degrees per year)", Field::annual_drift},
    {u"Horizontal Intensity(nanoTesla)", Field::horizontal},
    {u"Easterly(nanoTesla)", Field::easterly},
    {u"Northerly(nanoTesla)", Field::northerly},
    {u"Vertical(nanoTesla)", Field::vertical},
    {u"Total Intensity(nanoTesla)", Field::total},
    {kGridVariation, Field::grid},
};

struct UnitName {
  const char16_t* name;
  LONG code;
};
constexpr UnitName kUnitNames[] = {
    {u"Unknown", 0},       {u"Inches", 1},      {u"Points", 2},       {u"Feet", 3},
    {u"Yards", 4},         {u"Miles", 5},       {u"Nautical miles", 6}, {u"Millimeters", 7},
    {u"Centimeters", 8},   {u"Meters", 9},      {u"Kilometers", 10},  {u"Decimal degrees", 11},
    {u"Decimeters", 12},
};
constexpr LONG kMetres = 9;

bool same_text(BSTR a, const char16_t* b) {
  return VarBstrCmp(a, Bstr(std::u16string_view(b)), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

template <typename T>
ComPtr<T> make(REFCLSID clsid) {
  ComPtr<T> out;
  check(CoCreateInstance(clsid, nullptr, kContext, T::iid, out.put_void()), "creating a platform object");
  return out;
}

std::u16string text_of(IGPValue* value) {
  Bstr t;
  if (value) value->GetAsText(t.put());
  return t.str();
}
bool is_empty(IGPValue* value) {
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (value) value->IsEmpty(&empty);
  return empty != VARIANT_FALSE;
}
bool is_raster_value(IGPValue* value) {
  ComPtr<IGPDatasetValue> d = ComPtr<IGPValue>(value).as<IGPDatasetValue>();
  halvexGPDatasetKind kind = halvexGPDatasetFeatureClass;
  return d && SUCCEEDED(d->get_Kind(&kind)) &&
         (kind == halvexGPDatasetRasterDataset || kind == halvexGPDatasetRasterLayer);
}

// The geographic coordinate system of a spatial reference: itself, the one
// under a projected system, or none.
ComPtr<ISpatialReference> geographic_of(ISpatialReference* sr) {
  if (!sr) return nullptr;
  ComPtr<ISpatialReference> s(sr);
  if (s.as<IGeographicCoordinateSystem>()) return s;
  if (auto pcs = s.as<IProjectedCoordinateSystem>()) {
    ComPtr<IGeographicCoordinateSystem> gcs;
    pcs->get_GeographicCoordinateSystem(gcs.put());
    return ComPtr<ISpatialReference>(gcs);
  }
  return nullptr;
}

HRESULT replace_message(IGPMessages* messages, LONG index, halvexGPMessageType type, LONG code,
                        const char16_t* text) {
  ComPtr<IGPMessage> m = make<IGPMessage>(CLSID_GPMessage);
  m->put_Type(type);
  m->put_ErrorCode(code);
  m->put_Description(Bstr(std::u16string_view(text)));
  return messages->Replace(index, m.get());
}

void add_error(IGPMessages* messages, std::u16string_view text) {
  messages->AddError(kMessageErrorCode, Bstr(text));
}

// The text "1,234,567" of a count.
std::string grouped(double n) {
  std::string digits = std::to_string(static_cast<long long>(n));
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

// The folder of one run inside the temporary folder, removed with all it
// holds when the run ends.
class RunFolder {
 public:
  HRESULT make(const std::u16string& temp) {
    std::string pattern = orvane::com::to_utf8(temp);
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "WMMIsolines-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
      return orvane::com::report_error(E_FAIL, "Cannot make a folder for the run in " + orvane::com::to_utf8(temp));
    path_ = buf.data();
    return S_OK;
  }
  ~RunFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::u16string operator/(const char* name) const { return orvane::com::to_u16(path_ + "/" + name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Puts the host's two geoprocessing switches back as they were.
class SettingsGuard {
 public:
  explicit SettingsGuard(IGeoProcessorSettings* s) : settings_(s) {
    settings_->get_OverwriteOutput(&overwrite_);
    settings_->get_AddOutputsToMap(&add_to_map_);
  }
  ~SettingsGuard() {
    settings_->put_OverwriteOutput(overwrite_);
    settings_->put_AddOutputsToMap(add_to_map_);
  }
  VARIANT_BOOL overwrite() const { return overwrite_; }

 private:
  ComPtr<IGeoProcessorSettings> settings_;
  VARIANT_BOOL overwrite_ = VARIANT_FALSE, add_to_map_ = VARIANT_TRUE;
};

// One run's working set.
struct Run {
  ComPtr<IGeoProcessor> gp;
  ITrackCancel* track = nullptr;
  IGPMessages* messages = nullptr;
  RunFolder folder;
  double cell = 1.0;
  bool raster = false;
  std::u16string raster_path;
  std::u16string points, points_file, values_raster;
};

class CWMMIsolineGPFunction final
    : public orvane::com::AggregatableObject<CWMMIsolineGPFunction, IWMMIsolineGPFunction, IGPFunction,
                                             orvane::com::SupportErrorInfo<IWMMIsolineGPFunction>> {
 public:
  HRESULT FinalConstruct() {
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

  // ---------------------------------------------------------------- identity

  HRESULT get_Name(BSTR* Name) override { return copy_text(tool_name_.c_str(), Name, true); }
  HRESULT get_DisplayName(BSTR* Name) override { return copy_text(display_name_.c_str(), Name, true); }
  HRESULT get_DialogCLSID(IUID** DialogCLSID) override {
    if (!DialogCLSID) return E_POINTER;
    *DialogCLSID = nullptr;
    return S_OK;
  }
  HRESULT get_HelpFile(BSTR* HelpFile) override { return copy_text(kHelpFile, HelpFile, false); }
  HRESULT get_HelpContext(LONG* HelpContext) override {
    if (!HelpContext) return E_POINTER;
    *HelpContext = kHelpContext;
    return S_OK;
  }
  HRESULT get_MetadataFile(BSTR* MetadataFile) override { return copy_text(kMetadataFile, MetadataFile, false); }
  HRESULT GetRenderer(IGPParameter*, IUnknown** renderer) override {
    if (renderer) *renderer = nullptr;
    return E_NOTIMPL;
  }

  HRESULT get_FullName(IName** Name) override {
    if (!Name) return E_POINTER;
    *Name = nullptr;
    ComPtr<IUnknown> factory;
    if (HRESULT hr = CoCreateInstance(CLSID_DRAVGPFunctionFactory, nullptr, kContext, IID_IUnknown,
                                      factory.put_void());
        FAILED(hr))
      return hr;
    factory_ = factory;
    ComPtr<IGPName> name;
    if (HRESULT hr = CoCreateInstance(CLSID_GPFunctionName, nullptr, kContext, IGPName::iid, name.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = name->put_Category(Bstr(toolset_name_)); FAILED(hr)) return hr;
    if (HRESULT hr = name->put_Description(Bstr(description_)); FAILED(hr)) return hr;
    if (HRESULT hr = name->put_DisplayName(Bstr(display_name_)); FAILED(hr)) return hr;
    if (HRESULT hr = name->put_Name(Bstr(tool_name_)); FAILED(hr)) return hr;
    if (HRESULT hr = name->putref_Factory(factory_.get()); FAILED(hr)) return hr;
    return name->QueryInterface(IName::iid, reinterpret_cast<void**>(Name));
  }

  // ---------------------------------------------------------------- parameters

  HRESULT get_ParameterInfo(IArray** ParamArray) override {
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
        ComPtr<IGPParameterEdit> p =
            make_parameter(u"where_clause", string_of(kWhereClauseId), in, optional, make<IGPDataType>(CLSID_GPSQLExpressionType).get());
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
        ComPtr<IGPParameterEdit> p = make_parameter(u"altitude_unit", string_of(kAltitudeUnitId), in, required, text.get());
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
        ComPtr<IGPParameterEdit> p = make_parameter(u"out_features", string_of(kOutFeaturesId), out, required, lines_type.get());
        p->putref_Domain(ComPtr<IGPDomain>(lines).get());
        add(list, p);
      }
      // 6 magnetic_field
      {
        ComPtr<IGPParameterEdit> p = make_parameter(u"magnetic_field", string_of(kMagneticFieldId), in, required, text.get());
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
        ComPtr<IGPParameterEdit> p = make_parameter(u"isoline_values", string_of(kIsolineValuesId), in, optional, many.get());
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

  // ---------------------------------------------------------------- validation

  HRESULT Validate(IArray* paramvalues, VARIANT_BOOL updateValues, IGPEnvironmentManager* envMgr,
                   IGPMessages** messages) override {
    if (!paramvalues || !messages) return E_POINTER;
    *messages = nullptr;
    return quiet_boundary([&] { return validate(paramvalues, updateValues != VARIANT_FALSE, envMgr, messages); });
  }

  // ---------------------------------------------------------------- execution

  HRESULT Execute(IArray* paramvalues, ITrackCancel* trackcancel, IGPEnvironmentManager* envMgr,
                  IGPMessages* messages) override {
    if (!paramvalues || !messages) return E_POINTER;
    if (trackcancel) {
      VARIANT_BOOL go = VARIANT_TRUE;
      if (trackcancel->Continue(&go) != S_OK) return E_ABORT;
    }
    return quiet_boundary([&] { return execute(paramvalues, trackcancel, envMgr, messages); });
  }

  // ---------------------------------------------------------------- tool operations

  HRESULT ResolveOutputSpatialReference(IArray* values, IGPEnvironmentManager* env) {
    output_sr_ = nullptr;
    for (const char16_t* name : {u"outputCoordinateSystem", u"cartographicCoordinateSystem"}) {
      ComPtr<ISpatialReference> sr;
      if (env) GetEnvironmentSpatialReference(name, env, sr.put());
      if (sr) {
        output_sr_ = sr;
        return S_OK;
      }
    }
    // The host's current map comes next; this platform's hosts have no
    // current view, so nothing more is found.
    (void)values;
    return orvane::com::report_error(
        E_FAIL,
        "No output coordinate system: set the environment \"outputCoordinateSystem\" (or "
        "\"cartographicCoordinateSystem\")");
  }

  HRESULT GetEnvironmentSpatialReference(const char16_t* name, IGPEnvironmentManager* env, ISpatialReference** sr) {
    ComPtr<IGPEnvironment> found;
    if (HRESULT hr = env->FindEnvironment(Bstr(std::u16string_view(name)), found.put()); FAILED(hr)) return hr;
    if (!found) return S_FALSE;
    ComPtr<IGPValue> value;
    if (HRESULT hr = found->get_Value(value.put()); FAILED(hr)) return hr;
    ComPtr<IGPCoordinateSystem> cs = value.as<IGPCoordinateSystem>();
    if (!cs) return S_FALSE;
    return cs->get_SpatialReference(sr);
  }

  static bool AreCoordinateSystemsEqual(ISpatialReference* a, ISpatialReference* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    LONG ca = 0, cb = 0;
    a->get_FactoryCode(&ca);
    b->get_FactoryCode(&cb);
    if (ca > 0 || cb > 0) return ca == cb;
    // Systems without a code compare by their definitions.
    Bstr wa, wb;
    if (auto w = ComPtr<ISpatialReference>(a).as<ISpatialReferenceWKT>()) w->get_WKT(wa.put());
    if (auto w = ComPtr<ISpatialReference>(b).as<ISpatialReferenceWKT>()) w->get_WKT(wb.put());
    return wa.view() == wb.view();
  }

  HRESULT GetDatasetSpatialReference(const char16_t* name, IArray* values, ISpatialReference** sr) {
    ComPtr<IGPValue> value;
    if (HRESULT hr = GPValue_GetByName(values, Bstr(std::u16string_view(name)), value.put()); FAILED(hr)) return hr;
    if (!value) return E_POINTER;
    ComPtr<IUnknown> dataset;
    if (HRESULT hr = utilities_->OpenDataset(value.get(), dataset.put()); FAILED(hr)) return hr;
    ComPtr<IGeoDataset> geo = dataset.as<IGeoDataset>();
    if (!geo) return S_FALSE;
    return geo->get_SpatialReference(sr);
  }

  static bool IsLambertCoordinateSystem(IProjectedCoordinateSystem* pcs) {
    if (!pcs) return false;
    Bstr name;
    if (FAILED(pcs->get_Name(name.put()))) return false;
    return name.view().find(u"Lambert") != std::u16string_view::npos;
  }

  HRESULT ReadLambertParameters(ISpatialReference* sr, VARIANT_BOOL* lambert) {
    *lambert = VARIANT_FALSE;
    if (!sr) return S_OK;
    ComPtr<IProjectedCoordinateSystem> pcs = ComPtr<ISpatialReference>(sr).as<IProjectedCoordinateSystem>();
    if (!pcs || !IsLambertCoordinateSystem(pcs.get())) return S_OK;
    pcs->get_StandardParallel1(&parallel1_);
    pcs->get_StandardParallel2(&parallel2_);
    ComPtr<IGeographicCoordinateSystem> gcs;
    pcs->get_GeographicCoordinateSystem(gcs.put());
    ComPtr<IDatum> datum;
    if (gcs) gcs->get_Datum(datum.put());
    ComPtr<ISpheroid> spheroid;
    if (datum) datum->get_Spheroid(spheroid.put());
    if (!spheroid) return E_POINTER;
    spheroid->get_SemiMajorAxis(&semi_major_);
    spheroid->get_SemiMinorAxis(&semi_minor_);
    *lambert = VARIANT_TRUE;
    return S_OK;
  }

 private:
  static HRESULT copy_text(const char16_t* text, BSTR* out, bool required) {
    if (!out) return required ? E_POINTER : S_OK;
    *out = SysAllocString(text);
    return S_OK;
  }

  static ComPtr<IGPParameterEdit> make_parameter(const char16_t* name, const std::u16string& display,
                                                 halvexGPParameterDirection direction, halvexGPParameterType type,
                                                 IGPDataType* data_type) {
    ComPtr<IGPParameter> p;
    check(GPParameter_Create(Bstr(std::u16string_view(name)), Bstr(display), direction, type,
                             data_type, VARIANT_TRUE, p.put()));
    ComPtr<IGPParameterEdit> edit = p.as<IGPParameterEdit>();
    if (!edit) throw ComError(E_NOINTERFACE);
    return edit;
  }
  // A parameter as the list hands it out counts as not altered by the user.
  static void add(const ComPtr<IArray>& list, const ComPtr<IGPParameterEdit>& p) {
    p->put_Altered(VARIANT_FALSE);
    list->Add(p.get());
  }
  static ComPtr<IGPValue> double_value(double v) {
    ComPtr<IGPDouble> d = make<IGPDouble>(CLSID_GPDouble);
    d->put_Value(v);
    return ComPtr<IGPValue>(d);
  }
  static ComPtr<IGPValue> string_value(const char16_t* text) {
    ComPtr<IGPValue> v = make<IGPValue>(CLSID_GPString);
    v->SetAsText(Bstr(std::u16string_view(text)));
    return v;
  }
  static std::u16string utc_today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return orvane::com::to_u16(std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" +
                               std::to_string(t.tm_year + 1900));
  }

  // The flags of a parameter as the caller handed it in.
  struct Flags {
    ComPtr<IGPParameter> parameter;
    bool altered = false, validated = false;
  };
  static Flags flags_of(IArray* values, const char16_t* name) {
    Flags f;
    check(GPParameter_GetByName(values, Bstr(std::u16string_view(name)), f.parameter.put()));
    if (f.parameter) {
      VARIANT_BOOL a = VARIANT_FALSE, v = VARIANT_FALSE;
      f.parameter->get_Altered(&a);
      f.parameter->get_HasBeenValidated(&v);
      f.altered = a != VARIANT_FALSE, f.validated = v != VARIANT_FALSE;
    }
    return f;
  }
  ComPtr<IGPValue> value_of(IArray* values, const char16_t* name) {
    ComPtr<IGPValue> v;
    check(GPValue_GetByName(values, Bstr(std::u16string_view(name)), v.put()));
    return v;
  }
  static void pack(IGPParameter* parameter, IGPValue* value) {
    ComPtr<IGPParameterEdit> edit = ComPtr<IGPParameter>(parameter).as<IGPParameterEdit>();
    if (!edit) throw ComError(E_POINTER);
    check(edit->putref_Value(value));
  }

  // The extent of the dataset a value names (null when it has none).
  ComPtr<IEnvelope> extent_of(IGPValue* value) {
    ComPtr<IUnknown> dataset;
    check(utilities_->OpenDataset(value, dataset.put()));
    ComPtr<IGeoDataset> geo = dataset.as<IGeoDataset>();
    ComPtr<IEnvelope> extent;
    if (geo) check(geo->get_Extent(extent.put()));
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (extent) extent->get_IsEmpty(&empty);
    return empty ? nullptr : extent;
  }

  HRESULT validate(IArray* values, bool update, IGPEnvironmentManager* env, IGPMessages** out) {
    ComPtr<IArray> definitions;
    check(get_ParameterInfo(definitions.put()));
    // Basic validation marks the values it has seen as validated, so the
    // rules below read the flags as the caller handed them in.
    const Flags extent_flags = flags_of(values, u"in_extent");
    const Flags cell_flags = flags_of(values, u"cell_size");
    const Flags out_flags = flags_of(values, u"out_features");
    const Flags date_flags = flags_of(values, u"date");
    const Flags field_flags = flags_of(values, u"magnetic_field");

    ComPtr<IGPMessages> messages;
    check(utilities_->InternalValidate(definitions.get(), values, update ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_TRUE,
                                       env, messages.put()));
    if (!messages) return E_POINTER;
    LONG count = 0;
    check(values->get_Count(&count));
    if (count > 12) messages->AddError(kParameterCountErrorCode, Bstr(kTooManyParameters));
    const auto hand_out = [&] {
      *out = messages.detach();
      return S_OK;
    };

    // The extent rules need a dataset that basic validation found.
    bool extent_usable = false;
    ComPtr<IGPValue> extent_value;
    if (extent_flags.parameter) {
      check(utilities_->UnpackGPValue(extent_flags.parameter.get(), extent_value.put()));
      ComPtr<IGPMessage> first;
      VARIANT_BOOL error = VARIANT_FALSE;
      if (SUCCEEDED(messages->GetMessage(kIndexInExtent, first.put())) && first) first->IsError(&error);
      extent_usable = !is_empty(extent_value.get()) && !error;
    }

    if (extent_usable && extent_flags.altered) {
      check(ResolveOutputSpatialReference(values, env));
      ComPtr<ISpatialReference> input_sr;
      check(GetDatasetSpatialReference(u"in_extent", values, input_sr.put()));
      if (!AreCoordinateSystemsEqual(geographic_of(input_sr.get()).get(), geographic_of(output_sr_.get()).get())) {
        replace_message(messages.get(), kIndexInExtent, halvexGPMessageTypeError, kMessageErrorCode, kGcsDiffers);
        return hand_out();
      }
      if (update) {
        ComPtr<IGPParameter> altitude;
        check(GPParameter_GetByName(values, Bstr(u"altitude"), altitude.put()));
        if (auto edit = altitude.as<IGPParameterEdit>())
          edit->put_Enabled(is_raster_value(extent_value.get()) ? VARIANT_FALSE : VARIANT_TRUE);
        if (out_flags.parameter) {
          ComPtr<IGPValue> current;
          check(utilities_->UnpackGPValue(out_flags.parameter.get(), current.put()));
          // A name the user chose is kept; only an empty output gets one.
          if (is_empty(current.get()))
            if (ComPtr<IGPValue> named = default_output(extent_value.get())) pack(out_flags.parameter.get(), named.get());
        }
      }
    }

    if (extent_usable) {
      ComPtr<IEnvelope> extent = extent_of(extent_value.get());
      if (extent) {
        ComPtr<ISpatialReference> extent_sr;
        extent->get_SpatialReference(extent_sr.put());
        if (output_sr_ && extent_sr) extent->Project(output_sr_.get());
        double w = 0, h = 0;
        extent->get_Width(&w);
        extent->get_Height(&h);
        const double s = std::min(w, h);
        double cell = 0;
        bool have_cell = false;
        if (!extent_flags.validated && cell_flags.parameter) {
          ComPtr<IGPValue> cell_value;
          check(utilities_->UnpackGPValue(cell_flags.parameter.get(), cell_value.put()));
          ComPtr<IGPDouble> number = cell_value.as<IGPDouble>();
          if (!number) return E_POINTER;
          if (!cell_flags.altered && update) {
            cell = s / 50;
            check(number->put_Value(cell));
            pack(cell_flags.parameter.get(), cell_value.get());
            have_cell = true;
          } else if (!cell_flags.validated) {
            have_cell = number->get_Value(&cell) == S_OK;
            if (have_cell && cell > 0 && s / cell < 25)
              replace_message(messages.get(), kIndexCellSize, halvexGPMessageTypeWarning, 0, kCoarseRaster);
          }
        } else if (cell_flags.parameter) {
          ComPtr<IGPValue> cell_value;
          check(utilities_->UnpackGPValue(cell_flags.parameter.get(), cell_value.put()));
          if (auto number = cell_value.as<IGPDouble>()) have_cell = number->get_Value(&cell) == S_OK;
        }
        if (have_cell && cell > 0) {
          const std::u16string refused = grid_refusal(w, h, cell);
          if (!refused.empty())
            replace_message(messages.get(), kIndexCellSize, halvexGPMessageTypeError, kMessageErrorCode,
                            refused.c_str());
        }
      }
    }

    if (out_flags.parameter && update) {
      ComPtr<IGPValue> value;
      check(utilities_->UnpackGPValue(out_flags.parameter.get(), value.put()));
      const bool empty = is_empty(value.get());
      if ((out_flags.altered && !out_flags.validated) || (!out_flags.altered && !empty)) {
        ComPtr<IGPParameter> derived;
        check(GPParameter_GetByName(values, Bstr(u"derived_features"), derived.put()));
        if (derived) {
          ComPtr<IGPValue> copy = copy_of(value.get());
          if (!copy) return E_POINTER;
          pack(derived.get(), copy.get());
        }
      }
    }

    if (date_flags.parameter && date_flags.altered) {
      ComPtr<IGPValue> value;
      check(utilities_->UnpackGPValue(date_flags.parameter.get(), value.put()));
      ComPtr<IGPDate> date = value.as<IGPDate>();
      DATE when = 0;
      if (!date || date->get_Value(&when) != S_OK) return E_POINTER;
      SYSTEMTIME st{};
      if (!VariantTimeToSystemTime(when, &st)) return E_FAIL;
      date_text_ = orvane::com::to_u16(std::to_string(st.wMonth) + "/" + std::to_string(st.wDay) + "/" +
                                       std::to_string(st.wYear));
      double year = 0;
      CDRAVUtils::GetDecimalDate(Bstr(date_text_), &year);
      check(model_->GetYearRange(&first_year_, &last_year_));
      if (year < first_year_ || year > last_year_) {
        replace_message(messages.get(), kIndexDate, halvexGPMessageTypeError, kMessageErrorCode, kDateOutOfRange);
        return hand_out();
      }
    }

    if (field_flags.parameter && field_flags.altered) {
      ComPtr<IGPValue> value;
      check(utilities_->UnpackGPValue(field_flags.parameter.get(), value.put()));
      if (text_of(value.get()) == kGridVariation) {
        check(ResolveOutputSpatialReference(values, env));
        VARIANT_BOOL lambert = VARIANT_FALSE;
        check(ReadLambertParameters(output_sr_.get(), &lambert));
        if (!lambert) {
          replace_message(messages.get(), kIndexMagneticField, halvexGPMessageTypeError, kMessageErrorCode,
                          kNotLambert);
          return hand_out();
        }
      }
    }

    if (is_empty(value_of(values, u"isoline_interval").get()) && is_empty(value_of(values, u"isoline_values").get()))
      replace_message(messages.get(), kIndexBaseValue, halvexGPMessageTypeError, kMessageErrorCode, kNoLevels);
    return hand_out();
  }

  // The default output beside the input: <workspace>/MagneticIsolines.
  static ComPtr<IGPValue> default_output(IGPValue* extent) {
    const fs::path input(orvane::com::to_utf8(text_of(extent)));
    const fs::path folder = input.parent_path();
    if (folder.empty()) return nullptr;
    const bool geodatabase = folder.extension() == ".mdb" || folder.extension() == ".gdb";
    const std::string name = orvane::com::to_utf8(string_of(kToolNameId)) + (geodatabase ? "" : ".shp");
    ComPtr<IGPDataType> type = make<IGPDataType>(CLSID_GPFeatureLayerType);
    ComPtr<IGPValue> value;
    if (FAILED(type->CreateValue(Bstr((folder / name).string()), value.put()))) return nullptr;
    return value;
  }

  static ComPtr<IGPValue> copy_of(IGPValue* value) {
    if (!value) return nullptr;
    ComPtr<IGPDataType> type;
    if (FAILED(value->get_DataType(type.put())) || !type) return nullptr;
    ComPtr<IGPValue> copy;
    Bstr text;
    value->GetAsText(text.put());
    if (FAILED(type->CreateValue(text, copy.put()))) return nullptr;
    return copy;
  }

  // "" when a grid over w x h at this cell size is within the limit, else
  // the message that refuses it.
  static std::u16string grid_refusal(double w, double h, double cell) {
    const double cols = std::max(1.0, std::ceil(w / cell - 1e-9)), rows = std::max(1.0, std::ceil(h / cell - 1e-9));
    if (cols * rows <= static_cast<double>(kMaxIsolineGridPoints)) return {};
    // The smallest cell size whose grid fits, rounded up to 3 digits.
    double fit = std::sqrt(w * h / static_cast<double>(kMaxIsolineGridPoints));
    while (std::max(1.0, std::ceil(w / fit)) * std::max(1.0, std::ceil(h / fit)) >
           static_cast<double>(kMaxIsolineGridPoints))
      fit *= 1.001;
    char size[32];
    std::snprintf(size, sizeof size, "%.3g", fit * 1.0005);
    return orvane::com::to_u16("The grid of " + grouped(cols) + " x " + grouped(rows) + " = " +
                               grouped(cols * rows) + " points exceeds the limit of " +
                               grouped(static_cast<double>(kMaxIsolineGridPoints)) +
                               " points: choose a cell size of at least " + size);
  }

  // ---------------------------------------------------------------- the run

  HRESULT execute(IArray* values, ITrackCancel* track, IGPEnvironmentManager* env, IGPMessages* messages) {
    if (!env) return E_POINTER;
    ComPtr<IGeoProcessorSettings> settings = ComPtr<IGPEnvironmentManager>(env).as<IGeoProcessorSettings>();
    if (!settings) return E_NOINTERFACE;
    const HRESULT com_init = CoInitialize(nullptr);
    struct ComScope {
      HRESULT hr;
      ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
      }
    } com_scope{com_init};

    Run run;
    run.track = track;
    run.messages = messages;
    run.gp = make<IGeoProcessor>(CLSID_GeoProcessor);
    SettingsGuard restore(settings.get());
    check(settings->put_OverwriteOutput(VARIANT_TRUE));
    check(settings->put_AddOutputsToMap(VARIANT_FALSE));
    // The run's own datasets are always fresh; the host decides for the
    // output (step 6).
    check(run.gp->put_OverwriteOutput(VARIANT_TRUE));

    ComPtr<IGPValue> cell_value = value_of(values, u"cell_size");
    if (auto number = cell_value.as<IGPDouble>())
      if (number->get_Value(&run.cell) != S_OK) return E_POINTER;
    ComPtr<IGPParameter> extent;
    check(GPParameter_GetByName(values, Bstr(u"in_extent"), extent.put()));

    Bstr temp;
    CDRAVUtils::System_GetTempPath(temp.put());
    check(run.folder.make(temp.str()));
    run.points = run.folder / "WMMPoint";
    run.points_file = run.folder / "WMMPoint.shp";
    run.values_raster = run.folder / "Raster";

    ResolveOutputSpatialReference(values, env);
    ComPtr<IGPEnvironment> output_cs;
    check(env->FindEnvironment(Bstr(u"outputCoordinateSystem"), output_cs.put()));
    ComPtr<IGPCoordinateSystem> cs = make<IGPCoordinateSystem>(CLSID_GPCoordinateSystem);
    check(cs->putref_SpatialReference(output_sr_.get()));
    Bstr cs_text;
    check(ComPtr<IGPCoordinateSystem>(cs).as<IGPValue>()->GetAsText(cs_text.put()));
    check(run.gp->SetEnvironmentValue(Bstr(u"outputCoordinateSystem"), *Variant(cs_text).get()));

    const auto step = [&](int index, auto&& body) -> HRESULT {
      messages->AddMessage(Bstr(kSteps[index].progress));
      HRESULT hr = quiet_boundary(body);
      if (hr == S_OK) return S_OK;
      add_error(messages, kSteps[index].failure);
      return FAILED(hr) ? hr : E_FAIL;
    };
    if (HRESULT hr = step(0, [&] { return GetInputRaster(values, run); }); FAILED(hr)) return hr;
    if (HRESULT hr = step(1, [&] { return ConvertRasterToPoints(run); }); FAILED(hr)) return hr;
    if (HRESULT hr = step(2, [&] { return AddValueField(run); }); FAILED(hr)) return hr;
    if (HRESULT hr = step(3, [&] { return CalculateMagneticValues(values, run); }); FAILED(hr)) return hr;
    if (HRESULT hr = step(4, [&] { return ConvertPointsToRaster(run); }); FAILED(hr)) return hr;
    check(settings->put_AddOutputsToMap(VARIANT_TRUE));
    check(run.gp->put_OverwriteOutput(restore.overwrite()));
    if (HRESULT hr = step(5, [&] { return CreateIsolines(values, run); }); FAILED(hr)) return hr;
    messages->AddMessage(Bstr(kFinished));
    return S_OK;
  }

  // Runs a platform tool on the run's geoprocessor. When it fails, its own
  // error messages come first, so the user sees why.
  static HRESULT run_tool(Run& run, const char16_t* tool, std::initializer_list<Variant> args) {
    ComPtr<IVariantArray> list = make<IVariantArray>(CLSID_VarArray);
    for (const Variant& a : args) check(list->Add(*a.get()));
    ComPtr<IGeoProcessorResult> result;
    const HRESULT hr = run.gp->Execute(Bstr(std::u16string_view(tool)), list.get(), run.track, result.put());
    if (FAILED(hr) && result) {
      ComPtr<IGPMessages> inner;
      result->get_Messages(inner.put());
      LONG n = 0;
      if (inner) inner->get_Count(&n);
      for (LONG i = 0; i < n; ++i) {
        ComPtr<IGPMessage> m;
        inner->GetMessage(i, m.put());
        VARIANT_BOOL error = VARIANT_FALSE;
        if (m) m->IsError(&error);
        if (!error) continue;
        Bstr text;
        m->get_Description(text.put());
        add_error(run.messages, text.view());
      }
    }
    return hr;
  }

  // Step 1.
  HRESULT GetInputRaster(IArray* values, Run& run) {
    run.raster = false;
    ComPtr<IGPValue> input = value_of(values, u"in_extent");
    if (!input) return E_POINTER;
    if (is_raster_value(input.get())) {
      // The raster's own cells become the points; the grid of step 5 spans
      // its extent at the run's cell size.
      if (ComPtr<IEnvelope> e = extent_of(input.get())) {
        double w = 0, h = 0;
        e->get_Width(&w);
        e->get_Height(&h);
        if (HRESULT hr = check_grid(run, w, h); FAILED(hr)) return hr;
      }
      run.raster = true;
      run.raster_path = text_of(input.get());
      return S_OK;
    }
    ComPtr<IFeatureClass> features;
    ComPtr<IQueryFilter> filter;
    check(utilities_->DecodeFeatureClass(input.get(), features.put(), filter.put()));
    if (!features) return E_POINTER;
    ComPtr<IGPValue> where = value_of(values, u"where_clause");
    if (where && !is_empty(where.get())) {
      filter = make<IQueryFilter>(CLSID_QueryFilter);
      check(filter->put_WhereClause(Bstr(text_of(where.get()))));
    }
    ComPtr<IFeatureCursor> cursor;
    check(features->Search(filter.get(), VARIANT_FALSE, cursor.put()));
    ComPtr<IEnvelope> extent;
    if (HRESULT hr = GetFeatureExtent(cursor.get(), extent.put()); FAILED(hr)) {
      if (hr == E_POINTER) add_error(run.messages, u"The input holds no feature with a shape to take the extent from.");
      return hr;
    }
    double w = 0, h = 0;
    extent->get_Width(&w);
    extent->get_Height(&h);
    if (HRESULT hr = check_grid(run, w, h); FAILED(hr)) return hr;
    ComPtr<IGPEnvelope> box = make<IGPEnvelope>(CLSID_GPEnvelope);
    check(box->putref_Envelope(extent.get()));
    const std::u16string extent_text = text_of(ComPtr<IGPEnvelope>(box).as<IGPValue>().get());
    run.raster_path = run.folder / "WMMInRaster";
    return run_tool(run, u"CreateConstantRaster_sa",
                    {Variant(Bstr(run.raster_path)), Variant(1.0), Variant(Bstr(u"FLOAT")), Variant(run.cell),
                     Variant(Bstr(extent_text))});
  }

  HRESULT check_grid(Run& run, double w, double h) {
    if (!(run.cell > 0)) {
      add_error(run.messages, u"The cell size must be greater than 0.");
      return E_INVALIDARG;
    }
    const std::u16string refused = grid_refusal(w, h, run.cell);
    if (refused.empty()) return S_OK;
    add_error(run.messages, refused);
    return E_INVALIDARG;
  }

  HRESULT GetFeatureExtent(IFeatureCursor* cursor, IEnvelope** out) {
    *out = nullptr;
    if (!cursor) return E_FAIL;
    ComPtr<IEnvelope> extent;
    bool any = false;
    for (bool first = true;; first = false) {
      ComPtr<IFeature> feature;
      HRESULT hr = cursor->NextFeature(feature.put());
      if (FAILED(hr) && !first) return hr;
      if (hr != S_OK || !feature) break;
      ComPtr<IGeometry> shape;
      check(feature->get_Shape(shape.put()));
      if (!shape) continue;
      ComPtr<IEnvelope> e;
      check(shape->get_Envelope(e.put()));
      VARIANT_BOOL empty = VARIANT_TRUE;
      e->get_IsEmpty(&empty);
      if (empty) continue;
      if (!extent) {
        extent = e;
      } else {
        check(extent->Union(e.get()));
      }
      any = true;
    }
    if (!any) return E_POINTER;
    ComPtr<ISpatialReference> sr;
    check(extent->get_SpatialReference(sr.put()));
    if (!sr) return E_POINTER;
    bool equal = false;
    if (output_sr_) {
      auto a = sr.as<IClone>(), b = output_sr_.as<IClone>();
      VARIANT_BOOL eq = VARIANT_FALSE;
      if (a && b) check(a->IsEqual(b.get(), &eq));
      equal = eq != VARIANT_FALSE;
      if (!equal)
        if (HRESULT hr = extent->Project(output_sr_.get()); hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    }
    *out = extent.detach();
    return S_OK;
  }

  // Step 2.
  static HRESULT ConvertRasterToPoints(Run& run) {
    return run_tool(run, u"RasterToPoint_conversion",
                    {Variant(Bstr(run.raster_path)), Variant(Bstr(run.points)), Variant(Bstr(u"VALUE"))});
  }

  // Step 3.
  static HRESULT AddValueField(Run& run) {
    return run_tool(run, u"AddField_management",
                    {Variant(Bstr(run.points_file)), Variant(Bstr(u"WMM")), Variant(Bstr(u"DOUBLE"))});
  }

  // Step 5.
  static HRESULT ConvertPointsToRaster(Run& run) {
    return run_tool(run, u"PointToRaster",
                    {Variant(Bstr(run.points_file)), Variant(Bstr(run.values_raster)), Variant(Bstr(u"WMM")),
                     Variant(Bstr(u"MEAN")), Variant(Bstr(u"NONE")), Variant(run.cell)});
  }

  // Step 6.
  HRESULT CreateIsolines(IArray* values, Run& run) {
    ComPtr<IGPValue> output = value_of(values, u"out_features");
    if (!output) return E_FAIL;
    Bstr out_path;
    check(output->GetAsText(out_path.put()));
    ComPtr<IGPValue> levels = value_of(values, u"isoline_values");
    if (auto many = levels.as<IGPMultiValue>()) {
      LONG n = 0;
      check(many->get_Count(&n));
      if (n >= 1) {
        Bstr list;
        check(levels->GetAsText(list.put()));
        return run_tool(run, u"ContourList_sa",
                        {Variant(Bstr(run.values_raster)), Variant(out_path), Variant(list)});
      }
    }
    double base = 0, interval = 0;
    for (auto [name, slot] : {std::pair{u"base_value", &base}, std::pair{u"isoline_interval", &interval}}) {
      ComPtr<IGPValue> v = value_of(values, name);
      if (auto number = v.as<IGPDouble>()) {
        HRESULT hr = number->get_Value(slot);
        if (FAILED(hr)) return hr;
      }
    }
    return run_tool(run, u"Contour_sa",
                    {Variant(Bstr(run.values_raster)), Variant(out_path), Variant(interval), Variant(base)});
  }

  // Step 4: the magnetic value of every point.
  HRESULT CalculateMagneticValues(IArray* values, Run& run);

  ComPtr<IGPUtilities> utilities_;
  ComPtr<IGPCodedValueDomain> units_, fields_;
  ComPtr<IWMMUtility> model_;
  ComPtr<IUnknown> factory_;
  std::u16string toolset_name_, description_, tool_name_, display_name_;
  ComPtr<ISpatialReference> output_sr_;
  std::u16string date_text_;
  double altitude_ = -1.0;
  double first_year_ = 9999.0, last_year_ = 0.0;
  // Read by validation from a Lambert output; 0 until then.
  double parallel1_ = 0, parallel2_ = 0, semi_major_ = 0, semi_minor_ = 0;
};

// Ends the edit session that step 4 opened; discards the edits unless the
// step got to the end (a shapefile keeps what was written; the run's folder
// goes anyway).
class EditSession {
 public:
  explicit EditSession(IGPUtilities* u) : utilities_(u) {}
  ~EditSession() {
    if (open_) utilities_->EndFeatureClassEdit(VARIANT_TRUE);
  }
  void opened() { open_ = true; }
  HRESULT close() {
    open_ = false;
    return utilities_->EndFeatureClassEdit(VARIANT_FALSE);
  }

 private:
  IGPUtilities* utilities_;
  bool open_ = false;
};

HRESULT CWMMIsolineGPFunction::CalculateMagneticValues(IArray* values, Run& run) {
  IGPMessages* messages = run.messages;
  ComPtr<IWorkspaceFactory> factory = make<IWorkspaceFactory>(CLSID_ShapefileWorkspaceFactory);
  ComPtr<IWorkspace> workspace;
  check(factory->OpenFromFile(Bstr(run.folder.path()), 0, workspace.put()));
  ComPtr<IFeatureWorkspace> fw = workspace.as<IFeatureWorkspace>();
  if (!fw) return E_NOINTERFACE;
  ComPtr<IFeatureClass> points;
  check(fw->OpenFeatureClass(Bstr(u"WMMPoint"), points.put()));

  // A raster input gives one point per cell: the same bound as an extent.
  LONG total = 0;
  check(points->FeatureCount(nullptr, &total));
  if (static_cast<double>(total) > static_cast<double>(kMaxIsolineGridPoints)) {
    add_error(messages, orvane::com::to_u16("The input raster gives " + grouped(total) +
                                             " points, more than the limit of " +
                                             grouped(static_cast<double>(kMaxIsolineGridPoints)) + " points"));
    return E_INVALIDARG;
  }

  EditSession session(utilities_.get());
  if (utilities_->BeginFeatureClassEdit(points.get()) != S_OK) {
    add_error(messages, u"Cannot edit feature class. ");
    return S_FALSE;
  }
  session.opened();
  bool keep_going = true;
  if (run.track) {
    VARIANT_BOOL go = VARIANT_TRUE;
    run.track->Continue(&go);
    keep_going = go != VARIANT_FALSE;
  }
  ComPtr<IWorkspaceEdit> edit = workspace.as<IWorkspaceEdit>();
  if (!edit) return E_NOINTERFACE;
  check(utilities_->StartEditOperation(edit.get()));

  ComPtr<IFeatureCursor> cursor;
  check(points->Update(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> feature;
  if (FAILED(cursor->NextFeature(feature.put()))) {
    add_error(messages, u"Cannot edit feature class. Check for accessibility.");
    return S_FALSE;
  }

  Bstr field_name(text_of(value_of(values, u"magnetic_field").get()));
  double year = -1.0;
  CDRAVUtils::GetDecimalDate(Bstr(text_of(value_of(values, u"date").get())), &year);
  double altitude = 0;
  {
    ComPtr<IGPDouble> number = value_of(values, u"altitude").as<IGPDouble>();
    if (!number) return E_POINTER;
    check(number->get_Value(&altitude));
  }
  LONG unit = 0;
  check(GetUnitCodeFromName(Bstr(text_of(value_of(values, u"altitude_unit").get())), &unit));
  ComPtr<IUnitConverter> converter = make<IUnitConverter>(CLSID_UnitConverter);
  const auto to_metres = [&](double v) {
    double m = 0;
    check(converter->ConvertUnits(v, static_cast<halvexUnits>(unit), halvexMeters, &m));
    return m;
  };
  altitude_ = to_metres(altitude);

  LONG wmm = -1, grid_code = -1;
  check(points->FindField(Bstr(u"WMM"), &wmm));
  if (run.raster) check(points->FindField(Bstr(u"GRID_CODE"), &grid_code));

  ComPtr<IGeoDataset> geo = points.as<IGeoDataset>();
  if (!geo) {
    add_error(messages, u"Can't get the GeoDataset from feature class to get the spatial reference.");
    return S_FALSE;
  }
  ComPtr<ISpatialReference> sr;
  check(geo->get_SpatialReference(sr.put()));
  ComPtr<ISpatialReferenceFactory> srf = make<ISpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment);
  ComPtr<IGeographicCoordinateSystem> wgs84;
  check(srf->CreateGeographicCoordinateSystem(4326, wgs84.put()));
  const bool in_wgs84 = AreCoordinateSystemsEqual(sr.get(), ComPtr<ISpatialReference>(wgs84).get());

  const Field* selected = nullptr;
  for (const FieldName& f : kFieldNames)
    if (same_text(field_name, f.name)) {
      selected = &f.field;
      break;
    }

  ComPtr<IStepProgressor> progress;
  if (run.track) {
    ComPtr<IProgressor> p;
    if (SUCCEEDED(run.track->get_Progressor(p.put())) && p) progress = p.as<IStepProgressor>();
  }
  LONG done = 0, shown = -1;
  while (feature && keep_going && wmm >= 0) {
    ComPtr<IGeometry> shape;
    check(feature->get_ShapeCopy(shape.put()));
    LONG oid = 0;
    check(feature->get_OID(&oid));
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (shape) check(shape->get_IsEmpty(&empty));
    const std::u16string oid_text = orvane::com::to_u16(std::to_string(oid));
    if (!shape || empty) {
      messages->AddWarning(Bstr(u"   Feature OID: "));
      messages->AddWarning(Bstr(oid_text));
      messages->AddWarning(Bstr(u" Warning: Invalid Geometry"));
    } else {
      const HRESULT point_hr = quiet_boundary([&] {
        ComPtr<IPoint> point = shape.as<IPoint>();
        if (!point) throw ComError(E_NOINTERFACE, "The shape is not a point");
        if (!in_wgs84) {
          point->putref_SpatialReference(sr.get());
          if (point->Project(ComPtr<ISpatialReference>(wgs84).get()) != S_OK)
            messages->AddWarning(Bstr(u"Unable to project to WGS1984"));
        }
        double lat = 0, lon = 0;
        check(point->get_Y(&lat));
        check(point->get_X(&lon));
        // Each point of a raster input is computed at its own cell value.
        double metres = altitude_;
        if (grid_code >= 0) {
          Variant cell;
          check(feature->get_Value(grid_code, cell.put()));
          if (cell.vt() != VT_EMPTY && cell.vt() != VT_NULL && SUCCEEDED(cell.change_type(VT_R8)))
            metres = to_metres(cell->dblVal);
        }
        double result = 0;
        Bstr message;
        VARIANT_BOOL refused = VARIANT_FALSE;
        if (selected) {
          double* slot[9] = {};
          slot[static_cast<int>(*selected)] = &result;
          model_->ProcessMagneticElements(lat, lon, year, metres, &parallel1_, &parallel2_, &semi_major_,
                                          &semi_minor_, slot[int(Field::northerly)], slot[int(Field::easterly)],
                                          slot[int(Field::vertical)], slot[int(Field::horizontal)],
                                          slot[int(Field::total)], slot[int(Field::inclination)],
                                          slot[int(Field::declination)], slot[int(Field::grid)],
                                          slot[int(Field::annual_drift)], message.put(), &refused);
          if (refused != VARIANT_FALSE) messages->AddMessage(message.get());
        }
        // A point the model refused keeps no value: the raster of step 5
        // has no data there rather than a made-up number.
        if (selected && refused == VARIANT_FALSE) check(feature->put_Value(wmm, *Variant(result).get()));
        check(feature->Store());
        return S_OK;
      });
      if (FAILED(point_hr)) {
        messages->AddWarning(Bstr(u"   Feature OID: "));
        messages->AddWarning(Bstr(oid_text));
        messages->AddWarning(Bstr(orvane::com::current_error_description()));
      }
    }
    ++done;
    if (progress && total > 0) {
      const LONG percent = static_cast<LONG>(100.0 * done / total);
      if (percent != shown) progress->put_Position(shown = percent);
    }
    check(cursor->NextFeature(feature.put()));
    if (run.track) {
      VARIANT_BOOL go = VARIANT_TRUE;
      check(run.track->Continue(&go));
      keep_going = go != VARIANT_FALSE;
    }
  }
  check(utilities_->StopEditOperation(edit.get(), Bstr(u"WMM Calculator")));
  return check(session.close());
}

}  // namespace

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
