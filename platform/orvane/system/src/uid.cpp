// The UID object: a GUID kept as its braced text in a VARIANT. The whole
// system keys its rows and components by these texts, so the setter takes
// only the exact braced form and refuses everything else instead of keeping
// text that no later comparison could match.
#include <optional>

#include "classes.h"
#include "orvane/com/guid.h"
#include "orvane/com/object.h"

namespace orvane::system::detail {
namespace {

using com::ComObject;
using com::report_error;

// Holds an optional GUID and a subtype number, and exchanges the GUID with callers as text inside
// a VARIANT. The value enters through put_Value, which parses the text, or through Generate, which
// makes a new one; either way it is kept in binary and formatted again on each read. Until one of
// them succeeds the object is empty and reads as VT_EMPTY. Compare reads the other object through
// its interface, so it works with other IUID implementations too.
class CUID final : public ComObject<CUID, IUID, com::SupportErrorInfo<IUID>> {
 public:
  HRESULT get_Value(VARIANT* Value) override {
    if (!Value) return E_POINTER;
    VariantInit(Value);
    if (!guid_) return S_OK;
    Value->vt = VT_BSTR;
    Value->bstrVal = SysAllocString(com::guid_to_u16(*guid_).c_str());
    if (!Value->bstrVal) {
      // The tag was already VT_BSTR; it is put back so that the caller does not receive a text
      // type with a null pointer.
      Value->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT put_Value(VARIANT Value) override {
    const VARIANT* v = &Value;
    // Script callers often pass a reference to a VARIANT. One such level is followed, after which
    // the text may itself be direct or by reference.
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    BSTR text = nullptr;
    if (v->vt == VT_BSTR)
      text = v->bstrVal;
    else if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal)
      text = *v->pbstrVal;
    else
      return report_error(E_INVALIDARG, "The UID value must be a GUID text in braces", "UID", IUID::iid);
    std::optional<GUID> g = com::parse_guid(com::bstr_view(text));
    if (!g) return report_error(E_INVALIDARG, "The UID value is not a GUID text in braces", "UID", IUID::iid);
    // Reached only after parsing succeeded, so a refused text leaves the previous value in place.
    guid_ = *g;
    return S_OK;
  }

  HRESULT Generate() override {
    // Generated into a local first, so that a failure keeps the old GUID.
    GUID g;
    HRESULT hr = CoCreateGuid(&g);
    if (FAILED(hr)) return hr;
    guid_ = g;
    return S_OK;
  }

  HRESULT Compare(IUID* otherID, VARIANT_BOOL* isEqual) override {
    if (!isEqual) return E_POINTER;
    *isEqual = VARIANT_FALSE;
    if (!otherID) return report_error(E_POINTER, "The UID to compare with is null", "UID", IUID::iid);
    com::Variant other;
    HRESULT hr = otherID->get_Value(other.put());
    if (FAILED(hr)) return hr;
    std::optional<GUID> theirs;
    if (other.vt() == VT_BSTR) theirs = com::parse_guid(com::bstr_view(other->bstrVal));
    *isEqual = (guid_ == theirs) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT get_SubType(LONG* SubType) override {
    if (!SubType) return E_POINTER;
    *SubType = subtype_;
    return S_OK;
  }
  HRESULT put_SubType(LONG SubType) override {
    subtype_ = SubType;
    return S_OK;
  }

 private:
  ~CUID() override = default;
  friend ComObject<CUID, IUID, com::SupportErrorInfo<IUID>>;

  std::optional<GUID> guid_;
  LONG subtype_ = 0;
};

}  // namespace

HRESULT create_uid_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CUID>(riid, ppv);
}

}  // namespace orvane::system::detail
