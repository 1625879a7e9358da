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

struct IProductEnvironmentAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("AABC9D4A-48C5-4559-998A-FFDB96DD7FF9");
  // Reads the persisted settings ("AUTO UPDATE", the workspace name, the
  // owner); nothing is opened here.
  virtual HRESULT LoadSettings() = 0;
  // "Major.Minor.Edition.Revision" in decimal; always S_OK.
  virtual HRESULT GetVersionText(UINT major, UINT minor, UINT edition, UINT revision, BSTR* text) = 0;
  // The engine extension, kept without a reference (it owns the environment).
  virtual HRESULT SetExtension(IFrameworkExtension* extension) = 0;

 protected:
  ~IProductEnvironmentAdmin() = default;
};

namespace drav::environments {

// New environments, made in place (final construction included).
HRESULT CreateProductLibrary(IProductLibrary** library);
HRESULT CreateProductionDatabase(IProductionDatabase** database);

}  // namespace drav::environments
