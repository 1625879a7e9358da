// What the geometry classes need of the operators (operators.cpp): the
// tear-off that answers the operator interfaces for a geometry, and the
// geometry bag class.
#pragma once

#include "model.h"

namespace orvane::geometry::detail {

// The operator interfaces that a geometry of `kind` answers (see
// orvane/geometry/operators.h), served for `owner`; E_NOINTERFACE for any
// other interface.
HRESULT query_operators(IUnknown* owner, halvexGeometryType kind, REFIID riid, void** ppv);

HRESULT create_geometry_bag_class(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::geometry::detail
