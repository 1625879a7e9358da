// The unit converter: exact length factors both ways, page units, decimal
// degrees along the equator, and units it does not know.
#include <gtest/gtest.h>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "orvane/systemutility/interfaces.h"

namespace {

using orvane::com::ComPtr;

class UnitConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_HR(S_OK,
              CoCreateInstance(CLSID_UnitConverter, nullptr, CLSCTX_ALL, IID_IUnitConverter, converter_.put_void()));
  }
  ComPtr<IUnitConverter> converter_;
};

TEST_F(UnitConverterTest, ConvertsLengthsAndPageUnits) {
  struct Case {
    double value;
    halvexUnits from, to;
    double expected;
  };
  const Case cases[] = {
      {1, halvexInches, halvexMillimeters, 25.4},
      {72, halvexPoints, halvexInches, 1},
      {1, halvexMiles, halvexFeet, 5280},
      {1, halvexNauticalMiles, halvexMeters, 1852},
      {2.5, halvexCentimeters, halvexMillimeters, 25},
      {1, halvexKilometers, halvexDecimeters, 10000},
      {3, halvexYards, halvexFeet, 9},
      {7, halvexMeters, halvexMeters, 7},
      {1, halvexDecimalDegrees, halvexMeters, 111319.49079327357},
  };
  for (const Case& c : cases) {
    double result = 0;
    ASSERT_HR(S_OK, converter_->ConvertUnits(c.value, c.from, c.to, &result));
    EXPECT_NEAR(result, c.expected, 1e-9 * std::max(1.0, c.expected)) << c.from << " -> " << c.to;
  }
}

// A result beyond the range of a double is an overflow with a message; a
// product that only the division brings back into range is no overflow.
TEST_F(UnitConverterTest, AResultOutOfRangeIsAnOverflow) {
  double result = 7;
  EXPECT_HR(DISP_E_OVERFLOW, converter_->ConvertUnits(1e307, halvexKilometers, halvexMillimeters, &result));
  EXPECT_EQ(0.0, result);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, info.put()));
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(std::u16string_view(u"The converted value is out of range of a double."), orvane::com::bstr_view(text));
  SysFreeString(text);
  ASSERT_HR(S_OK, converter_->ConvertUnits(1e308, halvexMiles, halvexKilometers, &result));
  EXPECT_NEAR(1.609344e308, result, 1e295);
}

TEST_F(UnitConverterTest, RefusesUnknownUnitsAndNullResult) {
  double result = 0;
  EXPECT_HR(E_INVALIDARG, converter_->ConvertUnits(1, halvexUnknownUnits, halvexMeters, &result));
  EXPECT_HR(E_INVALIDARG, converter_->ConvertUnits(1, halvexMeters, static_cast<halvexUnits>(99), &result));
  EXPECT_HR(E_POINTER, converter_->ConvertUnits(1, halvexMeters, halvexFeet, nullptr));
}

}  // namespace
