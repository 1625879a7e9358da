// CPCatProduct: a product, the fourth level of the catalog: a row of its
// class's table "PCAT_" + class + "_PRODUCT" below a series, the parent of
// instances. Besides the entry's columns it holds
//
//   PRODUCTCODE, BARCODE, REFERENCECODE  free texts (none is written as "")
//   MXDID        its map document, a library file (counted)
//   ENTRYTYPEID  its product type, an entry type
//   PARENTID     its series
//
// The map document's count changes with the Store that writes the row
// (linked_objects.h). A product is visible exactly when its series is; it
// creates, finds and deletes its instances through the instance manager of
// its class.
#pragma once

#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/products/linked_objects.h"

namespace drav::catalog {

class CPCatProduct final : public CPCatEntryImpl<CPCatProduct, IPCatProduct, CLSID_PCatProduct, IPCatCountedLinks> {
  using Base = CPCatEntryImpl<CPCatProduct, IPCatProduct, CLSID_PCatProduct, IPCatCountedLinks>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatProduct;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IPCatProduct::iid ? S_OK : Base::InterfaceSupportsErrorInfo(riid);
  }

  // ------------------------------------------------------------ class operations
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewProduct(BSTR name, BSTR description, VARIANT_BOOL visible, BSTR product_code, BSTR barcode,
                         BSTR reference_code, IPCatSeries* series, IPCatEntryType* type, ICKBFile* mxd,
                         ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  HRESULT LoadProductType() { return fetch_entry_type(this->catalog_, type_); }
  // The map document, resolved from its ID; a product without one asks for
  // its default (and the series' template), which the next commit makes.
  // S_OK, possibly with none.
  HRESULT EnsureMXD();
  // The default map document, made now from the series' template when the
  // product has none (a library file named after the product whose document
  // holds the product's catalog path in its stream "PNPRODUCT"); S_OK and
  // none when the series has no template.
  HRESULT MakeDefaultDocument() override;

  // ------------------------------------------------------------ IPCatEntry
  HRESULT get_ParentEntry(IPCatEntry** out) override;
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override;

  // ------------------------------------------------------------ IPCatProduct
  ONDREL_DECLARE_IPCatProduct

  // ------------------------------------------------------------ ICDBSyncObjectAdmin
  HRESULT Sync(VARIANT_BOOL to_row) override;

  // ------------------------------------------------------------ IPCatCountedLinks
  HRESULT GetCountedLinks(std::vector<CountedLink>* links) override;
  HRESULT LinksCommitted() override;

 private:
  ~CPCatProduct() override = default;
  HRESULT find_product_fields();
  HRESULT read_own_columns();
  HRESULT set_code(Bstr& code, BSTR text);
  HRESULT make_mxd(ICKBFile* source);

  Link<IPCatEntryType> type_;
  Link<ICKBFile> mxd_;
  Bstr product_code_, barcode_, reference_code_;
  bool fields_found_ = false;
  LONG idx_product_code_ = -1, idx_barcode_ = -1, idx_reference_code_ = -1, idx_mxd_ = -1, idx_type_ = -1,
       idx_parent_ = -1;
};

}  // namespace drav::catalog
