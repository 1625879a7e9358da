// The coordinate tool's constant tables: 24 reference ellipsoids and 211
// geodetic datums, each datum with its ellipsoid, its three-parameter shift
// to WGS 1984, the row-letter offset of its military grid lettering and two
// coordinate-system factory codes.
//
// Both tables are constant data of the library. A CDatumTable is a view over
// the datum rows that every operation makes for itself (nothing of a view is
// kept between calls); look-ups are linear, first match wins.
#pragma once

#include <cstdint>
#include <string_view>

namespace drav::measure {

struct EllipsoidRecord {
  const char16_t* Name;  // with the ellipsoid's two-letter code in parentheses
  double SemiMajorAxis;  // metres
  double SemiMinorAxis;  // metres
};

struct DatumRecord {
  const char16_t* Name;         // with the datum's code in parentheses
  std::int32_t EllipsoidIndex;  // into the ellipsoid table
  std::int32_t LetteringOffset; // 0: standard grid lettering, 10: the alternative one
  double DeltaX;                // translation to WGS 1984, metres, earth-centred
  double DeltaY;
  double DeltaZ;
  std::int32_t LookupCode;      // the code other parts find this datum by
  std::int32_t GcsCode;         // the code its coordinate system is made from
};

inline constexpr std::int32_t kEllipsoidCount = 24;
inline constexpr std::int32_t kDatumCount = 211;
// The reference datum: the only one that conversions do not shift.
inline constexpr std::u16string_view kWgs84DatumName = u"WGS 1984 (WGS84)";

// The ellipsoid at index i (0 to 23).
const EllipsoidRecord& Ellipsoid(std::int32_t i);

class CDatumTable {
 public:
  CDatumTable();
  std::int32_t Count() const { return count_; }
  // Callers check the index against Count() first.
  const DatumRecord& Record(std::int32_t i) const { return rows_[i]; }
  // Index of the first row whose name is `name` (whole string, case
  // sensitive), -1 when none.
  std::int32_t FindByName(std::u16string_view name) const;
  // Index of the first row whose LookupCode is `code`, -1 when none.
  std::int32_t FindByLookupCode(std::int32_t code) const;

 private:
  const DatumRecord* rows_;
  std::int32_t count_;
};

}  // namespace drav::measure
