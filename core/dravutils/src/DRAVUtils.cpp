// The DRAVUtils class: the utility facade IDRAVUtils as a creatable COM
// object. Every operation that is built forwards to the static operation of
// CDRAVUtils of the same name, which sets the error information (source the
// class's ProgID, interface IDRAVUtils).
#include "drav/core/DRAVUtils.h"

#include <orvane/com/object.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

namespace drav::core {
namespace {

class CDRAVUtilsObject final
    : public orvane::com::ComObject<CDRAVUtilsObject, IDRAVUtils, orvane::com::SupportErrorInfo<IDRAVUtils>> {
 public:
  HRESULT Path_CreatePolyline(IPath* ipPath, IPolyline** ipPolyline) override { return CDRAVUtils::Path_CreatePolyline(ipPath, ipPolyline); }
  HRESULT CopyErrors(IErrorInformation* ipDestination, IErrorInformation* ipSource) override { return CDRAVUtils::CopyErrors(ipDestination, ipSource); }
  HRESULT File_IsReadOnly(BSTR bsFilePath, VARIANT_BOOL* bIsReadOnly) override { return CDRAVUtils::File_IsReadOnly(bsFilePath, bIsReadOnly); }
  HRESULT Registry_CreateComponentCategory(BSTR strCategoryGUID, BSTR strCategoryName) override { return CDRAVUtils::Registry_CreateComponentCategory(strCategoryGUID, strCategoryName); }
  HRESULT Registry_DestroyComponentCategory(BSTR strCategoryGUID) override { return CDRAVUtils::Registry_DestroyComponentCategory(strCategoryGUID); }
  HRESULT Registry_RegisterCLSIDInComponentCategory(BSTR strCoClassGUID, BSTR strComponentCategoryGUID) override { return CDRAVUtils::Registry_RegisterCLSIDInComponentCategory(strCoClassGUID, strComponentCategoryGUID); }
  HRESULT Registry_UnRegisterCLSIDInComponentCategory(BSTR strCoClassGUID, BSTR strComponentCategoryGUID) override { return CDRAVUtils::Registry_UnRegisterCLSIDInComponentCategory(strCoClassGUID, strComponentCategoryGUID); }
  HRESULT CreateTempDir(BSTR* strNewTempDir) override { return CDRAVUtils::CreateTempDir(strNewTempDir); }
  HRESULT RemoveTempDir(BSTR strDestroyDir) override { return CDRAVUtils::RemoveTempDir(strDestroyDir); }
  HRESULT Registry_GetDRAVInstallPath(BSTR* strInstallPath) override { return CDRAVUtils::Registry_GetDRAVInstallPath(strInstallPath); }
  HRESULT Registry_GetOrvaneInstallPath(BSTR* strInstallPath) override { return CDRAVUtils::Registry_GetOrvaneInstallPath(strInstallPath); }
  HRESULT Registry_GetKelmar8InstallPath(BSTR* strInstallPath) override { return CDRAVUtils::Registry_GetKelmar8InstallPath(strInstallPath); }
  HRESULT BSTR_SaveToMemoryBlobStream(BSTR bstrString, IMemoryBlobStream** ipMemBlobStream) override { return CDRAVUtils::BSTR_SaveToMemoryBlobStream(bstrString, ipMemBlobStream); }
  HRESULT BSTR_LoadFromMemoryBlobStream(IMemoryBlobStream* ipMemBlobStream, BSTR* pbstrString) override { return CDRAVUtils::BSTR_LoadFromMemoryBlobStream(ipMemBlobStream, pbstrString); }
  HRESULT IXMLSerialize_ToMemoryBlobStream(IXMLSerialize* ipXMLSerialize, IMemoryBlobStream** ipMemBlobStream) override { return CDRAVUtils::IXMLSerialize_ToMemoryBlobStream(ipXMLSerialize, ipMemBlobStream); }
  HRESULT IXMLSerialize_FromMemoryBlobStream(IMemoryBlobStream* ipMemBlobStream, IXMLSerialize** ipXMLSerialize) override { return CDRAVUtils::IXMLSerialize_FromMemoryBlobStream(ipMemBlobStream, ipXMLSerialize); }
  HRESULT ObjectStream_LoadObject(IObjectStream* pObjStream, IUnknown** pObject) override { return CDRAVUtils::ObjectStream_LoadObject(pObjStream, pObject); }
  HRESULT ObjectStream_ResetAndLoadObject(IObjectStream* pObjectStream, IUnknown** pObject) override { return CDRAVUtils::ObjectStream_ResetAndLoadObject(pObjectStream, pObject); }
  HRESULT CreateObjectFromCLSIDString(BSTR bstrCLSID, IUnknown** ppObject) override { return CDRAVUtils::CreateObjectFromCLSIDString(bstrCLSID, ppObject); }
  HRESULT ExtensionManager_IsExtensionEnabled(IExtensionManager* ipExtensionManager, BSTR bstrExtension, VARIANT_BOOL* pbEnabled) override { return CDRAVUtils::ExtensionManager_IsExtensionEnabled(ipExtensionManager, bstrExtension, pbEnabled); }
  HRESULT System_GetTime(BSTR* bsSystemTime) override { return CDRAVUtils::System_GetTime(bsSystemTime); }
  HRESULT Workspace_GetGeodatabaseTime(IWorkspace* pWorkspace, BSTR* pbstrGeodatabaseTime) override { return CDRAVUtils::Workspace_GetGeodatabaseTime(pWorkspace, pbstrGeodatabaseTime); }
  HRESULT Workspace_GetTime(IWorkspace* pWorkspzace, BSTR* bsTime) override { return CDRAVUtils::Workspace_GetTime(pWorkspzace, bsTime); }
  HRESULT System_GetUser(BSTR* bsSysUser) override { return CDRAVUtils::System_GetUser(bsSysUser); }
  HRESULT System_GetComputer(BSTR* bsCompuerName) override { return CDRAVUtils::System_GetComputer(bsCompuerName); }
  HRESULT System_GetEnvironmentVariable(BSTR strVarName, BSTR* strVar) override { return CDRAVUtils::System_GetEnvironmentVariable(strVarName, strVar); }
  HRESULT System_CreateGUID(VARIANT_BOOL bWithCurlyBrackets, BSTR* bsGUID) override { return CDRAVUtils::System_CreateGUID(bWithCurlyBrackets, bsGUID); }
  HRESULT GetDecimalDate(BSTR sDate, DOUBLE* dpDecimalDate) override { return CDRAVUtils::GetDecimalDate(sDate, dpDecimalDate); }
  HRESULT Workspace_FindQualifiedDatasetName(IWorkspace* pWorkspace, halvexDatasetType eDatasetType, BSTR bstrName, BSTR* pbstrQualifiedName) override { return CDRAVUtils::Workspace_FindQualifiedDatasetName(pWorkspace, eDatasetType, bstrName, pbstrQualifiedName); }
  HRESULT Workspace_OpenTable(IWorkspace* pWorkspace, BSTR bstrTableName, ITable** ppTable) override { return CDRAVUtils::Workspace_OpenTable(pWorkspace, bstrTableName, ppTable); }
  HRESULT Workspace_OpenFeatureClass(IWorkspace* pWorkspace, BSTR bstrFeatureClassName, IFeatureClass** ppFeatureClass) override { return CDRAVUtils::Workspace_OpenFeatureClass(pWorkspace, bstrFeatureClassName, ppFeatureClass); }
  HRESULT Workspace_GetQualifiedName(IWorkspace* pWorkspace, BSTR bstrTable, BSTR bstrOwner, BSTR bstrDatabase, BSTR* pbstrQualifiedName) override { return CDRAVUtils::Workspace_GetQualifiedName(pWorkspace, bstrTable, bstrOwner, bstrDatabase, pbstrQualifiedName); }
  HRESULT Workspace_GetQualifiedNameLessDatabase(IWorkspace* pWorkspace, BSTR bstrTable, BSTR bstrOwner, BSTR* pbstrQualifiedName) override { return CDRAVUtils::Workspace_GetQualifiedNameLessDatabase(pWorkspace, bstrTable, bstrOwner, pbstrQualifiedName); }
  HRESULT Table_GetName(ITable* pTable, BSTR* pbstrName) override { return CDRAVUtils::Table_GetName(pTable, pbstrName); }
  HRESULT Table_GetOwner(ITable* pTable, BSTR* pbstrOwner) override { return CDRAVUtils::Table_GetOwner(pTable, pbstrOwner); }
  HRESULT Table_GetDatabase(ITable* pTable, BSTR* pbstrDatabase) override { return CDRAVUtils::Table_GetDatabase(pTable, pbstrDatabase); }
  HRESULT Table_GetQualifiedName(ITable* pTable, BSTR* pbstrQualifiedName) override { return CDRAVUtils::Table_GetQualifiedName(pTable, pbstrQualifiedName); }
  HRESULT Table_GetModelName(ITable* pTable, BSTR* pbstrModelName) override { return CDRAVUtils::Table_GetModelName(pTable, pbstrModelName); }
  HRESULT DatasetName_GetUnqualifiedName(IDatasetName* pDatasetName, BSTR* pbstrName) override { return CDRAVUtils::DatasetName_GetUnqualifiedName(pDatasetName, pbstrName); }
  HRESULT EnumDatasetNames_GetCount(IEnumDatasetName* pEnumDatasetName, LONG* plCount) override { return CDRAVUtils::EnumDatasetNames_GetCount(pEnumDatasetName, plCount); }
  HRESULT EnumDatasetName_FindDatasetsWithName(IEnumDatasetName* pEnumDatasetName, BSTR bstrName, IEnumDatasetName** ppEnumDatasetName) override { return CDRAVUtils::EnumDatasetName_FindDatasetsWithName(pEnumDatasetName, bstrName, ppEnumDatasetName); }
  HRESULT String_GetPath(BSTR bstrFullPath, BSTR* pbstrPath) override { return CDRAVUtils::String_GetPath(bstrFullPath, pbstrPath); }
  HRESULT String_GetFileNameWithoutExtension(BSTR bstrFullPath, BSTR* pbstrFileName) override { return CDRAVUtils::String_GetFileNameWithoutExtension(bstrFullPath, pbstrFileName); }
  HRESULT String_CombineFileNameAndPath(BSTR bstrFileName, BSTR bstrPath, BSTR* pbstrFilePath) override { return CDRAVUtils::String_CombineFileNameAndPath(bstrFileName, bstrPath, pbstrFilePath); }
  HRESULT String_CalculateRelativePath(BSTR bstrAnchorDirectory, BSTR bstrTargetDirectory, BSTR* pbstrRelativePath) override { return CDRAVUtils::String_CalculateRelativePath(bstrAnchorDirectory, bstrTargetDirectory, pbstrRelativePath); }
  HRESULT String_CalculateLocalPath(BSTR bstrAnchorDirectory, BSTR bstrRelativeDirectory, BSTR* pbstrLocalDirectory) override { return CDRAVUtils::String_CalculateLocalPath(bstrAnchorDirectory, bstrRelativeDirectory, pbstrLocalDirectory); }
  HRESULT String_CleanSQLString(BSTR bstrInputString, BSTR* pbstrCleanedString) override { return CDRAVUtils::String_CleanSQLString(bstrInputString, pbstrCleanedString); }
  HRESULT String_ParseNumberArray(IIntegerSet* ipIntegerSet, BSTR* pbstrString) override { return CDRAVUtils::String_ParseNumberArray(ipIntegerSet, pbstrString); }
  HRESULT String_ParseNumberString(BSTR bstrText, IIntegerSet** pipIntegerSet) override { return CDRAVUtils::String_ParseNumberString(bstrText, pipIntegerSet); }
  HRESULT System_GetTempPath(BSTR* bsTempPath) override { return CDRAVUtils::System_GetTempPath(bsTempPath); }
  HRESULT XMLFile_GetLogFileName(BSTR sSolutionName, BSTR sToolName, BSTR sProduct, BSTR* sPathAndFileName) override { return CDRAVUtils::XMLFile_GetLogFileName(sSolutionName, sToolName, sProduct, sPathAndFileName); }
  HRESULT DoEvents(OLE_HANDLE olehWnd) override { return CDRAVUtils::DoEvents(olehWnd); }
  HRESULT Win32_HardBreak() override { return CDRAVUtils::Win32_HardBreak(); }
  HRESULT Stream_SeekStreamToBeginning(IStream* ipStream) override { return CDRAVUtils::Stream_SeekStreamToBeginning(ipStream); }
  HRESULT Stream_GetStreamSize(IStream* ipStream, LONG* lngStreamSize) override { return CDRAVUtils::Stream_GetStreamSize(ipStream, lngStreamSize); }
  HRESULT Units_ConvertUnits(DOUBLE dblSource, halvexUnits eSource, halvexUnits eTarget, DOUBLE* dblResult) override { return CDRAVUtils::Units_ConvertUnits(dblSource, eSource, eTarget, dblResult); }
  HRESULT IsPageUnit(halvexUnits unit, VARIANT_BOOL* IsPageUnit) override { return CDRAVUtils::IsPageUnit(unit, IsPageUnit); }
  HRESULT Workspace_TableExists(IFeatureWorkspace* pFeatureWorkspace, BSTR sTableName, VARIANT_BOOL* bExists) override { return CDRAVUtils::Workspace_TableExists(pFeatureWorkspace, sTableName, bExists); }
  HRESULT Workspace_FeatureClassExists(IFeatureWorkspace* pFeatureWorkspace, BSTR sClassName, VARIANT_BOOL* bExists) override { return CDRAVUtils::Workspace_FeatureClassExists(pFeatureWorkspace, sClassName, bExists); }
  HRESULT Workspace_RelationshipExists(IFeatureWorkspace* pFWS, BSTR strClassName, VARIANT_BOOL* bExists) override { return CDRAVUtils::Workspace_RelationshipExists(pFWS, strClassName, bExists); }
  HRESULT Workspace_DoesFeatureClassExist(IWorkspace* ipWorkspace, IFeatureClass* ipFeatureClass, VARIANT_BOOL* bIsInWorkspace) override { return CDRAVUtils::Workspace_DoesFeatureClassExist(ipWorkspace, ipFeatureClass, bIsInWorkspace); }
  HRESULT Workspace_IsWorkspaceEqual(IWorkspace* ipWorkspace1, IWorkspace* ipWorkspace2, VARIANT_BOOL* bIsEqual) override { return CDRAVUtils::Workspace_IsWorkspaceEqual(ipWorkspace1, ipWorkspace2, bIsEqual); }
  HRESULT Workspace_GetFeatureClasses(IWorkspace* ipWorkspace, dravFeatureClassContainerType eContainerType, IFeatureClassArray** ipFeatureClassArray) override { return CDRAVUtils::Workspace_GetFeatureClasses(ipWorkspace, eContainerType, ipFeatureClassArray); }
  HRESULT Workspace_GetFeatureDatasetFeatureClasses(IWorkspace* ipWorkspace, IFeatureClassArray** ipFeatureClassArray) override { return CDRAVUtils::Workspace_GetFeatureDatasetFeatureClasses(ipWorkspace, ipFeatureClassArray); }
  HRESULT Workspace_GetStandAloneFeatureClasses(IWorkspace* ipWorkspace, IFeatureClassArray** ipFeatureClassArray) override { return CDRAVUtils::Workspace_GetStandAloneFeatureClasses(ipWorkspace, ipFeatureClassArray); }
  HRESULT Workspace_GetFeatureClassNames(IWorkspace* ipWorkspace, dravFeatureClassContainerType eContainerType, IFeatureClassNameArray** ipFeatureClassNameArray) override { return CDRAVUtils::Workspace_GetFeatureClassNames(ipWorkspace, eContainerType, ipFeatureClassNameArray); }
  HRESULT Workspace_GetFeatureDatasetFeatureClassNames(IWorkspace* ipWorkspace, IFeatureClassNameArray** ipFeatureClassNameArray) override { return CDRAVUtils::Workspace_GetFeatureDatasetFeatureClassNames(ipWorkspace, ipFeatureClassNameArray); }
  HRESULT Workspace_GetStandAloneFeatureClassNames(IWorkspace* ipWorkspace, IFeatureClassNameArray** ipFeatureClassNameArray) override { return CDRAVUtils::Workspace_GetStandAloneFeatureClassNames(ipWorkspace, ipFeatureClassNameArray); }
  HRESULT Table_IsEditable(ITable* ipTable, VARIANT_BOOL* bIsEditable) override { return CDRAVUtils::Table_IsEditable(ipTable, bIsEditable); }
  HRESULT DatasetName_CheckPrivileges(IName* ipName, LONG lPrivilegesChecked, VARIANT_BOOL* bHasPriviliges) override { return CDRAVUtils::DatasetName_CheckPrivileges(ipName, lPrivilegesChecked, bHasPriviliges); }
  HRESULT Workspace_IsEditing(IWorkspace* pWorkspace, VARIANT_BOOL* bRetVal) override { return CDRAVUtils::Workspace_IsEditing(pWorkspace, bRetVal); }
  HRESULT Workspace_IsEditingDefault(IWorkspace* pWorkspace, VARIANT_BOOL* bRetVal) override { return CDRAVUtils::Workspace_IsEditingDefault(pWorkspace, bRetVal); }
  HRESULT Workspace_StopEditingVersioned(IWorkspaceEdit* ipEditWorkspace) override { return CDRAVUtils::Workspace_StopEditingVersioned(ipEditWorkspace); }
  HRESULT Workspace_IsConnectedAsUser(IWorkspace* ipWorkspace, BSTR sUser, VARIANT_BOOL* bIsConnected) override { return CDRAVUtils::Workspace_IsConnectedAsUser(ipWorkspace, sUser, bIsConnected); }
  HRESULT Dataset_HasVersionedTopology(IDataset* ipDataset, VARIANT_BOOL* bHasVersionedTopology) override { return CDRAVUtils::Dataset_HasVersionedTopology(ipDataset, bHasVersionedTopology); }
  HRESULT Workspace_SupportsHighPrecision(IWorkspace* ipWorkspace, VARIANT_BOOL* bSupportsHighPrecision) override { return CDRAVUtils::Workspace_SupportsHighPrecision(ipWorkspace, bSupportsHighPrecision); }
  HRESULT Dataset_IsHighPrecision(IDataset* ipDataset, VARIANT_BOOL* bIsHighPrecision) override { return CDRAVUtils::Dataset_IsHighPrecision(ipDataset, bIsHighPrecision); }
  HRESULT DataServerManager_ConnectToSQLExpressServer(BSTR sWorkstation, IDataServerManager** ipDSM) override { return CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(sWorkstation, ipDSM); }
  HRESULT Row_GetValueBSTR(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, BSTR* pValue) override { return CDRAVUtils::Row_GetValueBSTR(pRow, lFieldIndex, bAllowNull, pValue); }
  HRESULT Row_GetValueDOUBLE(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, DOUBLE* pValue) override { return CDRAVUtils::Row_GetValueDOUBLE(pRow, lFieldIndex, bAllowNull, pValue); }
  HRESULT Row_GetValueLONG(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, LONG* pValue) override { return CDRAVUtils::Row_GetValueLONG(pRow, lFieldIndex, bAllowNull, pValue); }
  HRESULT Row_GetValueSHORT(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, SHORT* pValue) override { return CDRAVUtils::Row_GetValueSHORT(pRow, lFieldIndex, bAllowNull, pValue); }
  HRESULT Row_FindValueVARIANT(IRow* pRow, BSTR bstrFieldName, VARIANT* pValue) override { return CDRAVUtils::Row_FindValueVARIANT(pRow, bstrFieldName, pValue); }
  HRESULT Row_FindValueBSTR(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, BSTR* pValue) override { return CDRAVUtils::Row_FindValueBSTR(pRow, bstrFieldName, bAllowNull, pValue); }
  HRESULT Row_FindValueDOUBLE(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, DOUBLE* pValue) override { return CDRAVUtils::Row_FindValueDOUBLE(pRow, bstrFieldName, bAllowNull, pValue); }
  HRESULT Row_FindValueLONG(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, LONG* pValue) override { return CDRAVUtils::Row_FindValueLONG(pRow, bstrFieldName, bAllowNull, pValue); }
  HRESULT Row_FindValueSHORT(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, SHORT* pValue) override { return CDRAVUtils::Row_FindValueSHORT(pRow, bstrFieldName, bAllowNull, pValue); }
  HRESULT RowBuffer_PutStringValue(BSTR sFieldName, BSTR sValue, IRowBuffer* ipRowBuff) override { return CDRAVUtils::RowBuffer_PutStringValue(sFieldName, sValue, ipRowBuff); }
  HRESULT RowBuffer_PutStringToLongValue(BSTR sFieldName, BSTR sValue, IRowBuffer* ipRowBuff) override { return CDRAVUtils::RowBuffer_PutStringToLongValue(sFieldName, sValue, ipRowBuff); }
  HRESULT RowBuffer_PutLongToStringValue(BSTR sFieldName, LONG lValue, IRowBuffer* ipRowBuff) override { return CDRAVUtils::RowBuffer_PutLongToStringValue(sFieldName, lValue, ipRowBuff); }
  HRESULT RowBuffer_PutLongValue(BSTR sFieldName, LONG lValue, IRowBuffer* ipRowBuff) override { return CDRAVUtils::RowBuffer_PutLongValue(sFieldName, lValue, ipRowBuff); }
  HRESULT Row_CopyAttributes(IRow* ipSourceRow, IRow* ipDestinationRow, VARIANT_BOOL bCopyShape, VARIANT_BOOL bCopyGUIDs) override { return CDRAVUtils::Row_CopyAttributes(ipSourceRow, ipDestinationRow, bCopyShape, bCopyGUIDs); }
  HRESULT Table_IsEqual(ITable* ipTable1, ITable* ipTable2, VARIANT_BOOL* bIsEqual) override { return CDRAVUtils::Table_IsEqual(ipTable1, ipTable2, bIsEqual); }
  HRESULT Row_IsEqual(IRow* ipRow1, IRow* ipRow2, VARIANT_BOOL* bIsEqual) override { return CDRAVUtils::Row_IsEqual(ipRow1, ipRow2, bIsEqual); }
  HRESULT Fields_GetCommonFieldSubset(IFields* ipFieldCollection1, IFields* ipFieldCollection2, IFields** ipCommonFieldCollection) override { return CDRAVUtils::Fields_GetCommonFieldSubset(ipFieldCollection1, ipFieldCollection2, ipCommonFieldCollection); }
  HRESULT Table_IsFieldEditable(ITable* ipTable, BSTR sFieldName, VARIANT_BOOL* bIsEditable) override { return CDRAVUtils::Table_IsFieldEditable(ipTable, sFieldName, bIsEditable); }
  HRESULT Object_PopulateGFIDField(IObject* pObject) override { return CDRAVUtils::Object_PopulateGFIDField(pObject); }
  HRESULT Table_GetIDsByFieldMatch(ITable* ipTable, BSTR bstrField, BSTR bstrMatch, IEnumIDs** ppEnumIDs) override { return CDRAVUtils::Table_GetIDsByFieldMatch(ipTable, bstrField, bstrMatch, ppEnumIDs); }
  HRESULT Feature_SplitMultipart(IFeature* ipFeature, ISelectionSet** ipNewFeatures) override { return CDRAVUtils::Feature_SplitMultipart(ipFeature, ipNewFeatures); }
  HRESULT FeatureClass_SelectOutsideFeatures(IFeatureClass* ipFeatClass, IGeometry* ipShape, BSTR sWhereClause, ISelectionSet** ipFeatures) override { return CDRAVUtils::FeatureClass_SelectOutsideFeatures(ipFeatClass, ipShape, sWhereClause, ipFeatures); }
  HRESULT Polygon_FindSharedFeaturesInSpatialReference(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass, ISpatialReference* ipSpatialReference, IFeatureCursor** ipFeatureCursor) override { return CDRAVUtils::Polygon_FindSharedFeaturesInSpatialReference(ipGeometry, ipFeatureClass, ipSpatialReference, ipFeatureCursor); }
  HRESULT Polyline_FindSharedFeaturesInSpatialReference(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass, ISpatialReference* ipSpatialReference, IFeatureCursor** ipFeatureCursor) override { return CDRAVUtils::Polyline_FindSharedFeaturesInSpatialReference(ipGeometry, ipFeatureClass, ipSpatialReference, ipFeatureCursor); }
  HRESULT Polygon_FindSharedFeatures(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass, IFeatureCursor** ipFeatureCursor) override { return CDRAVUtils::Polygon_FindSharedFeatures(ipGeometry, ipFeatureClass, ipFeatureCursor); }
  HRESULT Polyline_FindSharedFeatures(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass, IFeatureCursor** ipFeatureCursor) override { return CDRAVUtils::Polyline_FindSharedFeatures(ipGeometry, ipFeatureClass, ipFeatureCursor); }
  HRESULT Feature_ValidateShape(IFeature* pFeature, VARIANT_BOOL* bValid) override { return CDRAVUtils::Feature_ValidateShape(pFeature, bValid); }
  HRESULT Feature_ConvertToGraphic(IFeature* pFeature, IElement** pElement) override { return CDRAVUtils::Feature_ConvertToGraphic(pFeature, pElement); }
  HRESULT Table_GetSubtypeFromName(ITable* ipTable, BSTR sSubtypeName, LONG* lSubtype) override { return CDRAVUtils::Table_GetSubtypeFromName(ipTable, sSubtypeName, lSubtype); }
  HRESULT Table_GetNameFromSubtype(ITable* ipTable, LONG lSubtype, BSTR* bstrSubtypeName) override { return CDRAVUtils::Table_GetNameFromSubtype(ipTable, lSubtype, bstrSubtypeName); }
  HRESULT Row_GetSubtypeCode(IRow* ipRow, VARIANT_BOOL* bHasSubtype, LONG* lSubtypeCode) override { return CDRAVUtils::Row_GetSubtypeCode(ipRow, bHasSubtype, lSubtypeCode); }
  HRESULT Query_CreateSubtypeClause(IFeatureClass* ipFeatClass, BSTR strSubtype, VARIANT_BOOL bEquals, BSTR* strClause) override { return CDRAVUtils::Query_CreateSubtypeClause(ipFeatClass, strSubtype, bEquals, strClause); }
  HRESULT Table_GetTableFromTable(ITable* pInputTable, BSTR bstrFindTableName, ITable** pRetrievedTable) override { return CDRAVUtils::Table_GetTableFromTable(pInputTable, bstrFindTableName, pRetrievedTable); }
  HRESULT Row_GetCodedValueDomain(IRow* ipRow, BSTR sFieldName, ICodedValueDomain** ipCodedValueDomain) override { return CDRAVUtils::Row_GetCodedValueDomain(ipRow, sFieldName, ipCodedValueDomain); }
  HRESULT Feature_IsEqual(IFeature* ipFeature1, IFeature* ipFeature2, VARIANT_BOOL* bIsEqual) override { return CDRAVUtils::Feature_IsEqual(ipFeature1, ipFeature2, bIsEqual); }
  HRESULT FeatureClass_IsEqual(IFeatureClass* ipFC1, IFeatureClass* ipFC2, VARIANT_BOOL* bIsEqual) override { return CDRAVUtils::FeatureClass_IsEqual(ipFC1, ipFC2, bIsEqual); }
  HRESULT Feature_IsShapeChanged(IFeature* pFeature, VARIANT_BOOL* bRetVal) override { return CDRAVUtils::Feature_IsShapeChanged(pFeature, bRetVal); }
  HRESULT Feature_HasFieldValueBeenModified(IFeature* pFeature, BSTR sFieldName, VARIANT_BOOL* bRetVal) override { return CDRAVUtils::Feature_HasFieldValueBeenModified(pFeature, sFieldName, bRetVal); }
  HRESULT Feature_IsOriginalGeometryCoincident(IFeature* pFeature1, IFeature* pFeature2, VARIANT_BOOL bCompareMandZ, VARIANT_BOOL* bRetVal) override { return CDRAVUtils::Feature_IsOriginalGeometryCoincident(pFeature1, pFeature2, bCompareMandZ, bRetVal); }
  HRESULT Feature_IsShapeOfType(IFeature* pFeature, halvexGeometryType eGeomType, VARIANT_BOOL* bRetVal) override { return CDRAVUtils::Feature_IsShapeOfType(pFeature, eGeomType, bRetVal); }
  HRESULT FeatureClass_IsZAware(IFeatureClass* ipFeatureClass, VARIANT_BOOL* bIsZAware) override { return CDRAVUtils::FeatureClass_IsZAware(ipFeatureClass, bIsZAware); }
  HRESULT FeatureClass_IsMAware(IFeatureClass* ipFeatureClass, VARIANT_BOOL* bIsMAware) override { return CDRAVUtils::FeatureClass_IsMAware(ipFeatureClass, bIsMAware); }
  HRESULT Feature_GetUnqualifiedFeatureClassName(IFeature* pFeature, BSTR* sFeatureClassName) override { return CDRAVUtils::Feature_GetUnqualifiedFeatureClassName(pFeature, sFeatureClassName); }
  HRESULT FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass* pInputFeatureClass, BSTR bstrFindFeatureClassName, IFeatureClass** pRetrievedFeatureClass) override { return CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(pInputFeatureClass, bstrFindFeatureClassName, pRetrievedFeatureClass); }
  HRESULT EnumFeature_GetSelectionCount(IEnumFeature* ipEnumFeature, LONG* plngCount) override { return CDRAVUtils::EnumFeature_GetSelectionCount(ipEnumFeature, plngCount); }
  HRESULT FeatureClass_AlterAliasName(IFeatureClass* ipFeatureClass, BSTR bstrNewAliasName, VARIANT_BOOL* bSuccess) override { return CDRAVUtils::FeatureClass_AlterAliasName(ipFeatureClass, bstrNewAliasName, bSuccess); }
  HRESULT Envelope_GetCenterPoint(IEnvelope* ipEnvelope, IPoint** ipPoint) override { return CDRAVUtils::Envelope_GetCenterPoint(ipEnvelope, ipPoint); }
  HRESULT Envelope_GetPolygon(IEnvelope* pEnvelope, IPolygon** pPolygon) override { return CDRAVUtils::Envelope_GetPolygon(pEnvelope, pPolygon); }
  HRESULT Geometry_GetCentroid(IGeometry* ipGeometry, IPoint** ipCentroid) override { return CDRAVUtils::Geometry_GetCentroid(ipGeometry, ipCentroid); }
  HRESULT SpatialReference_GetWGS1984(ISpatialReference** ipSpatialReference) override { return CDRAVUtils::SpatialReference_GetWGS1984(ipSpatialReference); }
  HRESULT GPParameter_Create(BSTR bstrName, BSTR bstrDisplayName, halvexGPParameterDirection paramDirection, halvexGPParameterType paramType, IGPDataType* ipGPDataType, VARIANT_BOOL boolEnabled, IGPParameter** ipGPParam) override { return CDRAVUtils::GPParameter_Create(bstrName, bstrDisplayName, paramDirection, paramType, ipGPDataType, boolEnabled, ipGPParam); }
  HRESULT GPValue_GetByName(IArray* ipParamValues, BSTR bstrName, IGPValue** ipGPValue) override { return CDRAVUtils::GPValue_GetByName(ipParamValues, bstrName, ipGPValue); }
  HRESULT GPParameter_GetByName(IArray* ipParamValues, BSTR bstrName, IGPParameter** ipGPParam) override { return CDRAVUtils::GPParameter_GetByName(ipParamValues, bstrName, ipGPParam); }
  HRESULT GetRandomInteger(LONG intMin, LONG intMax, LONG* pintRandomInteger) override { return CDRAVUtils::GetRandomInteger(intMin, intMax, pintRandomInteger); }
  HRESULT GetRandomDouble(DOUBLE dblMin, DOUBLE dblMax, DOUBLE* pdblRandomDouble) override { return CDRAVUtils::GetRandomDouble(dblMin, dblMax, pdblRandomDouble); }
  HRESULT AreDoublesEqualWithinTolerance(DOUBLE dbl0, DOUBLE dbl1, DOUBLE dblTolerance, VARIANT_BOOL* vblnWithinTolerance) override { return CDRAVUtils::AreDoublesEqualWithinTolerance(dbl0, dbl1, dblTolerance, vblnWithinTolerance); }
  HRESULT DegreesToRadians(DOUBLE dDegrees, DOUBLE* dRadians) override { return CDRAVUtils::DegreesToRadians(dDegrees, dRadians); }
  HRESULT RadiansToDegrees(DOUBLE dRadians, DOUBLE* dDegrees) override { return CDRAVUtils::RadiansToDegrees(dRadians, dDegrees); }
  HRESULT GetPI(DOUBLE* dblPi) override { return CDRAVUtils::GetPI(dblPi); }
  HRESULT FixAngle(DOUBLE dblAngle, VARIANT_BOOL isDegrees, DOUBLE* dblFixedAngle) override { return CDRAVUtils::FixAngle(dblAngle, isDegrees, dblFixedAngle); }
  HRESULT GeographicToArithmetic(DOUBLE dblGeographic, VARIANT_BOOL isDegrees, DOUBLE* dblArithmetic) override { return CDRAVUtils::GeographicToArithmetic(dblGeographic, isDegrees, dblArithmetic); }
  HRESULT ArithmeticToGeographic(DOUBLE dblArithmetic, VARIANT_BOOL vblnIsDegrees, DOUBLE* dblGeographic) override { return CDRAVUtils::ArithmeticToGeographic(dblArithmetic, vblnIsDegrees, dblGeographic); }
  HRESULT Color_BuildRGB(LONG lRed, LONG lGreen, LONG lBlue, IRgbColor** pRGBColor) override { return CDRAVUtils::Color_BuildRGB(lRed, lGreen, lBlue, pRGBColor); }
  HRESULT Color_BuildCMYK(LONG lCyan, LONG lMagenta, LONG lYellow, LONG lBlack, ICmykColor** pCMYKColor) override { return CDRAVUtils::Color_BuildCMYK(lCyan, lMagenta, lYellow, lBlack, pCMYKColor); }
  HRESULT Color_BuildNullColor(IColor** pColor) override { return CDRAVUtils::Color_BuildNullColor(pColor); }
  HRESULT Color_CreateRandomRGBColor(IColor** pipColor) override { return CDRAVUtils::Color_CreateRandomRGBColor(pipColor); }
  HRESULT Color_CreateRandomCMYKColor(IColor** pipColor) override { return CDRAVUtils::Color_CreateRandomCMYKColor(pipColor); }
  HRESULT Symbol_BuildLineSymbol(DOUBLE dWidth, halvexSimpleLineStyle eStyle, LONG lRed, LONG lGreen, LONG lBlue, ISimpleLineSymbol** pLineSymbol) override { return CDRAVUtils::Symbol_BuildLineSymbol(dWidth, eStyle, lRed, lGreen, lBlue, pLineSymbol); }
  HRESULT Symbol_BuildFillSymbol(ILineSymbol* pOutlineSymbol, halvexSimpleFillStyle eStyle, LONG lRed, LONG lGreen, LONG lBlue, ISimpleFillSymbol** pFillSymbol) override { return CDRAVUtils::Symbol_BuildFillSymbol(pOutlineSymbol, eStyle, lRed, lGreen, lBlue, pFillSymbol); }
  HRESULT Symbol_BuildMarkerSymbol(DOUBLE dSize, halvexSimpleMarkerStyle eStyle, LONG lRed, LONG lGreen, LONG lBlue, ISimpleMarkerSymbol** pMarkerSymbol) override { return CDRAVUtils::Symbol_BuildMarkerSymbol(dSize, eStyle, lRed, lGreen, lBlue, pMarkerSymbol); }
  HRESULT Symbol_GetSymbolFromSymbolType(halvexSymbolType eSymbolType, ISymbol** pSymbol) override { return CDRAVUtils::Symbol_GetSymbolFromSymbolType(eSymbolType, pSymbol); }
  HRESULT Symbol_GetBitmap(ISymbol* pSymbol, LONG lngHeight, LONG lngWidth, LONG* lngHBitmap) override { return CDRAVUtils::Symbol_GetBitmap(pSymbol, lngHeight, lngWidth, lngHBitmap); }
  HRESULT Transformation_Generate(DOUBLE dblDPI, INT intWidth, INT intHeight, ITransformation** pipTransformation) override { return CDRAVUtils::Transformation_Generate(dblDPI, intWidth, intHeight, pipTransformation); }
  HRESULT Display_Center(IDisplay* ipDisplay, IPoint* ipPoint) override { return CDRAVUtils::Display_Center(ipDisplay, ipPoint); }
  HRESULT Display_ZoomToGeometry(IDisplay* ipDisplay, IGeometry* ipGeometry) override { return CDRAVUtils::Display_ZoomToGeometry(ipDisplay, ipGeometry); }
  HRESULT Display_FlashGeometry(IDisplay* ipDisplay, IGeometry* ipGeometry, ISymbol* ipSymbol) override { return CDRAVUtils::Display_FlashGeometry(ipDisplay, ipGeometry, ipSymbol); }
  HRESULT Envelope_GetProjectionAngle(IEnvelope* pInEnvelope, IDisplayTransformation* pDTransformation, DOUBLE* dblProjectionAngle) override { return CDRAVUtils::Envelope_GetProjectionAngle(pInEnvelope, pDTransformation, dblProjectionAngle); }

 private:
  ~CDRAVUtilsObject() override = default;
};

}  // namespace

HRESULT CreateDRAVUtils(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  orvane::com::ComPtr<CDRAVUtilsObject> object = orvane::com::make_object<CDRAVUtilsObject>();
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterface(riid, ppv);
}

}  // namespace drav::core
