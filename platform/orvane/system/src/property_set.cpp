// The property set: named VARIANT values in insertion order, names matched
// without regard to case. Connection properties of workspaces and the text
// holders of the memory-stream utilities live in it, and it persists itself
// (IPersistStream) in this format:
//
//   Int32 version (1), Int32 count, then per entry the name as a text and
//   the value as a tagged VARIANT (orvane/system/stream_io.h).
//
// Loading parses the whole stream before it replaces anything, so a corrupt
// stream leaves the set as it was.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "orvane/com/names_values.h"
#include "orvane/com/object.h"
#include "orvane/system/factory.h"
#include "orvane/system/stream_io.h"

namespace orvane::system::detail {
namespace {

using com::Bstr;
using com::ComObject;
using com::report_error;
using com::Variant;

// Holds the entries in one vector that is searched linearly, so lookups, replacements and removals
// all go through the same case-folding comparison. Values coming in are copied with references
// resolved before they are stored, and values going out are copies, so callers do not share
// VARIANTs with the set. Each change sets a dirty flag, which a successful load clears and a save
// clears on request. Calls that take several values, and the load and save, first build their
// result on the side and apply it once nothing can fail with an error code.
constexpr std::int32_t kFormatVersion = 1;
constexpr const char* kSource = "PropertySet";

// Capitals in both ranges sit 32 below their small letters: 'A' (65) becomes 'a' (97) and U+00C0
// becomes U+00E0. Characters outside these ranges, Greek or Cyrillic for instance, match only
// exactly.
char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals (but not the multiplication sign).
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// Folding maps one character to one character, so names of different lengths can never match and
// the size test comes first.
bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// A SAFEARRAY of the given element type behind a VARIANT (also by reference).
SAFEARRAY* array_of(const VARIANT& v, VARTYPE elem) {
  // The result is borrowed from the VARIANT and must not be destroyed. It can be null even when
  // the type matches, so callers test it.
  if (v.vt == (VT_ARRAY | elem)) return v.parray;
  if (v.vt == (VT_BYREF | VT_ARRAY | elem) && v.pparray) return *v.pparray;
  // Script callers often pass a variable as a reference to a VARIANT, so the search goes on in the
  // one it points to.
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return array_of(*v.pvarVal, elem);
  return nullptr;
}

// Equality of two values for IsEqual: same type and same value; texts
// exactly, objects by identity, arrays element by element.
bool values_equal(const VARIANT& a, const VARIANT& b);

// Elements are compared by offset from the start, not by index: an array with bounds 0..2 can
// equal one with bounds 1..3. Only one-dimensional arrays can be equal, apart from two null
// pointers.
bool arrays_equal(SAFEARRAY* a, SAFEARRAY* b, VARTYPE elem) {
  if (!a || !b) return a == b;
  if (SafeArrayGetDim(a) != 1 || SafeArrayGetDim(b) != 1) return false;
  LONG la = 0, ua = -1, lb = 0, ub = -1;
  SafeArrayGetLBound(a, 1, &la);
  SafeArrayGetUBound(a, 1, &ua);
  SafeArrayGetLBound(b, 1, &lb);
  SafeArrayGetUBound(b, 1, &ub);
  // Equal spans mean equal element counts, which lets one n serve both arrays. An empty array has
  // an upper bound one below its lower bound, giving n = 0, and the loop does not run.
  if (ua - la != ub - lb) return false;
  LONG n = ua - la + 1;
  void* pa = nullptr;
  void* pb = nullptr;
  if (FAILED(SafeArrayAccessData(a, &pa))) return false;
  if (FAILED(SafeArrayAccessData(b, &pb))) {
    // The first array is already locked here and must be released before leaving.
    SafeArrayUnaccessData(a);
    return false;
  }
  bool equal = true;
  ULONG size = SafeArrayGetElemsize(a);
  for (LONG i = 0; i < n && equal; ++i) {
    const BYTE* ea = static_cast<const BYTE*>(pa) + static_cast<std::size_t>(i) * size;
    const BYTE* eb = static_cast<const BYTE*>(pb) + static_cast<std::size_t>(i) * size;
    if (elem == VT_VARIANT) {
      equal = values_equal(*reinterpret_cast<const VARIANT*>(ea), *reinterpret_cast<const VARIANT*>(eb));
    } else {
      // Wraps the raw elements in temporary VARIANTs so that values_equal can serve plain arrays
      // too. The union members share one address, so copying the element's bytes to llVal fills
      // whichever member matches elem; the cap of 8 keeps the copy within that member.
      VARIANT va, vb;
      VariantInit(&va);
      VariantInit(&vb);
      va.vt = vb.vt = elem;
      std::memcpy(&va.llVal, ea, std::min<std::size_t>(size, 8));
      std::memcpy(&vb.llVal, eb, std::min<std::size_t>(size, 8));
      equal = values_equal(va, vb);  // borrowed members: no VariantClear
    }
  }
  SafeArrayUnaccessData(a);
  SafeArrayUnaccessData(b);
  return equal;
}

bool values_equal(const VARIANT& a, const VARIANT& b) {
  // No conversion takes place: a VT_I2 holding 5 differs from a VT_I4 holding 5.
  if (a.vt != b.vt) return false;
  // The mask strips the array flag and leaves the element type: VT_ARRAY | VT_BSTR is 0x2008 and
  // gives 8, VT_BSTR.
  if (a.vt & VT_ARRAY) return arrays_equal(a.parray, b.parray, static_cast<VARTYPE>(a.vt & VT_TYPEMASK));
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    // Types of the same width share a case, because the vt test has already ensured that both
    // sides have the same type and equal bits then mean equal values.
    case VT_I1:
    case VT_UI1:
      return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return a.iVal == b.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return a.lVal == b.lVal;
    case VT_R4:
      return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
      return a.dblVal == b.dblVal;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
      return a.llVal == b.llVal;
    case VT_BSTR:
      // The second test tells a null BSTR from an empty one, which have the same text.
      return com::bstr_view(a.bstrVal) == com::bstr_view(b.bstrVal) && (!a.bstrVal) == (!b.bstrVal);
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return com::same_object(a.punkVal, b.punkVal) || (!a.punkVal && !b.punkVal);
    default:
      // Types not listed above count as different, even when their contents match.
      return false;
  }
}

// The name keeps the spelling with which it was first added; folding happens only during
// comparison.
struct Entry {
  std::u16string name;
  Variant value;
};

class CPropertySet final : public ComObject<CPropertySet, IPropertySet, IPersistStream,
                                            com::SupportErrorInfo<IPropertySet, IPersistStream>> {
 public:
  // ------------------------------------------------------------ IPropertySet

  HRESULT get_Count(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(entries_.size());
    return S_OK;
  }

  HRESULT GetProperty(BSTR Name, VARIANT* Value) override {
    if (!Value) return E_POINTER;
    // The out value is initialized, not cleared, so whatever it held before is not released. An
    // unknown name then returns S_OK with VT_EMPTY.
    VariantInit(Value);
    const Entry* e = find(com::bstr_view(Name));
    if (!e) return S_OK;
    return VariantCopy(Value, e->value.get());
  }

  HRESULT GetProperties(VARIANT Names, VARIANT* Values) override {
    if (!Values) return E_POINTER;
    VariantInit(Values);
    SAFEARRAY* names = array_of(Names, VT_BSTR);
    if (!names || SafeArrayGetDim(names) != 1)
      return report_error(E_INVALIDARG, "The property names must be an array of texts", kSource, IPropertySet::iid);
    std::vector<std::u16string> list;
    // The names are copied out first, so the caller's array is not kept locked while values are
    // copied.
    HRESULT hr = read_names(names, list);
    if (FAILED(hr)) return hr;
    SAFEARRAY* out = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(list.size()));
    if (!out) return E_OUTOFMEMORY;
    VARIANT* slots = nullptr;
    if (FAILED(hr = SafeArrayAccessData(out, reinterpret_cast<void**>(&slots)))) {
      SafeArrayDestroy(out);
      return hr;
    }
    // The new array's slots start zeroed, which is VT_EMPTY, so a name that is not found leaves
    // its slot empty and the positions still line up with the names.
    for (std::size_t i = 0; i < list.size() && SUCCEEDED(hr); ++i)
      if (const Entry* e = find(list[i])) hr = VariantCopy(&slots[i], e->value.get());
    // Must precede SafeArrayDestroy, which refuses a locked array. Destroying it also clears the
    // values copied so far.
    SafeArrayUnaccessData(out);
    if (FAILED(hr)) {
      SafeArrayDestroy(out);
      return hr;
    }
    // Ownership of the array passes to the caller here, after the last step that can fail.
    Values->vt = VT_ARRAY | VT_VARIANT;
    Values->parray = out;
    return S_OK;
  }

  HRESULT GetAllProperties(VARIANT* Names, VARIANT* Values) override {
    // The entry order is used for both arrays, so name i belongs to value i. The callback reports
    // a failed name allocation as E_OUTOFMEMORY.
    return com::names_and_values_out(static_cast<ULONG>(entries_.size()), Names, Values,
                                     [&](ULONG i, BSTR& name, VARIANT& value) {
                                       const Entry& e = entries_[i];
                                       name = SysAllocStringLen(e.name.data(), static_cast<UINT>(e.name.size()));
                                       return name ? VariantCopy(&value, e.value.get()) : E_OUTOFMEMORY;
                                     });
  }

  HRESULT SetProperty(BSTR Name, VARIANT Value) override {
    return set(com::bstr_view(Name), Value);
  }

  HRESULT SetProperties(VARIANT Names, VARIANT Values) override {
    SAFEARRAY* names = array_of(Names, VT_BSTR);
    SAFEARRAY* values = array_of(Values, VT_VARIANT);
    if (!names || !values || SafeArrayGetDim(names) != 1 || SafeArrayGetDim(values) != 1)
      return report_error(E_INVALIDARG, "SetProperties takes an array of names and an array of values", kSource,
                          IPropertySet::iid);
    std::vector<std::u16string> list;
    HRESULT hr = read_names(names, list);
    if (FAILED(hr)) return hr;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(values, 1, &lb);
    SafeArrayGetUBound(values, 1, &ub);
    // The two arrays may have different lower bounds; only the counts have to agree, and pairs are
    // formed by offset.
    if (static_cast<std::size_t>(ub - lb + 1) != list.size())
      return report_error(E_INVALIDARG, "The names and values arrays differ in length", kSource, IPropertySet::iid);
    VARIANT* vs = nullptr;
    if (FAILED(hr = SafeArrayAccessData(values, reinterpret_cast<void**>(&vs)))) return hr;
    // Copy first, then apply, so a failing copy changes nothing.
    std::vector<Variant> copies(list.size());
    for (std::size_t i = 0; i < list.size() && SUCCEEDED(hr); ++i) hr = VariantCopyInd(copies[i].put(), &vs[i]);
    // Released before the error test, so both outcomes leave the caller's array unlocked.
    SafeArrayUnaccessData(values);
    if (FAILED(hr)) return hr;
    // Pairs are applied in order, so the last duplicate wins: "Server" = 1 followed by "SERVER" =
    // 2 leaves one entry, named "Server", with the value 2.
    for (std::size_t i = 0; i < list.size(); ++i) put(list[i], std::move(copies[i]));
    return S_OK;
  }

  HRESULT IsEqual(IPropertySet* PropertySet, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    if (!PropertySet)
      return report_error(E_POINTER, "The property set to compare with is null", kSource, IPropertySet::iid);
    LONG count = 0;
    HRESULT hr = PropertySet->get_Count(&count);
    if (FAILED(hr)) return hr;
    // A different count is a normal answer, not an error: the call returns S_OK with
    // VARIANT_FALSE.
    if (count != static_cast<LONG>(entries_.size())) return S_OK;
    // Each value is looked up in the other set by name, so insertion order does not matter. Only
    // interface methods are used on the other set, which may therefore be any implementation.
    for (const Entry& e : entries_) {
      Bstr name(e.name);
      Variant theirs;
      if (FAILED(hr = PropertySet->GetProperty(name, theirs.put()))) return hr;
      if (!values_equal(*e.value.get(), *theirs.get())) return S_OK;
    }
    *result = VARIANT_TRUE;
    return S_OK;
  }

  HRESULT RemoveProperty(BSTR Name) override {
    std::u16string_view name = com::bstr_view(Name);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (same_name(it->name, name)) {
        entries_.erase(it);
        // Set only when an entry was really erased. Removing an unknown name succeeds and leaves
        // the flag as it was.
        dirty_ = true;
        return S_OK;
      }
    }
    return S_OK;
  }

  // ------------------------------------------------------------ IPersistStream

  HRESULT GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_PropertySet;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }

  HRESULT Load(IStream* pStm) override {
    if (!pStm) return E_POINTER;
    std::int32_t version = 0, count = 0;
    HRESULT hr = io::read_i32(pStm, version);
    // Each step runs only if the previous ones succeeded, so the first failure is the one that
    // reaches the caller.
    if (SUCCEEDED(hr) && version != kFormatVersion)
      hr = report_error(ERROR_INVALID_DATA_HR, "The stream holds no property set of a known version", kSource,
                        IPersistStream::iid);
    if (SUCCEEDED(hr)) hr = io::read_i32(pStm, count);
    if (SUCCEEDED(hr) && count < 0)
      hr = report_error(ERROR_INVALID_DATA_HR, "The stream holds a negative property count", kSource,
                        IPersistStream::iid);
    std::vector<Entry> loaded;
    // The count from the stream is not used to reserve memory; the vector grows only as entries
    // are actually read.
    for (std::int32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
      Entry e;
      hr = io::read_text(pStm, e.name);
      if (SUCCEEDED(hr)) hr = io::read_variant(pStm, e.value.put());
      if (SUCCEEDED(hr)) loaded.push_back(std::move(e));
    }
    if (FAILED(hr)) return hr;
    entries_ = std::move(loaded);
    // The set now matches the stream it came from. A failed load returns earlier and keeps both
    // entries and flag.
    dirty_ = false;
    return S_OK;
  }

  HRESULT Save(IStream* pStm, BOOL fClearDirty) override {
    if (!pStm) return E_POINTER;
    // Written into a buffer first: a value that cannot be saved fails the
    // call before the caller's stream has been touched.
    com::ComPtr<IMemoryBlobStream> blob;
    HRESULT hr = create_memory_blob_stream(blob.put());
    if (FAILED(hr)) return hr;
    com::ComPtr<IStream> buffer = blob.as<IStream>();
    hr = io::write_i32(buffer.get(), kFormatVersion);
    if (SUCCEEDED(hr)) hr = io::write_i32(buffer.get(), static_cast<std::int32_t>(entries_.size()));
    for (const Entry& e : entries_) {
      if (FAILED(hr)) break;
      hr = io::write_text(buffer.get(), e.name);
      if (SUCCEEDED(hr)) hr = io::write_variant(buffer.get(), *e.value.get());
    }
    std::vector<std::uint8_t> bytes;
    if (SUCCEEDED(hr)) hr = io::blob_bytes(blob.get(), bytes);
    if (SUCCEEDED(hr)) hr = io::write_bytes(pStm, bytes.data(), static_cast<ULONG>(bytes.size()));
    // With fClearDirty FALSE, as when saving a copy elsewhere, the set still counts as changed. A
    // failed write also keeps the flag.
    if (SUCCEEDED(hr) && fClearDirty) dirty_ = false;
    return hr;
  }

  HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override {
    if (!pcbSize) return E_POINTER;
    return E_NOTIMPL;
  }

 private:
  ~CPropertySet() override = default;

  // The pointer leads into entries_ and is valid only until an entry is added, removed or the set
  // is loaded.
  const Entry* find(std::u16string_view name) const {
    for (const Entry& e : entries_)
      if (same_name(e.name, name)) return &e;
    return nullptr;
  }

  HRESULT set(std::u16string_view name, const VARIANT& value) {
    Variant copy;
    // Copies through references, so a VT_BYREF argument is stored as its current value and not as
    // a pointer to the caller's variable. A failure here leaves the set untouched.
    HRESULT hr = VariantCopyInd(copy.put(), &value);
    if (FAILED(hr)) return hr;
    put(name, std::move(copy));
    return S_OK;
  }

  // Takes over a finished copy. An existing entry keeps its place and its spelling; a new name
  // goes to the end. The flag is set even if the new value equals the old one.
  void put(std::u16string_view name, Variant value) {
    dirty_ = true;
    for (Entry& e : entries_) {
      if (same_name(e.name, name)) {
        e.value = std::move(value);
        return;
      }
    }
    entries_.push_back(Entry{std::u16string(name), std::move(value)});
  }

  static HRESULT read_names(SAFEARRAY* names, std::vector<std::u16string>& out) {
    LONG lb = 0, ub = -1;
    HRESULT hr = SafeArrayGetLBound(names, 1, &lb);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(names, 1, &ub);
    if (FAILED(hr)) return hr;
    BSTR* data = nullptr;
    if (FAILED(hr = SafeArrayAccessData(names, reinterpret_cast<void**>(&data)))) return hr;
    // The accessed data starts at the lower bound, so the index runs from 0: bounds 1..3 read
    // data[0] to data[2], and an empty array reads nothing.
    for (LONG i = 0; i <= ub - lb; ++i) out.emplace_back(com::bstr_view(data[i]));
    SafeArrayUnaccessData(names);
    return S_OK;
  }

  // Insertion order is also the order of GetAllProperties and of the saved stream.
  std::vector<Entry> entries_;
  bool dirty_ = false;
};

}  // namespace

HRESULT create_property_set_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CPropertySet>(riid, ppv);
}

}  // namespace orvane::system::detail
