/*
 * Answers a model's version requests by handing them to the library's model version manager, with
 * the model itself as an argument where the manager needs it. Each method first calls
 * GetModelVersionManager, which fills versions_ on first use. Only the search by version number
 * does work of its own, walking the model's related versions.
 */
#include "drav/models/CKBModel.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include "manager_support.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::models {

namespace {
// Successes of a handed-on call are S_OK; failures pass unchanged.
HRESULT as_ok(HRESULT hr) { return FAILED(hr) ? hr : S_OK; }
}  // namespace

HRESULT CCKBModel::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  return as_ok(Base::InitFromRow(manager, environment, row));
}

// The manager is kept until ReleaseReferences drops it; a later call would look it up again.
HRESULT CCKBModel::GetModelVersionManager() {
  if (versions_) return S_OK;
  return library_manager(environment_, &IPLEnvironment::get_CKBModelVersionManager, versions_);
}

HRESULT CCKBModel::get_RelatedModelVersions(ICKBModelVersionCollection** out) {
  if (HRESULT hr = GetModelVersionManager(); FAILED(hr)) return hr;
  return as_ok(versions_->GetRelatedModelVersions(this, out));
}

HRESULT CCKBModel::GetModelVersionById(IUID* id, ICKBModelVersion** out) {
  if (HRESULT hr = GetModelVersionManager(); FAILED(hr)) return hr;
  // An S_FALSE for an unknown ID also becomes S_OK here, so callers must test the returned
  // pointer.
  return as_ok(versions_->GetModelVersion(id, out));
}

// Finds a version by comparing each related version with the given numbers. No match is S_OK with
// a null result.
HRESULT CCKBModel::GetModelVersionByVersion(tagCDBVersionData version, ICKBModelVersion** out) {
  if (!out) return fail(E_POINTER, "Output Pointer is NULL", ICKBModel::iid);
  *out = nullptr;
  if (HRESULT hr = GetModelVersionManager(); FAILED(hr)) return hr;
  ComPtr<ICKBModelVersionCollection> related;
  if (HRESULT hr = versions_->GetRelatedModelVersions(this, related.put()); FAILED(hr)) return hr;
  if (!related) return S_OK;
  LONG count = 0;
  if (HRESULT hr = related->get_Count(&count); FAILED(hr)) return hr;
  // The last of several equal versions wins, in the list's order.
  ComPtr<ICKBModelVersion> found;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBModelVersion> item;
    if (HRESULT hr = related->Item(i, item.put()); FAILED(hr)) return hr;
    ComPtr<ICDBVersion> numbered(item);
    // An item without ICDBVersion has no number to compare and is passed over.
    if (!numbered) continue;
    cdbVOCompare answer = cdbVOCDifferent;
    if (HRESULT hr = numbered->CompareToVersionData(version, &answer); FAILED(hr)) return hr;
    // The loop does not stop at a match: with 1.0, 1.1 and 1.1 in the list and 1.1 wanted, found
    // is set at i = 1 and replaced at i = 2.
    if (answer == cdbVOCEqual) found = item;
  }
  *out = found.detach();
  return S_OK;
}

HRESULT CCKBModel::CreateModelVersion(tagCDBVersionData version, BSTR date, BSTR comment, ckbSchemaType type,
                                      ICKBFile* schema, ICKBModelVersion** out) {
  if (HRESULT hr = GetModelVersionManager(); FAILED(hr)) return hr;
  // The new version is tied to this model by passing it as the owner.
  return as_ok(versions_->CreateModelVersion(version, date, comment, type, schema, this, out));
}

HRESULT CCKBModel::DeleteModelVersion(ICKBModelVersion* version) {
  if (HRESULT hr = GetModelVersionManager(); FAILED(hr)) return hr;
  return as_ok(versions_->DeleteModelVersion(version));
}

}  // namespace drav::models
