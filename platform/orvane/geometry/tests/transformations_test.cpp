// Datum work on PROJ: coordinate systems under the factory's second range of
// codes, the geocentric translation both ways, the parts of a projected
// system and its rebuilding on another geographic system, and the
// latitude/longitude number format.
#include <cmath>

#include "test_util.h"

namespace orvane::geometry {
namespace {

using namespace testing;
using com::Bstr;
using com::ComPtr;

ComPtr<ISpatialReferenceFactory> factory() {
  return create<ISpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment);
}

// Yields a null pointer, after recording the failure, when the code is refused, so a caller that
// goes on to use the result should check it first.
ComPtr<IGeographicCoordinateSystem> gcs(LONG code) {
  ComPtr<IGeographicCoordinateSystem> g;
  EXPECT_HR(S_OK, factory()->CreateGeographicCoordinateSystem(code, g.put()));
  return g;
}

TEST(SecondAuthorityCodes, GeographicSystemsOutsideEpsg) {
  for (LONG code : {37201L, 37223L, 37241L, 104261L, 104305L}) {
    SCOPED_TRACE(code);
    auto g = gcs(code);
    ASSERT_TRUE(g);
    LONG back = 0;
    g->get_FactoryCode(&back);
    EXPECT_EQ(code, back);
    // Persisted by code and read back as the same system.
    auto stream = create<IStream>(CLSID_MemoryBlobStream);
    ASSERT_HR(S_OK, g.as<IPersistStream>()->Save(stream.get(), TRUE));
    // Save leaves the stream positioned after the data it wrote. Without going back to the start,
    // Load would begin reading at the end.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    // IPersistStream does not write a class id, so an empty object of the right class has to exist
    // before Load can fill it.
    auto copy = create<IGeographicCoordinateSystem>(CLSID_GeographicCoordinateSystem);
    ASSERT_HR(S_OK, copy.as<IPersistStream>()->Load(stream.get()));
    copy->get_FactoryCode(&back);
    EXPECT_EQ(code, back);
  }
  ComPtr<IGeographicCoordinateSystem> none;
  // 37999 lies between the accepted codes 37241 and 104261, so falling within the range is not
  // enough: the code has to name a known system.
  EXPECT_HR(E_INVALIDARG, factory()->CreateGeographicCoordinateSystem(37999, none.put()));
  EXPECT_HR(E_INVALIDARG, factory()->CreateGeographicCoordinateSystem(4404, none.put()));  // a projected code
}

TEST(GeocentricTranslation, ForwardAndReverse) {
  auto gt = create<IGeocentricTranslation>(CLSID_GeocentricTranslation);
  auto p = point(10, 50);
  EXPECT_HR(E_FAIL, gt->TransformGeometry(halvexTransformForward, p.get()));  // no spatial references yet
  auto clarke = gcs(4201);
  auto wgs84 = gcs(4326);
  ComPtr<IProjectedCoordinateSystem> utm;
  ASSERT_HR(S_OK, factory()->CreateProjectedCoordinateSystem(32632, utm.put()));
  // Both ends must be geographic systems. A projected one is refused as E_INVALIDARG, a missing
  // one as E_POINTER.
  EXPECT_HR(E_INVALIDARG, gt->PutSpatialReferences(clarke.get(), utm.get()));
  EXPECT_HR(E_POINTER, gt->PutSpatialReferences(clarke.get(), nullptr));
  // The order of the arguments sets the direction: forward goes from the first system to the
  // second, reverse goes back.
  ASSERT_HR(S_OK, gt->PutSpatialReferences(clarke.get(), wgs84.get()));
  EXPECT_HR(E_INVALIDARG, gt->PutParameters(NAN, 0, 0));
  // The three numbers are shifts in metres along the geocentric X, Y and Z axes, not offsets in
  // degrees.
  ASSERT_HR(S_OK, gt->PutParameters(-166, -15, 204));
  double dx = 0, dy = 0, dz = 0;
  gt->GetParameters(&dx, &dy, &dz);
  EXPECT_EQ(-166, dx);
  EXPECT_EQ(204, dz);

  ASSERT_HR(S_OK, gt->TransformGeometry(halvexTransformForward, p.get()));
  double x = 0, y = 0;
  p->QueryCoords(&x, &y);
  // The bounds are in degrees. One degree of latitude is about 111 km, so 1e-4 is about 11 m and
  // 1e-2 about 1.1 km, and the shift has to fall between them.
  EXPECT_GT(std::fabs(x - 10) + std::fabs(y - 50), 1e-4);  // moved by a few hundred metres
  EXPECT_LT(std::fabs(x - 10) + std::fabs(y - 50), 1e-2);
  ComPtr<ISpatialReference> sr;
  p->get_SpatialReference(sr.put());
  EXPECT_FALSE(sr);  // coordinates move, the point's own reference stays
  // Works on the point the forward call has already moved, so the result must return to 10, 50.
  // The 1e-7 degree allowed is about a centimetre.
  ASSERT_HR(S_OK, gt->TransformGeometry(halvexTransformReverse, p.get()));
  p->QueryCoords(&x, &y);
  EXPECT_NEAR(10, x, 1e-7);
  EXPECT_NEAR(50, y, 1e-7);

  // A polyline moves vertex by vertex.
  auto line = multipart(CLSID_Polyline, CLSID_Path, {{{10, 50}, {11, 51}}});
  ASSERT_HR(S_OK, gt->TransformGeometry(halvexTransformForward, line.get()));
  ComPtr<IPoint> second;
  line.as<IPointCollection>()->get_Point(1, second.put());
  second->QueryCoords(&x, &y);
  EXPECT_NEAR(11, x, 1e-2);
  // Paired with the check above: the second vertex has to stay near 11 and still have changed,
  // which fails if only the first vertex is transformed.
  EXPECT_NE(11, x);
  EXPECT_HR(E_POINTER, gt->TransformGeometry(halvexTransformForward, nullptr));
}

TEST(ProjectedParts, ReadAndRebuildOnAnotherDatum) {
  ComPtr<IProjectedCoordinateSystem> utm;
  ASSERT_HR(S_OK, factory()->CreateProjectedCoordinateSystem(32632, utm.put()));
  auto parts = utm.as<IProjectedCoordinateSystemParts>();
  ASSERT_TRUE(parts);
  ComPtr<IProjection> projection;
  ASSERT_HR(S_OK, parts->get_Projection(projection.put()));
  LONG code = 0;
  projection->get_FactoryCode(&code);
  // 9807 is the EPSG code of the Transverse Mercator method. A projection reports the code of its
  // method, not that of the system it was taken from, 32632.
  EXPECT_EQ(9807, code);
  ComPtr<ILinearUnit> unit;
  ASSERT_HR(S_OK, parts->get_CoordinateUnit(unit.put()));
  double metres = 0;
  unit->get_MetersPerUnit(&metres);
  EXPECT_EQ(1.0, metres);
  // Raw pointers filled by GetParameters. The test owns a reference to each entry and gives them
  // back at the end.
  IParameter* params[kMaxProjectionParameters];
  LONG count = 0;
  ASSERT_HR(S_OK, parts->GetParameters(params, &count));
  ASSERT_EQ(5, count);
  // The array has no initializer, so a null here shows that GetParameters clears the slot after
  // the last parameter.
  EXPECT_EQ(nullptr, params[5]);
  double values[5];
  for (LONG i = 0; i < count; ++i) params[i]->get_Value(&values[i]);
  // The position in the array identifies the parameter: 1 is the central meridian, 2 the scale
  // factor, 3 the false easting. For zone 32 the meridian is 32 * 6 - 183 = 9.
  EXPECT_EQ(9, values[1]);  // central meridian, degrees
  EXPECT_EQ(0.9996, values[2]);
  EXPECT_EQ(500000, values[3]);
  Bstr usage;
  parts->get_Usage(usage.put());
  EXPECT_FALSE(usage.utf8().empty());
  // The parts identify their owner.
  ComPtr<IUnknown> a, b;
  parts->QueryInterface(IID_IUnknown, a.put_void());
  utm->QueryInterface(IID_IUnknown, b.put_void());
  // COM requires every interface of one object to give the same IUnknown pointer, so equality here
  // proves that the parts are not a separate object.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_FALSE(gcs(4326).as<IProjectedCoordinateSystemParts>());

  // Rebuilt on Adindan (Clarke 1880): same projection, other geographic system.
  auto rebuilt = create<IProjectedCoordinateSystemEdit>(CLSID_ProjectedCoordinateSystem);
  auto clarke = gcs(4201);
  Bstr name("Adindan / UTM 32N");
  // Projection, unit and parameters are the very objects read from the UTM system; only the names
  // and the geographic system differ. The two null texts are accepted.
  ASSERT_HR(S_OK, rebuilt->Define(name.get(), Bstr("alias").get(), nullptr, nullptr, usage.get(), clarke.get(),
                                  projection.get(), unit.get(), params, count));
  auto pcs = rebuilt.as<IProjectedCoordinateSystem>();
  ComPtr<IGeographicCoordinateSystem> base;
  ASSERT_HR(S_OK, pcs->get_GeographicCoordinateSystem(base.put()));
  base->get_FactoryCode(&code);
  EXPECT_EQ(4201, code);
  Bstr alias;
  rebuilt.as<IProjectedCoordinateSystemParts>()->get_Alias(alias.put());
  EXPECT_EQ("alias", alias.utf8());
  // On the central meridian at the equator: the false easting, nothing else.
  auto p = point(9, 0);
  // The point gets the same geographic system the rebuilt one rests on, so no datum shift enters
  // and only the projection acts. Longitude 9 is zero degrees from the meridian, which leaves x =
  // 0 + 500000 and y = 0.
  p->putref_SpatialReference(clarke.as<ISpatialReference>().get());
  ASSERT_HR(S_OK, p->Project(pcs.as<ISpatialReference>().get()));
  double x = 0, y = 0;
  p->QueryCoords(&x, &y);
  EXPECT_NEAR(500000, x, 1e-6);
  EXPECT_NEAR(0, y, 1e-6);

  // The null that matters is the sixth argument, the geographic system, since the valid call above
  // also passes null texts.
  EXPECT_HR(E_POINTER, rebuilt->Define(name.get(), nullptr, nullptr, nullptr, nullptr, nullptr, projection.get(),
                                       unit.get(), params, count));
  EXPECT_HR(E_INVALIDARG, rebuilt->Define(name.get(), nullptr, nullptr, nullptr, nullptr, clarke.get(),
                                          projection.get(), unit.get(), params, 17));
  // Released only now because the Define calls above still use the parameters.
  for (LONG i = 0; i < count; ++i) params[i]->Release();
}

TEST(LatLonFormat, ReadsAndSplitsAngles) {
  auto format = create<ILatLonFormat>(CLSID_LatLonFormat);
  // The accepted texts add up as degrees + minutes/60 + seconds/3600: 46 + 15/60 = 46.25. A
  // leading minus covers the whole angle, so -7 and 30 minutes is -7.5, not -6.5. Sixty seconds
  // are allowed and carry over: 179, 59 and 60 make 180.
  const struct {
    const char16_t* text;
    bool latitude;
    HRESULT hr;
    double value;
  } cases[] = {
      {u"046\u00B015'00.00''", true, S_OK, 46.25},
      {u"007\u00B030'00.00''", false, S_OK, 7.5},
      {u"-7\u00B030'0''", false, S_OK, -7.5},
      {u"179\u00B059'60''", false, S_OK, 180},
      {u"091\u00B000'00''", true, E_INVALIDARG, 0},
      {u"046\u00B015'00.00'", true, E_INVALIDARG, 0},
      {u"046\u00B0 5'00.00''", true, E_INVALIDARG, 0},
      {u"046\u00B015'-1''", true, E_INVALIDARG, 0},
      {u"4e1\u00B015'00''", true, E_INVALIDARG, 0},
      {u"46 15 00", true, E_INVALIDARG, 0},
      {u"", true, E_INVALIDARG, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(com::to_utf8(c.text));
    // Has to be set before the text is read, because the limit depends on it: 91 degrees is
    // refused as a latitude, while 180 is accepted as a longitude.
    format->put_IsLatitude(c.latitude ? VARIANT_TRUE : VARIANT_FALSE);
    double v = -1;
    Bstr text(c.text);
    EXPECT_HR(c.hr, format->StringToValue(text.get(), &v));
    // The value is compared only on success; for a refused text the table's 0 is a filler.
    if (c.hr == S_OK) {
      EXPECT_DOUBLE_EQ(c.value, v);
    }
  }
  LONG d = 0, m = 0;
  double s = 0;
  // 0.2625 * 60 = 15.75 gives 15 minutes, and 0.75 * 60 = 45 seconds. The minus sign goes to the
  // degrees alone; minutes come out positive.
  ASSERT_HR(S_OK, format->GetDMS(-46.2625, &d, &m, &s));
  EXPECT_EQ(-46, d);
  EXPECT_EQ(15, m);
  EXPECT_NEAR(45, s, 1e-9);
  // The whole degrees are 0, and an integer zero carries no sign, so -0.5 is reported as 0 degrees
  // and 30 minutes.
  ASSERT_HR(S_OK, format->GetDMS(-0.5, &d, &m, &s));
  EXPECT_EQ(0, d);
  EXPECT_EQ(30, m);
  EXPECT_HR(E_INVALIDARG, format->GetDMS(NAN, &d, &m, &s));
}

}  // namespace
}  // namespace orvane::geometry
