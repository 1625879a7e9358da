// main() of the test programs, with the live-object check around each test.
#include "drav/testing/live_objects.h"

#include <gtest/gtest.h>

#include <orvane/com/object.h>

namespace drav::testing {
namespace {

bool g_keep = false;

// Objects kept for the life of the program (caches made at first use) do
// not count.
LONG live_objects() {
  const auto& m = orvane::com::this_module();
  return m.objects.load() - m.kept.load();
}

class LiveObjectCheck final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    g_keep = false;
    at_start_ = live_objects();
  }
  // Runs before the result printer's OnTestEnd (listeners end in reverse
  // order), so the failure belongs to the test and is shown with it.
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const LONG now = live_objects();
    if (now != at_start_ && !g_keep && !info.result()->Skipped())
      ADD_FAILURE() << "the test ends with " << now - at_start_
                    << " live COM object(s) more than it started with: a reference leaks";
  }
  LONG at_start_ = 0;
};

}  // namespace

void keep_live_objects() { g_keep = true; }

}  // namespace drav::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new drav::testing::LiveObjectCheck);
  return RUN_ALL_TESTS();
}
