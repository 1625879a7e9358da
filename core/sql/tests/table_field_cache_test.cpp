// The table and field name cache over select and from clauses, and the
// value texts.
#include <gtest/gtest.h>

#include "drav/core/table_field_cache.h"
#include "drav/core/value_text.h"
#include "drav/testing/fake_workspace.h"

namespace drav::core::testing {
namespace {

using namespace ::drav::testing;  // the kit's fake workspaces

using orvane::com::to_utf8;
using utils::wide_string;
// The inner call is qualified so that it reaches the library function taking a view and does not
// come back to this overload.
std::string to_utf8(const wide_string& s) { return orvane::com::to_utf8(s.view()); }

std::vector<std::string> utf8(const std::vector<wide_string>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(to_utf8(s));
  return out;
}

// Fixture for the cache tests. The target table ROADS starts with the single field OBJECTID, which
// is why the expected lists for ROADS below begin with that name even when the select clause
// doesn't mention it.
class NameCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ws = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeLocalDatabase, u"/d/x.gdb");
    roads = ws->add(u"ROADS", halvexDatasetTypeTable, {{u"OBJECTID", halvexFieldTypeOID}});
  }
  utils::TableFieldCache build(const wide_string& select, const wide_string& from) {
    utils::TableFieldCache cache;
    cache.build(roads, select, from, true);
    return cache;
  }
  ComPtr<FakeWorkspace> ws;
  FakeTable* roads = nullptr;
};

// R.NAME is filed under RIVERS because the from clause gives R as its alias. WIDTH has no
// qualifier and goes to the target table, after its own OBJECTID. LAKES.* is stored as a field
// spelt "*" and is not expanded.
TEST_F(NameCache, TablesAliasesAndFields) {
  auto cache = build(u"R.NAME, WIDTH, LAKES.*", u"RIVERS R, LAKES");
  EXPECT_EQ(utf8(cache.tables()), (std::vector<std::string>{"ROADS", "RIVERS", "LAKES"}));
  EXPECT_EQ(to_utf8(cache.alias_of(u"RIVERS")), "R");
  EXPECT_EQ(to_utf8(cache.alias_of(u"LAKES")), "");
  EXPECT_EQ(utf8(cache.fields_of(u"ROADS")), (std::vector<std::string>{"OBJECTID", "WIDTH"}));
  EXPECT_EQ(utf8(cache.fields_of(u"RIVERS")), (std::vector<std::string>{"NAME"}));
  EXPECT_TRUE(cache.has_field(u"LAKES", u"*"));
  EXPECT_FALSE(cache.has_field(u"R", u"NAME"));  // aliases are no keys
}

// Repeated fields are dropped without regard to case, the first spelling winning: "a, A, a" leaves
// one "a". Table keys do regard case, so ROADS.X and roads.X land in two separate lists. An item
// with an empty table or field part, such as ".X" or "T.", adds nothing.
TEST_F(NameCache, SelectItems) {
  struct Case {
    const char16_t *select, *from;
    const char16_t* table;
    std::vector<std::string> fields;
  } cases[] = {
      {u"NAME as N", u"", u"ROADS", {"OBJECTID", "NAME as N"}},
      {u"R.NAME as N", u"RIVERS R", u"RIVERS", {"NAME as N"}},
      {u"a, A, a", u"", u"ROADS", {"OBJECTID", "a"}},
      {u"ROADS.X, roads.X", u"", u"ROADS", {"OBJECTID", "X"}},
      {u"ROADS.X, roads.X", u"", u"roads", {"X"}},
      {u"*.*", u"", u"*", {"*"}},
      {u".X, T.", u"", u"ROADS", {"OBJECTID"}},
      {u".X, T.", u"", u"T", {}},
  };
  // Each case builds its own cache, so fields from one select clause can't show up in the next.
  for (const auto& c : cases) {
    auto cache = build(c.select, c.from);
    EXPECT_EQ(utf8(cache.fields_of(c.table)), c.fields) << to_utf8(c.select) << " / " << to_utf8(c.table);
  }
  // "roads" gets fields but is no table of the list.
  EXPECT_EQ(utf8(build(u"roads.X", u"").tables()), (std::vector<std::string>{"ROADS"}));
}

TEST_F(NameCache, FromEntries) {
  auto cache = build(u"", u"RIVERS  AS  R");
  EXPECT_EQ(to_utf8(cache.alias_of(u"RIVERS")), "AS  R");
  // An empty entry between commas is dropped. A from entry that repeats the target table is not
  // merged with it, so ROADS is listed twice.
  EXPECT_EQ(utf8(build(u"", u"A,,B").tables()), (std::vector<std::string>{"ROADS", "A", "B"}));
  EXPECT_EQ(utf8(build(u"", u"ROADS").tables()), (std::vector<std::string>{"ROADS", "ROADS"}));
  // The list starts with an old entry to show that tokenize replaces its contents instead of
  // appending. Pieces are trimmed of blanks and tabs, and those left empty are dropped.
  std::vector<wide_string> pieces{wide_string(u"old")};
  utils::tokenize(u" a , ,b\t,", u',', pieces);
  EXPECT_EQ(utf8(pieces), (std::vector<std::string>{"a", "b"}));
}

TEST(ValueText, Variants) {
  VARIANT v;
  VariantInit(&v);
  // The bits are written through llVal and read back through the member that vt selects. The error
  // value 0x80004005 is therefore read as signed 32 bits, -2147467259. Currency counts
  // ten-thousandths: 123400 / 10000 gives 12.34. A type without a conversion shows its number, and
  // VT_BYREF adds 16384 to VT_I4's 3, giving 16387.
  struct Case {
    VARTYPE vt;
    LONGLONG bits;
    std::string text;
  } cases[] = {
      {VT_EMPTY, 0, "<Nothing>"},
      {VT_NULL, 0, "<Null>"},
      {VT_I4, -5, "-5"},
      {VT_I2, -7, "-7"},
      {VT_UI1, 200, "200"},
      {VT_BOOL, VARIANT_TRUE, "1"},
      {VT_BOOL, 0, "0"},
      {VT_BOOL, 5, "1"},
      {VT_ERROR, 0x80004005LL, "-2147467259"},
      {VT_UI4, 0xFFFFFFFFLL, "4294967295"},
      {VT_CY, 123400, "12.34"},
      {VT_CY, -5000, "-0.5"},
      {VT_CY, 70000, "7"},
      {VT_I1, 'x', "x"},
      {VT_I8, 1, "<Type #20>"},
      {VT_I4 | VT_BYREF, 0, "<Type #16387>"},
      {VT_UNKNOWN, 0, "<IUnknown>"},
      {VT_DISPATCH, 0, "<IDispatch>"},
  };
  for (const auto& c : cases) {
    v.vt = c.vt;
    v.llVal = c.bits;
    EXPECT_EQ(to_utf8(utils::to_wide_string(v)), c.text) << c.vt;
  }
  // Floating values are written with six significant digits, so 123.4567 is rounded to 123.457.
  v.vt = VT_R8;
  v.dblVal = 123.4567;
  EXPECT_EQ(to_utf8(utils::to_wide_string(v)), "123.457");
  v.vt = VT_R4;
  v.fltVal = 1.5f;
  EXPECT_EQ(to_utf8(utils::to_wide_string(v)), "1.5");
  orvane::com::Variant text(Bstr(u"abc"));
  EXPECT_EQ(to_utf8(utils::to_wide_string(*text.get())), "abc");
  // The third member is the day of the week, so the 2 after the 0 is the day of the month: 2
  // January 2005, 13:04:05. Passing true for the date leaves the time out, while the date variant
  // shows both.
  SYSTEMTIME st{2005, 1, 0, 2, 13, 4, 5, 0};
  DATE d = 0;
  SystemTimeToVariantTime(&st, &d);
  EXPECT_EQ(to_utf8(utils::to_wide_string(d, true)), "1/2/2005");
  EXPECT_EQ(to_utf8(utils::to_wide_string(*orvane::com::Variant::date(d).get())), "1/2/2005 1:04:05 PM");
}

// The number after "Error Code" is the distance from 0x80040200: 0x80040201 gives 1 and 0x80040203
// gives 3. The base value itself is outside that range and must not be shown this way. Other codes
// give the system's message text, or "Unknown error" with the code in hex if there is none.
TEST(ValueText, ComErrors) {
  EXPECT_EQ(to_utf8(utils::to_wide_string(utils::com_error{DRAV_HR(0x80040201), nullptr})), "Error Code: 1\n");
  EXPECT_EQ(to_utf8(utils::to_wide_string(utils::com_error{E_INVALIDARG, nullptr})), "The parameter is incorrect.\n");
  EXPECT_EQ(to_utf8(utils::to_wide_string(utils::com_error{DRAV_HR(0x80990001), nullptr})),
            "Unknown error 0x80990001\n");
  EXPECT_FALSE(
      to_utf8(utils::to_wide_string(utils::com_error{DRAV_HR(0x80040200), nullptr})).starts_with("Error Code"));

  // With an error object attached, its description, source and GUID follow the code line, and the
  // last line has no line break. com_error is given the bare pointer from info.get(), so info has
  // to stay alive through the call.
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"Bad thing"));
  create->SetSource(const_cast<LPOLESTR>(u"OndrelCOM.X"));
  create->SetGUID(make_guid("A2ED7091-362F-4295-8B02-1640EF8AE790"));
  auto info = create.as<IErrorInfo>();
  EXPECT_EQ(to_utf8(utils::to_wide_string(utils::com_error{DRAV_HR(0x80040203), info.get()})),
            "Error Code: 3\nDescription: Bad thing\nSource: OndrelCOM.X\nGUID: {A2ED7091-362F-4295-8B02-1640EF8AE790}");
}

}  // namespace
}  // namespace drav::core::testing
