// What the host's library commands share (see host_support.h).
#include "host_support.h"

#include "commands.h"

#include <orvane/base/utf8.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/com/guid.h>
#include <orvane/com/object.h>
#include <orvane/com/property.h>
#include <orvane/os/paths.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>
#include <orvane/os/ui.h>
#include <orvane/geodatabase/interfaces/classes.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace dravhost {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// The install folder of this dravhost: the folder above its bin/.
std::string own_prefix() {
  // The link names the running binary itself, so the answer does not depend on the working
  // directory or PATH: /opt/drav/bin/dravhost gives "/opt/drav/". An unreadable link gives an
  // empty string, which ensure_install_settings takes as a failure.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path().string() + "/";
}

// There is no desktop to show a component's message box on: the person
// at the terminal reads it on standard error instead of never seeing it.
// The answer stays the one a box without a handler gives.
void show_message_boxes_on_stderr() {
  orvane::os::set_message_box_handler([](const orvane::os::MessageBoxCall& box) {
    // The icon is a value in bits 4 to 7 of the flags, not a set of single bits: warning is 0x30
    // and error is 0x10, so the masked value is compared whole. Testing the 0x10 bit alone would
    // call a warning an error.
    const UINT icon = box.flags & 0xF0;
    const char* kind = icon == MB_ICONWARNING ? "warning: " : icon == MB_ICONERROR ? "error: " : "";
    std::string caption = orvane::com::to_utf8(box.caption);
    std::fprintf(stderr, "dravhost: %s%s%s%s\n", kind, caption.c_str(), caption.empty() ? "" : ": ",
                 orvane::com::to_utf8(box.text).c_str());
    return IDOK;
  });
}

// Fills in the registry values DRAV reads, keeping those that are there. Only the install folder
// decides the answer: a missing or empty one is replaced by own_prefix(), and false means that it
// could be neither found nor written.
bool ensure_install_settings() {
  namespace reg = orvane::os::registry;
  std::string folder;
  if (FAILED(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", folder)) || folder.empty()) {
    folder = own_prefix();
    if (folder.empty() || FAILED(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", folder))) {
      std::fprintf(stderr,
                   "dravhost: the install folder is not registered and "
                   "cannot be registered\n");
      return false;
    }
    // The hive is changed: said whatever --verbose, but not among the results.
    std::fprintf(stderr, "dravhost: install folder registered: %s\n", folder.c_str());
  }
  std::string domain;
  // The computer's name stands in for a missing or empty domain. A failed write is passed over on
  // purpose of the cast, so it does not keep the host from starting.
  if (FAILED(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", domain)) || domain.empty())
    (void)reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", orvane::os::computer_name());
  return true;
}

// The host's one step progressor on standard error (see host_support.h).
// It redraws only when what it shows changes, so a tool that steps often
// does not flood the terminal.
class TerminalProgressor final : public orvane::com::ComObject<TerminalProgressor, IStepProgressor> {
 public:
  explicit TerminalProgressor(std::string label) : label_(std::move(label)) {}

  // The message is stored before the fault point is asked, so a step failed by a test keeps its
  // new message but does not draw it, and the caller gets E_FAIL.
  HRESULT put_Message(BSTR message) override {
    message_ = orvane::com::to_utf8(orvane::com::bstr_view(message));
    if (HRESULT hr = test_fault_point(message_); FAILED(hr)) return hr;
    draw();
    return S_OK;
  }
  HRESULT get_Message(BSTR* message) override { return Bstr(message_).copy_to(message); }
  HRESULT Show() override { return S_OK; }
  // Goes through put_Position, so a step is held at the maximum and redrawn just as a position set
  // directly is.
  HRESULT Step() override { return put_Position(position_ + step_); }
  // On a terminal the text already stands there and only its newline is owed; off one the whole
  // kept line is written now. Clearing shown_ makes a second call silent, so an explicit Hide
  // followed by the destructor's ends the line once.
  HRESULT Hide() override {
    // Off a terminal the labelled line is written once, as it ended.
    if (!shown_.empty()) std::fprintf(stderr, "%s\n", terminal_ ? "" : shown_.c_str());
    shown_.clear();
    return S_OK;
  }
  ORV_STORED_PROPERTY(MinRange, LONG, min_)
  ORV_STORED_PROPERTY(MaxRange, LONG, max_)
  ORV_STORED_PROPERTY(StepValue, LONG, step_)
  HRESULT get_Position(LONG* v) override { return orvane::com::copy_out(position_, v); }
  // A position past the maximum in force at this call is held there: with a maximum of 100, 98 and
  // a step of 5 give 100, not 103.
  HRESULT put_Position(LONG v) override {
    position_ = v < max_ ? v : max_;
    draw();
    return S_OK;
  }

 private:
  // Releasing the last reference ends the line, so a caller that just drops its pointer, as gp run
  // does, needs no Hide.
  ~TerminalProgressor() override { Hide(); }
  void draw() {
    // An empty or reversed range has no percentage. Leaving here also keeps the divisions below
    // from dividing by zero.
    if (max_ <= min_) return;
    // Held in a wider type so that the products with 100 and with the bar's width do not overflow
    // a LONG. With a range of 0 to 200, position 50 gives 50 * 100 / 200 = 25 percent.
    const long long done = static_cast<long long>(position_ - min_);
    const long long percent = done * 100 / (max_ - min_);
    char text[64];
    std::string line;
    if (!label_.empty()) {
      // Off a terminal the labelled line is kept, and written when the
      // work ends (Hide): a file or pipe gets one line, not every update.
      std::snprintf(text, sizeof text, ": %3lld%%", percent);
      line = label_ + text;
      if (!terminal_) {
        // Replaces the line kept so far and prints nothing; only the last one reaches the file or
        // pipe.
        shown_ = std::move(line);
        return;
      }
    } else {
      // Without a label nothing is kept either, so shown_ stays empty and Hide writes no line off
      // a terminal.
      if (!terminal_) return;
      const int width = 30;
      // Division rounds down, so the last mark appears only at the maximum: 42 of 100 gives 42 *
      // 30 / 100 = 12 marks, and resize fills the other 18 places with dots.
      std::string bar(static_cast<std::size_t>(done * width / (max_ - min_)), '#');
      bar.resize(width, '.');
      std::snprintf(text, sizeof text, "] %3lld%%  ", percent);
      line = "[" + bar + text + message_;
    }
    // The percentage is a whole number, so over a range of 1000 about ten single steps make the
    // same labelled line and just one of them is written.
    if (line == shown_) return;
    shown_ = std::move(line);
    std::fprintf(stderr, "\r%s", shown_.c_str());
    std::fflush(stderr);
  }
  std::string label_;
  std::string message_;
  std::string shown_;  // the line on the terminal (off one: to be written), empty when none is
  // Asked once, when the object is made; draw and Hide must agree on it, since it decides whether
  // shown_ is already on the screen or still to be written.
  const bool terminal_ = ::isatty(STDERR_FILENO) != 0;
  LONG min_ = 0, max_ = 100, step_ = 1, position_ = 0;
};

}  // namespace

// Null when the tracker class cannot be created. The bar has no label, so off a terminal it prints
// nothing. The answer of put_Message is not looked at: a DRAVHOST_TEST_FAIL_AT that names this
// first message prints its line, but the tracker is still returned.
ComPtr<ITrackCancel> terminal_tracker(const char* message) {
  ComPtr<ITrackCancel> tracker;
  if (FAILED(CoCreateInstance(CLSID_TrackCancel, nullptr, CLSCTX_INPROC_SERVER, ITrackCancel::iid,
                              tracker.put_void())))
    return nullptr;
  ComPtr<IStepProgressor> bar = terminal_progressor();
  bar->put_Message(Bstr(std::string_view(message)));
  tracker->putref_Progressor(bar.get());
  return tracker;
}

// A null tracker, or one without a progressor, is accepted and nothing happens, so the result of
// terminal_tracker can be passed on unchecked.
void end_progress(ITrackCancel* tracker) {
  ComPtr<IProgressor> bar;
  if (tracker && SUCCEEDED(tracker->get_Progressor(bar.put())) && bar) bar->Hide();
}

// The variables are read anew at each call and tested in the order kill, stop, fail. A point named
// by both the stop and the fail variable therefore stops first, and fails once the process is
// continued.
HRESULT test_fault_point(const std::string& point) {
  const char* kill_at = std::getenv("DRAVHOST_TEST_KILL_AT");
  if (kill_at && point == kill_at) ::kill(::getpid(), SIGKILL);
  const char* stop_at = std::getenv("DRAVHOST_TEST_STOP_AT");
  if (stop_at && point == stop_at) ::kill(::getpid(), SIGSTOP);
  const char* fail_at = std::getenv("DRAVHOST_TEST_FAIL_AT");
  if (!fail_at || point != fail_at) return S_OK;
  std::fprintf(stderr, "dravhost: DRAVHOST_TEST_FAIL_AT fails \"%s\"\n", point.c_str());
  return E_FAIL;
}

ComPtr<IStepProgressor> terminal_progressor(std::string label) {
  return ComPtr<IStepProgressor>(orvane::com::make_object<TerminalProgressor>(std::move(label)));
}

// Reads all four parts into a local array first, so v is untouched when the answer is false.
bool parse_version(const std::string& text, tagCDBVersionData& v) {
  unsigned long parts[4];
  const char* at = text.c_str();
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    // strtoul by itself would skip leading blanks and take a sign, turning "-1" into a huge
    // number; asking for a digit first refuses these, and empty parts as in "1..0.0".
    if (*at < '0' || *at > '9') return false;
    parts[i] = std::strtoul(at, &end, 10);
    // The character after each number settles the count of parts: "1.0.0" fails at the third,
    // which ends the text where a dot is due, and "1.0.0.0.5" at the fourth, which is followed by
    // a dot. A number of 4294967296 or more is refused, not cut to 32 bits.
    if (parts[i] > 0xFFFFFFFFul || (i < 3 ? *end != '.' : *end != '\0')) return false;
    at = end + (i < 3 ? 1 : 0);
  }
  v = {static_cast<ULONG>(parts[0]), static_cast<ULONG>(parts[1]), static_cast<ULONG>(parts[2]),
       static_cast<ULONG>(parts[3])};
  return true;
}

// The description is the thread's current one at the time of this call, not one tied to hr, so ask
// for the text before other calls can replace it.
std::string hr_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = code;
  std::u16string description = orvane::com::current_error_description();
  if (!description.empty()) text += " " + orvane::com::to_utf8(description);
  return text;
}

// One extension that fails does not stop the others: it is reported, ok_ turns false and the loop
// goes on. The answer is false only while extensions_ is empty, so a caller that gets false has
// nothing to shut down.
bool Host::start() {
  ComPtr<ICatInformation> categories;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatInformation::iid,
                              categories.put_void()))) {
    std::fprintf(stderr, "dravhost: no component categories manager\n");
    return false;
  }
  ComPtr<IEnumGUID> classes;
  CATID category = CATID_ApplicationExtensions;
  if (FAILED(categories->EnumClassesOfCategories(1, &category, 0, nullptr, classes.put())) || !classes) {
    std::fprintf(stderr, "dravhost: the extension category cannot be listed: %s\n", hr_text(E_FAIL).c_str());
    return false;
  }
  GUID clsid;
  ULONG got = 0;
  while (classes->Next(1, &clsid, &got) == S_OK && got == 1) {
    ComPtr<IExtension> extension;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IExtension::iid, extension.put_void());
    const std::string id = orvane::com::guid_to_string(clsid);
    if (FAILED(hr)) {
      std::fprintf(stderr, "dravhost: extension %s cannot be created: %s\n", id.c_str(), hr_text(hr).c_str());
      ok_ = false;
      // Nothing was created, so there is nothing to keep for stop().
      continue;
    }
    Bstr name;
    (void)extension->get_Name(name.put());
    hr = extension->Startup(nullptr);
    if (FAILED(hr)) {
      std::fprintf(stderr, "dravhost: extension %s did not start: %s\n", name.utf8().c_str(), hr_text(hr).c_str());
      ok_ = false;
    } else {
      progress("started extension %s", name.utf8().c_str());
    }
    // Kept even when Startup failed: such an extension still gets its Shutdown from stop() and can
    // still be found by framework().
    extensions_.push_back(extension);
  }
  if (extensions_.empty()) {
    std::fprintf(stderr,
                 "dravhost: no extension is registered; register the "
                 "components library first, for example with "
                 "dravregsvr <prefix>/lib/libOndrelCOM.so\n");
    return false;
  }
  return true;
}

// The first extension, in the order they were created, that answers IFrameworkExtension; null when
// none does.
ComPtr<IFrameworkExtension> Host::framework() const {
  for (const auto &e : extensions_)
    if (auto f = orvane::com::value_or_empty<ComPtr<IFrameworkExtension>>(
            [&] { return orvane::com::query<IFrameworkExtension>(e.get()); }))
      return f;
  return nullptr;
}

// A failed Shutdown is reported and marked in ok_, and the remaining extensions are still shut
// down. Clearing the list drops the host's references and makes a second call do nothing. Read
// ok() after this, not before.
void Host::stop() {
  for (auto it = extensions_.rbegin(); it != extensions_.rend(); ++it) {
    Bstr name;
    (void)(*it)->get_Name(name.put());
    HRESULT hr = (*it)->Shutdown();
    if (FAILED(hr)) {
      std::fprintf(stderr, "dravhost: extension %s did not shut down: %s\n", name.utf8().c_str(), hr_text(hr).c_str());
      ok_ = false;
    } else {
      progress("shut down extension %s", name.utf8().c_str());
    }
  }
  extensions_.clear();
}

namespace {

// Only the last ending counts, with ASCII letters of either case: "site.CONN" is a connection
// file, "site.conn.mdb" is not. Folding by hand keeps the answer independent of the locale.
bool is_connection_file(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".conn";
}

}  // namespace

// The remote workspace of a connection file, logged in with `password` when
// one is given (kept in memory for the open only).
ComPtr<IWorkspace> open_remote_workspace(const std::filesystem::path& p, const std::string* password) {
  ComPtr<IWorkspaceFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_RemoteDatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IWorkspaceFactory::iid, factory.put_void());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: no remote workspace factory: %s\n", hr_text(hr).c_str());
    return nullptr;
  }
  progress("workspace: %s", p.string().c_str());
  if (!std::filesystem::exists(p)) {
    std::fprintf(stderr, "dravhost: there is no connection file %s (dravhost connection create writes one)\n",
                 p.string().c_str());
    return nullptr;
  }
  ComPtr<IWorkspace> workspace;
  // Without a password the factory opens the file directly. With one, the file's connection
  // properties are read first, the password is added to them in memory, and the workspace is
  // opened from the properties. Each step runs only if the one before succeeded, so hr keeps the
  // first failure.
  if (!password) {
    hr = factory->OpenFromFile(Bstr(p.string()), 0, workspace.put());
  } else {
    ComPtr<IWorkspaceName> name;
    ComPtr<IPropertySet> props;
    hr = factory->GetWorkspaceName(Bstr(p.parent_path().string()), Bstr(p.filename().string()), name.put());
    if (SUCCEEDED(hr)) hr = name->get_ConnectionProperties(props.put());
    if (SUCCEEDED(hr)) {
      VARIANT secret;
      VariantInit(&secret);
      secret.vt = VT_BSTR;
      secret.bstrVal = SysAllocString(orvane::com::to_u16(*password).c_str());
      hr = props->SetProperty(Bstr(u"PASSWORD"), secret);
      // The variant owns the string allocated above; clearing it frees that string whether or not
      // SetProperty succeeded.
      VariantClear(&secret);
    }
    if (SUCCEEDED(hr)) hr = factory->Open(props.get(), 0, workspace.put());
    // Runs after a failed open too, so the property set does not go on holding the password.
    if (props) props->RemoveProperty(Bstr(u"PASSWORD"));
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: %s cannot be opened: %s\n", p.string().c_str(), hr_text(hr).c_str());
    return nullptr;
  }
  return workspace;
}

// The empty path for a connection file tells a caller that there is no local file to look for or
// move.
std::filesystem::path local_workspace_file(const std::string& path) {
  if (is_connection_file(path)) return {};
  // A personal geodatabase is a GeoPackage file under a ".mdb" name.
  std::filesystem::path p = std::filesystem::absolute(path);
  // The ending is added, not exchanged, and compared with case: "lib" gives "lib.mdb", "lib.gpkg"
  // gives "lib.gpkg.mdb" and "lib.MDB" gives "lib.MDB.mdb".
  if (p.extension() != ".mdb") p += ".mdb";
  return p;
}

// For a connection file `create` and `build_at` have no effect: the remote workspace is only
// opened. For a local one, `build_at` counts only together with `create`.
ComPtr<IWorkspace> open_workspace(const std::string& path, bool create, const std::string* password,
                                  const std::filesystem::path* build_at) {
  if (is_connection_file(path)) return open_remote_workspace(std::filesystem::absolute(path), password);
  ComPtr<IWorkspaceFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IWorkspaceFactory::iid, factory.put_void());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: no workspace factory: %s\n", hr_text(hr).c_str());
    return nullptr;
  }
  std::filesystem::path p = local_workspace_file(path);
  progress("workspace: %s", p.string().c_str());
  if (create) {
    // The final path is tested even when the file is built elsewhere, so a taken name is refused
    // before any work is done.
    if (std::filesystem::exists(p)) {
      std::fprintf(stderr, "dravhost: %s exists already; use upgrade or info\n", p.string().c_str());
      return nullptr;
    }
    const std::filesystem::path& made = build_at ? *build_at : p;
    ComPtr<IWorkspaceName> name;
    hr = factory->Create(Bstr(made.parent_path().string()), Bstr(made.filename().string()), nullptr, 0, name.put());
    if (FAILED(hr)) {
      std::fprintf(stderr, "dravhost: %s cannot be created: %s\n", path.c_str(), hr_text(hr).c_str());
      return nullptr;
    }
  } else if (!std::filesystem::exists(p)) {
    std::fprintf(stderr, "dravhost: %s does not exist\n", p.string().c_str());
    return nullptr;
  }
  ComPtr<IWorkspace> workspace;
  // Create gives only a name, so the new file is opened like an existing one. With `build_at` it
  // must be opened where it was made, as nothing stands at p yet.
  hr = factory->OpenFromFile(Bstr((create && build_at ? *build_at : p).string()), 0, workspace.put());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: %s cannot be opened: %s\n", path.c_str(), hr_text(hr).c_str());
    return nullptr;
  }
  return workspace;
}

// Needs a started host, since the library comes from its framework extension. The order matters:
// the workspace is opened first, Compare then finds the tables' owner, and Initialize needs both.
ComPtr<IProductEnvironment> open_library(Host &host, const std::string &path) {
  ComPtr<IFrameworkExtension> framework = host.framework();
  if (!framework) {
    std::fprintf(stderr,
                 "dravhost: the DRAV Framework extension is not among "
                 "the host's extensions\n");
    return nullptr;
  }
  ComPtr<IProductLibrary> library;
  HRESULT hr = framework->get_ProductLibrary(library.put());
  if (FAILED(hr) || !library) {
    std::fprintf(stderr, "dravhost: no product library: %s\n", hr_text(hr).c_str());
    return nullptr;
  }
  ComPtr<IWorkspace> workspace = open_workspace(path, false);
  if (!workspace) return nullptr;
  // On a shared database the library's tables may be another user's: the
  // environment's Compare finds their owner, as it does for an upgrade.
  Bstr owner;
  if (ComPtr<ICDBUpgrade> upgrade = orvane::com::query<ICDBUpgrade>(library.get())) {
    UINT count = 0;
    cdbVOCompare answer = cdbVOCEqual;
    // Only the success of Compare matters here; the count and the answer are not used. When it
    // fails, or the library does not offer ICDBUpgrade, the owner stays empty and Initialize
    // decides whether the library can be opened.
    if (SUCCEEDED(upgrade->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer)))
      library->get_Owner(owner.put());
  }
  hr = library->Initialize(owner.get(), workspace.get());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the library cannot be opened: %s\n", hr_text(hr).c_str());
    return nullptr;
  }
  return ComPtr<IProductEnvironment>(library.get());
}

// The install settings come before CoInitialize and the extensions, so that failure can return at
// once with nothing to undo.
int with_host(const std::function<int(Host &)> &body) {
  auto app_data = orvane::os::get_environment_variable("APPDATA");
  if (app_data && !app_data->empty()) orvane::os::make_directories(*app_data);
  if (!ensure_install_settings()) return 1;
  show_message_boxes_on_stderr();
  CoInitialize(nullptr);
  int status = 1;
  {
    // The inner block ends the host's life before CoUninitialize: its pointers to extensions must
    // be released while the apartment still exists.
    Host host;
    if (host.start()) {
      status = body(host);
      host.stop();
      // An extension that could not be created, started or shut down turns even a successful body
      // into status 1, and this is known only after stop().
      if (!host.ok()) status = 1;
    }
  }
  CoUninitialize();
  return status;
}

// The lighter frame for commands that need no extensions: it neither checks the install settings
// nor starts a Host.
int run_command(const std::function<int()>& body) {
  auto app_data = orvane::os::get_environment_variable("APPDATA");
  if (app_data && !app_data->empty()) orvane::os::make_directories(*app_data);
  show_message_boxes_on_stderr();
  CoInitialize(nullptr);
  int status = 1;
  try {
    status = body();
  } catch (const Failure& f) {
    std::fprintf(stderr, "dravhost: %s\n", f.text.c_str());
    status = 1;
  }
  CoUninitialize();
  return status;
}

std::string id_text(ICDBObject* object) {
  orvane::com::ComPtr<IUID> id;
  if (!object || FAILED(object->get_ID(id.put())) || !id) return {};
  orvane::com::Variant value;
  // bstrVal may be read only when the variant holds a string; an ID value of another type counts
  // as none.
  if (FAILED(id->get_Value(value.put())) || value.vt() != VT_BSTR) return {};
  return orvane::com::to_utf8(orvane::com::bstr_view(value.get()->bstrVal));
}

// Any success code passes, S_FALSE among them; a caller to whom that matters must look at the
// HRESULT itself. For E_FAIL and "a model cannot be read" the text starts "a model cannot be read:
// 0x80004005".
void check(HRESULT hr, const std::string& what) {
  if (SUCCEEDED(hr)) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = what + ": " + code;
  const std::u16string description = orvane::com::current_error_description();
  if (!description.empty()) text += " " + orvane::com::to_utf8(description);
  throw Failure{text};
}

std::string version_text(const tagCDBVersionData& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Edition) + "." +
         std::to_string(v.Revision);
}

orvane::com::ComPtr<IWorkspaceFactory> personal_factory() {
  orvane::com::ComPtr<IWorkspaceFactory> factory;
  check(CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IWorkspaceFactory::iid, factory.put_void()),
        "no workspace factory");
  return factory;
}

// Null means that each model was read and none has the name, because a read error throws instead.
// The comparison is exact, case included, and the first match wins.
orvane::com::ComPtr<ICKBModel> find_model(ICKBModelManager* models, const std::string& name) {
  orvane::com::ComPtr<ICKBModelCollection> all;
  check(models->GetAll(all.put()), "the models cannot be listed");
  LONG n = 0;
  check(all->get_Count(&n), "the models cannot be counted");
  for (LONG i = 0; i < n; ++i) {
    orvane::com::ComPtr<ICKBModel> model;
    check(all->Item(i, model.put()), "a model cannot be read");
    orvane::com::Bstr own;
    check(model->get_Name(own.put()), "a model's name cannot be read");
    if (own.utf8() == name) return model;
  }
  return nullptr;
}

void require_utf8(const std::string& text, const std::string& what) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t at = orvane::utf8::malformed_at(bytes, text.size());
  // The size of the text, one past its last byte, means that nothing malformed was found; so empty
  // text passes.
  if (at == text.size()) return;
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(bytes[at]));
  // The position is counted from 1 for the reader: in the bytes 61 62 FF the fault is at index 2
  // and is reported as byte 3 (0xFF).
  throw Failure{what + " '" + shown(orvane::com::Bstr(text).utf8()) + "' is not UTF-8 text: byte " +
                std::to_string(at + 1) + " (" + code + ") starts no character"};
}

// Works byte by byte and copies other UTF-8 sequences unchanged. A backslash is not escaped, so
// the result is for reading only and cannot be turned back into the stored text.
std::string shown(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(text[++i])));
      out += escape;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace dravhost
