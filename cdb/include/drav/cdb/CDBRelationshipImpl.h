// CCDBRelationshipImpl: a link between two stored objects, kept as three
// GUID texts: TOOLID (the CLSID of the relationship manager that owns the
// link), ORIGINID and DESTINATIONID (the GFIDs of the two objects). All links
// of the system are rows of the one table CKB_RELMANAGER, told apart by
// TOOLID. Identifiers handed in are shared with the caller; identifiers read
// from a row are new UID objects, so UIDs handed out before keep their old
// values when the link re-reads its row.
//
// CCDBRelationship (coclass CDBRelationship, CDBRelationship.h) is the
// generic link of this layer; the typed links of other subsystems derive
// from the template the same way.
#pragma once

#include "drav/cdb/CDBObjectImpl.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::cdb {

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBRelationshipImpl : public CCDBObjectImpl<T, I, Clsid, ICDBRelationshipAdmin, Extra...> {
  static_assert(std::is_base_of_v<ICDBRelationship, I>, "a link's interface derives from ICDBRelationship");
  using Base = CCDBObjectImpl<T, I, Clsid, ICDBRelationshipAdmin, Extra...>;

 public:
  // ------------------------------------------------------------ class operations
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override {
    if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
    if (HRESULT hr = FindRelationshipFields(); FAILED(hr)) return hr;
    return read_ids();
  }

  virtual HRESULT FindRelationshipFields() {
    if (!this->fields_) return E_FAIL;
    if (idx_tool_ != -1) return S_OK;
    static const Bstr tool(u"TOOLID"), destination(u"DESTINATIONID"), origin(u"ORIGINID");
    return Base::find_fields(this->fields_.get(),
                             {{tool, &idx_tool_}, {destination, &idx_destination_}, {origin, &idx_origin_}});
  }

  // ------------------------------------------------------------ ICDBRelationshipAdmin
  HRESULT Init(IUID* tool, IUID* origin, IUID* destination, ICDBManager* manager, IProductEnvironment* environment,
               IRowBuffer* row) override {
    if (!tool) return Base::fail(E_POINTER, "Input Tool ID is NULL", ICDBRelationship::iid);
    if (!origin) return Base::fail(E_POINTER, "Input Origin ID is NULL", ICDBRelationship::iid);
    if (!destination) return Base::fail(E_POINTER, "Input Destination ID is NULL", ICDBRelationship::iid);
    if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
    tool_ = tool;
    origin_ = origin;
    destination_ = destination;
    return S_OK;
  }

  // ------------------------------------------------------------ ICDBRelationship
  ONDREL_DECLARE_ICDBRelationship

  // ------------------------------------------------------------ ICDBSyncObjectAdmin
  HRESULT Sync(VARIANT_BOOL to_row) override {
    if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
    if (HRESULT hr = FindRelationshipFields(); FAILED(hr)) return hr;
    if (to_row != VARIANT_TRUE) return read_ids();
    const std::pair<LONG, IUID*> ids[] = {
        {idx_tool_, tool_.get()}, {idx_destination_, destination_.get()}, {idx_origin_, origin_.get()}};
    for (auto [index, id] : ids) {
      if (!id) return E_POINTER;
      Variant value;
      if (HRESULT hr = id->get_Value(value.put()); FAILED(hr)) return hr;
      if (HRESULT hr = this->row_->put_Value(index, value); FAILED(hr)) return hr;
    }
    return S_OK;
  }

 protected:
  CCDBRelationshipImpl() = default;
  ~CCDBRelationshipImpl() override = default;

  ComPtr<IUID> tool_, origin_, destination_;
  LONG idx_tool_ = -1, idx_destination_ = -1, idx_origin_ = -1;

 private:
  static HRESULT give(const ComPtr<IUID>& id, IUID** out) {
    if (!out) return Base::fail(E_POINTER, "Output IUID is NULL", ICDBRelationship::iid);
    return id.copy_to(out);
  }
  HRESULT take(ComPtr<IUID>& member, IUID* id) {
    if (!id) return Base::fail(E_POINTER, "Input IUID is NULL", ICDBRelationship::iid);
    member = id;
    return this->object_changed();
  }
  // A refusal by the UID object is ignored: a null column leaves a new, empty UID.
  HRESULT read_id(LONG index, ComPtr<IUID>& member) {
    Variant value;
    if (HRESULT hr = this->row_->get_Value(index, value.put()); FAILED(hr)) return hr;
    ComPtr<IUID> id;
    if (HRESULT hr = new_uid(id); FAILED(hr)) return hr;
    id->put_Value(value);
    member = id;
    return S_OK;
  }
  HRESULT read_ids() {
    if (HRESULT hr = read_id(idx_tool_, tool_); FAILED(hr)) return hr;
    if (HRESULT hr = read_id(idx_destination_, destination_); FAILED(hr)) return hr;
    return read_id(idx_origin_, origin_);
  }
};

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBRelationshipImpl<T, I, Clsid, Extra...>::get_ToolID(IUID** out) { return give(tool_, out); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBRelationshipImpl<T, I, Clsid, Extra...>::get_OriginID(IUID** out) { return give(origin_, out); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBRelationshipImpl<T, I, Clsid, Extra...>::get_DestID(IUID** out) { return give(destination_, out); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBRelationshipImpl<T, I, Clsid, Extra...>::put_ToolID(IUID* id) { return take(tool_, id); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBRelationshipImpl<T, I, Clsid, Extra...>::put_OriginID(IUID* id) { return take(origin_, id); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBRelationshipImpl<T, I, Clsid, Extra...>::put_DestID(IUID* id) { return take(destination_, id); }

}  // namespace drav::cdb
