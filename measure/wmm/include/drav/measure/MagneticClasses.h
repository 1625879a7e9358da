// The magnetic-model classes: WMMUtility (the field at a point and date,
// from the install folder's bin/WMM.xml), MagneticElements (one point's
// inputs and results) and EnumMagneticElements (an ordered list of points).
// All of them, and both tools, can be aggregated.
#pragma once

#include <string>

#include <Ondrel/shared.h>

namespace drav::measure {

HRESULT CreateWMMUtility(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateMagneticElements(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateEnumMagneticElements(IUnknown* outer, REFIID riid, void** ppv);
// The geoprocessing tool "MagneticCalculator".
HRESULT CreateWMMCalculator(IUnknown* outer, REFIID riid, void** ppv);

class WmmModel;

// Reads a model file into `model` (which must be unloaded). On any failure
// `model` is left unloaded; S_FALSE when the document could not be read
// (missing or not well-formed), a failing HRESULT for a file it cannot use.
HRESULT load_wmm_model_file(const std::u16string& path, WmmModel& model);

}  // namespace drav::measure
