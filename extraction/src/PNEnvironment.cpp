// The PN environment (see PNEnvironment.h).
#include "drav/extraction/PNEnvironment.h"

#include <Ondrel/catalog.h>
#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>
#include <orvane/com/connection.h>
#include <orvane/com/factory.h>

#include "CDBEnvironmentImpl.h"
#include "drav/extraction/PNExtractionQuery.h"
#include "drav/extraction/stream_writer.h"

namespace drav::extraction {

namespace {

using drav::environments::CCDBEnvironmentImpl;

template <typename M>
using Creator = HRESULT (*)(M**);
// Whether a creator is there (a parameter, so that a creator that is always
// there draws no warning).
template <typename F>
constexpr bool present(F create) {
  return create != nullptr;
}

HRESULT make_extraction_query_manager(IPNExtractionQueryManager** out) {
  ComPtr<CPNExtractionQueryManager> made = orvane::com::make_object<CPNExtractionQueryManager>();
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(IPNExtractionQueryManager::iid, reinterpret_cast<void**>(out));
}

// The managers of this installation; the others come with later work.
constexpr Creator<IPNExtractionQueryManager> kCreateExtractionQueryManager = make_extraction_query_manager;
constexpr Creator<IPNCustomObjectManager> kCreateCustomObjectManager = nullptr;
constexpr Creator<IPNClassVersionQueryManager> kCreateClassVersionQueryManager = nullptr;
constexpr Creator<IPNExtractionExclusionManager> kCreateExtractionExclusionManager = nullptr;
constexpr Creator<IPNReplicationHistoryManager> kCreateReplicationHistoryManager = nullptr;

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

  HRESULT Shutdown() override {
    if (HRESULT hr = Base::Shutdown(); FAILED(hr)) return hr;
    drop_managers();
    return S_OK;
  }

  // Every manager of this installation, in the order of the collection.
  HRESULT LoadManagers() override {
    HRESULT (CPNEnvironment::*const steps[])() = {
        &CPNEnvironment::EnsureExtractionQueryManager, &CPNEnvironment::EnsureCustomObjectManager,
        &CPNEnvironment::EnsureClassVersionQueryManager, &CPNEnvironment::EnsureExtractionExclusionManager,
        &CPNEnvironment::EnsureReplicationHistoryManager};
    for (auto step : steps) {
      HRESULT hr = (this->*step)();
      if (hr == E_NOTIMPL && !available(step)) continue;  // not part of this installation
      if (FAILED(hr)) return hr;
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

  bool available(HRESULT (CPNEnvironment::*step)()) const {
    if (step == &CPNEnvironment::EnsureExtractionQueryManager) return present(kCreateExtractionQueryManager);
    if (step == &CPNEnvironment::EnsureCustomObjectManager) return present(kCreateCustomObjectManager);
    if (step == &CPNEnvironment::EnsureClassVersionQueryManager) return present(kCreateClassVersionQueryManager);
    if (step == &CPNEnvironment::EnsureExtractionExclusionManager) return present(kCreateExtractionExclusionManager);
    return present(kCreateReplicationHistoryManager);
  }

  HRESULT EnsureExtractionQueryManager() {
    return ensure(queries_, kCreateExtractionQueryManager, "PNExtractionQueryManager");
  }
  HRESULT EnsureCustomObjectManager() {
    return ensure(custom_objects_, kCreateCustomObjectManager, "PNCustomObjectManager");
  }
  HRESULT EnsureClassVersionQueryManager() {
    return ensure(class_version_queries_, kCreateClassVersionQueryManager, "PNClassVersionQueryManager");
  }
  HRESULT EnsureExtractionExclusionManager() {
    return ensure(exclusions_, kCreateExtractionExclusionManager, "PNExtractionExclusionManager");
  }
  HRESULT EnsureReplicationHistoryManager() {
    return ensure(history_, kCreateReplicationHistoryManager, "PNReplicationHistoryManager");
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
HRESULT CPNEnvironment::GetSQLStatements(IPCatClassVersion*, IPCatEntry*, IPNSQLStatementCollection**) {
  return not_here("GetSQLStatements utility");
}
HRESULT CPNEnvironment::GetSQLStatement(IPCatClassVersionDatasetRelationship*, IPCatEntry*, IPNSQLStatement**) {
  return not_here("GetSQLStatement utility");
}
HRESULT CPNEnvironment::GetSQLStatementEx(ICKBModelVersion*, IPCatClassVersion*, IDataset*, IPCatEntry*,
                                          IDRAVSQLStatement**) {
  return not_here("GetSQLStatementEx utility");
}
HRESULT CPNEnvironment::SynchronizeWhereClauses(IPCatClassVersion*) {
  return not_here("SynchronizeWhereClauses utility");
}
HRESULT CPNEnvironment::CheckForKesmontErrors(BSTR*, VARIANT_BOOL*) { return not_here("service log check"); }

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
  if (!error)
    return drav::cdb::report(E_POINTER, "Output enumeration is Null", PROGID_PNEnvironment, ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  if (HRESULT hr = UpgradeManagers(workspace, registry, VARIANT_TRUE, tracker, error); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

HRESULT CreatePNEnvironment(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNEnvironment>(outer, riid, ppv);
}

}  // namespace drav::extraction
