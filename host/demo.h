// What the steps of `dravhost demo` share: how a step ends, what one step
// hands to a later one, and the helpers for printing, creating classes by
// ProgID, reading the information database and running other programs.
//
// A step is a function that prints a section and returns its outcome. Inside
// a step, need() turns a failing call into a StepFailure with the HRESULT,
// its text and the thread's error information, and need_class() turns "this
// class is not there" into a StepSkipped, so that the step code reads as
// the straight sequence of calls a client makes. run_step() catches both (and
// anything else) and prints the verdict: a step never ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvane/com/com.h"

namespace dravhost {

enum class Outcome { done, skipped, failed };

// Carried from step to step.
struct DemoState {
  std::string prefix;               // the install prefix, absolute, without trailing '/'
  bool settings_installed = false;  // <prefix>/Bin holds the settings files
  std::string workspace_path;       // the personal geodatabase, once step 4 made it
  std::string table_name;           // a table in it with rows
};

// ---------------------------------------------------------------- printing

// "== <title> ==" after an empty line.
void section(const std::string& title);
// One indented line of a section (printf format).
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "0x80004005 Unspecified error".
std::string describe(HRESULT hr);

// ---------------------------------------------------------------- step control

struct StepFailure {
  std::string text;
};
struct StepSkipped {
  std::string reason;
};

// Throws StepFailure("<what>: <describe(hr)> (<error information>)") when hr
// fails; returns hr otherwise (S_FALSE stays visible).
HRESULT need(HRESULT hr, const std::string& what);
[[noreturn]] void fail(const std::string& text);
[[noreturn]] void skip(const std::string& reason);

// Runs a step: prints "skipped: ..." or "FAILED: ..." for the two
// exceptions above, and counts as failed whatever else escapes.
Outcome run_step(Outcome (*step)(DemoState&), DemoState& state);

// Creates a class through the hive by its ProgID, as a client does
// (CLSIDFromProgID, then CoCreateInstance). A class that is not registered
// or whose library does not make it yet skips the step; any other failure
// fails it.
void create_by_progid(const char16_t* progid, REFIID iid, void** object);
template <typename T>
orvane::com::ComPtr<T> create_by_progid(const char16_t* progid) {
  orvane::com::ComPtr<T> out;
  create_by_progid(progid, T::iid, out.put_void());
  return out;
}
// The same by CLSID, for the platform's classes (named in the message).
void create_by_clsid(REFCLSID clsid, const char* name, REFIID iid, void** object);
template <typename T>
orvane::com::ComPtr<T> create_by_clsid(REFCLSID clsid, const char* name) {
  orvane::com::ComPtr<T> out;
  create_by_clsid(clsid, name, T::iid, out.put_void());
  return out;
}

// ---------------------------------------------------------------- information database

// <application data>/HALVEX/DRAV/DRAVInfo.mdb, as the components find it.
std::string info_database_path();
// Names of the tables of an SQLite file opened read-only, by name; nullopt
// (and `error`) when it cannot be read.
std::optional<std::vector<std::string>> read_table_names(const std::string& path, std::string& error);
// Rows of one of the information database's own tables (a fixed name from
// this program, never outside input); nullopt when it cannot be read.
std::optional<std::int64_t> count_rows(const std::string& path, const char* table);

// ---------------------------------------------------------------- other programs

// Runs argv[0] (a full path) with the arguments, without a shell, and gives
// what it wrote to standard output and error. Its exit status, or -1 when it
// could not be started or did not exit normally.
int run_program(const std::vector<std::string>& argv, std::string& output);

// ---------------------------------------------------------------- the steps

// `dravhost demo [--prefix PREFIX]` (dravhost.cpp); argv[1] is "demo".
int demo_command(int argc, char** argv);

// Registration of the install's component libraries; the number of
// libraries that failed to register.
int register_libraries(DemoState& state);

Outcome point_install_folder(DemoState& state);     // demo_install.cpp
Outcome use_settings_store(DemoState& state);       // demo_settings.cpp
Outcome report_exception(DemoState& state);         // demo_exceptions.cpp
Outcome build_geodatabase(DemoState& state);        // demo_geodatabase.cpp
Outcome render_sql_statement(DemoState& state);     // demo_sql.cpp

}  // namespace dravhost
