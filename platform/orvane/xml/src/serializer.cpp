// XML serialisation of objects: the serializer, the serialisation data that
// objects write into and read from, and the type mappings that turn a
// serialised type back into a class.
//
// Writing: the object's Serialize fills a data object in writing mode (its
// type and a list of named values); the serializer then renders the list as
// one element (see IXMLSerializer in interfaces.h). Reading: the serializer
// finds the class of the element's type, makes a data object in reading mode
// over the element's child elements and lets the new object's Deserialize
// take the values by position; a nested object is read when it is asked for.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <limits>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include <orvane/com/guid.h>
#include <orvane/os/registry.h>

#include "classes.h"
#include "orvane/xml/string_array.h"

namespace orvane::xml::detail {
namespace {

using com::Bstr;
using com::ComObject;
using com::ComPtr;
using com::report_error;

constexpr const char* kSource = "XMLSerializer";
// Greatest depth for writing and for reading. It ends the recursion for objects that refer to each
// other in a circle, and it limits the stack that deeply nested input can take. The outermost
// object has depth 0, so 65 levels pass and the next one fails.
constexpr int kMaxDepth = 64;

const std::string& xsi() {
  // Converted on first use and then kept. C++ makes the first initialisation of a local static
  // safe between threads.
  static const std::string uri = utf8(std::u16string_view(kXsiNamespaceURI));
  return uri;
}

HRESULT fail(HRESULT hr, const std::string& text) { return report_error(hr, text, kSource, IXMLSerializer::iid); }
HRESULT data_fail(HRESULT hr, const std::string& text) {
  return report_error(hr, text, kSource, IXMLSerializeData::iid);
}

// ---------------------------------------------------------------- type mappings

// The entries of Bin/Ketterly.dat in the platform's install folder, read
// again whenever the file changes.
class TypeMappings {
 public:
  std::optional<CLSID> find(const std::string& uri, const std::string& name) {
    // Held over refresh and the lookup together, because a refresh from another thread could clear
    // the map while it is searched. The CLSID is copied out before the lock ends.
    std::lock_guard lock(mutex_);
    refresh();
    // The file is asked first, so an entry there takes precedence over the built-in mapping of the
    // string array below.
    auto it = entries_.find({uri, name});
    if (it != entries_.end()) return it->second;
    // The platform's own serialisable classes need no entry in the file.
    static const std::string array_uri = utf8(std::u16string_view(kStringArrayNamespaceURI)),
                             array_name = utf8(std::u16string_view(kStringArrayTypeName));
    if (uri == array_uri && name == array_name) return CLSID_StrArray;
    return std::nullopt;
  }

 private:
  void refresh() {
    std::string folder;
    if (FAILED(os::registry::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir", folder)) ||
        folder.empty()) {
      // Without an install folder no mapping from the file is in force. Clearing path_ as well
      // makes the comparison below fail later, so the file is read once the folder is known again.
      entries_.clear();
      path_.clear();
      return;
    }
    // The registry value may be written with backslashes and without a closing one: a\b becomes
    // a/b/ before the file name is added.
    for (char& c : folder)
      if (c == '\\') c = '/';
    if (folder.back() != '/') folder.push_back('/');
    const std::string path = folder + "Bin/Ketterly.dat";
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(path, ec);
    // Not called when last_write_time has failed, because a success here would clear the error in
    // ec.
    const auto size = ec ? 0 : std::filesystem::file_size(path, ec);
    if (ec) {
      entries_.clear();
      path_.clear();
      return;
    }
    // An unchanged file costs two queries to the file system and no parsing. The size is compared
    // too, which catches a second change within the resolution of the time stamp if the length
    // differs.
    if (path == path_ && stamp == stamp_ && size == size_) return;
    entries_.clear();
    // Noted before the file is parsed, so a malformed file leaves the map empty and is not parsed
    // again until it changes.
    path_ = path;
    stamp_ = stamp;
    size_ = size;
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto)) return;
    for (pugi::xml_node type : doc.child("TypeMapping").children("Type")) {
      const std::string name = type.child("Name").text().get();
      const std::string uri = type.child("Namespace").text().get();
      auto clsid = com::parse_guid(std::string_view(type.child("CLSID").text().get()));
      // An entry without a name or with an unreadable CLSID is passed over and the others still
      // count. If a type is given twice, emplace keeps the first.
      if (!name.empty() && clsid) entries_.emplace(std::make_pair(uri, name), *clsid);
    }
  }

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, CLSID> entries_;
  std::string path_;
  std::filesystem::file_time_type stamp_{};
  std::uintmax_t size_ = 0;
};

TypeMappings& type_mappings() {
  // One cache serves the whole process, which is why find takes a lock.
  static TypeMappings mappings;
  return mappings;
}

// ---------------------------------------------------------------- reading an element

HRESULT read_element(pugi::xml_node element, const std::string& hint_uri, const std::string& hint_name, int depth,
                     IUnknown** out);

bool is_nil(pugi::xml_node element) {
  // The forms true and 1 are the two spellings of true in xs:boolean. Another value, such as TRUE,
  // counts as not nil.
  auto nil = attribute_value(element, xsi(), "nil");
  return nil && (*nil == "true" || *nil == "1");
}

// The text content of a value element (its text and CDATA children).
std::string text_of(pugi::xml_node element) {
  // Joins the pieces because one value may be split over several nodes: ab<![CDATA[cd]]> gives
  // abcd. Text inside child elements is not taken.
  std::string text;
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
  return text;
}

// ---------------------------------------------------------------- texts XML 1.0 cannot carry

// Characters that XML 1.0 allows neither as such nor as a character
// reference: C0 controls other than tab, line feed and carriage return, and
// U+FFFE and U+FFFF.
bool needs_binary_form(std::u16string_view text) {
  // Surrogates are not looked at here; AddString has already had xml_text_ok refuse the unpaired
  // ones.
  for (char16_t c : text)
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) return true;
  return false;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string to_base64(std::string_view bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8
  // characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    // Packs up to three bytes into 24 bits, with zeros for absent ones, and cuts them into four
    // groups of six. The single byte 0x41 makes v = 0x410000; its first two groups are 16 and 16,
    // so the output is QQ==.
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // A group of n bytes fills n + 1 characters, and equals signs make up the four.
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kBase64[v >> (18 - 6 * k) & 0x3F] : '=');
  }
  return out;
}

// Whitespace between the groups is allowed, as in xs:base64Binary.
std::optional<std::string> from_base64(std::string_view text) {
  std::string out;
  // v collects six bits for each character, and bits counts those not yet written out. QQ== brings
  // in 16 and 16: after 12 bits v is 1040, and 1040 >> 4 = 65 is the byte 0x41. Older bits are
  // shifted out at the top of v, which does not matter because each output byte comes from the low
  // ones.
  std::uint32_t v = 0;
  int bits = 0, padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    // strchr also finds the terminating zero of the table, so a zero character in the text needs
    // the test of *at. A letter or digit after an equals sign is refused as well.
    const char* at = std::strchr(kBase64, c);
    if (!at || !*at || padding) return std::nullopt;
    v = v << 6 | static_cast<std::uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(v >> bits & 0xFF));
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

bool is_base64_value(pugi::xml_node element) {
  auto type = attribute_value(element, xsi(), "type");
  if (!type) return false;
  // The type is a qualified name, so its prefix has no fixed spelling: xs:base64Binary counts when
  // xs is bound to kXsNamespaceURI at this element, and so does any other prefix bound to it.
  const std::size_t colon = type->find(':');
  const std::string prefix = colon == std::string::npos ? "" : type->substr(0, colon);
  const std::string local = colon == std::string::npos ? *type : type->substr(colon + 1);
  if (local != "base64Binary") return false;
  const char* declared = element.attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix).c_str()).value();
  // Climbs towards the root while no value has been found; the null parent above the document ends
  // the loop.
  for (pugi::xml_node n = element; n && !*declared; n = n.parent())
    declared = n.attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix).c_str()).value();
  return utf16(declared) == kXsNamespaceURI;
}

// ---------------------------------------------------------------- serialisation data

class CXMLSerializeData final
    : public ComObject<CXMLSerializeData, IXMLSerializeData, com::SupportErrorInfo<IXMLSerializeData>> {
 public:
  enum class Kind { text, integer, object };
  struct Field {
    std::string name;
    Kind kind = Kind::text;
    bool null = false;
    std::string text;  // text and numbers
    bool binary = false;  // text held as xs:base64Binary
    ComPtr<IUnknown> object;
  };

  // Writing mode.
  CXMLSerializeData() = default;
  // Reading mode over the child elements of `element`.
  CXMLSerializeData(pugi::xml_node element, std::string type_uri, std::string type_name, int depth)
      : reading_(true), type_name_(std::move(type_name)), type_uri_(std::move(type_uri)), depth_(depth) {
    // Elements alone are values, so white space and comments between them do not shift the
    // positions. The handles do not own the tree, which has to stay alive as long as values are
    // read through this object.
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_element) elements_.push_back(n);
  }

  HRESULT get_TypeName(BSTR* out) override { return copy(type_name_, out); }
  HRESULT put_TypeName(BSTR name) override {
    if (!xml_text_ok(com::bstr_view(name))) return data_fail(E_INVALIDARG, "The type name is not an XML name");
    // An empty name is accepted and means that the object states no type; write_element then
    // writes no type attribute.
    if (SysStringLen(name) && !is_ncname(com::bstr_view(name)))
      return data_fail(E_INVALIDARG, "The type name is not an XML name");
    type_name_ = utf8(name);
    return S_OK;
  }
  HRESULT get_TypeNamespaceURI(BSTR* out) override { return copy(type_uri_, out); }
  HRESULT put_TypeNamespaceURI(BSTR uri) override {
    if (!xml_text_ok(com::bstr_view(uri)))
      return data_fail(E_INVALIDARG, "The type namespace holds a character that XML cannot carry");
    type_uri_ = utf8(uri);
    return S_OK;
  }

  HRESULT get_FieldCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(reading_ ? elements_.size() : fields_.size());
    return S_OK;
  }

  HRESULT AddString(BSTR name, BSTR value) override {
    if (!xml_text_ok(com::bstr_view(value)))
      return data_fail(E_INVALIDARG, "The text of " + utf8(name) + " holds a character that XML cannot carry");
    Field f;
    f.kind = Kind::text;
    // A null pointer is not the same as an empty string: the first is written as an element marked
    // nil, the second as an element without content, and GetString gives each back as it was.
    f.null = value == nullptr;
    f.text = utf8(value);
    // A text with characters that XML 1.0 cannot carry goes as the base64
    // of its UTF-8 bytes, typed so, and reads back as the same text.
    if ((f.binary = needs_binary_form(com::bstr_view(value)))) f.text = to_base64(f.text);
    return add(name, std::move(f));
  }
  HRESULT AddInteger(BSTR name, LONG value) override {
    Field f;
    f.kind = Kind::integer;
    f.text = std::to_string(value);
    return add(name, std::move(f));
  }
  HRESULT AddShort(BSTR name, SHORT value) override {
    Field f;
    f.kind = Kind::integer;
    f.text = std::to_string(value);
    return add(name, std::move(f));
  }
  HRESULT AddObject(BSTR name, IUnknown* value) override {
    Field f;
    f.kind = Kind::object;
    f.null = value == nullptr;
    // Tested at once, so that the error can name the value at fault. The nested object's own
    // Serialize runs later, when write_element reaches this field; until then the field holds a
    // reference to the object.
    if (value) {
      ComPtr<IXMLSerialize> serialize;
      if (FAILED(value->QueryInterface(IXMLSerialize::iid, serialize.put_void())) || !serialize)
        return data_fail(E_NOINTERFACE, "The object of " + utf8(name) + " does not serialise to XML");
      f.object = value;
    }
    return add(name, std::move(f));
  }

  HRESULT GetString(LONG index, BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    pugi::xml_node e;
    if (HRESULT hr = element(index, e); FAILED(hr)) return hr;
    // A nil value succeeds with a null BSTR. It is tested before the content, so what a nil
    // element may hold is not looked at.
    if (is_nil(e)) return S_OK;
    if (first_child_element(e)) return data_fail(DISP_E_TYPEMISMATCH, "The value is an object, not a text");
    std::string bytes = text_of(e);
    if (is_base64_value(e)) {
      auto decoded = from_base64(bytes);
      if (!decoded) return data_fail(DISP_E_TYPEMISMATCH, "The value is not base64 as its type says");
      bytes = std::move(*decoded);
    }
    // Decoded bytes are UTF-8 like the plain text, so both take the same conversion. The length is
    // passed on, and control characters in the text survive.
    const std::u16string text = utf16(bytes);
    *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetInteger(LONG index, LONG* value) override { return number(index, value); }
  HRESULT GetShort(LONG index, SHORT* value) override { return number(index, value); }

  HRESULT GetObject(LONG index, BSTR namespaceURI, BSTR typeName, IUnknown** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    pugi::xml_node e;
    if (HRESULT hr = element(index, e); FAILED(hr)) return hr;
    // The nested object is built when it is asked for, one level deeper than this data.
    // namespaceURI and typeName serve an element that carries no type attribute of its own.
    return read_element(e, utf8(namespaceURI), utf8(typeName), depth_ + 1, value);
  }

  // For rendering.
  const std::vector<Field>& fields() const { return fields_; }
  const std::string& type_name() const { return type_name_; }
  const std::string& type_uri() const { return type_uri_; }

 private:
  ~CXMLSerializeData() override = default;

  static HRESULT copy(const std::string& text, BSTR* out) {
    if (!out) return E_POINTER;
    const std::u16string wide = utf16(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  static pugi::xml_node first_child_element(pugi::xml_node e) {
    for (pugi::xml_node n = e.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_element) return n;
    return {};
  }

  HRESULT add(BSTR name, Field field) {
    // One class serves both directions. The Add methods end here and the Get methods by position
    // in element, so a call in the wrong mode gives E_UNEXPECTED.
    if (reading_) return data_fail(E_UNEXPECTED, "The serialisation data is for reading");
    // The name becomes an element name as it stands, so it must be an XML name without a colon.
    // Names may repeat, since values are found by position.
    if (!is_ncname(com::bstr_view(name))) return data_fail(E_INVALIDARG, "The value name is not an XML name");
    field.name = utf8(name);
    fields_.push_back(std::move(field));
    return S_OK;
  }

  HRESULT element(LONG index, pugi::xml_node& out) {
    if (!reading_) return data_fail(E_UNEXPECTED, "The serialisation data is for writing");
    if (index < 0 || static_cast<std::size_t>(index) >= elements_.size())
      return data_fail(E_INVALIDARG, "There is no value at position " + std::to_string(index));
    out = elements_[static_cast<std::size_t>(index)];
    return S_OK;
  }

  template <typename T>
  HRESULT number(LONG index, T* value) {
    if (!value) return E_POINTER;
    pugi::xml_node e;
    if (HRESULT hr = element(index, e); FAILED(hr)) return hr;
    std::string text = text_of(e);
    // White space around the number is cut off. A text of nothing else becomes empty here and is
    // refused below.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    long long n = 0;
    const char* begin = text.data();
    // from_chars reads a minus sign but no plus sign, so +7 is parsed from the 7 on.
    if (!text.empty() && text[0] == '+') ++begin;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), n);
    // The whole text must be used up: 12 passes, while 12a stops at the a and is refused. A number
    // too large for long long still moves end past its digits, so it gets through to the range
    // test.
    if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size())
      return data_fail(DISP_E_TYPEMISMATCH, "The value at position " + std::to_string(index) + " is not a number");
    // Parsed wide and narrowed here: 40000 fits a LONG but is out of range for a SHORT. ec has to
    // be tested too, because from_chars leaves n at 0 when the number does not fit a long long.
    if (ec == std::errc::result_out_of_range || n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
      return data_fail(DISP_E_OVERFLOW, "The value at position " + std::to_string(index) + " is out of range");
    *value = static_cast<T>(n);
    return S_OK;
  }

  bool reading_ = false;
  std::string type_name_;
  std::string type_uri_;
  int depth_ = 0;
  std::vector<Field> fields_;               // writing
  std::vector<pugi::xml_node> elements_;    // reading
};

// ---------------------------------------------------------------- writing an element

HRESULT write_element(pugi::xml_node parent, const std::string& uri, const std::string& name, IUnknown* object,
                      int depth) {
  if (depth > kMaxDepth) return fail(E_FAIL, "The objects are nested too deeply to serialise");
  if (!object) {
    // A null object is still written, as an element marked nil, so that the values after it keep
    // their positions.
    add_element(parent, name, uri, {}, {{"nil", xsi(), "true"}});
    return S_OK;
  }
  ComPtr<IXMLSerialize> serialize;
  if (FAILED(object->QueryInterface(IXMLSerialize::iid, serialize.put_void())) || !serialize)
    return fail(E_NOINTERFACE, "The object does not serialise to XML");
  ComPtr<CXMLSerializeData> data = com::make_object<CXMLSerializeData>();
  if (!data) return E_OUTOFMEMORY;
  // The object fills the data before anything is added to the tree, so a failing Serialize leaves
  // no empty element behind.
  HRESULT hr = serialize->Serialize(data.get());
  if (FAILED(hr)) return hr;

  pugi::xml_node element = add_element(parent, name, uri, {}, {});
  if (!data->type_name().empty()) {
    std::string value = data->type_name();
    if (!data->type_uri().empty()) {
      // A type T in a namespace without a prefix in scope comes out as ns1:T if ns1 is free, with
      // ns1 declared on this element. The declaration has to exist before the value that uses it
      // can be resolved by read_element.
      const std::string prefix = ensure_prefix(element, data->type_uri(), "");
      value = prefix + ":" + value;
    }
    const std::string xsi_prefix = ensure_prefix(element, xsi(), "xsi");
    element.append_attribute((xsi_prefix + ":type").c_str()).set_value(value.c_str());
  }
  // Written in the order in which they were added, because Deserialize takes them by position and
  // not by name.
  for (const auto& f : data->fields()) {
    if (f.kind == CXMLSerializeData::Kind::object) {
      if (FAILED(hr = write_element(element, "", f.name, f.object.get(), depth + 1))) {
        // Takes away this element with the values it already holds. Each level of the recursion
        // does the same for its own element, so parent ends up without a trace of the failed
        // object.
        parent.remove_child(element);
        return hr;
      }
    } else if (f.null) {
      add_element(element, f.name, "", {}, {{"nil", xsi(), "true"}});
    } else {
      pugi::xml_node value = add_element(element, f.name, "", {}, {});
      // The type attribute is what makes GetString decode the value; without it the base64 would
      // read back as plain text.
      if (f.binary) {
        const std::string xs = ensure_prefix(value, utf8(std::u16string_view(kXsNamespaceURI)), "xs");
        const std::string xsi_prefix = ensure_prefix(value, xsi(), "xsi");
        value.append_attribute((xsi_prefix + ":type").c_str()).set_value((xs + ":base64Binary").c_str());
      }
      // An empty string gets no text node, and text_of gives the empty string back for an element
      // without children.
      if (!f.text.empty()) value.append_child(pugi::node_pcdata).set_value(f.text.c_str());
    }
  }
  return S_OK;
}

// ---------------------------------------------------------------- reading an element

HRESULT read_element(pugi::xml_node element, const std::string& hint_uri, const std::string& hint_name, int depth,
                     IUnknown** out) {
  *out = nullptr;
  if (depth > kMaxDepth) return fail(E_FAIL, "The objects are nested too deeply to read");
  // Tested before the type, so a null object needs neither a type name nor a mapped class. out
  // stays null and the call succeeds.
  if (is_nil(element)) return S_OK;
  // The hints hold until the element names a type itself; the type attribute then replaces both
  // the name and the namespace.
  std::string uri = hint_uri, name = hint_name;
  if (auto type = attribute_value(element, xsi(), "type")) {
    const std::size_t colon = type->find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : type->substr(0, colon);
    name = colon == std::string::npos ? *type : type->substr(colon + 1);
    // Starts at the element, so declarations on it count. A type without a prefix takes the
    // default namespace in force, or none, and cannot fail here; ns1:T without a declaration of
    // ns1 does.
    auto bound = uri_of(element, prefix);
    if (!bound) return fail(ERROR_INVALID_DATA_HR, "The type " + *type + " uses a prefix that is not declared");
    uri = *bound;
  }
  if (name.empty())
    return fail(REGDB_E_CLASSNOTREG, "The element " + std::string(element.name()) + " names no type");
  auto clsid = type_mappings().find(uri, name);
  if (!clsid) return fail(REGDB_E_CLASSNOTREG, "No class is mapped to the XML type " + name + " in " + uri);
  // Holds the new object until Deserialize has succeeded. On an earlier return the reference is
  // released and out stays null, so the caller does not receive a half-read object.
  ComPtr<IUnknown> object;
  HRESULT hr = CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.put_void());
  if (FAILED(hr)) return hr;
  ComPtr<IXMLSerialize> serialize = object.as<IXMLSerialize>();
  if (!serialize) return fail(E_NOINTERFACE, "The class of the XML type " + name + " does not serialise to XML");
  // Carries the resolved type and the present depth. When Deserialize asks for a nested object,
  // GetObject comes back to this function with the depth plus one, and so the limit above holds
  // although the object's own code lies between.
  ComPtr<CXMLSerializeData> data = com::make_object<CXMLSerializeData>(element, uri, name, depth);
  if (!data) return E_OUTOFMEMORY;
  if (FAILED(hr = serialize->Deserialize(data.get()))) return hr;
  *out = object.detach();
  return S_OK;
}

// ---------------------------------------------------------------- serializer

class CXMLSerializer final : public ComObject<CXMLSerializer, IXMLSerializer, com::SupportErrorInfo<IXMLSerializer>> {
 public:
  HRESULT WriteObject(IXMLWriter* writer, IPropertySet*, IPropertySet*, BSTR namespaceURI, BSTR elementName,
                      IUnknown* object) override {
    if (!writer) return E_POINTER;
    auto access = ComPtr<IXMLWriter>(writer).as<IXMLWriterAccess>();
    if (!access) return fail(E_INVALIDARG, "The writer is not an XML writer of this platform");
    if (!access->may_add_element()) return fail(E_UNEXPECTED, "The writer cannot take an element here");
    // write_element takes names as they come, so what the caller gives is checked here, before the
    // tree is changed.
    if (!is_ncname(com::bstr_view(elementName))) return fail(E_INVALIDARG, "The element name is not an XML name");
    if (!xml_text_ok(com::bstr_view(namespaceURI)))
      return fail(E_INVALIDARG, "The namespace holds a character that XML cannot carry");
    // The element is added complete under the writer's open element. The writer's position does
    // not move, so no WriteEndTag belongs to it and the next element becomes its sibling.
    return write_element(access->open_element(), utf8(namespaceURI), utf8(elementName), object, 0);
  }

  HRESULT ReadObject(IXMLReader* reader, IPropertySet*, IPropertySet*, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!reader) return E_POINTER;
    auto access = ComPtr<IXMLReader>(reader).as<IXMLReaderAccess>();
    if (!access) return fail(E_INVALIDARG, "The reader is not an XML reader of this platform");
    // access holds the reader, and through it the tree, while the element is read. The reader
    // stays on the element; moving on is left to the caller.
    pugi::xml_node element = access->current_element();
    if (!element) return fail(E_UNEXPECTED, "The reader has no current element");
    return read_element(element, "", "", 0, object);
  }

  HRESULT SaveToString(IUnknown* object, IPropertySet*, IPropertySet*, BSTR* xml) override {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    if (!object) return E_POINTER;
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    // The root is named after the object's type, which only its Serialize
    // tells: write under a placeholder and rename.
    HRESULT hr = write_element(doc, "", "Object", object, 0);
    if (FAILED(hr)) return hr;
    pugi::xml_node root = doc.document_element();
    // Takes the local part of the type: ns1:Order gives the root the name Order. An object that
    // states no type keeps the name Object.
    if (auto type = attribute_value(root, xsi(), "type")) {
      const std::size_t colon = type->find(':');
      root.set_name((colon == std::string::npos ? *type : type->substr(colon + 1)).c_str());
    }
    std::ostringstream text;
    // Saved as UTF-8 because utf16 takes its input in that form; the BSTR then holds the same text
    // in UTF-16.
    doc.save(text, "  ", kSaveOptions, pugi::encoding_utf8);
    const std::u16string wide = utf16(text.str());
    *xml = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *xml ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT LoadFromString(BSTR xml, IPropertySet*, IPropertySet*, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!xml) return E_POINTER;
    const std::string text = utf8(xml);
    pugi::xml_document doc;
    // The text is UTF-8 by now, whatever encoding its XML declaration names, so the encoding is
    // given to the parser and not detected.
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result || !doc.document_element())
      return fail(ERROR_INVALID_DATA_HR,
                  std::string("The text is not well-formed XML (") + result.description() + ")");
    // There are no hints, so a root that is not nil must carry a type attribute. doc lives until
    // this call returns, which covers the reading that Deserialize does.
    return read_element(doc.document_element(), "", "", 0, object);
  }

 private:
  ~CXMLSerializer() override = default;
};

}  // namespace

HRESULT create_serializer_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CXMLSerializer>(riid, ppv);
}

}  // namespace orvane::xml::detail
