// The manager's cache, change sets, commit, refresh and stamps (see the
// design notes in ManagerCore.h).
#include "drav/cdb/ManagerCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/cdb/row_walk.h"
#include "drav/cdb/store_unit.h"
#include "drav/core/CDRAVUtils.h"

namespace drav::cdb {
namespace {

constexpr HRESULT kInsertRefused = DRAV_HR(0x800415A0);     // retried without the object
constexpr HRESULT kInsertNeedsLoadOnly = DRAV_HR(0x80041202);  // retried in load-only mode

// Error information the platform leaves on the thread after an insert, a
// flush or a failed save is not passed on to the commit's caller.
void drop_error_info() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) info->Release();
}

template <typename Q>
HRESULT query(IUnknown* from, ComPtr<Q>& out) {
  out = nullptr;
  if (!from) return E_POINTER;
  if (FAILED(from->QueryInterface(Q::iid, out.put_void())) || !out) return E_POINTER;
  return S_OK;
}

bool same_text(const Bstr& a, const Bstr& b) {
  const bool absent_a = a.is_null() || a.empty(), absent_b = b.is_null() || b.empty();
  if (absent_a || absent_b) return absent_a == absent_b;
  return equal_ignoring_case(a.view(), b.view());
}

}  // namespace

// ---------------------------------------------------------------- node pool

NodePool::~NodePool() {
  for (void* chunk : chunks_) ::operator delete(chunk);
}

void* NodePool::do_allocate(std::size_t bytes, std::size_t alignment) {
  const std::size_t k = class_of(bytes, alignment);
  if (k == kClasses) return ::operator new(bytes, std::align_val_t(alignment));
  if (Free* block = free_[k]) {
    free_[k] = block->next;
    return block;
  }
  const std::size_t size = (k + 1) * kGranule;
  if (left_ < size) {
    chunks_.reserve(chunks_.size() + 1);
    next_ = static_cast<char*>(::operator new(kChunk));
    chunks_.push_back(next_);
    left_ = kChunk;
  }
  void* block = next_;
  next_ += size;
  left_ -= size;
  return block;
}

void NodePool::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
  const std::size_t k = class_of(bytes, alignment);
  if (k == kClasses) {
    ::operator delete(block, std::align_val_t(alignment));
    return;
  }
  Free* free = static_cast<Free*>(block);
  free->next = free_[k];
  free_[k] = free;
}

// ---------------------------------------------------------------- created set

CacheEntry::~CacheEntry() {
  if (set_) set_->unlink(*this);
}

ICDBObject* CacheEntry::make() const { return core_ ? core_->make(const_cast<CacheEntry&>(*this)) : nullptr; }

void CreatedSet::insert(CacheNode& node) {
  CacheEntry& e = node.second;
  if (e.set_) return;
  e.set_ = this;
  e.prev_ = tail_;
  e.next_ = nullptr;
  (tail_ ? tail_->second.next_ : head_) = &node;
  tail_ = &node;
  ++size_;
}

void CreatedSet::unlink(CacheEntry& e) {
  (e.prev_ ? e.prev_->second.next_ : head_) = e.next_;
  (e.next_ ? e.next_->second.prev_ : tail_) = e.prev_;
  e.set_ = nullptr;
  e.prev_ = e.next_ = nullptr;
  --size_;
}

std::size_t CreatedSet::erase(std::u16string_view key) {
  auto it = cache_.find(key);
  if (it == cache_.end() || !holds(*it)) return 0;
  unlink(it->second);
  return 1;
}

CreatedSet::iterator CreatedSet::erase(iterator at) {
  iterator next = std::next(at);
  unlink(at->second);
  return next;
}

// In creation order, which is also the order of the nodes in memory after
// a bulk of new objects: no cache misses in key order.
void CreatedSet::clear() {
  for (CacheNode* node = head_; node;) {
    CacheEntry& e = node->second;
    node = e.next_;
    e.set_ = nullptr;
    e.prev_ = e.next_ = nullptr;
  }
  head_ = tail_ = nullptr;
  size_ = 0;
}

struct ManagerCore::Run {
  ComPtr<IWorkspace> workspace;
  ComPtr<IWorkspaceEdit> edit;
  bool started_editing = false;
  bool started_operation = false;
  std::vector<Inserted> inserted;           // this run's new rows, in insertion order
  std::vector<std::u16string> stored;       // changed objects whose rows were stored
  // The keys whose rows this run deletes: the whole deleted set, or the
  // ones a partial commit was given.
  const std::set<std::u16string>* deleting = nullptr;
  bool same_session = false;  // the tool-version record went in the run's session
  // The record the run locked before its checks, and whether it held values
  // the manager had not seen: under the lock nobody else writes it, so the
  // write at the end of the run reads it no more.
  ComPtr<ICDBToolVersion> locked_record;
  bool locked_moved = false;
};

// Undoes what this run started; the caller decides about the rest. The
// rows stored in the run hold the written values as their own now, though
// the database dropped them: such a row would store nothing the next time.
// Each gets a fresh row from the table carrying the same values, so the
// next commit writes them again. A run inside an edit operation it did not
// start undoes nothing: its rows stay written until the enclosing operation
// ends, and a fresh row read now would take them for the stored values. The
// snapshot of a unit that can undo them rebinds those rows once it has
// (restore_snapshot); without one the caller decides.
HRESULT ManagerCore::abandon(Run& run, HRESULT hr) {
  const bool undone = run.started_operation || run.started_editing;
  if (run.started_operation) run.edit->AbortEditOperation();
  if (run.started_editing) run.edit->StopEditing(VARIANT_FALSE);
  run.started_operation = run.started_editing = false;
  if (undone)
    for (const std::u16string& key : run.stored) rebind_row(key);
  else if (journal_)
    journal_->stored.insert(run.stored.begin(), run.stored.end());
  run.stored.clear();
  return hr;
}

namespace {

// Puts the editable values of one row into another of the same table.
void copy_editable_values(IRowBuffer* from, IRowBuffer* to) {
  ComPtr<IFields> fields;
  LONG count = 0;
  if (FAILED(to->get_Fields(fields.put())) || !fields || FAILED(fields->get_FieldCount(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    VARIANT_BOOL editable = VARIANT_FALSE;
    if (FAILED(fields->get_Field(i, field.put())) || FAILED(field->get_Editable(&editable)) || editable != VARIANT_TRUE)
      continue;
    Variant value;
    if (SUCCEEDED(from->get_Value(i, value.put()))) to->put_Value(i, value);
  }
}

}  // namespace

void ManagerCore::rebind_row(const std::u16string& key) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return;
  ComPtr<ICDBObjectAdmin> admin;
  if (FAILED(query(it->second.get(), admin))) return;
  ComPtr<IRowBuffer> buffer;
  if (FAILED(admin->get_RowBuffer(buffer.put())) || !buffer) return;
  ComPtr<IRow> old;
  LONG oid = 0;
  if (FAILED(query(buffer.get(), old)) || FAILED(old->get_OID(&oid))) return;
  ComPtr<IRow> fresh;
  if (FAILED(table_->GetRow(oid, fresh.put())) || !fresh) return;
  copy_editable_values(old.get(), fresh.get());
  admin->put_RowBuffer(fresh.get());
}

// The cached objects go in the order of their addresses, where most of
// them were made one after another: in the cache's key order their memory
// would be freed all over the heap, a cache miss for almost every block.
ManagerCore::~ManagerCore() {
  std::vector<CacheEntry*> entries;
  try {
    entries.reserve(cache_.size());
  } catch (const std::bad_alloc&) {
    return;  // in key order, then
  }
  for (CacheNode& node : cache_)
    if (node.second.object_ || node.second.row_) entries.push_back(&node.second);
  auto address = [](const CacheEntry* e) -> const void* {
    return e->object_ ? static_cast<const void*>(e->object_.get()) : e->row_.get();
  };
  std::sort(entries.begin(), entries.end(),
            [&](const CacheEntry* a, const CacheEntry* b) { return std::less<>()(address(a), address(b)); });
  for (CacheEntry* e : entries) {
    e->object_ = nullptr;
    e->row_ = nullptr;
  }
}

HRESULT ManagerCore::fail(HRESULT hr, std::string_view text) const {
  return report(hr, text, progid_, ICDBManager::iid);
}

bool ManagerCore::is_tool_version_manager() const { return clsid_ == CLSID_CDBToolVersionManager; }

// ---------------------------------------------------------------- initialisation and lookups

HRESULT ManagerCore::initialize_base(IProductEnvironment* environment, ITable* table) {
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL");
  table_ = table;
  environment_ = environment;
  if (HRESULT hr = new_query_filter(filter_); FAILED(hr)) return hr;
  if (is_tool_version_manager()) return S_OK;
  return read_kept_stamp();
}

HRESULT ManagerCore::read_recorded_stamp(VARIANT_BOOL recycle, Bstr& stamp, Bstr& change) {
  stamp = Bstr();
  change = Bstr();
  if (!environment_) return E_POINTER;
  ComPtr<IUID> uid;
  if (HRESULT hr = uid_of_guid(clsid_, uid); FAILED(hr)) return hr;
  ComPtr<ICDBToolVersionManager> registry;
  if (HRESULT hr = environment_->get_ToolVersionManager(registry.put()); FAILED(hr)) return hr;
  if (!registry) return E_POINTER;
  // A registry of another make gives the stamp alone.
  ComPtr<ICDBToolChangeReader> reader;
  if (SUCCEEDED(query(registry.get(), reader)))
    return reader->GetToolChange(uid.get(), recycle, stamp.put(), change.put());
  return registry->GetToolLastMod(uid.get(), recycle, stamp.put());
}

HRESULT ManagerCore::read_kept_stamp() {
  Bstr stamp, change;
  HRESULT hr = read_recorded_stamp(VARIANT_FALSE, stamp, change);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) {
    kept_stamp_ = stamp;
    kept_change_ = change;
  }
  return S_OK;
}

HRESULT ManagerCore::cached_object(IUID* id, ICDBObject** object) {
  if (!id) return fail(E_POINTER, "Input IUID is NULL");
  if (!object) return fail(E_POINTER, "Output ICDBObject is NULL");
  *object = nullptr;
  std::u16string key;
  HRESULT hr = uid_key(id, key);
  if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  auto it = cache_.find(key);
  if (it == cache_.end()) return S_OK;
  if (deleted_.count(key)) return S_FALSE;
  return it->second.copy_to(object);
}

HRESULT ManagerCore::row_by_id(IUID* id, IRowBuffer** row) {
  if (!id) return fail(E_POINTER, "Input IUID is NULL");
  if (!row) return fail(E_POINTER, "Output IRowBuffer is NULL");
  *row = nullptr;
  std::u16string key;
  HRESULT hr = uid_key(id, key);
  if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  if (key.empty()) return S_FALSE;
  if (!table_ || !filter_) return E_POINTER;
  Bstr where;
  // Keys are GUID texts; anything else never reaches the query.
  if (FAILED(guid_equals_clause(u"GFID", key, where))) return fail(E_INVALIDARG, "Input IUID holds no GUID");
  if (HRESULT h = filter_->put_WhereClause(where); FAILED(h)) return h;
  if (HRESULT h = filter_->put_SubFields(Bstr(u"*")); FAILED(h)) return h;
  ComPtr<ICursor> cursor;
  if (HRESULT h = table_->Search(filter_.get(), VARIANT_FALSE, cursor.put()); FAILED(h)) return h;
  ComPtr<IRow> found;
  hr = cursor->NextRow(found.put());
  if (FAILED(hr)) return hr;
  if (hr != S_OK || !found) return S_FALSE;
  return found->QueryInterface(IRowBuffer::iid, reinterpret_cast<void**>(row));
}

HRESULT ManagerCore::all_cached(ICDBObjectCollection** collection) {
  if (!collection || !*collection) return fail(E_POINTER, "Output ICDBObjectCollection is NULL");
  ComPtr<ICDBObjectCollectionAdmin> admin;
  if (HRESULT hr = query(*collection, admin); FAILED(hr)) return hr;
  for (auto& [key, object] : cache_)
    if (!deleted_.count(key))
      if (ICDBObject* made = object.get()) admin->Add(made);
  return read_kept_stamp();
}

// ---------------------------------------------------------------- table and load state

HRESULT ManagerCore::use_table(ITable* table) {
  if (!table && table_ && pending())
    return fail(E_UNEXPECTED, "The manager's table cannot go while it has work to store");
  table_ = table;
  return S_OK;
}

void ManagerCore::start_over() {
  forget_all();
  table_ = nullptr;
  loaded_ = complete_cache_ = false;
}

// ---------------------------------------------------------------- objects made when asked

HRESULT ManagerCore::cache_row(std::u16string_view key, IRow* row) {
  if (key.empty() || !row) return E_INVALIDARG;
  if (!maker_) return E_UNEXPECTED;
  CacheMap::iterator it;
  // Rows of a load come in key order as a rule: such a key goes at the end
  // without a search.
  if (cache_.empty() || key_less(cache_.rbegin()->first, key)) {
    it = cache_.emplace_hint(cache_.end(), std::u16string(key), CacheEntry());
  } else {
    auto [at, added] = cache_.try_emplace(std::u16string(key));
    if (!added) return S_FALSE;
    it = at;
  }
  it->second.row_ = row;
  it->second.core_ = this;
  return S_OK;
}

// A failure leaves the entry unmade, its row kept for the next access;
// what went wrong stays in the thread's error information.
ICDBObject* ManagerCore::make(CacheEntry& entry) {
  if (!maker_ || making_ == &entry || !entry.row_) return nullptr;
  const ComPtr<IRow> row = entry.row_;
  CacheEntry* const outer = std::exchange(making_, &entry);
  const Arrival before = std::exchange(arriving_, {});
  const HRESULT hr = maker_(maker_manager_, *this, row.get());
  making_ = outer;
  arriving_ = before;
  if (SUCCEEDED(hr) && entry.object_) return entry.object_.get();
  entry.object_ = nullptr;
  entry.row_ = row;
  entry.core_ = this;
  return nullptr;
}

// ---------------------------------------------------------------- change sets

HRESULT ManagerCore::delete_object(ICDBObject* object) {
  if (!object) return fail(E_POINTER, "Input ICDBObject is NULL");
  std::u16string key;
  HRESULT hr = object_key(object, key);
  if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;  // an object without key is not in any set
  // The commit deletes the rows of cached objects only: an object the
  // manager does not hold (any more) is not marked.
  if (cache_.find(key) == cache_.end()) return S_OK;
  deleted_.insert(key);
  created_.erase(key);
  changed_.erase(key);
  return S_OK;
}

HRESULT ManagerCore::object_changed(ICDBObject* object) {
  if (!object) return fail(E_POINTER, "Input ICDBObject is NULL");
  std::u16string key;
  if (HRESULT hr = object_key(object, key); FAILED(hr)) return hr;
  if (key.empty()) return E_INVALIDARG;
  // New objects are written whole by the insertion; the commit stores
  // cached objects only, so one the manager does not hold is not marked.
  if (!created_.count(key) && cache_.find(key) != cache_.end()) changed_.insert(key);
  ComPtr<ICDBObjectAdmin> admin;
  if (HRESULT hr = query(object, admin); FAILED(hr)) return hr;
  return admin->Touch();
}

HRESULT ManagerCore::object_loaded(ICDBObject* object) {
  CacheNode* node = nullptr;
  if (object && object == arriving_.object) {
    const Arrival arrival = std::exchange(arriving_, {});
    // Made for an entry that held its row: the entry takes it.
    if (arrival.entry) {
      arrival.entry->assign(ComPtr<ICDBObject>(object));
      return S_OK;
    }
    if (!arrival.key.empty()) return cache_under(std::u16string(arrival.key), object, node);
  }
  return cache_object(object, node);
}

// Caches the object under its key and gives the cache's node.
HRESULT ManagerCore::cache_object(ICDBObject* object, CacheNode*& node) {
  if (!object) return fail(E_POINTER, "Input ICDBObject is NULL");
  std::u16string key;
  if (HRESULT hr = object_key(object, key); FAILED(hr)) return hr;
  return cache_under(std::move(key), object, node);
}

HRESULT ManagerCore::cache_under(std::u16string key, ICDBObject* object, CacheNode*& node) {
  if (key.empty()) return E_INVALIDARG;
  // A key after every cached one goes at the end without a search: a load
  // meets the keys of the rows a commit inserted in rising order, since
  // the commit writes its new rows in key order.
  auto it = cache_.empty() || key_less(cache_.rbegin()->first, key)
                ? cache_.emplace_hint(cache_.end(), std::move(key), ComPtr<ICDBObject>(object))
                : cache_.insert_or_assign(std::move(key), ComPtr<ICDBObject>(object)).first;
  node = &*it;
  return S_OK;
}

HRESULT ManagerCore::object_created(ICDBObject* object) {
  CacheNode* node = nullptr;
  if (HRESULT hr = cache_object(object, node); FAILED(hr)) return hr;
  created_.insert(*node);
  return S_OK;
}

// ---------------------------------------------------------------- state check

bool ManagerCore::checked_build() {
#ifdef DRAV_CHECK_MANAGER_STATE
  return true;
#else
  return false;
#endif
}

void ManagerCore::check_state_in_checked_build() const {
  if (checked_build()) check_state();
}

void ManagerCore::check_state() const {
  // A broken state is a fault of the code, never of the data: the run ends
  // here, before a commit writes from it.
  auto broken = [this](const char* what, std::u16string_view key) {
    std::fprintf(stderr, "%s: broken manager state: %s: %s\n", orvane::com::to_utf8(progid_).c_str(), what,
                 orvane::com::to_utf8(key).c_str());
    std::fflush(stderr);
    std::abort();
  };
  for (const std::u16string& key : changed_) {
    auto it = cache_.find(key);
    if (it == cache_.end()) broken("a changed key is not cached", key);
    if (!it->second.object_) broken("a changed key has no object", key);
  }
  for (const std::u16string& key : deleted_) {
    auto it = cache_.find(key);
    if (it == cache_.end()) broken("a deleted key is not cached", key);
    if (!it->second.object_) broken("a deleted key has no object", key);
  }
  std::size_t count = 0;
  for (const CacheNode& node : created_) {
    ++count;
    auto it = cache_.find(node.first);
    if (it == cache_.end() || &*it != &node) broken("a new key is not cached", node.first);
    if (!node.second.object_) broken("a new key has no object", node.first);
    if (changed_.count(node.first)) broken("a new key is in the changed set", node.first);
    if (deleted_.count(node.first)) broken("a new key is in the deleted set", node.first);
  }
  if (count != created_.size()) broken("the created set miscounts its keys", u"");
  for (const CacheNode& node : cache_)
    if (!node.second.object_ && (!node.second.row_ || node.second.core_ != this))
      broken("an entry holds neither an object nor a row", node.first);
  if (pending() && environment_ && !table_) broken("work is pending without a table", u"");
}

void ManagerCore::forget(const std::u16string& key) {
  changed_.erase(key);
  deleted_.erase(key);
  // The erased entry leaves the created set.
  if (auto it = cache_.find(key); it != cache_.end()) cache_.erase(it);
}

void ManagerCore::forget_all() {
  change_mark_ = Bstr();
  mark_table_ = nullptr;
  early_mark_ = Bstr();
  early_mark_table_ = nullptr;
  deleted_.clear();
  changed_.clear();
  created_.clear();
  cache_.clear();
}

void ManagerCore::drop_unpending_except(const std::set<std::u16string>& keep) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    const std::u16string& key = it->first;
    if (keep.count(key) || changed_.count(key) || deleted_.count(key) || created_.holds(*it))
      ++it;
    else
      it = cache_.erase(it);
  }
}

HRESULT ManagerCore::cancel() {
  if (!pending()) return S_OK;
  // Each set is emptied only after its loop completed, so a failing copy
  // back leaves it (and the later ones) as they were.
  for (std::set<std::u16string>* keys : {&deleted_, &changed_}) {
    for (const std::u16string& key : *keys) {
      auto it = cache_.find(key);
      if (it == cache_.end()) continue;
      ComPtr<ICDBSyncObjectAdmin> sync;
      if (HRESULT hr = query(it->second.get(), sync); FAILED(hr)) return hr;
      if (HRESULT hr = sync->Sync(VARIANT_FALSE); FAILED(hr)) return hr;
    }
    keys->clear();
  }
  // Each erased entry leaves the created set.
  while (!created_.empty()) cache_.erase(cache_.find(created_.begin()->first));
  return S_OK;
}

// ---------------------------------------------------------------- commit

HRESULT ManagerCore::commit() {
  std::set<std::u16string> skipped;
  const HRESULT hr = commit_run(skipped);
  check_state_in_checked_build();
  return hr;
}

// Finds the table's workspace and joins or starts editing and an edit
// operation, noting what this run started.
HRESULT ManagerCore::open_run(Run& run) {
  if (!table_) return E_POINTER;
  if (HRESULT hr = workspace_of_table(table_.get(), run.workspace); FAILED(hr)) return hr;
  if (HRESULT hr = query(run.workspace.get(), run.edit); FAILED(hr)) return hr;
  VARIANT_BOOL editing = VARIANT_FALSE;
  if (HRESULT hr = run.edit->IsBeingEdited(&editing); FAILED(hr)) return hr;
  VARIANT_BOOL in_operation = VARIANT_FALSE;
  if (editing != VARIANT_TRUE) {
    if (HRESULT hr = run.edit->StartEditing(VARIANT_FALSE); FAILED(hr)) return hr;
    run.started_editing = true;
  } else if (HRESULT hr = run.edit->IsInEditOperation(&in_operation); FAILED(hr)) {
    return hr;
  }
  if (in_operation != VARIANT_TRUE) {
    if (HRESULT hr = run.edit->StartEditOperation(); FAILED(hr)) return abandon(run, hr);
    run.started_operation = true;
  }
  return S_OK;
}

// The record is written in the commit's own session where it can: its
// rows hold the write lock by now, so that no other writer comes between
// reading the record and writing it. Then what the run started stops,
// saving; a failure abandons the run.
HRESULT ManagerCore::close_run(Run& run) {
  bool wrote = false;
  Bstr stamp, change;
  if (HRESULT h = in_environment_workspace(run.workspace.get(), run.same_session); FAILED(h)) return abandon(run, h);
  if (run.same_session)
    if (HRESULT h = write_tool_record(wrote, stamp, change, run.locked_record.get(), run.locked_moved); FAILED(h))
      return abandon(run, h);
  if (HRESULT h = finish_editing(run); FAILED(h)) return abandon(run, h);
  if (wrote) {
    kept_stamp_ = stamp;
    kept_change_ = change;
  }
  return S_OK;
}

HRESULT ManagerCore::commit_run(std::set<std::u16string>& skipped) {
  bool work = !changed_.empty() || !deleted_.empty();
  for (auto it = created_.begin(); !work && it != created_.end(); ++it) work = !skipped.count(it->first);
  if (!work) return S_OK;

  Run run;
  if (HRESULT hr = open_run(run); FAILED(hr)) return hr;
  if (HRESULT hr = commit_deletions(run); FAILED(hr)) return abandon(run, hr);
  if (HRESULT hr = commit_changes(run); FAILED(hr)) return abandon(run, hr);
  // Other managers lock and check before their insertions: what a new
  // object makes besides its row (a dataset, say) is not made until no other
  // writer of the same name can come between.
  if (!check_after_insertions_ && !created_.empty())
    if (HRESULT hr = lock_and_check(run); FAILED(hr)) return abandon(run, hr);

  std::u16string refused;
  HRESULT hr = commit_insertions(run, skipped, refused);
  if (hr == kInsertRefused && !refused.empty()) {
    // The refused object stays cached and pending; the rest goes in again.
    abandon(run, hr);
    skipped.insert(refused);
    const HRESULT again = commit_run(skipped);
    return FAILED(again) ? again : kInsertRefused;
  }
  if (hr == kInsertNeedsLoadOnly) {
    ComPtr<IFeatureClass> fc;
    ComPtr<ISchemaLock> lock;
    ComPtr<IFeatureClassLoad> load;
    VARIANT_BOOL load_only = VARIANT_TRUE;
    if (SUCCEEDED(query(table_.get(), fc)) && SUCCEEDED(query(table_.get(), lock)) &&
        SUCCEEDED(query(table_.get(), load)) && SUCCEEDED(lock->ChangeSchemaLock(halvexSchemaLockExclusive))) {
      if (SUCCEEDED(load->get_LoadOnlyMode(&load_only)) && load_only != VARIANT_TRUE &&
          SUCCEEDED(load->put_LoadOnlyMode(VARIANT_TRUE))) {
        abandon(run, hr);
        const HRESULT again = commit_run(skipped);
        load->put_LoadOnlyMode(VARIANT_FALSE);
        lock->ChangeSchemaLock(halvexSchemaLockShared);
        return again;
      }
      lock->ChangeSchemaLock(halvexSchemaLockShared);
    }
  }
  if (FAILED(hr)) return abandon(run, hr);

  // A manager whose new objects are rows alone has them in by now, seen by
  // this session alone until it commits; only now is its record locked, for
  // the check of other writers' names and the record's write: the lock is
  // held for those and the commit only.
  if (check_after_insertions_ && !run.inserted.empty())
    if (HRESULT h = lock_and_check(run); FAILED(h)) return abandon(run, h);

  if (HRESULT h = close_run(run); FAILED(h)) return h;
  if (HRESULT h = success_tail(skipped, run); FAILED(h)) return h;
  return run.same_session ? S_OK : update_tool_last_mod();
}

// Locks the manager's record where it goes in the run's session, then
// runs the check of other writers' names (see check_before_insertions_).
HRESULT ManagerCore::lock_and_check(Run& run) {
  if (!check_before_insertions_) return S_OK;
  bool same_session = false;
  if (HRESULT hr = in_environment_workspace(run.workspace.get(), same_session); FAILED(hr)) return hr;
  if (same_session)
    if (HRESULT hr = lock_tool_record(run.locked_record, run.locked_moved); FAILED(hr)) return hr;
  std::vector<LONG> oids;
  oids.reserve(run.inserted.size());
  for (const Inserted& row : run.inserted) oids.push_back(row.oid);
  std::sort(oids.begin(), oids.end());
  own_new_rows_.clear();
  for (const LONG oid : oids)
    if (own_new_rows_.empty() || oid > own_new_rows_.back().second + 1)
      own_new_rows_.emplace_back(oid, oid);
    else
      own_new_rows_.back().second = oid;
  const HRESULT hr = check_before_insertions_();
  own_new_rows_.clear();
  return hr;
}

HRESULT ManagerCore::commit_deletions_of(const std::set<std::u16string>& keys) {
  std::set<std::u16string> scope;
  for (const std::u16string& key : keys)
    if (deleted_.count(key) && cache_.count(key)) scope.insert(key);
  if (scope.empty()) return S_OK;
  Run run;
  run.deleting = &scope;
  if (HRESULT hr = open_run(run); FAILED(hr)) return hr;
  if (HRESULT hr = commit_deletions(run); FAILED(hr)) return abandon(run, hr);
  if (HRESULT h = close_run(run); FAILED(h)) return h;
  if (journal_) note_in_journal(run);
  for (const std::u16string& key : scope) {
    deleted_.erase(key);
    changed_.erase(key);
    cache_.erase(key);
  }
  check_state_in_checked_build();
  return run.same_session ? S_OK : update_tool_last_mod();
}

// The cached objects of a set of keys, in key order, less the skipped ones.
// Both sides are sorted alike: a large set is matched in one walk over the
// cache, a small one by lookups.
std::vector<ManagerCore::Cached> ManagerCore::cached_of(const std::set<std::u16string>& keys,
                                                        const std::set<std::u16string>& skipped) {
  std::vector<Cached> out;
  if (keys.empty()) return out;
  out.reserve(keys.size());
  const bool walk = keys.size() * 16 >= cache_.size();
  auto at = cache_.begin();
  for (const std::u16string& key : keys) {
    if (!skipped.empty() && skipped.count(key)) continue;
    if (walk) {
      // One comparison per step: the two sides are mostly the same keys.
      int order = -1;
      while (at != cache_.end() && (order = at->first.compare(key)) < 0) ++at;
      if (at == cache_.end()) break;
      if (order == 0) out.push_back({&at->first, at->second.get()});
    } else if (auto it = cache_.find(key); it != cache_.end()) {
      out.push_back({&it->first, it->second.get()});
    }
  }
  return out;
}

// The new objects in key order, less the skipped ones. Other keys than
// GUID texts: when they are a good part of the cache, one walk over the
// cache picks them out; a few are sorted by key.
std::vector<ManagerCore::Cached> ManagerCore::created_in_key_order(const std::set<std::u16string>& skipped) {
  std::vector<Cached> out;
  if (created_.empty()) return out;
  out.reserve(created_.size());
  auto wanted = [&](const CacheNode& node) { return skipped.empty() || !skipped.count(node.first); };
  // Keys that are GUID texts as the layer makes them are sorted by their
  // values: no text is compared, and the cache, whose nodes lie in key
  // order all over memory, is not walked.
  struct Valued {
    std::uint64_t high, low;
    CacheNode* node;
  };
  std::vector<Valued> valued;
  valued.reserve(created_.size());
  for (CacheNode& node : created_) {
    Valued v{0, 0, &node};
    if (!guid_key_value(node.first, v.high, v.low)) break;
    valued.push_back(v);
  }
  if (valued.size() == created_.size()) {
    std::sort(valued.begin(), valued.end(),
              [](const Valued& a, const Valued& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; });
    for (const Valued& v : valued)
      if (wanted(*v.node)) out.push_back({&v.node->first, v.node->second.get()});
    return out;
  }
  if (created_.size() * 16 >= cache_.size()) {
    std::size_t left = created_.size();
    for (auto it = cache_.begin(); left && it != cache_.end(); ++it) {
      if (!created_.holds(*it)) continue;
      --left;
      if (wanted(*it)) out.push_back({&it->first, it->second.get()});
    }
    return out;
  }
  for (CacheNode& node : created_)
    if (wanted(node)) out.push_back({&node.first, node.second.get()});
  std::sort(out.begin(), out.end(), [](const Cached& a, const Cached& b) { return *a.key < *b.key; });
  return out;
}

HRESULT ManagerCore::commit_deletions(Run& run) {
  const std::set<std::u16string>& doomed = run.deleting ? *run.deleting : deleted_;
  if (doomed.empty()) return S_OK;
  LONG gfid = -1;
  if (HRESULT hr = table_->FindField(Bstr(u"GFID"), &gfid); FAILED(hr)) return hr;
  if (gfid < 0) return S_OK;  // such a table has nothing to delete by key

  std::vector<std::u16string> literals;
  for (const std::u16string& key : doomed) {
    auto it = cache_.find(key);
    if (it == cache_.end()) continue;
    ComPtr<ICDBObjectAdmin> admin;
    if (HRESULT hr = query(it->second.get(), admin); FAILED(hr)) return hr;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = admin->get_RowBuffer(row.put()); FAILED(hr)) return hr;
    if (!row) return E_POINTER;
    Variant value;
    if (HRESULT hr = row->get_Value(gfid, value.put()); FAILED(hr)) return hr;
    if (value.vt() != VT_BSTR || !is_guid_text(orvane::com::bstr_view(value->bstrVal))) return E_INVALIDARG;
    literals.push_back(sql_literal(orvane::com::bstr_view(value->bstrVal)));
  }
  if (literals.empty()) return S_OK;

  ComPtr<IDataset> dataset;
  if (HRESULT hr = query(table_.get(), dataset); FAILED(hr)) return hr;
  Bstr name;
  if (HRESULT hr = dataset->get_Name(name.put()); FAILED(hr)) return hr;
  ComPtr<IWorkspace2> names;
  if (HRESULT hr = query(run.workspace.get(), names); FAILED(hr)) return hr;
  VARIANT_BOOL table_exists = VARIANT_FALSE, class_exists = VARIANT_FALSE;
  if (FAILED(names->get_NameExists(halvexDatasetTypeTable, name, &table_exists))) table_exists = VARIANT_FALSE;
  if (table_exists != VARIANT_TRUE &&
      FAILED(names->get_NameExists(halvexDatasetTypeFeatureClass, name, &class_exists)))
    class_exists = VARIANT_FALSE;
  if (table_exists != VARIANT_TRUE && class_exists != VARIANT_TRUE) return S_OK;
  // Many deletions go in statements of a bounded length.
  constexpr std::size_t kKeysPerStatement = 500;
  for (std::size_t at = 0; at < literals.size(); at += kKeysPerStatement) {
    std::u16string list;
    for (std::size_t i = at; i < literals.size() && i < at + kKeysPerStatement; ++i)
      list += (i == at ? u"" : u", ") + literals[i];
    ComPtr<IQueryFilter> filter;
    if (HRESULT hr = new_query_filter(filter); FAILED(hr)) return hr;
    if (HRESULT hr = filter->put_WhereClause(Bstr(u"GFID IN (" + list + u")")); FAILED(hr)) return hr;
    if (HRESULT hr = table_->DeleteSearchedRows(filter.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT ManagerCore::commit_changes(Run& run) {
  // A deleted object is not stored as well; its row goes.
  for (const Cached& item : cached_of(changed_, deleted_)) {
    const std::u16string& key = *item.key;
    ComPtr<ICDBSyncObjectAdmin> sync;
    ComPtr<ICDBObjectAdmin> admin;
    if (HRESULT hr = query(item.object, sync); FAILED(hr)) return hr;
    if (HRESULT hr = query(item.object, admin); FAILED(hr)) return hr;
    if (HRESULT hr = sync->Sync(VARIANT_TRUE); FAILED(hr)) return hr;
    ComPtr<IRowBuffer> buffer;
    if (HRESULT hr = admin->get_RowBuffer(buffer.put()); FAILED(hr)) return hr;
    ComPtr<IRow> row;
    if (HRESULT hr = query(buffer.get(), row); FAILED(hr)) return hr;
    run.stored.push_back(key);
    if (HRESULT hr = row->Store(); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT ManagerCore::commit_insertions(Run& run, std::set<std::u16string>& skipped, std::u16string& refused) {
  std::vector<Cached> items = created_in_key_order(skipped);
  if (items.empty()) return S_OK;
  ComPtr<ICursor> cursor;
  if (HRESULT hr = table_->Insert(VARIANT_TRUE, cursor.put()); FAILED(hr)) return hr;
  if (!cursor) return E_POINTER;
  run.inserted.reserve(items.size());
  // Key order: new rows reach the table sorted by GFID text.
  for (const Cached& item : items) {
    ComPtr<ICDBSyncObjectAdmin> sync;
    ComPtr<ICDBObjectAdmin> admin;
    if (HRESULT hr = query(item.object, sync); FAILED(hr)) return hr;
    if (HRESULT hr = query(item.object, admin); FAILED(hr)) return hr;
    if (HRESULT hr = sync->Sync(VARIANT_TRUE); FAILED(hr)) return hr;
    ComPtr<IRowBuffer> buffer;
    if (HRESULT hr = admin->get_RowBuffer(buffer.put()); FAILED(hr)) return hr;
    Variant oid;
    const HRESULT hr = cursor->InsertRow(buffer.get(), oid.put());
    drop_error_info();
    if (hr == kInsertRefused) refused = *item.key;
    if (FAILED(hr)) return hr;
    // Without its object ID the new row could not be read back, and the
    // object would end up bound to some other row.
    if (oid.vt() != VT_I4) return E_UNEXPECTED;
    run.inserted.push_back({item.key, std::move(admin), std::move(buffer), oid->lVal, {}});
    // The layer's own objects take their stored row when they need it.
    query(item.object, run.inserted.back().stored);
  }
  const HRESULT flushed = cursor->Flush();
  drop_error_info();
  return flushed;
}

HRESULT ManagerCore::finish_editing(Run& run) {
  if (run.started_operation) {
    if (HRESULT hr = run.edit->StopEditOperation(); FAILED(hr)) return hr;
    run.started_operation = false;
  }
  if (!run.started_editing) return S_OK;
  if (HRESULT hr = save_edits(run.workspace.get(), run.edit.get()); FAILED(hr)) return hr;
  run.started_editing = false;
  return S_OK;
}

HRESULT ManagerCore::success_tail(const std::set<std::u16string>& skipped, Run& run) {
  if (journal_) note_in_journal(run);
  // Only now that the deletion is saved do the deleted objects go.
  for (const std::u16string& key : deleted_) cache_.erase(key);
  deleted_.clear();
  changed_.clear();
  // The new rows are saved too: their objects are no longer pending even
  // when handing them their stored rows fails below, or the next commit
  // would insert them again.
  if (skipped.empty()) {
    created_.clear();
  } else {
    for (auto it = created_.begin(); it != created_.end();)
      it = skipped.count(it->first) ? std::next(it) : created_.erase(it);
  }
  return bind_new_rows(run.inserted);
}

// ---------------------------------------------------------------- field cache

HRESULT ManagerCore::find_cached_fields(IFields* fields, const void* tag, LONG count, LONG* indices) const {
  if (!fields || !indices || count < 0) return E_POINTER;
  for (const FieldEntry& e : field_cache_)
    if (e.fields.get() == fields && e.tag == tag && e.indices.size() == static_cast<std::size_t>(count)) {
      std::copy(e.indices.begin(), e.indices.end(), indices);
      return S_OK;
    }
  return S_FALSE;
}

HRESULT ManagerCore::cache_fields(IFields* fields, const void* tag, LONG count, const LONG* indices) {
  if (!fields || !indices || count < 0) return E_POINTER;
  // A manager's objects use one or two field lists; a few entries do.
  constexpr std::size_t kEntries = 8;
  if (field_cache_.size() >= kEntries) field_cache_.erase(field_cache_.begin());
  field_cache_.push_back({ComPtr<IFields>(fields), tag, std::vector<LONG>(indices, indices + count)});
  return S_OK;
}

HRESULT ManagerCore::workspace_of(ITable* table, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  if (!table) return E_POINTER;
  if (table != known_table_.get()) {
    ComPtr<IWorkspace> found;
    if (HRESULT hr = workspace_of_table(table, found); FAILED(hr)) return hr;
    known_table_ = table;
    known_workspace_ = found;
  }
  return known_workspace_.copy_to(workspace);
}

HRESULT ManagerCore::workspace_of_row_table(IRowBuffer* row, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  // A row a load is handing over comes from the manager's own table.
  if (row && row == arriving_.row && table_) return workspace_of(table_.get(), workspace);
  ComPtr<ITable> table;
  if (HRESULT hr = table_of_row(row, table); FAILED(hr)) return hr;
  return table ? workspace_of(table.get(), workspace) : S_OK;
}

// ---------------------------------------------------------------- snapshots

void ManagerCore::note_in_journal(const Run& run) {
  Journal& j = *journal_;
  for (const std::u16string& key : run.deleting ? *run.deleting : deleted_)
    if (auto it = cache_.find(key); it != cache_.end()) j.deleted.emplace(key, ComPtr<ICDBObject>(it->second.get()));
  j.stored.insert(run.stored.begin(), run.stored.end());
  j.inserted.reserve(j.inserted.size() + run.inserted.size());
  for (const Inserted& row : run.inserted) {
    j.inserted.push_back({j.inserted_keys.size(), row.key->size(), row.buffer});
    j.inserted_keys += *row.key;
  }
}

HRESULT ManagerCore::take_snapshot() {
  journal_.emplace();
  journal_->kept_stamp = kept_stamp_;
  journal_->kept_change = kept_change_;
  return S_OK;
}

HRESULT ManagerCore::drop_snapshot() {
  journal_.reset();
  return S_OK;
}

HRESULT ManagerCore::restore_snapshot() {
  if (!journal_) return S_FALSE;
  Journal j = std::move(*journal_);
  journal_.reset();
  const bool nothing = j.deleted.empty() && j.stored.empty() && j.inserted.empty();
  // By key, the first insertion of a key holding its buffer.
  std::map<std::u16string, ComPtr<IRowBuffer>> inserted;
  for (const Journal::NewRow& row : j.inserted) inserted.emplace(j.inserted_keys.substr(row.at, row.size), row.buffer);
  HRESULT first = S_OK;
  for (auto& [key, object] : j.deleted) {
    cache_.emplace(key, object);
    deleted_.insert(key);
  }
  // A stored row keeps the written values as its own though they were
  // undone; a fresh row with the same values makes the next commit write
  // them again.
  for (const std::u16string& key : j.stored) {
    if (!cache_.count(key) || deleted_.count(key) || inserted.count(key)) continue;
    changed_.insert(key);
    rebind_row(key);
  }
  // A new object goes back to the buffer it was inserted from, which holds
  // the values it was committed with. One that a later commit deleted stays
  // pending deletion only, as deleting a new object leaves it: inserted
  // again, its row would come back.
  for (auto& [key, buffer] : inserted) {
    auto it = cache_.find(key);
    if (it == cache_.end()) continue;
    if (!deleted_.count(key)) created_.insert(*it);
    changed_.erase(key);
    ComPtr<ICDBObjectAdmin> admin;
    HRESULT hr = query(it->second.get(), admin);
    // Stored again after its insertion (a count that went up, say), its
    // row holds newer values than the buffer: the buffer takes them.
    if (ComPtr<IRowBuffer> row;
        SUCCEEDED(hr) && j.stored.count(key) && SUCCEEDED(admin->get_RowBuffer(row.put())) && row)
      copy_editable_values(row.get(), buffer.get());
    if (SUCCEEDED(hr)) hr = admin->put_RowBuffer(buffer.get());
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  kept_stamp_ = j.kept_stamp;
  kept_change_ = j.kept_change;
  check_state_in_checked_build();
  return FAILED(first) ? first : nothing ? S_FALSE : S_OK;
}

std::set<std::u16string> ManagerCore::journaled_keys() const {
  std::set<std::u16string> keys;
  if (!journal_) return keys;
  for (const auto& [key, object] : journal_->deleted) keys.insert(key);
  keys.insert(journal_->stored.begin(), journal_->stored.end());
  for (const Journal::NewRow& row : journal_->inserted) keys.insert(journal_->inserted_keys.substr(row.at, row.size));
  return keys;
}

// Hands every new object the row the table stored for it: the layer's own
// objects fetch it when they first need it (ICDBStoredObjectAdmin); others
// get it now.
HRESULT ManagerCore::bind_new_rows(std::vector<Inserted>& inserted) {
  std::vector<Inserted> now;
  for (Inserted& row : inserted) {
    if (row.stored && SUCCEEDED(row.stored->BindStoredRow(table_.get(), row.oid))) {
      // The run is done with the object: its references go while it is
      // at hand, not in another pass over all of them.
      row.admin = nullptr;
      row.buffer = nullptr;
      row.stored = nullptr;
      continue;
    }
    now.push_back(row);
  }
  return read_back(now);
}

// Hands every new object of the list the row the table stored for it, found by the
// object ID its insert gave. One search reads them all: a lookup per row
// would open a read transaction of its own for each.
HRESULT ManagerCore::read_back(std::vector<Inserted>& inserted) {
  if (inserted.empty()) return S_OK;
  // Sorted by object ID (one insert cursor gives rising IDs, so this is
  // normally sorted already).
  auto by_oid = [](const Inserted& a, const Inserted& b) { return a.oid < b.oid; };
  if (!std::is_sorted(inserted.begin(), inserted.end(), by_oid)) std::sort(inserted.begin(), inserted.end(), by_oid);
  Bstr oid_field;
  if (HRESULT hr = table_->get_OIDFieldName(oid_field.put()); FAILED(hr)) return hr;
  const std::string field = orvane::com::to_utf8(oid_field.view());
  // The IDs of one insert cursor are as good as consecutive: a range is
  // cheaper to state than the list, and rows of others inside it are passed
  // over below.
  const LONG first = inserted.front().oid, last = inserted.back().oid;
  std::string where;
  if (static_cast<double>(last) - first + 1 <= 2.0 * static_cast<double>(inserted.size())) {
    where = field + " >= " + std::to_string(first) + " AND " + field + " <= " + std::to_string(last);
  } else {
    for (const Inserted& row : inserted) where += (where.empty() ? "" : ", ") + std::to_string(row.oid);
    where = field + " IN (" + where + ")";
  }
  const Bstr clause(std::string_view{where});
  std::size_t found = 0, next = 0;
  const HRESULT walked = walk_rows(table_.get(), {.where = clause.view()}, [&](const WalkedRow& row) -> HRESULT {
    LONG oid = 0;
    if (HRESULT h = row.row->get_OID(&oid); FAILED(h)) return h;
    // Rows come in ID order as a rule: the next one is tried first.
    std::size_t at = next;
    if (at >= inserted.size() || inserted[at].oid != oid) {
      Inserted probe{};
      probe.oid = oid;
      auto it = std::lower_bound(inserted.begin(), inserted.end(), probe, by_oid);
      if (it == inserted.end() || it->oid != oid) return S_OK;
      at = static_cast<std::size_t>(it - inserted.begin());
    }
    next = at + 1;
    if (HRESULT h = inserted[at].admin->put_RowBuffer(row.row); FAILED(h)) return h;
    ++found;
    return S_OK;
  });
  if (FAILED(walked)) return walked;
  // A row that is not there was not stored: as a lookup by its ID would.
  return found == inserted.size() ? S_OK : ORV_E_ROW_NOT_FOUND;
}

// ---------------------------------------------------------------- stamps and refresh

HRESULT ManagerCore::update_tool_last_mod() {
  bool wrote = false;
  Bstr stamp, change;
  if (HRESULT hr = write_tool_record(wrote, stamp, change); FAILED(hr)) return hr;
  if (wrote) {
    kept_stamp_ = stamp;
    kept_change_ = change;
  }
  return S_OK;
}

HRESULT ManagerCore::in_environment_workspace(IWorkspace* workspace, bool& same) {
  same = false;
  if (!environment_ || !workspace) return S_OK;
  ComPtr<IWorkspace> own;
  if (HRESULT hr = environment_->get_Workspace(own.put()); FAILED(hr)) return hr;
  ComPtr<IUnknown> a, b;
  if (!own || FAILED(query(own.get(), a)) || FAILED(query(workspace, b))) return S_OK;
  same = a.get() == b.get();
  return S_OK;
}

HRESULT ManagerCore::lock_tool_record(ComPtr<ICDBToolVersion>& record, bool& moved) {
  record = nullptr;
  moved = false;
  if (!environment_) return E_POINTER;
  ComPtr<ICDBToolVersionManager> registry;
  if (HRESULT hr = environment_->get_ToolVersionManager(registry.put()); FAILED(hr)) return hr;
  if (!registry) return E_POINTER;
  ComPtr<ICDBToolVersion> own;
  if (HRESULT hr = GetOwnToolVersion(clsid_, registry.get(), own.put()); FAILED(hr)) return hr;
  if (!own) {
    // A table without a record (made by an earlier release, say): its
    // writers' lock, so that no check runs unlocked.
    ComPtr<ITableRowLock> locking;
    if (!table_ || FAILED(query(table_.get(), locking)) || !locking) return S_OK;
    return locking->LockForWriters();
  }
  if (HRESULT hr = record_moved_on(own.get(), moved); FAILED(hr)) return hr;
  record = own;
  return S_OK;
}

HRESULT ManagerCore::record_moved_on(ICDBToolVersion* record, bool& moved) {
  // Read from the table itself: the registry's object may hold a write that
  // was undone since.
  moved = false;
  ComPtr<ICDBObjectAdmin> admin;
  if (HRESULT hr = query(record, admin); FAILED(hr)) return hr;
  ComPtr<IRowBuffer> buffer;
  ComPtr<IRow> row;
  LONG oid = -1;
  if (FAILED(admin->get_RowBuffer(buffer.put())) || !buffer || FAILED(query(buffer.get(), row)) ||
      FAILED(row->get_OID(&oid)) || oid < 0)
    return S_OK;  // not in the table yet
  ComPtr<ITable> table;
  if (HRESULT hr = row->get_Table(table.put()); FAILED(hr)) return hr;
  if (!table) return E_POINTER;
  // Locked for the rest of the commit where the backend can: another
  // writer's record update then waits for this commit and sees its record.
  ComPtr<ITableRowLock> locking;
  ComPtr<IRow> fresh;
  const HRESULT read = SUCCEEDED(query(table.get(), locking)) && locking ? locking->GetRowForUpdate(oid, fresh.put())
                                                                         : table->GetRow(oid, fresh.put());
  // Gone: someone else removed it. Any other failure (the lock not had in
  // the busy timeout) fails the commit: its check must not run unlocked.
  if (read == ORV_E_ROW_NOT_FOUND || (SUCCEEDED(read) && !fresh)) {
    drop_error_info();
    moved = true;
    return S_OK;
  }
  if (FAILED(read)) return read;
  ComPtr<IFields> fields;
  if (HRESULT hr = fresh->get_Fields(fields.put()); FAILED(hr)) return hr;
  for (auto [name, kept] : {std::pair{u"TOOLLASTMOD", &kept_stamp_}, std::pair{u"TOOLCHANGEID", &kept_change_}}) {
    LONG index = -1;
    if (HRESULT hr = fields->FindField(Bstr(name), &index); FAILED(hr)) return hr;
    Bstr text;
    if (index >= 0) {
      Variant value;
      if (HRESULT hr = fresh->get_Value(index, value.put()); FAILED(hr)) return hr;
      // The text form the record gives (see CCDBToolVersion::read_stamp).
      if (value.vt() != VT_EMPTY && value.vt() != VT_NULL &&
          (value.vt() == VT_BSTR || SUCCEEDED(value.change_type(VT_BSTR))))
        text = Bstr(orvane::com::bstr_view(value->bstrVal));
    }
    if (!same_text(text, *kept)) moved = true;
  }
  return S_OK;
}

HRESULT ManagerCore::write_tool_record(bool& wrote, Bstr& stamp, Bstr& change, ICDBToolVersion* locked,
                                       bool locked_moved) {
  wrote = false;
  if (!environment_) return E_POINTER;
  ComPtr<ICDBToolVersionManager> registry;
  if (HRESULT hr = environment_->get_ToolVersionManager(registry.put()); FAILED(hr)) return hr;
  if (!registry) return E_POINTER;
  Bstr registry_id;
  if (HRESULT hr = registry->get_ID(registry_id.put()); FAILED(hr)) return hr;
  if (equal_ignoring_case(registry_id.view(), id_.view())) return S_OK;
  ComPtr<ICDBToolVersion> record(locked);
  bool unseen = locked_moved;
  if (!record) {
    if (HRESULT hr = GetOwnToolVersion(clsid_, registry.get(), record.put()); FAILED(hr)) return hr;
    if (!record) return S_OK;
    // What the table holds now, against what this manager last saw: a
    // difference is another writer's commit that the manager has not loaded,
    // and that its own write below would hide.
    if (HRESULT hr = record_moved_on(record.get(), unseen); FAILED(hr)) return hr;
  }
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  Bstr now;
  if (HRESULT hr = stamp_now(workspace.get(), now); FAILED(hr)) return hr;
  ComPtr<ICDBToolVersionAdmin> admin;
  if (HRESULT hr = query(record.get(), admin); FAILED(hr)) return hr;
  if (HRESULT hr = admin->put_ToolLastMod(now); FAILED(hr)) return hr;
  // The registry's commit alone: its Refresh would read its own record
  // again, with this manager's record locked.
  ComPtr<ICDBManagerAdmin> registry_admin;
  if (HRESULT hr = SUCCEEDED(query(registry.get(), registry_admin)) ? registry_admin->Commit() : registry->Store();
      FAILED(hr))
    return hr;
  wrote = true;
  ++records_written_;
  // Unseen values leave nothing kept, so that the next Refresh reloads.
  if (unseen) {
    stamp = Bstr();
    change = Bstr();
    return S_OK;
  }
  stamp = now;
  // The store gave the record a change ID of its own.
  return admin->get_ChangeID(change.put());
}

HRESULT ManagerCore::begin_refresh(VARIANT_BOOL recycle, bool& unchanged) {
  Bstr recorded, change;
  if (HRESULT hr = read_recorded_stamp(recycle, recorded, change); FAILED(hr)) return hr;
  // Equal, not later: another writer's stamp may equal ours (the same
  // second) or be earlier (a clock behind); its change ID never equals.
  unchanged = same_text(recorded, kept_stamp_) && same_text(change, kept_change_);
  // For the same reasons the rows another writer changed may carry a
  // LAST_MOD that is not later than the kept stamp: after a change, Clear
  // goes over every row.
  refresh_stamp_ = unchanged ? kept_stamp_ : Bstr();
  seen_ = {kept_stamp_, kept_change_, recorded, change};
  // The reload after a change follows the commit: inside the Store's
  // transaction, with the record locked, unless the Store's unit runs it
  // after its save (store_unit.h). The mark it keeps is taken now, before
  // the lock: an earlier mark only brings more rows to the reload after it,
  // and the locked window has one statement less.
  early_mark_ = Bstr();
  early_mark_table_ = nullptr;
  ComPtr<ITableChanges> changes;
  if (!unchanged && filter_ && table_ && SUCCEEDED(query(table_.get(), changes))) {
    if (SUCCEEDED(changes->ChangeMark(early_mark_.put()))) {
      early_mark_table_ = table_;
    } else {
      drop_error_info();
      early_mark_ = Bstr();
    }
  }
  return S_OK;
}

void ManagerCore::end_refresh() {
  // The reload read every row after the recorded stamp was read, so what it
  // recorded is seen; unless the commit between gave the manager a stamp
  // of its own.
  if (!same_text(kept_stamp_, seen_.kept_stamp) || !same_text(kept_change_, seen_.kept_change)) return;
  kept_stamp_ = seen_.recorded_stamp;
  kept_change_ = seen_.recorded_change;
}

HRESULT ManagerCore::clear(const std::function<HRESULT(IRow*)>& uncached) {
  if (!filter_ || !table_) return S_OK;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = workspace_of_table(table_.get(), workspace); FAILED(hr)) return hr;
  // The mark is taken before the read: what it saw, the read sees too.
  // One that begin_refresh took is earlier still.
  ComPtr<ITableChanges> changes;
  Bstr next_mark;
  const bool early = !early_mark_.empty() && early_mark_table_ == table_;
  if (early) next_mark = early_mark_;
  early_mark_ = Bstr();
  early_mark_table_ = nullptr;
  if (SUCCEEDED(query(table_.get(), changes)) && !early && FAILED(changes->ChangeMark(next_mark.put()))) {
    drop_error_info();
    changes = nullptr;
    next_mark = Bstr();
  }
  const bool since_mark = changes && !next_mark.empty() && !change_mark_.empty() && mark_table_ == table_;
  Bstr where;
  if (!changes) {
    Bstr literal;
    if (HRESULT hr = FormatDateLiteral(workspace.get(), refresh_stamp_, literal.put()); FAILED(hr)) return hr;
    if (!literal.is_null() && !literal.empty()) where = Bstr(u"LAST_MOD > " + literal.str());
  }
  if (HRESULT hr = filter_->put_WhereClause(where.is_null() ? Bstr(u"") : where); FAILED(hr)) return hr;
  if (HRESULT hr = filter_->put_SubFields(Bstr(u"*")); FAILED(hr)) return hr;
  ComPtr<ICursor> cursor;
  if (since_mark) {
    if (HRESULT hr = changes->SearchChanged(filter_.get(), change_mark_, VARIANT_FALSE, cursor.put()); FAILED(hr))
      return hr;
  } else if (FAILED(table_->Search(filter_.get(), VARIANT_FALSE, cursor.put())) &&
             FAILED(table_->Search(nullptr, VARIANT_FALSE, cursor.put()))) {
    return S_FALSE;
  }
  const HRESULT walked = walk_cursor(cursor.get(), {kGfidField}, [&](const WalkedRow& row) -> HRESULT {
    Variant value;
    if (HRESULT h = row.row->get_Value(row.index[0], value.put()); FAILED(h)) return h;
    if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) return S_OK;
    if (value.vt() != VT_BSTR && FAILED(value.change_type(VT_BSTR))) return S_OK;
    // Keyed as the cache keys it: a GFID stored in lower case is cached
    // under its upper-case text.
    auto it = cache_.find(gfid_key(orvane::com::bstr_view(value->bstrVal)));
    if (it == cache_.end()) return uncached ? uncached(row.row) : S_OK;
    // Nobody asked for it yet: it is made from the newer row when someone does.
    if (!it->second.made()) {
      it->second.row_ = row.row;
      return S_OK;
    }
    ComPtr<ICDBObjectAdmin> admin;
    if (HRESULT h = query(it->second.get(), admin); FAILED(h)) return h;
    const HRESULT h = admin->put_RowBuffer(row.row);
    return FAILED(h) ? h : S_OK;
  });
  if (FAILED(walked)) return walked;
  change_mark_ = next_mark;
  mark_table_ = changes ? table_ : nullptr;
  return S_OK;
}

HRESULT ManagerCore::open_table() {
  if (table_name_.is_null() || table_name_.empty() || table_ || !environment_) return S_OK;
  ComPtr<ITable> table;
  if (HRESULT hr = environment_->OpenTable(table_name_, table.put()); FAILED(hr)) return hr;
  table_ = table;
  return S_OK;
}

HRESULT ManagerCore::is_editable(VARIANT_BOOL* editable) {
  if (!editable) return E_POINTER;
  *editable = VARIANT_FALSE;
  if (HRESULT hr = open_table(); FAILED(hr)) return hr;
  if (!table_) return S_OK;
  return CDRAVUtils::Table_IsEditable(table_.get(), editable);
}

// ---------------------------------------------------------------- tool-version records

HRESULT GetOwnToolVersion(REFCLSID clsid, ICDBToolVersionManager* registry, ICDBToolVersion** record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (!registry) return E_POINTER;
  ComPtr<IUID> uid;
  if (HRESULT hr = uid_of_guid(clsid, uid); FAILED(hr)) return hr;
  ComPtr<ICDBToolVersionCollection> records;
  if (HRESULT hr = registry->GetRelatedToolVersions(uid.get(), records.put()); FAILED(hr)) return hr;
  if (!records) return S_OK;
  LONG count = 0;
  if (HRESULT hr = records->get_Count(&count); FAILED(hr)) return hr;
  if (count != 1) return S_OK;
  return records->Item(0, record);
}

}  // namespace drav::cdb
