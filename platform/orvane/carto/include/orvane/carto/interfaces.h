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

// The name of an element (empty until set), which lists of elements find
// it by.
#define ORVANE_DECLARED_IElementProperties
struct IElementProperties : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6F7A1E44-5B2C-5F0D-8E93-1C4A2B7D9E35");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;

 protected:
  ~IElementProperties() = default;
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

// ---------------------------------------------------------------- maps and page layouts

// A layer of a map: its name and whether it is drawn.
#define ORVANE_DECLARED_ILayer
struct ILayer : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("8C8B5E8B-64D6-5B73-9A51-2E6B4E0A4C11");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;

 protected:
  ~ILayer() = default;
};

// A layer that shows the features of one feature class (kept as given).
#define ORVANE_DECLARED_IFeatureLayer
struct IFeatureLayer : ILayer {
  using base_type = ILayer;
  DRAV_INTERFACE_IID("0E2F7D3A-6C71-5A04-BD2B-7D6D3E7F2E21");
  virtual HRESULT get_FeatureClass(IFeatureClass** featureClass) = 0;
  virtual HRESULT putref_FeatureClass(IFeatureClass* featureClass) = 0;

 protected:
  ~IFeatureLayer() = default;
};

// Something shown on a screen display: a map or a page layout. Extent is
// what the display shows (its transformation's visible bounds); FocusMap is
// the map itself for a map and the map that a page layout works on.
#define ORVANE_DECLARED_IActiveView
struct IActiveView : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5036ECE2-2476-5843-8690-8C5BB9BF29D7");
  virtual HRESULT get_Extent(IEnvelope** extent) = 0;
  virtual HRESULT put_Extent(IEnvelope* extent) = 0;
  virtual HRESULT get_FocusMap(IMap** map) = 0;
  virtual HRESULT get_ScreenDisplay(IDisplay** display) = 0;

 protected:
  ~IActiveView() = default;
};

// A map: a name, its layers in drawing order and its spatial reference.
// AddLayer puts a layer on top (index 0).
#define ORVANE_DECLARED_IMap
struct IMap : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BD9D80EB-5DD6-55FA-857C-DC6E86FB4348");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_LayerCount(LONG* count) = 0;
  virtual HRESULT get_Layer(LONG index, ILayer** layer) = 0;
  virtual HRESULT AddLayer(ILayer* layer) = 0;
  virtual HRESULT get_SpatialReference(ISpatialReference** sr) = 0;
  virtual HRESULT putref_SpatialReference(ISpatialReference* sr) = 0;

 protected:
  ~IMap() = default;
};

// A page layout and the map it works on (null until one is set).
#define ORVANE_DECLARED_IPageLayout
struct IPageLayout : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3E0AE0D7-71FF-555C-AD07-144053D6BC3C");
  virtual HRESULT putref_FocusMap(IMap* map) = 0;

 protected:
  ~IPageLayout() = default;
};

inline constexpr CLSID CLSID_Map = make_guid("5D7641EC-8723-5438-9632-0372B0F61289");
inline constexpr CLSID CLSID_PageLayout = make_guid("B3A6B875-1D68-5FA6-8F4B-6EC1309A4024");
inline constexpr CLSID CLSID_FeatureLayer = make_guid("E663A651-8AAD-11D0-BEC7-00805F7C4268");

inline constexpr IID IID_ILayer = ILayer::iid;
inline constexpr IID IID_IFeatureLayer = IFeatureLayer::iid;
inline constexpr IID IID_IActiveView = IActiveView::iid;
inline constexpr IID IID_IMap = IMap::iid;
inline constexpr IID IID_IPageLayout = IPageLayout::iid;

inline constexpr CLSID CLSID_MarkerElement = make_guid("E21AE7CA-7718-5766-9453-4029FB6670F9");
inline constexpr CLSID CLSID_LineElement = make_guid("ED19BCAD-D907-5164-BC53-97B5ECBF8C9F");
inline constexpr CLSID CLSID_PolygonElement = make_guid("D8174D11-83BA-5176-9703-EC935BF358A1");

inline constexpr IID IID_IElement = IElement::iid;
inline constexpr IID IID_IElementProperties = IElementProperties::iid;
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
