// Geoprocessing parameter helpers: build a tool's parameter, and find a
// parameter (or the value it holds) by name in a tool's parameter list.
// The utility facade offers them as operations of IDRAVUtils; the
// measurement tools call them directly.
//
// Failures of the objects they create or query are reported with the
// facade's ProgID and IID_IDRAVUtils: an interface-specific code (between
// 0x80040200 and 0x8004FFFF) as it stands, any other as 0x80040200, with
// the text "Unknown Error"; any other fault (a null list or data type) is
// E_FAIL with "Unhandled Exception".
#pragma once

#include <orvane/geoprocessing/interfaces.h>

#include <Ondrel.h>

namespace drav::utils {

// A new parameter with the given name, display name, direction, kind, data
// type and enabled flag, whose value is what the data type makes of "".
// The setters are not checked: a property the parameter refuses keeps its
// default, and a data type that makes no value from "" leaves it without.
HRESULT GPParameter_Create(BSTR bstrName, BSTR bstrDisplayName, halvexGPParameterDirection paramDirection,
                           halvexGPParameterType paramType, IGPDataType* ipGPDataType, VARIANT_BOOL boolEnabled,
                           IGPParameter** ipGPParam);

// The first parameter of the list whose name equals bstrName (exact text,
// a null name equal to the empty one). No match: S_OK and *ipGPParam as
// the caller passed it.
HRESULT GPParameter_GetByName(IArray* ipParamValues, BSTR bstrName, IGPParameter** ipGPParam);

// The unpacked value of that parameter (null when it has none).
HRESULT GPValue_GetByName(IArray* ipParamValues, BSTR bstrName, IGPValue** ipGPValue);

}  // namespace drav::utils
