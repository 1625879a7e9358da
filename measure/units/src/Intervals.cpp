// Intervals (a range of doubles with an open or closed end on each side),
// mappings (an interval and the value its numbers map to) and interval
// mappings (an ordered list of mappings with the display settings of the
// values they produce). They only hold data: nothing checks that a minimum
// lies below its maximum or that mappings are ordered; the units rounder
// reads them once and applies them.
//
// Boolean properties keep the 16-bit value that was put (1 stays 1); every
// reader treats any non-zero value as true.
#include <vector>

#include <Ondrel/measure.h>

#include "drav/measure/Units.h"
#include "units_object.h"

namespace drav::measure {

using detail::ComPtr;
using detail::put_out;

namespace {

// The members of IInterval, for the interval and the mapping.
template <typename Derived, typename Itf>
class IntervalObject : public detail::UnitsObject<Derived, Itf> {
 public:
  ONDREL_DECLARE_IInterval

 private:
  DOUBLE min_ = 0.0, max_ = 0.0;
  VARIANT_BOOL min_inclusive_ = VARIANT_FALSE, max_inclusive_ = VARIANT_FALSE;
};

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::get_Min(DOUBLE* pVal) { return put_out(pVal, min_); }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::put_Min(DOUBLE newVal) { return min_ = newVal, S_OK; }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::get_MinInclusive(VARIANT_BOOL* pVal) { return put_out(pVal, min_inclusive_); }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::put_MinInclusive(VARIANT_BOOL newVal) { return min_inclusive_ = newVal, S_OK; }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::get_Max(DOUBLE* pVal) { return put_out(pVal, max_); }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::put_Max(DOUBLE newVal) { return max_ = newVal, S_OK; }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::get_MaxInclusive(VARIANT_BOOL* pVal) { return put_out(pVal, max_inclusive_); }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::put_MaxInclusive(VARIANT_BOOL newVal) { return max_inclusive_ = newVal, S_OK; }

template <typename Derived, typename Itf>
HRESULT IntervalObject<Derived, Itf>::Set(DOUBLE Min, VARIANT_BOOL MinInclusive, DOUBLE Max,
                                          VARIANT_BOOL MaxInclusive) {
  min_ = Min, min_inclusive_ = MinInclusive, max_ = Max, max_inclusive_ = MaxInclusive;
  return S_OK;
}

class CInterval final : public IntervalObject<CInterval, IInterval> {
 public:
  static constexpr const char* kProgId = PROGID_Interval_UTF8;
};

// Reached through IMapping only: a query for IInterval alone is refused.
class CMapping final : public IntervalObject<CMapping, IMapping> {
 public:
  static constexpr const char* kProgId = PROGID_Mapping_UTF8;

  ONDREL_DECLARE_IMapping

 private:
  DOUBLE map_to_ = 0.0;
};

HRESULT CMapping::get_MapTo(DOUBLE* pVal) { return put_out(pVal, map_to_); }

HRESULT CMapping::put_MapTo(DOUBLE newVal) { return map_to_ = newVal, S_OK; }

class CIntervalMappings final : public detail::UnitsObject<CIntervalMappings, IIntervalMappings> {
 public:
  static constexpr const char* kProgId = PROGID_IntervalMappings_UTF8;

  ONDREL_DECLARE_IIntervalMappings

 private:
  std::vector<ComPtr<IMapping>> mappings_;
  DOUBLE precision_ = 0.0;
  VARIANT_BOOL leading_zero_ = VARIANT_FALSE, trailing_zeros_ = VARIANT_FALSE;
};

// Appends; the same mapping may be added more than once.
HRESULT CIntervalMappings::AddMapping(IMapping* ipMapping) {
  if (!ipMapping) return E_POINTER;
  return catching("CIntervalMappings::AddMapping(IMapping *)", [&] {
    mappings_.emplace_back(ipMapping);
    return S_OK;
  });
}

HRESULT CIntervalMappings::get_MappingCount(INT* pVal) { return put_out(pVal, static_cast<INT>(mappings_.size())); }

HRESULT CIntervalMappings::get_Mapping(INT index, IMapping** ppMapping) {
  if (!ppMapping) return E_POINTER;
  *ppMapping = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= mappings_.size())
    return error(E_FAIL, in_method(detail::kIndexOutOfRange, "CIntervalMappings::get_Mapping(int, IMapping *)"));
  return mappings_[static_cast<size_t>(index)].copy_to(ppMapping);
}

HRESULT CIntervalMappings::get_Precision(DOUBLE* pVal) { return put_out(pVal, precision_); }

HRESULT CIntervalMappings::put_Precision(DOUBLE newVal) { return precision_ = newVal, S_OK; }

HRESULT CIntervalMappings::get_PreserveLeadingZero(VARIANT_BOOL* pVal) { return put_out(pVal, leading_zero_); }

HRESULT CIntervalMappings::put_PreserveLeadingZero(VARIANT_BOOL newVal) { return leading_zero_ = newVal, S_OK; }

HRESULT CIntervalMappings::get_PreserveTrailingZeros(VARIANT_BOOL* pVal) { return put_out(pVal, trailing_zeros_); }

HRESULT CIntervalMappings::put_PreserveTrailingZeros(VARIANT_BOOL newVal) { return trailing_zeros_ = newVal, S_OK; }

}  // namespace

HRESULT CreateInterval(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CInterval>(o, r, p); }
HRESULT CreateMapping(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CMapping>(o, r, p); }
HRESULT CreateIntervalMappings(IUnknown* o, REFIID r, void** p) {
  return orvane::com::creator<CIntervalMappings>(o, r, p);
}

}  // namespace drav::measure
