// The permissions on both backends: what a permission writes and reads,
// the exact and recursive look-ups, listings and deletions, the guards of
// creation (twins, levels, failed look-ups, the administrator), moving and
// deleting an entry's grants by whole levels, other writers' rows, a load
// that fails part way, and the schema compare and upgrade.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <orvane/com/factory.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include <drav/testing/local_workspace.h>

#include "permission_fixture.h"

namespace drav::catalog::testing {
namespace {

namespace gdbt = orvane::geodatabase::testing;

// Every TEST_P below runs once on each backend. SetUp has by then imported PCAT_PERMISSION and
// CKB_USER and initialized users_ and manager_ on one environment. Checks on stored data go around
// the manager with insert, sql_rows and sql_query, so a wrong cache cannot hide a wrong row.
class PermissionTest : public drav::cdb::testing::OnBothBackends<PermissionFixture> {};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(PermissionTest);

// Listings come in GFID order. kLow sorts before the other GFIDs written out in these tests and
// kHigh after them, so giving one or the other to an ancestor path shows whether a result hangs on
// row order.
constexpr const char* kLow = "{00000000-0000-0000-0000-000000000001}";
constexpr const char* kHigh = "{FFFFFFFF-0000-0000-0000-000000000001}";

TEST_P(PermissionTest, APermissionWritesItsColumnsAndReadsThemBack) {
  ComPtr<ICKBUser> ann = user(u"ann");
  ComPtr<IPCatPermission> p = grant(ann.get(), u"Topo::Maps", pcatPLEdit);
  ASSERT_HR_OK(manager_->Store());
  // The level is stored as its number: pcatPLCreate is 0, pcatPLEdit 1 and pcatPLRead 2. The user
  // is stored as its key, not its name.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{key(p.get()), key(ann.get()), "Topo::Maps", "1"}}),
            sql_rows("PCAT_PERMISSION", "GFID, USERID, ENTRYPATH, PERMISSION"));
  // The test never sets CREATOR, so it only asks that storing filled the column.
  EXPECT_NE("<null>", sql_rows("PCAT_PERMISSION", "CREATOR")[0][0]);

  // Rows as others may have left them: (has a user, path, level).
  const std::string unknown = "{12345678-0000-0000-0000-000000000000}";
  // Three rows that still have to load: a well-formed USERID that no library user has, a row with
  // NULL in all but its GFID, and a USERID that is no GUID at all.
  insert("{0000AAAA-0000-0000-0000-000000000001}", unknown.c_str(), "A", "0");
  insert("{0000AAAA-0000-0000-0000-000000000002}", nullptr, nullptr, nullptr);
  insert("{0000AAAA-0000-0000-0000-000000000003}", "not a guid", "C", "1");
  // What each row must read as. A NULL path becomes an empty text and a NULL level becomes
  // pcatPLRead, while a stored 0 stays pcatPLCreate and is not taken for a missing value.
  struct Case {
    const char* gfid;
    bool has_user;
    const char* path;
    pcatPermissionLevel level;
  } cases[] = {{"{0000AAAA-0000-0000-0000-000000000001}", false, "A", pcatPLCreate},
               {"{0000AAAA-0000-0000-0000-000000000002}", false, "", pcatPLRead},
               {"{0000AAAA-0000-0000-0000-000000000003}", false, "C", pcatPLEdit}};
  // A second manager with an empty cache reads these rows from the table; manager_ made its grant
  // before they were inserted.
  ComPtr<CPCatPermissionManager> other = fresh();
  for (const Case& c : cases) {
    ComPtr<IUID> id;
    ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(c.gfid), id));
    ComPtr<IPCatPermission> loaded;
    ASSERT_HR(S_OK, other->GetPermission(id.get(), loaded.put())) << c.gfid;
    ComPtr<ICKBUser> who;
    // A missing user is no error: get_User answers S_OK with a null pointer, so callers must test
    // the pointer and not the result code.
    EXPECT_HR(S_OK, loaded->get_User(who.put()));
    EXPECT_EQ(c.has_user, bool(who)) << c.gfid;
    EXPECT_EQ(c.path, path_of(loaded.get()));
    pcatPermissionLevel level = pcatPLRead;
    ASSERT_HR_OK(loaded->get_Permission(&level));
    EXPECT_EQ(c.level, level) << c.gfid;
  }
  ComPtr<IUID> id;
  ASSERT_HR_OK(p->get_ID(id.put()));
  ComPtr<IPCatPermission> again;
  ASSERT_HR(S_OK, other->GetPermission(id.get(), again.put()));
  ComPtr<ICKBUser> who;
  ASSERT_HR_OK(again->get_User(who.put()));
  VARIANT_BOOL same = VARIANT_FALSE;
  // The users are compared with IsEqual and not by pointer, so the test does not demand that both
  // managers hand out the same object.
  ASSERT_HR_OK(who->IsEqual(ann.get(), &same));
  EXPECT_EQ(VARIANT_TRUE, same);

  // A permission whose user the library cannot find keeps the stored grant.
  ASSERT_HR_OK(drav::cdb::new_uid(u"{0000AAAA-0000-0000-0000-000000000001}", id));
  ComPtr<IPCatPermission> orphan;
  ASSERT_HR_OK(other->GetPermission(id.get(), orphan.put()));
  // Changes the level from 0 to 2 on a permission that holds no user object. Store must write the
  // old USERID back; taking the column from the missing user would lose whom the grant is for.
  ASSERT_HR_OK(orphan->put_Permission(pcatPLRead));
  ASSERT_HR_OK(other->Store());
  EXPECT_EQ((std::vector<std::string>{unknown, "2"}),
            sql_query("SELECT USERID, PERMISSION FROM PCAT_PERMISSION WHERE ENTRYPATH = 'A'")[0]);

  EXPECT_ERROR_INFO(E_POINTER, p->get_User(nullptr), u"The input pointer is NULL", u"OndrelCOM.PCatPermission",
                    IPCatPermission::iid);
  EXPECT_ERROR_INFO(E_POINTER, p->get_EntryPath(nullptr), u"The input pointer is NULL");
}

// Ann holds Topo (whose GFID sorts first) and Topo::Maps; Bob holds a
// series only; Ann also holds Geo::Map.
TEST_P(PermissionTest, LookupsMatchWholeLevelsAndTheNearestAncestorWins) {
  ComPtr<ICKBUser> ann = user(u"ann"), bob = user(u"bob");
  // The ancestor Topo has the lowest GFID and Topo::Maps the highest. A recursive look-up that
  // stopped at the first fitting row would give Topo for Topo::Maps::Series A instead of the
  // nearer Topo::Maps.
  insert(kLow, key(ann.get()).c_str(), "Topo", "2");
  insert(kHigh, key(ann.get()).c_str(), "Topo::Maps", "1");
  insert("{0000BBBB-0000-0000-0000-000000000001}", key(bob.get()).c_str(), "Topo::Maps::Series A", "0");
  insert("{0000BBBB-0000-0000-0000-000000000002}", key(ann.get()).c_str(), "Geo::Map", "0");
  struct Case {
    ICKBUser* who;
    const char16_t* path;
    const char* exact;
    const char* recursive;
  } cases[] = {
      {ann.get(), u"Topo::Maps::Series A", "<none>", "Topo::Maps"},
      {ann.get(), u"Topo::Maps", "Topo::Maps", "Topo::Maps"},
      {ann.get(), u"Topo::Other", "<none>", "Topo"},
      {ann.get(), u"Topo", "Topo", "Topo"},
      {ann.get(), u"topo", "<none>", "<none>"},
      {ann.get(), u"Geo::Maps", "<none>", "<none>"},
      {ann.get(), u"Geo::MapX::A", "<none>", "<none>"},
      {ann.get(), u"Geo::Map::Sheet", "<none>", "Geo::Map"},
      {ann.get(), u"Geo", "<none>", "<none>"},
      {bob.get(), u"Topo::Maps::Series A", "Topo::Maps::Series A", "Topo::Maps::Series A"},
      {bob.get(), u"Topo::Maps", "<none>", "<none>"},
  };
  for (const Case& c : cases) {
    ComPtr<IPCatEntry> e = entry(c.path);
    ComPtr<IPCatPermission> exact, recursive;
    const HRESULT hr = manager_->GetPermissionByUserAndEntry(c.who, e.get(), exact.put());
    // An exact look-up that finds nothing succeeds with S_FALSE and a null pointer. The recursive
    // one is only asked to succeed here, and its pointer tells whether it found anything.
    EXPECT_EQ(exact ? S_OK : S_FALSE, hr);
    EXPECT_EQ(c.exact, path_of(exact.get())) << orvane::com::to_utf8(c.path);
    ASSERT_HR_OK(manager_->GetPermissionByUserAndEntryRecursive(c.who, e.get(), recursive.put()));
    EXPECT_EQ(c.recursive, path_of(recursive.get())) << orvane::com::to_utf8(c.path);
  }
  ComPtr<IPCatPermission> out;
  EXPECT_ERROR_INFO(E_POINTER, manager_->GetPermissionByUserAndEntry(nullptr, entry(u"Topo").get(), out.put()),
                    u"Input ICKBUser is NULL", u"OndrelCOM.PCatPermissionManager", IPCatPermissionManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, manager_->GetPermissionByUserAndEntryRecursive(ann.get(), nullptr, out.put()),
                    u"Input IPCatEntry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"Topo").get(), nullptr),
                    u"Output IPCatPermission is NULL");
}

// The first look-up reads the whole table but makes only the permission it
// finds, which stays the one object of its key for later look-ups and
// listings. The indexes read the other rows as their permissions would: a
// USERID in lower case finds its user, one that names no user gives a
// permission without one, found by no look-up of a user.
TEST_P(PermissionTest, TheFirstLookUpMakesOnlyThePermissionItFinds) {
  ComPtr<ICKBUser> ann = user(u"ann"), bob = user(u"bob");
  // Makes GFIDs that sort in the order of i, written in hexadecimal: 20 gives {00000014-...}. The
  // text has 38 characters, so with its terminator it fits the 40 bytes.
  auto gfid = [](int i) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-0000-0000-0000-000000000001}", i);
    return std::string(text);
  };
  // Twenty grants of Ann on P0 to P19. With the two rows on Q below, the table has 22 rows, the
  // number the cache checks expect.
  for (int i = 0; i < 20; ++i) insert(gfid(i), key(ann.get()).c_str(), ("P" + std::to_string(i)).c_str(), "2");
  std::string lower = key(bob.get());
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  insert(gfid(20), lower.c_str(), "Q", "1");
  insert(gfid(21), "{0000EEEE-0000-0000-0000-000000000001}", "Q", "1");
  // Counts the cached rows that already have a permission object. A node can be in the cache as a
  // row read from the table without its object having been made.
  auto made = [&] {
    std::size_t n = 0;
    for (const auto& node : manager_->core().cached()) n += node.second.made() ? 1 : 0;
    return n;
  };

  ComPtr<IPCatPermission> found, again;
  ASSERT_HR(S_OK, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"P7").get(), found.put()));
  EXPECT_EQ(path_of(found.get()), "P7");
  // One look-up brings all 22 rows into the cache but makes a single object.
  EXPECT_EQ(manager_->core().cached().size(), 22u);
  EXPECT_EQ(made(), 1u);
  // P7::Sheet has no grant of its own, so the recursive look-up climbs to P7. It must give back
  // the object made before; a second object for the same key could drift apart from the first when
  // one of them is changed.
  ASSERT_HR(S_OK, manager_->GetPermissionByUserAndEntryRecursive(ann.get(), entry(u"P7::Sheet").get(), again.put()));
  EXPECT_EQ(again.get(), found.get());
  EXPECT_EQ(made(), 1u);

  ComPtr<IPCatPermission> bobs;
  // Bob's row holds his key in lower case, so this look-up works only if the index compares the
  // user as an identifier and not as text.
  ASSERT_HR(S_OK, manager_->GetPermissionByUserAndEntry(bob.get(), entry(u"Q").get(), bobs.put()));
  ComPtr<ICKBUser> held;
  ASSERT_HR_OK(bobs->get_User(held.put()));
  EXPECT_EQ(key(held.get()), key(bob.get()));
  EXPECT_EQ(made(), 2u);
  // Two grants lie on Q, but neither is Ann's: one is Bob's and the other names no library user.
  // The unknown user must not be matched to whoever asks.
  EXPECT_HR(S_FALSE, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"Q").get(), again.put()));

  ComPtr<IPCatPermissionCollection> on_q, all;
  // A listing by entry needs no user, so it has both rows on Q, the one of no known user included.
  ASSERT_HR_OK(manager_->GetPermissionsByEntry(entry(u"Q").get(), on_q.put()));
  EXPECT_EQ(paths(on_q.get()), (std::vector<std::string>{"Q", "Q"}));
  ASSERT_HR_OK(manager_->GetAll(all.put()));
  LONG count = 0;
  ASSERT_HR_OK(all->get_Count(&count));
  EXPECT_EQ(count, 22);
  // Listing everything makes the objects still missing, which brings the count from 2 to 22.
  EXPECT_EQ(made(), 22u);
  bool listed = false;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatPermission> p;
    ASSERT_HR_OK(all->Item(i, p.put()));
    // Compares pointers, because a second object for P7 would show the same path and pass a
    // comparison by path.
    listed = listed || p.get() == found.get();
  }
  EXPECT_TRUE(listed) << "the listing gives the object the look-up made";
}

TEST_P(PermissionTest, ListingsAndDeletionsFollowUsersAndPaths) {
  ComPtr<IPCatPermissionCollection> list;
  // The recursive listing looks for the nearest grant of each library user, so without users it is
  // empty and still succeeds. The rows inserted below must appear in later listings of this same
  // manager, so this call must not leave the still empty table marked as completely read.
  ASSERT_HR_OK(manager_->GetPermissionsByEntryRecursive(entry(u"Topo").get(), list.put()));
  EXPECT_TRUE(paths(list.get()).empty());  // no library users

  ComPtr<ICKBUser> ann = user(u"ann"), bob = user(u"bob");
  // Topo has the higher GFID and Topo::Maps the lower, so the order by GFID expected below is the
  // reverse of the order by path.
  insert(kHigh, key(ann.get()).c_str(), "Topo", "2");
  insert(kLow, key(ann.get()).c_str(), "Topo::Maps", "2");
  insert("{0000CCCC-0000-0000-0000-000000000001}", "{12345678-0000-0000-0000-000000000000}", "Topo::Maps", "2");
  insert("{0000CCCC-0000-0000-0000-000000000002}", key(bob.get()).c_str(), "Topo::Maps::Series A", "2");

  ASSERT_HR_OK(manager_->GetPermissionsByUser(ann.get(), list.put()));
  EXPECT_EQ((std::vector<std::string>{"Topo::Maps", "Topo"}), paths(list.get()));  // by GFID
  ASSERT_HR_OK(manager_->GetPermissionsByEntry(entry(u"Topo::Maps").get(), list.put()));
  EXPECT_EQ(2u, paths(list.get()).size());  // the one of no known user too
  // Ann has no grant on the series, so her nearest one, Topo::Maps, stands for her and Topo is not
  // listed as well. Bob's own grant on the series is listed, and the grant of the unknown user is
  // left out. The result is sorted first because its order is not what is tested.
  ASSERT_HR_OK(manager_->GetPermissionsByEntryRecursive(entry(u"Topo::Maps::Series A").get(), list.put()));
  std::vector<std::string> found = paths(list.get());
  std::sort(found.begin(), found.end());
  EXPECT_EQ((std::vector<std::string>{"Topo::Maps", "Topo::Maps::Series A"}), found);  // one per library user

  // By entry: that path only, descendants stay.
  ASSERT_HR_OK(manager_->DeletePermissionsByEntry(entry(u"Topo::Maps").get()));
  ASSERT_HR_OK(manager_->GetAll(list.put()));
  EXPECT_EQ((std::vector<std::string>{"Topo::Maps::Series A", "Topo"}), paths(list.get()));
  ComPtr<IUID> id;
  ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(kLow), id));
  ComPtr<IPCatPermission> gone;
  // kLow was Ann's grant on Topo::Maps. The deletion is still pending, but a look-up by GFID must
  // already answer S_FALSE.
  EXPECT_HR(S_FALSE, manager_->GetPermission(id.get(), gone.put()));
  ASSERT_HR_OK(manager_->DeletePermissionsByUser(bob.get()));
  ASSERT_HR_OK(manager_->Store());
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"Topo"}}), sql_rows("PCAT_PERMISSION", "ENTRYPATH"));

  // The cache holds the whole table: a row added behind its back is not
  // searched for by GFID.
  insert(kLow, key(ann.get()).c_str(), "Late", "2");
  EXPECT_HR(S_FALSE, manager_->GetPermission(id.get(), gone.put()));

  // The code for a null argument depends on the method: deletions answer E_INVALIDARG, while
  // look-ups and listings answer E_POINTER.
  EXPECT_ERROR_INFO(E_INVALIDARG, manager_->DeletePermissionsByUser(nullptr), u"Input ICKBUser is NULL");
  EXPECT_ERROR_INFO(E_INVALIDARG, manager_->DeletePermissionsByEntry(nullptr), u"Input IPCatEntry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, manager_->GetAll(nullptr), u"Output IPCatPermissionCollection is NULL");
  EXPECT_ERROR_INFO(E_POINTER, manager_->GetPermissionsByUser(nullptr, list.put()), u"Input ICKBUser is NULL");
}

// Listings by user and look-ups by user and path, whichever comes first,
// know the stored grants and one made after them.
TEST_P(PermissionTest, ListingsAndLookupsAgreeWhicheverComesFirst) {
  ComPtr<ICKBUser> ann = user(u"ann");
  insert(kHigh, key(ann.get()).c_str(), "Topo", "2");
  insert(kLow, key(ann.get()).c_str(), "Topo::Maps", "2");
  // Listings by user and look-ups by path may each build their own index at first use. Each round
  // takes a fresh manager, so each of the two calls is once the first to read the table.
  for (bool listed_first : {true, false}) {
    SCOPED_TRACE(listed_first ? "listed first" : "looked up first");
    ComPtr<CPCatPermissionManager> m = fresh();
    ComPtr<IPCatPermissionCollection> list;
    ComPtr<IPCatPermission> found;
    if (listed_first) {
      ASSERT_HR_OK(m->GetPermissionsByUser(ann.get(), list.put()));
      EXPECT_EQ(2u, paths(list.get()).size());
    } else {
      ASSERT_HR_OK(m->GetPermissionByUserAndEntry(ann.get(), entry(u"Topo::Maps").get(), found.put()));
      EXPECT_EQ("Topo::Maps", path_of(found.get()));
    }
    // This grant has to enter whichever index already exists as well as one built later. It is not
    // stored and goes with m, so the second round again starts from two rows and is not refused as
    // a twin.
    ASSERT_TRUE(grant(ann.get(), u"Topo::Maps::New", pcatPLRead, m.get()));
    ASSERT_HR_OK(m->GetPermissionsByUser(ann.get(), list.put()));
    std::vector<std::string> all = paths(list.get());
    std::sort(all.begin(), all.end());
    EXPECT_EQ((std::vector<std::string>{"Topo", "Topo::Maps", "Topo::Maps::New"}), all);
    for (const char16_t* path : {u"Topo", u"Topo::Maps", u"Topo::Maps::New"}) {
      ASSERT_HR_OK(m->GetPermissionByUserAndEntry(ann.get(), entry(path).get(), found.put()));
      EXPECT_EQ(orvane::com::to_utf8(path), path_of(found.get()));
    }
  }
}

TEST_P(PermissionTest, CreationRefusesTwinsLevelsOutOfRangeAndFailedLookups) {
  ComPtr<ICKBUser> ann = user(u"ann");
  ComPtr<IPCatPermission> first = grant(ann.get(), u"Topo"), twin;
  // The first pass meets a twin that exists only in the manager, the second one that is also in
  // the table.
  for (int stored = 0; stored < 2; ++stored) {
    EXPECT_ERROR_INFO(E_INVALIDARG, manager_->CreatePermission(pcatPLEdit, entry(u"Topo").get(), ann.get(), twin.put()),
                      u"Permission already exists for this user-entry combination.");
    ASSERT_HR_OK(manager_->Store());
  }
  // The table still has the row of the first grant until the next Store. A twin check that asked
  // the table without regard to pending deletions would refuse the grant that follows.
  ASSERT_HR_OK(manager_->DeletePermission(first.get()));
  ComPtr<IPCatPermission> second = grant(ann.get(), u"Topo");  // the deletion is not stored yet
  ASSERT_TRUE(second);

  // The levels run from 0 to 2; -1 and 3 are the nearest values outside. Both creating and
  // changing a permission must check the range.
  for (LONG level : {-1, 3}) {
    EXPECT_HR(E_INVALIDARG, manager_->CreatePermission(static_cast<pcatPermissionLevel>(level), entry(u"Other").get(),
                                                       ann.get(), twin.put()));
    EXPECT_HR(E_INVALIDARG, second->put_Permission(static_cast<pcatPermissionLevel>(level)));
  }
  // Starts from a level other than the expected one, so a getter that wrote nothing would be
  // noticed. The refused put_Permission calls must have left pcatPLRead in place.
  pcatPermissionLevel level = pcatPLEdit;
  ASSERT_HR_OK(second->get_Permission(&level));
  EXPECT_EQ(pcatPLRead, level);

  // An entry whose path cannot be read: the duplicate check cannot answer,
  // and nothing is made.
  ComPtr<TestInstance> broken = make_object<TestInstance>(u"Topo");
  // The failure has to reach the caller. Taking an unreadable path for "no twin found" would let a
  // grant through unchecked.
  broken->pcat_id_result = E_FAIL;
  EXPECT_HR(E_FAIL, manager_->CreatePermission(pcatPLRead, broken.get(), ann.get(), twin.put()));
  ASSERT_HR_OK(manager_->Store());
  // The one row is the second grant: Store removed the first and wrote its replacement, and the
  // failed creation left nothing behind to be stored.
  EXPECT_EQ(1u, sql_rows("PCAT_PERMISSION", "GFID").size());

  EXPECT_ERROR_INFO(E_POINTER, manager_->CreatePermission(pcatPLRead, entry(u"A").get(), ann.get(), nullptr),
                    u"Output pointer is NULL");
  EXPECT_ERROR_INFO(E_INVALIDARG, manager_->CreatePermission(pcatPLRead, nullptr, ann.get(), twin.put()),
                    u"The input entry is NULL");
  EXPECT_ERROR_INFO(E_INVALIDARG, manager_->CreatePermission(pcatPLRead, entry(u"A").get(), nullptr, twin.put()),
                    u"The input user is NULL");
}

TEST_P(PermissionTest, AnEntrysGrantsMoveAndGoByWholeLevels) {
  ComPtr<ICKBUser> ann = user(u"ann");
  // The entry to be moved is A::B. A lies above it, A::B::X below it, and A::BX only shares its
  // first characters, so A and A::BX must stay where they are.
  for (const char16_t* path : {u"A", u"A::B", u"A::B::X", u"A::BX"}) grant(ann.get(), path);
  ASSERT_HR_OK(manager_->Store());
  ComPtr<IPCatPermissionAdmin> admin = ComPtr<IPCatPermissionManager>(manager_.get()).as<IPCatPermissionAdmin>();
  ASSERT_TRUE(admin);
  // Reads the paths from the table and not from the manager, sorted because the query's order does
  // not matter here.
  auto stored = [&] {
    std::vector<std::string> out;
    for (auto& row : sql_rows("PCAT_PERMISSION", "ENTRYPATH")) out.push_back(row[0]);
    std::sort(out.begin(), out.end());
    return out;
  };
  // A move is a pending change like any other. After Cancel the grant must be found under its old
  // path again, so the look-up by path has to be put back along with the permissions.
  ASSERT_HR_OK(admin->MovePermissions(Bstr(u"A::B"), Bstr(u"A::C")));
  ASSERT_HR_OK(manager_->Cancel());
  ComPtr<IPCatPermission> found;
  ASSERT_HR(S_OK, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"A::B::X").get(), found.put()));
  ASSERT_HR_OK(admin->MovePermissions(Bstr(u"A::B"), Bstr(u"A::C")));
  // Before Store the look-ups must already follow the move: nothing under A::B::X, the grant under
  // A::C::X. An index still keyed by the old path would fail both checks.
  EXPECT_HR(S_FALSE, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"A::B::X").get(), found.put()));
  ASSERT_HR(S_OK, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"A::C::X").get(), found.put()));
  ASSERT_HR_OK(manager_->Store());
  EXPECT_EQ((std::vector<std::string>{"A", "A::BX", "A::C", "A::C::X"}), stored());

  // Takes the named entry as well as everything below it, so A::C and A::C::X both go, unlike
  // DeletePermissionsByEntry, which leaves descendants alone.
  ASSERT_HR_OK(admin->DeletePermissionsUnder(Bstr(u"A::C")));
  ASSERT_HR_OK(manager_->Store());
  EXPECT_EQ((std::vector<std::string>{"A", "A::BX"}), stored());
  // An empty or null path names no entry and is refused.
  EXPECT_HR(E_INVALIDARG, admin->MovePermissions(Bstr(u""), Bstr(u"A::C")));
  EXPECT_HR(E_INVALIDARG, admin->DeletePermissionsUnder(nullptr));
}

// Another connection stands for another process.
TEST_P(PermissionTest, RowsOthersAddOrDeleteAreSeenAfterRefresh) {
  ComPtr<ICKBUser> ann = user(u"ann");
  grant(ann.get(), u"Mine");
  ASSERT_HR_OK(manager_->Store());
  ComPtr<IPCatPermissionCollection> list;
  ASSERT_HR_OK(manager_->GetAll(list.put()));

  ComPtr<drav::cdb::testing::TestEnvironment> env = second_connection();
  wire(env.get());
  ComPtr<CPCatPermissionManager> theirs = fresh(env.get());
  // Adds one grant and deletes another through the second connection, so that the Refresh below
  // has to bring in a new row and drop a vanished one.
  grant(ann.get(), u"Theirs", pcatPLRead, theirs.get());
  ASSERT_HR_OK(theirs->DeletePermissionsByEntry(entry(u"Mine").get()));
  ASSERT_HR_OK(theirs->Store());

  // Listing before the Refresh must not take the other writer's stamp as seen.
  ASSERT_HR_OK(manager_->GetAll(list.put()));
  // Before the Refresh: a grant another process stored is a twin too.
  ComPtr<IPCatPermission> found;
  // manager_ has not loaded this grant, so a twin check on its cache alone would miss it; creation
  // has to consult the table too.
  EXPECT_ERROR_INFO(E_INVALIDARG,
                    manager_->CreatePermission(pcatPLEdit, entry(u"Theirs").get(), ann.get(), found.put()),
                    u"Permission already exists for this user-entry combination.");
  ASSERT_HR_OK(manager_->Refresh(VARIANT_FALSE));
  ASSERT_HR(S_OK, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"Theirs").get(), found.put()));
  EXPECT_HR(S_FALSE, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"Mine").get(), found.put()));
  ASSERT_HR_OK(manager_->GetAll(list.put()));
  EXPECT_EQ((std::vector<std::string>{"Theirs"}), paths(list.get()));
  // The manager is released before the environment it was initialized on is shut down, an order
  // that the other tests with a second environment keep too.
  theirs = nullptr;
  env->Shutdown();
}

// A grant read before the library knew its user (another process recorded
// the user after this one read the users) finds the user once the users are
// read again: the library's users are followed, and the grants look their
// users up again.
TEST_P(PermissionTest, AGrantFindsAUserRecordedAfterItWasRead) {
  ComPtr<ICKBUser> ann = user(u"ann");
  ComPtr<ICKBUserCollection> all;
  // Makes users_ read its table before dan is added with plain SQL, so that it does not know him
  // until it is cleared.
  ASSERT_HR_OK(users_->GetAll(all.put()));  // the whole table, as the current-user match reads it
  const std::string dan = "{0000DDDD-0000-0000-0000-000000000001}";
  sql_exec("INSERT INTO CKB_USER (GFID, NAME, USERNAME) VALUES ('" + dan + "', 'dan', 'DOMAIN\\dan')");
  insert(kLow, dan.c_str(), "Topo", "2");
  ComPtr<IPCatPermissionCollection> granted;
  ASSERT_HR_OK(manager_->GetAll(granted.put()));
  ComPtr<IPCatPermission> p;
  ASSERT_HR_OK(granted->Item(0, p.put()));
  ComPtr<ICKBUser> held;
  ASSERT_HR_OK(p->get_User(held.put()));
  EXPECT_FALSE(held) << "the library does not know the user yet";
  // Both steps are needed: Clear makes the library read its users again, and ResolveUsersAgain
  // makes grants that were read without a user ask for it once more.
  ASSERT_HR_OK(users_->Clear());
  ComPtr<IPCatPermissionAdmin> admin = ComPtr<IPCatPermissionManager>(manager_.get()).as<IPCatPermissionAdmin>();
  ASSERT_HR_OK(admin->ResolveUsersAgain());
  // Asks the same object as before, not a newly loaded one, since clients may keep a permission
  // across the change.
  ASSERT_HR_OK(p->get_User(held.put()));
  ASSERT_TRUE(held);
  Bstr login;
  held->get_UserName(login.put());
  EXPECT_EQ(login.utf8(), "DOMAIN\\dan");
  ComPtr<IPCatPermissionCollection> dans;
  // The grant was first indexed as having no user; the listing by user must now have it under dan.
  ASSERT_HR_OK(manager_->GetPermissionsByUser(held.get(), dans.put()));
  EXPECT_EQ(paths(dans.get()), std::vector<std::string>{"Topo"});
}

// Two writers granting one user one entry at once: the first is held
// between its check of other writers' grants and its commit, and the rival
// cannot store between them.
TEST_P(PermissionTest, WritersRacingOnOneGrantStoreOne) {
  ComPtr<ICKBUser> ann = user(u"ann");
  ComPtr<drav::cdb::testing::TestEnvironment> env = rival_connection();
  ComPtr<ICKBUserManager> their_users = wire(env.get());
  ComPtr<CPCatPermissionManager> theirs = fresh(env.get());
  ComPtr<IUID> id;
  ComPtr<ICKBUser> same;
  ASSERT_HR_OK(drav::cdb::new_uid(drav::cdb::testing::key_of(ann.get()), id));
  // Gets Ann as the rival's own user manager knows her, so that each grant is made with a user of
  // its own connection.
  ASSERT_HR(S_OK, their_users->GetUser(id.get(), same.put()));
  // Neither grant is stored when the other is made, so both creations pass their twin check. Only
  // the check made again during Store can stop the second row.
  grant(ann.get(), u"S::C");
  grant(same.get(), u"S::C", pcatPLEdit, theirs.get());
  expect_one_of_two_writers_stored(
      manager_->core(), [&] { return manager_->Store(); }, [&] { return theirs->Store(); }, E_INVALIDARG,
      u"Permission already exists for this user-entry combination.");
  // Compares the path and not the level, which differs between the two writers: one grants Read,
  // the other Edit.
  EXPECT_EQ(sql_rows("PCAT_PERMISSION", "ENTRYPATH"), (std::vector<std::vector<std::string>>{{"S::C"}}));
  theirs = nullptr;
  their_users = nullptr;
  env->Shutdown();
}

// A real second process grants; this one sees it after Refresh.
TEST_P(PermissionTest, AGrantInAnotherProcessIsSeenAfterRefresh) {
  ComPtr<ICKBUser> ann = user(u"ann");
  grant(ann.get(), u"Mine");
  ASSERT_HR_OK(manager_->Store());
  ComPtr<IPCatPermission> found;
  // Makes the manager look for the grant before it exists. The later hit then shows that Refresh
  // replaces what was already read, which a first load could not prove.
  ASSERT_HR(S_FALSE, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"Forked").get(), found.put()));
  const std::u16string ann_id = drav::cdb::testing::key_of(ann.get());
  // The other process opens its own workspace and builds its own managers; from this one it takes
  // only Ann's key. Each failing step returns its own number from 1 to 6, so the failed comparison
  // tells which step it was.
  ASSERT_EQ(0, in_other_process([&] {
              ComPtr<IWorkspace> ws;
              if (FAILED(open_separate_workspace(ws.put()))) return 1;
              ComPtr<drav::cdb::testing::TestEnvironment> env = make_object<drav::cdb::testing::TestEnvironment>();
              if (FAILED(env->Initialize(nullptr, ws.get()))) return 2;
              ComPtr<ICKBUserManager> users = wire(env.get());
              ComPtr<CPCatPermissionManager> theirs = make_object<CPCatPermissionManager>();
              if (FAILED(theirs->Initialize(env.get()))) return 3;
              ComPtr<IUID> id;
              ComPtr<ICKBUser> same;
              // Compares with S_OK because S_FALSE counts as success, and FAILED would let a user
              // who was not found pass.
              if (FAILED(drav::cdb::new_uid(ann_id, id)) || users->GetUser(id.get(), same.put()) != S_OK) return 4;
              ComPtr<IPCatPermission> p;
              if (FAILED(theirs->CreatePermission(pcatPLEdit, entry(u"Forked").get(), same.get(), p.put()))) return 5;
              if (FAILED(theirs->Store())) return 6;
              theirs = nullptr;
              users = nullptr;
              env->Shutdown();
              return 0;
            }));
  ASSERT_HR_OK(manager_->Refresh(VARIANT_FALSE));
  ASSERT_HR(S_OK, manager_->GetPermissionByUserAndEntry(ann.get(), entry(u"Forked").get(), found.put()));
  pcatPermissionLevel level = pcatPLRead;
  ASSERT_HR_OK(found->get_Permission(&level));
  EXPECT_EQ(pcatPLEdit, level);
}

TEST_P(PermissionTest, ALoadThatFailsPartWayIsReportedAndRunAgain) {
  ComPtr<ICKBUser> ann = user(u"ann");
  insert(kLow, key(ann.get()).c_str(), "A", "2");
  insert(kHigh, key(ann.get()).c_str(), "B", "2");
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<drav::cdb::testing::TestEnvironment> env = faulty(plan);
  wire(env.get());
  ComPtr<CPCatPermissionManager> m = fresh(env.get());
  ComPtr<IPCatPermission> found;
  plan->fail(gdbt::Call::fetch, E_FAIL, 2);
  // The caller must get the error. S_FALSE would claim that the user has no grant on B when the
  // table was only partly read.
  EXPECT_HR(E_FAIL, m->GetPermissionByUserAndEntry(ann.get(), entry(u"B").get(), found.put()));
  // A load that broke off must not count as complete, or the next look-up would trust a cache that
  // lacks rows and never read the table again.
  EXPECT_FALSE(m->whole_table());
  ASSERT_HR(S_OK, m->GetPermissionByUserAndEntry(ann.get(), entry(u"B").get(), found.put()));
  EXPECT_TRUE(m->whole_table());
  m = nullptr;
  env->Shutdown();
}

TEST_P(PermissionTest, CompareAndUpgradeFollowTheRecordedVersion) {
  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR_OK(environment()->get_ToolVersionManager(registry.put()));
  ComPtr<IUID> tool;
  ASSERT_HR_OK(drav::cdb::uid_of_guid(CLSID_PCatPermissionManager, tool));
  // Sets the version recorded for the tool, which Compare and Upgrade start from. An ASSERT that
  // fails in here leaves only the lambda, not the test.
  auto record = [&](tagCDBVersionData version) {
    ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(tool.get(), version));
  };
  ComPtr<CPCatPermissionManager> fresh_manager = make_object<CPCatPermissionManager>();  // needs no Initialize
  // Without the domain there is no code to add, and the upgrade succeeds.
  record(tagCDBVersionData{9, 3, 0, 1196});
  // Starts as cdbUEUnknown, so the check for cdbUENone passes only if Upgrade has written its
  // output.
  cdbUpgradeError error = cdbUEUnknown;
  ComPtr<IWorkspace> bare = drav::testing::make_local_workspace(folder_->dir(), "bare");
  ASSERT_TRUE(bare);
  ASSERT_HR_OK(fresh_manager->Upgrade(bare.get(), registry.get(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(cdbUENone, error);

  // A library from before the level "Create": its domain has the other two.
  ComPtr<IWorkspaceDomains> domains = ComPtr<IWorkspace>(workspace()).as<IWorkspaceDomains>();
  ASSERT_TRUE(domains);
  ComPtr<IDomain> domain;
  // The result is not checked because the domain may be missing here; the pointer decides. Either
  // branch leaves a domain with the two codes Edit and Read: the first takes code 0 out, the
  // second builds the domain without it.
  domains->get_DomainByName(Bstr(u"Code_PCat_Permission"), domain.put());
  if (domain) {
    ASSERT_HR_OK(ComPtr<ICodedValueDomain>(domain)->DeleteCode(Variant(LONG(0))));
  } else {
    ASSERT_HR_OK(CoCreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_ALL, IDomain::iid, domain.put_void()));
    ASSERT_HR_OK(domain->put_Name(Bstr(u"Code_PCat_Permission")));
    ASSERT_HR_OK(domain->put_FieldType(halvexFieldTypeInteger));
    ComPtr<ICodedValueDomain> coded(domain);
    ASSERT_HR_OK(coded->AddCode(Variant(LONG(1)), Bstr(u"Edit")));
    ASSERT_HR_OK(coded->AddCode(Variant(LONG(2)), Bstr(u"Read")));
    LONG domain_id = 0;
    ASSERT_HR_OK(domains->AddDomain(domain.get(), &domain_id));
  }
  // Fetches the domain by name at each call, so it counts the codes the workspace has now and not
  // those of an object fetched earlier.
  auto codes = [&] {
    ComPtr<IDomain> d;
    EXPECT_HR_OK(domains->get_DomainByName(Bstr(u"Code_PCat_Permission"), d.put()));
    LONG n = 0;
    ComPtr<ICodedValueDomain>(d)->get_CodeCount(&n);
    return n;
  };

  // 9.3.0.1300 only records the version; 9.3.0.1196 adds the code "Create",
  // once, however often it runs.
  struct Case {
    ULONG revision;  // of 9.3.0, recorded before
    cdbVOCompare compared;
    LONG codes_after;
  } cases[] = {{1398, cdbVOCEqual, 2}, {1300, cdbVOCOlder, 2}, {1196, cdbVOCOlder, 3}, {1196, cdbVOCOlder, 3}};
  for (const Case& c : cases) {
    record(tagCDBVersionData{9, 3, 0, c.revision});
    // Starts with a value that no case expects, so an output left unwritten fails the check.
    cdbVOCompare compared = cdbVOCDifferent;
    ASSERT_HR_OK(fresh_manager->Compare(workspace(), registry.get(), VARIANT_TRUE, nullptr, &compared));
    EXPECT_EQ(c.compared, compared) << c.revision;
    error = cdbUEUnknown;
    ASSERT_HR_OK(fresh_manager->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, &error));
    EXPECT_EQ(cdbUENone, error);
    EXPECT_EQ(c.codes_after, codes()) << c.revision;
    // Comparing again shows that Upgrade has recorded the new version, even where it had nothing
    // to change in the domain.
    ASSERT_HR_OK(fresh_manager->Compare(workspace(), registry.get(), VARIANT_TRUE, nullptr, &compared));
    EXPECT_EQ(cdbVOCEqual, compared) << c.revision;
  }
  // This version must count as older although 92 is greater than 9, so the parts of a version
  // cannot simply be compared as numbers from left to right.
  record(tagCDBVersionData{92, 640, 3, 0});
  cdbVOCompare compared = cdbVOCEqual;
  ASSERT_HR_OK(fresh_manager->Compare(workspace(), registry.get(), VARIANT_TRUE, nullptr, &compared));
  EXPECT_EQ(cdbVOCOlder, compared);

  // Compare reports null arguments as DISP_E_EXCEPTION, while Upgrade answers E_POINTER for the
  // same missing output.
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, fresh_manager->Compare(workspace(), nullptr, VARIANT_TRUE, nullptr, &compared),
                    u"Input tool version manager is Null");
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION,
                    fresh_manager->Compare(workspace(), registry.get(), VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null");
  EXPECT_ERROR_INFO(E_POINTER, fresh_manager->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null", u"OndrelCOM.PCatPermissionManager", ICDBUpgrade::iid);
}

// The one read-only connection the tests can make without a second server
// role: a library file without write permission.
class ReadOnlyLibrary : public PermissionFixture {};

TEST_F(ReadOnlyLibrary, OnlyAnAdministratorCreatesOrDeletesPermissions) {
  ComPtr<ICKBUser> ann = user(u"ann");
  VARIANT_BOOL admin = VARIANT_FALSE;
  ASSERT_HR_OK(manager_->get_IsAdministrator(&admin));
  EXPECT_EQ(VARIANT_TRUE, admin);  // an empty table
  // Made and stored while the file can still be written, so the reader below has a grant to look
  // up and to be refused the deletion of.
  ComPtr<IPCatPermission> kept = grant(ann.get(), u"Topo");
  ASSERT_HR_OK(manager_->Store());

  ASSERT_EQ(0, ::chmod(path().c_str(), 0444));
  // A new manager works out its answer under the new file mode, whatever manager_ found out
  // before.
  ComPtr<CPCatPermissionManager> reader = fresh();
  ASSERT_HR_OK(reader->get_IsAdministrator(&admin));
  EXPECT_EQ(VARIANT_FALSE, admin);
  ComPtr<IPCatPermission> p;
  EXPECT_HR(E_ACCESSDENIED, reader->CreatePermission(pcatPLRead, entry(u"Other").get(), ann.get(), p.put()));
  // Reading needs no administrator. The permission found here is then the one that
  // DeletePermission must refuse.
  ASSERT_HR(S_OK, reader->GetPermissionByUserAndEntry(ann.get(), entry(u"Topo").get(), p.put()));
  EXPECT_HR(E_ACCESSDENIED, reader->DeletePermission(p.get()));
  EXPECT_HR(E_ACCESSDENIED, reader->DeletePermissionsByUser(ann.get()));
  EXPECT_HR(E_ACCESSDENIED, reader->DeletePermissionsByEntry(entry(u"Topo").get()));
  // The grant is still found after three refused deletions, so the refusal must come before
  // anything is marked as deleted in the manager.
  ASSERT_HR(S_OK, reader->GetPermissionByUserAndEntry(ann.get(), entry(u"Topo").get(), p.put()));
  // Gives the file its write permission back before the fixture takes the library down.
  ASSERT_EQ(0, ::chmod(path().c_str(), 0644));
  EXPECT_HR(E_POINTER, reader->get_IsAdministrator(nullptr));
}

// Objects a client makes by CLSID belong to no manager.
TEST(PermissionObjects, MadeByAClientTheyHoldNothingAndChangeNothing) {
  ComPtr<IPCatPermission> p;
  ASSERT_HR_OK(orvane::com::creator<CPCatPermission>(nullptr, IPCatPermission::iid, p.put_void()));
  ComPtr<ICKBUser> who;
  // Without a manager the getters still succeed with the same defaults as a row of NULLs: no user,
  // an empty path and pcatPLRead.
  ASSERT_HR(S_OK, p->get_User(who.put()));
  EXPECT_FALSE(who);
  Bstr path;
  ASSERT_HR_OK(p->get_EntryPath(path.put()));
  EXPECT_TRUE(path.empty());
  pcatPermissionLevel level = pcatPLCreate;
  ASSERT_HR_OK(p->get_Permission(&level));
  EXPECT_EQ(pcatPLRead, level);
  // A change has to be made known to a manager, and this permission has none, so the setter fails
  // where the getters did not.
  EXPECT_HR(E_POINTER, p->put_Permission(pcatPLEdit));

  ComPtr<IPCatPermissionManager> unset;
  ASSERT_HR_OK(orvane::com::creator<CPCatPermissionManager>(nullptr, IPCatPermissionManager::iid, unset.put_void()));
  Bstr name, id;
  // The name and the ID are fixed for the class and can be asked before Initialize; anything that
  // needs the table, such as GetAll, cannot.
  ASSERT_HR_OK(unset->get_Name(name.put()));
  ASSERT_HR_OK(unset->get_ID(id.put()));
  EXPECT_EQ(u"PCatPermissionManager", name.view());
  EXPECT_EQ(u"{7254C4D6-9B51-4757-A1B6-CFDB4F9EEDF0}", id.view());
  ComPtr<IPCatPermissionCollection> all;
  EXPECT_HR(E_POINTER, unset->GetAll(all.put()));  // before Initialize
  EXPECT_ERROR_INFO(E_INVALIDARG, unset->Initialize(nullptr), u"Input IProductEnvironment is NULL",
                    u"OndrelCOM.PCatPermissionManager", IPCatPermissionManager::iid);

  ComPtr<IPCatPermissionCollection> created;
  ASSERT_HR_OK(
      orvane::com::creator<CPCatPermissionCollection>(nullptr, IPCatPermissionCollection::iid, created.put_void()));
  // Made as the concrete class, because the calls below reach its two admin interfaces by
  // static_cast.
  ComPtr<CPCatPermissionCollection> list = make_object<CPCatPermissionCollection>();
  ComPtr<drav::cdb::testing::CSampleItem> stranger = make_object<drav::cdb::testing::CSampleItem>();
  // The general collection interface takes any library object, even one that is no permission.
  // Item then answers S_OK with a null pointer, so a caller cannot rely on the result code alone.
  ASSERT_HR_OK(static_cast<ICDBObjectCollectionAdmin*>(list.get())->Add(stranger.get()));
  ComPtr<IPCatPermission> item;
  ASSERT_HR(S_OK, list->Item(0, item.put()));
  EXPECT_FALSE(item);
  // With one object in the list only index 0 is valid; -1 and 1 are its neighbours on both sides.
  for (LONG index : {-1, 1})
    EXPECT_ERROR_INFO(E_INVALIDARG, list->Item(index, item.put()), u"Input index out of bounds");
  EXPECT_HR(E_POINTER, list->Item(0, nullptr));
  EXPECT_ERROR_INFO(E_POINTER, static_cast<IPCatPermissionCollectionAdmin*>(list.get())->Add(nullptr),
                    u"Input ICDBObject is NULL");
}

}  // namespace
}  // namespace drav::catalog::testing
