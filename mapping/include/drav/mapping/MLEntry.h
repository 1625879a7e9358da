// CMLEntry (coclass MLEntry): a model key entry, one row of ML_ENTRY. It
// ties a stable model key (a UID shared with whoever gave it, never copied)
// to the physical name of a table, feature class or field:
//
//   MLSUBTYPE    the entry type (mlEntryType, 32-bit)
//   MLKEY        the key's GUID text (null for an entry without a key)
//   MLVALUE      the physical name ("" for an entry without one)
//   MLVALUETYPE  the field type of a field entry, the table type of a table
//                entry; not written for any other entry
//
// The entry's ID is its GFID, made at creation; the key is separate and
// nothing makes keys unique. Only the entry manager makes entries.
#pragma once

#include <Ondrel/mapping.h>

#include "drav/cdb/CDBObjectCollectionImpl.h"
#include "drav/cdb/CDBObjectImpl.h"
#include <drav/mapping/idl/mapping.h>

namespace drav::mapping {

using cdb::Bstr;
using cdb::ComPtr;
using cdb::Variant;

class CMLEntry final : public cdb::CCDBObjectImpl<CMLEntry, IMLEntry, CLSID_MLEntry> {
  using Base = cdb::CCDBObjectImpl<CMLEntry, IMLEntry, CLSID_MLEntry>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MLEntry;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewField(IUID* key, BSTR value, halvexFieldType field_type, ICDBManager* manager,
                       IProductEnvironment* environment, IRowBuffer* row);
  HRESULT InitNewTable(IUID* key, BSTR value, mlTableType table_type, ICDBManager* manager,
                       IProductEnvironment* environment, IRowBuffer* row);
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_IMLEntry

 private:
  ~CMLEntry() override = default;
  HRESULT InitNewEntry(IUID* key, BSTR value, ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  HRESULT FindMLFields();
  HRESULT ReadColumns();
  HRESULT ReadValueType();
  static HRESULT entry_fail(HRESULT hr, std::string_view text) { return fail(hr, text, IMLEntry::iid); }

  mlEntryType entry_type_ = mlETOther;
  mlTableType table_type_ = mlTTOther;
  halvexFieldType field_type_ = static_cast<halvexFieldType>(-1);
  Bstr value_;
  ComPtr<IUID> key_;
  LONG idx_subtype_ = -1, idx_key_ = -1, idx_value_ = -1, idx_value_type_ = -1;
};

class CMLEntryCollection final
    : public cdb::CCDBTypedCollection<CMLEntryCollection, IMLEntryCollection, CLSID_MLEntryCollection, IMLEntry,
                                      IMLEntryCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MLEntryCollection;
  static constexpr std::string_view kItemMissing = "Output IMLEntry is NULL";

 private:
  ~CMLEntryCollection() override = default;
};

}  // namespace drav::mapping
