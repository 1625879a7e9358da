// The utility facade's geoprocessing parameter helpers under the names the
// tools call them by (they are operations of CDRAVUtils; see CDRAVUtils.h).
#pragma once

#include "drav/core/CDRAVUtils.h"

namespace drav::helpers {

inline HRESULT GPParameter_Create(BSTR bstrName, BSTR bstrDisplayName, halvexGPParameterDirection paramDirection,
                                  halvexGPParameterType paramType, IGPDataType* ipGPDataType, VARIANT_BOOL boolEnabled,
                                  IGPParameter** ipGPParam) {
  return ::CDRAVUtils::GPParameter_Create(bstrName, bstrDisplayName, paramDirection, paramType, ipGPDataType,
                                              boolEnabled, ipGPParam);
}
inline HRESULT GPParameter_GetByName(IArray* ipParamValues, BSTR bstrName, IGPParameter** ipGPParam) {
  return ::CDRAVUtils::GPParameter_GetByName(ipParamValues, bstrName, ipGPParam);
}
inline HRESULT GPValue_GetByName(IArray* ipParamValues, BSTR bstrName, IGPValue** ipGPValue) {
  return ::CDRAVUtils::GPValue_GetByName(ipParamValues, bstrName, ipGPValue);
}

}  // namespace drav::helpers
