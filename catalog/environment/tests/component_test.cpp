// The catalog environment as a component: identity, error information,
// Initialize and Shutdown, the suppress-events flag and the events.
#include "environment_doubles.h"

#include <orvane/com/factory.h>
#include <drav/testing/aggregation.h>

namespace drav::catalog::testing {
namespace {

using Component = EnvironmentTest;

// No Initialize precedes these calls, so the identity may not depend on a product environment. The
// name matters beyond display: Validate looks the catalog up in the product environment as
// "PCatEnvironment" and answers E_POINTER when no such component comes back.
TEST_F(Component, NamesItselfBeforeInitializeAndSupportsErrorInfoForItsInterfaceOnly) {
  Bstr name, id;
  ASSERT_HR(S_OK, env_->get_Name(name.put()));
  ASSERT_HR(S_OK, env_->get_ID(id.put()));
  EXPECT_EQ("PCatEnvironment", name.utf8());
  EXPECT_EQ("{4077DC44-49C8-4FE8-A11A-80188AA9E806}", id.utf8());
  const struct {
    const IID* iid;
    HRESULT answer;
  } cases[] = {{&IPCatEnvironment::iid, S_OK},
               {&IComponent::iid, S_FALSE},
               {&IPCatUtils::iid, S_FALSE},
               {&IEnvironment::iid, S_FALSE}};
  for (const auto& c : cases) EXPECT_HR(c.answer, env_->InterfaceSupportsErrorInfo(*c.iid));
  // A fresh pointer in each round releases the reference of the round before, and the interface's
  // ID in the failure text tells which of the queries was refused.
  for (const IID* iid : {&IEnvironment::iid, &IConnectionPointContainer::iid, &IComponent::iid, &IPCatEnvironment::iid,
                         &IPCatEnvironmentStore::iid, &IDRAVSuppressEvents::iid, &IProductLibraryComponent::iid,
                         &IPCatUtils::iid, &IPCatEnvironmentAdmin::iid, &ICDBUpgrade::iid, &ISupportErrorInfo::iid}) {
    ComPtr<IUnknown> p;
    EXPECT_HR(S_OK, env_->QueryInterface(*iid, p.put_void())) << orvane::com::guid_to_string(*iid);
  }
}

TEST_F(Component, CanBeMadeInsideAnOuterObject) {
  EXPECT_TRUE(drav::testing::aggregates(orvane::com::creator<CPCatEnvironment>, IPCatEnvironment::iid));
}

TEST_F(Component, WithoutTheSettingsStoreThereIsNoEnvironment) {
  // The scripted failure has to come out of make unchanged, with the output pointer left empty, so
  // that a caller never holds an environment that could not read or save its state.
  SettingsDouble::failures["create"] = E_ACCESSDENIED;
  ComPtr<CPCatEnvironment> other;
  EXPECT_HR(E_ACCESSDENIED, CPCatEnvironment::make(doubles_.makers(), other));
  EXPECT_FALSE(other);
}

// The count runs 1, 1, 2 over the three calls: a change raised while events are suppressed is
// lost, not queued for later. The empty call list shows that managers are made on demand and not
// by Initialize.
TEST_F(Component, InitializeRaisesOneChangeUnlessSuppressedAndMakesNoManager) {
  ComPtr<ChangeCounter> counter = orvane::com::make_object<ChangeCounter>();
  advise(IPCatEvents::iid, counter.get());
  ASSERT_HR(S_OK, initialize());
  EXPECT_EQ(1, counter->changes);
  EXPECT_TRUE(doubles_.script->calls.empty());

  ASSERT_HR(S_OK, env_->put_SuppressEvents(VARIANT_TRUE));
  ASSERT_HR(S_OK, initialize());
  EXPECT_EQ(1, counter->changes);
  ASSERT_HR(S_OK, env_->put_SuppressEvents(VARIANT_FALSE));
  ASSERT_HR(S_OK, initialize());
  EXPECT_EQ(2, counter->changes) << "raised again, the missed one not";
}

TEST_F(Component, ASecondInitializeDropsTheManagersButKeepsTheWorkingState) {
  ASSERT_HR(S_OK, initialize());
  ComPtr<EntryDouble> entry = make_entry({u"Topo"});
  ASSERT_HR(S_OK, env_->put_ActivePCatEntry(entry.get()));
  ComPtr<IPCatSeriesManager> first;
  ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"Roads"), first.put()));
  ASSERT_HR(S_OK, initialize());
  ComPtr<IPCatSeriesManager> second;
  ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"Roads"), second.put()));
  // Both pointers are still held here, so the second manager cannot have been given the first
  // one's address; different pointers therefore prove different objects.
  EXPECT_NE(first.get(), second.get());
  const std::vector<std::string> managers = collection();
  // Guards the range of three taken below. Only the start of the collection is compared: asking
  // for the series manager alone also brings in the solution and class managers, placed before it.
  ASSERT_LE(3u, managers.size());
  EXPECT_EQ((std::vector<std::string>{"solution", "class", "series Roads"}),
            std::vector<std::string>(managers.begin(), managers.begin() + 3));
  ComPtr<IPCatEntry> active;
  ASSERT_HR(S_OK, env_->get_ActivePCatEntry(active.put()));
  EXPECT_EQ(static_cast<IPCatEntry*>(entry.get()), active.get());
}

TEST_F(Component, AFailedCollectionIsReturnedWithEveryManagerDropped) {
  ASSERT_HR(S_OK, initialize());
  ComPtr<IPCatClassManager> classes;
  ASSERT_HR(S_OK, env_->GetClassManager(classes.put()));
  // From here on each attempt to create the collection fails, so the second Initialize stops
  // there. The class manager made before it must not survive in a half-initialised environment,
  // and Shutdown then has nothing to work on.
  orvane::com::register_builtin_class(CLSID_ProductManagerCollection, u"",
                                      [](IUnknown*, REFIID, void**) -> HRESULT { return E_OUTOFMEMORY; });
  EXPECT_HR(E_OUTOFMEMORY, initialize());
  ComPtr<IProductManagerCollection> managers;
  EXPECT_HR(E_POINTER, env_->get_Managers(managers.put())) << "no collection to register managers in";
  EXPECT_FALSE(managers);
  EXPECT_HR(E_POINTER, env_->Shutdown());
}

TEST_F(Component, InitializedWithoutAProductEnvironmentItStoresCancelsAndRefreshesNothing) {
  ASSERT_HR(S_OK, env_->Initialize(nullptr));
  ComPtr<IPCatEntry> entry = entry_at({u"Topo", u"Maps"});
  ASSERT_HR(S_OK, env_->put_CurrentPCatEntry(entry.get()));
  EXPECT_HR(S_OK, env_->Store());
  // SaveState runs before StoreAll, and only StoreAll looks for the product environment. The key
  // is the settings folder and the property name joined by a bar, the value the path of the
  // entry's ID.
  EXPECT_EQ(u"Topo::Maps", SettingsDouble::values[u"PCAT PROPERTIES|PCAT CURRENT PCAT ENTRY"]) << "the state is saved";
  EXPECT_HR(S_OK, env_->Cancel());
  EXPECT_HR(S_OK, env_->Refresh(VARIANT_FALSE));
  EXPECT_TRUE(doubles_.script->of("store ").empty());
  EXPECT_TRUE(doubles_.script->of("refresh ").empty());
}

// Shutdown can be repeated after a failure, but not after a success: the calls below answer
// E_FAIL, S_OK and E_POINTER in turn.
TEST_F(Component, ShutdownShutsEveryManagerDownInCollectionOrderAndKeepsWhatIsNotTheCatalogs) {
  ASSERT_HR(S_OK, initialize());
  ComPtr<EntryDouble> active = make_entry({u"Topo"}), current = make_entry({u"Maps"});
  ASSERT_HR(S_OK, env_->put_ActivePCatEntry(active.get()));
  ASSERT_HR(S_OK, env_->put_CurrentPCatEntry(current.get()));
  ComPtr<IPCatProductManager> products;
  ASSERT_HR(S_OK, env_->GetProductManager(Bstr(u"Roads"), products.put()));
  const std::vector<std::string> order = collection();

  // A failing manager ends it; everything stays, so it can be called again.
  doubles_.script->results["shutdown series Roads"] = E_FAIL;
  EXPECT_HR(E_FAIL, env_->Shutdown());
  EXPECT_EQ(order, collection());
  doubles_.script->results.clear();
  // The failed run has already recorded shutdowns up to the series manager. Without clearing them,
  // the comparison below would see those managers twice, because the second run starts again from
  // the first manager.
  doubles_.script->calls.clear();
  ASSERT_HR(S_OK, env_->Shutdown());
  EXPECT_EQ(order, doubles_.script->of("shutdown "));
  EXPECT_HR(E_POINTER, env_->Shutdown());

  ComPtr<IPCatEntry> entry;
  ASSERT_HR(S_OK, env_->get_ActivePCatEntry(entry.put()));
  // Reading the active entry does not go to the settings store, so this pointer can only come from
  // the member that Shutdown left alone.
  EXPECT_EQ(static_cast<IPCatEntry*>(active.get()), entry.get());
  entry = nullptr;
  // An empty current entry is looked up in the settings on each read. No Store ran in this test,
  // so no path is found and the read succeeds with null.
  ASSERT_HR(S_OK, env_->get_CurrentPCatEntry(entry.put()));
  EXPECT_FALSE(entry) << "released, and nothing stored to bring it back";
}

// ---------------------------------------------------------------- events

TEST_F(Component, EachListenerGetsEachEntryEventWithARecordOfItsOwn) {
  ASSERT_HR(S_OK, initialize());
  ComPtr<EventRecorder> first = orvane::com::make_object<EventRecorder>(),
                        second = orvane::com::make_object<EventRecorder>();
  first->result = E_FAIL;  // not looked at
  advise(IPCatEntryEvents::iid, first.get());
  advise(IPCatEntryEvents::iid, second.get());
  // Holds on to the event records after the call has returned. That keeps their addresses from
  // being reused, which the comparison of two records below relies on.
  struct Keeper final : orvane::com::ComObject<Keeper, IPCatEntryEvents> {
    std::vector<ComPtr<IPCatEntryEventArgs>> kept;
    HRESULT OnEntryAdd(IPCatEntryEventArgs* a) override { return keep(a); }
    HRESULT OnEntryChange(IPCatEntryEventArgs* a) override { return keep(a); }
    HRESULT OnEntryDelete(IPCatEntryEventArgs* a) override { return keep(a); }
    HRESULT keep(IPCatEntryEventArgs* a) {
      kept.emplace_back(a);
      return S_OK;
    }
  };
  ComPtr<Keeper> keeper = orvane::com::make_object<Keeper>();
  advise(IPCatEntryEvents::iid, keeper.get());

  ComPtr<EntryDouble> gone = make_entry({u"Old"}), changed = make_entry({u"Product"}), a = make_entry({u"A"}),
                      b = make_entry({u"B"});
  ASSERT_HR(S_OK, env_->FireEntryDeleted(gone.get()));
  ASSERT_HR(S_OK, env_->FireEntryChanged(changed.get()));
  ASSERT_HR(S_OK, env_->FireEntryAdded(a.get()));
  ASSERT_HR(S_OK, env_->FireEntryAdded(b.get()));
  const std::vector<std::string> expected = {"delete Old", "change Product", "add A", "add B"};
  EXPECT_EQ(expected, first->seen);
  EXPECT_EQ(expected, second->seen);
  ASSERT_EQ(4u, keeper->kept.size());
  // Records 2 and 3 belong to "add A" and "add B": the same kind of event, fired one after the
  // other, still gets a new record each time.
  EXPECT_NE(keeper->kept[2].get(), keeper->kept[3].get());
  ComPtr<IPCatEntry> entry;
  ASSERT_HR(S_OK, keeper->kept[3]->get_Entry(entry.put()));
  EXPECT_EQ(static_cast<IPCatEntry*>(b.get()), entry.get()) << "a kept record still holds its entry";

  EXPECT_ERROR_INFO(E_POINTER, env_->FireEntryAdded(nullptr), u"Input PCat Entry is NULL",
                    u"OndrelCOM.PCatEnvironment.1", IPCatEnvironmentAdmin::iid);

  // The null check comes before the suppression check, so a wrong call is reported in both states.
  // The count stays at the four events fired earlier.
  ASSERT_HR(S_OK, env_->put_SuppressEvents(VARIANT_TRUE));
  ASSERT_HR(S_OK, env_->FireEntryAdded(a.get()));
  EXPECT_HR(E_POINTER, env_->FireEntryAdded(nullptr)) << "still refused while suppressed";
  EXPECT_EQ(4u, second->seen.size());
}

TEST_F(Component, AListenerWithoutTheEventInterfaceIsNotConnected) {
  ComPtr<IConnectionPoint> point;
  ASSERT_HR(S_OK, env_->FindConnectionPoint(IPCatEvents::iid, point.put()));
  ComPtr<EventRecorder> entry_listener = orvane::com::make_object<EventRecorder>();
  DWORD cookie = 0;
  // The recorder implements the entry events, not the change event this point serves, so it is
  // refused on connecting. The Initialize below raises a change and must not stumble over it.
  EXPECT_HR(CONNECT_E_CANNOTCONNECT, point->Advise(entry_listener.get(), &cookie));
  EXPECT_HR(S_OK, initialize());
}

}  // namespace
}  // namespace drav::catalog::testing
