// The lookup cases that every backend's workspaces pass alike: datasets,
// fields and where-clause names found in any letter case, and queries,
// row reads, inserts and updates run while a cursor of the same workspace
// is being walked. A backend's test makes the workspace and calls these.
#pragma once

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "definition_cases.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace gdbtest {

// "PCAT_TOPO_SERIES" (a table) and "pcat_topo_aoi" (a feature class) are
// found however the name is spelt, qualified by `owner` too where the
// workspace has owners, and so are their fields in FindField and in where
// clauses.
inline void names_are_found_in_any_letter_case(IWorkspace* ws, const std::string& owner = "") {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  ComPtr<ITable> series;
  ASSERT_HR_OK(fws->CreateTable(
      Bstr("PCAT_TOPO_SERIES"),
      make_fields(std::vector<FieldSpec>{{"GFID", halvexFieldTypeGUID}, {"Name", halvexFieldTypeString, 40}}).get(),
      nullptr, nullptr, Bstr(""), series.put()))
      << error_text();
  insert_row(series.get(), {{"GFID", Variant("{6A1D1F4E-0C55-4C2B-9E61-27A2B1C0D001}")}, {"Name", Variant("Sheet 1")}});
  ComPtr<IFeatureClass> aoi;
  ASSERT_HR_OK(fws->CreateFeatureClass(
      Bstr("pcat_topo_aoi"),
      make_fields({make_field({"NAME", halvexFieldTypeString, 20}), make_shape_field("SHAPE", halvexGeometryPoint)})
          .get(),
      nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), aoi.put()))
      << error_text();
  auto ws2 = ComPtr<IWorkspace>(ws).as<IWorkspace2>();
  ASSERT_TRUE(ws2);

  std::vector<std::string> spellings = {"PCAT_TOPO_SERIES", "pcat_topo_series", "Pcat_Topo_Series"};
  std::vector<std::string> class_spellings = {"PCAT_TOPO_AOI", "pcat_topo_aoi", "Pcat_Topo_Aoi"};
  if (!owner.empty()) {
    std::string upper = owner;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& o : {owner, upper}) {
      spellings.push_back(o + ".pcat_Topo_SERIES");
      class_spellings.push_back(o + ".PCAT_TOPO_aoi");
    }
  }
  for (const std::string& spelling : spellings) {
    const char* name = spelling.c_str();
    SCOPED_TRACE(name);
    ComPtr<ITable> t;
    ASSERT_HR_OK(fws->OpenTable(Bstr(name), t.put())) << error_text();
    VARIANT_BOOL exists = VARIANT_FALSE;
    ASSERT_HR_OK(ws2->get_NameExists(halvexDatasetTypeTable, Bstr(name), &exists));
    EXPECT_EQ(exists, VARIANT_TRUE);
    for (const char* field : {"GFID", "gfid", "NAME", "name"}) {
      EXPECT_GE(field_index_of(t.get(), field), 0) << field;
      ComPtr<IFields> fields;
      ASSERT_HR_OK(t->get_Fields(fields.put()));
      LONG i = -1;
      ASSERT_HR_OK(fields->FindField(Bstr(field), &i));
      EXPECT_GE(i, 0) << field;
    }
    for (const char* where : {"NAME = 'Sheet 1'", "name = 'Sheet 1'", "Name = 'Sheet 1'",
                              "gfid = '{6A1D1F4E-0C55-4C2B-9E61-27A2B1C0D001}'"}) {
      LONG n = -1;
      EXPECT_HR_OK(t->RowCount(make_filter(where).get(), &n)) << where << ": " << error_text();
      EXPECT_EQ(n, 1) << where;
    }
  }
  for (const std::string& spelling : class_spellings) {
    const char* name = spelling.c_str();
    SCOPED_TRACE(name);
    ComPtr<IFeatureClass> fc;
    ASSERT_HR_OK(fws->OpenFeatureClass(Bstr(name), fc.put())) << error_text();
    VARIANT_BOOL exists = VARIANT_FALSE;
    ASSERT_HR_OK(ws2->get_NameExists(halvexDatasetTypeFeatureClass, Bstr(name), &exists));
    EXPECT_EQ(exists, VARIANT_TRUE);
  }
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_HR_OK(ws2->get_NameExists(halvexDatasetTypeTable, Bstr("PCAT_TOPO_PRODUCT"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  // A second dataset whose name differs only in letter case is refused.
  ComPtr<ITable> twin;
  EXPECT_TRUE(FAILED(fws->CreateTable(Bstr("pcat_topo_series"),
                                      make_fields(std::vector<FieldSpec>{{"GFID", halvexFieldTypeGUID}}).get(), nullptr,
                                      nullptr, Bstr(""), twin.put())));
}

// UPPER and LOWER in where clauses map every letter by the simple Unicode
// case mappings, not ASCII letters alone, so that names compare without
// regard to case in SQL as they do in the system's own code.
inline void upper_and_lower_map_every_letter(IWorkspace* ws) {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  ComPtr<ITable> names;
  ASSERT_HR_OK(fws->CreateTable(Bstr("CASE_NAMES"),
                                make_fields(std::vector<FieldSpec>{{"NAME", halvexFieldTypeString, 40}}).get(), nullptr,
                                nullptr, Bstr(""), names.put()))
      << error_text();
  for (const char* name : {"Müller", "Ærø", "Sheet 1"}) insert_row(names.get(), {{"NAME", Variant(name)}});
  const struct {
    const char* where;
    LONG rows;
  } cases[] = {
      {"UPPER(NAME) = 'MÜLLER'", 1},    {"UPPER(NAME) = UPPER('mÜller')", 1},  {"LOWER(NAME) = 'ærø'", 1},
      {"UPPER(NAME) = 'MüLLER'", 0},    {"UPPER(NAME) = UPPER('sheet 1')", 1}, {"NAME = 'müller'", 0},
      {"LOWER(NAME) = LOWER(NAME)", 3},
  };
  for (const auto& c : cases) {
    LONG n = -1;
    EXPECT_HR_OK(names->RowCount(make_filter(c.where).get(), &n)) << c.where << ": " << error_text();
    EXPECT_EQ(n, c.rows) << c.where;
  }
}

// Indexes by their fields: made once, found however the list is spelt,
// dropped; the lists refused say why; and searches by name under a parent
// find the same rows with the index as without it.
inline void indexes_are_made_found_and_dropped(IWorkspace* ws) {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  ComPtr<ITable> t;
  ASSERT_HR_OK(fws->CreateTable(Bstr("PCAT_TOPO_PRODUCT"),
                                make_fields(std::vector<FieldSpec>{{"GFID", halvexFieldTypeString, 38},
                                                                   {"PARENTID", halvexFieldTypeString, 38},
                                                                   {"NAME", halvexFieldTypeString, 40}})
                                    .get(),
                                nullptr, nullptr, Bstr(""), t.put()))
      << error_text();
  const char* parent = "{6A1D1F4E-0C55-4C2B-9E61-27A2B1C0D001}";
  for (const char* name : {"Sheet 1", "SHEET 1", "sheet 2", "Müller", "MÜLLER", "P17"})
    insert_row(t.get(), {{"PARENTID", Variant(parent)}, {"NAME", Variant(name)}});
  insert_row(t.get(), {{"PARENTID", Variant("{6A1D1F4E-0C55-4C2B-9E61-27A2B1C0D002}")}, {"NAME", Variant("Sheet 1")}});
  const struct {
    const char* name;
    LONG rows;
  } probes[] = {{"sheet 1", 2}, {"SHEET 2", 1}, {"müller", 2}, {"MüLLER", 2}, {"p17", 1}, {"Sheet", 0}};
  auto counts = [&] {
    std::vector<LONG> out;
    for (const auto& p : probes) {
      const std::string where = std::string("UPPER(NAME) = UPPER('") + p.name + "') AND PARENTID = '" + parent + "'";
      LONG n = -1;
      EXPECT_HR_OK(t->RowCount(make_filter(where.c_str()).get(), &n)) << where << ": " << error_text();
      out.push_back(n);
    }
    return out;
  };
  std::vector<LONG> expected;
  for (const auto& p : probes) expected.push_back(p.rows);
  EXPECT_EQ(counts(), expected) << "without an index";

  auto indexes = ComPtr<ITable>(t).as<ITableIndexes>();
  ASSERT_TRUE(indexes);
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_HR_OK(indexes->FindIndex(Bstr("PARENTID, UPPER(NAME)"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_HR(S_OK, indexes->AddIndex(Bstr("GFID")));
  EXPECT_HR(S_OK, indexes->AddIndex(Bstr("PARENTID, UPPER(NAME)"))) << error_text();
  EXPECT_HR(S_FALSE, indexes->AddIndex(Bstr(" parentid ,upper( Name )")));
  for (const char* spelling : {"PARENTID, UPPER(NAME)", "ParentId,Upper(name)", "gfid"}) {
    exists = VARIANT_FALSE;
    ASSERT_HR_OK(indexes->FindIndex(Bstr(spelling), &exists));
    EXPECT_EQ(exists, VARIANT_TRUE) << spelling;
  }
  for (const char* other : {"PARENTID", "PARENTID, NAME", "UPPER(NAME), PARENTID"}) {
    exists = VARIANT_TRUE;
    ASSERT_HR_OK(indexes->FindIndex(Bstr(other), &exists));
    EXPECT_EQ(exists, VARIANT_FALSE) << other;
  }
  EXPECT_EQ(counts(), expected) << "with the index";
  const struct {
    const char* fields;
    HRESULT hr;
  } refused[] = {{"", E_INVALIDARG},
                 {"PARENTID,", E_INVALIDARG},
                 {"NAME, name", E_INVALIDARG},
                 {"UPPER(NAME", E_INVALIDARG},
                 {"UPPER()", E_INVALIDARG},
                 {"NAME DESC", E_INVALIDARG},
                 {"NOPE", ORV_E_FIELD_NOT_FOUND},
                 {"UPPER(NOPE)", ORV_E_FIELD_NOT_FOUND}};
  for (const auto& r : refused) EXPECT_HR(r.hr, indexes->AddIndex(Bstr(r.fields))) << r.fields;
  EXPECT_HR(S_OK, indexes->DeleteIndex(Bstr("PARENTID, UPPER(NAME)")));
  EXPECT_HR(S_FALSE, indexes->DeleteIndex(Bstr("PARENTID, UPPER(NAME)")));
  ASSERT_HR_OK(indexes->FindIndex(Bstr("PARENTID, UPPER(NAME)"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(counts(), expected) << "after the drop";
  // A name too long for PostgreSQL's names still makes one index of its own.
  ComPtr<ITable> wide;
  const std::string long_name = "PCAT_" + std::string(50, 'W') + "_PRODUCT";
  ASSERT_HR_OK(fws->CreateTable(
      Bstr(long_name.c_str()),
      make_fields(std::vector<FieldSpec>{{"GFID", halvexFieldTypeString, 38}, {"PARENTID", halvexFieldTypeString, 38}})
          .get(),
      nullptr, nullptr, Bstr(""), wide.put()))
      << error_text();
  auto wide_indexes = ComPtr<ITable>(wide).as<ITableIndexes>();
  EXPECT_HR(S_OK, wide_indexes->AddIndex(Bstr("GFID"))) << error_text();
  EXPECT_HR(S_OK, wide_indexes->AddIndex(Bstr("PARENTID"))) << error_text();
  EXPECT_HR(S_FALSE, wide_indexes->AddIndex(Bstr("PARENTID")));
}

// The texts of one field, in its order.
inline std::vector<std::string> texts_of_ordered(ITable* t, const char* field) {
  std::vector<std::string> out;
  ComPtr<ICursor> cursor;
  EXPECT_HR_OK(
      t->Search(make_filter("", "*", (std::string("ORDER BY ") + field).c_str()).get(), VARIANT_FALSE, cursor.put()));
  if (!cursor) return out;
  LONG i = field_index_of(t, field);
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK) {
    Variant v;
    EXPECT_HR_OK(row->get_Value(i, v.put()));
    out.push_back(v.vt() == VT_BSTR ? orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)) : "<not a text>");
  }
  return out;
}

inline std::string text_value(IRow* row, LONG i) {
  Variant v;
  EXPECT_HR_OK(row->get_Value(i, v.put()));
  return v.vt() == VT_BSTR ? orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)) : "<not a text>";
}

// A manager walks the series and, for each, counts its products with a
// second search, reads one by its ID, adds a product and renames the
// series row it stands on: the walk still gives each series once with the
// values it had, and every write is stored. Then the same through an
// update cursor, whose rows are changed while searches run beside it.
inline void queries_run_while_a_cursor_is_walked(IWorkspace* ws, bool recycling) {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  ComPtr<ITable> series, products;
  ASSERT_HR_OK(fws->CreateTable(Bstr("SERIES"),
                                make_fields(std::vector<FieldSpec>{{"NAME", halvexFieldTypeString, 40}}).get(), nullptr,
                                nullptr, Bstr(""), series.put()));
  ASSERT_HR_OK(fws->CreateTable(
      Bstr("PRODUCTS"),
      make_fields(std::vector<FieldSpec>{{"NAME", halvexFieldTypeString, 40}, {"SERIESID", halvexFieldTypeInteger}})
          .get(),
      nullptr, nullptr, Bstr(""), products.put()));
  std::map<std::string, LONG> ids;
  LONG first_product = -1;
  for (const char* name : {"A", "B", "C"}) ids[name] = insert_row(series.get(), {{"NAME", Variant(name)}});
  for (auto& [name, id] : ids)
    for (int k = 0; k < (name == "B" ? 2 : 1); ++k) {
      LONG p = insert_row(products.get(),
                          {{"NAME", Variant(Bstr(name + "-" + std::to_string(k)))}, {"SERIESID", Variant(id)}});
      if (first_product < 0) first_product = p;
    }
  const LONG name_at = field_index_of(series.get(), "NAME");
  const LONG product_name_at = field_index_of(products.get(), "NAME");

  std::map<std::string, LONG> counted;
  {
    ComPtr<ICursor> walk;
    ASSERT_HR_OK(series->Search(make_filter("", "*", "ORDER BY NAME").get(), recycling ? VARIANT_TRUE : VARIANT_FALSE,
                                walk.put()));
    ComPtr<IRow> row;
    while (walk->NextRow(row.put()) == S_OK) {
      std::string name = text_value(row.get(), name_at);
      LONG oid = -1;
      ASSERT_HR_OK(row->get_OID(&oid));
      LONG n = -1;
      ASSERT_HR_OK(products->RowCount(make_filter(("SERIESID = " + std::to_string(oid)).c_str()).get(), &n))
          << error_text();
      counted[name] = n;
      ComPtr<IRow> product;
      ASSERT_HR_OK(products->GetRow(first_product, product.put())) << error_text();
      EXPECT_EQ(text_value(product.get(), product_name_at), "A-0");
      insert_row(products.get(), {{"NAME", Variant(Bstr(name + "-new"))}, {"SERIESID", Variant(oid)}});
      ComPtr<IRow> same;
      ASSERT_HR_OK(series->GetRow(oid, same.put()));
      ASSERT_HR_OK(same->put_Value(name_at, *Variant(Bstr(name + "!")).get()));
      ASSERT_HR_OK(same->Store()) << error_text();
    }
  }
  EXPECT_EQ(counted, (std::map<std::string, LONG>{{"A", 1}, {"B", 2}, {"C", 1}}));
  EXPECT_EQ(texts_of_ordered(series.get(), "NAME"), (std::vector<std::string>{"A!", "B!", "C!"}));
  LONG n = -1;
  ASSERT_HR_OK(products->RowCount(nullptr, &n));
  EXPECT_EQ(n, 4 + 3);

  {
    ComPtr<ICursor> walk;
    ASSERT_HR_OK(series->Update(make_filter("", "*", "ORDER BY NAME").get(), recycling ? VARIANT_TRUE : VARIANT_FALSE,
                                walk.put()));
    ComPtr<IRow> row;
    while (walk->NextRow(row.put()) == S_OK) {
      LONG oid = -1;
      ASSERT_HR_OK(row->get_OID(&oid));
      LONG count = -1;
      ASSERT_HR_OK(products->RowCount(make_filter(("SERIESID = " + std::to_string(oid)).c_str()).get(), &count));
      ASSERT_HR_OK(
          row->put_Value(name_at, *Variant(Bstr(text_value(row.get(), name_at) + std::to_string(count))).get()));
      ASSERT_HR_OK(walk->UpdateRow(row.get())) << error_text();
    }
  }
  EXPECT_EQ(texts_of_ordered(series.get(), "NAME"), (std::vector<std::string>{"A!2", "B!3", "C!2"}));
}

// A row read to be written (ITableRowLock) gives what GetRow gives, inside
// an edit session and outside one, and the write that follows is stored.
inline void a_row_read_for_update_reads_as_get_row(IWorkspace* ws) {
  ComPtr<ITable> t;
  ASSERT_HR_OK(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateTable(
      Bstr("CKB_TOOLVERSION"), make_fields(std::vector<FieldSpec>{{"TOOLLASTMOD", halvexFieldTypeString, 40}}).get(),
      nullptr, nullptr, Bstr(""), t.put()));
  const LONG oid = insert_row(t.get(), {{"TOOLLASTMOD", Variant("before")}});
  auto locking = t.as<ITableRowLock>();
  ASSERT_TRUE(locking);
  auto edit = ComPtr<IWorkspace>(ws).as<IWorkspaceEdit>();
  const LONG at = field_index_of(t.get(), "TOOLLASTMOD");
  for (bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "in an edit session" : "outside an edit session");
    if (editing) {
      ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
    }
    ComPtr<IRow> row;
    ASSERT_HR_OK(locking->GetRowForUpdate(oid, row.put())) << error_text();
    EXPECT_EQ(text_value(row.get(), at), editing ? "outside" : "before");
    ASSERT_HR_OK(row->put_Value(at, *Variant(editing ? "inside" : "outside").get()));
    ASSERT_HR_OK(row->Store());
    ComPtr<IRow> none;
    EXPECT_HR(ORV_E_ROW_NOT_FOUND, locking->GetRowForUpdate(oid + 100, none.put()));
    if (editing) {
      ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
    }
  }
  EXPECT_EQ(texts_of_ordered(t.get(), "TOOLLASTMOD"), std::vector<std::string>{"inside"});
}

// The writers' lock of a table (ITableRowLock::LockForWriters), on two
// connections to one database: outside an edit session it holds nothing;
// inside one, a second writer who asks for it waits until the first
// writer's transaction has ended, and then reads the row that one wrote.
// `second_waited` says whether the second connection waits, or has waited
// since the case began, for another connection's lock.
inline void a_second_writer_waits_at_the_writers_lock(IWorkspace* first, IWorkspace* second,
                                                      const std::function<bool()>& second_waited) {
  ComPtr<ITable> mine, theirs;
  ASSERT_HR_OK(ComPtr<IWorkspace>(first).as<IFeatureWorkspace>()->CreateTable(
      Bstr("CKB_WRITERS"), make_fields(std::vector<FieldSpec>{{"NAME", halvexFieldTypeString, 20}}).get(), nullptr,
      nullptr, Bstr(""), mine.put()));
  ASSERT_HR_OK(ComPtr<IWorkspace>(second).as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_WRITERS"), theirs.put()));
  auto my_lock = mine.as<ITableRowLock>();
  auto their_lock = theirs.as<ITableRowLock>();
  ASSERT_TRUE(my_lock && their_lock);
  auto my_edit = ComPtr<IWorkspace>(first).as<IWorkspaceEdit>();
  auto their_edit = ComPtr<IWorkspace>(second).as<IWorkspaceEdit>();

  // Outside an edit session: the second writer's lock is had at once.
  ASSERT_HR_OK(my_lock->LockForWriters()) << error_text();
  ASSERT_HR_OK(their_edit->StartEditing(VARIANT_FALSE));
  EXPECT_HR_OK(their_lock->LockForWriters()) << error_text();
  ASSERT_HR_OK(their_edit->StopEditing(VARIANT_FALSE));
  EXPECT_FALSE(second_waited()) << "a lock taken outside an edit session was held";

  ASSERT_HR_OK(my_edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(my_lock->LockForWriters()) << error_text();
  insert_row(mine.get(), {{"NAME", Variant("a")}});
  std::atomic<bool> done{false};
  HRESULT locked = E_UNEXPECTED;
  std::string their_error;
  LONG seen = -1;
  std::thread other([&] {
    CoInitialize(nullptr);
    locked = their_edit->StartEditing(VARIANT_FALSE);
    if (SUCCEEDED(locked)) {
      locked = their_lock->LockForWriters();
      if (SUCCEEDED(locked)) locked = theirs->RowCount(make_filter("NAME = 'a'").get(), &seen);
      their_error = error_text();
      their_edit->StopEditing(VARIANT_FALSE);
    }
    CoUninitialize();
    done = true;
  });
  // The first writer's transaction ends once the second one waits for it.
  bool waited = false;
  while (!done && !waited) waited = second_waited();
  const HRESULT saved = my_edit->StopEditing(VARIANT_TRUE);
  other.join();
  EXPECT_HR_OK(saved);
  EXPECT_TRUE(waited) << "the second writer did not wait for the first one's lock";
  EXPECT_HR_OK(locked) << their_error;
  EXPECT_EQ(seen, 1) << "the second writer did not read the first one's row";
}

}  // namespace gdbtest
