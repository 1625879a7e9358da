// Helpers of `dravhost demo`: printing, the step verdicts, creating classes
// by ProgID or CLSID, reading the information database read-only, and
// running other programs without a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "demo.h"
#include "orvane/os/paths.h"
#include "orvane/os/system.h"

// Carries a demo step's control flow and the outside access it needs. Steps pass each HRESULT
// through need(), which throws on failure; skip() and fail() throw too, and run_step() turns what
// it catches into a printed line and an Outcome. Both creation helpers sort "not there yet" codes
// into skips before need() sees the rest. The database readers and run_program() report trouble
// through their return values instead, so their callers must check them.
extern char** environ;

namespace dravhost {

using orvane::com::Bstr;

void section(const std::string& title) { std::printf("\n== %s ==\n", title.c_str()); }

void say(const char* format, ...) {
  std::fputs("  ", stdout);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
}

// Gives the code and then its message, or "unknown error" where the system has no text. Trailing
// line ends, blanks and full stops are cut so that callers can go on with the sentence.
std::string describe(HRESULT hr) {
  Bstr text = Bstr::attach(DravFormatMessage(hr));
  std::string s = text.is_null() ? std::string("unknown error") : text.utf8();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string(code) + " " + s;
}

namespace {

// The description of the thread's error information, which is cleared.
std::string take_error_description() {
  orvane::com::ComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE when the thread has no error object, which SUCCEEDED would
  // accept, hence the comparison with S_OK.
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
  Bstr description;
  info->GetDescription(description.put());
  return description.utf8();
}

// Codes that say a class is not there yet rather than broken: not in the
// hive, or registered by a library whose class table has no maker for it.
bool not_built(HRESULT hr) { return hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE; }

}  // namespace

// Success codes other than S_OK, such as S_FALSE, are handed back for the caller to tell apart. A
// failure does not return, because fail() throws.
HRESULT need(HRESULT hr, const std::string& what) {
  if (SUCCEEDED(hr)) return hr;
  std::string text = what + ": " + describe(hr);
  std::string info = take_error_description();
  if (!info.empty()) text += " (" + info + ")";
  fail(text);
}

void fail(const std::string& text) { throw StepFailure{text}; }
void skip(const std::string& reason) { throw StepSkipped{reason}; }

Outcome run_step(Outcome (*step)(DemoState&), DemoState& state) {
  // Drops error information left on the thread by earlier work; otherwise need() could attach that
  // old description to a failure of this step.
  SetErrorInfo(0, nullptr);
  try {
    return step(state);
  } catch (const StepSkipped& s) {
    say("skipped: %s", s.reason.c_str());
    return Outcome::skipped;
  } catch (const StepFailure& f) {
    say("FAILED: %s", f.text.c_str());
  } catch (const std::exception& e) {
    say("FAILED: %s", e.what());
  } catch (...) {
    say("FAILED: an unknown exception");
  }
  // Reached from the three failure handlers, which print and fall through; a skip has already
  // returned.
  return Outcome::failed;
}

// The class can be absent at two points, each with its own skip reason: the ProgID has no class in
// the hive, or the class is known but cannot be made.
void create_by_progid(const char16_t* progid, REFIID iid, void** object) {
  const std::string name = orvane::com::to_utf8(progid);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progid, &clsid);
  if (not_built(hr)) skip(name + " is not registered");
  need(hr, "CLSIDFromProgID(\"" + name + "\")");
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
  if (not_built(hr)) skip(name + " is registered but not built yet");
  need(hr, "creating " + name);
}

void create_by_clsid(REFCLSID clsid, const char* name, REFIID iid, void** object) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
  if (not_built(hr)) skip(std::string(name) + " is not served by this build");
  need(hr, std::string("creating ") + name);
}

// ---------------------------------------------------------------- information database

std::string info_database_path() {
  return orvane::os::combine(orvane::os::app_data_folder(), "HALVEX/DRAV/DRAVInfo.mdb");
}

namespace {

// A read-only connection: the demo looks, the components write.
struct ReadOnlyDatabase {
  sqlite3* db = nullptr;
  std::string error;
  // Afterwards either db is open, or db is null and error says why.
  explicit ReadOnlyDatabase(const std::string& path) {
    if (!orvane::os::file_exists(path)) {
      error = "no file " + path;
      return;
    }
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails. The message belongs to that
      // handle, so it is copied before close() releases it.
      error = db ? sqlite3_errmsg(db) : "out of memory";
      close();
    }
  }
  ~ReadOnlyDatabase() { close(); }
  void close() {
    if (db) sqlite3_close(db);
    // The destructor still runs after a failed open has closed the handle; the null keeps it from
    // closing twice.
    db = nullptr;
  }
};

}  // namespace

// An empty list means a database without tables of its own; nullopt means it could not be read,
// with the reason in error.
std::optional<std::vector<std::string>> read_table_names(const std::string& path, std::string& error) {
  ReadOnlyDatabase file(path);
  if (!file.db) {
    error = file.error;
    return std::nullopt;
  }
  sqlite3_stmt* statement = nullptr;
  // An underscore in LIKE matches any one character, so it is escaped: sqlite_sequence is left
  // out, while a table named sqlite2 would stay.
  const char* sql =
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";
  if (sqlite3_prepare_v2(file.db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(file.db);
    return std::nullopt;
  }
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  // A loop that ended on anything but SQLITE_DONE was cut short, so the names gathered so far are
  // dropped. The message is fetched before finalizing, and finalizing comes before the connection
  // closes, since sqlite3_close refuses while a statement is open.
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(file.db);
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) return std::nullopt;
  return names;
}

// An empty table gives 0; a missing file, a missing table or a failed query gives nullopt.
std::optional<std::int64_t> count_rows(const std::string& path, const char* table) {
  ReadOnlyDatabase file(path);
  if (!file.db) return std::nullopt;
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM \"") + table + "\"";
  if (sqlite3_prepare_v2(file.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::int64_t> count;
  if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return count;
}

// ---------------------------------------------------------------- other programs


int run_program(const std::vector<std::string>& argv, std::string& output) {
  output.clear();
  if (argv.empty()) return -1;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copies made by dup2 below lack
  // the flag and survive as its output and error streams.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be a path to the program. It returns an
  // error number, 0 for success.
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buffer[4096];
  // End of file arrives once every write end is closed, which is why the parent's own was closed
  // first. Reading comes before waiting because a child that fills the pipe blocks until someone
  // drains it.
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // An exit status of 3 returns 3; a program ended by a signal returns -1, the same as one that
  // never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dravhost
