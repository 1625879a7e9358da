// `dravhost convert` and `dravhost round`: a value converted between unit
// codes, or rounded by a rule, from a terminal. Both drive the registered
// components library as a client does (classes by ProgID, see dravregsvr),
// reading the conversions and rules from a definitions file:
//
//   # conversion <id> <from units> <to units> <factor> [name]
//   conversion 10 1 2 12 feet to inches
//
//   # rule <id> <units> [name], then its intervals: each with its primary
//   # mappings and, for a second unit, the conversion of the remainder and
//   # the secondary mappings. <precision> is followed by the words
//   # leading-zero and trailing-zeros when those are kept.
//   rule 1 1 feet and inches
//     interval [0,1000] conversion 10
//       primary 1
//         map [0,0.9583333333) 0
//         map [0.9583333333,1] 1
//       secondary 1
//         map [0,0.5) 0
//         map [0.5,1) 1
//
// A range is written [a,b], [a,b), (a,b] or (a,b): a bracket includes its
// bound. Blank lines and text after '#' are ignored; indentation is free.
// The file only feeds numbers and names to the components: nothing in it
// is run or opened.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <Ondrel.h>

#include "demo.h"
#include "orvane/com/com.h"
#include "units_commands.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// A problem the user can mend: printed as it stands, exit status 1.
struct UserError {
  std::string text;
};

// Does not return: the throw unwinds to run_units_command, which prints the text and exits 1. Only
// round_command catches it earlier, to report one value and go on.
[[noreturn]] void user_error(const std::string& text) { throw UserError{text}; }

// Fails with the call's HRESULT and the error information it left.
void check(HRESULT hr, const std::string& what) {
  // Any success code passes, S_FALSE included, so a caller that needs an object from the call
  // still has to look at the pointer it got.
  if (SUCCEEDED(hr)) return;
  std::string detail;
  ComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so this has to run before
  // another COM call can replace it. With no object or an empty description, the message falls
  // back on describe(hr).
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    Bstr description;
    info->GetDescription(description.put());
    detail = description.utf8();
  }
  user_error(what + ": " + (detail.empty() ? describe(hr) : detail));
}

// Looks the class up by ProgID and asks for T's own interface. Failure throws, so callers use the
// result without a null check. COM must already be initialized on the thread.
template <typename T>
ComPtr<T> create(const char16_t* progid) {
  CLSID clsid{};
  ComPtr<T> out;
  HRESULT hr = CLSIDFromProgID(progid, &clsid);
  if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::iid, out.put_void());
  if (FAILED(hr))
    user_error("cannot create " + orvane::com::to_utf8(progid) + " (" + describe(hr) +
               "); register the components library first, for example with dravregsvr <prefix>/lib/libOndrelCOM.so");
  return out;
}

// The shortest text that reads back as the same double.
std::string number_text(double v) {
  // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
  // to_chars cannot run out of room here. It writes no terminating zero, hence the string built
  // from the two pointers.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

// Takes the whole text or nothing, whatever the locale: "12ft", "+3" and "" give nullopt, and so
// does 1e400, which is out of range. from_chars does accept "inf" and "nan"; isfinite turns those
// away.
std::optional<double> parse_number(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, v);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Decimal digits with an optional minus sign. "12.5" stops at the point, before the end, and is
// refused, as is a number too large for a LONG.
std::optional<LONG> parse_integer(const std::string& text) {
  LONG v = 0;
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, v);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return v;
}

// ---------------------------------------------------------------- definitions file

struct Range {
  double min, max;
  bool min_inclusive, max_inclusive;
};

// Reads a definitions file line by line into the two collections. Rules go in at once, but an
// interval waits in the private fields until its mappings have been read. Constructing the object
// already creates COM objects, so it can throw UserError.
class Definitions {
 public:
  ComPtr<IUnitConversionsCollection> conversions =
      create<IUnitConversionsCollection>(VIPROGID_UnitConversionsCollection);
  ComPtr<IRoundingRulesCollection> rules = create<IRoundingRulesCollection>(VIPROGID_RoundingRulesCollection);
  // Kept beside the collection so that convert_command can find an ID by its pair of units.
  std::vector<std::pair<LONG, std::pair<LONG, LONG>>> conversion_units;  // id -> (from, to), in file order

  void read(const std::string& path) {
    std::ifstream in(path);
    if (!in) user_error("cannot read the definitions file " + path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      // Set before the line is parsed, because every message from bad() starts with it, as in
      // "defs.txt:12: ...".
      where_ = path + ":" + std::to_string(number);
      // The cut is made before the line is split into words, so a '#' inside a name ends the name
      // too.
      if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (!w.empty()) statement(w);
    }
    // An interval is closed by the next interval or rule line; the last one in the file has
    // neither, and without this call it would be lost.
    finish_interval();
  }

 private:
  [[noreturn]] void bad(const std::string& text) { user_error(where_ + ": " + text); }

  LONG integer(const std::string& text, const char* what) {
    auto v = parse_integer(text);
    if (!v) bad(std::string("not a whole number for ") + what + ": " + text);
    return *v;
  }
  double number(const std::string& text, const char* what) {
    auto v = parse_number(text);
    if (!v) bad(std::string("not a number for ") + what + ": " + text);
    return *v;
  }
  // The text is one word, so a range has no spaces in it, and the shortest is five characters,
  // "[0,1)". For "[0,0.5)" the comma is at 2 and the size is 7: the lower bound is one character
  // from 1, the upper three characters from 3. A second comma ends up in the upper bound, which
  // number() then refuses.
  Range range(const std::string& text) {
    const size_t comma = text.find(',');
    if (text.size() < 5 || comma == std::string::npos || (text.front() != '[' && text.front() != '(') ||
        (text.back() != ']' && text.back() != ')'))
      bad("not a range such as [0,1): " + text);
    return {number(text.substr(1, comma - 1), "a lower bound"),
            number(text.substr(comma + 1, text.size() - comma - 2), "an upper bound"), text.front() == '[',
            text.back() == ']'};
  }
  // Joins the words from `from` on with single spaces, so runs of blanks in a name shrink to one.
  // Gives an empty string when the line has no name.
  static std::string rest(const std::vector<std::string>& w, size_t from) {
    std::string s;
    for (size_t i = from; i < w.size(); ++i) s += (s.empty() ? "" : " ") + w[i];
    return s;
  }

  // Handles one line that has at least one word. What a line may follow is decided by which
  // pointers are set: interval needs rule_, primary and secondary need interval_, map needs
  // current_. A conversion line touches none of these and may stand anywhere.
  void statement(const std::vector<std::string>& w) {
    const std::string& kind = w[0];
    if (kind == "conversion") {
      if (w.size() < 5) bad("conversion <id> <from units> <to units> <factor> [name]");
      auto c = create<IUnitConversion>(VIPROGID_UnitConversion);
      const LONG id = integer(w[1], "the conversion ID"), from = integer(w[2], "the units"),
                 to = integer(w[3], "the units");
      c->put_ID(id), c->put_From(from), c->put_To(to);
      c->put_Factor(number(w[4], "the factor"));
      c->put_Name(Bstr(rest(w, 5)));
      check(conversions->AddUnitConversion(c.get()), where_);
      // Recorded only once the collection has accepted the conversion, so the two stay in step.
      conversion_units.push_back({id, {from, to}});
    } else if (kind == "rule") {
      if (w.size() < 3) bad("rule <id> <units> [name]");
      // Must come before rule_ is replaced, or the previous rule's last interval would be added to
      // the new rule.
      finish_interval();
      rule_ = create<IRoundingRule>(VIPROGID_RoundingRule);
      rule_->put_ID(integer(w[1], "the rule ID"));
      rule_->put_Units(integer(w[2], "the units"));
      rule_->put_Name(Bstr(rest(w, 3)));
      // Every rule refers to the same collection, the one the conversion lines fill.
      check(rule_->putref_ConversionCollectionRef(conversions.get()), where_);
      check(rules->AddRoundingRule(rule_.get()), where_);
    } else if (kind == "interval") {
      if (!rule_) bad("an interval belongs to a rule: write the rule line first");
      if (w.size() != 2 && !(w.size() == 4 && w[2] == "conversion")) bad("interval <range> [conversion <id>]");
      finish_interval();
      const Range r = range(w[1]);
      interval_ = create<IInterval>(VIPROGID_Interval);
      interval_->Set(r.min, r.min_inclusive ? VARIANT_TRUE : VARIANT_FALSE, r.max,
                     r.max_inclusive ? VARIANT_TRUE : VARIANT_FALSE);
      // -1 stands for no conversion; finish_interval tests for it and otherwise hands it on to
      // AddInterval as it is.
      conversion_id_ = w.size() == 4 ? integer(w[3], "the conversion ID") : -1;
      // The interval is checked and added only when a later line or the end of the file closes it.
      // By then where_ has moved on, so the interval's own position is kept for its messages.
      interval_line_ = where_;
    } else if (kind == "primary" || kind == "secondary") {
      if (!interval_) bad("mappings belong to an interval: write the interval line first");
      if (w.size() < 2) bad(kind + " <precision> [leading-zero] [trailing-zeros]");
      // A reference, so creating the list below fills the member itself. The two kinds may come in
      // either order, each at most once per interval.
      auto& list = kind == "primary" ? primary_ : secondary_;
      if (list) bad("the interval has " + kind + " mappings already");
      list = create<IIntervalMappings>(VIPROGID_IntervalMappings);
      list->put_Precision(number(w[1], "the precision"));
      for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "leading-zero")
          list->put_PreserveLeadingZero(VARIANT_TRUE);
        else if (w[i] == "trailing-zeros")
          list->put_PreserveTrailingZeros(VARIANT_TRUE);
        else
          bad("unknown setting " + w[i] + " (leading-zero or trailing-zeros)");
      }
      // Shares the object with primary_ or secondary_; the map lines that follow go to whichever
      // was opened last.
      current_ = list;
    } else if (kind == "map") {
      if (!current_) bad("a mapping belongs to primary or secondary mappings: write that line first");
      if (w.size() != 3) bad("map <range> <value>");
      const Range r = range(w[1]);
      auto m = create<IMapping>(VIPROGID_Mapping);
      m->Set(r.min, r.min_inclusive ? VARIANT_TRUE : VARIANT_FALSE, r.max,
             r.max_inclusive ? VARIANT_TRUE : VARIANT_FALSE);
      m->put_MapTo(number(w[2], "the mapped value"));
      check(current_->AddMapping(m.get()), where_);
    } else {
      bad("unknown line '" + kind + "' (conversion, rule, interval, primary, secondary or map)");
    }
  }

  // The interval read so far goes into its rule once its mappings are known.
  void finish_interval() {
    // With no interval pending this does nothing, so it can be called at the first rule line, at a
    // rule's first interval and at the end of the file.
    if (!interval_) return;
    if (!primary_) user_error(interval_line_ + ": the interval has no primary mappings");
    if (secondary_ && conversion_id_ == -1)
      user_error(interval_line_ + ": secondary mappings need the conversion of the remainder (conversion <id>)");
    check(rule_->AddInterval(interval_.get(), primary_.get(), secondary_.get(), conversion_id_), interval_line_);
    // current_ has to be cleared too: otherwise a map line directly after the next interval line
    // would go into the old list instead of being refused. rule_ stays set for further intervals,
    // and conversion_id_ is set anew by each interval line.
    interval_ = nullptr, primary_ = nullptr, secondary_ = nullptr, current_ = nullptr;
  }

  std::string where_, interval_line_;
  ComPtr<IRoundingRule> rule_;
  ComPtr<IInterval> interval_;
  ComPtr<IIntervalMappings> primary_, secondary_, current_;
  LONG conversion_id_ = -1;
};

// ---------------------------------------------------------------- arguments

struct Arguments {
  std::vector<double> values;
  std::map<std::string, std::string> options;  // "--name" -> value
};

// Values and "--name value" options; only the names in `known` are taken.
Arguments parse(int argc, char** argv, std::initializer_list<const char*> known) {
  // Starts at 2, after the command's name. Known option names are tested first and everything else
  // must be a number, so a negative value such as -3.5 needs no special form. The word after an
  // option is taken as its value whatever it looks like, and a repeated option keeps the last one.
  Arguments a;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    bool option = false;
    for (const char* k : known) option = option || arg == k;
    if (option) {
      if (i + 1 >= argc) user_error(arg + " needs a value");
      a.options[arg] = argv[++i];
    } else if (auto v = parse_number(arg)) {
      a.values.push_back(*v);
    } else {
      user_error("not a number or an option: " + arg);
    }
  }
  return a;
}

// The option must be present: at() would otherwise throw std::out_of_range, which
// run_units_command does not catch. Callers test count() first.
LONG integer_option(const Arguments& a, const char* name) {
  auto v = parse_integer(a.options.at(name));
  if (!v) user_error(std::string(name) + " needs a whole number: " + a.options.at(name));
  return *v;
}

// Both ways of naming a conversion end the same: a collection in d and an ID in it, given to
// Initialize. A one-off factor becomes a single conversion with ID 0, the value id starts with.
int convert_command(int argc, char** argv) {
  Arguments a = parse(argc, argv, {"--factor", "--definitions", "--id", "--from", "--to"});
  if (a.values.empty()) user_error("no value to convert");
  auto converter = create<IUnitsConverter>(VIPROGID_UnitsConverter);
  Definitions d;
  LONG id = 0;
  if (a.options.count("--factor")) {
    if (a.options.size() != 1) user_error("--factor stands alone: a one-off factor needs no definitions");
    auto factor = parse_number(a.options["--factor"]);
    if (!factor) user_error("--factor needs a number: " + a.options["--factor"]);
    auto c = create<IUnitConversion>(VIPROGID_UnitConversion);
    c->put_ID(0), c->put_Factor(*factor);
    check(d.conversions->AddUnitConversion(c.get()), "the conversion");
  } else {
    if (!a.options.count("--definitions")) user_error("give a --factor, or --definitions with --id or --from and --to");
    d.read(a.options["--definitions"]);
    if (a.options.count("--id")) {
      id = integer_option(a, "--id");
    } else if (a.options.count("--from") && a.options.count("--to")) {
      const LONG from = integer_option(a, "--from"), to = integer_option(a, "--to");
      bool found = false;
      // The first match in file order wins. Only the direction written counts: after "conversion
      // 10 1 2 12", --from 1 --to 2 finds 10, while --from 2 --to 1 finds nothing.
      for (auto& [cid, units] : d.conversion_units)
        if (!found && units == std::pair{from, to}) id = cid, found = true;
      if (!found)
        user_error("no conversion from units " + std::to_string(from) + " to units " + std::to_string(to) +
                   " in " + a.options["--definitions"]);
    } else {
      user_error("name the conversion with --id, or with --from and --to");
    }
  }
  check(converter->Initialize(d.conversions.get(), id), "conversion " + std::to_string(id));
  // Results are printed as they come, and the first failure ends the run: if the third value
  // fails, two lines are already on standard output and the exit status is 1.
  for (double v : a.values) {
    DOUBLE out = 0;
    check(converter->Convert(v, &out), "converting " + number_text(v));
    std::printf("%s\n", number_text(out).c_str());
  }
  return 0;
}

// Without --rule the file must hold exactly one rule. Unlike convert_command, a value that fails
// does not stop the ones after it.
int round_command(int argc, char** argv) {
  Arguments a = parse(argc, argv, {"--definitions", "--rule", "--delimiter"});
  if (a.values.empty()) user_error("no value to round");
  if (!a.options.count("--definitions")) user_error("give the rules with --definitions <file>");
  Definitions d;
  d.read(a.options["--definitions"]);
  ComPtr<IRoundingRule> rule;
  LONG count = 0;
  d.rules->get_Count(&count);
  if (a.options.count("--rule")) {
    check(d.rules->FindRoundingRule(integer_option(a, "--rule"), rule.put()), "the rule");
    // The search can succeed without yielding a rule, so the pointer is tested apart from the
    // HRESULT.
    if (!rule) user_error("no rule " + a.options["--rule"] + " in " + a.options["--definitions"]);
  } else if (count == 1) {
    check(d.rules->get_RoundingRule(0, rule.put()), "the rule");
  } else {
    user_error(count == 0 ? "the definitions hold no rule"
                          : "the definitions hold several rules: name one with --rule");
  }
  auto rounder = create<IUnitsRounder>(VIPROGID_UnitsRounder);
  check(rounder->Initialize(rule.get()), "the rule");
  int failed = 0;
  // The option's presence, not its text, decides which string call is used below.
  const bool delimited = a.options.count("--delimiter") != 0;
  const Bstr delimiter(delimited ? a.options["--delimiter"] : std::string());
  for (double v : a.values) {
    ComPtr<IRoundedValue> rounded;
    Bstr text;
    HRESULT hr = rounder->Round(v, rounded.put());
    if (SUCCEEDED(hr))
      hr = delimited ? rounded->GetDelimitedValueString(delimiter, text.put()) : rounded->get_ValueString(text.put());
    if (FAILED(hr)) {
      ++failed;
      // check() is called just for its message, while the error information of the failed call is
      // still there. The exception is caught at once, so the reason appears beside the value on
      // standard output and the loop goes on.
      try {
        check(hr, "cannot round");
      } catch (const UserError& e) {
        std::printf("%s -> %s\n", number_text(v).c_str(), e.text.c_str());
      }
      continue;
    }
    std::printf("%s -> %s\n", number_text(v).c_str(), text.utf8().c_str());
  }
  return failed ? 1 : 0;
}

}  // namespace

// Needs argv[1] to exist; any name but "convert" runs round_command.
int run_units_command(int argc, char** argv) {
  const std::string command = argv[1];
  CoInitialize(nullptr);
  int status = 1;
  try {
    // The COM pointers are locals of the two commands, so they are released on return or while the
    // exception unwinds, in both cases before CoUninitialize below. Holding one in this function
    // would break that order.
    status = command == "convert" ? convert_command(argc, argv) : round_command(argc, argv);
  } catch (const UserError& e) {
    std::fprintf(stderr, "dravhost %s: %s\n", command.c_str(), e.text.c_str());
  }
  CoUninitialize();
  return status;
}

}  // namespace dravhost
