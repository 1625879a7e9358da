// Graphic elements: creation by CLSID, the geometry each kind accepts, and
// that an element keeps the geometry object it was given.
#include "orvane/carto/carto.h"
#include "orvane/carto/idl/registration.h"
#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "orvane/geometry/geometry.h"

namespace orvane::carto {
namespace {

using com::ComPtr;

ComPtr<IGeometry> geometry(halvexGeometryType type) {
  ComPtr<IGeometry> g;
  EXPECT_HR(S_OK, geometry::create_geometry(type, g.put()));
  return g;
}

// A caller that links the library makes each of its classes directly, the
// map document among them, without the runtime or the hive.
TEST(CartoLibrary, DirectCreationMakesEveryClassOfTheLibrary) {
  for (const com::ClassRegistration& c : orvaneCartoClasses) {
    com::ComPtr<IUnknown> object;
    EXPECT_EQ(create_carto_object(c.clsid, IID_IUnknown, object.put_void()), S_OK) << c.description;
    EXPECT_TRUE(object) << c.description;
  }
  com::ComPtr<IUnknown> none;
  EXPECT_EQ(create_carto_object(IID_IUnknown, IID_IUnknown, none.put_void()), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(Elements, EachKindShowsOneGeometryType) {
  const struct {
    const CLSID* clsid;
    IID kind;
    halvexGeometryType shows;
  } cases[] = {{&CLSID_MarkerElement, IID_IMarkerElement, halvexGeometryPoint},
               {&CLSID_LineElement, IID_ILineElement, halvexGeometryPolyline},
               {&CLSID_PolygonElement, IID_IPolygonElement, halvexGeometryPolygon}};
  const halvexGeometryType all[] = {halvexGeometryPoint, halvexGeometryMultipoint, halvexGeometryPolyline,
                                    halvexGeometryPolygon, halvexGeometryEnvelope};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    ComPtr<IElement> e;
    ASSERT_HR(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IElement, e.put_void()));
    ComPtr<IUnknown> kind;
    EXPECT_HR(S_OK, e->QueryInterface(c.kind, kind.put_void()));
    ComPtr<IGeometry> got;
    EXPECT_HR(S_OK, e->get_Geometry(got.put()));
    EXPECT_FALSE(got);
    for (halvexGeometryType t : all) {
      auto g = geometry(t);
      if (t == c.shows) {
        EXPECT_HR(S_OK, e->put_Geometry(g.get()));
        ASSERT_HR(S_OK, e->get_Geometry(got.put()));
        EXPECT_EQ(g.get(), got.get());  // the very object
      } else {
        EXPECT_HR(E_INVALIDARG, e->put_Geometry(g.get()));
      }
    }
    EXPECT_HR(E_INVALIDARG, e->put_Geometry(nullptr));
    ASSERT_HR(S_OK, e->get_Geometry(got.put()));
    EXPECT_TRUE(got);  // a refused geometry leaves the element as it was
  }
}

}  // namespace
}  // namespace orvane::carto
