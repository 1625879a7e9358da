// Maps, feature layers and page layouts, each shown on a screen display of
// its own (orvane/display), and their entries in the runtime's class table.
#include <vector>

#include "orvane/carto/carto.h"
#include "orvane/com/activation.h"
#include "orvane/com/object.h"
#include "orvane/com/property.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/com/class_server.h"
#include "orvane/carto/idl/registration.h"

namespace orvane::carto {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

constexpr const char* kSource = "Carto";

// Passes the length explicitly, so the copy does not depend on a terminator. The caller frees the
// BSTR; an empty string gives a zero-length one, not null.
HRESULT copy_bstr(const std::u16string& s, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The extent of a view is its screen display's visible bounds.
class ViewBase {
 protected:
  // A constructor cannot return an HRESULT, so a failed creation shows only as a null display_,
  // which transformation() later turns into E_OUTOFMEMORY.
  ViewBase() { display::create_display(400, 300, 96, display_.put()); }

  // No extent is kept here: each read asks the display's transformation, so changes made to it
  // through get_ScreenDisplay show up as well.
  HRESULT extent(IEnvelope** out) {
    ComPtr<IDisplayTransformation> t;
    HRESULT hr = transformation(t);
    return FAILED(hr) ? hr : t->get_VisibleBounds(out);
  }
  HRESULT set_extent(IEnvelope* e) {
    if (!e) return report_error(E_POINTER, "The extent is null", kSource, IActiveView::iid);
    ComPtr<IDisplayTransformation> t;
    HRESULT hr = transformation(t);
    return FAILED(hr) ? hr : t->put_VisibleBounds(e);
  }
  // Every access to the extent or the spatial reference goes through here, which makes this the
  // one place that checks for a missing display.
  HRESULT transformation(ComPtr<IDisplayTransformation>& t) {
    if (!display_) return E_OUTOFMEMORY;
    return display_->get_DisplayTransformation(t.put());
  }

  ComPtr<IDisplay> display_;
};

// Holds the name and visibility for layer classes. Main is the most derived interface of the
// concrete class, and its ILayer methods are implemented here.
template <typename Derived, typename Main>
class Layer : public ComObject<Derived, Main, com::SupportErrorInfo<Main, ILayer>> {
 public:
  HRESULT get_Name(BSTR* name) override { return copy_bstr(name_, name); }
  HRESULT put_Name(BSTR name) override {
    name_ = com::bstr_view(name);
    return S_OK;
  }
  HRESULT get_Visible(VARIANT_BOOL* visible) override { return com::copy_out(visible_, visible); }
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    // Any nonzero value counts as visible, so a caller passing 1 gets the same result as one
    // passing VARIANT_TRUE, which is -1.
    visible_ = visible != VARIANT_FALSE;
    return S_OK;
  }

 protected:
  ~Layer() override = default;
  std::u16string name_;
  bool visible_ = true;
};

class FeatureLayer final : public Layer<FeatureLayer, IFeatureLayer> {
 public:
  HRESULT get_FeatureClass(IFeatureClass** featureClass) override { return fc_.copy_to(featureClass); }
  HRESULT putref_FeatureClass(IFeatureClass* featureClass) override {
    // Keeps a reference to the caller's object; null detaches the layer from its feature class.
    fc_ = featureClass;
    return S_OK;
  }

 private:
  ~FeatureLayer() override = default;
  ComPtr<IFeatureClass> fc_;
};

// Combines an ordered list of layers with a display of its own. ViewBase is a private base: the
// IActiveView methods below forward to it.
class Map final : public ComObject<Map, IMap, IActiveView, com::SupportErrorInfo<IMap, IActiveView>>, ViewBase {
 public:
  HRESULT get_Name(BSTR* name) override { return copy_bstr(name_, name); }
  HRESULT put_Name(BSTR name) override {
    name_ = com::bstr_view(name);
    return S_OK;
  }
  HRESULT get_LayerCount(LONG* count) override { return com::copy_out(static_cast<LONG>(layers_.size()), count); }
  HRESULT get_Layer(LONG index, ILayer** layer) override {
    if (!layer) return E_POINTER;
    *layer = nullptr;
    // With two layers, indexes 0 and 1 are valid, while -1 and 2 are refused with the out-pointer
    // already null.
    if (index < 0 || static_cast<std::size_t>(index) >= layers_.size())
      return report_error(E_INVALIDARG, "The layer index is out of range", kSource, IMap::iid);
    return layers_[static_cast<std::size_t>(index)].copy_to(layer);
  }
  HRESULT AddLayer(ILayer* layer) override {
    if (!layer) return report_error(E_POINTER, "The layer is null", kSource, IMap::iid);
    // Index 0 is the top layer, so each insertion moves the others down by one: adding A and then
    // B gives B at 0 and A at 1. The map document relies on this when it adds its saved layers in
    // reverse. Adding the same layer twice makes two entries.
    layers_.insert(layers_.begin(), ComPtr<ILayer>(layer));
    return S_OK;
  }
  // The spatial reference lives in the same display transformation as the extent, not in a member
  // of the map.
  HRESULT get_SpatialReference(ISpatialReference** sr) override {
    ComPtr<IDisplayTransformation> t;
    HRESULT hr = transformation(t);
    return FAILED(hr) ? hr : t->get_SpatialReference(sr);
  }
  HRESULT putref_SpatialReference(ISpatialReference* sr) override {
    ComPtr<IDisplayTransformation> t;
    HRESULT hr = transformation(t);
    return FAILED(hr) ? hr : t->putref_SpatialReference(sr);
  }

  HRESULT get_Extent(IEnvelope** out) override { return extent(out); }
  HRESULT put_Extent(IEnvelope* e) override { return set_extent(e); }
  HRESULT get_FocusMap(IMap** map) override {
    if (!map) return E_POINTER;
    // A map is its own focus map. QueryInterface adds the reference that the caller must release.
    return QueryInterface(IID_IMap, reinterpret_cast<void**>(map));
  }
  HRESULT get_ScreenDisplay(IDisplay** out) override { return display_.copy_to(out); }

 private:
  ~Map() override = default;
  // The name of a map created directly; the map document replaces it with the name from its
  // contents.
  std::u16string name_ = u"Layers";
  std::vector<ComPtr<ILayer>> layers_;
};

class PageLayout final
    : public ComObject<PageLayout, IPageLayout, IActiveView, com::SupportErrorInfo<IPageLayout, IActiveView>>,
      ViewBase {
 public:
  HRESULT putref_FocusMap(IMap* map) override {
    // Holds a reference to the map, or none when given null. Membership in a document is not
    // checked here: when a document is saved, a focus map that is not one of its own maps is
    // written as index -1.
    focus_ = map;
    return S_OK;
  }
  // This is the extent of the page's own display, independent of the focus map's extent.
  HRESULT get_Extent(IEnvelope** out) override { return extent(out); }
  HRESULT put_Extent(IEnvelope* e) override { return set_extent(e); }
  HRESULT get_FocusMap(IMap** map) override { return focus_.copy_to(map); }
  HRESULT get_ScreenDisplay(IDisplay** out) override { return display_.copy_to(out); }

 private:
  ~PageLayout() override = default;
  ComPtr<IMap> focus_;
};

template <typename T>
HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<T>(riid, ppv);
}

constexpr com::BuiltinClass kClasses[] = {
    {&CLSID_Map, PROGID_Map, create<Map>},
    {&CLSID_PageLayout, PROGID_PageLayout, create<PageLayout>},
    {&CLSID_FeatureLayer, PROGID_FeatureLayer, create<FeatureLayer>},
};

// The table is constexpr and so complete before this initializer runs at load time, whatever the
// order among source files.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

HRESULT create_map_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const auto& c : kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  // create_carto_object takes this code as the signal to try the map document class next, so it
  // must stay distinct from a failure to create a class listed above.
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace orvane::carto

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneCartoClasses)
