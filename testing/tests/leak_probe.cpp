// A test program for the live-object check itself: one test leaks a
// reference (and must fail, see CMakeLists.txt), the others end with what
// they began with or say why not.
#include <gtest/gtest.h>

#include <orvane/com/object.h>

#include "drav/testing/live_objects.h"

namespace {

class Thing final : public orvane::com::ComObject<Thing, IPersist> {
 public:
  HRESULT GetClassID(CLSID* p) override { return *p = GUID_NULL, S_OK; }
};

TEST(Probe, LeaksAReference) {
  orvane::com::ComPtr<Thing> thing = orvane::com::make_object<Thing>();
  thing->AddRef();  // never released
}

TEST(Probe, ReleasesEverything) {
  orvane::com::ComPtr<Thing> thing = orvane::com::make_object<Thing>();
  orvane::com::ComPtr<IPersist> other(thing.get());
  EXPECT_EQ(thing->ref_count(), 2);
}

TEST(Probe, KeepsOnPurpose) {
  static orvane::com::ComPtr<Thing> cache = orvane::com::make_object<Thing>();
  drav::testing::keep_live_objects();
}

TEST(Probe, KeptForTheLibrary) {
  static Thing* const cache = orvane::com::keep_for_library(orvane::com::make_object<Thing>().detach());
  EXPECT_TRUE(cache);
}

}  // namespace
