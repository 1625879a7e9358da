// Reader of workspace documents (see document.h and xml_import.h).
#include "document.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>

#include <pugixml.hpp>

#include "orvane/base/calendar.h"
#include "orvane/com/ptr.h"

namespace orvane::geodatabase::xml {

// Turns the text of a workspace document into a Document of domains and datasets, or into an error
// with a message and, where known, a line. read_document_file loads the bytes, read_document
// brings them to UTF-8, and Reader parses the XML and walks it top down, adding to one Document as
// it goes. Later elements are checked against what earlier ones left there: fields against
// domains, subtypes and rows against fields, so the reading order matters. A violated rule throws
// Fail, which read_document turns into a ReadError, so callers get a complete Document or none.
// The date functions convert between text and OLE dates.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// Returns an index into fields, or -1. Row values are stored under this index, so the order of
// fields must stay fixed once rows have been read.
long DatasetDef::find_field(std::string_view n) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (same_name(fields[i].name, n)) return static_cast<long>(i);
  return -1;
}

// Gives the first Geometry field. Reader::fields lets a feature class have exactly one and a table
// none, so for a dataset it has read, -1 means a table.
long DatasetDef::shape_field() const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].type == orvFieldTypeGeometry) return static_cast<long>(i);
  return -1;
}

// The pointer refers into the domains vector and is good until that vector changes. Null means
// that the document does not define the name, which callers must handle because a field may name a
// domain of the workspace.
const DomainDef* Document::find_domain(std::string_view n) const {
  for (const auto& d : domains)
    if (same_name(d.name, n)) return &d;
  return nullptr;
}

const DatasetDef* Document::find_dataset(std::string_view n) const {
  for (const auto& d : datasets)
    if (same_name(d.name, n)) return &d;
  return nullptr;
}

namespace {

// Reads exactly n decimal digits; signs and blanks fail. The length is tested before the
// characters are touched, so parse_date can call this ahead of its own size checks. After a
// failure, out may hold a partial number.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<double> parse_date(std::string_view s) {
  int y, mo, d, h = 0, mi = 0, sec = 0;
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  // Ten characters are a date alone, and the time stays at the midnight set above. Otherwise the
  // text must have exactly 19 characters, with a blank or a 'T' between date and time; fractions
  // of a second or a zone suffix are therefore refused.
  if (s.size() != 10) {
    if (s.size() != 19 || (s[10] != ' ' && s[10] != 'T') || !digits(s, 11, 2, h) || s[13] != ':' ||
        !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
      return std::nullopt;
  }
  // The day is tested after the month because days_in_month needs a month from 1 to 12. Hour,
  // minute and second need no lower test, since digits() cannot give a negative number.
  if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > orvane::calendar::days_in_month(y, mo) || h > 23 || mi > 59 ||
      sec > 59)
    return std::nullopt;
  // The OLE day count starts at 1899-12-30. So "1900-01-01 06:00:00" is day 2 with fraction 0.25
  // and gives 2.25, while "1899-12-29 06:00:00" is day -1 and gives -1.25, not -0.75.
  const long long days = orvane::calendar::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) -
                         orvane::calendar::kOleEpochDay;
  const double fraction = (h * 3600 + mi * 60 + sec) / 86400.0;
  // OLE dates before the epoch count the day backwards and the time forwards.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::optional<std::string> format_date(double ole) {
  // The bound keeps the conversions to long long below in range and turns away NaN and infinities.
  // It lies just above the last day of year 9999, which is day 2958465; the exact limit is the
  // test of the year further down.
  if (!std::isfinite(ole) || std::fabs(ole) > 3e6) return std::nullopt;
  // Days count from the epoch with the sign of the date, the time of day
  // forwards from midnight in both directions (see parse_date).
  long long days = static_cast<long long>(ole >= 0 ? std::floor(ole) : std::ceil(ole));
  // Rounding to whole seconds can reach a full day: 1.999999 leaves 86399.91 seconds, which rounds
  // to 86400 and must become day 2 at 00:00:00 instead of 24:00:00. For -1.25 the day is -1 and
  // the rest 21600 seconds, which is 06:00:00.
  long long seconds = std::llround(std::fabs(ole - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  const auto civil = orvane::calendar::civil_from_days(days + orvane::calendar::kOleEpochDay);
  // Years from 100 to 9999 fit the four digits of the format, so the text has 19 characters and
  // parse_date accepts it again.
  if (civil.year < 100 || civil.year > 9999) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(civil.year),
                static_cast<unsigned>(civil.month), static_cast<unsigned>(civil.day), seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return std::string(text);
}

namespace {

struct Fail {
  std::size_t line;
  std::string message;
};

struct TypeName {
  std::string_view name;
  orvFieldType type;
};
// Serves both directions: Reader::field_type looks up the name, letter case included, and
// field_type_text looks up the type. A new type needs an entry here, or documents that use it are
// refused.
constexpr TypeName field_types[] = {
    {"SmallInteger", orvFieldTypeSmallInteger}, {"Integer", orvFieldTypeInteger},
    {"Single", orvFieldTypeSingle},             {"Double", orvFieldTypeDouble},
    {"String", orvFieldTypeString},             {"Date", orvFieldTypeDate},
    {"OID", orvFieldTypeOID},                   {"Geometry", orvFieldTypeGeometry},
    {"Blob", orvFieldTypeBlob},                 {"GUID", orvFieldTypeGUID},
    {"GlobalID", orvFieldTypeGlobalID},
};

}  // namespace

// Returning data() as a C string works because the names in the table are views of whole string
// literals, which end in a zero. The result is never null; a type outside the table gives "?".
const char* field_type_text(orvFieldType t) {
  for (const auto& f : field_types)
    if (f.type == t) return f.name.data();
  return "?";
}

namespace {

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Collects six bits per character and emits a byte whenever eight are there. "AAEC" is 0, 0, 4, 2
// and gives the bytes 00 01 02. Blanks and line breaks are skipped, so wrapped text is fine; empty
// text gives an empty blob, not a failure.
std::optional<Bytes> base64_decode(std::string_view text) {
  Bytes out;
  unsigned buffer = 0;
  int bits = 0, padding = 0;
  std::size_t count = 0;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    ++count;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = base64_digit(c);
    if (v < 0 || padding) return std::nullopt;  // data after padding
    // Bits already emitted stay in the buffer and are shifted out at the top, which is well
    // defined for an unsigned type. The mask below keeps them out of the next byte.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  // Padding counts towards the multiple of four, so "AAE=" (two bytes) passes and "AAE" does not.
  // With at most two '=' the last group has at least two digits, enough for one byte.
  if (count % 4 != 0 || padding > 2) return std::nullopt;
  return out;
}

// 38 characters are two braces, 32 hex digits and four hyphens. The hyphen positions count the
// opening brace as 0, which puts them at 9, 14, 19 and 24. Both letter cases of the hex digits
// pass.
bool is_guid_text(std::string_view s) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = s[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx. The two bytes C3 A9 of
// "é" thus count as one character, and field lengths are measured in characters instead of bytes.
std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Good for one run(), which moves doc_ out at its end. Methods that read an element first check
// its attributes against a list of allowed names; optional ones can then be read directly, since
// pugixml gives an empty value for an absent attribute.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Document run() {
    pugi::xml_document doc;
    // parse_doctype makes a DTD show up as a node, so that the loop below can refuse it; by
    // default pugixml drops it silently. parse_ws_pcdata keeps text made of blanks alone, which a
    // String value may be. The fixed encoding overrides the XML declaration, as read_document has
    // already converted the text.
    const auto result = doc.load_buffer(text_.data(), text_.size(),
                                        pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata,
                                        pugi::encoding_utf8);
    if (!result)
      throw Fail{line_at(static_cast<std::size_t>(result.offset)),
                 std::string("the document is not well-formed XML: ") + result.description()};
    pugi::xml_node root;
    for (auto n : doc.children()) {
      if (n.type() == pugi::node_doctype)
        throw Fail{line(n), "document type declarations are not allowed"};
      if (n.type() == pugi::node_element) root = n;
    }
    if (std::string_view(root.name()) != "WorkspaceDocument")
      throw Fail{line(root), std::string("the root element must be WorkspaceDocument, not ") +
                                 (root ? root.name() : "missing")};
    attributes(root, {"version"});
    if (required(root, "version") != "1")
      throw Fail{line(root), "unsupported document version '" + std::string(root.attribute("version").value()) + "'"};
    bool seen_dataset = false, seen_domains = false;
    for (auto n : elements(root, {"Domains", "Table", "FeatureClass"})) {
      const std::string_view name = n.name();
      if (name == "Domains") {
        // Domains must precede the datasets because check_domain looks them up while fields are
        // being read. A later definition would be taken for a domain of the workspace, and its
        // type would go unchecked here.
        if (seen_domains || seen_dataset)
          throw Fail{line(n), "Domains must come once, before the datasets"};
        seen_domains = true;
        domains(n);
      } else {
        seen_dataset = true;
        dataset(n, name == "Table" ? orvDatasetTypeTable : orvDatasetTypeFeatureClass);
      }
    }
    return std::move(doc_);
  }

 private:
  // --- structure ----------------------------------------------------------

  std::size_t line_at(std::size_t offset) const {
    // Lines count from 1. The offset refers to the text handed to the parser, so text_ must be
    // that same buffer and must still exist when an error is reported.
    std::size_t l = 1;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) l += text_[i] == '\n';
    return l;
  }
  std::size_t line(pugi::xml_node n) const {
    return n ? line_at(static_cast<std::size_t>(n.offset_debug())) : 0;
  }

  void attributes(pugi::xml_node n, std::initializer_list<std::string_view> allowed) const {
    for (auto a : n.attributes()) {
      bool ok = false;
      for (auto w : allowed) ok = ok || w == a.name();
      if (!ok)
        throw Fail{line(n), std::string(n.name()) + " has an unknown attribute '" + a.name() + "'"};
    }
  }

  // The element children of n, all of which must be among `allowed`; text
  // other than blanks is refused.
  std::vector<pugi::xml_node> elements(pugi::xml_node n, std::initializer_list<std::string_view> allowed) const {
    std::vector<pugi::xml_node> out;
    for (auto c : n.children()) {
      switch (c.type()) {
        case pugi::node_element: {
          bool ok = false;
          for (auto w : allowed) ok = ok || w == c.name();
          if (!ok)
            throw Fail{line(c), std::string("unexpected element ") + c.name() + " in " + n.name()};
          out.push_back(c);
          break;
        }
        case pugi::node_pcdata:
        case pugi::node_cdata:
          // Indentation between elements arrives as text nodes because of parse_ws_pcdata, so
          // blanks have to be let through. Adding the position of the first other character makes
          // the message point to the line of the stray text, not to where the blanks begin.
          if (const auto at = std::string_view(c.value()).find_first_not_of(" \t\r\n");
              at != std::string_view::npos)
            throw Fail{line_at(static_cast<std::size_t>(c.offset_debug()) + at),
                       std::string("unexpected text in ") + n.name()};
          break;
        default: break;  // comments, processing instructions
      }
    }
    return out;
  }

  // The text content of a leaf element.
  std::string text(pugi::xml_node n) const {
    // A comment or CDATA section splits the content into several nodes, so the pieces are joined:
    // "Main<!-- x --> Street" gives "Main Street". Nothing is trimmed, because blanks belong to a
    // String value.
    std::string s;
    for (auto c : n.children()) {
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
        s += c.value();
      else if (c.type() == pugi::node_element)
        throw Fail{line(c), std::string("unexpected element ") + c.name() + " in " + n.name()};
    }
    return s;
  }

  // Asks for presence, not for content: name="" passes here. Where an empty name must be refused,
  // name_attribute is the one to call; the name of a Code uses this method and may be empty.
  std::string required(pugi::xml_node n, const char* attr) const {
    const auto a = n.attribute(attr);
    if (!a) throw Fail{line(n), std::string(n.name()) + " needs the attribute '" + attr + "'"};
    return a.value();
  }
  std::string name_attribute(pugi::xml_node n) const {
    std::string s = required(n, "name");
    if (s.empty() || s.find_first_not_of(' ') == std::string::npos)
      throw Fail{line(n), std::string(n.name()) + " has an empty name"};
    return s;
  }

  bool boolean(pugi::xml_node n, const char* attr, bool fallback) const {
    const auto a = n.attribute(attr);
    if (!a) return fallback;
    const std::string_view v = a.value();
    if (v == "true") return true;
    if (v == "false") return false;
    throw Fail{line(n), std::string("attribute '") + attr + "' must be true or false, not '" + std::string(v) + "'"};
  }

  // The number is parsed as long long and compared with the limits before the cast, so a value too
  // big for LONG is refused instead of wrapped. The comparison with the end of the text refuses
  // trailing characters, as in "12px".
  LONG number_attribute(pugi::xml_node n, const char* attr, LONG min, LONG max) const {
    const std::string v = required(n, attr);
    long long x = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || x < min || x > max)
      throw Fail{line(n), std::string("attribute '") + attr + "' must be a whole number from " +
                              std::to_string(min) + " to " + std::to_string(max) + ", not '" + v + "'"};
    return static_cast<LONG>(x);
  }

  orvFieldType field_type(pugi::xml_node n, const char* attr) const {
    const std::string v = required(n, attr);
    for (const auto& f : field_types)
      if (f.name == v) return f.type;
    throw Fail{line(n), "unknown field type '" + v + "'"};
  }

  template <typename E>
  E choice(pugi::xml_node n, const char* attr, E fallback,
           std::initializer_list<std::pair<std::string_view, E>> options) const {
    const auto a = n.attribute(attr);
    if (!a) return fallback;
    for (const auto& [name, value] : options)
      if (name == a.value()) return value;
    throw Fail{line(n), std::string("unknown value '") + a.value() + "' of attribute '" + attr + "'"};
  }

  // --- values -------------------------------------------------------------

  Value value(std::string_view s, orvFieldType type, std::size_t at, const std::string& what) const {
    // Builds the Fail without throwing it; each use has its own throw, which also shows the
    // compiler that the case ends there.
    auto bad = [&](const char* expected) {
      return Fail{at, what + ": '" + std::string(s) + "' is not " + expected};
    };
    switch (type) {
      case orvFieldTypeSmallInteger:
      case orvFieldTypeInteger:
      case orvFieldTypeOID: {
        long long x = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
        const long long lo = type == orvFieldTypeSmallInteger ? -32768 : std::numeric_limits<LONG>::min();
        const long long hi = type == orvFieldTypeSmallInteger ? 32767 : std::numeric_limits<LONG>::max();
        // from_chars stops at the first character it cannot use, so the end pointer must be
        // compared as well: "12 " and "1.5" are refused. Leading blanks and a '+' are refused too.
        // For SmallInteger, 32767 passes and 32768 does not.
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || x < lo || x > hi)
          throw bad(type == orvFieldTypeSmallInteger ? "a 16-bit whole number" : "a 32-bit whole number");
        return static_cast<std::int64_t>(x);
      }
      case orvFieldTypeSingle:
      case orvFieldTypeDouble: {
        double x = 0;
        // from_chars ignores the locale, so the decimal sign is '.' everywhere. It also accepts
        // "inf" and "nan", which the isfinite test turns away. A Single is kept as a double here;
        // its test covers the range, not lost digits.
        const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(x) ||
            (type == orvFieldTypeSingle && std::fabs(x) > std::numeric_limits<float>::max()))
          throw bad("a number");
        return x;
      }
      case orvFieldTypeDate:
        // The Date wrapper keeps a date apart from a plain double within Value.
        if (auto d = parse_date(s)) return Date{*d};
        throw bad("a date (YYYY-MM-DD HH:MM:SS)");
      case orvFieldTypeGUID:
      case orvFieldTypeGlobalID:
        if (!is_guid_text(s)) throw bad("a GUID in braces");
        return std::string(s);
      case orvFieldTypeBlob:
      case orvFieldTypeGeometry:
        if (auto b = base64_decode(s)) return std::move(*b);
        throw bad("base64 text");
      case orvFieldTypeString: return std::string(s);
      default: throw Fail{at, what + ": fields of this type have no values"};
    }
  }

  // Works for whole numbers, doubles and dates; for another kind of value std::get throws
  // bad_variant_access, which read_document does not catch. The caller must therefore have refused
  // other types before, as domains() does for ranges. 32-bit whole numbers are exact as doubles.
  static int compare(const Value& a, const Value& b) {
    auto num = [](const Value& v) {
      if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
      if (auto d = std::get_if<double>(&v)) return *d;
      return std::get<Date>(v).ole;
    };
    const double x = num(a), y = num(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }

  // --- domains ------------------------------------------------------------

  void domains(pugi::xml_node n) {
    attributes(n, {});
    for (auto d : elements(n, {"CodedValueDomain", "RangeDomain"})) {
      DomainDef def;
      def.line = line(d);
      const bool coded = std::string_view(d.name()) == "CodedValueDomain";
      if (coded)
        attributes(d, {"name", "fieldType", "description", "mergePolicy", "splitPolicy"});
      else
        attributes(d, {"name", "fieldType", "description", "mergePolicy", "splitPolicy", "min", "max"});
      def.name = name_attribute(d);
      if (doc_.find_domain(def.name)) throw Fail{def.line, "domain '" + def.name + "' is defined twice"};
      def.type = coded ? orvDomainTypeCodedValue : orvDomainTypeRange;
      def.field_type = field_type(d, "fieldType");
      def.description = d.attribute("description").value();
      def.merge_policy = choice(d, "mergePolicy", orvMergePolicyDefaultValue,
                                {{"SumValues", orvMergePolicySumValues},
                                 {"AreaWeighted", orvMergePolicyAreaWeighted},
                                 {"DefaultValue", orvMergePolicyDefaultValue}});
      def.split_policy = choice(d, "splitPolicy", orvSplitPolicyDuplicate,
                                {{"GeometryRatio", orvSplitPolicyGeometryRatio},
                                 {"Duplicate", orvSplitPolicyDuplicate},
                                 {"DefaultValue", orvSplitPolicyDefaultValue}});
      // The flag numeric includes Date, since a range of dates can be ordered just like numbers.
      // String is the one further type that codes may have.
      const orvFieldType t = def.field_type;
      const bool numeric = t == orvFieldTypeSmallInteger || t == orvFieldTypeInteger ||
                           t == orvFieldTypeSingle || t == orvFieldTypeDouble || t == orvFieldTypeDate;
      const std::string what = "domain '" + def.name + "'";
      if (coded) {
        if (!numeric && t != orvFieldTypeString)
          throw Fail{def.line, what + " cannot hold codes of type " + field_type_text(t)};
        for (auto c : elements(d, {"Code"})) {
          attributes(c, {"value", "name"});
          // Codes are compared after parsing, so "1" and "01" of an Integer domain are the same
          // code and the second is refused, although the texts differ.
          Code code{value(required(c, "value"), t, line(c), what), required(c, "name")};
          for (const auto& other : def.codes)
            if (other.value == code.value)
              throw Fail{line(c), what + " has the code '" + required(c, "value") + "' twice"};
          def.codes.push_back(std::move(code));
        }
      } else {
        if (!numeric) throw Fail{def.line, what + " cannot be a range of type " + field_type_text(t)};
        // Called for its checks alone: with an empty list, a child element or stray text in a
        // RangeDomain is an error.
        elements(d, {});
        def.min = value(required(d, "min"), t, def.line, what + " min");
        def.max = value(required(d, "max"), t, def.line, what + " max");
        if (compare(def.min, def.max) > 0) throw Fail{def.line, what + " has min greater than max"};
      }
      doc_.domains.push_back(std::move(def));
    }
  }

  // A domain named by a field or subtype must be of the field's type. A name
  // the document does not define is looked up in the workspace on import.
  void check_domain(const std::string& domain, const FieldDef& f, std::size_t at) const {
    // The types must be equal, not just compatible: a SmallInteger field cannot use an Integer
    // domain of the document.
    const DomainDef* d = doc_.find_domain(domain);
    if (d && d->field_type != f.type)
      throw Fail{at, "domain '" + domain + "' holds values of type " + field_type_text(d->field_type) +
                         ", field '" + f.name + "' is " + field_type_text(f.type)};
  }

  // --- datasets -----------------------------------------------------------

  void dataset(pugi::xml_node n, orvDatasetType type) {
    DatasetDef ds;
    ds.type = type;
    ds.line = line(n);
    attributes(n, {"name", "alias"});
    ds.name = name_attribute(n);
    ds.alias = n.attribute("alias").value();
    // Tables and feature classes share one set of names, and letter case does not count: a table
    // "Roads" and a feature class "ROADS" clash.
    if (doc_.find_dataset(ds.name)) throw Fail{ds.line, "dataset '" + ds.name + "' is defined twice"};
    bool seen_fields = false;
    for (auto c : elements(n, {"Fields", "Subtypes", "Rows"})) {
      const std::string_view what = c.name();
      if (what == "Fields") {
        if (seen_fields) throw Fail{line(c), "Fields must come once"};
        seen_fields = true;
        fields(c, ds);
      } else if (!seen_fields) {
        // Subtypes and Rows resolve field names through find_field, so the fields must be complete
        // before either is read.
        throw Fail{line(c), std::string(c.name()) + " must come after Fields"};
      } else if (what == "Subtypes") {
        // subtypes() sets subtype_field to a field's name, which name_attribute guarantees is not
        // empty. A filled one thus shows that Subtypes was already read.
        if (!ds.subtype_field.empty()) throw Fail{line(c), "Subtypes must come once"};
        subtypes(c, ds);
      } else {
        rows(c, ds);
      }
    }
    if (!seen_fields) throw Fail{ds.line, "dataset '" + ds.name + "' has no Fields"};
    doc_.datasets.push_back(std::move(ds));
  }

  void fields(pugi::xml_node n, DatasetDef& ds) {
    attributes(n, {});
    int oids = 0, shapes = 0;
    for (auto f : elements(n, {"Field"})) {
      FieldDef def;
      def.line = line(f);
      attributes(f, {"name", "type", "alias", "length", "precision", "scale", "nullable", "editable",
                     "required", "default", "domain", "geometryType", "hasZ", "wkid"});
      def.name = name_attribute(f);
      if (ds.find_field(def.name) >= 0)
        throw Fail{def.line, "field '" + def.name + "' of '" + ds.name + "' is defined twice"};
      def.type = field_type(f, "type");
      def.alias = f.attribute("alias").value();
      if (f.attribute("length")) {
        if (def.type != orvFieldTypeString) throw Fail{def.line, "only String fields have a length"};
        def.length = number_attribute(f, "length", 0, std::numeric_limits<LONG>::max());
      }
      if (f.attribute("precision")) def.precision = number_attribute(f, "precision", 0, 1000);
      if (f.attribute("scale")) def.scale = number_attribute(f, "scale", 0, 1000);
      def.nullable = boolean(f, "nullable", true);
      def.editable = boolean(f, "editable", true);
      def.required = boolean(f, "required", false);
      const std::string what = "field '" + def.name + "'";
      if (f.attribute("default")) {
        if (def.type == orvFieldTypeOID || def.type == orvFieldTypeGeometry || def.type == orvFieldTypeBlob ||
            def.type == orvFieldTypeGlobalID)
          throw Fail{def.line, what + " cannot have a default value"};
        def.default_value = value(f.attribute("default").value(), def.type, def.line, what + " default");
        // Length and type have to be read before this point, because check_length uses both. With
        // length 3, the default "abcd" is refused here and not when a row first needs it.
        check_length(def, *def.default_value, def.line);
      }
      def.domain = f.attribute("domain").value();
      if (!def.domain.empty()) check_domain(def.domain, def, def.line);
      const bool geometry = def.type == orvFieldTypeGeometry;
      if (!geometry && (f.attribute("geometryType") || f.attribute("hasZ") || f.attribute("wkid")))
        throw Fail{def.line, "only Geometry fields have geometryType, hasZ and wkid"};
      // Runs for fields of every type, so a child element other than SpatialReference is refused
      // even where none is expected.
      auto children = elements(f, {"SpatialReference"});
      if (geometry) {
        ++shapes;
        // The null geometry type serves as a mark for an absent attribute; it is not among the
        // options, so a document cannot ask for it.
        def.geometry_type = choice(f, "geometryType", orvGeometryNull,
                                   {{"Point", orvGeometryPoint},
                                    {"Multipoint", orvGeometryMultipoint},
                                    {"Polyline", orvGeometryPolyline},
                                    {"Polygon", orvGeometryPolygon}});
        if (def.geometry_type == orvGeometryNull)
          throw Fail{def.line, what + " needs the attribute 'geometryType'"};
        def.has_z = boolean(f, "hasZ", false);
        // The range starts at 1, so a wkid that was given is not zero and counts as true in the
        // test against SpatialReference below.
        if (f.attribute("wkid")) def.wkid = number_attribute(f, "wkid", 1, std::numeric_limits<LONG>::max());
        if (children.size() > 1) throw Fail{line(children[1]), "SpatialReference must come once"};
        if (!children.empty()) {
          attributes(children[0], {});
          if (def.wkid) throw Fail{line(children[0]), what + " has both wkid and SpatialReference"};
          def.wkt = text(children[0]);
          if (def.wkt.find_first_not_of(" \t\r\n") == std::string::npos)
            throw Fail{line(children[0]), "SpatialReference is empty"};
        }
      } else if (!children.empty()) {
        throw Fail{line(children[0]), "only Geometry fields have a SpatialReference"};
      }
      if (def.type == orvFieldTypeOID) ++oids;
      ds.fields.push_back(std::move(def));
    }
    // Counted over the whole list, so these checks must follow the loop. No OID field is accepted,
    // as the workspace adds one.
    if (oids > 1) throw Fail{line(n), "dataset '" + ds.name + "' has more than one OID field"};
    if (ds.type == orvDatasetTypeFeatureClass && shapes != 1)
      throw Fail{line(n), "feature class '" + ds.name + "' needs exactly one Geometry field"};
    if (ds.type == orvDatasetTypeTable && shapes != 0)
      throw Fail{line(n), "table '" + ds.name + "' cannot have a Geometry field"};
  }

  void check_length(const FieldDef& f, const Value& v, std::size_t at) const {
    // A length of 0 or less sets no limit. Values of other types pass untouched.
    if (f.type != orvFieldTypeString || f.length <= 0) return;
    if (const auto* s = std::get_if<std::string>(&v); s && code_points(*s) > static_cast<std::size_t>(f.length))
      throw Fail{at, "the value of field '" + f.name + "' is longer than " + std::to_string(f.length) + " characters"};
  }

  void subtypes(pugi::xml_node n, DatasetDef& ds) {
    attributes(n, {"field", "default"});
    const std::string field = required(n, "field");
    const long index = ds.find_field(field);
    if (index < 0) throw Fail{line(n), "the subtype field '" + field + "' is not a field of '" + ds.name + "'"};
    const FieldDef& f = ds.fields[static_cast<std::size_t>(index)];
    if (f.type != orvFieldTypeSmallInteger && f.type != orvFieldTypeInteger)
      throw Fail{line(n), "the subtype field '" + field + "' must be an Integer or SmallInteger field"};
    // Stores the spelling of the field definition, not that of the attribute: field="class" for a
    // field CLASS is kept as "CLASS". The field domains below are treated the same way.
    ds.subtype_field = f.name;
    ds.default_subtype = number_attribute(n, "default", std::numeric_limits<LONG>::min(),
                                          std::numeric_limits<LONG>::max());
    bool default_listed = false;
    for (auto s : elements(n, {"Subtype"})) {
      attributes(s, {"code", "name"});
      SubtypeDef def;
      // The code is stored in the subtype field, so the range follows that field's type: 40000 is
      // fine for an Integer field and refused for a SmallInteger one.
      def.code =
          number_attribute(s, "code", f.type == orvFieldTypeSmallInteger ? -32768 : std::numeric_limits<LONG>::min(),
                           f.type == orvFieldTypeSmallInteger ? 32767 : std::numeric_limits<LONG>::max());
      def.name = name_attribute(s);
      for (const auto& other : ds.subtypes)
        if (other.code == def.code)
          throw Fail{line(s), "subtype code " + std::to_string(def.code) + " is defined twice"};
      for (auto fd : elements(s, {"FieldDomain"})) {
        attributes(fd, {"field", "domain"});
        const std::string fname = required(fd, "field");
        const long fi = ds.find_field(fname);
        if (fi < 0) throw Fail{line(fd), "'" + fname + "' is not a field of '" + ds.name + "'"};
        const std::string domain = required(fd, "domain");
        check_domain(domain, ds.fields[static_cast<std::size_t>(fi)], line(fd));
        def.field_domains.emplace_back(ds.fields[static_cast<std::size_t>(fi)].name, domain);
      }
      default_listed = default_listed || def.code == ds.default_subtype;
      ds.subtypes.push_back(std::move(def));
    }
    // Can be decided only after the loop, since the default may name a later subtype. An empty
    // Subtypes element fails here as well, as no code can match.
    if (!default_listed)
      throw Fail{line(n), "the default subtype " + std::to_string(ds.default_subtype) + " is not among the subtypes"};
  }

  void rows(pugi::xml_node n, DatasetDef& ds) {
    attributes(n, {});
    for (auto r : elements(n, {"Row"})) {
      attributes(r, {});
      RowDef row;
      row.line = line(r);
      // Marks fields as named by the row even when their value is NULL or dropped, so that repeats
      // are caught and the final check can tell an explicit NULL from an absent field.
      std::vector<bool> given(ds.fields.size(), false);
      for (auto v : elements(r, {"Value"})) {
        attributes(v, {"field", "null"});
        const std::string fname = required(v, "field");
        const long fi = ds.find_field(fname);
        if (fi < 0) throw Fail{line(v), "'" + fname + "' is not a field of '" + ds.name + "'"};
        const auto index = static_cast<std::size_t>(fi);
        if (given[index]) throw Fail{line(v), "the row gives field '" + fname + "' twice"};
        given[index] = true;
        const FieldDef& f = ds.fields[index];
        // Rows get new object IDs and global IDs (the workspace makes both).
        const bool made = f.type == orvFieldTypeOID || f.type == orvFieldTypeGlobalID;
        if (boolean(v, "null", false)) {
          // Blanks count as text here, so a line break between the tags of a null value is refused
          // too.
          if (!text(v).empty()) throw Fail{line(v), "a null value has no text"};
          if (!f.nullable && !made) throw Fail{line(v), "field '" + f.name + "' may not be NULL"};
          if (!made) row.values.emplace_back(index, std::monostate{});
          continue;
        }
        // The text is dropped without being parsed, so a document may carry old IDs in whatever
        // form.
        if (made) continue;
        Value val = value(text(v), f.type, line(v), "field '" + f.name + "'");
        check_length(f, val, line(v));
        row.values.emplace_back(index, std::move(val));
      }
      // An absent field gets no entry in row.values, which leaves its default to be applied on
      // import. That is an error only if the field refuses NULL and has no default; OID and
      // GlobalID fields are exempt because the workspace fills them.
      for (std::size_t i = 0; i < ds.fields.size(); ++i) {
        const FieldDef& f = ds.fields[i];
        if (!given[i] && !f.nullable && !f.default_value && f.type != orvFieldTypeOID &&
            f.type != orvFieldTypeGlobalID)
          throw Fail{row.line, "the row has no value for field '" + f.name + "', which may not be NULL"};
      }
      ds.rows.push_back(std::move(row));
    }
  }

  std::string_view text_;
  Document doc_;
};

}  // namespace

std::variant<Document, ReadError> read_document(std::string_view text) {
  std::string converted;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // A byte order mark FF FE means UTF-16 with the low byte first, FE FF the high byte first: the
  // bytes 3C 00 after FF FE give '<'. The mark itself is left out. The converted string is
  // declared outside this block because text goes on pointing into it while Reader runs.
  if (text.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    const bool little = b(0) == 0xFF;
    std::u16string wide;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
      wide.push_back(static_cast<char16_t>(little ? b(i) | (b(i + 1) << 8) : (b(i) << 8) | b(i + 1)));
    converted = orvane::com::to_utf8(wide);
    text = converted;
  } else if (text.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    text.remove_prefix(3);
  }
  try {
    return Reader(text).run();
  } catch (const Fail& f) {
    return ReadError{f.line, f.message};
  } catch (const std::bad_alloc&) {
    return ReadError{0, "out of memory"};
  }
}

std::variant<Document, ReadError> read_document_file(const std::string& path, std::string& resolved) {
  // On success, resolved is the path that was really opened. The path is tried unchanged first,
  // because a backslash can be part of a file name on some systems; slashes are tried only after
  // that fails.
  resolved = path;
  std::ifstream in(path, std::ios::binary);
  if (!in && path.find('\\') != std::string::npos) {
    for (char& c : resolved)
      if (c == '\\') c = '/';
    in.open(resolved, std::ios::binary);
  }
  if (!in) {
    // Puts the caller's own path back, so that a message does not show the converted one. This is
    // the one failure here that sets the third member of ReadError, which lets callers tell a file
    // that did not open from one with bad content.
    resolved = path;
    return ReadError{0, "the document cannot be opened", true};
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return ReadError{0, "the document cannot be read"};
  return read_document(buffer.str());
}

}  // namespace orvane::geodatabase::xml
