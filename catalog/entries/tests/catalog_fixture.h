// Test support of the catalog templates: three catalog levels built on
// them the way every level is (a top level without parent, preloaded, and
// two levels below it read on demand, the lowest one a PARENTID level of a
// catalog class "TOPO"), a stand-in of the catalog environment (IDs, child
// managers, entry events, administrator flag, permissions) and a listener
// that records the entry events. Tests run on both backends.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/cdb/testing/stub_environments.h>

#include "drav/catalog/testing/doubles.h"
#include "drav/catalog/testing/entry_names.h"
#include "drav/catalog/testing/levels.h"
#include "drav/catalog/PCatEntryEventArgs.h"
#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/PCatID.h"
#include "drav/catalog/PCatManagerImpl.h"

namespace drav::catalog::testing {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

inline constexpr CLSID CLSID_TestEntry1 = make_guid("7D1A0B2C-3E4F-5A60-8B7C-9D0E1F2A3B01");
inline constexpr CLSID CLSID_TestEntry2 = make_guid("7D1A0B2C-3E4F-5A60-8B7C-9D0E1F2A3B02");
inline constexpr CLSID CLSID_TestEntry3 = make_guid("7D1A0B2C-3E4F-5A60-8B7C-9D0E1F2A3B03");
inline constexpr CLSID CLSID_TestManager1 = make_guid("7D1A0B2C-3E4F-5A60-8B7C-9D0E1F2A3B11");
inline constexpr CLSID CLSID_TestManager2 = make_guid("7D1A0B2C-3E4F-5A60-8B7C-9D0E1F2A3B12");
inline constexpr CLSID CLSID_TestManager3 = make_guid("7D1A0B2C-3E4F-5A60-8B7C-9D0E1F2A3B13");

template <int Level>
struct LevelTraits;
template <>
struct LevelTraits<1> {
  static constexpr const CLSID& entry = CLSID_TestEntry1;
  static constexpr const CLSID& manager = CLSID_TestManager1;
  static constexpr const char16_t* table = u"PCAT_TESTTOP";
};
template <>
struct LevelTraits<2> {
  static constexpr const CLSID& entry = CLSID_TestEntry2;
  static constexpr const CLSID& manager = CLSID_TestManager2;
  static constexpr const char16_t* table = u"PCAT_TOPO_TESTMIDDLE";
};
template <>
struct LevelTraits<3> {
  static constexpr const CLSID& entry = CLSID_TestEntry3;
  static constexpr const CLSID& manager = CLSID_TestManager3;
  static constexpr const char16_t* table = u"PCAT_TOPO_TESTLOW";
};

// An entry of a test level: PARENTID below the top level; visible to a
// user through a permission two levels below it (as solutions are).
template <int Level>
class CTestEntry final
    : public ParentIdEntry<CPCatEntryImpl<CTestEntry<Level>, IPCatEntry, LevelTraits<Level>::entry>, Level == 1> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.TestEntry";

  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override {
    return this->IsVisibleByPermission(user, permissions, visible);
  }

 private:
  ~CTestEntry() override = default;
};

// The manager of a test level.
template <int Level>
class CTestManager final : public CPCatManagerImpl<CTestManager<Level>, IPCatManager, LevelTraits<Level>::manager> {
 public:
  using Entry = CTestEntry<Level>;
  static constexpr std::u16string_view kProgID = u"OndrelCOM.TestManager";
  static constexpr unsigned kUpgradeText = 154;

  CTestManager() {
    this->set_identity(u"TestManager", false);
    this->preload_all_ = Level == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  }

  std::u16string TableName() const { return LevelTraits<Level>::table; }

  // The level's look-up by ID: cache, then (unless the cache holds the
  // whole table) the row; only what the current user may see.
  HRESULT LookupById(IUID* id, IPCatEntry** out) {
    *out = nullptr;
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<ICDBObject> cached;
    HRESULT hr = this->GetCachedObject(id, cached.put());
    if (hr != S_OK) return hr;
    ComPtr<IPCatEntry> entry;
    if (cached) {
      cached->QueryInterface(IPCatEntry::iid, entry.put_void());
    } else if (!this->whole_table()) {
      ComPtr<IRowBuffer> row;
      if (HRESULT h = this->GetRowByID(id, row.put()); h != S_OK) return h;
      if (HRESULT h = load(row.get(), entry); FAILED(h)) return h;
    }
    if (!this->IsEntryVisibleToCurrentUser(entry.get())) return S_FALSE;
    *out = entry.detach();
    return S_OK;
  }
  HRESULT LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out) {
    ++name_lookups;
    *out = nullptr;
    ComPtr<IPCatEntry> found;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = this->FindEntryByName(name, parent, found.put(), row.put()); FAILED(hr)) return hr;
    if (!found && row)
      if (HRESULT hr = load(row.get(), found); FAILED(hr)) return hr;
    if (!this->IsEntryVisibleToCurrentUser(found.get())) return S_FALSE;
    *out = found.detach();
    return S_OK;
  }
  HRESULT UpgradeSteps(IWorkspace* workspace, ICDBToolVersion*) {
    ++upgrade_steps;
    return this->AddStandardFields(workspace, Bstr(TableName()), VARIANT_FALSE);
  }

  HRESULT Create(const char16_t* name, IPCatEntry* parent, IPCatEntry** out, VARIANT_BOOL visible = VARIANT_TRUE) {
    *out = nullptr;
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = this->core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
    ComPtr<Entry> entry = orvane::com::make_object<Entry>();
    if (HRESULT hr =
            entry->InitNewEntry(Bstr(name), Bstr(u""), visible, parent, this, this->core_.environment(), row.get());
        FAILED(hr))
      return hr;
    return entry->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
  }
  HRESULT Delete(IPCatEntry* entry) { return this->DeleteObject(entry); }
  // Every live entry of the table, in key order.
  HRESULT All(std::vector<ComPtr<IPCatEntry>>& out) {
    out.clear();
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    if (HRESULT hr = this->LoadAllEntries(); FAILED(hr)) return hr;
    for (const auto& [key, object] : this->core_.live()) {
      ComPtr<IPCatEntry> entry;
      object->QueryInterface(IPCatEntry::iid, entry.put_void());
      out.push_back(entry);
    }
    return S_OK;
  }
  drav::cdb::ManagerCore& state() { return this->core_; }

  int name_lookups = 0;
  int upgrade_steps = 0;

 private:
  ~CTestManager() override = default;
  HRESULT load(IRowBuffer* row, ComPtr<IPCatEntry>& out) {
    ComPtr<Entry> entry = orvane::com::make_object<Entry>();
    if (HRESULT hr = entry->InitFromRow(this, this->core_.environment(), row); FAILED(hr)) return hr;
    return entry->QueryInterface(IPCatEntry::iid, out.put_void());
  }
};

using TopManager = CTestManager<1>;
using MiddleManager = CTestManager<2>;
using LowManager = CTestManager<3>;

// A library with the three test tables, the catalog stand-in and one
// manager per level (the levels below the top one serve class "TOPO").
class CatalogFixture : public drav::cdb::testing::LibraryFixture, public EntryNames {
 protected:
  void SetUp() override;
  void TearDown() override;

  struct Managers {
    ComPtr<TopManager> top;
    ComPtr<MiddleManager> middle;
    ComPtr<LowManager> low;
  };
  // The three managers on an environment (the fixture's by default), with
  // a catalog stand-in of their own.
  Managers make_managers(drav::cdb::testing::TestEnvironment* env, ComPtr<TestCatalog>& catalog);

  // A row written with plain SQL (another writer); returns its GFID text.
  std::string insert_row(const char* table, const std::string& name, const std::string& parent = "",
                         const char* active = "-1");

  ComPtr<TestCatalog> catalog_;
  ComPtr<TestLibrary> library_;
  Managers m_;
  int next_row_ = 0;
};

}  // namespace drav::catalog::testing
