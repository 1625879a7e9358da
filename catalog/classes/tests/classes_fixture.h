// The fixture of the class tests: PCAT_PRODUCTCLASS and a solution table
// in a library on either backend, the doubles of classes_doubles.h wired
// into the product environment, a class manager under the solution
// manager, and one stored solution "S" with an AOI spatial reference.
#pragma once

#include <gtest/gtest.h>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/testing/error_info.h>

#include "drav/catalog/classes/PCatClassManager.h"
#include "drav/catalog/classes/class_tables.h"

#include "classes_doubles.h"

namespace drav::catalog::testing {

using drav::cdb::testing::TestEnvironment;

class ClassesFixture : public drav::cdb::testing::LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the classes of one product environment reach.
  struct World {
    ComPtr<ClassCatalog> catalog;
    ComPtr<TestClassLibrary> library;
    ComPtr<TestStreams> streams;
    ComPtr<TestSolutionManager> solutions;
    ComPtr<CPCatClassManager> classes;
    ComPtr<TestSeriesManager> series;
    ComPtr<TestClassVersionManager> versions;
  };
  // The doubles and managers on an environment; the library (files) may be
  // shared with another world.
  World make_world(TestEnvironment* env, ComPtr<TestClassLibrary> library = nullptr);
  // A second class manager on the same environment (a fresh read of the table).
  ComPtr<CPCatClassManager> fresh_class_manager();

  ComPtr<IPCatClass> create(const char16_t* name, IPCatSolution* parent = nullptr, ICKBFile* xml = nullptr,
                            ICKBFile* mxd = nullptr);
  ComPtr<TestSolution> add_solution(const char16_t* name);
  // A row written with plain SQL (another writer); returns its GFID text.
  std::string insert_class_row(const std::string& name, const std::string& alias, const std::string& parent);
  bool exists(const std::u16string& dataset, bool feature_class = false);
  // Drops a dataset through the platform (as another writer could).
  void drop_dataset(const std::u16string& dataset, bool feature_class = false);
  std::vector<std::string> datasets_of(const std::u16string& base);
  static std::string name_of(IPCatClass* item);
  static std::string alias_of(IPCatClass* item);
  std::string gfid_of(IPCatEntry* entry);

  World w_;
  ComPtr<TestSolution> solution_;
  int next_row_ = 0;
};

}  // namespace drav::catalog::testing
