// The registry: a file-backed hive with the three root keys HKEY_CLASSES_ROOT,
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, keys with a default value and
// named values of type REG_SZ, REG_EXPAND_SZ, REG_DWORD and REG_BINARY.
//
// Where it lives: the file named by the environment variable ORVANE_REGISTRY,
// else $XDG_CONFIG_HOME/drav/registry.hive (~/.config when XDG_CONFIG_HOME is
// unset). The variable is read on every call, so a test can point each case
// at its own hive.
//
// Names: a subkey path is a list of key names joined by backslashes; key and
// value names are matched without regard to (ASCII) case and keep the case
// they were created with. The empty value name is the key's default value.
// Text is UTF-8 here; the Win32-style functions at the end take UTF-16.
//
// Consistency: every write takes an exclusive lock (flock on "<hive>.lock"),
// reads the file afresh, applies the change and replaces the file atomically
// (temporary file, fsync, rename), so concurrent writers in several processes
// all land and a reader never sees a half-written file. Reads use an
// in-process copy that is checked against the file's identity and size and
// time stamps on every call, so other processes' writes are seen at once.
// A `RegistryBatch` holds the lock across many changes and writes once.
//
// Failure: every function returns an HRESULT; the text of the thread's last
// failure is `registry::last_error()`. Missing keys and values give
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND). A hive file that is damaged
// (truncated, garbage, unknown version) gives HRESULT_FROM_WIN32(ERROR_BADDB)
// for reads and writes alike, and is never overwritten.
//
// Threading: all functions may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvane/base/types.h"

// ---------------------------------------------------------------- Win32 names

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;
using LSTATUS = LONG;

// Predefined root keys (Win32 values).
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Win32 error codes that the registry functions answer.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

namespace orvane::os {

// One value of a key. `name` is empty for the default value.
struct RegistryValue {
  std::string name;
  DWORD type = REG_SZ;
  std::string text;          // REG_SZ and REG_EXPAND_SZ (UTF-8, not expanded)
  DWORD dword = 0;           // REG_DWORD
  std::vector<BYTE> bytes;   // REG_BINARY and REG_NONE
};

// The hive file in use now (ORVANE_REGISTRY or the per-user default).
std::string registry_path();

namespace registry {

// Creates the key and every missing key above it; an existing key is fine.
HRESULT create_key(HKEY root, std::string_view subkey);
// True when the key exists (false also when the hive cannot be read).
bool key_exists(HKEY root, std::string_view subkey);
bool value_exists(HKEY root, std::string_view subkey, std::string_view name);

HRESULT get_value(HKEY root, std::string_view subkey, std::string_view name, RegistryValue& out);
// A REG_SZ or REG_EXPAND_SZ value; another type gives
// HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE).
HRESULT get_string(HKEY root, std::string_view subkey, std::string_view name, std::string& out);
// A REG_DWORD value; another type gives HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE).
HRESULT get_dword(HKEY root, std::string_view subkey, std::string_view name, DWORD& out);

// Writes a value, creating the key (and those above it) when missing.
HRESULT set_value(HKEY root, std::string_view subkey, const RegistryValue& value);
HRESULT set_string(HKEY root, std::string_view subkey, std::string_view name, std::string_view text);
HRESULT set_dword(HKEY root, std::string_view subkey, std::string_view name, DWORD value);

// Names of the direct subkeys, sorted without regard to case.
HRESULT list_subkeys(HKEY root, std::string_view subkey, std::vector<std::string>& names);
// The values of a key in the order they were first written.
HRESULT list_values(HKEY root, std::string_view subkey, std::vector<RegistryValue>& values);

HRESULT delete_value(HKEY root, std::string_view subkey, std::string_view name);
// Deletes a key that has no subkeys; one with subkeys gives
// HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED). A root key cannot be deleted.
HRESULT delete_key(HKEY root, std::string_view subkey);
// Deletes a key with everything below it.
HRESULT delete_tree(HKEY root, std::string_view subkey);

// Readable text of the whole hive (root = nullptr) or of one key and what is
// below it: one "[HKEY_...\path]" line per key followed by its values, in the
// hive file's own notation.
HRESULT dump(std::string& out, HKEY root = nullptr, std::string_view subkey = {});

// The text of this thread's last failing registry call.
std::string last_error();

// "HKEY_CLASSES_ROOT" etc.; empty for an unknown handle.
std::string root_name(HKEY root);

}  // namespace registry

// Holds the hive's lock for its lifetime: every write inside goes to the
// in-memory hive and the file is written once, by commit() or at the end of
// the scope. Reads inside see the pending writes. Batches nest: only the
// outermost writes (a nested batch's commit and end write nothing), so the
// whole outer batch is one atomic replacement of the file. Other threads of
// the process wait for the batch to end.
// When the hive cannot be read at the start, every write inside fails with
// that error and nothing is written.
class RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
  // Writes the pending changes now when this is the outermost batch; the
  // batch stays open. Returns the first failure of the batch (start, or an
  // earlier commit) or of this write.
  HRESULT commit();
  // Drops every change of the batch not yet written (of the outermost batch,
  // nested ones included): a step of it failed, and the hive must not hold
  // the steps before it. Writes after this are dropped too.
  void abandon();

 private:
  bool outermost_ = false;
};

}  // namespace orvane::os

// ---------------------------------------------------------------- Win32-style functions
//
// Thin UTF-16 wrappers over the hive with the Win32 contracts: they return a
// Win32 error code (ERROR_SUCCESS on success). An HKEY from RegOpenKeyExW or
// RegCreateKeyExW names a key by its path; RegCloseKey frees it.

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition);
LSTATUS RegCloseKey(HKEY hKey);
// Sizes are in bytes; strings come back with their terminator. With a null
// data pointer the needed size is returned in *lpcbData.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                         DWORD* lpcbData);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Name sizes are in characters, without the terminator on return.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved, LPWSTR lpClass,
                      DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                      DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
