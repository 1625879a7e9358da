// Rounding rules and the collection that keys them by ID.
//
// A rule is a list of interval entries: for each interval of the value the
// primary interval mappings, optionally secondary interval mappings, and the
// ID of the conversion (looked up in the rule's conversion collection) that
// turns the remainder of the primary unit into the secondary unit. A rule
// only holds data; nothing checks that its intervals are ordered, disjoint
// or complete, or that its conversion IDs exist.
#include <vector>

#include <Ondrel/measure.h>

#include "drav/measure/Units.h"
#include "id_table.h"
#include "units_messages.h"
#include "units_object.h"

namespace drav::measure {

using detail::Bstr;
using detail::ComPtr;
using detail::put_out;

namespace {

class CRoundingRule final : public detail::UnitsObject<CRoundingRule, IRoundingRule> {
 public:
  static constexpr const char* kProgId = PROGID_RoundingRule_UTF8;

  ONDREL_DECLARE_IRoundingRule

 private:
  struct Entry {
    ComPtr<IInterval> interval;
    ComPtr<IIntervalMappings> primary;
    ComPtr<IIntervalMappings> secondary;  // may be null
    LONG conversion_id;
  };

  bool valid(INT index) const { return index >= 0 && static_cast<size_t>(index) < entries_.size(); }
  static HRESULT bad_index(const char* method) { return error(E_FAIL, in_method(detail::kIndexOutOfRange, method)); }

  Bstr name_{u""};
  LONG id_ = -1;
  LONG units_ = -1;
  ComPtr<IUnitConversionsCollection> conversions_;
  std::vector<Entry> entries_;
};

// An entry without secondary mappings keeps conversion ID -1, whatever
// the caller passed.
HRESULT CRoundingRule::AddInterval(IInterval* ipInterval, IIntervalMappings* ipPrimary, IIntervalMappings* ipSecondary,
                    LONG lConversionID) {
  if (!ipInterval || !ipPrimary) return E_POINTER;
  return catching("CRoundingRule::AddInterval(IInterval *, IIntervalMappings*, IIntervalMappings*, long)", [&] {
    entries_.push_back({ipInterval, ipPrimary, ipSecondary, ipSecondary ? lConversionID : -1});
    return S_OK;
  });
}

HRESULT CRoundingRule::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return name_.copy_to(pVal);
}

HRESULT CRoundingRule::put_Name(BSTR newVal) {
  name_ = detail::copy_of(newVal);
  return S_OK;
}

HRESULT CRoundingRule::get_ID(LONG* pVal) { return put_out(pVal, id_); }

HRESULT CRoundingRule::put_ID(LONG newVal) { return id_ = newVal, S_OK; }

HRESULT CRoundingRule::get_Units(LONG* pVal) { return put_out(pVal, units_); }

HRESULT CRoundingRule::put_Units(LONG newVal) { return units_ = newVal, S_OK; }

HRESULT CRoundingRule::get_IntervalCount(INT* pVal) { return put_out(pVal, static_cast<INT>(entries_.size())); }

// These two leave the output as it was when the index is bad.
HRESULT CRoundingRule::get_Interval(INT index, IInterval** ppInterval) {
  if (!ppInterval) return E_POINTER;
  if (!valid(index)) return bad_index("CRoundingRule::get_Interval(int, IInterval **)");
  return entries_[static_cast<size_t>(index)].interval.copy_to(ppInterval);
}

HRESULT CRoundingRule::get_PrimaryIntervalMappings(INT index, IIntervalMappings** ppIntervalMappings) {
  if (!ppIntervalMappings) return E_POINTER;
  if (!valid(index)) return bad_index("CRoundingRule::get_PrimaryIntervalMappings(int, IIntervalMappings **)");
  return entries_[static_cast<size_t>(index)].primary.copy_to(ppIntervalMappings);
}

HRESULT CRoundingRule::get_SecondaryIntervalMappings(INT index, IIntervalMappings** ppIntervalMappings) {
  if (!ppIntervalMappings) return E_POINTER;
  *ppIntervalMappings = nullptr;
  if (!valid(index)) return bad_index("CRoundingRule::get_SecondaryIntervalMappings(int, IIntervalMappings **)");
  return entries_[static_cast<size_t>(index)].secondary.copy_to(ppIntervalMappings);
}

// The conversion of the entry, looked up in the conversion collection;
// null with S_OK when the collection has none with the entry's ID.
HRESULT CRoundingRule::get_Primary2SecondaryConversion(INT index, IUnitConversion** ppUnitConversion) {
  constexpr const char* kMethod = "CRoundingRule::get_Primary2SecondaryConversion(IUnitConversion **)";
  if (!ppUnitConversion) return E_POINTER;
  *ppUnitConversion = nullptr;
  if (!conversions_) return error(E_FAIL, in_method(messages::kNoConversionCollection, kMethod));
  if (!valid(index)) return bad_index(kMethod);
  if (FAILED(conversions_->FindUnitConversion(entries_[static_cast<size_t>(index)].conversion_id,
                                              ppUnitConversion))) {
    *ppUnitConversion = nullptr;
    return error(E_FAIL, DescribeComError(conversions_.get(), IID_IUnitConversionsCollection));
  }
  return S_OK;
}

HRESULT CRoundingRule::get_ConversionCollectionRef(IUnitConversionsCollection** pVal) {
  return conversions_.copy_to(pVal);
}

// A collection once set can be replaced but not cleared.
HRESULT CRoundingRule::putref_ConversionCollectionRef(IUnitConversionsCollection* newVal) {
  if (!newVal) return E_POINTER;
  conversions_ = newVal;
  return S_OK;
}

class CRoundingRulesCollection final : public detail::UnitsObject<CRoundingRulesCollection, IRoundingRulesCollection> {
 public:
  static constexpr const char* kProgId = PROGID_RoundingRulesCollection_UTF8;

  ONDREL_DECLARE_IRoundingRulesCollection

 private:
  detail::IdTable<IRoundingRule> table_;
};

HRESULT CRoundingRulesCollection::AddRoundingRule(IRoundingRule* ipRoundingRule) {
  if (!ipRoundingRule) return E_POINTER;
  LONG id = -1;
  if (FAILED(ipRoundingRule->get_ID(&id))) return error(E_FAIL, messages::kRuleIdUnreadable);
  return catching("CRoundingRulesCollection::AddRoundingRule(IRoundingRule *)", [&] {
    return table_.insert(id, ipRoundingRule) ? S_OK : error(E_INVALIDARG, messages::kRuleIdTaken);
  });
}

HRESULT CRoundingRulesCollection::get_Count(LONG* lCount) { return put_out(lCount, table_.count()); }

HRESULT CRoundingRulesCollection::get_RoundingRule(LONG lIndex, IRoundingRule** ppRoundingRule) {
  if (!ppRoundingRule) return E_POINTER;
  *ppRoundingRule = nullptr;
  if (!table_.valid(lIndex)) return error(E_INVALIDARG, messages::kInvalidIndex);
  return table_.at(lIndex).second.copy_to(ppRoundingRule);
}

HRESULT CRoundingRulesCollection::FindRoundingRule(LONG lID, IRoundingRule** ppRoundingRule) {
  if (!ppRoundingRule) return E_POINTER;
  *ppRoundingRule = nullptr;
  return ComPtr<IRoundingRule>(table_.find(lID)).copy_to(ppRoundingRule);
}

}  // namespace

HRESULT CreateRoundingRule(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CRoundingRule>(o, r, p); }
HRESULT CreateRoundingRulesCollection(IUnknown* o, REFIID r, void** p) {
  return orvane::com::creator<CRoundingRulesCollection>(o, r, p);
}

}  // namespace drav::measure
