// The geometry classes: point, envelope, multipoint, path, ring, polyline
// and polygon. Segments are straight lines.
//
// Every class derives from GeometryBase, which gives the spatial reference,
// Z-awareness, envelopes, projection, copies (IClone) and persistence
// (IPersistStream) from the class's Shape (model.h). Polylines and polygons
// keep their parts as objects of their own, so a path or ring handed out by
// IGeometryCollection is the very part: changing it changes the whole.
//
// Persisted form: Int32 version (1), Int32 geometry type, Byte Z-aware,
// Int32 part count, per part an Int32 coordinate count and X, Y, Z doubles,
// then the spatial reference as an object (null allowed).
#include <algorithm>
#include <cmath>
#include <vector>

#include "model.h"
#include "operators_internal.h"
#include "orvane/com/object.h"
#include "orvane/com/property.h"
#include "orvane/geometry/factory.h"
#include "orvane/system/stream_io.h"

namespace orvane::geometry::detail {

// Exact comparison without a tolerance. Z counts only when asked for, and two NaN heights are
// taken as equal, because NaN compares unequal to itself and shapes without heights would
// otherwise never match.
bool same_coord(const Coord& a, const Coord& b, bool z) {
  if (a.x != b.x || a.y != b.y) return false;
  if (!z) return true;
  return a.z == b.z || (std::isnan(a.z) && std::isnan(b.z));
}

// Parts and vertices are compared in stored order, so two rings with the same outline but
// different starting vertices are different shapes.
bool same_shape(const Shape& a, const Shape& b) {
  if (a.type != b.type || a.z_aware != b.z_aware || a.parts.size() != b.parts.size()) return false;
  for (std::size_t i = 0; i < a.parts.size(); ++i) {
    if (a.parts[i].size() != b.parts[i].size()) return false;
    for (std::size_t j = 0; j < a.parts[i].size(); ++j)
      if (!same_coord(a.parts[i][j], b.parts[i][j], a.z_aware)) return false;
  }
  return true;
}

// Shoelace formula, negative for clockwise rings. The square (0,0), (0,1), (1,1), (1,0) adds 0, -1
// and -1 in the loop and 0 for the closing edge, so the result is -2 / 2 = -1. Ring orientation,
// and with it exterior or hole, is read from this sign.
double signed_area(const Part& ring) {
  double sum = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  // Adds the edge from the last vertex back to the first. When the ring repeats its first vertex
  // at the end, both products are the same and the term is 0, so open and closed rings give the
  // same area.
  if (ring.size() > 2) sum += ring.back().x * ring.front().y - ring.front().x * ring.back().y;
  return sum / 2;
}

// Tries the cheap answers first: null equals only null, and one object equals itself. Two distinct
// objects are compared by value through IClone; if either lacks that interface or the comparison
// fails, they count as different.
bool same_spatial_reference(ISpatialReference* a, ISpatialReference* b) {
  if (!a || !b) return !a && !b;
  if (com::same_object(a, b)) return true;
  com::ComPtr<IClone> ca = com::ComPtr<ISpatialReference>(a).as<IClone>();
  com::ComPtr<IClone> cb = com::ComPtr<ISpatialReference>(b).as<IClone>();
  VARIANT_BOOL eq = VARIANT_FALSE;
  return ca && cb && SUCCEEDED(ca->IsEqual(cb.get(), &eq)) && eq == VARIANT_TRUE;
}

namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

constexpr const char* kSource = "Geometry";
constexpr std::int32_t kFormatVersion = 1;
// Upper limit for each count read from a stream, itself still allowed: 134,217,728. At 24 bytes a
// coordinate, a part of that size holds 3 GiB.
constexpr std::int32_t kMaxPersistedCount = 0x08000000;

HRESULT invalid(const char* message, REFIID iid = IGeometry::iid) {
  return report_error(E_INVALIDARG, message, kSource, iid);
}

// Reads an optional position argument: -1 when not given.
HRESULT optional_index(VARIANT* v, LONGLONG& index, REFIID iid) {
  // -1 stands for "not given". It cannot be mistaken for a caller's value, because a negative
  // number that was passed in ends in the error at the bottom.
  index = -1;
  if (!v) return S_OK;
  const VARIANT* p = v;
  // Script callers may pass a reference to a VARIANT; one level is unwrapped.
  if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
  switch (p->vt) {
    case VT_EMPTY:
      return S_OK;
    case VT_ERROR:
      // This code is how COM marks an omitted optional argument. Another error code leaves the
      // index at -1 and is refused below.
      if (p->scode == DISP_E_PARAMNOTFOUND) return S_OK;
      break;
    case VT_I1:
      // bVal is unsigned, so the cast brings the sign back: 0xFF becomes -1 and is refused, where
      // VT_UI1 would read it as 255.
      index = static_cast<signed char>(p->bVal);
      break;
    case VT_UI1:
      index = p->bVal;
      break;
    case VT_I2:
      index = p->iVal;
      break;
    case VT_UI2:
      index = p->uiVal;
      break;
    case VT_I4:
    case VT_INT:
      index = p->lVal;
      break;
    case VT_UI4:
    case VT_UINT:
      index = p->ulVal;
      break;
    case VT_I8:
      index = p->llVal;
      break;
    default:
      return invalid("A position must be an integer VARIANT", iid);
  }
  if (index < 0) return invalid("A position must not be negative", iid);
  return S_OK;
}

}  // namespace

// Turns the optional before and after arguments into an insertion index from 0 to count; `pos` is
// written only on success. With 3 items, before 0 gives 0, after 0 gives 1, and giving neither
// gives 3, the end.
HRESULT insert_position(VARIANT* before, VARIANT* after, std::size_t count, std::size_t& pos, REFIID iid) {
  LONGLONG b = -1, a = -1;
  HRESULT hr = optional_index(before, b, iid);
  if (SUCCEEDED(hr)) hr = optional_index(after, a, iid);
  if (FAILED(hr)) return hr;
  if (b >= 0 && a >= 0) return invalid("Give either a position before or a position after, not both", iid);
  if (b >= 0) {
    // A position before may equal the count, which means appending, so before 0 works on an empty
    // list.
    if (static_cast<ULONGLONG>(b) > count) return invalid("The position before is out of range", iid);
    pos = static_cast<std::size_t>(b);
  } else if (a >= 0) {
    // A position after must name an existing item, so with 3 items after 2 gives 3 and after 3 is
    // refused. On an empty list no value is accepted.
    if (static_cast<ULONGLONG>(a) >= count) return invalid("The position after is out of range", iid);
    pos = static_cast<std::size_t>(a) + 1;
  } else {
    pos = count;
  }
  return S_OK;
}

namespace {

// Links a shape's type to the class that holds it, for make_geometry and GetClassID. A new
// geometry kind needs a case here as well as a row in the class table, or it can be neither copied
// nor saved under its class.
CLSID clsid_of(halvexGeometryType t) {
  switch (t) {
    case halvexGeometryPoint:
      return CLSID_Point;
    case halvexGeometryMultipoint:
      return CLSID_Multipoint;
    case halvexGeometryPath:
      return CLSID_Path;
    case halvexGeometryRing:
      return CLSID_Ring;
    case halvexGeometryPolyline:
      return CLSID_Polyline;
    case halvexGeometryPolygon:
      return CLSID_Polygon;
    case halvexGeometryEnvelope:
      return CLSID_Envelope;
    case halvexGeometryLine:
      return CLSID_Line;
    default:
      return CLSID_NULL;
  }
}

// The coordinates of any point object: through IPoint, ours too (a vertex
// added to a ring costs no interface query and no copy of a shape).
HRESULT coord_of(IPoint* p, Coord& c) {
  if (!p) return report_error(E_POINTER, "The point is null", kSource, IPointCollection::iid);
  HRESULT hr = p->QueryCoords(&c.x, &c.y);
  if (SUCCEEDED(hr)) hr = p->get_Z(&c.z);
  if (FAILED(hr)) return hr;
  // Lists take no empty points: a NaN X or Y would spoil sums such as lengths and areas. A NaN Z
  // is let through, since it only means that there is no height.
  if (std::isnan(c.x) || std::isnan(c.y)) return invalid("The point is empty", IPointCollection::iid);
  return S_OK;
}

// Gives a point object the coordinates of `c`.
HRESULT put_coord(IPoint* p, const Coord& c) {
  // Z is written as well, even when it is NaN, so a point object used again for several vertices
  // keeps no height from the one before.
  HRESULT hr = p->PutCoords(c.x, c.y);
  if (SUCCEEDED(hr)) hr = p->put_Z(c.z);
  return hr;
}

// Makes an independent point with its own copy of the coordinates; editing it does not move the
// vertex it came from. A coordinate with NaN X or Y gives an empty point, which is how the end
// point and centroid methods answer for empty geometries.
HRESULT new_point(const Coord& c, bool z_aware, ISpatialReference* sr, IPoint** out) {
  Shape s{halvexGeometryPoint, z_aware, {Part{c}}};
  ComPtr<IGeometry> g;
  HRESULT hr = make_geometry(s, g.put());
  if (FAILED(hr)) return hr;
  g->putref_SpatialReference(sr);
  return g->QueryInterface(IID_IPoint, reinterpret_cast<void**>(out));
}

// The bounding corners of a shape; false when it has no coordinates.
bool bounds_of(const Shape& s, Coord& lo, Coord& hi) {
  bool any = false;
  lo = hi = Coord{};
  for (const Part& p : s.parts) {
    for (const Coord& c : p) {
      // The first coordinate seeds the bounds, because there is no earlier value to compare with.
      if (!any) {
        lo.x = hi.x = c.x;
        lo.y = hi.y = c.y;
        any = true;
      } else {
        lo.x = std::min(lo.x, c.x), lo.y = std::min(lo.y, c.y);
        hi.x = std::max(hi.x, c.x), hi.y = std::max(hi.y, c.y);
      }
      // Heights are seeded on their own, since the first vertices may have none: heights NaN, 5, 3
      // give a range of 3 to 5. If none has a height, the range stays NaN.
      if (s.z_aware && !std::isnan(c.z)) {
        lo.z = std::isnan(lo.z) ? c.z : std::min(lo.z, c.z);
        hi.z = std::isnan(hi.z) ? c.z : std::max(hi.z, c.z);
      }
    }
  }
  return any;
}

// ---------------------------------------------------------------- persistence of shapes

HRESULT save_shape(IStream* s, const Shape& shape, ISpatialReference* sr) {
  using namespace system::io;
  // Each step runs only while the ones before it succeeded. The order is the file format and must
  // match load_shape: for a single point the fields take 4 + 4 + 1 + 4 + 4 + 24 = 41 bytes before
  // the spatial reference.
  HRESULT hr = write_i32(s, kFormatVersion);
  if (SUCCEEDED(hr)) hr = write_i32(s, shape.type);
  if (SUCCEEDED(hr)) hr = write_u8(s, shape.z_aware ? 1 : 0);
  if (SUCCEEDED(hr)) hr = write_i32(s, static_cast<std::int32_t>(shape.parts.size()));
  for (const Part& p : shape.parts) {
    if (FAILED(hr)) break;
    hr = write_i32(s, static_cast<std::int32_t>(p.size()));
    for (const Coord& c : p) {
      if (FAILED(hr)) break;
      double xyz[3] = {c.x, c.y, c.z};
      // The three doubles are written as they lie in memory, Z included even when the shape is not
      // Z-aware, so each coordinate takes 24 bytes.
      hr = write_bytes(s, xyz, sizeof xyz);
    }
  }
  if (SUCCEEDED(hr)) hr = save_object(s, sr);
  return hr;
}

// Reads what save_shape wrote. The results go straight into the caller's variables and may be half
// filled on failure, so Load passes locals and takes them over only at the end.
HRESULT load_shape(IStream* s, halvexGeometryType expected, Shape& shape, ComPtr<ISpatialReference>& sr) {
  using namespace system::io;
  std::int32_t version = 0, type = 0, nparts = 0;
  std::uint8_t z = 0;
  HRESULT hr = read_i32(s, version);
  if (SUCCEEDED(hr) && version != kFormatVersion)
    return report_error(ERROR_INVALID_DATA_HR, "The stream holds no geometry of a known version", kSource,
                        IPersistStream::iid);
  if (SUCCEEDED(hr)) hr = read_i32(s, type);
  // The object was created before its data is read and cannot change its kind, so a ring's data is
  // refused by a path.
  if (SUCCEEDED(hr) && type != expected)
    return report_error(ERROR_INVALID_DATA_HR, "The stream holds a geometry of another type", kSource,
                        IPersistStream::iid);
  if (SUCCEEDED(hr)) hr = read_u8(s, z);
  if (SUCCEEDED(hr)) hr = read_i32(s, nparts);
  if (FAILED(hr)) return hr;
  // The count is signed in the stream, so negative values are ruled out too before it is used as a
  // loop limit.
  if (nparts < 0 || nparts > kMaxPersistedCount)
    return report_error(ERROR_INVALID_DATA_HR, "The stream holds an impossible part count", kSource,
                        IPersistStream::iid);
  shape = Shape{expected, z != 0, {}};
  for (std::int32_t i = 0; i < nparts; ++i) {
    std::int32_t n = 0;
    if (FAILED(hr = read_i32(s, n))) return hr;
    if (n < 0 || n > kMaxPersistedCount)
      return report_error(ERROR_INVALID_DATA_HR, "The stream holds an impossible coordinate count", kSource,
                          IPersistStream::iid);
    Part part;
    for (std::int32_t j = 0; j < n; ++j) {
      double xyz[3];
      if (FAILED(hr = read_bytes(s, xyz, sizeof xyz))) return hr;
      // The part grows as coordinates arrive and reserves nothing from the count, so a stream that
      // ends early fails at the read before memory for the full count is taken.
      part.push_back(Coord{xyz[0], xyz[1], xyz[2]});
    }
    shape.parts.push_back(std::move(part));
  }
  return load_object(s, IID_ISpatialReference, sr.put_void());
}

// ---------------------------------------------------------------- the common base

template <typename Derived, typename Main, typename... Extra>
class GeometryBase : public ComObject<Derived, Main, IZAware, IClone, IPersistStream, IShapeAccess, Extra...,
                                      com::SupportErrorInfo<Main, IGeometry, IClone, IPersistStream, Extra...>> {
 public:
  // The fixed type of the class. It picks the CLSID, the operators and the shapes that the object
  // accepts, so it must agree with clsid_of.
  virtual halvexGeometryType kind() const = 0;
  // Pointers to every coordinate, for projection in place.
  virtual void collect_coords(std::vector<Coord*>& out) = 0;

  // The geometry operators (operators.cpp) come from a tear-off.
  HRESULT query_extra(REFIID riid, void** ppv) { return query_operators(this->unknown(), kind(), riid, ppv); }

  // ------------------------------------------------------------ IGeometry

  HRESULT get_GeometryType(halvexGeometryType* GeometryType) override {
    if (!GeometryType) return E_POINTER;
    *GeometryType = kind();
    return S_OK;
  }
  HRESULT get_SpatialReference(ISpatialReference** SpatialReference) override {
    // Hands out the very object held here, not a copy, so geometries that were given the same
    // reference share it.
    return sr_.copy_to(SpatialReference);
  }
  HRESULT putref_SpatialReference(ISpatialReference* SpatialReference) override {
    // Only relabels the geometry: the coordinates stay as they are. Project is the call that
    // converts them.
    sr_ = SpatialReference;
    return S_OK;
  }
  HRESULT get_IsEmpty(VARIANT_BOOL* IsEmpty) override {
    return com::copy_out(this->shape().empty(), IsEmpty);
  }
  // Goes through set_shape so that each class clears its own storage. Z-awareness is passed along
  // and the spatial reference is not touched, so both survive.
  HRESULT SetEmpty() override { return this->set_shape(Shape{kind(), z_aware_, {}}); }

  // Fills an envelope that the caller supplies. The bounds become a shape of one part with two
  // corners, lowest first, or of no parts when the geometry is empty.
  HRESULT QueryEnvelope(IEnvelope* outEnvelope) override {
    if (!outEnvelope) return report_error(E_POINTER, "The envelope to fill is null", kSource, IGeometry::iid);
    Shape s = this->shape();
    Coord lo, hi;
    Shape env{halvexGeometryEnvelope, s.z_aware, {}};
    if (bounds_of(s, lo, hi)) env.parts.push_back(Part{lo, hi});
    // An envelope that offers IShapeAccess takes the whole shape, including heights and the Z
    // flag. The other branches use the public interface and pass on only X and Y.
    if (auto access = ComPtr<IEnvelope>(outEnvelope).as<IShapeAccess>()) {
      HRESULT hr = access->set_shape(env);
      if (FAILED(hr)) return hr;
    } else if (!env.parts.empty()) {
      HRESULT hr = outEnvelope->PutCoords(lo.x, lo.y, hi.x, hi.y);
      if (FAILED(hr)) return hr;
    } else {
      outEnvelope->SetEmpty();
    }
    return outEnvelope->putref_SpatialReference(sr_.get());
  }

  HRESULT get_Envelope(IEnvelope** Envelope) override {
    if (!Envelope) return E_POINTER;
    *Envelope = nullptr;
    ComPtr<IEnvelope> env;
    HRESULT hr = create_envelope_class(nullptr, IID_IEnvelope, env.put_void());
    if (SUCCEEDED(hr)) hr = QueryEnvelope(env.get());
    if (FAILED(hr)) return hr;
    *Envelope = env.detach();
    return S_OK;
  }

  // Converts the vertices in place, then switches the reference. The new reference is stored only
  // after project_coords succeeds, so after a failure the geometry still carries its old label.
  HRESULT Project(ISpatialReference* newReferenceSystem) override {
    if (!newReferenceSystem)
      return report_error(E_POINTER, "The spatial reference to project into is null", kSource, IGeometry::iid);
    // Equal systems need no arithmetic and so cause no rounding; only the reference object is
    // exchanged.
    if (same_spatial_reference(sr_.get(), newReferenceSystem)) {
      sr_ = newReferenceSystem;
      return S_OK;
    }
    if (!sr_) return invalid("The geometry has no spatial reference to project from");
    std::vector<Coord*> coords;
    // These are pointers into the live vertex vectors, for polylines and polygons into those of
    // the parts. No vertex may be added or removed until the projection is done, since that could
    // move the storage.
    collect_coords(coords);
    HRESULT hr = project_coords(sr_.get(), newReferenceSystem, coords);
    if (FAILED(hr)) return hr;
    sr_ = newReferenceSystem;
    return S_OK;
  }

  // ------------------------------------------------------------ IZAware

  HRESULT get_ZAware(VARIANT_BOOL* ZAware) override {
    return com::copy_out(z_aware_, ZAware);
  }
  HRESULT put_ZAware(VARIANT_BOOL ZAware) override {
    // Any nonzero value counts as true. Stored heights are kept when the flag is cleared and apply
    // again when it is set.
    z_aware_ = ZAware != VARIANT_FALSE;
    // Lets a class with parts pass the flag on. set_shape writes the flag without this call,
    // because it gives new parts their flag itself.
    z_aware_changed();
    return S_OK;
  }

  // ------------------------------------------------------------ IClone

  HRESULT Clone(IClone** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<IGeometry> copy;
    // shape() already returns a copy, so the temporary can be moved into the new object without
    // copying the vertices a second time.
    HRESULT hr = make_geometry(Shape(this->shape()), copy.put());
    if (FAILED(hr)) return hr;
    // The coordinates are duplicated but the spatial reference is shared: both geometries point to
    // the same object.
    copy->putref_SpatialReference(sr_.get());
    return copy->QueryInterface(IID_IClone, reinterpret_cast<void**>(out));
  }

  // Copies another geometry's content into this one. Types must match exactly, so a path cannot
  // take a ring's shape even though both are vertex lists.
  HRESULT Assign(IClone* src) override {
    if (!src) return report_error(E_POINTER, "The geometry to copy from is null", kSource, IClone::iid);
    auto access = ComPtr<IClone>(src).as<IShapeAccess>();
    auto geometry = ComPtr<IClone>(src).as<IGeometry>();
    if (!access || !geometry) return invalid("Only a geometry can be assigned to a geometry", IClone::iid);
    // The source is read completely before this object changes, which also makes assigning a
    // geometry to itself work.
    Shape s = access->shape();
    if (s.type != kind()) return invalid("The geometry to copy from is of another type", IClone::iid);
    ComPtr<ISpatialReference> sr;
    geometry->get_SpatialReference(sr.put());
    HRESULT hr = this->set_shape(s);
    if (FAILED(hr)) return hr;
    // Taken over only once the shape is accepted, so a refused assignment changes neither. A
    // source without a reference clears this one.
    sr_ = sr;
    return S_OK;
  }

  HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override {
    if (!equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    if (!other) return report_error(E_POINTER, "The geometry to compare with is null", kSource, IClone::iid);
    auto access = ComPtr<IClone>(other).as<IShapeAccess>();
    auto geometry = ComPtr<IClone>(other).as<IGeometry>();
    // An object that is no geometry of this library is a valid question with the answer false, not
    // an error.
    if (!access || !geometry) return S_OK;
    ComPtr<ISpatialReference> sr;
    geometry->get_SpatialReference(sr.put());
    if (same_shape(this->shape(), access->shape()) && same_spatial_reference(sr_.get(), sr.get()))
      *equal = VARIANT_TRUE;
    return S_OK;
  }

  HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override {
    // Compares object identity, not content: a fresh clone is equal but not identical.
    return com::copy_out(com::same_object(this->unknown(), other), identical);
  }

  // ------------------------------------------------------------ IPersistStream

  HRESULT GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = clsid_of(kind());
    return S_OK;
  }
  // In COM, S_OK here means "changed since the last save". No changes are tracked, so a container
  // that asks will save the geometry each time.
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* pStm) override {
    if (!pStm) return E_POINTER;
    Shape s;
    ComPtr<ISpatialReference> sr;
    HRESULT hr = load_shape(pStm, kind(), s, sr);
    if (FAILED(hr)) return hr;
    // The stream has been read to its end at this point, so a broken stream leaves the geometry as
    // it was.
    if (FAILED(hr = this->set_shape(s))) return hr;
    sr_ = sr;
    return S_OK;
  }
  HRESULT Save(IStream* pStm, BOOL) override {
    if (!pStm) return E_POINTER;
    // The flag for clearing the dirty state is ignored, as no such state is kept.
    return save_shape(pStm, this->shape(), sr_.get());
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override {
    if (!pcbSize) return E_POINTER;
    return E_NOTIMPL;
  }

 protected:
  virtual void z_aware_changed() {}

  ComPtr<ISpatialReference> sr_;
  bool z_aware_ = false;
};

// ---------------------------------------------------------------- point

class CPoint final : public GeometryBase<CPoint, IPoint> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryPoint; }
  void collect_coords(std::vector<Coord*>& out) override {
    // An empty point contributes nothing, so NaN coordinates do not reach the projection.
    if (!std::isnan(c_.x) && !std::isnan(c_.y)) out.push_back(&c_);
  }

  Shape shape() const override {
    Shape s{halvexGeometryPoint, z_aware_, {}};
    // A point without both X and Y becomes a shape with no parts. Setting only X on an empty point
    // therefore leaves it empty until Y is set as well.
    if (!std::isnan(c_.x) && !std::isnan(c_.y)) s.parts.push_back(Part{c_});
    return s;
  }
  HRESULT set_shape(const Shape& s) override {
    if (s.type != halvexGeometryPoint) return invalid("Not a point");
    // Only the first coordinate of the first part is used. With none, the point falls back to the
    // default Coord, whose NaN values mark it as empty.
    c_ = (s.parts.empty() || s.parts[0].empty()) ? Coord{} : s.parts[0][0];
    z_aware_ = s.z_aware;
    return S_OK;
  }

  HRESULT get_X(double* X) override { return get(c_.x, X); }
  HRESULT put_X(double X) override { return put(c_.x, X); }
  HRESULT get_Y(double* Y) override { return get(c_.y, Y); }
  HRESULT put_Y(double Y) override { return put(c_.y, Y); }
  HRESULT get_Z(double* Z) override { return get(c_.z, Z); }
  HRESULT put_Z(double Z) override { return put(c_.z, Z); }
  HRESULT PutCoords(double X, double Y) override {
    // Z keeps its value; a caller that wants no height has to set it to NaN itself.
    c_.x = X;
    c_.y = Y;
    return S_OK;
  }
  HRESULT QueryCoords(double* X, double* Y) override {
    if (!X || !Y) return E_POINTER;
    *X = c_.x;
    *Y = c_.y;
    return S_OK;
  }

 private:
  // Private, so a point can be neither a local variable nor deleted directly from outside: its
  // life is governed by its reference count.
  ~CPoint() override = default;
  static HRESULT get(double v, double* out) {
    if (!out) return E_POINTER;
    *out = v;
    return S_OK;
  }
  static HRESULT put(double& field, double v) {
    field = v;
    return S_OK;
  }
  Coord c_;
};

// ---------------------------------------------------------------- envelope

class CEnvelope final : public GeometryBase<CEnvelope, IEnvelope, IArea> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryEnvelope; }
  // Nothing to offer, because this class overrides Project, the method that would ask for the
  // coordinates.
  void collect_coords(std::vector<Coord*>&) override {}

  // One missing X or Y bound is enough to make the envelope empty. Z has no say: an envelope
  // without heights is a normal one.
  bool empty() const { return std::isnan(lo_.x) || std::isnan(lo_.y) || std::isnan(hi_.x) || std::isnan(hi_.y); }

  Shape shape() const override {
    Shape s{halvexGeometryEnvelope, z_aware_, {}};
    if (!empty()) s.parts.push_back(Part{lo_, hi_});
    return s;
  }
  HRESULT set_shape(const Shape& s) override {
    if (s.type != halvexGeometryEnvelope) return invalid("Not an envelope");
    // Anything but exactly two corners makes the envelope empty. The corners are taken as lowest
    // first, then highest, without sorting them.
    if (s.parts.empty() || s.parts[0].size() != 2) {
      lo_ = hi_ = Coord{};
    } else {
      lo_ = s.parts[0][0];
      hi_ = s.parts[0][1];
    }
    z_aware_ = s.z_aware;
    return S_OK;
  }

  HRESULT get_XMin(double* v) override { return get(lo_.x, v); }
  HRESULT put_XMin(double v) override { return put_min(lo_.x, hi_.x, v); }
  HRESULT get_YMin(double* v) override { return get(lo_.y, v); }
  HRESULT put_YMin(double v) override { return put_min(lo_.y, hi_.y, v); }
  HRESULT get_XMax(double* v) override { return get(hi_.x, v); }
  HRESULT put_XMax(double v) override { return put_max(lo_.x, hi_.x, v); }
  HRESULT get_YMax(double* v) override { return get(hi_.y, v); }
  HRESULT put_YMax(double v) override { return put_max(lo_.y, hi_.y, v); }
  HRESULT get_ZMin(double* v) override { return get(lo_.z, v); }
  HRESULT put_ZMin(double v) override { return put_min(lo_.z, hi_.z, v); }
  HRESULT get_ZMax(double* v) override { return get(hi_.z, v); }
  HRESULT put_ZMax(double v) override { return put_max(lo_.z, hi_.z, v); }
  // An empty envelope has no width, hence NaN, whereas its area is given as 0.
  HRESULT get_Width(double* v) override { return get(empty() ? kNaN : hi_.x - lo_.x, v); }
  HRESULT get_Height(double* v) override { return get(empty() ? kNaN : hi_.y - lo_.y, v); }

  HRESULT PutCoords(double XMin, double YMin, double XMax, double YMax) override {
    // Comparisons with NaN are false, so NaN bounds pass this test and make the envelope empty.
    if (XMin > XMax || YMin > YMax) return invalid("The minimum of an envelope lies above its maximum", IEnvelope::iid);
    lo_.x = XMin, lo_.y = YMin, hi_.x = XMax, hi_.y = YMax;
    return S_OK;
  }
  HRESULT QueryCoords(double* XMin, double* YMin, double* XMax, double* YMax) override {
    if (!XMin || !YMin || !XMax || !YMax) return E_POINTER;
    *XMin = lo_.x, *YMin = lo_.y, *XMax = hi_.x, *YMax = hi_.y;
    return S_OK;
  }

  // Grows this envelope to cover the other: X from 0 to 10 joined with 5 to 20 gives 0 to 20. The
  // values are joined as plain numbers and the spatial references are not compared, so both
  // envelopes must already use the same system.
  HRESULT Union(IEnvelope* inEnvelope) override {
    if (!inEnvelope) return report_error(E_POINTER, "The envelope to add is null", kSource, IEnvelope::iid);
    Coord lo, hi;
    HRESULT hr = inEnvelope->QueryCoords(&lo.x, &lo.y, &hi.x, &hi.y);
    if (SUCCEEDED(hr)) hr = inEnvelope->get_ZMin(&lo.z);
    if (SUCCEEDED(hr)) hr = inEnvelope->get_ZMax(&hi.z);
    if (FAILED(hr)) return hr;
    // Joining an empty envelope changes nothing. Without this test its NaN heights and bounds
    // would replace those of an empty receiver.
    if (std::isnan(lo.x) || std::isnan(lo.y) || std::isnan(hi.x) || std::isnan(hi.y)) return S_OK;
    if (empty()) {
      // Nothing to merge with, so the other's bounds are taken as they are, heights included.
      lo_ = lo, hi_ = hi;
      return S_OK;
    }
    lo_.x = std::min(lo_.x, lo.x), lo_.y = std::min(lo_.y, lo.y);
    hi_.x = std::max(hi_.x, hi.x), hi_.y = std::max(hi_.y, hi.y);
    // A height range missing on one side is filled from the other, and one missing on both stays
    // NaN.
    if (!std::isnan(lo.z)) lo_.z = std::isnan(lo_.z) ? lo.z : std::min(lo_.z, lo.z);
    if (!std::isnan(hi.z)) hi_.z = std::isnan(hi_.z) ? hi.z : std::max(hi_.z, hi.z);
    return S_OK;
  }

  // The bounds are stored already, so they are handed over directly instead of being worked out
  // from a shape as in the base class.
  HRESULT QueryEnvelope(IEnvelope* outEnvelope) override {
    if (!outEnvelope) return report_error(E_POINTER, "The envelope to fill is null", kSource, IGeometry::iid);
    if (auto access = ComPtr<IEnvelope>(outEnvelope).as<IShapeAccess>()) {
      HRESULT hr = access->set_shape(shape());
      if (FAILED(hr)) return hr;
    } else if (empty()) {
      outEnvelope->SetEmpty();
    } else if (HRESULT hr = outEnvelope->PutCoords(lo_.x, lo_.y, hi_.x, hi_.y); FAILED(hr)) {
      return hr;
    }
    return outEnvelope->putref_SpatialReference(sr_.get());
  }

  // The envelope of the projected outline (edges sampled), not just of the
  // projected corners, since edges bend under most projections.
  HRESULT Project(ISpatialReference* to) override {
    if (!to) return report_error(E_POINTER, "The spatial reference to project into is null", kSource, IGeometry::iid);
    // An empty envelope has nothing to convert and takes the new reference, even when it had none
    // before.
    if (same_spatial_reference(sr_.get(), to) || empty()) {
      sr_ = to;
      return S_OK;
    }
    if (!sr_) return invalid("The envelope has no spatial reference to project from");
    constexpr int kSteps = 16;
    std::vector<Coord> outline;
    // Walks all four edges at once, giving 4 * 16 = 64 points. t runs from 0 to 15/16, so each
    // corner comes up once, as the start of its edge. With X from 0 to 160, step 4 (t = 0.25)
    // gives X 40 on the bottom edge and 120 on the top one, which runs backwards.
    for (int i = 0; i < kSteps; ++i) {
      double t = static_cast<double>(i) / kSteps;
      outline.push_back(Coord{lo_.x + t * (hi_.x - lo_.x), lo_.y, kNaN});
      outline.push_back(Coord{hi_.x, lo_.y + t * (hi_.y - lo_.y), kNaN});
      outline.push_back(Coord{hi_.x - t * (hi_.x - lo_.x), hi_.y, kNaN});
      outline.push_back(Coord{lo_.x, hi_.y - t * (hi_.y - lo_.y), kNaN});
    }
    std::vector<Coord*> ptrs;
    // Pointers are taken only after the outline is complete, because a push_back may move the
    // vector's storage.
    for (Coord& c : outline) ptrs.push_back(&c);
    HRESULT hr = project_coords(sr_.get(), to, ptrs);
    if (FAILED(hr)) return hr;
    Coord lo, hi;
    bounds_of(Shape{halvexGeometryMultipoint, false, {outline}}, lo, hi);
    // Only X and Y are replaced; the height range stays as it was.
    lo_.x = lo.x, lo_.y = lo.y, hi_.x = hi.x, hi_.y = hi.y;
    sr_ = to;
    return S_OK;
  }

  HRESULT get_Area(double* Area) override { return get(empty() ? 0.0 : (hi_.x - lo_.x) * (hi_.y - lo_.y), Area); }
  HRESULT get_Centroid(IPoint** Centroid) override {
    if (!Centroid) return E_POINTER;
    *Centroid = nullptr;
    Coord c;
    // The middle of the corners, without a height: (0,0) and (10,4) give (5,2). For an empty
    // envelope the coordinate stays NaN and an empty point is returned, not an error.
    if (!empty()) c = Coord{(lo_.x + hi_.x) / 2, (lo_.y + hi_.y) / 2, kNaN};
    return new_point(c, false, sr_.get(), Centroid);
  }

 private:
  ~CEnvelope() override = default;
  static HRESULT get(double v, double* out) {
    if (!out) return E_POINTER;
    *out = v;
    return S_OK;
  }
  // Refuses a minimum above the maximum, but only when there is a maximum, so an empty envelope
  // can be filled in any order. Moving an existing one needs care: to shift 0..10 to 20..30, set
  // the maximum first, since a minimum of 20 is refused while the maximum is still 10.
  static HRESULT put_min(double& lo, double hi, double v) {
    if (!std::isnan(hi) && v > hi) return invalid("The minimum of an envelope lies above its maximum", IEnvelope::iid);
    lo = v;
    return S_OK;
  }
  static HRESULT put_max(double lo, double& hi, double v) {
    if (!std::isnan(lo) && v < lo) return invalid("The maximum of an envelope lies below its minimum", IEnvelope::iid);
    hi = v;
    return S_OK;
  }
  Coord lo_, hi_;
};

// ---------------------------------------------------------------- point lists

// The vertices of a multipoint, path or ring; polylines and polygons reach
// their parts' vertices through this internal interface.
struct IPointListAccess : IUnknown {
  using base_type = IUnknown;
  // Through this identifier a collection recognises vertex lists that it can hold as parts; an
  // object that does not answer to it is not accepted.
  DRAV_INTERFACE_IID("0E8B7F3A-52C1-4D7B-A6E9-3F1C2D4B5A60");
  // The live vertex vector, not a copy: changes made through the reference change the object. It
  // may be used only while the object is alive.
  virtual Part& points() = 0;
  virtual halvexGeometryType list_kind() const = 0;
  virtual void set_z_aware(bool z) = 0;

 protected:
  // Protected, so nobody can delete an object through this interface; it is let go by Release.
  ~IPointListAccess() = default;
};

// Length in the XY plane, heights ignored: (0,0), (3,4), (3,10) give 5 + 6 = 11. Lists of no or
// one vertex give 0.
double part_length(const Part& p) {
  double len = 0;
  for (std::size_t i = 1; i < p.size(); ++i) len += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return len;
}

// The ends must match exactly in X and Y, while Z is not compared. A single vertex does not count
// as closed.
bool part_closed(const Part& p) { return p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y; }

template <typename Derived, typename Main, typename... Extra>
class PointListBase : public GeometryBase<Derived, Main, IPointCollection, IPointListAccess, Extra...> {
 public:
  void collect_coords(std::vector<Coord*>& out) override {
    for (Coord& c : pts_) out.push_back(&c);
  }
  Shape shape() const override {
    Shape s{this->kind(), this->z_aware_, {}};
    // An empty list becomes a shape with no parts, not one with an empty part, so all empty lists
    // of one kind and Z flag have equal shapes and are stored alike.
    if (!pts_.empty()) s.parts.push_back(pts_);
    return s;
  }
  HRESULT set_shape(const Shape& s) override {
    if (s.type != this->kind()) return invalid("The shape is of another type");
    // These classes have room for one part, so a shape with several is refused whole rather than
    // cut down to its first.
    if (s.parts.size() > 1) return invalid("A point list has one part");
    pts_ = s.parts.empty() ? Part{} : s.parts[0];
    this->z_aware_ = s.z_aware;
    return S_OK;
  }
  // Same checks as set_shape, but the vertices are moved instead of copied. The checks come first,
  // so a refused shape still has its vertices.
  HRESULT take_shape(Shape&& s) override {
    if (s.type != this->kind()) return invalid("The shape is of another type");
    if (s.parts.size() > 1) return invalid("A point list has one part");
    pts_ = s.parts.empty() ? Part{} : std::move(s.parts[0]);
    this->z_aware_ = s.z_aware;
    return S_OK;
  }

  Part& points() override { return pts_; }
  halvexGeometryType list_kind() const override { return this->kind(); }
  void set_z_aware(bool z) override { this->z_aware_ = z; }

  // ------------------------------------------------------------ IPointCollection

  HRESULT get_PointCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(pts_.size());
    return S_OK;
  }
  HRESULT get_Point(LONG i, IPoint** Point) override {
    if (!Point) return E_POINTER;
    *Point = nullptr;
    if (i < 0 || static_cast<std::size_t>(i) >= pts_.size()) return out_of_range();
    // Returns a detached copy that carries the list's Z flag and reference. To move the vertex,
    // the changed point has to go back through UpdatePoint.
    return new_point(pts_[static_cast<std::size_t>(i)], this->z_aware_, this->sr_.get(), Point);
  }
  HRESULT QueryPoint(LONG i, IPoint* Point) override {
    if (!Point) return E_POINTER;
    if (i < 0 || static_cast<std::size_t>(i) >= pts_.size()) return out_of_range();
    // Writes into the caller's own point object, which spares creating one for each vertex in a
    // loop.
    return put_coord(Point, pts_[static_cast<std::size_t>(i)]);
  }
  HRESULT AddPoint(IPoint* inPoint, VARIANT* before, VARIANT* after) override {
    Coord c;
    HRESULT hr = coord_of(inPoint, c);
    if (FAILED(hr)) return hr;
    std::size_t pos = 0;
    // Point and position are both checked before the insertion, so a refused call leaves the list
    // unchanged.
    if (FAILED(hr = insert_position(before, after, pts_.size(), pos))) return hr;
    pts_.insert(pts_.begin() + static_cast<std::ptrdiff_t>(pos), c);
    return S_OK;
  }
  HRESULT UpdatePoint(LONG i, IPoint* Point) override {
    if (i < 0 || static_cast<std::size_t>(i) >= pts_.size()) return out_of_range();
    // Read into a local first: if the new point is null or empty, the old vertex stays.
    Coord c;
    HRESULT hr = coord_of(Point, c);
    if (FAILED(hr)) return hr;
    pts_[static_cast<std::size_t>(i)] = c;
    return S_OK;
  }
  HRESULT RemovePoints(LONG index, LONG count) override {
    // The sum is formed in std::size_t, since two large LONG values could overflow. A count of 0
    // is allowed, even at the end of the list, and removes nothing.
    if (index < 0 || count < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > pts_.size())
      return out_of_range();
    pts_.erase(pts_.begin() + index, pts_.begin() + index + count);
    return S_OK;
  }

 protected:
  static HRESULT out_of_range() { return invalid("The point index is out of range", IPointCollection::iid); }
  Part pts_;
};

class CMultipoint final : public PointListBase<CMultipoint, IMultipoint> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryMultipoint; }

 private:
  ~CMultipoint() override = default;
};

// Paths and rings: curves over their vertices.
template <typename Derived, typename Main>
class CurveListBase : public PointListBase<Derived, Main> {
 public:
  HRESULT get_Length(double* Length) override {
    if (!Length) return E_POINTER;
    *Length = part_length(this->pts_);
    return S_OK;
  }
  HRESULT get_FromPoint(IPoint** FromPoint) override { return end_point(true, FromPoint); }
  HRESULT get_ToPoint(IPoint** ToPoint) override { return end_point(false, ToPoint); }
  HRESULT get_IsClosed(VARIANT_BOOL* IsClosed) override {
    return com::copy_out(part_closed(this->pts_), IsClosed);
  }

 private:
  HRESULT end_point(bool first, IPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Coord c;
    // An empty curve has no ends; the coordinate then stays NaN and the caller receives an empty
    // point.
    if (!this->pts_.empty()) c = first ? this->pts_.front() : this->pts_.back();
    return new_point(c, this->z_aware_, this->sr_.get(), out);
  }
};

class CPath final : public CurveListBase<CPath, IPath> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryPath; }

 private:
  ~CPath() override = default;
};

class CRing final : public CurveListBase<CRing, IRing> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryRing; }
  HRESULT get_IsExterior(VARIANT_BOOL* IsExterior) override {
    // Clockwise rings have negative area and are exterior. An empty ring has area 0 and so is not.
    return com::copy_out(signed_area(pts_) < 0, IsExterior);
  }
  HRESULT Close() override {
    // Appends a copy of the first vertex unless the ends already meet, so calling it twice adds
    // nothing more. A ring of one vertex becomes two equal ones, which then count as closed.
    // Passing the vector's own first element to push_back is allowed even when the storage grows.
    if (!pts_.empty() && (pts_.size() == 1 || !part_closed(pts_))) pts_.push_back(pts_.front());
    return S_OK;
  }

 private:
  ~CRing() override = default;
};

// A straight segment: a curve of two vertices.
class CLine final : public CurveListBase<CLine, ILine> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryLine; }
  HRESULT set_shape(const Shape& s) override {
    // A line is either empty or has exactly two vertices. The base method called next checks the
    // type and the number of parts.
    if (!s.parts.empty() && s.parts[0].size() != 2 && !s.parts[0].empty())
      return invalid("A line has two vertices");
    return CurveListBase::set_shape(s);
  }
  // Two vertices are too few to be worth taking: the check above decides.
  HRESULT take_shape(Shape&& s) override { return set_shape(s); }
  HRESULT PutCoords(IPoint* from, IPoint* to) override {
    Coord a, b;
    HRESULT hr = coord_of(from, a);
    if (SUCCEEDED(hr)) hr = coord_of(to, b);
    if (FAILED(hr)) return hr;
    // Assigned only when both points were read, so a null or empty end leaves the old line in
    // place.
    pts_ = Part{a, b};
    return S_OK;
  }
  HRESULT get_Angle(double* angle) override {
    if (!angle) return E_POINTER;
    if (pts_.size() != 2) return invalid("The line is empty", ILine::iid);
    *angle = std::atan2(pts_[1].y - pts_[0].y, pts_[1].x - pts_[0].x);
    return S_OK;
  }

 private:
  ~CLine() override = default;
};

// ---------------------------------------------------------------- polylines and polygons

struct PartRef {
  // Owns the part. `access` points into this same object without a reference of its own, so the
  // two must be set and dropped together.
  ComPtr<IGeometry> object;
  IPointListAccess* access;  // borrowed from `object`
};

template <typename Derived, typename Main, typename... Extra>
class PolycurveBase : public GeometryBase<Derived, Main, IGeometryCollection, IPointCollection, Extra...> {
 public:
  void collect_coords(std::vector<Coord*>& out) override {
    // Gathers from all parts in order, straight from their live vectors, so projecting the whole
    // also moves the vertices that holders of a part see.
    for (PartRef& p : parts_)
      for (Coord& c : p.access->points()) out.push_back(&c);
  }
  Shape shape() const override {
    Shape s{this->kind(), this->z_aware_, {}};
    // Copies the vertices of each part. A part without vertices stays in the shape as an empty
    // one, so the part count is kept.
    for (const PartRef& p : parts_) s.parts.push_back(p.access->points());
    return s;
  }
  HRESULT set_shape(const Shape& s) override {
    if (s.type != this->kind()) return invalid("The shape is of another type");
    // The new parts are built aside and swapped in only when all of them exist, so a failure
    // halfway leaves the geometry intact. Parts handed out earlier are not updated; they live on
    // as separate objects.
    std::vector<PartRef> parts;
    for (const Part& p : s.parts) {
      PartRef ref;
      HRESULT hr = new_part(p, s.z_aware, ref);
      if (FAILED(hr)) return hr;
      parts.push_back(std::move(ref));
    }
    parts_ = std::move(parts);
    this->z_aware_ = s.z_aware;
    return S_OK;
  }
  HRESULT take_shape(Shape&& s) override {
    if (s.type != this->kind()) return invalid("The shape is of another type");
    std::vector<PartRef> parts;
    parts.reserve(s.parts.size());
    for (Part& p : s.parts) {
      PartRef ref;
      // Each part's vertices move into a new object, so a large shape is not duplicated.
      HRESULT hr = new_part(std::move(p), s.z_aware, ref);
      if (FAILED(hr)) return hr;
      parts.push_back(std::move(ref));
    }
    parts_ = std::move(parts);
    this->z_aware_ = s.z_aware;
    return S_OK;
  }

  // ------------------------------------------------------------ IGeometryCollection

  HRESULT get_GeometryCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(parts_.size());
    return S_OK;
  }
  HRESULT get_Geometry(LONG Index, IGeometry** Geometry) override {
    if (!Geometry) return E_POINTER;
    *Geometry = nullptr;
    if (Index < 0 || static_cast<std::size_t>(Index) >= parts_.size())
      return invalid("The part index is out of range", IGeometryCollection::iid);
    return parts_[static_cast<std::size_t>(Index)].object.copy_to(Geometry);
  }
  HRESULT AddGeometry(IGeometry* inGeometry, VARIANT* before, VARIANT* after) override {
    if (!inGeometry) return report_error(E_POINTER, "The part to add is null", kSource, IGeometryCollection::iid);
    ComPtr<IGeometry> g(inGeometry);
    // A part must give access to its vertices, because the methods here work on them directly.
    // That rules out geometries from other implementations and those without a single vertex list,
    // such as envelopes.
    auto access = g.as<IPointListAccess>();
    if (!access || !accepts(access->list_kind()))
      return invalid(this->kind() == halvexGeometryPolygon ? "Only rings can be parts of a polygon"
                                                        : "Only paths can be parts of a polyline",
                     IGeometryCollection::iid);
    std::size_t pos = 0;
    HRESULT hr = insert_position(before, after, parts_.size(), pos);
    if (FAILED(hr)) return hr;
    // The part takes on the Z flag of the whole, whatever it had before. This comes after the
    // checks, so a refused part is not altered.
    access->set_z_aware(this->z_aware_);
    parts_.insert(parts_.begin() + static_cast<std::ptrdiff_t>(pos), PartRef{g, access.get()});
    return S_OK;
  }
  HRESULT RemoveGeometries(LONG Index, LONG Count) override {
    if (Index < 0 || Count < 0 || static_cast<std::size_t>(Index) + static_cast<std::size_t>(Count) > parts_.size())
      return invalid("The part index is out of range", IGeometryCollection::iid);
    // Only the references are dropped; a part that someone else still holds lives on with its
    // vertices.
    parts_.erase(parts_.begin() + Index, parts_.begin() + Index + Count);
    return S_OK;
  }
  // Nothing to refresh: counts, lengths and areas are worked out from the parts at each call and
  // none are cached.
  HRESULT GeometriesChanged() override { return S_OK; }

  // ------------------------------------------------------------ IPointCollection (all parts)

  HRESULT get_PointCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(total());
    return S_OK;
  }
  HRESULT get_Point(LONG i, IPoint** Point) override {
    if (!Point) return E_POINTER;
    *Point = nullptr;
    // Vertex indices run through all parts as one list; `at` finds the vertex, or returns null
    // when the index is out of range.
    Coord* c = at(i);
    if (!c) return point_out_of_range();
    return new_point(*c, this->z_aware_, this->sr_.get(), Point);
  }
  HRESULT QueryPoint(LONG i, IPoint* Point) override {
    if (!Point) return E_POINTER;
    Coord* c = at(i);
    if (!c) return point_out_of_range();
    return put_coord(Point, *c);
  }
  HRESULT AddPoint(IPoint* inPoint, VARIANT* before, VARIANT* after) override {
    Coord c;
    HRESULT hr = coord_of(inPoint, c);
    if (FAILED(hr)) return hr;
    std::size_t pos = 0;
    if (FAILED(hr = insert_position(before, after, total(), pos))) return hr;
    // The first point of an empty geometry needs a part to live in. It is made only after point
    // and position were accepted, so a refused call leaves no empty part behind.
    if (parts_.empty()) {
      PartRef ref;
      if (FAILED(hr = new_part({}, this->z_aware_, ref))) return hr;
      parts_.push_back(std::move(ref));
    }
    // The part that holds position `pos`; the end of the last part when
    // `pos` is the total count.
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      Part& pts = parts_[k].access->points();
      // With parts of 3 and 4 vertices, position 3 is not below 3, becomes 0 and lands at the
      // start of the second part, not at the end of the first. Position 7 becomes 4 and is
      // appended to the last part.
      if (pos < pts.size() || k + 1 == parts_.size()) {
        pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(std::min(pos, pts.size())), c);
        return S_OK;
      }
      pos -= pts.size();
    }
    return S_OK;
  }
  HRESULT UpdatePoint(LONG i, IPoint* Point) override {
    Coord* c = at(i);
    if (!c) return point_out_of_range();
    Coord n;
    HRESULT hr = coord_of(Point, n);
    if (FAILED(hr)) return hr;
    *c = n;
    return S_OK;
  }
  HRESULT RemovePoints(LONG index, LONG count) override {
    if (index < 0 || count < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > total())
      return point_out_of_range();
    // `skip` counts the vertices still to pass over and `left` those still to erase. With parts of
    // 3 and 4, index 2 and count 3: the first part loses 1 vertex, the second its first 2.
    std::size_t skip = static_cast<std::size_t>(index), left = static_cast<std::size_t>(count);
    for (PartRef& p : parts_) {
      Part& pts = p.access->points();
      if (skip >= pts.size()) {
        skip -= pts.size();
        continue;
      }
      std::size_t n = std::min(left, pts.size() - skip);
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(skip), pts.begin() + static_cast<std::ptrdiff_t>(skip + n));
      left -= n;
      // Once erasing has begun, it continues at the start of each following part. A part that
      // loses all its vertices stays in the collection.
      skip = 0;
      if (!left) break;
    }
    return S_OK;
  }

  // ------------------------------------------------------------ ICurve

  HRESULT get_Length(double* Length) override {
    if (!Length) return E_POINTER;
    double len = 0;
    // Each part is measured on its own; the gap between the end of one and the start of the next
    // is not counted.
    for (const PartRef& p : parts_) len += part_length(p.access->points());
    *Length = len;
    return S_OK;
  }
  HRESULT get_FromPoint(IPoint** FromPoint) override { return end_point(true, FromPoint); }
  HRESULT get_ToPoint(IPoint** ToPoint) override { return end_point(false, ToPoint); }
  HRESULT get_IsClosed(VARIANT_BOOL* IsClosed) override {
    if (!IsClosed) return E_POINTER;
    // Closed means that every part is closed. Starting from false when there are no parts keeps an
    // empty geometry from counting as closed.
    bool closed = !parts_.empty();
    for (const PartRef& p : parts_) closed = closed && part_closed(p.access->points());
    *IsClosed = closed ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 protected:
  void z_aware_changed() override {
    // Parts can be held and asked on their own, so each keeps its own flag and has to be told of a
    // change.
    for (PartRef& p : parts_) p.access->set_z_aware(this->z_aware_);
  }

  bool accepts(halvexGeometryType part) const {
    // A polygon's parts must be rings, which get_ExteriorRingCount and Close build on. A polyline
    // takes rings as well as paths.
    return this->kind() == halvexGeometryPolygon ? part == halvexGeometryRing
                                              : (part == halvexGeometryPath || part == halvexGeometryRing);
  }

  HRESULT new_part(const Part& pts, bool z_aware, PartRef& out) { return new_part(Part(pts), z_aware, out); }
  HRESULT new_part(Part&& pts, bool z_aware, PartRef& out) {
    ComPtr<IGeometry> g;
    // Polygons get rings, all others paths. The Z flag is passed in rather than read from this
    // object, because set_shape builds parts before it stores the new flag.
    HRESULT hr = this->kind() == halvexGeometryPolygon ? create_ring_class(nullptr, IID_IGeometry, g.put_void())
                                                    : create_path_class(nullptr, IID_IGeometry, g.put_void());
    if (FAILED(hr)) return hr;
    auto access = g.as<IPointListAccess>();
    // Both classes created above derive from PointListBase and so offer this interface. The
    // vertices are put in directly, without going through a Shape.
    access->points() = std::move(pts);
    access->set_z_aware(z_aware);
    out = PartRef{g, access.get()};
    return S_OK;
  }

  std::size_t total() const {
    std::size_t n = 0;
    for (const PartRef& p : parts_) n += p.access->points().size();
    return n;
  }
  // Takes each part's size off the index until it falls inside one: with parts of 3 and 4, index 5
  // becomes 2, the third vertex of the second part. Empty parts are passed over. The pointer is
  // good only until that part's vertices are next inserted or removed.
  Coord* at(LONG i) {
    if (i < 0) return nullptr;
    auto k = static_cast<std::size_t>(i);
    for (PartRef& p : parts_) {
      Part& pts = p.access->points();
      if (k < pts.size()) return &pts[k];
      k -= pts.size();
    }
    return nullptr;
  }
  static HRESULT point_out_of_range() { return invalid("The point index is out of range", IPointCollection::iid); }

  HRESULT end_point(bool first, IPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Coord c;
    std::size_t n = total();
    // With at least one vertex both indices exist, so the pointer is not null here. Empty parts at
    // either end are skipped, and the nearest real vertex is used.
    if (n) c = *at(first ? 0 : static_cast<LONG>(n - 1));
    return new_point(c, this->z_aware_, this->sr_.get(), out);
  }

  std::vector<PartRef> parts_;
};

class CPolyline final : public PolycurveBase<CPolyline, IPolyline> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryPolyline; }

 private:
  ~CPolyline() override = default;
};

class CPolygon final : public PolycurveBase<CPolygon, IPolygon, IArea> {
 public:
  halvexGeometryType kind() const override { return halvexGeometryPolygon; }

  HRESULT get_ExteriorRingCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    LONG n = 0;
    for (const PartRef& p : parts_)
      if (signed_area(p.access->points()) < 0) ++n;
    *Count = n;
    return S_OK;
  }
  HRESULT Close() override {
    // The parts are known to be rings, since accepts and new_part let nothing else into a polygon,
    // so the interface is not tested for null.
    for (PartRef& p : parts_) ComPtr<IGeometry>(p.object).as<IRing>()->Close();
    return S_OK;
  }

  // Exterior rings run clockwise (negative shoelace area), so the polygon's
  // area is the negated sum.
  HRESULT get_Area(double* Area) override {
    if (!Area) return E_POINTER;
    double a = 0;
    // Holes run the other way and take themselves off: a clockwise 10 by 10 ring adds 100, a
    // counterclockwise 2 by 2 hole inside it takes away 4, and the result is 96.
    for (const PartRef& p : parts_) a -= signed_area(p.access->points());
    *Area = a;
    return S_OK;
  }
  HRESULT get_Centroid(IPoint** Centroid) override {
    if (!Centroid) return E_POINTER;
    *Centroid = nullptr;
    // Centroid from the shoelace terms. `area` gathers twice the signed area, so the usual divisor
    // of six times the area is 3 * area here. For the clockwise square (0,0), (0,2), (2,2), (2,0)
    // the sums are area -8, cx -24 and cy -24, which gives (1,1). Holes have the opposite sign and
    // pull the result away from themselves.
    double area = 0, cx = 0, cy = 0;
    for (const PartRef& p : parts_) {
      const Part& r = p.access->points();
      for (std::size_t i = 0; i < r.size(); ++i) {
        const Coord& a = r[i];
        // Wraps to the first vertex for the closing edge. If the ring already repeats that vertex,
        // the extra edge has a cross product of 0 and adds nothing.
        const Coord& b = r[(i + 1) % r.size()];
        double cross = a.x * b.y - b.x * a.y;
        area += cross;
        cx += (a.x + b.x) * cross;
        cy += (a.y + b.y) * cross;
      }
    }
    Coord c;
    // With no area there is nothing to divide by, so the result is an empty point. The orientation
    // does not matter, since the sign cancels in the division.
    if (area != 0) c = Coord{cx / (3 * area), cy / (3 * area), kNaN};
    return new_point(c, false, sr_.get(), Centroid);
  }

 private:
  ~CPolygon() override = default;
};

// Shared body of the class creators below, whose signature is the one the class table stores. The
// result pointer is cleared before the refusal of aggregation, so it is null on that path too.
template <typename T>
HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<T>(riid, ppv);
}

}  // namespace

HRESULT create_point_class(IUnknown* outer, REFIID riid, void** ppv) { return create<CPoint>(outer, riid, ppv); }
HRESULT create_multipoint_class(IUnknown* outer, REFIID riid, void** ppv) {
  return create<CMultipoint>(outer, riid, ppv);
}
HRESULT create_path_class(IUnknown* outer, REFIID riid, void** ppv) { return create<CPath>(outer, riid, ppv); }
HRESULT create_ring_class(IUnknown* outer, REFIID riid, void** ppv) { return create<CRing>(outer, riid, ppv); }
HRESULT create_polyline_class(IUnknown* outer, REFIID riid, void** ppv) { return create<CPolyline>(outer, riid, ppv); }
HRESULT create_polygon_class(IUnknown* outer, REFIID riid, void** ppv) { return create<CPolygon>(outer, riid, ppv); }
HRESULT create_envelope_class(IUnknown* outer, REFIID riid, void** ppv) { return create<CEnvelope>(outer, riid, ppv); }
HRESULT create_line_class(IUnknown* outer, REFIID riid, void** ppv) { return create<CLine>(outer, riid, ppv); }

// Creates the object that fits the shape's type, then fills it through the internal interface.
// Creation goes through the class table in factory.cpp. No spatial reference is set; callers add
// it afterwards.
HRESULT make_geometry(const Shape& shape, IGeometry** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IShapeAccess> g;
  HRESULT hr = create_geometry_object(clsid_of(shape.type), IShapeAccess::iid, g.put_void());
  if (FAILED(hr)) return invalid("There is no geometry of that type");
  // If the shape is refused, the new object is released on return and the caller's pointer stays
  // null.
  if (FAILED(hr = g->set_shape(shape))) return hr;
  return g->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(out));
}

// For callers that are done with the shape: take_shape may move its vertices out, so the shape
// must not be used for its content afterwards.
HRESULT make_geometry(Shape&& shape, IGeometry** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IShapeAccess> g;
  HRESULT hr = create_geometry_object(clsid_of(shape.type), IShapeAccess::iid, g.put_void());
  if (FAILED(hr)) return invalid("There is no geometry of that type");
  if (FAILED(hr = g->take_shape(std::move(shape)))) return hr;
  return g->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(out));
}

// Gives a copy of the content, so later changes to the geometry do not show in it. `out` is
// written only on success.
HRESULT shape_of(IGeometry* g, Shape& out) {
  if (!g) return E_POINTER;
  auto access = ComPtr<IGeometry>(g).as<IShapeAccess>();
  if (!access) return invalid("The geometry is not one of this platform's geometries");
  out = access->shape();
  return S_OK;
}

}  // namespace orvane::geometry::detail
