// CCKBDatasetManager (coclass CKBDatasetManager): the manager of
// CKB_DATASET. Datasets are read one by one as they are asked for, and the
// whole table at the first listing (by model version, by feature dataset or
// of all); from then on the cache counts as the whole table. It creates
// datasets, finds them by GFID, model version, name and parent, deletes
// them singly or by model version or parent, and brings older layouts of
// its table up to date. Made in place by the product library environment.
#pragma once

#include <drav/cdb/CDBManagerImpl.h>

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>

#include "CKBDataset.h"

namespace drav::models {

class CCKBDatasetManager final
    : public cdb::CCDBManagerImpl<CCKBDatasetManager, ICKBDatasetManager, CLSID_CKBDatasetManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBDatasetManager;
  static constexpr const IID& kIID = ICKBDatasetManager::iid;

  CCKBDatasetManager() { set_identity(u"CKBDatasetManager", false); }

  HRESULT EnsureLoaded();
  HRESULT LoadAll();
  HRESULT AddDatasetFields(IWorkspace* workspace);

  // IComponent
  HRESULT Initialize(IProductEnvironment* environment) override;
  HRESULT Shutdown() override;

  ONDREL_DECLARE_ICKBDatasetManager

  ONDREL_DECLARE_ICDBUpgrade

 private:
  ~CCKBDatasetManager() override = default;
  HRESULT err(HRESULT hr, std::string_view text) const { return fail(hr, text, ICKBDatasetManager::iid); }
  // The whole table into the cache once.
  HRESULT EnsureComplete();
  // Whether a dataset's parent is the feature dataset (the same object).
  static HRESULT HasParent(ICKBDataset* dataset, ICKBDataset* feature_dataset, bool& result);
};

}  // namespace drav::models
