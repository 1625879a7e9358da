// What the host's library commands share: the host's extensions (started
// and stopped as the host application does), error texts, and a product
// library opened on a GeoPackage file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/ptr.h>
#include <orvane/extensions/interfaces.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/system/interfaces.h>

namespace dravhost {

// Four decimal numbers joined by dots ("1.0.0.0"), each at most 2^32 - 1.
bool parse_version(const std::string& text, tagCDBVersionData& v);

// The code in hexadecimal and the thread's error description, if any.
std::string hr_text(HRESULT hr);

// A failure that ends a command, with its text; check() raises one for a
// failing HRESULT: "<what>: <code> <error description>".
struct Failure {
  std::string text;
};
void check(HRESULT hr, const std::string& what);
// The text of an object's ID ("{...}"), empty when it has none.
std::string id_text(ICDBObject* object);

// The object as interface I, or a Failure with the text `what`.
template <typename I>
orvane::com::ComPtr<I> as(IUnknown* object, const std::string& what) {
  orvane::com::ComPtr<I> out;
  if (!object || FAILED(object->QueryInterface(I::iid, out.put_void())) || !out) throw Failure{what};
  return out;
}

// The product environment's component `name` as interface I: a Failure
// "<lookup>: <code> ..." when the lookup fails, `missing` when there is no
// such component or it does not answer I.
template <typename I>
orvane::com::ComPtr<I> component(IProductEnvironment* environment, const char16_t* name, const std::string& lookup,
                                 const std::string& missing) {
  orvane::com::ComPtr<IComponent> found;
  check(environment->FindComponentByName(orvane::com::Bstr(name), found.put()), lookup);
  return as<I>(found.get(), missing);
}

// "1.0.0.0".
std::string version_text(const tagCDBVersionData& v);
// The personal geodatabase factory (a Failure when there is none).
orvane::com::ComPtr<IWorkspaceFactory> personal_factory();
// The library's data model of that name, or null (a Failure when the
// models cannot be read).
orvane::com::ComPtr<ICKBModel> find_model(ICKBModelManager* models, const std::string& name);

// The host's extensions: every class of the application-extension category.
class Host {
 public:
  // Creates and starts each extension; false when none could be had.
  bool start();
  orvane::com::ComPtr<IFrameworkExtension> framework() const;
  // Shuts every extension down, last started first.
  void stop();
  bool ok() const { return ok_; }

 private:
  std::vector<orvane::com::ComPtr<IExtension>> extensions_;
  bool ok_ = true;
};

// A track-cancel object whose step progressor draws a bar with the message
// on the terminal (standard error, when it is a terminal).
orvane::com::ComPtr<ITrackCancel> terminal_tracker(const char* message);
// Ends the bar's line, so that what is printed next starts a line of its
// own; call it when the tracked work is over, before saying how it went.
void end_progress(ITrackCancel* tracker);

// The test hooks of a killed and a failing command, inert unless their
// environment variables are set: when DRAVHOST_TEST_KILL_AT equals `point`
// (a step that a command names, or a message that a host progressor is
// given), the process ends at once with SIGKILL, as a killed process
// would; DRAVHOST_TEST_STOP_AT stops it with SIGSTOP there (the test goes
// on with SIGCONT); when DRAVHOST_TEST_FAIL_AT equals it, the answer is
// E_FAIL, which fails that step (a progressor's message fails the work that
// shows it).
HRESULT test_fault_point(const std::string& point);

// The host's step progressor on standard error. Without a label it draws
// "[#####.........]  42%  message" when standard error is a terminal; with
// one, the line "<label>:  42%" rewritten in place on a terminal, and off
// one that line once, as it stood when the progressor is hidden or
// released. The line ends when the progressor is hidden or released.
orvane::com::ComPtr<IStepProgressor> terminal_progressor(std::string label = {});

// A personal geodatabase (a GeoPackage file; ".mdb" is added to a path with
// another ending), created or opened; null after a message on failure.
// A path ending in ".conn" is a connection file: the remote workspace it
// names, logged in with `password` when one is given (used for this open
// only, never written or printed). A local workspace created with
// `build_at` is made and opened there, while `path` must be free.
orvane::com::ComPtr<IWorkspace> open_workspace(const std::string& path, bool create,
                                               const std::string* password = nullptr,
                                               const std::filesystem::path* build_at = nullptr);
// The file of the personal geodatabase that open_workspace makes or opens for
// `path` (absolute, ".mdb" added); empty for a connection file.
std::filesystem::path local_workspace_file(const std::string& path);
// The remote workspace of the connection file at `path`, whatever its name
// ends in; logged in with `password` as above. Null after a message.
orvane::com::ComPtr<IWorkspace> open_remote_workspace(const std::filesystem::path& path, const std::string* password);

// The framework's product library, initialised on the library at `path`
// (an existing file); null after a message on failure.
orvane::com::ComPtr<IProductEnvironment> open_library(Host& host, const std::string& path);

// A command's work: the APPDATA folder made when it is set, and the
// apartment around `body`; a Failure it throws is printed as
// "dravhost: <text>" and gives status 1. Both this and with_host print the
// message boxes of components on standard error ("dravhost: warning:
// <caption>: <text>" for a warning box).
int run_command(const std::function<int()>& body);

// The install settings, the apartment and the host's extensions around
// `body`; its status, or 1 when the host could not start or stop cleanly.
int with_host(const std::function<int(Host&)>& body);

// Text from the command line that becomes a name, a user or a where clause
// must be UTF-8: bytes that are not would be kept as U+FFFD. A Failure
// "<what> '<text>' is not UTF-8 text: byte N (0xHH) starts no character"
// otherwise.
void require_utf8(const std::string& text, const std::string& what);
// A name (or any text read from a library) as a terminal shows it as text:
// control characters written as escapes (\x0a, \x1b, \u0085), so that a
// stored newline cannot split a line and an escape sequence reaches no
// terminal.
std::string shown(const std::string& text);

}  // namespace dravhost
