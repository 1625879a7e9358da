// How a link hands out the object at one of its ends: the cached object
// while its ID is still the link's ID of that end, else the object looked
// up by that ID (which the cache then keeps); S_FALSE and null for an end
// that is not set.
#pragma once

#include <drav/cdb/support.h>

namespace drav::catalog {

template <typename I, typename Resolve, typename Lookup>
HRESULT object_at_end(IUID* id, orvane::com::ComPtr<I>& cache, I** out, Resolve&& resolve, Lookup&& lookup) {
  *out = nullptr;
  if (!id) {
    cache = nullptr;
    return S_FALSE;
  }
  if (cache) {
    orvane::com::ComPtr<IUID> own;
    if (HRESULT hr = cache->get_ID(own.put()); FAILED(hr)) return hr;
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (own)
      if (HRESULT hr = own->Compare(id, &equal); FAILED(hr)) return hr;
    if (equal == VARIANT_TRUE) return cache.copy_to(out);
  }
  if (HRESULT hr = resolve(); FAILED(hr)) return hr;
  cache = nullptr;
  if (HRESULT hr = lookup(id, cache.put()); FAILED(hr)) return hr;
  return cache ? cache.copy_to(out) : S_OK;
}

}  // namespace drav::catalog
