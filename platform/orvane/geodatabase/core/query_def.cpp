/*
 * Turns the three texts of a query definition into a plan, writes the SELECT for that plan and
 * serves the rows read back through a forward-only COM cursor. plan_query reads the table list
 * first, because the sub-fields and the where clause are matched against the schemas it finds.
 * Position in the list ties the steps together: table i is q<i+1> both in the where clause and in
 * FROM. QueryDefObj stores the texts unread and passes them to its evaluator, so a mistake in them
 * surfaces at Evaluate and not when the text is set.
 */
#include "query_def.h"

#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "query_text.h"

namespace orvane::geodatabase::detail {
namespace {

namespace where = orvane::gdb::where;

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Items of a comma list (commas inside "quotes" or [brackets] do not count).
std::vector<std::u16string_view> split_list(std::u16string_view text) {
  std::vector<std::u16string_view> out;
  std::size_t start = 0;
  char16_t close = 0;
  // Runs one step past the end so that the last item is pushed by the same branch as the others.
  // Empty items are kept: "a,,b" gives "a", "" and "b", and the callers reject the empty one. A
  // quote left open makes the rest of the text one item.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && close) {
      if (text[i] == close) close = 0;
      continue;
    }
    if (i < text.size() && (text[i] == u'"' || text[i] == u'[')) {
      close = text[i] == u'"' ? u'"' : u']';
      continue;
    }
    if (i == text.size() || text[i] == u',') {
      // The items are views into the text, so the caller's string has to outlive them.
      out.push_back(trim_blanks(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

// Words of a table list entry, split at blanks outside quotes.
std::vector<std::u16string_view> words(std::u16string_view text) {
  std::vector<std::u16string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i == text.size()) break;
    std::size_t start = i;
    char16_t close = 0;
    // A blank inside quotes does not end the word: [My Roads] r gives "[My Roads]" and "r". The
    // quotes stay on the word until unquote_name takes them off.
    while (i < text.size() && (close || !blank(text[i]))) {
      if (close && text[i] == close)
        close = 0;
      else if (!close && (text[i] == u'"' || text[i] == u'['))
        close = text[i] == u'"' ? u'"' : u']';
      ++i;
    }
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

// The part after the last point outside quotes, and what stands before it.
std::pair<std::u16string_view, std::u16string_view> split_qualifier(std::u16string_view item) {
  char16_t close = 0;
  std::size_t dot = std::u16string_view::npos;
  for (std::size_t i = 0; i < item.size(); ++i) {
    if (close) {
      if (item[i] == close) close = 0;
    } else if (item[i] == u'"' || item[i] == u'[') {
      close = item[i] == u'"' ? u'"' : u']';
    } else if (item[i] == u'.') {
      // Overwritten at each further point, so the last one wins: main.roads.NAME splits into
      // main.roads and NAME. Without a point the qualifier is empty, which plan_query reads as an
      // unqualified name.
      dot = i;
    }
  }
  if (dot == std::u16string_view::npos) return {{}, item};
  return {item.substr(0, dot), item.substr(dot + 1)};
}

std::u16string_view last_part(std::u16string_view name) {
  auto dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? name : name.substr(dot + 1);
}

// The names by which the lists and the where clause may qualify a table's
// columns: as written, its alias, its stored name, and both without owner.
std::vector<std::u16string> names_of(const QueryTable& t) {
  // An alias adds a name and replaces none: for "main.roads r" both r.NAME and roads.NAME find the
  // table. The same name may occur more than once in the result.
  std::vector<std::u16string> out{t.written, std::u16string(last_part(t.written)), t.schema->name,
                                  std::u16string(last_part(t.schema->name))};
  if (!t.alias.empty()) out.insert(out.begin(), t.alias);
  return out;
}

// The name that has to be unique in the table list, and the prefix of the field names when "*"
// covers several tables.
std::u16string display_name(const QueryTable& t) { return t.alias.empty() ? t.written : t.alias; }

std::vector<QueryTable> read_tables(std::u16string_view text, const SchemaLookup& lookup) {
  std::vector<QueryTable> out;
  // Tested before the split, because split_list would turn blank text into one empty entry and the
  // error would then have no name to show.
  if (trim_blanks(text).empty()) fail(E_INVALIDARG, "The query definition names no tables");
  for (auto entry : split_list(text)) {
    auto w = words(entry);
    QueryTable t;
    // An entry without words, as in "a,,b", falls through to the error below. "roads r" and "roads
    // AS r" both end in the alias, hence w.back().
    if (w.size() == 1 || w.size() == 2 || (w.size() == 3 && same_name(w[1], u"AS"))) {
      t.written = unquote_name(w[0]);
      if (w.size() > 1) t.alias = unquote_name(w.back());
    } else {
      fail(E_INVALIDARG,
           "The table list entry \"" + com::to_utf8(entry) + "\" is no table name with an optional alias");
    }
    // The schema is dereferenced later without a test, so lookup has to throw for an unknown table
    // and not return null.
    t.schema = lookup(t.written);
    // Compares display names, not tables: "roads a, roads b" passes as a self-join, while "roads,
    // roads" is refused because no qualifier could tell the two apart.
    for (const auto& other : out)
      if (same_name(display_name(other), display_name(t)))
        fail(E_INVALIDARG, "The table list names \"" + com::to_utf8(display_name(t)) + "\" twice; give one an alias");
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

QueryPlan plan_query(std::u16string_view tables, std::u16string_view sub_fields, std::u16string_view where_clause,
                     const SchemaLookup& lookup, const QueryDialect& dialect) {
  QueryPlan plan;
  plan.tables = read_tables(tables, lookup);
  // Only the name and the fields are filled in; the quoted names for the SQL come from the tables'
  // own schemas in plan_select_sql.
  auto result = std::make_shared<TableSchema>();
  result->name = u"query";
  // Grows plan.columns and result->fields together, so that entry i of one describes entry i of
  // the other. The field is a copy, which lets it be renamed and marked read-only without touching
  // the table's schema.
  auto add = [&](std::size_t table, int field, std::u16string qualifier) {
    plan.columns.push_back({table, field});
    FieldDef f = plan.tables[table].schema->fields[static_cast<std::size_t>(field)];
    if (!qualifier.empty()) f.name = qualifier + u"." + f.name;
    f.editable = false;
    result->fields.push_back(std::move(f));
  };
  auto add_all = [&](std::size_t table, std::u16string qualifier) {
    for (std::size_t i = 0; i < plan.tables[table].schema->fields.size(); ++i)
      add(table, static_cast<int>(i), qualifier);
  };
  // Takes the first table in list order that answers to the qualifier. For "roads a, roads b" the
  // qualifier b finds the second table, while roads finds the first, since an aliased table still
  // answers to its written name.
  auto table_of = [&](std::u16string_view qualifier) -> std::size_t {
    std::u16string q = unquote_name(qualifier);
    for (std::size_t t = 0; t < plan.tables.size(); ++t)
      for (const auto& n : names_of(plan.tables[t]))
        if (same_name(n, q)) return t;
    fail(ORV_E_SUBFIELDS, "The sub-fields name the table \"" + com::to_utf8(q) + "\", which is not in the table list");
  };
  std::u16string_view list = trim_blanks(sub_fields);
  // A blank list counts as "*". The replacement is made before the split, so an empty item within
  // a list is still an error.
  for (auto item : split_list(list.empty() ? std::u16string_view(u"*") : list)) {
    if (item.empty())
      fail(ORV_E_SUBFIELDS, "The sub-field list \"" + com::to_utf8(sub_fields) + "\" has an empty item");
    auto [qualifier, name] = split_qualifier(item);
    if (qualifier.empty() && name == u"*") {
      // The prefix keeps equal field names apart: over "roads, owners" two NAME fields become
      // roads.NAME and owners.NAME. With a single table the names stay plain.
      for (std::size_t t = 0; t < plan.tables.size(); ++t)
        add_all(t, plan.tables.size() > 1 ? display_name(plan.tables[t]) : std::u16string());
      continue;
    }
    if (!qualifier.empty()) {
      std::size_t t = table_of(qualifier);
      if (name == u"*") {
        // The prefix is the qualifier as the item writes it, not the display name: for "roads r",
        // roads.* gives roads.NAME and r.* gives r.NAME.
        add_all(t, unquote_name(qualifier));
        continue;
      }
      int i = plan.tables[t].schema->find(unquote_name(name));
      if (i < 0)
        fail(ORV_E_SUBFIELDS, "The sub-fields name \"" + com::to_utf8(item) + "\", which is no field of \"" +
                                  com::to_utf8(plan.tables[t].schema->name) + "\"");
      add(t, i, unquote_name(qualifier));
      continue;
    }
    // The table count stands for "not found yet", as no valid index reaches it. The scan goes on
    // after a match, because a second match makes the name ambiguous.
    std::size_t found = plan.tables.size();
    int field = -1;
    for (std::size_t t = 0; t < plan.tables.size(); ++t) {
      int i = plan.tables[t].schema->find(unquote_name(name));
      if (i < 0) continue;
      if (found != plan.tables.size())
        fail(ORV_E_SUBFIELDS,
             "The sub-field \"" + com::to_utf8(item) + "\" is a field of more than one table; qualify it");
      found = t;
      field = i;
    }
    if (found == plan.tables.size())
      fail(ORV_E_SUBFIELDS, "The sub-fields name \"" + com::to_utf8(item) + "\", which no table of the list has");
    // An unqualified name keeps the field's own name even when there are several tables.
    add(found, field, {});
  }
  plan.result = result;

  if (!trim_blanks(where_clause).empty()) {
    where::Options options;
    for (std::size_t t = 0; t < plan.tables.size(); ++t) {
      where::Source source;
      for (const auto& n : names_of(plan.tables[t])) source.names.push_back(com::to_utf8(n));
      // Has to match the names plan_select_sql gives the tables in FROM; change both together.
      source.sql_name = "q" + std::to_string(t + 1);
      SchemaPtr s = plan.tables[t].schema;
      // The resolver keeps the schema's address without sharing ownership. plan.tables holds the
      // schema, so the address is still valid when translate runs after this loop.
      source.fields = where_fields(*s);
      options.sources.push_back(std::move(source));
    }
    options.dialect = dialect.dialect;
    options.wildcards = dialect.wildcards;
    options.dates_in_either_form = dialect.dates_in_either_form;
    where::Result r = where::translate(where_clause, options);
    if (!r.ok())
      fail(ORV_E_WHERE_CLAUSE,
           "The where clause \"" + com::to_utf8(where_clause) + "\" cannot be used: " + r.error->describe());
    // The condition and its parameters have to reach the backend together. For a blank where
    // clause both stay empty.
    plan.condition = std::move(r.sql);
    plan.parameters = std::move(r.parameters);
  }
  return plan;
}

std::string plan_select_sql(const QueryPlan& plan, const ColumnExpression& column) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < plan.columns.size(); ++i) {
    const auto& c = plan.columns[i];
    const TableSchema& s = *plan.tables[c.table].schema;
    auto k = static_cast<std::size_t>(c.field);
    if (i) sql += ", ";
    // One entry is written for each plan column, in order, so the values of a row line up with
    // plan.result. quoted_columns runs parallel to fields, and one index serves both.
    sql += column(s.fields[k], "\"q" + std::to_string(c.table + 1) + "\"." + s.quoted_columns[k]);
  }
  sql += " FROM ";
  // Two tables give "roads" AS "q1", "owners" AS "q2", a cross product that the condition narrows
  // down. Without a condition every pair of rows comes back.
  for (std::size_t t = 0; t < plan.tables.size(); ++t)
    sql += (t ? ", " : "") + plan.tables[t].schema->quoted_name + " AS \"q" + std::to_string(t + 1) + "\"";
  // The parentheses hold an OR in the condition together if a caller appends more with AND.
  if (!plan.condition.empty()) sql += " WHERE (" + plan.condition + ")";
  return sql;
}

// ---------------------------------------------------------------- QueryDefObj

HRESULT QueryDefObj::get_Tables(BSTR* tables) {
  return guarded(IQueryDef::iid, [&] {
    out_null(tables);
    return out_bstr(tables_, tables);
  });
}

HRESULT QueryDefObj::put_Tables(BSTR tables) {
  // The text is copied into the object, so the caller may free its BSTR after the call.
  tables_ = com::bstr_view(tables);
  return S_OK;
}

HRESULT QueryDefObj::get_SubFields(BSTR* subFields) {
  return guarded(IQueryDef::iid, [&] {
    out_null(subFields);
    return out_bstr(sub_fields_, subFields);
  });
}

HRESULT QueryDefObj::put_SubFields(BSTR subFields) {
  sub_fields_ = com::bstr_view(subFields);
  return S_OK;
}

HRESULT QueryDefObj::get_WhereClause(BSTR* whereClause) {
  return guarded(IQueryDef::iid, [&] {
    out_null(whereClause);
    return out_bstr(where_, whereClause);
  });
}

HRESULT QueryDefObj::put_WhereClause(BSTR whereClause) {
  where_ = com::bstr_view(whereClause);
  return S_OK;
}

// Uses the texts as they stand at the call, so a changed text takes effect at the next Evaluate.
// detach passes the cursor's reference to the caller, who has to release it.
HRESULT QueryDefObj::Evaluate(ICursor** cursor) {
  return guarded(IQueryDef::iid, [&] {
    out_null(cursor);
    *cursor = evaluate_(tables_, sub_fields_, where_).detach();
    return S_OK;
  });
}

// ---------------------------------------------------------------- the cursor and its rows

namespace {

// A row owns its values and stays usable after the cursor has moved on or been released. Value i
// belongs to field i of the fields object it shares with the cursor.
class QueryRowObj final : public ComObject<QueryRowObj, IRow, SupportErrorInfo<IRowBuffer, IRow>> {
 public:
  QueryRowObj(SchemaPtr schema, ComPtr<IFields> fields, std::vector<com::Variant> values)
      : schema_(std::move(schema)), fields_(std::move(fields)), values_(std::move(values)) {}
  HRESULT get_Value(LONG index, VARIANT* value) override {
    return guarded(IRowBuffer::iid, [&] {
      out_check(value);
      // Done before the index check, so a bad index leaves the caller an empty VARIANT.
      VariantInit(value);
      check(index);
      return values_[static_cast<std::size_t>(index)].copy_to(value);
    });
  }
  HRESULT put_Value(LONG index, VARIANT) override {
    return guarded(IRowBuffer::iid, [&]() -> HRESULT {
      // Checked first so that an index out of range is reported as such, and only a valid one as
      // not editable.
      check(index);
      fail(ORV_E_FIELD_NOT_EDITABLE, "A row of a query definition is read-only");
    });
  }
  HRESULT get_Fields(IFields** fields) override {
    return guarded(IRowBuffer::iid, [&] {
      out_null(fields);
      return fields_.copy_to(fields);
    });
  }
  HRESULT get_HasOID(VARIANT_BOOL* hasOID) override {
    return guarded(IRow::iid, [&] {
      out_check(hasOID);
      *hasOID = VARIANT_FALSE;
      return S_OK;
    });
  }
  HRESULT get_OID(LONG* OID) override {
    return guarded(IRow::iid, [&] {
      out_check(OID);
      *OID = -1;
      return S_OK;
    });
  }
  HRESULT get_Table(ITable** table) override {
    return guarded(IRow::iid, [&] {
      out_null(table);
      fail(ORV_E_NOT_SUPPORTED, "A row of a query definition belongs to no table");
      // Not reached, as fail throws; it gives the lambda its HRESULT return type, which the
      // lambdas below state with an arrow.
      return S_OK;
    });
  }
  HRESULT Store() override {
    return guarded(IRow::iid,
                   [&]() -> HRESULT { fail(ORV_E_NOT_SUPPORTED, "A row of a query definition is read-only"); });
  }
  HRESULT Delete() override {
    return guarded(IRow::iid,
                   [&]() -> HRESULT { fail(ORV_E_NOT_SUPPORTED, "A row of a query definition is read-only"); });
  }

 private:
  ~QueryRowObj() override = default;
  void check(LONG index) const {
    // The negative test comes first, since the cast would turn -1 into a huge size_t. The message
    // converts to long before subtracting, so a size of zero does not wrap around.
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
      fail(ORV_E_FIELD_NOT_FOUND, "Field index " + std::to_string(index) +
                                      " is out of range: the query has fields 0 to " +
                                      std::to_string(static_cast<long>(values_.size()) - 1));
  }
  SchemaPtr schema_;
  ComPtr<IFields> fields_;
  std::vector<com::Variant> values_;
};

class QueryCursorObj final : public ComObject<QueryCursorObj, ICursor, SupportErrorInfo<ICursor>> {
 public:
  QueryCursorObj(SchemaPtr schema, ComPtr<IFields> fields, std::vector<std::vector<com::Variant>> rows)
      : schema_(std::move(schema)), fields_(std::move(fields)), rows_(std::move(rows)) {}
  HRESULT get_Fields(IFields** fields) override {
    return guarded(ICursor::iid, [&] {
      out_null(fields);
      return fields_.copy_to(fields);
    });
  }
  HRESULT FindField(BSTR name, LONG* index) override {
    return guarded(ICursor::iid, [&] {
      // A name that is not found gives a negative index with S_OK, not an error.
      out_check(index);
      *index = schema_->find(com::bstr_view(name));
      return S_OK;
    });
  }
  HRESULT NextRow(IRow** row) override {
    return guarded(ICursor::iid, [&] {
      out_null(row);
      // next_ stays put at the end, so further calls return S_FALSE again.
      if (next_ >= rows_.size()) return S_FALSE;
      // The values are moved out of rows_, so a row can be handed out once and the cursor cannot
      // go back.
      auto r = com::make_object<QueryRowObj>(schema_, fields_, std::move(rows_[next_++]));
      if (!r) throw std::bad_alloc();
      return hand_out(r.get(), row);
    });
  }
  HRESULT UpdateRow(IRow*) override { return refuse("updates"); }
  HRESULT DeleteRow() override { return refuse("deletes"); }
  HRESULT InsertRow(IRowBuffer*, VARIANT*) override { return refuse("inserts"); }
  HRESULT Flush() override { return refuse("flushes"); }

 private:
  ~QueryCursorObj() override = default;
  // The argument is a verb that completes the message: "updates" gives "it updates nothing".
  HRESULT refuse(const char* what) {
    return guarded(ICursor::iid, [&]() -> HRESULT {
      fail(ORV_E_CURSOR_KIND, std::string("The cursor of a query definition only reads; it ") + what + " nothing");
    });
  }
  SchemaPtr schema_;
  ComPtr<IFields> fields_;
  std::vector<std::vector<com::Variant>> rows_;
  std::size_t next_ = 0;
};

}  // namespace

// Each inner vector needs one value for each field of the result, in the same order; the lengths
// are not compared here.
ComPtr<ICursor> make_query_cursor(SchemaPtr result, IWorkspace* workspace,
                                  std::vector<std::vector<com::Variant>> rows) {
  // Passes the schema by copy, because the cursor takes it by move below.
  auto list = com::make_object<FieldsObj>(result, workspace);
  ComPtr<IFields> fields(static_cast<IFields*>(static_cast<IFieldsEdit*>(list.get())));
  auto c = com::make_object<QueryCursorObj>(std::move(result), std::move(fields), std::move(rows));
  if (!c) throw std::bad_alloc();
  return ComPtr<ICursor>(static_cast<ICursor*>(c.get()));
}

}  // namespace orvane::geodatabase::detail
