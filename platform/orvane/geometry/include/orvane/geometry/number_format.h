// Number formats of the geometry library: the latitude/longitude format that
// reads degree-minute-second texts and splits angles into their parts.
#pragma once

#include "orvane/geometry/interfaces.h"

// StringToValue reads a text into a number; E_INVALIDARG when it does not
// read.
#define ORVANE_DECLARED_INumberFormat
struct INumberFormat : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2A7E9C41-6D0B-5F38-B1C5-8E4D3F7A0B92");
  virtual HRESULT StringToValue(BSTR str, double* value) = 0;

 protected:
  ~INumberFormat() = default;
};

// Angles in decimal degrees. StringToValue reads "D°M'S''" (each field a
// decimal number; only the degrees may carry a sign, which applies to the
// whole angle) into D + M/60 + S/3600. GetDMS splits an angle into whole
// degrees (carrying the sign), whole minutes and seconds; the degrees of an
// angle between -1 and 0 are 0, so a caller that needs the hemisphere reads
// it from the angle itself. IsLatitude (default true) limits StringToValue to
// 90 degrees either way, else to 180.
#define ORVANE_DECLARED_ILatLonFormat
struct ILatLonFormat : INumberFormat {
  using base_type = INumberFormat;
  DRAV_INTERFACE_IID("C3D85B20-7E19-5A6F-9B42-0D6E1F8C3A57");
  virtual HRESULT get_IsLatitude(VARIANT_BOOL* IsLatitude) = 0;
  virtual HRESULT put_IsLatitude(VARIANT_BOOL IsLatitude) = 0;
  virtual HRESULT GetDMS(double value, LONG* degrees, LONG* minutes, double* seconds) = 0;

 protected:
  ~ILatLonFormat() = default;
};

inline constexpr CLSID CLSID_LatLonFormat = make_guid("8E1F6A93-C4D2-5B07-A3E8-2F9B5C1D7E40");

inline constexpr IID IID_INumberFormat = INumberFormat::iid;
inline constexpr IID IID_ILatLonFormat = ILatLonFormat::iid;
