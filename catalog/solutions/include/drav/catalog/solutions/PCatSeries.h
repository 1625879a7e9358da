// CPCatSeries (PCatSeries): a series, the third level of the catalog, one
// row of its class's table "PCAT_" + class name + "_SERIES". Besides the
// entry base's columns it keeps
//
//   PARENTID       the GFID of its catalog class
//   TEMPLATEMXDID  the GFID of its template map document (a library file)
//   ENTRYTYPEID    the GFID of its series type (an entry type)
//
// A series without a template makes one, on the first read once its
// catalog ID exists, from its class's template: a library file named after
// the series that carries the series' catalog path in its "PNSERIES"
// stream. The template is counted: the change of the count goes with the
// Store that writes the row (pending_references.h). Its products are kept
// by the product manager of its class (its child manager). Made only by
// the series manager.
#pragma once

#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/idl/solutions.h"

namespace drav::catalog {

class CPCatSeries final : public CPCatEntryImpl<CPCatSeries, IPCatSeries, CLSID_PCatSeries, IPCatSeriesTemplate> {
  using Base = CPCatEntryImpl<CPCatSeries, IPCatSeries, CLSID_PCatSeries, IPCatSeriesTemplate>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatSeries;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewSeries(BSTR name, BSTR description, VARIANT_BOOL visible, IPCatClass* klass,
                        IPCatEntryType* series_type, ICKBFile* template_mxd, ICDBManager* manager,
                        IProductEnvironment* environment, IRowBuffer* row);
  HRESULT LoadSeriesType();
  // The template by its ID; a series without one asks for its default
  // (and the class's), which the next commit makes: S_OK (possibly with
  // none), S_FALSE while the catalog ID is not built yet.
  HRESULT EnsureTemplateMXD();
  // The default template, made now from the class's when the series has
  // none (what the series manager's commit calls for a series asked for it).
  HRESULT MakeDefaultDocument() override;
  HRESULT Sync(VARIANT_BOOL to_row) override;
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override;
  HRESULT get_ParentEntry(IPCatEntry** out) override;

  ONDREL_DECLARE_IPCatSeries

  HRESULT HeldTemplate(ICKBFile** file) override;

 private:
  ~CPCatSeries() override;
  HRESULT FindSeriesFields();
  HRESULT ResolveTemplate();
  HRESULT MakeTemplate();

  ComPtr<IUID> type_id_;
  ComPtr<IPCatEntryType> type_;
  ComPtr<IUID> template_id_;
  ComPtr<ICKBFile> template_;
  LONG idx_template_ = -2, idx_type_ = -1, idx_parent_ = -1;  // -2: not looked up yet
};

}  // namespace drav::catalog
