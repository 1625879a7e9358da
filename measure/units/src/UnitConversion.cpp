// Unit conversions (a factor from one unit code to another), the collection
// that keys them by ID, the units converter that copies their factors, and
// the error text taken from a failing object that every class of the group
// uses.
//
// Unit codes are plain integers chosen by the client; nothing here attaches
// a meaning to them.
#include <Ondrel/measure.h>
#include <cmath>
#include <cstdio>
#include <map>

#include "drav/measure/Units.h"
#include "id_table.h"
#include "units_messages.h"
#include "units_object.h"

namespace drav::measure {

using detail::Bstr;
using detail::ComPtr;

// The buffer holds the 38 characters of the braced form (32 hex digits, 4 hyphens, 2 braces) and
// the terminating null, so any change to the format has to change its size too.
std::string GuidToText(const GUID& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

// Call this straight after the failing call: GetErrorInfo takes the pending error object off the
// thread and clears it, so a COM call in between can replace the text and a second call here no
// longer finds it. A null object, one that does not report errors for iid, or no pending error
// gives the generic text with the interface's GUID.
std::string DescribeComError(IUnknown* object, REFIID iid) {
  if (object) {
    ComPtr<ISupportErrorInfo> support;
    // The comparison is with S_OK because a "no" comes back as S_FALSE, which SUCCEEDED would
    // accept; GetErrorInfo likewise answers S_FALSE when nothing is pending.
    if (SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, support.put_void())) && support &&
        support->InterfaceSupportsErrorInfo(iid) == S_OK) {
      ComPtr<IErrorInfo> info;
      if (GetErrorInfo(0, info.put()) == S_OK && info) {
        Bstr description;
        info->GetDescription(description.put());
        return description.utf8();  // the narrow text of this platform is UTF-8
      }
    }
  }
  return std::string(messages::kUnknownError) + GuidToText(iid);
}

namespace {

// ---------------------------------------------------------------- one conversion

class CUnitConversion final : public detail::UnitsObject<CUnitConversion, IUnitConversion> {
 public:
  static constexpr const char* kProgId = PROGID_UnitConversion_UTF8;

  HRESULT get_From(LONG* pVal) override { return detail::put_out(pVal, from_); }
  HRESULT put_From(LONG newVal) override { return from_ = newVal, S_OK; }
  HRESULT get_To(LONG* pVal) override { return detail::put_out(pVal, to_); }
  HRESULT put_To(LONG newVal) override { return to_ = newVal, S_OK; }
  HRESULT get_Factor(DOUBLE* pVal) override { return detail::put_out(pVal, factor_); }
  HRESULT put_Factor(DOUBLE newVal) override { return factor_ = newVal, S_OK; }
  HRESULT get_Name(BSTR* pVal) override { return name_.copy_to(pVal); }
  HRESULT put_Name(BSTR newVal) override {
    name_ = detail::copy_of(newVal);
    return S_OK;
  }
  HRESULT get_ID(LONG* pVal) override { return detail::put_out(pVal, id_); }
  HRESULT put_ID(LONG newVal) override { return id_ = newVal, S_OK; }

 private:
  // A conversion that was never filled in reports -1 for both units and its ID, and a factor of
  // 0.0, which turns every finite value into zero.
  LONG from_ = -1, to_ = -1, id_ = -1;
  DOUBLE factor_ = 0.0;
  Bstr name_{u""};
};

// ---------------------------------------------------------------- collection

class CUnitConversionsCollection final
    : public detail::UnitsObject<CUnitConversionsCollection, IUnitConversionsCollection> {
 public:
  // The ProgID that the class's registration writes under its CLSID (it
  // shares the versioned ProgID of the single conversion).
  static constexpr const char* kProgId = PROGID_UnitConversionsCollection_UTF8;

  HRESULT AddUnitConversion(IUnitConversion* ipUnitConversion) override {
    if (!ipUnitConversion) return E_POINTER;
    return catching("CUnitConversionsCollection::AddUnitConversion(IUnitConversion *)", [&] {
      // The ID is read once, here, and becomes the key; a later put_ID on the conversion does not
      // move it in the table.
      LONG id = -1;
      if (FAILED(ipUnitConversion->get_ID(&id)))
        return error(E_FAIL, DescribeComError(ipUnitConversion, IID_IUnitConversion));
      if (!table_.insert(id, ipUnitConversion))
        return error(E_INVALIDARG, in_method(messages::kConversionIdTaken,
                                             "CUnitConversionsCollection::AddUnitConversion(IUnitConversion *)"));
      return S_OK;
    });
  }

  HRESULT get_UnitConversionCount(INT* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = table_.count();
    return S_OK;
  }

  HRESULT get_UnitConversion(INT index, IUnitConversion** ppUnitConversion) override {
    if (!ppUnitConversion) return E_POINTER;
    *ppUnitConversion = nullptr;
    if (!table_.valid(index))
      return error(E_INVALIDARG, in_method(messages::kInvalidIndex,
                                           "CUnitConversionsCollection::get_UnitConversion(int, IUnitConversion *)"));
    return table_.at(index).second.copy_to(ppUnitConversion);
  }

  // An unknown ID is not an error: the output is null, so callers have to test the pointer as well
  // as the result. Rounding rules depend on this for entries without secondary mappings, which
  // look up ID -1.
  HRESULT FindUnitConversion(LONG lID, IUnitConversion** ppUnitConversion) override {
    if (!ppUnitConversion) return E_POINTER;
    *ppUnitConversion = nullptr;
    return ComPtr<IUnitConversion>(table_.find(lID)).copy_to(ppUnitConversion);
  }

 private:
  detail::IdTable<IUnitConversion> table_;
};

// ---------------------------------------------------------------- converter

class CUnitsConverter final : public detail::UnitsObject<CUnitsConverter, IUnitsConverter> {
 public:
  static constexpr const char* kProgId = PROGID_UnitsConverter_UTF8;

  // Until put_Default has succeeded once, the default factor is 0.0 and finite values convert to
  // zero with S_OK.
  HRESULT Convert(DOUBLE dValue, DOUBLE* dConvertedValue) override {
    if (!dConvertedValue) return E_POINTER;
    return converted(default_factor_, dValue, dConvertedValue);
  }

  HRESULT ConvertSpecial(LONG lConversionID, DOUBLE dValue, DOUBLE* dConvertedValue) override {
    if (!dConvertedValue) return E_POINTER;
    *dConvertedValue = 0.0;
    double factor = default_factor_;
    // The default ID uses the cached factor without a lookup. Before any default is set that ID is
    // -1, so -1 is accepted here even though the map is empty.
    if (lConversionID != default_id_) {
      auto found = factors_.find(lConversionID);
      if (found == factors_.end()) return error(E_FAIL, messages::kInvalidConversionId);
      factor = found->second;
    }
    return converted(factor, dValue, dConvertedValue);
  }

  // Copies the factor beside the ID, so a factor overwritten in the map reaches Convert only when
  // the default is set again. An unknown ID leaves the previous default in place.
  HRESULT put_Default(LONG lConversionID) override {
    auto found = factors_.find(lConversionID);
    if (found == factors_.end()) return error(E_INVALIDARG, messages::kInvalidConversionId);
    default_id_ = lConversionID;
    default_factor_ = found->second;
    return S_OK;
  }

  // Adds to (and overwrites) what an earlier call loaded; entries read
  // before a failing call stay.
  HRESULT Initialize(IUnitConversionsCollection* ipUnitConversionsCollection, LONG lDefaultConversionID) override {
    if (!ipUnitConversionsCollection) return E_POINTER;
    INT count = -1;
    HRESULT hr = ipUnitConversionsCollection->get_UnitConversionCount(&count);
    if (FAILED(hr)) return hr;
    for (INT i = 0; i < count; ++i) {
      // Declared inside the loop so that each pass starts with an empty pointer and releases the
      // conversion of the pass before.
      ComPtr<IUnitConversion> conversion;
      if (FAILED(hr = ipUnitConversionsCollection->get_UnitConversion(i, conversion.put()))) return hr;
      if (!conversion) return E_POINTER;  // a collection that hands out nothing for a valid position
      LONG id = -1;
      DOUBLE factor = 0.0;
      if (FAILED(hr = conversion->get_ID(&id)) || FAILED(hr = conversion->get_Factor(&factor))) return hr;
      // This method does not run inside catching, so a failed map allocation is turned into an
      // HRESULT here instead of leaving a COM method as an exception.
      try {
        factors_[id] = factor;
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
    // Has to come last, since the default is looked up among the factors just loaded. If it is
    // missing, the call fails but the loaded factors stay.
    return put_Default(lDefaultConversionID);
  }

 private:
  // A finite value whose conversion leaves the range of a double is an
  // overflow, not an infinite length.
  HRESULT converted(double factor, double value, DOUBLE* out) {
    const double result = factor * value;
    // With factor 10, the value 1e308 overflows and gives 0.0 with DISP_E_OVERFLOW, while an
    // infinite or NaN input is passed through with S_OK.
    if (!std::isfinite(result) && std::isfinite(factor) && std::isfinite(value)) {
      *out = 0.0;
      return error(DISP_E_OVERFLOW, messages::kConversionOverflow);
    }
    *out = result;
    return S_OK;
  }

  // The pair is written only by put_Default, which keeps the ID and its factor in step.
  LONG default_id_ = -1;
  DOUBLE default_factor_ = 0.0;
  std::map<LONG, DOUBLE> factors_;
};

}  // namespace

// The classes sit in an unnamed namespace, so code elsewhere cannot name them and obtains
// instances through these functions.
HRESULT CreateUnitConversion(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CUnitConversion>(o, r, p); }
HRESULT CreateUnitConversionsCollection(IUnknown* o, REFIID r, void** p) {
  return orvane::com::creator<CUnitConversionsCollection>(o, r, p);
}
HRESULT CreateUnitsConverter(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CUnitsConverter>(o, r, p); }

}  // namespace drav::measure
