// Step 3 of `dravhost demo`: failure reporting. The exception handler,
// made by its ProgID, records one exception (table ERRORS) and one message
// (table MESSAGES) in the information database; the demo counts the rows of
// both tables before and after, read-only, to show that each call wrote
// exactly one.
#include <Ondrel.h>

#include "demo.h"

namespace dravhost {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

std::int64_t rows_of(const std::string& database, const char* table) {
  auto n = count_rows(database, table);
  if (!n) fail(std::string("table ") + table + " of " + database + " cannot be counted");
  return *n;
}

// One more row, or the handler's cut-back to the newest 10,000 rows when the
// table reached 20,000.
bool wrote_one(std::int64_t before, std::int64_t after) {
  return after == before + 1 || (before + 1 >= 20000 && after <= 10000);
}

}  // namespace

Outcome report_exception(DemoState& state) {
  section("3. Failure reporting (OndrelCOM.ComExceptionHandler)");
  // The handler reads its settings through the settings store.
  if (!state.settings_installed) skip("the settings store has no install tree (step 1)");
  ComPtr<IComExceptionHandler> handler = create_by_progid<IComExceptionHandler>(VIPROGID_ComExceptionHandler);
  const std::string database = info_database_path();
  const std::int64_t errors = rows_of(database, "ERRORS"), messages = rows_of(database, "MESSAGES");

  // S_FALSE means the handler could not write its row.
  const Bstr project("dravhost");
  HRESULT hr = need(handler->HandleException(project, Bstr("dravhost demo"), Bstr("A failure reported by the demo"),
                                             Bstr("StackTrace not available")),
                    "HandleException");
  if (hr != S_OK) fail("HandleException wrote no row (S_FALSE)");
  hr = need(handler->WriteMessage(project, Bstr("The demo reported a failure")), "WriteMessage");
  if (hr != S_OK) fail("WriteMessage wrote no row (S_FALSE)");
  say("HandleException(\"dravhost\", \"dravhost demo\", \"A failure reported by the demo\") and WriteMessage: S_OK");

  const std::int64_t errors_after = rows_of(database, "ERRORS"), messages_after = rows_of(database, "MESSAGES");
  say("rows: ERRORS %lld (%+lld), MESSAGES %lld (%+lld)", static_cast<long long>(errors_after),
      static_cast<long long>(errors_after - errors), static_cast<long long>(messages_after),
      static_cast<long long>(messages_after - messages));
  if (!wrote_one(errors, errors_after) || !wrote_one(messages, messages_after))
    fail("each call should have written one row");
  return Outcome::done;
}

}  // namespace dravhost
