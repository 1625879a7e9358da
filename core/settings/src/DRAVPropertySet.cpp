// CDRAVPropertySet: an ordered, persistable list of named values, each with
// a database field type. Filled through IDRAVPropertySet (field type from the
// VARIANT type) or IDBPropertySet (explicit field type), and also offered as
// the platform's IPropertySet (named values) and IFields (each entry seen as
// a field definition).
//
// Names are not unique: adding a present name appends a second entry, and a
// lookup by name finds the first. Names compare with the OLE automation
// string comparison of the user default locale, case-sensitively. Lookups
// that find nothing succeed and leave their output untouched.
//
// Persisted layout: Int32 base version 0, Int32 set version 0, Int32 count,
// then per entry a presence Boolean and the entry's object record (class
// identifier, length, the property value's own layout). A negative set
// version loads as an empty set; a stream that ends early fails and leaves
// the set as it was.
#include <algorithm>
#include <cstring>
#include <optional>

#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>

#include <orvane/com/factory.h>
#include <orvane/com/names_values.h>

#include "drav/core/SettingsClasses.h"
#include "drav/core/StorableObjectImpl.h"
#include "settings_classes.h"
#include "storable.h"

namespace drav::core {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::SupportErrorInfo;
using orvane::com::Variant;

namespace {

// The argument type of IFieldEdit::put_Type (the platform's field type enumeration).
template <typename C, typename A>
A argument_of(HRESULT (C::*)(A));
using PlatformFieldType = decltype(argument_of(&IFieldEdit::put_Type));

// The field type that Add gives a VARIANT type; nothing for the types that
// have none.
std::optional<LONG> field_type_of(VARTYPE vt) {
  // The switch compares the whole VARTYPE, flags included. VT_ARRAY | VT_I4 is 0x2003 and matches
  // no case, so it falls to the default and Add answers E_INVALIDARG; the VT_ARRAY case below
  // matches the bare flag 0x2000.
  switch (vt) {
    // Empty and null carry no type of their own and are filed as strings, which is also the field
    // type a fresh property value starts with.
    case VT_EMPTY:
    case VT_NULL:
    case VT_BSTR:
      return 4;  // string
    case VT_I2:
    case VT_BOOL:
    case VT_I1:
      return 0;  // small integer
    case VT_I4:
    case VT_ERROR:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return 1;  // integer
    case VT_R4:
      return 2;  // single
    case VT_R8:
    case VT_CY:
    case VT_DISPATCH:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_ARRAY:
      return 8;  // blob
    case VT_DATE:
      return 5;  // date
    default:
      return std::nullopt;
  }
}

// VarBstrCmp answers VARCMP_LT as 0, the same number as S_OK, so the result has to be compared
// with VARCMP_EQ and not tested with SUCCEEDED. It treats a null BSTR like an empty string:
// looking up a null name finds an entry whose name is empty.
bool names_equal(BSTR a, BSTR b) { return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ; }

// Elements of a one-dimensional array (0 for a null array); nothing for
// arrays of more dimensions.
std::optional<ULONG> element_count(SAFEARRAY* psa) {
  if (!psa) return 0;
  if (SafeArrayGetDim(psa) != 1) return std::nullopt;
  // With one dimension the first bound holds the whole count. The lower bound is not looked at, so
  // arrays based at 0 and at 1 compare position by position.
  return psa->rgsabound[0].cElements;
}

// The comparison of IPropertySet::IsEqual; E_INVALIDARG for the types it
// does not compare.
HRESULT values_equal(const VARIANT& a, const VARIANT& b, bool& equal) {
  // Two results travel separately: S_OK with equal false means the values differ, while a failure
  // means they cannot be compared. IsEqual turns the first into a false answer and the second into
  // E_FAIL.
  equal = false;
  // No coercion takes place: a VT_I2 of 5 and a VT_I4 of 5 are different. Since this test comes
  // first, two values of different types are unequal even when neither type could be compared.
  if (a.vt != b.vt) return S_OK;
  if (a.vt & VT_BYREF) return E_INVALIDARG;
  if (a.vt & VT_ARRAY) {
    auto na = element_count(a.parray), nb = element_count(b.parray);
    if (!na || !nb) return E_INVALIDARG;
    if (*na != *nb) return S_OK;
    const VARTYPE elem = a.vt & VT_TYPEMASK;
    // Stays 0 for strings, whose elements are pointers and must be compared by content, not by
    // bytes.
    std::size_t width = 0;
    switch (elem) {
      case VT_I2:
      case VT_BOOL:
        width = 2;
        break;
      case VT_I4:
      case VT_R4:
      case VT_ERROR:
        width = 4;
        break;
      case VT_R8:
      case VT_CY:
      case VT_DATE:
        width = 8;
        break;
      case VT_UI1:
        width = 1;
        break;
      case VT_BSTR:
        break;
      default:
        return E_INVALIDARG;
    }
    // A null array counts as 0 elements and ends here, before SafeArrayAccessData, which refuses a
    // null array. The element type was checked above, so an empty array of a type not listed there
    // still gives E_INVALIDARG.
    if (*na == 0) {
      equal = true;
      return S_OK;
    }
    void *da = nullptr, *db = nullptr;
    HRESULT hr = SafeArrayAccessData(a.parray, &da);
    if (FAILED(hr)) return hr;
    // The first array is locked by now; without the unlock on this path it would stay locked, and
    // its owner could not destroy it.
    if (FAILED(hr = SafeArrayAccessData(b.parray, &db))) {
      SafeArrayUnaccessData(a.parray);
      return hr;
    }
    // Strings inside arrays go through names_equal and so compare case-sensitively, whereas a
    // single VT_BSTR below ignores case.
    if (elem == VT_BSTR) {
      equal = true;
      for (ULONG i = 0; i < *na && equal; ++i)
        equal = names_equal(static_cast<BSTR*>(da)[i], static_cast<BSTR*>(db)[i]);
    } else {
      // Compares raw bytes: three VT_I4 elements make 4 * 3 = 12 bytes. For floating-point
      // elements this is a bit comparison, so 0.0 and -0.0 differ here although the single-value
      // cases below find them equal.
      equal = std::memcmp(da, db, width * *na) == 0;
    }
    SafeArrayUnaccessData(b.parray);
    SafeArrayUnaccessData(a.parray);
    return S_OK;
  }
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      equal = true;
      break;
    // boolVal shares its 16 bits with iVal in the VARIANT union, so one comparison serves both
    // types; VT_ERROR shares lVal in the same way below.
    case VT_I2:
    case VT_BOOL:
      equal = a.iVal == b.iVal;
      break;
    case VT_I4:
    case VT_ERROR:
      equal = a.lVal == b.lVal;
      break;
    // Compares pointers, not objects' contents. Two different interface pointers of one object may
    // therefore count as unequal, and two null pointers are equal.
    case VT_DISPATCH:
    case VT_UNKNOWN:
      equal = a.punkVal == b.punkVal;
      break;
    case VT_R4:
      equal = a.fltVal == b.fltVal;
      break;
    case VT_R8:
      equal = a.dblVal == b.dblVal;
      break;
    case VT_DATE:
      equal = a.date == b.date;
      break;
    // Currency is a 64-bit integer scaled by 10,000, so the integer comparison is exact.
    case VT_CY:
      equal = a.cyVal.int64 == b.cyVal.int64;
      break;
    case VT_BSTR:
      equal = VarBstrCmp(a.bstrVal, b.bstrVal, LOCALE_USER_DEFAULT, NORM_IGNORECASE) == VARCMP_EQ;
      break;
    case VT_UI1:
      equal = a.bVal == b.bVal;
      break;
    default:
      return E_INVALIDARG;
  }
  return S_OK;
}

// The four interfaces are views of one vector of property value objects. The IFields and
// IPropertySet methods mostly forward to the IDRAVPropertySet ones, so a change to a lookup or to
// the handling of a miss shows through all of them.
class CDRAVPropertySet final
    : public StorableObjectImpl<CDRAVPropertySet, IDRAVPropertySet, IDBPropertySet, IFields, IPropertySet,
                                SupportErrorInfo<IDRAVPropertySet, IDBPropertySet, IFields, IPropertySet>> {
  using Base = StorableObjectImpl<CDRAVPropertySet, IDRAVPropertySet, IDBPropertySet, IFields, IPropertySet,
                                  SupportErrorInfo<IDRAVPropertySet, IDBPropertySet, IFields, IPropertySet>>;

 public:
  using Base::IsEqual;  // IClone's, beside IPropertySet's below

  // As the property value's: the base's helpers, then the class identifier.
  HRESULT FinalConstruct() {
    Base::FinalConstruct();
    clsid_ = CLSID_DRAVPropertySet;
    return S_OK;
  }

  // ---------------------------------------------------------------- IDRAVPropertySet

  ONDREL_DECLARE_IDRAVPropertySet

  // ---------------------------------------------------------------- IDBPropertySet

  ONDREL_DECLARE_IDBPropertySet

  // ---------------------------------------------------------------- IFields

  HRESULT get_FieldCount(LONG* count) override { return get_Count(count); }

  // Builds a new field object on each call from the entry's name and type. The result has no tie
  // to the entry: editing it does not change the set.
  HRESULT get_Field(LONG index, IField** field) override {
    if (!field) return E_POINTER;
    *field = nullptr;
    if (!in_range(index)) return E_INVALIDARG;
    return orvane::com::quiet_boundary([&] {
      const auto& entry = entries_[static_cast<std::size_t>(index)];
      Bstr name;
      halvexFieldType type{};
      HRESULT hr = entry->get_Name(name.put());
      if (SUCCEEDED(hr)) hr = entry->get_Type(&type);
      if (FAILED(hr)) return hr;
      ComPtr<IFieldEdit> edit;
      // Needs COM initialised on the calling thread and the platform's Field class registered;
      // otherwise the failure code goes back to the caller and *field stays null.
      if (FAILED(hr = CoCreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER, IFieldEdit::iid,
                                       edit.put_void())))
        return hr;
      if (FAILED(hr = edit->put_Name(name))) return hr;
      // The alias repeats the name, which is why FindFieldByAliasName can use the same lookup as
      // FindField.
      if (FAILED(hr = edit->put_AliasName(name))) return hr;
      // The number passes unchanged from one enumeration to the other, so both must number the
      // types alike: a string entry arrives as 4.
      if (FAILED(hr = edit->put_Type(static_cast<PlatformFieldType>(type)))) return hr;
      // Neither precision nor scale is known for an entry.
      edit->put_Precision(-1);
      // The results of these two calls are dropped: a field object that refuses -1 is still
      // returned.
      edit->put_Scale(-1);
      return edit->QueryInterface(IField::iid, reinterpret_cast<void**>(field));
    });
  }

  // A miss also returns S_OK and leaves *index alone, so a caller that must notice it sets *index
  // to -1 beforehand.
  HRESULT FindField(BSTR name, LONG* index) override { return IndexByName(name, index); }
  HRESULT FindFieldByAliasName(BSTR alias, LONG* index) override { return IndexByName(alias, index); }

  // ---------------------------------------------------------------- IPropertySet

  HRESULT GetProperty(BSTR Name, VARIANT* Value) override { return GetPropertyByName(Name, Value); }

  // Resolves all names first and builds the output array afterwards, so that a missing name costs
  // no cleanup. Values is initialised without being cleared; a caller must not pass a variant that
  // still owns something.
  HRESULT GetProperties(VARIANT Names, VARIANT* Values) override {
    if (!Values) return E_POINTER;
    VariantInit(Values);
    if (Names.vt != (VT_ARRAY | VT_BSTR)) return E_INVALIDARG;
    return orvane::com::quiet_boundary([&] {
      auto count = element_count(Names.parray);
      if (!count) return E_INVALIDARG;
      // An empty name list leaves Values as VT_EMPTY, not as an array of no elements.
      if (*count == 0) return S_OK;
      std::vector<LONG> indexes;
      void* data = nullptr;
      HRESULT hr = SafeArrayAccessData(Names.parray, &data);
      if (FAILED(hr)) return hr;
      for (ULONG i = 0; i < *count; ++i) indexes.push_back(find(static_cast<BSTR*>(data)[i]));
      SafeArrayUnaccessData(Names.parray);
      // One unknown name fails the whole call, unlike GetProperty, where a miss succeeds. A name
      // asked for twice is fine and yields the same entry's value twice.
      if (std::find(indexes.begin(), indexes.end(), -1) != indexes.end()) return E_FAIL;
      SAFEARRAY* out = SafeArrayCreateVector(VT_VARIANT, 0, *count);
      if (!out) return E_OUTOFMEMORY;
      for (LONG i = 0; i < static_cast<LONG>(*count); ++i) {
        Variant value;
        hr = entries_[static_cast<std::size_t>(indexes[static_cast<std::size_t>(i)])]->get_Value(value.put());
        // SafeArrayPutElement stores a copy, so the local Variant still frees its own value at the
        // end of each pass.
        if (SUCCEEDED(hr)) hr = SafeArrayPutElement(out, &i, value.get());
        if (FAILED(hr)) {
          // Destroying the array also clears the elements stored so far.
          SafeArrayDestroy(out);
          return hr;
        }
      }
      // Set last, so that a failure above leaves Values as VT_EMPTY and not pointing at a
      // destroyed array.
      Values->vt = VT_ARRAY | VT_VARIANT;
      Values->parray = out;
      return S_OK;
    });
  }

  // Reads entries by position, not by name, so the second entry of a repeated name is passed on
  // with its own value.
  HRESULT GetAllProperties(VARIANT* Names, VARIANT* Values) override {
    return orvane::com::quiet_boundary([&] {
      return orvane::com::names_and_values_out(static_cast<ULONG>(entries_.size()), Names, Values,
                                               [&](ULONG i, BSTR& name, VARIANT& value) {
                                                 HRESULT hr = entries_[i]->get_Name(&name);
                                                 return SUCCEEDED(hr) ? entries_[i]->get_Value(&value) : hr;
                                               });
    });
  }

  HRESULT SetProperty(BSTR Name, VARIANT Value) override { return SetPropertyByName(Name, Value); }

  // Works in three steps: copy both arrays, check that each new name's value has a field type,
  // then apply. Existing names are overwritten and absent ones added, whereas SetProperty ignores
  // absent names.
  HRESULT SetProperties(VARIANT Names, VARIANT Values) override {
    if (Names.vt != (VT_ARRAY | VT_BSTR) || Values.vt != (VT_ARRAY | VT_VARIANT)) return E_INVALIDARG;
    return orvane::com::quiet_boundary([&] {
      auto n = element_count(Names.parray), m = element_count(Values.parray);
      if (!n || !m) return E_INVALIDARG;
      // Lists of different lengths, like empty ones, succeed and change nothing.
      if (*n != *m || *n == 0) return S_OK;
      std::vector<Bstr> names;
      std::vector<Variant> values;
      void *dn = nullptr, *dv = nullptr;
      HRESULT hr = SafeArrayAccessData(Names.parray, &dn);
      if (FAILED(hr)) return hr;
      for (ULONG i = 0; i < *n; ++i) names.emplace_back(static_cast<const OLECHAR*>(static_cast<BSTR*>(dn)[i]));
      SafeArrayUnaccessData(Names.parray);
      if (FAILED(hr = SafeArrayAccessData(Values.parray, &dv))) return hr;
      for (ULONG i = 0; i < *n; ++i) values.emplace_back(static_cast<VARIANT*>(dv)[i]);
      SafeArrayUnaccessData(Values.parray);
      // Refuse the whole call before changing anything when a value that
      // would be added has no field type.
      for (std::size_t i = 0; i < names.size(); ++i)
        if (find(names[i]) < 0 && !field_type_of(values[i].vt())) return E_INVALIDARG;
      // Looks each name up again, because this loop itself adds entries. With the names A, A and
      // no A in the set, the first pass adds A and the second finds it and overwrites its value,
      // leaving one entry.
      for (std::size_t i = 0; i < names.size(); ++i) {
        const LONG index = find(names[i]);
        hr = index >= 0 ? SetPropertyByIndex(index, *values[i].get()) : Add(names[i], *values[i].get());
        // A failure here keeps the changes already applied to earlier names.
        if (FAILED(hr)) return hr;
      }
      return S_OK;
    });
  }

  // Compares the counts, then looks up each own entry by name in the other set, so the order of
  // the entries does not matter. Two empty sets are equal.
  HRESULT IsEqual(IPropertySet* PropertySet, VARIANT_BOOL* result) override {
    if (!PropertySet || !result) return E_POINTER;
    *result = VARIANT_FALSE;
    try {
      LONG other_count = 0;
      if (FAILED(PropertySet->get_Count(&other_count)) || other_count != static_cast<LONG>(entries_.size()))
        return S_OK;
      for (const auto& entry : entries_) {
        Bstr name;
        Variant mine, theirs;
        HRESULT hr = entry->get_Name(name.put());
        if (SUCCEEDED(hr)) hr = entry->get_Value(mine.put());
        if (FAILED(hr)) return E_FAIL;
        // The other set may be any implementation of IPropertySet, and its failure code is passed
        // on as it is. If it is of this class and lacks the name, theirs stays empty and differs
        // by type from a value that is not.
        if (FAILED(hr = PropertySet->GetProperty(name, theirs.put()))) return hr;
        bool equal = false;
        // A pair of equal types that values_equal cannot handle, such as two VT_DECIMAL values, is
        // a failure, not a difference.
        if (FAILED(values_equal(*mine.get(), *theirs.get(), equal))) return E_FAIL;
        if (!equal) return S_OK;
      }
      *result = VARIANT_TRUE;
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT RemoveProperty(BSTR Name) override { return RemovePropertyByName(Name); }

  // ---------------------------------------------------------------- IPersistStream (base: class ID, IClone)

  HRESULT Save(IStream* pStm, BOOL clear_dirty) override {
    if (!pStm) return E_POINTER;
    return orvane::com::quiet_boundary([&] {
      // The base writes its own version first. The order of the writes here must match the order
      // of the reads in Load, as the stream carries no field names.
      HRESULT hr = Base::Save(pStm, clear_dirty);
      if (SUCCEEDED(hr)) hr = storable::write_int32(pStm, kVersion);
      if (SUCCEEDED(hr)) hr = storable::write_int32(pStm, static_cast<std::int32_t>(entries_.size()));
      for (std::size_t i = 0; SUCCEEDED(hr) && i < entries_.size(); ++i) {
        ComPtr<IPersist> persist = entries_[i].as<IPersist>();
        // The loop condition stops at the first entry that fails, and that entry's code becomes
        // the result.
        hr = storable::save_object_safely(pStm, persist.get());
      }
      return FAILED(hr) ? hr : S_OK;
    });
  }

  HRESULT Load(IStream* pStm) override {
    if (!pStm) return E_POINTER;
    return orvane::com::quiet_boundary([&] {
      HRESULT hr = Base::Load(pStm);
      if (FAILED(hr)) return hr;
      std::int32_t version = -1;
      if (FAILED(hr = storable::read_int32(pStm, version))) return hr;
      // The stream is not read past a negative version, since nothing is known about what follows
      // it.
      if (version < 0) {
        entries_.clear();
        return S_OK;
      }
      std::int32_t count = 0;
      if (FAILED(hr = storable::read_int32(pStm, count))) return hr;
      // Entries gather in a side list and are swapped in at the end; this is what keeps the old
      // contents through a failed read.
      std::vector<ComPtr<IDRAVPropertyValue>> loaded;
      // A negative count runs no pass and gives an empty set.
      for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IPersist> object;
        if (FAILED(hr = storable::read_object_safely(pStm, object.put()))) return hr;
        // A record holding some other kind of object is left out, so the set can end up smaller
        // than the stored count. It also keeps null pointers out of entries_, which the other
        // methods dereference unchecked.
        if (auto entry = object.as<IDRAVPropertyValue>()) loaded.push_back(std::move(entry));
      }
      entries_.swap(loaded);
      return S_OK;
    });
  }

 private:
  ~CDRAVPropertySet() override = default;

  // Load reads each non-negative version in the same way, so raising this number for a new layout
  // needs a matching branch there.
  static constexpr std::int32_t kVersion = 0;

  bool in_range(LONG index) const noexcept {
    return index >= 0 && static_cast<std::size_t>(index) < entries_.size();
  }

  // The index of the first entry of that name, or -1.
  LONG find(BSTR name) const {
    // A linear scan that fetches a copy of each name; its cost grows with the number of entries
    // and their name lengths. An entry whose name cannot be read is skipped.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Bstr entry_name;
      if (SUCCEEDED(entries_[i]->get_Name(entry_name.put())) && names_equal(entry_name, name))
        return static_cast<LONG>(i);
    }
    return -1;
  }

  // In order of addition; the position is the index the interfaces speak of. Holds no null
  // pointers: Add and Load append created objects.
  std::vector<ComPtr<IDRAVPropertyValue>> entries_;
};

// Derives the field type and hands over to the three-argument Add: a VT_I4 value is added as type
// 1. Callers that need another type use that overload directly.
HRESULT CDRAVPropertySet::Add(BSTR sName, VARIANT vValue) {
  auto type = field_type_of(vValue.vt);
  if (!type) return E_INVALIDARG;
  return Add(sName, vValue, static_cast<halvexFieldType>(*type));
}

// Also IPropertySet::get_Count: the number of entries.
HRESULT CDRAVPropertySet::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(entries_.size());
  return S_OK;
}

HRESULT CDRAVPropertySet::Clear() {
  entries_.clear();
  return S_OK;
}

// On a hit get_Value initialises *pvValue without clearing it, and on a miss it is not written at
// all. Callers therefore pass an initialised, empty variant, which then also shows the miss.
HRESULT CDRAVPropertySet::GetPropertyByName(BSTR sName, VARIANT* pvValue) {
  if (!pvValue) return E_POINTER;
  return orvane::com::quiet_boundary([&] {
    const LONG index = find(sName);
    if (index < 0) return S_OK;
    return entries_[static_cast<std::size_t>(index)]->get_Value(pvValue);
  });
}

HRESULT CDRAVPropertySet::GetPropertyByIndex(LONG lIndex, VARIANT* pvValue) {
  if (!pvValue) return E_POINTER;
  if (!in_range(lIndex)) return E_INVALIDARG;
  return entries_[static_cast<std::size_t>(lIndex)]->get_Value(pvValue);
}

HRESULT CDRAVPropertySet::GetPropertyNameByIndex(LONG lIndex, BSTR* psName) {
  if (!psName) return E_POINTER;
  if (!in_range(lIndex)) return E_INVALIDARG;
  return entries_[static_cast<std::size_t>(lIndex)]->get_Name(psName);
}

// Removes the first match alone: from A, B, A the call for A leaves B, A.
HRESULT CDRAVPropertySet::RemovePropertyByName(BSTR sName) {
  return orvane::com::quiet_boundary([&] {
    const LONG index = find(sName);
    return index < 0 ? S_OK : RemovePropertyByIndex(index);
  });
}

HRESULT CDRAVPropertySet::RemovePropertyByIndex(LONG lIndex) {
  if (!in_range(lIndex)) return E_INVALIDARG;
  // Later entries move down by one: after removing index 1 of four, the former index 2 is 1. A
  // caller that removes several by index goes from the highest down.
  entries_.erase(entries_.begin() + lIndex);
  return S_OK;
}

// Does not add: an absent name succeeds and changes nothing.
HRESULT CDRAVPropertySet::SetPropertyByName(BSTR sName, VARIANT vValue) {
  return orvane::com::quiet_boundary([&] {
    const LONG index = find(sName);
    return index < 0 ? S_OK : SetPropertyByIndex(index, vValue);
  });
}

HRESULT CDRAVPropertySet::SetPropertyByIndex(LONG lIndex, VARIANT vValue) {
  if (!in_range(lIndex)) return E_INVALIDARG;
  // Replaces the value and leaves the field type: an entry added from a VT_I4 still reports type 1
  // after it is given a string.
  return entries_[static_cast<std::size_t>(lIndex)]->put_Value(vValue);
}

HRESULT CDRAVPropertySet::IndexOf(VARIANT vValue, LONG* plIndex) {
  if (!plIndex) return E_POINTER;
  return orvane::com::quiet_boundary([&] {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Variant value;
      HRESULT hr = entries_[i]->get_Value(value.put());
      if (FAILED(hr)) return hr;
      // VarCmp compares across types and would find a VT_I2 of 5 equal to a VT_I4 of 5, so the
      // types are matched first.
      if (value.vt() != vValue.vt) continue;
      // VarCmp answers VARCMP_NULL for null operands, not VARCMP_EQ, so two nulls are matched by
      // type alone.
      if ((vValue.vt == VT_NULL) ||
          VarCmp(value.get(), &vValue, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
        *plIndex = static_cast<LONG>(i);
        return S_OK;
      }
    }
    return S_OK;
  });
}

HRESULT CDRAVPropertySet::IndexByName(BSTR sName, LONG* plIndex) {
  if (!plIndex) return E_POINTER;
  return orvane::com::quiet_boundary([&] {
    const LONG index = find(sName);
    if (index >= 0) *plIndex = index;
    return S_OK;
  });
}

// Fills the new entry completely before appending it, so a failure at any step leaves the set as
// it was. The field type is stored as given, without a check against the value.
HRESULT CDRAVPropertySet::Add(BSTR sName, VARIANT vValue, halvexFieldType eFieldType) {
  return orvane::com::quiet_boundary([&] {
    ComPtr<IDRAVPropertyValue> entry;
    HRESULT hr = CreateDRAVPropertyValue(nullptr, IDRAVPropertyValue::iid, entry.put_void());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = entry->put_Name(sName))) return hr;
    if (FAILED(hr = entry->put_Value(vValue))) return hr;
    if (FAILED(hr = entry->put_Type(eFieldType))) return hr;
    entries_.push_back(std::move(entry));
    return S_OK;
  });
}

HRESULT CDRAVPropertySet::ValueTypeByIndex(LONG lIndex, halvexFieldType* peFieldType) {
  if (!peFieldType) return E_POINTER;
  if (!in_range(lIndex)) return E_INVALIDARG;
  return entries_[static_cast<std::size_t>(lIndex)]->get_Type(peFieldType);
}

}  // namespace

HRESULT CreateDRAVPropertySet(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CDRAVPropertySet>(outer, riid, ppv);
}

}  // namespace drav::core
