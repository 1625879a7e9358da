// A library that serves no classes of its own but links one that does (the
// system library), for the test that registering it is refused.
#include "orvane/com/api.h"
#include "orvane/system/factory.h"

DRAV_COM_API HRESULT drav_dependent_create(REFCLSID clsid, REFIID riid, void** ppv) {
  return orvane::system::create_system_object(clsid, riid, ppv);
}
