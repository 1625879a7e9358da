// Spatial references: coordinate systems by EPSG code (names, kinds, the
// geographic system under a projection, datum and spheroid, standard
// parallels), refused codes, resolution and tolerance, WKT, and persistence.
#include "test_util.h"

namespace orvane::geometry {
namespace {

using namespace testing;
using com::Bstr;
using com::ComPtr;

ComPtr<ISpatialReferenceFactory> factory() {
  return create<ISpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment);
}

// A failed get_Name is recorded without stopping the test, because ASSERT macros cannot be used in
// a function that returns a value. The caller's comparison therefore still runs on whatever text
// is held.
std::string name_of(ISpatialReferenceInfo* sr) {
  Bstr name;
  EXPECT_HR(S_OK, sr->get_Name(name.put()));
  return name.utf8();
}

TEST(SpatialReference, CoordinateSystemsByCode) {
  const struct {
    LONG code;
    bool projected;
    const char* name;
  } cases[] = {{4326, false, "WGS 84"},
               {4269, false, "NAD83"},
               {3857, true, "WGS 84 / Pseudo-Mercator"},
               {32633, true, "WGS 84 / UTM zone 33N"}};
  auto f = factory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ComPtr<ISpatialReference> sr;
    ASSERT_HR(S_OK, f->CreateSpatialReference(c.code, sr.put()));
    // The right side is a std::string, so the two texts are compared and not the addresses of the
    // literals.
    EXPECT_EQ(c.name, name_of(sr.get()));
    LONG code = 0;
    sr->get_FactoryCode(&code);
    EXPECT_EQ(c.code, code);
    // A system's kind shows in the interfaces it answers. Code 3857 must answer the projected one
    // and not the geographic one, 4326 the reverse, so these two checks together demand exactly
    // one of the pair.
    EXPECT_EQ(c.projected, static_cast<bool>(sr.as<IProjectedCoordinateSystem>()));
    EXPECT_EQ(!c.projected, static_cast<bool>(sr.as<IGeographicCoordinateSystem>()));
    EXPECT_FALSE(sr.as<IUnknownCoordinateSystem>());
  }
  ComPtr<IProjectedCoordinateSystem> utm;
  ASSERT_HR(S_OK, f->CreateProjectedCoordinateSystem(32633, utm.put()));
  ComPtr<IGeographicCoordinateSystem> gcs;
  // UTM zone 33N is built on WGS 84, so the system underneath must report 4326 and not the 32633
  // that was asked for.
  ASSERT_HR(S_OK, utm->get_GeographicCoordinateSystem(gcs.put()));
  LONG code = 0;
  gcs->get_FactoryCode(&code);
  EXPECT_EQ(4326, code);
}

TEST(SpatialReference, UnknownAndWrongKindCodesAreRefused) {
  auto f = factory();
  // Zero is refused as a request although it is a valid answer: get_FactoryCode reports 0 for a
  // system without a code. The last two codes name real systems, so the refusal has to cover kind
  // as well as unknown numbers.
  for (LONG code : {0, -1, 999999, 5773 /* a vertical system */, 4979 /* 3D geographic */}) {
    SCOPED_TRACE(code);
    ComPtr<ISpatialReference> sr;
    EXPECT_HR(E_INVALIDARG, f->CreateSpatialReference(code, sr.put()));
    // sr is declared inside the loop, so a non-null pointer here could only come from the refused
    // call itself.
    EXPECT_FALSE(sr);
    EXPECT_NE("", error_text());
  }
  ComPtr<IGeographicCoordinateSystem> gcs;
  // Both codes are good ones that CreateSpatialReference accepts. The typed creators must still
  // refuse a system of the other kind, here a projected code asked for as geographic and then the
  // reverse.
  EXPECT_HR(E_INVALIDARG, f->CreateGeographicCoordinateSystem(3857, gcs.put()));
  ComPtr<IProjectedCoordinateSystem> pcs;
  EXPECT_HR(E_INVALIDARG, f->CreateProjectedCoordinateSystem(4326, pcs.put()));
}

TEST(SpatialReference, Wgs84DatumSpheroidResolutionAndTolerance) {
  ComPtr<IGeographicCoordinateSystem> gcs;
  ASSERT_HR(S_OK, factory()->CreateGeographicCoordinateSystem(4326, gcs.put()));
  // Both pointers are further interfaces of the object behind gcs, so what is set through them
  // also shows in gcs->GetDomain.
  auto res = gcs.as<ISpatialReferenceResolution>();
  auto tol = gcs.as<ISpatialReferenceTolerance>();
  // Domain, resolution and tolerance are set explicitly before they are read, so the numbers below
  // do not depend on the state a new geographic system starts in.
  ASSERT_HR(S_OK, res->ConstructFromHorizon());
  ASSERT_HR(S_OK, res->SetDefaultXYResolution());
  ASSERT_HR(S_OK, tol->SetDefaultXYTolerance());
  double xmin, xmax, ymin, ymax, r, t;
  gcs->GetDomain(&xmin, &xmax, &ymin, &ymax);
  EXPECT_EQ(-180, xmin);
  EXPECT_EQ(90, ymax);
  res->get_XYResolution(VARIANT_TRUE, &r);
  tol->get_XYTolerance(&t);
  EXPECT_DOUBLE_EQ(1e-9, r);
  // The default tolerance is one millimetre expressed in degrees at the equator: 6378137 * pi /
  // 180 is about 111319.49 metres to a degree, and 0.001 / 111319.49 gives 8.98315e-9.
  EXPECT_NEAR(8.983152841195215e-09, t, 1e-20);
  EXPECT_HR(E_INVALIDARG, tol->put_XYTolerance(0));
  EXPECT_HR(E_INVALIDARG, res->put_XYResolution(VARIANT_TRUE, -1));
  // The arguments run xmin, xmax, ymin, ymax, so this domain is inverted in x (1 down to 0) while
  // its y range, 0 to 1, is in order.
  EXPECT_HR(E_INVALIDARG, gcs->SetDomain(1, 0, 0, 1));

  ComPtr<IDatum> datum;
  ASSERT_HR(S_OK, gcs->get_Datum(datum.put()));
  ComPtr<ISpheroid> spheroid;
  ASSERT_HR(S_OK, datum->get_Spheroid(spheroid.put()));
  double a, b;
  spheroid->get_SemiMajorAxis(&a);
  spheroid->get_SemiMinorAxis(&b);
  EXPECT_EQ(6378137.0, a);
  // The minor axis follows from the flattening: 6378137 * (1 - 1/298.257223563) = 6356752.314245.
  EXPECT_NEAR(6356752.314245, b, 1e-6);

  ComPtr<IProjectedCoordinateSystem> utm;
  ASSERT_HR(S_OK, factory()->CreateProjectedCoordinateSystem(32633, utm.put()));
  // No default is set on this system first, so the value is the one a new projected system starts
  // with: 0.001 in its own unit, the metre.
  utm.as<ISpatialReferenceTolerance>()->get_XYTolerance(&t);
  EXPECT_DOUBLE_EQ(0.001, t);
  utm->GetDomain(&xmin, &xmax, &ymin, &ymax);
  // UTM gives its central meridian a false easting of 500000, so a usable domain must have that x
  // strictly inside it.
  EXPECT_LT(xmin, 500000);
  EXPECT_GT(xmax, 500000) << "the horizon covers the zone's central meridian";
  VARIANT_BOOL hp = VARIANT_FALSE;
  utm.as<IControlPrecision2>()->get_IsHighPrecision(&hp);
  EXPECT_EQ(VARIANT_TRUE, hp);
}

TEST(SpatialReference, LambertStandardParallels) {
  ComPtr<IProjectedCoordinateSystem> lambert;
  ASSERT_HR(S_OK, factory()->CreateProjectedCoordinateSystem(2154, lambert.put()));
  EXPECT_NE(std::string::npos, name_of(lambert.get()).find("Lambert"));
  double sp1 = 0, sp2 = 0;
  lambert->get_StandardParallel1(&sp1);
  lambert->get_StandardParallel2(&sp2);
  // The order of the two parallels matters: 49 is the first and 44 the second, both in degrees.
  EXPECT_NEAR(49, sp1, 1e-9);
  EXPECT_NEAR(44, sp2, 1e-9);
}

TEST(SpatialReference, WktOutAndIn) {
  auto sr = epsg(4326);
  Bstr wkt;
  ASSERT_HR(S_OK, sr.as<ISpatialReferenceWKT>()->get_WKT(wkt.put()));
  // rfind with a start position of 0 can match only at the beginning, so the result is 0 only when
  // the text starts with this prefix.
  EXPECT_EQ(0u, wkt.utf8().rfind("GEOGCS[\"WGS 84\"", 0));
  ComPtr<ISpatialReference> back;
  ASSERT_HR(S_OK, factory()->CreateFromWKT(wkt, back.put()));
  LONG code = 0;
  back->get_FactoryCode(&code);
  // The code survives the trip through text, so a system read from WKT can still be recognized as
  // 4326.
  EXPECT_EQ(4326, code);
  EXPECT_HR(E_INVALIDARG, factory()->CreateFromWKT(Bstr("GEOGCS[nonsense"), back.put()));

  ComPtr<ISpatialReference> unknown;
  ASSERT_HR(S_OK, create_unknown_coordinate_system(unknown.put()));
  EXPECT_EQ("Unknown", name_of(unknown.get()));
  unknown->get_FactoryCode(&code);
  EXPECT_EQ(0, code);
  ASSERT_HR(S_OK, unknown.as<ISpatialReferenceWKT>()->get_WKT(wkt.put()));
  // For an unknown system get_WKT succeeds and yields a null string, so callers have to test the
  // text as well as the HRESULT.
  EXPECT_TRUE(wkt.is_null());
}

std::vector<std::uint8_t> saved(ISpatialReference* sr) {
  ComPtr<IMemoryBlobStream> blob;
  EXPECT_HR(S_OK, system::create_memory_blob_stream(blob.put()));
  EXPECT_HR(S_OK, system::io::save_object(blob.as<IStream>().get(), sr));
  std::vector<std::uint8_t> bytes;
  system::io::blob_bytes(blob.get(), bytes);
  return bytes;
}

ComPtr<ISpatialReference> loaded(const std::vector<std::uint8_t>& bytes) {
  ComPtr<IMemoryBlobStream> blob;
  EXPECT_HR(S_OK, system::io::make_blob(bytes.data(), bytes.size(), blob.put()));
  ComPtr<ISpatialReference> sr;
  // No class id is passed in, so the stream itself has to say which class to make. That lets one
  // helper bring back projected and unknown systems alike.
  EXPECT_HR(S_OK, system::io::load_object(blob.as<IStream>().get(), IID_ISpatialReference, sr.put_void()));
  return sr;
}

TEST(SpatialReference, PersistsByCodeOrWktWithItsSettings) {
  auto sr = epsg(32633);
  // The value differs from the 0.001 a new projected system has, so a copy rebuilt from code 32633
  // alone would come back with another tolerance.
  sr.as<ISpatialReferenceTolerance>()->put_XYTolerance(0.05);
  auto bytes = saved(sr.get());
  // Saving must be repeatable: the same object gives the same bytes, and the first save leaves
  // nothing behind that alters the second.
  EXPECT_EQ(bytes, saved(sr.get()));
  auto back = loaded(bytes);
  ASSERT_TRUE(back.as<IProjectedCoordinateSystem>());
  VARIANT_BOOL eq = VARIANT_FALSE;
  ASSERT_HR(S_OK, sr.as<IClone>()->IsEqual(back.as<IClone>().get(), &eq));
  EXPECT_EQ(VARIANT_TRUE, eq);
  EXPECT_LT(bytes.size(), 200u) << "a coded system is stored by its code, not its WKT";

  // A system without a code travels as its WKT.
  const char* custom =
      "PROJCS[\"Local Mercator\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
      "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Mercator_1SP\"],"
      "PARAMETER[\"central_meridian\",7],PARAMETER[\"scale_factor\",1],PARAMETER[\"false_easting\",0],"
      "PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]";
  ComPtr<ISpatialReference> local;
  ASSERT_HR(S_OK, factory()->CreateFromWKT(Bstr(custom), local.put()));
  // Starting at -1 proves that the 0 checked next was written by the call.
  LONG code = -1;
  local->get_FactoryCode(&code);
  EXPECT_EQ(0, code);
  auto local_back = loaded(saved(local.get()));
  EXPECT_EQ("Local Mercator", name_of(local_back.get()));
  ASSERT_HR(S_OK, local.as<IClone>()->IsEqual(local_back.as<IClone>().get(), &eq));
  EXPECT_EQ(VARIANT_TRUE, eq);
  ComPtr<ISpatialReference> unknown;
  create_unknown_coordinate_system(unknown.put());
  // Having neither a code nor a WKT, an unknown system must still come back as its own kind.
  EXPECT_TRUE(loaded(saved(unknown.get())).as<IUnknownCoordinateSystem>());
}

}  // namespace
}  // namespace orvane::geometry
