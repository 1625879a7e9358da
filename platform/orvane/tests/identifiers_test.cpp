// The identifiers of the platform's interfaces and classes that client code
// and stored documents rely on: each name with the GUID it must carry. A
// name-derived placeholder left where the real identifier is known makes
// QueryInterface and CoCreateInstance of outside code fail.
#include <gtest/gtest.h>

#include <string>

#include "orvane/carto/map_document.h"
#include "orvane/com/interfaces.h"
#include "orvane/datasources/interfaces.h"
#include "orvane/geodatabase/dataset_extras.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/xml_import.h"
#include "orvane/geometry/interfaces.h"
#include "orvane/geometry/operators.h"
#include "orvane/geoprocessing/interfaces.h"
#include "orvane/system/interfaces.h"
#include "orvane/systemutility/interfaces.h"
#include "orvane/xml/dom.h"
#include "orvane/xml/interfaces.h"
#include "orvane/zip/interfaces.h"
#include "orvane/com/guid.h"

namespace {

// Pins a set of class, interface and type library identifiers by turning each compiled-in GUID
// into text and comparing that text with a literal written out by hand. A row of this struct pairs
// the value the headers supply with the literal it must match, plus a label for the failure
// report. The rows go into one table, and a single loop formats and checks them in turn. Nothing
// is created or queried through COM, so the check needs no CoInitialize and no registered library.
// Rows are independent of each other, so their order has no effect on the result.
struct Identifier {
  // A label that is printed when the row fails; it is not looked up or compared. Nothing ties it
  // to the expression in the next field, so a row that is copied and edited needs both changed
  // together, or a failure will be reported under another identifier's name.
  const char* name;
  // Held by value, so one table can mix CLSID_ and LIBID_ constants with the static iid members of
  // interfaces. The value comes from the platform's own headers, which makes it the side under
  // test; a changed identifier there shows up here without any edit to the table.
  GUID guid;
  // The 36 characters of a GUID in 8-4-4-4-12 form, without braces, since the loop adds them. The
  // comparison is on text and is case-sensitive, so the hex letters must be upper case as in the
  // other rows: a lower-case literal would fail even where it denotes the same GUID. It must not
  // be null, because a std::string is built from it.
  const char* expected;
};

// Compares constants and nothing more, so a pass says that the identifiers have the listed values,
// not that a class can be created or that an object answers to the interface. Coverage is limited
// to the rows: an identifier that is not listed can change without failing here. To cover another
// one, include the header that declares it and add a row.
TEST(PlatformIdentifiers, EachNameCarriesItsKnownGuid) {
  // The expected texts are spelled out instead of being taken from the same constants, as
  // otherwise both sides would change together and the comparison would prove nothing. Several
  // neighbours differ by a single digit: CLSID_Field starts with F94F7534 and CLSID_Fields with
  // F94F7535, and IFields and IFieldsEdit start with 6B2072E3 and 6B2072E4. If two such values
  // were swapped in the headers, both rows would fail. The array is a local, so its GUIDs are
  // copied when the test runs, after the program's static initialisation. Rows are not compared
  // with one another, so a GUID listed twice is not reported.
  const Identifier table[] = {
      {"CLSID_StdComponentCategoriesMgr", CLSID_StdComponentCategoriesMgr, "0002E005-0000-0000-C000-000000000046"},
      {"CLSID_MapDocument", CLSID_MapDocument, "2FE5E68E-3DA5-4BDA-BAF1-103C55115A1C"},
      {"IDataServerManager", IDataServerManager::iid, "737EF71F-3646-49F3-95B9-667259A5D498"},
      {"CLSID_DataServerManager", CLSID_DataServerManager, "2DB75DEA-BDED-482D-80D9-331E92449627"},
      {"ITopologyContainer", ITopologyContainer::iid, "C2A33A05-ADAB-4FC9-938C-CB0E14476686"},
      {"IVersionedObject", IVersionedObject::iid, "4A1FB361-B863-11D1-9CE7-0000F8780619"},
      {"LIBID_orvaneGeoDatabase", LIBID_orvaneGeoDatabase, "0475BDB1-E5B2-4CA2-9127-B4B1683E70C2"},
      {"CLSID_PersonalGeodatabaseWorkspaceFactory", CLSID_PersonalGeodatabaseWorkspaceFactory,
       "DD48C96A-D92A-11D1-AA81-00C04FA33A15"},
      {"CLSID_FileGeodatabaseWorkspaceFactory", CLSID_FileGeodatabaseWorkspaceFactory,
       "71FE75F0-EA0C-4406-873E-B7D53748AE7E"},
      {"CLSID_Field", CLSID_Field, "F94F7534-9FDF-11D0-BEC7-00805F7C4268"},
      {"CLSID_Fields", CLSID_Fields, "F94F7535-9FDF-11D0-BEC7-00805F7C4268"},
      {"CLSID_CodedValueDomain", CLSID_CodedValueDomain, "F84C6C1B-47FF-11D2-9933-0000F80372B4"},
      {"CLSID_QueryFilter", CLSID_QueryFilter, "FDFEBD95-ED75-11D0-9A95-080009EC734B"},
      {"IFieldEdit", IFieldEdit::iid, "300AA631-B207-11D0-BECA-00805F7C4268"},
      {"IFields", IFields::iid, "6B2072E3-23F7-11D1-89D8-006097AFF44E"},
      {"IFieldsEdit", IFieldsEdit::iid, "6B2072E4-23F7-11D1-89D8-006097AFF44E"},
      {"IGeometryDefEdit", IGeometryDefEdit::iid, "439A0D51-3915-11D1-9CA7-0000F8780619"},
      {"IGeoDataset", IGeoDataset::iid, "34C20004-4D3C-11D0-92D8-00805F7C28B0"},
      {"IWorkspaceFactory", IWorkspaceFactory::iid, "F173FC16-D63A-11D1-AA81-00C04FA33A15"},
      {"IWorkspace2", IWorkspace2::iid, "4B21005E-01DF-4945-9038-ADCBD17A0F2E"},
      {"IFeatureWorkspaceManage", IFeatureWorkspaceManage::iid, "7B041AFB-1AD6-45AB-9C34-4E98B41DF506"},
      {"IWorkspaceEdit", IWorkspaceEdit::iid, "995D5C92-15C6-11D2-89ED-006097AFF44E"},
      {"IDatasetName", IDatasetName::iid, "89E75917-C287-11D1-AA77-00C04FA33A15"},
      {"IDatabaseConnectionInfo", IDatabaseConnectionInfo::iid, "2808CAD6-E0FA-4478-BE5B-0E645A2BC7ED"},
      {"IDatabaseConnectionInfo2", IDatabaseConnectionInfo2::iid, "6557F590-8A8E-4F2C-A910-4EAC2785F986"},
      {"ISQLPrivilege", ISQLPrivilege::iid, "A867A185-C5CB-11D2-AAE2-00C04FA37849"},
      {"IVersion", IVersion::iid, "1A945841-B381-11D1-9CE6-0000F8780619"},
      {"IVersionedWorkspace", IVersionedWorkspace::iid, "1B256191-B380-11D1-9CE6-0000F8780619"},
      {"IVersionEdit", IVersionEdit::iid, "2393B65D-74D4-11D2-AAD9-00C04FA37585"},
      {"IWorkspaceDomains", IWorkspaceDomains::iid, "D80957F0-8883-11D2-AABB-00C04FA37B82"},
      {"IDatasetEdit", IDatasetEdit::iid, "234C31C1-9740-11D1-89E2-006097AFF44E"},
      {"IGeodatabaseRelease", IGeodatabaseRelease::iid, "FE8F2FEC-85AE-11D4-A0CA-00C04F6BDD84"},
      {"IModelInfo", IModelInfo::iid, "2D660904-1DBD-11D3-9F87-00C04F6BDD84"},
      {"IGdbXmlImport", IGdbXmlImport::iid, "56CB26FB-6ABF-4EB7-9F39-9EC7248C0873"},
      {"CLSID_GdbImporter", CLSID_GdbImporter, "109CA64F-DE77-46F0-9D73-720BFF4111A3"},
      {"ISpatialReference", ISpatialReference::iid, "4434D680-F4DA-11D1-BCA6-0000F875BCCE"},
      {"ISpatialReferenceResolution", ISpatialReferenceResolution::iid, "833AC5B9-20E3-4896-8D55-770F4E90A2E4"},
      {"IControlPrecision2", IControlPrecision2::iid, "A1B0D8B3-474C-4FAB-808E-0A3C5C498B1B"},
      {"LIBID_orvaneGeometry", LIBID_orvaneGeometry, "C4B094C2-FF32-4FA1-ABCB-7820F8D6FB68"},
      {"CLSID_Point", CLSID_Point, "00A5CB41-52DA-11D0-A8F2-00608C85EDE5"},
      {"CLSID_Polyline", CLSID_Polyline, "30707210-52D5-11D0-A8F2-00608C85EDE5"},
      {"CLSID_Envelope", CLSID_Envelope, "30707212-52D5-11D0-A8F2-00608C85EDE5"},
      {"CLSID_SpatialReferenceEnvironment", CLSID_SpatialReferenceEnvironment, "7B5B7020-C4F6-11D1-BC92-0000F875BCCE"},
      {"IShapeCoincidence", IShapeCoincidence::iid, "1B07790E-38C5-11D0-92D2-00805F7C28B0"},
      {"IArray", IArray::iid, "AAFB54D9-AAF8-11D2-87F3-0000F8751720"},
      {"IGPDouble", IGPDouble::iid, "0C354808-969D-43D0-89B6-72FA7F1CE56D"},
      {"IGPMessages", IGPMessages::iid, "0696AA9D-C26B-4A3E-89B7-3763EA11F16C"},
      {"IGeoProcessorSettings", IGeoProcessorSettings::iid, "E6A5B1C0-C8BE-4F8A-93F7-EA90324B5B33"},
      {"IGPFunction", IGPFunction::iid, "371DD95A-3B31-4BCB-8429-51C0B7D404EE"},
      {"IGPFunctionName", IGPFunctionName::iid, "17A47938-E1ED-4D82-A1D1-D274465FCBC4"},
      {"IEnumGPName", IEnumGPName::iid, "4DAA55F1-B959-4C53-990B-A871B19BA3D6"},
      {"CLSID_Array", CLSID_Array, "8F2B6061-AB00-11D2-87F4-0000F8751720"},
      {"CLSID_VarArray", CLSID_VarArray, "762F0474-ECA2-475B-99F4-26678D79436E"},
      {"CLSID_GPStringList", CLSID_GPStringList, "583CADF9-039F-4E85-A7C1-E234193A7151"},
      {"CLSID_GPParameter", CLSID_GPParameter, "31D06F12-3F00-47F8-A657-3A2E4EA85FE2"},
      {"CLSID_GPUtilities", CLSID_GPUtilities, "59E42101-2F33-4B6D-8CEE-EED9D98D1957"},
      {"CLSID_GPMessage", CLSID_GPMessage, "FD0BB2D3-6C4E-43AF-B084-A806A6C8E66E"},
      {"CLSID_GPFunctionName", CLSID_GPFunctionName, "9A332F42-377F-4213-954B-B68CC8B9CE46"},
      {"CLSID_EnumGPName", CLSID_EnumGPName, "5B0071FC-8D88-49DF-8B40-50E9E190A0F6"},
      {"CLSID_GeoProcessor", CLSID_GeoProcessor, "5374EC4C-1AA2-4829-A811-DE624ECEC23F"},
      {"CLSID_GeoProcessorResult", CLSID_GeoProcessorResult, "867650FA-BD08-49F9-BA7A-BD4CEA917D78"},
      {"CLSID_GPCompositeDataType", CLSID_GPCompositeDataType, "69E51B7D-0E6E-4EF6-8BE8-275EB9281E13"},
      {"CLSID_DEFeatureClassType", CLSID_DEFeatureClassType, "E87C2F50-7758-4A34-BD92-D66BEB2DF03E"},
      {"CLSID_GPFeatureLayerType", CLSID_GPFeatureLayerType, "955A71B9-BF2B-47E0-A815-3B6AEE75CD31"},
      {"CLSID_DERasterDatasetType", CLSID_DERasterDatasetType, "31C46933-B2CF-4226-A708-B798DA44EA51"},
      {"CLSID_GPRasterLayerType", CLSID_GPRasterLayerType, "1E0EAE49-76A6-48FC-8E6B-93A58E594C11"},
      {"CLSID_GPSQLExpressionType", CLSID_GPSQLExpressionType, "BA73590F-5F77-47AF-AA9D-69A1489F5020"},
      {"CLSID_FieldType", CLSID_FieldType, "B44EF553-FA9F-4987-804C-FCAA537024ED"},
      {"CLSID_GPDoubleType", CLSID_GPDoubleType, "2F418EF4-0FB4-40DB-9780-B5EE3926143E"},
      {"CLSID_GPStringType", CLSID_GPStringType, "33292DAC-A6C4-40E3-89FA-F20FC4EC6EB9"},
      {"CLSID_GPDateType", CLSID_GPDateType, "753BD649-CAEC-4594-A2A0-3D11070AB800"},
      {"CLSID_GPMultiValueType", CLSID_GPMultiValueType, "E798AAA9-F35B-48A1-8380-83165F8B1CB8"},
      {"CLSID_GPDouble", CLSID_GPDouble, "374C4574-5D6E-4D77-9A67-5489C6BBE932"},
      {"CLSID_GPLinearUnit", CLSID_GPLinearUnit, "842DE5C7-80FB-4C41-8621-69DEAD3CC024"},
      {"CLSID_GPString", CLSID_GPString, "6A348533-B667-4A05-ABB0-0024110D17F0"},
      {"CLSID_GPDate", CLSID_GPDate, "BED6F22B-AD8E-440E-8DD5-B416396B6FD4"},
      {"CLSID_GPSQLExpression", CLSID_GPSQLExpression, "F966FB74-EA71-41C7-A848-8D26A71DB91A"},
      {"CLSID_GPEnvelope", CLSID_GPEnvelope, "01A9676B-E251-4A40-8544-5E5B65E2983C"},
      {"CLSID_GPCoordinateSystem", CLSID_GPCoordinateSystem, "B3E1D7ED-A8D6-44A7-A911-817C361B574C"},
      {"CLSID_GPCodedValueDomain", CLSID_GPCodedValueDomain, "A11E0871-6607-4BD4-87D0-35E0189AEE59"},
      {"CLSID_GPNumericDomain", CLSID_GPNumericDomain, "ADDDE180-3922-48F7-87C8-342FFAE41161"},
      {"CLSID_GPFeatureClassDomain", CLSID_GPFeatureClassDomain, "652EC5FF-1772-49AB-B7C7-439143D44D56"},
      {"CLSID_GPFieldDomain", CLSID_GPFieldDomain, "D7FFAFF1-5990-4828-8263-AA93C1C0BD6A"},
      {"CLSID_GPCompositeDomain", CLSID_GPCompositeDomain, "F9AE1125-48EF-412D-AB8C-AD917F3D5F8E"},
      {"IUID", IUID::iid, "1714D59B-FB22-11D1-94A2-080009EEBECB"},
      {"IPropertySet", IPropertySet::iid, "F0BA6ABC-8E9F-11D0-B4AB-0000F8037368"},
      {"IMemoryBlobStream", IMemoryBlobStream::iid, "BC92995F-E736-11D0-9A93-080009EC734B"},
      {"IObjectStream", IObjectStream::iid, "18A45BA7-1266-11D1-86AD-0000F8751720"},
      {"IVariantStream", IVariantStream::iid, "67A4D650-69E0-11D2-8500-0000F875B9C6"},
      {"IVariantStreamIO", IVariantStreamIO::iid, "76BE2722-B1F7-4FE4-B358-BFD2198CDA62"},
      {"IPersistVariant", IPersistVariant::iid, "67A4D651-69E0-11D2-8500-0000F875B9C6"},
      {"IProgressor", IProgressor::iid, "0E21FD01-1DC9-4230-95CD-64EE2C4266A1"},
      {"IStepProgressor", IStepProgressor::iid, "CCDAD2C7-8EBC-11D1-8732-0000F8751720"},
      {"ITrackCancel", ITrackCancel::iid, "34C20005-4D3C-11D0-92D8-00805F7C28B0"},
      {"LIBID_orvaneSystem", LIBID_orvaneSystem, "5E1F7BC3-67C5-4AEE-8EC6-C4B73AAC42ED"},
      {"CLSID_UID", CLSID_UID, "78FF7FA1-FB2F-11D1-94A2-080009EEBECB"},
      {"CLSID_PropertySet", CLSID_PropertySet, "588E5A11-D09B-11D1-AA7C-00C04FA33A15"},
      {"CLSID_MemoryBlobStream", CLSID_MemoryBlobStream, "BC929960-E736-11D0-9A93-080009EC734B"},
      {"CLSID_ObjectStream", CLSID_ObjectStream, "043731D0-A7CF-11D1-8BD1-080009EE4E41"},
      {"CLSID_VariantStreamIO", CLSID_VariantStreamIO, "12DADD0E-4D96-4599-B4BA-F9246A8AD312"},
      {"IUnitConverter", IUnitConverter::iid, "1F3FBCA9-6611-4567-88E4-E0FA8B6FB26D"},
      {"CLSID_UnitConverter", CLSID_UnitConverter, "2F65C2F2-701B-4E11-9157-FC4A3D0B6069"},
      {"CLSID_DOMDocument", CLSID_DOMDocument, "2933BF90-7B36-11D2-B20E-00C04F983E60"},
      {"IXMLSerializer", IXMLSerializer::iid, "DEA199D0-371C-4955-844C-B67705E1EDB2"},
      {"CLSID_XMLStream", CLSID_XMLStream, "DB2CDE6F-A264-4129-A4CE-99F9A47F1830"},
      {"CLSID_XMLWriter", CLSID_XMLWriter, "105A5345-85F8-4B27-A1D2-5D2262C6D27E"},
      {"CLSID_XMLReader", CLSID_XMLReader, "B853965E-FD52-4ED2-80C2-F0E27A2C6E8A"},
      {"CLSID_XMLNamespaces", CLSID_XMLNamespaces, "95547DD2-8871-498B-918B-CF10EAF50F63"},
      {"CLSID_XMLSerializer", CLSID_XMLSerializer, "4FE5C28E-35E6-403F-8431-E16B1F99AE4E"},
      {"IZipArchive", IZipArchive::iid, "55DF03AE-B4F8-4387-B8B5-6FB22B15DDAC"},
      {"CLSID_ZipArchive", CLSID_ZipArchive, "3C1841DB-3625-464F-B216-41811A7E8A6C"},
  };
  // EXPECT_EQ records a mismatch and lets the loop go on, so one run reports each wrong
  // identifier; an ASSERT_EQ would stop at the first. The formatter returns the GUID inside
  // braces, so the row's text is wrapped to match: for CLSID_Field the right-hand side becomes
  // "{F94F7534-9FDF-11D0-BEC7-00805F7C4268}", 38 characters. The explicit std::string is needed
  // because "{" and the field are both plain character pointers, which cannot be added. Comparing
  // texts rather than GUID structs also makes a failure print both identifiers in readable form,
  // followed by the row's label.
  for (const Identifier& id : table)
    EXPECT_EQ(orvane::com::guid_to_string(id.guid), "{" + std::string(id.expected) + "}") << id.name;
}

}  // namespace
