// The zip archive object on libzip. Reading goes through zip_open with
// ZIP_RDONLY; writing collects the files to add and lets zip_close write
// the archive in one go (libzip writes to a temporary file and renames it
// into place, so a failed close leaves no half-written archive).
//
// Extraction is where outside data meets the file system. Every entry name
// is checked before the first byte is written (see safe_entry_path), and
// files are created below the target folder one component at a time with
// openat(O_NOFOLLOW), so neither a ".." in a name nor a link already lying in
// the target folder can carry a write outside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/factory.h"
#include "orvane/os/file_operations.h"
#include "orvane/os/paths.h"
#include "orvane/os/shared_file.h"
#include "orvane/zip/interfaces.h"
#include "orvane/com/class_server.h"
#include "orvane/zip/idl/registration.h"

namespace orvane::zip {
namespace {

namespace fs = std::filesystem;
using com::Bstr;

HRESULT fail(HRESULT hr, const std::string& text) {
  return com::report_error(hr, text, PROGID_ZipArchive_UTF8, IZipArchive::iid);
}

// ---------------------------------------------------------------- names

class NameEnum final : public com::ComObject<NameEnum, IEnumBSTR> {
 public:
  explicit NameEnum(std::vector<std::u16string> names) : names_(std::move(names)) {}
  HRESULT Next(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (next_ >= names_.size()) return S_FALSE;
    *name = SysAllocStringLen(names_[next_].data(), static_cast<UINT>(names_[next_].size()));
    if (!*name) return E_OUTOFMEMORY;
    ++next_;
    return S_OK;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<std::u16string> names_;
  std::size_t next_ = 0;
};

// ---------------------------------------------------------------- sources

// The bytes of a file added to an archive, read through SQLite's file layer
// when libzip asks for them: the file may be a database that a connection
// of this process holds (a file geodatabase's inner file), and a descriptor
// of libzip's own, closed, would drop that connection's locks.
struct SharedSource {
  std::string path;
  std::unique_ptr<os::SharedFile> file;
  std::uint64_t at = 0;
  zip_error_t error{};
  struct stat info{};

  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<SharedSource*>(self);
    switch (command) {
      case ZIP_SOURCE_OPEN: {
        int e = 0;
        s->file = os::SharedFile::open(s->path, e);
        s->at = 0;
        if (!s->file) {
          zip_error_set(&s->error, ZIP_ER_OPEN, e);
          return -1;
        }
        return 0;
      }
      case ZIP_SOURCE_READ: {
        const std::int64_t n = s->file->read(s->at, data, static_cast<std::size_t>(length));
        if (n < 0) {
          zip_error_set(&s->error, ZIP_ER_READ, EIO);
          return -1;
        }
        s->at += static_cast<std::uint64_t>(n);
        return n;
      }
      case ZIP_SOURCE_CLOSE:
        s->file.reset();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(s->info.st_size);
        st->mtime = s->info.st_mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
      case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // A source of archive `z` for the file at `path`, or null (nothing to free).
  static zip_source_t* make(zip_t* z, const std::string& path) {
    auto* s = new SharedSource();
    s->path = path;
    zip_error_init(&s->error);
    if (::stat(path.c_str(), &s->info) != 0) {
      delete s;
      return nullptr;
    }
    zip_source_t* src = zip_source_function(z, &SharedSource::callback, s);
    if (!src) {
      zip_error_fini(&s->error);
      delete s;
    }
    return src;
  }
};

// The components of an entry name that may be written below a folder, or
// nothing when the name must be refused: absolute ("/x", "\x", "C:x"),
// holding a ".." component, or empty. "." components are dropped. A name
// ending with a separator is a folder (`folder` is set).
std::optional<std::vector<std::string>> safe_entry_path(std::string_view name, bool& folder) {
  folder = false;
  if (name.empty() || os::is_separator(name.front())) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // drive letter
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || os::is_separator(name[i])) {
      if (part == "..") return std::nullopt;
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else if (name[i] == '\0') {
      return std::nullopt;
    } else {
      part += name[i];
    }
  }
  if (parts.empty()) return std::nullopt;
  folder = os::is_separator(name.back());
  return parts;
}

// Whether the entry is stored as a symbolic link (Unix mode in the
// external attributes, as zip tools on Unix write it).
bool is_link_entry(::zip_t* z, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0) return false;
  if (system != ZIP_OPSYS_UNIX) return false;
  return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens (creating when missing) the folder `name` inside `dir` without
// following a link; -1 when that is not possible.
int open_subfolder(int dir, const std::string& name) {
  if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// ---------------------------------------------------------------- the archive

class ZipArchive final : public com::ComObject<ZipArchive, IZipArchive, com::SupportErrorInfo<IZipArchive>> {
 public:
  HRESULT OpenArchive(BSTR path) override {
    if (!path || SysStringLen(path) == 0) return fail(E_INVALIDARG, "No archive path was given.");
    if (reader_ || writing_) return fail(E_UNEXPECTED, "An archive is open already.");
    const std::string p = os::native_path(com::to_utf8(com::bstr_view(path)));
    int error = 0;
    ::zip_t* z = zip_open(p.c_str(), ZIP_RDONLY, &error);
    if (!z) {
      if (error == ZIP_ER_NOENT || error == ZIP_ER_OPEN)
        return fail(os::file_exists(p) ? E_ACCESSDENIED : DRAV_HR(0x80070002), "Cannot open the archive " + p + ".");
      return fail(ORV_E_ZIP_NOT_ARCHIVE, "The file " + p + " is not a zip archive.");
    }
    reader_ = z;
    return S_OK;
  }

  HRESULT CloseArchive() override {
    if (reader_) {
      zip_discard(reader_);
      reader_ = nullptr;
      return S_OK;
    }
    if (!writing_) return S_FALSE;
    return write_archive();
  }

  HRESULT GetFileNames(IEnumBSTR** names) override {
    if (!names) return E_POINTER;
    *names = nullptr;
    std::vector<std::u16string> list;
    if (reader_) {
      const zip_int64_t n = zip_get_num_entries(reader_, 0);
      for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(reader_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name) list.push_back(com::to_u16(name));
      }
    } else if (writing_) {
      for (const Pending& e : pending_) list.push_back(com::to_u16(e.name));
    } else {
      return fail(E_UNEXPECTED, "No archive is open.");
    }
    return com::create_object<NameEnum>(IEnumBSTR::iid, reinterpret_cast<void**>(names), std::move(list));
  }

  HRESULT Extract(BSTR folder) override {
    if (!folder || SysStringLen(folder) == 0) return fail(E_INVALIDARG, "No target folder was given.");
    if (!reader_) return fail(E_UNEXPECTED, "No archive is open for reading.");
    const std::string target = os::native_path(com::to_utf8(com::bstr_view(folder)));

    struct Entry {
      zip_uint64_t index;
      std::vector<std::string> parts;
      bool folder;
    };
    std::vector<Entry> entries;
    const zip_int64_t n = zip_get_num_entries(reader_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      const char* raw = zip_get_name(reader_, index, ZIP_FL_ENC_RAW);
      if (!raw) return fail(ORV_E_ZIP_EXTRACT, "Entry " + std::to_string(i) + " of the archive has no name.");
      bool is_folder = false;
      auto parts = safe_entry_path(raw, is_folder);
      if (!parts) return fail(ORV_E_ZIP_UNSAFE_ENTRY, "The archive entry \"" + std::string(raw) +
                                                           "\" would be written outside the target folder.");
      if (is_link_entry(reader_, index))
        return fail(ORV_E_ZIP_UNSAFE_ENTRY, "The archive entry \"" + std::string(raw) + "\" is a link.");
      entries.push_back({index, std::move(*parts), is_folder});
    }

    if (HRESULT hr = os::make_directories(target); FAILED(hr))
      return fail(hr, "Cannot create the folder " + target + ".");
    Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return fail(E_ACCESSDENIED, "Cannot open the folder " + target + ".");
    for (const Entry& e : entries)
      if (HRESULT hr = extract_entry(root.fd, e.index, e.parts, e.folder); FAILED(hr)) return hr;
    return S_OK;
  }

  HRESULT CreateArchive(BSTR path) override {
    if (!path || SysStringLen(path) == 0) return fail(E_INVALIDARG, "No archive path was given.");
    if (reader_ || writing_) return fail(E_UNEXPECTED, "An archive is open already.");
    const std::string p = os::native_path(com::to_utf8(com::bstr_view(path)));
    if (!os::directory_exists(os::parent_folder(p).empty() ? "." : os::parent_folder(p)))
      return fail(DRAV_HR(0x80070003), "The folder of the archive " + p + " does not exist.");
    writing_ = true;
    path_ = p;
    pending_.clear();
    return S_OK;
  }

  HRESULT AddFile(BSTR path) override {
    if (!path || SysStringLen(path) == 0) return fail(E_INVALIDARG, "No file path was given.");
    if (!writing_) return fail(E_UNEXPECTED, "No archive is being created.");
    const std::string p = os::native_path(com::to_utf8(com::bstr_view(path)));
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found) return fail(DRAV_HR(0x80070002), "There is no file " + p + ".");
    std::string name = os::file_name(p);
    if (name.empty()) name = os::file_name(os::parent_folder(p));  // "folder/"
    return add_path(fs::path(p), name, st);
  }

 private:
  ~ZipArchive() override { discard(); }

  struct Pending {
    std::string name;  // entry name; a folder ends with '/'
    std::string file;  // the file to read; empty for a folder
  };

  HRESULT add_path(const fs::path& p, const std::string& name, const fs::file_status& st) {
    if (fs::is_symlink(st)) return fail(ORV_E_ZIP_UNSAFE_ENTRY, "The link " + p.string() + " is not archived.");
    if (fs::is_regular_file(st)) {
      pending_.push_back({name, p.string()});
      return S_OK;
    }
    if (!fs::is_directory(st)) return fail(E_ACCESSDENIED, p.string() + " is neither a file nor a folder.");
    pending_.push_back({name + "/", {}});
    std::vector<std::string> children;
    if (HRESULT hr = os::list_folder(p.string(), &children); FAILED(hr))
      return fail(hr, "Cannot list the folder " + p.string() + ".");
    for (const std::string& child : children) {
      std::error_code ec;
      const fs::path cp = p / child;
      if (HRESULT hr = add_path(cp, name + "/" + child, fs::symlink_status(cp, ec)); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT write_archive() {
    writing_ = false;
    const std::vector<Pending> pending = std::move(pending_);
    pending_.clear();
    int error = 0;
    ::zip_t* z = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return fail(E_ACCESSDENIED, "Cannot create the archive " + path_ + ".");
    for (const Pending& e : pending) {
      zip_int64_t added = -1;
      if (e.file.empty()) {
        added = zip_dir_add(z, e.name.substr(0, e.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
      } else if (zip_source_t* src = SharedSource::make(z, e.file)) {
        added = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (added < 0) zip_source_free(src);
      }
      if (added < 0) {
        const std::string why = zip_strerror(z);
        zip_discard(z);
        return fail(E_FAIL, "Cannot add " + e.name + " to the archive " + path_ + ": " + why);
      }
    }
    if (zip_close(z) != 0) {
      const std::string why = zip_strerror(z);
      zip_discard(z);
      return fail(E_FAIL, "Cannot write the archive " + path_ + ": " + why);
    }
    return S_OK;
  }

  // Writes one checked entry below the folder open as `root`.
  HRESULT extract_entry(int root, zip_uint64_t index, const std::vector<std::string>& parts, bool folder) {
    std::vector<std::unique_ptr<Fd>> dirs;
    int dir = root;
    const std::size_t folders = folder ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < folders; ++i) {
      int next = open_subfolder(dir, parts[i]);
      if (next < 0)
        return fail(ORV_E_ZIP_EXTRACT, "Cannot create the folder \"" + parts[i] + "\" (a file or link is in the way).");
      dirs.push_back(std::make_unique<Fd>(next));
      dir = next;
    }
    if (folder) return S_OK;

    // Never over a database that a connection holds: it would go on with
    // the file it has, and what it saves would be lost.
    if (os::held_by_database_connection("/proc/self/fd/" + std::to_string(dir) + "/" + parts.back()))
      return fail(ORV_E_ZIP_EXTRACT,
                  "The file " + parts.back() + " is a database that a connection has open; it is not written over.");
    zip_file_t* in = zip_fopen_index(reader_, index, 0);
    if (!in) return fail(ORV_E_ZIP_EXTRACT, "Cannot read the archive entry " + parts.back() + ".");
    Fd out(::openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0) {
      zip_fclose(in);
      return fail(ORV_E_ZIP_EXTRACT, "Cannot write the file " + parts.back() + " (a folder or link is in the way).");
    }
    char buffer[64 * 1024];
    HRESULT hr = S_OK;
    for (;;) {
      const zip_int64_t got = zip_fread(in, buffer, sizeof buffer);
      if (got < 0) {
        hr = fail(ORV_E_ZIP_EXTRACT, "The archive entry " + parts.back() + " is damaged.");
        break;
      }
      if (got == 0) break;
      const char* p = buffer;
      zip_int64_t left = got;
      while (left > 0) {
        const ssize_t w = ::write(out.fd, p, static_cast<std::size_t>(left));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          hr = cannot_write(parts.back(), w < 0 ? errno : ENOSPC);
          break;
        }
        p += w;
        left -= w;
      }
      if (FAILED(hr)) break;
    }
    zip_fclose(in);
    // Some file systems report a full disk only when the file is closed.
    const int closed = ::close(out.fd);
    const int close_error = errno;
    out.fd = -1;
    if (SUCCEEDED(hr) && closed != 0) hr = cannot_write(parts.back(), close_error);
    // A file cut short must not pass for the entry.
    if (FAILED(hr)) ::unlinkat(dir, parts.back().c_str(), 0);
    return hr;
  }

  static HRESULT cannot_write(const std::string& name, int error) {
    return fail(ORV_E_ZIP_EXTRACT, "Cannot write the file " + name + ": " + std::strerror(error) +
                                       "; the part written was removed.");
  }

  void discard() {
    if (reader_) zip_discard(reader_);
    reader_ = nullptr;
    writing_ = false;
    pending_.clear();
  }

  ::zip_t* reader_ = nullptr;
  bool writing_ = false;
  std::string path_;
  std::vector<Pending> pending_;
};

HRESULT create_zip_archive_class(IUnknown* outer, REFIID riid, void** ppv) {
  return com::creator<ZipArchive>(outer, riid, ppv);
}

[[maybe_unused]] const bool registered = [] {
  com::register_builtin_class(CLSID_ZipArchive, PROGID_ZipArchive, create_zip_archive_class);
  return true;
}();

}  // namespace

HRESULT create_zip_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_ZipArchive) return CLASS_E_CLASSNOTAVAILABLE;
  return create_zip_archive_class(nullptr, riid, ppv);
}

}  // namespace orvane::zip

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneZipClasses)
