// Navigation and lookups of the catalog environment (see PCatEnvironment.h):
// up to an ancestor, down to every descendant of a level, an entry by path
// or by ID, the solutions and the administrator test. No visibility test of
// its own: the managers' lookups apply theirs.
#include "drav/catalog/environment/PCatEnvironment.h"

#include <Ondrel/framework.h>
#include <orvane/com/boundary.h>

#include "drav/catalog/PCatEntryCollections.h"
#include <drav/catalog/idl/navigation.h>

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

constexpr char kNoOutput[] = "Output Pointer is NULL";
constexpr char kNoEntry[] = "Input PCat Entry is NULL";

// List types for the two levels that get a collection class of their own here; new_entry_list
// chooses between them and the shared ones. The private destructor rules out stack objects and a
// delete from outside, so instances come from make_object.
class CDescendantClasses final
    : public CPCatEntryCollectionImpl<CDescendantClasses, IPCatClassCollection, CLSID_PCatClassCollection, IPCatClass,
                                      IDescendantClassesAdmin> {
 public:
  static constexpr std::u16string_view kProgID = PROGID_PCatClassCollection;

 private:
  ~CDescendantClasses() override = default;
};

class CDescendantAOIs final : public CPCatEntryCollectionImpl<CDescendantAOIs, IPCatAOICollection,
                                                              CLSID_PCatAOICollection, IPCatAOI, IDescendantAOIsAdmin> {
 public:
  static constexpr std::u16string_view kProgID = PROGID_PCatAOICollection;

 private:
  ~CDescendantAOIs() override = default;
};

// A new empty list of a level's kind.
template <typename C>
HRESULT new_list(IPCatEntryCollection** out) {
  ComPtr<C> list = orvane::com::make_object<C>();
  if (!list) return E_OUTOFMEMORY;
  // QueryInterface gives the caller a reference of its own before the local one is released. If it
  // fails, the new list goes away with the local.
  return list->QueryInterface(IPCatEntryCollection::iid, reinterpret_cast<void**>(out));
}

// The entry must not be null. On failure level may be left as it was, which is why callers set it
// to pcatELOther first.
HRESULT level_of(IPCatEntry* entry, pcatEntryLevel& level) {
  ComPtr<IPCatID> id;
  if (HRESULT hr = entry->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  return id->get_EntryLevel(&level);
}

// Lets one body serve every level: the caller names the children property as a member pointer, and
// the parent interface to query for follows from it. An entry that lacks this interface gives
// E_NOINTERFACE.
template <typename Parent, typename List>
HRESULT children_as(IPCatEntry* entry, HRESULT (Parent::*related)(List**), ComPtr<IPCatEntryCollection>& out) {
  ComPtr<Parent> parent = orvane::com::query<Parent>(entry);
  if (!parent) return E_NOINTERFACE;
  ComPtr<List> list;
  if (HRESULT hr = (parent.get()->*related)(list.put()); FAILED(hr)) return hr;
  // The typed list is handed on as the general collection. A property that succeeds without a list
  // leaves out empty, which GetDescendants takes as no children.
  out = list.get();
  return S_OK;
}

// The children of an entry of the level, as its children property lists
// them; none below an area of interest.
HRESULT children_of(IPCatEntry* entry, int level, ComPtr<IPCatEntryCollection>& out) {
  switch (level) {
    case pcatELSolution: return children_as(entry, &IPCatSolution::get_RelatedClasses, out);
    case pcatELClass: return children_as(entry, &IPCatClass::get_RelatedSeries, out);
    case pcatELSeries: return children_as(entry, &IPCatSeries::get_RelatedProducts, out);
    case pcatELProduct: return children_as(entry, &IPCatProduct::get_RelatedInstances, out);
    case pcatELInstance: return children_as(entry, &IPCatInstance::get_RelatedAOIs, out);
    default: return S_OK;
  }
}

}  // namespace

// S_FALSE with a null output means that the level has no list, as for solutions. It is not a
// failure code, so callers that test only FAILED go on with an empty pointer.
HRESULT new_entry_list(int level, IPCatEntryCollection** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  switch (level) {
    case pcatELClass: return new_list<CDescendantClasses>(out);
    case pcatELSeries: return new_list<CPCatSeriesCollection>(out);
    case pcatELProduct: return new_list<CPCatProductCollection>(out);
    case pcatELInstance: return new_list<CPCatInstanceCollection>(out);
    case pcatELAOI: return new_list<CDescendantAOIs>(out);
    default: return S_FALSE;
  }
}

namespace {

HRESULT append(IPCatEntryCollection* list, IPCatEntryCollection* more) {
  ComPtr<IPCatEntryCollectionAdmin> admin = orvane::com::query<IPCatEntryCollectionAdmin>(list);
  if (!admin) return E_POINTER;  // no list of the level asked for to append to
  return admin->AppendEntries(more);
}

}  // namespace

// The library and its user manager are looked up on each call and not kept. Failing to find the
// library counts as nothing to do, while a failure of Refresh, or one other than E_NOTIMPL from
// the user manager property, goes back to the caller.
HRESULT CPCatEnvironment::RefreshLibraryUsers(VARIANT_BOOL recycle) {
  if (!environment_) return S_OK;
  ComPtr<IComponent> component;
  ComPtr<IPLEnvironment> library;
  if (FAILED(environment_->FindComponentByName(Bstr(u"PLEnvironment"), component.put())) || !component ||
      FAILED(component->QueryInterface(IPLEnvironment::iid, library.put_void())) || !library)
    return S_OK;  // no library: no users to follow
  // A library without a user manager (E_NOTIMPL) has no users to follow.
  ComPtr<ICKBUserManager> users;
  if (HRESULT hr = library->get_CKBUserManager(users.put()); FAILED(hr)) return hr == E_NOTIMPL ? S_OK : hr;
  return users ? users->Refresh(recycle) : S_OK;
}

// Works on the permission manager only if one is already held and does not make it, so this call
// has no side effect in an environment where permissions have not been used.
HRESULT CPCatEnvironment::ResolveGrantedUsers() {
  if (!permissions_) return S_OK;
  ComPtr<IPCatPermissionAdmin> admin;
  if (FAILED(permissions_->QueryInterface(IPCatPermissionAdmin::iid, admin.put_void())) || !admin) return S_OK;
  return admin->ResolveUsersAgain();
}

HRESULT CPCatEnvironment::get_IsAdministrator(VARIANT_BOOL* is_admin) {
  if (!is_admin) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  if (HRESULT hr = EnsurePermissionManager(); FAILED(hr)) return hr;
  // The answer is asked for again on every call and kept in is_administrator_. The caller's
  // variable is written only on success.
  if (HRESULT hr = permissions_->get_IsAdministrator(&is_administrator_); FAILED(hr)) return hr;
  *is_admin = is_administrator_;
  return S_OK;
}

// Climbs from the entry's parent, never looking at the entry itself. For an area of interest and
// the series level, it passes the instance and the product and stops at the series.
HRESULT CPCatEnvironment::GetAscendant(pcatEntryLevel level, IPCatEntry* entry, IPCatEntry** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  if (!entry) return fail(E_POINTER, kNoEntry, IPCatEnvironment::iid);
  if (level == pcatELSolution) return fail(E_INVALIDARG, "Solution cannot have an ascendant", IPCatEnvironment::iid);
  ComPtr<IPCatEntry> current;
  if (HRESULT hr = entry->get_ParentEntry(current.put()); FAILED(hr)) return hr;
  for (;;) {
    // Reached when the parents run out before the level does, and also at once for an entry that
    // has no parent.
    if (!current) return fail(E_POINTER, "The entry has no ascendant of that level", IPCatEnvironment::iid);
    pcatEntryLevel at = pcatELOther;
    if (HRESULT hr = level_of(current.get(), at); FAILED(hr)) return hr;
    // Climbing goes on only while the ancestor lies deeper than the level asked for. The
    // comparison depends on level values growing from solution towards area of interest.
    if (!(level < at)) break;
    ComPtr<IPCatEntry> parent;
    if (HRESULT hr = current->get_ParentEntry(parent.put()); FAILED(hr)) return hr;
    current = parent;
  }
  *out = current.detach();
  return S_OK;
}

// Depth-first by parent: everything under the first child before anything
// under the second.
HRESULT CPCatEnvironment::GetDescendants(pcatEntryLevel level, IPCatEntry* entry, IPCatEntryCollection** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  if (!entry) return fail(E_POINTER, kNoEntry, IPCatEnvironment::iid);
  return orvane::com::quiet_boundary([&]() -> HRESULT {
    pcatEntryLevel own = pcatELOther;
    if (HRESULT hr = level_of(entry, own); FAILED(hr)) return hr;
    // An entry is not its own descendant: its own level gives S_FALSE with a null output.
    if (own == level) return S_FALSE;
    ComPtr<IPCatEntryCollection> result;
    // For a level without a list this succeeds with result empty. The outcome then depends on the
    // children: with none the call ends in S_FALSE, with some the append fails with E_POINTER.
    if (HRESULT hr = new_entry_list(level, result.put()); FAILED(hr)) return hr;
    ComPtr<IPCatEntryCollection> children;
    // A level above the entry's own is not refused. The walk then runs down to the areas of
    // interest without a match and ends with an empty list.
    if (HRESULT hr = children_of(entry, own, children); FAILED(hr)) return hr;
    if (children) {
      // Directly above the level asked for, the whole children list is appended at once, without
      // fetching its entries one by one here.
      if (level == own + 1) {
        if (HRESULT hr = append(result.get(), children.get()); FAILED(hr)) return hr;
      } else {
        LONG count = 0;
        if (HRESULT hr = children->get_Count(&count); FAILED(hr)) return hr;
        for (LONG i = 0; i < count; ++i) {
          ComPtr<IPCatEntry> child;
          if (HRESULT hr = children->Entry(i, child.put()); FAILED(hr)) return hr;
          if (!child) continue;
          ComPtr<IPCatEntryCollection> below;
          // Any failure further down ends the whole call. The partial list is released with result
          // and the output stays null.
          if (HRESULT hr = GetDescendants(level, child.get(), below.put()); FAILED(hr)) return hr;
          // A level without a list of its own has nothing to append to.
          if (HRESULT hr = append(result.get(), below.get()); FAILED(hr)) return hr;
        }
      }
    }
    if (!result) return S_FALSE;
    *out = result.detach();
    return S_OK;
  });
}

// Splits the path into names and walks down by name from the solution. A missing solution gives
// S_FALSE, a missing name below it S_OK with a null output.
HRESULT CPCatEnvironment::GetPCatEntryByPath(BSTR path, IPCatEntry** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  if (SysStringLen(path) == 0) return fail(E_INVALIDARG, "Input Path is Invalid", IPCatEnvironment::iid);
  // A path with an empty name below the solution, or of more than six
  // names, reaches no level: it names no entry.
  constexpr auto kUnset = static_cast<pcatEntryLevel>(-1);
  // Starts as a value outside the levels tested below, so a parse that succeeds without setting a
  // level can be told from one that found a level.
  pcatEntryLevel level = kUnset;
  // One name for each level, from the solution at index 0 to the area of interest at index 5. Only
  // those down to the parsed level are used.
  Bstr names[6];
  HRESULT parsed = ParsePath(path, &level, names[0].put(), names[1].put(), names[2].put(), names[3].put(),
                             names[4].put(), names[5].put());
  if (FAILED(parsed)) return parsed;
  if (parsed == S_OK && level == kUnset) return fail(E_INVALIDARG, "Input Path is Invalid", IPCatEnvironment::iid);
  ComPtr<IPCatSolution> solution;
  if (HRESULT hr = GetSolutionByName(names[0].get(), solution.put()); FAILED(hr)) return hr;
  if (!solution) return S_FALSE;
  ComPtr<IPCatEntry> found(solution.get());
  if (level >= pcatELClass) {
    ComPtr<IPCatClass> class_entry;
    if (HRESULT hr = solution->GetClassByName(names[1].get(), class_entry.put()); FAILED(hr)) return hr;
    // found is overwritten even when the lookup gave nothing. A path to a series whose class does
    // not exist therefore ends with null and not with the solution that was found on the way.
    found = class_entry.get();
    if (class_entry && level >= pcatELSeries) {
      ComPtr<IPCatSeries> series;
      if (HRESULT hr = class_entry->GetSeriesByName(names[2].get(), series.put()); FAILED(hr)) return hr;
      found = series.get();
      // Each step down needs both a parent that was found and a level at least this deep, so a
      // shorter path stops here with the series as its result.
      if (series && level >= pcatELProduct) {
        ComPtr<IPCatProduct> product;
        if (HRESULT hr = series->GetProductByName(names[3].get(), product.put()); FAILED(hr)) return hr;
        found = product.get();
        if (product && level >= pcatELInstance) {
          ComPtr<IPCatInstance> instance;
          if (HRESULT hr = product->GetInstanceByName(names[4].get(), instance.put()); FAILED(hr)) return hr;
          found = instance.get();
          if (instance && level >= pcatELAOI) {
            ComPtr<IPCatAOI> aoi;
            if (HRESULT hr = instance->GetAOIByName(names[5].get(), aoi.put()); FAILED(hr)) return hr;
            found = aoi.get();
          }
        }
      }
    }
  }
  *out = found.detach();
  return S_OK;
}

namespace {

// Asks a level's manager of a class for the ID; a found entry goes out.
template <typename M, typename E>
HRESULT look_up(M* manager, HRESULT (M::*by_id)(IUID*, E**), IUID* id, IPCatEntry** out) {
  // A missing manager counts as not found and not as an error. This covers the levels for which
  // GetProductManager and its siblings return S_FALSE.
  if (!manager) return S_OK;
  ComPtr<E> found;
  if (HRESULT hr = (manager->*by_id)(id, found.put()); FAILED(hr)) return hr;
  // The temporary takes a second reference and detach passes it to the caller, while found
  // releases its own at the end. The output is left alone when nothing was found, since callers
  // test it to decide whether to go on.
  if (found) *out = ComPtr<IPCatEntry>(found.get()).detach();
  return S_OK;
}

}  // namespace

// Every level of every class is asked in turn, so an ID that no entry has
// reads the tables of every class.
HRESULT CPCatEnvironment::GetPCatEntryById(IUID* id, IPCatEntry** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  if (!id) return fail(E_INVALIDARG, "Input ID is NULL", IPCatEnvironment::iid);
  if (HRESULT hr = EnsureSolutionManager(); FAILED(hr)) return hr;
  // One test ends the search for two reasons, a failure or a hit. On a hit hr is a success code,
  // so returning it is right in both cases.
  if (HRESULT hr = look_up(solutions_.get(), &IPCatSolutionManager::GetSolutionById, id, out); FAILED(hr) || *out)
    return hr;
  if (HRESULT hr = EnsureClassManager(); FAILED(hr)) return hr;
  if (HRESULT hr = look_up(classes_.get(), &IPCatClassManager::GetClassById, id, out); FAILED(hr) || *out) return hr;
  ComPtr<IPCatClassCollection> all;
  if (HRESULT hr = classes_->GetAll(all.put()); FAILED(hr)) return hr;
  LONG count = 0;
  // Without a collection count stays 0, so the loop does not run and all is not used while null.
  if (all)
    if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatClass> class_entry;
    if (HRESULT hr = all->Item(i, class_entry.put()); FAILED(hr)) return hr;
    if (!class_entry) continue;
    Bstr name;
    if (HRESULT hr = class_entry->get_Name(name.put()); FAILED(hr)) return hr;
    ComPtr<IPCatSeriesManager> series;
    // The lookup makes the class's managers if they are missing, so a search can fill the maps for
    // every class it visits. Class entries must have a name, since an empty one gives E_INVALIDARG
    // here and ends the search.
    if (HRESULT hr = GetSeriesManager(name.get(), series.put()); FAILED(hr)) return hr;
    if (HRESULT hr = look_up(series.get(), &IPCatSeriesManager::GetSeriesById, id, out); FAILED(hr) || *out) return hr;
    ComPtr<IPCatProductManager> products;
    if (HRESULT hr = GetProductManager(name.get(), products.put()); FAILED(hr)) return hr;
    if (HRESULT hr = look_up(products.get(), &IPCatProductManager::GetProductById, id, out); FAILED(hr) || *out)
      return hr;
    ComPtr<IPCatInstanceManager> instances;
    if (HRESULT hr = GetInstanceManager(name.get(), instances.put()); FAILED(hr)) return hr;
    if (HRESULT hr = look_up(instances.get(), &IPCatInstanceManager::GetInstanceById, id, out); FAILED(hr) || *out)
      return hr;
    // Without a maker for areas of interest, GetAOIManager could fail with E_NOTIMPL and end the
    // search at the first class. Skipping the level lets the remaining classes be searched.
    if (!makers_.aoi) continue;
    ComPtr<IPCatAOIManager> aois;
    if (HRESULT hr = GetAOIManager(name.get(), aois.put()); FAILED(hr)) return hr;
    if (HRESULT hr = look_up(aois.get(), &IPCatAOIManager::GetAOIById, id, out); FAILED(hr) || *out) return hr;
  }
  return S_OK;
}

// ---------------------------------------------------------------- solutions

HRESULT CPCatEnvironment::get_Solutions(IPCatSolutionCollection** out) {
  // This and the following solution operations make the manager on demand and, unlike
  // GetSolutionManager, return the failure. That keeps solutions_ from being used while null. The
  // arguments, the output pointer included, go to the manager unchecked.
  if (HRESULT hr = EnsureSolutionManager(); FAILED(hr)) return hr;
  return solutions_->GetAll(out);
}

HRESULT CPCatEnvironment::GetSolutionById(IUID* id, IPCatSolution** out) {
  if (HRESULT hr = EnsureSolutionManager(); FAILED(hr)) return hr;
  return solutions_->GetSolutionById(id, out);
}

HRESULT CPCatEnvironment::GetSolutionByName(BSTR name, IPCatSolution** out) {
  if (HRESULT hr = EnsureSolutionManager(); FAILED(hr)) return hr;
  return solutions_->GetSolutionByName(name, out);
}

HRESULT CPCatEnvironment::CreateSolution(BSTR name, BSTR description, VARIANT_BOOL visible, ICKBSpatialRef* spatial_ref,
                                         IPCatSolution** out) {
  if (HRESULT hr = EnsureSolutionManager(); FAILED(hr)) return hr;
  return solutions_->CreateSolution(name, description, visible, spatial_ref, out);
}

HRESULT CPCatEnvironment::DeleteSolution(VARIANT_BOOL delete_descendants, IPCatSolution* solution,
                                         ITrackCancel* track_cancel) {
  // Deleting also makes the solution manager first if none is held. What happens to the
  // descendants is decided by the manager, which gets the flag unchanged.
  if (HRESULT hr = EnsureSolutionManager(); FAILED(hr)) return hr;
  return solutions_->DeleteSolution(delete_descendants, solution, track_cancel);
}

}  // namespace drav::catalog
