// Name objects: the persistable workspace name and dataset names (with
// their SQL privileges).
#include <cstring>

#include "backend.h"
#include "objects.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/system/factory.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace orvane::geodatabase::detail {
namespace {

// Builds a new set holding only DATABASE, the key that put_ConnectionProperties reads back.
// Failures leave through check_call, so call it inside guarded.
ComPtr<IPropertySet> database_properties(const std::u16string& path) {
  ComPtr<IPropertySet> props;
  check_call(system::create_property_set(props.put()));
  com::Bstr key(u"DATABASE");
  com::Variant value{com::Bstr(std::u16string_view(path))};
  check_call(props->SetProperty(key.get(), *value.get()));
  return props;
}

void write_all(IStream* s, const void* data, ULONG size) {
  ULONG written = 0;
  check_call(s->Write(data, size, &written));
  // A stream may report success and still take fewer bytes, so the count is compared as well as
  // the result code.
  if (written != size) fail(STG_E_WRITEFAULT, "The stream took fewer bytes than written");
}

void read_all(IStream* s, void* data, ULONG size) {
  ULONG got = 0;
  check_call(s->Read(data, size, &got));
  // At the end of a stream Read can return a success code with a short count; without this test
  // the rest of the buffer would be used unset.
  if (got != size) fail(STG_E_READFAULT, "The stream ends inside a workspace name");
}

std::uint32_t read_u32(IStream* s) {
  unsigned char b[4];
  read_all(s, b, 4);
  // Assembled by shifts, so the result does not depend on the machine's byte order: 01 02 00 00
  // gives 0x0201 = 513. Each byte is widened to unsigned first, because shifting a promoted int
  // left by 24 could reach the sign bit.
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

void write_u32(IStream* s, std::uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  write_all(s, b, 4);
}

// Load accepts exactly this number, so a change to the layout needs a new one, and a branch in
// Load if old streams are to stay readable.
constexpr std::uint32_t kNameVersion = 1;
// Counted in UTF-16 units and enforced by both Save and Load. It caps the path's bytes at 65534,
// so 2 * n cannot overflow a ULONG.
constexpr std::uint32_t kMaxPath = 32767;

}  // namespace

// ---------------------------------------------------------------- WorkspaceNameObj
//
// Stream layout of a workspace name (IPersistStream), little-endian:
//   | bytes | content                                   |
//   |-------|-------------------------------------------|
//   | 4     | layout version, 1                         |
//   | 4     | kind: 0 personal, 1 file geodatabase      |
//   | 4     | n, the path's UTF-16 units (at most 32767)|
//   | 2n    | the path, UTF-16LE                        |

LocalKind WorkspaceNameObj::kind() const { return kind_ ? *kind_ : kind_of_path(path_); }

// kind() prefers the kind given by the constructor or Load, and derives it from the path only when
// none was set.
HRESULT WorkspaceNameObj::get_WorkspaceFactory(IWorkspaceFactory** factory) {
  return guarded(IWorkspaceName::iid, [&] {
    out_null(factory);
    return create_workspace_factory(kind(), factory);
  });
}

HRESULT WorkspaceNameObj::get_ConnectionProperties(IPropertySet** connectionProperties) {
  return guarded(IWorkspaceName::iid, [&] {
    out_null(connectionProperties);
    *connectionProperties = database_properties(path_).detach();
    return S_OK;
  });
}

// Only DATABASE is read; other properties are ignored. kind_ is left alone, so a kind already set
// still applies to the new path.
HRESULT WorkspaceNameObj::put_ConnectionProperties(IPropertySet* connectionProperties) {
  return guarded(IWorkspaceName::iid, [&] {
    if (!connectionProperties) fail(E_POINTER, "Input IPropertySet is NULL");
    com::Bstr key(u"DATABASE");
    com::Variant value;
    check_call(connectionProperties->GetProperty(key.get(), value.put()));
    // The type is tested before bstrVal is read, since the variant's value is a union. On failure
    // path_ keeps its old value.
    if (value.vt() != VT_BSTR) fail(E_INVALIDARG, "The connection properties name no DATABASE");
    path_ = com::bstr_view(value->bstrVal);
    return S_OK;
  });
}

HRESULT WorkspaceNameObj::get_Type(halvexWorkspaceType* type) {
  return guarded(IWorkspaceName::iid, [&] {
    out_check(type);
    *type = halvexWorkspaceTypeLocalDatabase;
    return S_OK;
  });
}

HRESULT WorkspaceNameObj::Open(IUnknown** unknown) {
  return guarded(IName::iid, [&] {
    out_null(unknown);
    // A default-constructed name has no path until one is put or loaded.
    if (path_.empty()) fail(E_INVALIDARG, "The workspace name has no path");
    *unknown = open_workspace(kind(), path_).detach();
    return S_OK;
  });
}

// This is the CLSID that create_by_clsid maps to WorkspaceNameObj, so a reader of the stream can
// create an empty name and then call Load on it.
HRESULT WorkspaceNameObj::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_WorkspaceName;
  return S_OK;
}

HRESULT WorkspaceNameObj::IsDirty() { return S_FALSE; }

// Everything is read into locals and the members are set last, so a failed Load leaves the name as
// it was, though the stream has moved on.
HRESULT WorkspaceNameObj::Load(IStream* stream) {
  return guarded(IPersistStream::iid, [&] {
    if (!stream) fail(E_POINTER, "Input IStream is NULL");
    std::uint32_t version = read_u32(stream);
    if (version != kNameVersion)
      fail(STG_E_INVALIDHEADER, "The stream holds a workspace name of layout " + std::to_string(version));
    std::uint32_t kind = read_u32(stream);
    if (kind > 1) fail(STG_E_INVALIDHEADER, "The stream holds an unknown workspace kind");
    std::uint32_t n = read_u32(stream);
    // Checked before the buffer is allocated, so a damaged length cannot ask for gigabytes.
    if (n > kMaxPath) fail(STG_E_INVALIDHEADER, "The stream holds a workspace path that is too long");
    std::vector<unsigned char> bytes(2 * std::size_t(n));
    if (n) read_all(stream, bytes.data(), 2 * n);
    std::u16string path(n, u'\0');
    // The low byte comes first: 41 00 gives 0x0041, the letter A.
    for (std::uint32_t i = 0; i < n; ++i) path[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // From here on kind_ is set, so kind() no longer looks at the path.
    kind_ = kind == 1 ? LocalKind::file : LocalKind::personal;
    path_ = std::move(path);
    return S_OK;
  });
}

HRESULT WorkspaceNameObj::Save(IStream* stream, BOOL) {
  return guarded(IPersistStream::iid, [&] {
    if (!stream) fail(E_POINTER, "Input IStream is NULL");
    // Checked before the first write, so a path that is too long leaves the stream untouched. The
    // writes below must keep the order in which Load reads.
    if (path_.size() > kMaxPath) fail(E_INVALIDARG, "The workspace path is too long to be saved");
    write_u32(stream, kNameVersion);
    // Writes the resolved kind: one that was only derived from the path becomes fixed in the
    // stream.
    write_u32(stream, kind() == LocalKind::file ? 1 : 0);
    write_u32(stream, static_cast<std::uint32_t>(path_.size()));
    std::vector<unsigned char> bytes;
    for (char16_t c : path_) {
      bytes.push_back(static_cast<unsigned char>(c & 0xFF));
      bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    if (!bytes.empty()) write_all(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
    return S_OK;
  });
}

HRESULT WorkspaceNameObj::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // Three 4-byte numbers, then two bytes per unit: a path of 5 units takes 12 + 10 = 22 bytes,
  // exactly what Save writes.
  size->QuadPart = 12 + 2 * path_.size();
  return S_OK;
}

// ---------------------------------------------------------------- DatasetNameObj

HRESULT DatasetNameObj::get_WorkspaceName(IWorkspaceName** workspaceName) {
  return guarded(IDatasetName::iid, [&] {
    out_null(workspaceName);
    // Each call makes a new name object, so a caller's edits to it do not reach this dataset name.
    // hand_out adds the caller's reference before n drops its own.
    auto n = com::make_object<WorkspaceNameObj>(kind_, workspace_path_);
    return hand_out(n.get(), workspaceName);
  });
}

// Renames only this object: workspace, kind and type stay, and later calls to Open, Grant or
// Revoke use the new name.
HRESULT DatasetNameObj::put_NameString(BSTR nameString) {
  return guarded(IName::iid, [&] {
    name_ = com::bstr_view(nameString);
    return S_OK;
  });
}

HRESULT DatasetNameObj::Open(IUnknown** unknown) {
  return guarded(IName::iid, [&] {
    out_null(unknown);
    // The last argument is true for a feature class and false for every other type.
    auto t = open_dataset(kind_, workspace_path_, name_, type_ == halvexDatasetTypeFeatureClass);
    return t->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(unknown));
  });
}

HRESULT DatasetNameObj::get_SQLPrivileges(LONG* privileges) {
  return guarded(ISQLPrivilege::iid, [&] {
    // The output is zeroed before the lookup, so it holds 0 if dataset_privileges fails.
    out_check(privileges);
    *privileges = 0;
    *privileges = dataset_privileges(kind_, workspace_path_, name_);
    return S_OK;
  });
}

HRESULT DatasetNameObj::Grant(BSTR grantee, LONG privileges, VARIANT_BOOL withGrant) {
  return guarded(ISQLPrivilege::iid, [&] {
    // SysStringLen gives 0 for a null BSTR too, so null and empty are refused alike.
    if (SysStringLen(grantee) == 0) fail(E_INVALIDARG, "The grantee is empty");
    // The range 1 to 15 covers every non-empty sum of the four bits: 5 is 1 + 4 and passes, while
    // 0 and 16 are refused.
    if (privileges < 1 || privileges > 15)
      fail(E_INVALIDARG, "Privileges " + std::to_string(privileges) + " are no combination of 1, 2, 4 and 8");
    grant_privileges(kind_, workspace_path_, name_, com::bstr_view(grantee), privileges, withGrant != VARIANT_FALSE);
    return S_OK;
  });
}

// Follows Grant's rule for the grantee; the privilege mask is passed on as given.
HRESULT DatasetNameObj::Revoke(BSTR grantee, LONG privileges) {
  return guarded(ISQLPrivilege::iid, [&] {
    if (SysStringLen(grantee) == 0) fail(E_INVALIDARG, "The grantee is empty");
    revoke_privileges(kind_, workspace_path_, name_, com::bstr_view(grantee), privileges);
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
