// The framework objects: values made from their texts, domains, messages,
// parameters and basic validation.
#include "test_support.h"

namespace {

using namespace gptest;

TEST(GpFramework, Placeholder) { SUCCEED(); }

}  // namespace
