// The utility class CDRAVUtils: stateless static operations on the clock and
// the machine, workspaces, tables, texts, paths, rows, features and more,
// which the components call directly and the utility facade (IDRAVUtils)
// forwards to under the same names.
//
// Conventions of every operation here: the result is an HRESULT and the
// last parameter is the [out] result, which belongs to the caller; inputs are
// borrowed. Messages are reported as error information with the ProgID of
// the DRAVUtils class as source and IID_IDRAVUtils as interface. An incoming
// VARIANT_BOOL flag counts as set only when it is exactly VARIANT_TRUE.
//
// The declarations come in blocks, one per area of operations; each area is
// defined in its own source file under src/.
#pragma once

#include <vector>

#include <orvane/carto/interfaces.h>
#include <orvane/datasources/interfaces.h>
#include <orvane/display/interfaces.h>
#include <orvane/extensions/interfaces.h>
#include <orvane/geodatabase/interfaces/forward.h>
#include <orvane/geometry/interfaces.h>
#include <orvane/geoprocessing/interfaces.h>
#include <orvane/system/interfaces.h>

#include <Ondrel/core.h>
#include <Ondrel/utils.h>

class CDRAVUtils {
 public:
  CDRAVUtils() = delete;

  // ------------------------------------------------------------ clock, user and machine (clock.cpp)

  // The local time text: the user's time format, one blank, the user's short
  // date format ("12:09:32 AM 12/18/2026").
  static HRESULT System_GetTime(BSTR* bsSystemTime);
  // The database server's time as "%d/%d/%d %d:%02d:%02d %s" (month, day,
  // year, hour, minute, second, AM/PM); a workspace without a server clock
  // leaves *pbstrGeodatabaseTime as it was.
  static HRESULT Workspace_GetGeodatabaseTime(IWorkspace* pWorkspace, BSTR* pbstrGeodatabaseTime);
  // The server's time by the standard VARIANT conversion, or the local time
  // text when the workspace has no server clock.
  static HRESULT Workspace_GetTime(IWorkspace* pWorkspzace, BSTR* bsTime);
  static HRESULT System_GetUser(BSTR* bsSysUser);
  static HRESULT System_GetComputer(BSTR* bsCompuerName);
  // S_OK with the value, or E_FAIL with an empty text (missing or empty).
  static HRESULT System_GetEnvironmentVariable(BSTR strVarName, BSTR* strVar);
  // A new GUID, with braces only when bWithCurlyBrackets is VARIANT_TRUE.
  static HRESULT System_CreateGUID(VARIANT_BOOL bWithCurlyBrackets, BSTR* bsGUID);
  // The decimal year of "M/D/YYYY"; -1.0 and S_FALSE for a text of another form.
  static HRESULT GetDecimalDate(BSTR sDate, double* dpDecimalDate);

  // ------------------------------------------------------------ workspace and table access (workspace_access.cpp)

  // The full name a bare or partly qualified name stands for: the connected
  // user first, then (enterprise workspaces) the owners of the workspace's
  // attribute domains. S_FALSE when nothing matches.
  static HRESULT Workspace_FindQualifiedDatasetName(IWorkspace* pWorkspace, halvexDatasetType eDatasetType,
                                                    BSTR bstrName, BSTR* pbstrQualifiedName);
  static HRESULT Workspace_OpenTable(IWorkspace* pWorkspace, BSTR bstrTableName, ITable** ppTable);
  static HRESULT Workspace_OpenFeatureClass(IWorkspace* pWorkspace, BSTR bstrFeatureClassName,
                                            IFeatureClass** ppFeatureClass);
  static HRESULT Workspace_GetQualifiedName(IWorkspace* pWorkspace, BSTR bstrTable, BSTR bstrOwner,
                                            BSTR bstrDatabase, BSTR* pbstrQualifiedName);
  static HRESULT Workspace_GetQualifiedNameLessDatabase(IWorkspace* pWorkspace, BSTR bstrTable, BSTR bstrOwner,
                                                        BSTR* pbstrQualifiedName);
  static HRESULT Table_GetName(ITable* pTable, BSTR* pbstrName);
  static HRESULT Table_GetOwner(ITable* pTable, BSTR* pbstrOwner);
  static HRESULT Table_GetDatabase(ITable* pTable, BSTR* pbstrDatabase);
  static HRESULT Table_GetQualifiedName(ITable* pTable, BSTR* pbstrQualifiedName);
  static HRESULT Table_GetModelName(ITable* pTable, BSTR* pbstrModelName);
  static HRESULT DatasetName_GetUnqualifiedName(IDatasetName* pDatasetName, BSTR* pbstrName);
  static HRESULT EnumDatasetNames_GetCount(IEnumDatasetName* pEnumDatasetName, LONG* plCount);
  static HRESULT EnumDatasetName_FindDatasetsWithName(IEnumDatasetName* pEnumDatasetName, BSTR bstrName,
                                                      IEnumDatasetName** ppEnumDatasetName);

  // -------------------------------------------------- strings, paths, numbers and streams (strings_paths.cpp)

  static HRESULT String_GetPath(BSTR bstrFullPath, BSTR* pbstrPath);
  static HRESULT String_GetFileNameWithoutExtension(BSTR bstrFullPath, BSTR* pbstrFileName);
  static HRESULT String_CombineFileNameAndPath(BSTR bstrFileName, BSTR bstrPath, BSTR* pbstrFilePath);
  static HRESULT String_ReplacePathRoot(BSTR bstrPath, BSTR bstrOldRoot, BSTR bstrNewRoot, BSTR* pbstrNewPath);
  static HRESULT String_CalculateRelativePath(BSTR bstrAnchorDirectory, BSTR bstrTargetDirectory,
                                              BSTR* pbstrRelativePath);
  static HRESULT String_CalculateLocalPath(BSTR bstrAnchorDirectory, BSTR bstrRelativeDirectory,
                                           BSTR* pbstrLocalDirectory);
  static HRESULT String_CleanSQLString(BSTR bstrInputString, BSTR* pbstrCleanedString);
  // "1-3, 5, 7" of {7, 1, 2, 3, 5}; sorts the caller's set in place.
  static HRESULT String_ParseNumberArray(IIntegerSet* ipIntegerSet, BSTR* pbstrString);
  // A new sorted set of the numbers of a number-list text. One range may add
  // at most kMaxNumbersPerRange numbers; a wider range is refused.
  static HRESULT String_ParseNumberString(BSTR bstrText, IIntegerSet** pipIntegerSet);
  static constexpr LONG kMaxNumbersPerRange = 1000000;
  static HRESULT System_GetTempPath(BSTR* bsTempPath);
  static HRESULT XMLFile_GetLogFileName(BSTR sSolutionName, BSTR sToolName, BSTR sProduct,
                                        BSTR* sPathAndFileName);
  static HRESULT DoEvents(OLE_HANDLE olehWnd);
  static HRESULT Win32_HardBreak();
  static HRESULT Stream_SeekStreamToBeginning(IStream* ipStream);
  static HRESULT Stream_GetStreamSize(IStream* ipStream, LONG* lngStreamSize);
  static HRESULT Units_ConvertUnits(double dblSource, halvexUnits eSource, halvexUnits eTarget, double* dblResult);
  static HRESULT IsPageUnit(halvexUnits unit, VARIANT_BOOL* pbIsPageUnit);
  // *pbContains is 1 (not VARIANT_TRUE) when the list holds the text, ignoring case.
  static HRESULT BSTRArray_ContainsNoCase(BSTR bstrText, IBSTRArray* ipList, VARIANT_BOOL* pbContains);
  // The classes that implement a component category, in the manager's order.
  // Throws orvane::com::ComError(E_POINTER) when the categories manager
  // cannot be created.
  static std::vector<CLSID> GetClassesOfCategory(REFGUID catid);

  // -------------------------------------------------- workspace inventory and comparison (workspace_inventory.cpp)

  static HRESULT Workspace_TableExists(IFeatureWorkspace* pFeatureWorkspace, BSTR sTableName, VARIANT_BOOL* bExists);
  static HRESULT Workspace_FeatureClassExists(IFeatureWorkspace* pFeatureWorkspace, BSTR sClassName,
                                              VARIANT_BOOL* bExists);
  static HRESULT Workspace_RelationshipExists(IFeatureWorkspace* pFWS, BSTR strClassName, VARIANT_BOOL* bExists);
  // Offered by IDRAVUtils as Workspace_DoesFeatureClassExist(workspace, class, out).
  static HRESULT FeatureClass_IsInWorkspace(IFeatureClass* ipFeatureClass, IWorkspace* ipWorkspace,
                                            VARIANT_BOOL* bIsInWorkspace);
  static HRESULT Workspace_IsWorkspaceEqual(IWorkspace* ipWorkspace1, IWorkspace* ipWorkspace2, VARIANT_BOOL* bIsEqual);
  static HRESULT Workspace_GetFeatureClasses(IWorkspace* ipWorkspace, dravFeatureClassContainerType eContainerType,
                                             IFeatureClassArray** ipFeatureClassArray);
  static HRESULT Workspace_GetFeatureDatasetFeatureClasses(IWorkspace* ipWorkspace,
                                                           IFeatureClassArray** ipFeatureClassArray);
  static HRESULT Workspace_GetStandAloneFeatureClasses(IWorkspace* ipWorkspace,
                                                       IFeatureClassArray** ipFeatureClassArray);
  static HRESULT Workspace_GetFeatureClassNames(IWorkspace* ipWorkspace, dravFeatureClassContainerType eContainerType,
                                                IFeatureClassNameArray** ipFeatureClassNameArray);
  static HRESULT Workspace_GetFeatureDatasetFeatureClassNames(IWorkspace* ipWorkspace,
                                                              IFeatureClassNameArray** ipFeatureClassNameArray);
  static HRESULT Workspace_GetStandAloneFeatureClassNames(IWorkspace* ipWorkspace,
                                                          IFeatureClassNameArray** ipFeatureClassNameArray);

  // -------------------------------------------------- editability, edit sessions and versions (editability.cpp)

  static HRESULT Table_IsEditable(ITable* ipTable, VARIANT_BOOL* bIsEditable);
  static HRESULT DatasetName_CheckPrivileges(IName* ipName, LONG lPrivilegesChecked, VARIANT_BOOL* bHasPriviliges);
  static HRESULT Workspace_IsEditing(IWorkspace* pWorkspace, VARIANT_BOOL* bRetVal);
  static HRESULT Workspace_IsEditingDefault(IWorkspace* pWorkspace, VARIANT_BOOL* bRetVal);
  // Stops the edit session, saving; a version redefined by another session
  // is reconciled against itself and saved again. A save that fails for
  // another reason discards the edits and reports the save's failure.
  static HRESULT Workspace_StopEditingVersioned(IWorkspaceEdit* ipEditWorkspace);
  static HRESULT Workspace_IsConnectedAsUser(IWorkspace* ipWorkspace, BSTR sUser, VARIANT_BOOL* bIsConnected);
  static HRESULT Dataset_HasVersionedTopology(IDataset* ipDataset, VARIANT_BOOL* bHasVersionedTopology);
  static HRESULT Workspace_SupportsHighPrecision(IWorkspace* ipWorkspace, VARIANT_BOOL* bSupportsHighPrecision);
  static HRESULT Dataset_IsHighPrecision(IDataset* ipDataset, VARIANT_BOOL* bIsHighPrecision);
  // Connects to "<workstation>\sqlexpress", and when that instance does not
  // answer at its default address, to "<workstation>\sqlexpress,<port>" with
  // the port of the setting "SQL EXPRESS SERVER PORT" (created as 2301).
  static HRESULT DataServerManager_ConnectToSQLExpressServer(BSTR sWorkstation, IDataServerManager** ipDSM);

  // ------------------------------------------------------------ paths as polylines (path_polyline.cpp)

  // A new polyline whose only part is the path.
  static HRESULT Path_CreatePolyline(IPath* ipPath, IPolyline** ipPolyline);

  // ------------------------------------------------------------ error lists (errors.cpp)

  // Appends a copy of each error of the source (its text, type and XML
  // object), in order, behind the destination's errors; S_OK. Errors that
  // the source cannot hand out are skipped. A null list gives E_POINTER.
  static HRESULT CopyErrors(IErrorInformation* ipDestination, IErrorInformation* ipSource);

  // ------------------------------------------------------------ install folders, registry, component categories,
  //                                                              temporary folders (install_registry.cpp)

  // VARIANT_TRUE when the file has no write permission, and when it cannot be
  // examined (a missing file counts as read-only). Null arguments give
  // E_POINTER ("Input file path is NULL", "Output bool is NULL").
  static HRESULT File_IsReadOnly(BSTR bsFilePath, VARIANT_BOOL* bIsReadOnly);
  // Describes the category {GUID} with the name (locale 0x409, at most 127
  // characters kept) in the platform's component categories manager, and
  // removes the description again.
  static HRESULT Registry_CreateComponentCategory(BSTR strCategoryGUID, BSTR strCategoryName);
  static HRESULT Registry_DestroyComponentCategory(BSTR strCategoryGUID);
  // Marks the class as implementing the category, and removes the mark.
  static HRESULT Registry_RegisterCLSIDInComponentCategory(BSTR strCoClassGUID, BSTR strComponentCategoryGUID);
  static HRESULT Registry_UnRegisterCLSIDInComponentCategory(BSTR strCoClassGUID, BSTR strComponentCategoryGUID);
  // A new, uniquely named folder (a braced GUID) in the user's temporary
  // folder (TEMP, TMP, TMPDIR, else /tmp). A folder that cannot be created is
  // a failure (E_INVALIDARG with the temporary-folder message).
  static HRESULT CreateTempDir(BSTR* strNewTempDir);
  // Removes the folder when it exists and is empty (callers empty it first);
  // S_OK also when it stays. A null or empty path gives E_INVALIDARG.
  static HRESULT RemoveTempDir(BSTR strDestroyDir);
  // The value "InstallDir" of HKEY_LOCAL_MACHINE "SOFTWARE\DRAV",
  // "SOFTWARE\HALVEX\Orvane" or "SOFTWARE\HALVEX\Kelmar\Desktop\8.0", as
  // stored (a folder text that ends with a separator). A missing key gives
  // E_FAIL with `Cannot Open "<key>" key in Registry`; a key without that
  // text value HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) with
  // `Cannot read "InstallDir" of "<key>" key in Registry`.
  static HRESULT Registry_GetDRAVInstallPath(BSTR* strInstallPath);
  static HRESULT Registry_GetOrvaneInstallPath(BSTR* strInstallPath);
  static HRESULT Registry_GetKelmar8InstallPath(BSTR* strInstallPath);

  // ------------------------------------------------------------ object-stream and memory-stream utilities
  // (streams.cpp)

  // A new memory blob stream (at its start) holding the text as the property
  // "String" of a platform property set. A null text gives E_INVALIDARG.
  static HRESULT BSTR_SaveToMemoryBlobStream(BSTR bstrString, IMemoryBlobStream** ipMemBlobStream);
  // The text of such a stream, read from its start (null when the set holds
  // none); a stream that holds no property set is a failure.
  static HRESULT BSTR_LoadFromMemoryBlobStream(IMemoryBlobStream* ipMemBlobStream, BSTR* pbstrString);
  // The object's XML text (the platform's XML serializer) in such a stream,
  // and an object rebuilt from one.
  static HRESULT IXMLSerialize_ToMemoryBlobStream(IXMLSerialize* ipXMLSerialize, IMemoryBlobStream** ipMemBlobStream);
  static HRESULT IXMLSerialize_FromMemoryBlobStream(IMemoryBlobStream* ipMemBlobStream, IXMLSerialize** ipXMLSerialize);
  // The next object of the object stream, and its first object (the
  // underlying stream is sought to its start first).
  static HRESULT ObjectStream_LoadObject(IObjectStream* pObjStream, IUnknown** pObject);
  static HRESULT ObjectStream_ResetAndLoadObject(IObjectStream* pObjectStream, IUnknown** pObject);
  // A new instance of the class named by CLSID text in braces or a ProgID.
  static HRESULT CreateObjectFromCLSIDString(BSTR bstrCLSID, IUnknown** ppObject);
  // A new platform UID given the text as its Value (a text that is no GUID
  // leaves the UID without a value); S_OK unless the UID cannot be made.
  static HRESULT CreateUIDFromString(BSTR bstrText, IUID** ppUID);

  // ------------------------------------------------------------ rows, row buffers and fields (rows_fields.cpp)

  // A row's value by field position, or by name (the row's FindField), of
  // exactly one VARIANT type; never converted. With bAllowNull VARIANT_TRUE
  // a NULL value gives S_FALSE and leaves *pValue untouched; any other type
  // is E_FAIL with the type's message.
  static HRESULT Row_GetValueBSTR(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, BSTR* pValue);
  static HRESULT Row_GetValueDOUBLE(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, double* pValue);
  static HRESULT Row_GetValueLONG(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, LONG* pValue);
  static HRESULT Row_GetValueSHORT(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, SHORT* pValue);
  static HRESULT Row_FindValueVARIANT(IRow* pRow, BSTR bstrFieldName, VARIANT* pValue);
  static HRESULT Row_FindValueBSTR(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, BSTR* pValue);
  static HRESULT Row_FindValueDOUBLE(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, double* pValue);
  static HRESULT Row_FindValueLONG(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, LONG* pValue);
  static HRESULT Row_FindValueSHORT(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, SHORT* pValue);
  // One value into the named field of a row buffer; S_FALSE (nothing
  // written) when the buffer has no such field.
  static HRESULT RowBuffer_PutStringValue(BSTR sFieldName, BSTR sValue, IRowBuffer* ipRowBuff);
  static HRESULT RowBuffer_PutStringToLongValue(BSTR sFieldName, BSTR sValue, IRowBuffer* ipRowBuff);
  static HRESULT RowBuffer_PutLongToStringValue(BSTR sFieldName, LONG lValue, IRowBuffer* ipRowBuff);
  static HRESULT RowBuffer_PutLongValue(BSTR sFieldName, LONG lValue, IRowBuffer* ipRowBuff);
  // Copies the editable attributes of one row into another, each into the
  // destination's field of the same name (letter case counts), wherever the
  // destination has it. Never the object ID or "GFID"; the shape and GUID
  // or global-ID fields only when asked. Nothing is stored.
  static HRESULT Row_CopyAttributes(IRow* ipSourceRow, IRow* ipDestinationRow, VARIANT_BOOL bCopyShape = VARIANT_FALSE,
                                    VARIANT_BOOL bCopyGUIDs = VARIANT_FALSE);
  // Same dataset name (letter case counts) in equal workspaces.
  static HRESULT Table_IsEqual(ITable* ipTable1, ITable* ipTable2, VARIANT_BOOL* bIsEqual);
  // Equal tables and the same object ID.
  static HRESULT Row_IsEqual(IRow* ipRow1, IRow* ipRow2, VARIANT_BOOL* bIsEqual);
  // New fields (name and type only) for the fields of the first collection
  // that the second has under the same name and type; shapes left out.
  static HRESULT Fields_GetCommonFieldSubset(IFields* ipFieldCollection1, IFields* ipFieldCollection2,
                                             IFields** ipCommonFieldCollection);
  static HRESULT Table_IsFieldEditable(ITable* ipTable, BSTR sFieldName, VARIANT_BOOL* bIsEditable);
  // A new GUID key in the row's editable "GFID" field: 36 characters for a
  // text field, the braced 38 for a GUID field. Nothing is stored.
  static HRESULT Object_PopulateGFIDField(IObject* pObject);
  // The object IDs of the rows whose field equals one literal value (a
  // number, or a text in single quotes with inner quotes doubled); S_FALSE
  // with an empty enumerator when none does. Anything else is E_INVALIDARG.
  static HRESULT Table_GetIDsByFieldMatch(ITable* ipTable, BSTR bstrField, BSTR bstrMatch, IEnumIDs** ppEnumIDs);

  // ------------------------------------------------------------ feature geometry operations (feature_geometry.cpp)

  // Splits a multipart polygon (by connected components) or polyline (by
  // paths) feature: the feature keeps the first part and is stored; every
  // further part becomes a new, stored feature of the same class with the
  // feature's attributes (less those "DRAV_ACExclusion" names) and a new
  // GUID key of its own in "GFID". S_FALSE and no set for a single part.
  static HRESULT Feature_SplitMultipart(IFeature* ipFeature, ISelectionSet** ipNewFeatures);
  // The features matching the where clause whose shape neither lies inside
  // nor crosses the shape (touching counts as outside), without shapeless
  // ones.
  static HRESULT FeatureClass_SelectOutsideFeatures(IFeatureClass* ipFeatClass, IGeometry* ipShape, BSTR sWhereClause,
                                                    ISelectionSet** ipFeatures);
  // The features whose boundary meets the polygon's boundary, or whose
  // boundary lies on the polyline; shapes come in the spatial reference
  // given, or the geometry's own.
  static HRESULT Polygon_FindSharedFeaturesInSpatialReference(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                                              ISpatialReference* ipSpatialReference,
                                                              IFeatureCursor** ipFeatureCursor);
  static HRESULT Polyline_FindSharedFeaturesInSpatialReference(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                                               ISpatialReference* ipSpatialReference,
                                                               IFeatureCursor** ipFeatureCursor);
  static HRESULT Polygon_FindSharedFeatures(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                            IFeatureCursor** ipFeatureCursor);
  static HRESULT Polyline_FindSharedFeatures(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                             IFeatureCursor** ipFeatureCursor);
  // Points need a shape that is not empty; lines and areas also a value
  // above 0 in the class's length or area field (none: not valid).
  static HRESULT Feature_ValidateShape(IFeature* pFeature, VARIANT_BOOL* bValid);
  // A marker, line or polygon element showing the feature's own shape;
  // other shape types show a message box and give no element (S_OK).
  static HRESULT Feature_ConvertToGraphic(IFeature* pFeature, IElement** pElement);

  // ------------------------------------------------------------ subtypes and coded value domains
  // (subtypes_domains.cpp)

  // The code of the first subtype of that name (letter case counts);
  // S_FALSE and *lSubtype untouched when there is none.
  static HRESULT Table_GetSubtypeFromName(ITable* ipTable, BSTR sSubtypeName, LONG* lSubtype);
  static HRESULT Table_GetNameFromSubtype(ITable* ipTable, LONG lSubtype, BSTR* bstrSubtypeName);
  // -9999 and VARIANT_FALSE for a row of a table without a subtype field.
  static HRESULT Row_GetSubtypeCode(IRow* ipRow, VARIANT_BOOL* bHasSubtype, LONG* lSubtypeCode);
  // "<subtype field> = <code>", or " <> " unless bEquals is VARIANT_TRUE.
  static HRESULT Query_CreateSubtypeClause(IFeatureClass* ipFeatClass, BSTR strSubtype, VARIANT_BOOL bEquals,
                                           BSTR* strClause);
  // The table of that name under the input table's database and owner;
  // S_OK and nothing when it cannot be opened.
  static HRESULT Table_GetTableFromTable(ITable* pInputTable, BSTR bstrFindTableName, ITable** pRetrievedTable);
  // The coded value domain of a row's field: the one "DRAV_Fields_Filter"
  // names for the class, subtype and field, else the first subtype's
  // domain, else the field's own; *ipCodedValueDomain untouched when none.
  static HRESULT Row_GetCodedValueDomain(IRow* ipRow, BSTR sFieldName, ICodedValueDomain** ipCodedValueDomain);

  // ------------------------------------------------------------ feature and feature-class tests and properties
  //                                                              (feature_tests.cpp)

  static HRESULT Feature_IsEqual(IFeature* ipFeature1, IFeature* ipFeature2, VARIANT_BOOL* bIsEqual);
  static HRESULT FeatureClass_IsEqual(IFeatureClass* ipFC1, IFeatureClass* ipFC2, VARIANT_BOOL* bIsEqual);
  static HRESULT Feature_IsShapeChanged(IFeature* pFeature, VARIANT_BOOL* bRetVal);
  static HRESULT Feature_HasFieldValueBeenModified(IFeature* pFeature, BSTR sFieldName, VARIANT_BOOL* bRetVal);
  // The first feature's pre-edit shape against the second's current shape;
  // with bCompareMandZ VARIANT_TRUE the comparison counts Z values.
  static HRESULT Feature_IsOriginalGeometryCoincident(IFeature* pFeature1, IFeature* pFeature2,
                                                      VARIANT_BOOL bCompareMandZ, VARIANT_BOOL* bRetVal);
  static HRESULT Feature_IsShapeOfType(IFeature* pFeature, halvexGeometryType eGeomType, VARIANT_BOOL* bRetVal);
  static HRESULT FeatureClass_IsZAware(IFeatureClass* ipFeatureClass, VARIANT_BOOL* bIsZAware);
  static HRESULT FeatureClass_IsMAware(IFeatureClass* ipFeatureClass, VARIANT_BOOL* bIsMAware);
  static HRESULT Feature_GetUnqualifiedFeatureClassName(IFeature* pFeature, BSTR* sFeatureClassName);
  // The feature class of that name in the workspace of the input's feature
  // dataset; E_POINTER for a stand-alone feature class.
  static HRESULT FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass* pInputFeatureClass,
                                                              BSTR bstrFindFeatureClassName,
                                                              IFeatureClass** pRetrievedFeatureClass);
  // Counts from the start; the enumerator is left at its end.
  static HRESULT EnumFeature_GetSelectionCount(IEnumFeature* ipEnumFeature, LONG* plngCount);
  // Sets the alias (an empty one: the bare table name) under an exclusive
  // schema lock held only for the change; S_FALSE without schema editing.
  static HRESULT FeatureClass_AlterAliasName(IFeatureClass* ipFeatureClass, BSTR bstrNewAliasName,
                                             VARIANT_BOOL* bSuccess);

  // ------------------------------------------------------------ angles and numbers (angles_numbers.cpp)

  // Draws of the process's one pseudo-random sequence (values 0 to 32767),
  // seeded from the processor clock on the first draw. The integer lies in
  // [min, max - 1] (min itself for equal bounds; bounds in either order;
  // both negative: the range mirrored); the double in [min, max], both ends
  // possible. A null out-parameter is E_POINTER.
  static HRESULT GetRandomInteger(LONG intMin, LONG intMax, LONG* pintRandomInteger);
  static HRESULT GetRandomDouble(double dblMin, double dblMax, double* pdblRandomDouble);
  // |dbl0 - dbl1| < dblTolerance, strictly; NaN and tolerances <= 0: false.
  static HRESULT AreDoublesEqualWithinTolerance(double dbl0, double dbl1, double dblTolerance,
                                                VARIANT_BOOL* vblnWithinTolerance);
  static HRESULT DegreesToRadians(double dDegrees, double* dRadians);
  static HRESULT RadiansToDegrees(double dRadians, double* dDegrees);
  static HRESULT GetPI(double* dblPi);
  // The angle by whole turns into [0, a turn]: a turn stays a turn, positive
  // multiples give a turn, negative ones 0, NaN stays NaN, an infinity is
  // E_INVALIDARG. Degrees only when isDegrees is VARIANT_TRUE.
  static HRESULT FixAngle(double dblAngle, VARIANT_BOOL isDegrees, double* dblFixedAngle);
  // Clockwise-from-north to counter-clockwise-from-east and back (the same
  // formula): FixAngle(quarter turn - FixAngle(angle)).
  static HRESULT GeographicToArithmetic(double dblGeographic, VARIANT_BOOL isDegrees, double* dblArithmetic);
  static HRESULT ArithmeticToGeographic(double dblArithmetic, VARIANT_BOOL vblnIsDegrees, double* dblGeographic);

  // ------------------------------------------------------------ colours and symbols (colors_symbols.cpp)

  // Components modulo 256 keeping their sign (300 gives 44, -1 stays -1).
  static HRESULT Color_BuildRGB(LONG lRed, LONG lGreen, LONG lBlue, IRgbColor** pRGBColor);
  // Components as given.
  static HRESULT Color_BuildCMYK(LONG lCyan, LONG lMagenta, LONG lYellow, LONG lBlack, ICmykColor** pCMYKColor);
  static HRESULT Color_BuildNullColor(IColor** pColor);
  // Components drawn in 0 to 254.
  static HRESULT Color_CreateRandomRGBColor(IColor** pipColor);
  static HRESULT Color_CreateRandomCMYKColor(IColor** pipColor);
  static HRESULT Symbol_BuildLineSymbol(double dWidth, halvexSimpleLineStyle eStyle, LONG lRed, LONG lGreen,
                                        LONG lBlue, ISimpleLineSymbol** pLineSymbol);
  static HRESULT Symbol_BuildFillSymbol(ILineSymbol* pOutlineSymbol, halvexSimpleFillStyle eStyle, LONG lRed,
                                        LONG lGreen, LONG lBlue, ISimpleFillSymbol** pFillSymbol);
  static HRESULT Symbol_BuildMarkerSymbol(double dSize, halvexSimpleMarkerStyle eStyle, LONG lRed, LONG lGreen,
                                          LONG lBlue, ISimpleMarkerSymbol** pMarkerSymbol);
  // The default symbol of a kind (black marker, black line of 0.2, pale
  // yellow fill outlined by that line, 12-point Arial text); S_OK and null
  // for another kind.
  static HRESULT Symbol_GetSymbolFromSymbolType(halvexSymbolType eSymbolType, ISymbol** pSymbol);
  // A new bitmap of lngWidth by lngHeight pixels (1 to 16384 each) with a
  // preview of the symbol; the handle (orvane/display/device_context.h) is
  // the caller's to delete. A text symbol is E_FAIL.
  static HRESULT Symbol_GetBitmap(ISymbol* pSymbol, LONG lngHeight, LONG lngWidth, LONG* lngHBitmap);

  // ------------------------------------------------------------ displays (display_helpers.cpp)

  // Sets the display transformation's device frame and resolution.
  static HRESULT Display_Setup(IDisplay* pDisplay, RECT deviceFrame, INT iResolution);
  // A display transformation over (0, 0)-(width - 1, height - 1) at dblDPI.
  static HRESULT Transformation_Generate(double dblDPI, INT intWidth, INT intHeight,
                                         ITransformation** pipTransformation);
  // Centres the display at the point (projected into the display's spatial
  // reference) at the same scale; the point is not changed.
  static HRESULT Display_Center(IDisplay* ipDisplay, IPoint* ipPoint);
  static HRESULT Display_ZoomToGeometry(IDisplay* ipDisplay, IGeometry* ipGeometry);
  // One flash: draws the geometry with the not-XOR pen, waits 100 ms and
  // draws it again. The caller's symbol is used and left as it was.
  static HRESULT Display_FlashGeometry(IDisplay* ipDisplay, IGeometry* ipGeometry, ISymbol* ipSymbol);
  // How far an east-west line through the envelope's centre is turned in
  // the transformation's spatial reference, in degrees.
  static HRESULT Envelope_GetProjectionAngle(IEnvelope* pInEnvelope, IDisplayTransformation* pDTransformation,
                                             double* dblProjectionAngle);

  // ------------------------------------------------------------ envelopes, centroids, WGS 1984 (geometry_helpers.cpp)

  static HRESULT Envelope_GetCenterPoint(IEnvelope* pEnvelope, IPoint** pPoint);
  static HRESULT Envelope_GetPolygon(IEnvelope* pEnvelope, IPolygon** pPolygon);
  static HRESULT Geometry_GetCentroid(IGeometry* pGeometry, IPoint** pPoint);
  static HRESULT SpatialReference_GetWGS1984(ISpatialReference** pSpatialReference);
  // Whether the extension manager holds an enabled extension of that name
  // or CLSID text.
  static HRESULT ExtensionManager_IsExtensionEnabled(IExtensionManager* ipExtensionManager, BSTR bstrExtension,
                                                     VARIANT_BOOL* pbEnabled);
  // Whether the workspace holds a feature class of the given one's name.
  static HRESULT Workspace_DoesFeatureClassExist(IWorkspace* ipWorkspace, IFeatureClass* ipFeatureClass,
                                                 VARIANT_BOOL* pbExists);

  // ------------------------------------------------------------ geoprocessing parameters
  // A new parameter with the given name, display name, direction, kind, data
  // type and enabled flag, whose value is what the data type makes of "".
  // The setters are not checked: a property the parameter refuses keeps its
  // default, and a data type that makes no value from "" leaves it without.
  // Failures of the objects made or queried: an interface-specific code
  // (0x80040200 to 0x8004FFFF) as it stands, any other as 0x80040200, with
  // "Unknown Error"; a null list or data type: E_FAIL "Unhandled Exception".
  static HRESULT GPParameter_Create(BSTR bstrName, BSTR bstrDisplayName, halvexGPParameterDirection paramDirection,
                                    halvexGPParameterType paramType, IGPDataType* ipGPDataType,
                                    VARIANT_BOOL boolEnabled, IGPParameter** ipGPParam);
  // The first parameter whose name equals bstrName (exact text, null equal
  // to empty). No match: S_OK and *ipGPParam as the caller passed it.
  static HRESULT GPParameter_GetByName(IArray* ipParamValues, BSTR bstrName, IGPParameter** ipGPParam);
  // The unpacked value of that parameter (null when it has none).
  static HRESULT GPValue_GetByName(IArray* ipParamValues, BSTR bstrName, IGPValue** ipGPValue);
};
