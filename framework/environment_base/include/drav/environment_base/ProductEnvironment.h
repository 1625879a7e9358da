// The two product environments: the product library (tables "CKB_...",
// components of "DRAV Product Library Components") and the production
// database (tables "CDR_...", components of "DRAV Production Database
// Components"). Neither is creatable through its CLSID; the engine
// extension makes them in place.
//
// IProductEnvironmentAdmin is the environments' internal interface (not in
// the type library): the engine extension loads their settings and hands
// them itself, the environment components read version texts.
#pragma once

#include <Ondrel/shared.h>
#include <orvane/com/ptr.h>
#include <drav/framework/idl/environments.h>

namespace drav::environments {

// New environments, made in place (final construction included).
HRESULT CreateProductLibrary(IProductLibrary** library);
HRESULT CreateProductionDatabase(IProductionDatabase** database);

}  // namespace drav::environments
