// Reading workspace documents: a complete document in memory, and refused
// documents with the line and message that say what is wrong.
#include <gtest/gtest.h>

#include "document.h"

namespace orvane::geodatabase::xml {
namespace {

const char* const good = R"(<?xml version="1.0" encoding="UTF-8"?>
<WorkspaceDocument version="1">
  <!-- a comment -->
  <Domains>
    <CodedValueDomain name="RoadClass" fieldType="SmallInteger" description="Class">
      <Code value="1" name="Highway"/>
      <Code value="2" name="Street"/>
    </CodedValueDomain>
    <RangeDomain name="Width" fieldType="Double" min="0" max="100.5" mergePolicy="SumValues"/>
  </Domains>
  <Table name="ROAD_INFO" alias="Road information">
    <Fields>
      <Field name="OBJECTID" type="OID"/>
      <Field name="NAME" type="String" length="5" alias="Name" nullable="false" default="n/a"/>
      <Field name="CLASS" type="SmallInteger" domain="RoadClass"/>
      <Field name="WIDTH" type="Double"/>
      <Field name="OPENED" type="Date"/>
      <Field name="DATA" type="Blob"/>
      <Field name="GFID" type="GUID"/>
    </Fields>
    <Subtypes field="class" default="2">
      <Subtype code="1" name="Highway"><FieldDomain field="WIDTH" domain="Width"/></Subtype>
      <Subtype code="2" name="Street"/>
    </Subtypes>
    <Rows>
      <Row>
        <Value field="OBJECTID">17</Value>
        <Value field="name"> a&amp;b</Value>
        <Value field="OPENED">1899-12-29 06:00:00</Value>
        <Value field="WIDTH" null="true"/>
        <Value field="DATA">AAEC/w==</Value>
        <Value field="GFID">{12345678-ABCD-ef01-2345-6789ABCDEF01}</Value>
      </Row>
      <Row/>
    </Rows>
  </Table>
  <FeatureClass name="ROADS">
    <Fields>
      <Field name="SHAPE" type="Geometry" geometryType="Polyline" hasZ="true" wkid="4326"/>
    </Fields>
  </FeatureClass>
  <FeatureClass name="AREAS">
    <Fields>
      <Field name="SHAPE" type="Geometry" geometryType="Polygon">
        <SpatialReference><![CDATA[GEOGCS["WGS 84"]]]></SpatialReference>
      </Field>
    </Fields>
  </FeatureClass>
</WorkspaceDocument>
)";

// The second Row is empty although NAME may not be NULL. It is accepted because NAME has the
// default "n/a"; the refused documents below hold the same situation without a default, and there
// the row is an error.
TEST(WorkspaceDocument, ReadsDomainsDatasetsSubtypesAndRows) {
  auto r = read_document(good);
  // The text after << is evaluated only when the assertion fails, that is when the variant holds a
  // ReadError, so std::get does not throw on the good path.
  ASSERT_TRUE(std::holds_alternative<Document>(r))
      << std::get<ReadError>(r).line << ": " << std::get<ReadError>(r).message;
  const Document& d = std::get<Document>(r);
  ASSERT_EQ(d.domains.size(), 2u);
  EXPECT_EQ(d.domains[0].codes.size(), 2u);
  // The code text "2" has to arrive as a 64-bit integer even though the domain is of type
  // SmallInteger. The comparison covers the held type as well as the number, so a string "2" or a
  // double 2.0 would fail here.
  EXPECT_EQ(d.domains[0].codes[1].value, Value(std::int64_t{2}));
  EXPECT_EQ(d.domains[1].type, orvDomainTypeRange);
  EXPECT_EQ(d.domains[1].max, Value(100.5));
  EXPECT_EQ(d.domains[1].merge_policy, orvMergePolicySumValues);
  ASSERT_EQ(d.datasets.size(), 3u);
  const DatasetDef& t = d.datasets[0];
  EXPECT_EQ(t.alias, "Road information");
  EXPECT_EQ(t.fields[1].length, 5);
  EXPECT_FALSE(t.fields[1].nullable);
  EXPECT_EQ(*t.fields[1].default_value, Value(std::string("n/a")));
  // The document says field="class"; the definition keeps the spelling of the declared field, so
  // later lookups can use the name as it stands in the field list.
  EXPECT_EQ(t.subtype_field, "CLASS");
  EXPECT_EQ(t.default_subtype, 2);
  ASSERT_EQ(t.subtypes.size(), 2u);
  // A subtype's domain is stored as a pair of names, field first and domain second, and not as a
  // position or a pointer. Here WIDTH gets the domain Width for code 1, while code 2 lists
  // nothing.
  EXPECT_EQ(t.subtypes[0].field_domains[0], (std::pair<std::string, std::string>("WIDTH", "Width")));
  ASSERT_EQ(t.rows.size(), 2u);
  const auto& values = t.rows[0].values;  // the OID value is dropped
  // The first Row has six Value elements and loses the one for OBJECTID. CLASS is not mentioned in
  // the row at all and therefore gets no entry, unlike WIDTH, which is given as null and does get
  // one.
  ASSERT_EQ(values.size(), 5u);
  // The first part of a pair is the position in t.fields, and the pairs keep the order of the
  // document: 1, 4, 3, 5 and then GFID. The leading blank survives, and the length limit of 5
  // applies to the resolved text: " a&b" has 4 characters, while the markup with &amp; has 8.
  EXPECT_EQ(values[0], (std::pair<std::size_t, Value>(1, std::string(" a&b"))));
  // Before the epoch the day is negative but the time of day still counts forward as a positive
  // fraction. 1899-12-29 is day -1 and 06:00 is 0.25, which gives -1.25 and not -0.75.
  EXPECT_EQ(values[1], (std::pair<std::size_t, Value>(4, Date{-1.25})));
  // An explicit null is stored as monostate, which keeps it apart from a field that the row leaves
  // out.
  EXPECT_EQ(values[2], (std::pair<std::size_t, Value>(3, std::monostate{})));
  EXPECT_EQ(values[3], (std::pair<std::size_t, Value>(5, Bytes{0, 1, 2, 255})));
  // A row remembers the line of its own start tag, so that a fault found after reading can still
  // be traced to a place in the document.
  EXPECT_EQ(t.rows[0].line, 26u);
  // The two feature classes cover the two ways to give a spatial reference: a number in the wkid
  // attribute, or text in a SpatialReference element.
  EXPECT_EQ(d.datasets[1].fields[0].wkid, 4326);
  EXPECT_TRUE(d.datasets[1].fields[0].has_z);
  // The CDATA section lets quotes and brackets stand unescaped. Of the three closing brackets in
  // the document, the first belongs to the text and the other two, with the >, end the section.
  EXPECT_EQ(d.datasets[2].fields[0].wkt, R"(GEOGCS["WGS 84"])");
}

// Day 0 is 1899-12-30 and the time is a fraction of a day, so noon on 2005-01-02 is 38354.5. A
// blank or a T may separate date and time, and a date alone means midnight.
TEST(WorkspaceDocument, DatesAreOleAutomationDates) {
  EXPECT_EQ(parse_date("1899-12-30"), 0.0);
  EXPECT_EQ(parse_date("2005-01-02 12:00:00"), 38354.5);
  EXPECT_EQ(parse_date("2000-02-29T00:00:00"), 36585.0);
  // 2001 is not a leap year, so the day must be checked against the month and the year; 2000-02-29
  // above passes.
  EXPECT_FALSE(parse_date("2001-02-29"));
  // Hours end at 23; 24:00:00 is not taken as midnight of the next day.
  EXPECT_FALSE(parse_date("2005-01-02 24:00:00"));
  // Month and day need two digits, although the numbers themselves would be in range.
  EXPECT_FALSE(parse_date("2005-1-2"));
}

// The text has no XML declaration, so the encoding can be told only from the byte order mark FF
// FE, which means little-endian UTF-16. The document also shows that an empty Fields element is
// enough for a dataset.
TEST(WorkspaceDocument, Utf16DocumentsAreRead) {
  std::string text = "\xFF\xFE";
  for (char c :
       std::string(R"(<WorkspaceDocument version="1"><Table name="T"><Fields/></Table></WorkspaceDocument>)")) {
    // The characters are all ASCII, so each UTF-16 unit is the character's byte followed by a zero
    // byte. The result is full of zero bytes and must be passed on with its length, as std::string
    // does, and not as a C string.
    text.push_back(c);
    text.push_back('\0');
  }
  auto r = read_document(text);
  ASSERT_TRUE(std::holds_alternative<Document>(r)) << std::get<ReadError>(r).message;
  EXPECT_EQ(std::get<Document>(r).datasets[0].name, "T");
}

struct Refused {
  const char* body;  // inside <WorkspaceDocument version="1">, which is line 1
  std::size_t line;
  const char* message;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Refused. Failure output then shows the expected message in place of the raw bytes of the struct.
void PrintTo(const Refused& r, std::ostream* os) { *os << r.message; }

class RefusedDocument : public testing::TestWithParam<Refused> {};

TEST_P(RefusedDocument, NamesLineAndFault) {
  const Refused& c = GetParam();
  const std::string text = std::string("<WorkspaceDocument version=\"1\">\n") + c.body + "\n</WorkspaceDocument>\n";
  auto r = read_document(text);
  // This has to be an ASSERT: if the document were accepted, the std::get calls that follow would
  // throw.
  ASSERT_TRUE(std::holds_alternative<ReadError>(r));
  EXPECT_EQ(std::get<ReadError>(r).message, c.message);
  EXPECT_EQ(std::get<ReadError>(r).line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedDocument,
    testing::Values(
        Refused{"<Table name=\"T\"><Fields></Table>", 2,
                "the document is not well-formed XML: Start-end tags mismatch"},
        Refused{"<Table name=\"T\"><Fields/></Table>\n<Table name=\"t\"><Fields/></Table>", 3,
                "dataset 't' is defined twice"},
        Refused{"<Table name=\"\"><Fields/></Table>", 2, "Table has an empty name"},
        Refused{"<Table><Fields/></Table>", 2, "Table needs the attribute 'name'"},
        Refused{"<Table name=\"T\" colour=\"red\"><Fields/></Table>", 2, "Table has an unknown attribute 'colour'"},
        Refused{"<View name=\"T\"/>", 2, "unexpected element View in WorkspaceDocument"},
        Refused{"text", 2, "unexpected text in WorkspaceDocument"},
        Refused{"<Table name=\"T\"/>", 2, "dataset 'T' has no Fields"},
        Refused{"<Table name=\"T\"><Rows/><Fields/></Table>", 2, "Rows must come after Fields"},
        Refused{"<Table name=\"T\"><Fields>\n<Field name=\"A\" type=\"Text\"/></Fields></Table>", 3,
                "unknown field type 'Text'"},
        Refused{"<Table name=\"T\"><Fields>\n<Field name=\"A\" type=\"String\"/>\n<Field name=\"a\" "
                "type=\"Integer\"/></Fields></Table>",
                4, "field 'a' of 'T' is defined twice"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\" length=\"5\"/></Fields></Table>", 2,
                "only String fields have a length"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\" nullable=\"yes\"/></Fields></Table>", 2,
                "attribute 'nullable' must be true or false, not 'yes'"},
        Refused{
            "<Table name=\"T\"><Fields><Field name=\"A\" type=\"SmallInteger\" default=\"40000\"/></Fields></Table>", 2,
            "field 'A' default: '40000' is not a 16-bit whole number"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"String\" length=\"2\" "
                "default=\"abc\"/></Fields></Table>",
                2, "the value of field 'A' is longer than 2 characters"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"OID\"/><Field name=\"B\" "
                "type=\"OID\"/></Fields></Table>",
                2, "dataset 'T' has more than one OID field"},
        Refused{
            "<Table name=\"T\"><Fields><Field name=\"S\" type=\"Geometry\" geometryType=\"Point\"/></Fields></Table>",
            2, "table 'T' cannot have a Geometry field"},
        Refused{"<FeatureClass name=\"F\"><Fields><Field name=\"A\" type=\"Integer\"/></Fields></FeatureClass>", 2,
                "feature class 'F' needs exactly one Geometry field"},
        Refused{"<FeatureClass name=\"F\"><Fields><Field name=\"S\" type=\"Geometry\"/></Fields></FeatureClass>", 2,
                "field 'S' needs the attribute 'geometryType'"},
        Refused{"<FeatureClass name=\"F\"><Fields><Field name=\"S\" type=\"Geometry\" "
                "geometryType=\"Circle\"/></Fields></FeatureClass>",
                2, "unknown value 'Circle' of attribute 'geometryType'"},
        Refused{"<Domains><RangeDomain name=\"R\" fieldType=\"Integer\" min=\"5\" max=\"1\"/></Domains>", 2,
                "domain 'R' has min greater than max"},
        Refused{"<Domains><RangeDomain name=\"R\" fieldType=\"String\" min=\"a\" max=\"b\"/></Domains>", 2,
                "domain 'R' cannot be a range of type String"},
        Refused{"<Domains><CodedValueDomain name=\"C\" fieldType=\"Integer\">\n<Code value=\"1\" name=\"a\"/>\n<Code "
                "value=\"1\" name=\"b\"/></CodedValueDomain></Domains>",
                4, "domain 'C' has the code '1' twice"},
        Refused{"<Domains><CodedValueDomain name=\"C\" fieldType=\"Integer\"/><CodedValueDomain name=\"c\" "
                "fieldType=\"Integer\"/></Domains>",
                2, "domain 'c' is defined twice"},
        Refused{"<Domains><CodedValueDomain name=\"C\" fieldType=\"Integer\"/></Domains>\n<Table "
                "name=\"T\"><Fields><Field name=\"A\" type=\"String\" domain=\"C\"/></Fields></Table>",
                3, "domain 'C' holds values of type Integer, field 'A' is String"},
        Refused{"<Table name=\"T\"><Fields/></Table><Domains/>", 2, "Domains must come once, before the datasets"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"String\"/></Fields><Subtypes field=\"A\" "
                "default=\"1\"/></Table>",
                2, "the subtype field 'A' must be an Integer or SmallInteger field"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\"/></Fields><Subtypes field=\"A\" "
                "default=\"3\"><Subtype code=\"1\" name=\"x\"/></Subtypes></Table>",
                2, "the default subtype 3 is not among the subtypes"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\"/></Fields><Rows><Row>\n<Value "
                "field=\"B\">1</Value></Row></Rows></Table>",
                3, "'B' is not a field of 'T'"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\"/></Fields><Rows><Row>\n<Value "
                "field=\"A\">1.5</Value></Row></Rows></Table>",
                3, "field 'A': '1.5' is not a 32-bit whole number"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Date\"/></Fields><Rows><Row><Value "
                "field=\"A\">02/01/2005</Value></Row></Rows></Table>",
                2, "field 'A': '02/01/2005' is not a date (YYYY-MM-DD HH:MM:SS)"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Blob\"/></Fields><Rows><Row><Value "
                "field=\"A\">AAE</Value></Row></Rows></Table>",
                2, "field 'A': 'AAE' is not base64 text"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"GUID\"/></Fields><Rows><Row><Value "
                "field=\"A\">1234</Value></Row></Rows></Table>",
                2, "field 'A': '1234' is not a GUID in braces"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\" "
                "nullable=\"false\"/></Fields><Rows><Row><Value field=\"A\" null=\"true\"/></Row></Rows></Table>",
                2, "field 'A' may not be NULL"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\" "
                "nullable=\"false\"/></Fields><Rows>\n<Row/></Rows></Table>",
                3, "the row has no value for field 'A', which may not be NULL"},
        Refused{"<Table name=\"T\"><Fields><Field name=\"A\" type=\"Integer\"/></Fields><Rows><Row><Value "
                "field=\"A\">1</Value><Value field=\"a\">2</Value></Row></Rows></Table>",
                2, "the row gives field 'a' twice"}));

TEST(WorkspaceDocument, RootVersionAndDoctypeAreChecked) {
  // The message is returned as a copy, because the result it is taken from ends with the
  // statement. An accepted document makes std::get throw, which fails the test.
  auto error = [](const char* text) { return std::get<ReadError>(read_document(text)).message; };
  // This root also lacks a version, so the expected message fixes the order: the name of the root
  // is checked before its attributes.
  EXPECT_EQ(error("<Workspace/>"), "the root element must be WorkspaceDocument, not Workspace");
  EXPECT_EQ(error("<WorkspaceDocument version=\"2\"/>"), "unsupported document version '2'");
  EXPECT_EQ(error("<WorkspaceDocument/>"), "WorkspaceDocument needs the attribute 'version'");
  // The root that follows has the supported version, so the refusal comes from the declaration
  // itself.
  EXPECT_EQ(error("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><WorkspaceDocument version=\"1\"/>"),
            "document type declarations are not allowed");
  // Empty input counts as malformed XML and gets the same prefix as a tag mismatch.
  EXPECT_EQ(error(""), "the document is not well-formed XML: No document element found");
}

TEST(WorkspaceDocument, MissingFileIsReportedAsMissing) {
  std::string resolved;
  // The path mixes a slash with a backslash, written doubled in the literal. The flag tells a file
  // that is not there from one that was read and refused, so callers need not compare messages.
  auto r = read_document_file("/nonexistent/dir\\doc.xml", resolved);
  ASSERT_TRUE(std::holds_alternative<ReadError>(r));
  EXPECT_TRUE(std::get<ReadError>(r).missing);
}

}  // namespace
}  // namespace orvane::geodatabase::xml
