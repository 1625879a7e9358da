// Field-to-conversion mappings (how the values of one attribute field turn
// into those of another: the two field names, the conversion and rounding
// rule to apply, the unit codes of both fields) and the collection that
// keeps them in source-name order. The system only stores these; clients
// apply them.
//
// Names are ordered with VarBstrCmp for the user's default locale without
// flags: locale-aware and case-sensitive, a null name as the empty one.
// Several mappings may share a name; a new one goes after those equal to it.
#include <algorithm>
#include <vector>

#include <Ondrel/measure.h>

#include "drav/measure/Units.h"
#include "units_messages.h"
#include "units_object.h"

namespace drav::measure {

using detail::Bstr;
using detail::ComPtr;
using detail::put_out;

namespace {

class CFieldToConversionMapping final
    : public detail::UnitsObject<CFieldToConversionMapping, IFieldToConversionMapping> {
 public:
  static constexpr const char* kProgId = PROGID_FieldToConversionMapping_UTF8;

  ONDREL_DECLARE_IFieldToConversionMapping

 private:
  static HRESULT name_out(BSTR* out, const Bstr& name) {
    if (!out) return E_POINTER;
    *out = name.copy();
    return S_OK;
  }

  Bstr source_, destination_;
  ComPtr<IUnitConversion> conversion_;
  ComPtr<IRoundingRule> rule_;
  // Unset until a client sets them; -1 like every other unset unit code.
  LONG source_units_ = -1, destination_units_ = -1;
};

// S_OK also when the copy cannot be made (the output is then null).
HRESULT CFieldToConversionMapping::get_SourceFieldName(BSTR* pVal) { return name_out(pVal, source_); }

HRESULT CFieldToConversionMapping::put_SourceFieldName(BSTR newVal) { return source_ = detail::copy_of(newVal), S_OK; }

HRESULT CFieldToConversionMapping::get_DestinationFieldName(BSTR* pVal) { return name_out(pVal, destination_); }

HRESULT CFieldToConversionMapping::put_DestinationFieldName(BSTR newVal) {
  return destination_ = detail::copy_of(newVal), S_OK;
}

HRESULT CFieldToConversionMapping::get_UnitConversion(IUnitConversion** pVal) { return conversion_.copy_to(pVal); }

HRESULT CFieldToConversionMapping::putref_UnitConversion(IUnitConversion* newVal) { return conversion_ = newVal, S_OK; }

HRESULT CFieldToConversionMapping::get_RoundingRule(IRoundingRule** pVal) { return rule_.copy_to(pVal); }

HRESULT CFieldToConversionMapping::putref_RoundingRule(IRoundingRule* newVal) { return rule_ = newVal, S_OK; }

HRESULT CFieldToConversionMapping::get_SourceUnits(LONG* pVal) { return put_out(pVal, source_units_); }

HRESULT CFieldToConversionMapping::put_SourceUnits(LONG newVal) { return source_units_ = newVal, S_OK; }

HRESULT CFieldToConversionMapping::get_DestinationUnits(LONG* pVal) { return put_out(pVal, destination_units_); }

HRESULT CFieldToConversionMapping::put_DestinationUnits(LONG newVal) { return destination_units_ = newVal, S_OK; }

class CFieldToConversionMappingCollection final
    : public detail::UnitsObject<CFieldToConversionMappingCollection, IFieldToConversionMappingCollection> {
 public:
  static constexpr const char* kProgId = PROGID_FieldToConversionMappingCollection_UTF8;

  ONDREL_DECLARE_IFieldToConversionMappingCollection

 private:
  struct Entry {
    Bstr name;  // as the mapping reported it when it was added
    ComPtr<IFieldToConversionMapping> mapping;
  };

  static HRESULT compare(const Bstr& a, const Bstr& b) { return VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0); }

  std::vector<Entry> entries_;
};

HRESULT CFieldToConversionMappingCollection::get_Count(LONG* lCount) {
  return put_out(lCount, static_cast<LONG>(entries_.size()));
}

// Never refuses a name already present.
HRESULT CFieldToConversionMappingCollection::Add(IFieldToConversionMapping* ipFieldToConversionMapping) {
  if (!ipFieldToConversionMapping) return E_POINTER;
  Bstr name;
  if (FAILED(ipFieldToConversionMapping->get_SourceFieldName(name.put())))
    return error(E_FAIL, messages::kMappingNameUnreadable);
  return catching("CFieldToConversionMappingCollection::Add(IFieldToConversionMapping *)", [&] {
    auto at = std::upper_bound(entries_.begin(), entries_.end(), name,
                               [](const Bstr& key, const Entry& e) { return compare(key, e.name) == VARCMP_LT; });
    entries_.insert(at, Entry{std::move(name), ipFieldToConversionMapping});
    return S_OK;
  });
}

HRESULT CFieldToConversionMappingCollection::Item(LONG lIndex, IFieldToConversionMapping** ppFieldToConversionMapping) {
  if (!ppFieldToConversionMapping) return E_POINTER;
  *ppFieldToConversionMapping = nullptr;
  if (lIndex < 0 || static_cast<size_t>(lIndex) >= entries_.size())
    return error(E_INVALIDARG, messages::kInvalidIndex);
  return entries_[static_cast<size_t>(lIndex)].mapping.copy_to(ppFieldToConversionMapping);
}

// A new collection of the mappings filed under the name, in their order;
// S_FALSE with a null output when there are none.
HRESULT CFieldToConversionMappingCollection::FindBySourceFieldName(BSTR sFieldName,
                              IFieldToConversionMappingCollection** ppFieldToConversionMappingCollection) {
  if (!ppFieldToConversionMappingCollection) return E_POINTER;
  *ppFieldToConversionMappingCollection = nullptr;
  const Bstr key = detail::copy_of(sFieldName);
  auto first = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& e) { return compare(key, e.name) == VARCMP_EQ; });
  if (first == entries_.end()) return S_FALSE;
  ComPtr<IFieldToConversionMappingCollection> found;
  HRESULT hr = CoCreateInstance(CLSID_FieldToConversionMappingCollection, nullptr, CLSCTX_ALL,
                                IID_IFieldToConversionMappingCollection, found.put_void());
  if (FAILED(hr)) return hr;
  if (!found) return E_NOINTERFACE;
  for (auto e = first; e != entries_.end() && compare(key, e->name) == VARCMP_EQ; ++e) found->Add(e->mapping.get());
  *ppFieldToConversionMappingCollection = found.detach();
  return S_OK;
}

}  // namespace

HRESULT CreateFieldToConversionMapping(IUnknown* o, REFIID r, void** p) {
  return orvane::com::creator<CFieldToConversionMapping>(o, r, p);
}
HRESULT CreateFieldToConversionMappingCollection(IUnknown* o, REFIID r, void** p) {
  return orvane::com::creator<CFieldToConversionMappingCollection>(o, r, p);
}

}  // namespace drav::measure
