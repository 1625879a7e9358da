// System message texts and symbolic names of HRESULTs.
#include "orvane/com/activation.h"
#include "orvane/com/com.h"
#include "orvane/com/hresult.h"
#include "orvane/com/testing.h"
#include "orvane/com/typeinfo.h"

using namespace orvane::com;

// Compares exact wording, down to the final full stop that some texts have and others lack. The
// last row uses a code without a text.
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
      {CONNECT_E_NOCONNECTION, "There is no connection for this connection ID."},
      {ERROR_BADDB_HR, "The configuration registry database is corrupt."},
      {DRAV_HR(0x8004DEAD), nullptr},
  };
  for (const Case& c : cases) {
    // Names the code in a failure message, since all rows run through the same checks.
    SCOPED_TRACE(hresult_name(c.hr));
    // The function returns a BSTR that belongs to the caller. Attaching it takes it over without a
    // copy and frees it at the end of each round.
    Bstr text = Bstr::attach(DravFormatMessage(c.hr));
    // A code without a text must give a null BSTR. Comparing text alone could not tell that from
    // an empty string.
    if (c.text)
      EXPECT_EQ(text.utf8(), c.text);
    else
      EXPECT_TRUE(text.is_null());
  }
}

// Every failure that the runtime and the registry hive return has a text, so
// that a tool reporting it never prints a bare number.
TEST(DravFormatMessage, EveryPlatformCodeHasText) {
  // The list is kept by hand, so a code that the runtime starts to return is covered only once it
  // is added here. Some entries are the same number under two names: HRESULT_FROM_WIN32(5) is
  // 0x80070005, which is also E_ACCESSDENIED, and code 87 gives E_INVALIDARG. The repeats do no
  // harm, as each entry is looked up by itself.
  const HRESULT codes[] = {
      E_NOTIMPL, E_NOINTERFACE, E_POINTER, E_ABORT, E_FAIL, E_UNEXPECTED, E_ACCESSDENIED, E_HANDLE, E_OUTOFMEMORY,
      E_INVALIDARG, CO_E_NOTINITIALIZED, CO_E_CLASSSTRING, CO_E_DLLNOTFOUND, CO_E_ERRORINDLL, CLASS_E_NOAGGREGATION,
      CLASS_E_CLASSNOTAVAILABLE, REGDB_E_READREGDB, REGDB_E_WRITEREGDB, REGDB_E_KEYMISSING, REGDB_E_INVALIDVALUE,
      REGDB_E_CLASSNOTREG, REGDB_E_IIDNOTREG, CONNECT_E_NOCONNECTION, CONNECT_E_ADVISELIMIT, CONNECT_E_CANNOTCONNECT,
      CONNECT_E_OVERRIDDEN, CAT_E_CATIDNOEXIST, CAT_E_NODESCRIPTION, RPC_E_CHANGED_MODE, SELFREG_E_TYPELIB,
      SELFREG_E_CLASS, TYPE_E_ELEMENTNOTFOUND, TYPE_E_LIBNOTREGISTERED, TYPE_E_CANTLOADLIBRARY, TYPE_E_REGISTRYACCESS,
      TYPE_E_INVALIDSTATE, TYPE_E_BADMODULEKIND, TYPE_E_WRONGTYPEKIND, TYPE_E_INVDATAREAD, TYPE_E_UNSUPFORMAT,
      DISP_E_UNKNOWNINTERFACE, DISP_E_MEMBERNOTFOUND, DISP_E_PARAMNOTFOUND, DISP_E_TYPEMISMATCH, DISP_E_UNKNOWNNAME,
      DISP_E_NONAMEDARGS, DISP_E_BADVARTYPE, DISP_E_EXCEPTION, DISP_E_OVERFLOW, DISP_E_BADINDEX, DISP_E_UNKNOWNLCID,
      DISP_E_ARRAYISLOCKED, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL, STG_E_INVALIDFUNCTION, STG_E_FILENOTFOUND,
      STG_E_PATHNOTFOUND, STG_E_ACCESSDENIED, STG_E_INVALIDPOINTER, STG_E_INSUFFICIENTMEMORY, STG_E_READFAULT,
      STG_E_WRITEFAULT, STG_E_INVALIDPARAMETER, STG_E_MEDIUMFULL, STG_E_INVALIDHEADER, STG_E_DOCFILECORRUPT,
      ERROR_FILE_NOT_FOUND_HR, ERROR_PATH_NOT_FOUND_HR, ERROR_MOD_NOT_FOUND_HR, ERROR_PROC_NOT_FOUND_HR,
      ERROR_INVALID_DATA_HR, ERROR_ALREADY_EXISTS_HR,
      // what the registry functions answer: Win32 codes 2, 5, 6, 14, 87, 234, 259, 1009, 1012, 1013, 1630
      // and 1392 (a damaged file)
      HRESULT_FROM_WIN32(2), HRESULT_FROM_WIN32(5), HRESULT_FROM_WIN32(6), HRESULT_FROM_WIN32(14),
      HRESULT_FROM_WIN32(87), HRESULT_FROM_WIN32(234), HRESULT_FROM_WIN32(259), HRESULT_FROM_WIN32(1009),
      HRESULT_FROM_WIN32(1012), HRESULT_FROM_WIN32(1013), HRESULT_FROM_WIN32(1630), HRESULT_FROM_WIN32(1392)};
  for (HRESULT hr : codes) {
    Bstr text = Bstr::attach(DravFormatMessage(hr));
    // Asks only that some text exists; the exact wording of the common codes is checked in the
    // test above. The name is printed on failure because the loop has no trace of its own.
    EXPECT_FALSE(text.view().empty()) << hresult_name(hr);
  }
}

TEST(HresultName, NamesAndHex) {
  EXPECT_EQ(hresult_name(E_INVALIDARG), "E_INVALIDARG");
  EXPECT_EQ(hresult_name(S_OK), "S_OK");
  EXPECT_EQ(hresult_name(CONNECT_E_NOCONNECTION), "CONNECT_E_NOCONNECTION");
  // A code without a symbolic name appears as 0x and eight upper-case hexadecimal digits.
  EXPECT_EQ(hresult_name(DRAV_HR(0x8004DEAD)), "0x8004DEAD");
  // Called as a plain function, a mismatch comes back as a result that can be examined and does
  // not fail this test. The first two arguments stand where the macros pass the source text of the
  // compared expressions.
  EXPECT_FALSE(orvane::com::testing::hr_equal("a", "b", S_OK, E_FAIL));
  // The message has to contain the symbolic name of the code, so that a failed comparison can be
  // read without looking up numbers.
  EXPECT_NE(std::string(orvane::com::testing::hr_equal("a", "b", S_OK, E_FAIL).message()).find("E_FAIL"),
            std::string::npos);
}
