// utils::wide_string: the text type of the utils library (geodatabase and
// GUID helpers, the storable-object base, the SQL statement and its name
// cache) and of the library's trace lines.
//
// A string is one pointer to a shared, reference-counted buffer record, or
// null. Copies share the record (one atomic increment) and separate on the
// first write (copy on write). The record caches the text as a narrow text in
// the thread's ANSI code page (1252 on this platform) and as a BSTR; both are
// made on request and dropped by every change of the text.
//
// Empty and null: a default string, one made from a null or empty text and
// one cleared while shared are null. Every reading operation treats null,
// a record without a buffer and an empty buffer alike: length 0, empty(),
// the wide and narrow texts are "" (never a null pointer), the BSTR forms
// are empty (non-null) BSTRs.
//
// Indices are character (UTF-16 code unit) positions; searches give -1 when
// nothing is found. Cutting and searching outside the text give the empty
// string or -1, never an access outside the buffer.
//
// Case: comparisons without case, upper(), lower() and trim() use the C
// library's wide character functions in the process's current C locale
// (the system sets no locale itself; under the default "C" locale only the
// ASCII letters fold and only the ASCII white space counts).
//
// Threading: only the reference count is atomic. A string, its caches and
// its copy on write belong to one thread at a time.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvane/com/types.h>

namespace utils {

class wide_string {
 public:
  // ------------------------------------------------------------ making, copying, assigning

  wide_string() noexcept = default;
  // Null when `text` is null or empty.
  wide_string(const char16_t* text);
  // Narrow text in the thread's ANSI code page; null when null or empty.
  wide_string(const char* text);
  wide_string(std::u16string_view text);
  // Shares the other's record when it is shareable, else copies its text.
  wide_string(const wide_string& other);
  wide_string(wide_string&& other) noexcept;
  ~wide_string();

  wide_string& operator=(const wide_string& other);
  wide_string& operator=(wide_string&& other) noexcept;
  // Nothing happens when `text` is this string's own buffer; a null text
  // gives the empty string.
  wide_string& operator=(const char16_t* text);
  // Nothing happens when `text` is this string's own valid narrow copy.
  wide_string& operator=(const char* text);

  // A shared record is let go (the string becomes null); an own record is
  // cut to the empty text and keeps its buffer.
  void clear();
  // Makes the capacity at least `n` characters (the text stays).
  void reserve(int n);

  // The string-table text of `id` (the resource library's when one is
  // loaded, else the library's own; at most 1024 characters). An id without
  // a text clears the string and gives false.
  bool load_resource(unsigned id);

  // ------------------------------------------------------------ reading

  int length() const noexcept;
  bool empty() const noexcept { return length() == 0; }
  // Terminated UTF-16 text, valid until the string changes.
  const char16_t* c_str() const noexcept;
  std::u16string_view view() const noexcept { return {c_str(), static_cast<std::size_t>(length())}; }
  // Terminated text in the ANSI code page, converted on first request and
  // cached until the text changes.
  const char* narrow() const;
  // A new BSTR with the text; the caller frees it.
  BSTR copy_bstr() const;
  // A BSTR with the text, owned by the string: made on first request and
  // valid until the text changes.
  BSTR bstr() const;
  // The code unit at `index` (0 .. length(); the terminator at length()),
  // and its conversion to one ANSI character. Outside that range: 0.
  char16_t at(int index) const noexcept;
  char narrow_at(int index) const;

  // Writable access: the string takes a record of its own, which stays
  // unshared until release_buffer(). Gives the buffer at `index` (clamped
  // to the text). Writes must keep a terminator within the capacity.
  char16_t* get_buffer(int index = 0);
  void release_buffer();

  // ------------------------------------------------------------ comparing

  // Negative, 0 or positive. A null `other` is 0 when this string is empty,
  // else 1; an empty string orders before every other text; case-sensitive
  // comparison goes by unsigned code units.
  int compare(const wide_string& other, bool case_sensitive = true) const;
  int compare(const char16_t* other, bool case_sensitive = true) const;
  int compare(const char* other, bool case_sensitive = true) const;
  bool equals(const wide_string& other, bool case_sensitive) const { return compare(other, case_sensitive) == 0; }

  friend bool operator==(const wide_string& a, const wide_string& b) { return a.compare(b) == 0; }
  friend bool operator!=(const wide_string& a, const wide_string& b) { return a.compare(b) != 0; }
  friend bool operator<(const wide_string& a, const wide_string& b) { return a.compare(b) < 0; }
  friend bool operator>(const wide_string& a, const wide_string& b) { return a.compare(b) > 0; }
  friend bool operator<=(const wide_string& a, const wide_string& b) { return a.compare(b) <= 0; }
  friend bool operator>=(const wide_string& a, const wide_string& b) { return a.compare(b) >= 0; }

  // ------------------------------------------------------------ searching

  // First occurrence at or behind `start`; -1 when `text` is empty, this
  // string is empty or `start` lies outside the text.
  int find(const wide_string& text, int start = 0) const;
  int find(char16_t ch, int start = 0) const;
  int find_last(char16_t ch) const;
  // First "\r\n" at or behind `start`, else the first "\n", else -1.
  int find_line_break(int start = 0) const;
  // The same searches, storing a found index in `index` (left alone when
  // nothing is found).
  bool find(const wide_string& text, int start, int& index) const;
  bool find(char16_t ch, int start, int& index) const;
  bool find_last(char16_t ch, int& index) const;
  bool find_line_break(int start, int& index) const;

  // ------------------------------------------------------------ cutting and changing

  // `count` characters from `start` (-1: up to the end). The whole string
  // (sharing its record) when that covers it; empty when `start` is at or
  // beyond the end.
  wide_string part(int start, int count = -1) const;
  wide_string left(int count) const { return part(0, count); }
  // The last `count` characters; the whole string when count >= length().
  wide_string right(int count) const;
  // The longest prefix made only of characters of `set` / of characters
  // not in `set`.
  wide_string span_including(const wide_string& set) const;
  wide_string span_excluding(const wide_string& set) const;

  wide_string& trim_left();
  wide_string& trim_right();
  wide_string& trim();
  wide_string& to_upper();
  wide_string& to_lower();
  wide_string& reverse();

  // Every occurrence in place; the number replaced (0 when old == replacement).
  int replace(char16_t old_char, char16_t new_char);
  // Left to right, without overlap, case-sensitively; replaced text is not
  // searched again. The number replaced (0 when old is empty or equals
  // the replacement).
  int replace(const wide_string& old_text, const wide_string& new_text);

  wide_string& append(char16_t ch);
  wide_string& append(const wide_string& text);
  wide_string& append(const char16_t* text);
  wide_string& append(const char* text);
  wide_string& operator+=(char16_t ch) { return append(ch); }
  wide_string& operator+=(const wide_string& text) { return append(text); }
  wide_string& operator+=(const char16_t* text) { return append(text); }
  wide_string& operator+=(const char* text) { return append(text); }

  friend wide_string operator+(const wide_string& a, const wide_string& b);
  friend wide_string operator+(const wide_string& a, const char16_t* b);
  friend wide_string operator+(const wide_string& a, const char* b);
  friend wide_string operator+(const wide_string& a, char16_t b);
  friend wide_string operator+(const char16_t* a, const wide_string& b);
  friend wide_string operator+(const char* a, const wide_string& b);
  friend wide_string operator+(char16_t a, const wide_string& b);

  // When `separator` occurs: the parts before its first occurrence and
  // behind it go to `before` and `after`, true. Else false, outs untouched.
  bool split(const wide_string& separator, wide_string& before, wide_string& after) const;
  bool split(char16_t separator, wide_string& before, wide_string& after) const;

  // printf-style formatting; the string becomes the result and is returned.
  // The narrow form is the C library's (arguments as for snprintf; the
  // result is read in the ANSI code page). In the wide form the pattern is
  // UTF-16 and text arguments follow the wide convention: %s and %ls take a
  // `const char16_t*`, %hs and %S a narrow `const char*` (ANSI), %c a
  // char16_t, %hc and %C a narrow char; numbers are as for snprintf (%n is
  // not supported and writes nothing). A null text argument gives "(null)".
  wide_string& format(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
  wide_string& format(const char16_t* pattern, ...);
  wide_string& vformat(const char* pattern, va_list args) __attribute__((format(printf, 2, 0)));
  wide_string& vformat(const char16_t* pattern, va_list args);

 private:
  struct record;

  explicit wide_string(record* r) noexcept : rec_(r) {}
  static record* make_record(const char16_t* text, std::size_t n, std::size_t capacity);
  static void let_go(record* r) noexcept;
  // Gives the string a record of its own holding at least `capacity`
  // characters (the text kept), and drops the caches. Returns the text.
  char16_t* own(std::size_t capacity);
  void assign(const char16_t* text, std::size_t n);
  void append_units(const char16_t* text, std::size_t n);
  std::size_t size() const noexcept;
  void drop_caches() noexcept;

  // Mutable: reading operations may make the caches (and, for a null
  // string asked for its BSTR, a record to hold it).
  mutable record* rec_ = nullptr;
};

}  // namespace utils
