// The live-object check of every test program: after each test, the count
// of this program's COM objects (orvane::com::this_module().objects) must be
// back where it was when the test started, so a test that leaks a reference
// fails. The check runs in the main() of drav_testing_main, which every
// drav_add_gtest program links.
//
// Objects made once and kept for the life of the program are marked with
// orvane::com::keep_for_library() where they are made, and do not count. A
// test that keeps objects alive on purpose past its end says so:
//
//   drav::testing::keep_live_objects();
#pragma once

namespace drav::testing {

// Lets the running test end with more (or fewer) live objects than it began
// with.
void keep_live_objects();

}  // namespace drav::testing
