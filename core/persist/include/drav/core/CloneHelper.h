// CloneHelper: copies and compares objects through their serialisation.
//
// ICloneHelper (on IPersist) serialises an object with the stream helper's
// SaveObjectSafely into a platform memory blob stream: the presence byte
// 0x01, the object stream's 20-byte prefix (CLSID and a 4-byte field) and
// the object's own IPersistStream data. Clone reads such bytes back into a
// new object; Assign skips the prefix and lets the target load the
// source's data (through IPersistStream, else the platform's variant
// persistence; a target with neither is left alone, S_OK); IsEqual compares
// the two serialisations byte for byte (S_FALSE and false when they
// differ); IsIdentical compares the two pointers.
//
// IVBCloneHelper offers the same on IUnknown, serialising with the object
// stream's SaveObject alone (no presence byte) into an object stream over a
// COM memory stream (CreateObjectStream), and reports its failures as
// error information of "OndrelCOM.CloneHelper.1" for IVBCloneHelper.
#pragma once

#include <Ondrel/shared.h>
#include <orvane/system/interfaces.h>

namespace drav::core {

// Creates a CloneHelper (no aggregation). Fails when its stream helper
// cannot be made.
HRESULT CreateCloneHelper(IUnknown* outer, REFIID riid, void** ppv);

// The operation of CloneHelper that the type library does not declare: a
// new object stream over a new COM memory stream into *objectStream, which
// must hold null. Failures are reported for IVBCloneHelper.
HRESULT CloneHelper_CreateObjectStream(IObjectStream** objectStream);

}  // namespace drav::core
