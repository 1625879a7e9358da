// What the catalog of a remote workspace keeps besides fields, as the local
// workspaces keep it: domains of the workspace and of fields, subtypes,
// aliases and model names (the owner's to change), selection sets, load-only
// mode and the output spatial reference of spatial filters.
#include "catalog_cases.h"
#include "remote_fixture.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/spatial_filter.h"

namespace {

using gdbtest::coded_bool;
using gdbtest::make_field;
using gdbtest::make_filter;
using pgtest::Bstr;
using pgtest::ComPtr;
using pgtest::RemoteUsers;
using pgtest::RemoteWorkspace;
using pgtest::square;
using pgtest::Variant;
namespace gdb = orvane::geodatabase;
using gdbtest::FieldSpec;

// Returns the ids in the order the enumerator hands them out, without sorting, so a comparison
// with a literal list such as {1, 3} also checks that order.
std::vector<LONG> ids_of(ISelectionSet* set) {
  ComPtr<IEnumIDs> e;
  set->IDs(e.put());
  std::vector<LONG> out;
  LONG id;
  while (e->Next(&id) == S_OK) out.push_back(id);
  return out;
}

TEST_F(RemoteWorkspace, DomainsBelongToTheWorkspaceAndChangeThroughIt) {
  ComPtr<ITable> t;
  gdbtest::workspace_domains_change_through_it(ws_.get(), coded_bool().get(), &t);
  // A fatal assertion in a called function leaves just that function, so the table handed back is
  // checked here before the test goes on with it.
  ASSERT_TRUE(t);
  auto domains = ws_.as<IWorkspaceDomains>();

  // A field added later brings its own new domain along.
  ComPtr<IDomain> flags = coded_bool();
  // The domain gets a name of its own because coded_bool() always comes as Code_CKB_Bool, and this
  // part is about a domain the workspace does not know yet.
  flags->put_Name(Bstr("Flags"));
  // No AddDomain call comes before this: the domain travels inside the field definition, and
  // AddField alone has to enter it in the workspace.
  ASSERT_HR_OK(t.as<IClass>()->AddField(make_field({"FLAG", halvexFieldTypeInteger, 0, true, {}, flags.get()}).get()));
  ComPtr<IDomain> added;
  // The result code says little here, since looking up an unknown name also succeeds and leaves
  // the pointer null. The check on the pointer is what proves the domain arrived.
  domains->get_DomainByName(Bstr("Flags"), added.put());
  EXPECT_TRUE(added);
  // The field FLAG still uses the domain, and deleting it would leave the field pointing at
  // nothing, so the refusal has its own error code.
  EXPECT_HR(ORV_E_DOMAIN_IN_USE, domains->DeleteDomain(Bstr("Flags")));
}

// Both users belong to CKB_USERS, so membership of the shared role gives the second one sight of
// the domain but no right to change it. The domain is added over one connection and looked up over
// the other.
TEST_F(RemoteUsers, OnlyTheOwnerOfADomainChangesIt) {
  std::string owner_file, member_file;
  user(true, &owner_file);
  user(true, &member_file);
  auto mine = open(owner_file);
  LONG id = 0;
  ASSERT_HR_OK(mine.as<IWorkspaceDomains>()->AddDomain(coded_bool().get(), &id));
  auto member = open(member_file);
  ComPtr<IDomain> theirs;
  ASSERT_HR_OK(member.as<IWorkspaceDomains>()->get_DomainByName(Bstr("Code_CKB_Bool"), theirs.put()));
  ASSERT_TRUE(theirs);
  // Refused, not reported as done while nothing changed.
  EXPECT_HR(E_ACCESSDENIED, theirs->put_Description(Bstr("changed")));
  // The domain starts with two codes. Had this call stored its row in spite of the refusal, the
  // count at the end would be 3.
  EXPECT_HR(E_ACCESSDENIED, theirs.as<ICodedValueDomain>()->AddCode(*Variant(LONG(5)).get(), Bstr("Five")));
  EXPECT_HR(E_ACCESSDENIED, member.as<IWorkspaceDomains>()->DeleteDomain(Bstr("Code_CKB_Bool")));
  // Read again through the owner's workspace, because the object the member holds could show its
  // own state instead of what the catalog stores.
  ComPtr<IDomain> kept;
  mine.as<IWorkspaceDomains>()->get_DomainByName(Bstr("Code_CKB_Bool"), kept.put());
  LONG codes = 0;
  kept.as<ICodedValueDomain>()->get_CodeCount(&codes);
  EXPECT_EQ(codes, 2);
}

// Gives -1 when the workspace has no domain of that name, which keeps a missing domain apart from
// one with 0 codes. The raw pointer is wrapped for the length of the call, so the caller keeps its
// own reference.
LONG code_count(IWorkspace* ws, const char* domain) {
  ComPtr<IDomain> d;
  ComPtr<IWorkspace>(ws).as<IWorkspaceDomains>()->get_DomainByName(Bstr(domain), d.put());
  LONG codes = -1;
  if (d) d.as<ICodedValueDomain>()->get_CodeCount(&codes);
  return codes;
}

// PostgreSQL exempts a table's owner from row level security unless the table forces it. The user
// who made the catalog owns its tables, so this case fails if the policies are enabled but not
// forced.
TEST_F(RemoteUsers, TheUserWhoMadeTheCatalogChangesNoOtherUsersDomain) {
  std::string maker_file, other_file;
  user(true, &maker_file);
  user(true, &other_file);
  // The order of the connections matters: the maker has to create a table before the other user
  // adds anything, or the other user would end up owning the catalog.
  auto maker = open(maker_file);
  // The first table makes the catalog: its tables are the maker's.
  ASSERT_TRUE(create_table(maker.get(), "FIRST", {{"N", halvexFieldTypeInteger}}));
  auto other = open(other_file);
  ASSERT_HR_OK(other.as<IWorkspaceDomains>()->AddDomain(coded_bool().get(), nullptr));
  // A range domain is tried next to the coded one because they change in different ways: codes are
  // rows of a table of their own, while a range has a lower and an upper bound.
  ComPtr<IRangeDomain> range;
  gdb::create_geodatabase_object(CLSID_RangeDomain, IRangeDomain::iid, range.put_void());
  range.as<IDomain>()->put_Name(Bstr("Width"));
  range->put_MinValue(*Variant(1.0).get());
  range->put_MaxValue(*Variant(9.0).get());
  ASSERT_HR_OK(other.as<IWorkspaceDomains>()->AddDomain(range.as<IDomain>().get(), nullptr));

  ComPtr<IDomain> coded, width;
  ASSERT_HR_OK(maker.as<IWorkspaceDomains>()->get_DomainByName(Bstr("Code_CKB_Bool"), coded.put()));
  ASSERT_HR_OK(maker.as<IWorkspaceDomains>()->get_DomainByName(Bstr("Width"), width.put()));
  // Both domains must be found before the refusals mean anything: the maker may read them, and is
  // turned away when changing them.
  ASSERT_TRUE(coded && width);
  EXPECT_HR(E_ACCESSDENIED, coded->put_Description(Bstr("changed")));
  EXPECT_HR(E_ACCESSDENIED, coded.as<ICodedValueDomain>()->AddCode(*Variant(LONG(5)).get(), Bstr("Five")));
  // One code added and one deleted would cancel out in the count taken below, so the result of
  // each call is checked as well as the final number.
  EXPECT_HR(E_ACCESSDENIED, coded.as<ICodedValueDomain>()->DeleteCode(*Variant(LONG(0)).get()));
  EXPECT_HR(E_ACCESSDENIED, width.as<IRangeDomain>()->put_MinValue(*Variant(0.0).get()));
  EXPECT_HR(E_ACCESSDENIED, maker.as<IWorkspaceDomains>()->DeleteDomain(Bstr("Code_CKB_Bool")));
  EXPECT_HR(E_ACCESSDENIED, maker.as<IWorkspaceDomains>()->DeleteDomain(Bstr("Width")));

  // From here on everything is read over the connection of the domains' owner, to show what is
  // stored after the refusals.
  EXPECT_EQ(code_count(other.get(), "Code_CKB_Bool"), 2);
  ComPtr<IDomain> kept;
  other.as<IWorkspaceDomains>()->get_DomainByName(Bstr("Code_CKB_Bool"), kept.put());
  Bstr description;
  kept->get_Description(description.put());
  // The description was never set, so it must still be empty. A write that got through would show
  // as "changed".
  EXPECT_EQ(description.utf8(), "");
  ComPtr<IDomain> kept_width;
  other.as<IWorkspaceDomains>()->get_DomainByName(Bstr("Width"), kept_width.put());
  ASSERT_TRUE(kept_width);
  Variant lo;
  kept_width.as<IRangeDomain>()->get_MinValue(lo.put());
  // The double is read just when the variant holds one. Any other type yields -1.0, which fails
  // the comparison, and a lower bound that had been changed would read 0.0 instead of 1.0.
  EXPECT_EQ(lo.vt() == VT_R8 ? lo->dblVal : -1.0, 1.0);
}

// The rule has to hold in the database itself, not just in the library, so the test goes round the
// library twice: once as the intruder, once planting a row under the intruder's name.
TEST_F(RemoteUsers, OnlyADomainsOwnerWritesItsCodes) {
  std::string owner_file, intruder_file;
  user(true, &owner_file);
  std::string intruder = user(true, &intruder_file);
  auto mine = open(owner_file);
  LONG id = 0;
  ASSERT_HR_OK(mine.as<IWorkspaceDomains>()->AddDomain(coded_bool().get(), &id));
  // Plain SQL as another login, past the library's own checks.
  conn_->exec("SET ROLE " + conn_->quote_name(intruder));
  // PostgreSQL raises an error for a new row that a policy rejects, so the INSERT has to throw.
  EXPECT_ANY_THROW(conn_->exec(
      "INSERT INTO drav_catalog.coded_values (domain_id, position, code, code_type, name) VALUES ($1, 99, '7', 3, 'x')",
      {std::to_string(id)}));
  // An UPDATE behaves differently from the INSERT: rows that a policy hides are skipped without an
  // error. The sign of protection is therefore 0 affected rows, where an unprotected table would
  // report the domain's 2.
  EXPECT_EQ(conn_->exec("UPDATE drav_catalog.coded_values SET name = 'y' WHERE domain_id = $1", {std::to_string(id)})
                .affected(),
            0);
  // Goes back to the connection's own role, which the next insert needs because it writes a row
  // with the intruder as its owner into someone else's domain.
  conn_->exec("RESET ROLE");
  // A code row another user slipped in before the policy held is not the domain's.
  conn_->exec(
      "INSERT INTO drav_catalog.coded_values (domain_id, owner, position, code, code_type, name) "
      "VALUES ($1, $2, 98, '8', 3, 'z')",
      {std::to_string(id), intruder});
  // Three rows now carry this domain's id, two of the owner's and one of the intruder's. The
  // answer 2 shows that reading matches the owner of a code row as well as its domain id.
  EXPECT_EQ(code_count(mine.get(), "Code_CKB_Bool"), 2);
}

// A catalog as an earlier release made it: no domains, no subtypes, the
// policies not binding the tables' owner.
void make_earlier_catalog(pgtest::pg::Connection& superuser) {
  // Naming all the tables in one statement lets PostgreSQL drop them together, whatever references
  // they hold to one another.
  superuser.exec(
      "DROP TABLE drav_catalog.subtype_domains, drav_catalog.subtypes, drav_catalog.coded_values, "
      "drav_catalog.domains");
  // These columns go too, so that the reading code meets a datasets table without them and not
  // merely one with empty values.
  superuser.exec("ALTER TABLE drav_catalog.datasets DROP COLUMN subtype_field, DROP COLUMN default_subtype");
  // Row level security stays enabled for other users. NO FORCE lifts it for the owner of the
  // tables alone.
  for (const char* t : {"datasets", "fields"})
    superuser.exec(std::string("ALTER TABLE drav_catalog.") + t + " NO FORCE ROW LEVEL SECURITY");
}

// The steps depend on their order: the maker builds a full catalog, the superuser cuts it back,
// the reader connects while it is still old, and last the maker connects again and so brings it up
// to date.
TEST_F(RemoteUsers, AnEarlierCatalogIsReadByEveryoneUntilItsOwnerUpgradesIt) {
  std::string maker_file, reader_file;
  std::string maker = user(true, &maker_file);
  user(true, &reader_file);
  {
    // The block releases the workspace, the table and its name before the catalog is cut back, so
    // nothing opened on the full catalog is still held when the maker's file is opened again at
    // the end.
    auto ws = open(maker_file);
    auto t = create_table(ws.get(), "ROADS", {{"KIND", halvexFieldTypeSmallInteger}});
    ComPtr<IName> full;
    t.as<IDataset>()->get_FullName(full.put());
    // The reader is a member of this role, and the grant is what lets it open ROADS and count its
    // rows further down.
    ASSERT_HR_OK(full.as<ISQLPrivilege>()->Grant(Bstr("CKB_USERS"), 15, VARIANT_FALSE));
  }
  make_earlier_catalog(*conn_);

  auto reader = open(reader_file);
  ASSERT_TRUE(reader);
  // The name is qualified with the maker, because a bare ROADS would mean a table of the reader's
  // own.
  auto roads = open_table(reader.get(), (maker + ".ROADS").c_str());
  ASSERT_TRUE(roads);
  EXPECT_EQ(count(roads.get()), 0);
  auto sub = roads.as<ISubtypes>();
  // Starts out as the wrong answer, so a call that returns success without setting its output
  // fails the check.
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_HR_OK(sub->get_HasSubtype(&has));
  EXPECT_EQ(has, VARIANT_FALSE);
  ComPtr<IEnumSubtype> subtypes;
  ASSERT_HR_OK(sub->get_Subtypes(subtypes.put()));
  Bstr name;
  LONG code = 0;
  EXPECT_EQ(subtypes->Next(name.put(), &code), S_FALSE);
  ComPtr<IDomain> none;
  // Without subtype tables this is a plain "no domain": the call succeeds and the pointer stays
  // null, even though subtype 1 does not exist.
  ASSERT_HR_OK(sub->get_Domain(1, Bstr("KIND"), none.put()));
  EXPECT_FALSE(none);
  auto domains = reader.as<IWorkspaceDomains>();
  ComPtr<IEnumDomain> all;
  ASSERT_HR_OK(domains->get_Domains(all.put()));
  ComPtr<IDomain> d;
  // An empty list is an enumerator that ends at once, not an error and not a null pointer.
  EXPECT_EQ(all->Next(d.put()), S_FALSE);
  ASSERT_HR_OK(domains->get_DomainByName(Bstr("Code_CKB_Bool"), none.put()));
  EXPECT_FALSE(none);
  // Writing what the catalog lacks waits for its owner, with a clear refusal.
  EXPECT_HR(E_ACCESSDENIED, domains->AddDomain(coded_bool().get(), nullptr));
  // The message has to name the maker, since that is the user whose connection will bring the
  // catalog up to date.
  EXPECT_NE(gdbtest::error_text().find(maker), std::string::npos) << gdbtest::error_text();

  // The owner's next connection upgrades it, policies included.
  ASSERT_TRUE(open(maker_file));
  // This is the same object that was refused above, on a connection opened before the upgrade. It
  // must notice the new tables without reconnecting, so the finding that the catalog lacks them
  // may not be kept for good.
  ASSERT_HR_OK(domains->AddDomain(coded_bool().get(), nullptr));
  EXPECT_EQ(code_count(reader.get(), "Code_CKB_Bool"), 2);
  // Counts every ordinary table of the catalog schema, including those the upgrade has just
  // created. A table added to the catalog later without forced row level security makes this count
  // more than 0.
  EXPECT_EQ(conn_->exec("SELECT count(*) FROM pg_class WHERE relnamespace = 'drav_catalog'::regnamespace "
                        "AND relkind = 'r' AND NOT relforcerowsecurity")
                .text(0, 0),
            "0");
}

TEST_F(RemoteWorkspace, SubtypesHaveCodesNamesAndDomainsPerField) {
  ComPtr<ITable> t;
  gdbtest::subtypes_have_codes_names_and_domains(ws_.get(), &t);
  ASSERT_TRUE(t);
  auto sub = t.as<ISubtypes>();
  VARIANT_BOOL has = VARIANT_TRUE;
  // No subtype field: no subtypes.
  ASSERT_HR_OK(sub->put_SubtypeFieldName(Bstr("")));
  sub->get_HasSubtype(&has);
  EXPECT_EQ(has, VARIANT_FALSE);
  // Clearing the field has to delete the subtype rows, not just hide them. The count has no WHERE
  // clause, so it relies on no other table in this database having subtypes.
  EXPECT_EQ(conn_->exec("SELECT count(*) FROM drav_catalog.subtypes").text(0, 0), "0");
}

// Callers find the owner of a schema's tables through its domains (bare
// names are the connected user's own): a domain added without an owner
// belongs to the user who added it, one given an owner keeps it.
TEST_F(RemoteUsers, ADomainWithoutAnOwnerIsTheOneOfWhoAddedIt) {
  std::string owner_file, member_file;
  std::string owner = user(true, &owner_file);
  user(true, &member_file);
  auto mine = open(owner_file);
  LONG id = 0;
  ASSERT_HR_OK(mine.as<IWorkspaceDomains>()->AddDomain(coded_bool().get(), &id));
  ComPtr<IDomain> named = coded_bool();
  // Both domains live in the same workspace, so the second needs a name of its own. Its owner is
  // plain text here, not one of the roles the test made.
  named->put_Name(Bstr("Named"));
  named->put_Owner(Bstr("SCHEMA_OWNER"));
  ASSERT_HR_OK(mine.as<IWorkspaceDomains>()->AddDomain(named.get(), &id));
  auto member = open(member_file);
  // The owner is read over the member's connection. Code that filled in the connected user at
  // reading time would answer with the member's name and fail for both domains.
  for (auto [name, expected] : {std::pair{"Code_CKB_Bool", owner}, {"Named", std::string("SCHEMA_OWNER")}}) {
    ComPtr<IDomain> d;
    ASSERT_HR_OK(member.as<IWorkspaceDomains>()->get_DomainByName(Bstr(name), d.put()));
    Bstr got;
    d->get_Owner(got.put());
    EXPECT_EQ(got.utf8(), expected) << name;
  }
}

TEST_F(RemoteUsers, AliasesAndModelNamesAreTheOwnersToChange) {
  std::string owner_file, member_file;
  std::string owner = user(true, &owner_file);
  user(true, &member_file);
  auto mine = open(owner_file);
  auto t = create_table(mine.get(), "PCAT_SERIES", {{"NAME", halvexFieldTypeString, 20}});
  ComPtr<IName> full;
  t.as<IDataset>()->get_FullName(full.put());
  // The member gets rights on the table's rows, so the refusals further down show that such rights
  // do not extend to the table's definition.
  ASSERT_HR_OK(full.as<ISQLPrivilege>()->Grant(Bstr("CKB_USERS"), 15, VARIANT_FALSE));
  ASSERT_HR_OK(t.as<IClassSchemaEdit>()->AlterAliasName(Bstr("Series")));
  ASSERT_HR_OK(t.as<IModelInfo>()->put_ModelName(Bstr("PCAT")));
  Bstr alias, model;
  t.as<IObjectClass>()->get_AliasName(alias.put());
  t.as<IModelInfo>()->get_ModelName(model.put());
  EXPECT_EQ(alias.utf8() + "|" + model.utf8(), "Series|PCAT");

  auto member = open(member_file);
  auto theirs = open_table(member.get(), (owner + ".PCAT_SERIES").c_str());
  theirs.as<IObjectClass>()->get_AliasName(alias.put());
  EXPECT_EQ(alias.utf8(), "Series");
  EXPECT_HR(E_ACCESSDENIED, theirs.as<IClassSchemaEdit>()->AlterAliasName(Bstr("Mine")));
  EXPECT_HR(E_ACCESSDENIED, theirs.as<IModelInfo>()->put_ModelName(Bstr("Mine")));
  // The default subtype is part of the definition too, and is refused even though this table has
  // no subtypes at all.
  EXPECT_HR(E_ACCESSDENIED, theirs.as<ISubtypes>()->put_DefaultSubtypeCode(3));
  t.as<IModelInfo>()->get_ModelName(model.put());
  EXPECT_EQ(model.utf8(), "PCAT");
}

TEST_F(RemoteWorkspace, SelectionSetsHoldObjectIDsAndCombine) {
  auto t = create_table(ws_.get(), "NUMBERS", {{"N", halvexFieldTypeInteger}});
  // N runs from 1 to 6 in the order of insertion, so in this new table each row's ObjectID equals
  // its N. The id lists expected below rest on that.
  for (int i = 1; i <= 6; ++i) ASSERT_HR_OK(insert(t.get(), {{"N", Variant(LONG(i))}}));
  ComPtr<ISelectionSet> even, small;
  ASSERT_HR_OK(t->Select(make_filter("N IN (2, 4, 6)").get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal,
                         ws_.get(), even.put()));
  // The selection container is null here and was the workspace for the first set. Sets made either
  // way have to work together.
  ASSERT_HR_OK(t->Select(make_filter("N <= 4").get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr,
                         small.put()));
  ComPtr<ISelectionSet> diff;
  // The order of the operands counts: {1, 2, 3, 4} without {2, 4, 6} leaves {1, 3}, while the
  // other way round would leave {6}.
  ASSERT_HR_OK(small->Combine(even.get(), halvexSetOperationDifference, diff.put()));
  EXPECT_EQ(ids_of(diff.get()), (std::vector<LONG>{1, 3}));

  ComPtr<ICursor> cursor;
  // The filter narrows the set and does not search the table afresh: N > 2 alone finds 3, 4, 5 and
  // 6, of which the set holds 4 and 6.
  ASSERT_HR_OK(even->Search(make_filter("N > 2").get(), VARIANT_FALSE, cursor.put()));
  std::vector<std::string> found;
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK) {
    Variant v;
    row->get_Value(1, v.put());
    found.push_back(std::to_string(v->lVal));
  }
  // The query asks for no order, so the values are sorted before comparing. Sorting them as text
  // works because they have one digit each.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"4", "6"}));

  ComPtr<ISelectionSet> one, empty, target_check;
  // A null filter stands for all six rows, and the option cuts them to one. Which row that is
  // stays open, so just the size is checked.
  ASSERT_HR_OK(t->Select(nullptr, halvexSelectionTypeIDSet, halvexSelectionOptionOnlyOne, nullptr, one.put()));
  EXPECT_EQ(ids_of(one.get()).size(), 1u);
  ASSERT_HR_OK(t->Select(nullptr, halvexSelectionTypeIDSet, halvexSelectionOptionEmpty, nullptr, empty.put()));
  EXPECT_TRUE(ids_of(empty.get()).empty());
  EXPECT_HR(E_INVALIDARG, t->Select(nullptr, static_cast<halvexSelectionType>(9), halvexSelectionOptionNormal, nullptr,
                                    target_check.put()));
  // Sets of different tables do not combine.
  auto other = create_table(ws_.get(), "OTHER", {{"N", halvexFieldTypeInteger}});
  ComPtr<ISelectionSet> theirs, mixed;
  ASSERT_HR_OK(other->Select(nullptr, halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr, theirs.put()));
  // The table OTHER has no rows, so its set is empty and the union would change nothing. The
  // refusal must therefore come from comparing the tables, not the ids.
  EXPECT_HR(E_INVALIDARG, even->Combine(theirs.get(), halvexSetOperationUnion, mixed.put()));
  ComPtr<ITable> target;
  ASSERT_HR_OK(even->get_Target(target.put()));
  // Compares the identity of the objects, as interface pointers to one object may differ: the set
  // must return the very table it was selected from.
  EXPECT_TRUE(orvane::com::same_object(target.get(), t.get()));
}

// Gives each test a polygon class AOI with a single stored feature, the square from (2, 2) to (3,
// 3). The tests recognise that shape by its xmin of 2.
class RemoteFeatures : public RemoteWorkspace {
 protected:
  void SetUp() override {
    RemoteWorkspace::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateFeatureClass(
        Bstr("AOI"), gdbtest::make_fields({gdbtest::make_shape_field("SHAPE", halvexGeometryPolygon)}).get(), nullptr,
        nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc_.put()))
        << gdbtest::error_text();
    ComPtr<IFeature> f;
    ASSERT_HR_OK(fc_->CreateFeature(f.put()));
    ASSERT_HR_OK(f->putref_Shape(square(2, 2, 1).get()));
    ASSERT_HR_OK(f->Store());
  }
  void TearDown() override {
    // The class goes before the base fixture shuts down COM and the database. Left to the
    // destructor, it would be released after both.
    fc_.reset();
    RemoteWorkspace::TearDown();
  }
  ComPtr<IFeatureClass> fc_;
};

TEST_F(RemoteFeatures, SearchCursorsHandOutShapesInTheOutputSystem) {
  ComPtr<ISpatialFilter> f;
  ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_SpatialFilter, ISpatialFilter::iid, f.put_void()));
  // This square reaches from 2.5 to 3 on both axes and so lies inside the stored one, which makes
  // the filter find the feature.
  ASSERT_HR_OK(f->putref_Geometry(square(2.5, 2.5, 0.5).get()));
  ComPtr<IFeature> again;
  gdbtest::shapes_come_in_the_output_system(fc_.get(), f.get(), &again);
  ASSERT_TRUE(again);
  // A changed shape is told apart from the one read.
  auto changes = again.as<IFeatureChanges>();
  ASSERT_TRUE(changes);
  VARIANT_BOOL changed = VARIANT_TRUE;
  changes->get_ShapeChanged(&changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  // The new square starts at x = 5, so an original shape with xmin 2 cannot be mistaken for it.
  // The feature is not stored afterwards, and the row keeps its first shape for the update cursor
  // below.
  ASSERT_HR_OK(again->putref_Shape(square(5, 5, 1).get()));
  changes->get_ShapeChanged(&changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ComPtr<IGeometry> before;
  ASSERT_HR_OK(changes->get_OriginalShape(before.put()));
  ASSERT_TRUE(before);
  EXPECT_DOUBLE_EQ(2, gdbtest::xmin_of(before.get()));
  // An update cursor hands out the stored system.
  ComPtr<IFeatureCursor> update;
  ASSERT_HR_OK(fc_->Update(f.get(), VARIANT_FALSE, update.put()));
  ComPtr<IFeature> feature;
  ASSERT_HR(S_OK, update->NextFeature(feature.put()));
  ComPtr<IGeometry> shape;
  feature->get_Shape(shape.put());
  EXPECT_DOUBLE_EQ(2, gdbtest::xmin_of(shape.get()));
}

TEST_F(RemoteFeatures, AQueryDefinitionReadsShapes) {
  ComPtr<IQueryDef> q;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateQueryDef(q.put()));
  q->put_Tables(Bstr("AOI a"));
  // One column is qualified with the alias and the other is bare, and both must resolve. The shape
  // comes first, which is why it is read at index 0.
  q->put_SubFields(Bstr("a.SHAPE, OBJECTID"));
  ComPtr<ICursor> c;
  ASSERT_HR_OK(q->Evaluate(c.put())) << gdbtest::error_text();
  ComPtr<IRow> row;
  ASSERT_HR(S_OK, c->NextRow(row.put()));
  Variant v;
  ASSERT_HR_OK(row->get_Value(0, v.put()));
  // A shape arrives in the variant as an object, so the type is checked before the pointer in it
  // is used.
  ASSERT_EQ(v.vt(), VT_UNKNOWN);
  ComPtr<IGeometry> shape;
  ASSERT_HR_OK(v->punkVal->QueryInterface(IGeometry::iid, shape.put_void()));
  ComPtr<IEnvelope> env;
  shape->get_Envelope(env.put());
  double xmin = 0;
  env->get_XMin(&xmin);
  EXPECT_DOUBLE_EQ(2, xmin);
  EXPECT_HR(S_FALSE, c->NextRow(row.put()));
}

TEST_F(RemoteFeatures, LoadOnlyModeNeedsTheExclusiveLock) {
  auto load = fc_.as<IFeatureClassLoad>();
  ASSERT_TRUE(load);
  EXPECT_HR(ORV_E_SCHEMA_LOCK_REQUIRED, load->put_LoadOnlyMode(VARIANT_TRUE));
  ASSERT_HR_OK(fc_.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockExclusive));
  ASSERT_HR_OK(load->put_LoadOnlyMode(VARIANT_TRUE));
  ComPtr<IFeatureBuffer> buffer;
  fc_->CreateFeatureBuffer(buffer.put());
  buffer->putref_Shape(square(10, 10, 1).get());
  ComPtr<IFeatureCursor> cursor;
  fc_->Insert(VARIANT_TRUE, cursor.put());
  ASSERT_HR_OK(cursor->InsertFeature(buffer.get(), nullptr));
  // Flushed while the lock is still held, so that a failure to write the buffered feature shows
  // here and not when the lock is given up.
  ASSERT_HR_OK(cursor->Flush());
  // The mode ends with the lock; the extent has every loaded shape.
  ASSERT_HR_OK(fc_.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockShared));
  VARIANT_BOOL on = VARIANT_TRUE;
  load->get_LoadOnlyMode(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  ComPtr<IEnvelope> extent;
  ASSERT_HR_OK(fc_.as<IGeoDataset>()->get_Extent(extent.put()));
  double xmax = 0;
  extent->get_XMax(&xmax);
  // The loaded square ends at 10 + 1 = 11. An extent that missed it would still end at 3, the edge
  // of the first feature.
  EXPECT_EQ(xmax, 11);
  // Tables have no load-only mode.
  auto table = create_table(ws_.get(), "PLAIN", {{"A", halvexFieldTypeInteger}});
  EXPECT_FALSE(table.as<IFeatureClassLoad>());
}

}  // namespace
