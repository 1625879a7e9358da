// E_NOTIMPL stand-ins for the members of the doubles of classes_doubles.h
// that the class tests do not use (one macro per double).
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>

#define DRAV_CLASS_TEST_FILE_STUBS                                                                                     \
  HRESULT get_Creator(BSTR* sCreator) override { return E_NOTIMPL; }                                                   \
  HRESULT get_CreationDate(BSTR* sCreationDate) override { return E_NOTIMPL; }                                         \
  HRESULT get_Editor(BSTR* sEditor) override { return E_NOTIMPL; }                                                     \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                                   \
  HRESULT get_Alias(BSTR* sAlias) override { return E_NOTIMPL; }                                                       \
  HRESULT put_Alias(BSTR sAlias) override { return E_NOTIMPL; }                                                        \
  HRESULT get_Description(BSTR* sDescription) override { return E_NOTIMPL; }                                           \
  HRESULT put_Description(BSTR sDescription) override { return E_NOTIMPL; }                                            \
  HRESULT get_DisplayName(BSTR* sDisplayName) override { return E_NOTIMPL; }                                           \
  HRESULT put_Name(BSTR sName) override { return E_NOTIMPL; }                                                          \
  HRESULT get_FileType(BSTR* sFileType) override { return E_NOTIMPL; }                                                 \
  HRESULT put_FileType(BSTR sFileType) override { return E_NOTIMPL; }                                                  \
  HRESULT get_Status(ckbFileStatus* eStatus) override { return E_NOTIMPL; }                                            \
  HRESULT put_Status(ckbFileStatus eStatus) override { return E_NOTIMPL; }                                             \
  HRESULT get_CheckoutLocation(BSTR* sCheckoutLocation) override { return E_NOTIMPL; }                                 \
  HRESULT put_CheckoutLocation(BSTR sCheckoutLocation) override { return E_NOTIMPL; }                                  \
  HRESULT get_Workstation(BSTR* sWorkstation) override { return E_NOTIMPL; }                                           \
  HRESULT put_Workstation(BSTR sWorkstation) override { return E_NOTIMPL; }                                            \
  HRESULT get_FileLocation(BSTR* sFileLocation) override { return E_NOTIMPL; }                                         \
  HRESULT get_RelatedVersions(ICKBFileVersionCollection** ipCKBFileVersionCollection) override { return E_NOTIMPL; }   \
  HRESULT get_CurrentVersion(ICKBFileVersion** ipCKBFileVersion) override { return E_NOTIMPL; }                        \
  HRESULT GetLatest(BSTR sLocation, ITrackCancel* pTrackCancel, VARIANT_BOOL* bSucceed) override { return E_NOTIMPL; } \
  HRESULT CheckInAsVersion(tagCDBVersionData tVersion, BSTR sComment, ITrackCancel* pTrackCancel,                      \
                           VARIANT_BOOL* bSucceed) override {                                                          \
    return E_NOTIMPL;                                                                                                  \
  }                                                                                                                    \
  HRESULT CreateVersion(tagCDBVersionData tVersion, BSTR sLocation, BSTR sComment, ITrackCancel* pTrackCancel,         \
                        ICKBFileVersion** ipCKBFileVersion) override {                                                 \
    return E_NOTIMPL;                                                                                                  \
  }                                                                                                                    \
  HRESULT DeleteVersion(ICKBFileVersion* ipCKBFileVersion) override { return E_NOTIMPL; }                              \
  HRESULT GetVersion(tagCDBVersionData tVersion, ICKBFileVersion** ipCKBFileVersion) override { return E_NOTIMPL; }    \
  /* end */

#define DRAV_CLASS_TEST_FILE_MANAGER_STUBS                                                    \
  HRESULT get_ID(BSTR* sID) override { return E_NOTIMPL; }                                    \
  HRESULT Cancel() override { return E_NOTIMPL; }                                             \
  HRESULT Initialize(IProductEnvironment* pProductEnvironment) override { return E_NOTIMPL; } \
  HRESULT Shutdown() override { return E_NOTIMPL; }                                           \
  HRESULT Refresh(VARIANT_BOOL bRecycle) override { return E_NOTIMPL; }                       \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                          \
  HRESULT get_IsEditable(VARIANT_BOOL* bIsEditable) override { return E_NOTIMPL; }            \
  HRESULT Clear() override { return E_NOTIMPL; }                                              \
  HRESULT GetAll(ICKBFileCollection** ipCKBFileCollection) override { return E_NOTIMPL; }     \
  /* end */

#define DRAV_CLASS_TEST_SPATIAL_REF_STUBS                                                           \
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
  HRESULT put_SpatialReference(ISpatialReference* ipSF) override { return E_NOTIMPL; }              \
  /* end */

#define DRAV_CLASS_TEST_CATALOG_STUBS                                                                               \
  HRESULT get_ID(BSTR* sID) override { return E_NOTIMPL; }                                                          \
  HRESULT Store() override { return E_NOTIMPL; }                                                                    \
  HRESULT Cancel() override { return E_NOTIMPL; }                                                                   \
  HRESULT Initialize(IProductEnvironment* pProductEnvironment) override { return E_NOTIMPL; }                       \
  HRESULT Shutdown() override { return E_NOTIMPL; }                                                                 \
  HRESULT Refresh(VARIANT_BOOL bRecycle) override { return E_NOTIMPL; }                                             \
  HRESULT FindComponentByCLSID(BSTR sComponentCLSID, IComponent** ipComponent) override { return E_NOTIMPL; }       \
  HRESULT FindComponentByName(BSTR sComponentName, IComponent** ipComponent) override { return E_NOTIMPL; }         \
  HRESULT get_Managers(IProductManagerCollection** ppProductManagerCollection) override { return E_NOTIMPL; }       \
  HRESULT get_PCatRelationshipManager(IPCatRelationshipManager** ppPCatRelationshipManager) override {              \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT get_PCatEntryTypeManager(IPCatEntryTypeManager** ppPCatEntryTypeManager) override { return E_NOTIMPL; }   \
  HRESULT get_MTMaskingRuleManager(IMTMaskingRuleManager** ppMTMaskingRuleManager) override { return E_NOTIMPL; }   \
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
  HRESULT GetPCatEntryByPath(BSTR sPath, IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }                   \
  HRESULT GetPCatEntryById(IUID* pUID, IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; }                     \
  HRESULT get_Solutions(IPCatSolutionCollection** ipPCatSolutionCollection) override { return E_NOTIMPL; }          \
  HRESULT GetSolutionById(IUID* pUID, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }                \
  HRESULT GetSolutionByName(BSTR sName, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }              \
  HRESULT CreateSolution(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, ICKBSpatialRef* pCKBAOISpatialRef,   \
                         IPCatSolution** ipPCatSolution) override {                                                 \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT DeleteSolution(VARIANT_BOOL bDeleteDescendants, IPCatSolution* pPCatSolution, ITrackCancel* pTrackCancel) \
      override {                                                                                                    \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT Validate() override { return E_NOTIMPL; }                                                                 \
  HRESULT ParsePath(BSTR sPath, pcatEntryLevel* ePCatEntryLevel, BSTR* sSolutionName, BSTR* sClassName,             \
                    BSTR* sSeriesName, BSTR* sProductName, BSTR* sInstanceName, BSTR* sAOIName) override {          \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT FixName(pcatEntryLevel ePCatLevel, BSTR* sName) override { return E_NOTIMPL; }                            \
  /* end */

#define DRAV_CLASS_TEST_SOLUTION_STUBS                                                                                \
  HRESULT put_AOISpatialRef(ICKBSpatialRef* pCKBSpatialRef) override { return E_NOTIMPL; }                            \
  HRESULT put_UsesNetworkStorage(VARIANT_BOOL bUsesNetworkStorage) override { return E_NOTIMPL; }                     \
  HRESULT put_FileStoragePath(BSTR sFileStoragePath) override { return E_NOTIMPL; }                                   \
  HRESULT CopySolution(BSTR sNewName, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }                  \
  HRESULT get_RelatedClasses(IPCatClassCollection** ipPCatClassCollection) override { return E_NOTIMPL; }             \
  HRESULT GetClassById(IUID* pUID, IPCatClass** ipPCatClass) override { return E_NOTIMPL; }                           \
  HRESULT GetClassByName(BSTR sName, IPCatClass** ipPCatClass) override { return E_NOTIMPL; }                         \
  HRESULT CreateClass(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, VARIANT_BOOL bUseGeographicExtent,        \
                      ICKBFile* pCKBProductXML, ICKBFile* pTemplateMxd, IPCatClass** ipPCatClass) override {          \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT DeleteClass(VARIANT_BOOL bDeleteDescendants, IPCatClass* pPCatClass, ITrackCancel* pTrackCancel) override { \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  /* end */

#define DRAV_CLASS_TEST_SOLUTION_MANAGER_STUBS                                                                      \
  HRESULT GetSolutionByName(BSTR sName, IPCatSolution** ipPCatSolution) override { return E_NOTIMPL; }              \
  HRESULT GetAll(IPCatSolutionCollection** ipPCatSolutionCollection) override { return E_NOTIMPL; }                 \
  HRESULT CreateSolution(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, ICKBSpatialRef* pCKBAOISpatialRef,   \
                         IPCatSolution** ipPCatSolution) override {                                                 \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  HRESULT DeleteSolution(VARIANT_BOOL bDeleteDescendants, IPCatSolution* pPCatSolution, ITrackCancel* pTrackCancel) \
      override {                                                                                                    \
    return E_NOTIMPL;                                                                                               \
  }                                                                                                                 \
  /* end */

#define DRAV_CLASS_TEST_SERIES_MANAGER_STUBS                                                                          \
  HRESULT get_ID(BSTR* sID) override { return E_NOTIMPL; }                                                            \
  HRESULT Store() override { return E_NOTIMPL; }                                                                      \
  HRESULT Cancel() override { return E_NOTIMPL; }                                                                     \
  HRESULT Initialize(IProductEnvironment* pProductEnvironment) override { return E_NOTIMPL; }                         \
  HRESULT Shutdown() override { return E_NOTIMPL; }                                                                   \
  HRESULT Refresh(VARIANT_BOOL bRecycle) override { return E_NOTIMPL; }                                               \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                                  \
  HRESULT get_IsEditable(VARIANT_BOOL* bIsEditable) override { return E_NOTIMPL; }                                    \
  HRESULT Clear() override { return E_NOTIMPL; }                                                                      \
  HRESULT GetSeriesById(IUID* pUID, IPCatSeries** ipPCatSeries) override { return E_NOTIMPL; }                        \
  HRESULT GetSeriesByName(BSTR sName, IPCatClass* pParentClass, IPCatSeries** ipPCatSeries) override {                \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT GetAll(IPCatSeriesCollection** ipPCatSeriesCollection) override { return E_NOTIMPL; }                       \
  HRESULT CreateSeries(BSTR sName, BSTR sDescription, VARIANT_BOOL bVisible, IPCatClass* pPCatClass,                  \
                       IPCatEntryType* pPCatEntryType, ICKBFile* pTemplateMxd, IPCatSeries** ipPCatSeries) override { \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  /* end */

#define DRAV_CLASS_TEST_SERIES_COLLECTION_STUBS                                       \
  HRESULT Entry(LONG lIndex, IPCatEntry** ipPCatEntry) override { return E_NOTIMPL; } \
  /* end */

#define DRAV_CLASS_TEST_CLASS_VERSION_STUBS                                                                           \
  HRESULT get_Creator(BSTR* sCreator) override { return E_NOTIMPL; }                                                  \
  HRESULT get_CreationDate(BSTR* sCreationDate) override { return E_NOTIMPL; }                                        \
  HRESULT get_Editor(BSTR* sEditor) override { return E_NOTIMPL; }                                                    \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                                  \
  HRESULT get_Version(tagCDBVersionData* tCDBVersionData) override { return E_NOTIMPL; }                              \
  HRESULT put_Version(tagCDBVersionData newVal) override { return E_NOTIMPL; }                                        \
  HRESULT get_VersionDate(BSTR* sVersionDate) override { return E_NOTIMPL; }                                          \
  HRESULT put_VersionDate(BSTR newVal) override { return E_NOTIMPL; }                                                 \
  HRESULT get_Comment(BSTR* sComment) override { return E_NOTIMPL; }                                                  \
  HRESULT put_Comment(BSTR newVal) override { return E_NOTIMPL; }                                                     \
  HRESULT CompareToVersion(ICDBVersion* pCDBVersion, cdbVOCompare* eCDBVOCompare) override { return E_NOTIMPL; }      \
  HRESULT GetVersionString(BSTR* sVersion) override { return E_NOTIMPL; }                                             \
  HRESULT get_Class(IPCatClass** ipPCatClass) override { return E_NOTIMPL; }                                          \
  HRESULT put_Class(IPCatClass* pPCatClass) override { return E_NOTIMPL; }                                            \
  HRESULT CompareTo(IPCatClassVersion* pPCatClassVersion, cdbVOCompare* eCDBVOCompare) override { return E_NOTIMPL; } \
  HRESULT get_RelatedEntryTypes(IPCatEntryTypeCollection** ipPCatEntryTypeCollection) override { return E_NOTIMPL; }  \
  HRESULT GetEntryTypeById(IUID* pUID, IPCatEntryType** ipPCatEntryType) override { return E_NOTIMPL; }               \
  HRESULT GetEntryTypesByLevel(pcatEntryLevel ePCatEntryLevel, IPCatEntryTypeCollection** ipPCatEntryTypeCollection)  \
      override {                                                                                                      \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT CreateEntryType(BSTR sName, BSTR sDescription, pcatEntryLevel ePCatEntryLevel,                              \
                          IPCatEntryType** ipPCatEntryType) override {                                                \
    return E_NOTIMPL;                                                                                                 \
  }                                                                                                                   \
  HRESULT DeleteEntryType(IPCatEntryType* pPCatEntryType) override { return E_NOTIMPL; }                              \
  /* end */

#define DRAV_CLASS_TEST_CLASS_VERSION_MANAGER_STUBS                                                         \
  HRESULT get_ID(BSTR* sID) override { return E_NOTIMPL; }                                                  \
  HRESULT Cancel() override { return E_NOTIMPL; }                                                           \
  HRESULT Initialize(IProductEnvironment* pProductEnvironment) override { return E_NOTIMPL; }               \
  HRESULT Shutdown() override { return E_NOTIMPL; }                                                         \
  HRESULT Refresh(VARIANT_BOOL bRecycle) override { return E_NOTIMPL; }                                     \
  HRESULT get_LastMod(BSTR* sLastMod) override { return E_NOTIMPL; }                                        \
  HRESULT get_IsEditable(VARIANT_BOOL* bIsEditable) override { return E_NOTIMPL; }                          \
  HRESULT Clear() override { return E_NOTIMPL; }                                                            \
  HRESULT GetAll(IPCatClassVersionCollection** ipPCatClassVersionCollection) override { return E_NOTIMPL; } \
  HRESULT CreateClassVersion(tagCDBVersionData oCDBVersionData, BSTR sVersionDate, BSTR sComment,           \
                             IPCatClass* pPCatClass, IPCatClassVersion** ipPCatClassVersion) override {     \
    return E_NOTIMPL;                                                                                       \
  }                                                                                                         \
  /* end */

#define DRAV_CLASS_TEST_CLASS_VERSION_COLLECTION_STUBS /* end */

#define DRAV_CLASS_TEST_STREAMS_STUBS                                                                                  \
  HRESULT get_ID(BSTR* sID) override { return E_NOTIMPL; }                                                             \
  HRESULT Store() override { return E_NOTIMPL; }                                                                       \
  HRESULT Cancel() override { return E_NOTIMPL; }                                                                      \
  HRESULT Initialize(IProductEnvironment* pProductEnvironment) override { return E_NOTIMPL; }                          \
  HRESULT Shutdown() override { return E_NOTIMPL; }                                                                    \
  HRESULT Refresh(VARIANT_BOOL bRecycle) override { return E_NOTIMPL; }                                                \
  HRESULT GetSQLStatements(IPCatClassVersion* ipClassVersion, IPCatEntry* ipEntry,                                     \
                           IPNSQLStatementCollection** ipWhereClauses) override {                                      \
    return E_NOTIMPL;                                                                                                  \
  }                                                                                                                    \
  HRESULT GetSQLStatement(IPCatClassVersionDatasetRelationship* ipCVDR, IPCatEntry* ipEntry,                           \
                          IPNSQLStatement** ipWhereClause) override {                                                  \
    return E_NOTIMPL;                                                                                                  \
  }                                                                                                                    \
  HRESULT GetSQLStatementEx(ICKBModelVersion* pCKBModelVersion, IPCatClassVersion* pPCatClassVersion,                  \
                            IDataset* pDataset, IPCatEntry* pEntry, IDRAVSQLStatement** ipDRAVSQLStatement) override { \
    return E_NOTIMPL;                                                                                                  \
  }                                                                                                                    \
  HRESULT SynchronizeWhereClauses(IPCatClassVersion* ipClassVersion) override { return E_NOTIMPL; }                    \
  HRESULT CheckForKesmontErrors(BSTR* sErrorMessage, VARIANT_BOOL* bIsError) override { return E_NOTIMPL; }            \
  /* end */
