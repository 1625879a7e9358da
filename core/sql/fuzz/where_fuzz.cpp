// libFuzzer target of the where-clause lexer and parser.
//
// Input: the first byte picks the settings (personal or standard dialect),
// the rest is the clause, each byte one UTF-16 unit (bytes 0xF0 to 0xFF
// with the byte behind them give units above U+00FF, surrogates included).
// Besides finding crashes and undefined behaviour, it checks that the
// normal form is a fixed point: an accepted clause's output is accepted
// again and rewritten to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drav/core/sql_where_parser.h"

namespace {

void configure(drav::core::SQLWhereParserDriver& d, bool personal, std::u16string_view input) {
  d.set_input(input);
  d.set_target_table_name(u"ROADS");
  if (personal) {
    d.set_many_wildcard(u'*', u'*');
    d.set_one_wildcard(u'?', u'?');
    d.set_date_delimiters(u'#', u'#');
    d.set_identifier_quotes(u'[', u']');
  } else {
    d.set_many_wildcard(u'*', u'%');
    d.set_one_wildcard(u'?', u'_');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool personal = data[0] & 1;
  std::u16string clause;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] >= 0xF0 && i + 1 < size) {
      clause.push_back(static_cast<char16_t>(((data[i] & 0x0F) << 12) | (data[i + 1] << 4) | 0x0A));
      ++i;
    } else {
      clause.push_back(data[i]);
    }
  }
  drav::core::SQLWhereParserDriver first;
  configure(first, personal, clause);
  if (!first.run()) return 0;
  const std::u16string once = first.output();
  drav::core::SQLWhereParserDriver second;
  configure(second, personal, once);
  if (!second.run() || second.output() != once) std::abort();
  return 0;
}
