// Test support of the permissions: a library with PCAT_PERMISSION and the
// library's users (the real user manager on CKB_USER, behind a library
// environment that hands it out), entries known by their "::" path, and a
// permission manager on it. Tests run on both backends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/cdb/testing/schema_import.h>
#include <drav/cdb/testing/stub_environments.h>
#include <drav/databases/creators.h>
#include <drav/testing/error_info.h>
#include <orvane/com/testing.h>

#include "drav/catalog/testing/doubles.h"
#include "drav/catalog/permissions/PCatPermissionManager.h"

namespace drav::catalog::testing {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;
using orvane::com::make_object;

class UserLibrary final : public drav::cdb::testing::StubLibraryEnvironment<UserLibrary> {
 public:
  ComPtr<ICKBUserManager> users;
  HRESULT get_CKBUserManager(ICKBUserManager** out) override { return users.copy_to(out); }

 private:
  ~UserLibrary() override = default;
};

// PCAT_PERMISSION and CKB_USER as the library's schema document makes them.
inline void import_library_tables(IWorkspace* workspace) {
  drav::cdb::testing::import_tables(workspace, DRAV_BASE_SCHEMA, {u"PCAT_PERMISSION", u"CKB_USER"});
}

class PermissionFixture : public drav::cdb::testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    import_library_tables(workspace());
    if (HasFatalFailure()) return;
    register_tool(CLSID_PCatPermissionManager);
    users_ = wire(environment());
    manager_ = fresh();
  }
  void TearDown() override {
    manager_ = nullptr;
    users_ = nullptr;
    LibraryFixture::TearDown();
  }

  // A library environment with a user manager on an environment.
  static ComPtr<ICKBUserManager> wire(drav::cdb::testing::TestEnvironment* env) {
    ComPtr<ICKBUserManager> users;
    EXPECT_HR_OK(drav::databases::CreateUserManager(users.put()));
    if (!users) return users;
    EXPECT_HR_OK(users->Initialize(env));
    ComPtr<UserLibrary> library = make_object<UserLibrary>();
    library->users = users.get();
    env->add_component(u"PLEnvironment", library.get());
    return users;
  }
  ComPtr<CPCatPermissionManager> fresh(drav::cdb::testing::TestEnvironment* env = nullptr) {
    ComPtr<CPCatPermissionManager> m = make_object<CPCatPermissionManager>();
    EXPECT_HR_OK(m->Initialize(env ? env : environment()));
    return m;
  }

  // A stored library user.
  ComPtr<ICKBUser> user(const char16_t* name) {
    ComPtr<ICKBUser> u;
    EXPECT_HR_OK(users_->CreateUser(Bstr(name), Bstr(u""), Bstr(name), Bstr(u""), Bstr(u""), u.put()));
    EXPECT_HR_OK(users_->Store());
    return u;
  }
  static ComPtr<IPCatEntry> entry(const char16_t* path) {
    return ComPtr<IPCatEntry>(static_cast<IPCatEntry*>(make_object<TestInstance>(path).get()));
  }
  ComPtr<IPCatPermission> grant(ICKBUser* u, const char16_t* path, pcatPermissionLevel level = pcatPLRead,
                                CPCatPermissionManager* m = nullptr) {
    ComPtr<IPCatPermission> p;
    EXPECT_HR_OK((m ? m : manager_.get())->CreatePermission(level, entry(path).get(), u, p.put()));
    return p;
  }
  // A row written with plain SQL; nullptr values are NULL.
  void insert(const std::string& gfid, const char* userid, const char* path, const char* level) {
    auto text = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("NULL"); };
    sql_exec("INSERT INTO PCAT_PERMISSION (GFID, USERID, ENTRYPATH, PERMISSION) VALUES ('" + gfid + "', " +
             text(userid) + ", " + text(path) + ", " + (level ? level : "NULL") + ")");
  }
  static std::string key(ICDBObject* object) { return orvane::com::to_utf8(drav::cdb::testing::key_of(object)); }
  static std::string path_of(IPCatPermission* p) {
    if (!p) return "<none>";
    Bstr path;
    EXPECT_HR_OK(p->get_EntryPath(path.put()));
    return path.utf8();
  }
  // The paths of a collection, in its order.
  static std::vector<std::string> paths(IPCatPermissionCollection* c) {
    std::vector<std::string> out;
    LONG n = 0;
    EXPECT_HR_OK(c->get_Count(&n));
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IPCatPermission> p;
      EXPECT_HR_OK(c->Item(i, p.put()));
      out.push_back(path_of(p.get()));
    }
    return out;
  }

  ComPtr<ICKBUserManager> users_;
  ComPtr<CPCatPermissionManager> manager_;
};

}  // namespace drav::catalog::testing
