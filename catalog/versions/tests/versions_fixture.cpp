// The versions test fixture: tables, catalogs, classes.
#include "versions_fixture.h"

#include <algorithm>

#include <drav/cdb/testing/schema_import.h>

namespace drav::catalog::testing {

using orvane::com::make_object;

void Catalog::shutdown() {
  for (IComponent* m : {static_cast<IComponent*>(versions.get()), static_cast<IComponent*>(types.get()),
                        static_cast<IComponent*>(rules.get())})
    if (m) m->Shutdown();
  if (catalog) {
    catalog->class_versions = nullptr;
    catalog->entry_types = nullptr;
    catalog->masking_rules = nullptr;
    catalog->managers.clear();
  }
  versions = nullptr;
  types = nullptr;
  rules = nullptr;
  classes = nullptr;
  catalog = nullptr;
}

void VersionsFixture::SetUp() {
  LibraryFixture::SetUp();
  // A fatal assertion returns only from the function it is in, so a failed or skipped base SetUp
  // has to be looked for here.
  if (IsSkipped() || HasFatalFailure()) return;
  make_tables();
  if (HasFatalFailure()) return;
  c_ = make_catalog(environment());
}

// An override replaces both steps, so it has to register the tools itself or call this one.
void VersionsFixture::make_tables() {
  drav::cdb::testing::import_tables(workspace(), DRAV_BASE_SCHEMA,
                                    {u"PCAT_CLASSVERSION", u"PCAT_ENTRYTYPE", u"MT_MASKINGRULE"});
  for (const CLSID* tool : {&CLSID_PCatClassVersionManager, &CLSID_PCatEntryTypeManager, &CLSID_MTMaskingRuleManager})
    register_tool(*tool);
}

void VersionsFixture::TearDown() {
  // The catalogs go before their environments: c_ uses the base fixture's, which ends last, and
  // the others use those held in other_envs_.
  c_.shutdown();
  for (Catalog& other : others_) other.shutdown();
  others_.clear();
  other_envs_.clear();
  LibraryFixture::TearDown();
}

Catalog VersionsFixture::make_catalog(drav::cdb::testing::TestEnvironment* env) {
  Catalog c;
  c.catalog = make_object<TestCatalog>();
  c.classes = make_object<TestClassManager>();
  c.catalog->managers[pcatELClass] = c.classes.get();
  env->add_component(u"PCatEnvironment", c.catalog.get());
  EXPECT_HR_OK(make_class_version_manager(c.versions.put()));
  EXPECT_HR_OK(make_entry_type_manager(c.types.put()));
  EXPECT_HR_OK(make_masking_rule_manager(c.rules.put()));
  EXPECT_HR_OK(c.versions->Initialize(env));
  EXPECT_HR_OK(c.types->Initialize(env));
  EXPECT_HR_OK(c.rules->Initialize(env));
  c.catalog->class_versions = c.versions.get();
  c.catalog->entry_types = c.types.get();
  c.catalog->masking_rules = c.rules.get();
  return c;
}

ComPtr<IPCatClass> VersionsFixture::add_class(const char16_t* name, Catalog* in) {
  Catalog& c = in ? *in : c_;
  ComPtr<IUID> id;
  EXPECT_HR_OK(drav::cdb::new_uid(id));
  EXPECT_HR_OK(id->Generate());
  std::u16string key;
  // GetClassById builds its key with uid_key too; a key made another way would not be found.
  EXPECT_HR_OK(drav::cdb::uid_key(id.get(), key));
  ComPtr<IPCatClass> made(make_object<TestClass>(id, name).get());
  c.classes->classes[key] = made;
  return made;
}

Catalog& VersionsFixture::other_catalog(ComPtr<drav::cdb::testing::TestEnvironment> env) {
  if (!env) env = second_connection();
  // make_catalog gets a bare pointer, so the reference kept here holds the environment until
  // TearDown.
  other_envs_.push_back(env);
  others_.push_back(make_catalog(env.get()));
  // Copies the map, not the classes: both catalogs share the class objects, but a class added to
  // or erased from one map later does not change the other.
  others_.back().classes->classes = c_.classes->classes;
  return others_.back();
}

ComPtr<IPCatClassVersion> VersionsFixture::new_version(IPCatClass* of_class, tagCDBVersionData number, Catalog* in) {
  Catalog& c = in ? *in : c_;
  ComPtr<IPCatClassVersion> made;
  EXPECT_HR_OK(c.versions->CreateClassVersion(number, Bstr(u"12/29/2026"), Bstr(u"comment"), of_class, made.put()));
  return made;
}

std::string VersionsFixture::gfid_of(ICDBObject* object) {
  return object ? orvane::com::to_utf8(drav::cdb::testing::key_of(object)) : std::string();
}

std::string VersionsFixture::name_of(ICDBNamedObject* object) {
  Bstr name;
  if (object) object->get_Name(name.put());
  return name.utf8();
}

ComPtr<IUID> VersionsFixture::uid_of(const std::string& gfid) {
  ComPtr<IUID> id;
  EXPECT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(gfid), id));
  return id;
}

// Sorted as text because rows come in no promised order, so "10" stands before "9"; duplicates
// stay.
std::vector<std::string> VersionsFixture::column(const char* table, const char* name) const {
  std::vector<std::string> out;
  for (auto& row : sql_rows(table, name)) out.push_back(row[0]);
  std::sort(out.begin(), out.end());
  return out;
}

// Positions count from 1 in whole characters, not UTF-16 units: U+1F5FA takes two units but one
// position, so the U+0085 after "nel" is at 5. With two control characters in a name, the refusal
// names the first.
const std::vector<UnfitName>& unfit_names() {
  static const std::vector<UnfitName> names = {
      {u"Sheet\n12", u"Input name holds a control character (U+000A) at position 6. Please remove it and try again."},
      {u"\u001b]0;x\u0007",
       u"Input name holds a control character (U+001B) at position 1. Please remove it and try again."},
      {u"tab\t", u"Input name holds a control character (U+0009) at position 4. Please remove it and try again."},
      {u"del\u007f", u"Input name holds a control character (U+007F) at position 4. Please remove it and try again."},
      {u"\U0001F5FAnel\u0085",
       u"Input name holds a control character (U+0085) at position 5. Please remove it and try again."},
      {u"half\xD800",
       u"Input name holds half of a UTF-16 surrogate pair (U+D800) at position 5. Please remove it and try again."},
      {u"\xDC00x",
       u"Input name holds half of a UTF-16 surrogate pair (U+DC00) at position 1. Please remove it and try again."},
  };
  return names;
}

}  // namespace drav::catalog::testing
