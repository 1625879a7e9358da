// What the three managers of this group do alike besides the lookups of
// drav/cdb/record_lookups.h: open their table once.
#pragma once

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/record_lookups.h>
#include <orvane/com/object.h>

namespace drav::databases::detail {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The table of the manager, opened at most once. A library without it
// leaves the manager without a table: every step that needs it is E_POINTER.
template <typename Manager>
HRESULT open_once(Manager* manager, cdb::ManagerCore& core) {
  if (core.loaded()) return S_OK;
  if (HRESULT hr = manager->OpenTable(); FAILED(hr)) return hr;
  core.mark_loaded();
  return S_OK;
}

}  // namespace drav::databases::detail
