// CCDBObjectImpl: the template every stored object of the system is made
// from. One object stands for one row of one table of the layer:
//
//   column         read into      written from
//   GFID           the ID (UID)   the ID's value, once, by InitNew
//   CREATOR        Creator        Creator ("" while null)
//   CREATION_DATE  CreationDate   CreationDate (nothing while null)
//   EDITOR         Editor         Editor ("" while null)
//   LAST_MOD       LastMod        LastMod (nothing while null)
//
// GFID must exist; a table may lack any audit column (its index stays -1 and
// it is skipped both ways). An object never touches its table: its manager
// hands it a row buffer and, at commit, stores that buffer after Sync(TRUE)
// copied the object into it.
//
// Writing a new class (see CCDBToolVersion, CCDBRelationship and the sample
// classes of cdb/testing for complete ones):
//
//   class CThing final : public CCDBNamedObjectImpl<CThing, IThing, CLSID_Thing, IThingAdmin> {
//    public:
//     static constexpr std::u16string_view kProgID = VIPROGID_Thing;
//     ONDREL_DECLARE_IThing  // IThing's own members, defined out of the class
//     // own columns: override InitFromRow and Sync, each calling the base first
//   };
//
// The trailing parameters are the class's further interfaces (its admin
// interface); QueryInterface answers them, I and I's bases, the two admin
// interfaces and ISupportErrorInfo; IUnknown is I (the object's identity).
//
// Row buffer: a derived class reads and writes row_ only in its Sync (after
// the base Sync), never elsewhere: after a commit inserted the object, row_
// is the buffer it was inserted from until the base Sync (or get_RowBuffer)
// fetches the stored row.
//
// Back pointers: the manager and the product environment are held without
// a reference (the manager's cache owns the object); the row buffer, the
// ID, the field list and the workspace are owned.
//
// Threading: apartment model; an object is used on its manager's thread.
#pragma once

#include <array>

#include <orvane/com/object.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/cdb/admin.h"
#include "drav/cdb/support.h"

namespace drav::cdb {

// A stored class that clients may also create inside an outer object says
// so before its definition:
//   class CThing;
//   template <> inline constexpr bool kAggregatableStoredObject<CThing> = true;
template <typename T>
inline constexpr bool kAggregatableStoredObject = false;

namespace detail {
template <bool Aggregatable, typename... List>
struct StoredObjectBase {
  using type = orvane::com::ComObject<List...>;
};
template <typename... List>
struct StoredObjectBase<true, List...> {
  using type = orvane::com::AggregatableObject<List...>;
};
}  // namespace detail

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBObjectImpl
    : public detail::StoredObjectBase<kAggregatableStoredObject<T>, T, I, ICDBObjectAdmin, ICDBSyncObjectAdmin,
                                      ICDBStoredObjectAdmin, ISupportErrorInfo, Extra...>::type {
  static_assert(std::is_base_of_v<ICDBObject, I>, "a stored object's public interface derives from ICDBObject");

 public:
  static constexpr const CLSID& clsid = Clsid;

  // ------------------------------------------------------------ ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ICDBObject::iid ? S_OK : S_FALSE; }

  // ------------------------------------------------------------ class operations

  // Initialises the object from a row read from the table and reports it to
  // the manager as loaded (which caches it).
  virtual HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
    // What a loading manager handed over (UseArrival), for this manager only.
    if (arrival_ && arrival_->owner != manager) arrival_ = nullptr;
    RowArrival* const arrival = arrival_;
    if (HRESULT hr = hold(manager, environment, row, arrival); FAILED(hr)) return hr;
    if (HRESULT hr = FindFields(); FAILED(hr)) return hr;
    if (arrival) {
      // The loading manager read this row's GFID already and knows the
      // workspace of its table.
      workspace_ = arrival->workspace;
      id_ = nullptr;
    } else {
      if (HRESULT hr = workspace_of_row(row, workspace_, manager_fields_); FAILED(hr)) return hr;
      Variant value;
      if (HRESULT hr = row->get_Value(idx_gfid_, value.put()); FAILED(hr)) return hr;
      if (HRESULT hr = adopt_key(value); FAILED(hr)) return hr;
    }
    if (HRESULT hr = read_audit(); FAILED(hr)) return hr;
    if (arrival) return arrival->admin->ObjectLoaded(self());
    return notify_manager(&ICDBManagerAdmin::ObjectLoaded);
  }

  // For a manager's load, before InitFromRow: the key of the row's GFID (a
  // GUID text the manager read and put in key form already, so that the
  // object does not read and check it a second time) and what else the
  // manager knows (see RowArrival). The arrival must stay valid until
  // InitFromRow returns; the manager then forgets it with a null one.
  void UseArrival(RowArrival* arrival) {
    if (arrival) key_.assign(arrival->key);
    arrival_ = arrival;
  }
  // The object as its manager's calls name it.
  ICDBObject* AsObject() { return self(); }

  // Initialises a new object on a fresh row buffer: a new GFID (written to
  // the row at once), creator and editor the current user, creation date
  // and LastMod the database time (else local time; none without a table).
  virtual HRESULT InitNew(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
    if (HRESULT hr = hold(manager, environment, row); FAILED(hr)) return hr;
    if (HRESULT hr = workspace_of_row(row, workspace_, manager_fields_); FAILED(hr)) return hr;
    ComPtr<IUID> id;
    if (HRESULT hr = new_uid(id); FAILED(hr)) return hr;
    if (HRESULT hr = id->Generate(); FAILED(hr)) return hr;
    Variant value;
    if (HRESULT hr = id->get_Value(value.put()); FAILED(hr)) return hr;
    id_ = id;
    if (HRESULT hr = take_uid_key(id.get(), value); FAILED(hr)) return hr;
    if (HRESULT hr = FindFields(); FAILED(hr)) return hr;
    if (HRESULT hr = row->put_Value(idx_gfid_, value); FAILED(hr)) return hr;
    if (HRESULT hr = notify_manager(&ICDBManagerAdmin::ObjectCreated); FAILED(hr)) return hr;
    if (HRESULT hr = current_user(creator_); FAILED(hr)) return hr;
    editor_ = creator_;
    if (workspace_) {
      Bstr stamp;
      const HRESULT stamped = stamp_now(workspace_.get(), stamp);
      creation_date_.assign(stamp);
      if (FAILED(stamped)) return stamped;
      last_mod_.assign(std::move(stamp));
    }
    return S_OK;
  }

  // Looks up the audit column indices once (-1 for a missing column).
  virtual HRESULT FindFields() {
    if (!fields_) return E_FAIL;
    if (idx_gfid_ != -1) return S_OK;
    static const Bstr creator(u"CREATOR"), creation_date(u"CREATION_DATE"), editor(u"EDITOR"),
        last_mod(u"LAST_MOD");
    return find_fields(fields_.get(), {{kGfidName(), &idx_gfid_},
                                       {creator, &idx_creator_},
                                       {creation_date, &idx_creation_date_},
                                       {editor, &idx_editor_},
                                       {last_mod, &idx_last_mod_}});
  }

  // ------------------------------------------------------------ ICDBObject
  ONDREL_DECLARE_ICDBObject

  // ------------------------------------------------------------ ICDBObjectAdmin
  HRESULT get_RowBuffer(IRowBuffer** out) override {
    if (!out) return fail(E_POINTER, "Output IRowBuffer is NULL", ICDBObjectAdmin::iid);
    *out = nullptr;
    if (HRESULT hr = bind_stored_row(); FAILED(hr)) return hr;
    return row_.copy_to(out);
  }
  HRESULT put_RowBuffer(IRowBuffer* row) override {
    if (!row) return fail(E_INVALIDARG, "Input IRowBuffer is NULL", ICDBObjectAdmin::iid);
    row_ = row;
    stored_table_ = nullptr;
    return this->Sync(VARIANT_FALSE);
  }
  HRESULT get_Manager(ICDBManager** out) override {
    if (!out) return fail(E_POINTER, "Output ICDBManager is NULL", ICDBObjectAdmin::iid);
    *out = manager_;
    if (manager_) manager_->AddRef();
    return S_OK;
  }
  HRESULT put_ID(IUID* id) override {
    id_ = id;
    key_.clear();
    if (id && FAILED(take_uid_key(id))) key_.clear();
    return S_OK;
  }

  // ------------------------------------------------------------ ICDBStoredObjectAdmin
  HRESULT get_Key(std::u16string* key) override {
    if (!key) return E_POINTER;
    key->assign(key_.view());
    return key_.empty() ? S_FALSE : S_OK;
  }
  HRESULT BindStoredRow(ITable* table, LONG oid) override {
    if (!table) return E_POINTER;
    stored_table_ = table;
    stored_oid_ = oid;
    return S_OK;
  }
  HRESULT put_Creator(BSTR text) override { return assign(creator_, text); }
  HRESULT put_CreationDate(BSTR text) override { return assign_date(creation_date_, text); }
  HRESULT put_Editor(BSTR text) override { return assign(editor_, text); }
  HRESULT put_LastMod(BSTR text) override { return assign_date(last_mod_, text); }

  HRESULT Touch() override {
    if (HRESULT hr = current_user(editor_); FAILED(hr)) return hr;
    if (!workspace_) return S_OK;
    Bstr stamp;
    const HRESULT hr = stamp_now(workspace_.get(), stamp);
    last_mod_.assign(std::move(stamp));
    return hr;
  }

  // ------------------------------------------------------------ ICDBSyncObjectAdmin

  // Derived templates override Sync and call this one first.
  HRESULT Sync(VARIANT_BOOL to_row) override {
    if (HRESULT hr = bind_stored_row(); FAILED(hr)) return hr;
    if (HRESULT hr = FindFields(); FAILED(hr)) return hr;
    if (!row_) return E_POINTER;
    if (to_row != VARIANT_FALSE) {
      if (idx_creator_ >= 0)
        if (HRESULT hr = write_text(row_.get(), idx_creator_, creator_); FAILED(hr)) return hr;
      if (idx_creation_date_ >= 0 && !creation_date_.is_null())
        if (HRESULT hr = write_date(row_.get(), idx_creation_date_, creation_date_); FAILED(hr)) return hr;
      if (idx_editor_ >= 0)
        if (HRESULT hr = write_text(row_.get(), idx_editor_, editor_); FAILED(hr)) return hr;
      if (idx_last_mod_ >= 0 && !last_mod_.is_null())
        if (HRESULT hr = write_date(row_.get(), idx_last_mod_, last_mod_); FAILED(hr)) return hr;
      return S_OK;
    }
    return read_audit();
  }

 protected:
  CCDBObjectImpl() = default;
  ~CCDBObjectImpl() override = default;

  struct FieldSlot {
    const Bstr& name;
    LONG* index;
  };
  // Looks each name up in order; the first failing lookup ends it. The
  // rows of one table share one field list, so the object's manager keeps
  // the indices it found (ICDBManagerFieldCache) for the next object of
  // the same list.
  HRESULT find_fields(IFields* fields, std::initializer_list<FieldSlot> slots) {
    const void* tag = slots.size() ? &slots.begin()->name : nullptr;
    const LONG count = static_cast<LONG>(slots.size());
    std::array<LONG, 16> indices{};
    // Found by an object of the same load before (the same list and names).
    RowArrival* const arrival = slots.size() <= indices.size() ? arrival_ : nullptr;
    if (arrival)
      for (std::size_t k = 0; k < arrival->found_count; ++k)
        if (const RowArrival::Found& f = arrival->found[k];
            f.fields.get() == fields && f.tag == tag && f.count == slots.size()) {
          std::size_t i = 0;
          for (const FieldSlot& s : slots) *s.index = f.indices[i++];
          return S_OK;
        }
    const bool cacheable = manager_fields_ && slots.size() <= indices.size();
    if (cacheable && manager_fields_->FindCachedFields(fields, tag, count, indices.data()) == S_OK) {
      std::size_t i = 0;
      for (const FieldSlot& s : slots) *s.index = indices[i++];
      remember_found(arrival, fields, tag, slots.size(), indices);
      return S_OK;
    }
    std::size_t i = 0;
    for (const FieldSlot& s : slots) {
      if (HRESULT hr = fields->FindField(s.name, s.index); FAILED(hr)) return hr;
      if (i < indices.size()) indices[i++] = *s.index;
    }
    if (cacheable) manager_fields_->CacheFields(fields, tag, count, indices.data());
    remember_found(arrival, fields, tag, slots.size(), indices);
    return S_OK;
  }

  // find_fields for a load before InitFromRow of this class took the
  // manager (a derived class reading a column first): through the column
  // indices of the manager's load, else its field cache, as InitFromRow
  // finds them.
  HRESULT find_fields_of_load(ICDBManager* manager, IFields* fields, std::initializer_list<FieldSlot> slots) {
    if (arrival_ && arrival_->owner != manager) arrival_ = nullptr;
    ICDBManagerFieldCache* const known = manager_fields_;
    manager_fields_ = arrival_ ? arrival_->fields : nullptr;
    if (!arrival_ && manager)
      if (ICDBManagerFieldCache* cache = nullptr;
          SUCCEEDED(manager->QueryInterface(ICDBManagerFieldCache::iid, reinterpret_cast<void**>(&cache))) && cache) {
        manager_fields_ = cache;
        cache->Release();
      }
    const HRESULT hr = find_fields(fields, slots);
    manager_fields_ = known;
    return hr;
  }

  static void remember_found(RowArrival* arrival, IFields* fields, const void* tag, std::size_t count,
                             const std::array<LONG, 16>& indices) {
    if (!arrival || arrival->found_count == arrival->found.size()) return;
    arrival->found[arrival->found_count++] = {ComPtr<IFields>(fields), tag, count, indices};
  }

  // Error information with this class's ProgID as source.
  static HRESULT fail(HRESULT hr, std::string_view text, REFIID iid) { return report(hr, text, T::kProgID, iid); }

  static HRESULT copy_text(const Bstr& member, BSTR* out) {
    if (!out) return fail(E_POINTER, "Output BSTR is NULL", ICDBObject::iid);
    return member.copy_to(out);
  }
  static HRESULT assign(Bstr& member, BSTR text) {
    member = text ? Bstr(orvane::com::bstr_view(text)) : Bstr();
    return (text && member.is_null()) ? E_OUTOFMEMORY : S_OK;
  }
  static HRESULT copy_date(const DateText& member, BSTR* out) {
    if (!out) return fail(E_POINTER, "Output BSTR is NULL", ICDBObject::iid);
    return member.copy_to(out);
  }
  static HRESULT assign_date(DateText& member, BSTR text) {
    Bstr copy;
    const HRESULT hr = assign(copy, text);
    member.assign(std::move(copy));
    return hr;
  }
  static HRESULT write_date(IRowBuffer* row, LONG index, const DateText& member) {
    BSTR text = nullptr;
    if (HRESULT hr = member.text(text); FAILED(hr)) return hr;
    return write_text(row, index, text);
  }

  // Reports a change of a property to the manager (which stamps the object).
  HRESULT object_changed() { return notify_manager(&ICDBManagerAdmin::ObjectChanged); }

  HRESULT notify_manager(HRESULT (ICDBManagerAdmin::*call)(ICDBObject*)) {
    if (!manager_) return E_POINTER;
    ComPtr<ICDBManagerAdmin> admin;
    if (FAILED(manager_->QueryInterface(ICDBManagerAdmin::iid, admin.put_void())) || !admin) return E_POINTER;
    return (admin.get()->*call)(self());
  }

  ICDBObject* self() { return static_cast<I*>(this); }
  static const Bstr& kGfidName() {
    static const Bstr name(u"GFID");
    return name;
  }

  // The ID text, and the UID object made from it on first request (objects
  // loaded from rows do not need one to be cached and found).
  HRESULT ensure_id() {
    if (id_ || key_.empty()) return S_OK;
    return new_uid(key_.view(), id_);
  }

  // The key of a UID (see uid_key) as the object's key.
  HRESULT take_uid_key(IUID* id) {
    std::u16string text;
    const HRESULT hr = uid_key(id, text);
    key_.assign(text);
    return hr;
  }
  // The same from the UID's value read already: a text is the key as
  // uid_key gives it, without formatting the UID once more.
  HRESULT take_uid_key(IUID* id, const Variant& value) {
    if (value.vt() != VT_BSTR) return take_uid_key(id);
    key_.assign(orvane::com::bstr_view(value->bstrVal));
    return S_OK;
  }

  // Takes the GFID value of a row as the object's identity. A braced GUID
  // text is the key as it stands (hexadecimal digits in upper case, as the
  // UID writes them); anything else is left to the UID object, which
  // refuses what is not a GUID, so a malformed GFID fails the load here
  // instead of giving an object of the wrong identity.
  HRESULT adopt_key(Variant& value) {
    if (GuidKeyBuffer key; value.vt() == VT_BSTR && guid_key(orvane::com::bstr_view(value->bstrVal), key)) {
      key_.assign({key.data(), key.size()});
      id_ = nullptr;
      return S_OK;
    }
    ComPtr<IUID> id;
    if (FAILED(new_uid(id))) return E_POINTER;
    if (HRESULT hr = id->put_Value(value); FAILED(hr)) return hr;
    id_ = id;
    HRESULT hr = take_uid_key(id.get());
    return FAILED(hr) ? hr : S_OK;
  }

  // Takes the stored row a commit left pending (BindStoredRow) in place of
  // the buffer the object was inserted from. The object's values stay as
  // they are: they are what was written. A failed fetch keeps it pending.
  HRESULT bind_stored_row() {
    if (!stored_table_) return S_OK;
    ComPtr<IRow> row;
    if (HRESULT hr = stored_table_->GetRow(stored_oid_, row.put()); FAILED(hr)) return hr;
    if (!row) return E_POINTER;
    ComPtr<IRowBuffer> buffer;
    if (FAILED(row->QueryInterface(IRowBuffer::iid, buffer.put_void())) || !buffer) return E_NOINTERFACE;
    row_ = buffer;
    stored_table_ = nullptr;
    return S_OK;
  }

  // The row buffer; after a commit inserted it, possibly the insert buffer
  // until bind_stored_row runs (every Sync does so first).
  ComPtr<IRowBuffer> row_;
  ComPtr<IUID> id_;
  KeyText key_;
  ComPtr<ITable> stored_table_;  // set while the stored row is not fetched yet
  LONG stored_oid_ = -1;
  ComPtr<IFields> fields_;
  IProductEnvironment* environment_ = nullptr;  // not owned
  ICDBManager* manager_ = nullptr;              // not owned: the manager owns this object
  ICDBManagerFieldCache* manager_fields_ = nullptr;  // the same manager's field cache, when it has one
  ComPtr<IWorkspace> workspace_;
  Bstr creator_, editor_;
  DateText creation_date_, last_mod_;
  LONG idx_gfid_ = -1, idx_creator_ = -1, idx_creation_date_ = -1, idx_editor_ = -1, idx_last_mod_ = -1;
  RowArrival* arrival_ = nullptr;  // given by a loading manager (UseArrival)

 private:
  HRESULT hold(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row,
               const RowArrival* arrival = nullptr) {
    if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", ICDBObject::iid);
    if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", ICDBObject::iid);
    if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", ICDBObject::iid);
    row_ = row;
    environment_ = environment;
    manager_ = manager;
    // Held like the manager: without a reference (the manager owns this object).
    manager_fields_ = nullptr;
    if (arrival) {
      manager_fields_ = arrival->fields;
    } else if (ICDBManagerFieldCache* field_cache = nullptr;
               SUCCEEDED(manager->QueryInterface(ICDBManagerFieldCache::iid, reinterpret_cast<void**>(&field_cache))) &&
               field_cache) {
      manager_fields_ = field_cache;
      field_cache->Release();
    }
    return row->get_Fields(fields_.put());
  }

  HRESULT read_audit() {
    if (idx_creator_ >= 0)
      if (HRESULT hr = read_text(row_.get(), idx_creator_, creator_); FAILED(hr)) return hr;
    if (idx_creation_date_ >= 0)
      if (HRESULT hr = read_date_text(row_.get(), idx_creation_date_, creation_date_); FAILED(hr)) return hr;
    if (idx_editor_ >= 0)
      if (HRESULT hr = read_text(row_.get(), idx_editor_, editor_); FAILED(hr)) return hr;
    if (idx_last_mod_ >= 0)
      if (HRESULT hr = read_date_text(row_.get(), idx_last_mod_, last_mod_); FAILED(hr)) return hr;
    return S_OK;
  }
};

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBObjectImpl<T, I, Clsid, Extra...>::get_ID(IUID** out) {
  if (!out) return fail(E_POINTER, "Output BSTR is NULL", ICDBObject::iid);
  *out = nullptr;
  if (HRESULT hr = ensure_id(); FAILED(hr)) return hr;
  return id_.copy_to(out);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBObjectImpl<T, I, Clsid, Extra...>::get_Creator(BSTR* out) { return copy_text(creator_, out); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBObjectImpl<T, I, Clsid, Extra...>::get_CreationDate(BSTR* out) { return copy_date(creation_date_, out); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBObjectImpl<T, I, Clsid, Extra...>::get_Editor(BSTR* out) { return copy_text(editor_, out); }

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBObjectImpl<T, I, Clsid, Extra...>::get_LastMod(BSTR* out) { return copy_date(last_mod_, out); }

// Equal exactly when both IDs hold the same GUID; nothing else counts.
template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBObjectImpl<T, I, Clsid, Extra...>::IsEqual(ICDBObject* other, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!other) return S_OK;
  ComPtr<IUID> theirs;
  if (HRESULT hr = other->get_ID(theirs.put()); FAILED(hr)) return hr;
  if (HRESULT hr = ensure_id(); FAILED(hr)) return hr;
  if (!id_) return E_POINTER;
  return id_->Compare(theirs.get(), equal);
}

}  // namespace drav::cdb
