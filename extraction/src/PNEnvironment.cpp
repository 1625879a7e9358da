// The PN environment (see PNEnvironment.h).
#include "drav/extraction/PNEnvironment.h"

#include <Ondrel/catalog.h>
#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>
#include <orvane/com/boundary.h>
#include <orvane/com/connection.h>
#include <orvane/com/factory.h>

#include <Ondrel/library.h>
#include <drav/cdb/support.h>
#include <drav/core/CDRAVUtils.h>

#include <drav/environment_base/CDBEnvironmentImpl.h>
#include "drav/extraction/PNSQLStatement.h"
#include "drav/extraction/PNClassVersionQuery.h"
#include "drav/extraction/PNCustomObject.h"
#include "drav/extraction/PNExtractionExclusion.h"
#include "drav/extraction/PNExtractionQuery.h"
#include "drav/extraction/service_log.h"
#include "drav/extraction/stream_writer.h"
#include "where_choice.h"

namespace drav::extraction {

namespace {

using drav::environments::CCDBEnvironmentImpl;

template <typename Concrete, typename M>
HRESULT make_manager(M** out) {
  ComPtr<Concrete> made = orvane::com::make_object<Concrete>();
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(M::iid, reinterpret_cast<void**>(out));
}

HRESULT choice_fail(HRESULT hr, const char* text) {
  return drav::cdb::report(hr, text, PROGID_PNEnvironment, IPNEnvironment::iid);
}

}  // namespace

class CPNEnvironment final
    : public CCDBEnvironmentImpl<CPNEnvironment, IPNEnvironment, CLSID_PNEnvironment, orvane::com::ConnectionPoints,
                                 IDRAVSuppressEvents, IPNUtils, ICDBUpgrade, IProductLibraryComponent,
                                 IPNEnvironmentAdmin, orvane::com::SupportErrorInfo<IPNEnvironment>> {
  using Base = CCDBEnvironmentImpl<CPNEnvironment, IPNEnvironment, CLSID_PNEnvironment, orvane::com::ConnectionPoints,
                                   IDRAVSuppressEvents, IPNUtils, ICDBUpgrade, IProductLibraryComponent,
                                   IPNEnvironmentAdmin, orvane::com::SupportErrorInfo<IPNEnvironment>>;
  friend Base;

 public:
  static constexpr const char* kProgId = PROGID_PNEnvironment_UTF8;

  CPNEnvironment() : Base(u"PNEnvironment") { add_connection_point(IPNEvents::iid); }

  // ------------------------------------------------------------ IComponent

  HRESULT Initialize(IProductEnvironment* environment) override {
    if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL");
    drop_managers();
    if (HRESULT hr = Base::Initialize(environment); FAILED(hr)) return hr;
    FireOnPNChange(pnETChangeDatabase);
    return S_OK;
  }

  // A second Shutdown (the library's and then its host's) finds nothing
  // left to shut down.
  HRESULT Shutdown() override {
    if (!managers_) {
      drop_managers();
      return S_OK;
    }
    if (HRESULT hr = Base::Shutdown(); FAILED(hr)) return hr;
    drop_managers();
    return S_OK;
  }

  // Every manager of this installation, in the order of the collection.
  HRESULT LoadManagers() override {
    HRESULT (CPNEnvironment::*const steps[])
    () = {&CPNEnvironment::EnsureExtractionQueryManager, &CPNEnvironment::EnsureCustomObjectManager,
          &CPNEnvironment::EnsureClassVersionQueryManager, &CPNEnvironment::EnsureExtractionExclusionManager,
          &CPNEnvironment::EnsureReplicationHistoryManager};
    for (auto step : steps) {
      if (HRESULT hr = (this->*step)(); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // ------------------------------------------------------------ IPNEnvironment

  ONDREL_DECLARE_IPNEnvironment

  // ------------------------------------------------------------ IDRAVSuppressEvents

  HRESULT put_SuppressEvents(VARIANT_BOOL suppress) override {
    suppress_events_ = suppress;
    return S_OK;
  }

  // ------------------------------------------------------------ IPNUtils

  ONDREL_DECLARE_IPNUtils

  // ------------------------------------------------------------ ICDBUpgrade

  ONDREL_DECLARE_ICDBUpgrade

  // ------------------------------------------------------------ IPNEnvironmentAdmin

  HRESULT FirePermissionChanged() override {
    FireOnPNChange(pnETChangedPermission);
    return S_OK;
  }

 private:
  ~CPNEnvironment() override = default;

  void drop_managers() {
    queries_ = nullptr;
    custom_objects_ = nullptr;
    class_version_queries_ = nullptr;
    exclusions_ = nullptr;
    history_ = nullptr;
  }

  // A listener's answer stops nobody.
  void FireOnPNChange(pnEventType type) {
    if (suppress_events_ != VARIANT_FALSE) return;
    (void)fire<IPNEvents>([type](IPNEvents* sink) {
      sink->OnPNChange(type);
      return S_OK;
    });
  }

  template <typename M>
  HRESULT give(M** out, ComPtr<M>& field, HRESULT (CPNEnvironment::*ensure_op)()) {
    if (!out) return fail(E_POINTER, "Output Pointer is NULL");
    if (HRESULT hr = (this->*ensure_op)(); FAILED(hr)) return hr;
    return field.copy_to(out);
  }

  HRESULT EnsureExtractionQueryManager() {
    return ensure(queries_, make_manager<CPNExtractionQueryManager, IPNExtractionQueryManager>,
                  "PNExtractionQueryManager");
  }
  HRESULT EnsureCustomObjectManager() {
    return ensure(custom_objects_, make_manager<CPNCustomObjectManager, IPNCustomObjectManager>,
                  "PNCustomObjectManager");
  }
  HRESULT EnsureClassVersionQueryManager() {
    return ensure(class_version_queries_, make_manager<CPNClassVersionQueryManager, IPNClassVersionQueryManager>,
                  "PNClassVersionQueryManager");
  }
  HRESULT EnsureExtractionExclusionManager() {
    return ensure(exclusions_, make_manager<CPNExtractionExclusionManager, IPNExtractionExclusionManager>,
                  "PNExtractionExclusionManager");
  }
  HRESULT EnsureReplicationHistoryManager() {
    return ensure(history_, make_manager<CPNReplicationHistoryManager, IPNReplicationHistoryManager>,
                  "PNReplicationHistoryManager");
  }

  // The three managers of the where-clause choice, made sure of.
  HRESULT choice_context(ChoiceContext& context) {
    if (HRESULT hr = EnsureExtractionExclusionManager(); FAILED(hr)) return hr;
    if (HRESULT hr = EnsureExtractionQueryManager(); FAILED(hr)) return hr;
    if (HRESULT hr = EnsureClassVersionQueryManager(); FAILED(hr)) return hr;
    context.queries = queries_.get();
    context.queries_of_link = orvane::com::query<IPNExtractionChoiceQueries>(queries_.get());
    context.class_version_queries = class_version_queries_.get();
    context.queries_of_class_version = orvane::com::query<IPNClassVersionChoiceQueries>(class_version_queries_.get());
    context.exclusions = exclusions_.get();
    if (!context.queries || !context.queries_of_link || !context.class_version_queries ||
        !context.queries_of_class_version || !context.exclusions)
      return E_POINTER;
    context.query_workspace = query_workspace_.get();
    context.fail = choice_fail;
    return S_OK;
  }
  HRESULT catalog(ComPtr<IPCatEnvironment>& out) {
    if (HRESULT hr = catalog_of(environment_, out); FAILED(hr)) return hr;
    return S_OK;
  }

  HRESULT not_here(const char* what) {
    std::string text = std::string("The ") + what + " is not available in this installation";
    return fail(E_NOTIMPL, text.c_str());
  }

  ComPtr<IPNExtractionQueryManager> queries_;
  ComPtr<IPNCustomObjectManager> custom_objects_;
  ComPtr<IPNClassVersionQueryManager> class_version_queries_;
  ComPtr<IPNExtractionExclusionManager> exclusions_;
  ComPtr<IPNReplicationHistoryManager> history_;
  ComPtr<IWorkspace> query_workspace_;
  VARIANT_BOOL suppress_events_ = VARIANT_FALSE;
};

// ---------------------------------------------------------------- IPNEnvironment

HRESULT CPNEnvironment::get_PNExtractionQueryManager(IPNExtractionQueryManager** out) {
  return give(out, queries_, &CPNEnvironment::EnsureExtractionQueryManager);
}
HRESULT CPNEnvironment::get_PNCustomObjectManager(IPNCustomObjectManager** out) {
  return give(out, custom_objects_, &CPNEnvironment::EnsureCustomObjectManager);
}
HRESULT CPNEnvironment::get_PNClassVersionQueryManager(IPNClassVersionQueryManager** out) {
  return give(out, class_version_queries_, &CPNEnvironment::EnsureClassVersionQueryManager);
}
HRESULT CPNEnvironment::get_PNExtractionExclusionManager(IPNExtractionExclusionManager** out) {
  return give(out, exclusions_, &CPNEnvironment::EnsureExtractionExclusionManager);
}
HRESULT CPNEnvironment::get_PNReplicationHistoryManager(IPNReplicationHistoryManager** out) {
  return give(out, history_, &CPNEnvironment::EnsureReplicationHistoryManager);
}
HRESULT CPNEnvironment::get_PNExtractionQueryWorkspace(IWorkspace** out) {
  if (!out) return fail(E_POINTER, "Output Pointer is NULL");
  return query_workspace_.copy_to(out);
}
HRESULT CPNEnvironment::put_PNExtractionQueryWorkspace(IWorkspace* workspace) {
  query_workspace_ = workspace;
  return S_OK;
}

// ---------------------------------------------------------------- IPNUtils

HRESULT CPNEnvironment::WriteStream(BSTR file_path, BSTR stream_name, BSTR data) {
  if (!file_path) return fail(E_POINTER, "Input file path is NULL");
  if (!stream_name) return fail(E_POINTER, "Input stream name is NULL");
  return write_stream(file_path, stream_name, data);
}
HRESULT CPNEnvironment::GetSQLStatements(IPCatClassVersion* version, IPCatEntry* entry,
                                         IPNSQLStatementCollection** out) {
  if (!version) return choice_fail(E_INVALIDARG, "Input Class Version is NULL");
  if (!out) return choice_fail(E_POINTER, "Output Pointer is NULL");
  *out = nullptr;
  ComPtr<IPCatEnvironment> pcat;
  if (HRESULT hr = catalog(pcat); FAILED(hr)) return hr;
  ComPtr<IPCatClassVersionDatasetRelationshipManager> links;
  if (HRESULT hr = pcat->get_PCatClassVersionDatasetRelationshipManager(links.put()); FAILED(hr)) return hr;
  if (!links) return E_POINTER;
  ComPtr<IPCatClassVersionDatasetRelationshipCollection> found;
  if (HRESULT hr = links->GetRelationshipsByClassVersion(version, found.put()); FAILED(hr)) return hr;
  ComPtr<IPNSQLStatementCollection> answers;
  if (HRESULT hr = CreatePNSQLStatementCollection(nullptr, IPNSQLStatementCollection::iid, answers.put_void());
      FAILED(hr))
    return hr;
  LONG count = 0;
  if (!found || FAILED(found->get_Count(&count))) count = 0;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatClassVersionDatasetRelationship> link;
    if (HRESULT hr = found->Item(i, link.put()); FAILED(hr)) return hr;
    ComPtr<IPNSQLStatement> pair;
    const HRESULT hr = GetSQLStatement(link.get(), entry, pair.put());
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) continue;
    if (HRESULT h = answers->Add(pair.get()); FAILED(h)) return h;
  }
  *out = answers.detach();
  return S_OK;
}

HRESULT CPNEnvironment::GetSQLStatement(IPCatClassVersionDatasetRelationship* link, IPCatEntry* entry,
                                        IPNSQLStatement** out) {
  if (!link) return choice_fail(E_INVALIDARG, "Input Class Version Dataset Relationship is NULL");
  if (!entry) return choice_fail(E_INVALIDARG, "Input Entry is NULL");
  if (!out) return choice_fail(E_POINTER, "Output Pointer is NULL");
  *out = nullptr;
  ChoiceContext context;
  if (HRESULT hr = choice_context(context); FAILED(hr)) return hr;
  return choose_statement(context, link, entry, out);
}

HRESULT CPNEnvironment::GetSQLStatementEx(ICKBModelVersion* model, IPCatClassVersion* version, IDataset* dataset,
                                          IPCatEntry* entry, IDRAVSQLStatement** out) {
  if (!model) return choice_fail(E_INVALIDARG, "Input Model Version is NULL");
  if (!version) return choice_fail(E_INVALIDARG, "Input Class Version is NULL");
  if (!dataset) return choice_fail(E_INVALIDARG, "Input Dataset is NULL");
  if (!entry) return choice_fail(E_INVALIDARG, "Input Entry is NULL");
  if (!out) return choice_fail(E_POINTER, "Output Pointer is NULL");
  *out = nullptr;
  pcatEntryLevel level = pcatELOther;
  if (HRESULT hr = entry_level(entry, level); FAILED(hr)) return hr;
  if (level == pcatELOther || level == pcatELSolution)
    return choice_fail(E_INVALIDARG, "Input Entry is at the wrong level");
  if (!environment_) return E_POINTER;
  ComPtr<IComponent> library;
  if (HRESULT hr = environment_->FindComponentByName(Bstr(u"PLEnvironment"), library.put()); FAILED(hr)) return hr;
  ComPtr<IEnvironment> library_environment(library);
  if (!library_environment) return E_POINTER;
  ComPtr<IComponent> found;
  if (HRESULT hr = library_environment->FindComponentByName(Bstr(u"CKBDatasetManager"), found.put()); FAILED(hr))
    return hr;
  ComPtr<ICKBDatasetManager> datasets(found);
  if (!datasets) return E_POINTER;
  ComPtr<IName> full_name;
  if (HRESULT hr = dataset->get_FullName(full_name.put()); FAILED(hr)) return hr;
  ComPtr<IDatasetName> dataset_name(full_name);
  if (!dataset_name) return E_POINTER;
  Bstr table;
  if (HRESULT hr = CDRAVUtils::DatasetName_GetUnqualifiedName(dataset_name.get(), table.put()); FAILED(hr)) return hr;
  ComPtr<ICKBDataset> library_dataset;
  if (HRESULT hr = datasets->GetDatasetsByModelVersionAndName(model, table.get(), library_dataset.put()); FAILED(hr))
    return hr;
  if (!library_dataset) return S_FALSE;
  ComPtr<IPCatEnvironment> pcat;
  if (HRESULT hr = catalog(pcat); FAILED(hr)) return hr;
  ComPtr<IPCatClassVersionDatasetRelationshipManager> links;
  if (HRESULT hr = pcat->get_PCatClassVersionDatasetRelationshipManager(links.put()); FAILED(hr)) return hr;
  if (!links) return E_POINTER;
  ComPtr<IPCatClassVersionDatasetRelationship> link;
  if (HRESULT hr = links->GetRelationshipByClassVersionAndDataset(version, library_dataset.get(), link.put());
      FAILED(hr))
    return hr;
  if (!link) return S_FALSE;
  ComPtr<IPNSQLStatement> pair;
  const HRESULT hr = GetSQLStatement(link.get(), entry, pair.put());
  if (FAILED(hr) || hr == S_FALSE) return hr;
  return pair->get_SQLStatement(out);
}

HRESULT CPNEnvironment::SynchronizeWhereClauses(IPCatClassVersion* version) {
  if (!version) return choice_fail(E_POINTER, "Input ClassVersion is NULL");
  ChoiceContext context;
  if (HRESULT hr = choice_context(context); FAILED(hr)) return hr;
  return synchronize_where_clauses(context, version);
}

HRESULT CPNEnvironment::CheckForKesmontErrors(BSTR* message, VARIANT_BOOL* is_error) {
  if (!message || !is_error) return choice_fail(E_POINTER, "Output Pointer is NULL");
  return check_service_log(service_log_path(), message, is_error);
}

// ---------------------------------------------------------------- ICDBUpgrade

// Over every manager: a newer one ends the walk, the older ones are counted;
// a manager that cannot compare fails the comparison.
HRESULT CPNEnvironment::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT* count,
                                cdbVOCompare* compare) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null");
  if (!compare) return fail(DISP_E_EXCEPTION, "Output enumeration is Null");
  return CompareManagers(workspace, registry, VARIANT_TRUE, count, compare);
}

HRESULT CPNEnvironment::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null");
  if (!error) return drav::cdb::report(E_POINTER, "Output enumeration is Null", PROGID_PNEnvironment, ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  if (HRESULT hr = UpgradeManagers(workspace, registry, VARIANT_TRUE, tracker, error); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

HRESULT CreatePNEnvironment(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNEnvironment>(outer, riid, ppv);
}

}  // namespace drav::extraction
