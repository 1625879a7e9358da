// Catalog stand-ins for the where-clause tests: objects that are only an
// ID (datasets with a name, entry types, class versions), class-version
// dataset links, entries of every level with their parents and types, and
// a catalog environment ("PCatEnvironment") whose link and entry-type
// managers find what a test made. Everything else answers E_NOTIMPL.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <drav/cdb/helpers.h>
#include <drav/cdb/record_lookups.h>
#include <orvane/com/object.h>

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>

namespace drav::extraction::testing {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::make_object;

#define PN_TEST_NOT_IMPLEMENTED static_cast<HRESULT>(E_NOTIMPL) | 0 * (int)sizeof

// ID and equality by ID, for every double.
#define PN_TEST_IDENTITY                                             \
  ComPtr<IUID> id_;                                                  \
  std::u16string key_;                                               \
  void identify(const std::u16string& key) {                         \
    drav::cdb::new_uid(key, id_);                                    \
    drav::cdb::uid_key(id_.get(), key_);                             \
  }                                                                  \
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }   \
  HRESULT IsEqual(ICDBObject* other, VARIANT_BOOL* equal) override { \
    std::u16string theirs;                                           \
    if (other) drav::cdb::object_key(other, theirs);                 \
    *equal = other && theirs == key_ ? VARIANT_TRUE : VARIANT_FALSE; \
    return S_OK;                                                     \
  }

template <typename T>
class DatasetStubs : public orvane::com::ComObject<T, ICKBDataset> {
 public:
  ONDREL_FORWARD_ICDBObject_VIA(PN_TEST_NOT_IMPLEMENTED) ONDREL_FORWARD_ICDBNamedObject_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_ICKBDataset_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class Dataset final : public DatasetStubs<Dataset> {
 public:
  PN_TEST_IDENTITY
  std::u16string name;
  HRESULT get_Name(BSTR* out) override { return Bstr(name).copy_to(out); }
};

template <typename T>
class EntryTypeStubs : public orvane::com::ComObject<T, IPCatEntryType> {
 public:
  ONDREL_FORWARD_ICDBObject_VIA(PN_TEST_NOT_IMPLEMENTED) ONDREL_FORWARD_ICDBNamedObject_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_IPCatEntryType_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class EntryType final : public EntryTypeStubs<EntryType> {
 public:
  PN_TEST_IDENTITY
};

template <typename T>
class ClassVersionStubs : public orvane::com::ComObject<T, IPCatClassVersion> {
 public:
  ONDREL_FORWARD_ICDBObject_VIA(PN_TEST_NOT_IMPLEMENTED) ONDREL_FORWARD_ICDBVersion_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_IPCatClassVersion_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class ClassVersion final : public ClassVersionStubs<ClassVersion> {
 public:
  PN_TEST_IDENTITY
};

template <typename T>
class LinkStubs : public orvane::com::ComObject<T, IPCatClassVersionDatasetRelationship> {
 public:
  ONDREL_FORWARD_ICDBObject_VIA(PN_TEST_NOT_IMPLEMENTED) ONDREL_FORWARD_ICDBRelationship_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_IPCatClassVersionDatasetRelationship_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class Link final : public LinkStubs<Link> {
 public:
  PN_TEST_IDENTITY
  ComPtr<IPCatClassVersion> version;
  ComPtr<ICKBDataset> dataset;
  HRESULT get_ClassVersion(IPCatClassVersion** out) override { return version.copy_to(out); }
  HRESULT get_CKBDataset(ICKBDataset** out) override { return dataset.copy_to(out); }
};

// An entry's PCatID: only its level and path.
class LevelID final : public orvane::com::ComObject<LevelID, IPCatID> {
 public:
  pcatEntryLevel level = pcatELOther;
  std::u16string path;
  HRESULT get_SolutionID(IUID**) override { return E_NOTIMPL; }
  HRESULT get_ClassID(IUID**) override { return E_NOTIMPL; }
  HRESULT get_SeriesID(IUID**) override { return E_NOTIMPL; }
  HRESULT get_ProductID(IUID**) override { return E_NOTIMPL; }
  HRESULT get_InstanceID(IUID**) override { return E_NOTIMPL; }
  HRESULT get_AOIID(IUID**) override { return E_NOTIMPL; }
  HRESULT get_SolutionName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_ClassName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_SeriesName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_ProductName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_InstanceName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_AOIName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_Path(BSTR* out) override { return Bstr(path).copy_to(out); }
  HRESULT get_EntryLevel(pcatEntryLevel* out) override {
    *out = level;
    return S_OK;
  }
};

// An entry of one level: its own interface I, a parent, its type.
template <typename T, typename I>
class EntryStubs : public orvane::com::ComObject<T, I> {
 public:
  ONDREL_FORWARD_ICDBObject_VIA(PN_TEST_NOT_IMPLEMENTED) ONDREL_FORWARD_ICDBNamedObject_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_IPCatEntry_VIA(PN_TEST_NOT_IMPLEMENTED)
};
template <typename T>
class SeriesStubs : public EntryStubs<T, IPCatSeries> {
 public:
  ONDREL_FORWARD_IPCatSeries_VIA(PN_TEST_NOT_IMPLEMENTED)
};
template <typename T>
class ProductStubs : public EntryStubs<T, IPCatProduct> {
 public:
  ONDREL_FORWARD_IPCatProduct_VIA(PN_TEST_NOT_IMPLEMENTED)
};
template <typename T>
class InstanceStubs : public EntryStubs<T, IPCatInstance> {
 public:
  ONDREL_FORWARD_IPCatInstance_VIA(PN_TEST_NOT_IMPLEMENTED)
};
template <typename T>
class AOIStubs : public EntryStubs<T, IPCatAOI> {
 public:
  ONDREL_FORWARD_IPCatAOI_VIA(PN_TEST_NOT_IMPLEMENTED)
};

#define PN_TEST_ENTRY                                                                                \
  PN_TEST_IDENTITY                                                                                   \
  ComPtr<LevelID> pcat_id = make_object<LevelID>();                                                  \
  ComPtr<IPCatEntry> parent;                                                                         \
  ComPtr<IPCatEntryType> type;                                                                       \
  HRESULT get_PCatID(IPCatID** out) override { return ComPtr<IPCatID>(pcat_id.get()).copy_to(out); } \
  HRESULT get_ParentEntry(IPCatEntry** out) override { return parent.copy_to(out); }

template <typename P, typename Out>
HRESULT parent_as(IPCatEntry* parent, Out** out) {
  *out = nullptr;
  if (!parent) return S_OK;
  return parent->QueryInterface(P::iid, reinterpret_cast<void**>(out));
}

class ClassEntry final : public EntryStubs<ClassEntry, IPCatEntry> {
 public:
  PN_TEST_ENTRY
};
class Series final : public SeriesStubs<Series> {
 public:
  PN_TEST_ENTRY
  HRESULT get_SeriesType(IPCatEntryType** out) override { return type.copy_to(out); }
};
class Product final : public ProductStubs<Product> {
 public:
  PN_TEST_ENTRY
  HRESULT get_ProductType(IPCatEntryType** out) override { return type.copy_to(out); }
  HRESULT get_ParentSeries(IPCatSeries** out) override { return parent_as<IPCatSeries>(parent.get(), out); }
};
class Instance final : public InstanceStubs<Instance> {
 public:
  PN_TEST_ENTRY
  HRESULT get_InstanceType(IPCatEntryType** out) override { return type.copy_to(out); }
  HRESULT get_ParentProduct(IPCatProduct** out) override { return parent_as<IPCatProduct>(parent.get(), out); }
};
class AOI final : public AOIStubs<AOI> {
 public:
  PN_TEST_ENTRY
  HRESULT get_ParentInstance(IPCatInstance** out) override { return parent_as<IPCatInstance>(parent.get(), out); }
};

template <typename T>
class LinkCollectionStubs : public orvane::com::ComObject<T, IPCatClassVersionDatasetRelationshipCollection> {
 public:
  ONDREL_FORWARD_ICDBObjectCollection_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_IPCatClassVersionDatasetRelationshipCollection_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class LinkCollection final : public LinkCollectionStubs<LinkCollection> {
 public:
  std::vector<ComPtr<IPCatClassVersionDatasetRelationship>> items;
  HRESULT get_Count(LONG* out) override {
    *out = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT Item(LONG index, IPCatClassVersionDatasetRelationship** out) override {
    return items.at(static_cast<std::size_t>(index)).copy_to(out);
  }
};

#define PN_TEST_MANAGER_STUBS \
  ONDREL_FORWARD_IComponent_VIA(PN_TEST_NOT_IMPLEMENTED) ONDREL_FORWARD_ICDBManager_VIA(PN_TEST_NOT_IMPLEMENTED)

template <typename T>
class LinkManagerStubs : public orvane::com::ComObject<T, IPCatClassVersionDatasetRelationshipManager> {
 public:
  PN_TEST_MANAGER_STUBS
  ONDREL_FORWARD_ICDBRelationshipManager_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_IPCatClassVersionDatasetRelationshipManager_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class LinkManager final : public LinkManagerStubs<LinkManager> {
 public:
  std::vector<ComPtr<Link>> links;
  HRESULT GetRelationship(IUID* id, IPCatClassVersionDatasetRelationship** out) override {
    *out = nullptr;
    std::u16string key;
    drav::cdb::uid_key(id, key);
    for (auto& l : links)
      if (l->key_ == key) return ComPtr<IPCatClassVersionDatasetRelationship>(l.get()).copy_to(out);
    return S_FALSE;
  }
  HRESULT GetRelationshipByClassVersionAndDataset(IPCatClassVersion* version, ICKBDataset* dataset,
                                                  IPCatClassVersionDatasetRelationship** out) override {
    *out = nullptr;
    for (auto& l : links) {
      VARIANT_BOOL same_version = VARIANT_FALSE, same_dataset = VARIANT_FALSE;
      if (l->version) l->version->IsEqual(version, &same_version);
      if (l->dataset) l->dataset->IsEqual(dataset, &same_dataset);
      if (same_version && same_dataset) return ComPtr<IPCatClassVersionDatasetRelationship>(l.get()).copy_to(out);
    }
    return S_FALSE;
  }
  HRESULT GetRelationshipsByClassVersion(IPCatClassVersion* version,
                                         IPCatClassVersionDatasetRelationshipCollection** out) override {
    auto found = make_object<LinkCollection>();
    for (auto& l : links) {
      VARIANT_BOOL equal = VARIANT_FALSE;
      if (l->version && SUCCEEDED(l->version->IsEqual(version, &equal)) && equal) found->items.emplace_back(l.get());
    }
    return ComPtr<IPCatClassVersionDatasetRelationshipCollection>(found.get()).copy_to(out);
  }
};

template <typename T>
class EntryTypeManagerStubs : public orvane::com::ComObject<T, IPCatEntryTypeManager> {
 public:
  PN_TEST_MANAGER_STUBS
  ONDREL_FORWARD_IPCatEntryTypeManager_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class EntryTypeManager final : public EntryTypeManagerStubs<EntryTypeManager> {
 public:
  std::vector<ComPtr<EntryType>> types;
  HRESULT GetEntryType(IUID* id, IPCatEntryType** out) override {
    *out = nullptr;
    std::u16string key;
    drav::cdb::uid_key(id, key);
    for (auto& t : types)
      if (t->key_ == key) return ComPtr<IPCatEntryType>(t.get()).copy_to(out);
    return S_FALSE;
  }
};

template <typename T>
class CatalogStubs : public orvane::com::ComObject<T, IPCatEnvironment> {
 public:
  ONDREL_FORWARD_IComponent_VIA(PN_TEST_NOT_IMPLEMENTED) ONDREL_FORWARD_IEnvironment_VIA(PN_TEST_NOT_IMPLEMENTED)
      ONDREL_FORWARD_IPCatEnvironment_VIA(PN_TEST_NOT_IMPLEMENTED)
};
class Catalog final : public CatalogStubs<Catalog> {
 public:
  ComPtr<LinkManager> links = make_object<LinkManager>();
  ComPtr<EntryTypeManager> types = make_object<EntryTypeManager>();
  HRESULT get_PCatClassVersionDatasetRelationshipManager(IPCatClassVersionDatasetRelationshipManager** out) override {
    return ComPtr<IPCatClassVersionDatasetRelationshipManager>(links.get()).copy_to(out);
  }
  HRESULT get_PCatEntryTypeManager(IPCatEntryTypeManager** out) override {
    return ComPtr<IPCatEntryTypeManager>(types.get()).copy_to(out);
  }
};

}  // namespace drav::extraction::testing
