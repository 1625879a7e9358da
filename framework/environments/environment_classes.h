// The creators of the domain environments of the product library and the
// production database.
#pragma once

#include <Ondrel/shared.h>
#include <orvane/com/ptr.h>

namespace drav::environments {

HRESULT CreatePLEnvironment(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreatePDEnvironment(IUnknown* outer, REFIID riid, void** ppv);

// The domain of the current user's login: the machine setting written at
// install (HKLM\SOFTWARE\DRAV "UserDomain"), else the computer's name.
HRESULT user_domain(orvane::com::Bstr& domain);

}  // namespace drav::environments
