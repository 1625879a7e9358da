// The interface and class of the small server that the client tests build
// against the SDK and register with dravregsvr.
#pragma once

#include <orvane/com/com.h>

struct IClientWidget : IUnknown {
  DRAV_INTERFACE_IID("8E2D61B0-4C1F-4A7E-9B23-6D5C0E7F1A01");
  virtual HRESULT Greet(BSTR name, BSTR* greeting) = 0;

 protected:
  ~IClientWidget() = default;
};

inline constexpr CLSID CLSID_ClientWidget = make_guid("8E2D61B1-4C1F-4A7E-9B23-6D5C0E7F1A01");
