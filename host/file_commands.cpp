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
//   dravhost file cleanup LIBRARY               remove what nothing uses; prints the report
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
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/component.h>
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

int cleanup(Files& files) {
  ComPtr<IProductCleanup> cleanup = orvane::com::value_or_empty<ComPtr<IProductCleanup>>(
      [&] { return orvane::com::query<IProductCleanup>(files.library.get()); });
  ComPtr<IBSTRArray> report;
  HRESULT hr = cleanup ? cleanup->Cleanup(nullptr, report.put()) : E_NOINTERFACE;
  LONG n = 0;
  if (SUCCEEDED(hr) && report) hr = report->get_Count(&n);
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the clean-up failed: %s\n", hr_text(hr).c_str());
    return 1;
  }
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
    return cleanup(files);
  });
}

}  // namespace dravhost
