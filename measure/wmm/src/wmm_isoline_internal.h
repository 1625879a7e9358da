// The magnetic isoline tool's class and what its parts share: the tool
// itself (WMMIsolineGPFunction.cpp: identity and parameters), its
// validation (wmm_isoline_validation.cpp) and its run
// (wmm_isoline_run.cpp).
#pragma once

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <orvane/com/boundary.h>
#include <orvane/com/factory.h>
#include <orvane/com/object.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/tables.h>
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

namespace drav::measure::isolines {

namespace fs = std::filesystem;
using drav::helpers::GPParameter_Create;
using drav::helpers::GPParameter_GetByName;
using drav::helpers::GPValue_GetByName;
using orvane::com::Bstr;
using orvane::com::check;
using orvane::com::ComError;
using orvane::com::ComPtr;
using orvane::com::quiet_boundary;
using orvane::com::Variant;

constexpr DWORD kContext = 0x17;  // in-process server and handler, local and remote server
// Shared by the messages that add_error writes, so a caller tells those errors apart by their text
// and not by their code.
constexpr LONG kMessageErrorCode = -5171966;
constexpr LONG kParameterCountErrorCode = 2;
constexpr LONG kHelpContext = 41010001;

// Texts of the string table (resOndrelCOM), by id.
enum StringId : unsigned {
  // The numbers are lookup keys for load_string, so each must stay tied to its text. The sequence
  // has gaps (302, 306, 317 and 319) and must not be walked as a range.
  kToolsetNameId = 300,  // "Magnetic Tools"
  kToolNameId = 301,     // "MagneticIsolines"
  kDisplayNameId = 303,  // "Magnetic Isolines"
  kInExtentId = 304,
  kWhereClauseId = 305,
  kAltitudeId = 307,
  kAltitudeUnitId = 308,
  kDateId = 309,
  kOutFeaturesId = 310,
  kMagneticFieldId = 311,
  kCellSizeId = 312,
  kIntervalCategoryId = 313,   // "Isoline Interval"
  kValueListCategoryId = 314,  // "Isoline Value List"
  kBaseValueId = 315,
  kIntervalId = 316,
  kIsolineValuesId = 318,
  kDescriptionId = 320,
};
inline std::u16string string_of(unsigned id) { return drav::strings::load_string(id); }

constexpr char16_t kHelpFile[] = u"DRAVPlintorTools_TOC.chm";
constexpr char16_t kMetadataFile[] = u"MagneticIsolines_Plintor.xml";
constexpr char16_t kDerivedName[] = u"Derived Feature Class or Layer";
constexpr char16_t kChooseOne[] = u"Choose One";
// The same text is spelled out again at the end of kMagneticFields. Both must change together,
// because kFieldNames takes its last entry from here.
constexpr char16_t kGridVariation[] = u"Grid Variation(Decimal Degrees)";

constexpr char16_t kLinearUnits[] =
    u"Unknown, Points, Feet, Yards, Miles, Nautical miles, Millimeters, Centimeters, Meters, Kilometers, "
    u"Decimal degrees, Decimeters";
// The chosen text is matched against kFieldNames in step 4, so a name changed here must be changed
// there to the letter. A text without a match selects no field, and the points are then stored
// without a value.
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
// Positions count from 0 and leave gaps, since some parameters have no message of this kind.
// Moving a parameter in the list means changing its index here.
constexpr LONG kIndexInExtent = 0, kIndexDate = 4, kIndexMagneticField = 6, kIndexCellSize = 7, kIndexBaseValue = 8;

// The steps of a run: progress text and the error when the step fails.
struct StepText {
  const char16_t* progress;
  const char16_t* failure;
};
// Indexed from 0 while the texts count from 1: step(3) in execute shows "4. Calculating the WMM
// values...". The order of the entries must follow the order of the calls there.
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
// The enum value stored beside each name is also an index into the nine result slots of step 4.
// "Total Intensity(nanoTesla)" gives Field::total, which is 7, so slot[7] receives the result. A
// new field therefore needs an enum value, an entry here and a larger slot array.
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
// The codes run from 0 to 12 in list order. Step 4 casts a unit code straight to halvexUnits, so
// the numbers have to agree with that enum and cannot be reassigned freely.
constexpr UnitName kUnitNames[] = {
    {u"Unknown", 0},     {u"Inches", 1},           {u"Points", 2},      {u"Feet", 3},        {u"Yards", 4},
    {u"Miles", 5},       {u"Nautical miles", 6},   {u"Millimeters", 7}, {u"Centimeters", 8}, {u"Meters", 9},
    {u"Kilometers", 10}, {u"Decimal degrees", 11}, {u"Decimeters", 12},
};
// The code that kUnitNames gives to "Meters".
constexpr LONG kMetres = 9;

// With flags of 0 the comparison minds upper and lower case, under the rules of the user's locale.
// VarBstrCmp treats a null BSTR as an empty string, so a may be null.
inline bool same_text(BSTR a, const char16_t* b) {
  return VarBstrCmp(a, Bstr(std::u16string_view(b)), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

// A failed creation goes to check, so callers use the pointer without testing it. T must be the
// interface wanted, as its iid is what the class is asked for.
template <typename T>
ComPtr<T> make(REFCLSID clsid) {
  ComPtr<T> out;
  check(CoCreateInstance(clsid, nullptr, kContext, T::iid, out.put_void()), "creating a platform object");
  return out;
}

// A null value gives an empty text, which spares callers a null test but means that a missing
// value and a blank one look the same.
inline std::u16string text_of(IGPValue* value) {
  Bstr t;
  if (value) value->GetAsText(t.put());
  return t.str();
}
inline bool is_empty(IGPValue* value) {
  // Starting from true makes a null value count as empty, as does one whose IsEmpty writes
  // nothing.
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (value) value->IsEmpty(&empty);
  return empty != VARIANT_FALSE;
}
// This answer picks the branch of step 1: true takes the raster's own cells as points, false reads
// the input as features. A value that is no dataset value, or whose kind cannot be read, counts as
// not raster.
inline bool is_raster_value(IGPValue* value) {
  ComPtr<IGPDatasetValue> d = ComPtr<IGPValue>(value).as<IGPDatasetValue>();
  halvexGPDatasetKind kind = halvexGPDatasetFeatureClass;
  return d && SUCCEEDED(d->get_Kind(&kind)) &&
         (kind == halvexGPDatasetRasterDataset || kind == halvexGPDatasetRasterLayer);
}

// The geographic coordinate system of a spatial reference: itself, the one
// under a projected system, or none.
inline ComPtr<ISpatialReference> geographic_of(ISpatialReference* sr) {
  if (!sr) return nullptr;
  ComPtr<ISpatialReference> s(sr);
  // Asked before the projected case because a geographic system is its own answer and needs no
  // further call.
  if (s.as<IGeographicCoordinateSystem>()) return s;
  if (auto pcs = s.as<IProjectedCoordinateSystem>()) {
    ComPtr<IGeographicCoordinateSystem> gcs;
    pcs->get_GeographicCoordinateSystem(gcs.put());
    return ComPtr<ISpatialReference>(gcs);
  }
  // A system that is neither geographic nor projected has nothing to offer, so callers must be
  // ready for null, as they must for a null input.
  return nullptr;
}

// Replaces the entry at index rather than appending one, which keeps the messages lined up with
// the parameters. The list must already hold an entry there. Only the result of Replace is
// returned.
inline HRESULT replace_message(IGPMessages* messages, LONG index, halvexGPMessageType type, LONG code,
                               const char16_t* text) {
  ComPtr<IGPMessage> m = make<IGPMessage>(CLSID_GPMessage);
  m->put_Type(type);
  m->put_ErrorCode(code);
  m->put_Description(Bstr(std::u16string_view(text)));
  return messages->Replace(index, m.get());
}

inline void add_error(IGPMessages* messages, std::u16string_view text) {
  messages->AddError(kMessageErrorCode, Bstr(text));
}

// The text "1,234,567" of a count.
inline std::string grouped(double n) {
  // The cast drops any fraction; n must not be negative and must fit a long long, since a minus
  // sign would be counted as a digit.
  std::string digits = std::to_string(static_cast<long long>(n));
  // Works from the right so that a comma just inserted does not shift the places still to come.
  // For 1234567 the size is 7: i = 4 gives "1234,567", i = 1 gives "1,234,567", and i = -2 ends
  // the loop. Three digits or fewer start at i <= 0 and get no comma.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

// The folder of one run inside the temporary folder, removed with all it
// holds when the run ends.
class RunFolder {
 public:
  // Call once per object: a second success would overwrite path_, and the first folder would no
  // longer be removed.
  HRESULT make(const std::u16string& temp) {
    std::string pattern = orvane::com::to_utf8(temp);
    // An empty temp gets no slash, which would point at the root; the folder is then made in the
    // current directory.
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "WMMIsolines-XXXXXX";
    // mkdtemp writes the unique name over the six X in place, so it needs a writable buffer ending
    // in a null character.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
      return orvane::com::report_error(E_FAIL, "Cannot make a folder for the run in " + orvane::com::to_utf8(temp));
    // Set only after success, so the destructor never removes a folder that this object did not
    // make.
    path_ = buf.data();
    return S_OK;
  }
  ~RunFolder() {
    std::error_code ec;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor. What cannot be deleted stays behind, without a message.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // Only joins the names and creates nothing. It needs make to have succeeded, because an empty
  // path_ would give a path at the root.
  std::u16string operator/(const char* name) const { return orvane::com::to_u16(path_ + "/" + name); }
  const std::string& path() const { return path_; }

 private:
  // Stands for ownership of the folder. A copy of the object would hold the same path and remove
  // the folder when it is destroyed, so a run keeps exactly one.
  std::string path_;
};

// Puts the host's two geoprocessing switches back as they were.
class SettingsGuard {
 public:
  // Reads the switches at once, so the guard must be built before the run changes them. The
  // pointer is used untested and must not be null.
  explicit SettingsGuard(IGeoProcessorSettings* s) : settings_(s) {
    settings_->get_OverwriteOutput(&overwrite_);
    settings_->get_AddOutputsToMap(&add_to_map_);
  }
  // Runs on each way out of execute, early returns and exceptions included.
  ~SettingsGuard() {
    settings_->put_OverwriteOutput(overwrite_);
    settings_->put_AddOutputsToMap(add_to_map_);
  }
  // The host's own choice as saved. The live setting is switched to true during the run, so step 6
  // has to ask here.
  VARIANT_BOOL overwrite() const { return overwrite_; }

 private:
  ComPtr<IGeoProcessorSettings> settings_;
  VARIANT_BOOL overwrite_ = VARIANT_FALSE, add_to_map_ = VARIANT_TRUE;
};

// One run's working set.
struct Run {
  ComPtr<IGeoProcessor> gp;
  // Borrowed from the caller for the length of the run. May be null, in which case there is
  // neither progress nor cancelling.
  ITrackCancel* track = nullptr;
  IGPMessages* messages = nullptr;
  RunFolder folder;
  // The default stays when the cell_size value is not a double value. check_grid refuses anything
  // not above 0 before a raster is made with it.
  double cell = 1.0;
  // Tells step 4 whether the points carry altitudes of their own or share the one from the
  // parameters.
  bool raster = false;
  // Either the text of the input raster or the constant raster that step 1 makes in the folder;
  // step 2 treats both alike.
  std::u16string raster_path;
  // points and points_file name one shapefile, without and with its extension. Step 2 creates it
  // by the first, steps 3 and 5 address it by the second.
  std::u16string points, points_file, values_raster;
};

class CWMMIsolineGPFunction final
    : public orvane::com::AggregatableObject<CWMMIsolineGPFunction, IWMMIsolineGPFunction, IGPFunction,
                                             orvane::com::SupportErrorInfo<IWMMIsolineGPFunction>> {
 public:
  HRESULT FinalConstruct();

  // ---------------------------------------------------------------- identity

  HRESULT get_Name(BSTR* Name) override { return copy_text(tool_name_.c_str(), Name, true); }
  HRESULT get_DisplayName(BSTR* Name) override { return copy_text(display_name_.c_str(), Name, true); }
  // Succeeds with a null class id, so the tool names no dialog of its own.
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
    // Cleared although the call fails, so a caller that releases the pointer regardless finds null
    // and not garbage.
    if (renderer) *renderer = nullptr;
    return E_NOTIMPL;
  }

  HRESULT get_FullName(IName** Name) override;

  // ---------------------------------------------------------------- parameters

  HRESULT get_ParameterInfo(IArray** ParamArray) override;

  // ---------------------------------------------------------------- validation

  HRESULT Validate(IArray* paramvalues, VARIANT_BOOL updateValues, IGPEnvironmentManager* envMgr,
                   IGPMessages** messages) override {
    if (!paramvalues || !messages) return E_POINTER;
    *messages = nullptr;
    // The work reports errors by throwing, and an exception must not cross a COM interface, so the
    // boundary turns it into an HRESULT. The out pointer was cleared first, so it is defined on
    // failure too.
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

  HRESULT ResolveOutputSpatialReference(IArray* values, IGPEnvironmentManager* env);

  HRESULT GetEnvironmentSpatialReference(const char16_t* name, IGPEnvironmentManager* env, ISpatialReference** sr);

  static bool AreCoordinateSystemsEqual(ISpatialReference* a, ISpatialReference* b);

  HRESULT GetDatasetSpatialReference(const char16_t* name, IArray* values, ISpatialReference** sr);

  static bool IsLambertCoordinateSystem(IProjectedCoordinateSystem* pcs);

  HRESULT ReadLambertParameters(ISpatialReference* sr, VARIANT_BOOL* lambert);

 private:
  // The caller owns the string and frees it. required decides only what a null out pointer means:
  // an error for the names, a quiet success for the help and metadata files.
  static HRESULT copy_text(const char16_t* text, BSTR* out, bool required) {
    if (!out) return required ? E_POINTER : S_OK;
    *out = SysAllocString(text);
    return S_OK;
  }

  static ComPtr<IGPParameterEdit> make_parameter(const char16_t* name, const std::u16string& display,
                                                 halvexGPParameterDirection direction, halvexGPParameterType type,
                                                 IGPDataType* data_type) {
    ComPtr<IGPParameter> p;
    check(GPParameter_Create(Bstr(std::u16string_view(name)), Bstr(display), direction, type, data_type, VARIANT_TRUE,
                             p.put()));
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
    // tm_mon counts from 0 and tm_year from 1900, hence the additions: a tm_mon of 0 is written as
    // 1, a tm_year of 130 as 2030. Month and day are not padded with zeros.
    std::tm t{};
    gmtime_r(&now, &t);
    return orvane::com::to_u16(std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" +
                               std::to_string(t.tm_year + 1900));
  }

  // The flags of a parameter as the caller handed it in.
  struct Flags {
    // Null when the lookup yields no parameter; both flags then stay false.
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
  // Looks the value up by parameter name, so it does not depend on the order of the list. The
  // result can be null, and callers test it or query it for an interface.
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
    // No dataset extent and an empty one both come out as null, so a caller that gets an envelope
    // can use its width and height directly.
    return empty ? nullptr : extent;
  }

  HRESULT validate(IArray* values, bool update, IGPEnvironmentManager* env, IGPMessages** out);

  // The default output beside the input: <workspace>/MagneticIsolines.
  static ComPtr<IGPValue> default_output(IGPValue* extent);

  static ComPtr<IGPValue> copy_of(IGPValue* value);

  // "" when a grid over w x h at this cell size is within the limit, else
  // the message that refuses it.
  static std::u16string grid_refusal(double w, double h, double cell);

  // ---------------------------------------------------------------- the run

  HRESULT execute(IArray* values, ITrackCancel* track, IGPEnvironmentManager* env, IGPMessages* messages);

  // Runs a platform tool on the run's geoprocessor. When it fails, its own
  // error messages come first, so the user sees why.
  static HRESULT run_tool(Run& run, const char16_t* tool, std::initializer_list<Variant> args);

  // Step 1.
  HRESULT GetInputRaster(IArray* values, Run& run);

  HRESULT check_grid(Run& run, double w, double h) {
    // Written as a negation so that a NaN is refused as well; cell <= 0 would let it through.
    if (!(run.cell > 0)) {
      add_error(run.messages, u"The cell size must be greater than 0.");
      return E_INVALIDARG;
    }
    // Asked before any raster is made, so a grid that is too large costs the user a message and
    // not a long run.
    const std::u16string refused = grid_refusal(w, h, run.cell);
    if (refused.empty()) return S_OK;
    add_error(run.messages, refused);
    return E_INVALIDARG;
  }

  HRESULT GetFeatureExtent(IFeatureCursor* cursor, IEnvelope** out);

  // Step 2.
  static HRESULT ConvertRasterToPoints(Run& run);

  // Step 3.
  static HRESULT AddValueField(Run& run);

  // Step 5.
  static HRESULT ConvertPointsToRaster(Run& run);

  // Step 6.
  HRESULT CreateIsolines(IArray* values, Run& run);

  // Step 4: the magnetic value of every point.
  HRESULT CalculateMagneticValues(IArray* values, Run& run);

  ComPtr<IGPUtilities> utilities_;
  ComPtr<IGPCodedValueDomain> units_, fields_;
  ComPtr<IWMMUtility> model_;
  ComPtr<IUnknown> factory_;
  std::u16string toolset_name_, description_, tool_name_, display_name_;
  // The output coordinate system of the run. Step 1 projects a feature extent to it, and leaves
  // the extent in its own system when this is null.
  ComPtr<ISpatialReference> output_sr_;
  std::u16string date_text_;
  // In metres once step 4 has converted the parameter. It serves the points that have no usable
  // raster value of their own.
  double altitude_ = -1.0;
  // These starting values form an empty range, since no year is both at least 9999 and at most 0.
  double first_year_ = 9999.0, last_year_ = 0.0;
  // Read by validation from a Lambert output; 0 until then.
  double parallel1_ = 0, parallel2_ = 0, semi_major_ = 0, semi_minor_ = 0;
};

}  // namespace drav::measure::isolines
