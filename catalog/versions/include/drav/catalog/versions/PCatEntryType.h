// CPCatEntryType (coclass PCatEntryType): a named kind of catalog entry
// that one class version allows at one catalog level, a row of
// PCAT_ENTRYTYPE made by the entry type manager: NAME, ALIAS, DESCRIPTION,
// ENTRYLEVEL (any 32-bit value, kept as given) and CLASSVERSIONID, the
// GFID of its class version, resolved through the catalog's class version
// manager on first need.
//
// CPCatEntryTypeCollection (coclass PCatEntryTypeCollection): the list the
// entry type manager hands out.
#pragma once

#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <Ondrel/catalog.h>

#include "drav/catalog/versions/stored_reference.h"
#include <drav/catalog/idl/versions.h>

namespace drav::catalog {

class CPCatEntryTypeCollection final
    : public drav::cdb::CCDBTypedCollection<CPCatEntryTypeCollection, IPCatEntryTypeCollection,
                                            CLSID_PCatEntryTypeCollection, IPCatEntryType,
                                            IPCatEntryTypeCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatEntryTypeCollection;
  static constexpr std::string_view kItemMissing = "Output IPCatEntryType is NULL";

 private:
  ~CPCatEntryTypeCollection() override = default;
};

// The class version of an object that names one by CLASSVERSIONID, through
// the catalog's class version manager: none when the catalog environment
// is missing or the manager does not hand it out.
HRESULT resolve_class_version(IProductEnvironment* environment, StoredReference<IPCatClassVersion>& reference);

class CPCatEntryType final
    : public drav::cdb::CCDBNamedObjectImpl<CPCatEntryType, IPCatEntryType, CLSID_PCatEntryType> {
  using Base = drav::cdb::CCDBNamedObjectImpl<CPCatEntryType, IPCatEntryType, CLSID_PCatEntryType>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatEntryType;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewEntryType(BSTR name, BSTR description, pcatEntryLevel level, IPCatClassVersion* version,
                           ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  HRESULT ResolveClassVersion() { return resolve_class_version(environment_, version_); }
  HRESULT Sync(VARIANT_BOOL to_row) override;

  void ReleaseReferences() { version_.object = nullptr; }
  IUID* class_version_id() const { return version_.id.get(); }

  ONDREL_DECLARE_IPCatEntryType

 private:
  ~CPCatEntryType() override = default;
  HRESULT read_level();

  LONG level_ = pcatELOther;  // a null ENTRYLEVEL reads as pcatELOther
  StoredReference<IPCatClassVersion> version_;
};

}  // namespace drav::catalog
