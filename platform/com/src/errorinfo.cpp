// Error information: the standard error object (IErrorInfo with
// ICreateErrorInfo), the thread's current error object, and the C++ helpers
// `report_error` and `current_error_description`.
//
// Each thread has its own slot. GetErrorInfo hands the object over and
// empties the slot, so a caller reads an error once; a thread never sees
// another thread's error.
#include "orvane/com/object.h"

namespace orvane::com {
namespace {

class ErrorInfo final : public ComObject<ErrorInfo, IErrorInfo, ICreateErrorInfo> {
 public:
  // IErrorInfo
  HRESULT GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return give(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return give(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return give(help_file_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    *out = help_context_;
    return S_OK;
  }

  // ICreateErrorInfo
  HRESULT SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return take(source_, s); }
  HRESULT SetDescription(LPOLESTR s) override { return take(description_, s); }
  HRESULT SetHelpFile(LPOLESTR s) override { return take(help_file_, s); }
  HRESULT SetHelpContext(DWORD c) override {
    help_context_ = c;
    return S_OK;
  }

 private:
  ~ErrorInfo() override = default;

  static HRESULT give(const Bstr& value, BSTR* out) {
    if (!out) return E_INVALIDARG;
    return value.copy_to(out);
  }
  static HRESULT take(Bstr& value, LPOLESTR s) {
    Bstr fresh(static_cast<const OLECHAR*>(s));
    if (s && fresh.is_null()) return E_OUTOFMEMORY;
    value = std::move(fresh);
    return S_OK;
  }

  GUID guid_ = GUID_NULL;
  Bstr source_, description_, help_file_;
  DWORD help_context_ = 0;
};

ComPtr<IErrorInfo>& thread_error() {
  thread_local ComPtr<IErrorInfo> slot;
  return slot;
}

}  // namespace

HRESULT report_error(HRESULT hr, std::u16string_view description, std::u16string_view source, REFIID iid) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return hr;
  std::u16string d(description), s(source);
  create->SetDescription(d.data());
  if (!s.empty()) create->SetSource(s.data());
  create->SetGUID(iid);
  if (ComPtr<IErrorInfo> info = create.as<IErrorInfo>()) SetErrorInfo(0, info.get());
  return hr;
}

HRESULT report_error(HRESULT hr, std::string_view description, std::string_view source, REFIID iid) {
  return report_error(hr, std::u16string_view(to_u16(description)), std::u16string_view(to_u16(source)), iid);
}

std::u16string current_error_description() {
  const ComPtr<IErrorInfo>& info = thread_error();
  if (!info) return {};
  Bstr text;
  info->GetDescription(text.put());
  return text.str();
}

}  // namespace orvane::com

using namespace orvane::com;

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  return create_object<orvane::com::ErrorInfo>(IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // Swapped out before the release: the old object's destructor may itself
  // touch the slot.
  ComPtr<IErrorInfo> old = std::move(thread_error());
  thread_error() = perrinfo;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = thread_error().detach();
  return *pperrinfo ? S_OK : S_FALSE;
}
