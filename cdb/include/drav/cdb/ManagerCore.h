// The state and the algorithms of every table manager, apart from the
// class template that puts them behind COM interfaces (CDBManagerImpl.h).
// Kept out of the template so that the ~50 managers of the system share one
// compiled copy of the cache, the change sets and the commit.
//
// DESIGN NOTES
//
// State. One manager serves one table. Its cache maps GFID text to the one
// object that stands for the row (one owned reference each); while an
// object is cached every lookup of its key gives that same object. A load
// may leave an entry unmade: it then holds the row read (cache_row) and the
// object is made from that row, through the maker the manager gave
// (make_when_asked), the first time anyone asks for the entry (a lookup,
// an enumeration, a collection item: every access of the entry's object);
// from then on it is the one object of its key, as above. A whole-table
// load of thousands of rows so makes and frees only the objects a caller
// wanted. A Refresh hands an unmade entry the row it read instead. Three
// sets of keys say what the next commit writes:
//   changed  cached objects whose values changed (never a created key)
//   created  new objects (cached entries, linked through the cache; an
//            entry that leaves the cache leaves the set)
//   deleted  objects to delete; they stay cached, hidden from lookups,
//            until the commit that deletes their rows has succeeded
// Keys compare as exact text (letter case matters), in code-unit order.
// The sets are the core's own: managers read them through the lookups
// below (is_deleted, live, ...) and change them through its operations
// (object_changed, forget, drop_unpending_except, ...), tests through
// inspect().
//
// Invariants, between any two calls:
//   - every key of the three sets is cached (a set names cached objects);
//   - created and changed are disjoint (a new object is written whole);
//   - created and deleted are disjoint (deleting a new object withdraws it);
//   - changed and deleted may share keys: the commit stores no object it
//     deletes;
//   - every key of the three sets has its object made (nothing changes,
//     deletes or creates a row nobody asked for), and an unmade entry
//     holds a row;
//   - pending work of a manager on an environment has a table to go to:
//     the table is let go (use_table(nullptr), start_over) only with
//     nothing pending.
// The table, the environment and the two load flags (loaded: the manager
// read what it reads first; complete cache: a key the cache lacks is not
// in the table) are the core's too, changed through use_table,
// attach_environment, initialize_base, start_over, mark_loaded and
// set_complete_cache.
// Builds other than Release check them (check_state) after every commit,
// whether it succeeded or not, every Refresh and every restored snapshot,
// and abort with the manager's ProgID and the key when one fails.
//
// Commit (commit()):
//   1. nothing pending: S_OK without touching the workspace;
//   2. start editing and/or an edit operation when none is open, and note
//      which, so that abandoning undoes only what this run started;
//   3. one DELETE for the whole deleted set ("GFID IN (...)");
//   4. Sync(TRUE) and Store of each changed object;
//   5. Sync(TRUE) and insert of each new object through one buffered
//      insert cursor, then one flush;
//   6. stop what this run started (saving), reconciling the edited version
//      once when the save answers 0x80041105;
//   7. success: deleted objects leave the cache, new objects get the row
//      the table stored (by object ID: the layer's own objects fetch it at
//      their next Sync or get_RowBuffer, others in one search now), the
//      sets empty, and the manager records its modification stamp.
// Every failure before step 7 abandons the run and leaves the sets and the
// cache as they were, so the next commit tries the same work again.
// Two insert results retry: 0x800415A0 runs the commit again without that
// one object, which stays cached and pending (the result is 0x800415A0);
// 0x80041202 on a feature class runs it again once in load-only mode under
// an exclusive schema lock. An insert that gives no 32-bit object ID fails
// the commit (E_UNEXPECTED): its object could not be read back.
//
// Snapshots (ICDBManagerSnapshot): an environment that wraps the stores of
// several managers in one edit operation may abort it after some of them
// committed. Their rows are then undone while the managers hold the state
// of a successful commit. While a snapshot is taken, every successful
// commit notes in a journal the objects it deleted, the changed objects it
// stored and the new objects it inserted (with the row buffer each was
// inserted from); restoring puts them back into their sets, rebinds the
// stored ones to fresh rows and the new ones to their buffers, and restores
// the kept stamp.
//
// Stamps: after each commit the manager writes the clock time into its
// tool-version record (TOOLLASTMOD) and keeps the same text, with the new
// change ID the write gives the record (TOOLCHANGEID). Refresh reads both
// before committing; when either differs from the kept one, another writer
// has committed since, and Clear reloads the cached objects: that writer's
// stamps may be of the same second as the kept one, or earlier (its clock
// behind), so no comparison of times can tell which rows it changed. Where
// the table keeps a change marker of its own (ITableChanges: the writing
// transaction of each row, on PostgreSQL), Clear takes a mark before each
// read and, from the second reload on, reads only the rows written since
// the last mark: every row visible to that mark was read when it was
// taken or later, and an object cached since was read later still.
// The commit reads the record afresh right before writing it (on SQLite
// under the write lock its rows took): when another writer stored since
// the manager last looked, nothing is kept, and the next Refresh reloads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory_resource>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drav/cdb/admin.h"
#include "drav/cdb/support.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::cdb {

// The literal with which a where clause compares a date column with the
// stamp, in the form the workspace's kind of database reads (see
// date_literal.cpp). S_FALSE and an empty literal for an absent stamp; an
// empty literal for kinds that have no form (every row is then read).
HRESULT FormatDateLiteral(IWorkspace* workspace, BSTR stamp, BSTR* literal);
// The text after the last dot; E_INVALIDARG for an empty or absent text; the
// whole text when it has no dot.
HRESULT GetTextAfterLastDot(BSTR text, BSTR* out);
// The one tool-version record of a tool (a component's CLSID) in a
// registry; S_OK and null when it has none or several.
HRESULT GetOwnToolVersion(REFCLSID clsid, ICDBToolVersionManager* registry, ICDBToolVersion** record);

// Small blocks (the nodes of the cache and the change sets) cut from 64 KiB
// chunks and taken back onto a free list of their size, so that making and
// freeing them by the hundred thousand is a pointer move each; the chunks
// go when the pool goes. Blocks above 128 bytes come from the heap. One
// thread, like the manager that owns it.
class NodePool final : public std::pmr::memory_resource {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() override;

 private:
  static constexpr std::size_t kGranule = 16, kClasses = 8, kChunk = 64 * 1024;
  struct Free {
    Free* next;
  };
  static std::size_t class_of(std::size_t bytes, std::size_t alignment) {
    return bytes == 0 || bytes > kGranule * kClasses || alignment > kGranule ? kClasses : (bytes - 1) / kGranule;
  }
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::array<Free*, kClasses> free_{};
  std::vector<void*> chunks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

class CreatedSet;
struct CacheEntry;
// A node of the cache: the key and what is cached under it.
using CacheNode = std::pair<const std::u16string, CacheEntry>;

class ManagerCore;

// What the cache holds for a key: the object (one owned reference) or,
// while nobody has asked for it, the row a load read, from which the
// manager makes the object on the first access (get, ->, copy_to, a test
// for null); and, while the key is in the created set, that set's links.
// Copies and assignments carry the object only; an entry that goes (its
// key erased from the cache) leaves the created set.
struct CacheEntry {
  CacheEntry() = default;
  CacheEntry(ComPtr<ICDBObject> object) noexcept : object_(std::move(object)) {}
  CacheEntry(const CacheEntry& other) noexcept : object_(other.get()) {}
  CacheEntry& operator=(const CacheEntry& other) noexcept {
    if (this != &other) assign(ComPtr<ICDBObject>(other.get()));
    return *this;
  }
  CacheEntry& operator=(ComPtr<ICDBObject> object) noexcept {
    assign(std::move(object));
    return *this;
  }
  ~CacheEntry();

  // The object, made now when the entry holds a row; null when it holds
  // neither or making it failed (the row stays for the next access).
  ICDBObject* get() const { return object_ || !row_ ? object_.get() : make(); }
  ICDBObject* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  // The object through another of its interfaces (null when it has none).
  template <typename Q>
  ComPtr<Q> as() const {
    ComPtr<Q> out;
    if (ICDBObject* object = get(); object && FAILED(object->QueryInterface(Q::iid, out.put_void()))) out = nullptr;
    return out;
  }
  HRESULT copy_to(ICDBObject** out) const {
    if (!out) return E_POINTER;
    *out = get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  // Whether the object exists (nothing to make); the row of an entry not
  // made yet (null once made).
  bool made() const { return object_ || !row_; }
  IRow* row() const { return object_ ? nullptr : row_.get(); }

 private:
  friend class CreatedSet;
  friend class ManagerCore;
  ICDBObject* make() const;
  void assign(ComPtr<ICDBObject> object) noexcept {
    object_ = std::move(object);
    row_ = nullptr;
    core_ = nullptr;
  }

  mutable ComPtr<ICDBObject> object_;
  ComPtr<IRow> row_;             // an entry not made yet: the row its load read
  ManagerCore* core_ = nullptr;  // and the manager core that makes its object
  CreatedSet* set_ = nullptr;    // the set the key is in, if any
  CacheNode* prev_ = nullptr;
  CacheNode* next_ = nullptr;
};

// Key order: code-unit order, as std::u16string compares, but eight units
// at a time (key_less); transparent, so that a key is looked up as a view.
struct KeyOrder {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return key_less(a, b); }
};

using CacheMap = std::pmr::map<std::u16string, CacheEntry, KeyOrder>;

// The keys of the new objects: a list threaded through their cache
// entries, in the order they were created, so that a commit of many new
// objects neither copies nor frees a key and finds each object without
// comparing texts. Membership is a look-up in the cache.
class CreatedSet {
 public:
  template <typename Node>
  class basic_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CacheNode;
    using difference_type = std::ptrdiff_t;
    using pointer = Node*;
    using reference = Node&;
    basic_iterator() = default;
    explicit basic_iterator(Node* at) : at_(at) {}
    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    basic_iterator& operator++() {
      at_ = at_->second.next_;
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.at_ == b.at_; }

   private:
    Node* at_ = nullptr;
  };
  using iterator = basic_iterator<CacheNode>;
  // Read-only: the entries of a set that is not one's own stay as they are.
  using const_iterator = basic_iterator<const CacheNode>;

  explicit CreatedSet(CacheMap& cache) : cache_(cache) {}
  CreatedSet(const CreatedSet&) = delete;
  CreatedSet& operator=(const CreatedSet&) = delete;
  ~CreatedSet() { clear(); }

  iterator begin() { return iterator(head_); }
  iterator end() { return iterator(); }
  const_iterator begin() const { return const_iterator(head_); }
  const_iterator end() const { return const_iterator(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool holds(const CacheNode& node) const { return node.second.set_ == this; }
  std::size_t count(std::u16string_view key) const {
    auto it = cache_.find(key);
    return it != cache_.end() && holds(*it) ? 1 : 0;
  }
  // Adds a node of the cache (nothing when it is in already).
  void insert(CacheNode& node);
  std::size_t erase(std::u16string_view key);
  iterator erase(iterator at);
  void clear();

 private:
  friend struct CacheEntry;
  void unlink(CacheEntry& entry);

  CacheMap& cache_;
  CacheNode* head_ = nullptr;
  CacheNode* tail_ = nullptr;
  std::size_t size_ = 0;
};

namespace testing {
struct ManagerCoreTestPeer;
}

class ManagerCore {
 public:
  ManagerCore(REFCLSID clsid, std::u16string_view progid) : clsid_(clsid), progid_(progid) {}
  ManagerCore(const ManagerCore&) = delete;
  ManagerCore& operator=(const ManagerCore&) = delete;
  ~ManagerCore();

  HRESULT initialize_base(IProductEnvironment* environment, ITable* table);

  // ---------------------------------------------------------------- table, environment, load flags
  ITable* table() const { return table_.get(); }
  IProductEnvironment* environment() const { return environment_; }
  bool loaded() const { return loaded_; }
  bool complete_cache() const { return complete_cache_; }
  // Puts the manager on the table it opened, or another (a level moves
  // from a provisional table to the library's, its pending work with it);
  // E_UNEXPECTED and nothing changed for none while work is pending.
  HRESULT use_table(ITable* table);
  // The environment alone, for a manager that reads no stamp of its own
  // (initialize_base does both).
  void attach_environment(IProductEnvironment* environment) { environment_ = environment; }
  // Empties the cache and every set, lets go of the table and clears both
  // flags: a manager that starts over on another environment.
  void start_over();
  void mark_loaded(bool loaded = true) { loaded_ = loaded; }
  void set_complete_cache(bool complete) { complete_cache_ = complete; }

  // ---------------------------------------------------------------- objects made when asked
  // Makes the object of an unmade entry's row: a new object of the
  // manager's kind, initialised from the row (it reports itself loaded,
  // and the core takes it for the entry being made).
  using Maker = HRESULT (*)(void* manager, ManagerCore& core, IRow* row);
  void make_when_asked(Maker maker, void* manager) {
    maker_ = maker;
    maker_manager_ = manager;
  }
  // Caches a row under its key, its object unmade (a key cached already
  // keeps its entry: S_FALSE). Needs a maker.
  HRESULT cache_row(std::u16string_view key, IRow* row);
  // Whether an object is being made for an entry right now.
  bool making() const { return making_ != nullptr; }
  HRESULT cached_object(IUID* id, ICDBObject** object);
  HRESULT row_by_id(IUID* id, IRowBuffer** row);
  HRESULT delete_object(ICDBObject* object);
  HRESULT all_cached(ICDBObjectCollection** collection);
  HRESULT object_changed(ICDBObject* object);
  HRESULT object_loaded(ICDBObject* object);
  HRESULT object_created(ICDBObject* object);
  HRESULT cancel();
  HRESULT commit();
  // Checks a commit runs inside its session right before its insertions,
  // once the manager's tool-version record is locked (the database's write
  // lock on SQLite, the record's row on PostgreSQL): what it reads of other
  // writers' rows (a new name another process stored, say) cannot change
  // until the commit ends, since every other commit of the table takes the
  // same lock before its check. A failure ends the commit with nothing
  // written.
  std::function<HRESULT()> check_before_insertions_;
  // Whether the lock and the check come right after the insertions instead,
  // so that the lock is held for the check, the record's write and the
  // commit alone: for managers whose new objects write rows and nothing
  // else (no datasets, say, that another writer's same new name would meet
  // in the database before the lock). The check tells the commit's own new
  // rows, which this session alone sees until it commits, by their cached
  // keys.
  bool check_after_insertions_ = false;
  // While a check runs after the insertions: the object IDs of the rows the
  // commit inserted, as runs of consecutive IDs (first, last) in rising
  // order; empty at any other time. They are the commit's own new objects,
  // so the check may leave them out of what it reads.
  const std::vector<std::pair<LONG, LONG>>& own_new_rows() const { return own_new_rows_; }
  // Rereads the cached objects' rows (those written since the last mark,
  // where the table keeps marks). Rows read that no cached object holds go
  // to `uncached` when given (a manager that caches the whole table makes
  // their objects).
  HRESULT clear(const std::function<HRESULT(IRow*)>& uncached = {});
  HRESULT open_table();
  HRESULT update_tool_last_mod();
  // Writes this manager's tool-version record with a new stamp and change
  // ID (`wrote`) and gives the values to keep as seen: nulls when the record
  // held values the manager had not seen, as another writer stored since.
  // A record the commit locked already (lock_tool_record) is not read again:
  // `locked_moved` says what it held.
  HRESULT write_tool_record(bool& wrote, Bstr& stamp, Bstr& change, ICDBToolVersion* locked = nullptr,
                            bool locked_moved = false);
  // Whether the table's row of the record holds another stamp or change ID
  // than the kept ones.
  HRESULT record_moved_on(ICDBToolVersion* record, bool& moved);
  // Locks this manager's tool-version record for the rest of the session;
  // gives the record (null without one) and whether it held values the
  // manager had not seen (record_moved_on). A table without a record is
  // locked for its writers instead (ITableRowLock::LockForWriters), which
  // every commit that checks the table takes alike.
  HRESULT lock_tool_record(ComPtr<ICDBToolVersion>& record, bool& moved);
  // Whether a workspace is the environment's own (its record then goes in
  // the same session).
  HRESULT in_environment_workspace(IWorkspace* workspace, bool& same);
  HRESULT is_editable(VARIANT_BOOL* editable);
  // The first half of Refresh: reads the recorded stamp and change ID,
  // tells whether both equal the kept ones, and copies the kept stamp into
  // the refresh stamp, or leaves that absent after a change.
  HRESULT begin_refresh(VARIANT_BOOL recycle, bool& unchanged);
  // The last half, after the reload of a change: the recorded stamp and
  // change ID become the kept ones, so that the next Refresh reloads only
  // for a change after this one.
  void end_refresh();
  // The recorded stamp and change ID of this manager's tool-version record
  // (S_FALSE and nulls when there is no single record).
  HRESULT read_recorded_stamp(VARIANT_BOOL recycle, Bstr& stamp, Bstr& change);

  HRESULT take_snapshot();
  // S_OK when it put work back as pending, S_FALSE when the commits since
  // the snapshot wrote nothing (or none was taken).
  HRESULT restore_snapshot();
  HRESULT drop_snapshot();
  // The keys of the objects the commits since the snapshot wrote (deleted,
  // stored or inserted); none without a snapshot.
  std::set<std::u16string> journaled_keys() const;

  // Writes the deletion of these objects alone (those of them marked
  // deleted), in the edit operation that is open or in one of its own, with
  // the manager's stamp; the rest of the pending work stays pending. A
  // deletion whose entry's own commit takes other managers' rows with it
  // (its grants, say) goes this way, in the entry's transaction.
  HRESULT commit_deletions_of(const std::set<std::u16string>& keys);

  HRESULT find_cached_fields(IFields* fields, const void* tag, LONG count, LONG* indices) const;
  HRESULT cache_fields(IFields* fields, const void* tag, LONG count, const LONG* indices);
  HRESULT workspace_of(ITable* table, IWorkspace** workspace);
  HRESULT workspace_of_row_table(IRowBuffer* row, IWorkspace** workspace);

  // Whether a load finds the key cached. A key after the last one cached
  // (rows in key order, as a commit inserts them) is not looked up.
  bool cached_for_load(std::u16string_view key) const {
    return !cache_.empty() && !key_less(cache_.rbegin()->first, key) && cache_.find(key) != cache_.end();
  }

  // The object a load is about to initialise and the key of its row: its
  // ObjectLoaded takes the key from here instead of asking the object. The
  // key must stay valid until the load ends the wait (expect_loaded with
  // nulls). The row is one of the manager's table.
  void expect_loaded(ICDBObject* object, std::u16string_view key, IRowBuffer* row) {
    arriving_ = {object, key, row, making_};
  }

  // The stamp of the manager's last commit or reload that it knows of.
  const Bstr& kept_stamp() const { return kept_stamp_; }
  // How many times the manager wrote its tool-version record: a commit that
  // did holds the record locked until its transaction ends.
  std::uint64_t records_written() const { return records_written_; }
  bool pending() const { return !changed_.empty() || !created_.empty() || !deleted_.empty(); }

  // ---------------------------------------------------------------- reading the cache and the sets
  // Keys are as the cache keys them (gfid_key of a stored GFID).
  // The cache in key order, the objects marked deleted included.
  const CacheMap& cached() const { return cache_; }
  // The cached objects not marked deleted, in key order.
  auto live() const {
    return std::views::filter(cache_, [this](const CacheNode& node) { return !deleted_.count(node.first); });
  }
  // The cached object of a key (marked deleted or not); null when none.
  ICDBObject* find_cached(std::u16string_view key) const {
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : it->second.get();
  }
  bool is_cached(std::u16string_view key) const { return cache_.find(key) != cache_.end(); }
  bool is_deleted(const std::u16string& key) const { return deleted_.count(key) != 0; }
  bool is_changed(const std::u16string& key) const { return changed_.count(key) != 0; }
  bool is_created(std::u16string_view key) const { return created_.count(key) != 0; }
  // Whether the next commit writes the key's object (changed, new or deleted).
  bool is_pending(const std::u16string& key) const { return is_changed(key) || is_deleted(key) || is_created(key); }
  const std::set<std::u16string>& deleted_keys() const { return deleted_; }
  const std::set<std::u16string>& changed_keys() const { return changed_; }
  // The new objects' cache nodes, in the order they were created.
  const CreatedSet& created() const { return created_; }

  // ---------------------------------------------------------------- dropping objects
  // Each keeps the invariants: what leaves the cache leaves every set.
  // Takes one object out of the cache and every set, as if it had never
  // been made or read: an object whose creation failed half way.
  void forget(const std::u16string& key);
  // Empties the cache and every set (a manager that shuts down or starts
  // over on another environment).
  void forget_all();
  // Drops the cached objects that are not pending and whose keys `keep`
  // lacks: those whose rows another writer removed, or a failed load's.
  void drop_unpending_except(const std::set<std::u16string>& keep);

  // Aborts, naming the manager and the key, when the cache and the sets
  // break an invariant (see the notes above).
  void check_state() const;
  // Whether commits and refreshes check the state (builds other than Release).
  static bool checked_build();
  // check_state in such builds; nothing in others.
  void check_state_in_checked_build() const;

  // What tests look at: the cache and the sets, read-only.
  struct Inspection {
    const CacheMap& cache;
    const std::set<std::u16string>& changed;
    const CreatedSet& created;
    const std::set<std::u16string>& deleted;
  };
  Inspection inspect() const { return {cache_, changed_, created_, deleted_}; }

  bool is_tool_version_manager() const;

  // Errors of the manager's own, with its ProgID and ICDBManager.
  HRESULT fail(HRESULT hr, std::string_view text) const;

  // ---------------------------------------------------------------- state
  const CLSID clsid_;
  const std::u16string progid_;
  Bstr id_, name_;
  Bstr table_name_;
  ComPtr<IQueryFilter> filter_;
  tagCDBVersionData current_version_{9, 3, 0, 1398};

 private:
  friend struct testing::ManagerCoreTestPeer;
  friend struct CacheEntry;

  bool loaded_ = false;
  bool complete_cache_ = false;
  ComPtr<ITable> table_;
  IProductEnvironment* environment_ = nullptr;  // not owned: the environment owns its managers
  Maker maker_ = nullptr;
  void* maker_manager_ = nullptr;
  CacheEntry* making_ = nullptr;  // the entry whose object is being made
  ICDBObject* make(CacheEntry& entry);

  // The stamps, the cache and the change sets are changed through the
  // operations above only, which keep the invariants (see the notes).
  Bstr kept_stamp_;
  Bstr kept_change_;  // the record's change ID that goes with the kept stamp
  // See records_written.
  std::uint64_t records_written_ = 0;
  // The nodes of the cache and of the created set come from a pool of the
  // manager's own: a load or a commit of many objects makes and frees them
  // by the hundred thousand, and the pool hands the memory back in a few
  // blocks when the manager goes.
  NodePool node_pool_;
  // Transparent comparison: a key is looked up as a view, without a copy.
  CacheMap cache_{&node_pool_};
  std::set<std::u16string> changed_;
  CreatedSet created_{cache_};
  std::set<std::u16string> deleted_;
  Bstr refresh_stamp_;  // the kept stamp when the last Refresh began
  // The table's change mark taken before the last reload (ITableChanges),
  // and the table it is of; empty before the first.
  Bstr change_mark_;
  ComPtr<ITable> mark_table_;
  // The mark the next reload keeps, taken by a Refresh that found a change
  // before its commit locked the record (begin_refresh), and its table.
  Bstr early_mark_;
  ComPtr<ITable> early_mark_table_;
  // What the last Refresh began with: the kept and the recorded stamps and
  // change IDs.
  struct Seen {
    Bstr kept_stamp, kept_change, recorded_stamp, recorded_change;
  };
  Seen seen_;

  // What the successful commits since TakeSnapshot changed in memory.
  struct Journal {
    std::map<std::u16string, ComPtr<ICDBObject>> deleted;  // left the cache
    std::set<std::u16string> stored;                       // changed, rows stored
    // New, with the buffer inserted, in the order of their commits: the
    // keys one after another in one text, so that a commit of many new
    // objects adds to two arrays (a restore sorts them out).
    struct NewRow {
      std::size_t at, size;  // of the key in inserted_keys
      ComPtr<IRowBuffer> buffer;
    };
    std::u16string inserted_keys;
    std::vector<NewRow> inserted;
    Bstr kept_stamp;
    Bstr kept_change;
  };
  std::optional<Journal> journal_;

  // The column indices the manager's objects looked up (a few field lists).
  struct FieldEntry {
    ComPtr<IFields> fields;
    const void* tag = nullptr;
    std::vector<LONG> indices;
  };
  std::vector<FieldEntry> field_cache_;
  // The last table whose workspace an object asked for, and that workspace.
  ComPtr<ITable> known_table_;
  ComPtr<IWorkspace> known_workspace_;
  std::vector<std::pair<LONG, LONG>> own_new_rows_;  // see own_new_rows

  struct Run;
  // A cached object found by its key (the key is the cache's own).
  struct Cached {
    const std::u16string* key;
    ICDBObject* object;
  };
  // A new row of a commit: the object's key and admin interface, the buffer
  // it was inserted from and its object ID.
  struct Inserted {
    const std::u16string* key = nullptr;
    ComPtr<ICDBObjectAdmin> admin;
    ComPtr<IRowBuffer> buffer;
    LONG oid = 0;
    ComPtr<ICDBStoredObjectAdmin> stored;  // null for objects of other kinds
  };
  std::vector<Cached> cached_of(const std::set<std::u16string>& keys, const std::set<std::u16string>& skipped);
  std::vector<Cached> created_in_key_order(const std::set<std::u16string>& skipped);
  HRESULT cache_object(ICDBObject* object, CacheNode*& node);
  HRESULT cache_under(std::u16string key, ICDBObject* object, CacheNode*& node);
  struct Arrival {
    ICDBObject* object = nullptr;
    std::u16string_view key;
    IRowBuffer* row = nullptr;    // read from the manager's own table
    CacheEntry* entry = nullptr;  // the unmade entry the object is made for
  };
  Arrival arriving_;
  HRESULT commit_run(std::set<std::u16string>& skipped);
  HRESULT open_run(Run& run);
  HRESULT close_run(Run& run);
  HRESULT commit_deletions(Run& run);
  HRESULT commit_changes(Run& run);
  HRESULT commit_insertions(Run& run, std::set<std::u16string>& skipped, std::u16string& refused);
  HRESULT lock_and_check(Run& run);
  HRESULT finish_editing(Run& run);
  HRESULT success_tail(const std::set<std::u16string>& skipped, Run& run);
  void note_in_journal(const Run& run);
  HRESULT read_kept_stamp();
  HRESULT bind_new_rows(std::vector<Inserted>& inserted);
  HRESULT read_back(std::vector<Inserted>& inserted);
  HRESULT abandon(Run& run, HRESULT hr);
  void rebind_row(const std::u16string& key);
};

}  // namespace drav::cdb
