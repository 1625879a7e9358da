// Test support of the model key mapping: stand-ins for the library's data
// models and model versions (a version compares as the library's do: by
// numbers within one model), for its model version manager, and for the
// road from the product library to the production database's current
// model version (framework extension, production database, PDEnvironment);
// the ML_ENTRY table; and a fixture that wires them to an entry manager and
// a relationship manager on the layer's library workspace.
#pragma once

#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/cdb/CDBNamedObjectImpl.h"
#include "drav/cdb/CDBVersionImpl.h"
#include "drav/cdb/testing/manager_fixture.h"
#include "drav/cdb/testing/stub_environments.h"
#include "drav/mapping/MLEntryManager.h"
#include "drav/mapping/MLRelationshipManager.h"

namespace drav::mapping::testing {

using namespace drav::cdb::testing;
using orvane::com::ComObject;
using orvane::com::make_object;
namespace gdb = orvane::geodatabase;

inline constexpr CLSID CLSID_FakeModel = make_guid("6A1F3C20-7E4B-4D51-8B2C-1F0E9D8C7B01");
inline constexpr CLSID CLSID_FakeModelVersion = make_guid("6A1F3C20-7E4B-4D51-8B2C-1F0E9D8C7B02");

inline ComPtr<IUID> generated_uid() {
  ComPtr<IUID> id;
  EXPECT_HR_OK(cdb::new_uid(id));
  EXPECT_HR_OK(id->Generate());
  return id;
}

class FakeModel final : public cdb::CCDBNamedObjectImpl<FakeModel, ICKBModel, CLSID_FakeModel> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.FakeModel";
  FakeModel() { id_ = generated_uid(); }
  ONDREL_STUB_ICKBModel

 private:
  ~FakeModel() override = default;
};

// The bases of the model version and its manager: E_NOTIMPL for every
// member a double does not override.
template <typename T>
class ModelVersionStubs : public cdb::CCDBVersionImpl<T, ICKBModelVersion, CLSID_FakeModelVersion> {
 public:
  ONDREL_STUB_ICKBModelVersion
};

template <typename T>
class ModelVersionManagerStubs : public ComObject<T, ICKBModelVersionManager> {
 public:
  ONDREL_STUB_ICKBModelVersionManager_ALL
};

// A library model version: an ID, numbers and a model; CompareTo as the
// library's (other model or none: Different; same model: the numbers).
class FakeModelVersion final : public ModelVersionStubs<FakeModelVersion> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.FakeModelVersion";
  FakeModelVersion(ICKBModel* model, tagCDBVersionData numbers) : model_(model) {
    id_ = generated_uid();
    version_ = numbers;
  }
  HRESULT get_Model(ICKBModel** out) override { return model_.copy_to(out); }
  HRESULT put_Model(ICKBModel* model) override {
    model_ = model;
    return S_OK;
  }
  HRESULT CompareTo(ICKBModelVersion* other, cdbVOCompare* result) override {
    if (!result) return E_POINTER;
    *result = cdbVOCDifferent;
    if (!other) return S_OK;
    ComPtr<ICKBModel> theirs;
    if (HRESULT hr = other->get_Model(theirs.put()); FAILED(hr)) return hr;
    if (!model_ && !theirs) {
      *result = cdbVOCEqual;
      return S_OK;
    }
    if (!model_ || !theirs) return S_OK;
    VARIANT_BOOL same = VARIANT_FALSE;
    if (HRESULT hr = model_->IsEqual(theirs.get(), &same); FAILED(hr)) return hr;
    if (same != VARIANT_TRUE) return S_OK;
    return CompareToVersion(other, result);
  }

 private:
  ~FakeModelVersion() override = default;
  ComPtr<ICKBModel> model_;
};

inline ComPtr<FakeModelVersion> model_version(ICKBModel* model, ULONG major, ULONG minor = 0) {
  return make_object<FakeModelVersion>(model, tagCDBVersionData{major, minor, 0, 0});
}

// A list of library model versions.
class RelatedVersions final : public ComObject<RelatedVersions, ICKBModelVersionCollection> {
 public:
  std::vector<ComPtr<ICKBModelVersion>> items;
  HRESULT get_Count(LONG* out) override {
    *out = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT Item(LONG i, ICKBModelVersion** out) override { return items.at(static_cast<std::size_t>(i)).copy_to(out); }

 private:
  ~RelatedVersions() override = default;
};

// The library's model version manager as far as the mapping needs it: the
// origin manager of the relationships, and the lookup of a version by ID.
class FakeModelVersionManager final : public ModelVersionManagerStubs<FakeModelVersionManager> {
 public:
  std::vector<ComPtr<ICKBModelVersion>> versions;
  HRESULT get_ID(BSTR* out) override { return Bstr(u"{1B08819A-A575-48E1-A9E1-B8C916A88744}").copy_to(out); }
  HRESULT get_Name(BSTR* out) override { return Bstr(u"CKBModelVersionManager").copy_to(out); }
  HRESULT Store() override { return S_OK; }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  HRESULT Clear() override { return S_OK; }
  HRESULT GetModelVersion(IUID* id, ICKBModelVersion** out) override {
    if (!id || !out) return E_POINTER;
    *out = nullptr;
    for (auto& v : versions) {
      ComPtr<IUID> theirs;
      v->get_ID(theirs.put());
      VARIANT_BOOL same = VARIANT_FALSE;
      theirs->Compare(id, &same);
      if (same == VARIANT_TRUE) return v.copy_to(out);
    }
    return S_FALSE;
  }
  HRESULT GetRelatedModelVersions(ICKBModel* model, ICKBModelVersionCollection** out) override {
    ComPtr<RelatedVersions> related = make_object<RelatedVersions>();
    for (auto& v : versions) {
      ComPtr<ICKBModel> theirs;
      v->get_Model(theirs.put());
      VARIANT_BOOL same = VARIANT_FALSE;
      if (theirs) theirs->IsEqual(model, &same);
      if (same == VARIANT_TRUE) related->items.push_back(v);
    }
    *out = related.detach();
    return S_OK;
  }

 private:
  ~FakeModelVersionManager() override = default;
};

using drav::cdb::testing::StubDomainEnvironment;
using drav::cdb::testing::StubLibraryEnvironment;

// The production database's domain environment: its current model version.
class FakePDEnvironment final : public StubDomainEnvironment<FakePDEnvironment, IPDEnvironment> {
 public:
  ComPtr<ICKBModelVersion> current;
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PDEnvironment").copy_to(out); }
  HRESULT get_CurrentModelVersion(ICKBModelVersion** out) override { return current.copy_to(out); }
  HRESULT putref_CurrentModelVersion(ICKBModelVersion* v) override {
    current = v;
    return S_OK;
  }
  HRESULT get_CDRInstanceManager(ICDRInstanceManager**) override { return E_NOTIMPL; }
  HRESULT get_CDRModelVersionManager(ICDRModelVersionManager**) override { return E_NOTIMPL; }

 private:
  ~FakePDEnvironment() override = default;
};

// A product environment that forwards to the layer's test environment and
// adds an owner, a framework extension and further components by name.
template <typename I>
class Wired final : public drav::cdb::testing::StubProductEnvironment<Wired<I>, I> {
 public:
  explicit Wired(TestEnvironment* inner) : inner_(inner) {}
  ComPtr<IFrameworkExtension> extension;
  std::u16string owner;
  bool no_workspace = false;  // a production database that has none
  std::map<std::u16string, ComPtr<IComponent>> components;
  std::map<std::u16string, int> refused_opens;  // table name: how many more opens fail with E_FAIL
  HRESULT Initialize(BSTR o, IWorkspace* w) override { return inner_->Initialize(o, w); }
  HRESULT get_Workspace(IWorkspace** out) override {
    if (!no_workspace) return inner_->get_Workspace(out);
    *out = nullptr;
    return S_OK;
  }
  HRESULT get_ToolVersionManager(ICDBToolVersionManager** out) override { return inner_->get_ToolVersionManager(out); }
  HRESULT get_Owner(BSTR* out) override {
    if (!out) return E_POINTER;
    return owner.empty() ? S_OK : Bstr(owner).copy_to(out);
  }
  HRESULT get_Editable(VARIANT_BOOL* out) override { return inner_->get_Editable(out); }
  HRESULT BuildQualifiedTableName(BSTR n, BSTR* out) override { return inner_->BuildQualifiedTableName(n, out); }
  HRESULT TableExists(BSTR n, VARIANT_BOOL* out) override { return inner_->TableExists(n, out); }
  HRESULT OpenTable(BSTR n, ITable** out) override {
    if (auto it = refused_opens.find(std::u16string(orvane::com::bstr_view(n)));
        it != refused_opens.end() && it->second > 0) {
      --it->second;
      if (out) *out = nullptr;
      return E_FAIL;
    }
    return inner_->OpenTable(n, out);
  }
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto it = components.find(std::u16string(orvane::com::bstr_view(name)));
    if (it != components.end()) return it->second.copy_to(out);
    return inner_->FindComponentByName(name, out);
  }
  HRESULT get_Extension(IFrameworkExtension** out) override { return extension.copy_to(out); }
  HRESULT Shutdown() override {
    extension = nullptr;
    components.clear();
    return S_OK;
  }

 private:
  ~Wired() override = default;
  TestEnvironment* inner_;
};
using WiredLibrary = Wired<IProductLibrary>;
using WiredEnvironment = Wired<IProductionDatabase>;

class FakeExtension final : public ComObject<FakeExtension, IFrameworkExtension> {
 public:
  ComPtr<IProductionDatabase> production;
  ComPtr<IProductLibrary> library;
  HRESULT get_ProductionDatabase(IProductionDatabase** out) override { return production.copy_to(out); }
  HRESULT get_ProductLibrary(IProductLibrary** out) override { return library.copy_to(out); }
  HRESULT get_DataRepository(IProductionDatabase**) override { return E_NOTIMPL; }

 private:
  ~FakeExtension() override = default;
};

// A table of the stored-row format plus `columns` (name, type, length).
using Column = drav::cdb::testing::TestColumn;
inline void create_table(IWorkspace* workspace, const char16_t* name, std::vector<Column> columns,
                         bool with_audit = true) {
  drav::cdb::testing::create_stored_table(workspace, name, columns, with_audit);
}

inline void create_entry_table(IWorkspace* workspace) {
  create_table(workspace, u"ML_ENTRY",
               {{u"MLSUBTYPE", halvexFieldTypeInteger},
                {u"MLKEY", halvexFieldTypeString, 38},
                {u"MLVALUE", halvexFieldTypeString, 255},
                {u"MLVALUETYPE", halvexFieldTypeInteger}});
}

// The library workspace with ML_ENTRY, a library environment whose
// extension leads to a production database (the same workspace) with a
// PDEnvironment, and the two managers made as the library makes them.
class MappingTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    create_entry_table(workspace());
    library_ = make_object<WiredLibrary>(environment());
    production_ = make_object<WiredEnvironment>(environment());
    extension_ = make_object<FakeExtension>();
    pd_ = make_object<FakePDEnvironment>();
    extension_->production = production_.get();
    production_->components[u"PDEnvironment"] = pd_.get();
    library_->extension = extension_.get();
    versions_ = make_object<FakeModelVersionManager>();
    entries_ = make_object<CMLEntryManager>();
    ASSERT_HR_OK(entries_->Initialize(library_.get()));
    relationships_ = make_object<CMLRelationshipManager>();
    ASSERT_HR_OK(relationships_->InitializeManagers(versions_.get(), entries_.get(), library_.get()));
    model_ = make_object<FakeModel>();
  }
  void TearDown() override {
    relationships_ = nullptr;
    entries_ = nullptr;
    versions_ = nullptr;
    if (library_) library_->Shutdown();
    if (production_) production_->Shutdown();
    library_ = nullptr;
    production_ = nullptr;
    extension_ = nullptr;
    pd_ = nullptr;
    model_ = nullptr;
    LibraryFixture::TearDown();
  }

  // A new version of the fixture's model, known to the version manager.
  ComPtr<FakeModelVersion> new_version(ULONG major, ULONG minor = 0, ICKBModel* model = nullptr) {
    ComPtr<FakeModelVersion> v = model_version(model ? model : model_.get(), major, minor);
    versions_->versions.emplace_back(v.get());
    return v;
  }
  // A table entry of a key, linked to a version.
  ComPtr<IMLEntry> map(ICKBModelVersion* version, IUID* key, const char16_t* name) {
    ComPtr<IMLEntry> entry;
    EXPECT_HR_OK(entries_->CreateMLTableEntry(key, Bstr(name), mlTTTable, entry.put()));
    ComPtr<IMLRelationship> link;
    EXPECT_HR_OK(relationships_->CreateMLRelationship(version, entry.get(), link.put()));
    return entry;
  }
  std::u16string name_of(IUID* key, HRESULT expected = S_OK) {
    Bstr name;
    EXPECT_HR(expected, relationships_->GetName(key, name.put()));
    return name.is_null() ? u"<null>" : std::u16string(name.view());
  }

  ComPtr<WiredLibrary> library_;
  ComPtr<WiredEnvironment> production_;
  ComPtr<FakeExtension> extension_;
  ComPtr<FakePDEnvironment> pd_;
  ComPtr<FakeModelVersionManager> versions_;
  ComPtr<CMLEntryManager> entries_;
  ComPtr<CMLRelationshipManager> relationships_;
  ComPtr<FakeModel> model_;
};

}  // namespace drav::mapping::testing
