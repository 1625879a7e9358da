// The geodatabase's importer of workspace documents: XML files that describe
// domains, tables and feature classes (fields, subtypes, optionally rows),
// imported into a workspace under names chosen through a name mapping.
//
// Use (class CLSID_GdbImporter, interface IGdbXmlImport):
//   1. GenerateNameMapper(document, workspace, &mapping, &conflicts): reads
//      the document and proposes one entry per table and feature class, in
//      document order. An entry whose name the workspace already uses (or an
//      earlier entry took) has NameConflicts set and a proposed TargetName
//      of the name followed by "_1", "_2", ... (the first that is free).
//   2. The caller may change TargetName of any entry.
//   3. ImportWorkspace(document, mapping, workspace, schemaOnly): creates
//      the datasets of the mapping under their target names, with their
//      domains and subtypes and, unless schemaOnly, their rows. Datasets of
//      the document that the mapping does not list are not imported.
// Everything is checked before the workspace is written: a document that is
// malformed, a mapping whose target names are empty, repeated or taken, a
// domain of the workspace that has the document's name but another kind or
// field type, a value that does not suit its field. When writing fails part
// way, what the import created (datasets, domains) is removed again, so the
// workspace is as before. Failures set error information; messages about
// the document name its line.
//
// ---------------------------------------------------------------- document format
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <WorkspaceDocument version="1">
//     <Domains>
//       <CodedValueDomain name="RoadClass" fieldType="SmallInteger"
//                         description="Class of road">
//         <Code value="1" name="Highway"/>
//         <Code value="2" name="Street"/>
//       </CodedValueDomain>
//       <RangeDomain name="Width" fieldType="Double" min="0" max="100"/>
//     </Domains>
//     <Table name="ROAD_INFO" alias="Road information">
//       <Fields>
//         <Field name="OBJECTID" type="OID"/>
//         <Field name="NAME" type="String" length="50" alias="Name"
//                nullable="false" default="unnamed"/>
//         <Field name="CLASS" type="SmallInteger" domain="RoadClass"/>
//         <Field name="WIDTH" type="Double" domain="Width"/>
//         <Field name="OPENED" type="Date"/>
//         <Field name="DATA" type="Blob"/>
//       </Fields>
//       <Subtypes field="CLASS" default="1">
//         <Subtype code="1" name="Highway">
//           <FieldDomain field="WIDTH" domain="Width"/>
//         </Subtype>
//         <Subtype code="2" name="Street"/>
//       </Subtypes>
//       <Rows>
//         <Row>
//           <Value field="NAME">Main Street</Value>
//           <Value field="OPENED">2005-01-02 00:00:00</Value>
//           <Value field="WIDTH" null="true"/>
//           <Value field="DATA">AAEC</Value>
//         </Row>
//       </Rows>
//     </Table>
//     <FeatureClass name="ROADS" alias="Roads">
//       <Fields>
//         <Field name="OBJECTID" type="OID"/>
//         <Field name="SHAPE" type="Geometry" geometryType="Polyline"
//                hasZ="false" wkid="4326"/>
//       </Fields>
//       <Rows>
//         <Row><Value field="SHAPE">AQIAAAACAAAA...</Value></Row>
//       </Rows>
//     </FeatureClass>
//   </WorkspaceDocument>
//
// Elements and attributes (names are case-sensitive; unknown elements or
// attributes are refused, so a misspelt attribute never goes unnoticed):
//   WorkspaceDocument  root; version="1" (required). Children: at most one
//                      Domains, then Table and FeatureClass in any order.
//   CodedValueDomain   name, fieldType (SmallInteger, Integer, Single,
//                      Double, String, Date), description?, mergePolicy?
//                      (SumValues, AreaWeighted, DefaultValue), splitPolicy?
//                      (GeometryRatio, Duplicate, DefaultValue); Code
//                      children with value (in the field type's text form,
//                      below) and name; codes are unique.
//   RangeDomain        name, fieldType (a number type or Date), min, max
//                      (min <= max), description?, mergePolicy?, splitPolicy?
//   Table,
//   FeatureClass       name, alias?; one Fields; Subtypes?; Rows?.
//                      Dataset names are unique in a document (letter case
//                      ignored).
//   Field              name, type (SmallInteger, Integer, Single, Double,
//                      String, Date, OID, Geometry, Blob, GUID, GlobalID),
//                      alias?, length? (String), precision?, scale?,
//                      nullable? (true), editable? (true), required?
//                      (false), default? (a value of the type), domain?
//                      (a domain of the document or of the workspace, of the
//                      field's type). At most one OID field (the workspace
//                      adds one when there is none); field names unique
//                      (letter case ignored). A FeatureClass has exactly one
//                      Geometry field and a Table none; it carries
//                      geometryType (Point, Multipoint, Polyline, Polygon),
//                      hasZ? (false) and a spatial reference: wkid="<EPSG
//                      code>", or a SpatialReference child element whose
//                      text is WKT, or neither (unknown coordinate system).
//   Subtypes           field (an Integer or SmallInteger field), default (a
//                      code of the list); Subtype children with code and
//                      name, each with FieldDomain children (field, domain).
//   Row / Value        one Value per field at most; field names a field of
//                      the dataset; null="true" for NULL. Fields without a
//                      Value get their default. Values of OID and GlobalID
//                      fields are not kept: rows get new ones.
// Text forms of values: integers in decimal; Single and Double in decimal
// with '.' and an optional exponent; Date as "YYYY-MM-DD HH:MM:SS" (or
// "YYYY-MM-DD"); String as the text itself (blanks kept); GUID and GlobalID
// as braced GUID text; Blob as base64; Geometry as base64 of ISO WKB.
// Booleans are "true" or "false". The document may not declare a DTD or
// entities: nothing outside the file is ever read.
#pragma once

#include "orvane/com/types.h"
#include "orvane/geodatabase/interfaces/forward.h"

// Failures of this importer (error information says more).
inline constexpr HRESULT ORV_E_XML_DOCUMENT = DRAV_HR(0x800450A0);   // the document is malformed
inline constexpr HRESULT ORV_E_NAME_MAPPING = DRAV_HR(0x800450A1);   // a mapping that cannot be imported

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/xml_import.idl.
#include "orvane/geodatabase/idl/xml_import.h"
#include "orvane/geodatabase/idl/coclasses.h"

namespace orvane::geodatabase {

// Creates the importer (the class function for the runtime's class table:
// register_builtin_class(CLSID_GdbImporter, u"", create_xml_importer)).
HRESULT create_xml_importer(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::geodatabase
