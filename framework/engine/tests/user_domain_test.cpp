// Who the current user of a product library is: the operating-system
// account, in the domain that the installation recorded. Nothing that a
// process can put into its environment changes the answer.
#include <gtest/gtest.h>

#include <orvane/com/testing.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>

#include "drav/testing/private_folder.h"
#include "environment_classes.h"

namespace {

TEST(UserDomain, ComesFromTheMachineSettingNeverFromTheProcessEnvironment) {
  drav::testing::PrivateFolder folder("drav-domain");
  drav::testing::ScopedEnv evil("USERDOMAIN", "EVIL");
  orvane::os::set_computer_name_override("WORKSTATION7");
  orvane::com::Bstr domain;
  ASSERT_HR(S_OK, drav::environments::user_domain(domain));
  EXPECT_EQ(u"WORKSTATION7", domain.view());  // nothing recorded: the computer's name
  ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", "CORP"));
  ASSERT_HR(S_OK, drav::environments::user_domain(domain));
  EXPECT_EQ(u"CORP", domain.view());
  orvane::os::set_computer_name_override(std::nullopt);
}

}  // namespace
