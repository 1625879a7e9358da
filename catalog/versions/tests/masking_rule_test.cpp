// Masking rules and their manager on both backends: the values kept and
// written, what a row with nulls leaves, the listing of a class version,
// deletion and Cancel.
#include <gtest/gtest.h>

#include <algorithm>

#include <orvane/com/testing.h>

#include "versions_fixture.h"

namespace drav::catalog::testing {
namespace {

// Takes masking rules through creation, storing, refresh, deletion and Cancel, and looks at the
// outcome in the live object, in the raw MT_MASKINGRULE row and in a second catalog that reads the
// same tables. The tests work through c_, the fixture's own catalog, and turn to other_catalog()
// when a value has to come from the table and not from an object already held. A rule's row names
// its class version by GFID, so the versions are stored before the rules wherever another catalog
// has to resolve them.
class MaskingRuleTest : public drav::cdb::testing::OnBothBackends<VersionsFixture> {
 protected:
  // The units come as a LONG and are cast here, so that a test can pass a number the enumeration
  // does not have. A failed creation is reported but does not stop the test, and the pointer
  // returned may then be null.
  ComPtr<IMTMaskingRule> create(const char16_t* name, IPCatClassVersion* version, BSTR mask_type = nullptr,
                                double margin = 2.5, LONG units = 9, VARIANT_BOOL placed = VARIANT_TRUE) {
    ComPtr<IMTMaskingRule> made;
    EXPECT_HR_OK(c_.rules->CreateMaskingRule(Bstr(name), Bstr(u"about it"), Bstr(u"Roads"), Bstr(u"Roads_Mask"), margin,
                                             static_cast<halvexUnits>(units), mask_type, placed, Bstr(u"NAME,CLASS"),
                                             version, made.put()));
    return made;
  }
  // Takes the getter as a member pointer, so one helper reads any text property of a rule. A null
  // BSTR becomes "<null>", which keeps it apart from an empty text; the first test depends on that
  // difference.
  static std::string text(IMTMaskingRule* rule, HRESULT (IMTMaskingRule::*get)(BSTR*)) {
    Bstr value;
    EXPECT_HR_OK((rule->*get)(value.put()));
    return value.is_null() ? "<null>" : value.utf8();
  }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(MaskingRuleTest);

// Values are kept as given, written as the columns hold them and read back
// by another catalog: a negative margin, units outside the enumeration, a
// flag of 1 (read back as true), null texts (written as "").
TEST_P(MaskingRuleTest, ValuesAreWrittenAndReadBack) {
  ComPtr<IPCatClassVersion> v = new_version(add_class(u"TOPO").get(), {1, 0, 0, 0});
  // The flag is 1 and not VARIANT_TRUE, which is -1, so a value kept as given can be told from one
  // made regular. The margin -0.75 has an exact binary form, so it can be compared with EXPECT_EQ
  // after the round trip.
  ComPtr<IMTMaskingRule> rule = create(u"Roads", v.get(), nullptr, -0.75, 123456, 1);
  VARIANT_BOOL placed = VARIANT_FALSE;
  ASSERT_HR_OK(rule->get_PlacedAnnoOnly(&placed));
  EXPECT_EQ(placed, 1) << "kept as given";
  EXPECT_EQ(text(rule.get(), &IMTMaskingRule::get_MaskType), "<null>");
  Bstr alias;
  ASSERT_HR_OK(rule->get_Alias(alias.put()));
  EXPECT_EQ(alias.utf8(), "Roads");
  // The other catalog looks the version up by the id in the rule's row, so the version needs a row
  // of its own.
  ASSERT_HR_OK(c_.versions->Store());
  ASSERT_HR_OK(c_.rules->Store());
  EXPECT_EQ(
      sql_rows("MT_MASKINGRULE",
               "NAME, INPUTLAYER, OUTPUTLAYER, MARGIN, MARGINUNITS, MASKTYPE, PLACEDANNOONLY, TRANSFERATTRIBUTES, "
               "CLASSVERSIONID")[0],
      (std::vector<std::string>{"Roads", "Roads", "Roads_Mask", "-0.75", "123456", "", "1", "NAME,CLASS",
                                gfid_of(v.get())}));

  Catalog& them = other_catalog();
  ComPtr<IMTMaskingRule> read;
  ASSERT_HR(S_OK, them.rules->GetMaskingRule(uid_of(gfid_of(rule.get())).get(), read.put()));
  double margin = 0;
  halvexUnits units{};
  ASSERT_HR_OK(read->get_Margin(&margin));
  ASSERT_HR_OK(read->get_MarginUnits(&units));
  // The variable still holds 1 from the first check, so finding VARIANT_TRUE below shows that the
  // getter wrote it.
  ASSERT_HR_OK(read->get_PlacedAnnoOnly(&placed));
  EXPECT_EQ(margin, -0.75);
  EXPECT_EQ(static_cast<LONG>(units), 123456);
  EXPECT_EQ(placed, VARIANT_TRUE);
  EXPECT_EQ(text(read.get(), &IMTMaskingRule::get_InputLayer), "Roads");
  EXPECT_EQ(text(read.get(), &IMTMaskingRule::get_TransferAttributes), "NAME,CLASS");
  ComPtr<IPCatClassVersion> version;
  ASSERT_HR(S_OK, read->get_PCatClassVersion(version.put()));
  // Compared by GFID, since this version object comes from the other catalog and v from c_.
  EXPECT_EQ(gfid_of(version.get()), gfid_of(v.get()));
}

// A row re-read after another writer's store: null columns leave the
// values as they were, a new CLASSVERSIONID drops the resolved version.
TEST_P(MaskingRuleTest, ARowReadAgainKeepsWhatItsNullsDoNotSay) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> v1 = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> v2 = new_version(topo.get(), {2, 0, 0, 0});
  ComPtr<IMTMaskingRule> rule = create(u"Roads", v1.get(), Bstr(u"Halo"));
  ASSERT_HR_OK(c_.versions->Store());
  ASSERT_HR_OK(c_.rules->Store());
  ComPtr<IPCatClassVersion> resolved;
  // Resolving the version before the refresh gives the rule something to drop; without this call
  // the last check would pass even if an old resolution were kept.
  ASSERT_HR_OK(rule->get_PCatClassVersion(resolved.put()));

  Catalog& them = other_catalog();
  advance(10);
  ComPtr<IMTMaskingRule> theirs;
  ASSERT_HR(S_OK, them.rules->GetMaskingRule(uid_of(gfid_of(rule.get())).get(), theirs.put()));
  ComPtr<IPCatClassVersion> their_v2;
  // The new version is fetched from their own manager, so that their rule is not handed an object
  // belonging to c_.
  ASSERT_HR(S_OK, them.versions->GetClassVersion(uid_of(gfid_of(v2.get())).get(), their_v2.put()));
  ASSERT_HR_OK(theirs->put_PCatClassVersion(their_v2.get()));
  ASSERT_HR_OK(theirs->put_Margin(7.0));
  ASSERT_HR_OK(them.rules->Store());
  // A null mask type is written as "", so a real NULL can only be put there by SQL. It runs after
  // their store, which leaves one row with a new margin and version id beside two null columns.
  // There is no WHERE because the table holds one rule.
  sql_exec("UPDATE MT_MASKINGRULE SET MASKTYPE = NULL, MARGINUNITS = NULL");

  advance(10);
  ASSERT_HR_OK(c_.rules->Refresh(VARIANT_FALSE));
  double margin = 0;
  halvexUnits units{};
  ASSERT_HR_OK(rule->get_Margin(&margin));
  ASSERT_HR_OK(rule->get_MarginUnits(&units));
  EXPECT_EQ(margin, 7.0);
  EXPECT_EQ(static_cast<LONG>(units), 9) << "a null column leaves the value";
  EXPECT_EQ(text(rule.get(), &IMTMaskingRule::get_MaskType), "Halo");
  ComPtr<IPCatClassVersion> now;
  ASSERT_HR_OK(rule->get_PCatClassVersion(now.put()));
  // The pointers are equal, not just the GFIDs: c_ hands out the version object it already holds
  // for that id.
  EXPECT_EQ(now.get(), v2.get()) << "the other version, resolved anew";
}

// The rules of one class version; a rule whose version does not resolve
// belongs to none and fails no listing.
TEST_P(MaskingRuleTest, RulesOfAClassVersion) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> v1 = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> v2 = new_version(topo.get(), {2, 0, 0, 0});
  ComPtr<IPCatClassVersion> gone = new_version(topo.get(), {3, 0, 0, 0});
  create(u"A", v1.get());
  create(u"A", v1.get());  // names need not be unique
  create(u"B", v2.get());
  create(u"Loose", nullptr);
  create(u"Orphan", gone.get());
  // Deleted after Orphan was bound to it, so that rule's row names a version the other catalog
  // cannot find.
  ASSERT_HR_OK(c_.versions->DeleteClassVersion(gone.get()));
  ASSERT_HR_OK(c_.versions->Store());
  ASSERT_HR_OK(c_.rules->Store());

  Catalog& them = other_catalog();
  ComPtr<IPCatClassVersion> their_v1;
  ASSERT_HR(S_OK, them.versions->GetClassVersion(uid_of(gfid_of(v1.get())).get(), their_v1.put()));
  ComPtr<IMTMaskingRuleCollection> related, all;
  ASSERT_HR(S_OK, them.rules->GetRelatedMaskingRules(their_v1.get(), related.put()));
  EXPECT_EQ(names_in(related.get()), (std::vector<std::string>{"A", "A"}));
  ASSERT_HR_OK(them.rules->GetAll(all.put()));
  std::vector<std::string> gfids = gfids_in(all.get());
  // Two named A, then B, Loose and Orphan: the full listing also holds the rules that belong to no
  // version.
  EXPECT_EQ(gfids.size(), 5u);
  EXPECT_TRUE(std::is_sorted(gfids.begin(), gfids.end()));
}

TEST_P(MaskingRuleTest, DeletionCancelAndRefusedCreation) {
  ComPtr<IPCatClassVersion> v = new_version(add_class(u"TOPO").get(), {1, 0, 0, 0});
  ComPtr<IMTMaskingRule> refused;
  // Several texts are null here, and the message shows that the name is the one complained of.
  EXPECT_ERROR_INFO(E_POINTER,
                    c_.rules->CreateMaskingRule(nullptr, nullptr, nullptr, nullptr, 0, static_cast<halvexUnits>(0),
                                                nullptr, VARIANT_FALSE, nullptr, v.get(), refused.put()),
                    u"Input Name string is NULL");
  ComPtr<IMTMaskingRule> kept = create(u"Kept", v.get());
  ComPtr<IMTMaskingRule> never = create(u"Never", v.get());
  ASSERT_HR_OK(c_.rules->DeleteMaskingRule(never.get()));
  ASSERT_HR_OK(c_.rules->Store());
  EXPECT_EQ(sql_rows("MT_MASKINGRULE", "NAME").size(), 1u) << "neither the refused nor the deleted new rule";

  // This edit is not stored before the deletion, so the Cancel below has both an edit and a
  // deletion to undo.
  ASSERT_HR_OK(kept->put_InputLayer(Bstr(u"Rivers")));
  ASSERT_HR_OK(c_.rules->DeleteMaskingRule(kept.get()));
  ComPtr<IMTMaskingRule> found;
  // A deleted rule is out of reach before Store. The answer is S_FALSE, which SUCCEEDED accepts,
  // so callers must look at the exact code or the pointer.
  EXPECT_HR(S_FALSE, c_.rules->GetMaskingRule(uid_of(gfid_of(kept.get())).get(), found.put()));
  ASSERT_HR_OK(c_.rules->Cancel());
  EXPECT_HR(S_OK, c_.rules->GetMaskingRule(uid_of(gfid_of(kept.get())).get(), found.put()));
  // Read through the pointer held since creation: Cancel puts the stored values back into the same
  // object.
  EXPECT_EQ(text(kept.get(), &IMTMaskingRule::get_InputLayer), "Roads") << "restored from its row";
  ASSERT_HR_OK(c_.rules->DeleteMaskingRule(kept.get()));
  ASSERT_HR_OK(c_.rules->Store());
  EXPECT_TRUE(sql_rows("MT_MASKINGRULE", "NAME").empty());

  // The rule object outlives its row, and its getters still check their output pointers.
  EXPECT_ERROR_INFO(E_POINTER, kept->get_InputLayer(nullptr), u"Output BSTR is NULL");
  EXPECT_ERROR_INFO(E_POINTER, kept->get_PCatClassVersion(nullptr), u"Output IPCatClassVersion * is NULL");
  // Both arguments are null, and the input is the one reported.
  EXPECT_ERROR_INFO(E_POINTER, c_.rules->GetRelatedMaskingRules(nullptr, nullptr), u"Input IPCatClassVersion is NULL",
                    VIPROGID_MTMaskingRuleManager, IMTMaskingRuleManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, c_.rules->GetMaskingRule(uid_of(gfid_of(kept.get())).get(), nullptr),
                    u"Output IMTMaskingRule is NULL");
}

// A rule's name that is no text a terminal shows as typed is refused with
// what is wrong where, before anything is registered.
TEST_P(MaskingRuleTest, NamesHoldingControlCharactersAreRefused) {
  ComPtr<IPCatClassVersion> v = new_version(add_class(u"TOPO").get(), {1, 0, 0, 0});
  for (const UnfitName& c : unfit_names()) {
    SCOPED_TRACE(Bstr(c.refusal).utf8());
    ComPtr<IMTMaskingRule> refused;
    // The expected error names the rule's class and its ICDBNamedObject interface, not the manager
    // that was called.
    EXPECT_ERROR_INFO(E_INVALIDARG,
                      c_.rules->CreateMaskingRule(Bstr(c.name), nullptr, Bstr(u"Roads"), Bstr(u"Roads_Mask"), 1,
                                                  static_cast<halvexUnits>(9), nullptr, VARIANT_FALSE, nullptr, v.get(),
                                                  refused.put()),
                      c.refusal, VIPROGID_MTMaskingRule, ICDBNamedObject::iid);
    EXPECT_FALSE(refused);
  }
  ComPtr<IMTMaskingRuleCollection> all;
  // Listed before any Store, so this looks at what the manager has registered and not at rows.
  ASSERT_HR_OK(c_.rules->GetAll(all.put()));
  EXPECT_TRUE(gfids_in(all.get()).empty()) << "a refused rule is not registered";
  // A plain space is accepted, and the refusals before it do not hinder a later creation. The
  // single row at the end shows that Store had nothing of theirs to write.
  create(u"Roads mask", v.get());
  ASSERT_HR_OK(c_.versions->Store());
  ASSERT_HR_OK(c_.rules->Store());
  EXPECT_EQ(sql_rows("MT_MASKINGRULE", "NAME"), (std::vector<std::vector<std::string>>{{"Roads mask"}}));
}

}  // namespace
}  // namespace drav::catalog::testing
