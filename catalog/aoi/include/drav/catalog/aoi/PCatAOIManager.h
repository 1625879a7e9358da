// CPCatAOIManager (PCatAOIManager): the areas of interest of one catalog
// class, features of "PCAT_" + class name + "_AOI". It opens the feature
// class on first use, looks AOIs up by ID and by name under an instance
// (the cache first, then one row), lists all of them or an instance's for
// the current user, creates and deletes them, and upgrades every AOI
// feature class of a workspace. The extraction queries of a deleted AOI
// go with the Store that deletes it, so a Cancel keeps both. Made by the
// catalog environment per class name and initialised through
// IPCatManagerForClassInit with the class's instance manager as parent.
//
// CPCatAOICollection: the AOIs a listing hands out, in listing order.
#pragma once

#include <set>
#include <string>

#include "drav/catalog/PCatEntryCollectionImpl.h"
#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/aoi/PCatAOI.h"

namespace drav::catalog {

class CPCatAOICollection final
    : public CPCatEntryCollectionImpl<CPCatAOICollection, IPCatAOICollection, CLSID_PCatAOICollection, IPCatAOI,
                                      IPCatAOICollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatAOICollection;

  // An item as an AOI straight from the item (the same answer as through
  // the entry: null with S_OK for anything else); an index out of range
  // fails as the list's other items do.
  HRESULT Item(LONG index, IPCatAOI** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const std::vector<ComPtr<ICDBObject>>& all = items();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size() || !all[static_cast<std::size_t>(index)])
      return Base::Item(index, out);
    all[static_cast<std::size_t>(index)]->QueryInterface(IPCatAOI::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }

 private:
  using Base = CPCatEntryCollectionImpl<CPCatAOICollection, IPCatAOICollection, CLSID_PCatAOICollection, IPCatAOI,
                                        IPCatAOICollectionAdmin>;
  template <typename P>
  using ComPtr = orvane::com::ComPtr<P>;
  ~CPCatAOICollection() override = default;
};

class CPCatAOIManager final : public CPCatManagerImpl<CPCatAOIManager, IPCatAOIManager, CLSID_PCatAOIManager,
                                                      IPCatManagerForClassInit, IAOIShapeTarget> {
  using Base = CPCatManagerImpl<CPCatAOIManager, IPCatAOIManager, CLSID_PCatAOIManager, IPCatManagerForClassInit,
                                IAOIShapeTarget>;

 public:
  using Entry = CPCatAOI;
  static constexpr std::u16string_view kProgID = VIPROGID_PCatAOIManager;
  static constexpr unsigned kUpgradeText = 164;
  static constexpr std::u16string_view kClassTables = u"_AOI";
  static constexpr bool kClassFeatureClasses = true;

  CPCatAOIManager();

  std::u16string TableName() const { return u"PCAT_" + std::u16string(class_name_.view()) + u"_AOI"; }
  HRESULT LookupById(IUID* id, IPCatEntry** out);
  HRESULT LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out);
  HRESULT UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded);

  HRESULT Initialize(IProductEnvironment*) override { return E_NOTIMPL; }
  HRESULT Cancel() override;
  HRESULT Commit() override;

  ONDREL_DECLARE_IPCatAOIManager

  // IAOIShapeTarget: the feature class's, once it is open.
  HRESULT GetShapeSpatialReference(ISpatialReference** reference) override;

  // IPCatManagerForClassInit
  HRESULT InitializeManagerForClass(BSTR class_name, IPCatManager* parent, IProductEnvironment* environment) override {
    return Base::InitializeManagerForClass(class_name, parent, environment);
  }

  // The upgrade steps: the scale columns with the instances' scales copied
  // into every feature class's AOIs (while no record says the upgrade was
  // done), then the use-data flag, the compilation scale and the entry type.
  static HRESULT AddScaleFields(IWorkspace* workspace);
  static HRESULT AddUseDataFields(IWorkspace* workspace);
  // Copies MapScale and ReferenceScale of every instance into its AOIs
  // (the features whose PARENTID names it).
  static HRESULT CopyInstanceScales(IWorkspace* workspace, BSTR instance_table, BSTR aoi_class);
  // A nullable long-integer field with the domain "Code_CKB_Bool" (the
  // workspace's, else a new one registered in it).
  static HRESULT MakeBooleanField(IWorkspace* workspace, BSTR name, IField** field);

 private:
  ~CPCatAOIManager() override = default;
  HRESULT LoadRow(IRowBuffer* row, ComPtr<IPCatAOI>& aoi);
  bool SeesEveryEntry();
  // Whether the instance's AOIs are read in the table's order (see
  // GetRelatedAOIs), and how many rows it has when they are.
  HRESULT ReadsInTableOrder(std::u16string_view parent_key, bool& in_order, LONG& rows);
  HRESULT DeleteQueriesOfDeletedAOIs();
  // GFID keys of the AOIs deleted since the last Store whose extraction
  // queries go with the next one.
  std::set<std::u16string> queries_to_delete_;
  ComPtr<ISpatialReference> shape_reference_;
};

}  // namespace drav::catalog
