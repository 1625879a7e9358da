// Areas of interest and their containers, the element array and the host
// application's properties store.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <drav/core/SettingsClasses.h>
#include <orvane/carto/interfaces.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/geometry/factory.h>
#include <orvane/system/interfaces.h>

#include "drav/utils/AreaOfInterestBases.h"
#include "drav/utils/UtilityHelpers.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

class AreasOfInterest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // What a stream or a container makes by CLSID, as the components
    // library would serve it.
    orvane::com::register_builtin_class(CLSID_ElementArray, u"", drav::helpers::CreateElementArray);
    orvane::com::register_builtin_class(CLSID_DRAVPropertySet, u"", drav::core::CreateDRAVPropertySet);
    orvane::com::register_builtin_class(CLSID_DRAVPropertyValue, u"", drav::core::CreateDRAVPropertyValue);
    orvane::com::register_builtin_class(CLSID_MapAreaOfInterest, u"", drav::utils::CreateMapAreaOfInterest);
  }
  void SetUp() override { CoInitialize(nullptr); }

  static ComPtr<IAreaOfInterest> area(HRESULT (*create)(IUnknown*, REFIID, void**)) {
    ComPtr<IAreaOfInterest> a;
    EXPECT_HR(S_OK, create(nullptr, IID_IAreaOfInterest, a.put_void()));
    return a;
  }
  static std::vector<BYTE> bytes_of(IUnknown* object) {
    ComPtr<IMemoryBlobStream> blob;
    EXPECT_HR(S_OK,
              CoCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IID_IMemoryBlobStream, blob.put_void()));
    EXPECT_HR(S_OK, ComPtr<IUnknown>(object).as<IPersistStream>()->Save(blob.as<IStream>().get(), TRUE));
    ULONG size = 0;
    BYTE* data = nullptr;
    blob->ExportToMemory(&data, &size);
    std::vector<BYTE> out(data, data + size);
    CoTaskMemFree(data);
    return out;
  }
  static ComPtr<IStream> stream_of(const std::vector<BYTE>& bytes) {
    ComPtr<IMemoryBlobStream> blob;
    EXPECT_HR(S_OK,
              CoCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IID_IMemoryBlobStream, blob.put_void()));
    blob->ImportFromMemory(bytes.data(), static_cast<ULONG>(bytes.size()));
    auto s = blob.as<IStream>();
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
  }
};

TEST_F(AreasOfInterest, AContainerStartsAsAnUnknownNameAndAnEmptyArray) {
  ComPtr<IAreaOfInterestDataSourceContainer> c;
  ASSERT_HR(S_OK, drav::utils::CreateVornAppAreaOfInterestDataSourceContainer(
                      nullptr, IID_IAreaOfInterestDataSourceContainer, c.put_void()));
  Bstr name;
  ASSERT_HR(S_OK, c->get_Name(name.put()));
  EXPECT_EQ(u"Unknown", name.str());
  ComPtr<IElementArray> elements;
  ASSERT_HR(S_OK, c->get_Elements(elements.put()));
  LONG count = -1;
  elements->get_Count(&count);
  EXPECT_EQ(0, count);
  ASSERT_HR(S_OK, c->put_Name(nullptr));
  ASSERT_HR(S_OK, c->get_Name(name.put()));
  EXPECT_TRUE(name.is_null());
  EXPECT_HR(E_POINTER, c->get_Name(nullptr));
}

TEST_F(AreasOfInterest, HoldTheObjectsGivenAndAnswerNotImplementedForWhatTheyLack) {
  auto a = area(drav::utils::CreateMapAreaOfInterest);
  ComPtr<IPoint> p;
  orvane::geometry::create_point(1, 2, p.put());
  ASSERT_HR(S_OK, a->put_Geometry(p.as<IGeometry>().get()));
  p->PutCoords(5, 6);  // changed outside: the area holds this very object
  ComPtr<IGeometry> got;
  ASSERT_HR(S_OK, a->get_Geometry(got.put()));
  double x, y;
  got.as<IPoint>()->QueryCoords(&x, &y);
  EXPECT_EQ(5, x);
  EXPECT_HR(E_NOTIMPL, a->UpdateDataSource(dravDSVTAll));
  EXPECT_HR(E_POINTER, a->get_Geometry(nullptr));
  // A single-feature area without a feature to read from says so.
  EXPECT_HR(E_FAIL, area(drav::utils::CreateSingleFeatureAreaOfInterest)->RefreshFromDataSource(dravDSVTAll));
}

TEST_F(AreasOfInterest, PersistTheirCommonPartByteForByte) {
  // version 0, reserved 7, no geometry, no values
  const std::vector<BYTE> empty{0, 0, 0, 0, 7, 0, 0, 0, 0, 0};
  auto a = area(drav::utils::CreateSingleFeatureAreaOfInterest);
  ASSERT_HR(S_OK, a.as<IPersistStream>()->Load(stream_of(empty).get()));
  ComPtr<IGeometry> g;
  a->get_Geometry(g.put());
  EXPECT_FALSE(g);
  EXPECT_EQ(empty, bytes_of(a.get())) << "the reserved integer is kept";

  // With a polygon and values, read back into a new area.
  ComPtr<IEnvelope> e;
  orvane::geometry::create_envelope(0, 0, 3, 4, e.put());
  a->put_Geometry(e.as<IGeometry>().get());
  ComPtr<IDRAVPropertySet> values;
  ASSERT_HR(S_OK, drav::core::CreateDRAVPropertySet(nullptr, IID_IDRAVPropertySet, values.put_void()));
  orvane::com::Variant v(Bstr(u"N-1"));
  values->Add(Bstr(u"NAME").get(), *v.get());
  a->put_Values(values.get());
  const auto full = bytes_of(a.get());
  auto b = area(drav::utils::CreateSingleFeatureAreaOfInterest);
  ASSERT_HR(S_OK, b.as<IPersistStream>()->Load(stream_of(full).get()));
  EXPECT_EQ(full, bytes_of(b.get()));
  ComPtr<IDRAVPropertySet> read;
  b->get_Values(read.put());
  ASSERT_TRUE(read);
  LONG n = 0;
  read->get_Count(&n);
  EXPECT_EQ(1, n);
}

TEST_F(AreasOfInterest, LoadRefusesObjectsOfAnotherKindAndLeavesTheAreaAsItWas) {
  auto source = area(drav::utils::CreateSingleFeatureAreaOfInterest);
  // A map area where the geometry belongs: a registered class, but not a geometry.
  source->put_Geometry(nullptr);
  auto bytes = bytes_of(source.get());
  auto intruder = area(drav::utils::CreateMapAreaOfInterest);
  auto intruder_bytes = bytes_of(intruder.get());
  std::vector<BYTE> bad(bytes.begin(), bytes.begin() + 8);  // version and reserved
  bad.push_back(1);                                         // a geometry is present...
  ComPtr<IMemoryBlobStream> blob;
  CoCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IID_IMemoryBlobStream, blob.put_void());
  ComPtr<IObjectStream> objects;
  CoCreateInstance(CLSID_ObjectStream, nullptr, CLSCTX_ALL, IID_IObjectStream, objects.put_void());
  objects->putref_Stream(blob.as<IStream>().get());
  ASSERT_HR(S_OK, objects->SaveObject(intruder.as<IUnknown>().get()));  // ...and it is a map area
  ULONG size = 0;
  BYTE* data = nullptr;
  blob->ExportToMemory(&data, &size);
  bad.insert(bad.end(), data, data + size);
  CoTaskMemFree(data);
  bad.push_back(0);

  auto target = area(drav::utils::CreateSingleFeatureAreaOfInterest);
  ComPtr<IPoint> p;
  orvane::geometry::create_point(1, 1, p.put());
  target->put_Geometry(p.as<IGeometry>().get());
  EXPECT_HR(E_NOINTERFACE, target.as<IPersistStream>()->Load(stream_of(bad).get()));
  ComPtr<IGeometry> still;
  target->get_Geometry(still.put());
  EXPECT_EQ(p.as<IGeometry>(), still);
  // A stream that ends early is reported too.
  EXPECT_FALSE(SUCCEEDED(target.as<IPersistStream>()->Load(stream_of({0, 0, 0, 0, 1}).get())));
}

TEST(ElementArray, KeepsElementsInOrderAndFindsThemByName) {
  ComPtr<IElementArray> a;
  ASSERT_HR(S_OK, drav::helpers::CreateElementArray(nullptr, IID_IElementArray, a.put_void()));
  for (const char16_t* name : {u"first", u"second", u"third"}) {
    ComPtr<IElement> e;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_MarkerElement, nullptr, CLSCTX_ALL, IID_IElement, e.put_void()));
    e.as<IElementProperties>()->put_Name(Bstr(name).get());
    ASSERT_HR(S_OK, a->Add(e.get()));
  }
  ComPtr<IElement> e;
  ASSERT_HR(S_OK, a->get_ElementByName(Bstr(u"second").get(), e.put()));
  ComPtr<IElement> by_index;
  ASSERT_HR(S_OK, a->get_Element(1, by_index.put()));
  EXPECT_EQ(e, by_index);
  EXPECT_HR(S_FALSE, a->get_ElementByName(Bstr(u"fourth").get(), e.put()));
  EXPECT_FALSE(e);
  EXPECT_HR(S_FALSE, a->get_Element(3, e.put()));
  ASSERT_HR(S_OK, a->Remove(0));
  EXPECT_HR(E_INVALIDARG, a->Remove(2));
  LONG count = 0;
  a->get_Count(&count);
  EXPECT_EQ(2, count);
  EXPECT_HR(E_POINTER, a->Add(nullptr));
  a->Clear();
  a->get_Count(&count);
  EXPECT_EQ(0, count);
}

TEST(ApplicationProperties, OneStoreForEveryInstanceAndThread) {
  CoInitialize(nullptr);
  auto instance = [] {
    ComPtr<IVornApplicationProperties> p;
    EXPECT_HR(S_OK,
              drav::helpers::CreateVornApplicationProperties(nullptr, IID_IVornApplicationProperties, p.put_void()));
    return p;
  };
  instance()->put_CurrentMapSheetName(Bstr(u"NK-33").get());
  Bstr name;
  ASSERT_HR(S_OK, instance()->get_CurrentMapSheetName(name.put()));  // every earlier instance is gone
  EXPECT_EQ(u"NK-33", name.str());

  auto p = instance();
  ASSERT_HR(S_OK, p->put_PageLayout(nullptr));
  ComPtr<IMap> map;
  EXPECT_HR(S_OK, p->get_FocusMap(map.put()));
  EXPECT_FALSE(map);
  ComPtr<IPageLayout> layout;
  ComPtr<IMap> focus;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_PageLayout, nullptr, CLSCTX_ALL, IID_IPageLayout, layout.put_void()));
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_Map, nullptr, CLSCTX_ALL, IID_IMap, focus.put_void()));
  ComPtr<IEnvelope> extent;
  orvane::geometry::create_envelope(10, 20, 30, 40, extent.put());
  focus.as<IActiveView>()->put_Extent(extent.get());
  layout->putref_FocusMap(focus.get());
  p->put_PageLayout(layout.get());
  ASSERT_HR(S_OK, instance()->get_FocusMap(map.put()));
  EXPECT_EQ(focus, map);
  ComPtr<IEnvelope> bounds;
  ASSERT_HR(S_OK, instance()->get_FocusMapVisibleBounds(bounds.put()));
  double x0, y0, x1, y1;
  bounds->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_EQ(10, x0);
  EXPECT_EQ(40, y1);

  // Threads that set and read at once see whole texts only.
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      auto q = instance();
      const Bstr mine(t % 2 ? u"series-a" : u"series-bb");
      for (int i = 0; i < 2000; ++i) {
        q->put_CurrentMapSeriesName(mine.get());
        Bstr seen;
        q->get_CurrentMapSeriesName(seen.put());
        if (seen.str() != u"series-a" && seen.str() != u"series-bb") torn = true;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn);
  p->put_PageLayout(nullptr);
}

}  // namespace
