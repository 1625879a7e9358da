// The class creation functions of the system library, one per class, in the
// shape of the runtime's class table: (outer, riid, ppv). Aggregation is
// refused with CLASS_E_NOAGGREGATION.
#pragma once

#include "orvane/system/interfaces.h"

namespace orvane::system::detail {

HRESULT create_uid_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_property_set_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_memory_blob_stream_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_object_stream_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_variant_stream_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_track_cancel_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_step_progressor_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_recording_progressor_class(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::system::detail
