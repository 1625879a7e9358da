// WMMUtility: the magnetic field at a point and date. Each object reads the
// model file for itself on first use and keeps it; a load that fails keeps
// nothing, so the next call tries again.
//
// Input errors of a computation are not failures of the call: they come
// back as the flag, a message and S_FALSE, without error information.
#include <cmath>
#include <cstdio>
#include <string>

#include <orvane/com/factory.h>
#include <orvane/xml/dom.h>

#include <Ondrel/measure.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/measure/MagneticClasses.h"
#include "drav/measure/WmmModel.h"

namespace drav::measure {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::report_error;

constexpr const char* kSource = PROGID_WMMUtility_UTF8;

// The model file below the install folder (whose value ends with a
// separator). It lies in bin/, apart from the settings files of Bin/: the
// settings import reads every XML file there.
constexpr char16_t kModelFile[] = u"bin/WMM.xml";

// ---------------------------------------------------------------- reading the model file

// The text of attribute `name` of `node`, converted to `vt` (VT_R8 or VT_I4)
// with the platform's conversion. E_POINTER when the node carries no such
// attribute (or is not an element).
HRESULT attribute_value(IXMLDOMNode* node, const char16_t* name, VARTYPE vt, VARIANT& out) {
  ComPtr<IXMLDOMNamedNodeMap> attributes;
  HRESULT hr = node->get_attributes(attributes.put());
  if (FAILED(hr)) return hr;
  if (!attributes) return E_POINTER;
  ComPtr<IXMLDOMNode> attribute;
  hr = attributes->getNamedItem(Bstr(std::u16string_view(name)), attribute.put());
  if (FAILED(hr)) return hr;
  if (!attribute) return E_POINTER;
  VARIANT text;
  VariantInit(&text);
  hr = attribute->get_nodeValue(&text);
  if (FAILED(hr)) return hr;
  hr = VariantChangeType(&out, &text, 0, vt);
  const std::string shown = text.vt == VT_BSTR ? Bstr(text.bstrVal).utf8() : std::string("?");
  VariantClear(&text);
  // A number that does not read would put a wrong coefficient into the
  // model; the file is refused instead.
  if (FAILED(hr))
    return report_error(hr, "The magnetic model file holds \"" + shown + "\" where a number is expected (attribute " +
                                Bstr(std::u16string_view(name)).utf8() + ")",
                        kSource, IWMMUtility::iid);
  return S_OK;
}

HRESULT read_double(IXMLDOMNode* node, const char16_t* name, double& out) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = attribute_value(node, name, VT_R8, v);
  if (SUCCEEDED(hr)) out = v.dblVal;
  return hr;
}

HRESULT read_int(IXMLDOMNode* node, const char16_t* name, int& out) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = attribute_value(node, name, VT_I4, v);
  if (SUCCEEDED(hr)) out = v.lVal;
  return hr;
}

HRESULT read_block(IXMLDOMNode* block, WmmModel& model) {
  double min_year = 0, max_year = 0;
  HRESULT hr = read_double(block, u"MINYEAR", min_year);
  if (SUCCEEDED(hr)) hr = read_double(block, u"MAXYEAR", max_year);
  if (FAILED(hr)) return hr;
  model.widen_range(min_year, max_year);
  // Only the coefficients of the 2005 to 2010 block are evaluated; the others
  // are read (so a damaged row anywhere refuses the file) and dropped.
  const bool kept = min_year == 2005.0 && max_year == 2010.0;

  ComPtr<IXMLDOMNodeList> rows;
  hr = block->get_childNodes(rows.put());
  if (FAILED(hr)) return hr;
  for (;;) {
    ComPtr<IXMLDOMNode> row;
    hr = rows->nextNode(row.put());
    if (FAILED(hr)) return hr;
    if (!row) return S_OK;
    WmmTerm t;
    if (FAILED(hr = read_int(row.get(), u"N", t.n)) || FAILED(hr = read_int(row.get(), u"M", t.m)) ||
        FAILED(hr = read_double(row.get(), u"G", t.g)) || FAILED(hr = read_double(row.get(), u"H", t.h)) ||
        FAILED(hr = read_double(row.get(), u"GT", t.gt)) || FAILED(hr = read_double(row.get(), u"HT", t.ht)))
      return hr;
    // A term outside the 13 x 13 tables cannot be stored anywhere sound.
    if (t.n < 0 || t.n > kWmmMaxDegree || t.m < 0 || t.m > kWmmMaxDegree)
      return report_error(E_INVALIDARG,
                          "The magnetic model file holds a term of degree " + std::to_string(t.n) + " and order " +
                              std::to_string(t.m) + "; degrees and orders run from 0 to 12",
                          kSource, IWMMUtility::iid);
    if (kept && t.m <= t.n) model.store(t);
  }
}

HRESULT read_model(IXMLDOMDocument* doc, WmmModel& model) {
  ComPtr<IXMLDOMNodeList> models;
  HRESULT hr = doc->selectNodes(Bstr("//WMMMODEL"), models.put());
  if (FAILED(hr)) return hr;
  ComPtr<IXMLDOMNode> root;
  hr = models->nextNode(root.put());
  if (FAILED(hr)) return hr;
  if (!root) return E_POINTER;
  ComPtr<IXMLDOMNodeList> children;
  hr = root->get_childNodes(children.put());
  if (FAILED(hr)) return hr;
  for (;;) {
    ComPtr<IXMLDOMNode> child;
    hr = children->nextNode(child.put());
    if (FAILED(hr)) return hr;
    if (!child) break;
    Bstr name;
    hr = child->get_nodeName(name.put());
    if (FAILED(hr)) return hr;
    if (name.view() != u"COEFFICIENTS") continue;
    hr = read_block(child.get(), model);
    if (FAILED(hr)) return hr;
  }
  model.prepare();
  return S_OK;
}

// ---------------------------------------------------------------- the utility

class CWMMUtility final
    : public orvane::com::AggregatableObject<CWMMUtility, IWMMUtility, orvane::com::SupportErrorInfo<IWMMUtility>> {
 public:
  HRESULT ProcessMagneticElements(double dLatitude, double dLongitude, double dDate, double dAltitude,
                                  double* dpParallel1, double* dpParallel2, double* dpSemiMajorAxis,
                                  double* dpSemiMinorAxis, double* dpNortherly, double* dpEasterly,
                                  double* dpVertical, double* dpHorizontal_Intensity, double* dpTotal_Intensity,
                                  double* dpInclination, double* dpDeclination, double* dpGrid_Variation,
                                  double* dpAnnual_Drift, BSTR* spError_Message,
                                  VARIANT_BOOL* bpIsInputError) override {
    if (!bpIsInputError) return E_POINTER;
    *bpIsInputError = VARIANT_FALSE;
    if (HRESULT hr = ensure_loaded(); FAILED(hr)) return hr;

    // NaN fails every comparison, so each test is written to accept only
    // what lies inside its range.
    if (!(dLongitude >= -180.0 && dLongitude <= 180.0))
      return input_error("Invalid Argument: longitude", spError_Message, bpIsInputError);
    if (!(dAltitude >= 0.0 && dAltitude <= 1000000.0))
      return input_error("Invalid Argument: altitude", spError_Message, bpIsInputError);
    if (!(dDate >= model_.first_year() && dDate <= model_.last_year())) {
      char text[160];
      std::snprintf(text, sizeof text, "Can only process magnetic elements for dates between %d and %d.",
                    static_cast<int>(model_.first_year()), static_cast<int>(model_.last_year()));
      return input_error(text, spError_Message, bpIsInputError);
    }
    if (dpGrid_Variation && (!dpParallel1 || !dpParallel2 || !dpSemiMajorAxis || !dpSemiMinorAxis))
      return input_error("Insufficient Information: Standard Parallel Information Missing", spError_Message,
                         bpIsInputError);

    model_.synthesize(dLatitude, dLongitude, dAltitude, dDate);
    const double x = model_.x(), y = model_.y(), z = model_.z();
    const double d = model_.declination(), i = model_.inclination();
    put(dpNortherly, [&] { return x; });
    put(dpEasterly, [&] { return y; });
    put(dpVertical, [&] { return z; });
    put(dpHorizontal_Intensity, [&] { return std::sqrt(x * x + y * y); });
    put(dpTotal_Intensity, [&] { return std::sqrt(x * x + y * y + z * z); });
    put(dpGrid_Variation, [&] {
      return wmm_grid_variation(d, dLongitude, *dpParallel1, *dpParallel2, *dpSemiMajorAxis, *dpSemiMinorAxis);
    });
    put(dpDeclination, [&] { return d; });
    put(dpInclination, [&] { return i; });
    // The drift is the mean change of declination over the model's range at
    // this place; the two syntheses overwrite the results, so it comes last.
    put(dpAnnual_Drift, [&] {
      model_.synthesize(dLatitude, dLongitude, dAltitude, model_.first_year());
      const double first = model_.declination();
      model_.synthesize(dLatitude, dLongitude, dAltitude, model_.last_year());
      return (model_.declination() - first) / (model_.last_year() - model_.first_year());
    });
    return S_OK;
  }

  HRESULT GetInclination(double dLatitude, double dLongitude, double dDate, double dAltitude, double* dpInclination,
                         BSTR* spError_Message, VARIANT_BOOL* bpIsInputError) override {
    return single(dLatitude, dLongitude, dDate, dAltitude, nullptr, kInclination, dpInclination,
                  spError_Message, bpIsInputError);
  }
  HRESULT GetDeclination(double dLatitude, double dLongitude, double dDate, double dAltitude, double* dpDeclination,
                         BSTR* spError_Message, VARIANT_BOOL* bpIsInputError) override {
    return single(dLatitude, dLongitude, dDate, dAltitude, nullptr, kDeclination, dpDeclination,
                  spError_Message, bpIsInputError);
  }
  HRESULT GetAnnualDrift(double dLatitude, double dLongitude, double dDate, double dAltitude, double* dpAnnualDrift,
                         BSTR* spError_Message, VARIANT_BOOL* bpIsInputError) override {
    return single(dLatitude, dLongitude, dDate, dAltitude, nullptr, kAnnualDrift, dpAnnualDrift,
                  spError_Message, bpIsInputError);
  }
  HRESULT GetGridVariation(double dLatitude, double dLongitude, double dDate, double dAltitude, double* dpParallel1,
                           double* dpParallel2, double* dpSemiMajorAxis, double* dpSemiMinorAxis,
                           double* dpGridVariation, BSTR* spError_Message, VARIANT_BOOL* bpIsInputError) override {
    double* projection[4] = {dpParallel1, dpParallel2, dpSemiMajorAxis, dpSemiMinorAxis};
    return single(dLatitude, dLongitude, dDate, dAltitude, projection, kGridVariation, dpGridVariation,
                  spError_Message, bpIsInputError);
  }
  HRESULT GetTotalIntensity(double dLatitude, double dLongitude, double dDate, double dAltitude,
                            double* dpTotalIntensity, BSTR* spError_Message, VARIANT_BOOL* bpIsInputError) override {
    return single(dLatitude, dLongitude, dDate, dAltitude, nullptr, kTotal, dpTotalIntensity,
                  spError_Message, bpIsInputError);
  }
  HRESULT GetHorizontalIntensity(double dLatitude, double dLongitude, double dDate, double dAltitude,
                                 double* dpHorizontalIntensity, BSTR* spError_Message,
                                 VARIANT_BOOL* bpIsInputError) override {
    return single(dLatitude, dLongitude, dDate, dAltitude, nullptr, kHorizontal, dpHorizontalIntensity,
                  spError_Message, bpIsInputError);
  }

  HRESULT GetMagneticElements(double dDate, double dAltitude, int intOutputParameters,
                              IEnumMagneticElements** ipEnumMagneticElements, VARIANT_BOOL* bpIsError) override {
    if (!bpIsError) return E_POINTER;
    if (!ipEnumMagneticElements) {
      *bpIsError = VARIANT_TRUE;
      return S_FALSE;
    }
    IEnumMagneticElements* elements = *ipEnumMagneticElements;
    if (!elements) return E_POINTER;
    *bpIsError = VARIANT_FALSE;

    const auto wanted = [&](int bit) { return (intOutputParameters & bit) != 0; };
    Slots values;
    const auto slot = [&](int bit, double& v) { return wanted(bit) ? &v : nullptr; };
    double* north = slot(Northerly, values.northerly);
    double* east = slot(Easterly, values.easterly);
    double* down = slot(Vertical, values.vertical);
    double* horizontal = slot(Horizontal_Intensity, values.horizontal);
    double* total = slot(Total_Intensity, values.total);
    double* inclination = slot(Inclination, values.inclination);
    double* declination = slot(Declination, values.declination);
    double* grid = slot(Grid_Variation, values.grid_variation);
    double* drift = slot(Annual_Drift, values.annual_drift);

    HRESULT hr = elements->Reset();
    if (FAILED(hr)) return hr;
    for (;;) {
      ComPtr<IMagneticElements> e;
      hr = elements->Next(e.put());
      if (FAILED(hr)) return hr;
      if (!e) return S_OK;
      double lat = 0, lon = 0, p1 = 0, p2 = 0, sma = 0, smi = 0;
      e->get_Latitude(&lat);
      e->get_Longitude(&lon);
      if (grid) {
        e->get_Parallel1(&p1);
        e->get_Parallel2(&p2);
        e->get_SemiMajorAxis(&sma);
        e->get_SemiMinorAxis(&smi);
      }
      Bstr message;
      VARIANT_BOOL refused = VARIANT_FALSE;
      hr = ProcessMagneticElements(lat, lon, dDate, dAltitude, grid ? &p1 : nullptr, grid ? &p2 : nullptr,
                                   grid ? &sma : nullptr, grid ? &smi : nullptr, north, east, down, horizontal,
                                   total, inclination, declination, grid, drift, message.put(), &refused);
      if (FAILED(hr)) return hr;
      if (refused == VARIANT_TRUE) {
        e->put_Error_Message(message.get());
        *bpIsError = VARIANT_TRUE;
      } else {
        if (north) e->put_Northerly(*north);
        if (east) e->put_Easterly(*east);
        if (down) e->put_Vertical(*down);
        if (horizontal) e->put_Horizontal_Intensity(*horizontal);
        if (total) e->put_Total_Intensity(*total);
        if (inclination) e->put_Inclination(*inclination);
        if (declination) e->put_Declination(*declination);
        if (grid) e->put_Grid_Variation(*grid);
        if (drift) e->put_Annual_Drift(*drift);
      }
      e->put_IsError(refused);
    }
  }

  HRESULT GetYearRange(double* dpMinYear, double* dpMaxYear) override {
    if (HRESULT hr = ensure_loaded(); FAILED(hr)) return hr;
    if (!dpMinYear || !dpMaxYear) return S_FALSE;
    *dpMinYear = model_.first_year();
    *dpMaxYear = model_.last_year();
    return S_OK;
  }

 private:
  // The results in the order of ProcessMagneticElements' arguments.
  enum Result {
    kNortherly, kEasterly, kVertical, kHorizontal, kTotal, kInclination, kDeclination, kGridVariation, kAnnualDrift,
    kResultCount
  };
  struct Slots {
    double northerly = 0, easterly = 0, vertical = 0, horizontal = 0, total = 0, inclination = 0, declination = 0,
           grid_variation = 0, annual_drift = 0;
  };

  // Reads the model file when the object has none yet. S_FALSE (the file
  // could not be read) lets the caller go on with the unloaded range, so
  // every date is refused with a message naming 9999 and 0.
  HRESULT ensure_loaded() {
    if (model_.loaded()) return S_OK;
    Bstr folder;
    HRESULT hr = CDRAVUtils::Registry_GetDRAVInstallPath(folder.put());
    if (FAILED(hr)) return hr;
    return load_wmm_model_file(folder.str() + kModelFile, model_);
  }

  template <typename Compute>
  static void put(double* slot, Compute compute) {
    if (slot && !is_skip_value(*slot)) *slot = compute();
  }

  static HRESULT input_error(const std::string& text, BSTR* message, VARIANT_BOOL* flag) {
    if (message) {
      SysFreeString(*message);
      *message = Bstr(text).detach();
    }
    *flag = VARIANT_TRUE;
    return S_FALSE;
  }

  // One result through the full computation, every other result not wanted.
  // An input error is S_OK with the flag set.
  HRESULT single(double lat, double lon, double date, double alt, double* const* projection, Result which,
                 double* result, BSTR* message, VARIANT_BOOL* flag) {
    double* slots[kResultCount] = {};
    slots[which] = result;
    const HRESULT hr = ProcessMagneticElements(
        lat, lon, date, alt, projection ? projection[0] : nullptr, projection ? projection[1] : nullptr,
        projection ? projection[2] : nullptr, projection ? projection[3] : nullptr, slots[kNortherly],
        slots[kEasterly], slots[kVertical], slots[kHorizontal], slots[kTotal], slots[kInclination],
        slots[kDeclination], slots[kGridVariation], slots[kAnnualDrift], message, flag);
    return FAILED(hr) ? hr : S_OK;
  }

  WmmModel model_;
};

}  // namespace

HRESULT load_wmm_model_file(const std::u16string& path, WmmModel& model) {
  ComPtr<IXMLDOMDocument> doc;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::iid,
                              doc.put_void())))
    return E_POINTER;
  HRESULT hr = doc->put_async(VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
  VARIANT_BOOL ok = VARIANT_FALSE;
  hr = doc->load(source, &ok);
  VariantClear(&source);
  if (FAILED(hr)) return hr;
  if (ok != VARIANT_TRUE) return S_FALSE;

  // Read into a model of its own: a file that fails part way must not leave
  // half-read coefficients behind as if they were a model.
  WmmModel fresh;
  hr = read_model(doc.get(), fresh);
  if (FAILED(hr)) return hr;
  model = fresh;
  return S_OK;
}

HRESULT CreateWMMUtility(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CWMMUtility>(outer, riid, ppv);
}

}  // namespace drav::measure
