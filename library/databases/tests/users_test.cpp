// The library's users: creation and its refusals, lookups before and after
// a store, the complete cache, the setters' change marks, and the upgrade.
#include <drav/testing/error_info.h>

#include "databases_fixture.h"

namespace drav::databases::testing {
namespace {

// Tests here are parameterized by backend, so an expectation has to hold for both. The records
// come from one manager, users(), whose uncommitted state the tests read through core().
class UsersTest : public OnBothBackends<DatabasesFixture> {
 protected:
  // Passes a null description and the fixed names "Last" and "First", which the row checks below
  // rely on. EXPECT is used because the fatal ASSERT macros cannot stand in a function that
  // returns a value.
  ComPtr<ICKBUser> create(const char16_t* name, const char16_t* account) {
    ComPtr<ICKBUser> user;
    EXPECT_HR_OK(users()->CreateUser(Bstr(name), nullptr, Bstr(account), Bstr(u"Last"), Bstr(u"First"), user.put()));
    return user;
  }
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(UsersTest);

TEST_P(UsersTest, RefusedArgumentsLeaveNothingPending) {
  struct Case {
    const char16_t *name, *last, *first;
    const char16_t* text;
  } cases[] = {{nullptr, u"L", u"F", u"Input Name string is NULL"},
               {u"n", nullptr, u"F", u"Input Last Name string is NULL"},
               {u"n", u"L", nullptr, u"Input First Name string is NULL"}};
  // Description and account are null in these cases too, yet the expected text names the one
  // argument under test, so a null there is not what is refused. The temporary Bstr objects live
  // until the call's full expression ends, which keeps the raw pointers from get() valid during
  // the call.
  for (const Case& c : cases) {
    ComPtr<ICKBUser> user;
    EXPECT_ERROR_INFO(E_POINTER,
                      users()->CreateUser(c.name ? Bstr(c.name).get() : nullptr, nullptr, nullptr,
                                          c.last ? Bstr(c.last).get() : nullptr,
                                          c.first ? Bstr(c.first).get() : nullptr, user.put()),
                      c.text);
    EXPECT_FALSE(user);
  }
  // An empty name is no name either.
  ComPtr<ICKBUser> nameless;
  // Null and empty names share one text but differ in code: E_POINTER for null, E_INVALIDARG for
  // empty.
  EXPECT_ERROR_INFO(E_INVALIDARG,
                    users()->CreateUser(Bstr(u""), nullptr, Bstr(u""), Bstr(u""), Bstr(u""), nameless.put()),
                    u"Input Name string is NULL");
  EXPECT_FALSE(nameless);
  // A refusal has to come before the new record is registered. Otherwise a later Store would write
  // a user the caller was told did not exist.
  EXPECT_FALSE(users()->core().pending());
  EXPECT_TRUE(users()->core().inspect().cache.empty());
  ComPtr<ICKBUser> user;
  EXPECT_ERROR_INFO(E_POINTER, users()->CreateUser(Bstr(u"n"), nullptr, nullptr, Bstr(u""), Bstr(u""), nullptr),
                    u"Output ICKBUser is NULL");
  // A null description and a null account are accepted, empty names too.
  EXPECT_HR_OK(users()->CreateUser(Bstr(u"n"), nullptr, nullptr, Bstr(u""), Bstr(u""), user.put()));
  Bstr account;
  EXPECT_HR_OK(user->get_UserName(account.put()));
  // The missing account reads back as a null string, not an empty one, so callers can tell the two
  // apart.
  EXPECT_TRUE(account.is_null());
}

TEST_P(UsersTest, NewUsersAreFoundBeforeStoreAndDeletedOnesNeverWritten) {
  ComPtr<ICKBUser> kept = create(u"Ann", u"DOM\\ann");
  ComPtr<ICKBUser> dropped = create(u"Bob", u"DOM\\bob");
  ComPtr<IUID> id;
  ASSERT_HR_OK(kept->get_ID(id.put()));
  ComPtr<ICKBUser> found;
  // Nothing is stored yet, so the lookup has to be answered from memory. The pointer comparison
  // shows it is the same object and not a second one with the same ID.
  ASSERT_HR(S_OK, users()->GetUser(id.get(), found.put()));
  EXPECT_EQ(found.get(), kept.get());
  ComPtr<ICKBUserCollection> all;
  ASSERT_HR_OK(users()->GetAll(all.put()));
  LONG count = 0;
  all->get_Count(&count);
  // The listing includes both records although neither has a row yet.
  EXPECT_EQ(count, 2);
  // This user was created but not stored, so deleting it has to cancel the pending insert. Its
  // pointer stays valid afterwards, which is how the ID can still be read.
  ASSERT_HR_OK(users()->DeleteUser(dropped.get()));
  ComPtr<IUID> dropped_id;
  dropped->get_ID(dropped_id.put());
  // A miss is S_FALSE, which is a success code. SUCCEEDED would not tell it from a hit, so callers
  // must compare with S_OK or test the pointer.
  EXPECT_HR(S_FALSE, users()->GetUser(dropped_id.get(), found.put()));
  EXPECT_FALSE(found);
  ASSERT_HR_OK(users()->Store());
  // Ann's row alone is expected: Bob was created and deleted between two stores and leaves no
  // trace in the table.
  EXPECT_EQ(sql_rows("CKB_USER", "NAME, USERNAME, LASTNAME, FIRSTNAME"),
            (std::vector<std::vector<std::string>>{{"Ann", "DOM\\ann", "Last", "First"}}));
  EXPECT_ERROR_INFO(E_POINTER, users()->DeleteUser(nullptr), u"Input ICDBObject is NULL");
}

TEST_P(UsersTest, SettersMarkChangesAndRefuseNulls) {
  ComPtr<ICKBUser> user = create(u"Ann", u"DOM\\ann");
  // Storing first separates the setter's change mark from whatever the creation left pending.
  ASSERT_HR_OK(users()->Store());
  ASSERT_HR_OK(user->put_UserName(Bstr(u"DOM\\ann")));  // the same value still counts as a change
  EXPECT_EQ(users()->core().inspect().changed.size(), 1u);
  ASSERT_HR_OK(user->put_LastName(Bstr(u"Smith")));
  ASSERT_HR_OK(users()->Store());
  // The row held "Last" from create(), so "Smith" shows that the second store updated it.
  EXPECT_EQ(column("CKB_USER", "LASTNAME"), std::vector<std::string>{"Smith"});
  EXPECT_ERROR_INFO(E_POINTER, user->put_FirstName(nullptr), u"Input BSTR is NULL");
  EXPECT_ERROR_INFO(E_POINTER, user->get_FirstName(nullptr), u"Output BSTR is NULL");
}

// A user's name or login that is no text a terminal shows as typed is
// refused with what is wrong where: at creation, before anything is
// pending, and when the login is changed, which leaves it as it was.
TEST_P(UsersTest, NamesAndLoginsHoldingControlCharactersAreRefused) {
  // Ann is stored beforehand so that the loop can try the same bad logins on an existing user and
  // compare her row at the end.
  ComPtr<ICKBUser> ann = create(u"Ann", u"DOM\\ann");
  ASSERT_HR_OK(users()->Store());
  // Positions start at 1 and count code points, not UTF-16 units. In the fourth case the map
  // symbol takes two units but counts as one, the backslash is 2 and the tab is 3. The iid is the
  // interface the error is reported under: ICDBNamedObject for the name, ICKBUser for the login.
  const struct {
    std::u16string name, login;
    std::u16string_view refusal;
    GUID iid;
  } cases[] = {
      {u"Ann\nBob", u"DOM\\annbob",
       u"Input name holds a control character (U+000A) at position 4. Please remove it and try again.",
       ICDBNamedObject::iid},
      {u"\u001b[2J", u"DOM\\x",
       u"Input name holds a control character (U+001B) at position 1. Please remove it and try again.",
       ICDBNamedObject::iid},
      {u"Eve", u"DOM\\eve\u0001",
       u"Input user name holds a control character (U+0001) at position 8. Please remove it and try again.",
       ICKBUser::iid},
      {u"Eve", u"\U0001F5FA\\\tx",
       u"Input user name holds a control character (U+0009) at position 3. Please remove it and try again.",
       ICKBUser::iid},
      {u"Eve", u"DOM\\\xD800",
       u"Input user name holds half of a UTF-16 surrogate pair (U+D800) at position 5. Please remove it and try "
       u"again.",
       ICKBUser::iid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Bstr(c.refusal).utf8());
    ComPtr<ICKBUser> refused;
    EXPECT_ERROR_INFO(E_INVALIDARG,
                      users()->CreateUser(Bstr(c.name), nullptr, Bstr(c.login), Bstr(u""), Bstr(u""), refused.put()),
                      c.refusal, VIPROGID_CKBUser, c.iid);
    EXPECT_FALSE(refused);
    // The iid doubles as the selector for login cases. The setter must refuse them with the same
    // text and source as the creation does.
    if (c.iid == ICKBUser::iid)
      EXPECT_ERROR_INFO(E_INVALIDARG, ann->put_UserName(Bstr(c.login)), c.refusal, VIPROGID_CKBUser, ICKBUser::iid);
  }
  // Neither the refused creations nor the refused setters may leave a change mark. The store that
  // follows then has nothing to write, and Ann's login is still the first one.
  EXPECT_FALSE(users()->core().pending());
  ASSERT_HR_OK(users()->Store());
  EXPECT_EQ(sql_rows("CKB_USER", "NAME, USERNAME"), (std::vector<std::vector<std::string>>{{"Ann", "DOM\\ann"}}));
}

// Once GetAll has run, the manager treats its cache as complete and answers an unknown ID with
// S_FALSE, even if another connection has stored that row since.
TEST_P(UsersTest, AfterTheFirstListingRowsOfOthersAreNotSeen) {
  create(u"Ann", u"DOM\\ann");
  ASSERT_HR_OK(users()->Store());
  ComPtr<ICKBUserCollection> all;
  ASSERT_HR_OK(users()->GetAll(all.put()));
  ComPtr<TestEnvironment> other = second_connection();
  ComPtr<CCKBUserManager> theirs = make_object<CCKBUserManager>();
  ASSERT_HR_OK(theirs->Initialize(other.get()));
  ComPtr<ICKBUser> late;
  ASSERT_HR_OK(theirs->CreateUser(Bstr(u"Late"), nullptr, nullptr, Bstr(u""), Bstr(u""), late.put()));
  ASSERT_HR_OK(theirs->Store());
  ComPtr<IUID> id;
  late->get_ID(id.put());
  ComPtr<ICKBUser> found;
  // The row exists by now, so this miss comes from the complete cache and not from the table.
  EXPECT_HR(S_FALSE, users()->GetUser(id.get(), found.put()));
  // A new manager on the same environment has listed nothing yet and finds the row. The difference
  // therefore lies in the manager's cache, not in the connection.
  ComPtr<CCKBUserManager> fresh = make_object<CCKBUserManager>();
  ASSERT_HR_OK(fresh->Initialize(environment()));
  EXPECT_HR(S_OK, fresh->GetUser(id.get(), found.put()));
  // The manager is released before the environment it was initialized with shuts down.
  theirs = nullptr;
  other->Shutdown();
}

TEST_P(UsersTest, UpgradeAddsAuditColumnsOnlyWithoutARecord) {
  // A table made before the audit columns existed.
  drop_table(workspace(), u"CKB_USER");
  // CREATOR is already there while the other audit columns are missing, so the upgrade has to cope
  // with a table that holds part of what it adds.
  create_table(workspace(), u"CKB_USER",
               {{u"CREATOR", halvexFieldTypeString},
                {u"USERNAME", halvexFieldTypeString},
                {u"LASTNAME", halvexFieldTypeString},
                {u"FIRSTNAME", halvexFieldTypeString}},
               false);
  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR_OK(environment()->get_ToolVersionManager(registry.put()));
  // The outputs start at values other than the expected ones, so a call that succeeds without
  // writing its output fails the test.
  cdbVOCompare answer = cdbVOCEqual;
  ASSERT_HR_OK(users()->Compare(workspace(), registry.get(), VARIANT_TRUE, nullptr, &answer));
  EXPECT_EQ(answer, cdbVOCOlder);
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(users()->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  // The query is the check itself: selecting a column that the upgrade did not add would fail.
  EXPECT_NO_FATAL_FAILURE(sql_rows("CKB_USER", "CREATOR, CREATION_DATE, EDITOR, LAST_MOD"));
  // With the same registry the answer turns from older to equal, so the upgrade must have recorded
  // its version as well as changed the table.
  ASSERT_HR_OK(users()->Compare(workspace(), registry.get(), VARIANT_TRUE, nullptr, &answer));
  EXPECT_EQ(answer, cdbVOCEqual);
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, users()->Upgrade(workspace(), nullptr, VARIANT_TRUE, nullptr, &error),
                    u"Input tool version manager is Null");
  EXPECT_ERROR_INFO(E_POINTER, users()->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null");
}

}  // namespace
}  // namespace drav::databases::testing
