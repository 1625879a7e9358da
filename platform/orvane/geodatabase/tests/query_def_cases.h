// The query-definition cases that every backend's workspaces pass alike:
// one table, two tables joined by the where clause, values bound whatever
// the clause holds, and the errors of bad lists and clauses. A backend's
// test makes a workspace and calls these.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace gdbtest {

// ITEMS (NAME, SIZE) with a, b, c sized 1, 2, 3 and LINKS (ITEM, NOTE)
// pointing at a and c.
inline void make_query_tables(IWorkspace* ws) {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  auto table = [&](const char* name, const std::vector<FieldSpec>& specs) {
    // A failed CreateTable is recorded and leaves the returned pointer null; the check on both
    // tables below stops the set-up before a null table reaches add.
    ComPtr<ITable> t;
    EXPECT_HR_OK(fws->CreateTable(Bstr(name), make_fields(specs).get(), nullptr, nullptr, Bstr(""), t.put()));
    return t;
  };
  auto add = [](ITable* t, const std::vector<Variant>& values) {
    ComPtr<IRowBuffer> b;
    EXPECT_HR_OK(t->CreateRowBuffer(b.put()));
    // Field 0 is the OBJECTID, which is not given here, so values[0] goes to field 1: for ITEMS,
    // "a" to NAME and 1 to SIZE.
    for (std::size_t i = 0; i < values.size(); ++i)
      EXPECT_HR_OK(b->put_Value(static_cast<LONG>(i + 1), *values[i].get()));
    ComPtr<ICursor> c;
    EXPECT_HR_OK(t->Insert(VARIANT_FALSE, c.put()));
    EXPECT_HR_OK(c->InsertRow(b.get(), nullptr));
  };
  auto items = table("ITEMS", {{"NAME", halvexFieldTypeString, 20}, {"SIZE", halvexFieldTypeInteger}});
  auto links = table("LINKS", {{"ITEM", halvexFieldTypeString, 20}, {"NOTE", halvexFieldTypeString, 40}});
  ASSERT_TRUE(items && links);
  for (auto [name, size] : {std::pair{"a", 1}, {"b", 2}, {"c", 3}})
    add(items.get(), {Variant(name), Variant(LONG(size))});
  add(links.get(), {Variant("a"), Variant("first")});
  // The quote, semicolon and dashes would matter only in SQL text; the joined query below expects
  // the note back unchanged.
  add(links.get(), {Variant("c"), Variant("it's; --")});
}

// On a failure hr holds the failing result and both lists stay empty, so an empty rows list means
// "no match" only when hr succeeded.
struct QueryResult {
  HRESULT hr = S_OK;
  std::vector<std::string> fields;  // names of the cursor's fields
  std::vector<std::string> rows;    // each row's values as text, joined by '|'
};

inline QueryResult run_query(IWorkspace* ws, const char* tables, const char* sub_fields, const char* where) {
  QueryResult out;
  ComPtr<IQueryDef> q;
  out.hr = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateQueryDef(q.put());
  if (FAILED(out.hr)) return out;
  // The setters' results are not kept: a bad list or clause shows in hr through Evaluate.
  q->put_Tables(Bstr(tables));
  q->put_SubFields(Bstr(sub_fields));
  q->put_WhereClause(Bstr(where));
  ComPtr<ICursor> c;
  out.hr = q->Evaluate(c.put());
  if (FAILED(out.hr)) return out;
  ComPtr<IFields> fields;
  c->get_Fields(fields.put());
  LONG n = 0;
  fields->get_FieldCount(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    Bstr name;
    f->get_Name(name.put());
    out.fields.push_back(name.utf8());
  }
  ComPtr<IRow> row;
  while (c->NextRow(row.put()) == S_OK) {
    std::string text;
    for (LONG i = 0; i < n; ++i) {
      Variant v, t;
      row->get_Value(i, v.put());
      // Nulls are handled before the conversion because VariantChangeType cannot turn VT_NULL into
      // a string.
      if (v.vt() == VT_NULL) {
        text += (i ? "|" : "") + std::string("<null>");
        continue;
      }
      // Numbers become text here, so SIZE 2 and NAME b give "2|b".
      VariantChangeType(t.put(), v.get(), 0, VT_BSTR);
      text += (i ? "|" : "") + Bstr(t->bstrVal).utf8();
    }
    out.rows.push_back(text);
  }
  // The queries ask for no order, so rows are sorted to compare equal on every backend. The order
  // is that of text: "10|x" would come before "2|b".
  std::sort(out.rows.begin(), out.rows.end());
  return out;
}

// Needs a workspace without ITEMS and LINKS, since make_query_tables creates both and the expected
// rows are exact.
inline void query_definitions_read_one_or_more_tables(IWorkspace* ws) {
  make_query_tables(ws);
  using Rows = std::vector<std::string>;
  // One table: the sub-fields in their order, the clause's values bound.
  auto one = run_query(ws, "ITEMS", "SIZE, NAME", "SIZE > 1");
  ASSERT_HR_OK(one.hr) << error_text();
  EXPECT_EQ(one.fields, (Rows{"SIZE", "NAME"}));
  EXPECT_EQ(one.rows, (Rows{"2|b", "3|c"}));
  // Text that would end the statement is a value like any other.
  EXPECT_TRUE(run_query(ws, "ITEMS", "NAME", "NAME = 'a''; DELETE FROM ITEMS; --'").rows.empty());
  // All three rows are still there, which also shows that the DELETE inside the literal above did
  // not run.
  EXPECT_EQ(run_query(ws, "ITEMS", "NAME", "").rows.size(), 3u);
  // Two tables with an alias: qualified fields keep their qualifier.
  auto joined = run_query(ws, "ITEMS i, LINKS", "i.NAME, LINKS.NOTE, SIZE", "i.NAME = LINKS.ITEM AND i.SIZE >= 1");
  ASSERT_HR_OK(joined.hr) << error_text();
  EXPECT_EQ(joined.fields, (Rows{"i.NAME", "LINKS.NOTE", "SIZE"}));
  // Item b has no link and drops out of the join. SIZE needs no qualifier because only ITEMS has
  // such a field.
  EXPECT_EQ(joined.rows, (Rows{"a|first|1", "c|it's; --|3"}));
  auto all = run_query(ws, "ITEMS AS i, LINKS l", "*", "i.NAME = l.ITEM AND l.NOTE <> 'first'");
  ASSERT_HR_OK(all.hr) << error_text();
  // A star lists each table's fields in the order of the table list, qualified by the alias even
  // where the query names none.
  EXPECT_EQ(all.fields, (Rows{"i.OBJECTID", "i.NAME", "i.SIZE", "l.OBJECTID", "l.ITEM", "l.NOTE"}));
  EXPECT_EQ(all.rows.size(), 1u);
  EXPECT_EQ(run_query(ws, "ITEMS i, LINKS", "i.*", "i.SIZE = 2").fields, (Rows{"i.OBJECTID", "i.NAME", "i.SIZE"}));
}

inline void query_definitions_refuse_bad_lists_and_clauses(IWorkspace* ws) {
  make_query_tables(ws);
  struct Case {
    const char* tables;
    const char* sub_fields;
    const char* where;
    HRESULT hr;
  };
  // Each case has one error. The first three fail in the table list: empty, too many words, one
  // name twice. OBJECTID is refused in both the sub-fields and the clause of a join because both
  // tables have it, while NAME in the last case is found only in ITEMS, leaving the clause at
  // fault.
  for (const Case& c : {Case{"", "*", "", E_INVALIDARG},
                        Case{"ITEMS a b c", "*", "", E_INVALIDARG},
                        Case{"ITEMS, ITEMS", "*", "", E_INVALIDARG},
                        Case{"NOWHERE", "*", "", ORV_E_DATASET_NOT_FOUND},
                        Case{"ITEMS", "WEIGHT", "", ORV_E_SUBFIELDS},
                        Case{"ITEMS", "x.NAME", "", ORV_E_SUBFIELDS},
                        Case{"ITEMS, LINKS", "OBJECTID", "", ORV_E_SUBFIELDS},
                        Case{"ITEMS", "NAME", "NAME = 'a'; DROP TABLE ITEMS", ORV_E_WHERE_CLAUSE},
                        Case{"ITEMS", "NAME", "WEIGHT > 1", ORV_E_WHERE_CLAUSE},
                        Case{"ITEMS, LINKS", "NAME", "OBJECTID = 1", ORV_E_WHERE_CLAUSE}})
    EXPECT_HR(c.hr, run_query(ws, c.tables, c.sub_fields, c.where).hr)
        << c.tables << " / " << c.sub_fields << " / " << c.where;
  // The rows only read.
  ComPtr<IQueryDef> q;
  ASSERT_HR_OK(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateQueryDef(q.put()));
  Bstr sub;
  q->get_SubFields(sub.put());
  // A new definition selects every field until told otherwise, so setting only the tables is
  // enough to evaluate it.
  EXPECT_EQ(sub.utf8(), "*");
  q->put_Tables(Bstr("ITEMS"));
  ComPtr<ICursor> c;
  ASSERT_HR_OK(q->Evaluate(c.put()));
  ComPtr<IRow> row;
  // S_OK is required exactly: S_FALSE, the end of the rows, also counts as success but would leave
  // no row to use below.
  ASSERT_HR(S_OK, c->NextRow(row.put()));
  // Field 1 is NAME, which takes values in a row of ITEMS itself, so the refusal comes from the
  // row being a query's result.
  EXPECT_HR(ORV_E_FIELD_NOT_EDITABLE, row->put_Value(1, *Variant("x").get()));
  EXPECT_HR(ORV_E_NOT_SUPPORTED, row->Store());
  // A row has been read by now, so the refusal is about the cursor's kind and not about a missing
  // row.
  EXPECT_HR(ORV_E_CURSOR_KIND, c->DeleteRow());
  EXPECT_HR(ORV_E_CURSOR_KIND, c->UpdateRow(row.get()));
}

}  // namespace gdbtest
