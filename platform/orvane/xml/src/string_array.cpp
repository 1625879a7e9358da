// The string array (see orvane/xml/string_array.h).
#include "orvane/xml/string_array.h"

#include <string>
#include <vector>

#include "classes.h"

namespace orvane::xml::detail {
namespace {

using com::Bstr;
using com::ComObject;

// Keeps an ordered list of UTF-16 strings behind a COM interface and copies it to and from a
// serialization record. The index methods check their argument through valid() before touching the
// vector and report a bad one through out_of_range(). Serialize writes the strings in array order
// and Deserialize reads them back by position, so the order survives the round trip.
constexpr const char* kSource = "StrArray";

HRESULT fail(HRESULT hr, const std::string& text) { return com::report_error(hr, text, kSource, IStringArray::iid); }

class CStrArray final : public ComObject<CStrArray, IStringArray, IXMLSerialize, com::SupportErrorInfo<IStringArray>> {
 public:
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(texts_.size());
    return S_OK;
  }
  HRESULT get_Element(LONG index, BSTR* text) override {
    // The output is cleared before the index check, so a caller never sees a stale pointer after a
    // bad index.
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!valid(index, false)) return out_of_range(index);
    return Bstr(std::u16string_view(texts_[static_cast<std::size_t>(index)])).copy_to(text);
  }
  HRESULT put_Element(LONG index, BSTR text) override {
    if (!valid(index, false)) return out_of_range(index);
    texts_[static_cast<std::size_t>(index)] = std::u16string(com::bstr_view(text));
    return S_OK;
  }
  HRESULT Add(BSTR text) override {
    texts_.emplace_back(com::bstr_view(text));
    return S_OK;
  }
  HRESULT Insert(LONG index, BSTR text) override {
    // The end counts as a position here: with 3 strings, index 3 appends and index 4 is refused.
    if (!valid(index, true)) return out_of_range(index);
    texts_.emplace(texts_.begin() + index, com::bstr_view(text));
    return S_OK;
  }
  HRESULT Remove(LONG index) override {
    if (!valid(index, false)) return out_of_range(index);
    // Later strings move down by one, so indexes a caller holds past this point shift.
    texts_.erase(texts_.begin() + index);
    return S_OK;
  }
  HRESULT RemoveAll() override {
    texts_.clear();
    return S_OK;
  }

  // ------------------------------------------------------------ IXMLSerialize
  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return E_POINTER;
    if (HRESULT hr = data->put_TypeName(Bstr(kStringArrayTypeName)); FAILED(hr)) return hr;
    if (HRESULT hr = data->put_TypeNamespaceURI(Bstr(kStringArrayNamespaceURI)); FAILED(hr)) return hr;
    // All entries share this one field name, so only their position tells them apart.
    const Bstr name(u"String");
    for (const std::u16string& text : texts_)
      if (HRESULT hr = data->AddString(name, Bstr(std::u16string_view(text))); FAILED(hr)) return hr;
    return S_OK;
  }
  HRESULT Deserialize(IXMLSerializeData* data) override {
    if (!data) return E_POINTER;
    LONG count = 0;
    if (HRESULT hr = data->get_FieldCount(&count); FAILED(hr)) return hr;
    // The strings are gathered in a local vector and moved in at the end; if a read fails halfway,
    // the array keeps its old contents.
    std::vector<std::u16string> texts;
    // A negative count cast to size_t would become a huge number and make reserve throw, so it is
    // taken as zero. The loop then does not run and the array ends up empty.
    texts.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (LONG i = 0; i < count; ++i) {
      Bstr text;
      if (HRESULT hr = data->GetString(i, text.put()); FAILED(hr)) return hr;
      texts.emplace_back(text.view());
    }
    texts_ = std::move(texts);
    return S_OK;
  }

 private:
  // For 3 strings, 0 to 2 are valid, 3 only with end_allowed, and -1 never. In an empty array only
  // an insertion at 0 passes.
  bool valid(LONG index, bool end_allowed) const {
    const auto size = static_cast<LONG>(texts_.size());
    return index >= 0 && (index < size || (end_allowed && index == size));
  }
  HRESULT out_of_range(LONG index) const {
    return fail(E_INVALIDARG, "Index " + std::to_string(index) + " is outside the array of " +
                                  std::to_string(texts_.size()) + " strings");
  }

  std::vector<std::u16string> texts_;
};

}  // namespace

HRESULT create_string_array_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CStrArray>(riid, ppv);
}

}  // namespace orvane::xml::detail
