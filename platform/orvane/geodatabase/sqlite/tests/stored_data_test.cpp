// Files as other programs leave them: a GeoPackage opened only to be read
// stays byte for byte as it was; one missing a metadata table, a stored
// field type outside the known set and values of the wrong storage class
// are refused with a message that names what is wrong.
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace gdbtest {
namespace {

class StoredData : public Workspaces {
 protected:
  static std::string bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A personal geodatabase "test.mdb" with the table PARCELS (NAME, COUNT,
  // WHEN) and two rows, closed again.
  std::string make_parcels() {
    {
      ComPtr<IWorkspace> ws = create();
      ComPtr<ITable> t = create_table(
          ws.get(), "PARCELS",
          {{"NAME", halvexFieldTypeString, 20}, {"COUNT", halvexFieldTypeInteger}, {"WHEN", halvexFieldTypeDate}});
      insert(t.get(), {{"NAME", Variant("north")},
                       {"COUNT", Variant(LONG(3))},
                       {"WHEN", Variant::date(make_date(2024, 5, 6, 7, 8, 9))}});
      insert(t.get(), {{"NAME", Variant("south")}, {"COUNT", Variant(LONG(4))}});
    }
    return path("test.mdb");
  }
  ComPtr<ITable> open_table(ComPtr<IWorkspace>& ws, const char* name, HRESULT expected = S_OK) {
    ComPtr<ITable> t;
    EXPECT_HR_OK(factory()->OpenFromFile(Bstr(path("test.mdb")), 0, ws.put()));
    if (!ws) return t;
    EXPECT_HR(expected, ws.as<IFeatureWorkspace>()->OpenTable(Bstr(name), t.put()));
    return t;
  }
};

TEST_F(StoredData, ReadingAGeoPackageOfOtherSoftwareLeavesTheFileAsItWas) {
  // Without the metadata tables and in rollback-journal mode, as other
  // software writes a GeoPackage.
  const std::string file = make_parcels();
  ASSERT_TRUE(sql_exec(file,
                       "DROP TABLE orvane_tables; DROP TABLE orvane_fields; DROP TABLE orvane_domains; "
                       "DROP TABLE orvane_coded_values; DROP TABLE orvane_subtypes; DROP TABLE orvane_subtype_domains; "
                       "DROP TABLE orvane_grants; PRAGMA journal_mode = DELETE"));
  const std::string before = bytes(file);
  ASSERT_FALSE(before.empty());
  {
    ComPtr<IWorkspace> ws;
    ComPtr<ITable> t = open_table(ws, "PARCELS");
    ASSERT_TRUE(t);
    EXPECT_EQ(column(t.get(), "NAME"), (std::vector<std::string>{"north", "south"}));
    EXPECT_EQ(count(t.get(), "COUNT > 3"), 1);
    ComPtr<IEnumDataset> datasets;
    EXPECT_HR_OK(ws->get_Datasets(halvexDatasetTypeAny, datasets.put()));
    ComPtr<IEnumDomain> domains;
    EXPECT_HR_OK(ws.as<IWorkspaceDomains>()->get_Domains(domains.put()));
    ComPtr<IDomain> d;
    EXPECT_EQ(domains->Next(d.put()), S_FALSE);
    ComPtr<IEnumSubtype> subtypes;
    EXPECT_HR_OK(t.as<ISubtypes>()->get_Subtypes(subtypes.put()));
  }
  EXPECT_EQ(bytes(file), before);
  EXPECT_FALSE(std::filesystem::exists(file + "-wal"));

  // The first write adds the metadata tables and the write-ahead log.
  {
    ComPtr<IWorkspace> ws;
    ComPtr<ITable> t = open_table(ws, "PARCELS");
    ASSERT_TRUE(t);
    insert(t.get(), {{"NAME", Variant("east")}});
    EXPECT_EQ(count(t.get()), 3);
    EXPECT_EQ(sql_text(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'orvane%' AND type = 'table'"), "7");
    EXPECT_EQ(sql_text(file, "PRAGMA journal_mode"), "wal");
  }
}

TEST_F(StoredData, AWorkspaceMissingOneMetadataTableIsRefused) {
  const std::string file = make_parcels();
  ASSERT_TRUE(sql_exec(file, "DROP TABLE orvane_domains"));
  const std::string before = bytes(file);
  ComPtr<IWorkspace> ws;
  EXPECT_HR(ORV_E_DATABASE, factory()->OpenFromFile(Bstr(file), 0, ws.put()));
  const std::string said = error_text();
  EXPECT_NE(said.find("lacks the metadata table orvane_domains"), std::string::npos) << said;
  EXPECT_EQ(bytes(file), before);  // not repaired behind the user's back
}

TEST_F(StoredData, StoredFieldTypesThatNoColumnHoldsAreRefused) {
  struct Case {
    const char* column;
    int type;
    const char* says;
  };
  for (Case c : {Case{"COUNT", 42, "42, which is no known field type"}, Case{"COUNT", -1, "-1, which is no known"},
                 Case{"NAME", halvexFieldTypeRaster, "9, which is no known"},
                 Case{"NAME", halvexFieldTypeGeometry, "7, which its column cannot hold"},
                 Case{"WHEN", halvexFieldTypeOID, "6, which its column cannot hold"}}) {
    SCOPED_TRACE(std::string(c.column) + " as " + std::to_string(c.type));
    const std::string file = make_parcels();
    ASSERT_TRUE(sql_exec(file, "UPDATE orvane_fields SET field_type = " + std::to_string(c.type) +
                                   " WHERE column_name = '" + c.column + "'"));
    {
      ComPtr<IWorkspace> ws;
      ComPtr<ITable> t = open_table(ws, "PARCELS", ORV_E_DATABASE);
      const std::string said = error_text();
      EXPECT_NE(said.find(std::string("\"") + c.column + "\" of \"PARCELS\""), std::string::npos) << said;
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    std::filesystem::remove(file);
  }
}

TEST_F(StoredData, ValuesOfTheWrongStorageClassAreRefusedWhenRead) {
  struct Case {
    const char* field;
    const char* stored;  // SQL literal written into the row of "north"
    const char* says;    // empty: reads
  };
  const Case cases[] = {
      {"COUNT", "'many'", "holds a text ('many') where an integer is stored"},
      {"COUNT", "2.5", "holds a floating-point number where an integer"},
      {"COUNT", "x'00'", "holds binary data where an integer"},
      {"WHEN", "'soon'", "holds a text ('soon') where a date text"},
      {"WHEN", "2460000.5", "holds a floating-point number where a date text"},  // not read as a Julian day
      {"WHEN", "1700000000", "holds an integer where a date text"},
      {"NAME", "x'c3'", "holds binary data where a text"},
      {"COUNT", "7.0", ""},  // an integral number is the integer
      {"NAME", "12", ""},    // a number in a text field reads as its text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.stored);
    const std::string file = make_parcels();
    // The column's affinity decides what SQLite keeps of the literal.
    ASSERT_TRUE(
        sql_exec(file, std::string("UPDATE PARCELS SET \"") + c.field + "\" = " + c.stored + " WHERE OBJECTID = 1"));
    {
      ComPtr<IWorkspace> ws;
      ComPtr<ITable> t = open_table(ws, "PARCELS");
      ASSERT_TRUE(t);
      ComPtr<IRow> row;
      ASSERT_HR_OK(t->GetRow(1, row.put()));
      Variant v;
      const HRESULT hr = row->get_Value(field_index(t.get(), c.field), v.put());
      if (*c.says) {
        EXPECT_HR(ORV_E_VALUE_TYPE, hr);
        const std::string said = error_text();
        EXPECT_NE(said.find(std::string("\"") + c.field + "\" " + c.says), std::string::npos) << said;
        // A value the field can hold mends it, through a row read by its
        // id and through a search's row alike.
        const std::string field = c.field;
        const Variant good = field == "NAME"    ? Variant("mended")
                             : field == "COUNT" ? Variant(LONG(9))
                                                : Variant::date(make_date(2025, 1, 2, 3, 4, 5));
        const LONG index = field_index(t.get(), c.field);
        auto stored_is_good = [&] {
          ComPtr<IRow> again;
          ASSERT_HR_OK(t->GetRow(1, again.put()));
          Variant now;
          ASSERT_HR_OK(again->get_Value(index, now.put()));
          EXPECT_EQ(VarCmp(now.get(), good.get(), 0, 0), VARCMP_EQ);
        };
        ASSERT_HR_OK(row->put_Value(index, *good.get()));
        ASSERT_HR_OK(row->Store());
        stored_is_good();
        ASSERT_TRUE(sql_exec(
            file, std::string("UPDATE PARCELS SET \"") + c.field + "\" = " + c.stored + " WHERE OBJECTID = 1"));
        ComPtr<ICursor> cursor;
        ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, cursor.put()));
        ComPtr<IRow> found;
        ASSERT_HR_OK(cursor->NextRow(found.put()));
        ASSERT_HR_OK(found->put_Value(index, *good.get()));
        ASSERT_HR_OK(found->Store());
        found.reset();
        cursor.reset();
        stored_is_good();
      } else {
        EXPECT_HR_OK(hr);
        EXPECT_TRUE(v.vt() == VT_I4 || v.vt() == VT_BSTR) << v.vt();
      }
    }
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace gdbtest
