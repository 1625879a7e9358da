// Direct C++ creation of the system library's classes, for code that links
// liborvanesystem.so. COM clients create the same classes by CLSID with
// CoCreateInstance; the library registers them with the runtime's built-in
// class table when it is loaded.
#pragma once

#include "orvane/system/interfaces.h"

namespace orvane::system {

// Any class of this library (the CLSID_* of orvane/system/interfaces.h),
// asked for `riid`. CLASS_E_CLASSNOTAVAILABLE for a CLSID that is not ours.
HRESULT create_system_object(REFCLSID clsid, REFIID riid, void** ppv);

HRESULT create_uid(IUID** out);
HRESULT create_property_set(IPropertySet** out);
HRESULT create_memory_blob_stream(IMemoryBlobStream** out);
HRESULT create_object_stream(IObjectStream** out);
HRESULT create_variant_stream(IVariantStream** out);
HRESULT create_track_cancel(ITrackCancel** out);
HRESULT create_step_progressor(IStepProgressor** out);
// A step progressor that also answers IRecordingProgressor.
HRESULT create_recording_progressor(IStepProgressor** out);

}  // namespace orvane::system
