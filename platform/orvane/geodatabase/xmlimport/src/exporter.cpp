// The workspace-document exporter (class CLSID_GdbExporter; see
// xml_export.h). The document is written as it is read from the workspace,
// row by row, so that a large table never sits in memory as a whole; it goes
// into "<path>.part" first and is renamed into place once complete.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "document.h"
#include "mapping.h"
#include "raise.h"
#include "orvane/com/boundary.h"
#include "orvane/com/factory.h"
#include "orvane/com/object.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace orvane::geodatabase {

namespace {

using namespace orvane::com;

// Names this component as the error source in the reports that ExportDatasets makes itself and in
// those that boundary makes for it.
constexpr std::string_view source = "GdbExporter";

using xml::call;
using xml::fail;
using xml::in_quotes;

// ---------------------------------------------------------------- text

// XML text of a value. Line ends and tabs are written as character
// references where a reader would otherwise change them (attribute values
// are normalised to blanks; a carriage return in text becomes a line feed),
// and so are the other control characters. A NUL cannot be carried.
std::string escaped(std::string_view s, bool attribute, const std::string& what) {
  // `attribute` picks the stricter form: a double quote becomes an entity, and tabs and line feeds
  // become character references. In element text these stay as they are, so the quotes of a WKT
  // string remain readable. `what` only serves the error message, to say where the offending text
  // stands.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 sequence would be
    // negative there, pass the test for values below 0x20 and be torn apart into references. As
    // unsigned values they are 0x80 or more and are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      default:
        if (u == 0) fail(ORV_E_XML_DOCUMENT, what + " holds a NUL character, which a document cannot carry");
        // A tab in an attribute is written as character reference 9, while the same tab in element
        // text is copied. A carriage return becomes reference 13 in both.
        if (u < 0x20 && (attribute || (c != '\n' && c != '\t')))
          out += "&#" + std::to_string(u) + ";";
        else
          out += c;
    }
  }
  return out;
}

// The index of a character is the 6-bit value it stands for, so the order must not change.
constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes three bytes into four characters per pass and hands the stream full buffers instead of
// single characters. An empty input writes nothing. Example: the single byte 0x4D (77) gives index
// 77 >> 2 = 19, "T", then (77 & 3) << 4 = 16, "Q", then two pad signs: "TQ==".
void write_base64(std::ostream& out, const std::uint8_t* data, std::size_t size) {
  char buffer[4096];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; i += 3) {
    // Bytes past the end count as 0 so that the shifts below stay defined; the size tests on the
    // third and fourth characters then put "=" where no input byte stood.
    const unsigned b0 = data[i], b1 = i + 1 < size ? data[i + 1] : 0, b2 = i + 2 < size ? data[i + 2] : 0;
    buffer[used++] = base64_digits[b0 >> 2];
    buffer[used++] = base64_digits[((b0 & 3) << 4) | (b1 >> 4)];
    buffer[used++] = i + 1 < size ? base64_digits[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    buffer[used++] = i + 2 < size ? base64_digits[b2 & 63] : '=';
    // The equality test is enough because the buffer size is a multiple of four: 1024 groups, from
    // 3072 input bytes, fill it exactly. With a size not divisible by four, `used` would step past
    // the end.
    if (used == sizeof buffer) {
      out.write(buffer, static_cast<std::streamsize>(used));
      used = 0;
    }
  }
  out.write(buffer, static_cast<std::streamsize>(used));
}

// to_chars without a format gives the shortest text that reads back as the same number, and it
// ignores the locale, so the decimal sign is a point everywhere. It writes no terminating NUL,
// hence the string is built up to r.ptr.
template <typename T>
std::string number_text(T x) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, x);
  return std::string(text, r.ptr);
}

// Any type other than VT_BSTR gives an empty string, so a caller has to convert first, as
// value_text does.
std::string bstr_text(const Variant& v) { return v.vt() == VT_BSTR ? to_utf8(bstr_view(v->bstrVal)) : std::string(); }

// Returns null for a kind with no name here, and write_field turns that into a refusal. The policy
// functions below fall back to a name instead.
const char* geometry_type_text(orvGeometryType t) {
  switch (t) {
    case orvGeometryPoint: return "Point";
    case orvGeometryMultipoint: return "Multipoint";
    case orvGeometryPolyline: return "Polyline";
    case orvGeometryPolygon: return "Polygon";
    default: return nullptr;
  }
}

// Any other policy is written as "DefaultValue", which is also what DomainDef starts with.
const char* merge_text(orvMergePolicyType p) {
  switch (p) {
    case orvMergePolicySumValues: return "SumValues";
    case orvMergePolicyAreaWeighted: return "AreaWeighted";
    default: return "DefaultValue";
  }
}

// Any other policy is written as "Duplicate", which is also what DomainDef starts with.
const char* split_text(orvSplitPolicyType p) {
  switch (p) {
    case orvSplitPolicyGeometryRatio: return "GeometryRatio";
    case orvSplitPolicyDefaultValue: return "DefaultValue";
    default: return "Duplicate";
  }
}

// ---------------------------------------------------------------- the export

struct FieldInfo {
  std::string name;
  orvFieldType type = orvFieldTypeString;
  // Kept from read_fields so that write_field and write_subtypes can ask for the remaining
  // properties later without going through the table again.
  ComPtr<IField> field;
};

// One mapping entry, opened and checked. `target` is the name the document gets; `source_name` is
// the name in the workspace, used in messages and to judge whether an alias says anything new.
struct Dataset {
  std::string target;
  std::string source_name;
  ComPtr<ITable> table;
  bool feature_class = false;
  // Holds the table's fields without gaps and in the table's order: write_rows passes the position
  // in this vector to get_Value as the field index. Leaving a field out here would shift the
  // values of those after it.
  std::vector<FieldInfo> fields;
};

// Writes one document in two passes. The first opens the mapped datasets and gathers their fields
// and domains; the second writes domains, then datasets. The split is needed because the Domains
// element comes first, yet which domains belong in it is known only after the fields and subtypes
// of all datasets have been read. An object serves one run, since its lists are not cleared.
class Export {
 public:
  Export(std::ostream& out, bool schema_only) : out_(out), schema_only_(schema_only) {}

  // read_mapping must come first, as it fills the two lists that the writing steps go through. It
  // also means that a bad mapping entry or an unsupported field type is found before any text is
  // written.
  void run(IEnumNameMapping* mapping) {
    read_mapping(mapping);
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WorkspaceDocument version=\"1\">\n";
    write_domains();
    for (auto& ds : datasets_) write_dataset(ds);
    out_ << "</WorkspaceDocument>\n";
  }

 private:
  // Handles each entry completely (names, opening, fields) before it joins datasets_, so the list
  // holds only datasets that are ready to write.
  void read_mapping(IEnumNameMapping* mapping) {
    xml::read_name_mapping(mapping, [&](INameMapping& entry, std::string name, std::string target) {
      Dataset ds;
      ds.source_name = std::move(name);
      ds.target = std::move(target);
      if (ds.target.find_first_not_of(" \t") == std::string::npos)
        fail(ORV_E_NAME_MAPPING, "the name mapping gives " + in_quotes(ds.source_name) + " an empty target name");
      // The test uses same_name, the document's own comparison of names, instead of ==. It looks
      // at the entries accepted so far, so the second of two equal targets is the one reported.
      for (const auto& other : datasets_)
        if (xml::same_name(other.target, ds.target))
          fail(ORV_E_NAME_MAPPING, "the name mapping gives the target name " + in_quotes(ds.target) + " twice");
      ComPtr<INameMappingSource> from;
      ComPtr<IName> source_name;
      // An entry without INameMappingSource is not an error at this point: source_name stays null
      // and the next test reports it, together with entries whose source is null.
      if (SUCCEEDED(entry.QueryInterface(INameMappingSource::iid, reinterpret_cast<void**>(from.put()))))
        call(from->get_SourceName(source_name.put()), "reading the name mapping");
      if (!source_name)
        fail(ORV_E_NAME_MAPPING, "the name mapping entry " + in_quotes(ds.source_name) + " names no dataset to export");
      ComPtr<IUnknown> opened;
      call(source_name->Open(opened.put()), "opening " + in_quotes(ds.source_name));
      ds.table = opened.as<ITable>();
      if (!ds.table) fail(E_NOINTERFACE, in_quotes(ds.source_name) + " is neither a table nor a feature class");
      // Decides only the element name, FeatureClass or Table; fields, subtypes and rows are
      // written the same way for both, through ITable.
      ds.feature_class = static_cast<bool>(opened.as<IFeatureClass>());
      read_fields(ds);
      datasets_.push_back(std::move(ds));
    });
  }

  // Fills ds.fields and collects the domains that the dataset refers to: those of the fields
  // themselves and those that subtypes put in their place.
  void read_fields(Dataset& ds) {
    ComPtr<IFields> fields;
    call(ds.table->get_Fields(fields.put()), "reading the fields of " + in_quotes(ds.source_name));
    LONG count = 0;
    call(fields->get_FieldCount(&count), "reading the fields of " + in_quotes(ds.source_name));
    for (LONG i = 0; i < count; ++i) {
      FieldInfo f;
      call(fields->get_Field(i, f.field.put()), "reading the fields of " + in_quotes(ds.source_name));
      Bstr name;
      call(f.field->get_Name(name.put()), "reading the fields of " + in_quotes(ds.source_name));
      f.name = name.utf8();
      call(f.field->get_Type(&f.type), "reading field " + in_quotes(f.name));
      // field_type_text answers "?" for a type with no name in documents. The export stops here
      // instead of skipping the field, since a skipped field would lose data and break the index
      // rule of Dataset::fields.
      if (std::string_view(xml::field_type_text(f.type)) == "?")
        fail(ORV_E_NOT_SUPPORTED, "field " + in_quotes(f.name) + " of " + in_quotes(ds.source_name) +
                                      " is of a type that documents do not hold");
      ComPtr<IDomain> domain;
      call(f.field->get_Domain(domain.put()), "reading field " + in_quotes(f.name));
      remember_domain(domain.get());
      ds.fields.push_back(std::move(f));
    }
    auto subtypes = ds.table.as<ISubtypes>();
    VARIANT_BOOL has = VARIANT_FALSE;
    // `has` stays false for a table that does not offer ISubtypes, so the one test below covers
    // both that case and a table without subtypes.
    if (subtypes) call(subtypes->get_HasSubtype(&has), "reading the subtypes of " + in_quotes(ds.source_name));
    if (has == VARIANT_FALSE) return;
    // Asks for each pair of subtype and field, because a domain may be used by a subtype alone.
    // Without this pass write_subtypes could name a domain that the Domains element does not
    // define.
    for (const auto& [code, name] : subtype_list(subtypes.get(), ds))
      for (const auto& f : ds.fields) {
        ComPtr<IDomain> domain;
        call(subtypes->get_Domain(code, Bstr(f.name), domain.put()),
             "reading the subtypes of " + in_quotes(ds.source_name));
        remember_domain(domain.get());
      }
  }

  // Reads the enumerator to its end. Used twice per dataset with subtypes: by read_fields to find
  // domains and by write_subtypes to write them.
  std::vector<std::pair<LONG, std::string>> subtype_list(ISubtypes* subtypes, const Dataset& ds) {
    std::vector<std::pair<LONG, std::string>> out;
    ComPtr<IEnumSubtype> list;
    call(subtypes->get_Subtypes(list.put()), "reading the subtypes of " + in_quotes(ds.source_name));
    for (;;) {
      Bstr name;
      LONG code = 0;
      const HRESULT hr = list->Next(name.put(), &code);
      // The end of the list is a success code other than S_OK, which `call` lets through, so the
      // two tests are both needed: this one for failures, the next for the end.
      call(hr, "reading the subtypes of " + in_quotes(ds.source_name));
      if (hr != S_OK) break;
      out.emplace_back(code, name.utf8());
    }
    return out;
  }

  static std::string domain_name(IDomain* domain) {
    Bstr name;
    call(domain->get_Name(name.put()), "reading a domain");
    return name.utf8();
  }

  // Keeps one domain per name, in the order first met. Two fields sharing a domain may hand over
  // different objects for it, so names are compared, not pointers; the first object is the one
  // written. Null, for a field without a domain, is ignored.
  void remember_domain(IDomain* domain) {
    if (!domain) return;
    const std::string name = domain_name(domain);
    for (const auto& d : domains_)
      if (xml::same_name(domain_name(d.get()), name)) return;
    domains_.emplace_back(domain);
  }

  // --- values -------------------------------------------------------------

  // The text of a value of a field type, in the forms the reader takes.
  std::string value_text(const VARIANT& raw, orvFieldType type, const std::string& what) {
    // `convert` changes v in place and leaves it alone if it already has the wanted type. The
    // union member must be read only after it: a VT_I2 of 7 in an integer field becomes VT_I4, and
    // only then does lVal hold 7.
    Variant v(raw);
    auto convert = [&](VARTYPE vt) {
      if (v.vt() != vt) call(v.change_type(vt), what + ": the value is not of the field's type");
    };
    switch (type) {
      case orvFieldTypeSmallInteger:
      case orvFieldTypeInteger:
      case orvFieldTypeOID: convert(VT_I4); return std::to_string(v->lVal);
      // A single as the double it is: its own shortest text may read back
      // as a double just beyond the single range (FLT_MAX does).
      case orvFieldTypeSingle: convert(VT_R4); return number_text(static_cast<double>(v->fltVal));
      case orvFieldTypeDouble: convert(VT_R8); return number_text(v->dblVal);
      case orvFieldTypeDate: {
        convert(VT_DATE);
        auto text = xml::format_date(v->date);
        if (!text) fail(ORV_E_NOT_SUPPORTED, what + ": the date cannot be written (years 100 to 9999 only)");
        return *text;
      }
      // The remaining types are written through their string form. Blob and geometry values do not
      // come this way from write_rows, which sends them to bytes_of.
      default: convert(VT_BSTR); return bstr_text(v);
    }
  }

  // The bytes of a geometry (as WKB) or of a blob. The caller has already dealt with NULL values;
  // any variant that carries no object is refused.
  std::vector<std::uint8_t> bytes_of(const VARIANT& v, orvFieldType type, const std::string& what) {
    if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) fail(E_UNEXPECTED, what + ": the value is not of the field's type");
    // Reading punkVal also fits VT_DISPATCH: both pointers share the union's storage and IDispatch
    // derives from IUnknown.
    ComPtr<IUnknown> object(v.punkVal);
    std::vector<std::uint8_t> out;
    if (type == orvFieldTypeGeometry) {
      auto shape = object.as<IGeometry>();
      if (!shape) fail(E_NOINTERFACE, what + ": the shape is no geometry");
      call(orvane::geometry::wkb_encode(shape.get(), out), what + ": the shape cannot be written as WKB");
      return out;
    }
    auto blob = object.as<IMemoryBlobStream>();
    if (!blob) fail(E_NOINTERFACE, what + ": the value is no blob");
    BYTE* data = nullptr;
    ULONG size = 0;
    call(blob->ExportToMemory(&data, &size), what + ": reading the blob");
    // The stream allocates the buffer and this function has to free it once copied. A null buffer
    // gives an empty vector, which is later written as an empty value, not as null.
    if (data) {
      out.assign(data, data + size);
      CoTaskMemFree(data);
    }
    return out;
  }

  // --- writing ------------------------------------------------------------

  void attribute(const char* name, std::string_view value, const std::string& what) {
    out_ << ' ' << name << "=\"" << escaped(value, true, what) << '"';
  }

  void write_domains() {
    // Without domains the element is left out altogether.
    if (domains_.empty()) return;
    out_ << "  <Domains>\n";
    for (const auto& domain : domains_) {
      const std::string name = domain_name(domain.get());
      const std::string what = "domain " + in_quotes(name);
      orvDomainType type{};
      orvFieldType field_type{};
      orvMergePolicyType merge{};
      orvSplitPolicyType split{};
      Bstr description;
      call(domain->get_Type(&type), what);
      call(domain->get_FieldType(&field_type), what);
      call(domain->get_MergePolicy(&merge), what);
      call(domain->get_SplitPolicy(&split), what);
      call(domain->get_Description(description.put()), what);
      // Everything that is not a coded-value domain takes the range path; an object of some other
      // kind is caught there by the cast to IRangeDomain.
      const bool coded = type == orvDomainTypeCodedValue;
      out_ << (coded ? "    <CodedValueDomain" : "    <RangeDomain");
      attribute("name", name, what);
      attribute("fieldType", xml::field_type_text(field_type), what);
      if (!description.view().empty()) attribute("description", description.utf8(), what);
      attribute("mergePolicy", merge_text(merge), what);
      attribute("splitPolicy", split_text(split), what);
      if (!coded) {
        auto range = domain.as<IRangeDomain>();
        if (!range) fail(E_NOINTERFACE, what + " is no range domain");
        Variant min, max;
        call(range->get_MinValue(min.put()), what);
        call(range->get_MaxValue(max.put()), what);
        // The limits are written in the type of the domain's field, as the codes below are, so a
        // date limit has the same form as a date in a row.
        attribute("min", value_text(min, field_type, what), what);
        attribute("max", value_text(max, field_type, what), what);
        out_ << "/>\n";
        continue;
      }
      auto codes = domain.as<ICodedValueDomain>();
      if (!codes) fail(E_NOINTERFACE, what + " is no coded-value domain");
      LONG count = 0;
      call(codes->get_CodeCount(&count), what);
      out_ << ">\n";
      for (LONG i = 0; i < count; ++i) {
        Variant value;
        Bstr code_name;
        call(codes->get_Value(i, value.put()), what);
        call(codes->get_Name(i, code_name.put()), what);
        out_ << "      <Code";
        attribute("value", value_text(value, field_type, what), what);
        attribute("name", code_name.utf8(), what);
        out_ << "/>\n";
      }
      out_ << "    </CodedValueDomain>\n";
    }
    out_ << "  </Domains>\n";
  }

  // Writes fields, then subtypes, then rows. In a schema-only export the Rows element is missing,
  // not empty.
  void write_dataset(Dataset& ds) {
    const char* element = ds.feature_class ? "FeatureClass" : "Table";
    const std::string what = in_quotes(ds.source_name);
    out_ << "  <" << element;
    attribute("name", ds.target, what);
    if (auto object_class = ds.table.as<IObjectClass>()) {
      Bstr alias;
      call(object_class->get_AliasName(alias.put()), "reading the alias of " + what);
      const std::string a = alias.utf8();
      // An alias that only repeats the source name is dropped. Example: "roads" exported as
      // "roads_2" with alias "roads" gets no alias attribute, but the alias "Main roads" is
      // written.
      if (!a.empty() && a != ds.source_name) attribute("alias", a, what);
    }
    out_ << ">\n    <Fields>\n";
    for (const auto& f : ds.fields) write_field(f, what);
    out_ << "    </Fields>\n";
    write_subtypes(ds);
    if (!schema_only_) write_rows(ds);
    out_ << "  </" << element << ">\n";
  }

  // Writes only what departs from the defaults in FieldDef: a field that is nullable, editable and
  // not required gets none of those three attributes, and a precision or scale of 0 is left out.
  void write_field(const FieldInfo& f, const std::string& dataset) {
    const std::string what = "field " + in_quotes(f.name) + " of " + dataset;
    IField* field = f.field.get();
    out_ << "      <Field";
    attribute("name", f.name, what);
    attribute("type", xml::field_type_text(f.type), what);
    Bstr alias;
    call(field->get_AliasName(alias.put()), what);
    if (!alias.view().empty() && alias.utf8() != f.name) attribute("alias", alias.utf8(), what);
    LONG length = 0, precision = 0, scale = 0;
    call(field->get_Length(&length), what);
    call(field->get_Precision(&precision), what);
    call(field->get_Scale(&scale), what);
    if (f.type == orvFieldTypeString) attribute("length", std::to_string(length), what);
    if (precision > 0) attribute("precision", std::to_string(precision), what);
    if (scale > 0) attribute("scale", std::to_string(scale), what);
    if (f.type != orvFieldTypeOID) {
      VARIANT_BOOL nullable = VARIANT_TRUE, editable = VARIANT_TRUE, required = VARIANT_FALSE;
      call(field->get_IsNullable(&nullable), what);
      call(field->get_Editable(&editable), what);
      call(field->get_Required(&required), what);
      if (nullable == VARIANT_FALSE) attribute("nullable", "false", what);
      if (editable == VARIANT_FALSE) attribute("editable", "false", what);
      if (required != VARIANT_FALSE) attribute("required", "true", what);
    }
    // The default is still fetched for the excluded types, but not written. For the others
    // VT_EMPTY and VT_NULL both mean that there is none, so a default of 0 or an empty string does
    // get its attribute.
    const bool takes_default = f.type != orvFieldTypeOID && f.type != orvFieldTypeGeometry &&
                               f.type != orvFieldTypeBlob && f.type != orvFieldTypeGlobalID;
    Variant fallback;
    call(field->get_DefaultValue(fallback.put()), what);
    if (takes_default && fallback.vt() != VT_EMPTY && fallback.vt() != VT_NULL)
      attribute("default", value_text(fallback, f.type, what + " default"), what);
    ComPtr<IDomain> domain;
    call(field->get_Domain(domain.put()), what);
    if (domain) attribute("domain", domain_name(domain.get()), what);
    // Other fields end here; what follows needs the geometry definition.
    if (f.type != orvFieldTypeGeometry) {
      out_ << "/>\n";
      return;
    }
    ComPtr<IGeometryDef> def;
    call(field->get_GeometryDef(def.put()), what);
    if (!def) fail(E_POINTER, what + " has no geometry definition");
    orvGeometryType shape_type{};
    VARIANT_BOOL has_z = VARIANT_FALSE;
    call(def->get_GeometryType(&shape_type), what);
    call(def->get_HasZ(&has_z), what);
    const char* shape_text = geometry_type_text(shape_type);
    if (!shape_text) fail(ORV_E_NOT_SUPPORTED, what + " holds shapes of a kind that documents do not hold");
    attribute("geometryType", shape_text, what);
    if (has_z != VARIANT_FALSE) attribute("hasZ", "true", what);
    ComPtr<ISpatialReference> reference;
    call(def->get_SpatialReference(reference.put()), what);
    LONG code = 0;
    if (reference) call(reference->get_FactoryCode(&code), what);
    std::string wkt;
    // The factory code takes precedence and WKT is only the substitute. A reference with code 4326
    // gives wkid="4326" and no WKT; one with code 0 gives its WKT and no wkid. If there is no WKT
    // to be had either, the field is written without a spatial reference.
    if (reference && code <= 0)
      if (auto text = reference.as<ISpatialReferenceWKT>()) {
        Bstr w;
        if (SUCCEEDED(text->get_WKT(w.put()))) wkt = w.utf8();
      }
    if (code > 0) attribute("wkid", std::to_string(code), what);
    if (wkt.empty()) {
      out_ << "/>\n";
      return;
    }
    // WKT goes into a child element as text, so the Field element needs a closing tag only in this
    // case.
    out_ << "><SpatialReference>" << escaped(wkt, false, what) << "</SpatialReference></Field>\n";
  }

  // Leaves the element out for a table without subtypes. It uses the same test as read_fields, so
  // the domains named here were collected there.
  void write_subtypes(const Dataset& ds) {
    auto subtypes = ds.table.as<ISubtypes>();
    VARIANT_BOOL has = VARIANT_FALSE;
    if (subtypes) call(subtypes->get_HasSubtype(&has), "reading the subtypes of " + in_quotes(ds.source_name));
    if (has == VARIANT_FALSE) return;
    const std::string what = "the subtypes of " + in_quotes(ds.source_name);
    Bstr field;
    LONG default_code = 0;
    call(subtypes->get_SubtypeFieldName(field.put()), what);
    call(subtypes->get_DefaultSubtypeCode(&default_code), what);
    out_ << "    <Subtypes";
    attribute("field", field.utf8(), what);
    attribute("default", std::to_string(default_code), what);
    out_ << ">\n";
    for (const auto& [code, name] : subtype_list(subtypes.get(), ds)) {
      out_ << "      <Subtype";
      attribute("code", std::to_string(code), what);
      attribute("name", name, what);
      out_ << ">";
      // Only what differs from the field's own domain is the subtype's.
      for (const auto& f : ds.fields) {
        ComPtr<IDomain> own, domain;
        call(f.field->get_Domain(own.put()), what);
        call(subtypes->get_Domain(code, Bstr(f.name), domain.put()), what);
        // A subtype without a domain for the field gets no entry. Example: a field with domain
        // "Material" and two subtypes, one using "Material" and one "PlasticKinds": only the
        // second gets a FieldDomain element.
        if (!domain || (own && xml::same_name(domain_name(own.get()), domain_name(domain.get())))) continue;
        out_ << "<FieldDomain";
        attribute("field", f.name, what);
        attribute("domain", domain_name(domain.get()), what);
        out_ << "/>";
      }
      out_ << "</Subtype>\n";
    }
    out_ << "    </Subtypes>\n";
  }

  // Fetches, writes and drops one row at a time, so memory use follows the largest value, not the
  // number of rows.
  void write_rows(const Dataset& ds) {
    const std::string what = in_quotes(ds.source_name);
    ComPtr<ICursor> cursor;
    call(ds.table->Search(nullptr, VARIANT_TRUE, cursor.put()), "reading the rows of " + what);
    out_ << "    <Rows>\n";
    for (;;) {
      ComPtr<IRow> row;
      const HRESULT hr = cursor->NextRow(row.put());
      call(hr, "reading the rows of " + what);
      if (hr != S_OK || !row) break;
      out_ << "      <Row>";
      for (std::size_t i = 0; i < ds.fields.size(); ++i) {
        const FieldInfo& f = ds.fields[i];
        // The import gives rows new object IDs and global IDs.
        if (f.type == orvFieldTypeOID || f.type == orvFieldTypeGlobalID) continue;
        const std::string at = "field " + in_quotes(f.name) + " of a row of " + what;
        Variant value;
        // The index is the position in ds.fields, which equals the field's index in the table. The
        // skipped fields above still count in it.
        call(row->get_Value(static_cast<LONG>(i), value.put()), at);
        out_ << "<Value field=\"" << escaped(f.name, true, at) << '"';
        // NULL is marked by an attribute because an empty element already has a meaning: an empty
        // string, or a blob with no bytes.
        if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) {
          out_ << " null=\"true\"/>";
          continue;
        }
        out_ << '>';
        if (f.type == orvFieldTypeBlob || f.type == orvFieldTypeGeometry) {
          const auto bytes = bytes_of(value, f.type, at);
          write_base64(out_, bytes.data(), bytes.size());
        } else {
          out_ << escaped(value_text(value, f.type, at), false, at);
        }
        out_ << "</Value>";
      }
      out_ << "</Row>\n";
      // A failed stream stays failed and ignores further output, so one test per row is enough to
      // notice, for example, a full disk without reading the rest of a large table.
      if (!out_) fail(STG_E_WRITEFAULT, "the document cannot be written");
    }
    out_ << "    </Rows>\n";
  }

  // Only referred to: the stream must outlive this object, and flushing and closing it is left to
  // ExportDatasets.
  std::ostream& out_;
  bool schema_only_;
  std::vector<Dataset> datasets_;
  std::vector<ComPtr<IDomain>> domains_;
};

// The COM side of the export: checks the arguments, owns the file and puts it in place, while
// Export produces the text.
class GdbExporter final : public ComObject<GdbExporter, IGdbXmlExport, SupportErrorInfo<IGdbXmlExport>> {
 public:
  HRESULT ExportDatasets(IEnumNameMapping* mapping, BSTR path, VARIANT_BOOL schemaOnly) override {
    if (!mapping) return report_error(E_POINTER, "the name mapping is null", source, IGdbXmlExport::iid);
    if (!path || !*path) return report_error(E_INVALIDARG, "the document path is empty", source, IGdbXmlExport::iid);
    // `fail` and `call` report by throwing, and an exception must not leave a COM method; boundary
    // makes the HRESULT of it.
    return boundary({IGdbXmlExport::iid, source, "Unexpected failure", E_FAIL}, [&] {
      namespace fs = std::filesystem;
      std::string target = to_utf8(bstr_view(path));
      // Callers' paths may use '\' as separator (see read_document_file).
      std::error_code ec;
      // The path is changed only if its folder is not found as written. Where '\' is no separator,
      // "out\a.xml" has an empty parent, which is no directory, and becomes "out/a.xml". A path
      // whose folder exists stays as it is, even with a '\' in the file name.
      if (target.find('\\') != std::string::npos && !fs::is_directory(fs::path(target).parent_path(), ec))
        for (char& c : target)
          if (c == '\\') c = '/';
      const std::string part = target + ".part";
      // Binary mode keeps line ends and bytes as written; trunc discards a part file left by an
      // earlier run.
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      if (!out) fail(STG_E_WRITEFAULT, target + ": the document cannot be created");
      try {
        Export(out, schemaOnly != VARIANT_FALSE).run(mapping);
        // Buffered output may fail only when it reaches the disk, so the test means something only
        // after the flush. A document already at the target stays untouched until the rename.
        out.flush();
        if (!out) fail(STG_E_WRITEFAULT, target + ": the document cannot be written");
        // The file is closed before the rename because some platforms refuse to rename an open
        // file.
        out.close();
        fs::rename(part, target, ec);
        if (ec) fail(STG_E_WRITEFAULT, target + ": the document cannot be put in place: " + ec.message());
      } catch (...) {
        // Closed first for the same reason, then removed. The result of the removal is ignored so
        // that the caller learns of the original failure.
        out.close();
        fs::remove(part, ec);
        throw;
      }
    });
  }
};

}  // namespace

// The way in from outside: GdbExporter itself is in the unnamed namespace and visible only here.
HRESULT create_xml_exporter(IUnknown* outer, REFIID riid, void** ppv) {
  return creator<GdbExporter>(outer, riid, ppv);
}

}  // namespace orvane::geodatabase
