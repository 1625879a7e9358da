// Schema compare and upgrade of the catalog's tables (see
// PCatEnvironment.h): a fresh, uninitialised manager of each kind is asked
// in a fixed order and released. The catalog's tables live in the product
// library's workspace, so every manager is asked with bIsCKB VARIANT_TRUE.
//
//   Compare: the first newer table ends it (newer); otherwise a table of
//            another lineage (different) is reported as different, and
//            older tables as older with their number in the count.
//   Upgrade: every manager in turn; the first failure, or the first error
//            a manager reports in eErr, ends it and is left in eErr.
// A kind that is not part of this build (no maker, or a maker that answers
// E_NOTIMPL) has no tables to compare or upgrade and is passed over.
#include "drav/catalog/environment/PCatEnvironment.h"

#include <vector>

namespace drav::catalog {

using orvane::com::ComPtr;

namespace {

using UpgradeMaker = std::function<HRESULT(ComPtr<ICDBUpgrade>&)>;

template <typename M>
UpgradeMaker as_upgrade(const ManagerMakers::Maker<M>& make) {
  if (!make) return {};
  return [make](ComPtr<ICDBUpgrade>& out) -> HRESULT {
    ComPtr<M> manager;
    if (HRESULT hr = make(manager.put()); FAILED(hr)) return hr;
    if (!manager) return E_POINTER;
    return manager->QueryInterface(ICDBUpgrade::iid, out.put_void());
  };
}

// A new manager to ask; S_FALSE and none for a kind not in this build.
HRESULT make_for_upgrade(const UpgradeMaker& make, ComPtr<ICDBUpgrade>& out) {
  if (!make) return S_FALSE;
  HRESULT hr = make(out);
  return hr == E_NOTIMPL ? S_FALSE : hr;
}

std::vector<UpgradeMaker> compare_order(const ManagerMakers& m, bool upgrade) {
  std::vector<UpgradeMaker> order = {as_upgrade(m.entry_type), as_upgrade(m.solution), as_upgrade(m.classes),
                                     as_upgrade(m.series),     as_upgrade(m.product),  as_upgrade(m.instance),
                                     as_upgrade(m.aoi)};
  if (upgrade) {
    order.push_back(as_upgrade(m.permission));
    order.push_back(as_upgrade(m.class_version));
  } else {
    order.push_back(as_upgrade(m.class_version));
    order.push_back(as_upgrade(m.permission));
  }
  order.push_back(as_upgrade(m.relationship));
  order.push_back(as_upgrade(m.masking_rule));
  order.push_back(as_upgrade(m.scale_band));
  return order;
}

}  // namespace

HRESULT CPCatEnvironment::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT* count,
                                  cdbVOCompare* compare) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", IPCatEnvironment::iid);
  if (!compare) return fail(DISP_E_EXCEPTION, "Output enumeration is Null", IPCatEnvironment::iid);
  if (!count) return fail(DISP_E_EXCEPTION, "Output integer is Null", IPCatEnvironment::iid);
  UINT older = 0;
  bool different = false;
  for (const UpgradeMaker& make : compare_order(makers_, false)) {
    ComPtr<ICDBUpgrade> manager;
    if (HRESULT hr = make_for_upgrade(make, manager); hr != S_OK) {
      if (FAILED(hr)) return hr;
      continue;
    }
    UINT own_count = 0;
    cdbVOCompare result = cdbVOCEqual;
    if (HRESULT hr = manager->Compare(workspace, registry, VARIANT_TRUE, &own_count, &result); FAILED(hr)) return hr;
    if (result == cdbVOCNewer) {
      *compare = cdbVOCNewer;
      *count = older;
      return S_OK;
    }
    if (result == cdbVOCOlder) ++older;
    if (result == cdbVOCDifferent) different = true;
  }
  *compare = different ? cdbVOCDifferent : older > 0 ? cdbVOCOlder : cdbVOCEqual;
  *count = older;
  return S_OK;
}

HRESULT CPCatEnvironment::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                  ITrackCancel* track_cancel, cdbUpgradeError* error) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", ICDBUpgrade::iid);
  if (!error) return fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  for (const UpgradeMaker& make : compare_order(makers_, true)) {
    ComPtr<ICDBUpgrade> manager;
    if (HRESULT hr = make_for_upgrade(make, manager); hr != S_OK) {
      if (FAILED(hr)) return hr;
      continue;
    }
    if (HRESULT hr = manager->Upgrade(workspace, registry, VARIANT_TRUE, track_cancel, error); FAILED(hr)) return hr;
    // A manager that could not upgrade its table says so here: the tables
    // after it are left as they are and the caller learns of it.
    if (*error != cdbUENone) return S_FALSE;
  }
  *error = cdbUENone;
  return S_OK;
}

}  // namespace drav::catalog
