// System message texts and symbolic names of HRESULTs.
#include "orvane/com/com.h"
#include "orvane/com/hresult.h"
#include "orvane/com/testing.h"

using namespace orvane::com;

TEST(DravFormatMessage, StandardTexts) {
  struct Case {
    HRESULT hr;
    const char* text;  // null: no text
  } cases[] = {
      {E_INVALIDARG, "The parameter is incorrect."},
      {E_FAIL, "Unspecified error"},
      {E_NOTIMPL, "Not implemented"},
      {E_POINTER, "Invalid pointer"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_ABORT, "Operation aborted"},
      {E_ACCESSDENIED, "Access is denied."},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {CO_E_CLASSSTRING, "Invalid class string"},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
      {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
      {DISP_E_TYPEMISMATCH, "Type mismatch."},
      {DISP_E_OVERFLOW, "Out of present range."},
      {STG_E_INVALIDFUNCTION, "Unable to perform requested operation."},
      {CONNECT_E_NOCONNECTION, nullptr},
      {DRAV_HR(0x8004DEAD), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hresult_name(c.hr));
    Bstr text = Bstr::attach(DravFormatMessage(c.hr));
    if (c.text)
      EXPECT_EQ(text.utf8(), c.text);
    else
      EXPECT_TRUE(text.is_null());
  }
}

TEST(HresultName, NamesAndHex) {
  EXPECT_EQ(hresult_name(E_INVALIDARG), "E_INVALIDARG");
  EXPECT_EQ(hresult_name(S_OK), "S_OK");
  EXPECT_EQ(hresult_name(CONNECT_E_NOCONNECTION), "CONNECT_E_NOCONNECTION");
  EXPECT_EQ(hresult_name(DRAV_HR(0x8004DEAD)), "0x8004DEAD");
  EXPECT_FALSE(orvane::com::testing::hr_equal("a", "b", S_OK, E_FAIL));
  EXPECT_NE(std::string(orvane::com::testing::hr_equal("a", "b", S_OK, E_FAIL).message()).find("E_FAIL"),
            std::string::npos);
}
