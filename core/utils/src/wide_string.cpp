// utils::wide_string: the shared buffer record, copy on write, the cached
// narrow and BSTR forms, and the text operations.
//
// Record layout (internal): the terminated wide text and its capacity (not
// counting the terminator), the narrow copy and the BSTR copy with their
// valid flags, the shareable mark (cleared while a writable pointer is out)
// and the atomic reference count, which starts at 1. The text's length is
// never stored: it is measured up to the first terminator.
#include "drav/core/wide_string.h"
#include "drav/core/string_table.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>
#include <utility>
#include <vector>

#include <orvane/com/api.h>
#include <orvane/os/locale.h>

#include "format.h"

namespace utils {

// Shared by copies of a string for as long as nobody writes. Changes to the text go through own(),
// which first makes the record exclusive, or through assign(), which puts a new record in its
// place. A string may also have no record at all, which reads as the empty text.
struct wide_string::record {
  char16_t* text = nullptr;     // terminated; null while there is no buffer
  std::uint32_t capacity = 0;   // characters the buffer holds besides the terminator
  std::string narrow;           // the text in the ANSI code page
  BSTR bstr = nullptr;          // the text as a BSTR, owned here
  // While a flag is false, the copy beside it is out of date but still held; narrow() and bstr()
  // renew it on demand.
  bool narrow_valid = false;
  bool bstr_valid = false;
  // While this is false, the copy constructor duplicates the text instead of sharing the record.
  bool shareable = true;
  std::atomic<std::int32_t> references{1};

  // Either pointer may be null here; both releases accept that.
  ~record() {
    delete[] text;
    SysFreeString(bstr);
  }
};

namespace {

constexpr char16_t kEmpty[] = u"";

std::size_t units(const char16_t* s) noexcept { return s ? std::char_traits<char16_t>::length(s) : 0; }

std::u16string from_narrow(const char* s) {
  if (!s || !*s) return {};
  return orvane::os::from_ansi(s);
}

// The C library's wide character functions on one UTF-16 code unit.
char16_t upper_unit(char16_t c) { return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c))); }
char16_t lower_unit(char16_t c) { return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c))); }
bool space_unit(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

int sign(int v) { return (v > 0) - (v < 0); }

// Algorithm of compare() once both sides are texts (not null).
int compare_texts(std::u16string_view a, std::u16string_view b, bool case_sensitive) {
  if (a.empty()) return b.empty() ? 0 : -1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (!case_sensitive) {
      x = lower_unit(x);
      y = lower_unit(y);
    }
    // The order is that of the UTF-16 unit values, not of a language: with case, Z (0x5A) comes
    // before a (0x61).
    if (x != y) return x < y ? -1 : 1;
  }
  // Reached when the shorter text begins the longer one, and the shorter sorts first: ab against
  // abc gives 0 - 1 = -1.
  return sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

}  // namespace

// ---------------------------------------------------------------- records

wide_string::record* wide_string::make_record(const char16_t* text, std::size_t n, std::size_t capacity) {
  capacity = std::max(capacity, n);
  // Keeps the capacity, with its terminator, within a signed 32-bit number, so length() can return
  // an int.
  if (capacity > 0x7FFFFFFEu) throw std::bad_alloc();
  auto* r = new record;
  try {
    r->text = new char16_t[capacity + 1];
  } catch (...) {
    // No string holds the record yet, so it has to be freed here when its buffer cannot be
    // allocated.
    delete r;
    throw;
  }
  r->capacity = static_cast<std::uint32_t>(capacity);
  // With n = 0 the source may be null, as when own() is called on a string without a buffer.
  if (n) std::memcpy(r->text, text, n * sizeof(char16_t));
  r->text[n] = 0;
  return r;
}

void wide_string::let_go(record* r) noexcept {
  // fetch_sub returns the count before the decrement, so 1 means this was the last owner. The
  // acquire-release order makes the other owners' work visible before the delete.
  if (r && r->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}

// Walks the text on each call. Because no length is stored, writing a terminator into the buffer
// is enough to shorten the string.
std::size_t wide_string::size() const noexcept { return rec_ ? units(rec_->text) : 0; }

// Resets the flags alone: the old copies stay allocated until narrow() or bstr() replaces them.
void wide_string::drop_caches() noexcept {
  if (!rec_) return;
  rec_->narrow_valid = false;
  rec_->bstr_valid = false;
}

// Makes the record exclusive, with room for capacity characters and the terminator, and keeps the
// text. The buffer may move, so pointers and views taken earlier must not be used afterwards;
// offsets stay good. The cached forms are dropped on every call, because the caller is about to
// write.
char16_t* wide_string::own(std::size_t capacity) {
  const std::size_t n = size();
  capacity = std::max(capacity, n);
  // Without a record, or with other owners, the text goes into a new record of just the capacity
  // asked for; the other owners keep the old one.
  if (!rec_ || rec_->references.load(std::memory_order_acquire) > 1) {
    record* fresh = make_record(rec_ ? rec_->text : nullptr, n, capacity);
    let_go(std::exchange(rec_, fresh));
  } else if (!rec_->text || rec_->capacity < capacity) {
    // Grow by doubling, so that appending one character at a time stays linear.
    std::size_t grown = std::max<std::size_t>(capacity, std::size_t{rec_->capacity} * 2);
    // Near the limit doubling gives way to the exact need, and the next line refuses when even
    // that is too much.
    if (grown > 0x7FFFFFFEu) grown = capacity;
    if (grown > 0x7FFFFFFEu) throw std::bad_alloc();
    // Allocated before the old buffer is deleted, so a failure leaves the string as it was.
    auto* text = new char16_t[grown + 1];
    if (n) std::memcpy(text, rec_->text, n * sizeof(char16_t));
    text[n] = 0;
    delete[] rec_->text;
    rec_->text = text;
    rec_->capacity = static_cast<std::uint32_t>(grown);
  }
  drop_caches();
  return rec_->text;
}

void wide_string::assign(const char16_t* text, std::size_t n) {
  // The new record is made before the old one goes, so `text` may point
  // into this string's own buffer.
  record* fresh = n ? make_record(text, n, n) : nullptr;
  // An empty text leaves the string without a record. Other owners of the old record are not
  // affected.
  let_go(std::exchange(rec_, fresh));
}

void wide_string::append_units(const char16_t* text, std::size_t n) {
  if (!n) return;
  const std::size_t old = size();
  // `text` may lie in our own buffer, which own() may replace.
  std::u16string keep;
  // The end of the text counts as inside, since a pointer to the terminator belongs to this buffer
  // too.
  if (rec_ && rec_->text && text >= rec_->text && text <= rec_->text + old) {
    keep.assign(text, n);
    text = keep.data();
  }
  // old was measured before this call, so it is still the right place to write even if the buffer
  // moves.
  char16_t* buffer = own(old + n);
  std::memcpy(buffer + old, text, n * sizeof(char16_t));
  buffer[old + n] = 0;
}

// ---------------------------------------------------------------- making, copying, assigning

wide_string::wide_string(const char16_t* text) {
  // A null or empty text allocates nothing.
  if (const std::size_t n = units(text)) rec_ = make_record(text, n, n);
}

wide_string::wide_string(const char* text) {
  const std::u16string wide = from_narrow(text);
  if (!wide.empty()) rec_ = make_record(wide.data(), wide.size(), wide.size());
}

// A view of five units with a zero as its third gives a string of two.
wide_string::wide_string(std::u16string_view text) {
  // Up to the first terminator, as every text of this type.
  const std::size_t n = std::min(text.size(), text.find(u'\0'));
  if (n) rec_ = make_record(text.data(), n, n);
}

// Shares the record in constant time. While a writable pointer is out the text is copied instead,
// as writes through that pointer would otherwise show up in the copy.
wide_string::wide_string(const wide_string& other) {
  if (!other.rec_) return;
  if (other.rec_->shareable) {
    // Relaxed is enough: other holds a reference during the call, so the record cannot go away.
    other.rec_->references.fetch_add(1, std::memory_order_relaxed);
    rec_ = other.rec_;
  } else if (const std::size_t n = other.size()) {
    rec_ = make_record(other.rec_->text, n, n);
  }
}

wide_string::wide_string(wide_string&& other) noexcept : rec_(std::exchange(other.rec_, nullptr)) {}

wide_string::~wide_string() { let_go(rec_); }

wide_string& wide_string::operator=(const wide_string& other) {
  // Two strings on the same record already have the same text, so nothing is done.
  if (this != &other && rec_ != other.rec_) {
    // The copy is made first: if it throws, this string is unchanged. The old record leaves with
    // copy at the end of the block.
    wide_string copy(other);
    std::swap(rec_, copy.rec_);
  }
  return *this;
}

wide_string& wide_string::operator=(wide_string&& other) noexcept {
  // The inner exchange empties other, the outer one takes its record and yields the old one to let
  // go.
  if (this != &other) let_go(std::exchange(rec_, std::exchange(other.rec_, nullptr)));
  return *this;
}

wide_string& wide_string::operator=(const char16_t* text) {
  // Assigning the string's own c_str() changes nothing and keeps the caches. A pointer further
  // into the buffer goes on to assign(), which copes with it.
  if (rec_ && rec_->text && text == rec_->text) return *this;
  assign(text, units(text));
  return *this;
}

wide_string& wide_string::operator=(const char* text) {
  // The string's own narrow() result is not converted back, so characters that the code page lacks
  // are not lost.
  if (rec_ && rec_->narrow_valid && text == rec_->narrow.c_str()) return *this;
  const std::u16string wide = from_narrow(text);
  assign(wide.data(), wide.size());
  return *this;
}

void wide_string::clear() {
  if (!rec_) return;
  // Other owners still need the text, so this string just leaves the record. A sole owner keeps
  // its buffer and capacity for the next text.
  if (rec_->references.load(std::memory_order_acquire) > 1) {
    let_go(std::exchange(rec_, nullptr));
    return;
  }
  // A record made by bstr() for an empty string has no buffer.
  if (rec_->text) rec_->text[0] = 0;
  drop_caches();
}

void wide_string::reserve(int n) {
  // Zero and negative sizes are ignored. A positive one also detaches the string from a shared
  // record, even if the room was already there.
  if (n > 0) own(static_cast<std::size_t>(n));
}

// ---------------------------------------------------------------- reading

int wide_string::length() const noexcept { return static_cast<int>(size()); }

// Never null. The pointer is good until the string is next changed or destroyed.
const char16_t* wide_string::c_str() const noexcept { return rec_ && rec_->text ? rec_->text : kEmpty; }

const char* wide_string::narrow() const {
  if (!rec_) return "";
  // Converted at the first request and kept in the record, so strings that share it convert once.
  if (!rec_->narrow_valid) {
    rec_->narrow = orvane::os::to_ansi(std::u16string_view(c_str(), size()));
    rec_->narrow_valid = true;
  }
  return rec_->narrow.c_str();
}

// A new BSTR that the caller must free, unlike the one from bstr().
BSTR wide_string::copy_bstr() const {
  BSTR b = SysAllocStringLen(c_str(), static_cast<UINT>(size()));
  if (!b) throw std::bad_alloc();
  return b;
}

// The string keeps ownership: the caller must not free the result, nor use it after the string has
// changed and bstr() is called again.
BSTR wide_string::bstr() const {
  if (!rec_) rec_ = new record;  // an empty record to own the empty BSTR
  if (!rec_->bstr_valid) {
    // The new copy is made before the old one is freed, so a failed allocation leaves the record
    // consistent.
    BSTR b = copy_bstr();
    SysFreeString(std::exchange(rec_->bstr, b));
    rec_->bstr_valid = true;
  }
  return rec_->bstr;
}

char16_t wide_string::at(int index) const noexcept {
  // An index equal to the length is allowed and reads the terminator, which is 0 as well.
  if (index < 0 || static_cast<std::size_t>(index) > size()) return 0;
  return c_str()[index];
}

char wide_string::narrow_at(int index) const {
  const char16_t c = at(index);
  // The end of the text and an index out of range give 0 and not the question mark used below.
  if (!c) return 0;
  const std::string s = orvane::os::to_ansi(std::u16string_view(&c, 1));
  return s.empty() ? '?' : s[0];
}

// Hands out a writable pointer. It has room for the present text, so a longer one needs reserve()
// first, and release_buffer() must follow once the writing is done.
char16_t* wide_string::get_buffer(int index) {
  char16_t* buffer = own(size());
  // Set after own(), which may have put a new record in place.
  rec_->shareable = false;
  const std::size_t n = size();
  // An index past the end is moved to the terminator: for three characters, index 9 gives buffer +
  // 3.
  const std::size_t at = index < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(index), n);
  return buffer + at;
}

void wide_string::release_buffer() {
  if (!rec_) return;
  // Until this call each copy of the string duplicates the text.
  rec_->shareable = true;
  drop_caches();  // the text may have been changed through the pointer
}

// ---------------------------------------------------------------- comparing

int wide_string::compare(const char16_t* other, bool case_sensitive) const {
  // A null pointer counts as the empty text, so the result is 0 or 1.
  if (!other) return empty() ? 0 : 1;
  return compare_texts(view(), std::u16string_view(other), case_sensitive);
}

int wide_string::compare(const wide_string& other, bool case_sensitive) const {
  return compare_texts(view(), other.view(), case_sensitive);
}

int wide_string::compare(const char* other, bool case_sensitive) const {
  if (!other) return empty() ? 0 : 1;
  const std::u16string wide = from_narrow(other);
  return compare_texts(view(), wide, case_sensitive);
}

// ---------------------------------------------------------------- searching

int wide_string::find(const wide_string& text, int start) const {
  const std::size_t n = size();
  // An empty search text is never found, where the standard find would return start. A start equal
  // to the length is allowed but finds nothing.
  if (text.empty() || n == 0 || start < 0 || static_cast<std::size_t>(start) > n) return -1;
  const std::size_t at = view().find(text.view(), static_cast<std::size_t>(start));
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int wide_string::find(char16_t ch, int start) const {
  const std::size_t n = size();
  if (n == 0 || start < 0 || static_cast<std::size_t>(start) > n) return -1;
  const std::size_t at = view().find(ch, static_cast<std::size_t>(start));
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int wide_string::find_last(char16_t ch) const {
  const std::size_t at = view().rfind(ch);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int wide_string::find_line_break(int start) const {
  // A CR LF anywhere after start is preferred to a lone LF before it: for a LF b CR LF c the
  // result is 3, not 1.
  const int crlf = find(wide_string(u"\r\n"), start);
  return crlf >= 0 ? crlf : find(u'\n', start);
}

// index is written on success alone, here and in the other overloads that take it.
bool wide_string::find(const wide_string& text, int start, int& index) const {
  const int at = find(text, start);
  if (at < 0) return false;
  index = at;
  return true;
}

bool wide_string::find(char16_t ch, int start, int& index) const {
  const int at = find(ch, start);
  if (at < 0) return false;
  index = at;
  return true;
}

bool wide_string::find_last(char16_t ch, int& index) const {
  const int at = find_last(ch);
  if (at < 0) return false;
  index = at;
  return true;
}

bool wide_string::find_line_break(int start, int& index) const {
  const int at = find_line_break(start);
  if (at < 0) return false;
  index = at;
  return true;
}

// ---------------------------------------------------------------- cutting

wide_string wide_string::part(int start, int count) const {
  const std::size_t n = size();
  if (start < 0) start = 0;
  // A count of -1 means the rest of the text, any smaller one nothing: for hello, part(2, -1)
  // gives llo and part(2, -2) the empty text.
  if (count < -1) count = 0;
  const std::size_t from = static_cast<std::size_t>(start);
  if (from >= n) return {};
  const std::size_t left = n - from;
  const std::size_t take = count == -1 ? left : std::min<std::size_t>(static_cast<std::size_t>(count), left);
  // The whole text is returned as a copy of this string, which can share the record.
  if (from == 0 && take == n) return *this;
  return wide_string(view().substr(from, take));
}

wide_string wide_string::right(int count) const {
  const int n = length();
  // Asking for the full length or more gives the whole string; right(2) of hello becomes part(3,
  // 2).
  if (count >= n) return *this;
  if (count <= 0) return {};
  return part(n - count, count);
}

// The longest beginning made up solely of characters in set; an empty set gives the empty text.
wide_string wide_string::span_including(const wide_string& set) const {
  const std::u16string_view text = view(), chars = set.view();
  std::size_t i = 0;
  while (i < text.size() && chars.find(text[i]) != std::u16string_view::npos) ++i;
  return left(static_cast<int>(i));
}

// The beginning up to the first character in set; an empty set gives the whole text.
wide_string wide_string::span_excluding(const wide_string& set) const {
  const std::u16string_view text = view(), chars = set.view();
  std::size_t i = 0;
  while (i < text.size() && chars.find(text[i]) == std::u16string_view::npos) ++i;
  return left(static_cast<int>(i));
}

// ---------------------------------------------------------------- changing in place

wide_string& wide_string::trim_left() {
  const std::u16string_view text = view();
  std::size_t i = 0;
  while (i < text.size() && space_unit(text[i])) ++i;
  // With nothing to trim, own() is not called, so a shared record stays shared and the caches stay
  // valid.
  if (i) {
    const std::size_t n = text.size();
    char16_t* buffer = own(n);
    // The ranges overlap, hence memmove, and the extra unit is the terminator: two blanks and ab
    // have n = 4 and i = 2, so three units move.
    std::memmove(buffer, buffer + i, (n - i + 1) * sizeof(char16_t));
  }
  return *this;
}

wide_string& wide_string::trim_right() {
  const std::u16string_view text = view();
  std::size_t n = text.size();
  while (n > 0 && space_unit(text[n - 1])) --n;
  // The new length is found before own() may move the buffer; the terminator written there cuts
  // the text.
  if (n != text.size()) own(text.size())[n] = 0;
  return *this;
}

// Trimming the right end first leaves fewer characters for trim_left to move.
wide_string& wide_string::trim() { return trim_right().trim_left(); }

wide_string& wide_string::to_upper() {
  if (const std::size_t n = size()) {
    char16_t* buffer = own(n);
    // Unit by unit in place, so the length cannot change.
    for (std::size_t i = 0; i < n; ++i) buffer[i] = upper_unit(buffer[i]);
  }
  return *this;
}

wide_string& wide_string::to_lower() {
  if (const std::size_t n = size()) {
    char16_t* buffer = own(n);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = lower_unit(buffer[i]);
  }
  return *this;
}

wide_string& wide_string::reverse() {
  if (const std::size_t n = size(); n > 1) {
    char16_t* buffer = own(n);
    std::reverse(buffer, buffer + n);
  }
  return *this;
}

int wide_string::replace(char16_t old_char, char16_t new_char) {
  // Searched before own(), so a string without a match is not detached from its shared record.
  if (old_char == new_char || find(old_char) < 0) return 0;
  const std::size_t n = size();
  char16_t* buffer = own(n);
  int count = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (buffer[i] == old_char) {
      buffer[i] = new_char;
      ++count;
    }
  return count;
}

int wide_string::replace(const wide_string& old_text, const wide_string& new_text) {
  // An empty old_text would match everywhere without moving on. Equal texts count as no
  // replacement and give 0.
  if (old_text.empty() || old_text.compare(new_text, true) == 0) return 0;
  // Copies: either argument may share this string's record.
  const std::u16string from(old_text.view()), to(new_text.view());
  const std::u16string_view text = view();
  std::vector<std::size_t> hits;
  // Continues behind each hit, so hits do not overlap: aa is found once in aaa.
  for (std::size_t at = text.find(from); at != std::u16string_view::npos; at = text.find(from, at + from.size()))
    hits.push_back(at);
  if (hits.empty()) return 0;
  // own() may bring in a new record, so the mark is remembered and put back at the end.
  const bool shareable = rec_->shareable;
  if (from.size() == to.size()) {
    // The hits are offsets, so they still hold if the buffer moves.
    char16_t* buffer = own(text.size());
    for (std::size_t at : hits) std::memcpy(buffer + at, to.data(), to.size() * sizeof(char16_t));
  } else {
    std::u16string result;
    // Ten characters with two hits of length 3 replaced by length 5 need 10 - 6 + 10 = 14.
    result.reserve(text.size() - hits.size() * from.size() + hits.size() * to.size());
    std::size_t pos = 0;
    for (std::size_t at : hits) {
      result.append(text.substr(pos, at - pos));
      result.append(to);
      pos = at + from.size();
    }
    result.append(text.substr(pos));
    // result is complete by now; text, a view of the old buffer, must not be read after this call.
    char16_t* buffer = own(result.size());
    std::memcpy(buffer, result.data(), result.size() * sizeof(char16_t));
    buffer[result.size()] = 0;
  }
  rec_->shareable = shareable;
  return static_cast<int>(hits.size());
}

wide_string& wide_string::append(char16_t ch) {
  // A zero character would be a terminator, so it is ignored.
  if (ch) append_units(&ch, 1);
  return *this;
}

wide_string& wide_string::append(const wide_string& text) {
  // Matches this very string and any other that shares its record; the text is copied before own()
  // can move it.
  if (text.rec_ == rec_) {
    const std::u16string copy(text.view());
    append_units(copy.data(), copy.size());
  } else {
    append_units(text.c_str(), text.size());
  }
  return *this;
}

wide_string& wide_string::append(const char16_t* text) {
  append_units(text, units(text));
  return *this;
}

wide_string& wide_string::append(const char* text) {
  const std::u16string wide = from_narrow(text);
  append_units(wide.data(), wide.size());
  return *this;
}

// The temporary shares a's record until append() calls own(), so a itself is not changed.
wide_string operator+(const wide_string& a, const wide_string& b) { return wide_string(a).append(b); }
wide_string operator+(const wide_string& a, const char16_t* b) { return wide_string(a).append(b); }
wide_string operator+(const wide_string& a, const char* b) { return wide_string(a).append(b); }
wide_string operator+(const wide_string& a, char16_t b) { return wide_string(a).append(b); }
wide_string operator+(const char16_t* a, const wide_string& b) { return wide_string(a).append(b); }
wide_string operator+(const char* a, const wide_string& b) { return wide_string(a).append(b); }
wide_string operator+(char16_t a, const wide_string& b) {
  wide_string r;
  r.append(a);
  return r.append(b);
}

bool wide_string::split(const wide_string& separator, wide_string& before, wide_string& after) const {
  // Splits at the first separator: k=v=w at = gives k and v=w. Without a hit, as with an empty
  // separator, before and after are left alone.
  const int at = find(separator);
  if (at < 0) return false;
  // Compute both before assigning: an out may be this very string.
  wide_string head = left(at);
  wide_string tail = part(at + separator.length());
  before = std::move(head);
  after = std::move(tail);
  return true;
}

bool wide_string::split(char16_t separator, wide_string& before, wide_string& after) const {
  // A separator of 0 makes an empty text, which find() does not find, so the split returns false.
  const char16_t text[2] = {separator, 0};
  return split(wide_string(text), before, after);
}

// ---------------------------------------------------------------- formatting

wide_string& wide_string::format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  vformat(pattern, args);
  va_end(args);
  return *this;
}

wide_string& wide_string::format(const char16_t* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  vformat(pattern, args);
  va_end(args);
  return *this;
}

wide_string& wide_string::vformat(const char* pattern, va_list args) {
  if (!pattern) {
    clear();
    return *this;
  }
  // Measure with the counting form, then fill a buffer of exactly that size.
  va_list measure;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, pattern, measure);
  va_end(measure);
  // A formatting error, which is negative, and an empty result both leave the string empty.
  if (n <= 0) {
    assign(nullptr, 0);
    return *this;
  }
  std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(buffer.data(), buffer.size(), pattern, args);
  buffer.resize(static_cast<std::size_t>(n));
  const std::u16string wide = orvane::os::from_ansi(buffer);
  // Assigned after all formatting is done, so an argument may point into this string's own text.
  assign(wide.data(), wide.size());
  return *this;
}

wide_string& wide_string::vformat(const char16_t* pattern, va_list args) {
  // The result is built apart from this string, so its own c_str() may be among the arguments. A
  // null pattern gives the empty text.
  const std::u16string text = detail::format_wide(pattern, args);
  assign(text.data(), text.size());
  return *this;
}

bool wide_string::load_resource(unsigned id) {
  std::u16string text = drav::strings::load_string(id);
  // An unknown id and an entry with an empty text look the same here: the string is cleared and
  // the result is false.
  if (text.empty()) {
    clear();
    return false;
  }
  assign(text.data(), text.size());
  return true;
}

}  // namespace utils
