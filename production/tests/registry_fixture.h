// Test support of the production database registry: a production
// database workspace with the registry's tables (on both backends), and
// stand-ins for what the registry reaches through the product library: the
// library's model version manager ("PLEnvironment") and the catalog's
// look-up of an entry by path ("PCatEnvironment", the catalog's test
// double), with catalog instances that know their path.
#pragma once

#include <map>

#include <Ondrel/library.h>
#include <Ondrel/catalog.h>

#include <drav/catalog/testing/doubles.h>

#include "drav/production/CDRInstanceManager.h"
#include "drav/production/CDRModelVersionManager.h"
#include "mapping_fixture.h"

namespace drav::production::testing {

using namespace drav::mapping::testing;
using drav::catalog::testing::TestCatalog;
using drav::catalog::testing::TestInstance;

class FakeLibraryEnvironment final : public StubLibraryEnvironment<FakeLibraryEnvironment> {
 public:
  ComPtr<ICKBModelVersionManager> versions;
  HRESULT get_CKBModelVersionManager(ICKBModelVersionManager** out) override { return versions.copy_to(out); }

 private:
  ~FakeLibraryEnvironment() override = default;
};

// The registry's tables in the fixture's workspace, the production
// database's environment (its extension leads to a product library with
// the two stand-ins) and the two managers.
class RegistryTest : public MappingTest {
 protected:
  void SetUp() override {
    MappingTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    create_table(workspace(), u"CDR_DATAMODELVERSION", {{u"MODELVERSIONID", halvexFieldTypeString, 38}});
    create_table(workspace(), u"CDR_MAINTAINEDINSTANCE",
                 {{u"INSTANCEPATH", halvexFieldTypeString, 1024}, {u"POPULATED", halvexFieldTypeSmallInteger}});
    catalog_ = make_object<TestCatalog>();
    pl_ = make_object<FakeLibraryEnvironment>();
    pl_->versions = versions_.get();
    library_->components[u"PLEnvironment"] = pl_.get();
    library_->components[u"PCatEnvironment"] = static_cast<IPCatEnvironment*>(catalog_.get());
    extension_->library = library_.get();
    production_->extension = extension_.get();
    model_versions_ = make_object<CCDRModelVersionManager>();
    ASSERT_HR_OK(model_versions_->Initialize(production_.get()));
    instances_ = make_object<CCDRInstanceManager>();
    ASSERT_HR_OK(instances_->Initialize(production_.get()));
  }
  void TearDown() override {
    model_versions_ = nullptr;
    instances_ = nullptr;
    catalog_ = nullptr;
    pl_ = nullptr;
    MappingTest::TearDown();
  }
  ComPtr<TestInstance> instance(const char16_t* path) {
    ComPtr<TestInstance> i = make_object<TestInstance>(path);
    catalog_->by_path[path] = ComPtr<IPCatEntry>(static_cast<IPCatEntry*>(i.get()));
    return i;
  }

  ComPtr<TestCatalog> catalog_;
  ComPtr<FakeLibraryEnvironment> pl_;
  ComPtr<CCDRModelVersionManager> model_versions_;
  ComPtr<CCDRInstanceManager> instances_;
};

}  // namespace drav::production::testing
