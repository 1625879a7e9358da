// Geometries read from WKT and GeoJSON text: what a text holds besides one
// geometry is refused with its position, and a FeatureCollection gives its
// one feature's shape or is refused with its count.
#include "orvane/geometry/geometry_text.h"

#include <string>

#include "test_util.h"

namespace orvane::geometry {
namespace {

using namespace testing;
using com::ComPtr;

// One text and its expected outcome. When error is set, area is not looked at; when it is null,
// the text must read as a polygon of that area.
struct Case {
  std::string text;
  const char* error;  // a part of the refusal's text; null when the shape is read
  double area = 0;    // of the shape read
};

void check(const Case& c, HRESULT (*read)(std::string_view, IGeometry**)) {
  SCOPED_TRACE(c.text);
  ComPtr<IGeometry> shape;
  // Clears the thread's COM error object, so that a message left by an earlier case cannot satisfy
  // the search for this case's text.
  SetErrorInfo(0, nullptr);
  const HRESULT hr = read(c.text, shape.put());
  if (c.error) {
    EXPECT_HR(E_INVALIDARG, hr);
    EXPECT_FALSE(shape);
    EXPECT_NE(error_text().find(c.error), std::string::npos) << error_text();
    return;
  }
  ASSERT_HR(S_OK, hr) << error_text();
  halvexGeometryType type = halvexGeometryNull;
  ASSERT_HR(S_OK, shape->get_GeometryType(&type));
  EXPECT_EQ(halvexGeometryPolygon, type);
  double area = 0;
  ASSERT_HR(S_OK, shape.as<IArea>()->get_Area(&area));
  // Compares sizes without sign, because the area is signed by ring direction and the direction is
  // not what these cases are about.
  EXPECT_DOUBLE_EQ(c.area, std::abs(area));
}

TEST(GeometryText, WktIsOneGeometryAndNothingAfterIt) {
  // Positions count from 1. The closed polygon text is 30 characters long, so a comma right after
  // it is at 31, and text after one blank starts at 32. Blanks and line ends may follow the
  // geometry. The explicit length of 34 keeps the embedded NUL in the string, and that NUL is
  // reported at 31 and does not end the text.
  const Case cases[] = {
      {"POLYGON((0 0,2 0,2 2,0 2,0 0))", nullptr, 4},
      {"  polygon ((0 0,2 0,2 2,0 2,0 0)) \r\n\t", nullptr, 4},
      {"MULTIPOLYGON(((0 0,1 0,1 1,0 1,0 0)),((5 5,6 5,6 6,5 6,5 5)))", nullptr, 2},
      {"POLYGON((0 0,2 0,2 2,0 2,0 0)) '); DROP TABLE ROADS; --", "from character 32 on", 0},
      {"POLYGON((0 0,2 0,2 2,0 2,0 0)),", "from character 31 on", 0},
      {"POLYGON((0 0,2 0,2 2,0 2,0 0)) POINT(1 1)", "from character 32 on", 0},
      {"POLYGON Z EMPTY x", "from character 17 on", 0},
      {std::string("POLYGON((0 0,2 0,2 2,0 2,0 0))\0 x", 34), "from character 31 on", 0},
      {"POLYGON((0 0,2 0,2 2,0 2,0 0)) é", "from character 32 on", 0},
      {"POLYGON((1 2", "no valid WKT", 0},
      {"", "no valid WKT", 0},
  };
  for (const Case& c : cases) check(c, geometry_from_wkt);
}

TEST(GeometryText, GeoJsonFeatureCollectionsOfOneFeature) {
  const std::string ring = R"({"type":"Polygon","coordinates":[[[0,0],[2,0],[2,2],[0,2],[0,0]]]})";
  // The properties hold a "type" of "FeatureCollection" on purpose: only the type of the outermost
  // object may decide how the text is read.
  const std::string feature = R"({"type":"Feature","properties":{"type":"FeatureCollection"},"geometry":)" + ring + "}";
  // As ogr2ogr -f GeoJSON writes one shape.
  const std::string written = R"({"type": "FeatureCollection", "name": "sheet",
      "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:OGC:1.3:CRS84"}},
      "features": [)" + feature +
                              "]}\n";
  // The members of a collection may come in either order. The ring text is 66 characters long, so
  // the NUL placed after it is reported as character 67.
  const Case cases[] = {
      {ring, nullptr, 4},
      {feature, nullptr, 4},
      {written, nullptr, 4},
      {R"({"features":[)" + feature + R"(],"type":"FeatureCollection"})", nullptr, 4},
      {R"({"type":"FeatureCollection","features":[)" + feature + "," + feature + "]}",
       "FeatureCollection holds 2 features", 0},
      {R"({"type":"FeatureCollection","features":[]})", "FeatureCollection holds 0 features", 0},
      {ring + " x", "no valid GeoJSON", 0},
      {ring + std::string("\0x", 2), "from character 67 on", 0},
      {"{\"type\":", "no valid GeoJSON", 0},
  };
  for (const Case& c : cases) check(c, geometry_from_geojson);
}

}  // namespace
}  // namespace orvane::geometry
