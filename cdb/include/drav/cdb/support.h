// Small functions every template of the table layer shares: error
// information with a class's ProgID, the text key of a UID, SQL string
// literals, reading and writing a column as text, and the user and clock
// stamps. None of them keeps state.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvane/com/object.h>
#include <orvane/com/ptr.h>
#include <orvane/geodatabase/interfaces/forward.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/system/interfaces.h>

#include <Ondrel/shared.h>

struct ICDBManagerFieldCache;
struct ICDBManagerAdmin;

namespace drav::cdb {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Sets the thread's error information (text, the class's ProgID as source,
// the interface) and returns hr.
HRESULT report(HRESULT hr, std::string_view text, std::u16string_view progid, REFIID iid);

// A versioned ProgID without its version ("OndrelCOM.CKBModelVersionManag.1"
// gives "OndrelCOM.CKBModelVersionManag"): the error source of the classes
// whose sources are their cut names rather than their version-independent
// ProgIDs.
constexpr std::u16string_view without_version(std::u16string_view progid) {
  return progid.substr(0, progid.rfind(u'.'));
}

// The key of a UID: the text of its value. S_OK with the key; S_FALSE and
// an empty key when the value is empty or null (the UID has no key); the
// failure of reading the value. A null UID is E_POINTER.
HRESULT uid_key(IUID* uid, std::u16string& key);
// The key of an object's ID, the same way (a null ID is E_POINTER).
HRESULT object_key(ICDBObject* object, std::u16string& key);

// Whether the text is a GUID in braces, "{8-4-4-4-12}" hexadecimal digits of
// either case: the only kind of key this layer writes into a where clause.
bool is_guid_text(std::u16string_view text);
// The cache key of a GFID text: a braced GUID text with its hexadecimal
// digits in upper case (as the UID writes it); any other text unchanged.
std::u16string gfid_key(std::u16string_view text);
// The same without an allocation: whether the text is a braced GUID text,
// and if so its key written into the buffer.
using GuidKeyBuffer = std::array<char16_t, 38>;
bool guid_key(std::u16string_view text, GuidKeyBuffer& key);
// An object's key text. A GUID text, the usual key, is held in place (no
// block of its own to make and free for each of many objects); a longer
// text is held on the heap.
class KeyText {
 public:
  std::u16string_view view() const {
    return size_ || heap_.empty() ? std::u16string_view(local_.data(), size_) : std::u16string_view(heap_);
  }
  bool empty() const { return size_ == 0 && heap_.empty(); }
  void clear() {
    size_ = 0;
    heap_.clear();
  }
  void assign(std::u16string_view text) {
    heap_.clear();
    if (text.size() <= local_.size()) {
      std::copy(text.begin(), text.end(), local_.begin());
      size_ = static_cast<unsigned char>(text.size());
    } else {
      heap_.assign(text);
      size_ = 0;
    }
  }

 private:
  std::array<char16_t, 38> local_{};
  unsigned char size_ = 0;
  std::u16string heap_;
};
// What a manager's load knows already when it hands a row to a new object
// (see LoadCompleteTable): the manager the object is loaded for and two of
// its interfaces, the workspace of the row's table and the row's key. The
// object then asks for none of them; every pointer is the manager's, valid
// while the object's InitFromRow runs.
struct RowArrival {
  ICDBManager* owner = nullptr;
  ICDBManagerAdmin* admin = nullptr;
  ICDBManagerFieldCache* fields = nullptr;
  IWorkspace* workspace = nullptr;
  std::u16string_view key;  // a GUID text in key form (guid_key)
  // The column indices the load's first objects found (by field list and
  // the tag of the set of names, as the manager's field cache keeps them),
  // for the objects after them.
  struct Found {
    ComPtr<IFields> fields;
    const void* tag = nullptr;
    std::size_t count = 0;
    std::array<LONG, 16> indices{};
  };
  std::array<Found, 4> found;
  std::size_t found_count = 0;
};
// The 128 bits of a key that is a GUID text as this layer writes it (braced,
// hexadecimal digits in upper case), the first digit highest; false for
// any other text. Such keys order as their values do.
bool guid_key_value(std::u16string_view key, std::uint64_t& high, std::uint64_t& low);
// a < b in code-unit order, as std::u16string compares them, eight units at
// a time where SSE2 is there: keys of a load (GUID texts in rising order)
// share their first few digits with the key before them.
bool key_less(std::u16string_view a, std::u16string_view b);
// The text as an SQL string literal: in single quotes, every quote doubled.
std::u16string sql_literal(std::u16string_view text);
// `column = 'key'` for a key that is a GUID text; E_INVALIDARG (and no
// clause) for any other key, so that outside text never shapes a query.
HRESULT guid_equals_clause(std::u16string_view column, std::u16string_view key, Bstr& clause);

// Reads a column as text into `member`: a failing fetch is returned; a null
// or empty value, or one that does not convert to text, leaves the member
// as it was.
HRESULT read_text(IRowBuffer* row, LONG index, Bstr& member);
// The same, but a null or empty value clears the member.
HRESULT read_text_or_clear(IRowBuffer* row, LONG index, Bstr& member);
// A date column as an object holds it: a text (the one set, or read from a
// column that gives texts) or a date read from a row, whose text (the date
// converted to text, as read_text gives it) is made when first asked for.
// A load of many objects then makes no text for each of their dates.
class DateText {
 public:
  bool is_null() const { return !dated_ && text_.is_null(); }
  void assign(Bstr text) {
    text_ = std::move(text);
    dated_ = false;
  }
  // Whether the date is held as a date (for tests).
  bool holds_date() const { return dated_; }
  // The text (null for a null member), made from the date the first time;
  // E_OUTOFMEMORY when it cannot be made.
  HRESULT text(BSTR& out) const;
  HRESULT text(Bstr& out) const;
  HRESULT copy_to(BSTR* out) const;

 private:
  friend HRESULT read_date_text(IRowBuffer* row, LONG index, DateText& member);
  mutable Bstr text_;
  DATE date_ = 0;
  mutable bool dated_ = false;
};
// read_text for a DateText: a date value is kept as it is (when it converts
// to text at all; else the member stays as it was), anything else as
// read_text takes it.
HRESULT read_date_text(IRowBuffer* row, LONG index, DateText& member);
// Writes the text as a string value; a null text is written as "".
HRESULT write_text(IRowBuffer* row, LONG index, BSTR text);
// Reads an integer column as an unsigned 32-bit number (null reads as 0).
HRESULT read_ulong(IRowBuffer* row, LONG index, ULONG& out);
HRESULT write_ulong(IRowBuffer* row, LONG index, ULONG value);

// The user logged on.
HRESULT current_user(Bstr& out);
// The database server's time text of a workspace, else (no workspace clock,
// or an empty answer) the local time text.
HRESULT stamp_now(IWorkspace* workspace, Bstr& out);
// The workspace of a row's table, or null when the row has no table; asked
// of a manager that remembers it, when one is given.
HRESULT workspace_of_row(IRowBuffer* row, ComPtr<IWorkspace>& out, ICDBManagerFieldCache* known = nullptr);
// The table of a row; null for a buffer that is no row.
HRESULT table_of_row(IRowBuffer* row, ComPtr<ITable>& table);
// The workspace of a table (through its dataset).
HRESULT workspace_of_table(ITable* table, ComPtr<IWorkspace>& out);

// A new platform UID object, empty or holding a value.
HRESULT new_uid(ComPtr<IUID>& out);
HRESULT new_uid(const VARIANT& value, ComPtr<IUID>& out);
HRESULT new_uid(std::u16string_view text, ComPtr<IUID>& out);
HRESULT uid_of_guid(REFGUID guid, ComPtr<IUID>& out);
// The braced text of a GUID ("{XXXXXXXX-...}", upper case).
std::u16string guid_text(REFGUID guid);

// A new platform query filter.
HRESULT new_query_filter(ComPtr<IQueryFilter>& out);

// Compares two texts without regard to (ASCII) letter case.
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

}  // namespace drav::cdb
