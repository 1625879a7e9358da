// The catalog environment's managers (see PCatEnvironment.h): the ensure
// operation of each, the order LoadManagers makes the once-per-environment
// managers in, the manager properties of IPCatEnvironment and the lookups
// of IPCatEnvironmentAdmin.
//
// An ensure operation: held already -> S_OK; the prerequisite's ensure
// (its result not looked at); make; hold; initialise (a failure clears the
// member or the map entry); register in the manager collection. A map
// entry is made before its manager is initialised, so a lookup of the same
// class from inside that initialisation sees the entry and makes nothing.
#include "drav/catalog/environment/PCatEnvironment.h"

#include <drav/cdb/admin.h>
#include <drav/cdb/support.h>
#include <orvane/com/boundary.h>

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

constexpr char kNoOutput[] = "Output Pointer is NULL";

// Lookup and insertion both build the key here; a key built any other way could miss an entry that
// is already held.
Bstr key_of(BSTR class_name) { return Bstr(orvane::com::bstr_view(class_name)); }

// The manager a map holds for a class (none: null).
template <typename Map>
auto held(const Map& level, BSTR class_name) -> decltype(level.begin()->second.get()) {
  // The result is a plain pointer with no reference of its own, valid while the map entry or
  // another holder keeps the manager alive. A caller that needs it for longer must take its own
  // reference, as GetManager does by assigning it to a ComPtr.
  auto it = level.find(key_of(class_name));
  return it == level.end() ? nullptr : it->second.get();
}

}  // namespace

// A manager made while a Store runs joins its unit at once.
HRESULT CPCatEnvironment::register_manager(ICDBManager* manager) {
  // Without a collection the registration fails, and the ensure operation that called it then
  // drops the manager it has just initialised.
  if (!managers_) return E_POINTER;
  if (HRESULT hr = managers_->Add(manager); FAILED(hr)) return hr;
  // The count goes up only after a successful Add. It is never lowered here, not even when joining
  // the unit fails on the next line.
  ++managers_made_;
  return unit_ ? unit_->watch(manager) : S_OK;
}

// Shared path for the managers that exist once per environment. On success the field is set and
// later calls return at the first test. On failure the field is empty again, so the next call
// starts from the beginning and can succeed.
template <typename M, typename Init>
HRESULT CPCatEnvironment::ensure_once(ComPtr<M>& field, const ManagerMakers::Maker<M>& make, std::string_view what,
                                      Init&& init) {
  // This test comes before the one on the maker, so a manager already held is reported as present
  // even when no maker is set.
  if (field) return S_OK;
  if (!make)
    return fail(E_NOTIMPL, std::string("The ") + std::string(what) + " is not available", IPCatEnvironment::iid);
  ComPtr<M> made;
  if (HRESULT hr = make(made.put()); FAILED(hr)) return hr;
  // A maker may report success and still hand out nothing; without this test init would be called
  // with a null pointer.
  if (!made) return E_POINTER;
  // The field is set before init runs, so a call to the same ensure operation from inside the
  // initialisation finds it held and does not recurse.
  field = made;
  // Only failure codes undo the field. S_FALSE from an initialisation counts as success, and the
  // manager goes on to be registered.
  if (HRESULT hr = init(made.get()); FAILED(hr)) {
    // Initialisation runs code that can come back into this object, so the field is cleared only
    // if it still holds the manager made here. One put there in the meantime is left alone.
    if (field.get() == made.get()) field = nullptr;
    return hr;
  }
  if (HRESULT hr = register_manager(made.get()); FAILED(hr)) {
    if (field.get() == made.get()) field = nullptr;
    return hr;
  }
  return S_OK;
}

// Makes the manager of a level for a class under `parent`; without a known
// parent (the level above has no manager for the class) S_FALSE.
template <typename M>
HRESULT CPCatEnvironment::ensure_for_class(ClassMap<M>& level, BSTR class_name, IPCatManager* parent, bool parent_known,
                                           const ManagerMakers::Maker<M>& make, std::string_view what) {
  // The key is built once and used for the test, the insertion and the removal, so all three speak
  // of the same entry.
  const Bstr key = key_of(class_name);
  if (level.count(key)) return S_OK;
  // The maker is tested before the parent. A level with no maker therefore reports E_NOTIMPL even
  // when the parent is missing too, and S_FALSE is left to mean only that the level above has no
  // manager.
  if (!make) return fail(E_NOTIMPL, what, IPCatEnvironmentAdmin::iid);
  if (!parent_known) return S_FALSE;
  ComPtr<M> made;
  if (HRESULT hr = make(made.put()); FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  level.insert_or_assign(key, made);
  // Searches the map again instead of keeping an iterator from the insertion, because the
  // initialisation may have changed the map. The entry goes only if it still holds the manager
  // made here.
  auto forget = [&] {
    if (auto it = level.find(key); it != level.end() && it->second.get() == made.get()) level.erase(it);
  };
  // A manager that does not offer IPCatManagerForClassInit leaves init empty. That is treated like
  // a failed initialisation: the entry is erased and E_NOINTERFACE returned.
  ComPtr<IPCatManagerForClassInit> init = orvane::com::value_or_empty<ComPtr<IPCatManagerForClassInit>>(
      [&] { return orvane::com::query<IPCatManagerForClassInit>(made.get()); });
  HRESULT hr =
      init ? init->InitializeManagerForClass(class_name, parent, environment_)
           : fail(E_NOINTERFACE, "The manager cannot be initialised for a catalog class", IPCatEnvironmentAdmin::iid);
  if (FAILED(hr)) {
    forget();
    return hr;
  }
  // Registration comes last, so a manager that failed to initialise never reaches the collection.
  // A failure here erases the map entry as well.
  if (HRESULT r = register_manager(made.get()); FAILED(r)) {
    forget();
    return r;
  }
  return S_OK;
}

// ---------------------------------------------------------------- ensure operations

HRESULT CPCatEnvironment::EnsureSolutionManager() {
  // This manager has no prerequisite; the chain of class manager, series, product, instance and
  // area of interest ends here.
  return ensure_once(solutions_, makers_.solution, "solution manager",
                     [&](IPCatSolutionManager* m) { return m->Initialize(environment_); });
}

HRESULT CPCatEnvironment::EnsureClassManager() {
  // The early return spares a held manager the attempt at its prerequisite. ensure_once tests the
  // field again, which matters if making the solution manager has led to the class manager being
  // made on the way.
  if (classes_) return S_OK;
  (void)EnsureSolutionManager();
  return ensure_once(classes_, makers_.classes, "class manager", [&](IPCatClassManager* m) -> HRESULT {
    ComPtr<IPCatClassManagerInit> init = orvane::com::value_or_empty<ComPtr<IPCatClassManagerInit>>(
        [&] { return orvane::com::query<IPCatClassManagerInit>(m); });
    if (!init) return fail(E_NOINTERFACE, "The class manager cannot be initialised", IPCatEnvironment::iid);
    // S_FALSE (no solution manager to stand under) keeps the manager.
    return init->InitializeUnderSolutionManager(solutions_.get(), environment_);
  });
}

// If the class manager could not be made, this one is still made and initialised. Its Initialize
// gets only the environment, so the prerequisite is a matter of order and not an argument.
HRESULT CPCatEnvironment::EnsureClassVersionManager() {
  if (class_versions_) return S_OK;
  (void)EnsureClassManager();
  return ensure_once(class_versions_, makers_.class_version, "class version manager",
                     [&](IPCatClassVersionManager* m) { return m->Initialize(environment_); });
}

HRESULT CPCatEnvironment::EnsureEntryTypeManager() {
  if (entry_types_) return S_OK;
  (void)EnsureClassManager();
  return ensure_once(entry_types_, makers_.entry_type, "entry type manager",
                     [&](IPCatEntryTypeManager* m) { return m->Initialize(environment_); });
}

// This and the next three operations have no prerequisite, so they can be called in any order
// relative to the others.
HRESULT CPCatEnvironment::EnsureMaskingRuleManager() {
  return ensure_once(masking_rules_, makers_.masking_rule, "masking rule manager",
                     [&](IMTMaskingRuleManager* m) { return m->Initialize(environment_); });
}

HRESULT CPCatEnvironment::EnsurePermissionManager() {
  return ensure_once(permissions_, makers_.permission, "permission manager",
                     [&](IPCatPermissionManager* m) { return m->Initialize(environment_); });
}

HRESULT CPCatEnvironment::EnsureClassVersionDatasetRelationshipManager() {
  return ensure_once(dataset_links_, makers_.class_version_dataset, "class-version-dataset relationship manager",
                     [&](IPCatClassVersionDatasetRelationshipManager* m) { return m->Initialize(environment_); });
}

HRESULT CPCatEnvironment::EnsureEntryFileRelationshipManager() {
  return ensure_once(file_links_, makers_.entry_file, "entry-file relationship manager",
                     [&](IPCatEntryFileRelationshipManager* m) { return m->Initialize(environment_); });
}

// The relationship manager stands on the library's model version manager
// ("CKBModelVersionManager" of "PLEnvironment") and the class versions.
HRESULT CPCatEnvironment::EnsurePCatRelationshipManager() {
  // relationships_ stays empty until the ensure_once call at the end. A failure in the lookups
  // before it has nothing to undo, since the manager made so far is held only by a local.
  if (relationships_) return S_OK;
  (void)EnsureClassVersionManager();
  if (!makers_.relationship) return fail(E_NOTIMPL, "The relationship manager is not available", IPCatEnvironment::iid);
  ComPtr<IPCatRelationshipManager> made;
  if (HRESULT hr = makers_.relationship(made.put()); FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  if (!environment_) return E_POINTER;
  ComPtr<IComponent> library;
  // The lookup takes two steps: the first finds the library's component by name in the host
  // environment, the second asks that component, as an environment itself, for the model version
  // manager.
  if (HRESULT hr = environment_->FindComponentByName(Bstr(u"PLEnvironment"), library.put()); FAILED(hr)) return hr;
  ComPtr<IEnvironment> library_environment = orvane::com::value_or_empty<ComPtr<IEnvironment>>(
      [&] { return orvane::com::query<IEnvironment>(library.get()); });
  if (!library_environment) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = library_environment->FindComponentByName(Bstr(u"CKBModelVersionManager"), component.put());
      FAILED(hr))
    return hr;
  // An empty result is not refused here; InitializeRelationships then receives a null model
  // version manager.
  ComPtr<ICKBModelVersionManager> model_versions = orvane::com::value_or_empty<ComPtr<ICKBModelVersionManager>>(
      [&] { return orvane::com::query<ICKBModelVersionManager>(component.get()); });
  // The manager exists already, so the maker passed in just hands out the same object. This gives
  // it the same holding, rollback and registration as the others. The lambdas capture locals by
  // reference, which works because ensure_once runs them before it returns.
  return ensure_once(
      relationships_,
      ManagerMakers::Maker<IPCatRelationshipManager>([&](IPCatRelationshipManager** out) { return made.copy_to(out); }),
      "relationship manager", [&](IPCatRelationshipManager* m) -> HRESULT {
        ComPtr<IPCatRelationshipManagerInit> init = orvane::com::value_or_empty<ComPtr<IPCatRelationshipManagerInit>>(
            [&] { return orvane::com::query<IPCatRelationshipManagerInit>(m); });
        if (!init) return fail(E_NOINTERFACE, "The relationship manager cannot be initialised", IPCatEnvironment::iid);
        // class_versions_ may be null, since the result of its ensure operation was dropped above.
        return init->InitializeRelationships(model_versions.get(), class_versions_.get(), environment_);
      });
}

HRESULT CPCatEnvironment::EnsureSeriesManager(BSTR class_name) {
  if (series_.count(key_of(class_name))) return S_OK;
  (void)EnsureClassManager();
  // The parent counts as known even when classes_ is null, so a missing class manager does not
  // lead to S_FALSE at this level. The series manager is then initialised with a null parent.
  return ensure_for_class(series_, class_name, classes_.get(), true, makers_.series,
                          "The series manager is not available");
}

// A level below the series for a class: under the level above's manager
// for it, made first when missing.
template <typename M, typename Above>
HRESULT CPCatEnvironment::ensure_below(ClassMap<M>& level, BSTR class_name,
                                       HRESULT (CPCatEnvironment::*ensure_above)(BSTR), const ClassMap<Above>& above,
                                       const ManagerMakers::Maker<M>& make, std::string_view what) {
  // The calls go up the levels before anything is made. With empty maps, a request for the areas
  // of interest of a class asks for its instances, products and series in turn; the managers are
  // then made in the order series, product, instance, area of interest, each under the one before.
  if (level.count(key_of(class_name))) return S_OK;
  (void)(this->*ensure_above)(class_name);
  // This must be read after ensure_above, which may just have inserted the entry. The failure code
  // from above is lost: if the product manager cannot be initialised, parent is null for the
  // instances and the call ends in S_FALSE.
  Above* parent = held(above, class_name);
  return ensure_for_class(level, class_name, parent, parent != nullptr, make, what);
}

HRESULT CPCatEnvironment::EnsureProductManager(BSTR class_name) {
  return ensure_below(products_, class_name, &CPCatEnvironment::EnsureSeriesManager, series_, makers_.product,
                      "The product manager is not available");
}

HRESULT CPCatEnvironment::EnsureInstanceManager(BSTR class_name) {
  return ensure_below(instances_, class_name, &CPCatEnvironment::EnsureProductManager, products_, makers_.instance,
                      "The instance manager is not available");
}

// The deepest level: a first call for a class can make all four of its managers.
HRESULT CPCatEnvironment::EnsureAOIManager(BSTR class_name) {
  return ensure_below(aois_, class_name, &CPCatEnvironment::EnsureInstanceManager, instances_, makers_.aoi,
                      "Areas of interest are not available");
}

// Makes only the once-per-environment managers; those of a class are made when first asked for.
// The first failure ends the loop, and managers made before it stay held, so a repeated call
// passes over them.
HRESULT CPCatEnvironment::LoadManagers() {
  using Ensure = HRESULT (CPCatEnvironment::*)();
  // The solution manager is normally made first, as the prerequisite of the class manager,
  // although it stands last. That last entry makes its failure visible: EnsureClassManager drops
  // the code, while here the making is tried again and the code returned.
  static constexpr Ensure kOrder[] = {
      &CPCatEnvironment::EnsureClassManager,
      &CPCatEnvironment::EnsureClassVersionManager,
      &CPCatEnvironment::EnsureEntryTypeManager,
      &CPCatEnvironment::EnsureMaskingRuleManager,
      &CPCatEnvironment::EnsureClassVersionDatasetRelationshipManager,
      &CPCatEnvironment::EnsureEntryFileRelationshipManager,
      &CPCatEnvironment::EnsurePermissionManager,
      &CPCatEnvironment::EnsurePCatRelationshipManager,
      &CPCatEnvironment::EnsureSolutionManager,
  };
  for (Ensure ensure : kOrder)
    if (HRESULT hr = (this->*ensure)(); FAILED(hr)) return hr;
  return S_OK;
}

// ---------------------------------------------------------------- IPCatEnvironment properties

namespace {

// A property whose ensure operation's failure is not passed on.
template <typename M>
HRESULT hand_out(const ComPtr<M>& manager, M** out) {
  return manager.copy_to(out);
}

}  // namespace

// With passes_failure false, a manager that cannot be made gives S_OK and a null pointer, so a
// caller has to test the pointer and not only the result. With true, the failure code is returned
// and the output is null.
#define DRAV_MANAGER_PROPERTY(Property, Interface, Ensure, member, passes_failure) \
  HRESULT CPCatEnvironment::get_##Property(Interface** out) {                      \
    if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);            \
    *out = nullptr;                                                                \
    const HRESULT hr = Ensure();                                                   \
    if (passes_failure && FAILED(hr)) return hr;                                   \
    (void)member.copy_to(out);                                                     \
    return S_OK;                                                                   \
  }

// The first four properties hide a failure and the last three return it. Without a maker, for
// example, the masking rule property gives S_OK with null, while the permission property gives
// E_NOTIMPL.
DRAV_MANAGER_PROPERTY(PCatClassVersionManager, IPCatClassVersionManager, EnsureClassVersionManager, class_versions_,
                      false)
DRAV_MANAGER_PROPERTY(PCatRelationshipManager, IPCatRelationshipManager, EnsurePCatRelationshipManager, relationships_,
                      false)
DRAV_MANAGER_PROPERTY(PCatEntryTypeManager, IPCatEntryTypeManager, EnsureEntryTypeManager, entry_types_, false)
DRAV_MANAGER_PROPERTY(MTMaskingRuleManager, IMTMaskingRuleManager, EnsureMaskingRuleManager, masking_rules_, false)
DRAV_MANAGER_PROPERTY(PCatPermissionManager, IPCatPermissionManager, EnsurePermissionManager, permissions_, true)
DRAV_MANAGER_PROPERTY(PCatClassVersionDatasetRelationshipManager, IPCatClassVersionDatasetRelationshipManager,
                      EnsureClassVersionDatasetRelationshipManager, dataset_links_, true)
DRAV_MANAGER_PROPERTY(PCatEntryFileRelationshipManager, IPCatEntryFileRelationshipManager,
                      EnsureEntryFileRelationshipManager, file_links_, true)
#undef DRAV_MANAGER_PROPERTY

// ---------------------------------------------------------------- IPCatEnvironmentAdmin lookups

HRESULT CPCatEnvironment::GetSolutionManager(IPCatSolutionManager** out) {
  // Only a null output pointer makes this lookup fail. When the manager cannot be made the result
  // is S_OK with a null output.
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironmentAdmin::iid);
  *out = nullptr;
  (void)EnsureSolutionManager();
  (void)hand_out(solutions_, out);
  return S_OK;
}

HRESULT CPCatEnvironment::GetClassManager(IPCatClassManager** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironmentAdmin::iid);
  *out = nullptr;
  (void)EnsureClassManager();
  (void)hand_out(classes_, out);
  return S_OK;
}

// There are three outcomes: a failure code from the checks or from the ensure operation, S_FALSE
// with a null output when the level above has no manager for the class, and S_OK with a manager.
template <typename M>
HRESULT CPCatEnvironment::get_for_class(ClassMap<M>& level, HRESULT (CPCatEnvironment::*ensure)(BSTR), BSTR class_name,
                                        M** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironmentAdmin::iid);
  *out = nullptr;
  // SysStringLen gives 0 for a null BSTR too, so one test refuses both null and empty names before
  // any manager is made for them.
  if (SysStringLen(class_name) == 0)
    return fail(E_INVALIDARG, "Input Class Name is Invalid", IPCatEnvironmentAdmin::iid);
  if (HRESULT hr = (this->*ensure)(class_name); FAILED(hr)) return hr;
  // The search comes after the ensure operation because that is what inserts the entry. S_FALSE
  // from it gets past the FAILED test and shows up here as a missing key.
  auto it = level.find(key_of(class_name));
  if (it == level.end()) return S_FALSE;
  (void)it->second.copy_to(out);
  return S_OK;
}

HRESULT CPCatEnvironment::GetSeriesManager(BSTR class_name, IPCatSeriesManager** out) {
  return get_for_class(series_, &CPCatEnvironment::EnsureSeriesManager, class_name, out);
}

HRESULT CPCatEnvironment::GetProductManager(BSTR class_name, IPCatProductManager** out) {
  return get_for_class(products_, &CPCatEnvironment::EnsureProductManager, class_name, out);
}

HRESULT CPCatEnvironment::GetInstanceManager(BSTR class_name, IPCatInstanceManager** out) {
  return get_for_class(instances_, &CPCatEnvironment::EnsureInstanceManager, class_name, out);
}

HRESULT CPCatEnvironment::GetAOIManager(BSTR class_name, IPCatAOIManager** out) {
  return get_for_class(aois_, &CPCatEnvironment::EnsureAOIManager, class_name, out);
}

// The class name is a key like any other here, null and empty included.
HRESULT CPCatEnvironment::GetManager(pcatEntryLevel level, BSTR class_name, IPCatManager** manager) {
  // Here S_OK does not promise a manager: a level without one, a missing parent and an unknown
  // level all give S_OK with a null output.
  if (!manager) return fail(E_POINTER, "Output IPCatManager is NULL", IPCatEnvironmentAdmin::iid);
  *manager = nullptr;
  ComPtr<IPCatManager> found;
  switch (level) {
    // The solution and class levels have a single manager each, so class_name is not looked at for
    // them.
    case pcatELSolution: {
      ComPtr<IPCatSolutionManager> solutions;
      if (HRESULT hr = GetSolutionManager(solutions.put()); FAILED(hr)) return hr;
      found = solutions.get();
      break;
    }
    case pcatELClass:
      (void)EnsureClassManager();
      found = classes_.get();
      break;
    case pcatELSeries:
      if (HRESULT hr = EnsureSeriesManager(class_name); FAILED(hr)) return hr;
      // When the level above has no manager for the class, the ensure operation returns S_FALSE
      // and held gives null. The caller then sees S_OK with null, where GetSeriesManager and its
      // siblings would return S_FALSE.
      found = held(series_, class_name);
      break;
    case pcatELProduct:
      if (HRESULT hr = EnsureProductManager(class_name); FAILED(hr)) return hr;
      found = held(products_, class_name);
      break;
    case pcatELInstance:
      if (HRESULT hr = EnsureInstanceManager(class_name); FAILED(hr)) return hr;
      found = held(instances_, class_name);
      break;
    case pcatELAOI:
      if (HRESULT hr = EnsureAOIManager(class_name); FAILED(hr)) return hr;
      found = held(aois_, class_name);
      break;
    default: break;
  }
  *manager = found.detach();
  return S_OK;
}

// Gives the manager of the level below the entry, not the one the entry itself belongs to. For a
// series entry whose manager reports class "Roads", it asks GetManager for the product level of
// "Roads".
HRESULT CPCatEnvironment::GetManagerOfEntry(IPCatEntry* entry, IPCatManager** manager) {
  if (!manager) return fail(E_POINTER, "Output IPCatManager is NULL", IPCatEnvironmentAdmin::iid);
  *manager = nullptr;
  if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL", IPCatEnvironmentAdmin::iid);
  return orvane::com::quiet_boundary([&]() -> HRESULT {
    ComPtr<IPCatID> id;
    if (HRESULT hr = entry->get_PCatID(id.put()); FAILED(hr)) return hr;
    if (!id) return E_POINTER;
    pcatEntryLevel level = pcatELOther;
    if (HRESULT hr = id->get_EntryLevel(&level); FAILED(hr)) return hr;
    // Nothing lies below an area of interest, so the answer is S_OK with a null output.
    if (level == pcatELAOI) return S_OK;
    ComPtr<ICDBObjectAdmin> object = orvane::com::query<ICDBObjectAdmin>(entry);
    if (!object)
      return fail(E_NOINTERFACE, "Input IPCatEntry is not a stored catalog entry", IPCatEnvironmentAdmin::iid);
    ComPtr<ICDBManager> own;
    if (HRESULT hr = object->get_Manager(own.put()); FAILED(hr)) return hr;
    Bstr class_name;
    // A class entry's own name is the key of the levels below it. Its manager serves all classes
    // and so cannot tell which one is meant.
    if (level == pcatELClass) {
      if (HRESULT hr = entry->get_Name(class_name.put()); FAILED(hr)) return hr;
    } else {
      // Entries of the other levels take the class name from their own manager. This includes a
      // solution, although GetManager ignores the name for the class level that follows.
      ComPtr<IPCatManagerAdmin> admin = orvane::com::query<IPCatManagerAdmin>(own.get());
      if (!admin)
        return fail(E_NOINTERFACE, "The entry's manager is not a catalog manager", IPCatEnvironmentAdmin::iid);
      if (HRESULT hr = admin->GetClassName(class_name.put()); FAILED(hr)) return hr;
    }
    // Adding one relies on the level values being consecutive from solution down to area of
    // interest; GetDescendants relies on the same.
    return GetManager(static_cast<pcatEntryLevel>(level + 1), class_name.get(), manager);
  });
}

// Removes the class from all four maps, so the next request for it makes new managers. Only the
// maps are changed: the manager collection and managers_made_ stay as they are. A class without
// entries also gives S_OK.
HRESULT CPCatEnvironment::ForgetClassManagers(BSTR class_name) {
  if (SysStringLen(class_name) == 0) return E_INVALIDARG;
  const Bstr key = key_of(class_name);
  series_.erase(key);
  products_.erase(key);
  instances_.erase(key);
  aois_.erase(key);
  return S_OK;
}

}  // namespace drav::catalog
