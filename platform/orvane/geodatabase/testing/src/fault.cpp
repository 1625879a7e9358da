// The fault-injection wrapper of the geodatabase's test support (see
// testing.h). For tests only: this library is never linked into the
// platform libraries.
//
// Each wrapper object forwards every method of its forwarded interfaces to
// the real object, checks the plan at the calls it may fail, and wraps what
// it hands out. Interfaces it does not forward are answered by the real
// object (QueryInterface passes them on). A method added to a forwarded
// interface (orvane/geodatabase/interfaces.h marks them "forwarded by the
// fault wrapper") must be added here as well.
#include <optional>
#include <string>

#include "orvane/com/com.h"
#include "orvane/geodatabase/forwarding.h"
#include "orvane/geodatabase/testing.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/cursors.h"

namespace orvane::geodatabase::testing {

// ---------------------------------------------------------------- the plan

const char* call_name(Call call) {
  switch (call) {
    case Call::open: return "open";
    case Call::start_editing: return "start editing";
    case Call::stop_editing: return "stop editing";
    case Call::start_operation: return "start edit operation";
    case Call::stop_operation: return "stop edit operation";
    case Call::abort_operation: return "abort edit operation";
    case Call::insert: return "insert";
    case Call::flush: return "flush";
    case Call::store: return "store";
    case Call::delete_row: return "delete row";
    case Call::delete_rows: return "delete rows";
    case Call::update_row: return "update row";
    case Call::create_row: return "create row";
    case Call::fetch: return "fetch";
    case Call::read_for_update: return "read for update";
  }
  // Reached only for a value outside the enumerators, so the injected error text still gets a word
  // to print.
  return "call";
}

// The rule stores an absolute count, not a distance: with 3 inserts seen and `nth` 2, `at` becomes
// 5, so the 4th insert passes and the 5th fails. An `nth` of 0 or less is taken as 1, the next
// call. Rules add up; a second one for the same call does not replace the first.
void FaultPlan::fail(Call call, HRESULT hr, int nth, bool repeat) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_[call].push_back(Rule{hr, seen_[call] + (nth < 1 ? 1 : nth), repeat});
}

void FaultPlan::clear(Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops the pending failures only. The count in seen_ and the hook stay, so a rule added later
  // still counts from the calls seen so far.
  rules_.erase(call);
}

void FaultPlan::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Like the overload for one call, this leaves counts and hooks as they are.
  rules_.clear();
}

int FaultPlan::seen(Call call) const {
  // A lookup with find, because operator[] would insert an entry and cannot be used in a const
  // method. A call that was never counted reads as 0.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = seen_.find(call);
  return it == seen_.end() ? 0 : it->second;
}

void FaultPlan::after(Call call, std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each call has one hook at most: a new one replaces the old, and an empty function is erased
  // rather than stored, so returned() never runs an empty hook.
  if (hook)
    hooks_[call] = std::move(hook);
  else
    hooks_.erase(call);
}

void FaultPlan::returned(Call call) {
  // The hook is copied under the lock and run after it is released. The mutex is not recursive, so
  // a hook that used the plan itself, by adding a rule or by making another wrapped call that ends
  // in check(), would otherwise lock it twice. The copy also stays valid if the hook replaces or
  // removes itself while it runs.
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hooks_.find(call);
    if (it == hooks_.end()) return;
    hook = it->second;
  }
  hook();
}

HRESULT FaultPlan::check(Call call) {
  HRESULT hr = S_OK;
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the rules are looked at, so the current call has number n and a failed call
    // uses up its number like any other.
    n = ++seen_[call];
    auto& rules = rules_[call];
    // Rules are tried in the order they were added and the first match wins. With a single failure
    // at 5 added first and a repeating one from 3 added second, calls 3 and 4 fail by the second
    // rule, call 5 by the first, and call 6 by the second again.
    for (auto it = rules.begin(); it != rules.end(); ++it) {
      if (n == it->at || (it->repeat && n > it->at)) {
        hr = it->hr;
        // Erasing invalidates the iterator, so the loop must end right after it; hr has already
        // been copied out of the rule.
        if (!it->repeat) rules.erase(it);
        break;
      }
    }
  }
  // Only failure codes are injected. A rule holding a success code such as S_FALSE is matched, and
  // used up if it is a single one, but the call goes ahead as usual. The error is reported after
  // the lock is released.
  if (SUCCEEDED(hr)) return S_OK;
  return com::report_error(hr,
                           "Injected failure of " + std::string(call_name(call)) + " (call " + std::to_string(n) + ")",
                           std::string_view("Orvane.Geodatabase.Testing"));
}

namespace {

using com::ComObject;
using com::ComPtr;
using Plan = std::shared_ptr<FaultPlan>;

// What a wrapper wraps, for handing the real object to the real one.
struct IFaultWrapped : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("E9B7ED9E-64E5-5D8B-9DF5-8A1B8E0D4C57");
  virtual IUnknown* wrapped() = 0;

 protected:
  // Protected and not virtual: a wrapper cannot be deleted through this interface, only let go
  // with Release.
  ~IFaultWrapped() = default;
};

// Gives the real object behind a wrapper, and the object itself when it is not one of ours.
// Callers write unwrap(x).get() inside the call they forward: the temporary ComPtr holds its
// reference until that whole expression has finished, so the raw pointer stays valid for the real
// method.
template <typename I>
ComPtr<I> unwrap(I* p) {
  if (!p) return nullptr;
  ComPtr<IFaultWrapped> w;
  if (SUCCEEDED(p->QueryInterface(w.put()))) {
    // The wrapped object is asked for the same interface the caller came with. If it does not
    // answer it, the result is null.
    ComPtr<I> inner;
    w->wrapped()->QueryInterface(I::iid, inner.put_void());
    return inner;
  }
  return ComPtr<I>(p);
}

template <typename I>
ComPtr<I> query(IUnknown* p) {
  // Null for a null object as well as for an interface that is not offered. The wrapper
  // constructors use this to find out which optional interfaces the real object has.
  ComPtr<I> out;
  if (p) p->QueryInterface(I::iid, out.put_void());
  return out;
}

// Returns from the function it stands in when the plan injects a failure, so it belongs before the
// real call. The do/while form makes it a single statement, which lets it follow an `if` without
// braces.
#define FAULT_CHECK_PLAN(plan, call)          \
  do {                                         \
    HRESULT injected_ = (plan)->check(call);   \
    if (FAILED(injected_)) return injected_;   \
  } while (0)
// Needs a member named plan_. Free functions such as hand_out pass their plan to FAULT_CHECK_PLAN
// instead.
#define FAULT_CHECK(call) FAULT_CHECK_PLAN(plan_, call)
// A forwarded call the plan may fail; after it succeeded, the plan's hook
// of the call runs (FaultPlan::after).
#define FAULT_FORWARD(call, ...)                      \
  do {                                                \
    FAULT_CHECK(call);                                \
    const HRESULT forwarded_ = (__VA_ARGS__);         \
    if (SUCCEEDED(forwarded_)) plan_->returned(call); \
    return forwarded_;                                \
  } while (0)

// The IUnknown of a wrapper that also derives from an interface outside its
// ComObject list (the feature form of what it wraps): one identity for both.
#define FAULT_UNKNOWN_OF_COMOBJECT                                                                       \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return ComObject::QueryInterface(riid, ppv); } \
  ULONG AddRef() override { return ComObject::AddRef(); }                                                  \
  ULONG Release() override { return ComObject::Release(); }

// A wrapper's query_extra: the wrapper itself as `Extra` (the feature form)
// when the wrapped object offers Extra, else whatever the wrapped object
// answers.
template <typename Extra, typename Wrapper>
HRESULT query_wrapped(Wrapper* self, bool offers_extra, IUnknown* inner, REFIID riid, void** ppv) {
  if (riid == Extra::iid) {
    // The refusal comes from here and not from the real object, and it protects the wrapper: its
    // methods of `Extra` go through a pointer that is null when the real object lacks the
    // interface.
    if (!offers_extra) return E_NOINTERFACE;
    *ppv = static_cast<Extra*>(self);
    // The pointer handed out is the caller's own reference, as COM requires of QueryInterface.
    self->AddRef();
    return S_OK;
  }
  // The caller gets the real object's pointer here, so calls made through it are neither counted
  // nor failed by the plan.
  return inner->QueryInterface(riid, ppv);
}

// What a forwarded method that hands out a new object does: clears `out`,
// fails where the plan says (`call`, where given), asks the real object
// (`make`), hands out the result wrapped (`wrap`) and runs the call's hook.
template <typename Inner, typename Out, typename Make, typename Wrap>
HRESULT hand_out(Out** out, FaultPlan* plan, std::optional<Call> call, Make&& make, Wrap&& wrap) {
  // Cleared before the plan is asked, so an injected failure leaves the caller with null and not
  // with an old pointer.
  if (out) *out = nullptr;
  // Without a `call` nothing is counted here. That is for methods the plan has no call for, and
  // for those whose `make` runs another wrapper method that does the counting.
  if (call) FAULT_CHECK_PLAN(plan, *call);
  ComPtr<Inner> made;
  HRESULT hr = make(made.put());
  if (FAILED(hr)) return hr;
  hr = wrap(made.get(), out);
  // The hook runs last, when the wrapped result is already in `out`; a failure to wrap skips it.
  if (SUCCEEDED(hr) && call) plan->returned(*call);
  return hr;
}

// The wrapper of `inner` made by `Wrapper`'s constructor, as `I`.
template <typename Wrapper, typename I, typename... Args>
ComPtr<I> wrap_as(I* inner, Args&&... args) {
  // Makes a new wrapper each time, so fetching the same real object twice gives two wrappers with
  // different identities. `args` are what the constructor takes after the real object: the
  // parent's wrapper, if there is one, and the plan. The result is null if the wrapper could not
  // be made.
  auto w = com::make_object<Wrapper>(ComPtr<I>(inner), std::forward<Args>(args)...);
  ComPtr<I> out;
  if (w) w->QueryInterface(I::iid, out.put_void());
  return out;
}

// `object` (a wrapper) as `I`, handed out (the feature form of a row, cursor
// or table).
template <typename I, typename Object>
HRESULT hand_out_as(Object* object, I** out) {
  // QueryInterface adds the caller's reference, so the ComPtr that held the wrapper may go
  // afterwards. It also applies the wrapper's own rules: a row without a feature form fails here
  // with E_NOINTERFACE.
  return object->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

class FaultWorkspace;
class FaultTable;
// Declared ahead because the workspace and table classes call these from their bodies, while the
// wrapper classes they create are defined further down.
ComPtr<ITable> wrap_table(ITable* inner, FaultWorkspace* ws, const Plan& plan);
ComPtr<ICursor> wrap_cursor(ICursor* inner, FaultTable* table, const Plan& plan);
ComPtr<IRow> wrap_row(IRow* inner, FaultTable* table, const Plan& plan);



// ---------------------------------------------------------------- factory

class FaultFactory final : public ComObject<FaultFactory, IWorkspaceFactory, IFaultWrapped> {
 public:
  FaultFactory(ComPtr<IWorkspaceFactory> inner, Plan plan) : inner_(std::move(inner)), plan_(std::move(plan)) {}
  IUnknown* wrapped() override { return inner_.get(); }
  // Lets interfaces outside the list above reach the real factory.
  HRESULT query_extra(REFIID riid, void** ppv) { return inner_->QueryInterface(riid, ppv); }

  HRESULT GetWorkspaceName(BSTR a, BSTR b, IWorkspaceName** c) override { return inner_->GetWorkspaceName(a, b, c); }
  HRESULT Create(BSTR a, BSTR b, IPropertySet* c, OLE_HANDLE d, IWorkspaceName** e) override {
    return inner_->Create(a, b, c, d, e);
  }
  HRESULT IsWorkspace(BSTR a, VARIANT_BOOL* b) override { return inner_->IsWorkspace(a, b); }
  HRESULT Open(IPropertySet* props, OLE_HANDLE h, IWorkspace** out) override {
    return workspace(out, [&](IWorkspace** ws) { return inner_->Open(props, h, ws); });
  }
  HRESULT OpenFromFile(BSTR path, OLE_HANDLE h, IWorkspace** out) override {
    return workspace(out, [&](IWorkspace** ws) { return inner_->OpenFromFile(path, h, ws); });
  }
  HRESULT get_WorkspaceType(halvexWorkspaceType* t) override { return inner_->get_WorkspaceType(t); }

 private:
  ~FaultFactory() override = default;
  template <typename Make>
  HRESULT workspace(IWorkspace** out, Make&& make) {
    // Opening a workspace shares its counter with opening tables and feature classes. If a plan
    // set up before anything is opened says fail(Call::open, hr, 2), this open is number 1 and
    // passes, and the first OpenTable or OpenFeatureClass after it fails.
    return hand_out<IWorkspace>(out, plan_.get(), Call::open, make,
                                [&](IWorkspace* ws, IWorkspace** o) { return wrap_workspace(ws, plan_, o); });
  }
  ComPtr<IWorkspaceFactory> inner_;
  Plan plan_;
};

// ---------------------------------------------------------------- workspace

class FaultWorkspace final : public ComObject<FaultWorkspace, IWorkspace, IFeatureWorkspace, IWorkspaceEdit, IDataset,
                                              IWorkspace2, IFeatureWorkspaceManage, IFaultWrapped> {
 public:
  // The optional interfaces are asked for once, here. Members are initialised in the order they
  // are declared, so ws_ must stay declared before the pointers that are queried from it.
  FaultWorkspace(ComPtr<IWorkspace> inner, Plan plan)
      : ws_(std::move(inner)),
        fws_(query<IFeatureWorkspace>(ws_.get())),
        edit_(query<IWorkspaceEdit>(ws_.get())),
        dataset_(query<IDataset>(ws_.get())),
        ws2_(query<IWorkspace2>(ws_.get())),
        manage_(query<IFeatureWorkspaceManage>(ws_.get())),
        plan_(std::move(plan)) {}
  IUnknown* wrapped() override { return ws_.get(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // These interfaces are on the ComObject list, which would answer them whether or not the real
    // workspace has them. Refusing the absent ones keeps callers away from methods that would go
    // through a null pointer, and shows them the same set of interfaces as the real object.
    if ((riid == IFeatureWorkspace::iid && !fws_) || (riid == IWorkspaceEdit::iid && !edit_) ||
        (riid == IDataset::iid && !dataset_) || (riid == IWorkspace2::iid && !ws2_) ||
        (riid == IFeatureWorkspaceManage::iid && !manage_)) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }
  HRESULT query_extra(REFIID riid, void** ppv) { return ws_->QueryInterface(riid, ppv); }

  // IWorkspace
  HRESULT get_ConnectionProperties(IPropertySet** p) override { return ws_->get_ConnectionProperties(p); }
  // The factory is wrapped with the same plan, so code that goes back to the factory and opens
  // another workspace continues the same counts.
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** out) override {
    if (out) *out = nullptr;
    ComPtr<IWorkspaceFactory> f;
    HRESULT hr = ws_->get_WorkspaceFactory(f.put());
    if (FAILED(hr)) return hr;
    return wrap_workspace_factory(f.get(), plan_, out);
  }
  HRESULT get_Datasets(halvexDatasetType t, IEnumDataset** e) override { return ws_->get_Datasets(t, e); }
  HRESULT get_DatasetNames(halvexDatasetType t, IEnumDatasetName** e) override { return ws_->get_DatasetNames(t, e); }
  HRESULT get_PathName(BSTR* p) override { return ws_->get_PathName(p); }
  HRESULT get_Type(halvexWorkspaceType* t) override { return ws_->get_Type(t); }
  // IWorkspace2
  HRESULT get_NameExists(halvexDatasetType t, BSTR n, VARIANT_BOOL* e) override {
    return ws2_->get_NameExists(t, n, e);
  }
  // IFeatureWorkspace
  HRESULT OpenTable(BSTR name, ITable** out) override {
    return table(out, Call::open, [&](ITable** t) { return fws_->OpenTable(name, t); });
  }
  HRESULT CreateTable(BSTR name, IFields* fields, IUID* a, IUID* b, BSTR k, ITable** out) override {
    // Creating a table is not a call the plan knows, so it is passed as nullopt; the new table is
    // wrapped all the same, and what is done with it is counted. CreateFeatureClass works the same
    // way.
    return table(out, std::nullopt, [&](ITable** t) { return fws_->CreateTable(name, fields, a, b, k, t); });
  }
  HRESULT OpenFeatureClass(BSTR name, IFeatureClass** out) override {
    return feature_class(out, Call::open, [&](IFeatureClass** fc) { return fws_->OpenFeatureClass(name, fc); });
  }
  HRESULT CreateFeatureClass(BSTR name, IFields* fields, IUID* a, IUID* b, halvexFeatureType ft, BSTR shape, BSTR k,
                             IFeatureClass** out) override {
    return feature_class(out, std::nullopt, [&](IFeatureClass** fc) {
      return fws_->CreateFeatureClass(name, fields, a, b, ft, shape, k, fc);
    });
  }
  HRESULT CreateQueryDef(IQueryDef** out) override { return fws_->CreateQueryDef(out); }
  // IFeatureWorkspaceManage
  HRESULT DeleteByName(IDatasetName* name) override { return manage_->DeleteByName(name); }
  // IWorkspaceEdit
  HRESULT StartEditing(VARIANT_BOOL undo) override { FAULT_FORWARD(Call::start_editing, edit_->StartEditing(undo)); }
  // Saving and discarding share one counter. An injected failure never reaches the real workspace,
  // so its edit session stays open with its edits, and IsBeingEdited and HasEdits go on reporting
  // that real state. After a single failure the next attempt goes through.
  HRESULT StopEditing(VARIANT_BOOL save) override { FAULT_FORWARD(Call::stop_editing, edit_->StopEditing(save)); }
  HRESULT IsBeingEdited(VARIANT_BOOL* b) override { return edit_->IsBeingEdited(b); }
  HRESULT StartEditOperation() override { FAULT_FORWARD(Call::start_operation, edit_->StartEditOperation()); }
  HRESULT StopEditOperation() override { FAULT_FORWARD(Call::stop_operation, edit_->StopEditOperation()); }
  // As with StopEditing, an injected failure leaves the real operation open, and IsInEditOperation
  // still says so.
  HRESULT AbortEditOperation() override { FAULT_FORWARD(Call::abort_operation, edit_->AbortEditOperation()); }
  HRESULT IsInEditOperation(VARIANT_BOOL* b) override { return edit_->IsInEditOperation(b); }
  HRESULT HasEdits(VARIANT_BOOL* b) override { return edit_->HasEdits(b); }
  // IDataset
  ORV_FORWARD_DATASET_BUT_WORKSPACE(dataset_)
  HRESULT get_Workspace(IWorkspace** out) override {
    // Answers with this wrapper and does not ask the real dataset, whose workspace would be the
    // unwrapped one and would lead callers out of the plan.
    if (!out) return E_POINTER;
    *out = static_cast<IWorkspace*>(this);
    AddRef();
    return S_OK;
  }

 private:
  ~FaultWorkspace() override = default;
  template <typename Make>
  HRESULT table(ITable** out, std::optional<Call> call, Make&& make) {
    return hand_out<ITable>(out, plan_.get(), call, make, [&](ITable* t, ITable** o) {
      // The table wrapper takes a reference to this workspace wrapper, so the workspace lives at
      // least as long as the tables opened through it.
      return wrap_table(t, this, plan_).copy_to(o);
    });
  }
  template <typename Make>
  HRESULT feature_class(IFeatureClass** out, std::optional<Call> call, Make&& make) {
    return hand_out<IFeatureClass>(out, plan_.get(), call, make, [&](IFeatureClass* fc, IFeatureClass** o) {
      // One wrapper class serves tables and feature classes. The feature class is first turned
      // into its ITable, which is wrapped, and the wrapper is then asked for IFeatureClass; it
      // answers because its constructor finds that interface on the real table again.
      return hand_out_as(wrap_table(ComPtr<ITable>(ComPtr<IFeatureClass>(fc).as<ITable>()).get(), this, plan_).get(),
                         o);
    });
  }
  ComPtr<IWorkspace> ws_;
  ComPtr<IFeatureWorkspace> fws_;
  ComPtr<IWorkspaceEdit> edit_;
  ComPtr<IDataset> dataset_;
  ComPtr<IWorkspace2> ws2_;
  ComPtr<IFeatureWorkspaceManage> manage_;
  Plan plan_;
};

// ---------------------------------------------------------------- tables

class FaultTable final : public ComObject<FaultTable, ITable, IObjectClass, IDataset, IFaultWrapped>,
                         public IFeatureClass,
                         public ITableRowLock,
                         public ITableChanges {
 public:
  // t_ must be initialised first, since the queries below read it. fc_, row_lock_ and changes_ may
  // end up null: a plain table has no feature form, and not every table offers the other two.
  // query_extra decides by these pointers what the wrapper answers.
  FaultTable(ComPtr<ITable> inner, ComPtr<FaultWorkspace> ws, Plan plan)
      : t_(std::move(inner)),
        class_(query<IObjectClass>(t_.get())),
        dataset_(query<IDataset>(t_.get())),
        fc_(query<IFeatureClass>(t_.get())),
        row_lock_(query<ITableRowLock>(t_.get())),
        changes_(query<ITableChanges>(t_.get())),
        ws_(std::move(ws)),
        plan_(std::move(plan)) {}
  IUnknown* wrapped() override { return t_.get(); }
  FAULT_UNKNOWN_OF_COMOBJECT
  HRESULT query_extra(REFIID riid, void** ppv) {
    // The three interfaces that depend on the real table are not on the ComObject list and are
    // decided here, each answered by the wrapper only when the real table has it.
    if (riid == ITableRowLock::iid)
      return query_wrapped<ITableRowLock>(this, row_lock_.get() != nullptr, t_.get(), riid, ppv);
    if (riid == ITableChanges::iid)
      return query_wrapped<ITableChanges>(this, changes_.get() != nullptr, t_.get(), riid, ppv);
    // Also the way out for every other interface: query_wrapped compares with IFeatureClass and
    // passes anything else to the real table.
    return query_wrapped<IFeatureClass>(this, fc_.get() != nullptr, t_.get(), riid, ppv);
  }

  // IClass
  HRESULT get_Fields(IFields** f) override { return t_->get_Fields(f); }
  HRESULT FindField(BSTR n, LONG* i) override { return t_->FindField(n, i); }
  HRESULT get_HasOID(VARIANT_BOOL* b) override { return t_->get_HasOID(b); }
  HRESULT get_OIDFieldName(BSTR* n) override { return t_->get_OIDFieldName(n); }
  HRESULT AddField(IField* f) override { return t_->AddField(f); }
  HRESULT DeleteField(IField* f) override { return t_->DeleteField(f); }
  // IObjectClass
  HRESULT get_ObjectClassID(LONG* id) override { return class_->get_ObjectClassID(id); }
  HRESULT get_AliasName(BSTR* a) override { return class_->get_AliasName(a); }
  // ITable
  HRESULT CreateRow(IRow** out) override {
    return row(out, Call::create_row, [&](IRow** r) { return t_->CreateRow(r); });
  }
  HRESULT GetRow(LONG oid, IRow** out) override {
    // Reading a row by its ID is not counted; only the locking read below has a call in the plan.
    return row(out, std::nullopt, [&](IRow** r) { return t_->GetRow(oid, r); });
  }
  // ITableRowLock
  HRESULT GetRowForUpdate(LONG oid, IRow** out) override {
    // row_lock_ is not tested here because query_extra hands out ITableRowLock only when it is
    // set. The ITableChanges and IFeatureClass methods rely on the same rule.
    return row(out, Call::read_for_update, [&](IRow** r) { return row_lock_->GetRowForUpdate(oid, r); });
  }
  HRESULT LockForWriters() override { return row_lock_->LockForWriters(); }
  // ITableChanges
  HRESULT ChangeMark(BSTR* mark) override { return changes_->ChangeMark(mark); }
  HRESULT SearchChanged(IQueryFilter* f, BSTR since, VARIANT_BOOL r, ICursor** out) override {
    return cursor(out, [&](ICursor** c) { return changes_->SearchChanged(f, since, r, c); });
  }
  HRESULT CreateRowBuffer(IRowBuffer** b) override { return t_->CreateRowBuffer(b); }
  // Counts once per statement, however many rows the filter matches; delete_row is a separate
  // counter.
  HRESULT DeleteSearchedRows(IQueryFilter* f) override { FAULT_FORWARD(Call::delete_rows, t_->DeleteSearchedRows(f)); }
  HRESULT RowCount(IQueryFilter* f, LONG* n) override { return t_->RowCount(f, n); }
  HRESULT Search(IQueryFilter* f, VARIANT_BOOL r, ICursor** out) override {
    // Opening a cursor is not counted. Failures come later, at the fetches, updates, deletes,
    // inserts and flushes made through the wrapped cursor.
    return cursor(out, [&](ICursor** c) { return t_->Search(f, r, c); });
  }
  HRESULT Update(IQueryFilter* f, VARIANT_BOOL r, ICursor** out) override {
    return cursor(out, [&](ICursor** c) { return t_->Update(f, r, c); });
  }
  HRESULT Insert(VARIANT_BOOL b, ICursor** out) override {
    return cursor(out, [&](ICursor** c) { return t_->Insert(b, c); });
  }
  HRESULT Select(IQueryFilter* f, halvexSelectionType t, halvexSelectionOption o, IWorkspace* w,
                 ISelectionSet** s) override {
    // The caller may pass the workspace wrapper it got from get_Workspace; the real table is given
    // the real workspace behind it. The selection set comes back unwrapped.
    return t_->Select(f, t, o, unwrap(w).get(), s);
  }
  // IFeatureClass
  HRESULT get_ShapeType(halvexGeometryType* t) override { return fc_->get_ShapeType(t); }
  HRESULT get_FeatureType(halvexFeatureType* t) override { return fc_->get_FeatureType(t); }
  HRESULT get_ShapeFieldName(BSTR* n) override { return fc_->get_ShapeFieldName(n); }
  HRESULT get_AreaField(IField** f) override { return fc_->get_AreaField(f); }
  HRESULT get_LengthField(IField** f) override { return fc_->get_LengthField(f); }
  HRESULT get_FeatureDataset(IFeatureDataset** d) override { return fc_->get_FeatureDataset(d); }
  HRESULT CreateFeature(IFeature** out) override {
    // Calls the wrapper's own CreateRow, which checks the plan, runs the hook and wraps the row.
    // Naming Call::create_row here too would count one new feature twice. What is left to do is to
    // ask the wrapped row for IFeature.
    return hand_out<IRow>(
        out, plan_.get(), std::nullopt, [&](IRow** r) { return CreateRow(r); }, hand_out_as<IFeature, IRow>);
  }
  HRESULT GetFeature(LONG oid, IFeature** out) override {
    return hand_out<IRow>(
        out, plan_.get(), std::nullopt, [&](IRow** r) { return GetRow(oid, r); }, hand_out_as<IFeature, IRow>);
  }
  HRESULT CreateFeatureBuffer(IFeatureBuffer** b) override { return fc_->CreateFeatureBuffer(b); }
  HRESULT FeatureCount(IQueryFilter* f, LONG* n) override { return fc_->FeatureCount(f, n); }
  HRESULT Search(IQueryFilter* f, VARIANT_BOOL r, IFeatureCursor** out) override {
    // Uses the table's Search even for a feature cursor, so both overloads share one path;
    // feature_cursor then asks the wrapped cursor for its feature form.
    return feature_cursor(out, [&](ICursor** c) { return t_->Search(f, r, c); });
  }
  HRESULT Update(IQueryFilter* f, VARIANT_BOOL r, IFeatureCursor** out) override {
    return feature_cursor(out, [&](ICursor** c) { return t_->Update(f, r, c); });
  }
  HRESULT Insert(VARIANT_BOOL b, IFeatureCursor** out) override {
    return feature_cursor(out, [&](ICursor** c) { return t_->Insert(b, c); });
  }
  // IDataset
  ORV_FORWARD_DATASET_BUT_WORKSPACE(dataset_)
  HRESULT get_Workspace(IWorkspace** out) override {
    if (!out) return E_POINTER;
    // The same wrapper the table was opened through, not a new one, so repeated calls give one
    // identity and edits started on it are seen by the plan.
    return hand_out_as(ws_.get(), out);
  }

 private:
  ~FaultTable() override = default;
  template <typename Make>
  HRESULT row(IRow** out, std::optional<Call> call, Make&& make) {
    return hand_out<IRow>(out, plan_.get(), call, make, [&](IRow* r, IRow** o) {
      return wrap_row(r, this, plan_).copy_to(o);
    });
  }
  template <typename Make>
  HRESULT cursor(ICursor** out, Make&& make) {
    return hand_out<ICursor>(out, plan_.get(), std::nullopt, make, [&](ICursor* c, ICursor** o) {
      return wrap_cursor(c, this, plan_).copy_to(o);
    });
  }
  template <typename Make>
  HRESULT feature_cursor(IFeatureCursor** out, Make&& make) {
    // Two steps: cursor() wraps the real cursor, then hand_out asks that wrapper for
    // IFeatureCursor. If the real cursor has no feature form this fails with E_NOINTERFACE.
    return hand_out<ICursor>(out, plan_.get(), std::nullopt, [&](ICursor** c) { return cursor(c, make); },
                             hand_out_as<IFeatureCursor, ICursor>);
  }
  ComPtr<ITable> t_;
  ComPtr<IObjectClass> class_;
  ComPtr<IDataset> dataset_;
  ComPtr<IFeatureClass> fc_;
  ComPtr<ITableRowLock> row_lock_;
  ComPtr<ITableChanges> changes_;
  // References run one way, from row or cursor to table to workspace. The workspace wrapper keeps
  // none to its tables, nor a table to its rows, so no cycle holds them alive.
  ComPtr<FaultWorkspace> ws_;
  Plan plan_;
};

// ---------------------------------------------------------------- cursors and rows

// A wrapper of what a table hands out (a cursor or a row): the real object,
// its feature form `Feature` where it has one (the wrapper then answers it
// too), the wrapper of its table and the plan.
template <typename Derived, typename Inner, typename Feature, typename Listed>
class FaultChild : public ComObject<Derived, Listed, IFaultWrapped>, public Feature {
 public:
  // feature_ is queried from inner_, which therefore has to stay declared before it.
  FaultChild(ComPtr<Inner> inner, ComPtr<FaultTable> table, Plan plan)
      : inner_(std::move(inner)),
        feature_(query<Feature>(inner_.get())),
        table_(std::move(table)),
        plan_(std::move(plan)) {}
  IUnknown* wrapped() override { return inner_.get(); }
  // These three do what FAULT_UNKNOWN_OF_COMOBJECT does elsewhere. Here the base class depends on
  // template parameters, so its short name is not found inside the template and has to be written
  // out in full.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return ComObject<Derived, Listed, IFaultWrapped>::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ComObject<Derived, Listed, IFaultWrapped>::AddRef(); }
  ULONG Release() override { return ComObject<Derived, Listed, IFaultWrapped>::Release(); }
  HRESULT query_extra(REFIID riid, void** ppv) {
    // Refuses the feature form when feature_ is null, which is why the feature methods of the
    // cursor and row wrappers use feature_ without a test.
    return query_wrapped<Feature>(static_cast<Derived*>(this), feature_.get() != nullptr, inner_.get(), riid, ppv);
  }

 protected:
  ~FaultChild() override = default;
  ComPtr<Inner> inner_;
  ComPtr<Feature> feature_;
  ComPtr<FaultTable> table_;
  Plan plan_;
};

class FaultCursor final : public FaultChild<FaultCursor, ICursor, IFeatureCursor, ICursor> {
 public:
  using FaultChild::FaultChild;

  HRESULT get_Fields(IFields** f) override { return inner_->get_Fields(f); }
  HRESULT FindField(BSTR n, LONG* i) override { return inner_->FindField(n, i); }
  HRESULT NextRow(IRow** out) override {
    if (out) *out = nullptr;
    // Each NextRow counts, including the one that finds no more rows: reading 3 rows to the end
    // makes 4 fetches, so a failure planned for the 4th hits the call that would have reported the
    // end.
    FAULT_CHECK(Call::fetch);
    ComPtr<IRow> r;
    HRESULT hr = inner_->NextRow(r.put());
    // The end of the rows is a success code other than S_OK, with no row to wrap, so it is passed
    // on as it came.
    if (hr != S_OK || !r) return hr;
    return wrap_row(r.get(), table_.get(), plan_).copy_to(out) == S_OK ? hr : E_POINTER;
  }
  // Callers hold the FaultRow that NextRow gave them, while the real cursor is handed the real row
  // behind it.
  HRESULT UpdateRow(IRow* row) override { FAULT_FORWARD(Call::update_row, inner_->UpdateRow(unwrap(row).get())); }
  // Shares its counter with IRow::Delete: after one row deleted through the row itself, a delete
  // through a cursor is number 2.
  HRESULT DeleteRow() override { FAULT_FORWARD(Call::delete_row, inner_->DeleteRow()); }
  HRESULT InsertRow(IRowBuffer* buffer, VARIANT* oid) override {
    // Set to VT_EMPTY before the plan is asked, so an injected failure leaves a defined value.
    // VariantInit does not release what the VARIANT held before; that stays the caller's task.
    if (oid) VariantInit(oid);
    // A buffer from CreateRowBuffer is already the real one and passes unwrap unchanged; a wrapped
    // row used as a buffer is replaced by the real row.
    FAULT_FORWARD(Call::insert, inner_->InsertRow(unwrap(buffer).get(), oid));
  }
  HRESULT Flush() override { FAULT_FORWARD(Call::flush, inner_->Flush()); }
  HRESULT NextFeature(IFeature** out) override {
    if (out) *out = nullptr;
    ComPtr<IRow> r;
    // Goes through NextRow, which counts the fetch and wraps the row, so a feature read counts
    // once.
    HRESULT hr = NextRow(r.put());
    if (hr != S_OK || !r) return hr;
    return hand_out_as(r.get(), out);
  }
  // The plan is checked in UpdateRow, so there is no check here; DeleteFeature leaves it to
  // DeleteRow in the same way.
  HRESULT UpdateFeature(IFeature* f) override { return UpdateRow(f); }
  HRESULT DeleteFeature() override { return DeleteRow(); }
  HRESULT InsertFeature(IFeatureBuffer* buffer, VARIANT* oid) override {
    if (oid) VariantInit(oid);
    // Calls the real cursor's InsertFeature directly and not the wrapper's InsertRow, so the
    // insert has to be counted here; either way one insert counts once.
    FAULT_FORWARD(Call::insert, feature_->InsertFeature(unwrap(buffer).get(), oid));
  }

 private:
  ~FaultCursor() override = default;
};

class FaultRow final : public FaultChild<FaultRow, IRow, IFeature, IObject> {
 public:
  using FaultChild::FaultChild;

  HRESULT get_Value(LONG i, VARIANT* v) override { return inner_->get_Value(i, v); }
  HRESULT put_Value(LONG i, VARIANT v) override { return inner_->put_Value(i, v); }
  HRESULT get_Fields(IFields** f) override { return inner_->get_Fields(f); }
  HRESULT get_HasOID(VARIANT_BOOL* b) override { return inner_->get_HasOID(b); }
  HRESULT get_OID(LONG* oid) override { return inner_->get_OID(oid); }
  HRESULT get_Table(ITable** out) override {
    if (!out) return E_POINTER;
    // Gives the wrapper the row came from, without asking the real row, whose table would be the
    // unwrapped one. Code that walks from row to table to workspace thus meets wrappers at each
    // step, and get_Class does the same.
    return hand_out_as(table_.get(), out);
  }
  // An injected failure leaves the real row untouched: put_Value has already passed the new values
  // to it, but they have not been stored.
  HRESULT Store() override { FAULT_FORWARD(Call::store, inner_->Store()); }
  HRESULT Delete() override { FAULT_FORWARD(Call::delete_row, inner_->Delete()); }
  HRESULT get_Class(IObjectClass** out) override {
    if (!out) return E_POINTER;
    return hand_out_as(table_.get(), out);
  }
  HRESULT get_Shape(IGeometry** g) override { return feature_->get_Shape(g); }
  HRESULT putref_Shape(IGeometry* g) override { return feature_->putref_Shape(g); }
  HRESULT get_ShapeCopy(IGeometry** g) override { return feature_->get_ShapeCopy(g); }
  HRESULT put_ShapeCopy(IGeometry* g) override { return feature_->put_ShapeCopy(g); }

 private:
  ~FaultRow() override = default;
};

// The raw `ws` is turned into an owning pointer here, which is how the new wrapper keeps its
// parent alive. The functions for cursors and rows do the same with their table.
ComPtr<ITable> wrap_table(ITable* inner, FaultWorkspace* ws, const Plan& plan) {
  return wrap_as<FaultTable>(inner, ComPtr<FaultWorkspace>(ws), plan);
}

ComPtr<ICursor> wrap_cursor(ICursor* inner, FaultTable* table, const Plan& plan) {
  return wrap_as<FaultCursor>(inner, ComPtr<FaultTable>(table), plan);
}

ComPtr<IRow> wrap_row(IRow* inner, FaultTable* table, const Plan& plan) {
  return wrap_as<FaultRow>(inner, ComPtr<FaultTable>(table), plan);
}

}  // namespace

HRESULT wrap_workspace_factory(IWorkspaceFactory* inner, std::shared_ptr<FaultPlan> plan, IWorkspaceFactory** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A missing plan is refused at the entry because the wrappers use plan_ without testing it.
  // `out` is already null by then, so callers see no stale pointer.
  if (!inner || !plan) return E_INVALIDARG;
  return com::create_object<FaultFactory>(IWorkspaceFactory::iid, reinterpret_cast<void**>(out),
                                          ComPtr<IWorkspaceFactory>(inner), std::move(plan));
}

HRESULT wrap_workspace(IWorkspace* inner, std::shared_ptr<FaultPlan> plan, IWorkspace** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!inner || !plan) return E_INVALIDARG;
  // The workspace wrapper shares ownership of the plan with the test, and passes it on to the
  // tables, cursors and rows below it. The test can therefore add rules or read counts at any
  // time, and the plan lives on if the test drops its own pointer first.
  return com::create_object<FaultWorkspace>(IWorkspace::iid, reinterpret_cast<void**>(out), ComPtr<IWorkspace>(inner),
                                            std::move(plan));
}

}  // namespace orvane::geodatabase::testing
