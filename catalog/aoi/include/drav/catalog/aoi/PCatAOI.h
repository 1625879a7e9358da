// CPCatAOI (PCatAOI): an area of interest, the lowest level of the catalog,
// one polygon feature of its class's feature class "PCAT_" + class name +
// "_AOI". Besides the entry base's columns it keeps
//
//   PARENTID, PRODUCTID, SERIESID  the GFIDs of its instance and of the
//                                  product and series above it (written)
//   VERIFIED, USEDATA              flags (long integers, -1 true)
//   MAPSCALE, REFERENCESCALE, COMPILATIONSCALE  scales
//   ENTRYTYPEID                    its entry type's GFID
//   the shape                      the polygon
//
// The optional columns (all but the three IDs) may be missing in older
// feature classes: a missing one is neither read nor written. Setting the
// shape works on a copy of the caller's polygon: its outer ring re-started
// at the vertex nearest the lower-left corner, projected into the feature
// class's spatial reference and made simple. Made only by the AOI manager.
#pragma once

#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/idl/aoi.h"

namespace drav::catalog {

class CPCatAOI final : public CPCatEntryImpl<CPCatAOI, IPCatAOI, CLSID_PCatAOI> {
  using Base = CPCatEntryImpl<CPCatAOI, IPCatAOI, CLSID_PCatAOI>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatAOI;
  // Libraries hold AOIs re-filed under a namesake before moves checked the
  // name: they load, to be listed and moved or deleted.
  static constexpr bool kLoadsTwins = true;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ICDBObject::iid ? S_OK : S_FALSE; }

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewAOI(BSTR name, BSTR description, VARIANT_BOOL visible, VARIANT_BOOL verified, VARIANT_BOOL use_data,
                     IPCatInstance* parent, IGeometry* geometry, double map_scale, double reference_scale,
                     double compilation_scale, ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  HRESULT EnsureAOIType();
  // Re-starts the polygon's only outer ring at its vertex with the least
  // (x - XMin) + (y - YMin): S_OK when moved, S_FALSE when it already starts
  // there or the polygon has more than one outer ring.
  static HRESULT NormalizeStartPoint(IPolygon* polygon);

  // The stored name and object ID of an AOI just loaded from its row, by
  // which its instance's listing is ordered (see GetRelatedAOIs): false
  // when the row has no object ID or the name is empty.
  bool ListingOrder(std::u16string_view& name, LONG& oid);

  HRESULT Sync(VARIANT_BOOL to_row) override;
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override;
  HRESULT get_ParentEntry(IPCatEntry** out) override;

  ONDREL_DECLARE_IPCatAOI

 private:
  ~CPCatAOI() override = default;
  static HRESULT FeatureClassSpatialReference(ICDBManager* manager, IProductEnvironment* environment,
                                              ComPtr<ISpatialReference>& target);
  HRESULT FindAOIFields();
  HRESULT ReadAOIColumns();
  HRESULT PrepareShape(IGeometry* geometry, ICDBManager* manager, IProductEnvironment* environment,
                       ComPtr<IGeometry>& shape);

  VARIANT_BOOL verified_ = VARIANT_FALSE, use_data_ = VARIANT_FALSE;
  double map_scale_ = 0.0, reference_scale_ = 0.0, compilation_scale_ = 0.0;
  ComPtr<IUID> type_id_;
  ComPtr<IPCatEntryType> type_;
  LONG idx_verified_ = -1, idx_use_data_ = -1, idx_parent_ = -1, idx_product_ = -1, idx_series_ = -1,
       idx_map_scale_ = -1, idx_reference_scale_ = -1, idx_compilation_scale_ = -1, idx_type_ = -1;
};

}  // namespace drav::catalog
