// In-memory relationship classes: the rows related by a key, both ways,
// with the key value bound (a quote in a key is data, not SQL), and the
// arguments Open refuses.
#include "fixture.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/memory_relationship.h"

namespace gdbtest {
namespace {

// Builds two tables whose rows are tied by text keys and opens a one-to-many relationship over
// them, from GFID in PARENTS to PARENTID in CHILDREN. SetUp fills both tables and keeps the
// relationship and its factory. The first test walks the relationship from either side through the
// related helper, and the second calls the factory again with one bad argument at a time. The
// tests name rows by object ID, so the order of the inserts in SetUp matters: parents 1 and 2,
// then children 1 to 4.
class MemoryRelationships : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("relations");
    ASSERT_TRUE(ws_);
    auto fw = ws_.as<IFeatureWorkspace>();
    ASSERT_HR_OK(fw->CreateTable(
        Bstr("PARENTS"), make_fields({{"OBJECTID", halvexFieldTypeOID}, {"GFID", halvexFieldTypeString, 38}}).get(),
        nullptr, nullptr, Bstr(""), parents_.put()));
    ASSERT_HR_OK(fw->CreateTable(Bstr("CHILDREN"),
                                 make_fields({{"OBJECTID", halvexFieldTypeOID},
                                              {"NAME", halvexFieldTypeString, 20},
                                              {"PARENTID", halvexFieldTypeString, 38}})
                                     .get(),
                                 nullptr, nullptr, Bstr(""), children_.put()));
    // The second key would end a quoted literal and drop CHILDREN if it were pasted into SQL text;
    // bound as a value it is only a string to match.
    for (const char* key : {"A", "B'; DROP TABLE CHILDREN; --"}) add(parents_.get(), {{1, key}});
    add(children_.get(), {{1, "a1"}, {2, "A"}});
    add(children_.get(), {{1, "a2"}, {2, "A"}});
    add(children_.get(), {{1, "b1"}, {2, "B'; DROP TABLE CHILDREN; --"}});
    // PARENTID is left unset here, which makes child 4 the row with a null key.
    add(children_.get(), {{1, "none"}});
    ComPtr<IMemoryRelationshipClassFactory> factory;
    ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_MemoryRelationshipClassFactory,
                                                IMemoryRelationshipClassFactory::iid, factory.put_void()));
    ASSERT_HR_OK(factory->Open(Bstr("rel"), parents_.get(), Bstr("GFID"), children_.get(), Bstr("PARENTID"),
                               Bstr("ParentToChild"), Bstr("ChildToParent"), halvexRelCardinalityOneToMany,
                               relation_.put()));
    // Kept so that OpenRefusesWhatCannotRelate can call Open again on the same tables.
    factory_ = factory;
  }
  // Each pair is a field index and its text; index 0 is OBJECTID, so values start at 1. The
  // function returns void because the ASSERT macros return from the function they stand in, so a
  // failure here ends add but not its caller.
  static void add(ITable* table, std::vector<std::pair<LONG, const char*>> values) {
    ComPtr<IRow> row;
    ASSERT_HR_OK(table->CreateRow(row.put()));
    for (const auto& [index, text] : values) ASSERT_HR_OK(row->put_Value(index, Variant(Bstr(text))));
    ASSERT_HR_OK(row->Store());
  }
  // The values of column `index` of the rows related to the row of OID `oid`.
  std::vector<std::string> related(ITable* table, LONG oid, LONG index) {
    ComPtr<IRow> row;
    EXPECT_HR_OK(table->GetRow(oid, row.put()));
    ComPtr<ICursor> cursor;
    EXPECT_HR_OK(relation_->GetObjectsRelatedToObject(row.get(), cursor.put()));
    std::vector<std::string> out;
    // A cursor left null by a failed call gives an empty result instead of a crash. Setting r to
    // null lets go of each row before the next one is fetched.
    for (ComPtr<IRow> r; cursor && cursor->NextRow(r.put()) == S_OK && r; r = nullptr) {
      Variant v;
      r->get_Value(index, v.put());
      // The value is read as a string without a look at its type, so index must name a text column
      // that is filled in the related rows.
      out.push_back(Bstr(v->bstrVal).utf8());
    }
    return out;
  }

  ComPtr<IWorkspace> ws_;
  ComPtr<ITable> parents_, children_;
  ComPtr<IRelationshipClass> relation_;
  ComPtr<IMemoryRelationshipClassFactory> factory_;
};

TEST_F(MemoryRelationships, RelatedRowsBothWaysByTheBoundKey) {
  EXPECT_EQ(related(parents_.get(), 1, 1), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(related(parents_.get(), 2, 1), (std::vector<std::string>{"b1"}));
  // From a child the related rows are parents, so index 1 now means GFID rather than NAME: child 3
  // (b1) leads back to parent 2 and its quoted key.
  EXPECT_EQ(related(children_.get(), 3, 1), (std::vector<std::string>{"B'; DROP TABLE CHILDREN; --"}));
  EXPECT_TRUE(related(children_.get(), 4, 1).empty()) << "a null key relates nothing";
  LONG count = 0;
  ASSERT_HR_OK(children_->RowCount(nullptr, &count));
  // All four children are still there after the lookups with the quoted key.
  EXPECT_EQ(count, 4);
  // Starts at a value other than the expected one, so a getter that succeeds without writing its
  // result is caught.
  halvexRelCardinality cardinality = halvexRelCardinalityOneToOne;
  ASSERT_HR_OK(relation_->get_Cardinality(&cardinality));
  EXPECT_EQ(cardinality, halvexRelCardinalityOneToMany);
  Bstr label;
  ASSERT_HR_OK(relation_->get_BackwardPathLabel(label.put()));
  EXPECT_EQ(label.utf8(), "ChildToParent");
}

TEST_F(MemoryRelationships, OpenRefusesWhatCannotRelate) {
  struct Case {
    const char* what;
    ITable* origin;
    const char* key;
    halvexRelCardinality cardinality;
    HRESULT hr;
  } cases[] = {
      {"no origin table", nullptr, "GFID", halvexRelCardinalityOneToMany, E_POINTER},
      {"a key the origin lacks", parents_.get(), "NOPE", halvexRelCardinalityOneToMany, E_INVALIDARG},
      {"no cardinality", parents_.get(), "GFID", static_cast<halvexRelCardinality>(0), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ComPtr<IRelationshipClass> made;
    EXPECT_EQ(factory_->Open(Bstr("rel"), c.origin, Bstr(c.key), children_.get(), Bstr("PARENTID"), Bstr("f"),
                             Bstr("b"), c.cardinality, made.put()),
              c.hr)
        << c.what;
    // A refused Open must also leave the output pointer null, not just return the error code.
    EXPECT_FALSE(made) << c.what;
  }
}

}  // namespace
}  // namespace gdbtest
