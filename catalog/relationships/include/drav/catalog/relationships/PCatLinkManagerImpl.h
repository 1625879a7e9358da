// CPCatLinkManagerImpl: what the catalog's three link managers share on the
// table layer's relationship manager: the lookups by one end into a new
// typed collection, the lookup by ID, and the schema compare and upgrade of
// the shared table CKB_RELMANAGER under the manager's own tool-version
// record.
//
// A concrete manager supplies
//   static constexpr unsigned kUpgradeText;       // its progress text
//   static constexpr bool kAddsAuditFields;       // an upgrade without a record adds them
// and the messages of its interface.
#pragma once

#include <string>

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>
#include <drav/cdb/CDBRelManagerImpl.h>
#include <drav/core/string_table.h>

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

template <typename T, typename I, const CLSID& Clsid, typename Link, typename... Extra>
class CPCatLinkManagerImpl : public drav::cdb::CCDBRelManagerImpl<T, I, Clsid, Link, ICDBUpgrade, Extra...> {
  using Base = drav::cdb::CCDBRelManagerImpl<T, I, Clsid, Link, ICDBUpgrade, Extra...>;

 public:
  using typename Base::Index;

  // Loading, for the classes' methods (and tests).
  HRESULT LoadRelationships() { return Base::LoadRelationships(); }

  // ------------------------------------------------------------ ICDBUpgrade
  HRESULT Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*, cdbVOCompare* result) override {
    if (!registry) return this->fail(DISP_E_EXCEPTION, "Input tool version manager is Null", I::iid);
    if (!result) return this->fail(DISP_E_EXCEPTION, "Output enumeration is Null", I::iid);
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = this->GetOwnToolVersion(Clsid, registry, record.put()); FAILED(hr)) return hr;
    return this->CompareOwnToolVersion(record.get(), result);
  }

  // The version is recorded last: an upgrade that stops part-way compares
  // older again, and the next one completes it.
  HRESULT Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL, ITrackCancel* tracker,
                  cdbUpgradeError* error) override {
    if (!registry) return this->fail(DISP_E_EXCEPTION, "Input tool version manager is Null", I::iid);
    if (!error) return this->fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
    *error = cdbUEUnknown;
    ComPtr<IStepProgressor> steps;
    if (HRESULT hr = drav::cdb::BeginUpgradeProgress(tracker, strings::load_string(T::kUpgradeText), steps); FAILED(hr))
      return hr;
    cdbVOCompare compared = cdbVOCEqual;
    UINT count = 0;
    if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, &count, &compared); FAILED(hr)) return hr;
    if (compared == cdbVOCOlder) {
      ComPtr<ICDBToolVersion> record;
      if (HRESULT hr = this->GetOwnToolVersion(Clsid, registry, record.put()); FAILED(hr)) return hr;
      if (record) {
        Bstr text;
        if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
      } else if constexpr (T::kAddsAuditFields) {
        if (HRESULT hr = AddAuditFields(workspace); FAILED(hr)) return hr;
      }
      if (HRESULT hr = this->WriteOwnToolVersion(Clsid, registry); FAILED(hr)) return hr;
    }
    if (steps)
      if (HRESULT hr = steps->Hide(); FAILED(hr)) return hr;
    *error = cdbUENone;
    return S_OK;
  }

  // The four audit columns CKB_RELMANAGER of the workspace lacks.
  virtual HRESULT AddAuditFields(IWorkspace* workspace) {
    return Base::AddAuditFields(workspace, Bstr(u"CKB_RELMANAGER"), VARIANT_FALSE);
  }

 protected:
  ~CPCatLinkManagerImpl() override = default;

  // The live link of an ID, as the typed interface: S_OK, or S_FALSE and
  // null when no loaded link has it.
  template <typename Out>
  HRESULT LinkById(IUID* id, Out** out) {
    if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
    ComPtr<ICDBObject> object;
    HRESULT hr = this->GetCachedObject(id, object.put());
    if (FAILED(hr)) return hr;
    if (hr != S_OK || !object) return S_FALSE;
    object->QueryInterface(Out::iid, reinterpret_cast<void**>(out));
    return *out ? S_OK : S_FALSE;
  }

  // A new collection of the live links of one key of an index (every link
  // of the index when `key_object` is null), in index order. With
  // `none_is_false`, a key the index does not hold gives S_FALSE and no
  // collection.
  template <typename Collection, typename Out>
  HRESULT Collect(const Index& index, ICDBObject* key_object, bool none_is_false, Out** out) {
    if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
    std::u16string key;
    if (key_object) {
      ComPtr<IUID> id;
      if (HRESULT hr = key_object->get_ID(id.put()); FAILED(hr)) return hr;
      if (!id) return E_POINTER;
      if (HRESULT hr = drav::cdb::uid_key(id.get(), key); FAILED(hr)) return hr;
      if (none_is_false && index.find(key) == index.end()) return S_FALSE;
    }
    ComPtr<Collection> collection = orvane::com::make_object<Collection>();
    if (!collection) return E_OUTOFMEMORY;
    if (HRESULT hr = this->CollectLinks(index, key_object ? &key : nullptr, collection.get()); FAILED(hr)) return hr;
    return collection->QueryInterface(Out::iid, reinterpret_cast<void**>(out));
  }

  // The first live link between the two objects as the typed interface, or
  // null; S_OK in both cases.
  template <typename Out>
  HRESULT FindTyped(ICDBObject* origin, ICDBObject* destination, Out** out) {
    if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
    ComPtr<ICDBRelationship> link;
    if (HRESULT hr = this->FindRelationship(origin, destination, link.put()); FAILED(hr)) return hr;
    if (link) link->QueryInterface(Out::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }

  // A new pending link between the two objects, as the typed interface.
  template <typename Out>
  HRESULT CreateTyped(ICDBObject* origin, ICDBObject* destination, Out** out) {
    ComPtr<Link> created;
    if (HRESULT hr = this->CreateRelationship(origin, destination, created); FAILED(hr)) return hr;
    return created->QueryInterface(Out::iid, reinterpret_cast<void**>(out));
  }
};

}  // namespace drav::catalog
