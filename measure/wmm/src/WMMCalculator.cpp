// WMMCalculator: the geoprocessing tool "MagneticCalculator". It copies
// point features (or the cells of a raster turned into points) to an output
// feature class and writes the magnetic elements of each point, computed by
// its WMMUtility, into the fields the user names.
//
// The tool reports through the geoprocessing messages only. Validation puts
// problems of the user's input at their parameter's index; execution adds
// progress as informative messages, problems of single features as
// warnings, and ends a failed run with an error and a failing HRESULT.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include <orvane/base/calendar.h>
#include <orvane/com/factory.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geometry/geometry.h>
#include <orvane/geoprocessing/geoprocessing.h>
#include <orvane/system/interfaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/cursors.h>

#include <Ondrel/framework.h>
#include <Ondrel/measure.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/string_table.h"
#include "drav/measure/MagneticClasses.h"
#include "drav/utils/GPParameterHelpers.h"

namespace drav::measure {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// The code of every error the tool adds to the messages; platform failures
// met during validation carry 100.
constexpr LONG kMessageErrorCode = -5171966;
constexpr LONG kPlatformErrorCode = 100;
constexpr DWORD kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | 0x10;

// String-table ids of the tool's texts; they are read when the tool is made,
// so a resource library's texts replace them.
enum TextId : unsigned {
  // The names and the category, description and metadata texts become const members. The ids
  // ending in ShownId and the copy tool's id are loaded at the place that uses them.
  kToolNameId = 136, kDisplayNameId = 138, kCategoryId = 139, kDescriptionId = 113, kMetadataFileId = 137,
  kCopyFeaturesToolId = 133,
  kInputId = 127, kInputShownId = 132, kSelectionId = 130, kSelectionShownId = 152, kAltitudeId = 128,
  kLinearUnitId = 129, kLinearUnitShownId = 153, kDateId = 119, kOutputId = 116, kOutputShownId = 150,
};
constexpr char16_t kAdditionalFields[] = u"Additional Fields";

// The units by string-table id with the platform's linear-unit codes;
// `choice` is the place in the Linear_Unit choice list (-1: not offered).
struct Unit {
  unsigned id;
  halvexUnits code;
  int choice;
};
// Kilometers and Millimeters carry -1 and stay out of the choice list, yet validate_steps compares
// the given text with each row, so it still recognises both names. The other rows number 0 to 10
// without gaps; get_ParameterInfo counts on these eleven places.
constexpr Unit kUnits[] = {
    {101, halvexCentimeters, 0}, {102, halvexDecimalDegrees, 1}, {103, halvexDecimeters, 2},
    {104, halvexFeet, 3},        {105, halvexInches, 4},         {106, halvexKilometers, -1},
    {107, halvexMeters, 5},      {108, halvexMiles, 6},          {114, halvexMillimeters, -1},
    {109, halvexNauticalMiles, 7}, {111, halvexPoints, 8},       {112, halvexUnknownUnits, 9},
    {110, halvexYards, 10},
};
constexpr int kUnitCount = static_cast<int>(std::size(kUnits));

// The output fields: their parameter, display name, the element written and
// where the parameter stands in the list.
enum Kind { kInclination, kDeclination, kAnnualDrift, kHorizontal, kEast, kNorth, kVertical, kTotal, kGridVariation };
// The row number of kOutputFields is shared: field_parameters_, field_shown_, records_ and the
// slots in process_feature use the same one. Rows must also stay in the order of Kind, because
// validate_steps uses kGridVariation (8) directly as a row number.
struct OutputField {
  unsigned name_id, shown_id;
  Kind kind;
  // Position in the parameter list, and so the index at which validation messages for the field
  // are placed. It differs from the row: declination is row 1 but parameter 6.
  int index;
};
// Record order (the order fields are written in). The name of the vertical
// intensity field (124) holds a blank before "_Intensity".
constexpr OutputField kOutputFields[] = {
    {118, 148, kInclination, 8}, {117, 149, kDeclination, 6}, {120, 147, kAnnualDrift, 7},
    {121, 146, kHorizontal, 9},  {122, 145, kEast, 10},       {123, 144, kNorth, 11},
    {124, 143, kVertical, 12},   {125, 142, kTotal, 13},      {126, 141, kGridVariation, 14},
};
// Must equal the number of rows in kOutputFields; the loops over the table and the arrays beside
// it are sized by it.
constexpr int kFieldCount = 9;

// ---------------------------------------------------------------- small helpers

template <typename T>
HRESULT create(REFCLSID clsid, ComPtr<T>& out) {
  return CoCreateInstance(clsid, nullptr, kAnyContext, T::iid, out.put_void());
}

// The result of GetAsText is not passed on: a null value and a value without text look the same to
// callers, which test for an empty text.
std::u16string text_of(IGPValue* v) {
  Bstr t;
  if (v) v->GetAsText(t.put());
  return t.str();
}

bool is_empty(IGPValue* v) {
  // Starts as true so that a null value, or a failed query that leaves the flag alone, counts as
  // empty.
  VARIANT_BOOL e = VARIANT_TRUE;
  if (v) v->IsEmpty(&e);
  return e != VARIANT_FALSE;
}

HRESULT make_message(halvexGPMessageType type, LONG code, std::u16string_view text, ComPtr<IGPMessage>& m) {
  if (HRESULT hr = create(CLSID_GPMessage, m); FAILED(hr)) return hr;
  m->put_Type(type);
  m->put_ErrorCode(code);
  m->put_Description(Bstr(text));
  return S_OK;
}

// The index is the position of the parameter the message belongs to, 0 to 14 in the order of
// get_ParameterInfo. If no message object can be made, the entry at that index stays as it was and
// the caller is not told.
void replace(IGPMessages* messages, LONG index, halvexGPMessageType type, LONG code, std::u16string_view text) {
  ComPtr<IGPMessage> m;
  if (SUCCEEDED(make_message(type, code, text, m))) messages->Replace(index, m.get());
}

// A day number of the calendar (days from 1970-01-01) as "M/d/yyyy".
std::u16string day_text(std::int64_t day_number) {
  const orvane::calendar::CivilDate d = orvane::calendar::civil_from_days(day_number);
  char buf[32];
  // Month first and no leading zeros: 7 March 2005 gives "3/7/2005". CDRAVUtils::GetDecimalDate is
  // later given this text, so the layout must stay one it reads.
  std::snprintf(buf, sizeof buf, "%u/%u/%lld", d.month, d.day, static_cast<long long>(d.year));
  return orvane::com::to_u16(buf);
}

// Today's date in coordinated universal time.
std::u16string today_text() {
  return day_text(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count());
}

// A date value (an OLE date: days from 1899-12-30).
std::u16string date_text(DATE d) {
  // The floor drops the time of day. For 38353.75 it gives 38353; the OLE epoch lies 25569 days
  // before 1970-01-01, so day_text gets 12784 and returns "1/1/2005".
  return day_text(orvane::calendar::kOleEpochDay + static_cast<std::int64_t>(std::floor(d)));
}

std::u16string number_text(double v) {
  char buf[64];
  // %g keeps six significant digits: 304.8 stays "304.8", while 1000000 becomes "1e+06". The text
  // goes into messages, not into a calculation.
  std::snprintf(buf, sizeof buf, "%g", v);
  return orvane::com::to_u16(buf);
}

// The platform failure that ended a step, as a message text.
std::u16string failure_text() { return orvane::com::current_error_description(); }

// ---------------------------------------------------------------- the tool

class CWMMCalculator final : public orvane::com::AggregatableObject<CWMMCalculator, IWMMCalculator, IGPFunction,
                                                                    orvane::com::SupportErrorInfo<IWMMCalculator>> {
 public:
  // The const texts are initialised before this body runs; here the two tables are loaded row by
  // row, so unit_names_[k] belongs to kUnits[k] and field_parameters_[k] to kOutputFields[k].
  CWMMCalculator() {
    for (int k = 0; k < kUnitCount; ++k) unit_names_[k] = strings::load_string(kUnits[k].id);
    for (int k = 0; k < kFieldCount; ++k) {
      field_parameters_[k] = strings::load_string(kOutputFields[k].name_id);
      field_shown_[k] = strings::load_string(kOutputFields[k].shown_id);
    }
  }

  HRESULT FinalConstruct() {
    // Without the geoprocessing utilities the tool still exists; execution
    // then reports that it cannot compute anything.
    if (FAILED(create(CLSID_GPUtilities, gp_utilities_))) return S_OK;
    // The utility is made only after the geoprocessing utilities, so a null gp_utilities_ implies
    // a null wmm_. Validate then returns E_FAIL once it needs them, and run ends with an error
    // message.
    return CreateWMMUtility(nullptr, IWMMUtility::iid, wmm_.put_void());
  }

  // ------------------------------------------------------------ identity

  HRESULT get_Name(BSTR* Name) override { return Bstr(tool_name_).copy_to(Name); }
  HRESULT get_DisplayName(BSTR* Name) override { return Bstr(display_name_).copy_to(Name); }
  HRESULT get_DialogCLSID(IUID**) override { return E_NOTIMPL; }
  HRESULT get_HelpFile(BSTR* HelpFile) override { return Bstr(u"DRAVPlintorTools_TOC.chm").copy_to(HelpFile); }
  HRESULT get_HelpContext(LONG* HelpContext) override {
    if (!HelpContext) return E_POINTER;
    *HelpContext = 41010002;
    return S_OK;
  }
  HRESULT get_MetadataFile(BSTR* MetadataFile) override { return Bstr(metadata_file_).copy_to(MetadataFile); }
  HRESULT GetRenderer(IGPParameter*, IUnknown**) override { return E_NOTIMPL; }

  // Builds a name object through which the host can refer to the tool, filled from the same texts
  // as the identity getters. The caller's pointer is cleared before the first step that can fail.
  HRESULT get_FullName(IName** Name) override {
    if (!Name) return E_POINTER;
    *Name = nullptr;
    // Cleared first so that a failed creation hands a null factory to the name and not one kept
    // from an earlier call. That failure does not stop the name from being returned.
    factory_ = nullptr;
    CoCreateInstance(CLSID_DRAVGPFunctionFactory, nullptr, kAnyContext, IUnknown::iid, factory_.put_void());
    ComPtr<IGPName> name;
    if (HRESULT hr = create(CLSID_GPFunctionName, name); FAILED(hr)) return hr;
    HRESULT hr = name->put_Category(Bstr(category_));
    if (SUCCEEDED(hr)) hr = name->put_Description(Bstr(description_));
    if (SUCCEEDED(hr)) hr = name->put_DisplayName(Bstr(display_name_));
    if (SUCCEEDED(hr)) hr = name->put_Name(Bstr(tool_name_));
    if (FAILED(hr)) return hr;
    name->putref_Factory(factory_.get());
    return name->QueryInterface(IName::iid, reinterpret_cast<void**>(Name));
  }

  // ------------------------------------------------------------ parameters

  HRESULT get_ParameterInfo(IArray** ParamArray) override {
    // The list built here is the single definition of the parameters: the host reads it, and
    // Validate and run build a fresh one to check the values against. Positions 0 to 5 are input,
    // selection, linear unit, altitude, date and output; 6 to 14 come from kOutputFields. Message
    // indexes elsewhere are written as numbers, so moving a parameter means changing them too.
    if (!ParamArray) return E_POINTER;
    *ParamArray = nullptr;
    ComPtr<IArray> list;
    if (HRESULT hr = create(CLSID_Array, list); FAILED(hr)) return hr;

    // The input: points of a feature class or a layer, or a raster.
    ComPtr<IGPCompositeDataType> input_type;
    // One parameter accepts several kinds of value, so its type is a composite of the four.
    // input_step later tells rasters from features by asking the value for its dataset kind.
    if (HRESULT hr = create(CLSID_GPCompositeDataType, input_type); FAILED(hr)) return hr;
    for (const CLSID* member : {&CLSID_DEFeatureClassType, &CLSID_GPFeatureLayerType, &CLSID_DERasterDatasetType,
                                &CLSID_GPRasterLayerType}) {
      ComPtr<IGPDataType> t;
      if (HRESULT hr = create(*member, t); FAILED(hr)) return hr;
      if (HRESULT hr = input_type->AddDataType(t.get()); FAILED(hr)) return hr;
    }
    // One domain object serves both the input and the output feature class, so the same
    // restriction to points holds at both ends.
    ComPtr<IGPTypeDomain> points_only;
    if (HRESULT hr = create(CLSID_GPFeatureClassDomain, points_only); FAILED(hr)) return hr;
    points_only->AddType(1);  // point

    // Filled by index in any order and added to the list in one pass at the end, which makes the
    // array index the parameter's final position.
    ComPtr<IGPParameter> params[15];
    auto make = [&](int i, const std::u16string& name, const std::u16string& shown,
                    halvexGPParameterDirection direction, halvexGPParameterType kind, IUnknown* type) -> HRESULT {
      ComPtr<IGPDataType> t = ComPtr<IUnknown>(type).as<IGPDataType>();
      return helpers::GPParameter_Create(Bstr(name), Bstr(shown), direction, kind, t.get(), VARIANT_TRUE,
                                       params[i].put());
    };
    // Gives a null pointer when the parameter lacks the edit interface; callers test it and then
    // leave out the domain, default or category without failing.
    auto edit = [&](int i) { return params[i].as<IGPParameterEdit>(); };
    auto string_type = [&]() {
      ComPtr<IGPDataType> t;
      create(CLSID_GPStringType, t);
      return t;
    };
    auto coded_domain = [&]() {
      ComPtr<IGPCodedValueDomain> d;
      create(CLSID_GPCodedValueDomain, d);
      return d;
    };

    if (HRESULT hr = make(0, input_, strings::load_string(kInputShownId), halvexGPParameterDirectionInput,
                          halvexGPParameterTypeRequired, input_type.get());
        FAILED(hr))
      return hr;
    if (auto e = edit(0)) e->putref_Domain(points_only.as<IGPDomain>().get());

    ComPtr<IGPDataType> sql;
    if (HRESULT hr = create(CLSID_GPSQLExpressionType, sql); FAILED(hr)) return hr;
    if (HRESULT hr = make(1, selection_, strings::load_string(kSelectionShownId), halvexGPParameterDirectionInput,
                          halvexGPParameterTypeOptional, sql.get());
        FAILED(hr))
      return hr;
    // The expression filters rows of the input, so the parameter is declared dependent on the
    // input parameter.
    if (auto e = edit(1)) depend_on_input(e.get());

    if (HRESULT hr = make(2, linear_unit_, strings::load_string(kLinearUnitShownId), halvexGPParameterDirectionInput,
                          halvexGPParameterTypeRequired, string_type().get());
        FAILED(hr))
      return hr;
    {
      auto units = coded_domain();
      // The choice number, not the row, sets the order shown: Meters is row 6 but choice 5. Code
      // and display text are both the unit's name, so the text of the chosen value can be matched
      // against unit_names_ in validate_steps.
      for (int choice = 0; choice < 11; ++choice)
        for (int k = 0; k < kUnitCount; ++k)
          if (kUnits[k].choice == choice) units->AddCode(*Variant(Bstr(unit_names_[k])).get(), Bstr(unit_names_[k]));
      if (auto e = edit(2)) e->putref_Domain(units.as<IGPDomain>().get());
    }

    // Built by its own method because it needs an editing control and a composite domain, which
    // the shared helper does not set.
    if (HRESULT hr = make_altitude(params[3]); FAILED(hr)) return hr;

    ComPtr<IGPDataType> date_type;
    if (HRESULT hr = create(CLSID_GPDateType, date_type); FAILED(hr)) return hr;
    if (HRESULT hr = make(4, date_, date_, halvexGPParameterDirectionInput, halvexGPParameterTypeRequired,
                          date_type.get());
        FAILED(hr))
      return hr;
    {
      ComPtr<IGPValue> today;
      if (SUCCEEDED(create(CLSID_GPDate, today))) {
        // The default is today's UTC date. It is not a promise that the date is usable:
        // validate_steps still compares it with the year range of the model.
        today->SetAsText(Bstr(today_text()));
        if (auto e = edit(4)) e->putref_Value(today.get());
      }
    }

    ComPtr<IGPDataType> fc_type;
    if (HRESULT hr = create(CLSID_DEFeatureClassType, fc_type); FAILED(hr)) return hr;
    // Optional because a feature input can be edited in place: input_step takes an empty output,
    // or one equal to the input, as a request to write into the input itself.
    if (HRESULT hr = make(5, output_, strings::load_string(kOutputShownId), halvexGPParameterDirectionOutput,
                          halvexGPParameterTypeOptional, fc_type.get());
        FAILED(hr))
      return hr;
    if (auto e = edit(5)) e->putref_Domain(points_only.as<IGPDomain>().get());

    for (int k = 0; k < kFieldCount; ++k) {
      const OutputField& f = kOutputFields[k];
      if (HRESULT hr = make(f.index, field_parameters_[k], field_shown_[k], halvexGPParameterDirectionOutput,
                            halvexGPParameterTypeOptional, string_type().get());
          FAILED(hr))
        return hr;
      auto e = edit(f.index);
      if (!e) continue;
      // The domain starts empty. refresh_output_field_choices fills it with field names once an
      // input is chosen, and a new name typed by the user is added during validation.
      e->putref_Domain(coded_domain().as<IGPDomain>().get());
      // Declination (6) alone among the output fields declares a dependency on the input. From 8
      // on the fields are grouped under the extra category, so declination and annual drift (7)
      // stay with the main parameters.
      if (f.index == 6) depend_on_input(e.get());
      if (f.index >= 8) e->put_Category(Bstr(kAdditionalFields));
    }

    // Each of the 15 slots was filled above or the method returned early, so list position and
    // index agree.
    for (auto& p : params) list->Add(p.get());
    *ParamArray = list.detach();
    return S_OK;
  }

  // ------------------------------------------------------------ validation

  HRESULT Validate(IArray* paramvalues, VARIANT_BOOL updateValues, IGPEnvironmentManager* envMgr,
                   IGPMessages** messages) override {
    if (!messages) return E_POINTER;
    *messages = nullptr;
    ComPtr<IGPMessages> list;
    // Without a request to update values there is nothing for validate_steps to do: the caller
    // gets an empty message list and S_OK, and the members that Execute reads keep their earlier
    // values.
    if (updateValues == VARIANT_FALSE || !paramvalues) {
      if (HRESULT hr = create(CLSID_GPMessages, list); FAILED(hr)) return hr;
      *messages = list.detach();
      return S_OK;
    }
    ComPtr<IArray> info;
    HRESULT hr = get_ParameterInfo(info.put());
    if (FAILED(hr)) {
      // The caller still receives a list object, if one can be made, together with the failing
      // result.
      create(CLSID_GPMessages, list);
      *messages = list.detach();
      return hr;
    }
    if (!gp_utilities_) return E_FAIL;
    // The platform's own validation comes first, since it supplies the message list in which
    // validate_steps replaces entries by parameter position.
    hr = gp_utilities_->InternalValidate(info.get(), paramvalues, VARIANT_TRUE, VARIANT_TRUE, envMgr, list.put());
    if (FAILED(hr)) return hr;
    // The list is handed out whatever the result: S_FALSE means that a problem of the user's input
    // is described in it, a failing HRESULT that a platform call broke off the steps.
    hr = validate_steps(paramvalues, envMgr, list.get());
    *messages = list.detach();
    return hr;
  }

  // ------------------------------------------------------------ execution

  HRESULT Execute(IArray* paramvalues, ITrackCancel* trackcancel, IGPEnvironmentManager* envMgr,
                  IGPMessages* messages) override {
    // Without a message object there is nowhere to report, so this is the one refusal that leaves
    // no text.
    if (!messages) return E_POINTER;
    if (!paramvalues) return fail(messages, u"No parameter values were given.");
    // Field positions belong to the target of one run. Left over from an earlier run, an index
    // could direct a value into an unrelated field, because process_feature treats any index of 0
    // or more as wanted.
    for (Record& r : records_) r = Record{};

    // The host's overwrite setting is switched on for the run and restored
    // afterwards, whatever the run's outcome.
    ComPtr<IGeoProcessorSettings> settings = ComPtr<IGPEnvironmentManager>(envMgr).as<IGeoProcessorSettings>();
    // Remembered before the setting is changed. From here on the method must reach the restoring
    // call below, so later steps are chained through hr and do not return early.
    VARIANT_BOOL overwrite_before = VARIANT_FALSE;
    if (settings) settings->get_OverwriteOutput(&overwrite_before);
    CoInitialize(nullptr);
    ComPtr<IGeoProcessor> gp;
    HRESULT hr = create(CLSID_GeoProcessor, gp);
    if (SUCCEEDED(hr) && settings) hr = settings->put_OverwriteOutput(VARIANT_TRUE);
    // The geoprocessor made for this run has its own flag; input_step uses that object to run the
    // copy or conversion tool.
    if (SUCCEEDED(hr)) hr = gp->put_OverwriteOutput(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = run(paramvalues, trackcancel, envMgr, gp.get(), messages);
    if (settings) settings->put_OverwriteOutput(overwrite_before);
    return hr;
  }

 private:
  // The state of one output field during a run. add_fields sets both members for a field the user
  // named; an index of -1 marks a field that is not wanted, for which nothing is computed or
  // written.
  struct Record {
    std::u16string field;
    LONG index = -1;
  };

  void depend_on_input(IGPParameterEdit* e) const {
    ComPtr<IGPStringList> deps;
    // The dependency is recorded by parameter name. If the list cannot be made the parameter is
    // left without it, and building continues.
    if (SUCCEEDED(create(CLSID_GPStringList, deps))) {
      deps->Add(Bstr(input_));
      e->putref_Dependencies(deps.get());
    }
  }

  // The altitude: one number with a unit, or a double field of the input.
  HRESULT make_altitude(ComPtr<IGPParameter>& out) {
    // Sets through the edit interface what the helper would set, plus the control and domain. A
    // failure to make the control, the initial value or the domain leaves that part out; a failure
    // in the parameter or its type ends the method.
    ComPtr<IGPParameterEdit> e;
    if (HRESULT hr = create(CLSID_GPParameter, e); FAILED(hr)) return hr;
    ComPtr<IUID> control;
    if (SUCCEEDED(create(CLSID_UID, control))) {
      control->put_Value(*Variant(Bstr(u"{BEDF969C-20D2-4C41-96DA-32408CA72BF6}")).get());
      e->putref_ControlCLSID(control.get());
    }
    e->put_Name(Bstr(altitude_name_));
    e->put_DisplayName(Bstr(altitude_name_));
    e->put_Direction(halvexGPParameterDirectionInput);
    ComPtr<IGPCompositeDataType> type;
    if (HRESULT hr = create(CLSID_GPCompositeDataType, type); FAILED(hr)) return hr;
    // The order of the types matters: the domains below are added in the same order, null for the
    // linear unit and the double-field domain for the field.
    for (const CLSID* member : {&CLSID_GPLinearUnitType, &CLSID_FieldType}) {
      ComPtr<IGPDataType> t;
      if (HRESULT hr = create(*member, t); FAILED(hr)) return hr;
      type->AddDataType(t.get());
    }
    e->putref_DataType(type.as<IGPDataType>().get());
    e->put_ParameterType(halvexGPParameterTypeRequired);
    ComPtr<IGPValue> initial;
    if (SUCCEEDED(create(CLSID_GPDouble, initial))) e->putref_Value(initial.get());
    ComPtr<IGPCompositeDomain> domain;
    ComPtr<IGPTypeDomain> doubles;
    if (SUCCEEDED(create(CLSID_GPCompositeDomain, domain)) && SUCCEEDED(create(CLSID_GPFieldDomain, doubles))) {
      doubles->AddType(3);  // double fields
      domain->AddDomain(nullptr);
      domain->AddDomain(doubles.as<IGPDomain>().get());
      e->putref_Domain(domain.as<IGPDomain>().get());
    }
    depend_on_input(e.get());
    out = e.as<IGPParameter>();
    // The query for IGPParameter can give null, and this turns that into a failing result so that
    // no null parameter enters the list.
    return out ? S_OK : E_NOINTERFACE;
  }

  // A parameter of the values by name (null when none has it).
  static HRESULT find(IArray* values, const std::u16string& name, ComPtr<IGPParameter>& p) {
    return helpers::GPParameter_GetByName(values, Bstr(name), p.put());
  }
  static HRESULT value_of(IArray* values, const std::u16string& name, ComPtr<IGPValue>& v) {
    return helpers::GPValue_GetByName(values, Bstr(name), v.put());
  }
  // A missing parameter, or a failed query, counts as not altered, which makes validation skip its
  // check.
  static bool altered(IGPParameter* p) {
    VARIANT_BOOL a = VARIANT_FALSE;
    if (p) p->get_Altered(&a);
    return a != VARIANT_FALSE;
  }
  static ComPtr<IGPValue> parameter_value(IGPParameter* p) {
    ComPtr<IGPValue> v;
    if (p) p->get_Value(v.put());
    return v;
  }

  // Runs the checks in a fixed order and stops at the first error with S_FALSE; warnings do not
  // stop it. It also stores what Execute needs: altitude or altitude field, unit, date text,
  // output spatial reference, parallels and axes. The unit must be handled before the altitude,
  // whose conversion uses it.
  HRESULT validate_steps(IArray* values, IGPEnvironmentManager* env, IGPMessages* messages) {
    // Input: the output field choices follow a newly chosen input.
    ComPtr<IGPParameter> input;
    if (HRESULT hr = find(values, input_, input); FAILED(hr)) return hr;
    const std::u16string input_text = text_of(parameter_value(input.get()).get());
    if (input && altered(input.get())) {
      // Starts as true so that a failed query skips the refresh. The refresh empties the choice
      // lists, so it is done for an input not yet validated and not on each pass.
      VARIANT_BOOL validated = VARIANT_TRUE;
      input->get_HasBeenValidated(&validated);
      if (validated == VARIANT_FALSE) refresh_output_field_choices(values, messages);
    }

    // Output: a new feature class (or the input itself).
    ComPtr<IGPParameter> output;
    if (HRESULT hr = find(values, output_, output); FAILED(hr)) return hr;
    if (output && altered(output.get())) {
      ComPtr<IGPValue> v = parameter_value(output.get());
      VARIANT_BOOL exists = VARIANT_FALSE;
      if (gp_utilities_->Exists(v.get(), &exists) != S_OK) {
        replace(messages, 5, halvexGPMessageTypeError, kMessageErrorCode,
                u"Checking for Output value via GPUtils->Exists failed.");
        return S_FALSE;
      }
      // An existing output is accepted when its text equals the input's, since that means editing
      // the input in place. The comparison is of the exact text.
      if (exists != VARIANT_FALSE && text_of(v.get()) != input_text) {
        replace(messages, 5, halvexGPMessageTypeError, kMessageErrorCode,
                u"Output feature class must be a new feature class and not an existing one.");
        return S_FALSE;
      }
    }

    // Selection set.
    ComPtr<IGPParameter> selection;
    if (HRESULT hr = find(values, selection_, selection); FAILED(hr)) return hr;
    // Both outcomes are warnings and validation goes on: the filter is optional.
    if (selection && altered(selection.get())) {
      ComPtr<IGPValue> v = parameter_value(selection.get());
      if (!v)
        replace(messages, 1, halvexGPMessageTypeWarning, 0,
                u"Cannot get the Selection Set to filter the feature class");
      else if (text_of(v.get()).empty())
        replace(messages, 1, halvexGPMessageTypeWarning, 0,
                u"The Selection Set is empty. Cannot filter the feature class");
    }

    // Linear unit: the unit of the altitude.
    ComPtr<IGPParameter> unit;
    if (HRESULT hr = find(values, linear_unit_, unit); FAILED(hr)) return hr;
    if (unit && altered(unit.get())) {
      const std::u16string t = text_of(parameter_value(unit.get()).get());
      // A text that matches no unit leaves altitude_unit_ unchanged. It starts as
      // halvexUnknownUnits, which to_metres refuses, so a number cannot be converted before a
      // known unit has been chosen.
      for (int k = 0; k < kUnitCount; ++k)
        if (t == unit_names_[k]) altitude_unit_ = kUnits[k].code;
    }

    // Altitude: a number in the unit above, or a field of the input.
    ComPtr<IGPParameter> altitude;
    if (HRESULT hr = find(values, altitude_name_, altitude); FAILED(hr)) return hr;
    if (altitude && altered(altitude.get())) {
      ComPtr<IGPValue> v = parameter_value(altitude.get());
      // The kind of value is found by asking for its interface. Just the number is read here; the
      // unit comes from the Linear_Unit parameter through altitude_unit_. With 1000 and feet
      // chosen, altitude_ becomes 304.8.
      if (ComPtr<IGPLinearUnit> number = v.as<IGPLinearUnit>()) {
        double n = 0;
        if (HRESULT hr = number->get_Value(&n); FAILED(hr)) return hr;
        double metres = 0;
        if (const char16_t* problem = to_metres(n, metres)) {
          replace(messages, 3, halvexGPMessageTypeError, kMessageErrorCode, problem);
          return S_FALSE;
        }
        altitude_ = metres;
        altitude_from_field_ = false;
      } else if (is_empty(v.get())) {
        replace(messages, 3, halvexGPMessageTypeError, kMessageErrorCode, u"Z Field value for Altitude is empty.");
        return S_FALSE;
      } else if (!is_field(v.get())) {
        replace(messages, 3, halvexGPMessageTypeError, kMessageErrorCode, u"Z Field value for Altitude is null.");
        return S_FALSE;
      } else {
        // With a field there is no altitude to check yet. The field's name is kept, and
        // process_feature reads, converts and checks the value of each feature.
        altitude_from_field_ = true;
        altitude_field_ = text_of(v.get());
      }
    }

    // Date: checked on every validation.
    ComPtr<IGPParameter> date;
    if (HRESULT hr = find(values, date_, date); FAILED(hr)) return hr;
    {
      // No test for an altered value here, unlike the other parameters: the default date counts as
      // input too and can lie outside the model's range.
      ComPtr<IGPValue> v = parameter_value(date.get());
      ComPtr<IGPDate> d = v.as<IGPDate>();
      if (!v || is_empty(v.get()) || !d) {
        replace(messages, 4, halvexGPMessageTypeError, kMessageErrorCode, u"Date Parameter Ptr is NULL.");
        return S_FALSE;
      }
      DATE when = 0;
      if (FAILED(d->get_Value(&when))) {
        replace(messages, 4, halvexGPMessageTypeError, kMessageErrorCode, failure_text());
        return S_FALSE;
      }
      date_text_ = date_text(when);
      double first = 0, last = 0;
      // Anything but S_OK is refused, S_FALSE included, because the range is needed for the
      // comparison that follows.
      if (!wmm_ || wmm_->GetYearRange(&first, &last) != S_OK) {
        replace(messages, 4, halvexGPMessageTypeError, kMessageErrorCode, u"WMMUtility->GetYearRange failed.");
        return S_FALSE;
      }
      double year = 0;
      CDRAVUtils::GetDecimalDate(Bstr(date_text_), &year);
      // Both ends are included, and the negated form also refuses NaN. With a range of 2005 to
      // 2010, 2009.5 passes and 2011.0 is refused.
      if (!(year >= first && year <= last)) {
        // The text is the tool's own; the range itself comes from the model file.
        replace(messages, 4, halvexGPMessageTypeError, kMessageErrorCode,
                u"Invalid Date Parameter: value must be between Jan 1, 2005 and Dec 31, 2009");
        return S_FALSE;
      }
    }

    // Output fields: an existing field of the input may be overwritten; a
    // new name joins the parameter's choices.
    // In parameter order: declination, annual drift, inclination, ...
    for (int index = 6; index <= 13; ++index)
      for (int k = 0; k < kFieldCount; ++k)
        if (kOutputFields[k].index == index)
          if (HRESULT hr = check_output_field_choice(values, field_parameters_[k], index, messages); FAILED(hr))
            return hr;
    ComPtr<IGPParameter> grid;
    if (HRESULT hr = find(values, field_parameters_[kGridVariation], grid); FAILED(hr)) return hr;
    const std::u16string grid_text = text_of(parameter_value(grid.get()).get());
    // Grid variation counts as wanted only with a changed and nonempty field name. The flag
    // decides whether a Lambert system is required below; the other elements need no projection.
    const bool grid_wanted = grid && altered(grid.get()) && !grid_text.empty();
    if (grid_wanted) {
      ComPtr<IGPCodedValueDomain> d = domain_of(grid.get());
      if (d && has_code(d.get(), grid_text))
        replace(messages, 14, halvexGPMessageTypeWarning, 0,
                u"Existing values for grid variation field may be overwritten.");
      else if (d)
        d->AddCode(*Variant(Bstr(grid_text)).get(), Bstr(grid_text));
    }

    // The output spatial reference (for grid variation: a Lambert conformal
    // conic projection).
    std::u16string problem;
    const HRESULT found = find_output_spatial_reference(values, env, grid_wanted, problem);
    // S_OK means a usable system was stored or none is needed. S_FALSE brings a text in problem,
    // while a failing HRESULT is passed to the caller without a text.
    if (found != S_OK) {
      if (FAILED(found)) return found;  // a failing platform call
      if (grid_wanted) {
        replace(messages, 14, halvexGPMessageTypeError, kMessageErrorCode, problem);
      } else {
        messages->AddError(kMessageErrorCode, Bstr(problem));
      }
      return S_FALSE;
    }
    messages->AddMessage(Bstr(u"  End Validating..."));
    return S_OK;
  }

  static bool is_field(IGPValue* v) {
    ComPtr<IGPDatasetValue> d = ComPtr<IGPValue>(v).as<IGPDatasetValue>();
    halvexGPDatasetKind kind{};
    return d && SUCCEEDED(d->get_Kind(&kind)) && kind == halvexGPDatasetField;
  }

  // Converts a number in the altitude unit to metres; the message of the
  // problem, or null.
  const char16_t* to_metres(double n, double& metres) const {
    // A temporary linear unit object does the conversion. The checks run in order and the first
    // problem's text is returned; metres may be relied on only when the result is null.
    ComPtr<IGPLinearUnit> lu;
    if (FAILED(create(CLSID_GPLinearUnit, lu)) || !lu) return u"GPLinearUnit is NULL when instantiated";
    if (lu->put_Value(n) != S_OK) return u"Cannot set double value for GPLinearUnit";
    if (lu->put_Units(altitude_unit_) != S_OK) return u"Cannot set halvexLinearUnits for GPLinearUnit";
    if (altitude_unit_ == halvexUnknownUnits) return u"Altitude Units cannot be unknown. Must specify units.";
    if (lu->ConvertValue(halvexMeters, &metres) != S_OK)
      return u"Invalid Altitude Parameter:Cannot convert value into meters";
    // The limits apply after conversion and are inclusive: 1000 feet gives 304.8 and passes, 1001
    // kilometres gives 1001000 and is refused. NaN fails the comparison and is refused as well.
    if (!(metres >= 0.0 && metres <= 1000000.0))
      return u"Invalid Altitude Parameter: value must be between 0.0 and 1,000,000.0 meters";
    return nullptr;
  }

  // Null when the parameter is missing, has no domain or has one of another kind; callers check
  // before use.
  static ComPtr<IGPCodedValueDomain> domain_of(IGPParameter* p) {
    ComPtr<IGPDomain> d;
    if (p) p->get_Domain(d.put());
    return d.as<IGPCodedValueDomain>();
  }
  // Compares exactly, including case, and skips codes that are not strings. A failed count leaves
  // n at 0 and gives false.
  static bool has_code(IGPCodedValueDomain* d, const std::u16string& text) {
    LONG n = 0;
    d->get_CodeCount(&n);
    for (LONG i = 0; i < n; ++i) {
      Variant v;
      d->get_Value(i, v.put());
      if (v.vt() == VT_BSTR && orvane::com::bstr_view(v->bstrVal) == text) return true;
    }
    return false;
  }

  void refresh_output_field_choices(IArray* values, IGPMessages* messages) {
    ComPtr<IGPValue> input;
    value_of(values, input_, input);
    ComPtr<IFeatureClass> fc;
    ComPtr<IFields> fields;
    if (!input || FAILED(gp_utilities_->DecodeFeatureClass(input.get(), fc.put(), nullptr)) || !fc ||
        FAILED(fc->get_Fields(fields.put()))) {
      messages->AddError(kMessageErrorCode, Bstr(failure_text()));
      return;
    }
    // The domains are emptied and collected first, so the fields of the input are walked once and
    // each name is added to every collected list.
    std::vector<ComPtr<IGPCodedValueDomain>> domains;
    for (const std::u16string& name : field_parameters_) {
      ComPtr<IGPParameter> p;
      find(values, name, p);
      if (auto d = domain_of(p.get())) {
        d->Empty();
        domains.push_back(d);
      }
    }
    LONG count = 0;
    fields->get_FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IField> field;
      fields->get_Field(i, field.put());
      halvexFieldType type{};
      if (!field || FAILED(field->get_Type(&type))) continue;
      // The tool writes doubles, so just floating-point fields are offered as existing targets.
      if (type != halvexFieldTypeDouble && type != halvexFieldTypeSingle) continue;
      Bstr name;
      field->get_Name(name.put());
      for (auto& d : domains) d->AddCode(*Variant(name).get(), name.get());
    }
  }

  // Handles the parameters at 6 to 13. An unaltered or empty one means the field is not wanted and
  // passes. A name already among the choices gets a warning, since the run would write over it;
  // another name joins the choices.
  HRESULT check_output_field_choice(IArray* values, const std::u16string& name, LONG index, IGPMessages* messages) {
    ComPtr<IGPParameter> p;
    if (HRESULT hr = find(values, name, p); FAILED(hr)) return hr;
    if (!p || !altered(p.get())) return S_OK;
    const std::u16string t = text_of(parameter_value(p.get()).get());
    if (t.empty()) return S_OK;
    ComPtr<IGPCodedValueDomain> d = domain_of(p.get());
    if (d && has_code(d.get(), t))
      replace(messages, index, halvexGPMessageTypeWarning, 0,
              u"Existing values for " + name + u" may be overwritten.");
    else if (d)
      d->AddCode(*Variant(Bstr(t)).get(), Bstr(t));
    return S_OK;
  }

  HRESULT find_output_spatial_reference(IArray* values, IGPEnvironmentManager* env, bool grid_wanted,
                                        std::u16string& problem) {
    // There is no map view in this host, so the focus map's system is never
    // a candidate.
    for (const char16_t* name : {u"cartographicCoordinateSystem", u"outputCoordinateSystem"}) {
      // Candidates are tried in order of precedence: cartographic system, output system, then the
      // system of the input. Without grid variation the first one present is taken; with it, one
      // that is not Lambert is passed over and the next is tried.
      ComPtr<ISpatialReference> sr;
      if (HRESULT hr = environment_spatial_reference(name, env, sr); FAILED(hr)) return hr;
      if (accept_output_spatial_reference(sr.get(), grid_wanted)) return S_OK;
    }
    ComPtr<ISpatialReference> sr;
    if (HRESULT hr = input_spatial_reference(values, sr); FAILED(hr)) return hr;
    if (accept_output_spatial_reference(sr.get(), grid_wanted)) return S_OK;
    // Only grid variation depends on a projection, so having no system at all is no problem for
    // the other elements.
    if (!grid_wanted) return S_OK;
    problem = u"Can't get the spatial reference from environment settings or input feature class...";
    return S_FALSE;
  }

  static HRESULT environment_spatial_reference(const char16_t* name, IGPEnvironmentManager* env,
                                               ComPtr<ISpatialReference>& sr) {
    // S_FALSE here means that this setting offers no system and the search goes on; a failing
    // HRESULT ends the search.
    if (!env) return S_FALSE;
    ComPtr<IGPEnvironment> e;
    if (HRESULT hr = env->FindEnvironment(Bstr(name), e.put()); FAILED(hr)) return hr;
    if (!e) return S_FALSE;
    ComPtr<IGPValue> v;
    if (HRESULT hr = e->get_Value(v.put()); FAILED(hr)) return hr;
    ComPtr<IGPCoordinateSystem> cs = v.as<IGPCoordinateSystem>();
    if (!cs) return S_FALSE;
    cs->get_SpatialReference(sr.put());
    return sr ? S_OK : S_FALSE;
  }

  HRESULT input_spatial_reference(IArray* values, ComPtr<ISpatialReference>& sr) {
    ComPtr<IGPValue> input;
    value_of(values, input_, input);
    if (!input || is_empty(input.get())) return S_FALSE;
    ComPtr<IUnknown> dataset;
    // Opens the dataset whatever its kind and asks for IGeoDataset, so the lookup is not tied to
    // feature classes.
    if (HRESULT hr = gp_utilities_->OpenDataset(input.get(), dataset.put()); FAILED(hr)) return hr;
    ComPtr<IGeoDataset> geo = dataset.as<IGeoDataset>();
    if (!geo) return S_FALSE;
    geo->get_SpatialReference(sr.put());
    return sr ? S_OK : S_FALSE;
  }

  bool accept_output_spatial_reference(ISpatialReference* candidate, bool grid_wanted) {
    if (!candidate) return false;
    // Stored before the Lambert test, so the member holds the last system offered, even if that
    // one is then refused. process_feature uses it for warnings; the grid variation works from the
    // parallels and axes read below.
    output_sr_ = candidate;
    if (!grid_wanted) return true;
    ComPtr<IProjectedCoordinateSystem> pcs = ComPtr<ISpatialReference>(candidate).as<IProjectedCoordinateSystem>();
    if (!pcs || !is_lambert(pcs.get())) return false;
    // These values are passed to ProcessMagneticElements for each point, where the grid variation
    // needs them.
    pcs->get_StandardParallel1(&parallel1_);
    pcs->get_StandardParallel2(&parallel2_);
    ComPtr<IGeographicCoordinateSystem> gcs;
    ComPtr<IDatum> datum;
    ComPtr<ISpheroid> spheroid;
    // The axes are reached step by step from the projected system over its geographic system and
    // datum to the spheroid; each pointer is tested before the next step uses it.
    if (SUCCEEDED(pcs->get_GeographicCoordinateSystem(gcs.put())) && gcs && SUCCEEDED(gcs->get_Datum(datum.put())) &&
        datum && SUCCEEDED(datum->get_Spheroid(spheroid.put())) && spheroid) {
      spheroid->get_SemiMajorAxis(&semi_major_);
      spheroid->get_SemiMinorAxis(&semi_minor_);
    }
    return true;
  }

  static bool is_lambert(IProjectedCoordinateSystem* pcs) {
    Bstr name;
    if (!pcs || FAILED(pcs->get_Name(name.put()))) return false;
    // The projection is recognised by the system's name: it must contain "Lambert" with this
    // capitalisation.
    return name.view().find(u"Lambert") != std::u16string_view::npos;
  }

  // ------------------------------------------------------------ the run

  // Ends a failed run: its error, and a failing result for the host.
  static HRESULT fail(IGPMessages* messages, std::u16string_view text, HRESULT hr = E_FAIL) {
    messages->AddError(kMessageErrorCode, Bstr(text));
    return hr;
  }

  // Carries out the phases in order: check the values, obtain the target feature class, add
  // missing fields, then update the features inside one edit operation. Fields and copied features
  // are made before that operation starts, so aborting it does not concern them.
  HRESULT run(IArray* values, ITrackCancel* tracker, IGPEnvironmentManager* env, IGeoProcessor* gp,
              IGPMessages* messages) {
    ComPtr<IArray> info;
    if (HRESULT hr = get_ParameterInfo(info.put()); FAILED(hr)) return hr;
    if (!gp_utilities_ || !wmm_)
      return fail(messages, u"WMMUtilityPtr is null. Can't calculate fields values. Terminating...");
    ComPtr<IGPMessages> check;
    // This is the platform's check alone, and it does not update values. validate_steps is not run
    // again, so altitude, unit, date and spatial reference are those the last Validate left in
    // this same object; Execute relies on that call.
    if (HRESULT hr = gp_utilities_->InternalValidate(info.get(), values, VARIANT_FALSE, VARIANT_TRUE, env, check.put());
        FAILED(hr))
      return hr;
    if (check) {
      LONG n = 0;
      check->get_Count(&n);
      if (n > 0) {
        if (HRESULT hr = messages->AddMessages(check.get()); FAILED(hr)) return hr;
        halvexGPMessageSeverity worst{};
        check->get_MaxSeverity(&worst);
        // Warnings are passed on to the host and the run continues; errors and anything more
        // severe end it here.
        if (worst >= halvexGPMessageSeverityError)
          return fail(messages, u"halvexGPMessageSeverityError or halvexGPMessageSeverityAbort...");
      }
    }
    messages->AddMessage(Bstr(u"  Executing..."));
    messages->AddMessage(Bstr(u""));
    messages->AddMessage(Bstr(u"1. Get input/output feature class"));

    ComPtr<IFeatureClass> target;
    if (FAILED(input_step(values, gp, tracker, messages, target)))
      return fail(messages, u" Failed to Add fields to output feature class");
    messages->AddMessage(Bstr(u"2. Add fields to output feature class"));
    if (FAILED(add_fields(values, target.get(), messages)))
      return fail(messages, u" Failed to Add fields to output feature class");
    messages->AddMessage(Bstr(u"3. Calculate WMM"));

    // One edit operation for every update of the run.
    ComPtr<IDataset> dataset = target.as<IDataset>();
    if (!dataset) return fail(messages, u"Cannot edit feature class.Dataset not accessible from feature class");
    ComPtr<IWorkspace> workspace;
    dataset->get_Workspace(workspace.put());
    if (FAILED(gp_utilities_->BeginFeatureClassEdit(target.get())))
      return fail(messages, u"Cannot edit feature class. WorkspaceEdit not able to start editing");
    ComPtr<IWorkspaceEdit> edit = workspace.as<IWorkspaceEdit>();
    // abandon needs the edit interface, so this exit has to end the feature class edit itself.
    if (!edit) {
      gp_utilities_->EndFeatureClassEdit(VARIANT_TRUE);
      return fail(messages, u"Cannot edit feature class. WorkspaceEdit not able to start editing");
    }
    VARIANT_BOOL editing = VARIANT_FALSE;
    // Asks whether beginning the feature class edit already opened a session, so that a second one
    // is not started on top of it.
    edit->IsBeingEdited(&editing);
    if (!editing)
      if (HRESULT hr = edit->StartEditing(VARIANT_FALSE); FAILED(hr)) return abandon(edit.get(), messages, hr);
    if (FAILED(gp_utilities_->StartEditOperation(edit.get())))
      return abandon(edit.get(), messages, E_FAIL,
                     u"Cannot edit feature class. Can't start edit operation with workspace edit");

    // From here a failure must go through AbortEditOperation and abandon. A plain return would
    // leave the operation and the session open.
    const HRESULT hr = update_features(values, target.get(), tracker, messages);
    if (FAILED(hr)) {
      edit->AbortEditOperation();
      return abandon(edit.get(), messages, hr);
    }
    // The order mirrors the start: the edit operation is closed first, then the feature class
    // edit, and last a session that is still open is stopped with its edits saved.
    if (HRESULT h = gp_utilities_->StopEditOperation(edit.get(), Bstr(u"WMM Calculator")); FAILED(h))
      return abandon(edit.get(), messages, h);
    if (HRESULT h = gp_utilities_->EndFeatureClassEdit(VARIANT_FALSE); FAILED(h)) return h;
    edit->IsBeingEdited(&editing);
    if (editing)
      if (HRESULT h = edit->StopEditing(VARIANT_TRUE); FAILED(h)) return h;
    messages->AddMessage(Bstr(u"  Finished."));
    return S_OK;
  }

  // A failed run drops its edits: nothing of a half-done walk is saved. A
  // failure that left no error message of its own gets one with its
  // description, so the host always learns why.
  HRESULT abandon(IWorkspaceEdit* edit, IGPMessages* messages, HRESULT hr, std::u16string_view text = {}) {
    // Read before anything is added, so it tells whether the failed step already reported an
    // error. If it did and no text was given, no second one is added.
    halvexGPMessageSeverity worst{};
    messages->get_MaxSeverity(&worst);
    if (!text.empty())
      messages->AddError(kMessageErrorCode, Bstr(text));
    else if (worst < halvexGPMessageSeverityError)
      messages->AddError(kMessageErrorCode, Bstr(failure_text()));
    gp_utilities_->EndFeatureClassEdit(VARIANT_TRUE);
    VARIANT_BOOL editing = VARIANT_FALSE;
    edit->IsBeingEdited(&editing);
    if (editing) edit->StopEditing(VARIANT_FALSE);
    // Callers reach this method only with a failed run, so a result that is not a failure code is
    // turned into E_FAIL.
    return FAILED(hr) ? hr : E_FAIL;
  }

  HRESULT input_step(IArray* values, IGeoProcessor* gp, ITrackCancel* tracker, IGPMessages* messages,
                     ComPtr<IFeatureClass>& target) {
    ComPtr<IGPValue> input, output;
    if (HRESULT hr = value_of(values, input_, input); FAILED(hr)) return hr;
    if (HRESULT hr = value_of(values, output_, output); FAILED(hr)) return hr;
    const std::u16string in_path = text_of(input.get()), out_path = text_of(output.get());
    // A raster has no features to edit, so it goes through the conversion even if the output text
    // is empty or equals the input.
    const bool raster = is_raster(input.get());
    if ((out_path == in_path || out_path.empty() || is_empty(output.get())) && !raster) {
      if (open_feature_class(input.get(), target) != S_OK) {
        messages->AddError(kMessageErrorCode, Bstr(u"GetFormatInputFCName failed in Execute()..."));
        return E_FAIL;
      }
      return S_OK;
    }
    ComPtr<IVariantArray> args;
    // The order of the arguments is the order the called tool takes its parameters in: source
    // first, then destination.
    if (HRESULT hr = create(CLSID_VarArray, args); FAILED(hr)) return hr;
    args->Add(*Variant(Bstr(in_path)).get());
    args->Add(*Variant(Bstr(out_path)).get());
    const std::u16string tool =
        raster ? std::u16string(u"RasterToPoint_conversion") : strings::load_string(kCopyFeaturesToolId);
    if (raster) messages->AddMessage(Bstr(u"Executing the RasterToPoint Conversion tool in VornToolBox..."));
    ComPtr<IGeoProcessorResult> result;
    if (gp->Execute(Bstr(tool), args.get(), tracker, result.put()) != S_OK) {
      // The inner tool's own messages are passed on before the summarising error, so the host sees
      // the cause ahead of the result.
      ComPtr<IGPMessages> tool_messages;
      if (result && SUCCEEDED(result->get_Messages(tool_messages.put())) && tool_messages)
        messages->AddMessages(tool_messages.get());
      messages->AddError(kMessageErrorCode, Bstr(raster ? u"GeoProcessor: RasterToPoint_conversion failed."
                                                        : u"GeoProcessor: Copy Feature failed."));
      return E_FAIL;
    }
    return open_feature_class(output.get(), target);
  }

  // Both raster kinds go through the conversion to points.
  static bool is_raster(IGPValue* v) {
    ComPtr<IGPDatasetValue> d = ComPtr<IGPValue>(v).as<IGPDatasetValue>();
    halvexGPDatasetKind kind{};
    return d && SUCCEEDED(d->get_Kind(&kind)) &&
           (kind == halvexGPDatasetRasterDataset || kind == halvexGPDatasetRasterLayer);
  }

  HRESULT open_feature_class(IGPValue* v, ComPtr<IFeatureClass>& fc) {
    // Rasters are refused before decoding; they have to be converted to points first.
    if (is_raster(v)) return E_INVALIDARG;
    return gp_utilities_->DecodeFeatureClass(v, fc.put(), nullptr);
  }

  // Turns the field names the user gave into positions in the target. An existing field is reused
  // whatever its type, and a missing one is created as a double. Must run after input_step has
  // found the target and before update_features, which writes by these positions.
  HRESULT add_fields(IArray* values, IFeatureClass* fc, IGPMessages* messages) {
    if (!fc) {
      messages->AddError(kMessageErrorCode, Bstr(u"FeatureClass is null in AddField()..."));
      return E_FAIL;
    }
    ComPtr<IFields> fields;
    if (HRESULT hr = fc->get_Fields(fields.put()); FAILED(hr)) return hr;
    for (int k = 0; k < kFieldCount; ++k) {
      ComPtr<IGPValue> v;
      value_of(values, field_parameters_[k], v);
      const std::u16string name = text_of(v.get());
      // Skipping leaves the index at -1, which process_feature reads as not wanted.
      if (name.empty()) continue;
      records_[k].field = name;
      LONG index = -1;
      fields->FindField(Bstr(name), &index);
      if (index >= 0) {
        records_[k].index = index;
        continue;
      }
      ComPtr<IFieldEdit> field;
      if (FAILED(create(CLSID_Field, field)) || !field) {
        messages->AddError(kMessageErrorCode, Bstr(u"Can't get FieldsEdit to add new field in AddField()..."));
        return E_FAIL;
      }
      if (HRESULT hr = field->put_Type(halvexFieldTypeDouble); FAILED(hr)) return hr;
      if (HRESULT hr = field->put_Name(Bstr(name)); FAILED(hr)) return hr;
      if (HRESULT hr = fc->AddField(field.as<IField>().get()); FAILED(hr)) return hr;
      // The position of a new field is asked of the class after adding it and is not worked out
      // from the old field count.
      fc->FindField(Bstr(name), &records_[k].index);
    }
    return S_OK;
  }

  // Each piece of the sentence is a separate message, with an empty one before and after. For a
  // numeric altitude it appears once per run; for an altitude field, once for each feature whose
  // altitude was accepted.
  void fixed_altitude_messages(IGPMessages* messages) const {
    for (const std::u16string& t :
         {std::u16string(), std::u16string(u"World Magnetic Model parameters defined for "), date_text_,
          std::u16string(u" at altitude of "), number_text(altitude_), std::u16string(u" meters."),
          std::u16string(u" Calculating WMM values..."), std::u16string()})
      messages->AddMessage(Bstr(t));
  }

  HRESULT update_features(IArray* values, IFeatureClass* target, ITrackCancel* tracker, IGPMessages* messages) {
    ComPtr<IGeoDataset> geo = ComPtr<IFeatureClass>(target).as<IGeoDataset>();
    if (!geo) return fail(messages, u"Can't get the GeoDataset from feature class to get the spatial reference.");
    ComPtr<ISpatialReference> target_sr;
    if (HRESULT hr = geo->get_SpatialReference(target_sr.put()); FAILED(hr)) return hr;
    ComPtr<ISpatialReferenceFactory> factory;
    if (HRESULT hr = create(CLSID_SpatialReferenceEnvironment, factory); FAILED(hr)) return hr;
    ComPtr<IGeographicCoordinateSystem> wgs84;
    // 4326 is the well-known code of geographic WGS 84, in which the points are handed to the
    // model.
    if (HRESULT hr = factory->CreateGeographicCoordinateSystem(4326, wgs84.put()); FAILED(hr)) return hr;
    // Decided once for the whole class to spare a projection per point. If the systems cannot be
    // compared the flag stays false and the points are projected.
    bool in_wgs84 = false;
    if (auto a = target_sr.as<IClone>(); a && wgs84) {
      VARIANT_BOOL equal = VARIANT_FALSE;
      a->IsEqual(wgs84.as<IClone>().get(), &equal);
      in_wgs84 = equal != VARIANT_FALSE;
    }

    double year = 0;
    // One date holds for the whole run, so the decimal year is worked out once, before any feature
    // is touched.
    if (HRESULT hr = CDRAVUtils::GetDecimalDate(Bstr(date_text_), &year); FAILED(hr)) return hr;
    if (!altitude_from_field_) fixed_altitude_messages(messages);

    auto go_on = [&]() {
      // Starts as true so that a run without a tracker is never taken for a cancelled one.
      VARIANT_BOOL c = VARIANT_TRUE;
      if (tracker) tracker->Continue(&c);
      return c != VARIANT_FALSE;
    };
    bool proceed = go_on();

    ComPtr<IQueryFilter> filter;
    if (HRESULT hr = create(CLSID_QueryFilter, filter); FAILED(hr)) return hr;
    {
      ComPtr<IGPParameter> selection;
      if (HRESULT hr = find(values, selection_, selection); FAILED(hr)) return hr;
      // The selection's text becomes the where clause. If the filter does not accept it, a warning
      // is added and the run goes on.
      ComPtr<IGPValue> v = parameter_value(selection.get());
      if (FAILED(filter->put_WhereClause(Bstr(text_of(v.get())))))
        messages->AddWarning(Bstr(u"Selection Set cannot be set for the Query Filter"));
    }
    ComPtr<IFeatureCursor> cursor;
    if (target->Update(filter.get(), VARIANT_FALSE, cursor.put()) != S_OK || !cursor)
      return fail(messages, u"Cannot edit feature class. Can't get the update feaure cursor.");
    ComPtr<IFeature> feature;
    const HRESULT first = cursor->NextFeature(feature.put());
    // Reaching the end is not a failure: a selection that matches nothing leaves feature null, the
    // loop is skipped and the run ends normally.
    if (FAILED(first))
      return fail(messages, u"Cannot edit feature class. Can't get the next feature with the update feature cursor.");
    LONG altitude_index = -1;
    // Looked up once for the walk. With a fixed altitude the result does not matter, because
    // process_feature tests altitude_from_field_ first.
    if (HRESULT hr = cursor->FindField(Bstr(altitude_field_), &altitude_index); FAILED(hr)) return hr;

    // A cancel ends the loop and still returns S_OK, so run closes the operation normally and
    // keeps the features updated so far. Only a failure makes it drop them.
    while (feature && proceed) {
      if (HRESULT hr = process_feature(feature.get(), cursor.get(), altitude_index, target_sr.get(), wgs84.get(),
                                       in_wgs84, year, messages);
          FAILED(hr))
        return hr;
      if (HRESULT hr = cursor->NextFeature(feature.put()); FAILED(hr)) return hr;
      proceed = go_on();
    }
    return S_OK;
  }

  HRESULT process_feature(IFeature* feature, IFeatureCursor* cursor, LONG altitude_index, ISpatialReference* target_sr,
                          IGeographicCoordinateSystem* wgs84, bool in_wgs84, double year, IGPMessages* messages) {
    // An unusable altitude in one feature fails the whole run, whereas an invalid shape or a point
    // the model refuses costs just that feature and adds warnings.
    if (altitude_from_field_ && altitude_index >= 0) {
      Variant z;
      feature->get_Value(altitude_index, z.put());
      if (altitude_unit_ == halvexUnknownUnits)
        return fail(messages, u"Altitude Units cannot be unknown. Must specify units.");
      if (z.vt() == VT_NULL || z.vt() == VT_EMPTY) return fail(messages, u"Altitude Z Value not found in FeatureClass");
      Variant number;
      // Lets a field that does not hold a double still serve if its value converts to one; a text
      // such as "abc" does not and ends the run.
      if (FAILED(VariantChangeType(number.get(), z.get(), 0, VT_R8)))
        return fail(messages, u"Invalid Altitude Parameter: value must be between 0.0 and 1,000,000.0 meters");
      double metres = 0;
      if (const char16_t* problem = to_metres(number->dblVal, metres)) return fail(messages, problem);
      // Overwrites the member for this feature, so the call of the model below reads the altitude
      // from one place for both sources.
      altitude_ = metres;
      fixed_altitude_messages(messages);
    }

    ComPtr<IGeometry> shape;
    // A copy is taken because the point is projected below; the feature's own shape must keep its
    // coordinates when UpdateFeature stores the row.
    if (HRESULT hr = feature->get_ShapeCopy(shape.put()); FAILED(hr)) return hr;
    LONG oid = -1;
    if (HRESULT hr = feature->get_OID(&oid); FAILED(hr)) return hr;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (shape) shape->get_IsEmpty(&empty);
    ComPtr<IPoint> point = shape.as<IPoint>();
    if (!shape || empty != VARIANT_FALSE || !point) {
      messages->AddWarning(Bstr(u"   Feature OID: "));
      messages->AddWarning(Bstr(std::to_string(oid)));
      messages->AddWarning(Bstr(u" Warning: Invalid Geometry"));
      return S_OK;
    }
    if (!in_wgs84) {
      point->putref_SpatialReference(target_sr);
      if (point->Project(wgs84) != S_OK) messages->AddWarning(Bstr(u"Unable to project to WGS1984"));
    }
    // The coordinates come as x then y, so longitude is first here, while ProcessMagneticElements
    // takes latitude first.
    double lon = 0, lat = 0;
    point->QueryCoords(&lon, &lat);
    if (output_sr_) projection_warnings(shape.get(), target_sr, messages);

    // The elements of the wanted fields.
    double slot[kFieldCount] = {};
    // Gives the address for a wanted element and null for one without a field. If only declination
    // was named, want(kDeclination) returns &slot[1] and the other calls return null.
    auto want = [&](Kind k) -> double* {
      for (int r = 0; r < kFieldCount; ++r)
        if (kOutputFields[r].kind == k && records_[r].index >= 0) return &slot[r];
      return nullptr;
    };
    Bstr message;
    VARIANT_BOOL refused = VARIANT_FALSE;
    const HRESULT hr = wmm_->ProcessMagneticElements(
        lat, lon, year, altitude_, &parallel1_, &parallel2_, &semi_major_, &semi_minor_, want(kNorth), want(kEast),
        want(kVertical), want(kHorizontal), want(kTotal), want(kInclination), want(kDeclination),
        want(kGridVariation), want(kAnnualDrift), message.put(), &refused);
    // S_FALSE counts as a refusal too. The feature is skipped with warnings and the walk
    // continues.
    if (hr != S_OK) {
      // A refused point keeps its fields as they were: no value was computed.
      refusal_warnings(oid, lat, lon, message, messages);
      return S_OK;
    }
    for (int r = 0; r < kFieldCount; ++r) {
      if (records_[r].index < 0) continue;
      // A value that cannot be stored costs a warning for that field; the others are still written
      // and the row is updated.
      if (FAILED(feature->put_Value(records_[r].index, *Variant(slot[r]).get())))
        messages->AddWarning(Bstr(u"ipFeature->put_Value failed for " + records_[r].field));
    }
    // The values reach the table only through this call, and a failure here ends the run.
    return cursor->UpdateFeature(feature);
  }

  void projection_warnings(IGeometry* shape, ISpatialReference* target_sr, IGPMessages* messages) {
    Bstr name;
    output_sr_->get_Name(name.put());
    ComPtr<IClone> copy;
    // Works on a clone so that this trial projection does not move the shape the caller holds.
    if (auto c = ComPtr<IGeometry>(shape).as<IClone>()) c->Clone(copy.put());
    ComPtr<IPoint> p = copy.as<IPoint>();
    if (!p) return;
    p->putref_SpatialReference(target_sr);
    if (p->Project(output_sr_.get()) != S_OK) {
      messages->AddWarning(Bstr(u"Unable to Project to Coordinate System:"));
      messages->AddWarning(name.get());
    }
    double x = 0;
    // The coordinate is read just to see whether it can be had; its value is not used.
    if (p->get_X(&x) != S_OK) {
      messages->AddWarning(Bstr(u"Unable to to get the projected Longitude:"));
      messages->AddWarning(name.get());
    }
  }

  static void refusal_warnings(LONG oid, double lat, double lon, const Bstr& text, IGPMessages* messages) {
    char buf[128];
    messages->AddWarning(Bstr(u"WMMUtility->ProcessMagneticElements failed: " + text.str()));
    std::snprintf(buf, sizeof buf, "Feature OID: %d", static_cast<int>(oid));
    messages->AddWarning(Bstr(buf));
    // Up to 16 significant digits are printed, so the refused point can be found again almost
    // exactly; 45.5 still appears as "45.5".
    std::snprintf(buf, sizeof buf, "Longitude: %.16G", lon);
    messages->AddWarning(Bstr(buf));
    std::snprintf(buf, sizeof buf, "Latitude: %.16G", lat);
    messages->AddWarning(Bstr(buf));
  }

  // Texts read by id when the tool is made.
  const std::u16string tool_name_ = strings::load_string(kToolNameId);
  const std::u16string display_name_ = strings::load_string(kDisplayNameId);
  const std::u16string category_ = strings::load_string(kCategoryId);
  const std::u16string description_ = strings::load_string(kDescriptionId);
  const std::u16string metadata_file_ = strings::load_string(kMetadataFileId);
  const std::u16string input_ = strings::load_string(kInputId);
  const std::u16string selection_ = strings::load_string(kSelectionId);
  const std::u16string linear_unit_ = strings::load_string(kLinearUnitId);
  const std::u16string altitude_name_ = strings::load_string(kAltitudeId);
  const std::u16string date_ = strings::load_string(kDateId);
  const std::u16string output_ = strings::load_string(kOutputId);
  std::u16string unit_names_[kUnitCount];
  std::u16string field_parameters_[kFieldCount], field_shown_[kFieldCount];

  // Both pointers are set in FinalConstruct and stay null if the geoprocessing utilities were not
  // available.
  ComPtr<IGPUtilities> gp_utilities_;
  ComPtr<IWMMUtility> wmm_;
  ComPtr<IUnknown> factory_;
  Record records_[kFieldCount];
  // From here to the end are results of validate_steps that a later Execute on the same object
  // reads. They are not reset between runs; altitude_ is also rewritten for each feature when it
  // comes from a field.
  std::u16string altitude_field_;
  halvexUnits altitude_unit_ = halvexUnknownUnits;
  bool altitude_from_field_ = false;
  // -1 lies outside the 0 to 1,000,000 metres that to_metres accepts, so it cannot be mistaken for
  // a checked altitude.
  double altitude_ = -1.0;
  std::u16string date_text_;
  ComPtr<ISpatialReference> output_sr_;
  // Written when a Lambert system is accepted for grid variation; until then they are 0 and are
  // passed to the model as such.
  double parallel1_ = 0, parallel2_ = 0, semi_major_ = 0, semi_minor_ = 0;
};

}  // namespace

HRESULT CreateWMMCalculator(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CWMMCalculator>(outer, riid, ppv);
}

}  // namespace drav::measure
