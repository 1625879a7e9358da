// The graphic element classes (marker, line and polygon elements) and their
// registration with the runtime's built-in class table, so that
// CoCreateInstance finds them once the library is loaded.
#include "orvane/carto/carto.h"
#include "orvane/com/activation.h"
#include "orvane/com/object.h"

namespace orvane::carto {
namespace {

using com::ComObject;
using com::ComPtr;

constexpr const char* kSource = "Carto";

// CRTP base of the three element classes, which differ only in their template arguments. Kind is
// the interface that tells them apart, Shows the one geometry type that put_Geometry accepts.
template <typename Derived, typename Kind, halvexGeometryType Shows>
class Element : public ComObject<Derived, IElement, Kind, IElementProperties, com::SupportErrorInfo<IElement>> {
 public:
  // Hands out the stored object itself, not a clone. Until a geometry has been put, the result is
  // S_OK with a null pointer.
  HRESULT get_Geometry(IGeometry** geometry) override { return geometry_.copy_to(geometry); }

  HRESULT put_Geometry(IGeometry* geometry) override {
    if (!geometry)
      return com::report_error(E_INVALIDARG, "The geometry of an element cannot be null", kSource, IElement::iid);
    halvexGeometryType type = halvexGeometryNull;
    HRESULT hr = geometry->get_GeometryType(&type);
    if (FAILED(hr)) return hr;
    // The type must match exactly: a MarkerElement takes a point but refuses a multipoint. The
    // member is assigned only after every check, so a refused geometry leaves the earlier one in
    // place.
    if (type != Shows)
      return com::report_error(E_INVALIDARG, "The geometry is not of the type this element shows", kSource,
                               IElement::iid);
    geometry_ = geometry;
    return S_OK;
  }

  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    // An empty name still yields a non-null, zero-length BSTR, so null here means that the
    // allocation failed.
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT put_Name(BSTR name) override {
    // Copies the characters into the element's own string, so the caller keeps ownership of its
    // BSTR.
    name_ = com::bstr_view(name);
    return S_OK;
  }

 protected:
  ~Element() override = default;

 private:
  ComPtr<IGeometry> geometry_;
  std::u16string name_;
};

class MarkerElement final : public Element<MarkerElement, IMarkerElement, halvexGeometryPoint> {};
class LineElement final : public Element<LineElement, ILineElement, halvexGeometryPolyline> {};
class PolygonElement final : public Element<PolygonElement, IPolygonElement, halvexGeometryPolygon> {};

template <typename T>
HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<T>(riid, ppv);
}

using ClassEntry = com::BuiltinClass;

// Serves both the runtime registration below and the direct lookup in create_carto_object, so a
// class added here is reachable both ways.
constexpr ClassEntry kClasses[] = {
    {&CLSID_MarkerElement, PROGID_MarkerElement, create<MarkerElement>},
    {&CLSID_LineElement, PROGID_LineElement, create<LineElement>},
    {&CLSID_PolygonElement, PROGID_PolygonElement, create<PolygonElement>},
};

// Runs when liborvanecarto.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

HRESULT create_map_object(REFCLSID clsid, REFIID riid, void** ppv);           // maps.cpp
HRESULT create_map_document_object(REFCLSID clsid, REFIID riid, void** ppv);  // map_document.cpp

HRESULT create_carto_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& c : kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  HRESULT hr = create_map_object(clsid, riid, ppv);
  // Only CLASS_E_CLASSNOTAVAILABLE passes the request on; success or another error, such as
  // E_NOINTERFACE, is final. CLSID_MapDocument misses kClasses, gets that code from
  // create_map_object and is made by the last call.
  if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  return create_map_document_object(clsid, riid, ppv);
}

}  // namespace orvane::carto
