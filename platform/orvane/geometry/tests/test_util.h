// Helpers shared by the geometry library's tests: creating classes by
// CLSID as clients do, and building geometries from coordinate lists.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "orvane/geometry/geometry.h"
#include "orvane/system/system.h"
#include "orvane/system/stream_io.h"

namespace orvane::geometry::testing {

using XY = std::pair<double, double>;

// T both types the result and supplies the interface id through T::iid, so the two cannot
// disagree. A failed creation is recorded and the empty pointer is still returned to the caller.
template <typename T>
com::ComPtr<T> create(REFCLSID clsid) {
  com::ComPtr<T> p;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::iid, p.put_void()));
  return p;
}

inline com::ComPtr<IPoint> point(double x, double y) {
  com::ComPtr<IPoint> p;
  EXPECT_HR(S_OK, create_point(x, y, p.put()));
  return p;
}

// Returns void because ASSERT_HR leaves by a plain return. A failure therefore stops the adding of
// points, but the calling test goes on.
inline void add_points(IUnknown* target, std::initializer_list<XY> xys) {
  com::ComPtr<IPointCollection> pc;
  ASSERT_HR(S_OK, target->QueryInterface(IID_IPointCollection, pc.put_void()));
  // With both trailing arguments null the points keep the order of the list, which tests that
  // fetch a vertex by index rely on.
  for (auto [x, y] : xys) ASSERT_HR(S_OK, pc->AddPoint(point(x, y).get(), nullptr, nullptr));
}

inline com::ComPtr<IGeometry> part(REFCLSID clsid, std::initializer_list<XY> xys) {
  auto g = create<IGeometry>(clsid);
  add_points(g.get(), xys);
  return g;
}

// A polygon or polyline from rings or paths.
inline com::ComPtr<IGeometry> multipart(REFCLSID whole, REFCLSID part_clsid,
                                         std::initializer_list<std::initializer_list<XY>> parts) {
  auto g = create<IGeometry>(whole);
  // gc is a second interface of the geometry in g, so parts added through it belong to the object
  // returned.
  auto gc = g.as<IGeometryCollection>();
  for (auto p : parts) EXPECT_HR(S_OK, gc->AddGeometry(part(part_clsid, p).get(), nullptr, nullptr));
  return g;
}

inline bool equal(IGeometry* a, IGeometry* b) {
  // Starting from false makes a comparison that fails without writing a result count as unequal.
  VARIANT_BOOL eq = VARIANT_FALSE;
  EXPECT_HR(S_OK, com::ComPtr<IGeometry>(a).as<IClone>()->IsEqual(com::ComPtr<IGeometry>(b).as<IClone>().get(), &eq));
  return eq == VARIANT_TRUE;
}

inline com::ComPtr<ISpatialReference> epsg(LONG code) {
  com::ComPtr<ISpatialReference> sr;
  EXPECT_HR(S_OK, create_spatial_reference(code, sr.put()));
  return sr;
}

inline std::string error_text() { return com::to_utf8(com::current_error_description()); }

}  // namespace orvane::geometry::testing
