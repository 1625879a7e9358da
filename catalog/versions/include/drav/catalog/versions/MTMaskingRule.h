// CMTMaskingRule (coclass MTMaskingRule): a named masking configuration of
// one class version, a row of MT_MASKINGRULE made by the masking rule
// manager. The system keeps its values for its clients and reads none of
// them itself:
//
//   INPUTLAYER, OUTPUTLAYER, MASKTYPE, TRANSFERATTRIBUTES   texts (a null
//       text is written as "")
//   MARGIN (64-bit float), MARGINUNITS (the platform's units, any 32-bit
//       value), PLACEDANNOONLY (16 bits, kept as given)
//   CLASSVERSIONID   the GFID of its class version, resolved through the
//       catalog's class version manager on first need
//
// A null column read from a row leaves its property as it was.
//
// CMTMaskingRuleCollection (coclass MTMaskingRuleCollection): the list the
// masking rule manager hands out.
#pragma once

#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <Ondrel/catalog.h>

#include "drav/catalog/versions/PCatEntryType.h"
#include "drav/catalog/versions/stored_reference.h"
#include <drav/catalog/idl/versions.h>

namespace drav::catalog {

class CMTMaskingRuleCollection final
    : public drav::cdb::CCDBTypedCollection<CMTMaskingRuleCollection, IMTMaskingRuleCollection,
                                            CLSID_MTMaskingRuleCollection, IMTMaskingRule,
                                            IMTMaskingRuleCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MTMaskingRuleCollection;
  static constexpr std::string_view kItemMissing = "Output IMTMaskingRule is NULL";

 private:
  ~CMTMaskingRuleCollection() override = default;
};

class CMTMaskingRule final
    : public drav::cdb::CCDBNamedObjectImpl<CMTMaskingRule, IMTMaskingRule, CLSID_MTMaskingRule> {
  using Base = drav::cdb::CCDBNamedObjectImpl<CMTMaskingRule, IMTMaskingRule, CLSID_MTMaskingRule>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MTMaskingRule;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewMaskingRule(BSTR name, BSTR description, BSTR input_layer, BSTR output_layer, double margin,
                             halvexUnits units, BSTR mask_type, VARIANT_BOOL placed_anno_only, BSTR transfer_attributes,
                             IPCatClassVersion* version, ICDBManager* manager, IProductEnvironment* environment,
                             IRowBuffer* row);
  HRESULT ResolveClassVersion() { return resolve_class_version(environment_, version_); }
  HRESULT FindMaskingRuleFields();
  HRESULT Sync(VARIANT_BOOL to_row) override;

  void ReleaseReferences() { version_.object = nullptr; }

  ONDREL_DECLARE_IMTMaskingRule

 private:
  ~CMTMaskingRule() override = default;
  HRESULT read_values();
  HRESULT set_text(Bstr& member, BSTR text);

  Bstr input_layer_, output_layer_, mask_type_, transfer_attributes_;
  double margin_ = 0;
  LONG units_ = 0;
  VARIANT_BOOL placed_anno_only_ = VARIANT_FALSE;
  StoredReference<IPCatClassVersion> version_;
  LONG idx_input_ = -1, idx_output_ = -1, idx_margin_ = -1, idx_units_ = -1, idx_mask_ = -1, idx_placed_ = -1,
       idx_transfer_ = -1, idx_version_ = -1;
};

}  // namespace drav::catalog
