// The catalog cases that every backend's workspaces pass alike: domains that
// belong to the workspace and change through it, subtypes, and shapes
// handed out in a spatial filter's output spatial reference. A backend's test makes the
// workspace or feature class and calls these.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/spatial_filter.h"

namespace gdbtest {

// "Code_CKB_Bool": False (0) and True (-1).
inline ComPtr<IDomain> coded_bool() {
  ComPtr<ICodedValueDomain> coded;
  EXPECT_HR_OK(gdb::create_geodatabase_object(CLSID_CodedValueDomain, ICodedValueDomain::iid, coded.put_void()));
  coded->AddCode(*Variant(LONG(0)).get(), Bstr("False"));
  coded->AddCode(*Variant(LONG(-1)).get(), Bstr("True"));
  auto domain = ComPtr<ICodedValueDomain>(coded).as<IDomain>();
  domain->put_Name(Bstr("Code_CKB_Bool"));
  return domain;
}

// `domain` is coded_bool(); it reaches the workspace with a field of a new
// table CKB_DATABASE (handed out in `table`), is changed through the
// workspace, and a range domain is added, listed and deleted beside it.
inline void workspace_domains_change_through_it(IWorkspace* ws, IDomain* domain, ComPtr<ITable>* table) {
  ComPtr<ITable>& t = *table;
  auto fields_of_table = make_fields(std::vector<FieldSpec>{{"CHUNKED", halvexFieldTypeInteger, 0, true, {}, domain}});
  ASSERT_HR_OK(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateTable(
      Bstr("CKB_DATABASE"), fields_of_table.get(), nullptr, nullptr, Bstr(""), t.put()));
  ASSERT_TRUE(t);
  auto domains = ComPtr<IWorkspace>(ws).as<IWorkspaceDomains>();
  ASSERT_TRUE(domains);
  ComPtr<IDomain> stored;
  ASSERT_HR_OK(domains->get_DomainByName(Bstr("code_ckb_bool"), stored.put()));
  ASSERT_TRUE(stored);
  ComPtr<IFields> fields;
  t->get_Fields(fields.put());
  ComPtr<IField> chunked;
  fields->get_Field(1, chunked.put());
  ComPtr<IDomain> of_field;
  chunked->get_Domain(of_field.put());
  ASSERT_TRUE(of_field);
  Bstr name;
  of_field->get_Name(name.put());
  EXPECT_EQ(name.utf8(), "Code_CKB_Bool");

  // A code added to the workspace's domain is stored, in its own type.
  ASSERT_HR_OK(stored.as<ICodedValueDomain>()->AddCode(*Variant(LONG(2)).get(), Bstr("Maybe")));
  ASSERT_HR_OK(stored->put_Description(Bstr("yes or no; --'")));
  ComPtr<IDomain> reread;
  domains->get_DomainByName(Bstr("Code_CKB_Bool"), reread.put());
  LONG codes = 0;
  reread.as<ICodedValueDomain>()->get_CodeCount(&codes);
  EXPECT_EQ(codes, 3);
  Variant value;
  reread.as<ICodedValueDomain>()->get_Value(1, value.put());
  ASSERT_EQ(value.vt(), VT_I4);
  EXPECT_EQ(value->lVal, -1);
  Bstr description;
  reread->get_Description(description.put());
  EXPECT_EQ(description.utf8(), "yes or no; --'");
  ASSERT_HR_OK(reread.as<ICodedValueDomain>()->DeleteCode(*Variant(LONG(0)).get()));
  ComPtr<IDomain> after_delete;
  domains->get_DomainByName(Bstr("Code_CKB_Bool"), after_delete.put());
  Bstr first;
  after_delete.as<ICodedValueDomain>()->get_Name(0, first.put());
  EXPECT_EQ(first.utf8(), "True");
  EXPECT_HR(ORV_E_NOT_SUPPORTED, reread->put_Name(Bstr("Other")));

  // Range domains with doubles, listing, deleting.
  ComPtr<IRangeDomain> range;
  gdb::create_geodatabase_object(CLSID_RangeDomain, IRangeDomain::iid, range.put_void());
  range->put_MinValue(*Variant(0.25).get());
  range->put_MaxValue(*Variant(100.0).get());
  range.as<IDomain>()->put_Name(Bstr("Width"));
  range.as<IDomain>()->put_FieldType(halvexFieldTypeDouble);
  LONG id = 0;
  ASSERT_HR_OK(domains->AddDomain(range.as<IDomain>().get(), &id));
  EXPECT_GT(id, 0);
  EXPECT_HR(ORV_E_DOMAIN_EXISTS, domains->AddDomain(range.as<IDomain>().get(), &id));
  ComPtr<IDomain> width;
  domains->get_DomainByName(Bstr("WIDTH"), width.put());
  ASSERT_TRUE(width);
  Variant lo;
  width.as<IRangeDomain>()->get_MinValue(lo.put());
  ASSERT_EQ(lo.vt(), VT_R8);
  EXPECT_EQ(lo->dblVal, 0.25);
  EXPECT_HR(ORV_E_DOMAIN_IN_USE, domains->DeleteDomain(Bstr("Code_CKB_Bool")));
  ASSERT_HR_OK(domains->DeleteDomain(Bstr("WIDTH")));
  EXPECT_HR(ORV_E_DOMAIN_NOT_FOUND, domains->DeleteDomain(Bstr("WIDTH")));
  ComPtr<IEnumDomain> all;
  domains->get_Domains(all.put());
  int n = 0;
  ComPtr<IDomain> d;
  while (all->Next(d.put()) == S_OK) ++n;
  EXPECT_EQ(n, 1);
  ComPtr<IDomain> none;
  ASSERT_HR_OK(domains->get_DomainByName(Bstr("Missing"), none.put()));
  EXPECT_FALSE(none);
}

// Subtypes of a new table ROADS (KIND small integer, WIDTH double) of
// `ws`: a subtype field, codes and names, a default (seen by another open
// of the table), a domain per subtype and field, and deletion; `table` is
// the table, handed out with its subtypes as they are left.
inline void subtypes_have_codes_names_and_domains(IWorkspace* ws, ComPtr<ITable>* table) {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  auto specs =
      make_fields(std::vector<FieldSpec>{{"KIND", halvexFieldTypeSmallInteger}, {"WIDTH", halvexFieldTypeDouble}});
  ComPtr<ITable>& t = *table;
  ASSERT_HR_OK(fws->CreateTable(Bstr("ROADS"), specs.get(), nullptr, nullptr, Bstr(""), t.put()));
  auto sub = t.as<ISubtypes>();
  ASSERT_TRUE(sub);
  EXPECT_HR(ORV_E_SUBTYPE, sub->AddSubtype(1, Bstr("Highway")));
  EXPECT_HR(ORV_E_SUBTYPE, sub->put_SubtypeFieldName(Bstr("WIDTH")));
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, sub->put_SubtypeFieldName(Bstr("NONE")));
  ASSERT_HR_OK(sub->put_SubtypeFieldName(Bstr("kind")));
  ASSERT_HR_OK(sub->AddSubtype(2, Bstr("Street")));
  ASSERT_HR_OK(sub->AddSubtype(1, Bstr("Highway")));
  EXPECT_HR(ORV_E_SUBTYPE, sub->AddSubtype(1, Bstr("Again")));
  EXPECT_HR(ORV_E_SUBTYPE, sub->AddSubtype(3, Bstr("")));
  ASSERT_HR_OK(sub->put_DefaultSubtypeCode(2));

  // Another open of the table sees the same.
  ComPtr<ITable> reopened;
  ASSERT_HR_OK(fws->OpenTable(Bstr("ROADS"), reopened.put()));
  auto again = reopened.as<ISubtypes>();
  ASSERT_TRUE(again);
  VARIANT_BOOL has = VARIANT_FALSE;
  again->get_HasSubtype(&has);
  EXPECT_EQ(has, VARIANT_TRUE);
  LONG index = -2, code = 0;
  again->get_SubtypeFieldIndex(&index);
  EXPECT_EQ(index, 1);
  again->get_DefaultSubtypeCode(&code);
  EXPECT_EQ(code, 2);
  ComPtr<IEnumSubtype> e;
  again->get_Subtypes(e.put());
  std::vector<std::string> seen;
  Bstr name;
  while (e->Next(name.put(), &code) == S_OK) seen.push_back(std::to_string(code) + "=" + name.utf8());
  EXPECT_EQ(seen, (std::vector<std::string>{"1=Highway", "2=Street"}));
  EXPECT_FALSE(name.is_null());
  EXPECT_TRUE(name.empty());  // the end of the list: an empty name

  ComPtr<IRangeDomain> range;
  gdb::create_geodatabase_object(CLSID_RangeDomain, IRangeDomain::iid, range.put_void());
  range.as<IDomain>()->put_Name(Bstr("HighwayWidth"));
  range->put_MinValue(*Variant(5.0).get());
  range->put_MaxValue(*Variant(50.0).get());
  ASSERT_HR_OK(sub->putref_Domain(1, Bstr("WIDTH"), range.as<IDomain>().get()));
  EXPECT_HR(ORV_E_SUBTYPE, sub->putref_Domain(7, Bstr("WIDTH"), range.as<IDomain>().get()));
  ComPtr<IDomain> d1, d2;
  sub->get_Domain(1, Bstr("WIDTH"), d1.put());
  sub->get_Domain(2, Bstr("WIDTH"), d2.put());
  ASSERT_TRUE(d1);
  EXPECT_FALSE(d2);
  // The subtype field cannot be deleted; the domain, used, stays.
  ComPtr<IFields> fields;
  t->get_Fields(fields.put());
  ComPtr<IField> kind;
  fields->get_Field(1, kind.put());
  EXPECT_HR(ORV_E_FIELD_REQUIRED, t.as<IClass>()->DeleteField(kind.get()));
  EXPECT_HR(ORV_E_DOMAIN_IN_USE, ComPtr<IWorkspace>(ws).as<IWorkspaceDomains>()->DeleteDomain(Bstr("HighwayWidth")));
  Bstr text;
  EXPECT_HR(S_FALSE, sub->get_SubtypeName(7, text.put()));
  ASSERT_HR_OK(sub->DeleteSubtype(1));
  EXPECT_HR(ORV_E_SUBTYPE, sub->DeleteSubtype(1));
  sub->get_Domain(1, Bstr("WIDTH"), d1.put());
  EXPECT_FALSE(d1);
}

// The smallest x of a shape's envelope.
inline double xmin_of(IGeometry* shape) {
  ComPtr<IEnvelope> env;
  EXPECT_HR_OK(shape->get_Envelope(env.put()));
  double xmin = 0;
  if (env) env->get_XMin(&xmin);
  return xmin;
}

// `filter` finds one feature of `fc`, a polygon of WGS 84 whose smallest x
// is 2; in Web Mercator that feature's shape is handed out, and storing it
// keeps the stored shape in the class's system (the feature read again is
// handed out in `again`).
inline void shapes_come_in_the_output_system(IFeatureClass* fc, ISpatialFilter* filter, ComPtr<IFeature>* again) {
  ComPtr<ISpatialReference> merc;
  orvane::geometry::create_spatial_reference(3857, merc.put());
  ASSERT_HR_OK(filter->putref_OutputSpatialReference(Bstr("SHAPE"), merc.get()));
  ComPtr<IFeatureCursor> c;
  ASSERT_HR_OK(fc->Search(filter, VARIANT_FALSE, c.put()));
  ComPtr<IFeature> feature;
  ASSERT_HR(S_OK, c->NextFeature(feature.put()));
  ComPtr<IGeometry> shape;
  ASSERT_HR_OK(feature->get_Shape(shape.put()));
  EXPECT_NEAR(222638.98, xmin_of(shape.get()), 0.1);  // 2° east
  // Storing the row leaves the stored shape in the class's system.
  ASSERT_HR_OK(feature->Store());
  LONG oid = -1;
  feature->get_OID(&oid);
  ASSERT_HR_OK(fc->GetFeature(oid, again->put()));
  (*again)->get_Shape(shape.put());
  EXPECT_DOUBLE_EQ(2, xmin_of(shape.get()));
}

}  // namespace gdbtest
