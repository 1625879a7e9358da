// The coordinate tool's conversions: datum shifts through WGS 1984, UTM zones
// by the platform's spatial references, degree-minute-second and UTM texts,
// and military grid references (MGRS) with their polar (UPS) form.
//
// Every operation that can meet a failing platform call returns an HRESULT;
// "no result" (a text that does not read, a location without a grid
// reference) is an empty optional or the notation's no-value template, with
// S_OK. The WGS 1984 coordinate system and the lettering tables are made once
// per process by EnsureCoordinateState (the tool's creation step).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <Ondrel/shared.h>
#include <orvane/com/ptr.h>
#include <orvane/geometry/geometry.h>

#include "drav/measure/DatumTable.h"

namespace drav::measure {

// Texts handed out when a location has no UTM coordinate or grid reference.
inline constexpr std::u16string_view kNoUtmText = u"000000,000000,00,I";
inline constexpr std::u16string_view kNoMgrsText = u"00III0000000000";

struct LonLat {
  double lon = 0;
  double lat = 0;
};

struct UtmRecord {
  double Easting = 0;   // metres
  double Northing = 0;  // metres
  std::int32_t Zone = 0;
  char16_t Band = u'I';  // a letter after M: northern hemisphere
};

struct MgrsRecord {
  std::u16string Zone;  // one or two characters
  std::u16string Band;  // empty for a polar reference
  std::u16string Square;
  std::u16string EastingDigits;
  std::u16string NorthingDigits;
  std::int32_t LetteringOffset = 0;
};

struct UpsRecord {
  double Easting = 0;
  double Northing = 0;
  char16_t ZoneLetter = u'I';  // A, B, Y, Z; I: no UPS coordinate
};

// A datum of the table as the conversions use it.
struct DatumRef {
  std::int32_t index = -1;
  const DatumRecord* record = nullptr;
  bool IsWgs84() const { return record && kWgs84DatumName == record->Name; }
};

// ---------------------------------------------------------------- process-wide state

// Builds the lettering tables and makes the WGS 1984 geographic coordinate
// system (factory code 4326) the first time; the HRESULT of that creation.
HRESULT EnsureCoordinateState();
ISpatialReference* Wgs84Gcs();
// Fills the MGRS and polar lettering tables once per process.
void BuildLetterTables();

// ---------------------------------------------------------------- grid references

// The two letters of a 100 km square: zone class (zone mod 6), lettering
// (false: standard, true: alternative), row 0-19, column 0-7.
std::u16string_view MgrsSquare(int zone_class, bool alternative, int row, int column);
// Polar squares: south 24 x 24 (zones A, B), north 14 x 14 (zones Y, Z).
std::u16string_view PolarSquare(bool north, int row, int column);

MgrsRecord SplitMgrsText(std::u16string_view text);
bool IsValidMgrsRecord(const MgrsRecord& r);
std::optional<UtmRecord> MgrsToUtm(const MgrsRecord& r);
std::u16string UtmToMgrs(const UtmRecord& utm, std::int32_t lettering_offset);
char16_t PolarZoneLetter(double lat, double lon);
UpsRecord GeographicToUps(double lat, double lon);
std::u16string UpsToMgrs(const UpsRecord& ups);
std::optional<UpsRecord> MgrsToUps(const MgrsRecord& r);
LonLat UpsToGeographic(const UpsRecord& ups);

HRESULT ParseMgrsText(std::u16string_view text, const DatumRef& datum, std::optional<LonLat>& out);
// `utm`, when given, is what FormatUtmText already made of the location.
HRESULT FormatMgrsText(double lat, double lon, const DatumRef& datum, std::u16string& out,
                       const std::optional<UtmRecord>* utm = nullptr);

// ---------------------------------------------------------------- UTM, DMS, datums

std::int32_t AdjustUtmZone(std::int32_t zone, double lat, double lon);
char16_t LatitudeBandLetter(double lat);

// Null with S_OK when the index or zone is outside the table or 1 to 60.
HRESULT CreateDatumGcs(std::int32_t index, orvane::com::ComPtr<IGeographicCoordinateSystem>& out);
HRESULT CreateUtmZoneProjection(std::int32_t zone, char16_t hemisphere,
                                orvane::com::ComPtr<IProjectedCoordinateSystem>& out);
HRESULT RebuildProjectionOnGcs(IGeographicCoordinateSystem* gcs, IProjectedCoordinateSystem* pcs,
                               orvane::com::ComPtr<IProjectedCoordinateSystem>& out);

HRESULT ShiftToWgs84(double lon, double lat, const DatumRef& datum, orvane::com::ComPtr<IPoint>& out);
HRESULT ShiftFromWgs84(double lon, double lat, const DatumRef& datum, orvane::com::ComPtr<IPoint>& out);

HRESULT ParseDmsText(std::u16string_view text, std::optional<LonLat>& out);
HRESULT FormatDmsText(double lon, double lat, std::u16string& out);
HRESULT ParseUtmText(std::u16string_view text, const DatumRef& datum, std::optional<LonLat>& out);
HRESULT UtmToPoint(const UtmRecord& utm, const DatumRef& datum, std::optional<LonLat>& out);
// `record` is set whenever the text is not the template.
HRESULT FormatUtmText(double lat, double lon, const DatumRef& datum, std::u16string& text,
                      std::optional<UtmRecord>& record);

// A datum given as an index (VT_I2, VT_I4) or a name (VT_BSTR); false for
// anything else or a datum that is not in the table.
bool DatumFromVariant(const VARIANT& v, const CDatumTable& table, DatumRef& out);

// ICoordinateTool::ConvertLocation.
HRESULT ConvertLocation(const VARIANT& vValue, int iFormat, const VARIANT& vFromDatum, const VARIANT& vToDatum,
                        IPoint** pointWGS84, IPoint** pointDatum, BSTR* strDMS, BSTR* strUTM, BSTR* strMGRS);

}  // namespace drav::measure
