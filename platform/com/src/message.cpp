// The system message table: texts and symbolic names of the standard
// HRESULTs (DravFormatMessage, hresult_name).
//
// Texts are those the system gives for each code, without the line break
// that ends them there; a "%1" stays as it stands, as when inserts are
// ignored. Every code that this platform returns has a text, so that a tool
// never has to print a bare number.
#include <cstdio>
#include <mutex>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/hresult.h"
#include "orvane/com/typeinfo.h"
#include "orvane/com/ptr.h"

namespace {

using Message = orvane::com::MessageText;

// The # operator turns the constant as spelled into its name, so DRAV_MESSAGE(E_FAIL, u"...")
// becomes {E_FAIL, "E_FAIL", u"..."} and the name can't drift from the code. A suffix stays part
// of the name: hresult_name gives "ERROR_INVALID_DATA_HR", with its _HR. The three values are
// positional and must keep the order in which MessageText declares them.
#define DRAV_MESSAGE(code, text) {code, #code, text}

// The order of entries matters only if two share a value: find() scans from the top and stops at
// the first match, so a second entry for the same HRESULT would never be reached. The table is
// constant and lives as long as the process, so find() can hand out its name and text pointers
// without copying.
constexpr Message kMessages[] = {
    DRAV_MESSAGE(S_OK, u"The operation completed successfully."),
    DRAV_MESSAGE(S_FALSE, u"Incorrect function."),
    DRAV_MESSAGE(E_NOTIMPL, u"Not implemented"),
    DRAV_MESSAGE(E_NOINTERFACE, u"No such interface supported"),
    DRAV_MESSAGE(E_POINTER, u"Invalid pointer"),
    DRAV_MESSAGE(E_ABORT, u"Operation aborted"),
    DRAV_MESSAGE(E_FAIL, u"Unspecified error"),
    DRAV_MESSAGE(E_UNEXPECTED, u"Catastrophic failure"),
    DRAV_MESSAGE(E_ACCESSDENIED, u"Access is denied."),
    DRAV_MESSAGE(E_HANDLE, u"The handle is invalid."),
    DRAV_MESSAGE(E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."),
    DRAV_MESSAGE(E_INVALIDARG, u"The parameter is incorrect."),
    DRAV_MESSAGE(CO_E_NOTINITIALIZED, u"CoInitialize has not been called."),
    DRAV_MESSAGE(CO_E_CLASSSTRING, u"Invalid class string"),
    DRAV_MESSAGE(CO_E_DLLNOTFOUND, u"DLL for class not found"),
    DRAV_MESSAGE(CO_E_ERRORINDLL, u"Error in the DLL"),
    DRAV_MESSAGE(CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"),
    DRAV_MESSAGE(CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class"),
    DRAV_MESSAGE(REGDB_E_READREGDB, u"Could not read key from registry"),
    DRAV_MESSAGE(REGDB_E_WRITEREGDB, u"Could not write key to registry"),
    DRAV_MESSAGE(REGDB_E_KEYMISSING, u"Could not find the key in the registry"),
    DRAV_MESSAGE(REGDB_E_INVALIDVALUE, u"Invalid value for registry"),
    DRAV_MESSAGE(REGDB_E_CLASSNOTREG, u"Class not registered"),
    DRAV_MESSAGE(REGDB_E_IIDNOTREG, u"Interface not registered"),
    DRAV_MESSAGE(CONNECT_E_NOCONNECTION, u"There is no connection for this connection ID."),
    DRAV_MESSAGE(CONNECT_E_ADVISELIMIT, u"This implementation's limit for advisory connections has been reached."),
    DRAV_MESSAGE(CONNECT_E_CANNOTCONNECT, u"Connection attempt failed."),
    DRAV_MESSAGE(CONNECT_E_OVERRIDDEN, u"Must use a derived interface to connect."),
    DRAV_MESSAGE(TYPE_E_ELEMENTNOTFOUND, u"Element not found."),
    DRAV_MESSAGE(TYPE_E_LIBNOTREGISTERED, u"Library not registered."),
    DRAV_MESSAGE(TYPE_E_CANTLOADLIBRARY, u"Error loading type library/DLL."),
    DRAV_MESSAGE(DISP_E_UNKNOWNINTERFACE, u"Unknown interface."),
    DRAV_MESSAGE(DISP_E_MEMBERNOTFOUND, u"Member not found."),
    DRAV_MESSAGE(DISP_E_PARAMNOTFOUND, u"Parameter not found."),
    DRAV_MESSAGE(DISP_E_TYPEMISMATCH, u"Type mismatch."),
    DRAV_MESSAGE(DISP_E_UNKNOWNNAME, u"Unknown name."),
    DRAV_MESSAGE(DISP_E_NONAMEDARGS, u"No named arguments."),
    DRAV_MESSAGE(DISP_E_BADVARTYPE, u"Bad variable type."),
    DRAV_MESSAGE(DISP_E_EXCEPTION, u"Exception occurred."),
    DRAV_MESSAGE(DISP_E_OVERFLOW, u"Out of present range."),
    DRAV_MESSAGE(DISP_E_BADINDEX, u"Invalid index."),
    DRAV_MESSAGE(DISP_E_UNKNOWNLCID, u"Unknown language."),
    DRAV_MESSAGE(DISP_E_ARRAYISLOCKED, u"Memory is locked."),
    DRAV_MESSAGE(DISP_E_BADPARAMCOUNT, u"Invalid number of parameters."),
    DRAV_MESSAGE(DISP_E_PARAMNOTOPTIONAL, u"Parameter not optional."),
    DRAV_MESSAGE(STG_E_INVALIDFUNCTION, u"Unable to perform requested operation."),
    DRAV_MESSAGE(STG_E_FILENOTFOUND, u"%1 could not be found."),
    DRAV_MESSAGE(STG_E_PATHNOTFOUND, u"The path %1 could not be found."),
    DRAV_MESSAGE(STG_E_ACCESSDENIED, u"Access Denied."),
    DRAV_MESSAGE(STG_E_INVALIDPOINTER, u"Invalid pointer error."),
    DRAV_MESSAGE(STG_E_INSUFFICIENTMEMORY, u"There is insufficient memory available to complete operation."),
    DRAV_MESSAGE(STG_E_READFAULT, u"A disk error occurred during a read operation."),
    DRAV_MESSAGE(STG_E_WRITEFAULT, u"A disk error occurred during a write operation."),
    DRAV_MESSAGE(STG_E_INVALIDPARAMETER, u"Invalid parameter error."),
    DRAV_MESSAGE(STG_E_MEDIUMFULL, u"There is insufficient disk space to complete operation."),
    DRAV_MESSAGE(STG_E_INVALIDHEADER, u"The file %1 is not a valid compound file."),
    DRAV_MESSAGE(STG_E_DOCFILECORRUPT, u"The compound file %1 is corrupt."),
    DRAV_MESSAGE(ERROR_FILE_NOT_FOUND_HR, u"The system cannot find the file specified."),
    DRAV_MESSAGE(ERROR_PATH_NOT_FOUND_HR, u"The system cannot find the path specified."),
    DRAV_MESSAGE(ERROR_MOD_NOT_FOUND_HR, u"The specified module could not be found."),
    DRAV_MESSAGE(ERROR_PROC_NOT_FOUND_HR, u"The specified procedure could not be found."),
    DRAV_MESSAGE(ERROR_INVALID_DATA_HR, u"The data is invalid."),
    DRAV_MESSAGE(ERROR_ALREADY_EXISTS_HR, u"Cannot create a file when that file already exists."),
    DRAV_MESSAGE(ERROR_MORE_DATA_HR, u"More data is available."),
    DRAV_MESSAGE(ERROR_NO_MORE_ITEMS_HR, u"No more data is available."),
    DRAV_MESSAGE(ERROR_BADDB_HR, u"The configuration registry database is corrupt."),
    DRAV_MESSAGE(ERROR_CANTREAD_HR, u"The configuration registry key could not be read."),
    DRAV_MESSAGE(ERROR_CANTWRITE_HR, u"The configuration registry key could not be written."),
    DRAV_MESSAGE(ERROR_FILE_CORRUPT_HR, u"The file or directory is corrupted and unreadable."),
    DRAV_MESSAGE(ERROR_UNSUPPORTED_TYPE_HR, u"Data of this type is not supported."),
    DRAV_MESSAGE(RPC_E_CHANGED_MODE, u"Cannot change thread mode after it is set."),
    DRAV_MESSAGE(CAT_E_CATIDNOEXIST, u"The category ID does not exist."),
    DRAV_MESSAGE(CAT_E_NODESCRIPTION, u"No description found."),
    DRAV_MESSAGE(SELFREG_E_TYPELIB, u"The type library could not be registered."),
    DRAV_MESSAGE(SELFREG_E_CLASS, u"The class could not be registered."),
    DRAV_MESSAGE(TYPE_E_REGISTRYACCESS, u"Error accessing the OLE registry."),
    DRAV_MESSAGE(TYPE_E_INVALIDSTATE, u"Invalid state."),
    DRAV_MESSAGE(TYPE_E_BADMODULEKIND, u"Wrong module kind for the operation."),
    DRAV_MESSAGE(TYPE_E_WRONGTYPEKIND, u"Wrong type kind for the operation."),
    DRAV_MESSAGE(TYPE_E_INVDATAREAD, u"Old format or invalid type library."),
    DRAV_MESSAGE(TYPE_E_UNSUPFORMAT, u"Old format or invalid type library."),
};

#undef DRAV_MESSAGE

// The tables added by register_messages, in order of registration. Each pair borrows the caller's
// array and holds its length; the entries are not copied, so an array must stay in place and
// unchanged for as long as lookups may run. The mutex guards the vector, not the entries the pairs
// point to.
struct Registered {
  std::mutex mutex;
  std::vector<std::pair<const orvane::com::MessageText*, std::size_t>> tables;
};

// A function-local static is constructed on the first call, and by one thread only. A library may
// therefore register its table from a static initialiser, whatever order the translation units are
// initialised in; a namespace-scope object might not exist yet at that point.
Registered& registered() {
  static Registered r;
  return r;
}

// The runtime's own entry, else a registered library's, as name and text.
bool find(HRESULT hr, const char*& name, const char16_t*& text) {
  // The built-in table is constant, so it is searched without the lock. Because it comes first, a
  // registered table can add codes but can't replace the name or text of one listed here.
  for (const Message& m : kMessages)
    if (m.hr == hr) {
      // A match counts even if its name or text is null, and it ends the search. That is why both
      // callers test the pointer they need as well as the result.
      name = m.name;
      text = m.text;
      return true;
    }
  Registered& r = registered();
  // Held during the whole scan, since a registration on another thread may reallocate the vector.
  // The pointers handed out are used after the lock is gone, which is sound because they lead into
  // the borrowed tables, not into the vector.
  std::lock_guard<std::mutex> lock(r.mutex);
  // When two registered tables define the same code, the one registered earlier wins.
  for (auto [table, count] : r.tables)
    for (std::size_t i = 0; i < count; ++i)
      if (table[i].hr == hr) {
        name = table[i].name;
        text = table[i].text;
        return true;
      }
  // On a miss the outputs are left as they were, so callers set them to null beforehand.
  return false;
}

}  // namespace

// Gives a new BSTR that the caller frees with SysFreeString. Null has three causes that the caller
// can't tell apart: the code is unknown, its entry has no text, or the allocation failed.
BSTR DravFormatMessage(HRESULT hr) {
  const char* name = nullptr;
  const char16_t* text = nullptr;
  return find(hr, name, text) && text ? SysAllocString(text) : nullptr;
}

namespace orvane::com {

// Adds a table to those that find() searches after the built-in one. Tables are told apart by
// address, not by content: registering the same array twice keeps the first pair with its first
// count, while a second array with the same codes is added and loses to the earlier one. The
// result is true either way, so it doesn't say whether the table was new.
bool register_messages(const MessageText* table, std::size_t count) {
  Registered& r = registered();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto [known, n] : r.tables)
    if (known == table) return true;
  // The count travels with the pointer because find() looks for no end marker; a count larger than
  // the array would make it read past the end. Growing the vector may throw std::bad_alloc.
  r.tables.emplace_back(table, count);
  return true;
}

// Needs just the name, so an entry without text still gives its symbol here although
// DravFormatMessage returns null for it. The result is a copy and doesn't depend on the table
// afterwards.
std::string hresult_name(HRESULT hr) {
  const char* name = nullptr;
  const char16_t* text = nullptr;
  if (find(hr, name, text) && name) return name;
  // The longest output is "0x", eight digits and the terminator, 11 bytes in all.
  char buf[16];
  // %X expects an unsigned int while HRESULT is signed, hence the cast. The zero padding keeps the
  // width fixed: an unlisted code 5 gives "0x00000005", and -1 gives "0xFFFFFFFF".
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace orvane::com
