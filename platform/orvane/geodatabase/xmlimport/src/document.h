// The workspace document in memory, and its reader. The reader checks the
// whole document (structure, names, types, values, references between
// domains, fields and subtypes) so that an import never starts on a document
// that would fail half way. The format is described in xml_import.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvane/geodatabase/enums.h"
#include "orvane/geometry/interfaces.h"

namespace orvane::geodatabase::xml {

// A value in the type of its field: NULL, integer, real, text (UTF-8), date
// (an OLE automation date), bytes (blob, or WKB of a geometry).
struct Date {
  double ole = 0;
  bool operator==(const Date&) const = default;
};
using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Date, Bytes>;

struct Code {
  Value value;
  std::string name;
};

struct DomainDef {
  std::string name;
  std::string description;
  orvDomainType type = orvDomainTypeCodedValue;
  orvFieldType field_type = orvFieldTypeInteger;
  orvMergePolicyType merge_policy = orvMergePolicyDefaultValue;
  orvSplitPolicyType split_policy = orvSplitPolicyDuplicate;
  std::vector<Code> codes;  // coded-value domains
  Value min, max;           // range domains
  std::size_t line = 0;
};

struct FieldDef {
  std::string name;
  std::string alias;  // empty: none
  orvFieldType type = orvFieldTypeString;
  LONG length = 0, precision = 0, scale = 0;
  bool nullable = true, editable = true, required = false;
  std::optional<Value> default_value;
  std::string domain;  // empty: none
  // Geometry fields.
  orvGeometryType geometry_type = orvGeometryNull;
  bool has_z = false;
  LONG wkid = 0;        // EPSG code, 0 when none
  std::string wkt;      // spatial reference as WKT, empty when none
  std::size_t line = 0;
};

struct SubtypeDef {
  LONG code = 0;
  std::string name;
  std::vector<std::pair<std::string, std::string>> field_domains;  // field, domain
};

struct RowDef {
  std::vector<std::pair<std::size_t, Value>> values;  // field index, value
  std::size_t line = 0;
};

struct DatasetDef {
  orvDatasetType type = orvDatasetTypeTable;
  std::string name;
  std::string alias;
  std::vector<FieldDef> fields;
  std::string subtype_field;  // empty: no subtypes
  LONG default_subtype = 0;
  std::vector<SubtypeDef> subtypes;
  std::vector<RowDef> rows;
  std::size_t line = 0;

  // Index of the field of that name (letter case ignored), or -1.
  long find_field(std::string_view name) const;
  // Index of the geometry field, or -1.
  long shape_field() const;
};

struct Document {
  std::vector<DomainDef> domains;
  std::vector<DatasetDef> datasets;

  const DomainDef* find_domain(std::string_view name) const;
  const DatasetDef* find_dataset(std::string_view name) const;
};

// Why a document was refused: "<path>:<line>: <message>" (line 0: the file
// as a whole).
struct ReadError {
  std::size_t line = 0;
  std::string message;
  bool missing = false;  // the file does not exist or cannot be opened
};

// Reads a document from text (UTF-8 or UTF-16 with BOM). Throws nothing.
std::variant<Document, ReadError> read_document(std::string_view text);

// Reads a document file; `path` may use '\' as separator, as the callers'
// install paths do. A file that does not exist is ReadError at line 0.
std::variant<Document, ReadError> read_document_file(const std::string& path, std::string& resolved_path);

bool same_name(std::string_view a, std::string_view b);

// "YYYY-MM-DD[ HH:MM:SS]" as an OLE automation date.
std::optional<double> parse_date(std::string_view text);
// An OLE automation date as "YYYY-MM-DD HH:MM:SS" (to the nearest second),
// the form parse_date reads; nullopt for a date the form cannot hold (before
// the year 100 or after 9999, or not finite).
std::optional<std::string> format_date(double ole);

// The document's name of a field type ("Integer", "Blob", ...); "?" for a
// type that documents do not hold.
const char* field_type_text(orvFieldType type);

}  // namespace orvane::geodatabase::xml
