// The interfaces of the platform's carto library as far as this system
// uses it: graphic elements that show one geometry on a map or page.
//
// Declared like the other platform interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`; each is
// preceded by `ORVANE_DECLARED_<Interface>` for the type library's header.
//
// Classes: MarkerElement shows a point, LineElement a polyline,
// PolygonElement a polygon. Each answers IElement and the interface of its
// kind (IMarkerElement, ILineElement, IPolygonElement), which tells the
// kinds apart.
#pragma once

#include "orvane/geometry/interfaces.h"

// A graphic element and the geometry it shows. put_Geometry keeps the
// geometry object given (not a copy), so changes made to it later show in
// the element; a geometry of a type the element cannot show is refused with
// E_INVALIDARG and leaves the element as it was, and so is a null geometry.
// get_Geometry gives S_OK and null while no geometry was set.
#define ORVANE_DECLARED_IElement
struct IElement : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("92BEFD19-D1AD-5618-A3A6-EF9B69FA4A49");
  virtual HRESULT get_Geometry(IGeometry** geometry) = 0;
  virtual HRESULT put_Geometry(IGeometry* geometry) = 0;

 protected:
  ~IElement() = default;
};

// The kinds of element; they add nothing to IElement here.
#define ORVANE_DECLARED_IMarkerElement
struct IMarkerElement : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("790115ED-85EE-581D-B06E-87796ADD3BCA");

 protected:
  ~IMarkerElement() = default;
};

#define ORVANE_DECLARED_ILineElement
struct ILineElement : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1CFF99C4-3A15-528D-8EDA-5AC097C8CDFC");

 protected:
  ~ILineElement() = default;
};

#define ORVANE_DECLARED_IPolygonElement
struct IPolygonElement : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A5A0572F-FCC7-51E8-B396-F948694FEB37");

 protected:
  ~IPolygonElement() = default;
};

inline constexpr CLSID CLSID_MarkerElement = make_guid("E21AE7CA-7718-5766-9453-4029FB6670F9");
inline constexpr CLSID CLSID_LineElement = make_guid("ED19BCAD-D907-5164-BC53-97B5ECBF8C9F");
inline constexpr CLSID CLSID_PolygonElement = make_guid("D8174D11-83BA-5176-9703-EC935BF358A1");

inline constexpr IID IID_IElement = IElement::iid;
inline constexpr IID IID_IMarkerElement = IMarkerElement::iid;
inline constexpr IID IID_ILineElement = ILineElement::iid;
inline constexpr IID IID_IPolygonElement = IPolygonElement::iid;

// A program that sees these declarations also loads the library that serves
// their classes (see the same anchor in orvane/system/interfaces.h).
namespace orvane::carto {
HRESULT create_carto_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_carto_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::carto::create_carto_object;
