// The exception handler and the reporting functions built on it.
#include <Ondrel/core.h>
#include <mutex>
#include <string>

#include "drav/core/ComExceptionHandler.h"
#include "drav/core/StaticDRAVInfoDatabase.h"
#include "orvane/base/ascii.h"
#include "orvane/com/factory.h"
#include "orvane/com/object.h"
#include "orvane/os/ui.h"

namespace drav::core {

using orvane::com::Bstr;
using orvane::com::bstr_view;
using orvane::com::ComError;
using orvane::com::ComPtr;

namespace {

constexpr ULONG kTrimAt = 20000;
constexpr ULONG kKeep = 10000;

// Made by the first handler of the process; kept until the process ends.
struct ProcessState {
  std::mutex mutex;
  bool started = false;
  std::u16string start_time;
  ULONG errors = 0;
  ULONG messages = 0;
};
ProcessState& process_state() {
  static ProcessState state;
  return state;
}

// A BSTR as a bound value: a null BSTR is NULL, an empty one the empty text.
SqlValue text_value(BSTR b) {
  if (!b) return std::monostate{};
  return std::u16string(bstr_view(b));
}

// Whether failures are to be shown: the setting "SHOW EXCEPTIONS" of the
// settings folder "\DRAV FRAMEWORK", "TRUE" in any case, read through a new
// property manager on every call. S_FALSE when no property manager can be
// had (the settings cannot be reached); a missing or unreadable setting is
// "not shown".
HRESULT ReadShowExceptionsSetting(bool& show) {
  show = false;
  ComPtr<IPropertyManager> settings;
  if (FAILED(CoCreateInstance(CLSID_PropertyManager, nullptr, CLSCTX_ALL, IID_IPropertyManager,
                              settings.put_void())) ||
      !settings)
    return S_FALSE;
  const Bstr folder(u"\\DRAV FRAMEWORK"), name(u"SHOW EXCEPTIONS");
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (FAILED(settings->DoesPropertyExist(folder, name, &exists)) || exists != VARIANT_TRUE) return S_OK;
  Bstr value;
  if (SUCCEEDED(settings->GetStringProperty(folder, name, value.put())))
    show = orvane::ascii::equal_ignoring_case(value.view(), u"TRUE");
  return S_OK;
}

class CComExceptionHandler final
    : public orvane::com::ComObject<CComExceptionHandler, IComExceptionHandler,
                                    orvane::com::SupportErrorInfo<IComExceptionHandler>> {
 public:
  HRESULT FinalConstruct() {
    attached_ = true;
    db_ = StaticDRAVInfoDatabase::GetInstance();
    ProcessState& state = process_state();
    std::lock_guard lock(state.mutex);
    if (state.started) return S_OK;
    state.errors = 0;
    state.messages = 0;
    state.start_time = StaticDRAVInfoDatabase::LocalTimeText();
    if (db_) {
      LONG errors = 0, messages = 0;
      if (HRESULT hr = db_->GetRecordCount(u"ERRORS", &errors); FAILED(hr)) return hr;
      if (HRESULT hr = db_->GetRecordCount(u"MESSAGES", &messages); FAILED(hr)) return hr;
      state.errors = static_cast<ULONG>(errors);
      state.messages = static_cast<ULONG>(messages);
    }
    // Only counts that were read mark the process as started; a failed
    // count lets the next handler try again.
    state.started = true;
    return S_OK;
  }

  // A failure that could not be stored answers a failing HRESULT, with
  // error information saying so: a caller that sees S_OK or S_FALSE takes
  // the failure as kept. Without settings no box is shown, and the failure
  // is still stored (S_FALSE then).
  HRESULT HandleException(BSTR strProject, BSTR strSource, BSTR strDescription, BSTR strStackTrace) override {
    try {
      bool show = false;
      const bool settings = ReadShowExceptionsSetting(show) == S_OK;
      if (show) {
        std::u16string text = u"Project : " + std::u16string(bstr_view(strProject)) + u"\r\nSource : " +
                              std::u16string(bstr_view(strSource)) + u"\r\nDescription : " +
                              std::u16string(bstr_view(strDescription)) + u"\r\nStack Trace : " +
                              std::u16string(bstr_view(strStackTrace)) + u"\r\n";
        orvane::os::message_box(text, u"Exception occured", MB_OK);
      }
      std::u16string now = StaticDRAVInfoDatabase::LocalTimeText();
      ProcessState& state = process_state();
      std::lock_guard lock(state.mutex);
      if (!db_) return not_stored(E_FAIL, strProject, strDescription, u"no information database is open");
      const HRESULT written = db_->ExecuteSQL(
          u"INSERT INTO ERRORS (PROJECT, SOURCE, TIME_STAMP, DATE_TIME, DESCRIPTION, STACK_TRACE) "
          u"VALUES (?, ?, ?, ?, ?, ?)",
          {text_value(strProject), text_value(strSource), StaticDRAVInfoDatabase::ToStoredDateTime(state.start_time),
           StaticDRAVInfoDatabase::ToStoredDateTime(now), text_value(strDescription), text_value(strStackTrace)});
      if (FAILED(written)) not_recorded(u"failure", strProject, strDescription);
      const HRESULT trimmed = trim(u"ERRORS", state.errors);
      if (FAILED(written)) return not_stored(written, strProject, strDescription, db_->LastError());
      return settings ? trimmed : S_FALSE;
    } catch (const std::exception& e) {
      return not_stored(E_UNEXPECTED, strProject, strDescription, orvane::com::to_u16(e.what()));
    } catch (...) {
      return not_stored(E_UNEXPECTED, strProject, strDescription, u"an unknown failure");
    }
  }

  HRESULT WriteMessage(BSTR strProject, BSTR strMessage) override {
    try {
      std::u16string now = StaticDRAVInfoDatabase::LocalTimeText();
      ProcessState& state = process_state();
      std::lock_guard lock(state.mutex);
      HRESULT written = E_UNEXPECTED;
      if (db_) {
        written =
            db_->ExecuteSQL(u"INSERT INTO MESSAGES (PROJECT, TIME_STAMP, DATE_TIME, MESSAGE) VALUES (?, ?, ?, ?)",
                            {text_value(strProject), StaticDRAVInfoDatabase::ToStoredDateTime(state.start_time),
                             StaticDRAVInfoDatabase::ToStoredDateTime(now), text_value(strMessage)});
        if (FAILED(written)) not_recorded(u"message", strProject, strMessage);
      }
      HRESULT trimmed = trim(u"MESSAGES", state.messages);
      return FAILED(written) ? S_FALSE : trimmed;
    } catch (...) {
      return S_FALSE;
    }
  }

 private:
  ~CComExceptionHandler() override {
    if (attached_) StaticDRAVInfoDatabase::ReleaseInstance();
  }

  static HRESULT not_stored(HRESULT hr, BSTR project, BSTR description, std::u16string_view why) {
    return orvane::com::report_error(FAILED(hr) ? hr : E_FAIL,
                                     u"The failure \"" + std::u16string(bstr_view(description)) + u"\" of " +
                                         std::u16string(bstr_view(project)) + u" is not stored: " + std::u16string(why),
                                     VIPROGID_ComExceptionHandler, IID_IComExceptionHandler);
  }

  // A row that could not be written (a read-only or damaged database) is
  // not lost without a trace: the fallback log gets what it would have held.
  void not_recorded(std::u16string_view what, BSTR project, BSTR text) {
    db_->LogError(u"The " + std::u16string(what) + u" \"" + std::u16string(bstr_view(text)) + u"\" of " +
                  std::u16string(bstr_view(project)) + u" could not be recorded: " + db_->LastError());
  }

  // Counts the new row (also when its insert failed) and, from 20,000 rows
  // on, keeps the newest 10,000 rows by ID; the count is then read again
  // from the table. The cut is decided by the table itself, in one
  // statement, not by this process's count: processes that report at the
  // same time each remember a count that the others' rows and cuts make
  // stale.
  HRESULT trim(std::u16string_view table, ULONG& count) {
    ++count;
    if (count < kTrimAt || !db_) return S_OK;
    std::u16string sql = u"DELETE FROM " + std::u16string(table) + u" WHERE ID <= (SELECT ID FROM " +
                         std::u16string(table) + u" ORDER BY ID DESC LIMIT 1 OFFSET ?)";
    db_->ExecuteSQL(sql, {static_cast<std::int64_t>(kKeep)});
    LONG rows = 0;
    if (FAILED(db_->GetRecordCount(table, &rows))) return S_FALSE;
    count = static_cast<ULONG>(rows);
    return S_OK;
  }

  StaticDRAVInfoDatabase* db_ = nullptr;
  bool attached_ = false;
};

// A new handler through COM, as every reporting function makes one.
ComPtr<IComExceptionHandler> new_handler() {
  ComPtr<IComExceptionHandler> handler;
  HRESULT hr = CoCreateInstance(CLSID_ComExceptionHandler, nullptr, CLSCTX_ALL, IID_IComExceptionHandler,
                                handler.put_void());
  if (FAILED(hr) || !handler) throw ComError(E_POINTER, "No exception handler can be created");
  return handler;
}

void handle(std::u16string_view project, std::u16string_view source, std::u16string_view description,
            std::u16string_view stack) {
  ComPtr<IComExceptionHandler> handler = new_handler();
  handler->HandleException(Bstr(project), Bstr(source), Bstr(description), Bstr(stack));
}

std::u16string hresult_description(HRESULT hr) {
  std::u16string text = u"HRESULT (" + orvane::com::to_u16(std::to_string(hr)) + u") - ";
  Bstr system = Bstr::attach(DravFormatMessage(hr));
  text += system.view();
  return text;
}

}  // namespace

HRESULT CreateComExceptionHandler(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CComExceptionHandler>(outer, riid, ppv);
}

void ReportMessage(std::u16string_view project, std::u16string_view message) {
  ComPtr<IComExceptionHandler> handler = new_handler();
  handler->WriteMessage(Bstr(project), Bstr(message));
}

void ReportRefCount(std::u16string_view project, IUnknown* object) {
  if (!object) throw ComError(E_POINTER, "No object to count the references of");
  ULONG count = object->AddRef();
  object->Release();
  ReportMessage(project, u"Ref Count : " + orvane::com::to_u16(std::to_string(count - 1)));
}

void ReportUnhandledException(std::u16string_view project, std::u16string_view source) {
  handle(project, source, u"Unhandled Exception", u"");
}

void ReportHResult(std::u16string_view project, std::u16string_view source, HRESULT hr) {
  handle(project, source, hresult_description(hr), u"StackTrace not available");
}

void ReportComError(std::u16string_view project, const ComError& error, IErrorInfo* info) {
  Bstr source, description;
  if (info) {
    info->GetSource(source.put());
    info->GetDescription(description.put());
  } else if (*error.what()) {
    description = Bstr(std::string_view(error.what()));
  } else {
    description = Bstr(hresult_description(error.hr()));
  }
  handle(project, source.view(), description.view(), u"");
}

void ReportStdException(std::u16string_view project, std::u16string_view source, const std::exception& error) {
  handle(project, source, orvane::com::to_u16(error.what()), u"");
}

}  // namespace drav::core
