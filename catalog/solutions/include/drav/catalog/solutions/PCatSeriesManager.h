// CPCatSeriesManager (PCatSeriesManager): the series of one catalog class,
// kept in the class's table "PCAT_" + class name + "_SERIES". It reads the
// whole table when it first opens it, looks series up by ID and by name
// under a class, lists them (all, or those of a class) for the current
// user, creates and deletes them (with their products on request), applies
// the reference counts of their templates with its Store, and upgrades
// every series table of a workspace. Made by the catalog environment per
// class name and initialised through IPCatManagerForClassInit.
#pragma once

#include <Ondrel/framework.h>

#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/solutions/PCatSeries.h"
#include "drav/catalog/solutions/pending_references.h"

namespace drav::catalog {

class CPCatSeriesManager final
    : public CPCatManagerImpl<CPCatSeriesManager, IPCatSeriesManager, CLSID_PCatSeriesManager, IPCatManagerForClassInit,
                              IPCatPendingReferences> {
  using Base = CPCatManagerImpl<CPCatSeriesManager, IPCatSeriesManager, CLSID_PCatSeriesManager,
                                IPCatManagerForClassInit, IPCatPendingReferences>;

 public:
  using Entry = CPCatSeries;
  static constexpr std::u16string_view kProgID = VIPROGID_PCatSeriesManager;
  static constexpr unsigned kUpgradeText = 155;
  static constexpr std::u16string_view kClassTables = u"_SERIES";
  static constexpr bool kClassFeatureClasses = false;

  CPCatSeriesManager();

  std::u16string TableName() const { return u"PCAT_" + std::u16string(class_name_.view()) + u"_SERIES"; }
  HRESULT LookupById(IUID* id, IPCatEntry** out);
  HRESULT LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out);
  HRESULT UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded);

  HRESULT Initialize(IProductEnvironment*) override { return E_NOTIMPL; }
  HRESULT Cancel() override;
  HRESULT Commit() override;

  ONDREL_DECLARE_IPCatSeriesManager

  // IPCatManagerForClassInit
  HRESULT InitializeManagerForClass(BSTR class_name, IPCatManager* parent, IProductEnvironment* environment) override {
    return Base::InitializeManagerForClass(class_name, parent, environment);
  }
  HRESULT NoteReference(ICDBObject* owner, IUnknown* target, LONG delta) override {
    return references_.note(owner, target, delta);
  }

  static HRESULT UpgradeStandardFields(IWorkspace* workspace);
  static HRESULT DropColorSeparationField(IWorkspace* workspace);

 private:
  ~CPCatSeriesManager() override = default;
  PendingReferences references_;
};

}  // namespace drav::catalog
