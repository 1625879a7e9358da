// The system's geoprocessing function factory "DRAV Plintor Tools": the tool
// box through which a geoprocessing host finds the magnetic calculator and
// the magnetic isoline tool. Registered in the host's function-factory
// category.
#pragma once

#include <orvane/geoprocessing/interfaces.h>

#include <Ondrel.h>

namespace drav::gpfactory {

// Creator of class DRAVGPFunctionFactory. The factory makes its two tools
// when it is made; when either cannot be made (the magnetic tools are not
// built into this installation), the creation fails with that HRESULT and
// error information that names the tool.
HRESULT CreateDRAVGPFunctionFactory(IUnknown* outer, REFIID riid, void** ppv);

// The tool box texts (string-table texts 134 and 135).
inline constexpr char16_t kFactoryName[] = u"DRAV Plintor Tools";
inline constexpr char16_t kFactoryAlias[] = u"DRAVPlintor";

}  // namespace drav::gpfactory
