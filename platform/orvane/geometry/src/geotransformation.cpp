// The geocentric translation on PROJ: a pipeline of geodetic to Cartesian on
// the source ellipsoid, a translation, and Cartesian to geodetic on the
// target ellipsoid. The ellipsoids are those of the two geographic systems
// given; heights are 0 going in and dropped coming out.
//
// Pipelines are built once per thread for each set of ellipsoids and
// translations (PROJ objects never cross threads), so moving many points
// costs one PROJ call each.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crs_internal.h"
#include "model.h"
#include "orvane/com/object.h"

namespace orvane::geometry::detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

// Moves the coordinates of a geometry between two geographic systems by shifting them in
// Earth-centred Cartesian space. The object holds the two spatial references and three
// translations, which must be set before TransformGeometry can succeed with anything but a zero
// shift. Each transform builds a PROJ definition text from them and looks it up in a per-thread
// cache, so changed settings simply lead to another entry. The geometry is read into a shape,
// converted there, and written back after the last vertex has succeeded.
constexpr const char* kSource = "GeocentricTranslation";

std::string number(double v) {
  char buf[40];
  // Seventeen significant digits bring back exactly the same double, so two different settings
  // cannot share a cache key by rounding. 0.1 is written as 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The calling thread's pipeline for a definition text; null when PROJ
// refuses it.
PJ* pipeline(const std::string& definition) {
  thread_local std::map<std::string, PjPtr> pipelines;
  auto it = pipelines.find(definition);
  if (it == pipelines.end()) {
    // Bounds the cache by emptying it whole. This destroys the pipelines handed out before, so a
    // returned pointer must not be kept across another call on the same thread.
    if (pipelines.size() > 256) pipelines.clear();
    // A refused definition is stored as null too, so it is not tried again while the entry lasts.
    it = pipelines.emplace(definition, PjPtr(proj_create(thread_proj_context(), definition.c_str()))).first;
  }
  return it->second.get();
}

class CGeocentricTranslation final
    : public ComObject<CGeocentricTranslation, IGeocentricTranslation,
                       com::SupportErrorInfo<IGeoTransformation, IGeocentricTranslation>> {
 public:
  HRESULT get_Name(BSTR* Name) override { return com::Bstr("Geocentric_Translation").copy_to(Name); }
  HRESULT get_FactoryCode(LONG* code) override {
    if (!code) return E_POINTER;
    *code = 0;
    return S_OK;
  }

  HRESULT PutSpatialReferences(ISpatialReference* from, ISpatialReference* to) override {
    if (!from || !to)
      return report_error(E_POINTER, "Both spatial references of the transformation are needed", kSource,
                          IGeoTransformation::iid);
    // These two pointers are there for the test alone. Both references are checked before either
    // is stored, so a refused call leaves the earlier pair in place.
    ComPtr<IGeographicCoordinateSystem> a, b;
    if (FAILED(from->QueryInterface(IGeographicCoordinateSystem::iid, a.put_void())) ||
        FAILED(to->QueryInterface(IGeographicCoordinateSystem::iid, b.put_void())))
      return report_error(E_INVALIDARG, "A geotransformation runs between two geographic coordinate systems", kSource,
                          IGeoTransformation::iid);
    from_ = from;
    to_ = to;
    return S_OK;
  }
  HRESULT GetSpatialReferences(ISpatialReference** from, ISpatialReference** to) override {
    if (!from || !to) return E_POINTER;
    from_.copy_to(from);
    to_.copy_to(to);
    return S_OK;
  }

  HRESULT PutParameters(double dx, double dy, double dz) override {
    // The values are printed into the definition text, where an infinity or NaN would have no
    // meaning to PROJ. All three are tested before one is assigned.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz))
      return report_error(E_INVALIDARG, "The translations must be finite numbers", kSource,
                          IGeocentricTranslation::iid);
    dx_ = dx, dy_ = dy, dz_ = dz;
    return S_OK;
  }
  HRESULT GetParameters(double* dx, double* dy, double* dz) override {
    if (!dx || !dy || !dz) return E_POINTER;
    *dx = dx_, *dy = dy_, *dz = dz_;
    return S_OK;
  }

  HRESULT TransformGeometry(halvexTransformDirection direction, IGeometry* geometry) override {
    if (!geometry)
      return report_error(E_POINTER, "The geometry to transform is null", kSource, IGeoTransformation::iid);
    // Checked explicitly because the choice further down treats whatever is not forward as
    // reverse.
    if (direction != halvexTransformForward && direction != halvexTransformReverse)
      return report_error(E_INVALIDARG, "The direction is neither forward nor reverse", kSource,
                          IGeoTransformation::iid);
    CrsText from, to;
    // Written as a negated comparison so that a NaN axis fails as well as zero or a negative one.
    // A missing spatial reference also ends here.
    if (!crs_text_of(from_.get(), from) || !crs_text_of(to_.get(), to) || !(from.ellipsoid_a > 0) ||
        !(to.ellipsoid_a > 0))
      return report_error(E_FAIL, "The transformation's spatial references are not set", kSource,
                          IGeoTransformation::iid);
    PJ* p = pipeline(definition(from, to));
    if (!p)
      return report_error(E_FAIL, "PROJ cannot make the geocentric translation", kSource, IGeoTransformation::iid);
    Shape shape;
    HRESULT hr = shape_of(geometry, shape);
    if (FAILED(hr)) return hr;
    // Both directions share one pipeline: reverse runs its steps backwards, from the second
    // reference to the first with the shift subtracted.
    const PJ_DIRECTION dir = direction == halvexTransformForward ? PJ_FWD : PJ_INV;
    for (Part& part : shape.parts) {
      for (Coord& c : part) {
        // x is the longitude and y the latitude, in degrees. The height goes in as 0 and the
        // resulting height is not read, so the vertex keeps its own z.
        PJ_COORD r = proj_trans(p, dir, proj_coord(c.x, c.y, 0, 0));
        // PROJ marks a failed point with infinite coordinates. Returning here leaves the caller's
        // geometry untouched, as only the local shape has changed so far.
        if (!std::isfinite(r.lp.lam) || !std::isfinite(r.lp.phi))
          return report_error(E_FAIL, "A coordinate cannot be transformed", kSource, IGeoTransformation::iid);
        c.x = r.lp.lam, c.y = r.lp.phi;
      }
    }
    ComPtr<IShapeAccess> access;
    if (FAILED(geometry->QueryInterface(IShapeAccess::iid, access.put_void())))
      return report_error(E_INVALIDARG, "Only geometries of this library can be transformed", kSource,
                          IGeoTransformation::iid);
    return access->set_shape(shape);
  }

 private:
  ~CGeocentricTranslation() override = default;

  std::string definition(const CrsText& from, const CrsText& to) const {
    // The text is both the recipe for PROJ and the cache key. cart works in radians, hence the
    // unit conversions at both ends, and its inverse on the target ellipsoid turns the shifted
    // position back into angles. A dx of -87 appears as +x=-87.
    return "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad"
           " +step +proj=cart +a=" + number(from.ellipsoid_a) + " +b=" + number(from.ellipsoid_b) +
           " +step +proj=helmert +x=" + number(dx_) + " +y=" + number(dy_) + " +z=" + number(dz_) +
           " +step +inv +proj=cart +a=" + number(to.ellipsoid_a) + " +b=" + number(to.ellipsoid_b) +
           " +step +proj=unitconvert +xy_in=rad +xy_out=deg";
  }

  ComPtr<ISpatialReference> from_, to_;
  double dx_ = 0, dy_ = 0, dz_ = 0;
};

}  // namespace

HRESULT create_geocentric_translation_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The output has been set to null by now, so a refused aggregation leaves no stale pointer with
  // the caller.
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CGeocentricTranslation>(riid, ppv);
}

}  // namespace orvane::geometry::detail
