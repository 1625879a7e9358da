// Test support of the class versions, entry types and masking rules: the
// three tables imported from the product library's schema document, the
// three managers (made by their makers, as the catalog environment makes
// them) on a catalog stand-in, and doubles of the catalog classes and
// their manager (classes are found by ID, and a class can be taken away
// as a deleted one is). Tests run on both backends.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/testing/error_info.h>

#include "drav/catalog/makers.h"
#include "drav/catalog/testing/doubles.h"

namespace drav::catalog::testing {

using drav::catalog::testing::TestCatalog;
using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

// The bases of the class and class manager doubles: E_NOTIMPL for every
// member a double does not override.
template <typename T>
class ClassStubs : public orvane::com::ComObject<T, IPCatClass> {
 public:
  ONDREL_STUB_IPCatClass_ALL
};

template <typename T>
class ClassManagerStubs : public orvane::com::ComObject<T, IPCatClassManager> {
 public:
  ONDREL_STUB_IPCatClassManager_ALL
};

// A catalog class: an ID, a name, and nothing else.
class TestClass final : public ClassStubs<TestClass> {
 public:
  TestClass(ComPtr<IUID> id, std::u16string name) : id_(std::move(id)), name_(std::move(name)) {}
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
  HRESULT IsEqual(ICDBObject* other, VARIANT_BOOL* equal) override {
    *equal = VARIANT_FALSE;
    if (!other) return S_OK;
    ComPtr<IUID> theirs;
    if (HRESULT hr = other->get_ID(theirs.put()); FAILED(hr)) return hr;
    return id_->Compare(theirs.get(), equal);
  }
  HRESULT get_Name(BSTR* out) override { return Bstr(name_).copy_to(out); }

 private:
  ~TestClass() override = default;
  ComPtr<IUID> id_;
  std::u16string name_;
};

// The class manager: the classes it was given, by ID.
class TestClassManager final : public ClassManagerStubs<TestClassManager> {
 public:
  std::map<std::u16string, ComPtr<IPCatClass>> classes;  // by GFID key
  int lookups = 0;

  HRESULT GetClassById(IUID* id, IPCatClass** out) override {
    ++lookups;
    *out = nullptr;
    std::u16string key;
    if (HRESULT hr = drav::cdb::uid_key(id, key); FAILED(hr)) return hr;
    auto it = classes.find(key);
    if (it == classes.end()) return S_FALSE;
    return it->second.copy_to(out);
  }

 private:
  ~TestClassManager() override = default;
};

// One catalog on one environment: the stand-in, the class double and the
// three managers.
struct Catalog {
  ComPtr<TestCatalog> catalog;
  ComPtr<TestClassManager> classes;
  ComPtr<IPCatClassVersionManager> versions;
  ComPtr<IPCatEntryTypeManager> types;
  ComPtr<IMTMaskingRuleManager> rules;
  void shutdown();
};

class VersionsFixture : public drav::cdb::testing::LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The three tables (those of the schema document by default) and the
  // managers' tool-version records.
  virtual void make_tables();

  // The catalog on an environment, with the tables imported already.
  Catalog make_catalog(drav::cdb::testing::TestEnvironment* env);
  // A class known to the class manager of a catalog (the fixture's by default).
  ComPtr<IPCatClass> add_class(const char16_t* name, Catalog* in = nullptr);
  // Another catalog on a connection of its own (another process), knowing
  // the same classes; on the given environment when there is one.
  Catalog& other_catalog(ComPtr<drav::cdb::testing::TestEnvironment> env = nullptr);
  // A new class version of a class (not stored).
  ComPtr<IPCatClassVersion> new_version(IPCatClass* of_class, tagCDBVersionData number, Catalog* in = nullptr);

  static std::string gfid_of(ICDBObject* object);
  static std::string name_of(ICDBNamedObject* object);
  static ComPtr<IUID> uid_of(const std::string& gfid);
  // The names or the GFIDs of a collection's items, in its order.
  template <typename Collection>
  static std::vector<std::string> names_in(Collection* list) {
    return texts_in(list,
                    [](ICDBObject* item) { return name_of(ComPtr<ICDBNamedObject>(ComPtr<ICDBObject>(item)).get()); });
  }
  template <typename Collection>
  static std::vector<std::string> gfids_in(Collection* list) {
    return texts_in(list, [](ICDBObject* item) { return gfid_of(item); });
  }
  template <typename Collection, typename Text>
  static std::vector<std::string> texts_in(Collection* list, Text&& text);
  // The rows of a table's column (plain SQL), sorted.
  std::vector<std::string> column(const char* table, const char* name) const;

  Catalog c_;
  std::deque<Catalog> others_;  // references to its items stay valid
  std::vector<ComPtr<drav::cdb::testing::TestEnvironment>> other_envs_;
};

template <typename Collection, typename Text>
std::vector<std::string> VersionsFixture::texts_in(Collection* list, Text&& text) {
  std::vector<std::string> out;
  LONG count = 0;
  EXPECT_HR_OK(list->get_Count(&count));
  ComPtr<ICDBObjectCollectionAdmin> admin{ComPtr<Collection>(list)};
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBObject> item;
    EXPECT_HR_OK(admin->GetItem(i, item.put()));
    out.push_back(text(item.get()));
  }
  return out;
}

// Names that are no text a terminal shows as typed, each with the refusal
// that names what is wrong where.
struct UnfitName {
  std::u16string name;
  std::u16string_view refusal;
};
const std::vector<UnfitName>& unfit_names();

}  // namespace drav::catalog::testing
