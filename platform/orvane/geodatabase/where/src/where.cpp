// Entry points of the where-clause translator (see where.h): input checks,
// UTF-16 conversion with positions mapped back, lexing, parsing, writing.
#include "orvane/geodatabase/where.h"

#include <exception>

#include "failure.h"
#include "lexer.h"
#include "parser.h"
#include "text.h"
#include "writer.h"

namespace orvane::gdb::where {

// Takes a clause in UTF-8 or UTF-16 to SQL text and bound values, or to an Error. Both translate()
// forms check the encoding first, since the later steps decode without checks, then share
// translate_utf8(), which runs tokenize(), parse() and write() and turns exceptions into a Result.
// The UTF-16 form maps the error position back at the end.
std::string Error::describe() const {
  return message + " (at position " + std::to_string(position) + ")";
}

namespace {

// Starts from a fresh Result, so SQL written before the failure is not handed out.
Result fail(std::size_t pos, std::string message) {
  Result r;
  r.error = Error{pos, std::move(message)};
  return r;
}

Result translate_utf8(std::string_view clause, const Options& options) {
  Result r;
  try {
    auto tokens = detail::tokenize(clause);
    if (tokens.size() == 1) return r;  // blank: no condition
    auto tree = detail::parse(std::move(tokens));
    detail::write(*tree, options, r.sql, r.parameters);
    // Counted after writing, as a packed IN list takes only one value.
    if (r.parameters.size() > max_statement_parameters)
      return fail(0, "the clause needs " + std::to_string(r.parameters.size()) +
                         " bound values, more than a statement can take (" +
                         std::to_string(max_statement_parameters) + ")");
  } catch (const detail::Failure& f) {
    return fail(f.pos, f.message);
  } catch (const std::bad_alloc&) {
    return fail(0, "out of memory");
  } catch (const std::exception& e) {
    return fail(0, std::string("the clause could not be translated: ") + e.what());
  }
  return r;
}

}  // namespace

Result translate(std::string_view clause, const Options& options) {
  const auto bad = detail::find_invalid_utf8(clause);
  if (bad != std::string_view::npos) return fail(bad, "the clause is not valid UTF-8 text");
  return translate_utf8(clause, options);
}

Result translate(std::u16string_view clause, const Options& options) {
  std::string utf8;
  std::vector<std::size_t> positions;
  const auto bad = detail::utf16_to_utf8(clause, utf8, positions);
  if (bad != std::u16string_view::npos) return fail(bad, "the clause is not valid UTF-16 text");
  Result r = translate_utf8(utf8, options);
  // The position is a byte offset until here. The map has an entry past the last byte, so an error
  // at the end of the clause finds its place too.
  if (r.error) r.error->position = positions[std::min(r.error->position, positions.size() - 1)];
  return r;
}

}  // namespace orvane::gdb::where
