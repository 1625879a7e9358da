// The host applications' extension model: an extension that the host
// creates from its extension categories and starts and stops with itself,
// and the manager through which code reaches the extensions a host holds.
//
// Declared like the other platform interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`, each
// preceded by `ORVANE_DECLARED_<Interface>` for the type library's header.
//
// Threading: apartment model; extensions are called on the host's thread.
#pragma once

#include <orvane/com/interfaces.h>

struct IUID;

// The two application-extension categories in which the host looks for the
// extensions it loads at start-up.
inline constexpr CATID CATID_ApplicationExtensions = make_guid("B56A7C45-83D4-11D2-A2E9-080009B6F22B");
inline constexpr CATID CATID_ApplicationExtensionsJIT = make_guid("4531C69D-DC07-11D2-9F2F-00C04F6BC69E");

// One host extension. Startup receives the host's initialisation data (a
// VARIANT the host defines; null when it has none); Shutdown is called once
// when the host ends.
#define ORVANE_DECLARED_IExtension
struct IExtension : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("7F657EC9-DBF1-5DA2-AB10-E9A8B2B9FA1E");
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT Startup(VARIANT* initializationData) = 0;
  virtual HRESULT Shutdown() = 0;

 protected:
  ~IExtension() = default;
};

// The extensions a host (or any list of them) holds, by position, class
// and name. FindExtension takes a name or a CLSID text and answers S_FALSE
// with a null result when nothing matches.
#define ORVANE_DECLARED_IExtensionManager
struct IExtensionManager : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("05C71634-D9D5-4D6F-B68E-D7661142FA06");
  virtual HRESULT get_ExtensionCount(LONG* count) = 0;
  virtual HRESULT get_Extension(LONG index, IExtension** extension) = 0;
  virtual HRESULT get_ExtensionCLSID(LONG index, IUID** clsid) = 0;
  virtual HRESULT FindExtension(VARIANT nameOrID, IExtension** extension) = 0;

 protected:
  ~IExtensionManager() = default;
};

// The state of an extension that the user can turn on and off.
enum halvexExtensionState : int {
  halvexESEnabled = 1,
  halvexESDisabled = 2,
  halvexESUnavailable = 4,
};

// An extension that the user can turn on and off answers this.
#define ORVANE_DECLARED_IExtensionConfig
struct IExtensionConfig : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("15C3CA56-A6F5-5095-8FFE-6033485352A6");
  virtual HRESULT get_State(halvexExtensionState* state) = 0;
  virtual HRESULT put_State(halvexExtensionState state) = 0;

 protected:
  ~IExtensionConfig() = default;
};

inline constexpr IID IID_IExtensionConfig = IExtensionConfig::iid;
