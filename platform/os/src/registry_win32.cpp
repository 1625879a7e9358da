// Win32-style registry functions over the hive: UTF-16 names, byte buffers,
// Win32 error codes, key handles that name a key by its path.
#include <cstring>

#include "orvane/os/registry.h"
#include "registry_internal.h"
#include "utf.h"

using namespace orvane::os;
using orvane::os::detail::to_u16;
using orvane::os::detail::to_utf8;

namespace {

// The Win32 code inside an HRESULT of the hive.
LSTATUS code_of(HRESULT hr) {
  // Codes that win32() wrapped come out unchanged, so ERROR_BADDB from a damaged file reaches the
  // caller as such. The general HRESULTs are mapped one by one, and what is left, such as
  // E_UNEXPECTED, becomes ERROR_CANTREAD.
  if (SUCCEEDED(hr)) return ERROR_SUCCESS;
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return HRESULT_CODE(hr);
  if (hr == E_HANDLE) return ERROR_INVALID_HANDLE;
  if (hr == E_INVALIDARG) return ERROR_INVALID_PARAMETER;
  if (hr == E_OUTOFMEMORY) return ERROR_OUTOFMEMORY;
  return ERROR_CANTREAD;
}

// A null name becomes the empty one, which means the default value for a value name and the key
// itself for a subkey.
std::string name_of(LPCWSTR s) { return s ? to_utf8(s) : std::string(); }

// Leaves out the separator when either side is empty, so a root handle with subkey A gives A and
// not \A.
std::string join(const std::string& base, const std::string& sub) {
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

// Shared by open and create. The result is set to null before anything else can fail, so after an
// error the caller does not hold an old handle.
LSTATUS open_key(HKEY key, LPCWSTR sub, HKEY* result, bool create, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  HKEY root;
  std::string base;
  if (!orvane::os::detail::resolve_handle(key, root, base)) return ERROR_INVALID_HANDLE;
  std::string path = join(base, name_of(sub));
  std::vector<std::string> names;
  HRESULT probe = registry::list_subkeys(root, path, names);  // tells a missing key from a damaged hive
  bool existed = SUCCEEDED(probe);
  if (!existed) {
    // Only a missing key may be created. Any other failure of the probe, such as an unreadable
    // file, is returned, so that create does not go on over it.
    if (!create || HRESULT_CODE(probe) != ERROR_FILE_NOT_FOUND) return code_of(probe);
    if (LSTATUS e = code_of(registry::create_key(root, path)); e != ERROR_SUCCESS) return e;
  }
  // Based on the probe made before create_key; asking afterwards would always find the key.
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = orvane::os::detail::open_handle(root, path);
  return *result ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

bool split(HKEY key, HKEY& root, std::string& path) { return orvane::os::detail::resolve_handle(key, root, path); }

// Copies `bytes` into the caller's buffer with the Win32 size protocol.
LSTATUS hand_out(const std::string& bytes, BYTE* data, DWORD* cb) {
  // Without a buffer this is a size query and succeeds, whether or not cb is given.
  if (!data) {
    if (cb) *cb = static_cast<DWORD>(bytes.size());
    return ERROR_SUCCESS;
  }
  if (!cb) return ERROR_INVALID_PARAMETER;
  // The room must be read before cb is overwritten with the needed size. With room for 4 bytes and
  // 6 needed, the caller gets ERROR_MORE_DATA, cb is 6 and the buffer stays untouched.
  DWORD room = *cb;
  *cb = static_cast<DWORD>(bytes.size());
  if (room < bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

std::string value_bytes(const RegistryValue& v) {
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::u16string w = to_u16(v.text);
      // The stored text has no terminator, so it is added here and counts in the size: "Hi" gives
      // 3 units, or 6 bytes.
      w.push_back(u'\0');
      return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(char16_t));
    }
    // The number's own memory is copied, so the bytes are in the machine's order, which is also
    // how RegSetValueExW reads them.
    case REG_DWORD: return std::string(reinterpret_cast<const char*>(&v.dword), sizeof v.dword);
    default: return std::string(v.bytes.begin(), v.bytes.end());
  }
}

}  // namespace

// The unnamed options and access parameters have no effect: a handle is not limited to the access
// asked for.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, HKEY* phkResult) {
  return open_key(hKey, lpSubKey, phkResult, false, nullptr);
}

// The reserved, class, options, access and security arguments are ignored here too; just the key,
// the result and the disposition matter.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, void*, HKEY* phkResult,
                        DWORD* lpdwDisposition) {
  return open_key(hKey, lpSubKey, phkResult, true, lpdwDisposition);
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  HKEY root;
  std::string path;
  // A handle that is its own root is a predefined key. It was not made by open_handle, so it must
  // not reach close_handle.
  if (split(hKey, root, path) && root == hKey) return ERROR_SUCCESS;  // predefined keys stay open
  return orvane::os::detail::close_handle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                         DWORD* lpcbData) {
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  RegistryValue v;
  if (LSTATUS e = code_of(registry::get_value(hKey, "", name_of(lpValueName), v)); e != ERROR_SUCCESS) return e;
  // Set before the data is handed out, so the caller learns the type even when the buffer is too
  // small.
  if (lpType) *lpType = v.type;
  return hand_out(value_bytes(v), lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // Null data is accepted only with size 0, which stores an empty string or empty binary value.
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  RegistryValue v;
  v.name = name_of(lpValueName);
  v.type = dwType;
  switch (dwType) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // The size is in bytes and the string in 16-bit units, so 6 bytes give 3 units and an odd
      // last byte is dropped. Terminators are then stripped, and value_bytes puts exactly one back
      // on reading.
      std::u16string w(reinterpret_cast<const char16_t*>(lpData), cbData / sizeof(char16_t));
      while (!w.empty() && w.back() == u'\0') w.pop_back();  // the terminator is optional
      v.text = to_utf8(w);
      break;
    }
    case REG_DWORD:
      // Checked before the copy, which always reads four bytes from the caller.
      if (cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
      std::memcpy(&v.dword, lpData, sizeof(DWORD));
      break;
    case REG_BINARY: v.bytes.assign(lpData, lpData + cbData); break;
    // Other types stop here, before the hive is touched; the file format has notations for just
    // the four above.
    default: return ERROR_UNSUPPORTED_TYPE;
  }
  return code_of(registry::set_value(hKey, "", v));
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return code_of(registry::delete_value(hKey, "", name_of(lpValueName)));
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return code_of(registry::delete_key(hKey, name_of(lpSubKey)));
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey || !*lpSubKey) {
    // Without a subkey: everything below the key goes, the key stays.
    std::vector<std::string> names;
    // Names and values are collected before the first deletion, so the loops run over fixed lists
    // while the key itself changes.
    if (LSTATUS e = code_of(registry::list_subkeys(hKey, "", names)); e != ERROR_SUCCESS) return e;
    std::vector<RegistryValue> values;
    if (LSTATUS e = code_of(registry::list_values(hKey, "", values)); e != ERROR_SUCCESS) return e;
    // Groups the deletions so that one commit covers them. If one fails, the function returns
    // before commit is reached.
    RegistryBatch batch;
    for (auto& n : names)
      if (LSTATUS e = code_of(registry::delete_tree(hKey, n)); e != ERROR_SUCCESS) return e;
    for (auto& v : values)
      if (LSTATUS e = code_of(registry::delete_value(hKey, "", v.name)); e != ERROR_SUCCESS) return e;
    return code_of(batch.commit());
  }
  return code_of(registry::delete_tree(hKey, name_of(lpSubKey)));
}

// On entry cch is the room in 16-bit units with the terminator, on success the length without it:
// "Run" needs room for 4 and returns 3. When the room is too small, cch and the buffer stay as
// they were.
static LSTATUS copy_name(const std::string& utf8, LPWSTR out, DWORD* cch) {
  if (!out || !cch) return ERROR_INVALID_PARAMETER;
  std::u16string w = to_u16(utf8);
  if (w.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  *cch = static_cast<DWORD>(w.size());
  return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved, LPWSTR lpClass,
                      DWORD* lpcchClass, FILETIME* lpftLastWriteTime) {
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> names;
  if (LSTATUS e = code_of(registry::list_subkeys(hKey, "", names)); e != ERROR_SUCCESS) return e;
  // Callers count the index up from 0 until this code ends the loop. The list is read anew on each
  // call, so adding or deleting keys in between shifts the positions.
  if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
  // Keys have no class in this tree, so the caller gets an empty one if there is room for the
  // terminator.
  if (lpClass && lpcchClass && *lpcchClass) {
    lpClass[0] = u'\0';
    *lpcchClass = 0;
  }
  // A node keeps no time stamp, so the time is reported as zero.
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return copy_name(names[dwIndex], lpName, lpcchName);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                      DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  std::vector<RegistryValue> values;
  if (LSTATUS e = code_of(registry::list_values(hKey, "", values)); e != ERROR_SUCCESS) return e;
  if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& v = values[dwIndex];
  // The name goes first, and if it does not fit, neither type nor data is written. The caller can
  // repeat the same index with a larger buffer.
  if (LSTATUS e = copy_name(v.name, lpValueName, lpcchValueName); e != ERROR_SUCCESS) return e;
  if (lpType) *lpType = v.type;
  // With both pointers null the caller wants just the name and type. With only lpcbData given,
  // hand_out reports the data's size.
  if (!lpData && !lpcbData) return ERROR_SUCCESS;
  return hand_out(value_bytes(v), lpData, lpcbData);
}
