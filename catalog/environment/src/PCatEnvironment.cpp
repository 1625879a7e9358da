// The catalog environment as a component (see PCatEnvironment.h): its
// construction, Initialize, Shutdown, the manager collection's lookups, the
// suppress-events flag and the catalog's events.
#include "drav/catalog/environment/PCatEnvironment.h"

#include <Ondrel/framework.h>

#include <drav/cdb/support.h>
#include <drav/environment_base/manager_collection.h>

#include "drav/catalog/makers.h"

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Builds the environment object, takes it through Initialize and Shutdown, and answers component
// lookups and events in between. The constructor installs the makers set here, and FinalConstruct
// adds the settings store. Initialize then starts an empty manager collection; lookups call
// LoadManagers first and search that collection afterwards. Shutdown walks the same collection
// before letting go of it. The suppress-events flag is shared by the catalog-wide event and the
// entry events.
ManagerMakers default_makers() {
  ManagerMakers m;
  m.solution = make_solution_manager;
  m.classes = make_class_manager;
  m.series = make_series_manager;
  m.product = make_product_manager;
  m.instance = make_instance_manager;
  m.aoi = make_aoi_manager;
  m.class_version = make_class_version_manager;
  m.entry_type = make_entry_type_manager;
  m.masking_rule = make_masking_rule_manager;
  m.permission = make_permission_manager;
  m.relationship = make_relationship_manager;
  m.class_version_dataset = make_class_version_dataset_relationship_manager;
  m.entry_file = make_entry_file_relationship_manager;
  m.scale_band = make_scale_band_manager;
  return m;
}

CPCatEnvironment::CPCatEnvironment()
    : makers_(default_makers()), id_(drav::cdb::guid_text(CLSID_PCatEnvironment)), name_(u"PCatEnvironment") {
  // Listeners can attach only to connection points that exist. raise looks up the IPCatEntryEvents
  // point by this identifier and would pass on an empty listener list without it.
  add_connection_point(IPCatEvents::iid);
  add_connection_point(IPCatEntryEvents::iid);
}

CPCatEnvironment::~CPCatEnvironment() = default;

HRESULT CPCatEnvironment::FinalConstruct() {
  return CoCreateInstance(CLSID_PropertyManager, nullptr, CLSCTX_ALL, IPropertyManager::iid, settings_.put_void());
}

HRESULT CPCatEnvironment::make(ManagerMakers makers, ComPtr<CPCatEnvironment>& out) {
  out = orvane::com::make_object<CPCatEnvironment>();
  if (!out) return E_OUTOFMEMORY;
  // The constructor has already filled in the default makers, so the given ones replace them all,
  // empty makers included. If FinalConstruct then fails, out is cleared so that the caller never
  // holds an environment without its settings store.
  out->makers_ = std::move(makers);
  if (HRESULT hr = out->FinalConstruct(); FAILED(hr)) {
    out = nullptr;
    return hr;
  }
  return S_OK;
}

bool CPCatEnvironment::LocaleLess::operator()(const Bstr& a, const Bstr& b) const {
  // VarBstrCmp returns a code, not a sign, so the result must be compared with VARCMP_LT. Equal
  // names give false both ways round and so share one map entry; with flags 0, "Roads" and "roads"
  // stay two keys.
  return VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
}

HRESULT CPCatEnvironment::fail(HRESULT hr, std::string_view text, REFIID iid) const {
  return drav::cdb::report(hr, text, kProgID, iid);
}

// ---------------------------------------------------------------- IComponent

HRESULT CPCatEnvironment::get_ID(BSTR* out) {
  if (!out) return E_POINTER;
  *out = id_.empty() ? nullptr : id_.copy();
  return S_OK;
}

HRESULT CPCatEnvironment::get_Name(BSTR* out) {
  if (!out) return E_POINTER;
  *out = name_.empty() ? nullptr : name_.copy();
  return S_OK;
}

// Only drops this object's references: no manager's Shutdown is called here, and the manager
// collection can keep managers alive until it is released too. The work noted in owed_ is
// forgotten with them.
void CPCatEnvironment::release_managers() {
  solutions_ = nullptr;
  classes_ = nullptr;
  series_.clear();
  products_.clear();
  instances_.clear();
  aois_.clear();
  class_versions_ = nullptr;
  relationships_ = nullptr;
  entry_types_ = nullptr;
  masking_rules_ = nullptr;
  dataset_links_ = nullptr;
  file_links_ = nullptr;
  permissions_ = nullptr;
  owed_.clear();
}

HRESULT CPCatEnvironment::Initialize(IProductEnvironment* environment) {
  // Managers from an earlier Initialize go first, so none stays cached while missing from the new
  // collection.
  release_managers();
  environment_ = environment;
  managers_ = nullptr;
  if (HRESULT hr = CoCreateInstance(CLSID_ProductManagerCollection, nullptr, CLSCTX_ALL, IProductManagerCollection::iid,
                                    managers_.put_void());
      FAILED(hr)) {
    managers_ = nullptr;
    return hr;
  }
  // Raised last, so a listener that calls back into the environment already finds the new
  // collection in place.
  if (HRESULT hr = FirePCatChange(); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CPCatEnvironment::for_each_registered(const std::function<HRESULT(IComponent*)>& operation) {
  if (!managers_) return E_POINTER;
  // The count is read once, so managers registered by the operation itself are not visited. With
  // three managers and a failure at index 1, index 2 is never reached.
  LONG count = 0;
  if (HRESULT hr = managers_->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBManager> manager;
    if (HRESULT hr = managers_->Item(i, manager.put()); FAILED(hr)) return hr;
    if (manager)
      if (HRESULT hr = operation(manager.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CPCatEnvironment::for_each_registered(HRESULT (IComponent::*operation)()) {
  return for_each_registered([operation](IComponent* manager) { return (manager->*operation)(); });
}

HRESULT CPCatEnvironment::Shutdown() {
  // Managers are shut down while the collection still holds them. A failure returns before
  // anything is released, so a repeated call starts again at the first manager. After a success
  // the collection is gone, and a second call gets E_POINTER unless Initialize has run again.
  if (HRESULT hr = for_each_registered(&IComponent::Shutdown); FAILED(hr)) return hr;
  managers_ = nullptr;
  release_managers();
  current_class_version_ = nullptr;
  current_entry_ = nullptr;
  return S_OK;
}

// ---------------------------------------------------------------- IEnvironment

HRESULT CPCatEnvironment::FindComponentByCLSID(BSTR id, IComponent** component) {
  // Both pointers are checked here because find writes to component at once, without a check of
  // its own.
  if (!id) return fail(E_POINTER, "Input ComponentCLSID string is NULL", IEnvironment::iid);
  if (!component) return fail(E_POINTER, "Output IComponent is NULL", IEnvironment::iid);
  return find(id, component, true);
}

HRESULT CPCatEnvironment::FindComponentByName(BSTR name, IComponent** component) {
  if (!name) return fail(E_POINTER, "Input ComponentName string is NULL", IEnvironment::iid);
  if (!component) return fail(E_POINTER, "Output IComponent is NULL", IEnvironment::iid);
  return find(name, component, false);
}

// Managers that cannot be made now (no workspace yet, say) hold nothing to
// find: the search covers those there are, and a miss stays a miss with
// S_OK. The product library asks its domain environments in turn for a
// component it does not hold itself, so a catalog that cannot make its
// managers must not fail lookups meant for another component.
HRESULT CPCatEnvironment::find(BSTR key, IComponent** component, bool by_id) {
  *component = nullptr;
  (void)LoadManagers();
  return drav::environments::find_manager_component(managers_.get(), key, by_id, component);
}

HRESULT CPCatEnvironment::get_Managers(IProductManagerCollection** collection) {
  if (!collection) return fail(E_POINTER, "Output ProductManagerCollection is NULL", IEnvironment::iid);
  *collection = nullptr;
  // Unlike find, this passes a LoadManagers failure on, and the caller is left with a null
  // collection instead of a partly filled one.
  if (HRESULT hr = LoadManagers(); FAILED(hr)) return hr;
  return managers_.copy_to(collection);
}

// ---------------------------------------------------------------- IDRAVSuppressEvents

HRESULT CPCatEnvironment::put_SuppressEvents(VARIANT_BOOL suppress) {
  suppress_events_ = suppress;
  return S_OK;
}

// ---------------------------------------------------------------- events

// Listeners' answers are not looked at: a failing listener stops neither
// the others nor the caller.
HRESULT CPCatEnvironment::FirePCatChange() {
  // A suppressed event is dropped, not queued: clearing the flag later does not raise it. The
  // caller gets S_OK either way.
  if (suppress_events_ != VARIANT_FALSE) return S_OK;
  (void)fire<IPCatEvents>([](IPCatEvents* sink) { return sink->OnPCatChange(); });
  return S_OK;
}

HRESULT CPCatEnvironment::raise(EntryEvent event, IPCatEntry* entry) {
  // These references keep the listeners alive until the event has been raised. The plain pointers
  // collected below borrow from them, so they stay valid even if a listener disconnects during the
  // call.
  std::vector<ComPtr<IUnknown>> sinks;
  if (orvane::com::ConnectionPoint* point = connection_point(IPCatEntryEvents::iid)) sinks = point->sinks();
  std::vector<IUnknown*> listeners;
  listeners.reserve(sinks.size());
  for (const ComPtr<IUnknown>& sink : sinks) listeners.push_back(sink.get());
  return raise_entry_event(event, entry, listeners, suppress_events_ != VARIANT_FALSE, kProgID,
                           IPCatEnvironmentAdmin::iid);
}

HRESULT CPCatEnvironment::FireEntryAdded(IPCatEntry* entry) { return raise(EntryEvent::added, entry); }

HRESULT CPCatEnvironment::FireEntryChanged(IPCatEntry* entry) { return raise(EntryEvent::changed, entry); }

HRESULT CPCatEnvironment::FireEntryDeleted(IPCatEntry* entry) { return raise(EntryEvent::deleted, entry); }

}  // namespace drav::catalog
