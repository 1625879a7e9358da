// The component categories manager (CLSID_StdComponentCategoriesMgr), served
// by the runtime itself: ICatRegister and ICatInformation over the registry.
//
//   HKCR\Component Categories\{catid}         "409" = description (one value
//                                             per locale, named by the LCID
//                                             in hexadecimal)
//   HKCR\CLSID\{clsid}\Implemented Categories\{catid}
//   HKCR\CLSID\{clsid}\Required Categories\{catid}
//
// Nothing is cached: every call reads the registry, so categories registered
// by another process are seen at once.
#include <cstring>
#include <optional>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/boundary.h"
#include "orvane/com/enumerator.h"
#include "orvane/com/guid.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"
#include "orvane/os/registry.h"

namespace reg = orvane::os::registry;

namespace orvane::com {
namespace {

constexpr char kCategories[] = "Component Categories";
constexpr char kImplemented[] = "Implemented Categories";
constexpr char kRequired[] = "Required Categories";
constexpr ULONG kAll = static_cast<ULONG>(-1);
constexpr LCID kDefaultLcid = 0x409;

bool not_found(HRESULT hr) { return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }
HRESULT hive_failure(HRESULT hr) { return report_error(hr, reg::last_error()); }

// A hive read whose "missing" is an empty answer.
HRESULT subkey_guids(const std::string& key, std::vector<GUID>& out) {
  out.clear();
  std::vector<std::string> names;
  HRESULT hr = reg::list_subkeys(HKEY_CLASSES_ROOT, key, names);
  if (not_found(hr)) return S_OK;
  if (FAILED(hr)) return hive_failure(hr);
  for (auto& n : names)
    if (auto g = parse_guid(std::string_view(n))) out.push_back(*g);
  return S_OK;
}

LCID effective_lcid(LCID lcid) {
  return (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0) ? kDefaultLcid : lcid;
}

std::string lcid_name(LCID lcid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(lcid));
  return buf;
}

// The description for a locale: that locale, else one of its language, else
// English (409), else any. nullopt when the category has no description.
std::optional<std::pair<LCID, std::string>> pick_description(const std::vector<os::RegistryValue>& values, LCID lcid) {
  std::optional<std::pair<LCID, std::string>> same_language, english, any;
  for (auto& v : values) {
    if (v.type != REG_SZ || v.name.empty()) continue;
    char* end = nullptr;
    unsigned long id = std::strtoul(v.name.c_str(), &end, 16);
    if (!end || *end) continue;
    auto entry = std::make_pair(static_cast<LCID>(id), v.text);
    if (id == lcid) return entry;
    if (!same_language && (id & 0x3FF) == (lcid & 0x3FF)) same_language = entry;
    if (!english && id == kDefaultLcid) english = entry;
    if (!any) any = entry;
  }
  if (same_language) return same_language;
  if (english) return english;
  return any;
}

HRESULT hand_out_guids(std::vector<GUID> items, IEnumGUID** out) {
  ComPtr<IEnumGUID> e = make_guid_enum(std::move(items));
  if (!e) return E_OUTOFMEMORY;
  *out = e.detach();
  return S_OK;
}

// ---------------------------------------------------------------- the manager

class CategoriesManager final : public ComObject<CategoriesManager, ICatRegister, ICatInformation> {
 public:
  // ICatRegister

  HRESULT RegisterCategories(ULONG count, CATEGORYINFO* infos) override {
    if (count && !infos) return E_POINTER;
    return boundary(kOrigin, [&] {
      os::RegistryBatch batch;
      for (ULONG i = 0; i < count; ++i) {
        const CATEGORYINFO& c = infos[i];
        std::size_t len = 0;
        while (len < 128 && c.szDescription[len]) ++len;
        std::string key = std::string(kCategories) + "\\" + guid_to_string(c.catid);
        HRESULT hr = reg::set_string(HKEY_CLASSES_ROOT, key, lcid_name(effective_lcid(c.lcid)),
                                     to_utf8(std::u16string_view(c.szDescription, len)));
        if (FAILED(hr)) return hive_failure(hr);
      }
      return commit(batch);
    });
  }

  HRESULT UnRegisterCategories(ULONG count, CATID* catids) override {
    if (count && !catids) return E_POINTER;
    return boundary(kOrigin, [&] {
      os::RegistryBatch batch;
      for (ULONG i = 0; i < count; ++i) {
        HRESULT hr = reg::delete_tree(HKEY_CLASSES_ROOT, std::string(kCategories) + "\\" + guid_to_string(catids[i]));
        if (FAILED(hr) && !not_found(hr)) return hive_failure(hr);
      }
      return commit(batch);
    });
  }

  HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
    return mark(clsid, kImplemented, count, catids, true);
  }
  HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
    return mark(clsid, kImplemented, count, catids, false);
  }
  HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
    return mark(clsid, kRequired, count, catids, true);
  }
  HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
    return mark(clsid, kRequired, count, catids, false);
  }

  // ICatInformation

  HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return boundary(kOrigin, [&] {
      std::vector<GUID> ids;
      if (HRESULT hr = subkey_guids(kCategories, ids); FAILED(hr)) return hr;
      std::vector<CATEGORYINFO> infos;
      for (const GUID& id : ids) {
        CATEGORYINFO info{};
        info.catid = id;
        info.lcid = effective_lcid(lcid);
        std::vector<os::RegistryValue> values;
        HRESULT hr = reg::list_values(HKEY_CLASSES_ROOT, std::string(kCategories) + "\\" + guid_to_string(id), values);
        if (FAILED(hr) && !not_found(hr)) return hive_failure(hr);
        if (auto d = pick_description(values, info.lcid)) {
          info.lcid = d->first;
          std::u16string text = to_u16(d->second);
          std::size_t n = text.size() < 127 ? text.size() : 127;
          std::memcpy(info.szDescription, text.data(), n * sizeof(OLECHAR));
        }
        infos.push_back(info);
      }
      auto e = make_enumerator<IEnumCATEGORYINFO, CATEGORYINFO>(std::move(infos));
      if (!e) return E_OUTOFMEMORY;
      *out = e.detach();
      return S_OK;
    });
  }

  HRESULT GetCategoryDesc(REFCATID catid, LCID lcid, LPOLESTR* desc) override {
    if (!desc) return E_POINTER;
    *desc = nullptr;
    return boundary(kOrigin, [&] {
      std::string key = std::string(kCategories) + "\\" + guid_to_string(catid);
      std::vector<os::RegistryValue> values;
      HRESULT hr = reg::list_values(HKEY_CLASSES_ROOT, key, values);
      if (not_found(hr))
        return report_error(CAT_E_CATIDNOEXIST, "Component category " + guid_to_string(catid) + " is not registered");
      if (FAILED(hr)) return hive_failure(hr);
      auto d = pick_description(values, effective_lcid(lcid));
      if (!d)
        return report_error(CAT_E_NODESCRIPTION, "Component category " + guid_to_string(catid) + " has no description");
      std::u16string text = to_u16(d->second);
      auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
      if (!p) return E_OUTOFMEMORY;
      std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
      *desc = p;
      return S_OK;
    });
  }

  HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID* rgcatidImpl, ULONG cRequired,
                                  const CATID* rgcatidReq, IEnumGUID** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT hr = check_lists(cImplemented, rgcatidImpl, cRequired, rgcatidReq); FAILED(hr)) return hr;
    return boundary(kOrigin, [&] {
      std::vector<GUID> classes, found;
      if (HRESULT hr = subkey_guids("CLSID", classes); FAILED(hr)) return hr;
      for (const GUID& clsid : classes) {
        bool match = false;
        if (HRESULT hr = matches(clsid, cImplemented, rgcatidImpl, cRequired, rgcatidReq, match); FAILED(hr)) return hr;
        if (match) found.push_back(clsid);
      }
      return hand_out_guids(std::move(found), out);
    });
  }

  HRESULT IsClassOfCategories(REFCLSID clsid, ULONG cImplemented, const CATID* rgcatidImpl, ULONG cRequired,
                              const CATID* rgcatidReq) override {
    if (HRESULT hr = check_lists(cImplemented, rgcatidImpl, cRequired, rgcatidReq); FAILED(hr)) return hr;
    return boundary(kOrigin, [&] {
      bool match = false;
      if (HRESULT hr = matches(clsid, cImplemented, rgcatidImpl, cRequired, rgcatidReq, match); FAILED(hr)) return hr;
      return match ? S_OK : S_FALSE;
    });
  }

  HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) override {
    return of_class(clsid, kImplemented, out);
  }
  HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) override { return of_class(clsid, kRequired, out); }

 private:
  static constexpr ErrorOrigin kOrigin{.unexpected = "Unexpected failure in the component categories manager"};

  static HRESULT commit(os::RegistryBatch& batch) {
    HRESULT hr = batch.commit();
    return FAILED(hr) ? hive_failure(hr) : S_OK;
  }

  static HRESULT check_lists(ULONG cImpl, const CATID* impl, ULONG cReq, const CATID* req) {
    if (cImpl != kAll && cImpl && !impl) return E_POINTER;
    if (cReq != kAll && cReq && !req) return E_POINTER;
    return S_OK;
  }

  static bool contains(const CATID* list, ULONG n, const GUID& g) {
    for (ULONG i = 0; i < n; ++i)
      if (list[i] == g) return true;
    return false;
  }

  // A class qualifies when it implements at least one of the implemented
  // categories asked for (any class when the count is all ones or zero) and
  // every category it requires is among those given (a count of all ones
  // ignores required categories; zero admits only classes requiring none).
  static HRESULT matches(const GUID& clsid, ULONG cImpl, const CATID* impl, ULONG cReq, const CATID* req, bool& match) {
    match = false;
    std::string key = "CLSID\\" + guid_to_string(clsid);
    if (cImpl != kAll && cImpl != 0) {
      std::vector<GUID> has;
      if (HRESULT hr = subkey_guids(key + "\\" + kImplemented, has); FAILED(hr)) return hr;
      bool any = false;
      for (const GUID& g : has) any = any || contains(impl, cImpl, g);
      if (!any) return S_OK;
    }
    if (cReq != kAll) {
      std::vector<GUID> needs;
      if (HRESULT hr = subkey_guids(key + "\\" + kRequired, needs); FAILED(hr)) return hr;
      for (const GUID& g : needs)
        if (!contains(req, cReq, g)) return S_OK;
    }
    match = true;
    return S_OK;
  }

  static HRESULT mark(REFCLSID clsid, const char* list, ULONG count, CATID* catids, bool add) {
    if (count && !catids) return E_POINTER;
    return boundary(kOrigin, [&] {
      os::RegistryBatch batch;
      std::string key = "CLSID\\" + guid_to_string(clsid) + "\\" + list;
      for (ULONG i = 0; i < count; ++i) {
        std::string sub = key + "\\" + guid_to_string(catids[i]);
        HRESULT hr = add ? reg::create_key(HKEY_CLASSES_ROOT, sub) : reg::delete_tree(HKEY_CLASSES_ROOT, sub);
        if (FAILED(hr) && !(not_found(hr) && !add)) return hive_failure(hr);
      }
      if (!add) {
        // The list key goes when its last category does.
        std::vector<std::string> left;
        if (SUCCEEDED(reg::list_subkeys(HKEY_CLASSES_ROOT, key, left)) && left.empty())
          reg::delete_key(HKEY_CLASSES_ROOT, key);
      }
      return commit(batch);
    });
  }

  static HRESULT of_class(REFCLSID clsid, const char* list, IEnumGUID** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return boundary(kOrigin, [&] {
      std::vector<GUID> ids;
      if (HRESULT hr = subkey_guids("CLSID\\" + guid_to_string(clsid) + "\\" + list, ids); FAILED(hr)) return hr;
      return hand_out_guids(std::move(ids), out);
    });
  }
};

HRESULT create_manager(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_object<CategoriesManager>(riid, ppv);
}

// The manager is part of the runtime: it needs no registry entry.
const bool g_registered = [] {
  register_builtin_class(CLSID_StdComponentCategoriesMgr, u"", &create_manager);
  return true;
}();

}  // namespace
}  // namespace orvane::com
