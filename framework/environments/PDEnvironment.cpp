// PDEnvironment: the domain environment of a production database. It owns
// the registry's two managers (the supported data model versions and the
// maintained catalog instances) and holds the current data model version, a
// model version of the product library, which it keeps in the settings
// store ("CKB CURRENT MODEL VERSION"), announces to the catalog environment
// and to its listeners (unless events are suppressed).
//
// A manager whose class is not part of this installation is left out; its
// getter fails with E_NOTIMPL and a text that names it.
#include <Ondrel/core.h>
#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/production.h>
#include <Ondrel/catalog.h>

#include "environment_classes.h"

#include <drav/cdb/helpers.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/production/creators.h>
#include <orvane/com/connection.h>
#include <orvane/com/factory.h>

#include <drav/environment_base/CDBEnvironmentImpl.h>

namespace drav::environments {
namespace {

// Holds the current data model version in memory, keeps its ID as text in the settings store, and
// creates the two managers when they are first needed. Store writes the ID under the two keys
// below, and LoadCurrentModelVersion turns that text back into a version object through the
// product library. The getter loads the version on demand; the putter replaces it, has the catalog
// environment validate and then tells the listeners. Finding the library needs environment_, so
// loading a stored version or announcing a new one fails with E_POINTER until that is set.
constexpr char16_t kCdbProperties[] = u"CDB PROPERTIES";
constexpr char16_t kCurrentModelVersion[] = u"CKB CURRENT MODEL VERSION";

// Creators of the managers, in place; the issue that builds the registry
// puts them here.
constexpr HRESULT (*kCreateModelVersionManager)(ICDRModelVersionManager**) =
    drav::production::CreateModelVersionManager;
constexpr HRESULT (*kCreateInstanceManager)(ICDRInstanceManager**) = drav::production::CreateInstanceManager;

// Whether a creator is there (a parameter, so that a creator that is always
// there draws no warning).
template <typename F>
constexpr bool present(F create) {
  return create != nullptr;
}

// Raises on failure instead of returning an HRESULT, so it has to be called inside boundary, as
// Store and LoadCurrentModelVersion do.
ComPtr<IPropertyManager> settings_store() {
  ComPtr<IPropertyManager> store;
  orvane::com::raise_failed(CoCreateInstance(CLSID_PropertyManager, nullptr, CLSCTX_INPROC_SERVER,
                                             IPropertyManager::iid, store.put_void()));
  return store;
}

}  // namespace

// Initialize, Shutdown, Cancel and Store each run the base version first and return at once if it
// fails, so the members here change only after the base has succeeded.
class CPDEnvironment final
    : public CCDBEnvironmentImpl<CPDEnvironment, IPDEnvironment, CLSID_PDEnvironment, orvane::com::ConnectionPoints,
                                 IDRAVSuppressEvents, IProductionDatabaseComponent, ICDBUpgrade,
                                 orvane::com::SupportErrorInfo<IPDEnvironment>> {
  using Base = CCDBEnvironmentImpl<CPDEnvironment, IPDEnvironment, CLSID_PDEnvironment, orvane::com::ConnectionPoints,
                                   IDRAVSuppressEvents, IProductionDatabaseComponent, ICDBUpgrade,
                                   orvane::com::SupportErrorInfo<IPDEnvironment>>;
  friend Base;

 public:
  static constexpr const char* kProgId = PROGID_PDEnvironment_UTF8;

  CPDEnvironment() : Base(u"PDEnvironment") { add_connection_point(IPDEnvironmentEvents::iid); }

  // ------------------------------------------------------------ IComponent

  HRESULT Initialize(IProductEnvironment* environment) override {
    if (HRESULT hr = Base::Initialize(environment); FAILED(hr)) return hr;
    // The managers are dropped so that they are made again for the new environment;
    // EnsureCDRModelVersionManager returns early while its pointer is set and would otherwise keep
    // the one tied to the old environment.
    model_versions_ = nullptr;
    instances_ = nullptr;
    return S_OK;
  }

  HRESULT Shutdown() override {
    if (HRESULT hr = Base::Shutdown(); FAILED(hr)) return hr;
    model_versions_ = nullptr;
    instances_ = nullptr;
    current_ = nullptr;
    return S_OK;
  }

  HRESULT Cancel() override {
    if (HRESULT hr = Base::Cancel(); FAILED(hr)) return hr;
    // Cleared before the reload: after a null version was put and then cancelled, a Store that
    // still saw the flag would delete the stored setting.
    current_put_ = false;
    return LoadCurrentModelVersion();
  }

  HRESULT Store() override {
    if (HRESULT hr = Base::Store(); FAILED(hr)) return hr;
    return orvane::com::boundary({IPDEnvironment::iid, kProgId}, [&] {
      ComPtr<IPropertyManager> store = settings_store();
      // Three cases: a held version writes its ID, a null one that was put deletes the setting,
      // and a null one that was never put leaves the setting alone. This runs after the base
      // Store, so a failure there leaves the setting as it was.
      if (current_) {
        ComPtr<IUID> id;
        orvane::com::raise_failed(current_->get_ID(id.put()));
        orvane::com::Variant value;
        orvane::com::raise_failed(id->get_Value(value.put()));
        // An ID without a value writes nothing, and the earlier setting stays.
        if (value.vt() != VT_EMPTY && value.vt() != VT_NULL) {
          orvane::com::Variant text;
          // The ID arrives as a variant; converting it to VT_BSTR is what makes reading bstrVal
          // below valid.
          orvane::com::raise_failed(VariantChangeType(text.put(), value.get(), 0, VT_BSTR));
          orvane::com::raise_failed(
              store->SetStringProperty(Bstr(kCdbProperties), Bstr(kCurrentModelVersion), text.get()->bstrVal));
        }
      } else if (current_put_) {
        // Only a version taken away forgets the stored one: an environment
        // that never read its current version has nothing to say about it.
        VARIANT_BOOL exists = VARIANT_FALSE;
        orvane::com::raise_failed(store->DoesPropertyExist(Bstr(kCdbProperties), Bstr(kCurrentModelVersion), &exists));
        if (exists) orvane::com::raise_failed(store->DeleteProperty(Bstr(kCdbProperties), Bstr(kCurrentModelVersion)));
      }
      return S_OK;
    });
  }

  // ------------------------------------------------------------ IPDEnvironment

  ONDREL_DECLARE_IPDEnvironment

  HRESULT LoadManagers() override {
    // A manager without a creator is skipped here, so loading still succeeds, whereas asking for
    // it through its getter fails with E_NOTIMPL.
    if (present(kCreateModelVersionManager))
      if (HRESULT hr = EnsureCDRModelVersionManager(); FAILED(hr)) return hr;
    if (present(kCreateInstanceManager))
      if (HRESULT hr = EnsureCDRInstanceManager(); FAILED(hr)) return hr;
    return S_OK;
  }

  // ------------------------------------------------------------ IDRAVSuppressEvents

  ONDREL_DECLARE_IDRAVSuppressEvents

  // ------------------------------------------------------------ ICDBUpgrade

  ONDREL_DECLARE_ICDBUpgrade

 private:
  HRESULT EnsureCDRModelVersionManager() {
    if (model_versions_) return S_OK;
    if (!present(kCreateModelVersionManager))
      return fail(E_NOTIMPL, "The CDRModelVersionManager is not available in this installation");
    if (HRESULT hr = kCreateModelVersionManager(model_versions_.put()); FAILED(hr)) return hr;
    // Anything but S_OK keeps the manager out of the collection.
    if (HRESULT hr = model_versions_->Initialize(environment_); hr != S_OK) return hr;
    if (!managers_) return E_POINTER;
    return managers_->Add(model_versions_.get());
  }

  HRESULT EnsureCDRInstanceManager() {
    return ensure(instances_, kCreateInstanceManager, "CDRInstanceManager");
  }

  // Walks from the environment to its extension and on to the library. A null at any step is
  // raised as E_POINTER, so callers may use the result without a check but must call this inside
  // boundary.
  ComPtr<IProductLibrary> product_library() {
    if (!environment_) orvane::com::raise_failed(E_POINTER);
    ComPtr<IFrameworkExtension> extension;
    orvane::com::raise_failed(environment_->get_Extension(extension.put()));
    if (!extension) orvane::com::raise_failed(E_POINTER);
    ComPtr<IProductLibrary> library;
    orvane::com::raise_failed(extension->get_ProductLibrary(library.put()));
    if (!library) orvane::com::raise_failed(E_POINTER);
    return library;
  }

  HRESULT LoadCurrentModelVersion() {
    return orvane::com::boundary({IPDEnvironment::iid, kProgId}, [&] {
      ComPtr<IPropertyManager> store = settings_store();
      VARIANT_BOOL exists = VARIANT_FALSE;
      orvane::com::raise_failed(store->DoesPropertyExist(Bstr(kCdbProperties), Bstr(kCurrentModelVersion), &exists));
      // A missing setting is not an error, nor is an empty text further down: both return S_OK and
      // leave current_ as it is.
      if (exists != VARIANT_TRUE) return S_OK;
      Bstr text;
      orvane::com::raise_failed(store->GetStringProperty(Bstr(kCdbProperties), Bstr(kCurrentModelVersion), text.put()));
      if (text.empty()) return S_OK;
      ComPtr<IUID> uid;
      orvane::com::raise_failed(
          CoCreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER, IUID::iid, uid.put_void()));
      orvane::com::raise_failed(uid->put_Value(orvane::com::Variant(text)));
      ComPtr<IEnvironment> library_environment;
      {
        ComPtr<IComponent> component;
        // The stored ID is resolved in two lookups by name: the library gives PLEnvironment, and
        // that gives CKBModelVersionManager, which knows the versions. If the second one is not
        // reached, versions stays null and the load ends with E_POINTER.
        orvane::com::raise_failed(product_library()->FindComponentByName(Bstr(u"PLEnvironment"), component.put()));
        library_environment = orvane::com::query<IEnvironment>(component.get());
      }
      ComPtr<ICKBModelVersionManager> versions;
      if (library_environment) {
        ComPtr<IComponent> component;
        orvane::com::raise_failed(
            library_environment->FindComponentByName(Bstr(u"CKBModelVersionManager"), component.put()));
        versions = orvane::com::query<ICKBModelVersionManager>(component.get());
      }
      if (!versions) return E_POINTER;
      // The old version is let go only once the version manager is at hand, so a failure in the
      // steps above keeps the version held so far.
      current_ = nullptr;
      return versions->GetModelVersion(uid.get(), current_.put());
    });
  }

  void FireCurrentDataModelVersionChange() {
    // Only the notice is held back; the new version has been set and the catalog validated by the
    // time this is called.
    if (suppress_events_) return;
    (void)fire<IPDEnvironmentEvents>(
        [](IPDEnvironmentEvents* sink) { return sink->OnCurrentDataModelVersionChange(); });
  }

  ComPtr<ICDRModelVersionManager> model_versions_;
  ComPtr<ICDRInstanceManager> instances_;
  // Null can mean not read yet, nothing stored, or taken away by a put; current_put_ lets Store
  // tell the last case from the others.
  ComPtr<ICKBModelVersion> current_;
  bool current_put_ = false;  // a version was put since the settings were read
  VARIANT_BOOL suppress_events_ = VARIANT_FALSE;
};

HRESULT CPDEnvironment::get_CurrentModelVersion(ICKBModelVersion** version) {
  if (!version) return fail(E_POINTER, "Output ICKBModelVersion is NULL");
  *version = nullptr;
  // The settings are read only while no version is held. Once a load succeeds, later calls answer
  // from current_ without going to the store.
  if (!current_) {
    if (HRESULT hr = LoadCurrentModelVersion(); FAILED(hr)) return hr;
  }
  return current_.copy_to(version);
}

HRESULT CPDEnvironment::putref_CurrentModelVersion(ICKBModelVersion* version) {
  // The version and the flag are set before anything that can fail, so both stay in place even
  // when this returns an error, and the next Store acts on them.
  if (version != current_.get()) current_ = version;
  current_put_ = true;
  if (!environment_) return E_POINTER;
  return orvane::com::boundary({IPDEnvironment::iid, kProgId}, [&] {
    ComPtr<IProductLibrary> library = product_library();
    ComPtr<IComponent> catalog;
    orvane::com::raise_failed(library->FindComponentByName(Bstr(u"PCatEnvironment"), catalog.put()));
    // A catalog component without IPCatEnvironment skips the validation and the listeners are
    // still told. If Validate fails, its failure is returned and no event is sent.
    if (ComPtr<IPCatEnvironment> pcat = orvane::com::query<IPCatEnvironment>(catalog.get()))
      orvane::com::raise_failed(pcat->Validate());
    FireCurrentDataModelVersionChange();
    return S_OK;
  });
}

HRESULT CPDEnvironment::get_CDRInstanceManager(ICDRInstanceManager** out) {
  if (!out) return fail(E_POINTER, "Output Pointer is NULL");
  *out = nullptr;
  // A manager that does not initialise is not kept: its failure is the answer.
  if (HRESULT hr = EnsureCDRInstanceManager(); FAILED(hr)) return hr;
  return instances_.copy_to(out);
}

HRESULT CPDEnvironment::get_CDRModelVersionManager(ICDRModelVersionManager** out) {
  if (!out) return fail(E_POINTER, "Output Pointer is NULL");
  *out = nullptr;
  HRESULT hr = EnsureCDRModelVersionManager();
  // E_POINTER is let through because EnsureCDRModelVersionManager returns it when there is no
  // collection to add to, and by then the manager has been made and initialised. It can still be
  // handed out.
  if (FAILED(hr) && hr != E_POINTER) return hr;
  return model_versions_.copy_to(out);
}

HRESULT CPDEnvironment::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb,
                                UINT* count, cdbVOCompare* compare) {
  if (!count || !compare || !registry) return E_POINTER;
  return EnvironmentCompare(workspace, registry, is_ckb, count, compare);
}

HRESULT CPDEnvironment::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                ITrackCancel* track_cancel, cdbUpgradeError* error) {
  if (!error) return E_POINTER;
  *error = cdbUEUnknown;
  if (!registry) return E_POINTER;
  // Runs before the comparison, so CompareOwnVersion sees the registry as the migration left it.
  // Until the end, error holds cdbUEUnknown unless UpgradeManagers sets another value, so an early
  // return is not mistaken for success.
  if (HRESULT hr = drav::cdb::MigrateEnvironmentToolVersion(registry, id_.get()); FAILED(hr)) return hr;
  UINT count = 0;
  cdbVOCompare answer = cdbVOCEqual;
  if (HRESULT hr = CompareOwnVersion(CLSID_PDEnvironment, environment_, registry, &count, &answer); FAILED(hr))
    return hr;
  // Only an older answer writes the record. With no record at all, CompareOwnVersion answers older
  // and the first one is made here; an equal or newer record is left alone. The count is not used.
  if (answer == cdbVOCOlder) {
    if (HRESULT hr = RecordEnvironmentVersion(CLSID_PDEnvironment, environment_, registry); FAILED(hr)) return hr;
  }
  if (HRESULT hr = UpgradeManagers(workspace, registry, VARIANT_FALSE, track_cancel, error); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

// The value is kept as given and tested for non-zero when an event is due, so it affects later
// changes only; events held back meanwhile are not sent afterwards.
HRESULT CPDEnvironment::put_SuppressEvents(VARIANT_BOOL value) {
  suppress_events_ = value;
  return S_OK;
}

HRESULT CreatePDEnvironment(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPDEnvironment>(outer, riid, ppv);
}

}  // namespace drav::environments
