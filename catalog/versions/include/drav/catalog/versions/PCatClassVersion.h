// CPCatClassVersion (coclass PCatClassVersion): one numbered version of a
// catalog class, a row of PCAT_CLASSVERSION made by the class version
// manager. Beyond the version columns of the table layer it keeps CLASSID,
// the GFID of its class, resolved to the class through the catalog's class
// manager on first need. Its entry-type operations go to the catalog's
// entry type manager, looked up for each call (a class version that kept
// the manager would hold it in a ring: manager, entry type, class version).
//
// CPCatClassVersionCollection (coclass PCatClassVersionCollection): the
// list the class version manager hands out.
#pragma once

#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/CDBVersionImpl.h>
#include <Ondrel/catalog.h>

#include "drav/catalog/versions/stored_reference.h"
#include <drav/catalog/idl/versions.h>

namespace drav::catalog {

class CPCatClassVersionCollection final
    : public drav::cdb::CCDBTypedCollection<CPCatClassVersionCollection, IPCatClassVersionCollection,
                                            CLSID_PCatClassVersionCollection, IPCatClassVersion,
                                            IPCatClassVersionCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassVersionCollection;
  static constexpr std::string_view kItemMissing = "Output IPCatClassVersion is NULL";

 private:
  ~CPCatClassVersionCollection() override = default;
};

class CPCatClassVersion final
    : public drav::cdb::CCDBVersionImpl<CPCatClassVersion, IPCatClassVersion, CLSID_PCatClassVersion> {
  using Base = drav::cdb::CCDBVersionImpl<CPCatClassVersion, IPCatClassVersion, CLSID_PCatClassVersion>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassVersion;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  // A new version of a class (null: of none), registered as created.
  HRESULT InitNewClassVersion(tagCDBVersionData version, BSTR date, BSTR comment, IPCatClass* of_class,
                              ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  // The class CLASSID names, through the catalog's class manager; a class
  // it does not hand out leaves none.
  HRESULT ResolveClass();
  // The catalog's entry type manager; E_POINTER when there is none.
  HRESULT ResolveEntryTypeManager(ComPtr<IPCatEntryTypeManager>& manager);
  HRESULT Sync(VARIANT_BOOL to_row) override;

  // Lets go of the resolved class (the manager's shut-down).
  void ReleaseReferences() { class_.object = nullptr; }
  // The GFID of the class, for the manager (null for none).
  IUID* class_id() const { return class_.id.get(); }

  ONDREL_DECLARE_IPCatClassVersion

 private:
  ~CPCatClassVersion() override = default;

  StoredReference<IPCatClass> class_;
};

}  // namespace drav::catalog
