// A manager's own object behind an interface pointer of its cache or of a
// caller: through the object's state interface (idl/own_objects.idl), null
// for an object of another kind.
#pragma once

#include <orvane/com/ptr.h>

#include <drav/extraction/idl/own_objects.h>

namespace drav::extraction {

template <typename State, typename T>
T* own_object(IUnknown* object) {
  orvane::com::ComPtr<State> state;
  T* own = nullptr;
  if (!object || FAILED(object->QueryInterface(State::iid, state.put_void())) || !state ||
      FAILED(state->get_State(&own)))
    return nullptr;
  return own;
}

}  // namespace drav::extraction
