// Stand-ins of the objects the catalog's links join and of the managers and
// environments the links resolve them through: entries, library files
// (with a reference count, and a file manager that counts its stores),
// class versions, datasets and model versions, each an ID and nothing
// more; a catalog environment that finds entries by ID and hands out a
// class version manager, and a library environment with the file, dataset
// and model version managers. Every member a test does not need answers
// E_NOTIMPL.
#pragma once

#include <map>
#include <string>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/cdb/testing/stub_environments.h>
#include <drav/cdb/testing/stub_files.h>

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>

namespace drav::catalog::testing {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using orvane::com::make_object;

inline std::u16string key_text(IUID* id) {
  std::u16string key;
  if (id) drav::cdb::uid_key(id, key);
  return key;
}

// Every stand-in record: a generated ID, the rest not implemented.
template <typename T, typename I, typename... Extra>
class Record : public orvane::com::ComObject<T, I, Extra...> {
 public:
  Record() {
    drav::cdb::new_uid(id_);
    id_->Generate();
  }
  std::u16string key() const { return key_text(id_.get()); }
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
  ComPtr<IUID> id_;
};

template <typename T>
class EntryStubs : public Record<T, IPCatEntry> {
 public:
  ONDREL_STUB_IPCatEntry_ALL
};
class TestEntry final : public EntryStubs<TestEntry> {
 public:
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
};

template <typename T>
class FileStubs : public Record<T, ICKBFile, ICDBReferencedObject> {
 public:
  ONDREL_STUB_ICKBFile_ALL
};
// A library file with its reference count.
class TestFile final : public drav::cdb::testing::CountsReferences<FileStubs<TestFile>> {
 public:
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
};

template <typename T>
class ClassVersionStubs : public Record<T, IPCatClassVersion> {
 public:
  ONDREL_STUB_IPCatClassVersion_ALL
};
class TestClassVersion final : public ClassVersionStubs<TestClassVersion> {
 public:
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
};

template <typename T>
class DatasetStubs : public Record<T, ICKBDataset> {
 public:
  ONDREL_STUB_ICKBDataset_ALL
};
class TestDataset final : public DatasetStubs<TestDataset> {
 public:
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
};

template <typename T>
class ModelVersionStubs : public Record<T, ICKBModelVersion> {
 public:
  ONDREL_STUB_ICKBModelVersion_ALL
};
class TestModelVersion final : public ModelVersionStubs<TestModelVersion> {
 public:
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
};

// Records of one kind by key, handed out by ID.
template <typename R>
struct Registry {
  std::map<std::u16string, ComPtr<R>> items;
  ComPtr<R> add() {
    ComPtr<R> r = make_object<R>();
    items[r->key()] = r;
    return r;
  }
  template <typename I>
  HRESULT find(IUID* id, I** out) {
    *out = nullptr;
    auto it = items.find(key_text(id));
    if (it == items.end()) return S_OK;
    return it->second->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  }
};

// A manager of stand-in records: components succeed, lookups by ID answer
// from the registry.
template <typename T, typename I>
class ManagerStubs : public orvane::com::ComObject<T, I> {
 public:
  ONDREL_STUB_IComponent
  ONDREL_STUB_ICDBManager
};

// Hands out a held stand-in as one of its interfaces.
template <typename I, typename C>
HRESULT give(const ComPtr<C>& held, I** out) {
  *out = held.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

template <typename T>
class FileManagerStubs : public ManagerStubs<T, ICKBFileManager> {
 public:
  ONDREL_STUB_ICKBFileManager
};
class TestFileManager final : public FileManagerStubs<TestFileManager> {
 public:
  HRESULT Store() override {
    ++stores;
    return store_result;
  }
  int stores = 0;
  HRESULT GetFile(IUID* id, ICKBFile** out) override { return files.find(id, out); }
  Registry<TestFile> files;
  HRESULT store_result = S_OK;
};

template <typename T>
class DatasetManagerStubs : public ManagerStubs<T, ICKBDatasetManager> {
 public:
  ONDREL_STUB_ICKBDatasetManager
};
class TestDatasetManager final : public DatasetManagerStubs<TestDatasetManager> {
 public:
  HRESULT GetDataset(IUID* id, ICKBDataset** out) override { return datasets.find(id, out); }
  Registry<TestDataset> datasets;
};

template <typename T>
class ModelVersionManagerStubs : public ManagerStubs<T, ICKBModelVersionManager> {
 public:
  ONDREL_STUB_ICKBModelVersionManager
};
class TestModelVersionManager final : public ModelVersionManagerStubs<TestModelVersionManager> {
 public:
  Registry<TestModelVersion> versions;
};

template <typename T>
class ClassVersionManagerStubs : public ManagerStubs<T, IPCatClassVersionManager> {
 public:
  ONDREL_STUB_IPCatClassVersionManager
};
class TestClassVersionManager final : public ClassVersionManagerStubs<TestClassVersionManager> {
 public:
  HRESULT GetClassVersion(IUID* id, IPCatClassVersion** out) override { return versions.find(id, out); }
  Registry<TestClassVersion> versions;
};

template <typename T>
class CatalogStubs : public orvane::com::ComObject<T, IPCatEnvironment> {
 public:
  ONDREL_STUB_IPCatEnvironment_ALL
};
// The catalog environment as the links see it.
class LinkCatalog final : public CatalogStubs<LinkCatalog> {
 public:
  HRESULT get_PCatClassVersionManager(IPCatClassVersionManager** out) override { return give(class_versions, out); }
  HRESULT GetPCatEntryById(IUID* id, IPCatEntry** out) override { return entries.find(id, out); }
  ComPtr<TestClassVersionManager> class_versions = make_object<TestClassVersionManager>();
  Registry<TestEntry> entries;
};

// The library environment with the three managers.
class LinkLibrary final : public drav::cdb::testing::StubLibraryEnvironment<LinkLibrary> {
 public:
  HRESULT get_CKBFileManager(ICKBFileManager** out) override { return give(files, out); }
  HRESULT get_CKBDatasetManager(ICKBDatasetManager** out) override { return give(datasets, out); }
  HRESULT get_CKBModelVersionManager(ICKBModelVersionManager** out) override { return give(model_versions, out); }
  ComPtr<TestFileManager> files = make_object<TestFileManager>();
  ComPtr<TestDatasetManager> datasets = make_object<TestDatasetManager>();
  ComPtr<TestModelVersionManager> model_versions = make_object<TestModelVersionManager>();
};

}  // namespace drav::catalog::testing
