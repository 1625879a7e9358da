// The wide printf of utils::wide_string.
//
// Each conversion directive of the pattern is parsed (flags, width,
// precision, length, conversion); `*` widths and precisions are taken from
// the arguments. Text conversions are done here, because their arguments are
// UTF-16 (or ANSI narrow) texts that the C library's wide functions (built
// on the 32-bit wchar_t of this platform) cannot take:
//   %s %ls %ws    const char16_t*          %hs %S   const char* (ANSI)
//   %c %lc %wc    char16_t (as int)        %hc %C   char (as int)
// Width pads with blanks (left-justified with '-'), precision limits the
// number of characters taken. Every numeric conversion (d i u o x X e E f F
// g G a A p) is handed with its own directive to snprintf and the result
// widened. %n is not supported: its pointer is taken and nothing is written.
#include "format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <orvane/os/locale.h>

namespace utils::detail {
namespace {

enum class Length { none, hh, h, l, ll, j, z, t, L, i32, i64 };

struct Spec {
  std::string flags;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  Length length = Length::none;
  char16_t conversion = 0;
};

bool is_flag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

void widen_into(std::u16string& out, const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(s[i]));
}

// The numeric directive for snprintf, with a length modifier that
// matches the C type the argument was read as.
std::string narrow_spec(const Spec& spec, const char* length) {
  std::string s = "%" + spec.flags;
  if (spec.width >= 0) s += std::to_string(spec.width);
  if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
  s += length;
  s.push_back(static_cast<char>(spec.conversion));
  return s;
}

template <typename T>
void number(std::u16string& out, const Spec& spec, const char* length, T value) {
  const std::string f = narrow_spec(spec, length);
  char small[64];
  const int n = std::snprintf(small, sizeof small, f.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    widen_into(out, small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), f.c_str(), value);
  widen_into(out, big.data(), static_cast<std::size_t>(n));
}

void padded(std::u16string& out, const Spec& spec, std::u16string_view text) {
  if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
    text = text.substr(0, static_cast<std::size_t>(spec.precision));
  const std::size_t pad =
      spec.width > 0 && static_cast<std::size_t>(spec.width) > text.size() ? spec.width - text.size() : 0;
  const bool left = spec.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, u' ');
  out.append(text);
  if (left) out.append(pad, u' ');
}

bool narrow_text(const Spec& spec) {
  // In a wide pattern, %S and %C are the narrow forms; 'h' asks for narrow,
  // 'l' and 'w' for wide.
  if (spec.length == Length::h) return true;
  if (spec.length == Length::l) return false;
  return spec.conversion == u'S' || spec.conversion == u'C';
}

}  // namespace

std::u16string format_wide(const char16_t* pattern, va_list args) {
  std::u16string out;
  if (!pattern) return out;
  va_list ap;
  va_copy(ap, args);
  const char16_t* p = pattern;
  while (*p) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    const char16_t* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    Spec spec;
    while (is_flag(*p)) spec.flags.push_back(static_cast<char>(*p++));
    if (*p == u'*') {
      spec.width = va_arg(ap, int);
      if (spec.width < 0) {
        spec.flags.push_back('-');
        spec.width = -spec.width;
      }
      ++p;
    } else {
      while (is_digit(*p)) spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p++ - u'0');
    }
    if (*p == u'.') {
      ++p;
      spec.precision = 0;
      if (*p == u'*') {
        spec.precision = va_arg(ap, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        while (is_digit(*p)) spec.precision = spec.precision * 10 + (*p++ - u'0');
      }
    }
    switch (*p) {
      case u'h':
        ++p;
        spec.length = Length::h;
        if (*p == u'h') ++p, spec.length = Length::hh;
        break;
      case u'l':
        ++p;
        spec.length = Length::l;
        if (*p == u'l') ++p, spec.length = Length::ll;
        break;
      case u'w': ++p, spec.length = Length::l; break;
      case u'q': ++p, spec.length = Length::ll; break;
      case u'j': ++p, spec.length = Length::j; break;
      case u'z': ++p, spec.length = Length::z; break;
      case u't': ++p, spec.length = Length::t; break;
      case u'L': ++p, spec.length = Length::L; break;
      case u'I':
        if (p[1] == u'6' && p[2] == u'4') p += 3, spec.length = Length::i64;
        else if (p[1] == u'3' && p[2] == u'2') p += 3, spec.length = Length::i32;
        else ++p, spec.length = Length::z;
        break;
      default: break;
    }
    spec.conversion = *p;
    if (!*p) {  // an unfinished directive is copied as it stands
      out.append(start, p);
      break;
    }
    ++p;
    switch (spec.conversion) {
      case u'd':
      case u'i':
        switch (spec.length) {
          case Length::hh: number(out, spec, "hh", static_cast<signed char>(va_arg(ap, int))); break;
          case Length::h: number(out, spec, "h", static_cast<short>(va_arg(ap, int))); break;
          case Length::l: number(out, spec, "l", va_arg(ap, long)); break;
          case Length::ll:
          case Length::i64: number(out, spec, "ll", va_arg(ap, long long)); break;
          case Length::j: number(out, spec, "j", va_arg(ap, std::intmax_t)); break;
          case Length::z:
          case Length::t: number(out, spec, "t", va_arg(ap, std::ptrdiff_t)); break;
          default: number(out, spec, "", va_arg(ap, int)); break;
        }
        break;
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        switch (spec.length) {
          case Length::hh: number(out, spec, "hh", static_cast<unsigned char>(va_arg(ap, unsigned))); break;
          case Length::h: number(out, spec, "h", static_cast<unsigned short>(va_arg(ap, unsigned))); break;
          case Length::l: number(out, spec, "l", va_arg(ap, unsigned long)); break;
          case Length::ll:
          case Length::i64: number(out, spec, "ll", va_arg(ap, unsigned long long)); break;
          case Length::j: number(out, spec, "j", va_arg(ap, std::uintmax_t)); break;
          case Length::z:
          case Length::t: number(out, spec, "z", va_arg(ap, std::size_t)); break;
          default: number(out, spec, "", va_arg(ap, unsigned)); break;
        }
        break;
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        if (spec.length == Length::L)
          number(out, spec, "L", va_arg(ap, long double));
        else
          number(out, spec, "", va_arg(ap, double));
        break;
      case u'p': number(out, spec, "", va_arg(ap, void*)); break;
      case u'c':
      case u'C': {
        const int c = va_arg(ap, int);
        if (narrow_text(spec)) {
          const char ch = static_cast<char>(c);
          padded(out, spec, orvane::os::from_ansi(std::string_view(&ch, 1)));
        } else {
          const char16_t ch = static_cast<char16_t>(c);
          padded(out, spec, std::u16string_view(&ch, 1));
        }
        break;
      }
      case u's':
      case u'S':
        if (narrow_text(spec)) {
          const char* s = va_arg(ap, const char*);
          padded(out, spec, s ? orvane::os::from_ansi(s) : u"(null)");
        } else {
          const char16_t* s = va_arg(ap, const char16_t*);
          padded(out, spec, s ? std::u16string_view(s) : u"(null)");
        }
        break;
      case u'n': (void)va_arg(ap, void*); break;
      default:  // not a conversion: copied as it stands
        out.append(start, p);
        break;
    }
  }
  va_end(ap);
  return out;
}

}  // namespace utils::detail
