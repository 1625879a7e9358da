// CPropertyManager: the creatable entry to the settings store. It turns its
// clients' folder paths ("CDB PROPERTIES", "\DRAV FRAMEWORK", "A\B") into
// tree paths ("_ROOT_\CDB PROPERTIES"), converts typed values to and from
// their stored text, makes missing folders on writes, hands out folder
// objects and raises AfterPropertyChanged after every successful typed or
// blob write. Sinks advised through its connection point join the one
// process-wide listener list that every manager and folder object raises to.
//
// Registered "Both", but single-threaded in use: no member is guarded.
#include <orvane/com/connection.h>
#include <orvane/com/enumerator.h>

#include "drav/core/PropertyTree.h"
#include "drav/core/SettingsClasses.h"
#include "settings_classes.h"
#include "settings_text.h"

namespace drav::core {

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::bstr_view;
using orvane::com::quiet_boundary;
namespace text = settings_text;

namespace {

constexpr std::u16string_view kRoot = u"_ROOT_";

// The tree path of a client's folder path: "_ROOT_" and the path, with one
// backslash between them unless the path is empty or begins with one.
std::u16string tree_path(BSTR path) {
  // The path's own backslashes are kept: "A\B" gives "_ROOT_\A\B", "\A" gives "_ROOT_\A" and ""
  // gives "_ROOT_". A path that starts with two backslashes gives "_ROOT_\\A"; SplitFolderPath
  // takes "_ROOT_" off it and then refuses the rest, "\A", because that begins with a backslash,
  // so the lookup fails.
  std::u16string_view p = bstr_view(path);
  std::u16string out(kRoot);
  if (!p.empty() && p[0] != u'\\') out += u'\\';
  out += p;
  return out;
}

// The same for the folder operations, where the empty path is "_ROOT_\".
std::u16string folder_tree_path(BSTR path) {
  // Both forms reach the root folder, since SplitFolderPath leaves an empty rest for "_ROOT_" and
  // for "_ROOT_\" alike. An empty path given to a folder operation therefore means the root and is
  // no error.
  return bstr_view(path).empty() ? std::u16string(kRoot) + u"\\" : tree_path(path);
}

// The event's folder path: the tree path without "_ROOT_".
std::u16string event_path(const std::u16string& tree) { return tree.substr(kRoot.size()); }

class CPropertyManager;

// The manager's connection point. Advise, Unadvise and EnumConnections work
// on the process-wide listener list; the point keeps its manager alive.
class CListenerPoint final : public ComObject<CListenerPoint, IConnectionPoint> {
 public:
  explicit CListenerPoint(IConnectionPointContainer* container) : container_(container) {}

  HRESULT GetConnectionInterface(IID* pIID) override {
    if (!pIID) return E_POINTER;
    *pIID = IPropertyManagerEvents::iid;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
    return container_.copy_to(ppCPC);
  }
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    // The cookie belongs to the shared list and not to this point. A client may advise through one
    // point and give the cookie back through another, even one from another manager.
    return PropertyTree::Listeners().Advise(pUnkSink, pdwCookie);
  }
  HRESULT Unadvise(DWORD dwCookie) override { return PropertyTree::Listeners().Unadvise(dwCookie); }
  HRESULT EnumConnections(IEnumConnections** ppEnum) override {
    return PropertyTree::Listeners().EnumConnections(ppEnum);
  }

 private:
  ~CListenerPoint() override = default;
  // The manager keeps no pointer to its points, so the two never form a reference cycle; a member
  // that cached the point in the manager would make one.
  ComPtr<IConnectionPointContainer> container_;
};

class CPropertyManager final
    : public ComObject<CPropertyManager, IPropertyManager, IPropertyManagerAdmin, IConnectionPointContainer>,
      public PropertyTree {
  // read() of one property, for read_property (defined first, for its deduced type).
  auto reader(BSTR path, BSTR name) {
    // The BSTRs are captured as bare pointers, so the callable is good only while the caller's
    // arguments live. The getters build it as a temporary for one read_property call.
    return [this, path, name](Bstr& value) { return read(path, name, value); };
  }

 public:
  // ---------------------------------------------------------------- IPropertyManager

  ONDREL_DECLARE_IPropertyManager

  // ---------------------------------------------------------------- IPropertyManagerAdmin

  ONDREL_DECLARE_IPropertyManagerAdmin

  // ---------------------------------------------------------------- IConnectionPointContainer

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    return quiet_boundary([&] {
      std::vector<ComPtr<IConnectionPoint>> points;
      points.emplace_back(make_point());
      if (!points.back()) return E_OUTOFMEMORY;
      auto e = orvane::com::make_enumerator<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*>(
          std::move(points));
      if (!e) return E_OUTOFMEMORY;
      *ppEnum = e.detach();
      return S_OK;
    });
  }

  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (riid != IPropertyManagerEvents::iid) return CONNECT_E_NOCONNECTION;
    ComPtr<IConnectionPoint> point = make_point();
    if (!point) return E_OUTOFMEMORY;
    *ppCP = point.detach();
    return S_OK;
  }

 private:
  ~CPropertyManager() override = default;

  ComPtr<IConnectionPoint> make_point() {
    // Points are not cached: two calls return two objects over the same listener list. The result
    // is null when the object cannot be made, which both callers test for.
    ComPtr<CListenerPoint> point = orvane::com::make_object<CListenerPoint>(
        static_cast<IConnectionPointContainer*>(this));
    return ComPtr<IConnectionPoint>(point.get());
  }

  // The folder of an (upper-cased) tree path, or kNoID.
  // The folder that a property `name` is written into (its tree path in
  // `path`), added when it is missing; a name that cannot be stored is
  // E_INVALIDARG with error information.
  HRESULT folder_to_write(BSTR folder_path, BSTR name, std::u16string& path, ULONG& folder) {
    // The name is checked before the path is touched, so a refused name creates no folders. It is
    // checked in upper case because that is the form in which it is stored.
    if (!text::storable_name(text::upper(bstr_view(name))))
      return orvane::com::report_error(E_INVALIDARG, "The name holds the character U+0000, which cannot be stored");
    path = text::upper(tree_path(folder_path));
    folder = find(path);
    if (folder == kNoID) return PropertyTree::AddFolder(path, &folder);
    return S_OK;
  }

  // FindFolder's HRESULT is not looked at: the ID stays kNoID on every failure, so a missing
  // folder, a malformed path and a failed query all look the same to the caller. Pass the path in
  // upper case, since the lookup by itself ignores case for ASCII letters only.
  ULONG find(const std::u16string& path) {
    ULONG id = kNoID;
    FindFolder(path, 0, &id);
    return id;
  }

  // The stored text of a property, untouched output on failure.
  HRESULT read(BSTR path, BSTR name, Bstr& value) {
    return GetPropertyValueAtPath(bstr_view(name), tree_path(path), value.put());
  }

  // A typed write and its event.
  HRESULT write(BSTR path, BSTR name, std::u16string_view value, std::u16string_view type) {
    // The path keeps the client's letter case because the event is built from it;
    // SetPropertyAtPath upper-cases its own copy. A write to "a\b" goes to "_ROOT_\A\B" but is
    // reported as "\a\b".
    const std::u16string tree = tree_path(path);
    Bstr text(value);
    HRESULT hr = SetPropertyAtPath(bstr_view(name), tree, text, type);
    // Listeners hear of a change only once it is stored; a failed write returns here and raises
    // nothing.
    if (FAILED(hr)) return hr;
    settings_detail::fire_text_changed(event_path(tree), name, value);
    return hr;
  }

  // The administrative lookups take a tree path as it stands ("_ROOT_\\A");
  // the empty path is the root, as a tree path of the root alone.
  static std::u16string_view admin_tree_path(BSTR path) {
    // A path without "_ROOT_" is not completed here: for "A\B" the lookup would search for "A" at
    // parent 0, where only the root is expected. Callers give "_ROOT_\A\B".
    const std::u16string_view text = bstr_view(path);
    return text.empty() ? std::u16string_view(u"_ROOT_") : text;
  }

  // Runs `fn` on the ID of the property with this GUID. An unknown GUID, a failed query and a
  // failure of `fn` itself all become S_FALSE. That is a success code, so clients of these methods
  // must compare with S_OK; SUCCEEDED would accept both.
  template <typename Fn>
  HRESULT by_guid(BSTR guid, Fn&& fn) {
    ULONG id = kNoID;
    if (FAILED(PropertyTree::GetPropertyIDFromGUID(bstr_view(guid), &id))) return S_FALSE;
    return SUCCEEDED(fn(id)) ? S_OK : S_FALSE;
  }
};

HRESULT CPropertyManager::get_RootFolder(IPropertyFolder** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return quiet_boundary([&] { return settings_detail::make_folder(kRootFolderID, pVal); });
}

HRESULT CPropertyManager::GetFolder(BSTR strFolderPath, IPropertyFolder** ppFolder) {
  if (!ppFolder) return E_POINTER;
  *ppFolder = nullptr;
  return quiet_boundary([&] {
    const ULONG id = find(text::upper(tree_path(strFolderPath)));
    if (id == kNoID) return E_FAIL;
    return settings_detail::make_folder(id, ppFolder);
  });
}

// A folder that is not found is an answer and no error: the result is S_OK with VARIANT_FALSE,
// also when the path was malformed or the lookup failed.
HRESULT CPropertyManager::DoesFolderExist(BSTR strFolderPath, VARIANT_BOOL* pvblnExists) {
  if (!pvblnExists) return E_POINTER;
  return quiet_boundary([&] {
    *pvblnExists = find(text::upper(folder_tree_path(strFolderPath))) != kNoID ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Deletes the folder with everything below it. An empty path or "\" stands for the root, so it
// empties the whole store except for the root's row. No event is raised for the properties that
// go.
HRESULT CPropertyManager::DeleteFolder(BSTR strFolderPath) {
  return quiet_boundary([&] {
    const ULONG id = find(text::upper(folder_tree_path(strFolderPath)));
    if (id == kNoID) return E_INVALIDARG;
    if (id == kRootFolderID) {
      // Emptying the store keeps the root's own row, so that the root
      // folder still has its name afterwards.
      HRESULT hr = DeleteFolderProperties(id);
      return FAILED(hr) ? hr : DeleteSubFolders(id);
    }
    return PropertyTree::DeleteFolder(id);
  });
}

// `ppFolder` may be null when the caller wants no object for the folder. Missing parents are made
// on the way, and a folder that exists already is S_OK too: the S_FALSE from the tree is not
// passed on.
HRESULT CPropertyManager::AddFolder(BSTR strFolderPath, IPropertyFolder** ppFolder) {
  if (ppFolder) *ppFolder = nullptr;
  return quiet_boundary([&] {
    ULONG id = kNoID;
    HRESULT hr = PropertyTree::AddFolder(text::upper(folder_tree_path(strFolderPath)), &id);
    if (FAILED(hr)) return hr;
    if (!ppFolder) return S_OK;
    if (FAILED(hr = settings_detail::make_folder(id, ppFolder))) return hr;
    return S_OK;
  });
}

HRESULT CPropertyManager::DoesPropertyExist(BSTR strFolderPath, BSTR strPropertyName, VARIANT_BOOL* pvblnExists) {
  if (!pvblnExists) return E_POINTER;
  return quiet_boundary([&] {
    *pvblnExists = VARIANT_FALSE;
    const ULONG folder = find(text::upper(tree_path(strFolderPath)));
    ULONG id = kNoID;
    if (folder != kNoID && GetPropertyID(text::upper(bstr_view(strPropertyName)), folder, &id) == S_OK)
      *pvblnExists = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CPropertyManager::DeleteProperty(BSTR strFolderPath, BSTR strPropertyName) {
  return quiet_boundary([&] {
    const ULONG folder = find(text::upper(tree_path(strFolderPath)));
    if (folder == kNoID) return E_INVALIDARG;
    ULONG id = kNoID;
    if (FAILED(GetPropertyID(text::upper(bstr_view(strPropertyName)), folder, &id))) return E_INVALIDARG;
    return PropertyTree::DeleteProperty(id, folder);
  });
}

// Adds but never overwrites: an existing property keeps its value and type, and the tree's S_FALSE
// reaches the client. No event is raised, in contrast to the typed setters. `strValue` goes down
// as a BSTR and not as a view, because the tree stores a null one as NULL and an empty one as
// empty text.
HRESULT CPropertyManager::AddProperty(BSTR strFolderPath, BSTR strPropertyName, BSTR strValue, BSTR strDataType) {
  return quiet_boundary([&] {
    std::u16string path;
    ULONG folder = kNoID;
    if (HRESULT hr = folder_to_write(strFolderPath, strPropertyName, path, folder); FAILED(hr)) return hr;
    if (folder == kNoID) return E_FAIL;
    return PropertyTree::AddProperty(text::upper(bstr_view(strPropertyName)), strValue, bstr_view(strDataType),
                                     folder);
  });
}

// The typed getters share one pattern: `reader` fetches the stored text and the converter turns it
// into the output type. The stored type name is not consulted, so GetLongProperty works on what
// the text says, whichever setter wrote it.
HRESULT CPropertyManager::GetStringProperty(BSTR strFolderPath, BSTR strPropertyName, BSTR* pstrValue) {
  return settings_detail::read_property(pstrValue, reader(strFolderPath, strPropertyName), settings_detail::as_text);
}

HRESULT CPropertyManager::SetStringProperty(BSTR strFolderPath, BSTR strPropertyName, BSTR strValue) {
  return quiet_boundary(
      [&] { return write(strFolderPath, strPropertyName, bstr_view(strValue), settings_detail::kStringType); });
}

HRESULT CPropertyManager::GetLongProperty(BSTR strFolderPath, BSTR strPropertyName, LONG* plValue) {
  return settings_detail::read_property(plValue, reader(strFolderPath, strPropertyName), settings_detail::as_long);
}

HRESULT CPropertyManager::SetLongProperty(BSTR strFolderPath, BSTR strPropertyName, LONG lValue) {
  return quiet_boundary(
      [&] { return write(strFolderPath, strPropertyName, text::format_long(lValue), settings_detail::kLongType); });
}

HRESULT CPropertyManager::GetDoubleProperty(BSTR strFolderPath, BSTR strPropertyName, double* pdValue) {
  return settings_detail::read_property(pdValue, reader(strFolderPath, strPropertyName), settings_detail::as_double);
}

HRESULT CPropertyManager::SetDoubleProperty(BSTR strFolderPath, BSTR strPropertyName, double dValue) {
  return quiet_boundary([&] {
    return write(strFolderPath, strPropertyName, text::format_double(dValue), settings_detail::kDoubleType);
  });
}

HRESULT CPropertyManager::GetBooleanProperty(BSTR strFolderPath, BSTR strPropertyName, VARIANT_BOOL* pvblnValue) {
  return settings_detail::read_property(
      pvblnValue, reader(strFolderPath, strPropertyName), [](Bstr& value, VARIANT_BOOL& out) {
        // Letter case is ignored, so "true", "True" and "TRUE" all give VARIANT_TRUE. Other text
        // is refused, "1" and "yes" included, and `out` is then not set.
        const std::u16string upper = text::upper(value.view());
        if (upper == u"TRUE") {
          out = VARIANT_TRUE;
        } else if (upper == u"FALSE") {
          out = VARIANT_FALSE;
        } else {
          return orvane::com::report_error(E_FAIL, "The value returned from the database was garbage",
                                           kPropertyManagerProgID, IPropertyManager::iid);
        }
        return S_OK;
      });
}

HRESULT CPropertyManager::SetBooleanProperty(BSTR strFolderPath, BSTR strPropertyName, VARIANT_BOOL vblnValue) {
  return quiet_boundary([&] {
    // Any nonzero value counts as true, so a client that passes 1 and not VARIANT_TRUE (-1) stores
    // the same "true". The lower-case words suit the getter because it compares in upper case.
    return write(strFolderPath, strPropertyName, vblnValue ? u"true" : u"false", settings_detail::kBooleanType);
  });
}

// A missing folder is E_INVALIDARG, but a missing property, a NULL value and an object that cannot
// be restored all give S_OK with a null pointer, so clients must test the pointer. The reference
// passes to the caller.
HRESULT CPropertyManager::GetBlobProperty(BSTR strFolderPath, BSTR strPropertyName, IPersist** ppValue) {
  if (!ppValue) return E_POINTER;
  *ppValue = nullptr;
  return quiet_boundary([&] {
    const ULONG folder = find(text::upper(tree_path(strFolderPath)));
    if (folder == kNoID) return E_INVALIDARG;
    *ppValue = PropertyTree::GetBlobProperty(text::upper(bstr_view(strPropertyName)), folder).detach();
    return S_OK;
  });
}

HRESULT CPropertyManager::SetBlobProperty(BSTR strFolderPath, BSTR strPropertyName, IPersist* ipValue) {
  return quiet_boundary([&] {
    std::u16string path;
    ULONG folder = kNoID;
    if (HRESULT hr = folder_to_write(strFolderPath, strPropertyName, path, folder); FAILED(hr)) return hr;
    if (!PropertyTree::SetBlobProperty(folder, bstr_view(strPropertyName), ipValue)) return E_FAIL;
    // `path` comes upper-cased from folder_to_write, so a blob written to "a\b" is reported as
    // "\A\B".
    settings_detail::fire_object_changed(event_path(path), strPropertyName, ipValue);
    return S_OK;
  });
}

HRESULT CPropertyManager::GetPropertyIDFromGUID(BSTR strGUID, ULONG* pulPropertyID) {
  if (!pulPropertyID) return E_POINTER;
  *pulPropertyID = 0;
  return quiet_boundary([&] {
    return SUCCEEDED(PropertyTree::GetPropertyIDFromGUID(bstr_view(strGUID), pulPropertyID)) ? S_OK : S_FALSE;
  });
}

// The path comes back without "_ROOT_": "\A\B" for a property in B under A, and empty text for one
// directly in the root. The typed getters and setters accept it as it is, since tree_path puts
// "_ROOT_" in front. On S_FALSE the output is not written.
HRESULT CPropertyManager::GetPropertyPath(BSTR strGUID, BSTR* pstrFolderPath) {
  if (!pstrFolderPath) return E_POINTER;
  return quiet_boundary([&] {
    ULONG id = kNoID;
    if (FAILED(PropertyTree::GetPropertyIDFromGUID(bstr_view(strGUID), &id))) return S_FALSE;
    return SUCCEEDED(GetPropertyNameAndPath(id, nullptr, pstrFolderPath)) ? S_OK : S_FALSE;
  });
}

HRESULT CPropertyManager::GetPropertyName(BSTR strGUID, BSTR* pstrPropertyName) {
  if (!pstrPropertyName) return E_POINTER;
  return quiet_boundary([&] {
    ULONG id = kNoID;
    if (FAILED(PropertyTree::GetPropertyIDFromGUID(bstr_view(strGUID), &id))) return S_FALSE;
    return SUCCEEDED(GetPropertyNameAndPath(id, pstrPropertyName, nullptr)) ? S_OK : S_FALSE;
  });
}

HRESULT CPropertyManager::GetGuid(BSTR strFolderPath, BSTR strPropertyName, BSTR* pstrGUID) {
  if (!pstrGUID) return E_POINTER;
  HRESULT hr = quiet_boundary(
      [&] {
        ULONG id = kNoID;
        if (FAILED(FindPropertyID(bstr_view(strPropertyName), admin_tree_path(strFolderPath), &id))) return S_FALSE;
        return SUCCEEDED(GetPropertyGUID(id, pstrGUID)) ? S_OK : S_FALSE;
      },
      S_FALSE);
  // Failures that reach this point are turned into S_FALSE, so only a null output pointer gives
  // the client an error code.
  return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CPropertyManager::GetInstallDate(BSTR strGUID, BSTR* pstrDate) {
  if (!pstrDate) return E_POINTER;
  return quiet_boundary(
      [&] { return by_guid(strGUID, [&](ULONG id) { return PropertyTree::GetInstallDate(id, pstrDate); }); });
}

HRESULT CPropertyManager::GetModifiedDate(BSTR strGUID, BSTR* pstrDate) {
  if (!pstrDate) return E_POINTER;
  return quiet_boundary(
      [&] { return by_guid(strGUID, [&](ULONG id) { return PropertyTree::GetModifiedDate(id, pstrDate); }); });
}

HRESULT CPropertyManager::SetProperty(BSTR, BSTR, BSTR, BSTR, BSTR, IPersist*) { return E_NOTIMPL; }

HRESULT CPropertyManager::SetGuid(BSTR strGUID, BSTR strFolderPath, BSTR strPropertyName) {
  return quiet_boundary([&] {
    ULONG id = kNoID;
    if (FAILED(FindPropertyID(bstr_view(strPropertyName), admin_tree_path(strFolderPath), &id))) return S_FALSE;
    return SUCCEEDED(SetPropertyGUID(id, bstr_view(strGUID))) ? S_OK : S_FALSE;
  });
}

// A text that is no date ends as S_FALSE, because by_guid swallows the tree's DISP_E_TYPEMISMATCH.
// The same holds for SetModifiedDate.
HRESULT CPropertyManager::SetInstallDate(BSTR strGUID, BSTR strDate) {
  return quiet_boundary([&] {
    return by_guid(strGUID, [&](ULONG id) { return PropertyTree::SetInstallDate(id, bstr_view(strDate)); });
  });
}

HRESULT CPropertyManager::SetModifiedDate(BSTR strGUID, BSTR strDate) {
  return quiet_boundary([&] {
    return by_guid(strGUID, [&](ULONG id) { return PropertyTree::SetModifiedDate(id, bstr_view(strDate)); });
  });
}

}  // namespace

HRESULT CreatePropertyManager(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CPropertyManager> manager = orvane::com::make_object<CPropertyManager>();
  if (!manager) return E_OUTOFMEMORY;
  // The tree methods need the database, so it is attached before any client gets a pointer. When
  // that fails, `manager` goes out of scope and the destructor gives back the database reference
  // that the attempt took.
  HRESULT hr = quiet_boundary([&] { return manager->AttachInfoDatabase(); });
  if (FAILED(hr)) return E_FAIL;
  return manager->QueryInterface(riid, ppv);
}

}  // namespace drav::core
