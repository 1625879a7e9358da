// Class factories, the server exports built on them, and the GUID enumerator.
#include "orvane/com/com.h"
#include "orvane/com/enumerator.h"
#include "orvane/com/factory.h"
#include "orvane/com/testing.h"
#include "test_objects.h"

using namespace orvane::com;

namespace {

constexpr CLSID kCounted = make_guid("6B0E7A10-0000-4000-8000-00000000F001");
constexpr CLSID kAggregatable = make_guid("6B0E7A10-0000-4000-8000-00000000F002");
constexpr CLSID kUnknownClass = make_guid("6B0E7A10-0000-4000-8000-00000000F0FF");

// A class that accepts an outer object and records it.
class Inner final : public ComObject<Inner, IPersist> {
 public:
  static inline IUnknown* last_outer = nullptr;
  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    last_outer = outer;
    return create_object<Inner>(riid, ppv);
  }
  HRESULT GetClassID(CLSID* p) override { return *p = kAggregatable, S_OK; }
};

const ClassEntry kClasses[] = {
    {kCounted, creator<drav_test::Counted>},
    {kAggregatable, creator<Inner>},
};

ComPtr<IClassFactory> factory_for(REFCLSID clsid) {
  ComPtr<IClassFactory> f;
  EXPECT_HR(S_OK, get_class_object(kClasses, clsid, IID_IClassFactory, f.put_void()));
  return f;
}

}  // namespace

TEST(ClassFactory, CreatesAndRefusesAggregation) {
  ComPtr<IClassFactory> f = factory_for(kCounted);
  ASSERT_TRUE(f);
  ComPtr<IPersist> made;
  ASSERT_HR(S_OK, f->CreateInstance(nullptr, IID_IPersist, made.put_void()));
  EXPECT_EQ(drav_test::Counted::live, 1);

  ComPtr<drav_test::Counted> outer = make_object<drav_test::Counted>();
  void* p = reinterpret_cast<void*>(1);
  EXPECT_HR(CLASS_E_NOAGGREGATION, f->CreateInstance(outer->unknown(), IID_IUnknown, &p));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(drav_test::Counted::live, 2);  // nothing was made
  EXPECT_HR(E_NOINTERFACE, f->CreateInstance(nullptr, IID_IStream, &p));
  EXPECT_EQ(p, nullptr);

  // A class that declares create() is handed the outer object; aggregation
  // must ask for IUnknown.
  ComPtr<IClassFactory> g = factory_for(kAggregatable);
  ComPtr<IUnknown> inner;
  ASSERT_HR(S_OK, g->CreateInstance(outer->unknown(), IID_IUnknown, inner.put_void()));
  EXPECT_EQ(Inner::last_outer, outer->unknown());
  EXPECT_HR(CLASS_E_NOAGGREGATION, g->CreateInstance(outer->unknown(), IID_IPersist, &p));
}

TEST(ClassFactory, ServerExportsAndUnloading) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, get_class_object(kClasses, kUnknownClass, IID_IClassFactory, &p));
  EXPECT_EQ(p, nullptr);
  EXPECT_HR(E_NOINTERFACE, get_class_object(kClasses, kCounted, IID_IPersist, &p));

  EXPECT_HR(S_OK, can_unload_now());
  {
    ComPtr<IClassFactory> f = factory_for(kCounted);
    EXPECT_HR(S_FALSE, can_unload_now());  // the factory itself is a live object
    ASSERT_HR(S_OK, f->LockServer(TRUE));
    EXPECT_EQ(this_module().locks.load(), 1);
    f = nullptr;
    EXPECT_HR(S_FALSE, can_unload_now());  // locked
    factory_for(kCounted)->LockServer(FALSE);
    EXPECT_EQ(this_module().locks.load(), 0);
  }
  EXPECT_HR(S_OK, can_unload_now());
}

TEST(GuidEnum, NextSkipResetClone) {
  const GUID a = make_guid("00000000-0000-0000-0000-00000000000A");
  const GUID b = make_guid("00000000-0000-0000-0000-00000000000B");
  const GUID c = make_guid("00000000-0000-0000-0000-00000000000C");
  ComPtr<IEnumGUID> e = make_guid_enum({a, b, c});
  ASSERT_TRUE(e);
  GUID got[3] = {};
  ULONG n = 9;
  EXPECT_HR(S_OK, e->Next(1, got, nullptr));
  EXPECT_EQ(got[0], a);
  ComPtr<IEnumGUID> clone;
  ASSERT_HR(S_OK, e->Clone(clone.put()));
  EXPECT_HR(S_FALSE, e->Next(3, got, &n));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(got[1], c);
  EXPECT_HR(S_OK, clone->Next(1, got, &n));  // the clone kept its own position
  EXPECT_EQ(got[0], b);
  EXPECT_HR(S_FALSE, clone->Skip(5));
  EXPECT_HR(S_FALSE, clone->Next(1, got, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_HR(S_OK, clone->Reset());
  EXPECT_HR(S_OK, clone->Skip(2));
  EXPECT_HR(S_OK, clone->Next(1, got, nullptr));
  EXPECT_EQ(got[0], c);
  EXPECT_HR(E_POINTER, e->Next(2, got, nullptr));
  EXPECT_HR(E_POINTER, e->Next(1, nullptr, &n));
}

// An object counts in the module of the library that made it, whether or not
// its constructor was inlined: the error object is made in the runtime's
// library, so this program's count and DllCanUnloadNow do not see it. This
// guards builds without inlining (Debug): where the constructor is inlined,
// no copy of it is there to be bound to the program's.
TEST(ClassFactory, ObjectsCountInTheLibraryThatMadeThem) {
  const LONG before = this_module().objects.load();
  ComPtr<ICreateErrorInfo> made;
  ASSERT_HR(S_OK, CreateErrorInfo(made.put()));
  EXPECT_EQ(this_module().objects.load(), before);
  EXPECT_HR(S_OK, can_unload_now());
}
