// What the geometry classes need of the operators (operators.cpp): the
// tear-off that answers the operator interfaces for a geometry, and the
// geometry bag class; and what the bag takes from the geometry classes
// (geometry.cpp): where an added item goes.
#pragma once

#include "model.h"

namespace orvane::geometry::detail {

// The operator interfaces that a geometry of `kind` answers (see
// orvane/geometry/operators.h), served for `owner`; E_NOINTERFACE for any
// other interface.
HRESULT query_operators(IUnknown* owner, halvexGeometryType kind, REFIID riid, void** ppv);

HRESULT create_geometry_bag_class(IUnknown* outer, REFIID riid, void** ppv);

// Where an item goes in a list of `count` items: before position `before`,
// after position `after` (optional integer VARIANTs, at most one given), or
// at the end. A bad position is E_INVALIDARG with error information for `iid`.
HRESULT insert_position(VARIANT* before, VARIANT* after, std::size_t count, std::size_t& pos,
                        REFIID iid = IGeometry::iid);

}  // namespace orvane::geometry::detail
