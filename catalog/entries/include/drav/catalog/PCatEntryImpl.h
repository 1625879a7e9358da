// CPCatEntryImpl: the template every catalog entry is made from (solution,
// class, series, product, instance, area of interest). An entry is a named
// stored object of its level's table with, besides the table layer's
// columns:
//
//   PARENTID  the parent entry's GFID (none at the solution level); read
//             here, written by the level
//   ACTIVE    Visible: a 16-bit integer, 0 hidden, -1 shown
//
// and it reaches, through the catalog environment ("PCatEnvironment" of
// its product environment), its catalog ID, its children's manager and the
// library files linked to it. Its name is unique among its parent's
// children without regard to case: loading, creating and moving claim the
// name key in the manager (IPCatManagerAdmin::NameExists). A level whose
// entries could once be moved under a sibling of the same name (the areas
// of interest: `static constexpr bool kLoadsTwins = true;`) loads a row
// whose key another entry holds as that entry's twin, so that such rows
// stay listed and can be moved or deleted; every other level refuses them.
//
// The parent is not held: the entry keeps the parent's GFID and asks its
// manager (which asks the parent level's manager, whose cache keeps the
// parent) each time, so a parent that went is looked up again and never
// handed out dead. The catalog environment is held without a reference (it
// owns the managers, which own the entries).
//
//   class CPCatSeries final : public CPCatEntryImpl<CPCatSeries, IPCatSeries, CLSID_PCatSeries> {
//    public:
//     static constexpr std::u16string_view kProgID = u"OndrelCOM.PCatSeries";
//     // own columns: override InitFromRow and Sync, each calling this one first;
//     // IsVisibleForUser: IsVisibleByPermission(...) or its own rule
//   };
#pragma once

#include <optional>
#include <utility>

#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/files/makers.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/admin.h"
#include "drav/catalog/entry_support.h"

namespace drav::catalog {

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CPCatEntryImpl
    : public drav::cdb::CCDBNamedObjectImpl<T, I, Clsid, IPCatEntryKeyAdmin, IPCatDefaultDocument, Extra...> {
  static_assert(std::is_base_of_v<IPCatEntry, I>, "a catalog entry's interface derives from IPCatEntry");
  using Base = drav::cdb::CCDBNamedObjectImpl<T, I, Clsid, IPCatEntryKeyAdmin, IPCatDefaultDocument, Extra...>;

 protected:
  using Bstr = orvane::com::Bstr;
  template <typename P>
  using ComPtr = orvane::com::ComPtr<P>;
  using Variant = orvane::com::Variant;

 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == ICDBObject::iid || riid == ICDBNamedObject::iid || riid == IPCatEntry::iid || riid == I::iid
               ? S_OK
               : S_FALSE;
  }

  // ------------------------------------------------------------ class operations

  // Loads the entry from a row of its level's table. S_FALSE (nothing
  // loaded) for a row without fields or without NAME; a name key that is
  // taken already fails the load.
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override {
    if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL");
    ComPtr<IFields> fields;
    if (HRESULT hr = row->get_Fields(fields.put()); FAILED(hr)) return hr;
    if (!fields) return S_FALSE;
    static const Bstr name_column(u"NAME"), parent_column(u"PARENTID");
    LONG name_index = -1, parent_index = -1;
    // Both indices as the manager's load found them for the rows before.
    if (manager && environment) {
      if (HRESULT hr = this->find_fields_of_load(manager, fields.get(),
                                                 {{name_column, &name_index}, {parent_column, &parent_index}});
          FAILED(hr))
        return hr;
    } else if (HRESULT hr = fields->FindField(name_column, &name_index); FAILED(hr)) {
      return hr;
    }
    if (name_index < 0) return S_FALSE;
    if (!manager || !environment) return Base::InitFromRow(manager, environment, row);
    Bstr name, parent;
    if (HRESULT hr = drav::cdb::read_text_or_clear(row, name_index, name); FAILED(hr)) return hr;
    if (parent_index >= 0)
      if (HRESULT hr = drav::cdb::read_text_or_clear(row, parent_index, parent); FAILED(hr)) return hr;
    if (drav::cdb::GuidKeyBuffer key; !parent.empty() && drav::cdb::guid_key(parent.view(), key))
      parent_key_.assign(key.data(), key.size());
    else
      parent_key_ = parent.empty() ? std::u16string() : std::u16string(parent.view());
    const std::u16string claimed_key = upper_name_key(name.view(), parent_key_);
    const HRESULT claimed = try_claim_name(manager, claimed_key);
    if (FAILED(claimed)) return claimed;
    if (claimed == S_FALSE && !loads_twins())
      return fail(E_INVALIDARG, "Input Name already exists. Duplicate names not allowed!");
    // The name read here is the one the named object would read again.
    this->take_read_name(std::move(name));
    if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
    if (HRESULT hr = FindEntryFields(); FAILED(hr)) return hr;
    if (idx_active_ >= 0)
      if (HRESULT hr = read_active(); FAILED(hr)) return hr;
    bind_claimed_name(claimed_key);
    return find_catalog_environment();
  }

  // A new entry under a parent (none for a solution), registered as new with
  // its manager. The level checks the name against the catalog's name rules
  // before, and writes PARENTID itself. An empty name is refused as the
  // manager's name registry refuses an empty key: no path could reach it.
  virtual HRESULT InitNewEntry(BSTR name, BSTR description, VARIANT_BOOL visible, IPCatEntry* parent,
                               ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
    if (name && SysStringLen(name) == 0) return fail(E_INVALIDARG, "Input string is NULL");
    std::u16string parent_key;
    if (parent)
      if (HRESULT hr = entry_key(parent, parent_key); FAILED(hr)) return hr;
    std::u16string claimed_key;
    if (name && manager) {
      parent_key_ = parent_key;
      const std::u16string_view given = orvane::com::bstr_view(name);
      claimed_key = upper_name_key(given, parent_key_);
      // Rows of the table that the manager has not read count too.
      if (HRESULT hr = name_stored(manager, name, std::u16string_view(claimed_key).substr(0, given.size())); hr != S_OK)
        return hr;
      const HRESULT claimed = try_claim_name(manager, claimed_key);
      if (claimed != S_OK)
        return claimed == S_FALSE
                   ? fail(E_INVALIDARG, "Input Name already exists. Please try again with a different name.")
                   : claimed;
    }
    if (HRESULT hr = Base::InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
    parent_key_ = std::move(parent_key);
    if (name && manager)
      bind_claimed_name(claimed_key);
    else
      bind_name();
    if (HRESULT hr = find_catalog_environment(); FAILED(hr)) return hr;
    visible_ = visible == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }

  // Resolves the parent from its GFID through the manager (S_OK and none
  // for an entry without parent).
  virtual HRESULT LoadParent() {
    parent_ = nullptr;
    if (parent_key_.empty()) return S_OK;
    ComPtr<IPCatManagerAdmin> admin;
    if (HRESULT hr = manager_admin(admin); FAILED(hr)) return hr;
    ComPtr<IUID> id;
    if (HRESULT hr = drav::cdb::new_uid(parent_key_, id); FAILED(hr)) return hr;
    ComPtr<IPCatEntry> parent;
    if (HRESULT hr = admin->GetEntry(id.get(), parent.put()); FAILED(hr)) return hr;
    parent_ = std::move(parent);
    return S_OK;
  }

  virtual HRESULT EnsurePCatID() {
    if (pcat_id_) return S_OK;
    if (HRESULT hr = LoadParent(); FAILED(hr)) return hr;
    ComPtr<IPCatID> parent_id;
    if (parent_)
      if (HRESULT hr = parent_->get_PCatID(parent_id.put()); FAILED(hr)) return hr;
    parent_ = nullptr;
    ComPtr<IPCatUtils> utils;
    if (!catalog_ || FAILED(catalog_->QueryInterface(IPCatUtils::iid, utils.put_void())) || !utils) return E_POINTER;
    ComPtr<IPCatID> id;
    if (HRESULT hr = utils->CreateChildPCatIDFromEntry(this->self_entry(), parent_id.get(), id.put()); FAILED(hr))
      return hr;
    pcat_id_ = std::move(id);
    return S_OK;
  }

  virtual HRESULT EnsureChildManager() {
    if (child_manager_) return S_OK;
    ComPtr<IPCatEnvironmentAdmin> admin;
    if (!catalog_ || FAILED(catalog_->QueryInterface(IPCatEnvironmentAdmin::iid, admin.put_void())) || !admin)
      return E_POINTER;
    return admin->GetManagerOfEntry(self_entry(), child_manager_.put());
  }

  // The visibility of an entry by the user's grants: true when one of them
  // covers the entry (it is on the entry or one of its ancestors) or lies
  // below it, on the way to what it covers (grant_reaches). Every level
  // follows this rule, so that a grant shows what it covers, whatever its
  // level.
  virtual HRESULT IsVisibleByPermission(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) {
    if (HRESULT hr = CPCatEntryImpl::IsVisibleForUser(user, permissions, visible); FAILED(hr)) return hr;
    *visible = VARIANT_FALSE;
    ComPtr<IPCatPermissionCollection> granted;
    if (HRESULT hr = permissions->GetPermissionsByUser(user, granted.put()); FAILED(hr)) return hr;
    LONG count = 0;
    if (granted)
      if (HRESULT hr = granted->get_Count(&count); FAILED(hr)) return hr;
    Bstr own_path;
    if (count > 0)
      if (HRESULT hr = own_path_text(own_path); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatPermission> permission;
      if (HRESULT hr = granted->Item(i, permission.put()); FAILED(hr)) return hr;
      if (!permission) continue;
      Bstr granted_path;
      if (HRESULT hr = permission->get_EntryPath(granted_path.put()); FAILED(hr)) return hr;
      if (grant_reaches(granted_path.view(), own_path.view())) {
        *visible = VARIANT_TRUE;
        break;
      }
    }
    return S_OK;
  }

  virtual HRESULT FindEntryFields() {
    if (!this->fields_) return E_FAIL;
    if (idx_active_ != -1) return S_OK;
    static const Bstr active(u"ACTIVE");
    return this->find_fields(this->fields_.get(), {{active, &idx_active_}});
  }

  // The children's manager (IPCatEntryAdmin): S_FALSE and null at the
  // lowest level.
  HRESULT GetChildManager(IPCatManager** out) {
    if (!out) return fail(E_POINTER, "Output IPCatChildManager is NULL");
    *out = nullptr;
    if (HRESULT hr = EnsureChildManager(); FAILED(hr)) return hr;
    if (!child_manager_) return S_FALSE;
    return child_manager_.copy_to(out);
  }

  // ------------------------------------------------------------ IPCatEntry
  HRESULT get_ParentEntry(IPCatEntry** out) override {
    if (!out) return fail(E_POINTER, "Output IPCatEntry is NULL");
    *out = nullptr;
    if (HRESULT hr = LoadParent(); FAILED(hr)) return hr;
    if (!parent_) return S_FALSE;
    *out = parent_.detach();
    return S_OK;
  }
  HRESULT get_PCatID(IPCatID** out) override {
    if (!out) return fail(E_POINTER, "Output IPCatID is NULL");
    *out = nullptr;
    if (HRESULT hr = EnsurePCatID(); FAILED(hr)) return hr;
    return pcat_id_.copy_to(out);
  }
  HRESULT get_Visible(VARIANT_BOOL* out) override {
    if (!out) return fail(E_POINTER, "Output bool is NULL");
    *out = visible_;
    return S_OK;
  }
  // The flag stays set also when the manager refuses the change.
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    visible_ = visible == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
    return this->object_changed();
  }
  HRESULT get_RelatedFiles(ICKBFileCollection** out) override {
    if (!out) return fail(E_POINTER, "Output ICKBFileCollection is NULL");
    *out = nullptr;
    ComPtr<ICKBFileCollection> files;
    if (HRESULT hr = drav::library::CreateFileCollection(files.put()); FAILED(hr)) return hr;
    if (!catalog_) return E_POINTER;
    ComPtr<IPCatEntryFileRelationshipManager> links;
    if (HRESULT hr = catalog_->get_PCatEntryFileRelationshipManager(links.put()); FAILED(hr)) return hr;
    if (!links) return E_POINTER;
    ComPtr<IPCatEntryFileRelationshipCollection> related;
    if (HRESULT hr = links->GetRelationshipsByEntry(self_entry(), related.put()); FAILED(hr)) return hr;
    LONG count = 0;
    if (related && FAILED(related->get_Count(&count))) count = 0;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatEntryFileRelationship> link;
      ComPtr<ICKBFile> file;
      if (FAILED(related->Item(i, link.put())) || !link || FAILED(link->get_CKBFile(file.put())) || !file) continue;
      if (HRESULT hr = files->Add(file.get()); FAILED(hr)) return hr;
    }
    *out = files.detach();
    return S_OK;
  }
  // The template's rule: visible whenever both are given. Levels replace it.
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override {
    if (!user || !permissions) return fail(E_POINTER, "Output pcatEntryCompare is NULL");
    if (!visible) return E_POINTER;
    *visible = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT CompareTo(IPCatEntry* other, pcatEntryCompare* result) override {
    if (!result) return fail(E_POINTER, "Output pcatEntryCompare is NULL");
    *result = pcatECUnrelated;
    if (!other) return S_OK;
    ComPtr<IUID> theirs;
    if (HRESULT hr = other->get_ID(theirs.put()); FAILED(hr)) return hr;
    ComPtr<IUID> ours;
    if (HRESULT hr = this->get_ID(ours.put()); FAILED(hr)) return hr;
    bool same = false;
    if (HRESULT hr = same_uid(ours.get(), theirs.get(), same); FAILED(hr)) return hr;
    if (same) {
      *result = pcatECSame;
      return S_OK;
    }
    ComPtr<IPCatID> their_id;
    if (HRESULT hr = other->get_PCatID(their_id.put()); FAILED(hr)) return hr;
    if (HRESULT hr = EnsurePCatID(); FAILED(hr)) return hr;
    if (!their_id || !pcat_id_) return E_POINTER;
    return compare_pcat_ids(pcat_id_.get(), their_id.get(), result);
  }

  // ------------------------------------------------------------ IPCatDefaultDocument
  // Levels with a default map document make it here; the others have none.
  HRESULT MakeDefaultDocument() override { return S_OK; }

  // ------------------------------------------------------------ IPCatEntryKeyAdmin
  HRESULT get_NameKey(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (this->name_.is_null()) return S_FALSE;
    return Bstr(name_key(this->name_.view(), parent_key_)).copy_to(out);
  }
  HRESULT get_ParentKey(std::u16string* out) override {
    if (!out) return E_POINTER;
    *out = parent_key_;
    return parent_key_.empty() ? S_FALSE : S_OK;
  }

  // ------------------------------------------------------------ ICDBSyncObjectAdmin
  HRESULT Sync(VARIANT_BOOL to_row) override {
    if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
    if (HRESULT hr = FindEntryFields(); FAILED(hr)) return hr;
    if (to_row != VARIANT_FALSE) {
      const Variant value(static_cast<SHORT>(visible_ == VARIANT_FALSE ? 0 : -1));
      return this->row_->put_Value(idx_active_, value);
    }
    return read_active();
  }

  // The GFID key of the parent ("" for none).
  const std::u16string& parent_key() const noexcept { return parent_key_; }

  // ParentEntry of a level below the solutions: the parent through the
  // look-up above (the parent level's cache), else asked of the parent
  // level's manager by ID (`lookup`, e.g. IPCatProductManager::GetProductById),
  // which reads also a parent not cached yet; that one is not kept. S_OK
  // also with none (no parent ID, or one that names no entry the user may
  // see); E_POINTER when the manager has no parent manager of that kind.
  template <typename ParentManager, typename Parent>
  HRESULT parent_by_id(HRESULT (ParentManager::*lookup)(IUID*, Parent**), IPCatEntry** out) {
    if (HRESULT hr = CPCatEntryImpl::get_ParentEntry(out); FAILED(hr) || *out) return hr;
    if (parent_key_.empty()) return S_OK;
    ComPtr<IPCatManagerAdmin> admin;
    if (HRESULT hr = manager_admin(admin); FAILED(hr)) return hr;
    ComPtr<IPCatManager> parent_manager;
    if (HRESULT hr = admin->GetParentManager(parent_manager.put()); FAILED(hr)) return hr;
    ComPtr<ParentManager> parents;
    if (!parent_manager || FAILED(parent_manager->QueryInterface(ParentManager::iid, parents.put_void())) || !parents)
      return E_POINTER;
    ComPtr<IUID> id;
    if (HRESULT hr = drav::cdb::new_uid(parent_key_, id); FAILED(hr)) return hr;
    ComPtr<Parent> parent;
    if (HRESULT hr = (parents.get()->*lookup)(id.get(), parent.put()); FAILED(hr)) return hr;
    if (parent) parent->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }

  // The parent (the level's own ParentEntry) as its level's interface P:
  // none, with S_OK, when there is none or it is of another kind.
  template <typename P>
  HRESULT parent_as(P** out) {
    *out = nullptr;
    ComPtr<IPCatEntry> parent;
    if (HRESULT hr = self_entry()->get_ParentEntry(parent.put()); FAILED(hr)) return hr;
    if (parent) parent->QueryInterface(P::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }

  // A call on the children's manager as its level's interface M (the
  // levels' RelatedSeries, GetSeriesById, CreateSeries, ...): a child
  // manager the catalog cannot give (areas of interest not available)
  // answers that failure; none, or one of another kind, E_POINTER.
  template <typename M, typename... Args, typename... Given>
  HRESULT to_children(HRESULT (M::*call)(Args...), Given&&... given) {
    ComPtr<IPCatManager> child;
    if (HRESULT hr = GetChildManager(child.put()); FAILED(hr)) return hr;
    ComPtr<M> children;
    if (!child || FAILED(child->QueryInterface(M::iid, children.put_void())) || !children) return E_POINTER;
    return (children.get()->*call)(std::forward<Given>(given)...);
  }

 protected:
  CPCatEntryImpl() = default;
  ~CPCatEntryImpl() override = default;

  // Error information of the entry's class on `iid` (the level's own
  // interface, or IPCatEntry for what the template does).
  static HRESULT fail(HRESULT hr, std::string_view text, REFIID iid = IPCatEntry::iid) {
    return drav::cdb::report(hr, text, T::kProgID, iid);
  }
  IPCatEntry* self_entry() { return static_cast<I*>(this); }

  // Asks the manager to make the entry's default map document with its
  // next commit (IPCatDocumentRequests); S_FALSE when nothing was asked.
  HRESULT RequestDefaultDocument() {
    ComPtr<IPCatDocumentRequests> requests;
    if (!this->manager_ || FAILED(this->manager_->QueryInterface(IPCatDocumentRequests::iid, requests.put_void())) ||
        !requests)
      return S_FALSE;
    return requests->RequestDocument(this->self());
  }

  // Takes the entry's name to another parent (its GFID key, "" for none):
  // refused with nothing changed when a sibling there, cached or stored,
  // has the name in any letter case; otherwise the key under the new parent
  // is claimed first, then the one under the old parent freed, and the
  // entry's parent is the new one.
  HRESULT MoveNameTo(const std::u16string& new_parent) {
    if (!this->manager_ || this->name_.is_null()) {
      parent_key_ = new_parent;
      return S_OK;
    }
    const std::u16string old_key = name_key(this->name_.view(), parent_key_);
    if (upper_key(old_key) == upper_key(name_key(this->name_.view(), new_parent))) {
      parent_key_ = new_parent;
      return S_OK;
    }
    static constexpr std::string_view taken = "Input Name already exists. Please try again with a different name.";
    if (HRESULT hr = name_stored(this->manager_, this->name_.get(), upper_key(this->name_.view()), new_parent);
        hr != S_OK)
      return hr;
    const HRESULT claimed = try_claim_name(this->manager_, this->name_.view(), new_parent);
    if (FAILED(claimed)) return claimed;
    if (claimed == S_FALSE) return fail(E_INVALIDARG, taken);
    ComPtr<IPCatNameIndex> index;
    if (SUCCEEDED(this->manager_->QueryInterface(IPCatNameIndex::iid, index.put_void())) && index)
      (void)index->ReleaseName(Bstr(old_key), this->self());
    parent_key_ = new_parent;
    bind_name();
    return S_OK;
  }

  VARIANT_BOOL visible_ = VARIANT_FALSE;
  IPCatEnvironment* catalog_ = nullptr;  // not owned
  std::u16string parent_key_;
  ComPtr<IPCatEntry> parent_;  // held only while an operation uses it
  ComPtr<IPCatID> pcat_id_;
  LONG idx_active_ = -1;
  ComPtr<IPCatManager> child_manager_;

 private:
  HRESULT manager_admin(ComPtr<IPCatManagerAdmin>& admin) const {
    if (!this->manager_ || FAILED(this->manager_->QueryInterface(IPCatManagerAdmin::iid, admin.put_void())) || !admin)
      return E_POINTER;
    return S_OK;
  }
  static HRESULT manager_admin_of(ICDBManager* manager, ComPtr<IPCatManagerAdmin>& admin) {
    if (FAILED(manager->QueryInterface(IPCatManagerAdmin::iid, admin.put_void())) || !admin) return E_POINTER;
    return S_OK;
  }
  // The GFID key of an entry ("" for none): the layer's own objects know
  // it without formatting their UID.
  static HRESULT entry_key(IPCatEntry* entry, std::u16string& key) {
    key.clear();
    ComPtr<ICDBStoredObjectAdmin> own;
    if (SUCCEEDED(entry->QueryInterface(ICDBStoredObjectAdmin::iid, own.put_void())) && own &&
        own->get_Key(&key) == S_OK)
      return S_OK;
    key.clear();
    ComPtr<IUID> id;
    if (HRESULT hr = entry->get_ID(id.put()); FAILED(hr)) return hr;
    if (id)
      if (HRESULT hr = drav::cdb::uid_key(id.get(), key); FAILED(hr)) return hr;
    return S_OK;
  }
  static constexpr bool loads_twins() {
    if constexpr (requires { T::kLoadsTwins; })
      return T::kLoadsTwins;
    else
      return false;
  }
  // The manager's name index, asked for once per manager and held like the
  // manager, without a reference; null for a manager without one.
  IPCatNameIndex* name_index_of(ICDBManager* manager) {
    if (manager != indexed_by_) {
      indexed_by_ = manager;
      name_index_ = nullptr;
      ComPtr<IPCatNameIndex> index;
      if (manager && SUCCEEDED(manager->QueryInterface(IPCatNameIndex::iid, index.put_void())) && index)
        name_index_ = index.get();
    }
    return name_index_;
  }
  // S_OK when the key of `name` under `parent` (this entry's parent when not
  // given) was free and is now this entry's; S_FALSE when another has it.
  HRESULT try_claim_name(ICDBManager* manager, std::u16string_view name,
                         std::optional<std::u16string_view> parent = std::nullopt) {
    return try_claim_name(manager, upper_name_key(name, parent.value_or(parent_key_)));
  }
  // The same for the key upper-cased (upper_name_key).
  HRESULT try_claim_name(ICDBManager* manager, const std::u16string& upper) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (IPCatNameIndex* index = name_index_of(manager)) {
      if (HRESULT hr = index->ClaimName(upper, &exists); FAILED(hr)) return hr;
    } else {
      ComPtr<IPCatManagerAdmin> admin;
      if (HRESULT hr = manager_admin_of(manager, admin); FAILED(hr)) return hr;
      if (HRESULT hr = admin->NameExists(Bstr(upper), &exists); FAILED(hr)) return hr;
    }
    return exists == VARIANT_FALSE ? S_OK : S_FALSE;
  }
  // Whether a stored row the manager does not hold has the name under the
  // parent (this entry's when not given); `upper_name` is the name
  // upper-cased (upper_key).
  HRESULT name_stored(ICDBManager* manager, BSTR name, std::u16string_view upper_name,
                      std::optional<std::u16string_view> parent = std::nullopt) {
    IPCatNameIndex* store = name_index_of(manager);
    if (!store) {
      ComPtr<IPCatManagerAdmin> admin;
      return manager_admin_of(manager, admin);
    }
    VARIANT_BOOL stored = VARIANT_FALSE;
    if (HRESULT hr = store->UpperNameStored(name, upper_name, parent.value_or(parent_key_), &stored); FAILED(hr))
      return hr;
    return stored == VARIANT_FALSE
               ? S_OK
               : fail(E_INVALIDARG, "Input Name already exists. Please try again with a different name.");
  }
  // Tells the manager that the key it let this entry claim is this entry's.
  void bind_name() {
    IPCatNameIndex* index = this->manager_ ? name_index_of(this->manager_) : nullptr;
    if (!index) return;
    Bstr key;
    if (get_NameKey(key.put()) == S_OK) index->BindName(key, this->self());
  }
  // The same for the upper-cased key that this entry claimed (which is its
  // name key, upper-cased).
  void bind_claimed_name(const std::u16string& upper) {
    IPCatNameIndex* index = this->manager_ ? name_index_of(this->manager_) : nullptr;
    if (!index) return;
    if (this->name_.is_null()) return;
    index->BindClaimedName(upper, this->key_.view(), this->self());
  }
  ICDBManager* indexed_by_ = nullptr;     // the manager name_index_ belongs to
  IPCatNameIndex* name_index_ = nullptr;  // not owned, like the manager
  // The environment outlives its entries: held without a reference.
  HRESULT find_catalog_environment() { return catalog_of(this->manager_, this->environment_, catalog_); }
  HRESULT read_active() {
    Variant value;
    if (HRESULT hr = this->row_->get_Value(idx_active_, value.put()); FAILED(hr)) return hr;
    if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) {
      visible_ = VARIANT_FALSE;
      return S_OK;
    }
    // The column's own types, as VariantChangeType maps them to a flag.
    if (value.vt() == VT_I2 || value.vt() == VT_I4 || value.vt() == VT_BOOL) {
      const LONG number = value.vt() == VT_I4 ? value->lVal : value.vt() == VT_I2 ? value->iVal : value->boolVal;
      visible_ = number == 0 ? VARIANT_FALSE : VARIANT_TRUE;
      return S_OK;
    }
    Variant flag;
    if (SUCCEEDED(VariantChangeType(flag.put(), value.get(), 0, VT_BOOL)))
      visible_ = flag->boolVal == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }
  HRESULT own_path_text(Bstr& path) {
    if (HRESULT hr = EnsurePCatID(); FAILED(hr)) return hr;
    if (!pcat_id_) return E_POINTER;
    return pcat_id_->get_Path(path.put());
  }
};

}  // namespace drav::catalog
