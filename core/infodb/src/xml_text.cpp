// Text as XML element content.
#include "xml_text.h"

namespace drav::core {
namespace {

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

template <typename Emit>
void each_allowed(std::u16string_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A pair is passed on whole, and ++i steps over its second half. In D83D 0041 the first unit
    // has no partner, so it becomes U+FFFD and the 0041 is then judged on its own.
    if (is_high(c) && i + 1 < text.size() && is_low(text[i + 1])) {
      emit(c);
      emit(text[++i]);
      continue;
    }
    bool allowed = (c >= 0x20 && !is_high(c) && !is_low(c) && c != 0xFFFE && c != 0xFFFF) || c == u'\t' ||
                   c == u'\n' || c == u'\r';
    emit(allowed ? c : u'\xFFFD');
  }
}

}  // namespace

std::u16string xml_allowed_text(std::u16string_view text) {
  std::u16string out;
  // Each input unit gives exactly one output unit, so this size is final.
  out.reserve(text.size());
  each_allowed(text, [&](char16_t c) { out.push_back(c); });
  return out;
}

std::u16string xml_element_text(std::u16string_view text) {
  std::u16string out;
  // Only a lower bound: one '&' grows to five characters.
  out.reserve(text.size());
  each_allowed(text, [&](char16_t c) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'\r':
        out += u"&#13;";  // kept through the parser's line-end handling
        break;
      default:
        out.push_back(c);
    }
  });
  return out;
}

}  // namespace drav::core
