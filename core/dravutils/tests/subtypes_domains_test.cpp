// Subtypes and coded value domains: names and codes both ways (letter case
// counts), row subtype codes, subtype clauses, sibling tables under the
// input's database and owner, and the order of the domain lookups with the
// site's fields-filter table.
#include <array>

#include "feature_fixture.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"

namespace h14test {
namespace {

// Makes a domain with the single code 1. The tests tell domains apart by name alone, so the code
// only makes it a valid coded value domain. It is not added to the workspace here; add_domain does
// that where a lookup needs to find it by name.
ComPtr<IDomain> coded_domain(const char* name) {
  ComPtr<IDomain> d;
  EXPECT_HR_OK(CoCreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_ALL, IID_IDomain, d.put_void()));
  d->put_Name(Bstr(name));
  d->put_FieldType(halvexFieldTypeInteger);
  d.as<ICodedValueDomain>()->AddCode(*Variant(LONG(1)).get(), Bstr("one"));
  return d;
}

// Makes a domain that is not a coded value domain. The lookup tests assign it where a domain is
// found but cannot be returned, to see which step comes next.
ComPtr<IDomain> range_domain(const char* name) {
  ComPtr<IDomain> d;
  EXPECT_HR_OK(CoCreateInstance(CLSID_RangeDomain, nullptr, CLSCTX_ALL, IID_IDomain, d.put_void()));
  d->put_Name(Bstr(name));
  d->put_FieldType(halvexFieldTypeInteger);
  auto r = d.as<IRangeDomain>();
  r->put_MinValue(*Variant(LONG(0)).get());
  r->put_MaxValue(*Variant(LONG(9)).get());
  return d;
}

std::string name_of(ICodedValueDomain* d) {
  if (!d) return "<none>";
  Bstr n;
  ComPtr<ICodedValueDomain>(d).as<IDomain>()->get_Name(n.put());
  return n.utf8();
}

// Sets up two tables that differ in what a domain lookup can find. ROADS has the subtypes 1
// Highway and 2 Street, a domain on STATUS and none on LANES; PLAIN has no subtypes and a domain
// on F. Each test gets its own set, so it may change domain assignments freely.
class Subtypes : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    roads_ = create_class("ROADS", halvexGeometryPolyline,
                          {{"CLASS", halvexFieldTypeSmallInteger},
                           {"STATUS", halvexFieldTypeInteger, 0, coded_domain("FieldCodes").get()},
                           {"LANES", halvexFieldTypeInteger}});
    auto st = roads_.as<ISubtypes>();
    ASSERT_HR_OK(st->put_SubtypeFieldName(Bstr("CLASS")));
    ASSERT_HR_OK(st->AddSubtype(1, Bstr("Highway")));
    ASSERT_HR_OK(st->AddSubtype(2, Bstr("Street")));
    // The row has the second subtype on purpose: a lookup that used the row's own subtype would
    // give another answer than one that uses the first subtype.
    street_ = add_feature(roads_.get(), nullptr, {{"CLASS", Variant(SHORT(2))}});
    plain_ = create_table("PLAIN", {{"F", halvexFieldTypeInteger, 0, coded_domain("PlainCodes").get()}});
    plain_row_ = add_row(plain_.get());
  }

  ComPtr<ITable> roads_table() { return roads_.as<ITable>(); }

  // Creates the fields-filter table and fills it; each row gives class name, subtype code, field
  // name and domain name in that order. The code is stored as text. A test that never calls this
  // runs without the table, which is a case of its own for the lookup.
  void fields_filter(std::initializer_list<std::array<const char*, 4>> rows) {
    auto t = create_table("DRAV_Fields_Filter", {{"FEATURE_CLASS_NAME", halvexFieldTypeString, 40},
                                                 {"SUBTYPE_CODE", halvexFieldTypeString, 10},
                                                 {"FIELD_NAME", halvexFieldTypeString, 40},
                                                 {"DOMAIN_NAME", halvexFieldTypeString, 40}});
    for (auto& r : rows)
      add_row(t.get(), {{"FEATURE_CLASS_NAME", Variant(r[0])},
                        {"SUBTYPE_CODE", Variant(r[1])},
                        {"FIELD_NAME", Variant(r[2])},
                        {"DOMAIN_NAME", Variant(r[3])}});
  }

  // The filter table names a domain only by text, so the domain must be in the workspace before a
  // lookup can reach it that way.
  void add_domain(ComPtr<IDomain> d) {
    LONG id = 0;
    ASSERT_HR_OK(ws_.as<IWorkspaceDomains>()->AddDomain(d.get(), &id));
  }

  std::string lookup(IRow* row, const char* field) {
    ICodedValueDomain* d = nullptr;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Row_GetCodedValueDomain(row, Bstr(field), &d));
    ComPtr<ICodedValueDomain> held;
    // Takes over the reference that the operation returned, without adding one, and keeps the
    // domain alive until its name has been read.
    held.attach(d);
    return name_of(d);
  }

  ComPtr<IFeatureClass> roads_;
  ComPtr<IFeature> street_;
  ComPtr<ITable> plain_;
  ComPtr<IRow> plain_row_;
};

TEST_F(Subtypes, NamesAndCodesBothWays) {
  LONG code = 77;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_GetSubtypeFromName(roads_table().get(), Bstr("Street"), &code));
  EXPECT_EQ(2, code);
  code = 77;
  // The name differs only in letter case and is not found. S_FALSE is a success code, so a caller
  // that tests only for failure would go on with its old code, here 77.
  EXPECT_UTILS(S_FALSE, u"", CDRAVUtils::Table_GetSubtypeFromName(roads_table().get(), Bstr("street"), &code));
  EXPECT_EQ(77, code);
  BSTR name = nullptr;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_GetNameFromSubtype(roads_table().get(), 1, &name));
  EXPECT_EQ("Highway", Bstr::attach(name).utf8());
  // A marker that is not a real string. It shows that the output stays untouched, and it must not
  // be attached to a Bstr, which would try to free it.
  name = reinterpret_cast<BSTR>(0x1);
  EXPECT_UTILS(S_FALSE, u"", CDRAVUtils::Table_GetNameFromSubtype(roads_table().get(), 9, &name));
  EXPECT_EQ(reinterpret_cast<BSTR>(0x1), name);
  // A table with no subtypes has an empty list.
  EXPECT_UTILS(S_FALSE, u"", CDRAVUtils::Table_GetSubtypeFromName(plain_.get(), Bstr("Street"), &code));

  const char16_t* kTable = u"The IFeatureClass pointer has not been initialized";
  EXPECT_UTILS(E_INVALIDARG, u"The input string is NULL",
               CDRAVUtils::Table_GetSubtypeFromName(roads_table().get(), nullptr, &code));
  // With both arguments null the message is the one for the string, so the name is checked before
  // the table.
  EXPECT_UTILS(E_INVALIDARG, u"The input string is NULL",
               CDRAVUtils::Table_GetSubtypeFromName(nullptr, nullptr, &code));
  EXPECT_UTILS(E_INVALIDARG, kTable, CDRAVUtils::Table_GetSubtypeFromName(nullptr, Bstr("Street"), &code));
  EXPECT_UTILS(E_INVALIDARG, kTable, CDRAVUtils::Table_GetNameFromSubtype(nullptr, 1, &name));
  // A table without the subtype interface.
  auto no_subtypes = orvane::com::make_object<ForwardingClass>(roads_);
  // With ISubtypes switched off the call answers E_POINTER and sets no error information, unlike
  // the null arguments above.
  no_subtypes->disable(IID_ISubtypes);
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Table_GetSubtypeFromName(no_subtypes.get(), Bstr("Street"), &code));
}

TEST_F(Subtypes, RowSubtypeCodes) {
  const struct {
    const char* name;
    IRow* row;
    VARIANT_BOOL has;
    // A table without a subtype field is no error: the call succeeds, the flag is false and the
    // code is -9999. The fields-filter rows use the same number for such tables.
    LONG code;
  } cases[] = {{"short subtype field", street_.get(), VARIANT_TRUE, 2},
               {"no subtype field", plain_row_.get(), VARIANT_FALSE, -9999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL has = 7;
    LONG code = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Row_GetSubtypeCode(c.row, &has, &code));
    EXPECT_EQ(c.has, has);
    EXPECT_EQ(c.code, code);
  }
  VARIANT_BOOL has;
  LONG code;
  EXPECT_UTILS(E_INVALIDARG, u"The IRow pointer has not been initialized",
               CDRAVUtils::Row_GetSubtypeCode(nullptr, &has, &code));
}

TEST_F(Subtypes, SubtypeClauses) {
  const struct {
    const char* subtype;
    VARIANT_BOOL equals;
    HRESULT hr;
    // The name is turned into its code first, so Street gives CLASS = 2. Only VARIANT_TRUE itself
    // selects the equals sign; any other value, even 1, gives the unequal form. An unknown name,
    // or one in the wrong letter case, is refused without error information, while null arguments
    // below do set a message.
    const char* clause;
  } cases[] = {{"Street", VARIANT_TRUE, S_OK, "CLASS = 2"},
               {"Highway", VARIANT_FALSE, S_OK, "CLASS <> 1"},
               {"Highway", 1, S_OK, "CLASS <> 1"},  // 1 is not VARIANT_TRUE
               {"Lane", VARIANT_TRUE, E_INVALIDARG, nullptr},
               {"highway", VARIANT_TRUE, E_INVALIDARG, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtype);
    BSTR clause = nullptr;
    EXPECT_UTILS(c.hr, u"", CDRAVUtils::Query_CreateSubtypeClause(roads_.get(), Bstr(c.subtype), c.equals, &clause));
    Bstr held = Bstr::attach(clause);
    if (c.clause) {
      EXPECT_EQ(c.clause, held.utf8());
    }
  }
  BSTR clause = nullptr;
  EXPECT_UTILS(E_INVALIDARG, u"The input feature class is NULL",
               CDRAVUtils::Query_CreateSubtypeClause(nullptr, Bstr("Street"), VARIANT_TRUE, &clause));
  EXPECT_UTILS(E_INVALIDARG, u"The input subtype name is NULL",
               CDRAVUtils::Query_CreateSubtypeClause(roads_.get(), nullptr, VARIANT_TRUE, &clause));
  EXPECT_UTILS(E_POINTER, u"The output pointer is NULL",
               CDRAVUtils::Query_CreateSubtypeClause(roads_.get(), Bstr("Street"), VARIANT_TRUE, nullptr));
}

TEST_F(Subtypes, SiblingTablesLieUnderTheInputsDatabaseAndOwner) {
  ComPtr<ITable> found;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_GetTableFromTable(roads_table().get(), Bstr("PLAIN"), found.put()));
  EXPECT_TRUE(found);
  // A table that does not exist is reported as S_OK with a null result, as are a null input table
  // and an empty name, so callers must test the pointer and not the return code.
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_GetTableFromTable(roads_table().get(), Bstr("MISSING"), found.put()));
  EXPECT_FALSE(found);
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_GetTableFromTable(nullptr, Bstr("PLAIN"), found.put()));
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_GetTableFromTable(roads_table().get(), Bstr(""), found.put()));
  EXPECT_FALSE(found);

  // A table owned by GIS in database PROD, asked for JOE.PLAIN: the table
  // part goes under PROD and GIS, not the connected user's owner.
  auto dotted = orvane::com::make_object<DottedWorkspace>(ws_);
  auto other = orvane::com::make_object<ForwardingClass>(roads_);
  other->name = u"PROD.GIS.ROADS";
  other->workspace = ComPtr<IWorkspace>(static_cast<IWorkspace*>(dotted.get()));
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_GetTableFromTable(other.get(), Bstr("JOE.PLAIN"), found.put()));
  // Exactly one name is tried, with no second attempt under the name as given. The check has to
  // stop the test on failure because the next line reads the first entry.
  ASSERT_EQ(1u, dotted->opened.size());
  EXPECT_EQ(u"PROD.GIS.PLAIN", dotted->opened[0]);
  EXPECT_TRUE(found);
}

// The steps build on each other: subtype assignments and the filter table stay in place for the
// lookups that follow, so moving a block changes the expected names.
TEST_F(Subtypes, DomainLookupsRunFilterThenSubtypesThenField) {
  add_domain(coded_domain("FilterCodes"));
  add_domain(coded_domain("SubCodes"));
  add_domain(range_domain("Limits"));
  ComPtr<IDomain> sub_codes;
  ws_.as<IWorkspaceDomains>()->get_DomainByName(Bstr("SubCodes"), sub_codes.put());
  ComPtr<IDomain> limits;
  ws_.as<IWorkspaceDomains>()->get_DomainByName(Bstr("Limits"), limits.put());

  // Without a fields-filter table: the first subtype's domain when it
  // assigns one, else the field's own.
  EXPECT_EQ("FieldCodes", lookup(street_.get(), "STATUS"));
  // Assigned to subtype 1, while the row that is looked up has subtype 2.
  ASSERT_HR_OK(roads_.as<ISubtypes>()->putref_Domain(1, Bstr("STATUS"), sub_codes.get()));
  EXPECT_EQ("SubCodes", lookup(street_.get(), "STATUS"));  // the row's own subtype plays no part
  EXPECT_EQ("PlainCodes", lookup(plain_row_.get(), "F"));

  auto highway = add_feature(roads_.get(), nullptr, {{"CLASS", Variant(SHORT(1))}});
  fields_filter({{"ROADS", "2", "STATUS", "FilterCodes"},
                 {"ROADS", "1", "STATUS", "Limits"},
                 {"ROADS", "2", "LANES", "Limits"},
                 {"PLAIN", "-9999", "F", "FilterCodes"},
                 {"ROADS", "2", "it's", "FilterCodes"}});
  // For the highway row the filter names Limits, a range domain, so the lookup goes on to the
  // first subtype and finds SubCodes before it gets to the field's FieldCodes. The name it's is no
  // field that the fixture gave ROADS, yet the filter row alone is enough for an answer.
  const struct {
    IRow* row;
    const char* field;
    const char* expected;
  } cases[] = {
      {street_.get(), "STATUS", "FilterCodes"},  // the filter wins
      {highway.get(), "STATUS", "SubCodes"},     // a range domain there falls through to the subtypes
      {street_.get(), "LANES", "<none>"},        // a range domain there falls through; LANES has none
      {plain_row_.get(), "F", "FilterCodes"},    // -9999 for a table without subtype field
      {street_.get(), "it's", "FilterCodes"},    // quotes matched literally
      {street_.get(), "it", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.expected, lookup(c.row, c.field));
  }

  // A first subtype that assigns a range domain ends the subtype lookup: the
  // field's own domain, never the second subtype's.
  ASSERT_HR_OK(roads_.as<ISubtypes>()->putref_Domain(1, Bstr("LANES"), limits.get()));
  ASSERT_HR_OK(roads_.as<ISubtypes>()->putref_Domain(2, Bstr("LANES"), sub_codes.get()));
  // The filter gives Limits for subtype 2, the first subtype gives Limits too, and LANES has no
  // domain of its own, so nothing is left, although subtype 2 assigns SubCodes.
  EXPECT_EQ("<none>", lookup(street_.get(), "LANES"));
  ASSERT_HR_OK(roads_.as<ISubtypes>()->putref_Domain(1, Bstr("STATUS"), limits.get()));
  // Uses the highway row because the filter still answers FilterCodes for STATUS on the street row
  // and would hide the change.
  EXPECT_EQ("FieldCodes", lookup(highway.get(), "STATUS"));

  // Nothing found leaves the result as the caller passed it.
  ICodedValueDomain* untouched = reinterpret_cast<ICodedValueDomain*>(0x1);
  // Called directly and not through lookup, which would attach the marker pointer and later
  // release it.
  EXPECT_HR(S_OK, CDRAVUtils::Row_GetCodedValueDomain(plain_row_.get(), Bstr("NOSUCH"), &untouched));
  EXPECT_EQ(reinterpret_cast<ICodedValueDomain*>(0x1), untouched);
}

// Each call breaks one argument, so the message shows which check answered. A null output is
// E_INVALIDARG here, whereas Query_CreateSubtypeClause answers E_POINTER for it.
TEST_F(Subtypes, DomainLookupRefusesBadInput) {
  ICodedValueDomain* d = nullptr;
  EXPECT_UTILS(E_INVALIDARG, u"The IRow pointer has not been initialized",
               CDRAVUtils::Row_GetCodedValueDomain(nullptr, Bstr("F"), &d));
  EXPECT_UTILS(E_INVALIDARG, u"The input string is NULL",
               CDRAVUtils::Row_GetCodedValueDomain(plain_row_.get(), nullptr, &d));
  EXPECT_UTILS(E_INVALIDARG,
               u"The return object (ipCodedValueDomain) is null. (Does not point to a raw interface pointer).",
               CDRAVUtils::Row_GetCodedValueDomain(plain_row_.get(), Bstr("F"), nullptr));
}

}  // namespace
}  // namespace h14test
