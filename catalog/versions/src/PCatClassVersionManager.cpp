// CPCatClassVersionManager: look-ups, listings, creation and deletion of
// class versions, and their table upgrade (see PCatClassVersionManager.h).
#include "drav/catalog/versions/PCatClassVersionManager.h"

#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

namespace drav::catalog {

HRESULT CPCatClassVersionManager::UpgradeSteps(IWorkspace* workspace, const Bstr* recorded) {
  // Only a table without any record lacks the audit columns.
  return recorded ? S_OK : UpgradeAuditFields(workspace);
}

HRESULT CPCatClassVersionManager::GetClassVersion(IUID* id, IPCatClassVersion** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClassVersion is NULL", IPCatClassVersionManager::iid);
  *out = nullptr;
  if (HRESULT hr = OpenAndLoadTable(); FAILED(hr)) return hr;
  return LookupCached(id, out);
}

HRESULT CPCatClassVersionManager::GetAll(IPCatClassVersionCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClassVersionCollection is NULL", IPCatClassVersionManager::iid);
  *out = nullptr;
  return ListLive<CPCatClassVersionCollection>(out, [](CPCatClassVersion*, bool& in) {
    in = true;
    return S_OK;
  });
}

// Decided on the cached versions through their classes: a version that
// names no class, or one the class manager does not hand out, belongs to
// no class asked for.
HRESULT CPCatClassVersionManager::GetRelatedClassVersions(IPCatClass* of_class, IPCatClassVersionCollection** out) {
  if (!of_class) return fail(E_POINTER, "Input IPCatClass is NULL", IPCatClassVersionManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatClassVersionCollection is NULL", IPCatClassVersionManager::iid);
  *out = nullptr;
  return ListLive<CPCatClassVersionCollection>(out, [&](CPCatClassVersion* version, bool& in) {
    return is_related([&](IPCatClass** found) { return version->get_Class(found); }, of_class, in);
  });
}

HRESULT CPCatClassVersionManager::CreateClassVersion(tagCDBVersionData version, BSTR date, BSTR comment,
                                                     IPCatClass* of_class, IPCatClassVersion** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClassVersion is NULL", IPCatClassVersionManager::iid);
  *out = nullptr;
  return CreateLive(out, [&](CPCatClassVersion* fresh, IRowBuffer* row) {
    return fresh->InitNewClassVersion(version, date, comment, of_class, this, core_.environment(), row);
  });
}

HRESULT CPCatClassVersionManager::DeleteClassVersion(IPCatClassVersion* version) { return DeleteObject(version); }

}  // namespace drav::catalog
