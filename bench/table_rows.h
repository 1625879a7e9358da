// The rows the geodatabase benchmarks store and read: 8 columns (4 texts,
// 4 dates) as a library table has them, each value both as the VARIANT the
// geodatabase takes and as the text a plain database loop binds (dates in
// the stored ISO form).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "orvane/com/com.h"

namespace drav::bench {

inline const char* const kTableColumns[8] = {"CREATOR", "EDITOR", "NAME", "DESCRIPTION",
                                             "CREATION_DATE", "LAST_MOD", "VERSIONDATE", "CHECKED"};

struct TableRows {
  std::vector<orvane::com::Variant> values;  // rows * 8
  std::vector<std::string> texts;            // the same as UTF-8
};

inline TableRows make_table_rows(int rows) {
  TableRows out;
  out.values.reserve(std::size_t(rows) * 8);
  out.texts.reserve(std::size_t(rows) * 8);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 4; ++c) {
      std::string s = std::string(kTableColumns[c]) + " value " + std::to_string(r);
      out.values.emplace_back(orvane::com::Bstr(s));
      out.texts.push_back(s);
    }
    for (int c = 0; c < 4; ++c) {
      int day = 1 + (r + c) % 28, month = 1 + (r / 28 + c) % 12, second = r % 60;
      SYSTEMTIME st{2026, static_cast<WORD>(month), 0, static_cast<WORD>(day), 10, 20, static_cast<WORD>(second), 0};
      DATE when = 0;
      SystemTimeToVariantTime(&st, &when);
      out.values.push_back(orvane::com::Variant::date(when));
      char buf[32];
      std::snprintf(buf, sizeof buf, "2026-%02d-%02d 10:20:%02d", month, day, second);
      out.texts.push_back(buf);
    }
  }
  return out;
}

}  // namespace drav::bench
