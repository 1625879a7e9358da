// Tests of the exception handler and the reporting functions. The handler
// keeps process-wide state (the process start time and the row counts read
// by the first handler), so each case runs in a process of its own.
#include <regex>

#include "drav/core/ComExceptionHandler.h"
#include "drav/core/SettingsClasses.h"
#include "infodb_test_support.h"
#include "child_processes.h"
#include "orvane/com/activation.h"
#include "orvane/com/testing.h"
#include "orvane/os/ui.h"

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using testing::in_child_process;
using testing::read_file;
using testing::write_file;

// Fixture for cases that need both COM and an information database. The classes are registered in
// the parent process, and the children rely on that: ClassAnswersItsInterfaces calls
// CoCreateInstance in a child without registering anything there.
class ExceptionHandlerTest : public testing::InfoDbTest {
 protected:
  // The base fixture comes first and is torn down last, so COM is initialised and ended while the
  // test's folders and settings are in place.
  void SetUp() override {
    InfoDbTest::SetUp();
    CoInitialize(nullptr);
    orvane::com::register_builtin_class(CLSID_ComExceptionHandler, u"OndrelCOM.ComExceptionHandler.1",
                                        CreateComExceptionHandler);
    orvane::com::register_builtin_class(CLSID_PropertyManager, u"OndrelCOM.PropertyManager2.1", CreatePropertyManager);
    orvane::os::clear_message_box_calls();
  }
  void TearDown() override {
    CoUninitialize();
    InfoDbTest::TearDown();
  }

  // Runs the case in a new process; its gtest failures fail the case.
  void in_new_process(const std::function<void()>& body) {
    // A child's gtest failures stay in the child's memory, so HasFailure is turned into the exit
    // result that the parent compares with 0. An ASSERT in the body leaves just the body; the line
    // after it still reports the failure.
    EXPECT_EQ(0, in_child_process([&] {
                body();
                return !::testing::Test::HasFailure();
              }));
  }

  static ComPtr<IComExceptionHandler> make_handler() {
    ComPtr<IComExceptionHandler> h;
    EXPECT_HR_OK(CreateComExceptionHandler(nullptr, IID_IComExceptionHandler, h.put_void()));
    return h;
  }

  // A database with the setting "SHOW EXCEPTIONS" (nullopt: without it).
  void make_database(std::optional<std::u16string> show_exceptions) {
    // The ASSERTs below return from this helper, not from the calling test, which goes on with
    // whatever was built until then.
    StaticDRAVInfoDatabase* db = attach();
    ASSERT_NE(db, nullptr);
    // Parent 1 is the root folder. In a fresh database the new folder gets FOLDERID 2, and the
    // property inserted below counts on that number.
    ASSERT_HR_OK(
        db->ExecuteSQL(u"INSERT INTO PROPERTYFOLDERS (FOLDERNAME, PARENTFOLDERID) VALUES ('DRAV FRAMEWORK', 1)"));
    if (show_exceptions) {
      ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO PROPERTIES (FOLDERID, PROPERTYNAME, PROPERTYDATATYPE, PROPERTYVALUE) "
                                  u"VALUES (2, 'SHOW EXCEPTIONS', 'System.String', ?)",
                                  {*show_exceptions}));
    }
    // The parent must drop its last reference here, so that the process under test opens the file
    // by itself and reads the settings and row counts anew.
    ASSERT_TRUE(release());
  }
};

// Two handlers in one process must write the same TIME_STAMP, since it is the start of the process
// and not the creation time of the handler.
TEST_F(ExceptionHandlerTest, RowsCarryTheProcessStartAndTheirOwnTime) {
  make_database(std::nullopt);
  in_new_process([&] {
    ComPtr<IComExceptionHandler> first = make_handler(), second = make_handler();
    EXPECT_HR(S_OK, first->HandleException(Bstr(u"Proj"), Bstr(u"Src"), Bstr(u"it's broken"), Bstr(u"")));
    EXPECT_HR(S_OK, second->WriteMessage(Bstr(u"Proj"), Bstr(u"hello")));
    // A null project is accepted: the row is written with nothing in PROJECT, and the result is
    // still S_OK.
    EXPECT_HR(S_OK, second->WriteMessage(nullptr, Bstr(u"no project")));
  });
  // The apostrophe in the description must survive the insert, and the final 0 shows that the
  // stack trace is stored as a value, not as NULL.
  EXPECT_EQ("Proj|Src|it's broken||0", sqlite_cli("SELECT PROJECT, SOURCE, DESCRIPTION, STACK_TRACE, "
                                                   "STACK_TRACE IS NULL FROM ERRORS"));
  EXPECT_EQ("Proj|hello\n|no project", sqlite_cli("SELECT PROJECT, MESSAGE FROM MESSAGES ORDER BY ID"));
  // UNION ALL keeps all rows of both tables, so a count of 1 means that errors and messages share
  // one start time.
  EXPECT_EQ("1", sqlite_cli("SELECT COUNT(DISTINCT TIME_STAMP) FROM (SELECT TIME_STAMP FROM ERRORS UNION ALL "
                            "SELECT TIME_STAMP FROM MESSAGES)"));
  std::string stamp = sqlite_cli("SELECT TIME_STAMP || ' ' || DATE_TIME FROM ERRORS");
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << stamp;
  // The next process has a start time of its own.
  ::sleep(1);
  // The stamps have a resolution of one second. Without the pause above, both processes could
  // start within the same second and the count below could stay at 1.
  in_new_process([&] { make_handler()->WriteMessage(Bstr(u"P"), Bstr(u"later")); });
  EXPECT_EQ("2", sqlite_cli("SELECT COUNT(DISTINCT TIME_STAMP) FROM MESSAGES"));
}

// The cut comes once a table reaches 20,000 rows, not at 10,000: 19,999 errors and one more
// trigger it, while the 10,001 messages left at the end do not.
TEST_F(ExceptionHandlerTest, TablesAreCutBackToTheNewestTenThousand) {
  make_database(std::nullopt);
  // 25,000 messages and 19,999 errors, as a process finds them at its start.
  sqlite_cli(
      "BEGIN; "
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 25000) "
      "INSERT INTO MESSAGES (MESSAGE) SELECT 'm' || x FROM n; "
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 19999) "
      "INSERT INTO ERRORS (DESCRIPTION) SELECT 'e' || x FROM n; "
      "COMMIT;");
  ASSERT_EQ("25000|19999", sqlite_cli("SELECT (SELECT COUNT(*) FROM MESSAGES), (SELECT COUNT(*) FROM ERRORS)"));
  in_new_process([&] {
    // The row counts are read when the first handler of a process is made, so the bulk rows have
    // to be in the tables before this line.
    ComPtr<IComExceptionHandler> h = make_handler();
    // This row gets ID 25,001 and brings the count far over the limit. The cut leaves IDs 15,002
    // to 25,001, and the later message adds 25,002, which makes 10,001 rows.
    EXPECT_HR(S_OK, h->WriteMessage(Bstr(u"P"), Bstr(u"newest")));
    EXPECT_HR(S_OK, h->HandleException(Bstr(u"P"), Bstr(u"S"), Bstr(u"newest"), Bstr(u"")));
    // The counts were read again: the next rows do not trim.
    EXPECT_HR(S_OK, h->WriteMessage(Bstr(u"P"), Bstr(u"one more")));
  });
  // 25,001 rows: the oldest 15,001 went; 19,999 + 1 errors: the oldest 10,000.
  EXPECT_EQ(
      "10001|15002|25002|newest",
      sqlite_cli("SELECT COUNT(*), MIN(ID), MAX(ID), (SELECT MESSAGE FROM MESSAGES WHERE ID = 25001) FROM MESSAGES"));
  EXPECT_EQ("10000|10001|20000", sqlite_cli("SELECT COUNT(*), MIN(ID), MAX(ID) FROM ERRORS"));
}

// Processes reporting at the same time near the cut: each decides by its
// own count when to cut, but the cut keeps the newest 10,000 rows of the
// table whatever that count says.
TEST_F(ExceptionHandlerTest, ConcurrentReportersKeepTheNewestTenThousand) {
  // 19,990 rows and 4 times 20 reports make 20,070, so the limit of 20,000 is crossed while the
  // processes are writing. A process that starts before any cut reaches it by its tenth report at
  // the latest.
  make_database(std::nullopt);
  sqlite_cli(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 19990) "
      "INSERT INTO ERRORS (DESCRIPTION) SELECT 'e' || x FROM n;");
  constexpr int kProcesses = 4, kReports = 20;
  EXPECT_TRUE(testing::run_concurrently(kProcesses, [](int) {
    ComPtr<IComExceptionHandler> h;
    // CreateComExceptionHandler is called directly here, because the result has to travel back as
    // the bool of the process and not as a gtest failure.
    bool ok = SUCCEEDED(CreateComExceptionHandler(nullptr, IID_IComExceptionHandler, h.put_void()));
    for (int i = 0; ok && i < kReports; ++i)
      ok = h->HandleException(Bstr(u"P"), Bstr(u"S"), Bstr(u"D"), Bstr(u"T")) == S_OK;
    return ok;
  }));
  // The newest rows are all there, without gaps, and at least 10,000 of them.
  const std::string counts = sqlite_cli("SELECT COUNT(*), MAX(ID) - MIN(ID) + 1, MAX(ID) FROM ERRORS");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(counts, m, std::regex(R"((\d+)\|(\d+)\|(\d+))"))) << counts;
  // The row count equals the span from the lowest to the highest ID just when no ID between them
  // is missing.
  EXPECT_EQ(m[1], m[2]) << counts;
  EXPECT_GE(std::stoi(m[1]), 10000) << counts;
  // After a cut to 10,000 rows, at most the 80 reports of this test can be added, so 10,080 is the
  // upper bound.
  EXPECT_LE(std::stoi(m[1]), 10000 + kProcesses * kReports) << counts;
  // The highest ID is 20,070 if each report got its row: a cut removes the oldest rows and leaves
  // the newest ID in place.
  EXPECT_EQ(std::stoi(m[3]), 19990 + kProcesses * kReports) << counts;
}

// A database that cannot be written: the reports say so (a failure that
// FAILED() sees for a failure not stored, S_FALSE for a message), and the
// fallback log keeps what they could not record.
TEST_F(ExceptionHandlerTest, ReadOnlyDatabaseReportsAndLogs) {
  make_database(std::nullopt);
  // Mode bits do not stop root from writing, so the reports run in an unprivileged process. That
  // process still has to reach the database and the fallback log inside this directory.
  testing::open_to_everyone(dir_);
  ::chmod(db_path().c_str(), 0444);
  EXPECT_EQ(0, testing::run_unprivileged([&] {
              ComPtr<IComExceptionHandler> h = make_handler();
              const HRESULT hr = h->HandleException(Bstr(u"P"), Bstr(u"S"), Bstr(u"the lost failure"), Bstr(u"T"));
              EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
              // The reason also travels as COM error info, so a caller that gets the failed
              // HRESULT can show which report was lost.
              EXPECT_NE(std::u16string::npos, orvane::com::current_error_description().find(
                                                  u"The failure \"the lost failure\" of P is not stored: "));
              // S_FALSE passes SUCCEEDED(), so a caller that checks with FAILED() carries on after
              // a lost message but notices a lost failure.
              EXPECT_HR(S_FALSE, h->WriteMessage(Bstr(u"P"), Bstr(u"the lost message")));
              return !::testing::Test::HasFailure();
            }));
  EXPECT_EQ("0|0", sqlite_cli("SELECT (SELECT COUNT(*) FROM ERRORS), (SELECT COUNT(*) FROM MESSAGES)"));
  const std::string log = log_text();
  EXPECT_NE(std::string::npos, log.find("The failure \"the lost failure\" of P could not be recorded")) << log;
  EXPECT_NE(std::string::npos, log.find("The message \"the lost message\" of P could not be recorded")) << log;
  // This word comes from SQLite's own error text, which shows that the log gives the cause as well
  // as the lost report.
  EXPECT_NE(std::string::npos, log.find("readonly")) << log;
}

// The setting is compared without regard to case and just the word TRUE turns the box on. A
// missing setting or another word such as "yes" leaves it off.
TEST_F(ExceptionHandlerTest, MessageBoxOnlyWhenShowExceptionsIsTrue) {
  struct Case {
    std::optional<std::u16string> setting;
    bool shown;
  } cases[] = {{std::nullopt, false}, {u"TRUE", true}, {u"true", true}, {u"FALSE", false}, {u"yes", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? orvane::com::to_utf8(*c.setting) : "(missing)");
    // Each round needs a new database: a second 'DRAV FRAMEWORK' folder would break the unique
    // key, and the property insert expects folder ID 2.
    std::filesystem::remove_all(dir_ + "/appdata");
    make_database(c.setting);
    in_new_process([&] {
      orvane::os::clear_message_box_calls();
      EXPECT_HR(S_OK, make_handler()->HandleException(Bstr(u"P"), Bstr(u"S"), Bstr(u"D"), Bstr(u"T")));
      // The calls are recorded in the memory of the process that made them, so they have to be
      // checked inside the child.
      auto calls = orvane::os::message_box_calls();
      // This must be an ASSERT: it leaves the lambda before calls[0] is read from an empty list.
      ASSERT_EQ(c.shown ? 1u : 0u, calls.size());
      if (c.shown) {
        EXPECT_EQ(u"Project : P\r\nSource : S\r\nDescription : D\r\nStack Trace : T\r\n", calls[0].text);
        EXPECT_EQ(u"Exception occured", calls[0].caption);
        EXPECT_EQ(MB_OK, calls[0].flags);
      }
    });
    EXPECT_EQ("1", sqlite_cli("SELECT COUNT(*) FROM ERRORS"));  // the row is written either way
  }
}

TEST_F(ExceptionHandlerTest, DamagedDatabaseWritesNothingAndKeepsTheFile) {
  const std::string junk = "not a database at all";
  write_file(db_path(), junk);
  in_new_process([&] {
    ComPtr<IComExceptionHandler> h = make_handler();
    // A handler can be created even though the database cannot be opened; the failure shows up in
    // the reports, not in the creation.
    ASSERT_TRUE(h);
    // The settings cannot be reached: nothing shown; nothing could be
    // written, which the caller is told.
    EXPECT_HR(E_FAIL, h->HandleException(Bstr(u"P"), Bstr(u"S"), Bstr(u"D"), Bstr(u"T")));
    EXPECT_EQ(u"The failure \"D\" of P is not stored: no information database is open",
              orvane::com::current_error_description());
    EXPECT_TRUE(orvane::os::message_box_calls().empty());
    EXPECT_HR(S_FALSE, h->WriteMessage(Bstr(u"P"), Bstr(u"M")));  // no row could be written
  });
  // The file is compared byte for byte, since a user's file at this path must not be replaced by a
  // new database.
  EXPECT_EQ(junk, read_file(db_path()));
  std::string log = log_text();
  EXPECT_NE(std::string::npos, log.find("\"StaticDRAVInfoDatabase Creation failed\"")) << log;
  EXPECT_NE(std::string::npos, log.find("file is not a database")) << log;
}

TEST_F(ExceptionHandlerTest, ReportingFunctionsWriteOneRowEach) {
  make_database(std::nullopt);
  in_new_process([&] {
    ReportMessage(u"P", u"plain");
    ReportHResult(u"P", u"Src", E_FAIL);
    ReportUnhandledException(u"P", u"Src");
    ReportStdException(u"P", u"Src", std::runtime_error("std failure"));
    // Three sources for the description of a ComError are tried in turn: its own text, the text
    // made from its HRESULT, and the error info that is handed in.
    ReportComError(u"P", orvane::com::ComError(E_INVALIDARG, "own text"));
    ReportComError(u"P", orvane::com::ComError(E_INVALIDARG));
    ComPtr<ICreateErrorInfo> create;
    ASSERT_HR_OK(CreateErrorInfo(create.put()));
    create->SetSource(const_cast<LPOLESTR>(u"The.Source"));
    create->SetDescription(const_cast<LPOLESTR>(u"from error info"));
    ComPtr<IErrorInfo> info = create.as<IErrorInfo>();
    ReportComError(u"P", orvane::com::ComError(E_FAIL), info.get());
    ComPtr<IComExceptionHandler> held = make_handler();
    // held is the sole owner, so the count must be 1. A reference taken for the counting itself
    // must not show up in the number.
    ReportRefCount(u"P", held.get());
    EXPECT_THROW(ReportRefCount(u"P", nullptr), orvane::com::ComError);
  });
  EXPECT_EQ("plain\nRef Count : 1", sqlite_cli("SELECT MESSAGE FROM MESSAGES ORDER BY ID"));
  // In SQL, joining with NULL gives NULL, so a NULL in one of the three columns would lose the
  // whole line and fail the checks below.
  std::string rows = sqlite_cli("SELECT SOURCE || '|' || DESCRIPTION || '|' || STACK_TRACE FROM ERRORS ORDER BY ID");
  std::vector<std::string> lines;
  std::stringstream ss(rows);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  // Six rows: one each from ReportHResult, ReportUnhandledException and ReportStdException, and
  // three from ReportComError. The two messages go to the other table.
  ASSERT_EQ(6u, lines.size()) << rows;
  EXPECT_TRUE(lines[0].starts_with("Src|HRESULT (-2147467259) - ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("|StackTrace not available")) << lines[0];
  // The system's wording for the HRESULT is not fixed here; the line just has to be longer than it
  // would be without a wording. -2147467259 is E_FAIL, 0x80004005, as a signed number.
  EXPECT_GT(lines[0].size(), std::string("Src|HRESULT (-2147467259) - |StackTrace not available").size());
  EXPECT_EQ("Src|Unhandled Exception|", lines[1]);
  EXPECT_EQ("Src|std failure|", lines[2]);
  EXPECT_EQ("|own text|", lines[3]);
  EXPECT_TRUE(lines[4].starts_with("|HRESULT (-2147024809) - ")) << lines[4];
  EXPECT_EQ("The.Source|from error info|", lines[5]);
}

// Stands in for the class factory and fails. It sets the out pointer to null first, as COM asks of
// a failing creation.
HRESULT no_handler(IUnknown*, REFIID, void** ppv) {
  *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

TEST_F(ExceptionHandlerTest, ReportingWithoutAHandlerThrowsAndWritesNothing) {
  make_database(std::nullopt);
  in_new_process([&] {
    // Registered inside the child, so the replacement ends with that process and the other cases
    // keep the real handler.
    orvane::com::register_builtin_class(CLSID_ComExceptionHandler, u"", no_handler);
    try {
      ReportMessage(u"P", u"lost");
      ADD_FAILURE() << "no exception";
    } catch (const orvane::com::ComError& e) {
      // The caller sees E_POINTER for the absent handler, not the CLASS_E_CLASSNOTAVAILABLE that
      // the factory returned.
      EXPECT_HR(E_POINTER, e.hr());
    }
    EXPECT_THROW(ReportHResult(u"P", u"S", E_FAIL), orvane::com::ComError);
  });
  EXPECT_EQ("0|0", sqlite_cli("SELECT (SELECT COUNT(*) FROM MESSAGES), (SELECT COUNT(*) FROM ERRORS)"));
}

TEST_F(ExceptionHandlerTest, ClassAnswersItsInterfaces) {
  in_new_process([&] {
  ComPtr<IUnknown> unk;
  ASSERT_HR_OK(CoCreateInstance(CLSID_ComExceptionHandler, nullptr, CLSCTX_ALL, IID_IUnknown, unk.put_void()));
  ComPtr<ISupportErrorInfo> support = unk.as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_IComExceptionHandler));
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
  // as<> gives an empty pointer when the object does not answer for the interface, so this shows
  // that the handler offers no IDispatch.
  EXPECT_FALSE(unk.as<IDispatch>());
  ComPtr<IUnknown> aggregated;
  // Any live object serves as the outer unknown here, since a request to aggregate has to be
  // refused.
  EXPECT_HR(CLASS_E_NOAGGREGATION, CreateComExceptionHandler(unk.get(), IID_IUnknown, aggregated.put_void()));
  });
}

}  // namespace
}  // namespace drav::core
