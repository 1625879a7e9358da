// The model-version class-version link manager.
#include "drav/catalog/relationships/PCatRelationship.h"

#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

namespace drav::catalog {

HRESULT CPCatRelationshipManager::InitializeManagers(IUnknown* origin, IUnknown* destination,
                                                     IProductEnvironment* environment) {
  if (!environment) return rel_fail("Output IProductEnvironment is NULL");
  ComPtr<ICDBManager> from, to;
  if (origin) origin->QueryInterface(ICDBManager::iid, from.put_void());
  if (destination) destination->QueryInterface(ICDBManager::iid, to.put_void());
  return InitializeRelManager(from.get(), to.get(), this, environment, nullptr);
}

HRESULT CPCatRelationshipManager::GetPCatRelationshipsByModelVersion(ICKBModelVersion* version,
                                                                     IPCatRelationshipCollection** out) {
  if (!version) return fail(E_POINTER, "Input ICKBModelVersion is NULL", IPCatRelationshipManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatRelationshipCollection is NULL", IPCatRelationshipManager::iid);
  *out = nullptr;
  return Collect<CPCatRelationshipCollection>(by_origin_, version, false, out);
}

HRESULT CPCatRelationshipManager::GetPCatRelationshipsByClassVersion(IPCatClassVersion* version,
                                                                     IPCatRelationshipCollection** out) {
  if (!version) return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatRelationshipManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatRelationshipCollection is NULL", IPCatRelationshipManager::iid);
  *out = nullptr;
  return Collect<CPCatRelationshipCollection>(by_destination_, version, false, out);
}

HRESULT CPCatRelationshipManager::GetPCatRelationshipByModelAndClassVersion(ICKBModelVersion* model_version,
                                                                            IPCatClassVersion* class_version,
                                                                            IPCatRelationship** out) {
  if (!model_version) return fail(E_POINTER, "Input ICKBModelVersion is NULL", IPCatRelationshipManager::iid);
  if (!class_version) return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatRelationshipManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatRelationship is NULL", IPCatRelationshipManager::iid);
  *out = nullptr;
  return FindTyped(model_version, class_version, out);
}

HRESULT CPCatRelationshipManager::CreatePCatRelationship(ICKBModelVersion* model_version,
                                                         IPCatClassVersion* class_version, IPCatRelationship** out) {
  if (!model_version) return fail(E_POINTER, "Input ICKBModelVersion is NULL", IPCatRelationshipManager::iid);
  if (!class_version) return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatRelationshipManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatRelationship is NULL", IPCatRelationshipManager::iid);
  *out = nullptr;
  return CreateTyped(model_version, class_version, out);
}

HRESULT CPCatRelationshipManager::DeletePCatRelationship(IPCatRelationship* link) { return DeleteRelationship(link); }

}  // namespace drav::catalog
