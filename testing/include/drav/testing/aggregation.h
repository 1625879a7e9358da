// Tests of a class that can be made inside an outer object:
//
//   EXPECT_TRUE(drav::testing::aggregates(CreateThing, IThing::iid));
//
// makes the class inside an outer object of the test's own and expects
// that the creator, given the outer object,
//   - refuses every interface but IUnknown (CLASS_E_NOAGGREGATION, null
//     out), since the outer object must keep the inner unknown;
//   - asked for IUnknown, hands out the inner unknown, which is not the
//     outer object and answers `iid`;
// and that once the outer object hands out `iid` as its own, the
// interface's references count on the outer object and its IUnknown is the
// outer object's. Releasing the outer object ends the inner one.
//
//   ComPtr<IUnknown> outer = drav::testing::make_aggregated(CreateThing);
//   ComPtr<IThing> thing = outer.as<IThing>();   // the inner object at work
#pragma once

#include <gtest/gtest.h>

#include <orvane/com/com.h>
#include <orvane/com/ptr.h>

namespace drav::testing {

using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

::testing::AssertionResult aggregates(CreateFunction create, REFIID iid);

// An outer object (answering IPersist itself) holding a new inner object
// of `create`; null when the creator refuses.
orvane::com::ComPtr<IUnknown> make_aggregated(CreateFunction create);

}  // namespace drav::testing
