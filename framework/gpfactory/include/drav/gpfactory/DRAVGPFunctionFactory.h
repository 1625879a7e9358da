// The system's geoprocessing function factory "DRAV Plintor Tools": the tool
// box through which a geoprocessing host finds the magnetic calculator and
// the magnetic isoline tool. Registered in the host's function-factory
// category.
#pragma once

#include <orvane/geoprocessing/interfaces.h>

#include <Ondrel/shared.h>

namespace drav::gpfactory {

// Creator of class DRAVGPFunctionFactory. The factory makes its two tools
// when it is made; when either cannot be made (the magnetic tools are not
// built into this installation), the creation fails with that HRESULT and
// error information that names the tool.
HRESULT CreateDRAVGPFunctionFactory(IUnknown* outer, REFIID riid, void** ppv);

// The string-table ids of the tool box texts: its name ("DRAV Plintor
// Tools") and alias ("DRAVPlintor"), read when a factory is made, so a
// loaded resource library replaces them.
inline constexpr unsigned kFactoryNameId = 134;
inline constexpr unsigned kFactoryAliasId = 135;

}  // namespace drav::gpfactory
