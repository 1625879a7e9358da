// Test support of products and instances: a library with the catalog chain
// above them (test solutions, classes and series built on the catalog
// templates, class "TOPO"), the real product and instance managers of that
// class, the library's spatial references and databases (real managers on
// their tables), library files and the extraction component as doubles,
// and the catalog environment stand-in. Tests run on both backends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/cdb/testing/stub_environments.h>
#include <drav/cdb/testing/stub_files.h>
#include <drav/databases/creators.h>

#include <Ondrel/extraction.h>

#include "drav/catalog/testing/doubles.h"
#include "drav/catalog/testing/entry_names.h"
#include "drav/catalog/testing/levels.h"
#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/products/PCatInstanceManager.h"
#include "drav/catalog/products/PCatProductManager.h"

namespace drav::catalog::testing {

using drav::catalog::testing::TestCatalog;
using drav::catalog::testing::TestUser;
using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

inline constexpr CLSID CLSID_ChainEntry1 = make_guid("5E2A7C10-0B3D-4F61-8E92-1A3B5C7D9E01");
inline constexpr CLSID CLSID_ChainEntry2 = make_guid("5E2A7C10-0B3D-4F61-8E92-1A3B5C7D9E02");
inline constexpr CLSID CLSID_ChainEntry3 = make_guid("5E2A7C10-0B3D-4F61-8E92-1A3B5C7D9E03");
inline constexpr CLSID CLSID_ChainManager1 = make_guid("5E2A7C10-0B3D-4F61-8E92-1A3B5C7D9E11");
inline constexpr CLSID CLSID_ChainManager2 = make_guid("5E2A7C10-0B3D-4F61-8E92-1A3B5C7D9E12");
inline constexpr CLSID CLSID_ChainManager3 = make_guid("5E2A7C10-0B3D-4F61-8E92-1A3B5C7D9E13");
inline constexpr CLSID CLSID_TestFile = make_guid("5E2A7C10-0B3D-4F61-8E92-1A3B5C7D9E21");

// ---------------------------------------------------------------- the chain above products

// The series manager on the catalog template, whose own members answer
// E_NOTIMPL.
template <typename T, const CLSID& Clsid>
class SeriesManagerOnTemplate : public CPCatManagerImpl<T, IPCatSeriesManager, Clsid> {
 public:
  ONDREL_STUB_IPCatSeriesManager
};

template <int Level>
struct ChainTraits;
template <>
struct ChainTraits<1> {
  using Interface = IPCatSolution;
  template <typename T>
  using ManagerStubs = catalog::testing::SolutionManagerStubs<T, CLSID_ChainManager1>;
  static constexpr const CLSID& entry = CLSID_ChainEntry1;
  static constexpr const CLSID& manager = CLSID_ChainManager1;
  static constexpr const char16_t* table = u"PCAT_TESTSOLUTION";
};
template <>
struct ChainTraits<2> {
  using Interface = IPCatEntry;
  template <typename T>
  using ManagerStubs = CPCatManagerImpl<T, IPCatManager, CLSID_ChainManager2>;
  static constexpr const CLSID& entry = CLSID_ChainEntry2;
  static constexpr const CLSID& manager = CLSID_ChainManager2;
  static constexpr const char16_t* table = u"PCAT_TESTCLASS";
};
template <>
struct ChainTraits<3> {
  using Interface = IPCatSeries;
  template <typename T>
  using ManagerStubs = SeriesManagerOnTemplate<T, CLSID_ChainManager3>;
  static constexpr const CLSID& entry = CLSID_ChainEntry3;
  static constexpr const CLSID& manager = CLSID_ChainManager3;
  static constexpr const char16_t* table = u"PCAT_TOPO_SERIES";
};

// An entry of the chain: PARENTID below the solution; the series visible
// to a user through a permission on its path or below it.
template <int Level>
class ChainEntry final
    : public catalog::testing::ParentIdEntry<
          CPCatEntryImpl<ChainEntry<Level>, typename ChainTraits<Level>::Interface, ChainTraits<Level>::entry>,
          Level == 1> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.ChainEntry";

 private:
  ~ChainEntry() override = default;
};

// The solution's members besides the entry's: where its files go.
template <>
class ChainEntry<1> final : public catalog::testing::SolutionEntryStubs<ChainEntry<1>, CLSID_ChainEntry1> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.ChainEntry";
  VARIANT_BOOL network = VARIANT_FALSE;
  std::u16string storage;
  HRESULT get_UsesNetworkStorage(VARIANT_BOOL* out) override {
    *out = network;
    return S_OK;
  }
  HRESULT get_FileStoragePath(BSTR* out) override { return Bstr(storage).copy_to(out); }

 private:
  ~ChainEntry() override = default;
};

// The series' members besides the entry's, for ChainEntry<3>.
template <>
class ChainEntry<3> final
    : public catalog::testing::ParentIdEntry<catalog::testing::SeriesEntryStubs<ChainEntry<3>, CLSID_ChainEntry3>,
                                             false> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.ChainEntry";
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override {
    return this->IsVisibleByPermission(user, permissions, visible);
  }
  ComPtr<ICKBFile> template_mxd;
  HRESULT get_TemplateMXD(ICKBFile** out) override { return template_mxd.copy_to(out); }

 private:
  ~ChainEntry() override = default;
};

// The manager of a chain level (the series manager answers GetSeriesById,
// the solution manager GetSolutionByName).
template <int Level>
class ChainManager final : public ChainTraits<Level>::template ManagerStubs<ChainManager<Level>> {
 public:
  using Entry = ChainEntry<Level>;
  static constexpr std::u16string_view kProgID = u"OndrelCOM.ChainManager";
  static constexpr unsigned kUpgradeText = 154;

  ChainManager() { this->set_identity(u"ChainManager", false); }
  std::u16string TableName() const { return ChainTraits<Level>::table; }

  HRESULT LookupById(IUID* id, IPCatEntry** out) {
    *out = nullptr;
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<ICDBObject> cached;
    HRESULT hr = this->GetCachedObject(id, cached.put());
    if (hr != S_OK) return hr;
    ComPtr<IPCatEntry> entry;
    if (cached) {
      cached->QueryInterface(IPCatEntry::iid, entry.put_void());
    } else {
      ComPtr<IRowBuffer> row;
      if (HRESULT h = this->GetRowByID(id, row.put()); h != S_OK) return h;
      ComPtr<Entry> loaded = orvane::com::make_object<Entry>();
      if (HRESULT h = loaded->InitFromRow(this, this->core_.environment(), row.get()); FAILED(h)) return h;
      loaded->QueryInterface(IPCatEntry::iid, entry.put_void());
    }
    if (!this->IsEntryVisibleToCurrentUser(entry.get())) return S_FALSE;
    *out = entry.detach();
    return S_OK;
  }
  HRESULT LookupByName(BSTR, IPCatEntry*, IPCatEntry** out) {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT UpgradeSteps(IWorkspace*, ICDBToolVersion*) { return S_OK; }

  HRESULT Create(const char16_t* name, IPCatEntry* parent, ComPtr<typename ChainTraits<Level>::Interface>& out) {
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = this->core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
    ComPtr<Entry> entry = orvane::com::make_object<Entry>();
    if (HRESULT hr = entry->InitNewEntry(Bstr(name), Bstr(u""), VARIANT_TRUE, parent, this, this->core_.environment(),
                                         row.get());
        FAILED(hr))
      return hr;
    return entry->QueryInterface(ChainTraits<Level>::Interface::iid, out.put_void());
  }

  // IPCatSeriesManager, for the series level
  HRESULT GetSeriesById(IUID* id, IPCatSeries** out) {
    ComPtr<IPCatEntry> entry;
    if (HRESULT hr = LookupById(id, entry.put()); hr != S_OK) return hr;
    return entry->QueryInterface(IPCatSeries::iid, reinterpret_cast<void**>(out));
  }

  // IPCatSolutionManager, for the solution level
  HRESULT GetSolutionByName(BSTR name, IPCatSolution** out) {
    *out = nullptr;
    ComPtr<IPCatEntry> found;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = this->FindEntryByName(name, nullptr, found.put(), row.put()); FAILED(hr)) return hr;
    if (!found) return S_FALSE;
    return found->QueryInterface(IPCatSolution::iid, reinterpret_cast<void**>(out));
  }

 private:
  ~ChainManager() override = default;
};

// ---------------------------------------------------------------- library files

// The bases of the extraction doubles: E_NOTIMPL for every member a double
// does not override.
template <typename T>
class QueryManagerStubs : public orvane::com::ComObject<T, IPNExtractionQueryManager> {
 public:
  ONDREL_STUB_IPNExtractionQueryManager_ALL
};

template <typename T>
class ExtractionStubs : public orvane::com::ComObject<T, IPNEnvironment, IPNUtils> {
 public:
  ONDREL_STUB_IPNEnvironment_ALL
  ONDREL_STUB_IPNUtils_ALL
};

// A library file that counts its references in memory.
class TestFile final : public cdb::testing::CountedFile<TestFile, CLSID_TestFile> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.TestFile";
  std::string contents, type, storage;
  std::u16string checkout;
  bool checked_out = false;
  void name(std::u16string_view text) { name_ = Bstr(text); }

  HRESULT get_DisplayName(BSTR* out) override { return name_.copy_to(out); }
  HRESULT CheckIn(ITrackCancel*, VARIANT_BOOL* ok) override;
  HRESULT CheckOut(BSTR folder, ITrackCancel*, VARIANT_BOOL* ok) override;
  HRESULT GetLatest(BSTR folder, ITrackCancel*, VARIANT_BOOL* ok) override;

 private:
  ~TestFile() override = default;
};

class TestFileManager final : public cdb::testing::StoringFileManager<TestFileManager> {
 public:
  std::map<std::u16string, ComPtr<TestFile>> files;
  HRESULT lookup_result = S_OK;  // what GetFile answers instead, when it fails
  ComPtr<TestFile> add(std::u16string_view name, std::string contents = {});

  HRESULT GetFile(IUID* id, ICKBFile** out) override;
  // A new file from the document of its name in the folder.
  HRESULT CreateCKBFile(BSTR name, BSTR, BSTR type, BSTR folder, BSTR, ITrackCancel*, ICKBFile** out) override {
    return CreateCKBFileAtPath(name, nullptr, type, folder, nullptr, nullptr, nullptr, out);
  }
  HRESULT CreateCKBFileAtPath(BSTR name, BSTR, BSTR type, BSTR folder, BSTR, BSTR storage, ITrackCancel*,
                              ICKBFile** out) override;

 private:
  ~TestFileManager() override = default;
};

// The library environment: its user, the spatial references and databases
// of the library workspace, and the test files.
class ProductsLibrary final : public drav::cdb::testing::StubLibraryEnvironment<ProductsLibrary> {
 public:
  ComPtr<ICKBUser> user{orvane::com::make_object<TestUser>().get()};
  ComPtr<TestFileManager> files = orvane::com::make_object<TestFileManager>();
  ComPtr<ICKBSpatialRefManager> spatial_refs;
  ComPtr<ICKBDatabaseManager> databases;

  HRESULT get_CurrentUser(ICKBUser** out) override { return user.copy_to(out); }
  HRESULT get_CKBFileManager(ICKBFileManager** out) override {
    return files->QueryInterface(ICKBFileManager::iid, reinterpret_cast<void**>(out));
  }
  HRESULT get_CKBSpatialRefManager(ICKBSpatialRefManager** out) override { return spatial_refs.copy_to(out); }
  HRESULT get_CKBDatabaseManager(ICKBDatabaseManager** out) override { return databases.copy_to(out); }

 private:
  ~ProductsLibrary() override = default;
};

// ---------------------------------------------------------------- extraction

// The extraction-query manager: deletions registered per entry name, and
// those its Store wrote.
class TestQueryManager final : public QueryManagerStubs<TestQueryManager> {
 public:
  std::vector<std::string> pending, stored;
  HRESULT Store() override {
    stored.insert(stored.end(), pending.begin(), pending.end());
    pending.clear();
    return S_OK;
  }
  HRESULT Cancel() override {
    pending.clear();
    return S_OK;
  }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  HRESULT Clear() override { return S_OK; }
  HRESULT DeleteExtractionQueriesByEntry(IPCatEntry* entry) override {
    Bstr name;
    entry->get_Name(name.put());
    pending.push_back(name.utf8());
    return S_OK;
  }

 private:
  ~TestQueryManager() override = default;
};

class TestExtraction final : public ExtractionStubs<TestExtraction> {
 public:
  ComPtr<TestQueryManager> queries = orvane::com::make_object<TestQueryManager>();
  // What WriteStream was given: stream name and text, and whether the
  // document was there.
  std::vector<std::string> streams;

  HRESULT get_Name(BSTR* out) override { return Bstr(u"PNEnvironment").copy_to(out); }
  HRESULT Store() override { return S_OK; }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  HRESULT get_PNExtractionQueryManager(IPNExtractionQueryManager** out) override {
    return queries->QueryInterface(IPNExtractionQueryManager::iid, reinterpret_cast<void**>(out));
  }
  HRESULT WriteStream(BSTR path, BSTR stream, BSTR data) override;

 private:
  ~TestExtraction() override = default;
};

// ---------------------------------------------------------------- fixture

// The catalog on an environment: its managers, stand-ins and chain, the
// product and instance managers of class "TOPO" made as the catalog
// environment makes them.
struct ProductsCatalog {
  ComPtr<TestCatalog> catalog;
  ComPtr<ProductsLibrary> library;
  ComPtr<TestExtraction> extraction;
  ComPtr<ChainManager<1>> solutions;
  ComPtr<ChainManager<2>> classes;
  ComPtr<ChainManager<3>> series;
  ComPtr<CPCatProductManager> products;
  ComPtr<CPCatInstanceManager> instances;
};
ProductsCatalog make_products_catalog(drav::cdb::testing::TestEnvironment* env);
void release_products_catalog(ProductsCatalog& c);
// The tables of the chain, the products, the instances and the library's
// spatial references and databases.
void create_products_tables(IWorkspace* workspace);

// The item type of a list interface, from its Item member.
template <typename List, typename Item>
Item item_type(HRESULT (List::*)(LONG, Item**));

class ProductsFixture : public drav::cdb::testing::LibraryFixture, public catalog::testing::EntryNames {
 protected:
  void SetUp() override;
  void TearDown() override;

  using Catalog = ProductsCatalog;
  static Catalog make_catalog(drav::cdb::testing::TestEnvironment* env) { return make_products_catalog(env); }
  static void release(Catalog& c) { release_products_catalog(c); }

  // A stored solution "S", class "TOPO" and series "Se" (and more series
  // on demand), a product "P" of the series, stored too.
  void make_chain();
  ComPtr<IPCatProduct> create_product(const char16_t* name, IPCatSeries* series = nullptr, ICKBFile* mxd = nullptr);
  ComPtr<IPCatInstance> create_instance(IPCatProduct* product, const char16_t* name, ICKBSpatialRef* sr = nullptr,
                                        ICKBDatabase* db = nullptr, double rotation = 0);
  // A spatial reference or database row of the library (plain SQL), its
  // object from the library's manager, and its stored REFCOUNT.
  ComPtr<ICKBSpatialRef> spatial_ref(const std::string& name);
  ComPtr<ICKBDatabase> database(const std::string& name);
  std::string refcount(const char* table, ICDBObject* object);

  // An instance row written with plain SQL (another writer); its GFID.
  std::string insert_instance(const std::string& name, const std::string& parent);
  static ComPtr<IUID> uid_of(const std::string& gfid);
  std::vector<std::string> stored_names(const char* table);
  // The given columns of the stored row of `object` in `table`; none where
  // it has no row.
  std::vector<std::string> stored_row(const char* table, ICDBObject* object, const std::string& columns);
  // The names of a list's items, sorted.
  template <typename List>
  static std::vector<std::string> sorted_names(List* list) {
    std::vector<std::string> out;
    LONG n = 0;
    if (list) list->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<decltype(item_type(&List::Item))> item;
      list->Item(i, item.put());
      out.push_back(name_of(item.get()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  Catalog c_;
  ComPtr<IPCatSeries> series_;
  ComPtr<IPCatProduct> product_;
  int next_row_ = 0;
};

}  // namespace drav::catalog::testing
