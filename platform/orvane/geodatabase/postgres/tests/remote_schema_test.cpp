// Schema changes of remote tables and feature classes: fields added and
// deleted while rows are present (the column and its catalog row together),
// under the table's schema lock and only by its owner, and undone with the
// edit session that made them.
#include "remote_fixture.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace {

using pgtest::Bstr;
using pgtest::ComPtr;
using pgtest::RemoteUsers;
using pgtest::RemoteWorkspace;
using pgtest::Variant;
using gdbtest::make_field;

// Looks the field up in the table's present field list and gives a null pointer where the name is
// not found. The index starts at -1, so a lookup that sets nothing also counts as not found.
ComPtr<IField> field_of(ITable* t, const char* name) {
  ComPtr<IFields> fields;
  t->get_Fields(fields.put());
  LONG i = -1;
  fields->FindField(Bstr(name), &i);
  ComPtr<IField> f;
  if (i >= 0) fields->get_Field(i, f.put());
  return f;
}

// Walks one table through additions, refusals and a deletion, checking after the steps that the
// rows, the server's column and the catalog row agree. The row counts build on each other: three
// rows at first, four after f3.
TEST_F(RemoteWorkspace, FieldsAreAddedAndDeletedWhileRowsArePresent) {
  auto t = create_table(ws_.get(), "CKB_FILE", {{"NAME", halvexFieldTypeString, 50}, {"SIZE", halvexFieldTypeInteger}});
  for (int i = 0; i < 3; ++i)
    ASSERT_HR_OK(insert(t.get(), {{"NAME", Variant(("f" + std::to_string(i)).c_str())}, {"SIZE", Variant(LONG(i))}}));

  auto cls = t.as<IClass>();
  ASSERT_HR_OK(cls->AddField(make_field({"REFCOUNT", halvexFieldTypeInteger}).get())) << gdbtest::error_text();
  // A field that allows no nulls can be added to a table with rows because its default, 1, gives
  // each of the three rows a value.
  ASSERT_HR_OK(cls->AddField(make_field({"STATUS", halvexFieldTypeSmallInteger, 0, false, Variant(SHORT(1))}).get()));
  // No default is passed for the global ID, yet nulls are not allowed either: the rows already
  // there must each be given an ID during the change.
  ASSERT_HR_OK(cls->AddField(make_field({"GID", halvexFieldTypeGlobalID, 38, false}).get()));
  EXPECT_EQ(column(t.get(), "REFCOUNT", "", "ORDER BY NAME"), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
  EXPECT_EQ(column(t.get(), "STATUS"), (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_EQ(column(t.get(), "NAME", "", "ORDER BY NAME"), (std::vector<std::string>{"f0", "f1", "f2"}));
  auto ids = column(t.get(), "GID");
  ASSERT_EQ(ids.size(), 3u);
  // 38 characters are the 36 of a GUID with its hyphens, plus the two braces.
  EXPECT_EQ(ids[0].size(), 38u);
  EXPECT_EQ(ids[0].front(), '{');
  // The IDs must be made row by row; one value computed once for the whole column would be the
  // same in ids[0] and ids[1].
  EXPECT_NE(ids[0], ids[1]);
  // The server keeps NOT NULL and the default as the catalog says.
  EXPECT_EQ(conn_->exec("SELECT is_nullable FROM information_schema.columns WHERE table_name = 'CKB_FILE' AND "
                        "column_name = 'STATUS'").text(0, 0), "NO");
  EXPECT_EQ(conn_->exec("SELECT default_value FROM drav_catalog.fields WHERE dataset = 'CKB_FILE' AND name = 'STATUS'")
                .text(0, 0), "1");
  // A new row takes the added field's default.
  ASSERT_HR_OK(insert(t.get(), {{"NAME", Variant("f3")}}));
  EXPECT_EQ(column(t.get(), "STATUS", "NAME = 'f3'"), std::vector<std::string>{"1"});
  EXPECT_EQ(column(t.get(), "GID", "NAME = 'f3'").at(0).size(), 38u);

  // A field the rows cannot have is refused, and nothing changes.
  EXPECT_HR(ORV_E_FIELD_INVALID, cls->AddField(make_field({"MUST", halvexFieldTypeInteger, 0, false}).get()));
  // MUST allows no nulls and has no default, so the four rows would have no value for it. The
  // message has to give that reason.
  EXPECT_NE(gdbtest::error_text().find("holds rows"), std::string::npos);
  // Field names are compared without regard to letter case, so "name" collides with NAME.
  EXPECT_HR(ORV_E_FIELD_EXISTS, cls->AddField(make_field({"name", halvexFieldTypeString}).get()));
  // A double quote would end a quoted identifier in SQL, so the name itself is refused before it
  // can become part of a statement.
  EXPECT_HR(ORV_E_INVALID_NAME, cls->AddField(make_field({"bad\"; DROP TABLE x; --", halvexFieldTypeString}).get()));
  EXPECT_EQ(field(t.get(), "MUST"), -1);

  // The field list is fetched before the deletion, to show further down that a list already handed
  // out does not change with the table.
  ComPtr<IFields> before;
  t->get_Fields(before.put());
  ASSERT_HR_OK(cls->DeleteField(field_of(t.get(), "SIZE").get()));
  EXPECT_EQ(field(t.get(), "SIZE"), -1);
  // Deleting a column keeps the rows: the three first ones and f3 make four.
  EXPECT_EQ(column(t.get(), "REFCOUNT").size(), 4u);
  EXPECT_EQ(
      conn_->exec("SELECT count(*) FROM drav_catalog.fields WHERE dataset = 'CKB_FILE' AND name = 'SIZE'").text(0, 0),
      "0");
  EXPECT_EQ(conn_->exec("SELECT count(*) FROM information_schema.columns WHERE table_name = 'CKB_FILE' AND "
                        "column_name = 'SIZE'").text(0, 0), "0");
  // The object ID field cannot be deleted, since rows are found by it.
  EXPECT_HR(ORV_E_FIELD_REQUIRED, cls->DeleteField(field_of(t.get(), "OBJECTID").get()));
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, cls->DeleteField(make_field({"GONE", halvexFieldTypeInteger}).get()));

  // A table opened again has the changes; the old field list stays what it was.
  auto again = open_table(ws_.get(), "ckb_file");
  EXPECT_GE(field(again.get(), "STATUS"), 0);
  EXPECT_EQ(field(again.get(), "SIZE"), -1);
  LONG old_count = 0;
  before->get_FieldCount(&old_count);
  // OBJECTID, NAME, SIZE, REFCOUNT, STATUS and GID make six; the table itself has five by now.
  EXPECT_EQ(old_count, 6);
  // A row read after the change stores into the columns as they are now.
  ComPtr<IRow> row;
  ASSERT_HR_OK(again->GetRow(1, row.put()));
  // The index is asked of the table opened again, because positions taken before SIZE was deleted
  // need not hold any more.
  ASSERT_HR_OK(row->put_Value(field(again.get(), "REFCOUNT"), *Variant(LONG(7)).get()));
  ASSERT_HR_OK(row->Store());
  EXPECT_EQ(column(t.get(), "REFCOUNT", "OBJECTID = 1"), std::vector<std::string>{"7"});
}

// A feature class takes ordinary fields like a table, but has exactly one shape and one object ID:
// a second of either is refused, and the shape it has cannot be deleted.
TEST_F(RemoteWorkspace, FeatureClassesGetFieldsButNoSecondShape) {
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateFeatureClass(
      Bstr("AOI"), gdbtest::make_fields({gdbtest::make_shape_field("SHAPE", halvexGeometryPolygon)}).get(), nullptr,
      nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()));
  auto cls = fc.as<IClass>();
  ASSERT_HR_OK(cls->AddField(make_field({"LABEL", halvexFieldTypeString, 20}).get()));
  EXPECT_HR(ORV_E_FIELD_INVALID, cls->AddField(gdbtest::make_shape_field("SHAPE2", halvexGeometryPoint).get()));
  EXPECT_HR(ORV_E_FIELD_INVALID, cls->AddField(make_field({"ID2", halvexFieldTypeOID}).get()));
  EXPECT_HR(ORV_E_FIELD_REQUIRED, cls->DeleteField(field_of(fc.as<ITable>().get(), "SHAPE").get()));
  LONG i = -1;
  fc->FindField(Bstr("LABEL"), &i);
  EXPECT_GE(i, 0);
  // After the refused changes the class must still name its first shape field.
  Bstr shape;
  fc->get_ShapeFieldName(shape.put());
  EXPECT_EQ(shape.utf8(), "SHAPE");
}

// Each open table object holds a shared schema lock, and a change needs the exclusive one. The
// steps go through a lock held by the other connection, one held by this connection, and one taken
// only for the change.
TEST_F(RemoteWorkspace, SchemaChangesNeedTheTableOpenNowhereElse) {
  auto t = create_table(ws_.get(), "LOCKED", {{"A", halvexFieldTypeInteger}});
  // This has to be a separate connection: the same file opened again on this thread would share
  // the session, and its locks would not conflict.
  auto other = separate((dir_ / "drav.conn").string());
  {
    // The lock lasts as long as this object, so the end of the block gives it back and lets the
    // exclusive lock below succeed.
    auto theirs = open_table(other.get(), "LOCKED");
    EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, t.as<IClass>()->AddField(make_field({"B", halvexFieldTypeInteger}).get()));
    EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, t.as<IClass>()->DeleteField(field_of(t.get(), "A").get()));
    // The refused change must leave the field list as it was, not only report the conflict.
    EXPECT_EQ(field(t.get(), "B"), -1);
  }
  // With the exclusive lock held, this connection still changes the schema,
  // and keeps the lock afterwards.
  ASSERT_HR_OK(t.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockExclusive));
  ASSERT_HR_OK(t.as<IClass>()->AddField(make_field({"B", halvexFieldTypeInteger}).get()));
  ComPtr<ITable> refused;
  // An exclusive lock keeps others from even opening the table, because opening takes the shared
  // lock.
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, other.as<IFeatureWorkspace>()->OpenTable(Bstr("LOCKED"), refused.put()));
  ASSERT_HR_OK(t.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockShared));
  auto theirs = open_table(other.get(), "LOCKED");
  EXPECT_GE(field(theirs.get(), "B"), 0);  // the other connection sees the new field
  // Without a lock of its own, the change's lock is given back afterwards.
  theirs.reset();
  ASSERT_HR_OK(t.as<IClass>()->AddField(make_field({"C", halvexFieldTypeInteger}).get()));
  // If the change had kept its exclusive lock, this open would fail as the one above did.
  EXPECT_TRUE(open_table(other.get(), "LOCKED"));
}

// Schema changes in PostgreSQL are part of the transaction, so leaving the edit session without
// saving takes back the column and its catalog row together.
TEST_F(RemoteWorkspace, ASchemaChangeGoesWithTheEditSessionThatMadeIt) {
  auto t = create_table(ws_.get(), "EDITED", {{"A", halvexFieldTypeInteger}});
  auto edit = ws_.as<IWorkspaceEdit>();
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(t.as<IClass>()->AddField(make_field({"B", halvexFieldTypeInteger}).get()));
  EXPECT_GE(field(t.get(), "B"), 0);
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  EXPECT_EQ(field(open_table(ws_.get(), "EDITED").get(), "B"), -1);
  // The table object that made the change must drop B from its own list too. Otherwise the insert
  // below would name a column the server no longer has.
  EXPECT_EQ(field(t.get(), "B"), -1);
  EXPECT_EQ(conn_->exec("SELECT count(*) FROM drav_catalog.fields WHERE dataset = 'EDITED' AND name = 'B'").text(0, 0),
            "0");
  ASSERT_HR_OK(insert(t.get(), {{"A", Variant(LONG(1))}}));
  EXPECT_EQ(count(t.get()), 1);
}

// Both users belong to the team role, and the role gets every privilege on the rows. What is left
// to refuse the member is that he does not own the table.
TEST_F(RemoteUsers, OnlyTheOwnerChangesATablesSchema) {
  std::string owner_file, member_file;
  std::string owner = user(true, &owner_file);
  user(true, &member_file);
  auto mine = open(owner_file);
  auto t = create_table(mine.get(), "CKB_ITEMS", {{"NAME", halvexFieldTypeString, 20}});
  ComPtr<IName> full;
  t.as<IDataset>()->get_FullName(full.put());
  // 15 is the full set, the value an owner reads for his own table, so the refusals below cannot
  // be put down to a privilege left out.
  ASSERT_HR_OK(full.as<ISQLPrivilege>()->Grant(Bstr("CKB_USERS"), 15, VARIANT_FALSE));
  // Releasing the owner's object gives back its shared schema lock. While it was held, the changes
  // below could be refused for a lock conflict instead of for ownership.
  t.reset();

  auto member = open(member_file);
  auto theirs = open_table(member.get(), (owner + ".CKB_ITEMS").c_str());
  ASSERT_TRUE(theirs);
  EXPECT_HR(E_ACCESSDENIED, theirs.as<IClass>()->AddField(make_field({"EXTRA", halvexFieldTypeInteger}).get()));
  EXPECT_HR(E_ACCESSDENIED, theirs.as<IClass>()->DeleteField(field_of(theirs.get(), "NAME").get()));
  EXPECT_GE(field(theirs.get(), "NAME"), 0);
  EXPECT_EQ(field(theirs.get(), "EXTRA"), -1);
}

}  // namespace
