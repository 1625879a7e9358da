// Creation of the system library's classes: by CLSID for the runtime's
// built-in class table (registered when the library is loaded, so
// CoCreateInstance finds them), and directly for C++ callers.
#include "orvane/system/factory.h"

#include <iterator>

#include "classes.h"
#include "orvane/com/activation.h"
#include "orvane/com/class_server.h"
#include "orvane/system/idl/registration.h"

namespace orvane::system {
namespace {

using ClassEntry = com::BuiltinClass;

constexpr ClassEntry kClasses[] = {
    {&CLSID_UID, PROGID_UID, detail::create_uid_class},
    {&CLSID_PropertySet, PROGID_PropertySet, detail::create_property_set_class},
    {&CLSID_MemoryBlobStream, PROGID_MemoryBlobStream, detail::create_memory_blob_stream_class},
    {&CLSID_ObjectStream, PROGID_ObjectStream, detail::create_object_stream_class},
    {&CLSID_VariantStreamIO, PROGID_VariantStreamIO, detail::create_variant_stream_class},
    {&CLSID_TrackCancel, PROGID_TrackCancel, detail::create_track_cancel_class},
    {&CLSID_StepProgressor, PROGID_StepProgressor, detail::create_step_progressor_class},
    {&CLSID_RecordingStepProgressor, PROGID_RecordingStepProgressor, detail::create_recording_progressor_class},
};

// Runs when liborvanesystem.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

template <typename T>
HRESULT create_as(REFCLSID clsid, T** out) {
  return create_system_object(clsid, T::iid, reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT create_system_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& c : kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT create_uid(IUID** out) { return create_as(CLSID_UID, out); }
HRESULT create_property_set(IPropertySet** out) { return create_as(CLSID_PropertySet, out); }
HRESULT create_memory_blob_stream(IMemoryBlobStream** out) { return create_as(CLSID_MemoryBlobStream, out); }
HRESULT create_object_stream(IObjectStream** out) { return create_as(CLSID_ObjectStream, out); }
HRESULT create_variant_stream(IVariantStream** out) { return create_as(CLSID_VariantStreamIO, out); }
HRESULT create_track_cancel(ITrackCancel** out) { return create_as(CLSID_TrackCancel, out); }
HRESULT create_step_progressor(IStepProgressor** out) { return create_as(CLSID_StepProgressor, out); }
HRESULT create_recording_progressor(IStepProgressor** out) {
  return create_as(CLSID_RecordingStepProgressor, out);
}

}  // namespace orvane::system

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneSystemClasses)
