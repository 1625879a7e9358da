// CCDBEnvironmentImpl: the template of every domain environment, the
// component of a product environment that owns the table managers of one
// domain. Managers are created on first need through LoadManagers (the one
// class hook), kept in a ProductManagerCollection in creation order, found
// by CLSID text or name, and stored, cancelled, refreshed and shut down
// together; Store wraps every manager's store in one edit session and one
// edit operation of the workspace.
//
// The product environment is held without a reference: it owns its
// components.
#pragma once

#include <string>
#include <vector>

#include <Ondrel/cdb.h>
#include <drav/core/guid_utils.h>
#include <orvane/com/boundary.h>
#include <orvane/com/guid.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include <drav/environment_base/ProductEnvironment.h>
#include <drav/environment_base/manager_collection.h>
#include <drav/environment_base/schema.h>

namespace drav::environments {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The error information of the template's own messages names IPLEnvironment
// in every environment.
HRESULT environment_error(HRESULT hr, const char* text, const char* source);

// Creates a new, empty ProductManagerCollection.
HRESULT new_manager_collection(IProductManagerCollection** collection);

// Store of the managers of a collection in one edit session and one edit
// operation of the environment's workspace (see CDBEnvironmentImpl.cpp).
// After a failure that undid the rows, the managers (and the tool-version
// registry) have their work pending again, as before the call.
HRESULT store_managers(IProductEnvironment* environment, IProductManagerCollection* managers);

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBEnvironmentImpl : public orvane::com::ComObject<T, I, Extra...> {
 public:
  // ------------------------------------------------------------ IComponent

  ONDREL_DECLARE_IComponent

  // ------------------------------------------------------------ IEnvironment

  ONDREL_DECLARE_IEnvironment

  // The class hook: creates and registers the domain's managers.
  virtual HRESULT LoadManagers() { return S_OK; }

 protected:
  CCDBEnvironmentImpl(std::u16string_view name) : id_(Bstr(orvane::com::guid_to_u16(Clsid))), name_(name) {}

  HRESULT fail(HRESULT hr, const char* text) const { return environment_error(hr, text, T::kProgId); }

  // Calls `fn` on each manager in collection order; the first failure is
  // returned. No collection: E_POINTER.
  template <typename Fn>
  HRESULT for_each_manager(Fn&& fn) {
    if (!managers_) return E_POINTER;
    LONG count = 0;
    if (HRESULT hr = managers_->get_Count(&count); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ICDBManager> manager;
      if (HRESULT hr = managers_->Item(i, manager.put()); FAILED(hr)) return hr;
      if (HRESULT hr = fn(manager.get()); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Creates a manager once: field set gives S_OK; a failed initialisation
  // clears the field; a failed add keeps it.
  template <typename M>
  HRESULT ensure(ComPtr<M>& field, HRESULT (*create)(M**), const char* what) {
    if (field) return S_OK;
    if (!create) {
      std::string text = std::string("The ") + what + " is not available in this installation";
      return fail(E_NOTIMPL, text.c_str());
    }
    if (HRESULT hr = create(field.put()); FAILED(hr)) return hr;
    if (HRESULT hr = field->Initialize(environment_); FAILED(hr)) {
      field = nullptr;
      return hr;
    }
    if (!managers_) return E_POINTER;
    return managers_->Add(field.get());
  }

  // ICDBUpgrade::Compare of the domain environments: the own record, then
  // every manager (whose failures count for nothing here).
  HRESULT EnvironmentCompare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb, UINT* count,
                             cdbVOCompare* compare) {
    if (!count || !compare) return E_POINTER;
    UINT own_count = 0;
    cdbVOCompare own = cdbVOCEqual;
    if (HRESULT hr = CompareOwnVersion(Clsid, environment_, registry, &own_count, &own); FAILED(hr)) return hr;
    if (own == cdbVOCNewer) {
      *compare = cdbVOCNewer;
      *count = 0;
      return S_OK;
    }
    UINT total = own == cdbVOCOlder ? own_count : 0;
    UINT manager_count = 0;
    cdbVOCompare managers = cdbVOCEqual;
    if (FAILED(CompareManagers(workspace, registry, is_ckb, &manager_count, &managers))) {
      manager_count = 0;
      managers = cdbVOCEqual;
    }
    *count = total + manager_count;
    *compare = (own == cdbVOCOlder || managers == cdbVOCOlder) ? cdbVOCOlder : cdbVOCEqual;
    return S_OK;
  }

  HRESULT CompareManagers(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb, UINT* count,
                          cdbVOCompare* compare) {
    if (!workspace || !count || !compare) return E_POINTER;
    if (HRESULT hr = static_cast<T*>(this)->LoadManagers(); FAILED(hr)) return hr;
    bool older = false;
    UINT local = 0;
    bool newer = false;
    HRESULT hr = for_each_manager([&](ICDBManager* m) -> HRESULT {
      if (newer) return S_OK;
      ComPtr<ICDBUpgrade> upgrade =
          orvane::com::value_or_empty<ComPtr<ICDBUpgrade>>([&] { return orvane::com::query<ICDBUpgrade>(m); });
      if (!upgrade) return S_OK;
      if (HRESULT p = static_cast<T*>(this)->PrepareManager(m); FAILED(p)) return p;
      UINT n = 0;
      cdbVOCompare r = cdbVOCEqual;
      if (HRESULT c = upgrade->Compare(workspace, registry, is_ckb, &n, &r); FAILED(c)) return c;
      if (r == cdbVOCNewer) newer = true;
      if (r == cdbVOCOlder) {
        ++local;
        older = true;
      }
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    if (newer) {
      *compare = cdbVOCNewer;
      return S_OK;
    }
    if (older) *compare = cdbVOCOlder;
    *count = local;
    return S_OK;
  }

  HRESULT UpgradeManagers(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb,
                          ITrackCancel* track_cancel, cdbUpgradeError* error) {
    if (!workspace || !error) return E_POINTER;
    if (HRESULT hr = static_cast<T*>(this)->LoadManagers(); FAILED(hr)) return hr;
    return for_each_manager([&](ICDBManager* m) -> HRESULT {
      ComPtr<ICDBUpgrade> upgrade =
          orvane::com::value_or_empty<ComPtr<ICDBUpgrade>>([&] { return orvane::com::query<ICDBUpgrade>(m); });
      if (!upgrade) return S_OK;
      if (HRESULT p = static_cast<T*>(this)->PrepareManager(m); FAILED(p)) return p;
      return upgrade->Upgrade(workspace, registry, is_ckb, track_cancel, error);
    });
  }

  // Called before a manager's compare and upgrade.
  HRESULT PrepareManager(ICDBManager*) { return S_OK; }

  ComPtr<IProductManagerCollection> managers_;
  Bstr id_, name_;
  IProductEnvironment* environment_ = nullptr;  // not counted: the product environment owns this component

 private:
  HRESULT find(BSTR key, IComponent** component, bool by_id) {
    if (!component) return E_POINTER;
    *component = nullptr;
    // Managers that cannot be made now (no workspace yet, say) hold nothing
    // to find: the lookup searches those there are, and a miss stays a miss
    // that a client probing for an optional component can tell apart.
    (void)static_cast<T*>(this)->LoadManagers();
    return find_manager_component(managers_.get(), key, by_id, component);
  }

  static HRESULT copy_if_set(const Bstr& value, BSTR* out) {
    if (!out || value.empty()) return S_OK;
    return value.copy_to(out);
  }
};

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::get_ID(BSTR* out) {
  return copy_if_set(id_, out);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::get_Name(BSTR* out) {
  return copy_if_set(name_, out);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::Store() {
  if (!environment_) return S_OK;
  return store_managers(environment_, managers_.get());
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::Cancel() {
  if (!environment_) return S_OK;
  return for_each_manager([](ICDBManager* m) { return m->Cancel(); });
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::Initialize(IProductEnvironment* environment) {
  environment_ = environment;
  managers_ = nullptr;
  return new_manager_collection(managers_.put());
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::Shutdown() {
  if (HRESULT hr = for_each_manager([](ICDBManager* m) { return m->Shutdown(); }); FAILED(hr)) return hr;
  managers_ = nullptr;
  return S_OK;
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::Refresh(VARIANT_BOOL recycle) {
  return for_each_manager([recycle](ICDBManager* m) { return m->Refresh(recycle); });
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::FindComponentByCLSID(BSTR id, IComponent** component) {
  if (!id) return fail(E_POINTER, "Input ComponentCLSID string is NULL");
  return find(id, component, true);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::FindComponentByName(BSTR name, IComponent** component) {
  if (!name) return fail(E_POINTER, "Input ComponentName string is NULL");
  return find(name, component, false);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBEnvironmentImpl<T, I, Clsid, Extra...>::get_Managers(IProductManagerCollection** collection) {
  if (!collection) return fail(E_POINTER, "Output ProductManagerCollection is NULL");
  *collection = nullptr;
  if (HRESULT hr = static_cast<T*>(this)->LoadManagers(); FAILED(hr)) return hr;
  return managers_.copy_to(collection);
}

}  // namespace drav::environments
