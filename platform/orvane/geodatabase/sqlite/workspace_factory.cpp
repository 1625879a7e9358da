// Workspace factories of the two local kinds, and the process-wide table of
// open connections that lets every open of one path share one connection.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "connection_key.h"
#include "layout.h"
#include "workspace_objects.h"
#include "orvane/system/factory.h"

namespace orvane::geodatabase::detail {
namespace {

// Open connections by canonical path and thread (thread_connection_key): a
// connection is used by one thread at a time.
std::mutex g_cache_mutex;
// The entries are weak, so the table itself keeps no connection open: one closes when its last
// workspace lets go. An expired entry is replaced at the next open under the same key. Access
// needs g_cache_mutex.
std::map<std::string, std::weak_ptr<Connection>> g_cache;

const char16_t* extension(LocalKind kind) { return kind == LocalKind::file ? u".gdb" : u".mdb"; }

// Adds a separator only where one is missing: "/data" and "/data/" with "city.gdb" both give
// "/data/city.gdb". A backslash at the end also counts as a separator, and an empty folder gives
// the name alone, so the path stays relative.
std::u16string join(std::u16string_view folder, std::u16string_view name) {
  std::u16string out(folder);
  if (!out.empty() && out.back() != u'/' && out.back() != u'\\') out += u'/';
  out += name;
  return out;
}

bool ends_with_nocase(std::u16string_view s, std::u16string_view suffix) {
  // The length test must come first: for a shorter string the unsigned subtraction would wrap
  // round and substr would throw.
  return s.size() >= suffix.size() && same_name(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

// What is on disk outranks the name: an existing directory is a file geodatabase even without
// ".gdb", and an existing file is a personal one even with it. The extension decides only when
// stat fails, and any other ending then means personal.
LocalKind kind_of_path(const std::u16string& path) {
  struct stat st;
  if (::stat(com::to_utf8(path).c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? LocalKind::file : LocalKind::personal;
  return ends_with_nocase(path, u".gdb") ? LocalKind::file : LocalKind::personal;
}

std::shared_ptr<Connection> shared_connection(LocalKind kind, const std::u16string& path) {
  std::string key = thread_connection_key(path);
  // The lock is held while the connection opens, so opens through this function run one after
  // another across all threads.
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (auto it = g_cache.find(key); it != g_cache.end()) {
    // A live connection is reused only if its kind matches. Otherwise a new one is opened and
    // takes over the entry, while the old one lives on with its holders.
    if (auto c = it->second.lock(); c && c->kind() == kind) return c;
  }
  auto c = Connection::open(kind, path);
  // Stored only after open has returned, so a failed open leaves the table as it was.
  g_cache[key] = c;
  return c;
}

ComPtr<IWorkspace> open_workspace(LocalKind kind, const std::u16string& path) {
  auto ws = com::make_object<WorkspaceObj>(shared_connection(kind, path));
  if (!ws) throw std::bad_alloc();
  return ComPtr<IWorkspace>(static_cast<IWorkspace*>(ws.get()));
}

HRESULT create_workspace_factory_object(LocalKind kind, REFIID riid, void** ppv) {
  return com::create_object<WorkspaceFactoryObj>(riid, ppv, kind);
}

// Only composes a name from the folder and the file; nothing on disk is looked at, so the
// workspace need not exist.
HRESULT WorkspaceFactoryObj::GetWorkspaceName(BSTR parentDirectory, BSTR fileName, IWorkspaceName** workspaceName) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspaceName);
    if (SysStringLen(fileName) == 0) fail(E_INVALIDARG, "The workspace file name is empty");
    auto name =
        com::make_object<WorkspaceNameObj>(kind_, join(com::bstr_view(parentDirectory), com::bstr_view(fileName)));
    return name->QueryInterface(IWorkspaceName::iid, reinterpret_cast<void**>(workspaceName));
  });
}

HRESULT WorkspaceFactoryObj::Create(BSTR parentDirectory, BSTR name, IPropertySet*, OLE_HANDLE,
                                    IWorkspaceName** workspaceName) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspaceName);
    std::u16string file(com::bstr_view(name));
    if (file.empty()) fail(E_INVALIDARG, "The workspace name is empty");
    if (file.find(u'/') != std::u16string::npos)
      fail(E_INVALIDARG, "The workspace name \"" + com::to_utf8(file) + "\" holds a folder separator");
    // The extension is added only when missing, ignoring case: for the file kind "city" becomes
    // "city.gdb", while "City.GDB" stays as it is. The final path is used for both the connection
    // and the returned name.
    if (!ends_with_nocase(file, extension(kind_))) file += extension(kind_);
    std::u16string path = join(com::bstr_view(parentDirectory), file);
    auto c = Connection::create(kind_, path);
    {
      // Registers the new connection so that an open of this path on the same thread can share it
      // while it lives. The lock covers only the table, as the creation is already done.
      std::lock_guard<std::mutex> lock(g_cache_mutex);
      g_cache[thread_connection_key(path)] = c;
    }
    auto out = com::make_object<WorkspaceNameObj>(kind_, path);
    // The connection closes here unless someone opens the workspace.
    return out->QueryInterface(IWorkspaceName::iid, reinterpret_cast<void**>(workspaceName));
  });
}

// A path that is empty, missing or of the wrong shape gives false with S_OK, not an error. The
// file kind needs a directory and examines the workspace.gpkg inside it; the personal kind
// examines the file itself. The reason put in `why` is dropped.
HRESULT WorkspaceFactoryObj::IsWorkspace(BSTR fileName, VARIANT_BOOL* isWorkspace) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_check(isWorkspace);
    *isWorkspace = VARIANT_FALSE;
    std::string path = com::to_utf8(com::bstr_view(fileName));
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return S_OK;
    std::string file = path;
    if (kind_ == LocalKind::file) {
      if (!S_ISDIR(st.st_mode)) return S_OK;
      file = (std::filesystem::path(path) / "workspace.gpkg").string();
    } else if (S_ISDIR(st.st_mode)) {
      return S_OK;
    }
    std::string why;
    *isWorkspace = vbool(looks_like_geopackage(file, why));
    return S_OK;
  });
}

HRESULT WorkspaceFactoryObj::Open(IPropertySet* connectionProperties, OLE_HANDLE, IWorkspace** workspace) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspace);
    if (!connectionProperties) fail(E_POINTER, "Input IPropertySet is NULL");
    com::Variant value;
    com::Bstr key(u"DATABASE");
    check_call(connectionProperties->GetProperty(key.get(), value.put()));
    // The property must be a non-empty string. The type is tested first because bstrVal is
    // meaningful only in a VT_BSTR variant.
    if (value.vt() != VT_BSTR || SysStringLen(value->bstrVal) == 0)
      fail(E_INVALIDARG, "The connection properties name no DATABASE");
    *workspace = open_workspace(kind_, std::u16string(com::bstr_view(value->bstrVal))).detach();
    return S_OK;
  });
}

// The factory's own kind is used, without asking kind_of_path, so the caller has to pick the
// factory that suits the path.
HRESULT WorkspaceFactoryObj::OpenFromFile(BSTR fileName, OLE_HANDLE, IWorkspace** workspace) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspace);
    if (SysStringLen(fileName) == 0) fail(E_INVALIDARG, "The workspace path is empty");
    *workspace = open_workspace(kind_, std::u16string(com::bstr_view(fileName))).detach();
    return S_OK;
  });
}

HRESULT WorkspaceFactoryObj::get_WorkspaceType(halvexWorkspaceType* type) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_check(type);
    *type = halvexWorkspaceTypeLocalDatabase;
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail

namespace orvane::geodatabase {

// Runs outside guarded, so failures come back as plain result codes. QueryInterface takes the
// caller's reference, and the local one is released on return.
HRESULT create_workspace_factory(LocalKind kind, IWorkspaceFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  auto f = com::make_object<detail::WorkspaceFactoryObj>(kind);
  if (!f) return E_OUTOFMEMORY;
  return f->QueryInterface(IWorkspaceFactory::iid, reinterpret_cast<void**>(factory));
}

namespace {

// Opens the connection directly instead of through shared_connection, and does not enter it in
// g_cache. Later opens of the path therefore never receive it, and its edit session stays apart
// from theirs.
HRESULT open_on_own_connection(LocalKind kind, std::u16string_view path, const std::string& refusal,
                               IWorkspace** workspace) {
  return detail::guarded(IWorkspaceFactory::iid, [&] {
    detail::out_null(workspace);
    auto ws = com::make_object<detail::WorkspaceObj>(detail::Connection::open(kind, std::u16string(path), refusal));
    return ws->QueryInterface(IWorkspace::iid, reinterpret_cast<void**>(workspace));
  });
}

}  // namespace

HRESULT open_separate_connection(LocalKind kind, std::u16string_view path, IWorkspace** workspace) {
  return open_on_own_connection(kind, path, {}, workspace);
}

HRESULT open_read_only_connection(LocalKind kind, std::u16string_view path, std::u16string_view refusal,
                                  IWorkspace** workspace) {
  std::string why = com::to_utf8(refusal);
  // An empty refusal is what open_separate_connection passes for an ordinary connection, so a
  // caller's empty text must be replaced here for the connection to be opened for reading only.
  if (why.empty()) why = "The workspace \"" + com::to_utf8(path) + "\" is open for reading only";
  return open_on_own_connection(kind, path, why, workspace);
}

}  // namespace orvane::geodatabase
