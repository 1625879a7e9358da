// The coordinate tool as a COM class: the datum list, datum ellipsoids by
// index and by name, its (empty) events, error information, aggregation, and
// the release of what ConvertLocation's [in, out] parameters held.
#include <atomic>

#include <orvane/com/object.h>

#include <Ondrel/measure.h>

#include "test_support.h"

namespace drav::measure {
namespace {

using namespace testing;

TEST(CoordinateTool, DatumListHasEveryNameInOrderAndReplacesAHeldArray) {
  auto tool = make_tool();
  EXPECT_HR(E_POINTER, tool->GetDatumList(nullptr));
  SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, 3);  // destroyed by the call
  ASSERT_HR(S_OK, tool->GetDatumList(&list));
  ASSERT_NE(nullptr, list);
  LONG lo = -1, hi = -1;
  SafeArrayGetLBound(list, 1, &lo);
  SafeArrayGetUBound(list, 1, &hi);
  EXPECT_EQ(0, lo);
  EXPECT_EQ(210, hi);
  BSTR* names = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(list, reinterpret_cast<void**>(&names)));
  EXPECT_EQ("WGS 1984 (WGS84)", utf8(names[0]));
  EXPECT_EQ("Astro Beacon \"E\" (ATF)", utf8(names[28]));
  EXPECT_EQ("Local Astro. Suqutra (Unknown  WGS72)", utf8(names[210]));
  SafeArrayUnaccessData(list);
  SafeArrayDestroy(list);
}

TEST(CoordinateTool, DatumEllipsoidByIndexAndName) {
  auto tool = make_tool();
  struct Case {
    VARTYPE vt;
    LONG index;
    const char16_t* name;
    HRESULT hr;
    const char* ellipsoid;
  };
  const Case cases[] = {
      {VT_I2, 0, nullptr, S_OK, "WGS 1984 (WE)"},
      {VT_I4, 1, nullptr, S_OK, "WGS 1972 (WD)"},
      {VT_I4, 210, nullptr, S_OK, "WGS 1972 (WD)"},
      {VT_I4, 211, nullptr, E_INVALIDARG, nullptr},
      {VT_I2, -1, nullptr, E_INVALIDARG, nullptr},
      {VT_BSTR, 0, u"Adindan (ADI-M)", S_OK, "Clarke 1880 (CD)"},
      {VT_BSTR, 0, u"North American Datum 1983 (NAR-A)", S_OK, "GRS 1980 (RF)"},
      {VT_BSTR, 0, u"Tokyo (TOY-M)", S_OK, "Bessel 1841 (BR)"},
      {VT_BSTR, 0, u"adindan (ADI-M)", E_INVALIDARG, nullptr},
      {VT_BSTR, 0, u"", E_INVALIDARG, nullptr},
      {VT_R8, 2, nullptr, E_INVALIDARG, nullptr},
      {VT_EMPTY, 0, nullptr, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vt << " " << c.index);
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    if (c.vt == VT_I2) v.iVal = static_cast<SHORT>(c.index);
    if (c.vt == VT_I4) v.lVal = c.index;
    if (c.vt == VT_R8) v.dblVal = c.index;
    if (c.vt == VT_BSTR) v.bstrVal = SysAllocString(c.name);
    BSTR out = SysAllocString(u"stale");
    BSTR stale = out;
    EXPECT_HR(c.hr, tool->GetDatumEllipsoid(v, &out));
    if (c.ellipsoid)
      EXPECT_EQ(c.ellipsoid, utf8(out));
    else
      EXPECT_EQ(nullptr, out);
    SysFreeString(out);
    SysFreeString(stale);  // [out, retval]: the callee never frees what it was given
    VariantClear(&v);
  }
  EXPECT_HR(E_POINTER, tool->GetDatumEllipsoid(index_variant(0), nullptr));
}

TEST(CoordinateTool, EventsHaveNoConnectionPointAndNoErrorInformationIsOffered) {
  auto tool = make_tool();
  auto container = tool.as<IConnectionPointContainer>();
  ASSERT_TRUE(container);
  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(0x1);
  EXPECT_HR(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(ICoordinateToolEvents::iid, &point));
  EXPECT_EQ(nullptr, point);
  EXPECT_HR(E_POINTER, container->FindConnectionPoint(ICoordinateToolEvents::iid, nullptr));
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_HR(S_OK, container->EnumConnectionPoints(points.put()));
  IConnectionPoint* next = nullptr;
  ULONG fetched = 7;
  EXPECT_HR(S_FALSE, points->Next(1, &next, &fetched));
  EXPECT_EQ(0u, fetched);

  auto support = tool.as<ISupportErrorInfo>();
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(ICoordinateTool::iid));
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IConnectionPointContainer::iid));
  // A failing method leaves no error information behind.
  SetErrorInfo(0, nullptr);
  BSTR out = nullptr;
  EXPECT_HR(E_INVALIDARG, tool->GetDatumEllipsoid(index_variant(-1), &out));
  ComPtr<IErrorInfo> info;
  EXPECT_HR(S_FALSE, GetErrorInfo(0, info.put()));
  // Nor does a platform call that failed inside the method (datum 102's
  // coordinate system code is refused by the spatial reference factory).
  EXPECT_HR(E_INVALIDARG, convert_point(tool.get(), -62.2, 16.7, 102, 0).hr);
  EXPECT_HR(S_FALSE, GetErrorInfo(0, info.put()));
}

// A controlling unknown that counts its references and hands out the
// aggregated tool's interfaces through the tool's inner unknown.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  std::atomic<ULONG> refs{1};
  IUnknown* inner = nullptr;
};

TEST(CoordinateTool, AggregatedToolDelegatesIdentityToTheOuterObject) {
  Outer outer;
  EXPECT_HR(CLASS_E_NOAGGREGATION,
            CreateCoordinateTool(&outer, ICoordinateTool::iid, reinterpret_cast<void**>(&outer.inner)));
  ASSERT_HR(S_OK, CreateCoordinateTool(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
  ICoordinateTool* tool = nullptr;
  ASSERT_HR(S_OK, outer.inner->QueryInterface(ICoordinateTool::iid, reinterpret_cast<void**>(&tool)));
  EXPECT_EQ(2u, outer.refs.load());  // the tool's references count on the outer object
  IUnknown* identity = nullptr;
  ASSERT_HR(S_OK, tool->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
  identity->Release();
  SAFEARRAY* list = nullptr;
  EXPECT_HR(S_OK, tool->GetDatumList(&list));
  SafeArrayDestroy(list);
  tool->Release();
  EXPECT_EQ(1u, outer.refs.load());
  outer.inner->Release();
}

// A point that counts its own releases, to see ConvertLocation let go of
// what its [in, out] parameters held.
TEST(CoordinateTool, ConvertLocationReleasesWhatItsInOutParametersHeld) {
  auto tool = make_tool();
  IPoint* held84 = nullptr;
  IPoint* held = nullptr;
  ASSERT_HR(S_OK, orvane::geometry::create_point(1, 2, &held84));
  ASSERT_HR(S_OK, orvane::geometry::create_point(3, 4, &held));
  held84->AddRef();  // our own reference, besides the one handed to the call
  held->AddRef();
  BSTR dms = SysAllocString(u"old"), utm = SysAllocString(u"old"), mgrs = SysAllocString(u"old");
  IPoint* p84 = held84;
  IPoint* pd = held;
  VARIANT v = text_variant(u"0461500.00N/0073000.00E");
  ASSERT_HR(S_OK, tool->ConvertLocation(v, 2, index_variant(0), index_variant(0), &p84, &pd, &dms, &utm, &mgrs));
  EXPECT_NE(held84, p84);
  // The call released the reference it was handed, so ours is the last; the
  // BSTRs handed in were freed too (a leak checker sees any that were not).
  EXPECT_EQ(0u, held84->Release());
  EXPECT_EQ(0u, held->Release());
  EXPECT_EQ("0461500.00N/0073000.00E", utf8(dms));
  p84->Release();
  pd->Release();
  SysFreeString(dms), SysFreeString(utm), SysFreeString(mgrs);
  VariantClear(&v);

  // A null out-pointer: E_POINTER, and nothing else is touched.
  BSTR keep = SysAllocString(u"kept");
  IPoint* none = nullptr;
  EXPECT_HR(E_POINTER,
            tool->ConvertLocation(v, 9, index_variant(0), index_variant(0), nullptr, &none, &keep, &keep, &keep));
  EXPECT_EQ("kept", utf8(keep));
  SysFreeString(keep);
}

}  // namespace
}  // namespace drav::measure
