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

#include "orvane/display/interfaces.h"
#include "orvane/geometry/interfaces.h"

struct IFeatureClass;
struct IMap;

// The interfaces of this header, generated from platform/orvane/carto/idl/interfaces.idl.
#include "orvane/carto/idl/interfaces.h"

// ---------------------------------------------------------------- maps and page layouts

inline constexpr CLSID CLSID_Map = make_guid("5D7641EC-8723-5438-9632-0372B0F61289");
inline constexpr CLSID CLSID_PageLayout = make_guid("B3A6B875-1D68-5FA6-8F4B-6EC1309A4024");
inline constexpr CLSID CLSID_FeatureLayer = make_guid("E663A651-8AAD-11D0-BEC7-00805F7C4268");

inline constexpr CLSID CLSID_MarkerElement = make_guid("E21AE7CA-7718-5766-9453-4029FB6670F9");
inline constexpr CLSID CLSID_LineElement = make_guid("ED19BCAD-D907-5164-BC53-97B5ECBF8C9F");
inline constexpr CLSID CLSID_PolygonElement = make_guid("D8174D11-83BA-5176-9703-EC935BF358A1");

// A program that sees these declarations also loads the library that serves
// their classes (see the same anchor in orvane/system/interfaces.h).
namespace orvane::carto {
HRESULT create_carto_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_carto_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::carto::create_carto_object;
