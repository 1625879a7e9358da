// CPCatEnvironment: the catalog environment, the product library component
// "PCatEnvironment" through which the product catalog is reached. It makes
// and holds every catalog manager (each on first use), raises the catalog's
// events, stores, cancels and refreshes all managers together, compares and
// upgrades the catalog's tables, keeps the working state (current entry,
// active entry, current class version, focus-map instance) in the settings
// store, offers the catalog's name rules and paths (IPCatUtils) and walks
// the catalog tree.
//
// Managers. Nine exist once per environment, four (series, product,
// instance, area of interest) once per catalog class, keyed by the class
// name as given (case-sensitive, in the order of the user's locale). Each
// is made by its maker (ManagerMakers; the link-time makers of makers.h by
// default, doubles in tests), held, initialised and then registered in the
// manager collection; a failing make or initialisation leaves it absent and
// is tried again at the next use.
//
// The topics are one source each: PCatEnvironment.cpp (the component,
// events), managers.cpp, store.cpp, upgrade.cpp, paths.cpp, state.cpp,
// navigation.cpp.
//
// Threading: apartment; the object is used on the thread that made it.
#pragma once

#include <functional>
#include <map>
#include <string_view>

#include <orvane/com/connection.h>
#include <orvane/com/object.h>
#include <orvane/com/ptr.h>

#include <Ondrel/catalog.h>
#include <Ondrel/core.h>
#include <Ondrel/library.h>

#include <drav/cdb/store_unit.h>

#include "drav/catalog/PCatEntryEventArgs.h"
#include "drav/catalog/admin.h"

namespace drav::catalog {

// How the environment makes each manager: a new, uninitialised object.
// An empty maker means the level is not part of this build; its ensure
// operation fails with E_NOTIMPL and a message that names it.
struct ManagerMakers {
  template <typename I>
  using Maker = std::function<HRESULT(I**)>;
  Maker<IPCatSolutionManager> solution;
  Maker<IPCatClassManager> classes;
  Maker<IPCatSeriesManager> series;
  Maker<IPCatProductManager> product;
  Maker<IPCatInstanceManager> instance;
  Maker<IPCatAOIManager> aoi;
  Maker<IPCatClassVersionManager> class_version;
  Maker<IPCatEntryTypeManager> entry_type;
  Maker<IMTMaskingRuleManager> masking_rule;
  Maker<IPCatPermissionManager> permission;
  Maker<IPCatRelationshipManager> relationship;
  Maker<IPCatClassVersionDatasetRelationshipManager> class_version_dataset;
  Maker<IPCatEntryFileRelationshipManager> entry_file;
  // Compared and upgraded last: removes the retired scale-band table.
  Maker<IPCatScaleBandManager> scale_band;
};

// The makers of the product (makers.h).
ManagerMakers default_makers();

// A new, empty list of catalog entries of a level's kind (classes down to
// areas of interest); S_FALSE and none for another level.
HRESULT new_entry_list(int level, IPCatEntryCollection** out);

class CPCatEnvironment final
    : public orvane::com::AggregatableObject<CPCatEnvironment, IPCatEnvironment, ISupportErrorInfo,
                                             orvane::com::ConnectionPoints, IPCatEnvironmentStore, IDRAVSuppressEvents,
                                             IProductLibraryComponent, IPCatUtils, IPCatEnvironmentAdmin, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = PROGID_PCatEnvironment;

  CPCatEnvironment();
  // Creates the settings store; without it there is no environment.
  HRESULT FinalConstruct();

  // A new environment with the given makers (tests hand in doubles).
  static HRESULT make(ManagerMakers makers, orvane::com::ComPtr<CPCatEnvironment>& out);

  ONDREL_DECLARE_IComponent
  ONDREL_DECLARE_IEnvironment
  ONDREL_DECLARE_IPCatEnvironment
  ONDREL_DECLARE_IPCatUtils
  ONDREL_DECLARE_IDRAVSuppressEvents
  ONDREL_DECLARE_ICDBUpgrade

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IPCatEnvironment::iid ? S_OK : S_FALSE; }

  // IPCatEnvironmentStore
  HRESULT StoreAll() override;

  // IPCatEnvironmentAdmin
  HRESULT SaveState() override;
  HRESULT GetManager(pcatEntryLevel level, BSTR class_name, IPCatManager** manager) override;
  HRESULT GetManagerOfEntry(IPCatEntry* entry, IPCatManager** manager) override;
  HRESULT FireEntryAdded(IPCatEntry* entry) override;
  HRESULT FireEntryChanged(IPCatEntry* entry) override;
  HRESULT FireEntryDeleted(IPCatEntry* entry) override;
  HRESULT ForgetClassManagers(BSTR class_name) override;
  HRESULT GetSolutionManager(IPCatSolutionManager** manager) override;
  HRESULT GetClassManager(IPCatClassManager** manager) override;
  HRESULT GetSeriesManager(BSTR class_name, IPCatSeriesManager** manager) override;
  HRESULT GetProductManager(BSTR class_name, IPCatProductManager** manager) override;
  HRESULT GetInstanceManager(BSTR class_name, IPCatInstanceManager** manager) override;
  HRESULT GetAOIManager(BSTR class_name, IPCatAOIManager** manager) override;

  // The class's own operations.
  virtual HRESULT LoadManagers();
  virtual HRESULT FirePCatChange();
  virtual HRESULT EnsureSolutionManager();
  virtual HRESULT EnsureClassManager();
  virtual HRESULT EnsureSeriesManager(BSTR class_name);
  virtual HRESULT EnsureProductManager(BSTR class_name);
  virtual HRESULT EnsureInstanceManager(BSTR class_name);
  virtual HRESULT EnsureAOIManager(BSTR class_name);
  virtual HRESULT EnsureClassVersionManager();
  virtual HRESULT EnsureEntryTypeManager();
  virtual HRESULT EnsurePCatRelationshipManager();
  virtual HRESULT EnsurePermissionManager();
  virtual HRESULT EnsureClassVersionDatasetRelationshipManager();
  virtual HRESULT EnsureEntryFileRelationshipManager();
  virtual HRESULT RestoreCurrentClassVersion();
  virtual HRESULT RestoreCurrentPCatEntry();
  virtual HRESULT RestoreActivePCatEntry();
  virtual HRESULT EnsureMaskingRuleManager();

 private:
  ~CPCatEnvironment() override;

  // Class names in the order of the user's locale, case-sensitively.
  struct LocaleLess {
    bool operator()(const orvane::com::Bstr& a, const orvane::com::Bstr& b) const;
  };
  template <typename M>
  using ClassMap = std::map<orvane::com::Bstr, orvane::com::ComPtr<M>, LocaleLess>;

  // Error information of the environment for an interface.
  HRESULT fail(HRESULT hr, std::string_view text, REFIID iid) const;
  // Drops every manager (the working state stays).
  void release_managers();
  HRESULT register_manager(ICDBManager* manager);
  HRESULT find(BSTR key, IComponent** component, bool by_id);
  // An operation on every registered manager in collection order; the
  // first failure ends it. No collection: E_POINTER.
  HRESULT for_each_registered(HRESULT (IComponent::*operation)());
  HRESULT for_each_registered(const std::function<HRESULT(IComponent*)>& operation);
  template <typename M, typename Init>
  HRESULT ensure_once(orvane::com::ComPtr<M>& field, const ManagerMakers::Maker<M>& make, std::string_view what,
                      Init&& init);
  template <typename M>
  HRESULT ensure_for_class(ClassMap<M>& level, BSTR class_name, IPCatManager* parent, bool parent_known,
                           const ManagerMakers::Maker<M>& make, std::string_view what);
  template <typename M, typename Above>
  HRESULT ensure_below(ClassMap<M>& level, BSTR class_name, HRESULT (CPCatEnvironment::*ensure_above)(BSTR),
                       const ClassMap<Above>& above, const ManagerMakers::Maker<M>& make, std::string_view what);
  template <typename M>
  HRESULT get_for_class(ClassMap<M>& level, HRESULT (CPCatEnvironment::*ensure)(BSTR), BSTR class_name, M** out);
  // The managers of the two store orders (parents' managers first when
  // top_down), skipping those not made.
  std::vector<orvane::com::ComPtr<IComponent>> managers_in_order(bool top_down) const;
  // `step` on each manager of the order once, those made during the walk
  // included; the first failure ends it.
  HRESULT walk(bool top_down, const std::function<HRESULT(IComponent*)>& step);
  HRESULT RefreshAll(VARIANT_BOOL recycle, bool top_down);
  // Store (with the store pass) and Refresh: the pending work of every
  // manager in one transaction (see store.cpp).
  HRESULT write_pending(VARIANT_BOOL recycle, bool store_pass);
  // Who the current user is, and what that user's grants show, depend on
  // the library's users: Refresh reads them afresh before the catalog's
  // managers (before) and then lets the grants read before the library knew
  // their users look them up again (after).
  HRESULT RefreshLibraryUsers(VARIANT_BOOL recycle);
  HRESULT ResolveGrantedUsers();
  HRESULT raise(EntryEvent event, IPCatEntry* entry);
  HRESULT settings_text(const char16_t* name, orvane::com::Bstr& text, bool& found);
  HRESULT restore_entry(const char16_t* name, orvane::com::ComPtr<IPCatEntry>& member);

  ManagerMakers makers_;

  orvane::com::ComPtr<IProductManagerCollection> managers_;
  orvane::com::Bstr id_;
  orvane::com::Bstr name_;
  IProductEnvironment* environment_ = nullptr;  // not held: the product environment owns its components
  orvane::com::ComPtr<IPropertyManager> settings_;
  VARIANT_BOOL is_administrator_ = VARIANT_FALSE;
  orvane::com::ComPtr<IPCatSolutionManager> solutions_;
  orvane::com::ComPtr<IPCatClassManager> classes_;
  ClassMap<IPCatSeriesManager> series_;
  ClassMap<IPCatProductManager> products_;
  ClassMap<IPCatInstanceManager> instances_;
  ClassMap<IPCatAOIManager> aois_;
  orvane::com::ComPtr<IPCatClassVersionManager> class_versions_;
  orvane::com::ComPtr<IPCatRelationshipManager> relationships_;
  orvane::com::ComPtr<IPCatEntryTypeManager> entry_types_;
  orvane::com::ComPtr<IPCatClassVersionDatasetRelationshipManager> dataset_links_;
  orvane::com::ComPtr<IPCatEntryFileRelationshipManager> file_links_;
  orvane::com::ComPtr<IPCatClassVersion> current_class_version_;
  orvane::com::ComPtr<IPCatInstance> focus_map_instance_;
  orvane::com::ComPtr<IPCatEntry> current_entry_;
  orvane::com::ComPtr<IPCatPermissionManager> permissions_;
  orvane::com::ComPtr<IPCatEntry> active_entry_;
  orvane::com::ComPtr<IMTMaskingRuleManager> masking_rules_;
  VARIANT_BOOL suppress_events_ = VARIANT_FALSE;
  // The unit of the Store under way (managers made meanwhile join it), the
  // number of managers made so far, and the managers outside the walks
  // whose work an undone Store left pending.
  drav::cdb::StoreUnit* unit_ = nullptr;
  std::size_t managers_made_ = 0;
  drav::cdb::OwedStores owed_;
};

}  // namespace drav::catalog
