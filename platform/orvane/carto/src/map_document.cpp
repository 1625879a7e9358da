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
//   4      format version, 1
//   4      map count N, 0 <= N <= kMaxMaps
//   N *    map name: Int32 count of UTF-16 units, the units
//   4      page layout count, 0 or 1
//
// The root storage's class id is CLSID_MapDocument.
#include "orvane/carto/map_document.h"

#include <filesystem>
#include <string>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/factory.h"
#include "orvane/com/object.h"
#include "orvane/os/paths.h"
#include "orvane/storage/storage.h"
#include "orvane/system/stream_io.h"

namespace orvane::carto {
namespace {

using com::Bstr;
using com::ComObject;
using com::ComPtr;

constexpr const char* kSource = "MapDocument";
constexpr const OLECHAR* kContentsStream = u"MapDocumentContents";
constexpr std::uint32_t kMagic = 0x444D5244;
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::int32_t kMaxMaps = 4096;

// The document holds its file read-write, letting others read but not write.
constexpr DWORD kHoldReadWrite = STGM_READWRITE | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
constexpr DWORD kHoldReadOnly = STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

struct Contents {
  std::vector<std::u16string> maps;
  std::int32_t page_layouts = 0;

  static Contents empty_document() { return Contents{{u"Map"}, 1}; }
};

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
  namespace io = orvane::system::io;
  std::uint32_t magic = 0, version = 0;
  std::int32_t count = 0;
  if (FAILED(io::read_u32(s.get(), magic)) || magic != kMagic) return damaged("no contents header");
  if (FAILED(io::read_u32(s.get(), version)) || version != kFormatVersion)
    return damaged("unknown format version " + std::to_string(version));
  if (FAILED(io::read_i32(s.get(), count)) || count < 0 || count > kMaxMaps) return damaged("bad map count");
  Contents c;
  for (std::int32_t i = 0; i < count; ++i) {
    std::u16string name;
    if (FAILED(io::read_text(s.get(), name))) return damaged("a map name cannot be read");
    c.maps.push_back(std::move(name));
  }
  if (FAILED(io::read_i32(s.get(), c.page_layouts)) || c.page_layouts < 0 || c.page_layouts > 1)
    return damaged("bad page layout count");
  out = std::move(c);
  return S_OK;
}

HRESULT write_contents(IStorage* storage, const Contents& c) {
  namespace io = orvane::system::io;
  ComPtr<IStream> s;
  HRESULT hr = storage->CreateStream(kContentsStream, kStreamMode | STGM_CREATE, 0, 0, s.put());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = io::write_u32(s.get(), kMagic)) || FAILED(hr = io::write_u32(s.get(), kFormatVersion)) ||
      FAILED(hr = io::write_i32(s.get(), static_cast<std::int32_t>(c.maps.size()))))
    return hr;
  for (const std::u16string& name : c.maps)
    if (FAILED(hr = io::write_text(s.get(), name))) return hr;
  if (FAILED(hr = io::write_i32(s.get(), c.page_layouts))) return hr;
  if (FAILED(hr = storage->SetClass(CLSID_MapDocument))) return hr;
  return storage->Commit(STGC_DEFAULT);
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
    adopt(std::move(created), path, std::move(fresh), false);
    return S_OK;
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
    adopt(std::move(opened), path, std::move(c), read_only);
    return S_OK;
  }

  HRESULT Save() override {
    if (!storage_)
      return com::report_error(E_UNEXPECTED, "No map document is open", kSource, IMapDocument::iid);
    if (read_only_)
      return fail(STG_E_ACCESSDENIED, "The map document is open read-only: ", path_.get());
    // A transacted storage: a failure part way is reverted, so the next save
    // starts from what the file holds.
    HRESULT hr = write_contents(storage_.get(), contents_);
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
    if (SUCCEEDED(hr)) hr = write_contents(target.get(), contents_);
    if (FAILED(hr)) return fail(hr, "The map document cannot be saved as ", path);
    Contents c = contents_;
    adopt(std::move(target), path, std::move(c), false);
    return S_OK;
  }

  HRESULT Close() override {
    storage_ = nullptr;
    path_ = Bstr();
    contents_ = Contents{};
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
    *count = storage_ ? static_cast<LONG>(contents_.maps.size()) : 0;
    return S_OK;
  }

  HRESULT get_PageLayoutCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = storage_ ? contents_.page_layouts : 0;
    return S_OK;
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

  void adopt(ComPtr<IStorage> storage, BSTR path, Contents contents, bool read_only) {
    storage_ = std::move(storage);
    path_ = Bstr(path);
    contents_ = std::move(contents);
    read_only_ = read_only;
  }

  ComPtr<IStorage> storage_;  // null while no document is open
  Bstr path_;
  Contents contents_;
  bool read_only_ = false;
};

[[maybe_unused]] const bool registered = [] {
  com::register_builtin_class(CLSID_MapDocument, u"orvaneCarto.MapDocument", com::creator<MapDocument>);
  return true;
}();

}  // namespace
}  // namespace orvane::carto
