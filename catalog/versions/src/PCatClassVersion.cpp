// CPCatClassVersion: a class version's row, its class and its entry types
// (see PCatClassVersion.h).
#include "drav/catalog/versions/PCatClassVersion.h"

#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/catalog/admin.h"

namespace drav::catalog {

// ---------------------------------------------------------------- loading, creation, rows

HRESULT CPCatClassVersion::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  // The base class goes first, since the class reference is then read through the member row_.
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  LONG index = -1;
  if (HRESULT hr = column_index(row_.get(), u"CLASSID", index); FAILED(hr)) return hr;
  // Reads the stored reference to the class. The class object itself is looked up later by
  // ResolveClass, so loading versions does not need the class manager.
  return class_.read(row_.get(), index);
}

// The version data go in first and the class last, so the object_changed call in put_Class comes
// when the new version is complete.
HRESULT CPCatClassVersion::InitNewClassVersion(tagCDBVersionData version, BSTR date, BSTR comment, IPCatClass* of_class,
                                               ICDBManager* manager, IProductEnvironment* environment,
                                               IRowBuffer* row) {
  if (HRESULT hr = InitNewVersion(version, date, comment, manager, environment, row); FAILED(hr)) return hr;
  return put_Class(of_class);
}

HRESULT CPCatClassVersion::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  LONG index = -1;
  if (HRESULT hr = column_index(row_.get(), u"CLASSID", index); FAILED(hr)) return hr;
  // Only VARIANT_TRUE writes the reference to the row. Any other value reads it back.
  return to_row == VARIANT_TRUE ? class_.write(row_.get(), index) : class_.read(row_.get(), index);
}

// ---------------------------------------------------------------- the class

HRESULT CPCatClassVersion::ResolveClass() {
  // Nothing is to be done when the object is at hand already or when there is no id to look up.
  // The second case is a version without a class, which is not an error.
  if (class_.object || !class_.id) return S_OK;
  ComPtr<IPCatEnvironment> catalog;
  if (HRESULT hr = find_catalog(environment_, catalog); FAILED(hr)) return hr;
  // Without a catalog the call succeeds but class_.object stays null, so success here does not
  // promise a class. CompareTo tests the object for that reason.
  if (!catalog) return S_OK;
  ComPtr<IPCatEnvironmentAdmin> admin;
  // The class manager is reached through the catalog's admin interface, so a catalog without that
  // interface is a failure.
  if (FAILED(catalog->QueryInterface(IPCatEnvironmentAdmin::iid, admin.put_void())) || !admin) return E_POINTER;
  ComPtr<IPCatClassManager> classes;
  if (HRESULT hr = admin->GetClassManager(classes.put()); FAILED(hr)) return hr;
  if (!classes) return E_POINTER;
  ComPtr<IPCatClass> found;
  if (HRESULT hr = classes->GetClassById(class_.id.get(), found.put()); FAILED(hr)) return hr;
  // The object is kept for later calls. It is assigned only after the look-up succeeded, so after
  // a failure the id remains and the next call tries again.
  class_.object = found;
  return S_OK;
}

HRESULT CPCatClassVersion::get_Class(IPCatClass** out) {
  if (!out) return fail(E_POINTER, "Output Class is NULL", IPCatClassVersion::iid);
  *out = nullptr;
  // A failed look-up becomes S_FALSE with a null output, so one class that cannot be found does
  // not look like a failure to callers that test with FAILED.
  if (FAILED(ResolveClass())) return S_FALSE;
  return class_.hand_out(out);
}

HRESULT CPCatClassVersion::put_Class(IPCatClass* of_class) {
  class_.set(of_class);
  return object_changed();
}

// Versions of different classes differ whatever their numbers; two versions
// without a class are equal whatever theirs.
HRESULT CPCatClassVersion::CompareTo(IPCatClassVersion* other, cdbVOCompare* result) {
  // The result is set to different right after this check, so the early returns below need only
  // say S_OK. For example, version 2 of one class against version 2 of another gives different
  // without a look at the numbers.
  if (!result) return fail(E_POINTER, "Output Enum is NULL", IPCatClassVersion::iid);
  *result = cdbVOCDifferent;
  if (!other) return S_OK;
  ComPtr<IPCatClass> theirs;
  // Both classes are resolved before either is tested. The other side goes through its public
  // getter, which reports a failed look-up as S_FALSE and null, so such a version counts here as
  // one without a class.
  if (HRESULT hr = other->get_Class(theirs.put()); FAILED(hr)) return hr;
  if (HRESULT hr = ResolveClass(); FAILED(hr)) return hr;
  if (!class_.object && !theirs) {
    *result = cdbVOCEqual;
    return S_OK;
  }
  // Exactly one side has a class at this point, as the case with none on both sides has returned
  // above.
  if (!class_.object || !theirs) return S_OK;
  VARIANT_BOOL same = VARIANT_FALSE;
  if (HRESULT hr = class_.object->IsEqual(theirs.get(), &same); FAILED(hr)) return hr;
  if (same != VARIANT_TRUE) return S_OK;
  // The numbers are compared through ICDBVersion, so the other object must offer that interface as
  // well.
  ComPtr<ICDBVersion> version(other);
  if (!version) return E_NOINTERFACE;
  // A local receives the answer, so a failed comparison leaves the caller's result at different.
  cdbVOCompare compared = cdbVOCDifferent;
  if (HRESULT hr = CompareToVersion(version.get(), &compared); FAILED(hr)) return hr;
  *result = compared;
  return S_OK;
}

// ---------------------------------------------------------------- entry types

HRESULT CPCatClassVersion::ResolveEntryTypeManager(ComPtr<IPCatEntryTypeManager>& manager) {
  // Finds the entry type manager anew for each call and keeps no reference to it in the version.
  // Unlike ResolveClass, it treats a missing catalog as an error, because its callers have nothing
  // to work with otherwise. On success the manager is not null, so they use it without a further
  // test.
  manager = nullptr;
  ComPtr<IPCatEnvironment> catalog;
  if (HRESULT hr = find_catalog(environment_, catalog); FAILED(hr)) return hr;
  if (!catalog)
    return fail(E_POINTER, "The catalog environment PCatEnvironment is not available", IPCatClassVersion::iid);
  if (HRESULT hr = catalog->get_PCatEntryTypeManager(manager.put()); FAILED(hr)) return hr;
  if (!manager) return fail(E_POINTER, "The catalog environment has no entry type manager", IPCatClassVersion::iid);
  return S_OK;
}

HRESULT CPCatClassVersion::get_RelatedEntryTypes(IPCatEntryTypeCollection** out) {
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = ResolveEntryTypeManager(types); FAILED(hr)) return hr;
  // This version passes itself as the filter. The output pointer is not tested here but handed on
  // to the manager's method.
  return types->GetRelatedEntryTypes(this, out);
}

HRESULT CPCatClassVersion::GetEntryTypeById(IUID* id, IPCatEntryType** out) {
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = ResolveEntryTypeManager(types); FAILED(hr)) return hr;
  return types->GetEntryType(id, out);
}

HRESULT CPCatClassVersion::GetEntryTypesByLevel(pcatEntryLevel level, IPCatEntryTypeCollection** out) {
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = ResolveEntryTypeManager(types); FAILED(hr)) return hr;
  return types->GetRelatedEntryTypesByLevel(this, level, out);
}

HRESULT CPCatClassVersion::CreateEntryType(BSTR name, BSTR description, pcatEntryLevel level, IPCatEntryType** out) {
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = ResolveEntryTypeManager(types); FAILED(hr)) return hr;
  // The new entry type is bound to this version, which goes along as the owner argument.
  return types->CreateEntryType(name, description, level, this, out);
}

HRESULT CPCatClassVersion::DeleteEntryType(IPCatEntryType* type) {
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = ResolveEntryTypeManager(types); FAILED(hr)) return hr;
  return types->DeleteEntryType(type);
}

}  // namespace drav::catalog
