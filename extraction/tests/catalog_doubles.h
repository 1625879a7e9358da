// Catalog stand-ins for the where-clause tests: objects that are only an
// ID (datasets with a name and a model version that gives a workspace,
// entry types, class versions), class-version dataset links, entries of
// every level with their parents and types, and a catalog environment
// ("PCatEnvironment") whose link and entry-type managers find what a test
// made. Everything else answers E_NOTIMPL.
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

// A model version: only its workspace, or the failure of opening it.
template <typename T>
class ModelVersionStubs : public orvane::com::ComObject<T, ICKBModelVersion> {
 public:
  // The stub bodies sit in this base layer so that the final class below can override just the
  // methods a test needs. Put in the final class itself, they would define those methods twice.
  ONDREL_STUB_ICKBModelVersion_ALL
};
// Stands for both outcomes of opening a workspace: set workspace for success, or a failing code in
// opened for failure.
class ModelVersion final : public ModelVersionStubs<ModelVersion> {
 public:
  ComPtr<IWorkspace> workspace;
  // A failing code here wins even when workspace is set. A success code, S_FALSE included, hands
  // out the workspace and is itself not returned.
  HRESULT opened = S_OK;
  // The out pointer is cleared first, so a caller that ignores a simulated failure sees null
  // instead of an old pointer.
  HRESULT GetWorkspace(ITrackCancel*, IWorkspace** out) override {
    *out = nullptr;
    return FAILED(opened) ? opened : workspace.copy_to(out);
  }
};

template <typename T>
class DatasetStubs : public orvane::com::ComObject<T, ICKBDataset> {
 public:
  ONDREL_STUB_ICKBDataset_ALL
};
class Dataset final : public DatasetStubs<Dataset> {
 public:
  // Call identify before the object is looked up or compared: it fills both id_ and key_. The key
  // is read back from the new ID through uid_key, so comparisons use that form of the ID and not
  // the spelling a test passed in. Comparing with null gives VARIANT_FALSE and S_OK.
  PN_TEST_IDENTITY
  std::u16string name;
  ComPtr<ICKBModelVersion> model;
  HRESULT get_Name(BSTR* out) override { return Bstr(name).copy_to(out); }
  HRESULT get_CKBModelVersion(ICKBModelVersion** out) override { return model.copy_to(out); }
};

template <typename T>
class EntryTypeStubs : public orvane::com::ComObject<T, IPCatEntryType> {
 public:
  ONDREL_STUB_IPCatEntryType_ALL
};
class EntryType final : public EntryTypeStubs<EntryType> {
 public:
  PN_TEST_IDENTITY
};

template <typename T>
class ClassVersionStubs : public orvane::com::ComObject<T, IPCatClassVersion> {
 public:
  ONDREL_STUB_IPCatClassVersion_ALL
};
class ClassVersion final : public ClassVersionStubs<ClassVersion> {
 public:
  PN_TEST_IDENTITY
};

template <typename T>
class LinkStubs : public orvane::com::ComObject<T, IPCatClassVersionDatasetRelationship> {
 public:
  ONDREL_STUB_IPCatClassVersionDatasetRelationship_ALL
};
class Link final : public LinkStubs<Link> {
 public:
  // This is the link's own ID, which GetRelationship searches by. It is independent of the IDs of
  // the version and dataset it joins.
  PN_TEST_IDENTITY
  ComPtr<IPCatClassVersion> version;
  // May stay null, like version. The link manager then never matches the link on that side, though
  // it is still found by its own ID.
  ComPtr<ICKBDataset> dataset;
  HRESULT get_ClassVersion(IPCatClassVersion** out) override { return version.copy_to(out); }
  HRESULT get_CKBDataset(ICKBDataset** out) override { return dataset.copy_to(out); }
};

// An entry's PCatID: only its level and path.
template <typename T>
class LevelIDStubs : public orvane::com::ComObject<T, IPCatID> {
 public:
  ONDREL_STUB_IPCatID_ALL
};
class LevelID final : public LevelIDStubs<LevelID> {
 public:
  // Each entry owns one of these as pcat_id, and a test sets the level there. Until then the entry
  // reports pcatELOther, whatever C++ class it is.
  pcatEntryLevel level = pcatELOther;
  std::u16string path;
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
  ONDREL_STUB_IPCatEntry_ALL
};
template <typename T>
class SeriesStubs : public EntryStubs<T, IPCatSeries> {
 public:
  ONDREL_STUB_IPCatSeries
};
template <typename T>
class ProductStubs : public EntryStubs<T, IPCatProduct> {
 public:
  ONDREL_STUB_IPCatProduct
};
template <typename T>
class InstanceStubs : public EntryStubs<T, IPCatInstance> {
 public:
  ONDREL_STUB_IPCatInstance
};
template <typename T>
class AOIStubs : public EntryStubs<T, IPCatAOI> {
 public:
  ONDREL_STUB_IPCatAOI
};

// Gives a final entry class its identity, PCatID, parent and type. get_PCatID hands out the same
// LevelID object on each call, so a level changed by a test later is seen through pointers already
// given out. The type is only a field here, because its getter has a different name at each level.
#define PN_TEST_ENTRY                                                                                \
  PN_TEST_IDENTITY                                                                                   \
  ComPtr<LevelID> pcat_id = make_object<LevelID>();                                                  \
  ComPtr<IPCatEntry> parent;                                                                         \
  ComPtr<IPCatEntryType> type;                                                                       \
  HRESULT get_PCatID(IPCatID** out) override { return ComPtr<IPCatID>(pcat_id.get()).copy_to(out); } \
  HRESULT get_ParentEntry(IPCatEntry** out) override { return parent.copy_to(out); }

// Turns the untyped parent into the interface a typed getter promises. For an Instance whose
// parent is a Product, get_ParentProduct returns that product with a reference the caller owns. If
// the parent were a Series, the QueryInterface failure would be passed on.
template <typename P, typename Out>
HRESULT parent_as(IPCatEntry* parent, Out** out) {
  *out = nullptr;
  // An entry without a parent is no error: the caller gets S_OK and null, so it must test the
  // pointer as well as the result.
  if (!parent) return S_OK;
  return parent->QueryInterface(P::iid, reinterpret_cast<void**>(out));
}

// Implements plain IPCatEntry and no typed parent getter, so a walk upwards gets past it only
// through get_ParentEntry.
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
  ONDREL_STUB_IPCatClassVersionDatasetRelationshipCollection_ALL
};
class LinkCollection final : public LinkCollectionStubs<LinkCollection> {
 public:
  // Holds its own references, so the links live at least as long as the collection.
  std::vector<ComPtr<IPCatClassVersionDatasetRelationship>> items;
  HRESULT get_Count(LONG* out) override {
    *out = static_cast<LONG>(items.size());
    return S_OK;
  }
  // The index counts from 0. For an index outside the list, at() throws std::out_of_range, which a
  // test sees as an exception and not as a failing HRESULT.
  HRESULT Item(LONG index, IPCatClassVersionDatasetRelationship** out) override {
    return items.at(static_cast<std::size_t>(index)).copy_to(out);
  }
};

template <typename T>
class LinkManagerStubs : public orvane::com::ComObject<T, IPCatClassVersionDatasetRelationshipManager> {
 public:
  ONDREL_STUB_IPCatClassVersionDatasetRelationshipManager_ALL
};
class LinkManager final : public LinkManagerStubs<LinkManager> {
 public:
  // Tests append here directly. The elements are the concrete Link, so the lookups can read key_,
  // version and dataset without going through the getters.
  std::vector<ComPtr<Link>> links;
  // A miss returns S_FALSE with a null pointer. SUCCEEDED is true for S_FALSE, so callers must
  // check for S_OK or test the pointer.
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
    // With several links for the same pair, the one added first is returned.
    for (auto& l : links) {
      // Both flags start as false for each link, so a link with a null version or dataset cannot
      // inherit a match from the one before it.
      VARIANT_BOOL same_version = VARIANT_FALSE, same_dataset = VARIANT_FALSE;
      // Equality is by ID, so another ClassVersion object identified with the same ID matches too.
      if (l->version) l->version->IsEqual(version, &same_version);
      if (l->dataset) l->dataset->IsEqual(dataset, &same_dataset);
      if (same_version && same_dataset) return ComPtr<IPCatClassVersionDatasetRelationship>(l.get()).copy_to(out);
    }
    return S_FALSE;
  }
  HRESULT GetRelationshipsByClassVersion(IPCatClassVersion* version,
                                         IPCatClassVersionDatasetRelationshipCollection** out) override {
    // A version without links gives S_OK and a collection of count 0, unlike the single lookups
    // with their S_FALSE. The collection is a snapshot: links added to the manager afterwards do
    // not appear in it.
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
  ONDREL_STUB_IPCatEntryTypeManager_ALL
};
class EntryTypeManager final : public EntryTypeManagerStubs<EntryTypeManager> {
 public:
  std::vector<ComPtr<EntryType>> types;
  // Same contract as GetRelationship: the match is on the key made by uid_key, and a miss gives
  // S_FALSE and null.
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
  ONDREL_STUB_IPCatEnvironment_ALL
};
class Catalog final : public CatalogStubs<Catalog> {
 public:
  // Both managers exist as soon as the catalog is made, and the getters hand out these same
  // objects. A test can therefore add links or types after the code under test has fetched a
  // manager.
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
