// CPropertyFolder: a view of one folder of the settings store. It walks the
// tree by name and by index, reports its path and name, lists, tests, reads,
// writes and deletes its properties with the typed conversions of the
// manager (Booleans are strict here: only exactly "true" and "false" read,
// only exactly VARIANT_TRUE writes "true"), and adds and deletes subfolders.
//
// Every call reads and writes the database, except the two index lists
// (subfolders, properties): an object loads them once and reloads them only
// after it changed that folder itself. The path and name are cached on first
// use. An object that was never bound (IPropertyFolderAdmin::SetID) touches
// no folder: its methods answer E_UNEXPECTED.
#include <algorithm>

#include "drav/core/PropertyTree.h"
#include "drav/core/SettingsClasses.h"
#include "drav/core/StaticDRAVInfoDatabase.h"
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

// Marks a list as not loaded. A value apart from 0 is needed, because 0 is the valid count of an
// empty folder and must not cause a new query on each call.
constexpr ULONG kNotLoaded = 0xFFFFFFFF;

// An object comes to life in two steps: CreatePropertyFolder attaches the database, then SetID
// binds the folder. The tree operations come from PropertyTree; this class adds the bound ID, the
// caches and the COM signatures.
class CPropertyFolder final : public ComObject<CPropertyFolder, IPropertyFolder, IPropertyFolderAdmin>,
                              public PropertyTree {
  // read() of one property, for read_property (defined first, for its deduced type).
  auto reader(BSTR name) {
    // Captures the BSTR pointer without copying the string, so the returned reader must run before
    // the caller's method returns.
    return [this, name](Bstr& value) { return read(name, value); };
  }

 public:
  // ---------------------------------------------------------------- IPropertyFolder

  ONDREL_DECLARE_IPropertyFolder

  // ---------------------------------------------------------------- IPropertyFolderAdmin

  ONDREL_DECLARE_IPropertyFolderAdmin

 private:
  ~CPropertyFolder() override = default;

  // Tells that an ID was set, not that the folder still exists in the database.
  bool bound() const noexcept { return id_ != kNoID; }

  HRESULT read(BSTR name, Bstr& value) {
    if (!bound()) return E_UNEXPECTED;
    return GetPropertyValue(bstr_view(name), id_, value.put());
  }

  // The shared path of the string, long, double and Boolean setters: store the text with its type
  // name, drop the property list, then announce the change.
  HRESULT write(BSTR name, std::u16string_view value, std::u16string_view type) {
    if (!bound()) return E_UNEXPECTED;
    Bstr text_value(value);
    HRESULT hr = PropertyTree::SetProperty(bstr_view(name), id_, text_value, type);
    if (FAILED(hr)) return hr;
    // The write may have created the property, which changes the count and the indexes, so the
    // list is reloaded on next use.
    property_count_ = kNotLoaded;
    // Fills full_path_ for the event below. The result is not used: the value is already stored,
    // and the call reports that success.
    full_path();
    settings_detail::fire_text_changed(full_path_.view(), name, value);
    return S_OK;
  }

  // Climbs from this folder to the root collecting IDs, then joins the names in reverse. For C in
  // B in A the chain is C, B, A and the path \A\B\C. The cache flag is set at the end, so a failed
  // walk is tried again on the next call.
  HRESULT full_path() {
    if (path_cached_) return S_OK;
    if (!bound()) return E_UNEXPECTED;
    // The root's path is the empty string, which is why the path of a folder directly below it
    // starts with a backslash.
    if (id_ == kRootFolderID) {
      full_path_ = Bstr(u"");
      path_cached_ = true;
      return S_OK;
    }
    std::vector<ULONG> chain;  // this folder first, up to the level below the root
    for (ULONG current = id_;;) {
      // Without this test, folders that are each other's parents would keep the walk going for
      // good. With 5 below 7 and 7 below 5 the chain is 5, 7, and the second 5 ends it with
      // E_FAIL.
      if (std::find(chain.begin(), chain.end(), current) != chain.end()) return E_FAIL;  // a loop
      chain.push_back(current);
      const ULONG parent = GetParentFolderID(current);
      if (parent == kNoID) return E_FAIL;
      // Stops before the root is added, so the root's name does not appear in the path.
      if (parent == kRootFolderID) break;
      current = parent;
    }
    std::u16string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      Bstr level;
      if (!GetFolderName(*it, level.put())) return E_FAIL;
      path += u'\\';
      path += level.view();
    }
    full_path_ = Bstr(path);
    path_cached_ = true;
    return S_OK;
  }

  HRESULT name() {
    if (name_cached_) return S_OK;
    if (!bound()) return E_UNEXPECTED;
    if (!GetFolderName(id_, name_.put())) return E_FAIL;
    name_cached_ = true;
    return S_OK;
  }

  // Fills ids with the first column of the query for this folder, unless count says it is already
  // loaded. Both lists share it, so each query must take the folder ID as its one parameter and
  // return IDs in column 0.
  HRESULT load_list(const char16_t* sql, std::vector<ULONG>& ids, ULONG& count) {
    if (count != kNotLoaded) return S_OK;
    RecordSet rs;
    // Widening the unsigned ID to 64 bits keeps it positive, even above 0x7FFFFFFF.
    HRESULT hr = database()->ExecuteSQL(sql, {SqlValue(static_cast<std::int64_t>(id_))}, &rs);
    if (FAILED(hr)) return hr;
    // Collected aside and swapped in, so that a failed query leaves the list marked as not loaded.
    // Rows with no integer are skipped, hence the count comes from the vector and not from the
    // rows.
    std::vector<ULONG> loaded;
    for (; !rs.IsEOF(); rs.MoveNext())
      if (auto v = rs.Integer(0)) loaded.push_back(static_cast<ULONG>(*v));
    ids.swap(loaded);
    count = static_cast<ULONG>(ids.size());
    return S_OK;
  }

  HRESULT load_subfolders() {
    // The ID as second sort key fixes the order of names that differ in case alone, so an index
    // means the same folder from one load to the next while the data is unchanged.
    return load_list(
        u"SELECT FolderID FROM PropertyFolders WHERE ParentFolderID = ? ORDER BY FolderName COLLATE NOCASE, FolderID",
        subfolders_, subfolder_count_);
  }

  HRESULT load_properties() {
    return load_list(
        u"SELECT PropertyID FROM Properties WHERE FolderID = ? ORDER BY PropertyName COLLATE NOCASE, PropertyID",
        properties_, property_count_);
  }

  ULONG id_ = kNoID;
  // Valid while the matching flag below is true; SetID resets the flags and leaves the strings.
  Bstr full_path_, name_;
  bool path_cached_ = false, name_cached_ = false;
  std::vector<ULONG> subfolders_, properties_;
  // Either kNotLoaded or exactly the size of the matching vector; the index checks rely on this.
  ULONG subfolder_count_ = kNotLoaded, property_count_ = kNotLoaded;
};

HRESULT CPropertyFolder::get_FullPath(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return quiet_boundary([&] {
    HRESULT hr = full_path();
    if (FAILED(hr)) return hr;
    return full_path_.copy_to(pVal);
  });
}

HRESULT CPropertyFolder::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return quiet_boundary([&] {
    HRESULT hr = name();
    if (FAILED(hr)) return hr;
    return name_.copy_to(pVal);
  });
}

// Works on an unbound object too and then gives kNoID.
HRESULT CPropertyFolder::get_ID(ULONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = id_;
  return S_OK;
}

// Cuts the backslash and the own name off the path instead of asking the database for the parent.
// \A\B\C has 6 characters and the name C takes 1 + 1, leaving the first 4, \A\B. For \A nothing is
// left, which is the root's path.
HRESULT CPropertyFolder::get_ParentFolderPath(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return quiet_boundary([&] {
    // The root is answered first: its path is empty, so there is no name to cut from it.
    if (id_ == kRootFolderID) return Bstr(u"").copy_to(pVal);
    if (FAILED(full_path()) || FAILED(name())) return E_FAIL;
    const std::size_t cut = name_.length() + 1;
    // The lengths are unsigned; without this test a path shorter than the cut would wrap to a huge
    // length in substr.
    if (full_path_.length() < cut) return E_FAIL;
    return Bstr(full_path_.view().substr(0, full_path_.length() - cut)).copy_to(pVal);
  });
}

HRESULT CPropertyFolder::get_RootFolder(IPropertyFolder** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The root's ID is fixed, so this works even on an object that is not bound.
  return quiet_boundary([&] { return settings_detail::make_folder(kRootFolderID, pVal); });
}

HRESULT CPropertyFolder::get_PropertyCount(ULONG* pVal) {
  if (!pVal) return E_POINTER;
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    // A failed load is reported as E_FAIL, whatever code the database gave.
    if (FAILED(load_properties())) return E_FAIL;
    *pVal = property_count_;
    return S_OK;
  });
}

HRESULT CPropertyFolder::get_SubFolderCount(ULONG* pVal) {
  if (!pVal) return E_POINTER;
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    if (FAILED(load_subfolders())) return E_FAIL;
    *pVal = subfolder_count_;
    return S_OK;
  });
}

HRESULT CPropertyFolder::AddSubFolder(BSTR strFolderName) {
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    ULONG id = kNoID;
    // Folder names are upper-cased here and in the find, test and delete methods below, so that
    // Tools and TOOLS reach the same folder. The conversion has to stay the same in all of them.
    HRESULT hr = AddChildFolder(text::upper(bstr_view(strFolderName)), id_, &id);
    if (SUCCEEDED(hr)) subfolder_count_ = kNotLoaded;
    return hr;
  });
}

HRESULT CPropertyFolder::DeleteProperty(BSTR strPropertyName) {
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    ULONG id = kNoID;
    HRESULT hr = GetPropertyID(bstr_view(strPropertyName), id_, &id);
    if (FAILED(hr)) return hr;
    // The qualification is needed: this class's own DeleteProperty hides the base's method of the
    // same name, which takes IDs.
    hr = PropertyTree::DeleteProperty(id, id_);
    if (SUCCEEDED(hr)) property_count_ = kNotLoaded;
    return hr;
  });
}

HRESULT CPropertyFolder::DeleteSubFolder(BSTR strFolderName) {
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    ULONG folder = kNoID;
    HRESULT hr = FindFolder(text::upper(bstr_view(strFolderName)), id_, &folder);
    if (FAILED(hr)) return hr;
    hr = DeleteFolder(folder);
    if (SUCCEEDED(hr)) subfolder_count_ = kNotLoaded;
    return hr;
  });
}

// Answers S_OK with VARIANT_FALSE also when the object is unbound or the lookup fails, so false
// does not prove that the property is absent.
HRESULT CPropertyFolder::DoesPropertyExist(BSTR strPropertyName, VARIANT_BOOL* pvblnExists) {
  if (!pvblnExists) return E_POINTER;
  return quiet_boundary([&] {
    ULONG id = kNoID;
    *pvblnExists = bound() && GetPropertyID(bstr_view(strPropertyName), id_, &id) == S_OK ? VARIANT_TRUE
                                                                                           : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CPropertyFolder::GetBlobProperty(BSTR strPropertyName, IPersist** ppValue) {
  if (!ppValue) return E_POINTER;
  *ppValue = nullptr;
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    ComPtr<IPersist> object = PropertyTree::GetBlobProperty(bstr_view(strPropertyName), id_);
    if (!object) return E_FAIL;
    *ppValue = object.detach();
    return S_OK;
  });
}

HRESULT CPropertyFolder::GetBooleanProperty(BSTR strPropertyName, VARIANT_BOOL* pvblnValue) {
  // read_property receives the output, a source for the text and a conversion; the typed getters
  // below differ in the conversion alone. A stored "True" or "1" matches neither word and gives
  // E_FAIL.
  return settings_detail::read_property(pvblnValue, reader(strPropertyName), [](Bstr& value, VARIANT_BOOL& out) {
    if (value.view() == u"true") {
      out = VARIANT_TRUE;
    } else if (value.view() == u"false") {
      out = VARIANT_FALSE;
    } else {
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT CPropertyFolder::GetDoubleProperty(BSTR strPropertyName, double* pdValue) {
  return settings_detail::read_property(pdValue, reader(strPropertyName), settings_detail::as_double);
}

HRESULT CPropertyFolder::GetPropertyByIndex(ULONG ulIndex, BSTR* pstrPropertyName, BSTR* pstrValue,
                                            IPersist** ppBlobValue, BSTR* pstrDataType) {
  // All four outputs are required, and all are nulled before the first step that can fail, so a
  // caller can free them whatever the result.
  if (!pstrPropertyName || !pstrValue || !ppBlobValue || !pstrDataType) return E_POINTER;
  *pstrPropertyName = nullptr;
  *pstrValue = nullptr;
  *ppBlobValue = nullptr;
  *pstrDataType = nullptr;
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    if (FAILED(load_properties())) return E_FAIL;
    // Must follow the load: before it the count is 0xFFFFFFFF, and nearly any index would pass
    // into an empty vector.
    if (ulIndex >= property_count_) return E_INVALIDARG;
    // The list holds IDs alone; name, value and type are fetched now.
    return GetPropertyRecord(properties_[ulIndex], id_, pstrPropertyName, pstrValue, ppBlobValue, pstrDataType);
  });
}

HRESULT CPropertyFolder::GetPropertyByName(BSTR strPropertyName, BSTR* pstrValue) {
  return settings_detail::read_property(pstrValue, reader(strPropertyName), settings_detail::as_text);
}

HRESULT CPropertyFolder::GetLongProperty(BSTR strPropertyName, LONG* plValue) {
  return settings_detail::read_property(plValue, reader(strPropertyName), settings_detail::as_long);
}

HRESULT CPropertyFolder::GetStringProperty(BSTR strPropertyName, BSTR* pstrValue) {
  return GetPropertyByName(strPropertyName, pstrValue);
}

HRESULT CPropertyFolder::GetSubFolderByIndex(ULONG ulIndex, IPropertyFolder** ppFolder) {
  if (!ppFolder) return E_POINTER;
  *ppFolder = nullptr;
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    if (FAILED(load_subfolders())) return E_FAIL;
    if (ulIndex >= subfolder_count_) return E_INVALIDARG;
    // Makes a new object per call, with its own caches; it does not see when this one drops its
    // lists, nor the reverse.
    return settings_detail::make_folder(subfolders_[ulIndex], ppFolder);
  });
}

HRESULT CPropertyFolder::GetSubFolderByName(BSTR strFolderName, IPropertyFolder** ppFolder) {
  if (!ppFolder) return E_POINTER;
  *ppFolder = nullptr;
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    ULONG folder = kNoID;
    HRESULT hr = FindFolder(text::upper(bstr_view(strFolderName)), id_, &folder);
    // A search that succeeds without finding a folder leaves kNoID and is reported as
    // E_INVALIDARG.
    if (FAILED(hr) || folder == kNoID) return FAILED(hr) ? hr : E_INVALIDARG;
    return SUCCEEDED(settings_detail::make_folder(folder, ppFolder)) ? S_OK : E_FAIL;
  });
}

// Follows the same order as write: store, drop the list, announce. The event carries the object
// itself, not a text form.
HRESULT CPropertyFolder::SetBlobProperty(BSTR strPropertyName, IPersist* ipValue) {
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    if (!PropertyTree::SetBlobProperty(id_, bstr_view(strPropertyName), ipValue)) return E_FAIL;
    property_count_ = kNotLoaded;
    full_path();
    settings_detail::fire_object_changed(full_path_.view(), strPropertyName, ipValue);
    return S_OK;
  });
}

HRESULT CPropertyFolder::SetBooleanProperty(BSTR strPropertyName, VARIANT_BOOL vblnValue) {
  return quiet_boundary([&] {
    // VARIANT_TRUE is -1, so a caller passing 1 for true stores "false".
    return write(strPropertyName, vblnValue == VARIANT_TRUE ? u"true" : u"false", settings_detail::kBooleanType);
  });
}

HRESULT CPropertyFolder::SetDoubleProperty(BSTR strPropertyName, double dValue) {
  return quiet_boundary(
      [&] { return write(strPropertyName, text::format_double(dValue), settings_detail::kDoubleType); });
}

HRESULT CPropertyFolder::SetLongProperty(BSTR strPropertyName, LONG lValue) {
  return quiet_boundary([&] { return write(strPropertyName, text::format_long(lValue), settings_detail::kLongType); });
}

// The data type comes from the caller as text. Unlike the typed setters this one does not go
// through write, and itself fires no change event.
HRESULT CPropertyFolder::SetProperty(BSTR strPropertyName, BSTR strDataType, BSTR strValue) {
  return quiet_boundary([&] {
    if (!bound()) return E_UNEXPECTED;
    HRESULT hr = PropertyTree::SetProperty(bstr_view(strPropertyName), id_, strValue, bstr_view(strDataType));
    if (SUCCEEDED(hr)) property_count_ = kNotLoaded;
    return hr;
  });
}

HRESULT CPropertyFolder::SetStringProperty(BSTR strPropertyName, BSTR strValue) {
  return quiet_boundary([&] { return write(strPropertyName, bstr_view(strValue), settings_detail::kStringType); });
}

HRESULT CPropertyFolder::DoesSubFolderExist(BSTR strFolderName, VARIANT_BOOL* pvblnExists) {
  if (!pvblnExists) return E_POINTER;
  return quiet_boundary([&] {
    ULONG folder = kNoID;
    *pvblnExists = bound() && GetFolderID(text::upper(bstr_view(strFolderName)), id_, &folder) == S_OK
                       ? VARIANT_TRUE
                       : VARIANT_FALSE;
    return S_OK;
  });
}

// Binds without looking the folder up; a wrong ID shows in later calls. IDs above 0x7FFFFFFF
// arrive as negative numbers and the cast restores them: make_folder passes 0x80000001 as a
// negative LONG and id_ is 0x80000001 again.
HRESULT CPropertyFolder::SetID(LONG lFolderID) {
  id_ = static_cast<ULONG>(lFolderID);
  subfolder_count_ = kNotLoaded;
  property_count_ = kNotLoaded;
  // A rebound object names another folder: what it cached was the old one's.
  path_cached_ = name_cached_ = false;
  return S_OK;
}

// Reports an unbound object as E_FAIL, not E_UNEXPECTED, and an exception as S_FALSE. S_FALSE
// passes a SUCCEEDED test, so callers compare with S_OK.
HRESULT CPropertyFolder::GetGUIDFromName(BSTR strPropertyName, BSTR* pstrGUID) {
  if (!pstrGUID) return E_POINTER;
  if (!bound()) return E_FAIL;
  try {
    ULONG id = kNoID;
    HRESULT hr = GetPropertyID(bstr_view(strPropertyName), id_, &id);
    if (FAILED(hr)) return hr;
    return GetPropertyGUID(id, pstrGUID);
  } catch (...) {
    return S_FALSE;
  }
}

}  // namespace

// The object it returns is attached to the database but not yet bound; until SetID is called its
// property and subfolder reads give no data.
HRESULT CreatePropertyFolder(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CPropertyFolder> folder = orvane::com::make_object<CPropertyFolder>();
  if (!folder) return E_OUTOFMEMORY;
  if (FAILED(quiet_boundary([&] { return folder->AttachInfoDatabase(); }))) return E_FAIL;
  // The caller's reference comes from this call. The local pointer then releases its own, so an
  // unsupported interface also destroys the object.
  return folder->QueryInterface(riid, ppv);
}

namespace settings_detail {

HRESULT make_folder(ULONG id, IPropertyFolder** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IPropertyFolderAdmin> admin;
  // Asks for the admin interface first because SetID is there, then returns the public one. The
  // admin reference is released on return, and the object lives on through *out.
  HRESULT hr = CreatePropertyFolder(nullptr, IPropertyFolderAdmin::iid, admin.put_void());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = admin->SetID(static_cast<LONG>(id)))) return hr;
  return admin->QueryInterface(IPropertyFolder::iid, reinterpret_cast<void**>(out));
}

void fire_text_changed(std::u16string_view folder_path, BSTR name, std::u16string_view value) {
  Bstr path(folder_path);
  // The variant owns this copy of the text and frees it on return, so a listener that keeps the
  // value copies it.
  orvane::com::Variant v{Bstr(value)};
  PropertyTree::FireAfterPropertyChanged(path, name, *v.get());
}

void fire_object_changed(std::u16string_view folder_path, BSTR name, IPersist* object) {
  Bstr path(folder_path);
  // A plain VARIANT, deliberately not cleared: no reference was added for the object, and
  // VariantClear would release one that belongs to the caller.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = object;  // borrowed for the call: listeners that keep it add their own reference
  PropertyTree::FireAfterPropertyChanged(path, name, v);
}

}  // namespace settings_detail

}  // namespace drav::core
