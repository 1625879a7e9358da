// The template part of referenced.h.
#pragma once

#include <drav/cdb/edit_scope.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "drav/databases/upgrade.h"

namespace drav::databases::detail {

template <typename Manager, typename List>
HRESULT cleanup_unreferenced(Manager* manager, cdb::ManagerCore& core, std::u16string_view table,
                             std::u16string_view text, const IID& iface, List list, IBSTRArray** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  if (HRESULT hr = manager->LoadTable(); FAILED(hr)) return hr;
  if (!core.table()) return E_POINTER;
  ComPtr<ISchemaLock> lock(ComPtr<ITable>(core.table()));
  if (!lock || FAILED(lock->ChangeSchemaLock(halvexSchemaLockExclusive)))
    return cdb::report(kSchemaLockRefused, orvane::com::to_utf8(SchemaLockRefusedText(table)), Manager::kProgID,
                       iface);
  unsigned deleted = 0;
  // The recount, the deletions and their commit are one transaction (the
  // caller's edit session when one is open), under the exclusive schema
  // lock: no writer adds a reference between them, since adding one writes
  // the record's row, and no count a process kept in its cache decides.
  auto work = [&]() -> HRESULT {
    ComPtr<IWorkspace> workspace;
    if (HRESULT hr = core.environment()->get_Workspace(workspace.put()); FAILED(hr)) return hr;
    cdb::EditScope scope;
    if (HRESULT hr = scope.begin(workspace.get()); FAILED(hr)) return hr;
    if (HRESULT hr = manager->Recount(workspace.get(), nullptr); FAILED(hr)) return scope.rollback(hr);
    ComPtr<ICDBObjectCollection> all;
    if (HRESULT hr = list(all); FAILED(hr)) return scope.rollback(hr);
    ComPtr<ICDBObjectCollectionAdmin> items(all);
    if (!items) return E_POINTER;
    LONG count = 0;
    if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ICDBObject> item;
      if (HRESULT hr = items->GetItem(i, item.put()); FAILED(hr)) return scope.rollback(hr);
      ComPtr<ICDBReferencedObject> counted(item);
      if (!counted) continue;
      LONG refs = 0;
      if (HRESULT hr = counted->get_ReferenceCount(&refs); FAILED(hr)) return scope.rollback(hr);
      if (refs != 0) continue;
      if (HRESULT hr = manager->DeleteObject(item.get()); FAILED(hr)) return scope.rollback(hr);
      ++deleted;
    }
    if (HRESULT hr = manager->Store(); FAILED(hr)) return scope.rollback(hr);
    return scope.finish();
  };
  HRESULT hr = work();
  // The lock goes back to shared whether or not the work succeeded: an
  // exclusive lock left behind would block every other connection's schema.
  HRESULT unlocked = lock->ChangeSchemaLock(halvexSchemaLockShared);
  if (FAILED(hr)) return hr;
  if (FAILED(unlocked)) return unlocked;
  return CleanupReport(deleted, text, results);
}

}  // namespace drav::databases::detail
