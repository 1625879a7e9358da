// The SQL statement class (see DRAVSQLStatement.h).
//
// State: the select, from and where clauses as the caller wrote them, the
// table list, and the dirty flag of the storable base, which every change
// of the state sets and Save (with fClearDirty) and Load clear.
//
// Failures: a platform call that fails inside a method writes
//   >>> Function .\DRAVSQLStatement::CDRAVSQLStatement::<method> failed in line <n>
// to the debugger output and ends the method, which writes
//   ### com_error: <message> *** Function .\DRAVSQLStatement::CDRAVSQLStatement::<method> in line <n>
// and returns the call's HRESULT (the storable base traces its own stream
// reads and writes). Arguments a method checks itself fail with E_POINTER
// or E_INVALIDARG and no line. Only the XML form sets error information.
//
// Stream form (through the storable base; a String is a presence byte 01,
// an Int32 count of UTF-16 units and the units):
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

#include <string>
#include <vector>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/SchemaNamespace.h"
#include "drav/core/StorableObject.h"
#include "drav/core/StorableObjectImpl.h"
#include "drav/core/workspace_access.h"
#include "drav/core/sql_where_normalizer.h"
#include "drav/core/table_field_cache.h"
#include "drav/core/wide_string.h"
#include "orvane/com/com.h"
#include "orvane/com/boundary.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/os/ui.h"
#include "orvane/system/interfaces.h"
#include "orvane/xml/interfaces.h"

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::check;
using orvane::com::ComError;
using orvane::com::ComPtr;
using orvane::com::raise_failed;
using utils::wide_string;

constexpr char16_t kSource[] = u".\\DRAVSQLStatement";
constexpr const char* kProgId = VIPROGID_DRAVSQLStatement_UTF8;
constexpr SHORT kPersistenceVersion = 2;
// The platform class whose objects version 1 streams carry.
constexpr CLSID kVersion1ObjectClass = make_guid("5A350011-E371-11D1-AA82-00C04FA33A15");

void trace_com_error(HRESULT hr, const char16_t* function, int line) {
  wide_string message(Bstr::attach(DravFormatMessage(hr)).view());
  while (!message.empty() && (message.at(message.length() - 1) == u'\n' || message.at(message.length() - 1) == u'\r'))
    message = message.left(message.length() - 1);
  if (message.empty()) message.format("Unknown error 0x%0X", static_cast<unsigned>(hr));
  wide_string line_text;
  line_text.format(u"### com_error: %s *** Function %s::%s in line %d\n", message.c_str(), kSource, function, line);
  orvane::os::output_debug_string(line_text.view());
}

// The end of a method that raised, called from its catch clause: the
// com_error line (with the clause's line) and the HRESULT. Inside, failing
// calls are traced and raised by check(), or raised by raise_failed() where
// the callee traced them.
HRESULT method_failed(const char16_t* function,
                      orvane::com::SourceLocation where = orvane::com::SourceLocation::current()) {
  try {
    throw;
  } catch (const ComError& e) {
    trace_com_error(e.hr(), function, static_cast<int>(where.line()));
    return e.hr();
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT copy_out(const wide_string& text, BSTR* out) {
  *out = text.copy_bstr();
  return *out ? S_OK : E_OUTOFMEMORY;
}

wide_string text_of(BSTR b) { return wide_string(orvane::com::bstr_view(b)); }

struct Content {
  wide_string select, from, where;
  std::vector<wide_string> tables;
  bool operator==(const Content& o) const {
    return select == o.select && from == o.from && where == o.where && tables == o.tables;
  }
};

class CDRAVSQLStatement final
    : public utils::StorableObject<CDRAVSQLStatement, IDRAVSQLStatement, IXMLSerialize,
                                   ISupportErrorInfo> {
 public:
  // Construction step: the persistence version and the two helpers.
  HRESULT FinalConstruct() {
    current_version_ = kPersistenceVersion;
    return create_helpers();
  }

  // ------------------------------------------------------------ IDRAVSQLStatement

  ONDREL_DECLARE_IDRAVSQLStatement

  // ------------------------------------------------------------ IPersistStream

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_INVALIDARG;
    *clsid = CLSID_DRAVSQLStatement;
    return S_OK;
  }

  HRESULT Load(IStream* stream) override {
    static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::Load";
    if (!stream) return E_POINTER;
    try {
      Content read;
      load_persistence_version(stream);
      if (loaded_version_ >= 2) {
        load_from_stream(stream, read.select);
        load_from_stream(stream, read.from);
        load_from_stream(stream, read.where);
        LONG n = 0;
        load_from_stream(stream, n);
        for (LONG i = 0; i < n; ++i) {
          wide_string table;
          load_from_stream(stream, table);
          read.tables.push_back(std::move(table));
        }
      } else {
        load_version1(stream, read);
      }
      c_ = std::move(read);
      dirty_ = 0;
      return S_OK;
    } catch (...) {
      return method_failed(kFunction);
    }
  }

  HRESULT Save(IStream* stream, BOOL clear_dirty) override {
    static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::Save";
    if (!stream) return E_POINTER;
    try {
      save_to_stream(stream, current_version_);
      save_to_stream(stream, c_.select);
      save_to_stream(stream, c_.from);
      save_to_stream(stream, c_.where);
      save_to_stream(stream, static_cast<LONG>(c_.tables.size()));
      for (const auto& table : c_.tables) save_to_stream(stream, table);
      if (clear_dirty) dirty_ = 0;
      return S_OK;
    } catch (...) {
      return method_failed(kFunction);
    }
  }

  // ------------------------------------------------------------ IClone

  // Copying another statement's state into this one is a change.
  HRESULT Assign(IClone* source) override {
    const Content before = c_;
    const HRESULT hr = StorableObject::Assign(source);
    dirty_ = dirty_ || !(c_ == before);
    return hr;
  }

  // ------------------------------------------------------------ IXMLSerialize

  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return null_data();
    HRESULT hr = data->put_TypeName(Bstr(u"DRAVSQLStatement"));
    if (SUCCEEDED(hr)) hr = data->put_TypeNamespaceURI(Bstr(kDravSchemaNamespace));
    if (SUCCEEDED(hr)) hr = data->AddShort(Bstr(u"Version"), kPersistenceVersion);
    if (SUCCEEDED(hr)) hr = data->AddString(Bstr(u"SelectClause"), c_.select.bstr());
    if (SUCCEEDED(hr)) hr = data->AddString(Bstr(u"FromClause"), c_.from.bstr());
    if (SUCCEEDED(hr)) hr = data->AddString(Bstr(u"WhereClause"), c_.where.bstr());
    if (SUCCEEDED(hr)) hr = data->AddInteger(Bstr(u"Tables"), static_cast<LONG>(c_.tables.size()));
    for (std::size_t i = 0; SUCCEEDED(hr) && i < c_.tables.size(); ++i)
      hr = data->AddString(Bstr(u"Table"), c_.tables[i].bstr());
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
    wide_string* clauses[] = {&read.select, &read.from, &read.where};
    for (LONG i = 0; i < 3; ++i) {
      Bstr text;
      if (FAILED(hr = data->GetString(1 + i, text.put()))) return hr;
      *clauses[i] = wide_string(text.view());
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

  // ------------------------------------------------------------ ISupportErrorInfo

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IDRAVSQLStatement::iid ? S_OK : S_FALSE;
  }

 private:
  ~CDRAVSQLStatement() override = default;

  // What getTablesAndFields gives for a target.
  struct Rendering {
    wide_string tables;        // "ROADS,RIVERS R"
    wide_string fields;        // "ROADS.OBJECTID,R.NAME"
    wide_string plain_fields;  // the field names alone: "OBJECTID,NAME"
    int table_count = 0;
    bool only_target = true;   // every listed table is the target
  };

  template <typename F>
  void change(F&& edit) {
    const Content before = c_;
    edit();
    if (!(c_ == before)) dirty_ = 1;
  }

  HRESULT put_clause(wide_string Content::*clause, BSTR text) {
    if (!text) return E_INVALIDARG;
    change([&] { c_.*clause = text_of(text); });
    return S_OK;
  }

  static HRESULT get_clause(const wide_string& clause, BSTR* out) {
    if (!out) return E_POINTER;
    return copy_out(clause, out);
  }

  static HRESULT null_data() {
    return orvane::com::report_error(E_INVALIDARG, "The input serialize data object is NULL", kProgId,
                                     IDRAVSQLStatement::iid);
  }

  // The older stream form: the where clause, the platform's objects (read
  // and dropped), then the tables with their fields, turned into select
  // and from clauses with the first table as the target.
  void load_version1(IStream* stream, Content& read) {
    static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::Load";
    load_from_stream(stream, read.where);
    LONG objects = 0;
    load_from_stream(stream, objects);
    for (LONG i = 0; i < objects; ++i) {
      LONG unused = 0;
      load_from_stream(stream, unused);
      ComPtr<IPersistStream> object;
      check(CoCreateInstance(kVersion1ObjectClass, nullptr, CLSCTX_ALL, IPersistStream::iid, object.put_void()),
            kSource, kFunction);
      if (!object) check(E_FAIL, kSource, kFunction);
      check(object->Load(stream), kSource, kFunction);
    }
    LONG tables = 0;
    load_from_stream(stream, tables);
    for (LONG i = 0; i < tables; ++i) {
      wide_string name;
      load_from_stream(stream, name);
      LONG unused = 0, fields = 0;
      load_from_stream(stream, unused);
      load_from_stream(stream, fields);
      if (utils::index_of_string(read.tables, name, false) < 0) read.tables.push_back(name);
      if (i > 0 && fields > 0) read.from += u"," + name;
      for (LONG f = 0; f < fields; ++f) {
        wide_string field;
        load_from_stream(stream, field);
        read.select += u',';
        if (i > 0) read.select += name + u".";
        read.select += field;
      }
    }
  }

  // The tables and fields that the select and from clauses name, for a
  // target (getTablesAndFields).
  HRESULT get_tables_and_fields(ITable* target, Rendering& r) {
    static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::getTablesAndFields";
    try {
      const wide_string short_name = utils::get_table_short_name(target);
      ComPtr<IDataset> dataset;
      if (!target || FAILED(target->QueryInterface(IDataset::iid, dataset.put_void())) || !dataset)
        return E_POINTER;
      ComPtr<IWorkspace> workspace;
      check(dataset->get_Workspace(workspace.put()), kSource, kFunction);
      wide_string target_name;
      check(qualified_name(workspace.get(), short_name, target_name), kSource, kFunction);

      utils::TableFieldCache cache;
      cache.build(target, c_.select, c_.from, true);
      const bool every_field = cache.has_field(u"*", u"*");
      bool first_field = true;
      auto add_field = [&](const wide_string& item, const wide_string& name) {
        if (!first_field) {
          r.fields += u',';
          r.plain_fields += u',';
        }
        first_field = false;
        r.fields += item;
        r.plain_fields += name;
      };
      const std::vector<wide_string> tables = cache.tables();
      for (std::size_t i = 0; i < tables.size(); ++i) {
        const wide_string& t = tables[i];
        wide_string q;
        if (qualified_name(workspace.get(), t, q) != S_OK) q = t;
        const wide_string alias = cache.alias_of(t);
        const wide_string display = alias.empty() ? q : alias;
        if (!q.equals(target_name, false)) r.only_target = false;
        ++r.table_count;
        if (i) r.tables += u',';
        r.tables += q;
        if (!alias.empty()) r.tables += u" " + alias;

        if (every_field || cache.has_field(t, u"*")) {
          ComPtr<ITable> table = q.equals(target_name, false) ? ComPtr<ITable>(target) : open_table(workspace.get(), q);
          ComPtr<IFields> fields;
          check(table->get_Fields(fields.put()), kSource, kFunction);
          LONG count = 0;
          check(fields->get_FieldCount(&count), kSource, kFunction);
          for (LONG k = 0; k < count; ++k) {
            ComPtr<IField> field;
            check(fields->get_Field(k, field.put()), kSource, kFunction);
            halvexFieldType type{};
            check(field->get_Type(&type), kSource, kFunction);
            if (!((type >= halvexFieldTypeSmallInteger && type <= halvexFieldTypeOID) ||
                  type == halvexFieldTypeGUID || type == halvexFieldTypeGlobalID))
              continue;
            Bstr name;
            check(field->get_Name(name.put()), kSource, kFunction);
            add_field(display + u"." + text_of(name), text_of(name));
          }
        } else {
          for (const auto& f : cache.fields_of(t)) {
            wide_string item = display + u"." + f;
            wide_string name = f;
            wide_string lower = item;
            const int as = lower.to_lower().find(wide_string(u" as "));
            if (as >= 0) {
              item = item.left(as);
              item.trim();
              const int dot = item.find_last(u'.');
              name = dot < 0 ? item : item.part(dot + 1);
            }
            add_field(item, name);
          }
        }
      }
      return S_OK;
    } catch (...) {
      return method_failed(kFunction);
    }
  }

  // The full name of a dataset, as a feature class and then as a table;
  // S_FALSE (and the name unchanged) when nothing matches.
  static HRESULT qualified_name(IWorkspace* workspace, const wide_string& name, wide_string& full) {
    full = name;
    Bstr found;
    HRESULT hr = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, halvexDatasetTypeFeatureClass,
                                                               Bstr(name.view()), found.put());
    if (hr == S_FALSE)
      hr = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, halvexDatasetTypeTable, Bstr(name.view()),
                                                         found.put());
    if (hr == S_OK) full = text_of(found);
    return hr;
  }

  // A table of the from clause opened for its field list.
  static ComPtr<ITable> open_table(IWorkspace* workspace, const wide_string& name) {
    static constexpr const char16_t* kFunction = u"`anonymous-namespace'::open_table";
    ComPtr<IFeatureWorkspace> features;
    if (workspace) workspace->QueryInterface(IFeatureWorkspace::iid, features.put_void());
    if (!features) throw ComError(E_FAIL);
    ComPtr<ITable> table;
    const HRESULT hr = features->OpenTable(Bstr(name.view()), table.put());
    if (FAILED(hr) || !table) check(E_FAIL, kSource, kFunction);
    return table;
  }

  Content c_;
};

HRESULT CDRAVSQLStatement::ClearAll() {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::ClearAll";
  try {
    check(ClearQuery(), kSource, kFunction);
    check(ClearTables(), kSource, kFunction);
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::ClearQuery() {
  change([&] {
    c_.select.clear();
    c_.from.clear();
    c_.where.clear();
  });
  return S_OK;
}

HRESULT CDRAVSQLStatement::ClearTables() {
  change([&] { c_.tables.clear(); });
  return S_OK;
}

HRESULT CDRAVSQLStatement::ExecuteSQL(ITable* target, BSTR query_def, ICursor** cursor) {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::ExecuteSQL";
  if (!target) return E_INVALIDARG;
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  try {
    Rendering r;
    check(get_tables_and_fields(target, r), kSource, kFunction);
    std::u16string where;
    check(normalize_where_clause(c_.where.view(), target, orvane::com::bstr_view(query_def), where), kSource,
          kFunction);
    ComPtr<IWorkspace> workspace = utils::get_table_workspace(target);
    ComPtr<IFeatureWorkspace> features = workspace.as<IFeatureWorkspace>();
    if (!features) check(E_FAIL, kSource, kFunction);
    if (r.table_count != 1 || !r.only_target) {
      // Further tables: a query definition over all of them.
      ComPtr<IQueryDef> query;
      check(features->CreateQueryDef(query.put()), kSource, kFunction);
      if (!query) check(E_FAIL, kSource, kFunction);
      check(query->put_Tables(Bstr(r.tables.view())), kSource, kFunction);
      check(query->put_SubFields(Bstr(r.fields.view())), kSource, kFunction);
      check(query->put_WhereClause(Bstr(where)), kSource, kFunction);
      ComPtr<ICursor> rows;
      check(query->Evaluate(rows.put()), kSource, kFunction);
      *cursor = rows.detach();
      return S_OK;
    }
    // The target alone is searched through a query filter, so that its
    // rows keep their object IDs and stay rows of the target.
    ComPtr<IQueryFilter> filter;
    check(CoCreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_ALL, IQueryFilter::iid, filter.put_void()), kSource,
          kFunction);
    if (!filter) check(E_FAIL, kSource, kFunction);
    check(filter->put_SubFields(Bstr(r.plain_fields.view())), kSource, kFunction);
    check(filter->put_WhereClause(Bstr(where)), kSource, kFunction);
    ComPtr<ICursor> result;
    check(target->Search(filter.get(), VARIANT_FALSE, result.put()), kSource, kFunction);
    *cursor = result.detach();
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::get_SQLString(BSTR* out) {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::get_SQLString";
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    wide_string sql(u"SELECT <TargetTable.OID>");
    wide_string select = c_.select, from = c_.from;
    select.trim();
    from.trim();
    if (!select.empty()) {
      if (select.at(0) != u',') sql += u',';
      sql += select;
    }
    sql += u" FROM <TargetTable>";
    if (!from.empty()) {
      if (from.at(0) != u',') sql += u',';
      sql += from;
    }
    if (!c_.where.empty()) sql += u" WHERE " + c_.where;
    raise_failed(copy_out(sql, out));
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::put_SelectClause(BSTR text) { return put_clause(&Content::select, text); }

HRESULT CDRAVSQLStatement::get_SelectClause(BSTR* out) { return get_clause(c_.select, out); }

HRESULT CDRAVSQLStatement::put_FromClause(BSTR text) { return put_clause(&Content::from, text); }

HRESULT CDRAVSQLStatement::get_FromClause(BSTR* out) { return get_clause(c_.from, out); }

HRESULT CDRAVSQLStatement::put_WhereClause(BSTR text) { return put_clause(&Content::where, text); }

HRESULT CDRAVSQLStatement::get_WhereClause(BSTR* out) { return get_clause(c_.where, out); }

HRESULT CDRAVSQLStatement::get_WhereClauseNormalized(ITable* target, BSTR* out) {
  std::u16string where;
  const HRESULT hr = normalize_where_clause(c_.where.view(), target, u"", where);
  if (FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  return copy_out(wide_string(where), out);
}

HRESULT CDRAVSQLStatement::get_SQLStringNormalized(ITable* target, BSTR* out) {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::get_SQLStringNormalized";
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    Rendering r;
    raise_failed(get_tables_and_fields(target, r));
    std::u16string where;
    raise_failed(normalize_where_clause(c_.where.view(), target, u"", where));
    wide_string sql;
    if (where.empty())
      sql.format(u"SELECT %s FROM %s", r.fields.c_str(), r.tables.c_str());
    else
      sql.format(u"SELECT %s FROM %s WHERE %s", r.fields.c_str(), r.tables.c_str(), where.c_str());
    raise_failed(copy_out(sql, out));
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::SetQuery(BSTR select, BSTR from, BSTR where) {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::SetQuery";
  try {
    check(put_SelectClause(select), kSource, kFunction);
    check(put_FromClause(from), kSource, kFunction);
    check(put_WhereClause(where), kSource, kFunction);
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::GetQuery(BSTR* select, BSTR* from, BSTR* where) {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::GetQuery";
  try {
    check(get_SelectClause(select), kSource, kFunction);
    check(get_FromClause(from), kSource, kFunction);
    check(get_WhereClause(where), kSource, kFunction);
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::get_TableCount(LONG* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LONG>(c_.tables.size());
  return S_OK;
}

HRESULT CDRAVSQLStatement::get_Table(LONG index, BSTR* out) {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::get_Table";
  if (index < 0 || static_cast<std::size_t>(index) >= c_.tables.size()) return E_INVALIDARG;
  if (!out) return E_POINTER;
  try {
    raise_failed(copy_out(c_.tables[static_cast<std::size_t>(index)], out));
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::AddTable(BSTR name, LONG* index) {
  static constexpr const char16_t* kFunction = u"CDRAVSQLStatement::AddTable";
  if (!name) return E_INVALIDARG;
  try {
    const wide_string table = text_of(name);
    const int found = utils::index_of_string(c_.tables, table, false);
    if (found >= 0) {
      if (index) *index = found;
      return S_OK;
    }
    change([&] { c_.tables.push_back(table); });
    if (index) *index = static_cast<LONG>(c_.tables.size()) - 1;
    return S_OK;
  } catch (...) {
    return method_failed(kFunction);
  }
}

HRESULT CDRAVSQLStatement::RemoveTable(BSTR name) {
  if (!name) return E_INVALIDARG;
  const int found = utils::index_of_string(c_.tables, text_of(name), false);
  if (found < 0) return E_INVALIDARG;
  return RemoveTableByIndex(found);
}

HRESULT CDRAVSQLStatement::RemoveTableByIndex(LONG index) {
  if (index < 0 || static_cast<std::size_t>(index) >= c_.tables.size()) return E_INVALIDARG;
  change([&] { c_.tables.erase(c_.tables.begin() + index); });
  return S_OK;
}

}  // namespace

HRESULT CreateDRAVSQLStatement(IUnknown* outer, REFIID riid, void** ppv) {
  return create_storable<CDRAVSQLStatement>(outer, riid, ppv);
}

}  // namespace drav::core
