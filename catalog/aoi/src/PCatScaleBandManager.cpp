// CPCatScaleBandManager: the removal of the retired scale-band table (see
// PCatScaleBandManager.h).
#include "drav/catalog/aoi/PCatScaleBandManager.h"

#include <drav/cdb/table_upgrade.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/string_table.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/catalog/makers.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;

namespace {

// Compare and Upgrade both describe the table's owner through this helper, so the version that one
// checks for is the version that the other is given to record.
drav::cdb::OwnTable own_table(const tagCDBVersionData& current) {
  return {CLSID_PCatScaleBandManager, current, CPCatScaleBandManager::kProgID, IPCatScaleBandManager::iid};
}

}  // namespace

CPCatScaleBandManager::CPCatScaleBandManager() { set_identity(u"PCatScaleBandManager", true); }

HRESULT CPCatScaleBandManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                       cdbVOCompare* result) {
  return drav::cdb::CompareOwnTable(own_table(CurrentToolVersion()), registry, result);
}

// The callback receives the version record already in the registry, or null for a library that has
// none, and only the null case reaches DeleteDataset. A failing callback keeps the new version
// from being recorded, so a later upgrade tries again.
HRESULT CPCatScaleBandManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                       ITrackCancel* tracker, cdbUpgradeError* error) {
  drav::cdb::OwnTable table = own_table(CurrentToolVersion());
  table.progress = [] { return drav::strings::load_string(kUpgradeText); };
  return drav::cdb::UpgradeOwnTable(
      table, registry, tracker, error, [&](ICDBToolVersion* record, std::u16string_view) -> HRESULT {
        // A recorded library has removed the table before.
        if (record) return S_OK;
        const HRESULT hr = DeleteDataset(workspace, Bstr(u"CKB_SCALEBAND").get(), VARIANT_FALSE);
        // DeleteDataset answers S_FALSE when there is nothing to remove. That counts as done here,
        // so a new library is recorded like one whose table was just deleted.
        return FAILED(hr) ? hr : S_OK;
      });
}

// Finds the stored name, confirms the dataset exists, opens it by kind and deletes it through
// IDataset. An absent dataset gives S_FALSE, which is a success code, so a caller testing with
// FAILED goes on.
HRESULT CPCatScaleBandManager::DeleteDataset(IWorkspace* workspace, BSTR name, VARIANT_BOOL feature_class) {
  if (!workspace) return E_POINTER;
  if (!name) return E_INVALIDARG;
  const halvexDatasetType type =
      feature_class != VARIANT_FALSE ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable;
  Bstr stored;
  if (HRESULT hr = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, type, name, stored.put()); FAILED(hr))
    return hr;
  if (stored.is_null() || stored.empty()) return S_FALSE;  // nothing to remove
  // Local workspaces name a dataset whether or not it is there.
  ComPtr<IWorkspace2> names{ComPtr<IWorkspace>(workspace)};
  // Starts as true so that a workspace without IWorkspace2, which cannot be asked, goes on to the
  // open call instead of being reported as having no dataset.
  VARIANT_BOOL exists = VARIANT_TRUE;
  if (names)
    if (HRESULT hr = names->get_NameExists(type, stored.get(), &exists); FAILED(hr)) return hr;
  if (exists == VARIANT_FALSE) return S_FALSE;
  ComPtr<IDataset> dataset;
  if (feature_class != VARIANT_FALSE) {
    ComPtr<IFeatureClass> opened;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, name, opened.put()); FAILED(hr)) return hr;
    dataset = ComPtr<IDataset>(opened);
  } else {
    ComPtr<ITable> opened;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, name, opened.put()); FAILED(hr)) return hr;
    dataset = ComPtr<IDataset>(opened);
  }
  if (!dataset) return E_NOINTERFACE;
  // Asked before Delete so that a user without the right gets an error naming the table.
  // E_ACCESSDENIED passes back through Upgrade's callback as a failure.
  VARIANT_BOOL can_delete = VARIANT_FALSE;
  if (HRESULT hr = dataset->CanDelete(&can_delete); FAILED(hr)) return hr;
  if (can_delete == VARIANT_FALSE)
    return fail(E_ACCESSDENIED,
                "The retired table \"" + orvane::com::to_utf8(orvane::com::bstr_view(name)) +
                    "\" cannot be deleted by this user; it stays, and the upgrade is not recorded",
                IPCatScaleBandManager::iid);
  return dataset->Delete();
}

HRESULT make_scale_band_manager(IPCatScaleBandManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The local pointer holds the object while QueryInterface takes the caller's own reference; if
  // that call fails, the object is released on return.
  ComPtr<CPCatScaleBandManager> manager = orvane::com::make_object<CPCatScaleBandManager>();
  if (!manager) return E_OUTOFMEMORY;
  return manager->QueryInterface(IPCatScaleBandManager::iid, reinterpret_cast<void**>(out));
}

}  // namespace drav::catalog
