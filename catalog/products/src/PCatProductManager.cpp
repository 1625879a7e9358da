// The product manager: look-ups, listings, creation, deletion, upgrade.
#include "drav/catalog/products/PCatProductManager.h"

#include <drav/cdb/helpers.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

namespace drav::catalog {

// Serves products from one manager: look-ups and listings check and clear the output pointer, then
// hand over to shared helpers that do the typed search. Creation builds a product over a row
// buffer of the open table. Deletion runs in a fixed order: the extraction environment must be
// reachable, then the instances are refused or deleted, and only then is the product itself handed
// to DeleteObject. The upgrade step walks the product tables of a workspace.
HRESULT CPCatProductManager::GetProductById(IUID* id, IPCatProduct** out) {
  if (!out) return fail(E_POINTER, "Output IPCatProduct is NULL", IPCatProductManager::iid);
  *out = nullptr;
  return lookup_by_id_as(id, out);
}

HRESULT CPCatProductManager::GetProductByName(BSTR name, IPCatSeries* parent, IPCatProduct** out) {
  if (!out) return fail(E_POINTER, "Output IPCatProduct is NULL", IPCatProductManager::iid);
  *out = nullptr;
  return lookup_by_name_as(name, parent, out);
}

HRESULT CPCatProductManager::GetAll(IPCatProductCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatProductCollection is NULL", IPCatProductManager::iid);
  *out = nullptr;
  return all_as(out);
}

HRESULT CPCatProductManager::GetRelatedProducts(IPCatSeries* series, IPCatProductCollection** out) {
  if (!series) return fail(E_POINTER, "Output IPCatProduct is NULL", IPCatProductManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatProductCollection is NULL", IPCatProductManager::iid);
  *out = nullptr;
  return related_as(series, out);
}

HRESULT CPCatProductManager::CreateProduct(BSTR name, BSTR description, VARIANT_BOOL visible, BSTR product_code,
                                           BSTR barcode, BSTR reference_code, IPCatSeries* series, IPCatEntryType* type,
                                           ICKBFile* mxd, IPCatProduct** out) {
  if (!out) return fail(E_POINTER, "Output IPCatProduct is NULL", IPCatProductManager::iid);
  *out = nullptr;
  // The row buffer below is made from core_.table(), so the table must be open before anything
  // else is tried.
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  // Held by a local pointer, so every early return below releases the half-made product while the
  // caller's pointer stays null.
  ComPtr<CPCatProduct> product = orvane::com::make_object<CPCatProduct>();
  if (!product) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  // The product is given this manager and its environment here, because make_object builds it
  // without arguments; until this call succeeds it must not be handed out.
  if (HRESULT hr = product->InitNewProduct(name, description, visible, product_code, barcode, reference_code, series,
                                           type, mxd, this, core_.environment(), row.get());
      FAILED(hr))
    return hr;
  // QueryInterface takes the caller's own reference; the local one is dropped on return.
  return product->QueryInterface(IPCatProduct::iid, reinterpret_cast<void**>(out));
}

// Whether the product may go: with its descendants, its instances (stored
// or new, whatever the user sees) are deleted first; without them, any
// instance refuses it, so that no instance is left without its product.
HRESULT CPCatProductManager::deletable(VARIANT_BOOL descendants, IPCatProduct* product, ITrackCancel* tracker) {
  ComPtr<IPCatEntry> entry;
  if (FAILED(product->QueryInterface(IPCatEntry::iid, entry.put_void())) || !entry) return E_NOINTERFACE;
  ComPtr<IPCatEnvironmentAdmin> admin;
  // The null test on catalog_ must come first, as the same condition then calls through it.
  if (!catalog_ || FAILED(catalog_->QueryInterface(IPCatEnvironmentAdmin::iid, admin.put_void())) || !admin)
    return E_POINTER;
  ComPtr<IPCatManager> child;
  if (HRESULT hr = admin->GetManagerOfEntry(entry.get(), child.put()); FAILED(hr)) return hr;
  // Success without a manager means there is no level below to hold instances, so nothing stands
  // in the way of the deletion.
  if (!child) return S_OK;
  // The instances, as entries: every live one when the manager tells them,
  // else those its listing hands out.
  std::vector<ComPtr<IPCatInstance>> instances;
  // The two sources differ for unsaved work. With I1 stored and I2 created since the last Store,
  // the live children hold both, while the product's own listing follows the table and gives I1
  // alone.
  if (ComPtr<IPCatLiveChildren> live;
      SUCCEEDED(child->QueryInterface(IPCatLiveChildren::iid, live.put_void())) && live) {
    ComPtr<IPCatEntryCollection> children;
    if (HRESULT hr = live->GetLiveChildren(entry.get(), children.put()); FAILED(hr)) return hr;
    LONG count = 0;
    // A null collection with a success code counts as empty: count stays 0 and the loop never
    // touches the pointer.
    if (children)
      if (HRESULT hr = children->get_Count(&count); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatEntry> item;
      if (HRESULT hr = children->Entry(i, item.put()); FAILED(hr)) return hr;
      ComPtr<IPCatInstance> instance;
      // An entry that is no instance is passed over, so it neither blocks the deletion nor gets
      // deleted.
      if (item && SUCCEEDED(item->QueryInterface(IPCatInstance::iid, instance.put_void())) && instance)
        instances.push_back(std::move(instance));
    }
  } else {
    ComPtr<IPCatInstanceCollection> related;
    if (HRESULT hr = product->get_RelatedInstances(related.put()); FAILED(hr)) return hr;
    LONG count = 0;
    if (related)
      if (HRESULT hr = related->get_Count(&count); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatInstance> instance;
      if (HRESULT hr = related->Item(i, instance.put()); FAILED(hr)) return hr;
      if (instance) instances.push_back(std::move(instance));
    }
  }
  // Tested before the flag, so a product without instances can go whatever the caller passed for
  // descendants.
  if (instances.empty()) return S_OK;
  // Compared with VARIANT_FALSE, so any nonzero value asks for the descendants, not just
  // VARIANT_TRUE, which is -1.
  if (descendants == VARIANT_FALSE)
    return fail(E_FAIL,
                "Input IPCatProduct has instances. Delete them first, or delete the product with its "
                "descendants.",
                IPCatProductManager::iid);
  // Deletion starts only when the list is complete, so no collection is indexed while its members
  // go. The first failure ends the loop: with three instances and a failure on the second, the
  // first is already registered for deletion, the third is untouched and the product stays.
  for (const ComPtr<IPCatInstance>& instance : instances)
    if (HRESULT hr = product->DeleteInstance(descendants, instance.get(), tracker); FAILED(hr)) return hr;
  return S_OK;
}

// The row goes with the next Store, and with it the product's count on its
// map document and its extraction queries. Nothing is made on the way (the
// map document is not resolved, let alone made).
HRESULT CPCatProductManager::DeleteProduct(VARIANT_BOOL descendants, IPCatProduct* product, ITrackCancel* tracker) {
  if (!product) return fail(E_POINTER, "Output IPCatProduct is NULL", IPCatProductManager::iid);
  ComPtr<IPNEnvironment> extraction;
  // The result is not used further; the call makes an unreachable extraction environment fail
  // here, before any instance has been registered for deletion.
  if (HRESULT hr = extraction_environment(core_.environment(), extraction); FAILED(hr)) return hr;
  if (HRESULT hr = deletable(descendants, product, tracker); FAILED(hr)) return hr;
  // Comes last, so a refusal or failure above leaves the product itself unmarked.
  return DeleteObject(product);
}

HRESULT CPCatProductManager::UpgradeStandardFields(IWorkspace* workspace) {
  // The callback runs once for each matching table, and its HRESULT goes back to the walk. The
  // lambda captures by reference, which holds because the walk ends before this method returns.
  return drav::cdb::for_each_pcat_table(workspace, u"_PRODUCT", VARIANT_FALSE, [&](const Bstr& table) {
    return AddStandardFields(workspace, table.get(), VARIANT_FALSE);
  });
}

}  // namespace drav::catalog
