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

// The interfaces of this header, generated from platform/orvane/extensions/idl/interfaces.idl.
#include "orvane/extensions/idl/interfaces.h"

// The state of an extension that the user can turn on and off.
enum halvexExtensionState : int {
  halvexESEnabled = 1,
  halvexESDisabled = 2,
  halvexESUnavailable = 4,
};
