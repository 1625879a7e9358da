// The map document class (CLSID_MapDocument) over a compound file, and its
// entry in the runtime's built-in class table.
//
// The file is this platform's own layout, not the binary layout of any other
// program's map documents: only the named user streams that others put into
// the file ("PNCLASS", "PNSERIES", "PNPRODUCT", ...) are a contract, and
// those are kept as they are. The document's own state is one stream:
//
//   stream "MapDocumentContents" (values little-endian)
//   size   content
//   4      magic 0x444D5244 ("DRMD")
//   4      format version, 2 (1 is read too: map names only)
//   4      map count N, 0 <= N <= kMaxMaps
//   N *    a map: its name (Int32 count of UTF-16 units, the units), then
//          from version 2 its extent (an Int32 flag, and XMin, YMin, XMax,
//          YMax as doubles when it is 1), the factory code of its spatial
//          reference (0 for none) and its layers (an Int32 count of at most
//          kMaxLayers, then per layer its name and an Int32 visible flag)
//   4      page layout count, 0 or 1
//   from version 2, with a page layout: its focus map's index (-1 for
//          none) and its extent (flag and four doubles as above)
//
// Layers keep their name and visibility; what a feature layer shows is not
// kept (it names a dataset of a workspace the document does not hold).
// The root storage's class id is CLSID_MapDocument.
#include "orvane/carto/map_document.h"

#include <filesystem>
#include <string>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/factory.h"
#include "orvane/com/object.h"
#include "orvane/geometry/factory.h"
#include "orvane/os/paths.h"
#include "orvane/storage/storage.h"
#include "orvane/system/stream_io.h"

namespace orvane::carto {

HRESULT create_map_object(REFCLSID clsid, REFIID riid, void** ppv);  // maps.cpp

namespace {

using com::Bstr;
using com::ComObject;
using com::ComPtr;

constexpr const char* kSource = "MapDocument";
constexpr const OLECHAR* kContentsStream = u"MapDocumentContents";
constexpr std::uint32_t kMagic = 0x444D5244;
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::int32_t kMaxMaps = 4096;
constexpr std::int32_t kMaxLayers = 65536;

// The document holds its file read-write, letting others read but not write.
constexpr DWORD kHoldReadWrite = STGM_READWRITE | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
constexpr DWORD kHoldReadOnly = STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

struct Extent {
  bool set = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct LayerState {
  std::u16string name;
  bool visible = true;
};

struct MapState {
  std::u16string name;
  Extent extent;
  std::int32_t srs = 0;
  std::vector<LayerState> layers;
};

struct Contents {
  std::vector<MapState> maps;
  std::int32_t page_layouts = 0;
  std::int32_t focus = -1;
  Extent layout_extent;

  static Contents empty_document() { return Contents{{MapState{u"Map", {}, 0, {}}}, 1, 0, {}}; }
};

namespace io = orvane::system::io;

HRESULT read_extent(IStream* s, Extent& e) {
  std::int32_t flag = 0;
  HRESULT hr = io::read_i32(s, flag);
  if (FAILED(hr) || (flag != 0 && flag != 1)) return FAILED(hr) ? hr : E_FAIL;
  e.set = flag == 1;
  if (e.set && (FAILED(hr = io::read_f64(s, e.x0)) || FAILED(hr = io::read_f64(s, e.y0)) ||
                FAILED(hr = io::read_f64(s, e.x1)) || FAILED(hr = io::read_f64(s, e.y1))))
    return hr;
  return S_OK;
}

HRESULT write_extent(IStream* s, const Extent& e) {
  HRESULT hr = io::write_i32(s, e.set ? 1 : 0);
  if (SUCCEEDED(hr) && e.set &&
      (FAILED(hr = io::write_f64(s, e.x0)) || FAILED(hr = io::write_f64(s, e.y0)) ||
       FAILED(hr = io::write_f64(s, e.x1)) || FAILED(hr = io::write_f64(s, e.y1))))
    return hr;
  return hr;
}

HRESULT damaged(std::string_view what) {
  return com::report_error(STG_E_DOCFILECORRUPT, "The map document's contents are damaged: " + std::string(what),
                           kSource, IMapDocument::iid);
}

HRESULT read_contents(IStorage* storage, Contents& out) {
  ComPtr<IStream> s;
  HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put());
  // A compound file without contents of ours is no map document: New makes
  // one, Open leaves it alone rather than take it for an empty document.
  if (hr == STG_E_FILENOTFOUND)
    return com::report_error(STG_E_FILEALREADYEXISTS, "The compound file holds no map document", kSource,
                             IMapDocument::iid);
  if (FAILED(hr)) return hr;
  std::uint32_t magic = 0, version = 0;
  std::int32_t count = 0;
  if (FAILED(io::read_u32(s.get(), magic)) || magic != kMagic) return damaged("no contents header");
  if (FAILED(io::read_u32(s.get(), version)) || version < 1 || version > kFormatVersion)
    return damaged("unknown format version " + std::to_string(version));
  if (FAILED(io::read_i32(s.get(), count)) || count < 0 || count > kMaxMaps) return damaged("bad map count");
  Contents c;
  for (std::int32_t i = 0; i < count; ++i) {
    MapState m;
    if (FAILED(io::read_text(s.get(), m.name))) return damaged("a map name cannot be read");
    if (version >= 2) {
      std::int32_t layers = 0;
      if (FAILED(read_extent(s.get(), m.extent)) || FAILED(io::read_i32(s.get(), m.srs)))
        return damaged("a map's extent cannot be read");
      if (FAILED(io::read_i32(s.get(), layers)) || layers < 0 || layers > kMaxLayers) return damaged("bad layer count");
      for (std::int32_t k = 0; k < layers; ++k) {
        LayerState l;
        std::int32_t visible = 0;
        if (FAILED(io::read_text(s.get(), l.name)) || FAILED(io::read_i32(s.get(), visible)))
          return damaged("a layer cannot be read");
        l.visible = visible != 0;
        m.layers.push_back(std::move(l));
      }
    }
    c.maps.push_back(std::move(m));
  }
  if (FAILED(io::read_i32(s.get(), c.page_layouts)) || c.page_layouts < 0 || c.page_layouts > 1)
    return damaged("bad page layout count");
  if (version >= 2 && c.page_layouts == 1 &&
      (FAILED(io::read_i32(s.get(), c.focus)) || c.focus < -1 || c.focus >= count ||
       FAILED(read_extent(s.get(), c.layout_extent))))
    return damaged("the page layout cannot be read");
  if (version == 1 && c.page_layouts == 1 && !c.maps.empty()) c.focus = 0;
  out = std::move(c);
  return S_OK;
}

HRESULT write_contents(IStorage* storage, const Contents& c) {
  ComPtr<IStream> s;
  HRESULT hr = storage->CreateStream(kContentsStream, kStreamMode | STGM_CREATE, 0, 0, s.put());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = io::write_u32(s.get(), kMagic)) || FAILED(hr = io::write_u32(s.get(), kFormatVersion)) ||
      FAILED(hr = io::write_i32(s.get(), static_cast<std::int32_t>(c.maps.size()))))
    return hr;
  for (const MapState& m : c.maps) {
    if (FAILED(hr = io::write_text(s.get(), m.name)) || FAILED(hr = write_extent(s.get(), m.extent)) ||
        FAILED(hr = io::write_i32(s.get(), m.srs)) ||
        FAILED(hr = io::write_i32(s.get(), static_cast<std::int32_t>(m.layers.size()))))
      return hr;
    for (const LayerState& l : m.layers)
      if (FAILED(hr = io::write_text(s.get(), l.name)) || FAILED(hr = io::write_i32(s.get(), l.visible ? 1 : 0)))
        return hr;
  }
  if (FAILED(hr = io::write_i32(s.get(), c.page_layouts))) return hr;
  if (c.page_layouts == 1 &&
      (FAILED(hr = io::write_i32(s.get(), c.focus)) || FAILED(hr = write_extent(s.get(), c.layout_extent))))
    return hr;
  if (FAILED(hr = storage->SetClass(CLSID_MapDocument))) return hr;
  return storage->Commit(STGC_DEFAULT);
}

// The objects a document's contents stand for, and back.
HRESULT make_map(const MapState& m, ComPtr<IMap>& out) {
  HRESULT hr = create_map_object(CLSID_Map, IID_IMap, out.put_void());
  if (FAILED(hr)) return hr;
  out->put_Name(Bstr(m.name).get());
  if (m.srs != 0) {
    ComPtr<ISpatialReference> sr;
    if (SUCCEEDED(geometry::create_spatial_reference(m.srs, sr.put()))) out->putref_SpatialReference(sr.get());
  }
  if (m.extent.set) {
    ComPtr<IEnvelope> e;
    if (FAILED(hr = geometry::create_envelope(m.extent.x0, m.extent.y0, m.extent.x1, m.extent.y1, e.put()))) return hr;
    out.as<IActiveView>()->put_Extent(e.get());
  }
  // AddLayer puts a layer on top: the bottom one goes first.
  for (auto l = m.layers.rbegin(); l != m.layers.rend(); ++l) {
    ComPtr<ILayer> layer;
    if (FAILED(hr = create_map_object(CLSID_FeatureLayer, IID_ILayer, layer.put_void()))) return hr;
    layer->put_Name(Bstr(l->name).get());
    layer->put_Visible(l->visible ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr = out->AddLayer(layer.get()))) return hr;
  }
  return S_OK;
}

Extent extent_of(IUnknown* view) {
  Extent x;
  ComPtr<IEnvelope> e;
  auto v = ComPtr<IUnknown>(view).as<IActiveView>();
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (v && SUCCEEDED(v->get_Extent(e.put())) && e && SUCCEEDED(e->get_IsEmpty(&empty)) && empty == VARIANT_FALSE)
    x.set = SUCCEEDED(e->QueryCoords(&x.x0, &x.y0, &x.x1, &x.y1));
  return x;
}

MapState state_of(IMap* map) {
  MapState m;
  Bstr name;
  map->get_Name(name.put());
  m.name = name.str();
  m.extent = extent_of(map);
  ComPtr<ISpatialReference> sr;
  if (SUCCEEDED(map->get_SpatialReference(sr.put())) && sr) {
    LONG code = 0;
    sr->get_FactoryCode(&code);
    m.srs = code;
  }
  LONG n = 0;
  map->get_LayerCount(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ILayer> layer;
    if (FAILED(map->get_Layer(i, layer.put())) || !layer) continue;
    LayerState l;
    Bstr lname;
    layer->get_Name(lname.put());
    l.name = lname.str();
    VARIANT_BOOL visible = VARIANT_TRUE;
    layer->get_Visible(&visible);
    l.visible = visible != VARIANT_FALSE;
    m.layers.push_back(std::move(l));
  }
  return m;
}

bool same_file(BSTR a, BSTR b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(os::native_path(Bstr(a).utf8()), os::native_path(Bstr(b).utf8()), ec);
  return same && !ec;
}

class MapDocument final
    : public ComObject<MapDocument, IMapDocument, com::SupportErrorInfo<IMapDocument>> {
 public:
  HRESULT New(BSTR path) override {
    HRESULT hr = check_path(path);
    if (FAILED(hr)) return hr;
    // Creating over the open document's own file: let it go first, or our
    // own hold would refuse the new file.
    if (storage_ && same_file(path, path_)) Close();
    ComPtr<IStorage> created;
    hr = StgCreateDocfile(path, kHoldReadWrite | STGM_CREATE, 0, created.put());
    if (FAILED(hr)) return fail(hr, "The map document cannot be created at ", path);
    Contents fresh = Contents::empty_document();
    hr = write_contents(created.get(), fresh);
    if (FAILED(hr)) return fail(hr, "The new map document cannot be written at ", path);
    return adopt(std::move(created), path, fresh, false);
  }

  HRESULT Open(BSTR path) override {
    HRESULT hr = check_path(path);
    if (FAILED(hr)) return hr;
    if (storage_ && same_file(path, path_)) Close();
    ComPtr<IStorage> opened;
    bool read_only = false;
    hr = StgOpenStorage(path, nullptr, kHoldReadWrite, nullptr, 0, opened.put());
    if (hr == STG_E_ACCESSDENIED) {
      read_only = true;
      hr = StgOpenStorage(path, nullptr, kHoldReadOnly, nullptr, 0, opened.put());
    }
    if (FAILED(hr)) return fail(hr, "The map document cannot be opened: ", path);
    Contents c;
    hr = read_contents(opened.get(), c);
    if (FAILED(hr)) return hr;
    return adopt(std::move(opened), path, c, read_only);
  }

  HRESULT Save() override {
    if (!storage_)
      return com::report_error(E_UNEXPECTED, "No map document is open", kSource, IMapDocument::iid);
    if (read_only_)
      return fail(STG_E_ACCESSDENIED, "The map document is open read-only: ", path_.get());
    // A transacted storage: a failure part way is reverted, so the next save
    // starts from what the file holds.
    HRESULT hr = write_contents(storage_.get(), snapshot());
    if (FAILED(hr)) {
      storage_->Revert();
      return fail(hr, "The map document cannot be saved: ", path_.get());
    }
    return S_OK;
  }

  HRESULT SaveAs(BSTR path) override {
    HRESULT hr = check_path(path);
    if (FAILED(hr)) return hr;
    if (!storage_)
      return com::report_error(E_UNEXPECTED, "No map document is open", kSource, IMapDocument::iid);
    if (same_file(path, path_)) {
      if (read_only_) return fail(STG_E_ACCESSDENIED, "The map document is open read-only: ", path_.get());
      hr = Save();
      if (SUCCEEDED(hr)) path_ = Bstr(path);
      return hr;
    }
    ComPtr<IStorage> target;
    hr = StgCreateDocfile(path, kHoldReadWrite | STGM_CREATE, 0, target.put());
    if (FAILED(hr)) return fail(hr, "The map document cannot be created at ", path);
    // Everything of the open file goes along, then our contents over it.
    hr = storage_->CopyTo(0, nullptr, nullptr, target.get());
    if (SUCCEEDED(hr)) hr = write_contents(target.get(), snapshot());
    if (FAILED(hr)) return fail(hr, "The map document cannot be saved as ", path);
    // The same map objects go on with the new file.
    storage_ = std::move(target);
    path_ = Bstr(path);
    read_only_ = false;
    return S_OK;
  }

  HRESULT Close() override {
    storage_ = nullptr;
    path_ = Bstr();
    maps_.clear();
    layout_ = nullptr;
    read_only_ = false;
    return S_OK;
  }

  HRESULT get_DocumentFilename(BSTR* path) override {
    if (!path) return E_POINTER;
    *path = nullptr;
    return storage_ ? path_.copy_to(path) : S_OK;
  }

  HRESULT get_MapCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = storage_ ? static_cast<LONG>(maps_.size()) : 0;
    return S_OK;
  }

  HRESULT get_PageLayoutCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = storage_ && layout_ ? 1 : 0;
    return S_OK;
  }

  HRESULT get_Map(LONG index, IMap** map) override {
    if (!map) return E_POINTER;
    *map = nullptr;
    if (!storage_ || index < 0 || static_cast<std::size_t>(index) >= maps_.size())
      return com::report_error(E_INVALIDARG, "There is no map at that index", kSource, IMapDocument::iid);
    return maps_[static_cast<std::size_t>(index)].copy_to(map);
  }

  HRESULT get_PageLayout(IPageLayout** layout) override {
    if (!layout) return E_POINTER;
    *layout = nullptr;
    return storage_ ? layout_.copy_to(layout) : S_OK;
  }

 private:
  ~MapDocument() override = default;

  static HRESULT check_path(BSTR path) {
    if (!path || SysStringLen(path) == 0)
      return com::report_error(E_INVALIDARG, "The map document's path is empty", kSource, IMapDocument::iid);
    return S_OK;
  }

  static HRESULT fail(HRESULT hr, std::string_view what, BSTR path) {
    return com::report_error(hr, std::string(what) + Bstr(path).utf8(), kSource, IMapDocument::iid);
  }

  // Takes the file and makes the maps and the page layout that its contents
  // stand for; on failure the document open before stays as it was.
  HRESULT adopt(ComPtr<IStorage> storage, BSTR path, const Contents& contents, bool read_only) {
    std::vector<ComPtr<IMap>> maps;
    ComPtr<IPageLayout> layout;
    HRESULT hr = S_OK;
    for (const MapState& m : contents.maps) {
      ComPtr<IMap> map;
      if (FAILED(hr = make_map(m, map))) return fail(hr, "The maps of the document cannot be made: ", path);
      maps.push_back(std::move(map));
    }
    if (contents.page_layouts == 1) {
      if (FAILED(hr = create_map_object(CLSID_PageLayout, IID_IPageLayout, layout.put_void())))
        return fail(hr, "The page layout of the document cannot be made: ", path);
      if (contents.focus >= 0) layout->putref_FocusMap(maps[static_cast<std::size_t>(contents.focus)].get());
      if (contents.layout_extent.set) {
        const Extent& x = contents.layout_extent;
        ComPtr<IEnvelope> e;
        if (SUCCEEDED(geometry::create_envelope(x.x0, x.y0, x.x1, x.y1, e.put())))
          layout.as<IActiveView>()->put_Extent(e.get());
      }
    }
    storage_ = std::move(storage);
    path_ = Bstr(path);
    maps_ = std::move(maps);
    layout_ = std::move(layout);
    read_only_ = read_only;
    return S_OK;
  }

  // What the maps and the page layout hold now.
  Contents snapshot() const {
    Contents c;
    for (const ComPtr<IMap>& m : maps_) c.maps.push_back(state_of(m.get()));
    c.page_layouts = layout_ ? 1 : 0;
    if (layout_) {
      ComPtr<IMap> focus;
      layout_.as<IActiveView>()->get_FocusMap(focus.put());
      for (std::size_t i = 0; i < maps_.size(); ++i)
        if (focus && com::same_object(focus.get(), maps_[i].get())) c.focus = static_cast<std::int32_t>(i);
      c.layout_extent = extent_of(layout_.get());
    }
    return c;
  }

  ComPtr<IStorage> storage_;  // null while no document is open
  Bstr path_;
  std::vector<ComPtr<IMap>> maps_;
  ComPtr<IPageLayout> layout_;
  bool read_only_ = false;
};

[[maybe_unused]] const bool registered = [] {
  com::register_builtin_class(CLSID_MapDocument, PROGID_MapDocument, com::creator<MapDocument>);
  return true;
}();

}  // namespace

HRESULT create_map_document_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_MapDocument) return CLASS_E_CLASSNOTAVAILABLE;
  return com::creator<MapDocument>(nullptr, riid, ppv);
}

}  // namespace orvane::carto
