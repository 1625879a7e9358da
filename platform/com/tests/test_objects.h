// Small COM objects the runtime tests hand to the code under test: they
// count their live instances, so a test sees leaks and releases.
#pragma once

#include "orvane/com/object.h"

namespace drav_test {

// An object answering IPersist only; `live` counts its instances.
class Counted final : public orvane::com::ComObject<Counted, IPersist> {
 public:
  static inline int live = 0;
  Counted() { ++live; }
  HRESULT GetClassID(CLSID* p) override {
    if (!p) return E_POINTER;
    *p = GUID_NULL;
    return S_OK;
  }

 private:
  ~Counted() override { --live; }
};

}  // namespace drav_test
