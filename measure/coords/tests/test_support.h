// Helpers of the coordinate tool's tests: VARIANTs for datums and values,
// and a converter that calls ConvertLocation and keeps what it hands out.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include <orvane/com/ptr.h>
#include <orvane/com/testing.h>

#include <Ondrel/measure.h>

#include "drav/measure/CoordinateTool.h"
#include "drav/measure/Coordinates.h"

namespace drav::measure::testing {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// VT_I4 keeps the number inside the VARIANT itself, so the result needs no VariantClear and can be
// passed as a temporary.
inline VARIANT index_variant(LONG i) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

// A VARIANT holding a copy of `text`; the caller clears it.
inline VARIANT text_variant(std::u16string_view text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The length is passed explicitly, so `text` needs no terminator and embedded nulls are kept.
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return v;
}

// A null BSTR reads "<null>", so a test can tell it from an allocated empty string, which gives
// "".
inline std::string utf8(BSTR b) { return b ? orvane::com::to_utf8(orvane::com::bstr_view(b)) : "<null>"; }
inline std::u16string u16(const std::string& s) { return orvane::com::to_u16(s); }

// After a failed conversion only `hr` is filled in: the coordinates stay 0 and the texts stay
// empty, not "<null>".
struct Conversion {
  HRESULT hr = E_FAIL;
  double lon84 = 0, lat84 = 0, lon = 0, lat = 0;
  std::string dms, utm, mgrs;
};

inline ComPtr<ICoordinateTool> make_tool() {
  ComPtr<ICoordinateTool> tool;
  EXPECT_HR(S_OK, CreateCoordinateTool(nullptr, ICoordinateTool::iid, tool.put_void()));
  return tool;
}

// ConvertLocation with datums given by index; `value` is a text or a point.
inline Conversion convert(ICoordinateTool* tool, const VARIANT& value, int format, LONG from, LONG to) {
  Conversion c;
  // All five outputs start as null because the checks and the cleanup below read them whatever the
  // call returns.
  IPoint* p84 = nullptr;
  IPoint* pd = nullptr;
  BSTR dms = nullptr, utm = nullptr, mgrs = nullptr;
  c.hr = tool->ConvertLocation(value, format, index_variant(from), index_variant(to), &p84, &pd, &dms, &utm, &mgrs);
  if (SUCCEEDED(c.hr)) {
    p84->QueryCoords(&c.lon84, &c.lat84);
    pd->QueryCoords(&c.lon, &c.lat);
    c.dms = utf8(dms), c.utm = utf8(utm), c.mgrs = utf8(mgrs);
  } else {
    // EXPECT_EQ does not leave the function, so the cleanup still runs after a mismatch.
    EXPECT_EQ(nullptr, p84);
    EXPECT_EQ(nullptr, pd);
    EXPECT_EQ(nullptr, dms);
    EXPECT_EQ(nullptr, utm);
    EXPECT_EQ(nullptr, mgrs);
  }
  if (p84) p84->Release();
  if (pd) pd->Release();
  // The texts were copied into `c` above; SysFreeString accepts null.
  SysFreeString(dms), SysFreeString(utm), SysFreeString(mgrs);
  return c;
}

inline Conversion convert_text(ICoordinateTool* tool, const std::string& text, int format, LONG from, LONG to) {
  VARIANT v = text_variant(u16(text));
  Conversion c = convert(tool, v, format, from, to);
  // `v` owns its BSTR, which must last until convert returns.
  VariantClear(&v);
  return c;
}

inline Conversion convert_point(ICoordinateTool* tool, double lon, double lat, LONG from, LONG to) {
  ComPtr<IPoint> p;
  EXPECT_HR(S_OK, orvane::geometry::create_point(lon, lat, p.put()));
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  // `v` borrows the reference held by `p`, so it must not be cleared; `p` outlives the call.
  v.punkVal = p.get();
  return convert(tool, v, 1, from, to);
}

}  // namespace drav::measure::testing
