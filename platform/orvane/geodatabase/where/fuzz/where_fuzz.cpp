// libFuzzer target of the where-clause translator: any input must either be
// refused with a position inside the input, or give SQL made only of quoted
// identifiers, `?`, operators and the translator's own keywords, with one
// bound value per `?`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "output_check.h"
#include "schema.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace where_test;
  if (size == 0) return 0;
  // The first byte chooses the options, the rest is the clause.
  const bool access = data[0] & 1;
  const bool utf16 = data[0] & 2;
  Options o = roads(access ? Wildcards::access() : Wildcards::standard());
  o.max_list_parameters = (data[0] >> 2) & 7;
  Result r;
  std::size_t length;
  if (utf16) {
    std::u16string text((size - 1) / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    length = text.size();
    r = translate(std::u16string_view(text), o);
  } else {
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    length = text.size();
    r = translate(text, o);
  }
  if (!r.ok()) {
    if (r.error->position > length || r.error->message.empty()) std::abort();
    return 0;
  }
  if (!check_output(r.sql).empty()) std::abort();
  std::size_t marks = 0;
  for (char c : r.sql) marks += c == '?';
  if (marks != r.parameters.size()) std::abort();
  return 0;
}
