// CDRAVUtils: copying the errors of one error list into another.
#include <orvane/xml/interfaces.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"
#include "orvane/com/object.h"

namespace {
constexpr std::u16string_view kDRAVUtilsSource = drav::core::dravutils::kSource;
}  // namespace

HRESULT CDRAVUtils::CopyErrors(IErrorInformation* ipDestination, IErrorInformation* ipSource) {
  if (!ipDestination)
    return orvane::com::report_error(E_POINTER, u"The destination error list is NULL", kDRAVUtilsSource,
                                     IID_IDRAVUtils);
  if (!ipSource)
    return orvane::com::report_error(E_POINTER, u"The source error list is NULL", kDRAVUtilsSource, IID_IDRAVUtils);
  LONG count = 0;
  ipSource->get_ErrorCount(&count);
  for (LONG i = 0; i < count; ++i) {
    orvane::com::ComPtr<IDRAVError> error;
    ipSource->GetError(i, error.put());
    if (!error) continue;
    orvane::com::Bstr text;
    dravEnumErrorType type = static_cast<dravEnumErrorType>(0);
    orvane::com::ComPtr<IXMLSerialize> object;
    error->get_ErrorString(text.put());
    error->get_Type(&type);
    error->get_XMLObject(object.put());
    ipDestination->AddError(text, type, object.get());
  }
  return S_OK;
}
