// The unfit-text check and its refusal (see unfit_text.h).
#include "drav/core/unfit_text.h"

#include <cstdio>

namespace drav::core {

namespace {
bool is_control(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

std::size_t unfit_character_at(std::u16string_view text, std::u16string_view allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // allowed exempts control characters only; a lone surrogate is unfit even when it is listed
    // there.
    if (is_control(c) && allowed.find(c) == std::u16string_view::npos) return i;
    if (is_low(c)) return i;
    if (is_high(c)) {
      if (i + 1 == text.size() || !is_low(text[i + 1])) return i;
      // Steps over the low half of a good pair, so a low half met at the top of the loop has no
      // partner.
      ++i;
    }
  }
  return std::u16string_view::npos;
}

std::optional<std::string> unfit_text_refusal(std::u16string_view text, std::string_view what,
                                              std::u16string_view allowed) {
  const std::size_t at = unfit_character_at(text, allowed);
  if (at == std::u16string_view::npos) return std::nullopt;
  std::size_t position = 1;
  // Counts characters, not units: for a pair followed by U+0007, at is 2 and the position is 2.
  for (std::size_t i = 0; i < at; ++i)
    if (!is_low(text[i])) ++position;
  char code[8];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(text[at]));
  // The search stops at a control character or a lone surrogate, so what is not the first is the
  // second.
  const char* kind = is_control(text[at]) ? "a control character" : "half of a UTF-16 surrogate pair";
  return "Input " + std::string(what) + " holds " + kind + " (" + code + ") at position " + std::to_string(position) +
         ". Please remove it and try again.";
}

}  // namespace drav::core
