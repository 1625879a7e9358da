// E_NOTIMPL stand-ins for the members of the catalog environment, its
// utilities, the entry-file relationship manager and the permissions that
// the catalog tests do not use; each test double defines the members it
// needs and takes these for the rest.
#pragma once

#include <Ondrel/catalog.h>

#define DRAV_TEST_CATALOG_ENVIRONMENT_STUBS \
  DRAV_TEST_CATALOG_VERSION_MANAGER_STUBS   \
  DRAV_TEST_CATALOG_ENVIRONMENT_OTHER_STUBS
#define DRAV_TEST_CATALOG_ENVIRONMENT_STUBS_EXCEPT_PATH \
  DRAV_TEST_CATALOG_VERSION_MANAGER_STUBS               \
  DRAV_TEST_CATALOG_ENVIRONMENT_OTHER_STUBS_EXCEPT_PATH

// The managers of class versions, entry types and masking rules.
#define DRAV_TEST_CATALOG_VERSION_MANAGER_STUBS                                                                   \
  HRESULT get_PCatClassVersionManager(IPCatClassVersionManager** ppPCatClassVersionManager) override {            \
    return E_NOTIMPL;                                                                                             \
  }                                                                                                               \
  HRESULT get_PCatEntryTypeManager(IPCatEntryTypeManager** ppPCatEntryTypeManager) override { return E_NOTIMPL; } \
  HRESULT get_MTMaskingRuleManager(IMTMaskingRuleManager** ppMTMaskingRuleManager) override { return E_NOTIMPL; } \
  /* end */

// The rest of the catalog environment, with or without the lookup by path.
#define DRAV_TEST_CATALOG_ENVIRONMENT_OTHER_STUBS                                                 \
  DRAV_TEST_CATALOG_ENVIRONMENT_OTHER_STUBS_EXCEPT_PATH                                           \
  HRESULT GetPCatEntryByPath(BSTR sPath, IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; } \
  /* end */
#define DRAV_TEST_CATALOG_ENVIRONMENT_OTHER_STUBS_EXCEPT_PATH                                                       \
  HRESULT get_PCatRelationshipManager(IPCatRelationshipManager** ppPCatRelationshipManager) override {              \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT get_PCatClassVersionDatasetRelationshipManager(                                                           \
      IPCatClassVersionDatasetRelationshipManager** ppPCatClassVersionDatasetRelationshipManager) override {        \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT put_CurrentClassVersion(IPCatClassVersion* pPCatClassVersion) override { return E_NOTIMPL; }              \
  HRESULT get_CurrentClassVersion(IPCatClassVersion** ipPCatClassVersion) override { return E_NOTIMPL; }            \
  HRESULT put_FocusMapPCatInstance(IPCatInstance* pPCatInstance) override { return E_NOTIMPL; }                     \
  HRESULT get_FocusMapPCatInstance(IPCatInstance** ipPCatInstance) override { return E_NOTIMPL; }                   \
  HRESULT put_CurrentPCatEntry(IPCatEntry* pPCatEntry) override { return E_NOTIMPL; }                               \
  HRESULT get_CurrentPCatEntry(IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }                             \
  HRESULT put_ActivePCatEntry(IPCatEntry* pPCatEntry) override { return E_NOTIMPL; }                                \
  HRESULT get_ActivePCatEntry(IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }                              \
  HRESULT GetAscendant(pcatEntryLevel ePCatEntryLevel, IPCatEntry* pPCatEntry, IPCatEntry** ipPCatEntry) override { \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT GetDescendants(pcatEntryLevel ePCatEntryLevel, IPCatEntry* pPCatEntry,                                    \
                         IPCatEntryCollection** ipPCatEntryCollection) override {                                   \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT GetPCatEntryById(IUID* pUID, IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }                     \
  HRESULT get_Solutions(IPCatSolutionCollection** ipPCatSolutionCollection) override { return E_NOTIMPL; }          \
  HRESULT GetSolutionById(IUID* pUID, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }                \
  HRESULT CreateSolution(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, ICKBSpatialRef* pCKBAOISpatialRef,   \
                         IPCatSolution** ipPCatSolution) override {                                                 \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT DeleteSolution(VARIANT_BOOL bDeleteDescendants, IPCatSolution* pPCatSolution, ITrackCancel* pTrackCancel) \
      override {                                                                                                    \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT Validate() override { return E_NOTIMPL; }                                                                 \
  /* end */

#define DRAV_TEST_CATALOG_UTILS_STUBS                                                                      \
  HRESULT ParsePath(BSTR sPath, pcatEntryLevel* ePCatEntryLevel, BSTR* sSolutionName, BSTR* sClassName,    \
                    BSTR* sSeriesName, BSTR* sProductName, BSTR* sInstanceName, BSTR* sAOIName) override { \
    return E_NOTIMPL;                                                                                      \
  }                                                                                                        \
  HRESULT FixName(pcatEntryLevel ePCatLevel, BSTR* sName) override { return E_NOTIMPL; }                   \
  /* end */

#define DRAV_TEST_ENTRY_FILE_LINKS_STUBS                                                                          \
  HRESULT get_ID(BSTR* sID) override { return E_NOTIMPL; }                                                        \
  HRESULT get_Name(BSTR* sName) override { return E_NOTIMPL; }                                                    \
  HRESULT Store() override { return E_NOTIMPL; }                                                                  \
  HRESULT Cancel() override { return E_NOTIMPL; }                                                                 \
  HRESULT Initialize(IProductEnvironment* pProductEnvironment) override { return E_NOTIMPL; }                     \
  HRESULT Shutdown() override { return E_NOTIMPL; }                                                               \
  HRESULT Refresh(VARIANT_BOOL bRecycle) override { return E_NOTIMPL; }                                           \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                              \
  HRESULT get_IsEditable(VARIANT_BOOL* bIsEditable) override { return E_NOTIMPL; }                                \
  HRESULT Clear() override { return E_NOTIMPL; }                                                                  \
  HRESULT GetRelationship(IUID* pUID, IPCatEntryFileRelationship** ipRelationship) override { return E_NOTIMPL; } \
  HRESULT GetRelationshipByEntryAndFile(IPCatEntry* pPCatEntry, ICKBFile* pCKBFile,                               \
                                        IPCatEntryFileRelationship** ipRelationship) override {                   \
    return E_NOTIMPL;                                                                                             \
  }                                                                                                               \
  HRESULT GetAll(IPCatEntryFileRelationshipCollection** ipRelationships) override { return E_NOTIMPL; }           \
  HRESULT GetRelationshipsByCKBFile(ICKBFile* pCKBFile, IPCatEntryFileRelationshipCollection** ipRelationships)   \
      override {                                                                                                  \
    return E_NOTIMPL;                                                                                             \
  }                                                                                                               \
  HRESULT CreateEntryFileRelationship(IPCatEntry* pPCatEntry, ICKBFile* pCKBFile,                                 \
                                      IPCatEntryFileRelationship** ipRelationship) override {                     \
    return E_NOTIMPL;                                                                                             \
  }                                                                                                               \
  HRESULT DeleteEntryFileRelationship(IPCatEntryFileRelationship* pRelationship) override { return E_NOTIMPL; }   \
  /* end */

#define DRAV_TEST_PERMISSION_MANAGER_STUBS                                                                            \
  HRESULT get_ID(BSTR* sID) override { return E_NOTIMPL; }                                                            \
  HRESULT get_Name(BSTR* sName) override { return E_NOTIMPL; }                                                        \
  HRESULT Store() override { return E_NOTIMPL; }                                                                      \
  HRESULT Cancel() override { return E_NOTIMPL; }                                                                     \
  HRESULT Initialize(IProductEnvironment* pProductEnvironment) override { return E_NOTIMPL; }                         \
  HRESULT Shutdown() override { return E_NOTIMPL; }                                                                   \
  HRESULT Refresh(VARIANT_BOOL bRecycle) override { return E_NOTIMPL; }                                               \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                                  \
  HRESULT get_IsEditable(VARIANT_BOOL* bIsEditable) override { return E_NOTIMPL; }                                    \
  HRESULT Clear() override { return E_NOTIMPL; }                                                                      \
  HRESULT get_IsAdministrator(VARIANT_BOOL* bIsAdmin) override { return E_NOTIMPL; }                                  \
  HRESULT CreatePermission(pcatPermissionLevel ePermission, IPCatEntry* ipEntry, ICKBUser* ipUser,                    \
                           IPCatPermission** ipPermission) override {                                                 \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT GetPermission(IUID* ipUID, IPCatPermission** ipPermission) override { return E_NOTIMPL; }                   \
  HRESULT GetAll(IPCatPermissionCollection** ipPermissions) override { return E_NOTIMPL; }                            \
  HRESULT GetPermissionByUserAndEntry(ICKBUser* ipUser, IPCatEntry* ipEntry, IPCatPermission** ipPermission)          \
      override {                                                                                                      \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT GetPermissionsByEntry(IPCatEntry* ipEntry, IPCatPermissionCollection** ipPermissions) override {            \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT GetPermissionByUserAndEntryRecursive(ICKBUser* ipUser, IPCatEntry* ipEntry, IPCatPermission** ipPermission) \
      override {                                                                                                      \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT GetPermissionsByEntryRecursive(IPCatEntry* ipEntry, IPCatPermissionCollection** ipPermissions) override {   \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT DeletePermission(IPCatPermission* ipPermission) override { return E_NOTIMPL; }                              \
  HRESULT DeletePermissionsByUser(ICKBUser* ipUser) override { return E_NOTIMPL; }                                    \
  HRESULT DeletePermissionsByEntry(IPCatEntry* ipEntry) override { return E_NOTIMPL; }                                \
  /* end */

#define DRAV_TEST_PERMISSION_STUBS                                                                  \
  HRESULT get_ID(IUID** ipID) override { return E_NOTIMPL; }                                        \
  HRESULT get_Creator(BSTR* sCreator) override { return E_NOTIMPL; }                                \
  HRESULT get_CreationDate(BSTR* sCreationDate) override { return E_NOTIMPL; }                      \
  HRESULT get_Editor(BSTR* sEditor) override { return E_NOTIMPL; }                                  \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                \
  HRESULT IsEqual(ICDBObject* pCDBObject, VARIANT_BOOL* vblnIsEqual) override { return E_NOTIMPL; } \
  HRESULT get_User(ICKBUser** ipUser) override { return E_NOTIMPL; }                                \
  HRESULT get_Permission(pcatPermissionLevel* ePermission) override { return E_NOTIMPL; }           \
  HRESULT put_Permission(pcatPermissionLevel ePermission) override { return E_NOTIMPL; }            \
  /* end */

#define DRAV_TEST_LIBRARY_USER_STUBS                                                                \
  HRESULT get_ID(IUID** ipID) override { return E_NOTIMPL; }                                        \
  HRESULT get_Creator(BSTR* sCreator) override { return E_NOTIMPL; }                                \
  HRESULT get_CreationDate(BSTR* sCreationDate) override { return E_NOTIMPL; }                      \
  HRESULT get_Editor(BSTR* sEditor) override { return E_NOTIMPL; }                                  \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                \
  HRESULT IsEqual(ICDBObject* pCDBObject, VARIANT_BOOL* vblnIsEqual) override { return E_NOTIMPL; } \
  HRESULT get_Name(BSTR* sName) override { return E_NOTIMPL; }                                      \
  HRESULT get_Alias(BSTR* sAlias) override { return E_NOTIMPL; }                                    \
  HRESULT put_Alias(BSTR sAlias) override { return E_NOTIMPL; }                                     \
  HRESULT get_Description(BSTR* sDescription) override { return E_NOTIMPL; }                        \
  HRESULT put_Description(BSTR sDescription) override { return E_NOTIMPL; }                         \
  HRESULT get_UserName(BSTR* sUserName) override { return E_NOTIMPL; }                              \
  HRESULT put_UserName(BSTR sUserName) override { return E_NOTIMPL; }                               \
  HRESULT get_LastName(BSTR* sLastName) override { return E_NOTIMPL; }                              \
  HRESULT put_LastName(BSTR sLastName) override { return E_NOTIMPL; }                               \
  HRESULT get_FirstName(BSTR* sFirstName) override { return E_NOTIMPL; }                            \
  HRESULT put_FirstName(BSTR sFirstName) override { return E_NOTIMPL; }                             \
  /* end */

// The members of a catalog identity and of an instance beyond the path
// (get_Path) and the identity (get_PCatID) that TestPathID and TestInstance
// answer.
#define DRAV_TEST_PCAT_ID_STUBS                                                          \
  HRESULT get_SolutionID(IUID** ipSolutionID) override { return E_NOTIMPL; }             \
  HRESULT get_ClassID(IUID** ipClassID) override { return E_NOTIMPL; }                   \
  HRESULT get_SeriesID(IUID** ipSeriesID) override { return E_NOTIMPL; }                 \
  HRESULT get_ProductID(IUID** ipProductID) override { return E_NOTIMPL; }               \
  HRESULT get_InstanceID(IUID** ipInstanceID) override { return E_NOTIMPL; }             \
  HRESULT get_AOIID(IUID** ipAOIID) override { return E_NOTIMPL; }                       \
  HRESULT get_SolutionName(BSTR* sSolutionName) override { return E_NOTIMPL; }           \
  HRESULT get_ClassName(BSTR* sClassName) override { return E_NOTIMPL; }                 \
  HRESULT get_SeriesName(BSTR* sSeriesName) override { return E_NOTIMPL; }               \
  HRESULT get_ProductName(BSTR* sProductName) override { return E_NOTIMPL; }             \
  HRESULT get_InstanceName(BSTR* sInstanceName) override { return E_NOTIMPL; }           \
  HRESULT get_AOIName(BSTR* sAOIName) override { return E_NOTIMPL; }                     \
  HRESULT get_EntryLevel(pcatEntryLevel* ePCatEntryLevel) override { return E_NOTIMPL; } \
  /* end */

#define DRAV_TEST_INSTANCE_STUBS                                                                                     \
  HRESULT get_ID(IUID** ipID) override { return E_NOTIMPL; }                                                         \
  HRESULT get_Creator(BSTR* sCreator) override { return E_NOTIMPL; }                                                 \
  HRESULT get_CreationDate(BSTR* sCreationDate) override { return E_NOTIMPL; }                                       \
  HRESULT get_Editor(BSTR* sEditor) override { return E_NOTIMPL; }                                                   \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                                 \
  HRESULT IsEqual(ICDBObject* pCDBObject, VARIANT_BOOL* vblnIsEqual) override { return E_NOTIMPL; }                  \
  HRESULT get_Name(BSTR* sName) override { return E_NOTIMPL; }                                                       \
  HRESULT get_Alias(BSTR* sAlias) override { return E_NOTIMPL; }                                                     \
  HRESULT put_Alias(BSTR sAlias) override { return E_NOTIMPL; }                                                      \
  HRESULT get_Description(BSTR* sDescription) override { return E_NOTIMPL; }                                         \
  HRESULT put_Description(BSTR sDescription) override { return E_NOTIMPL; }                                          \
  HRESULT get_ParentEntry(IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }                                   \
  HRESULT get_Visible(VARIANT_BOOL* bVisible) override { return E_NOTIMPL; }                                         \
  HRESULT put_Visible(VARIANT_BOOL bVisible) override { return E_NOTIMPL; }                                          \
  HRESULT get_RelatedFiles(ICKBFileCollection** ipCKBFileCollection) override { return E_NOTIMPL; }                  \
  HRESULT IsVisibleForUser(ICKBUser* pCKBUser, IPCatPermissionManager* pPermissionManager, VARIANT_BOOL* bIsVisible) \
      override {                                                                                                     \
    return E_NOTIMPL;                                                                                                \
  }                                                                                                                  \
  HRESULT CompareTo(IPCatEntry* pPCatEntry, pcatEntryCompare* ePCatEntryCompare) override { return E_NOTIMPL; }      \
  HRESULT get_ParentProduct(IPCatProduct** ipPCatProduct) override { return E_NOTIMPL; }                             \
  HRESULT get_InstanceType(IPCatEntryType** ipPCatEntryType) override { return E_NOTIMPL; }                          \
  HRESULT putref_InstanceType(IPCatEntryType* pPCatEntryType) override { return E_NOTIMPL; }                         \
  HRESULT get_Rotation(DOUBLE* dRotation) override { return E_NOTIMPL; }                                             \
  HRESULT put_Rotation(DOUBLE dRotation) override { return E_NOTIMPL; }                                              \
  HRESULT get_SpatialReference(ICKBSpatialRef** ipCKBSpatialRef) override { return E_NOTIMPL; }                      \
  HRESULT putref_SpatialReference(ICKBSpatialRef* pCKBSpatialRef) override { return E_NOTIMPL; }                     \
  HRESULT get_Database(ICKBDatabase** ipDatabase) override { return E_NOTIMPL; }                                     \
  HRESULT putref_Database(ICKBDatabase* pDatabase) override { return E_NOTIMPL; }                                    \
  HRESULT CopyInstance(BSTR sNewName, IPCatInstance** ipPCatInstance) override { return E_NOTIMPL; }                 \
  HRESULT get_RelatedAOIs(IPCatAOICollection** ipPCatAOICollection) override { return E_NOTIMPL; }                   \
  HRESULT GetAOIById(IUID* pUID, IPCatAOI** ipPCatAOI) override { return E_NOTIMPL; }                                \
  HRESULT GetAOIByName(BSTR sName, IPCatAOI** ipPCatAOI) override { return E_NOTIMPL; }                              \
  HRESULT CreateAOI(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, VARIANT_BOOL bVerified,                    \
                    VARIANT_BOOL bUseData, IGeometry* pGeometry, DOUBLE dMapScale, DOUBLE dReferenceScale,           \
                    DOUBLE dCompilationScale, IPCatAOI** ipPCatAOI) override {                                       \
    return E_NOTIMPL;                                                                                                \
  }                                                                                                                  \
  HRESULT DeleteAOI(VARIANT_BOOL bDeleteDescendants, IPCatAOI* pPCatAOI, ITrackCancel* pTrackCancel) override {      \
    return E_NOTIMPL;                                                                                                \
  }                                                                                                                  \
  /* end */
