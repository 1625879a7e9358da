// The scanning primitives on vector types against their scalar twins: every
// length up to a few vectors, the odd unit at every position, random texts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "orvane/base/scan.h"

namespace {

using namespace orvane::scan;

constexpr std::size_t kLongest = 70;

TEST(Scan, NarrowAndWidenStopWhereTheScalarTwinsStop) {
  for (std::size_t n = 0; n <= kLongest; ++n) {
    // Plain ASCII, then one unit out of range at each position.
    for (std::size_t odd = 0; odd <= n; ++odd) {
      std::u16string units(n, u'a');
      std::string bytes(n, 'a');
      for (std::size_t i = 0; i < n; ++i) units[i] = bytes[i] = static_cast<char>('0' + i % 70);
      if (odd < n) {
        units[odd] = odd % 2 ? u'\u00e9' : u'\u0100';
        bytes[odd] = static_cast<char>(0xC3);
      }
      std::string narrow(n, '?'), narrow_twin(n, '?');
      ASSERT_EQ(narrow_ascii(units.data(), n, narrow.data()), narrow_ascii_scalar(units.data(), n, narrow_twin.data()))
          << n << " " << odd;
      const std::size_t k = narrow_ascii_scalar(units.data(), n, narrow_twin.data());
      EXPECT_EQ(narrow.substr(0, k), narrow_twin.substr(0, k));
      std::u16string wide(n, u'?'), wide_twin(n, u'?');
      ASSERT_EQ(widen_ascii(bytes.data(), n, wide.data()), widen_ascii_scalar(bytes.data(), n, wide_twin.data()))
          << n << " " << odd;
      const std::size_t w = widen_ascii_scalar(bytes.data(), n, wide_twin.data());
      EXPECT_EQ(wide.substr(0, w), wide_twin.substr(0, w));
    }
  }
}

TEST(Scan, GuidTextsAreJudgedAndUpperCasedAsByTheScalarTwin) {
  const std::u16string good = u"{6b1d2c77-6E0C-4c4f-9B43-3a3c2c0e1398}";
  std::vector<std::u16string> cases = {good, u"{6B1D2C77-6E0C-4C4F-9B43-3A3C2C0E1398}"};
  // Every unit replaced by each of a few that are right somewhere.
  for (std::size_t i = 0; i < good.size(); ++i)
    for (char16_t c : {u'{', u'}', u'-', u'0', u'9', u'a', u'f', u'A', u'F', u'g', u'G', u'/', u':', u'@', u'`',
                       u'\u0130', u'\uff10'}) {
      std::u16string t = good;
      t[i] = c;
      cases.push_back(t);
    }
  for (const std::u16string& t : cases) {
    char16_t out[38] = {}, twin[38] = {};
    const bool ok = guid_upper(t.data(), out), ok_twin = guid_upper_scalar(t.data(), twin);
    ASSERT_EQ(ok, ok_twin) << std::string(t.begin(), t.end());
    if (ok) {
      EXPECT_EQ(std::u16string(out, 38), std::u16string(twin, 38));
    }
  }
  char16_t out[38];
  ASSERT_TRUE(guid_upper(good.data(), out));
  EXPECT_EQ(std::u16string(out, 38), u"{6B1D2C77-6E0C-4C4F-9B43-3A3C2C0E1398}");
}

TEST(Scan, FirstDifferenceAndShortCopiesMatchTheirTwins) {
  std::mt19937 random(20261229);
  for (std::size_t n = 0; n <= kLongest; ++n) {
    std::u16string a(n, u'x');
    for (auto& c : a) c = static_cast<char16_t>(random() % 0x10000);
    for (std::size_t at = 0; at <= n; ++at) {
      std::u16string b = a;
      if (at < n) b[at] = static_cast<char16_t>(b[at] ^ (1u << (random() % 16)));
      ASSERT_EQ(first_difference(a.data(), b.data(), n), first_difference_scalar(a.data(), b.data(), n)) << n;
      EXPECT_EQ(first_difference(a.data(), b.data(), n), at);
    }
    std::u16string to(n, u'?');
    copy_units(to.data(), a.data(), n);
    EXPECT_EQ(to, a);
    copy_units(a.data(), a.data(), n);  // onto itself
    EXPECT_EQ(to, a);
  }
}

// Every length up to a few vectors, every start, one or two units sought at
// every position (the second one further on), in texts of bytes and of
// UTF-16 units; the sought units include those with the top bit set, which
// the vector compares as negative lanes.
template <class C>
void find_any_matches_its_twin(std::initializer_list<C> sought, C filler) {
  for (std::size_t n = 0; n <= kLongest; ++n)
    for (std::size_t at = 0; at <= n; ++at)
      for (std::size_t later = at; later <= n; ++later) {
        std::basic_string<C> text(n, filler);
        const C first = *sought.begin(), last = *(sought.end() - 1);
        if (at < n) text[at] = last;
        if (later < n && later > at) text[later] = first;
        for (std::size_t from : {std::size_t{0}, at / 2, at, n}) {
          const std::size_t twin = sought.size() == 1 ? find_any_scalar(text.data(), n, from, first)
                                                      : find_any_scalar(text.data(), n, from, first, last);
          const std::size_t vector =
              sought.size() == 1 ? find_any(text.data(), n, from, first) : find_any(text.data(), n, from, first, last);
          ASSERT_EQ(vector, twin) << n << " " << at << " " << later << " " << from;
          EXPECT_EQ(twin, from <= at && at < n                       ? at
                          : later < n && later > at && from <= later ? later
                                                                     : n)
              << n << " " << at << " " << later << " " << from;
        }
      }
}

TEST(Scan, FindAnyStopsWhereTheScalarTwinStops) {
  find_any_matches_its_twin<char>({'\''}, 'a');
  find_any_matches_its_twin<char>({'"', '\n'}, 'a');
  find_any_matches_its_twin<char>({static_cast<char>(0xE9), static_cast<char>(0x80)}, static_cast<char>(0xC3));
  find_any_matches_its_twin<char16_t>({u']'}, u'x');
  find_any_matches_its_twin<char16_t>({u'\'', u'\n'}, u'\u00e9');
  find_any_matches_its_twin<char16_t>({u'\uffff', u'\u8000'}, u'\u7fff');
  // Four units at once, as the date pre-pass looks for them.
  const std::u16string clause = u"NAME = 'x' AND [a b] = \"q\" OR DATE_ > date '2020-01-01'";
  std::vector<std::size_t> found, twin;
  for (std::size_t i = 0; i < clause.size(); ++i) {
    found.push_back(find_any(clause.data(), clause.size(), i, u'\'', u'"', u'[', u'd'));
    twin.push_back(find_any_scalar(clause.data(), clause.size(), i, u'\'', u'"', u'[', u'd'));
  }
  EXPECT_EQ(found, twin);
  EXPECT_EQ(found[0], clause.find(u'\''));
}

}  // namespace
