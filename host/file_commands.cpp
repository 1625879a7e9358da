// `dravhost file ...`: the files of a product library from the terminal.
//
//   dravhost file add LIBRARY PATH              check a local file in as a new library file
//                                               (its first version, 0.1.0.0); prints its ID
//   dravhost file list LIBRARY                  every file, its state and its versions
//   dravhost file get LIBRARY ID FOLDER [--overwrite]
//                                               the newest version's contents into FOLDER
//   dravhost file checkout LIBRARY ID FOLDER [--overwrite]
//                                               check the file out into FOLDER; a copy there
//                                               that holds none of the file's versions
//                                               (unsaved work) is replaced only with --overwrite
//   dravhost file checkin LIBRARY ID [VERSION]  check the checked-out copy in: without
//                                               VERSION over the current version's
//                                               contents, which are not kept (the file
//                                               store's check-in); with VERSION (four
//                                               numbers) as that new version
//   dravhost file restore LIBRARY ID VERSION    the contents of VERSION as the newest version
//   dravhost file cleanup LIBRARY [--yes]       list what nothing uses (files, versions,
//                                               spatial references, stored databases);
//                                               with --yes delete it and print the report
//
// LIBRARY is a product library made with `dravhost library create`. Long
// transfers draw a progress bar on the terminal (standard error). Every
// change is stored before the command ends; the exit status is 0 only when
// every step succeeded.
#include "file_commands.h"

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/com/object.h>
#include <orvane/system/interfaces.h>

#include "commands.h"
#include "host_support.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

std::string version_text(ICKBFileVersion* version) {
  Bstr text;
  if (version) (void)version->GetVersionString(text.put());
  return text.utf8();
}

// The library's file manager and its environment, on an opened library.
struct Files {
  ComPtr<IProductEnvironment> environment;
  ComPtr<IPLEnvironment> library;
  ComPtr<ICKBFileManager> manager;

  bool store() {
    HRESULT hr = library->Store();
    if (FAILED(hr)) std::fprintf(stderr, "dravhost: the changes cannot be stored: %s\n", hr_text(hr).c_str());
    return SUCCEEDED(hr);
  }

  ComPtr<ICKBFile> find(const std::string& id) {
    ComPtr<IUID> uid;
    if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER, IUID::iid, uid.put_void())) ||
        FAILED(uid->put_Value(orvane::com::Variant(Bstr(std::string_view(id)))))) {
      std::fprintf(stderr, "dravhost: %s is no file ID\n", id.c_str());
      return nullptr;
    }
    ComPtr<ICKBFile> file;
    HRESULT hr = manager->GetFile(uid.get(), file.put());
    if (hr != S_OK || !file) {
      std::fprintf(stderr, "dravhost: no file %s in the library%s\n", id.c_str(),
                   FAILED(hr) ? (": " + hr_text(hr)).c_str() : "");
      return nullptr;
    }
    return file;
  }
};

bool open_files(Host& host, const std::string& path, Files& files) {
  ComPtr<IProductEnvironment> environment = open_library(host, path);
  if (!environment) return false;
  files.environment = environment;
  ComPtr<IComponent> component;
  HRESULT hr = environment->FindComponentByName(Bstr(u"PLEnvironment"), component.put());
  if (SUCCEEDED(hr) && component)
    files.library = orvane::com::value_or_empty<ComPtr<IPLEnvironment>>(
        [&] { return orvane::com::query<IPLEnvironment>(component.get()); });
  if (files.library) hr = files.library->get_CKBFileManager(files.manager.put());
  if (FAILED(hr) || !files.manager) {
    std::fprintf(stderr, "dravhost: the library has no file manager: %s\n", hr_text(hr).c_str());
    return false;
  }
  return true;
}

int add(Files& files, const std::string& local) {
  const std::filesystem::path p = std::filesystem::absolute(local);
  if (!std::filesystem::is_regular_file(p)) {
    std::fprintf(stderr, "dravhost: %s is no file\n", p.string().c_str());
    return 1;
  }
  std::string type = p.extension().string();
  if (!type.empty()) type.erase(0, 1);
  ComPtr<ITrackCancel> tracker = terminal_tracker(("checking in " + p.filename().string()).c_str());
  ComPtr<ICKBFile> file;
  HRESULT hr = files.manager->CreateCKBFile(Bstr(p.filename().string()), Bstr(u""), Bstr(type),
                                            Bstr(p.parent_path().string()), Bstr(u"checked in by dravhost"),
                                            tracker.get(), file.put());
  end_progress(tracker.get());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: %s cannot be checked in: %s\n", p.string().c_str(), hr_text(hr).c_str());
    return 1;
  }
  if (!files.store()) return 1;
  std::printf("file %s %s\n", id_text(file.get()).c_str(), p.filename().string().c_str());
  return 0;
}

int list(Files& files) {
  ComPtr<ICKBFileCollection> all;
  HRESULT hr = files.manager->GetAll(all.put());
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = all->get_Count(&count);
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the files cannot be listed: %s\n", hr_text(hr).c_str());
    return 1;
  }
  static const char* const kStates[] = {"other", "in", "out"};
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBFile> file;
    if (FAILED(all->Item(i, file.put())) || !file) continue;
    Bstr name;
    file->get_Name(name.put());
    ckbFileStatus status = ckbFSOther;
    file->get_Status(&status);
    std::printf("file %s %s (%s)\n", id_text(file.get()).c_str(), name.utf8().c_str(),
                kStates[status >= 0 && status <= 2 ? status : 0]);
    ComPtr<ICKBFileVersionCollection> versions;
    LONG n = 0;
    if (FAILED(file->get_RelatedVersions(versions.put())) || FAILED(versions->get_Count(&n))) continue;
    for (LONG j = 0; j < n; ++j) {
      ComPtr<ICKBFileVersion> version;
      if (FAILED(versions->Item(j, version.put())) || !version) continue;
      LONG size = 0;
      version->get_FileSize(&size);
      Bstr comment;
      version->get_Comment(comment.put());
      std::printf("  version %s %ld bytes %s\n", version_text(version.get()).c_str(), static_cast<long>(size),
                  comment.utf8().c_str());
    }
  }
  std::printf("%ld file(s)\n", static_cast<long>(count));
  return 0;
}

// Whether the two files hold the same bytes.
bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::file_size(a, ec) != std::filesystem::file_size(b, ec) || ec) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 16), q(1 << 16);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
  }
  return x.eof() && y.eof();
}

// Whether `local` holds the contents of one of the file's versions: a copy
// fetched before and not changed since, which a new fetch may replace.
// Only versions of its size are fetched (into a scratch folder) to compare.
bool is_stored_version(ICKBFile* file, const std::filesystem::path& local) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(local, ec);
  if (ec) return false;
  ComPtr<ICKBFileVersionCollection> versions;
  LONG n = 0;
  if (FAILED(file->get_RelatedVersions(versions.put())) || !versions || FAILED(versions->get_Count(&n))) return false;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("dravhost-compare-" + std::to_string(::getpid()));
  struct Remove {
    std::filesystem::path p;
    ~Remove() {
      std::error_code e;
      std::filesystem::remove_all(p, e);
    }
  } remove{scratch};
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICKBFileVersion> version;
    LONG stored = -1;
    if (FAILED(versions->Item(i, version.put())) || !version || FAILED(version->get_FileSize(&stored)) ||
        static_cast<std::uintmax_t>(stored) != size)
      continue;
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    VARIANT_BOOL copied = VARIANT_FALSE;
    if (SUCCEEDED(version->GetLocalCopy(Bstr(scratch.string()), nullptr, &copied)) && copied == VARIANT_TRUE &&
        same_contents(scratch / local.filename(), local))
      return true;
  }
  return false;
}

int transfer(Files& files, const std::string& id, const std::string& folder, bool check_out, bool overwrite) {
  ComPtr<ICKBFile> file = files.find(id);
  if (!file) return 1;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string target = std::filesystem::absolute(folder).string();
  // Unsaved work is never replaced unasked: a copy that differs from every
  // stored version was changed where it is.
  Bstr stored_name;
  file->get_Name(stored_name.put());
  const std::filesystem::path local = std::filesystem::path(target) / stored_name.utf8();
  if (!overwrite && std::filesystem::is_regular_file(local, ec) && !is_stored_version(file.get(), local)) {
    std::fprintf(stderr,
                 "dravhost: %s differs from every version of the file in the library (changed since it was "
                 "fetched); it is left as it is: check it in, move it away, or give --overwrite to replace it\n",
                 local.string().c_str());
    return 1;
  }
  ComPtr<ITrackCancel> tracker = terminal_tracker(check_out ? "checking out" : "copying");
  VARIANT_BOOL done = VARIANT_FALSE;
  HRESULT hr = check_out ? file->CheckOut(Bstr(target), tracker.get(), &done)
                         : file->GetLatest(Bstr(target), tracker.get(), &done);
  end_progress(tracker.get());
  if (hr == S_FALSE && check_out) {
    std::fprintf(stderr, "dravhost: the file is checked out already\n");
    return 1;
  }
  if (FAILED(hr) || done != VARIANT_TRUE) {
    std::fprintf(stderr, "dravhost: the contents cannot be written into %s: %s\n", target.c_str(), hr_text(hr).c_str());
    return 1;
  }
  if (check_out && !files.store()) return 1;
  Bstr name;
  file->get_DisplayName(name.put());
  std::printf("%s %s\n", check_out ? "checked out" : "written", (target + "/" + name.utf8()).c_str());
  return 0;
}

int check_in(Files& files, const std::string& id, const std::string* version) {
  tagCDBVersionData number{};
  if (version && !parse_version(*version, number)) {
    std::fprintf(stderr, "dravhost: %s is no version (four numbers, as 1.0.0.0)\n", version->c_str());
    return 2;
  }
  ComPtr<ICKBFile> file = files.find(id);
  if (!file) return 1;
  ComPtr<ITrackCancel> tracker = terminal_tracker("checking in");
  VARIANT_BOOL done = VARIANT_FALSE;
  HRESULT hr;
  if (version) {
    hr = file->CheckInAsVersion(number, Bstr(u"checked in by dravhost"), tracker.get(), &done);
  } else {
    hr = file->CheckIn(tracker.get(), &done);
  }
  end_progress(tracker.get());
  if (hr == S_FALSE) {
    std::fprintf(stderr, "dravhost: the file is not checked out\n");
    return 1;
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the file cannot be checked in: %s\n", hr_text(hr).c_str());
    return 1;
  }
  if (!files.store()) return 1;
  ComPtr<ICKBFileVersion> current;
  file->get_CurrentVersion(current.put());
  if (version)
    std::printf("checked in as version %s\n", version_text(current.get()).c_str());
  else
    std::printf("checked in over version %s: its old contents are replaced, not kept "
                "(give a VERSION to keep them)\n",
                version_text(current.get()).c_str());
  return 0;
}

int restore(Files& files, const std::string& id, const std::string& version) {
  tagCDBVersionData number{};
  if (!parse_version(version, number)) {
    std::fprintf(stderr, "dravhost: %s is no version (four numbers, as 1.0.0.0)\n", version.c_str());
    return 2;
  }
  ComPtr<ICKBFile> file = files.find(id);
  if (!file) return 1;
  ComPtr<ICKBFileVersion> old;
  if (file->GetVersion(number, old.put()) != S_OK || !old) {
    std::fprintf(stderr, "dravhost: the file has no version %s\n", version.c_str());
    return 1;
  }
  ComPtr<ITrackCancel> tracker = terminal_tracker("restoring");
  HRESULT hr = old->Restore(tracker.get());
  end_progress(tracker.get());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: version %s cannot be restored: %s\n", version.c_str(), hr_text(hr).c_str());
    return 1;
  }
  if (!files.store()) return 1;
  ComPtr<ICKBFileVersion> current;
  file->get_CurrentVersion(current.put());
  std::printf("restored as version %s\n", version_text(current.get()).c_str());
  return 0;
}

// What a clean-up may delete, one line each, by kind and ID.
using Holdings = std::map<std::string, std::string>;

std::string file_line(ICKBFile* file, LONG& versions) {
  Bstr name;
  file->get_Name(name.put());
  ComPtr<ICKBFileVersionCollection> all;
  versions = 0;
  long long bytes = 0;
  if (SUCCEEDED(file->get_RelatedVersions(all.put())) && all && SUCCEEDED(all->get_Count(&versions)))
    for (LONG i = 0; i < versions; ++i) {
      ComPtr<ICKBFileVersion> version;
      LONG size = 0;
      if (SUCCEEDED(all->Item(i, version.put())) && version && SUCCEEDED(version->get_FileSize(&size))) bytes += size;
    }
  return name.utf8() + " (" + std::to_string(versions) + " version(s), " + std::to_string(bytes) + " bytes)";
}

// The library's files, their versions, spatial references and stored
// databases as they stand, read through its managers.
bool holdings(Files& files, Holdings& out) {
  out.clear();
  ComPtr<ICKBFileCollection> all;
  LONG n = 0;
  if (FAILED(files.manager->GetAll(all.put())) || FAILED(all->get_Count(&n))) return false;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICKBFile> file;
    if (FAILED(all->Item(i, file.put())) || !file) continue;
    LONG versions = 0;
    const std::string id = id_text(file.get());
    out["file " + id] = file_line(file.get(), versions);
    ComPtr<ICKBFileVersionCollection> related;
    if (FAILED(file->get_RelatedVersions(related.put())) || !related) continue;
    for (LONG k = 0; k < versions; ++k) {
      ComPtr<ICKBFileVersion> version;
      LONG size = 0;
      if (FAILED(related->Item(k, version.put())) || !version) continue;
      version->get_FileSize(&size);
      out["version " + id_text(version.get())] =
          version_text(version.get()) + " of file " + id + " (" + std::to_string(size) + " bytes)";
    }
  }
  ComPtr<ICKBSpatialRefManager> refs;
  ComPtr<ICKBSpatialRefCollection> all_refs;
  if (FAILED(files.library->get_CKBSpatialRefManager(refs.put())) || !refs || FAILED(refs->GetAll(all_refs.put())) ||
      FAILED(all_refs->get_Count(&n)))
    return false;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICKBSpatialRef> ref;
    if (FAILED(all_refs->Item(i, ref.put())) || !ref) continue;
    Bstr name;
    ref->get_Name(name.put());
    out["spatial reference " + id_text(ref.get())] = name.utf8();
  }
  ComPtr<ICKBDatabaseManager> databases;
  ComPtr<ICKBDatabaseCollection> all_databases;
  if (FAILED(files.library->get_CKBDatabaseManager(databases.put())) || !databases ||
      FAILED(databases->GetAll(all_databases.put())) || FAILED(all_databases->get_Count(&n)))
    return false;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICKBDatabase> database;
    if (FAILED(all_databases->Item(i, database.put())) || !database) continue;
    Bstr name;
    database->get_Name(name.put());
    out["stored database " + id_text(database.get())] = name.utf8();
  }
  return true;
}

// The library's clean-up, run inside an edit session of this command's own
// so that what it deletes can be told before anything is: the files,
// versions, spatial references and databases gone afterwards are listed,
// and the session is saved only with --yes, else undone.
int cleanup(Files& files, bool yes) {
  ComPtr<IProductCleanup> cleanup = orvane::com::value_or_empty<ComPtr<IProductCleanup>>(
      [&] { return orvane::com::query<IProductCleanup>(files.library.get()); });
  ComPtr<IWorkspace> workspace;
  ComPtr<IWorkspaceEdit> edit;
  if (FAILED(files.environment->get_Workspace(workspace.put())) || !workspace ||
      !(edit = orvane::com::value_or_empty<ComPtr<IWorkspaceEdit>>(
            [&] { return orvane::com::query<IWorkspaceEdit>(workspace.get()); }))) {
    std::fprintf(stderr, "dravhost: the library's workspace cannot be edited\n");
    return 1;
  }
  Holdings before, after;
  if (!holdings(files, before)) {
    std::fprintf(stderr, "dravhost: the library's files cannot be listed\n");
    return 1;
  }
  HRESULT hr = edit->StartEditing(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = edit->StartEditOperation();
  ComPtr<IBSTRArray> report;
  if (SUCCEEDED(hr)) hr = cleanup ? cleanup->Cleanup(nullptr, report.put()) : E_NOINTERFACE;
  if (SUCCEEDED(hr) && !holdings(files, after)) hr = E_FAIL;
  if (FAILED(hr) || !yes) {
    VARIANT_BOOL in_operation = VARIANT_FALSE;
    if (SUCCEEDED(edit->IsInEditOperation(&in_operation)) && in_operation == VARIANT_TRUE)
      (void)edit->AbortEditOperation();
    (void)edit->StopEditing(VARIANT_FALSE);
    (void)files.library->Cancel();
  } else {
    hr = edit->StopEditOperation();
    if (SUCCEEDED(hr)) hr = edit->StopEditing(VARIANT_TRUE);
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the clean-up failed: %s\n", hr_text(hr).c_str());
    return 1;
  }
  std::size_t gone = 0;
  for (const auto& [what, line] : before) {
    if (after.count(what)) continue;
    ++gone;
    std::printf("%s %s %s\n", yes ? "deleted" : "unused", what.c_str(), line.c_str());
  }
  if (!yes) {
    if (gone)
      std::printf("nothing was deleted: `dravhost file cleanup LIBRARY --yes` deletes the %zu unused item(s)\n", gone);
    else
      std::printf("nothing is unused\n");
    return 0;
  }
  LONG n = 0;
  if (report) report->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    Bstr line;
    report->GetString(i, line.put());
    std::printf("%s\n", line.utf8().c_str());
  }
  return 0;
}

}  // namespace

int file_command(int argc, char** argv) {
  // The command table has checked the sub-command and the number of words.
  const std::vector<std::string> args(argv + 2, argv + argc);
  const std::string& verb = args[0];
  const std::size_t n = args.size();
  return with_host([&](Host& host) {
    Files files;
    if (!open_files(host, args[1], files)) return 1;
    if (verb == "add") return add(files, args[2]);
    if (verb == "list") return list(files);
    const bool overwrite = n == 5;  // the table allows only --overwrite there
    if (verb == "get") return transfer(files, args[2], args[3], false, overwrite);
    if (verb == "checkout") return transfer(files, args[2], args[3], true, overwrite);
    if (verb == "checkin") return check_in(files, args[2], n == 4 ? &args[3] : nullptr);
    if (verb == "restore") return restore(files, args[2], args[3]);
    return cleanup(files, n == 3);
  });
}

}  // namespace dravhost
