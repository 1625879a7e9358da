// Test support of the production database registry: a production
// database workspace with the registry's tables, and stand-ins for what the
// registry reaches through the product library: the library's model
// version manager ("PLEnvironment") and the catalog's lookup of an entry by
// path ("PCatEnvironment"), with catalog instances that know their path.
#pragma once

#include <map>

#include <Ondrel/library.h>
#include <Ondrel/catalog.h>

#include "drav/production/CCDRInstanceManager.h"
#include "drav/production/CCDRModelVersionManager.h"
#include "../../mapping/tests/mapping_fixture.h"

namespace drav::production::testing {

using namespace drav::mapping::testing;

class FakePCatID final : public ComObject<FakePCatID, IPCatID> {
 public:
  explicit FakePCatID(std::u16string p) : path(std::move(p)) {}
  std::u16string path;
  HRESULT get_Path(BSTR* out) override { return Bstr(path).copy_to(out); }
  HRESULT get_SolutionID(IUID** ipSolutionID) override { return E_NOTIMPL; }
  HRESULT get_ClassID(IUID** ipClassID) override { return E_NOTIMPL; }
  HRESULT get_SeriesID(IUID** ipSeriesID) override { return E_NOTIMPL; }
  HRESULT get_ProductID(IUID** ipProductID) override { return E_NOTIMPL; }
  HRESULT get_InstanceID(IUID** ipInstanceID) override { return E_NOTIMPL; }
  HRESULT get_AOIID(IUID** ipAOIID) override { return E_NOTIMPL; }
  HRESULT get_SolutionName(BSTR* sSolutionName) override { return E_NOTIMPL; }
  HRESULT get_ClassName(BSTR* sClassName) override { return E_NOTIMPL; }
  HRESULT get_SeriesName(BSTR* sSeriesName) override { return E_NOTIMPL; }
  HRESULT get_ProductName(BSTR* sProductName) override { return E_NOTIMPL; }
  HRESULT get_InstanceName(BSTR* sInstanceName) override { return E_NOTIMPL; }
  HRESULT get_AOIName(BSTR* sAOIName) override { return E_NOTIMPL; }
  HRESULT get_EntryLevel(pcatEntryLevel* ePCatEntryLevel) override { return E_NOTIMPL; }

 private:
  ~FakePCatID() override = default;
};

class FakeInstance final : public ComObject<FakeInstance, IPCatInstance> {
 public:
  explicit FakeInstance(std::u16string path) : id(make_object<FakePCatID>(std::move(path))) {}
  ComPtr<FakePCatID> id;
  HRESULT get_PCatID(IPCatID** out) override { return ComPtr<IPCatID>(id.get()).copy_to(out); }
  HRESULT get_ID(IUID** ipID) override { return E_NOTIMPL; }
  HRESULT get_Creator(BSTR* sCreator) override { return E_NOTIMPL; }
  HRESULT get_CreationDate(BSTR* sCreationDate) override { return E_NOTIMPL; }
  HRESULT get_Editor(BSTR* sEditor) override { return E_NOTIMPL; }
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }
  HRESULT IsEqual(ICDBObject* pCDBObject, VARIANT_BOOL* vblnIsEqual) override { return E_NOTIMPL; }
  HRESULT get_Name(BSTR* sName) override { return E_NOTIMPL; }
  HRESULT get_Alias(BSTR* sAlias) override { return E_NOTIMPL; }
  HRESULT put_Alias(BSTR sAlias) override { return E_NOTIMPL; }
  HRESULT get_Description(BSTR* sDescription) override { return E_NOTIMPL; }
  HRESULT put_Description(BSTR sDescription) override { return E_NOTIMPL; }
  HRESULT get_ParentEntry(IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }
  HRESULT get_Visible(VARIANT_BOOL* bVisible) override { return E_NOTIMPL; }
  HRESULT put_Visible(VARIANT_BOOL bVisible) override { return E_NOTIMPL; }
  HRESULT get_RelatedFiles(ICKBFileCollection** ipCKBFileCollection) override { return E_NOTIMPL; }
  HRESULT IsVisibleForUser(ICKBUser* pCKBUser, IPCatPermissionManager* pPermissionManager, VARIANT_BOOL* bIsVisible) override { return E_NOTIMPL; }
  HRESULT CompareTo(IPCatEntry* pPCatEntry, pcatEntryCompare* ePCatEntryCompare) override { return E_NOTIMPL; }
  HRESULT get_ParentProduct(IPCatProduct** ipPCatProduct) override { return E_NOTIMPL; }
  HRESULT get_InstanceType(IPCatEntryType** ipPCatEntryType) override { return E_NOTIMPL; }
  HRESULT putref_InstanceType(IPCatEntryType* pPCatEntryType) override { return E_NOTIMPL; }
  HRESULT get_Rotation(DOUBLE* dRotation) override { return E_NOTIMPL; }
  HRESULT put_Rotation(DOUBLE dRotation) override { return E_NOTIMPL; }
  HRESULT get_SpatialReference(ICKBSpatialRef** ipCKBSpatialRef) override { return E_NOTIMPL; }
  HRESULT putref_SpatialReference(ICKBSpatialRef* pCKBSpatialRef) override { return E_NOTIMPL; }
  HRESULT get_Database(ICKBDatabase** ipDatabase) override { return E_NOTIMPL; }
  HRESULT putref_Database(ICKBDatabase* pDatabase) override { return E_NOTIMPL; }
  HRESULT CopyInstance(BSTR sNewName, IPCatInstance** ipPCatInstance) override { return E_NOTIMPL; }
  HRESULT get_RelatedAOIs(IPCatAOICollection** ipPCatAOICollection) override { return E_NOTIMPL; }
  HRESULT GetAOIById(IUID* pUID, IPCatAOI** ipPCatAOI) override { return E_NOTIMPL; }
  HRESULT GetAOIByName(BSTR sName, IPCatAOI** ipPCatAOI) override { return E_NOTIMPL; }
  HRESULT CreateAOI(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, VARIANT_BOOL bVerified, VARIANT_BOOL bUseData, IGeometry* pGeometry, DOUBLE dMapScale, DOUBLE dReferenceScale, DOUBLE dCompilationScale, IPCatAOI** ipPCatAOI) override { return E_NOTIMPL; }
  HRESULT DeleteAOI(VARIANT_BOOL bDeleteDescendants, IPCatAOI* pPCatAOI, ITrackCancel* pTrackCancel) override { return E_NOTIMPL; }

 private:
  ~FakeInstance() override = default;
};

// The catalog: entries by path; an empty path is refused, as the catalog does.
class FakeCatalog final : public StubDomainEnvironment<FakeCatalog, IPCatEnvironment> {
 public:
  std::map<std::u16string, ComPtr<IPCatEntry>> entries;
  int lookups = 0;
  HRESULT GetPCatEntryByPath(BSTR path, IPCatEntry** out) override {
    ++lookups;
    *out = nullptr;
    std::u16string p(orvane::com::bstr_view(path));
    if (p.empty()) return E_INVALIDARG;
    auto it = entries.find(p);
    return it == entries.end() ? S_OK : it->second.copy_to(out);
  }
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PCatEnvironment").copy_to(out); }
  HRESULT get_PCatClassVersionManager(IPCatClassVersionManager** ppPCatClassVersionManager) override { return E_NOTIMPL; }
  HRESULT get_PCatRelationshipManager(IPCatRelationshipManager** ppPCatRelationshipManager) override { return E_NOTIMPL; }
  HRESULT get_PCatEntryTypeManager(IPCatEntryTypeManager** ppPCatEntryTypeManager) override { return E_NOTIMPL; }
  HRESULT get_MTMaskingRuleManager(IMTMaskingRuleManager** ppMTMaskingRuleManager) override { return E_NOTIMPL; }
  HRESULT get_PCatPermissionManager(IPCatPermissionManager** ppPCatPermissionManager) override { return E_NOTIMPL; }
  HRESULT get_PCatClassVersionDatasetRelationshipManager(IPCatClassVersionDatasetRelationshipManager** ppPCatClassVersionDatasetRelationshipManager) override { return E_NOTIMPL; }
  HRESULT get_PCatEntryFileRelationshipManager(IPCatEntryFileRelationshipManager** ppPCatEntryFileRelationshipManager) override { return E_NOTIMPL; }
  HRESULT put_CurrentClassVersion(IPCatClassVersion* pPCatClassVersion) override { return E_NOTIMPL; }
  HRESULT get_CurrentClassVersion(IPCatClassVersion** ipPCatClassVersion) override { return E_NOTIMPL; }
  HRESULT put_FocusMapPCatInstance(IPCatInstance* pPCatInstance) override { return E_NOTIMPL; }
  HRESULT get_FocusMapPCatInstance(IPCatInstance** ipPCatInstance) override { return E_NOTIMPL; }
  HRESULT put_CurrentPCatEntry(IPCatEntry* pPCatEntry) override { return E_NOTIMPL; }
  HRESULT get_CurrentPCatEntry(IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }
  HRESULT put_ActivePCatEntry(IPCatEntry* pPCatEntry) override { return E_NOTIMPL; }
  HRESULT get_ActivePCatEntry(IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }
  HRESULT get_IsAdministrator(VARIANT_BOOL* bIsAdmin) override { return E_NOTIMPL; }
  HRESULT GetAscendant(pcatEntryLevel ePCatEntryLevel, IPCatEntry* pPCatEntry, IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }
  HRESULT GetDescendants(pcatEntryLevel ePCatEntryLevel, IPCatEntry* pPCatEntry, IPCatEntryCollection** ipPCatEntryCollection) override { return E_NOTIMPL; }
  HRESULT GetPCatEntryById(IUID* pUID, IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }
  HRESULT get_Solutions(IPCatSolutionCollection** ipPCatSolutionCollection) override { return E_NOTIMPL; }
  HRESULT GetSolutionById(IUID* pUID, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }
  HRESULT GetSolutionByName(BSTR sName, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }
  HRESULT CreateSolution(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, ICKBSpatialRef* pCKBAOISpatialRef, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }
  HRESULT DeleteSolution(VARIANT_BOOL bDeleteDescendants, IPCatSolution* pPCatSolution, ITrackCancel* pTrackCancel) override { return E_NOTIMPL; }
  HRESULT Validate() override { return E_NOTIMPL; }

 private:
  ~FakeCatalog() override = default;
};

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
    create_table(workspace(), u"CDR_DATAMODELVERSION", {{u"MODELVERSIONID", halvexFieldTypeString, 38}});
    create_table(workspace(), u"CDR_MAINTAINEDINSTANCE",
                 {{u"INSTANCEPATH", halvexFieldTypeString, 1024}, {u"POPULATED", halvexFieldTypeSmallInteger}});
    catalog_ = make_object<FakeCatalog>();
    pl_ = make_object<FakeLibraryEnvironment>();
    pl_->versions = versions_.get();
    library_->components[u"PLEnvironment"] = pl_.get();
    library_->components[u"PCatEnvironment"] = catalog_.get();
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
  ComPtr<FakeInstance> instance(const char16_t* path) {
    ComPtr<FakeInstance> i = make_object<FakeInstance>(path);
    catalog_->entries[path] = ComPtr<IPCatEntry>(static_cast<IPCatEntry*>(i.get()));
    return i;
  }

  ComPtr<FakeCatalog> catalog_;
  ComPtr<FakeLibraryEnvironment> pl_;
  ComPtr<CCDRModelVersionManager> model_versions_;
  ComPtr<CCDRInstanceManager> instances_;
};

}  // namespace drav::production::testing
