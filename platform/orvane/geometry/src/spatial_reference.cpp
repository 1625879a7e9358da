// Spatial references on PROJ: geographic and projected coordinate systems
// by EPSG code or WKT, the unknown coordinate system, the factory, datums
// and spheroids, and the projection of coordinates between systems.
//
// What PROJ tells about a code is read once per process and kept as an
// immutable description (CrsInfo); spatial reference objects hold it plus
// their own domain, resolution and tolerance. PROJ contexts and
// transformations are per thread, since PROJ objects must not cross threads.
//
// Persisted form: Int32 version (1), Int32 kind (0 unknown, 1 geographic,
// 2 projected), Int32 EPSG code, the WKT as a text (only for a system
// without a code; null otherwise), the XY domain (XMin, XMax, YMin, YMax)
// and Z domain (ZMin, ZMax) as doubles, XY resolution, XY tolerance, and a
// high-precision byte.
#include <proj.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crs_internal.h"
#include "model.h"
#include "orvane/com/object.h"
#include "orvane/com/property.h"
#include "orvane/system/stream_io.h"

namespace orvane::geometry::detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

// This is the default source name for error information. project_coords passes "Geometry" instead,
// because its errors are raised on behalf of a geometry.
constexpr const char* kSource = "SpatialReference";
// Load refuses any other number, so raising it without also teaching Load the old layout shuts out
// streams that are already saved.
constexpr std::int32_t kFormatVersion = 1;
constexpr double kPi = 3.14159265358979323846;

// The numbers are written to streams by Save and compared by Load, so they must not be renumbered.
enum Kind : std::int32_t { kUnknown = 0, kGeographic = 1, kProjected = 2 };

HRESULT invalid(const std::string& message, REFIID iid = ISpatialReference::iid) {
  return report_error(E_INVALIDARG, message, kSource, iid);
}

// ---------------------------------------------------------------- PROJ per thread

struct ThreadProj {
  // Everything PROJ creates in this thread hangs on this context. The transformations below are
  // keyed by source and target definition in that order, so the way back is a separate entry, and
  // a null entry records that PROJ found no transformation.
  PJ_CONTEXT* ctx = nullptr;
  std::map<std::pair<std::string, std::string>, PjPtr> transforms;
  ThreadProj() {
    ctx = proj_context_create();
    // Failures show up as null results or non-finite coordinates, which the callers check, so
    // PROJ's own messages are switched off. With the network off, only grids that are installed
    // locally can take part in a transformation.
    proj_log_level(ctx, PJ_LOG_NONE);
    proj_context_set_enable_network(ctx, 0);
  }
  ~ThreadProj() {
    // The transformations were made in this context and must be gone before it is destroyed. The
    // map as a member would otherwise be destroyed only after this body has run.
    transforms.clear();
    proj_context_destroy(ctx);
  }
};

// The object is built at a thread's first call and destroyed when that thread ends. A pointer
// taken from it must therefore not be handed to another thread or kept beyond this one.
ThreadProj& proj() {
  thread_local ThreadProj p;
  return p;
}

// Codes of the factory's own range (from 32768: the 37xxx and 10xxxx
// systems) are those that PROJ's database keeps under an authority other
// than EPSG; such a code is looked up under each of PROJ's authorities in
// turn, EPSG's first.
constexpr LONG kOwnRangeStart = 32768;

// The list is built once, by whichever thread comes first, and C++ makes the others wait for it.
// The names are copied into strings, so nothing in it stays tied to the first thread's PROJ
// context.
const std::vector<std::string>& authorities() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out{"EPSG"};
    PROJ_STRING_LIST all = proj_get_authorities_from_database(proj().ctx);
    for (PROJ_STRING_LIST p = all; p && *p; ++p)
      if (std::string(*p) != "EPSG") out.emplace_back(*p);
    proj_string_list_destroy(all);
    return out;
  }();
  return list;
}

// ---------------------------------------------------------------- descriptions

struct Ellipsoid {
  // A code of 0 means that PROJ gives no usable identifier. a and b are the semi-axes in metres,
  // and inv_f is the inverse flattening, with 0 standing for a sphere.
  std::string name;
  LONG code = 0;
  double a = 0, b = 0, inv_f = 0;
};

// Once published through a shared_ptr to const, a description is read by several objects and
// threads without a lock. Changing one means copying it first, as redefine_projected does for the
// labels.
struct CrsInfo {
  Kind kind = kUnknown;
  LONG code = 0;
  std::string name;
  std::string wkt;         // WKT 1 as GDAL writes it
  std::string definition;  // what PROJ rebuilds it from: "EPSG:n" or the WKT
  // The order is XMin, XMax, YMin, YMax, the same as the domain of a spatial reference, because
  // ConstructFromHorizon copies the four values straight across. The initial values are the whole
  // globe in degrees.
  double horizon[4] = {-180, 180, -90, 90};
  double unit_to_metre = 1;  // projected: linear unit in metres
  std::string datum_name;
  LONG datum_code = 0;
  Ellipsoid ellipsoid;
  // Exactly one way back to the geographic system is used: gcs_code when it is not 0, otherwise
  // this text.
  std::string gcs_definition;  // projected: its geographic system
  LONG gcs_code = 0;
  // The latitudes are in degrees. They stay 0 for a projection that has no such parameters.
  double sp1 = 0, sp2 = 0;
  CrsLabels labels;
};

// Returns the object's first identifier as a number, or 0 when it is missing, not purely numeric,
// not positive or too large for a LONG. EPSG codes pass whatever their size, while those of
// another authority pass only from kOwnRangeStart. Code 102100 of another authority is thus kept,
// but its code 4326 gives 0, since it would be mistaken for the EPSG one.
LONG id_code(const PJ* obj) {
  const char* auth = proj_get_id_auth_name(obj, 0);
  const char* code = proj_get_id_code(obj, 0);
  if (!auth || !code || !*code) return 0;
  char* end = nullptr;
  const long n = std::strtol(code, &end, 10);
  if (*end || n <= 0 || n > 0x7FFFFFFF) return 0;
  if (std::string(auth) == "EPSG") return static_cast<LONG>(n);
  return n >= kOwnRangeStart ? static_cast<LONG>(n) : 0;
}

// "<authority>:n" for an object with one of our codes.
std::string id_definition(const PJ* obj) {
  // A nonzero code proves that the authority name is present, so building a string from it is
  // sound here.
  LONG code = id_code(obj);
  return code ? std::string(proj_get_id_auth_name(obj, 0)) + ":" + std::to_string(code) : std::string();
}

// PROJ returns null for a text it does not have, and building a std::string from null is
// undefined.
std::string text_or_empty(const char* s) { return s ? s : ""; }

// Reads what the system needs of a CRS; nullopt when it is neither a 2D
// geographic nor a projected coordinate system.
std::optional<CrsInfo> describe(PJ* crs, LONG code) {
  PJ_CONTEXT* ctx = proj().ctx;
  // Compound, geocentric and 3D systems all end here with nullopt, which the callers report as an
  // unusable code or text.
  PJ_TYPE type = proj_get_type(crs);
  CrsInfo info;
  if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS)
    info.kind = kGeographic;
  else if (type == PJ_TYPE_PROJECTED_CRS)
    info.kind = kProjected;
  else
    return std::nullopt;
  // The code that the caller looked up wins over the one in the object. Callers that pass 0 get
  // the object's own identifier, or 0 when it has none.
  info.code = code ? code : id_code(crs);
  info.name = text_or_empty(proj_get_name(crs));
  const char* wkt_options[] = {"MULTILINE=NO", nullptr};
  info.wkt = text_or_empty(proj_as_wkt(ctx, crs, PJ_WKT1_GDAL, wkt_options));
  // PROJ cannot express every system in this older WKT form. Without the text there is nothing to
  // show or save, so the system is refused.
  if (info.wkt.empty()) return std::nullopt;
  if (info.code) {
    // The definition is the key for transformations and for the test that two systems are the
    // same, so it must be a text that PROJ can rebuild the system from. An identifier is preferred
    // to WKT; "EPSG:n" steps in when the object carries no identifier or one that differs from
    // info.code.
    info.definition = id_definition(crs);
    if (info.definition.empty() || id_code(crs) != info.code) info.definition = "EPSG:" + std::to_string(info.code);
  } else {
    info.definition = info.wkt;
  }
  info.labels.remarks = text_or_empty(proj_get_remarks(crs));
  info.labels.usage = text_or_empty(proj_get_scope(crs));

  // A projected system's base is a new object that has to be released, so geodetic owns it. A
  // geographic system is its own base and belongs to the caller, so geodetic stays null and gcs
  // merely points at it.
  PjPtr geodetic(info.kind == kProjected ? proj_crs_get_geodetic_crs(ctx, crs) : nullptr);
  const PJ* gcs = info.kind == kProjected ? geodetic.get() : crs;
  if (!gcs) return std::nullopt;
  // The forced variant also answers for a system based on a datum ensemble, as EPSG defines WGS
  // 84, where the plain query for a datum would give null.
  PjPtr datum(proj_crs_get_datum_forced(ctx, gcs));
  if (datum) {
    info.datum_name = text_or_empty(proj_get_name(datum.get()));
    info.datum_code = id_code(datum.get());
  }
  PjPtr ellipsoid(proj_get_ellipsoid(ctx, gcs));
  if (ellipsoid) {
    int computed = 0;
    proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &info.ellipsoid.a, &info.ellipsoid.b, &computed,
                                  &info.ellipsoid.inv_f);
    info.ellipsoid.name = text_or_empty(proj_get_name(ellipsoid.get()));
    info.ellipsoid.code = id_code(ellipsoid.get());
  }
  if (info.kind == kProjected) {
    // Without a code the base system is kept as WKT, so that get_GeographicCoordinateSystem can
    // still rebuild it.
    info.gcs_code = id_code(gcs);
    info.gcs_definition =
        info.gcs_code ? id_definition(gcs) : text_or_empty(proj_as_wkt(ctx, gcs, PJ_WKT1_GDAL, wkt_options));
    PjPtr op(proj_crs_get_coordoperation(ctx, crs));
    // A system without a conversion gives a count of 0, and the loop is skipped with both
    // parallels left at 0.
    for (int i = 0, n = op ? proj_coordoperation_get_param_count(ctx, op.get()) : 0; i < n; ++i) {
      const char* pname = nullptr;
      const char* pauth = nullptr;
      const char* pcode = nullptr;
      double value = 0, conv = 1;
      if (!proj_coordoperation_get_param(ctx, op.get(), i, &pname, &pauth, &pcode, &value, nullptr, &conv, nullptr,
                                         nullptr, nullptr, nullptr))
        continue;
      std::string c = text_or_empty(pcode);
      // EPSG parameters 8823 and 8824: latitudes of the standard parallels;
      // conv turns the value into radians.
      if (c == "8823") info.sp1 = value * conv * 180 / kPi;
      // For a parallel given in degrees, conv is about 0.0174533, so a value of 45 becomes
      // 0.785398 radians and then 45 degrees again. One given in grads, with conv about 0.015708,
      // turns 50 into 45 degrees.
      if (c == "8824") info.sp2 = value * conv * 180 / kPi;
    }
    PjPtr cs(proj_crs_get_coordinate_system(ctx, crs));
    double factor = 1;
    // The first axis speaks for both. For an axis in international feet the factor is 0.3048. If
    // PROJ gives no factor, or one that is not positive, the unit counts as one metre.
    if (cs && proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr, nullptr, nullptr) &&
        factor > 0)
      info.unit_to_metre = factor;
    // The horizon: the area of use, brought into the projected system.
    double w = 0, s = 0, e = 0, nth = 0;
    // PROJ reports -1000 for the bounds of an area of use that it does not know.
    if (proj_get_area_of_use(ctx, crs, &w, &s, &e, &nth, nullptr) && w > -1000) {
      PjPtr to(proj_create_crs_to_crs(ctx, "EPSG:4326", info.definition.c_str(), nullptr));
      // EPSG:4326 has latitude as its first axis. Normalizing puts longitude and easting first,
      // which is why the bounds can be passed as west, south, east, north.
      PjPtr norm(to ? proj_normalize_for_visualization(ctx, to.get()) : nullptr);
      double x0, y0, x1, y1;
      // An area that crosses the 180th meridian has its west above its east, for example 170 to
      // -170, and takes the fixed square below. The edges are sampled at 21 points each, because a
      // straight edge in degrees may bulge beyond its corners once projected.
      if (norm && w <= e && proj_trans_bounds(ctx, norm.get(), PJ_FWD, w, s, e, nth, &x0, &y0, &x1, &y1, 21)) {
        info.horizon[0] = x0, info.horizon[1] = x1, info.horizon[2] = y0, info.horizon[3] = y1;
      } else {
        info.horizon[0] = info.horizon[2] = -1e7;
        info.horizon[1] = info.horizon[3] = 1e7;
      }
    }
  }
  return info;
}

// The mutex guards only the map. The descriptions it points to are immutable and are read without
// it.
std::mutex g_cache_mutex;
std::map<LONG, std::shared_ptr<const CrsInfo>> g_by_code;  // null entries: not a usable code

// Returns the description of a code, or null when no usable system has it. The lock is not held
// while PROJ works, so two threads may describe the same new code at once; emplace then keeps the
// first result, and the other thread goes on with its own equal copy.
std::shared_ptr<const CrsInfo> info_for_code(LONG code) {
  {
    std::lock_guard lock(g_cache_mutex);
    auto it = g_by_code.find(code);
    if (it != g_by_code.end()) return it->second;
  }
  std::shared_ptr<const CrsInfo> info;
  for (const std::string& authority : authorities()) {
    // EPSG comes first in the list, so a code below kOwnRangeStart gets exactly one lookup. A code
    // of 0 or less gets none, and the loop ends as soon as a usable system has been found.
    if (code <= 0 || info || (authority != "EPSG" && code < kOwnRangeStart)) break;
    PjPtr crs(proj_create_from_database(proj().ctx, authority.c_str(), std::to_string(code).c_str(), PJ_CATEGORY_CRS,
                                        0, nullptr));
    if (crs)
      if (auto d = describe(crs.get(), code)) info = std::make_shared<const CrsInfo>(std::move(*d));
  }
  std::lock_guard lock(g_cache_mutex);
  // A failure is stored as well, as a null entry, so asking again for a bad code does not search
  // the database again.
  g_by_code.emplace(code, info);
  return info;
}

// An identifier found in the text takes precedence: the shared description of that code is
// returned and the rest of the text is not read. Only a text without a usable code is described by
// itself, and such a description is not cached here.
std::shared_ptr<const CrsInfo> info_for_wkt(const std::string& wkt) {
  PjPtr crs(proj_create(proj().ctx, wkt.c_str()));
  if (!crs) return nullptr;
  if (LONG code = id_code(crs.get())) {
    if (auto by_code = info_for_code(code)) return by_code;
  }
  auto d = describe(crs.get(), 0);
  return d ? std::make_shared<const CrsInfo>(std::move(*d)) : nullptr;
}

// ---------------------------------------------------------------- spheroid and datum

class CSpheroid final : public ComObject<CSpheroid, ISpheroid> {
 public:
  // The spheroid holds its own copy of the values, so it does not depend on the datum or spatial
  // reference it came from.
  explicit CSpheroid(Ellipsoid e) : e_(std::move(e)) {}
  HRESULT get_Name(BSTR* Name) override { return com::Bstr(e_.name).copy_to(Name); }
  HRESULT get_FactoryCode(LONG* code) override {
    if (!code) return E_POINTER;
    *code = e_.code;
    return S_OK;
  }
  HRESULT get_SemiMajorAxis(double* v) override { return putd(e_.a, v); }
  HRESULT get_SemiMinorAxis(double* v) override { return putd(e_.b, v); }
  // PROJ gives the inverse, so 298.257223563 becomes about 0.00335281. For a sphere the inverse is
  // 0, and the flattening is given as 0 instead of dividing by it.
  HRESULT get_Flattening(double* v) override { return putd(e_.inv_f ? 1 / e_.inv_f : 0, v); }

 private:
  ~CSpheroid() override = default;
  static HRESULT putd(double v, double* out) {
    if (!out) return E_POINTER;
    *out = v;
    return S_OK;
  }
  Ellipsoid e_;
};

class CDatum final : public ComObject<CDatum, IDatum> {
 public:
  // The caller must pass a description that is not null, since the getters do not check it;
  // get_Datum tests for this first. The shared pointer keeps the description alive even if the
  // spatial reference is redefined or released.
  explicit CDatum(std::shared_ptr<const CrsInfo> info) : info_(std::move(info)) {}
  HRESULT get_Name(BSTR* Name) override { return com::Bstr(info_->datum_name).copy_to(Name); }
  HRESULT get_FactoryCode(LONG* code) override {
    if (!code) return E_POINTER;
    *code = info_->datum_code;
    return S_OK;
  }
  HRESULT get_Spheroid(ISpheroid** Spheroid) override {
    if (!Spheroid) return E_POINTER;
    *Spheroid = nullptr;
    auto s = com::make_object<CSpheroid>(info_->ellipsoid);
    if (!s) return E_OUTOFMEMORY;
    *Spheroid = s.detach();
    return S_OK;
  }

 private:
  ~CDatum() override = default;
  std::shared_ptr<const CrsInfo> info_;
};

// ---------------------------------------------------------------- spatial reference

// What project_coords needs of our own spatial references.
struct ISpatialReferenceAccess : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("9A3F6C21-7E44-4B0D-8C55-2D61E7F0B3A8");
  // Null for an object whose coordinate system has not been defined yet.
  virtual std::shared_ptr<const CrsInfo> crs() const = 0;
  // The object keeps its kind, so the new description must be of that same kind.
  virtual void redefine(std::shared_ptr<const CrsInfo> info) = 0;

 protected:
  // The destructor is out of reach through this interface: a holder gives the object up with
  // Release and cannot delete it.
  ~ISpatialReferenceAccess() = default;
};

// Declared ahead of the class because get_GeographicCoordinateSystem creates another object of
// that class through it.
HRESULT make_spatial_reference(Kind kind, std::shared_ptr<const CrsInfo> info, REFIID riid, void** ppv);

// One class serves the geographic, projected and unknown systems; kind_ decides which of the three
// interfaces an object admits to. A geographic or projected object made by its class factory
// starts without a description and gets one through Load, Assign or redefine, so each method must
// cope with a null info_.
class CSpatialReference final
    : public ComObject<CSpatialReference, IGeographicCoordinateSystem, IProjectedCoordinateSystem,
                       IUnknownCoordinateSystem, ISpatialReferenceResolution, ISpatialReferenceTolerance,
                       IControlPrecision2, ISpatialReferenceWKT, IClone, IPersistStream, ISpatialReferenceAccess,
                       com::SupportErrorInfo<ISpatialReference, IGeographicCoordinateSystem,
                                             IProjectedCoordinateSystem, ISpatialReferenceResolution,
                                             ISpatialReferenceTolerance, IClone, IPersistStream>> {
 public:
  // The three calls read kind_ and info_, so they can run only after both are set. They fill the
  // domain, resolution and tolerance, which Clone and Load then overwrite.
  CSpatialReference(Kind kind, std::shared_ptr<const CrsInfo> info) : kind_(kind), info_(std::move(info)) {
    ConstructFromHorizon();
    SetDefaultXYResolution();
    SetDefaultXYTolerance();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The C++ class inherits all three interfaces, so without this test a projected system would
    // also answer as a geographic one, and callers that tell the kinds apart by asking for an
    // interface would go wrong.
    bool refused = (riid == IGeographicCoordinateSystem::iid && kind_ != kGeographic) ||
                   (riid == IProjectedCoordinateSystem::iid && kind_ != kProjected) ||
                   (riid == IUnknownCoordinateSystem::iid && kind_ != kUnknown);
    if (refused) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }

  std::shared_ptr<const CrsInfo> crs() const override { return info_; }
  void redefine(std::shared_ptr<const CrsInfo> info) override {
    // The new description must be in place first, as the three resets take their horizon and unit
    // from it. Values that were set by hand for domain, resolution and tolerance are lost, while
    // the Z domain and the high-precision flag stay.
    info_ = std::move(info);
    ConstructFromHorizon();
    SetDefaultXYResolution();
    SetDefaultXYTolerance();
  }

  // The parts and the redefinition of a projected system (crs_parts.cpp).
  HRESULT query_extra(REFIID riid, void** ppv) {
    // The parts object is built on this object's identity, so that it can come back through
    // redefine_projected to change it.
    if (kind_ != kProjected) return E_NOINTERFACE;
    return query_projected_parts(unknown(), riid, ppv);
  }

  // ------------------------------------------------------------ ISpatialReferenceInfo, ISpatialReference

  HRESULT get_Name(BSTR* Name) override {
    if (!Name) return E_POINTER;
    return com::Bstr(kind_ == kUnknown ? std::string("Unknown") : info_ ? info_->name : std::string()).copy_to(Name);
  }
  HRESULT get_FactoryCode(LONG* FactoryCode) override {
    if (!FactoryCode) return E_POINTER;
    *FactoryCode = info_ ? info_->code : 0;
    return S_OK;
  }
  HRESULT SetDomain(double XMin, double XMax, double YMin, double YMax) override {
    // The comparisons are negated so that a NaN is refused too, along with an empty range such as
    // 5 to 5. Nothing is stored unless both axes pass.
    if (!(XMin < XMax) || !(YMin < YMax)) return invalid("The domain's minimum must lie below its maximum");
    domain_[0] = XMin, domain_[1] = XMax, domain_[2] = YMin, domain_[3] = YMax;
    return S_OK;
  }
  HRESULT GetDomain(double* XMin, double* XMax, double* YMin, double* YMax) override {
    if (!XMin || !XMax || !YMin || !YMax) return E_POINTER;
    *XMin = domain_[0], *XMax = domain_[1], *YMin = domain_[2], *YMax = domain_[3];
    return S_OK;
  }
  HRESULT SetZDomain(double ZMin, double ZMax) override {
    if (!(ZMin < ZMax)) return invalid("The Z domain's minimum must lie below its maximum");
    zdomain_[0] = ZMin, zdomain_[1] = ZMax;
    return S_OK;
  }
  HRESULT GetZDomain(double* ZMin, double* ZMax) override {
    if (!ZMin || !ZMax) return E_POINTER;
    *ZMin = zdomain_[0], *ZMax = zdomain_[1];
    return S_OK;
  }

  // ------------------------------------------------------------ geographic and projected

  HRESULT get_Datum(IDatum** Datum) override {
    if (!Datum) return E_POINTER;
    *Datum = nullptr;
    if (!info_)
      return report_error(E_FAIL, "The coordinate system is not defined", kSource, IGeographicCoordinateSystem::iid);
    auto d = com::make_object<CDatum>(info_);
    if (!d) return E_OUTOFMEMORY;
    *Datum = d.detach();
    return S_OK;
  }

  HRESULT get_GeographicCoordinateSystem(IGeographicCoordinateSystem** GCS) override {
    if (!GCS) return E_POINTER;
    *GCS = nullptr;
    if (!info_)
      return report_error(E_FAIL, "The coordinate system is not defined", kSource, IProjectedCoordinateSystem::iid);
    // A code goes through the process-wide cache; a text is parsed again at each call. The result
    // is a new object with default domain, resolution and tolerance, so changing it does not
    // affect this projected system.
    auto gcs = info_->gcs_code ? info_for_code(info_->gcs_code) : info_for_wkt(info_->gcs_definition);
    if (!gcs || gcs->kind != kGeographic)
      return report_error(E_FAIL, "The geographic coordinate system of " + info_->name + " is not known", kSource,
                          IProjectedCoordinateSystem::iid);
    return make_spatial_reference(kGeographic, gcs, IGeographicCoordinateSystem::iid, reinterpret_cast<void**>(GCS));
  }
  HRESULT get_StandardParallel1(double* v) override { return get_double(info_ ? info_->sp1 : 0, v); }
  HRESULT get_StandardParallel2(double* v) override { return get_double(info_ ? info_->sp2 : 0, v); }

  // ------------------------------------------------------------ resolution and tolerance

  HRESULT ConstructFromHorizon() override {
    // Without a known system there is no area of use to take, so a wide square around the origin
    // is used.
    if (kind_ == kUnknown || !info_) {
      domain_[0] = domain_[2] = -1e9;
      domain_[1] = domain_[3] = 1e9;
    } else {
      std::copy(std::begin(info_->horizon), std::end(info_->horizon), domain_);
    }
    return S_OK;
  }
  HRESULT SetDefaultXYResolution() override {
    // The step is a fixed 1e-9 degrees for a geographic system and a tenth of a millimetre
    // otherwise. With a unit of 0.3048 metres that gives 0.0001 / 0.3048, about 0.000328 feet.
    resolution_ = kind_ == kGeographic ? 1e-9 : 0.0001 / unit();
    return S_OK;
  }
  HRESULT get_XYResolution(VARIANT_BOOL, double* XYResolution) override {
    return get_double(resolution_, XYResolution);
  }
  HRESULT put_XYResolution(VARIANT_BOOL, double XYResolution) override {
    // Written as a negation so that NaN fails as well; infinity passes the first test and is
    // caught by the second.
    if (!(XYResolution > 0) || !std::isfinite(XYResolution))
      return invalid("The XY resolution must be positive", ISpatialReferenceResolution::iid);
    resolution_ = XYResolution;
    return S_OK;
  }
  // One millimetre on the ground, in the system's units.
  HRESULT SetDefaultXYTolerance() override {
    if (kind_ == kGeographic) {
      // A degree along the equator is a * pi / 180 metres. With a = 6378137 that is about
      // 111319.49, so the tolerance comes to about 8.98e-9 degrees. The fixed radius stands in
      // when the ellipsoid is not known.
      double a = info_ && info_->ellipsoid.a > 0 ? info_->ellipsoid.a : 6378137.0;
      tolerance_ = 0.001 / (a * kPi / 180);
    } else {
      tolerance_ = 0.001 / unit();
    }
    return S_OK;
  }
  HRESULT get_XYTolerance(double* XYTolerance) override { return get_double(tolerance_, XYTolerance); }
  HRESULT put_XYTolerance(double XYTolerance) override {
    if (!(XYTolerance > 0) || !std::isfinite(XYTolerance))
      return invalid("The XY tolerance must be positive", ISpatialReferenceTolerance::iid);
    tolerance_ = XYTolerance;
    return S_OK;
  }

  HRESULT get_IsHighPrecision(VARIANT_BOOL* v) override {
    return com::copy_out(high_precision_, v);
  }
  HRESULT put_IsHighPrecision(VARIANT_BOOL v) override {
    high_precision_ = v != VARIANT_FALSE;
    return S_OK;
  }

  HRESULT get_WKT(BSTR* WKT) override {
    if (!WKT) return E_POINTER;
    *WKT = nullptr;
    // Having no text is not an error: the caller gets success and a null string.
    if (kind_ == kUnknown || !info_) return S_OK;
    return com::Bstr(info_->wkt).copy_to(WKT);
  }

  // ------------------------------------------------------------ IClone

  HRESULT Clone(IClone** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The immutable description is shared rather than copied. The constructor has set default
    // settings by now, so copy_settings has to follow to replace them.
    auto copy = com::make_object<CSpatialReference>(kind_, info_);
    if (!copy) return E_OUTOFMEMORY;
    copy->copy_settings(*this);
    *out = static_cast<IClone*>(copy.detach());
    return S_OK;
  }
  HRESULT Assign(IClone* src) override {
    if (!src) return report_error(E_POINTER, "The spatial reference to copy from is null", kSource, IClone::iid);
    // Asking for the internal interface tells our own objects from foreign ones. The cast after it
    // holds only while CSpatialReference is the sole class that answers this interface.
    auto other = ComPtr<IClone>(src).as<ISpatialReferenceAccess>();
    if (!other) return invalid("Only a spatial reference can be assigned to a spatial reference", IClone::iid);
    auto* o = static_cast<CSpatialReference*>(other.get());
    // The interfaces an object answers depend on its kind, which cannot change while callers hold
    // pointers to it.
    if (o->kind_ != kind_) return invalid("The spatial reference to copy from is of another kind", IClone::iid);
    info_ = o->info_;
    copy_settings(*o);
    return S_OK;
  }
  HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override {
    if (!equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    if (!other) return report_error(E_POINTER, "The spatial reference to compare with is null", kSource, IClone::iid);
    auto access = ComPtr<IClone>(other).as<ISpatialReferenceAccess>();
    // An object of another class is simply not equal, which is an answer and no failure; only a
    // null argument is an error.
    if (!access) return S_OK;
    const auto* o = static_cast<const CSpatialReference*>(access.get());
    // Descriptions are compared by code and text, not by pointer, because the same WKT read twice
    // gives two separate descriptions. Two undefined systems of one kind count as the same system.
    bool same_system = o->kind_ == kind_ && (o->info_ ? o->info_->code : 0) == (info_ ? info_->code : 0) &&
                       (o->info_ ? o->info_->wkt : "") == (info_ ? info_->wkt : "");
    // The numbers must match exactly, with no tolerance. The high-precision flag does not take
    // part.
    bool same_settings = std::equal(std::begin(domain_), std::end(domain_), std::begin(o->domain_)) &&
                         std::equal(std::begin(zdomain_), std::end(zdomain_), std::begin(o->zdomain_)) &&
                         resolution_ == o->resolution_ && tolerance_ == o->tolerance_;
    *equal = same_system && same_settings ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override {
    return com::copy_out(com::same_object(unknown(), other), identical);
  }

  // ------------------------------------------------------------ IPersistStream

  HRESULT GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = kind_ == kGeographic   ? CLSID_GeographicCoordinateSystem
                : kind_ == kProjected  ? CLSID_ProjectedCoordinateSystem
                                       : CLSID_UnknownCoordinateSystem;
    return S_OK;
  }
  // In COM S_OK here means "changed since the last save", so a container saves the object each
  // time and no setter has to keep a flag.
  HRESULT IsDirty() override { return S_OK; }

  HRESULT Save(IStream* s, BOOL) override {
    using namespace system::io;
    if (!s) return E_POINTER;
    LONG code = info_ ? info_->code : 0;
    HRESULT hr = write_i32(s, kFormatVersion);
    if (SUCCEEDED(hr)) hr = write_i32(s, kind_);
    if (SUCCEEDED(hr)) hr = write_i32(s, code);
    // A text is written even when there is nothing to say, as a null string, because Load reads
    // the fields in a fixed order.
    if (SUCCEEDED(hr)) hr = (code || !info_) ? write_bstr(s, nullptr) : write_text(s, com::to_u16(info_->wkt));
    // Load unpacks this array by position: 0 to 3 domain, 4 and 5 Z domain, 6 resolution, 7
    // tolerance. Both places must change together, and with them the format version.
    double numbers[8] = {domain_[0],  domain_[1],  domain_[2],  domain_[3],
                         zdomain_[0], zdomain_[1], resolution_, tolerance_};
    if (SUCCEEDED(hr)) hr = write_bytes(s, numbers, sizeof numbers);
    if (SUCCEEDED(hr)) hr = write_u8(s, high_precision_ ? 1 : 0);
    return hr;
  }

  HRESULT Load(IStream* s) override {
    using namespace system::io;
    if (!s) return E_POINTER;
    std::int32_t version = 0, kind = 0, code = 0;
    std::u16string wkt;
    double numbers[8];
    std::uint8_t hp = 1;
    HRESULT hr = read_i32(s, version);
    // The version is checked before anything else is read, since the layout of the rest depends on
    // it.
    if (SUCCEEDED(hr) && version != kFormatVersion)
      return corrupt("The stream holds no spatial reference of a known version");
    if (SUCCEEDED(hr)) hr = read_i32(s, kind);
    if (SUCCEEDED(hr)) hr = read_i32(s, code);
    if (SUCCEEDED(hr)) hr = read_text(s, wkt);
    if (SUCCEEDED(hr)) hr = read_bytes(s, numbers, sizeof numbers);
    if (SUCCEEDED(hr)) hr = read_u8(s, hp);
    if (FAILED(hr)) return hr;
    // GetClassID names a class according to the kind, so an object created from that class matches
    // the stream it was saved to.
    if (kind != kind_) return corrupt("The stream holds a spatial reference of another kind");
    std::shared_ptr<const CrsInfo> info;
    if (kind != kUnknown) {
      // The code is looked up afresh in the local PROJ database, so a stream may be refused where
      // that database lacks the code. A stream with neither code nor text is accepted and leaves
      // the system undefined, just as Save writes an undefined object.
      if (code)
        info = info_for_code(code);
      else if (!wkt.empty())
        info = info_for_wkt(com::to_utf8(wkt));
      if ((code || !wkt.empty()) && (!info || info->kind != kind))
        return corrupt("The stream holds a coordinate system that is not known here");
    }
    // Members change only from here on, after all reads and checks have passed, so a failed Load
    // leaves the object as it was.
    info_ = info;
    std::copy(numbers, numbers + 4, domain_);
    zdomain_[0] = numbers[4], zdomain_[1] = numbers[5];
    resolution_ = numbers[6];
    tolerance_ = numbers[7];
    high_precision_ = hp != 0;
    return S_OK;
  }

  HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override {
    if (!pcbSize) return E_POINTER;
    return E_NOTIMPL;
  }

 private:
  ~CSpatialReference() override = default;

  static HRESULT corrupt(const char* message) {
    return report_error(ERROR_INVALID_DATA_HR, message, kSource, IPersistStream::iid);
  }
  static HRESULT get_double(double v, double* out) {
    if (!out) return E_POINTER;
    *out = v;
    return S_OK;
  }
  // Only a projected system has a linear unit; the other kinds, and a system not yet defined,
  // count as 1.
  double unit() const { return info_ && kind_ == kProjected ? info_->unit_to_metre : 1.0; }
  // Copies what belongs to the object itself. The coordinate system is left to the caller, which
  // must deal with info_ separately.
  void copy_settings(const CSpatialReference& o) {
    std::copy(std::begin(o.domain_), std::end(o.domain_), domain_);
    std::copy(std::begin(o.zdomain_), std::end(o.zdomain_), zdomain_);
    resolution_ = o.resolution_;
    tolerance_ = o.tolerance_;
    high_precision_ = o.high_precision_;
  }

  // Set by the constructor and never changed afterwards.
  Kind kind_;
  // Replaced as a whole, never edited in place, because clones, datums and the caches may hold the
  // same description.
  std::shared_ptr<const CrsInfo> info_;
  double domain_[4] = {};
  double zdomain_[2] = {-100000, 900719825474.0991};
  double resolution_ = 0;
  double tolerance_ = 0;
  bool high_precision_ = true;
};

HRESULT make_spatial_reference(Kind kind, std::shared_ptr<const CrsInfo> info, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return com::create_object<CSpatialReference>(riid, ppv, kind, std::move(info));
}

// ---------------------------------------------------------------- factory

class CSpatialReferenceEnvironment final
    : public ComObject<CSpatialReferenceEnvironment, ISpatialReferenceFactory,
                       com::SupportErrorInfo<ISpatialReferenceFactory>> {
 public:
  HRESULT CreateGeographicCoordinateSystem(LONG code, IGeographicCoordinateSystem** gcs) override {
    // The cast is sound because the interface ID passed along is that of the pointer type; the two
    // must be kept in step.
    return by_code(code, kGeographic, "geographic", IGeographicCoordinateSystem::iid, reinterpret_cast<void**>(gcs));
  }
  HRESULT CreateProjectedCoordinateSystem(LONG code, IProjectedCoordinateSystem** pcs) override {
    return by_code(code, kProjected, "projected", IProjectedCoordinateSystem::iid, reinterpret_cast<void**>(pcs));
  }
  HRESULT CreateSpatialReference(LONG code, ISpatialReference** sr) override {
    return by_code(code, kUnknown, nullptr, ISpatialReference::iid, reinterpret_cast<void**>(sr));
  }
  HRESULT CreateFromWKT(BSTR wkt, ISpatialReference** sr) override {
    if (!sr) return E_POINTER;
    *sr = nullptr;
    // A null BSTR and one of length 0 mean the same thing and are both refused.
    if (!wkt || !SysStringLen(wkt)) return invalid("The WKT text is empty", ISpatialReferenceFactory::iid);
    auto info = info_for_wkt(com::to_utf8(com::bstr_view(wkt)));
    if (!info)
      return invalid("The WKT text is not a geographic or projected coordinate system", ISpatialReferenceFactory::iid);
    return make_spatial_reference(info->kind, info, ISpatialReference::iid, reinterpret_cast<void**>(sr));
  }

 private:
  ~CSpatialReferenceEnvironment() override = default;

  // `want` kUnknown: either kind.
  static HRESULT by_code(LONG code, Kind want, const char* what, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto info = info_for_code(code);
    // Two failures are told apart: a code that names no usable system, and one that names a system
    // of the wrong kind. Code 4326 asked for as a projected system gets the second message.
    if (!info)
      return invalid(std::to_string(code) + " is not the code of a coordinate system", ISpatialReferenceFactory::iid);
    if (want != kUnknown && info->kind != want)
      return invalid(std::to_string(code) + " is not the code of a " + what + " coordinate system",
                     ISpatialReferenceFactory::iid);
    // The kind comes from the description and not from `want`, so CreateSpatialReference yields an
    // object that answers the geographic or the projected interface as the code demands.
    return make_spatial_reference(info->kind, info, riid, out);
  }
};

template <typename T, typename... Args>
HRESULT create(IUnknown* outer, REFIID riid, void** ppv, Args... args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // These classes do not support aggregation, so an outer object is refused before anything is
  // created.
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<T>(riid, ppv, args...);
}

}  // namespace

// ---------------------------------------------------------------- hooks of crs_internal.h

PJ_CONTEXT* thread_proj_context() { return proj().ctx; }

// Returns false, with `out` untouched, for null, for an object of another library and for a system
// that is not defined yet. The texts are copies, so a later redefinition of the object does not
// reach them.
bool crs_text_of(IUnknown* sr, CrsText& out) {
  ComPtr<ISpatialReferenceAccess> access;
  if (!sr || FAILED(sr->QueryInterface(ISpatialReferenceAccess::iid, access.put_void()))) return false;
  auto info = access->crs();
  if (!info) return false;
  out.definition = info->definition;
  out.name = info->name;
  out.code = info->code;
  out.labels = info->labels;
  out.ellipsoid_a = info->ellipsoid.a;
  out.ellipsoid_b = info->ellipsoid.b;
  return true;
}

HRESULT redefine_projected(IUnknown* sr, const std::string& definition, const CrsLabels& labels) {
  ComPtr<ISpatialReferenceAccess> access;
  if (!sr || FAILED(sr->QueryInterface(ISpatialReferenceAccess::iid, access.put_void())))
    return invalid("Only a projected coordinate system of this library can be defined",
                   IProjectedCoordinateSystemEdit::iid);
  // Describing a system reads its area of use through PROJ, which costs far
  // more than the rest of a conversion: the same definition is described
  // once (a bounded number of them are kept).
  static std::mutex described_mutex;
  // The key is the definition alone. Labels are not part of it, so systems that differ only in
  // their labels share one entry.
  static std::map<std::string, std::shared_ptr<const CrsInfo>> described;
  std::shared_ptr<const CrsInfo> known;
  {
    std::lock_guard lock(described_mutex);
    auto it = described.find(definition);
    if (it != described.end()) known = it->second;
  }
  if (!known) {
    // PROJ works outside the lock. Two threads may describe the same definition at once, in which
    // case emplace keeps the first entry and both results are usable.
    PjPtr crs(proj_create(proj().ctx, definition.c_str()));
    auto d = crs ? describe(crs.get(), 0) : std::nullopt;
    if (!d || d->kind != kProjected)
      return invalid("The parts do not make a projected coordinate system", IProjectedCoordinateSystemEdit::iid);
    // PROJ's own text keeps the identifiers of the geographic system, so that
    // projecting from that system is the projection alone.
    d->definition = definition;
    known = std::make_shared<const CrsInfo>(std::move(*d));
    std::lock_guard lock(described_mutex);
    // A full map is emptied at once instead of dropping single entries. Descriptions still in use
    // live on through their shared pointers; the cost is only that they are described again when
    // next needed.
    if (described.size() >= 256) described.clear();
    described.emplace(definition, known);
  }
  // The cached entry is shared, so the labels go into a private copy; writing them into the entry
  // would relabel other objects made from the same definition.
  auto info = std::make_shared<CrsInfo>(*known);
  info->labels = labels;
  access->redefine(std::move(info));
  return S_OK;
}

// ---------------------------------------------------------------- projection of coordinates

HRESULT project_coords(ISpatialReference* from, ISpatialReference* to, std::vector<Coord*>& coords) {
  auto a = ComPtr<ISpatialReference>(from).as<ISpatialReferenceAccess>();
  auto b = ComPtr<ISpatialReference>(to).as<ISpatialReferenceAccess>();
  auto ia = a ? a->crs() : nullptr;
  auto ib = b ? b->crs() : nullptr;
  if (!ia || !ib)
    return report_error(E_INVALIDARG, "Both spatial references must be defined coordinate systems to project",
                        "Geometry", IGeometry::iid);
  // Equal definitions mean that there is nothing to convert, so the coordinates keep their exact
  // values without a rounding trip through PROJ.
  if (ia->definition == ib->definition) return S_OK;
  ThreadProj& p = proj();
  auto key = std::make_pair(ia->definition, ib->definition);
  auto it = p.transforms.find(key);
  if (it == p.transforms.end()) {
    PjPtr op(proj_create_crs_to_crs(p.ctx, ia->definition.c_str(), ib->definition.c_str(), nullptr));
    PjPtr norm(op ? proj_normalize_for_visualization(p.ctx, op.get()) : nullptr);
    // A null result is stored too, so a pair without a transformation is not searched for again in
    // this thread. Normalizing makes x the longitude or easting on both sides, whatever axis order
    // the authority prescribes.
    it = p.transforms.emplace(key, std::move(norm)).first;
  }
  if (!it->second)
    return report_error(E_FAIL, "There is no transformation from " + ia->name + " to " + ib->name, "Geometry",
                        IGeometry::iid);
  std::vector<Coord> out;
  out.reserve(coords.size());
  for (const Coord* c : coords) {
    // Height does not take part: PROJ gets 0, and the point's own z is carried over unchanged
    // below. HUGE_VAL as the time means that no epoch is given.
    PJ_COORD in = proj_coord(c->x, c->y, 0, HUGE_VAL);
    PJ_COORD r = proj_trans(it->second.get(), PJ_FWD, in);
    // PROJ marks a point that it cannot transform with HUGE_VAL, which is infinite, so this test
    // catches it.
    if (!std::isfinite(r.xy.x) || !std::isfinite(r.xy.y))
      return report_error(E_FAIL, "A coordinate lies outside what " + ib->name + " can show", "Geometry",
                          IGeometry::iid);
    out.push_back(Coord{r.xy.x, r.xy.y, c->z});
  }
  // Every result was computed from an original value, so a point that is listed twice is still
  // projected only once.
  for (std::size_t i = 0; i < coords.size(); ++i) *coords[i] = out[i];
  return S_OK;
}

// The object starts with its kind but without a coordinate system; until one is loaded or
// assigned, its name is empty and its code is 0.
HRESULT create_gcs_class(IUnknown* outer, REFIID riid, void** ppv) {
  return create<CSpatialReference>(outer, riid, ppv, kGeographic, std::shared_ptr<const CrsInfo>());
}
HRESULT create_pcs_class(IUnknown* outer, REFIID riid, void** ppv) {
  return create<CSpatialReference>(outer, riid, ppv, kProjected, std::shared_ptr<const CrsInfo>());
}
HRESULT create_unknown_cs_class(IUnknown* outer, REFIID riid, void** ppv) {
  return create<CSpatialReference>(outer, riid, ppv, kUnknown, std::shared_ptr<const CrsInfo>());
}
HRESULT create_sr_environment_class(IUnknown* outer, REFIID riid, void** ppv) {
  return create<CSpatialReferenceEnvironment>(outer, riid, ppv);
}

}  // namespace orvane::geometry::detail
