// Clock, user and machine: the server and local time texts, names,
// environment variables, GUID texts and decimal years.
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/system.h>

#include "../src/utility_support.h"
#include "drav/testing/fake_workspace.h"
#include "test_env.h"

namespace {

using namespace h13test;
using drav::testing::FakeWorkspace;
using orvane::com::make_object;

// The zero after the month fills SYSTEMTIME's day-of-week slot, which comes before the day and
// which the conversion to a DATE ignores. The casts are needed because brace initialisation
// refuses to narrow an int to a WORD.
DATE ole_date(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME st{static_cast<WORD>(y),  static_cast<WORD>(mo), 0, static_cast<WORD>(d), static_cast<WORD>(h),
                static_cast<WORD>(mi), static_cast<WORD>(s),  0};
  DATE out = 0;
  SystemTimeToVariantTime(&st, &out);
  return out;
}

class ClockTest : public UtilsTest {
 protected:
  // The clock and the two names are overridden through free functions, not fixture members, so
  // without this reset a value set by one test would still answer in the next.
  void TearDown() override {
    drav::core::dravutils::set_local_clock_for_testing(std::nullopt);
    orvane::os::set_user_name_override(std::nullopt);
    orvane::os::set_computer_name_override(std::nullopt);
    UtilsTest::TearDown();
  }
};

// Month, day and hour carry no leading zero while minutes and seconds have two digits, so 9, 7, 5
// reads 9:07:05. Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
TEST_F(ClockTest, ServerTimeText) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char16_t* expected;
  };
  const Case cases[] = {
      {2026, 3, 3, 9, 7, 5, u"3/3/2026 9:07:05 AM"},         {2026, 12, 18, 0, 5, 9, u"12/18/2026 12:05:09 AM"},
      {2026, 6, 1, 12, 0, 0, u"6/1/2026 12:00:00 PM"},       {2026, 6, 1, 13, 30, 0, u"6/1/2026 1:30:00 PM"},
      {1999, 12, 31, 23, 59, 59, u"12/31/1999 11:59:59 PM"}, {2026, 1, 1, 11, 0, 0, u"1/1/2026 11:00:00 AM"},
  };
  auto ws = make_object<FakeWorkspace>();
  for (const Case& c : cases) {
    ws->server_time = Variant::date(ole_date(c.y, c.mo, c.d, c.h, c.mi, c.s));
    Bstr out;
    ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetGeodatabaseTime(ws.get(), out.put()));
    EXPECT_EQ(text(out), c.expected);
  }
}

// Every writer of the 12-hour form reads 12 in the hour after midnight and
// after noon: the server's time, the local time, and a workspace's time
// from either clock.
TEST_F(ClockTest, TheHourAfterMidnightAndNoonReadsTwelve) {
  struct Case {
    int h, mi, s;
    const char16_t* time;
  };
  const Case cases[] = {
      {0, 0, 1, u"12:00:01 AM"},  {0, 26, 35, u"12:26:35 AM"}, {0, 59, 59, u"12:59:59 AM"},
      {1, 0, 0, u"1:00:00 AM"},   {12, 0, 0, u"12:00:00 PM"},  {12, 26, 35, u"12:26:35 PM"},
      {12, 59, 59, u"12:59:59 PM"}, {13, 0, 0, u"1:00:00 PM"},
  };
  auto server = make_object<FakeWorkspace>();
  auto clockless = make_object<FakeWorkspace>();
  // Without this interface the workspace has no server time to offer, so Workspace_GetTime has to
  // take the local clock set in the loop.
  clockless->disable(IID_IDatabaseConnectionInfo2);
  for (const Case& c : cases) {
    SCOPED_TRACE(orvane::com::to_utf8(c.time));
    const std::u16string date = u"12/18/2026";
    server->server_time = Variant::date(ole_date(2026, 12, 18, c.h, c.mi, c.s));
    // Server and local clock get the same moment, so the texts below can differ only in layout.
    // The 0 after the month is again the day of the week.
    drav::core::dravutils::set_local_clock_for_testing(SYSTEMTIME{
        2026, 12, 0, 18, static_cast<WORD>(c.h), static_cast<WORD>(c.mi), static_cast<WORD>(c.s), 0});
    Bstr out;
    ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetGeodatabaseTime(server.get(), out.put()));
    // Server time puts the date first, as in 12/18/2026 12:26:35 AM. Local time puts it last, as
    // in 12:26:35 AM 12/18/2026, so the order tells which clock answered.
    EXPECT_EQ(text(out), date + u" " + c.time);
    ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetTime(server.get(), out.put()));
    EXPECT_EQ(text(out), date + u" " + c.time);
    ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetTime(clockless.get(), out.put()));
    // The brackets build a u16string from the space and the date first. Without them the pointer
    // c.time would be added to a literal, which does not compile.
    EXPECT_EQ(text(out), c.time + (u" " + date));
    ASSERT_HR(S_OK, CDRAVUtils::System_GetTime(out.put()));
    EXPECT_EQ(text(out), c.time + (u" " + date));
  }
}

TEST_F(ClockTest, ServerTimeOfALocalGeodatabaseComesFromItsClock) {
  namespace gdb = orvane::geodatabase;
  ComPtr<IWorkspace> ws = drav::testing::make_local_workspace(dir_, "clock");
  ASSERT_TRUE(ws);
  // This clock is not among the things TearDown resets, so the test has to clear it itself. The
  // call in between uses EXPECT and not ASSERT, because an ASSERT that failed would return with
  // the clock still set.
  gdb::set_server_clock([] { return ole_date(2026, 3, 3, 9, 7, 5); });
  Bstr out;
  EXPECT_HR(S_OK, CDRAVUtils::Workspace_GetGeodatabaseTime(ws.get(), out.put()));
  gdb::set_server_clock({});
  EXPECT_EQ(text(out), u"3/3/2026 9:07:05 AM");
}

TEST_F(ClockTest, NoServerClockLeavesTheCallersTextAndTheCallerFallsBackToTheLocalClock) {
  auto ws = make_object<FakeWorkspace>();
  ws->disable(IID_IDatabaseConnectionInfo2);
  drav::core::dravutils::set_local_clock_for_testing(SYSTEMTIME{2026, 12, 0, 18, 0, 9, 32, 0});

  // The string starts with known text because S_OK alone does not say whether a time was written.
  // A caller who wants to fall back to the local clock has to look at the text, for instance by
  // starting with an empty one.
  BSTR raw = SysAllocString(u"kept");
  EXPECT_HR(S_OK, CDRAVUtils::Workspace_GetGeodatabaseTime(ws.get(), &raw));
  EXPECT_EQ(orvane::com::bstr_view(raw), u"kept");
  EXPECT_HR(S_OK, CDRAVUtils::Workspace_GetGeodatabaseTime(nullptr, &raw));
  EXPECT_EQ(orvane::com::bstr_view(raw), u"kept");
  // An empty or null server value leaves it too.
  ws->enable_all();
  for (Variant v : {Variant(), Variant::null()}) {
    ws->server_time = v;
    EXPECT_HR(S_OK, CDRAVUtils::Workspace_GetGeodatabaseTime(ws.get(), &raw));
    EXPECT_EQ(orvane::com::bstr_view(raw), u"kept");
  }
  // The calls left the caller's pointer in place, so the string allocated above still belongs to
  // the test.
  SysFreeString(raw);

  Bstr local;
  // Hour 0 of the local clock reads 12, with the time in front of the date.
  ASSERT_HR(S_OK, CDRAVUtils::System_GetTime(local.put()));
  EXPECT_EQ(text(local), u"12:09:32 AM 12/18/2026");
  EXPECT_HR(E_POINTER, CDRAVUtils::Workspace_GetGeodatabaseTime(ws.get(), nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::System_GetTime(nullptr));
}

TEST_F(ClockTest, QueryFailuresOtherThanNoInterfaceAreReturned) {
  // E_NOINTERFACE counts as having no server clock and ends in S_OK. This workspace answers the
  // same query with E_ACCESSDENIED, which must reach the caller and must not be covered up by the
  // local time.
  struct Refusing final : orvane::com::ComObject<Refusing, IWorkspace> {
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IDatabaseConnectionInfo2) {
        *ppv = nullptr;
        return E_ACCESSDENIED;
      }
      // Other interfaces still resolve as usual, so the failure can come only from the connection
      // info query.
      return ComObject::QueryInterface(riid, ppv);
    }
    ONDREL_STUB_IWorkspace_ALL
  };
  auto ws = make_object<Refusing>();
  BSTR raw = nullptr;
  EXPECT_HR(E_ACCESSDENIED, CDRAVUtils::Workspace_GetGeodatabaseTime(ws.get(), &raw));
  EXPECT_EQ(raw, nullptr);
  EXPECT_HR(E_ACCESSDENIED, CDRAVUtils::Workspace_GetTime(ws.get(), &raw));
  EXPECT_EQ(raw, nullptr);
}

TEST_F(ClockTest, WorkspaceTimeUsesTheStandardConversionOrTheLocalClock) {
  drav::core::dravutils::set_local_clock_for_testing(SYSTEMTIME{2026, 12, 0, 18, 0, 9, 32, 0});
  auto ws = make_object<FakeWorkspace>();
  ws->server_time = Variant::date(ole_date(2026, 3, 3, 9, 7, 5));
  Bstr out;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetTime(ws.get(), out.put()));
  Bstr standard;
  // The expected text comes from the same system conversion with locale 0 and no flags, so the
  // comparison holds whatever date format that conversion gives.
  VarBstrFromDate(ole_date(2026, 3, 3, 9, 7, 5), 0, 0, standard.put());
  EXPECT_EQ(text(out), text(standard));

  ws->disable(IID_IDatabaseConnectionInfo2);
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetTime(ws.get(), out.put()));
  EXPECT_EQ(text(out), u"12:09:32 AM 12/18/2026");

  // A null workspace is an error here, whereas Workspace_GetGeodatabaseTime accepts it with S_OK
  // and leaves the text alone.
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Input feature is invalid", CDRAVUtils::Workspace_GetTime(nullptr, out.put()));
}

TEST_F(ClockTest, UserAndComputerNames) {
  orvane::os::set_user_name_override("gis.editor");
  orvane::os::set_computer_name_override("WS01");
  Bstr user, computer;
  ASSERT_HR(S_OK, CDRAVUtils::System_GetUser(user.put()));
  ASSERT_HR(S_OK, CDRAVUtils::System_GetComputer(computer.put()));
  EXPECT_EQ(text(user), u"gis.editor");
  EXPECT_EQ(text(computer), u"WS01");

  // A name that does not fit 254 characters fails and leaves the result.
  orvane::os::set_user_name_override(std::string(255, 'u'));
  // The 255-character name set above is one over the limit. The raw pointer starts null, so a
  // partial or truncated name would show.
  BSTR raw = nullptr;
  EXPECT_HR(E_FAIL, CDRAVUtils::System_GetUser(&raw));
  EXPECT_EQ(raw, nullptr);
  // Exactly 254 characters is the longest name accepted, and it must come back whole.
  orvane::os::set_user_name_override(std::string(254, 'u'));
  ASSERT_HR(S_OK, CDRAVUtils::System_GetUser(user.put()));
  EXPECT_EQ(user.length(), 254u);
  EXPECT_HR(E_POINTER, CDRAVUtils::System_GetUser(nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::System_GetComputer(nullptr));
}

TEST_F(ClockTest, EnvironmentVariables) {
  orvane::os::set_environment_variable("H13_EMPTY", "");
  // A value of 5000 characters would expose a fixed buffer that cuts long values short.
  orvane::os::set_environment_variable("H13_LONG", std::string(5000, 'x'));
  orvane::os::set_environment_variable("H13_SHORT", "value");
  // Passing nullopt removes the variable, so the missing case does not depend on the environment
  // the tests run in.
  orvane::os::set_environment_variable("H13_MISSING", std::nullopt);
  Bstr out;
  ASSERT_HR(S_OK, CDRAVUtils::System_GetEnvironmentVariable(Bstr("H13_SHORT"), out.put()));
  EXPECT_EQ(text(out), u"value");
  ASSERT_HR(S_OK, CDRAVUtils::System_GetEnvironmentVariable(Bstr("H13_LONG"), out.put()));
  EXPECT_EQ(out.length(), 5000u);
  // An empty variable, a missing one and an empty name give the same answer: E_FAIL with an
  // allocated, zero-length string and not a null one. Callers cannot tell the first two apart.
  for (const char* name : {"H13_EMPTY", "H13_MISSING", ""}) {
    EXPECT_HR(E_FAIL, CDRAVUtils::System_GetEnvironmentVariable(Bstr(name), out.put())) << name;
    EXPECT_FALSE(out.is_null());
    EXPECT_TRUE(out.empty());
  }
  EXPECT_HR(E_FAIL, CDRAVUtils::System_GetEnvironmentVariable(nullptr, out.put()));
  EXPECT_HR(E_POINTER, CDRAVUtils::System_GetEnvironmentVariable(Bstr("H13_SHORT"), nullptr));
}

TEST_F(ClockTest, GuidTextsHaveBracesOnlyForVariantTrue) {
  struct Case {
    VARIANT_BOOL flag;
    UINT length;
  };
  // A GUID text has 32 hex digits and 4 hyphens, 36 characters, and braces make it 38.
  // VARIANT_TRUE is -1, so the flags 1 and 2 show that other nonzero values do not ask for braces.
  for (const Case& c : {Case{VARIANT_TRUE, 38}, Case{VARIANT_FALSE, 36}, Case{1, 36}, Case{2, 36}}) {
    Bstr a, b;
    ASSERT_HR(S_OK, CDRAVUtils::System_CreateGUID(c.flag, a.put()));
    ASSERT_HR(S_OK, CDRAVUtils::System_CreateGUID(c.flag, b.put()));
    EXPECT_EQ(a.length(), c.length) << c.flag;
    EXPECT_NE(text(a), text(b));
    EXPECT_EQ(a.view().front() == u'{', c.length == 38);
  }
  // A null output is accepted with S_OK, unlike the other System_ functions tested here, which
  // return E_POINTER.
  EXPECT_HR(S_OK, CDRAVUtils::System_CreateGUID(VARIANT_TRUE, nullptr));
}

TEST_F(ClockTest, DecimalDates) {
  struct Case {
    const char16_t* text;
    double expected;
    HRESULT hr;
  };
  // The result is the year plus the day of the year over the length of the year, counting from 1.
  // So 3/1/2024 is 31 + 29 + 1 = 61 of 366, and 12/31/2023 is 365 of 365, which gives 2024.0. The
  // century years check the leap rule: 1900 has 365 days, 2000 has 366.
  const Case cases[] = {
      {u"1/1/2023", 2023 + 1.0 / 365, S_OK},
      {u"12/31/2023", 2024.0, S_OK},
      {u"3/1/2024", 2024 + 61.0 / 366, S_OK},
      {u"2/29/2024", 2024 + 60.0 / 366, S_OK},
      {u" 7/4/2023 ", 2023 + 185.0 / 365, S_OK},
      {u"01/01/99", 1 + 1.0 / 365, S_OK},
      {u"3/1/1900", 1900 + 60.0 / 365, S_OK},
      {u"3/1/2000", 2000 + 61.0 / 366, S_OK},
      {u"1/1/99", -1.0, S_FALSE},
      {u"2023-01-01", -1.0, S_FALSE},
      {u"/1/2023x", -1.0, S_FALSE},
      {u"12 2023/1", -1.0, S_FALSE},
      {u"13/1/2023", -1.0, S_FALSE},
      {u"0/1/2023", -1.0, S_FALSE},
      {u"", -1.0, S_FALSE},
      {u"10/10/20233", -1.0, S_FALSE},
  };
  for (const Case& c : cases) {
    double out = 0;
    // A text that is refused gives S_FALSE and -1. SUCCEEDED accepts S_FALSE, so a caller has to
    // compare with S_OK or check for -1.
    EXPECT_HR(c.hr, CDRAVUtils::GetDecimalDate(Bstr(c.text), &out)) << Bstr(c.text).utf8();
    EXPECT_DOUBLE_EQ(out, c.expected) << Bstr(c.text).utf8();
  }
  double out = 0;
  EXPECT_HR(S_FALSE, CDRAVUtils::GetDecimalDate(nullptr, &out));
  EXPECT_HR(E_POINTER, CDRAVUtils::GetDecimalDate(Bstr(u"1/1/2023"), nullptr));
}

}  // namespace
