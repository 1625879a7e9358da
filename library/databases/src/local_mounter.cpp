/*
 * Attaches and detaches database files on the local SQL Express server, behind the
 * IPNDatabaseManager interface. CreateDatabaseMounter first asks COM for a registered
 * implementation and falls back to the class here when that yields no object. Mounting and
 * unmounting take the same path: derive the database name from the file path, show a progress
 * message, connect, run the admin call, disconnect. The attach pause is separate process-wide
 * state, read and set through the two functions at the end.
 */
#include "drav/databases/local_mounter.h"

#include <atomic>

#include <drav/core/CDRAVUtils.h>
#include <orvane/com/object.h>
#include <orvane/datasources/interfaces.h>

#include <drav/cdb/support.h>

namespace drav::databases {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

constexpr std::u16string_view kSource = VIPROGID_PNDatabaseManager;

// Held in milliseconds, so the start value is 15 seconds. Atomic, so threads may read and set it
// without a lock.
std::atomic<long long> g_pause_ms{15000};

class LocalMounter final : public orvane::com::ComObject<LocalMounter, IPNDatabaseManager> {
 public:
  ONDREL_DECLARE_IPNDatabaseManager

 private:
  ~LocalMounter() override = default;

  // Takes the file name without its last extension: "C:\data\city.v2.mdf" gives "city.v2". A null
  // path is E_POINTER, and a file name with no dot is E_INVALIDARG.
  static HRESULT database_name(BSTR path, std::u16string& name) {
    if (!path) return cdb::report(E_POINTER, "Input BSTR is NULL", kSource, IPNDatabaseManager::iid);
    const std::u16string_view p = orvane::com::bstr_view(path);
    const std::size_t slash = p.find_last_of(u"\\/");
    // The folder part is cut off before the dot is searched, so a dot in a folder name can't pass
    // for the extension.
    const std::u16string_view file = slash == std::u16string_view::npos ? p : p.substr(slash + 1);
    const std::size_t dot = file.rfind(u'.');
    if (dot == std::u16string_view::npos)
      return cdb::report(E_INVALIDARG, "The file path string is invalid", kSource, IPNDatabaseManager::iid);
    name = std::u16string(file.substr(0, dot));
    return S_OK;
  }

  static HRESULT connect(ComPtr<IDataServerManager>& server, ComPtr<IDataServerManagerAdmin>& admin) {
    Bstr computer;
    if (HRESULT hr = CDRAVUtils::System_GetComputer(computer.put()); FAILED(hr)) return hr;
    if (HRESULT hr = CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(computer.get(), server.put());
        FAILED(hr))
      return hr;
    // Asks the connected server object for its admin interface; a null result means it has none.
    admin = ComPtr<IDataServerManagerAdmin>(server);
    return admin ? S_OK : E_NOINTERFACE;
  }

  // Progress is optional: a missing tracker or progressor is skipped and never fails the
  // operation.
  static void show(ITrackCancel* tracker, const std::u16string& text) {
    if (!tracker) return;
    ComPtr<IProgressor> progressor;
    if (SUCCEEDED(tracker->get_Progressor(progressor.put())) && progressor) progressor->put_Message(Bstr(text));
  }
};

HRESULT LocalMounter::Initialize(IProductEnvironment*) { return S_OK; }

HRESULT LocalMounter::CreateDatabase(BSTR, IPCatEntry*, ITrackCancel*) { return E_NOTIMPL; }

HRESULT LocalMounter::CreateBackup(BSTR) { return E_NOTIMPL; }

HRESULT LocalMounter::RestoreBackup(BSTR) { return E_NOTIMPL; }

HRESULT LocalMounter::MountDatabase(BSTR path, IPCatEntry*, ITrackCancel* tracker) {
  std::u16string name;
  if (HRESULT hr = database_name(path, name); FAILED(hr)) return hr;
  show(tracker, u"Attaching database " + name + u"...");
  ComPtr<IDataServerManagerAdmin> admin;
  ComPtr<IDataServerManager> server;
  if (HRESULT hr = connect(server, admin); FAILED(hr)) return hr;
  // The result is kept across Disconnect, so the caller gets the outcome of the attach.
  HRESULT hr = admin->AttachDatabase(Bstr(name), path);
  server->Disconnect();
  return hr;
}

HRESULT LocalMounter::UnmountDatabase(BSTR path, IPCatEntry*, ITrackCancel* tracker) {
  std::u16string name;
  if (HRESULT hr = database_name(path, name); FAILED(hr)) return hr;
  show(tracker, u"Detaching database " + name + u"...");
  ComPtr<IDataServerManagerAdmin> admin;
  ComPtr<IDataServerManager> server;
  if (HRESULT hr = connect(server, admin); FAILED(hr)) return hr;
  HRESULT hr = admin->DetachDatabase(Bstr(name));
  server->Disconnect();
  // Any detach failure becomes E_FAIL with this text, while path and connection errors above keep
  // their own codes.
  if (FAILED(hr))
    return cdb::report(E_FAIL, "Detaching database failed.  It may be locked by another application.", kSource,
                       IPNDatabaseManager::iid);
  return S_OK;
}

}  // namespace

HRESULT CreateDatabaseMounter(ComPtr<IPNDatabaseManager>& mounter) {
  HRESULT hr =
      CoCreateInstance(CLSID_PNDatabaseManager, nullptr, CLSCTX_ALL, IPNDatabaseManager::iid, mounter.put_void());
  // A success code with a null pointer also counts as no object and leads to the fallback.
  if (SUCCEEDED(hr) && mounter) return S_OK;
  ComPtr<LocalMounter> own = orvane::com::make_object<LocalMounter>();
  if (!own) return E_OUTOFMEMORY;
  mounter = ComPtr<IPNDatabaseManager>(static_cast<IPNDatabaseManager*>(own.get()));
  return S_OK;
}

std::chrono::milliseconds AttachPause() { return std::chrono::milliseconds(g_pause_ms.load()); }
void SetAttachPause(std::chrono::milliseconds pause) { g_pause_ms.store(pause.count()); }

}  // namespace drav::databases
