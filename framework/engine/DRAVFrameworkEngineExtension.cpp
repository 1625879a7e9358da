// DRAVFrameworkEngineExtension: the host extension that owns the system's
// product environments (the product library, the production database and
// the data repository, a second production database), starts them with the
// host and shuts them down with it. Start-up and shut-down are recorded in
// the information database's MESSAGES table.
//
// Every creation makes an independent extension. The extension holds one
// reference to each environment; they hold it back without one.
#include <Ondrel/core.h>
#include <Ondrel/framework.h>

#include "engine_classes.h"

#include <orvane/com/boundary.h>
#include <orvane/com/factory.h>

#include <drav/environment_base/ProductEnvironment.h>

namespace drav::engine {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

constexpr char16_t kProject[] = u"DRAV Framework";

class CDRAVFrameworkEngineExtension final
    : public orvane::com::ComObject<CDRAVFrameworkEngineExtension, IFrameworkExtension, IExtension, IPersist,
                                    orvane::com::SupportErrorInfo<IFrameworkExtension>> {
 public:
  ~CDRAVFrameworkEngineExtension() override {
    data_repository_ = nullptr;
    library_ = nullptr;
    database_ = nullptr;
  }

  // IPersist: the host's extension lists tell extensions by class.
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_DRAVFrameworkEngineExtension;
    return S_OK;
  }

  // IExtension
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = SysAllocString(kProject);
    return *name ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT Startup(VARIANT*) override {
    ComPtr<IComExceptionHandler> messages;
    if (HRESULT hr = message_handler(messages); FAILED(hr)) return hr;
    (void)messages->WriteMessage(Bstr(kProject), Bstr(u"Begin startup DRAVFrameworkEngineExtension"));
    // A second start-up shuts down what the first one started before the
    // environments are replaced.
    if (library_ && database_) {
      if (HRESULT hr = shut_down_environments(); FAILED(hr)) return hr;
    }
    if (HRESULT hr = CreateEnvironments(); FAILED(hr)) return hr;
    if (HRESULT hr = admin_of(database_.get())->LoadSettings(); FAILED(hr)) return hr;
    if (HRESULT hr = admin_of(library_.get())->LoadSettings(); FAILED(hr)) return hr;
    (void)messages->WriteMessage(Bstr(kProject), Bstr(u"End startup DRAVFrameworkEngineExtension"));
    return S_OK;
  }

  HRESULT Shutdown() override {
    ComPtr<IComExceptionHandler> messages;
    if (HRESULT hr = message_handler(messages); FAILED(hr)) return hr;
    (void)messages->WriteMessage(Bstr(kProject), Bstr(u"Begin shutdown DRAVFrameworkEngineExtension"));
    if (HRESULT hr = shut_down_environments(); FAILED(hr)) return hr;
    (void)messages->WriteMessage(Bstr(kProject), Bstr(u"End shutdown DRAVFrameworkEngineExtension"));
    return S_OK;
  }

  ONDREL_DECLARE_IFrameworkExtension

 private:
  static HRESULT message_handler(ComPtr<IComExceptionHandler>& out) {
    ComPtr<IUnknown> object;
    if (HRESULT hr = CoCreateInstance(CLSID_ComExceptionHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      object.put_void());
        FAILED(hr))
      return hr;
    out = orvane::com::value_or_empty<ComPtr<IComExceptionHandler>>(
        [&] { return orvane::com::query<IComExceptionHandler>(object.get()); });
    return out ? S_OK : E_POINTER;
  }

  template <typename I>
  static IProductEnvironmentAdmin* admin_of(I* environment) {
    // Every environment made by CreateEnvironments answers it.
    IProductEnvironmentAdmin* admin = nullptr;
    environment->QueryInterface(IProductEnvironmentAdmin::iid, reinterpret_cast<void**>(&admin));
    admin->Release();  // the environment keeps it alive
    return admin;
  }

  // Makes the three environments anew and hands each the extension. A
  // member replaced before a failure keeps its new object.
  HRESULT CreateEnvironments() {
    IFrameworkExtension* self = this;
    {
      ComPtr<IProductLibrary> library;
      if (HRESULT hr = drav::environments::CreateProductLibrary(library.put()); FAILED(hr)) return hr;
      library_ = library;
      if (HRESULT hr = admin_of(library_.get())->SetExtension(self); FAILED(hr)) return hr;
    }
    for (ComPtr<IProductionDatabase>* member : {&database_, &data_repository_}) {
      ComPtr<IProductionDatabase> database;
      if (HRESULT hr = drav::environments::CreateProductionDatabase(database.put()); FAILED(hr)) return hr;
      *member = database;
      if (HRESULT hr = admin_of(member->get())->SetExtension(self); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // The product library, then the production database; the data
  // repository is neither shut down nor released.
  HRESULT shut_down_environments() {
    if (!library_) return E_POINTER;
    if (HRESULT hr = library_->Shutdown(); FAILED(hr)) return hr;
    if (!database_) return E_POINTER;
    if (HRESULT hr = database_->Shutdown(); FAILED(hr)) return hr;
    library_ = nullptr;
    database_ = nullptr;
    return S_OK;
  }

  template <typename I>
  HRESULT hand_out(const ComPtr<I>& member, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!library_ && !database_ && !data_repository_) {
      if (HRESULT hr = CreateEnvironments(); FAILED(hr)) return hr;
    }
    return member.copy_to(out);
  }

  ComPtr<IProductionDatabase> database_;
  ComPtr<IProductLibrary> library_;
  ComPtr<IProductionDatabase> data_repository_;
};

// IFrameworkExtension
HRESULT CDRAVFrameworkEngineExtension::get_ProductionDatabase(IProductionDatabase** database) {
  return hand_out(database_, database);
}

HRESULT CDRAVFrameworkEngineExtension::get_ProductLibrary(IProductLibrary** library) {
  return hand_out(library_, library);
}

HRESULT CDRAVFrameworkEngineExtension::get_DataRepository(IProductionDatabase** repository) {
  return hand_out(data_repository_, repository);
}

}  // namespace

HRESULT CreateDRAVFrameworkEngineExtension(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CDRAVFrameworkEngineExtension>(outer, riid, ppv);
}

}  // namespace drav::engine
