// The SQL statement class (see DRAVSQLStatement.h).
//
// State: the select, from and where clauses as the caller wrote them, the
// table list, and the dirty flag, which every change sets and Save (with
// fClearDirty), Load and Deserialize clear.
//
// Failures: a platform call that fails inside a method writes
//   >>> Function .\DRAVSQLStatement::CDRAVSQLStatement::<method> failed in line <n>
// to the debugger output and ends the method, which writes
//   ### com_error: <message> *** Function .\DRAVSQLStatement::CDRAVSQLStatement::<method> in line <n>
// and returns the call's HRESULT. Arguments a method checks itself fail
// with E_POINTER or E_INVALIDARG and no line. Only the XML form sets error
// information.
//
// Stream form (little-endian; a String is a presence byte 01, an Int32
// count of UTF-16 units and the units):
//   version 2: Int16 2, String select, String from, String where,
//              Int32 n, n Strings (the table list)
//   version 1: String where, Int32 k, k times (Int32, a platform object),
//              Int32 t, t times (String table, Int32, Int32 m, m Strings
//              fields); the first table is the target.
// Loading reads the whole stream before it changes the statement, so a
// stream that fails to read leaves the statement as it was.
//
// XML form (type "DRAVSQLStatement" in the system's schema namespace):
// "Version" (16-bit, 2), "SelectClause", "FromClause", "WhereClause",
// "Tables" (32-bit count n), n times "Table". Reading replaces the clauses
// and the table list, again only once everything was read.
#include "drav/core/DRAVSQLStatement.h"

#include <cstdio>
#include <string>
#include <vector>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/ao_utils.h"
#include "drav/core/sql_where_normalizer.h"
#include "drav/core/table_field_cache.h"
#include "orvane/com/com.h"
#include "orvane/com/stream.h"
#include "orvane/geodatabase/interfaces.h"
#include "orvane/os/ui.h"
#include "orvane/system/interfaces.h"
#include "orvane/system/stream_io.h"

// The XML form needs the platform's XML serialisation.
#if __has_include(<orvane/xml/interfaces.h>)
#include <orvane/xml/interfaces.h>

#include "drav/core/SchemaNamespace.h"
#define DRAV_SQL_STATEMENT_XML 1
#define DRAV_SQL_STATEMENT_XML_FACE , IXMLSerialize
#else
#define DRAV_SQL_STATEMENT_XML_FACE
#endif

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::ComError;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::to_u16;

constexpr const char* kSource = ".\\DRAVSQLStatement";
constexpr const char* kProgId = "OndrelCOM.DRAVSQLStatement";
constexpr std::int16_t kPersistenceVersion = 2;
constexpr std::int32_t kMaxStringLength = 1000000;
// The platform class whose objects version 1 streams carry.
constexpr CLSID kVersion1ObjectClass = make_guid("5A350011-E371-11D1-AA82-00C04FA33A15");

void debug_line(const std::string& text) { orvane::os::output_debug_string(to_u16(text)); }

void trace_failed(const char* function, int line) {
  char text[256];
  std::snprintf(text, sizeof text, ">>> Function %s::%s failed in line %d\n", kSource, function, line);
  debug_line(text);
}

void trace_com_error(HRESULT hr, const char* function, int line) {
  std::string message = orvane::com::to_utf8(Bstr::attach(DravFormatMessage(hr)).view());
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty()) {
    char unknown[40];
    std::snprintf(unknown, sizeof unknown, "Unknown error 0x%0X", static_cast<unsigned>(hr));
    message = unknown;
  }
  debug_line("### com_error: " + message + " *** Function " + kSource + "::" + function + " in line " +
             std::to_string(line) + "\n");
}

// A failing call inside a method: traced, then raised.
#define SQL_CHECK(call)                                    \
  do {                                                     \
    const HRESULT sql_hr_ = (call);                        \
    if (FAILED(sql_hr_)) {                                 \
      trace_failed(kFunction, __LINE__);                   \
      throw ComError(sql_hr_);                             \
    }                                                      \
  } while (0)

// A failure raised without a line of its own (the callee traced it).
#define SQL_RAISE(call)                                    \
  do {                                                     \
    const HRESULT sql_hr_ = (call);                        \
    if (FAILED(sql_hr_)) throw ComError(sql_hr_);          \
  } while (0)

// The end of a method that raised: the com_error line and the HRESULT.
#define SQL_CATCH                                          \
  catch (const ComError& e) {                              \
    trace_com_error(e.hr(), kFunction, __LINE__);          \
    return e.hr();                                         \
  }                                                        \
  catch (...) {                                            \
    return E_FAIL;                                         \
  }

bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool equals_ignore_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

HRESULT copy_out(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// ------------------------------------------------------------ stream values

namespace io = orvane::system::io;

HRESULT write_i16(IStream* s, std::int16_t v) {
  const BYTE b[2] = {static_cast<BYTE>(v & 0xFF), static_cast<BYTE>((v >> 8) & 0xFF)};
  return io::write_bytes(s, b, 2);
}

HRESULT read_i16(IStream* s, std::int16_t& v) {
  BYTE b[2] = {};
  const HRESULT hr = io::read_bytes(s, b, 2);
  if (SUCCEEDED(hr)) v = static_cast<std::int16_t>(b[0] | (b[1] << 8));
  return hr;
}

// Always a present string: 01, the count, the units.
HRESULT write_string(IStream* s, std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(kMaxStringLength)) return E_INVALIDARG;
  HRESULT hr = io::write_u8(s, 1);
  if (SUCCEEDED(hr)) hr = io::write_i32(s, static_cast<std::int32_t>(text.size()));
  if (SUCCEEDED(hr) && !text.empty()) {
    std::vector<BYTE> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    hr = io::write_bytes(s, bytes.data(), static_cast<ULONG>(bytes.size()));
  }
  return hr;
}

// A stored null string reads as the empty text; a negative count too.
HRESULT read_string(IStream* s, std::u16string& text) {
  text.clear();
  std::uint8_t present = 0;
  HRESULT hr = io::read_u8(s, present);
  if (FAILED(hr) || present != 1) return hr;
  std::int32_t n = 0;
  if (FAILED(hr = io::read_i32(s, n))) return hr;
  if (n > kMaxStringLength) return E_FAIL;
  if (n <= 0) return S_OK;
  std::vector<std::uint8_t> bytes;
  if (FAILED(hr = io::read_vector(s, static_cast<ULONG>(n) * 2, bytes))) return hr;
  text.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return S_OK;
}

// ------------------------------------------------------------ the class

struct Content {
  std::u16string select, from, where;
  std::vector<std::u16string> tables;
  bool operator==(const Content&) const = default;
};

class CDRAVSQLStatement final
    : public ComObject<CDRAVSQLStatement, IDRAVSQLStatement, IClone, IPersistStream DRAV_SQL_STATEMENT_XML_FACE,
                       ISupportErrorInfo> {
 public:
  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return orvane::com::create_object<CDRAVSQLStatement>(riid, ppv);
  }

  // ------------------------------------------------------------ IDRAVSQLStatement

  HRESULT ClearAll() override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::ClearAll";
    try {
      SQL_CHECK(ClearQuery());
      SQL_CHECK(ClearTables());
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT ClearQuery() override {
    change([&] {
      c_.select.clear();
      c_.from.clear();
      c_.where.clear();
    });
    return S_OK;
  }

  HRESULT ClearTables() override {
    change([&] { c_.tables.clear(); });
    return S_OK;
  }

  HRESULT ExecuteSQL(ITable* target, BSTR query_def, ICursor** cursor) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::ExecuteSQL";
    if (!target) return E_INVALIDARG;
    if (!cursor) return E_POINTER;
    *cursor = nullptr;
    try {
      Rendering r;
      SQL_CHECK(get_tables_and_fields(target, r));
      std::u16string where;
      SQL_CHECK(normalize_where_clause(c_.where, target, orvane::com::bstr_view(query_def), where));
      ComPtr<IWorkspace> workspace = utils::get_table_workspace(target);
      ComPtr<IFeatureWorkspace> features = workspace.as<IFeatureWorkspace>();
      if (!features) SQL_CHECK(E_FAIL);
      // The platform evaluates a query over the target table itself
      // through a query filter; a statement that joins further tables has
      // no query to run on it.
      if (r.table_count != 1 || !r.only_target) SQL_CHECK(E_NOTIMPL);
      ComPtr<IQueryFilter> filter;
      SQL_CHECK(CoCreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_ALL, IQueryFilter::iid, filter.put_void()));
      if (!filter) SQL_CHECK(E_FAIL);
      SQL_CHECK(filter->put_SubFields(Bstr(r.plain_fields)));
      SQL_CHECK(filter->put_WhereClause(Bstr(where)));
      ComPtr<ICursor> result;
      SQL_CHECK(target->Search(filter.get(), VARIANT_FALSE, result.put()));
      *cursor = result.detach();
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT get_SQLString(BSTR* out) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::get_SQLString";
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      std::u16string sql = u"SELECT <TargetTable.OID>";
      const std::u16string_view select = utils::trim(c_.select), from = utils::trim(c_.from);
      if (!select.empty()) {
        if (select.front() != u',') sql += u',';
        sql += select;
      }
      sql += u" FROM <TargetTable>";
      if (!from.empty()) {
        if (from.front() != u',') sql += u',';
        sql += from;
      }
      if (!c_.where.empty()) sql += u" WHERE " + c_.where;
      SQL_RAISE(copy_out(sql, out));
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT put_SelectClause(BSTR text) override { return put_clause(&Content::select, text); }
  HRESULT get_SelectClause(BSTR* out) override { return get_clause(c_.select, out); }
  HRESULT put_FromClause(BSTR text) override { return put_clause(&Content::from, text); }
  HRESULT get_FromClause(BSTR* out) override { return get_clause(c_.from, out); }
  HRESULT put_WhereClause(BSTR text) override { return put_clause(&Content::where, text); }
  HRESULT get_WhereClause(BSTR* out) override { return get_clause(c_.where, out); }

  HRESULT get_WhereClauseNormalized(ITable* target, BSTR* out) override {
    std::u16string where;
    const HRESULT hr = normalize_where_clause(c_.where, target, u"", where);
    if (FAILED(hr)) return hr;
    if (!out) return E_POINTER;
    return copy_out(where, out);
  }

  HRESULT get_SQLStringNormalized(ITable* target, BSTR* out) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::get_SQLStringNormalized";
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      Rendering r;
      SQL_RAISE(get_tables_and_fields(target, r));
      std::u16string where;
      SQL_RAISE(normalize_where_clause(c_.where, target, u"", where));
      std::u16string sql = u"SELECT " + r.fields + u" FROM " + r.tables;
      if (!where.empty()) sql += u" WHERE " + where;
      SQL_RAISE(copy_out(sql, out));
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT SetQuery(BSTR select, BSTR from, BSTR where) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::SetQuery";
    try {
      SQL_CHECK(put_SelectClause(select));
      SQL_CHECK(put_FromClause(from));
      SQL_CHECK(put_WhereClause(where));
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT GetQuery(BSTR* select, BSTR* from, BSTR* where) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::GetQuery";
    try {
      SQL_CHECK(get_SelectClause(select));
      SQL_CHECK(get_FromClause(from));
      SQL_CHECK(get_WhereClause(where));
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT get_TableCount(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(c_.tables.size());
    return S_OK;
  }

  HRESULT get_Table(LONG index, BSTR* out) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::get_Table";
    if (index < 0 || static_cast<std::size_t>(index) >= c_.tables.size()) return E_INVALIDARG;
    if (!out) return E_POINTER;
    try {
      SQL_RAISE(copy_out(c_.tables[static_cast<std::size_t>(index)], out));
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT AddTable(BSTR name, LONG* index) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::AddTable";
    if (!name) return E_INVALIDARG;
    try {
      const LONG found = find_table(orvane::com::bstr_view(name));
      if (found >= 0) {
        if (index) *index = found;
        return S_OK;
      }
      change([&] { c_.tables.emplace_back(orvane::com::bstr_view(name)); });
      if (index) *index = static_cast<LONG>(c_.tables.size()) - 1;
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT RemoveTable(BSTR name) override {
    if (!name) return E_INVALIDARG;
    const LONG found = find_table(orvane::com::bstr_view(name));
    if (found < 0) return E_INVALIDARG;
    return RemoveTableByIndex(found);
  }

  HRESULT RemoveTableByIndex(LONG index) override {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.tables.size()) return E_INVALIDARG;
    change([&] { c_.tables.erase(c_.tables.begin() + index); });
    return S_OK;
  }

  // ------------------------------------------------------------ IPersistStream

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_INVALIDARG;
    *clsid = CLSID_DRAVSQLStatement;
    return S_OK;
  }

  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }

  HRESULT Load(IStream* stream) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::Load";
    if (!stream) return E_POINTER;
    try {
      Content read;
      std::int16_t version = 0;
      SQL_CHECK(load_value(read_i16(stream, version)));
      if (version > kPersistenceVersion) {
        debug_line("VERSION: " + std::to_string(version) + " > " + std::to_string(kPersistenceVersion));
        SQL_CHECK(E_FAIL);
      }
      if (version >= 2) {
        SQL_CHECK(load_value(read_string(stream, read.select)));
        SQL_CHECK(load_value(read_string(stream, read.from)));
        SQL_CHECK(load_value(read_string(stream, read.where)));
        std::int32_t n = 0;
        SQL_CHECK(load_value(io::read_i32(stream, n)));
        for (std::int32_t i = 0; i < n; ++i) {
          std::u16string table;
          SQL_CHECK(load_value(read_string(stream, table)));
          read.tables.push_back(std::move(table));
        }
      } else {
        SQL_CHECK(load_version1(stream, read));
      }
      c_ = std::move(read);
      dirty_ = false;
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT Save(IStream* stream, BOOL clear_dirty) override {
    static constexpr const char* kFunction = "CDRAVSQLStatement::Save";
    if (!stream) return E_POINTER;
    try {
      SQL_RAISE(save_value(write_i16(stream, kPersistenceVersion)));
      SQL_RAISE(save_value(write_string(stream, c_.select)));
      SQL_RAISE(save_value(write_string(stream, c_.from)));
      SQL_RAISE(save_value(write_string(stream, c_.where)));
      SQL_RAISE(save_value(io::write_i32(stream, static_cast<std::int32_t>(c_.tables.size()))));
      for (const auto& table : c_.tables) SQL_RAISE(save_value(write_string(stream, table)));
      if (clear_dirty) dirty_ = false;
      return S_OK;
    }
    SQL_CATCH
  }

  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  // ------------------------------------------------------------ IClone

  // A copy is a new statement loaded from the bytes this one saves; two
  // statements are equal when they save the same bytes.
  HRESULT Clone(IClone** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<IStream> bytes;
    HRESULT hr = saved_bytes(bytes);
    if (FAILED(hr)) return hr;
    ComPtr<CDRAVSQLStatement> copy = orvane::com::make_object<CDRAVSQLStatement>();
    if (!copy) return E_OUTOFMEMORY;
    if (FAILED(hr = copy->Load(bytes.get()))) return hr;
    return copy->QueryInterface(IClone::iid, reinterpret_cast<void**>(out));
  }

  HRESULT Assign(IClone* source) override {
    if (!source) return E_POINTER;
    ComPtr<IPersistStream> persist;
    if (FAILED(source->QueryInterface(IPersistStream::iid, persist.put_void())) || !persist) return E_INVALIDARG;
    ComPtr<IStream> bytes;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, bytes.put());
    if (SUCCEEDED(hr)) hr = persist->Save(bytes.get(), FALSE);
    if (SUCCEEDED(hr)) hr = rewind(bytes.get());
    if (SUCCEEDED(hr)) hr = Load(bytes.get());
    if (SUCCEEDED(hr)) dirty_ = true;
    return hr;
  }

  HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override {
    if (!other || !equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    ComPtr<IPersistStream> persist;
    if (FAILED(other->QueryInterface(IPersistStream::iid, persist.put_void())) || !persist) return S_FALSE;
    CLSID clsid{};
    if (FAILED(persist->GetClassID(&clsid)) || clsid != CLSID_DRAVSQLStatement) return S_FALSE;
    ComPtr<IStream> mine, theirs;
    HRESULT hr = saved_bytes(mine);
    if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, theirs.put());
    if (SUCCEEDED(hr)) hr = persist->Save(theirs.get(), FALSE);
    if (FAILED(hr)) return hr;
    try {
      if (orvane::com::stream_bytes(mine.get()) != orvane::com::stream_bytes(theirs.get())) return S_FALSE;
    } catch (const ComError& e) {
      return e.hr();
    }
    *equal = VARIANT_TRUE;
    return S_OK;
  }

  HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override {
    if (!other || !identical) return E_POINTER;
    *identical = orvane::com::same_object(unknown(), other) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

#ifdef DRAV_SQL_STATEMENT_XML
  // ------------------------------------------------------------ IXMLSerialize

  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return null_data();
    HRESULT hr = data->put_TypeName(Bstr(u"DRAVSQLStatement"));
    if (SUCCEEDED(hr)) hr = data->put_TypeNamespaceURI(Bstr(kDravSchemaNamespace));
    if (SUCCEEDED(hr)) hr = data->AddShort(Bstr(u"Version"), kPersistenceVersion);
    if (SUCCEEDED(hr)) hr = data->AddString(Bstr(u"SelectClause"), Bstr(c_.select));
    if (SUCCEEDED(hr)) hr = data->AddString(Bstr(u"FromClause"), Bstr(c_.from));
    if (SUCCEEDED(hr)) hr = data->AddString(Bstr(u"WhereClause"), Bstr(c_.where));
    if (SUCCEEDED(hr)) hr = data->AddInteger(Bstr(u"Tables"), static_cast<LONG>(c_.tables.size()));
    for (std::size_t i = 0; SUCCEEDED(hr) && i < c_.tables.size(); ++i)
      hr = data->AddString(Bstr(u"Table"), Bstr(c_.tables[i]));
    return FAILED(hr) ? hr : S_OK;
  }

  // Fewer than five values: S_FALSE and nothing changes. The version read
  // is not used; the statement goes on writing its own.
  HRESULT Deserialize(IXMLSerializeData* data) override {
    if (!data) return null_data();
    LONG count = 0;
    HRESULT hr = data->get_FieldCount(&count);
    if (FAILED(hr)) return hr;
    if (count < 5) return S_FALSE;
    SHORT version = 0;
    if (FAILED(hr = data->GetShort(0, &version))) return hr;
    Content read;
    std::u16string* clauses[] = {&read.select, &read.from, &read.where};
    for (LONG i = 0; i < 3; ++i) {
      Bstr text;
      if (FAILED(hr = data->GetString(1 + i, text.put()))) return hr;
      clauses[i]->assign(text.view());
    }
    LONG tables = 0;
    if (FAILED(hr = data->GetInteger(4, &tables))) return hr;
    for (LONG i = 0; i < tables; ++i) {
      Bstr text;
      if (FAILED(hr = data->GetString(5 + i, text.put()))) return hr;
      read.tables.emplace_back(text.view());
    }
    change([&] { c_ = std::move(read); });
    return S_OK;
  }
#endif

  // ------------------------------------------------------------ ISupportErrorInfo

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IDRAVSQLStatement::iid ? S_OK : S_FALSE;
  }

 private:
  ~CDRAVSQLStatement() override = default;

  // What getTablesAndFields gives for a target.
  struct Rendering {
    std::u16string tables;        // "ROADS,RIVERS R"
    std::u16string fields;        // "ROADS.OBJECTID,R.NAME"
    std::u16string plain_fields;  // the field names alone: "OBJECTID,NAME"
    int table_count = 0;
    bool only_target = true;      // every listed table is the target
  };

  template <typename F>
  void change(F&& edit) {
    const Content before = c_;
    edit();
    if (!(c_ == before)) dirty_ = true;
  }

  HRESULT put_clause(std::u16string Content::*clause, BSTR text) {
    if (!text) return E_INVALIDARG;
    change([&] { (c_.*clause).assign(orvane::com::bstr_view(text)); });
    return S_OK;
  }

  static HRESULT get_clause(const std::u16string& clause, BSTR* out) {
    if (!out) return E_POINTER;
    return copy_out(clause, out);
  }

  LONG find_table(std::u16string_view name) const {
    for (std::size_t i = 0; i < c_.tables.size(); ++i)
      if (equals_ignore_case(c_.tables[i], name)) return static_cast<LONG>(i);
    return -1;
  }

  static void add_table_to(Content& content, const std::u16string& name) {
    for (const auto& known : content.tables)
      if (equals_ignore_case(known, name)) return;
    content.tables.push_back(name);
  }

  // The storable base's trace of a failing read or write.
  static HRESULT load_value(HRESULT hr) {
    if (FAILED(hr))
      debug_line(std::string(">>> Function .\\sources\\StorableObject::utils::StorableObject_base::load_from_stream "
                             "failed in line ") +
                 std::to_string(__LINE__) + "\n");
    return hr;
  }
  static HRESULT save_value(HRESULT hr) {
    if (FAILED(hr))
      debug_line(std::string(">>> Function .\\sources\\StorableObject::utils::StorableObject_base::save_to_stream "
                             "failed in line ") +
                 std::to_string(__LINE__) + "\n");
    return hr;
  }

  static HRESULT null_data() {
    return orvane::com::report_error(E_INVALIDARG, "The input serialize data object is NULL", kProgId,
                                     IDRAVSQLStatement::iid);
  }

  static HRESULT rewind(IStream* stream) {
    LARGE_INTEGER zero{};
    return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  }

  HRESULT saved_bytes(ComPtr<IStream>& out) {
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, out.put());
    if (SUCCEEDED(hr)) hr = Save(out.get(), FALSE);
    if (SUCCEEDED(hr)) hr = rewind(out.get());
    return hr;
  }

  // The older stream form: the where clause, the platform's objects (read
  // and dropped), then the tables with their fields, turned into select
  // and from clauses with the first table as the target.
  HRESULT load_version1(IStream* stream, Content& read) {
    static constexpr const char* kFunction = "CDRAVSQLStatement::Load";
    SQL_CHECK(load_value(read_string(stream, read.where)));
    std::int32_t objects = 0;
    SQL_CHECK(load_value(io::read_i32(stream, objects)));
    for (std::int32_t i = 0; i < objects; ++i) {
      std::int32_t unused = 0;
      SQL_CHECK(load_value(io::read_i32(stream, unused)));
      ComPtr<IPersistStream> object;
      SQL_CHECK(CoCreateInstance(kVersion1ObjectClass, nullptr, CLSCTX_ALL, IPersistStream::iid, object.put_void()));
      if (!object) SQL_CHECK(E_FAIL);
      SQL_CHECK(object->Load(stream));
    }
    std::int32_t tables = 0;
    SQL_CHECK(load_value(io::read_i32(stream, tables)));
    for (std::int32_t i = 0; i < tables; ++i) {
      std::u16string name;
      SQL_CHECK(load_value(read_string(stream, name)));
      std::int32_t unused = 0, fields = 0;
      SQL_CHECK(load_value(io::read_i32(stream, unused)));
      SQL_CHECK(load_value(io::read_i32(stream, fields)));
      add_table_to(read, name);
      if (i > 0 && fields > 0) read.from += u"," + name;
      for (std::int32_t f = 0; f < fields; ++f) {
        std::u16string field;
        SQL_CHECK(load_value(read_string(stream, field)));
        read.select += u',';
        if (i > 0) read.select += name + u".";
        read.select += field;
      }
    }
    return S_OK;
  }

  // The tables and fields that the select and from clauses name, for a
  // target (getTablesAndFields).
  HRESULT get_tables_and_fields(ITable* target, Rendering& r) {
    static constexpr const char* kFunction = "CDRAVSQLStatement::getTablesAndFields";
    try {
      const std::u16string short_name = utils::get_table_short_name(target);
      ComPtr<IDataset> dataset;
      if (!target || FAILED(target->QueryInterface(IDataset::iid, dataset.put_void())) || !dataset)
        return E_POINTER;
      ComPtr<IWorkspace> workspace;
      SQL_CHECK(dataset->get_Workspace(workspace.put()));
      std::u16string target_name;
      SQL_CHECK(qualified_name(workspace.get(), short_name, target_name));

      utils::TableFieldCache cache;
      cache.build(target, c_.select, c_.from, true);
      const bool every_field = cache.has_field(u"*", u"*");
      bool first_field = true;
      auto add_field = [&](const std::u16string& display, const std::u16string& name) {
        if (!first_field) {
          r.fields += u',';
          r.plain_fields += u',';
        }
        first_field = false;
        r.fields += display + u"." + name;
        r.plain_fields += name;
      };
      const std::vector<std::u16string> tables = cache.tables();
      for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::u16string& t = tables[i];
        std::u16string q;
        if (qualified_name(workspace.get(), t, q) != S_OK) q = t;
        const std::u16string alias = cache.alias_of(t);
        const std::u16string display = alias.empty() ? q : alias;
        const bool is_target = equals_ignore_case(q, target_name);
        if (!is_target) r.only_target = false;
        ++r.table_count;
        if (i) r.tables += u',';
        r.tables += q;
        if (!alias.empty()) r.tables += u" " + alias;

        if (every_field || cache.has_field(t, u"*")) {
          ComPtr<ITable> table = is_target ? ComPtr<ITable>(target) : open_table(workspace.get(), q);
          ComPtr<IFields> fields;
          SQL_CHECK(table->get_Fields(fields.put()));
          LONG count = 0;
          SQL_CHECK(fields->get_FieldCount(&count));
          for (LONG k = 0; k < count; ++k) {
            ComPtr<IField> field;
            SQL_CHECK(fields->get_Field(k, field.put()));
            halvexFieldType type{};
            SQL_CHECK(field->get_Type(&type));
            if (!((type >= halvexFieldTypeSmallInteger && type <= halvexFieldTypeOID) || type == halvexFieldTypeGUID ||
                  type == halvexFieldTypeGlobalID))
              continue;
            Bstr name;
            SQL_CHECK(field->get_Name(name.put()));
            add_field(display, name.str());
          }
        } else {
          for (const auto& f : cache.fields_of(t)) {
            std::u16string item = display + u"." + f;
            std::u16string lower = item;
            for (auto& c : lower) c = fold(c);
            const std::size_t as = lower.find(u" as ");
            std::u16string name = f;
            if (as != std::u16string::npos) {
              item = std::u16string(utils::trim(std::u16string_view(item).substr(0, as)));
              const std::size_t dot = item.rfind(u'.');
              name = dot == std::u16string::npos ? item : item.substr(dot + 1);
            }
            if (!first_field) {
              r.fields += u',';
              r.plain_fields += u',';
            }
            first_field = false;
            r.fields += item;
            r.plain_fields += name;
          }
        }
      }
      return S_OK;
    }
    SQL_CATCH
  }

  // The full name of a dataset, as a feature class and then as a table;
  // S_FALSE (and the name unchanged) when nothing matches.
  static HRESULT qualified_name(IWorkspace* workspace, const std::u16string& name, std::u16string& full) {
    full = name;
    Bstr found;
    HRESULT hr = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, halvexDatasetTypeFeatureClass, Bstr(name),
                                                               found.put());
    if (hr == S_FALSE)
      hr = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, halvexDatasetTypeTable, Bstr(name), found.put());
    if (hr == S_OK) full = found.str();
    return hr;
  }

  // A table of the from clause opened for its field list.
  static ComPtr<ITable> open_table(IWorkspace* workspace, const std::u16string& name) {
    static constexpr const char* kFunction = "`anonymous-namespace'::open_table";
    ComPtr<IFeatureWorkspace> features;
    if (workspace) workspace->QueryInterface(IFeatureWorkspace::iid, features.put_void());
    if (!features) throw ComError(E_FAIL);
    ComPtr<ITable> table;
    const HRESULT hr = features->OpenTable(Bstr(name), table.put());
    if (FAILED(hr) || !table) {
      trace_failed(kFunction, __LINE__);
      throw ComError(E_FAIL);
    }
    return table;
  }

  Content c_;
  bool dirty_ = false;
};

}  // namespace

HRESULT CreateDRAVSQLStatement(IUnknown* outer, REFIID riid, void** ppv) {
  return CDRAVSQLStatement::create(outer, riid, ppv);
}

}  // namespace drav::core
