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
#include "orvane/carto/idl/coclasses.h"

// ---------------------------------------------------------------- maps and page layouts

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::carto {
HRESULT create_carto_object(REFCLSID clsid, REFIID riid, void** ppv);
}
