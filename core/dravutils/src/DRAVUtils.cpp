// The DRAVUtils class: the utility facade IDRAVUtils as a creatable COM
// object. Every operation forwards to the static operation of CDRAVUtils of
// the same name, which sets the error information (source the class's
// ProgID, interface IDRAVUtils).
#include "drav/core/DRAVUtils.h"

#include <orvane/com/object.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

namespace drav::core {
namespace {

class CDRAVUtilsObject final
    : public orvane::com::ComObject<CDRAVUtilsObject, IDRAVUtils, orvane::com::SupportErrorInfo<IDRAVUtils>> {
 public:
  // Every operation forwards to the static operation of the same name.
  ONDREL_FORWARD_STATIC_IDRAVUtils(CDRAVUtils)

 private:
  ~CDRAVUtilsObject() override = default;
};

}  // namespace

HRESULT CreateDRAVUtils(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  orvane::com::ComPtr<CDRAVUtilsObject> object = orvane::com::make_object<CDRAVUtilsObject>();
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterface(riid, ppv);
}

}  // namespace drav::core
