// SAFEARRAY: bounds, locking, element ownership, deep copy and resizing.
#include <vector>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "test_objects.h"

using namespace orvane::com;

namespace {
// The result of the destroy call is checked too, so an array that is still locked when its owner
// goes out of scope fails the test.
struct ArrayDeleter {
  void operator()(SAFEARRAY* p) const { EXPECT_HR(S_OK, SafeArrayDestroy(p)); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;
}  // namespace

TEST(SafeArray, VectorBoundsAndIndexErrors) {
  // The arguments are the lower bound 5 and the count 3, so the valid indexes run from 5 to 5 + 3
  // - 1 = 7.
  Array a(SafeArrayCreateVector(VT_I4, 5, 3));
  ASSERT_TRUE(a);
  LONG lb = 0, ub = 0;
  EXPECT_HR(S_OK, SafeArrayGetLBound(a.get(), 1, &lb));
  EXPECT_HR(S_OK, SafeArrayGetUBound(a.get(), 1, &ub));
  EXPECT_EQ(lb, 5);
  EXPECT_EQ(ub, 7);
  // Dimensions are numbered from 1. For a vector both 0 and 2 are therefore out of range.
  EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetLBound(a.get(), 2, &lb));
  EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetUBound(a.get(), 0, &ub));
  EXPECT_EQ(SafeArrayGetDim(a.get()), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(a.get()), 4u);
  VARTYPE vt = VT_EMPTY;
  EXPECT_HR(S_OK, SafeArrayGetVartype(a.get(), &vt));
  EXPECT_EQ(vt, VT_I4);

  // 4 lies just below the lower bound and 8 just above the upper one.
  for (LONG i : {4, 8, -5}) {
    LONG value = 1;
    EXPECT_HR(DISP_E_BADINDEX, SafeArrayPutElement(a.get(), &i, &value)) << i;
    EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetElement(a.get(), &i, &value)) << i;
  }
  LONG idx = 7, value = 99, read = 0;
  EXPECT_HR(S_OK, SafeArrayPutElement(a.get(), &idx, &value));
  EXPECT_HR(S_OK, SafeArrayGetElement(a.get(), &idx, &read));
  EXPECT_EQ(read, 99);
  // Index 7 less the lower bound 5 is offset 2 in the data.
  EXPECT_EQ(static_cast<LONG*>(a->pvData)[2], 99);
  idx = 5;
  EXPECT_HR(S_OK, SafeArrayGetElement(a.get(), &idx, &read));
  EXPECT_EQ(read, 0);  // elements start zeroed

  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, nullptr), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0x7FFFFFFF, 2), nullptr);  // upper bound past LONG
  EXPECT_HR(S_OK, SafeArrayDestroy(nullptr));
}

TEST(SafeArray, LocksGuardDestroyAndRedim) {
  // Held as a raw pointer, because this test calls SafeArrayDestroy itself and expects some of the
  // calls to fail.
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_NE(a, nullptr);
  void* data = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(a, &data));
  EXPECT_EQ(data, a->pvData);
  ASSERT_HR(S_OK, SafeArrayLock(a));
  // SafeArrayAccessData takes a lock just as SafeArrayLock does, so the two calls add up to 2.
  // Both must be undone before the array can be resized or destroyed.
  EXPECT_EQ(a->cLocks, 2u);
  SAFEARRAYBOUND bigger{8, 0};
  EXPECT_HR(DISP_E_ARRAYISLOCKED, SafeArrayRedim(a, &bigger));
  EXPECT_HR(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(a));
  ASSERT_HR(S_OK, SafeArrayUnlock(a));
  EXPECT_HR(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(a));  // still accessed
  ASSERT_HR(S_OK, SafeArrayUnaccessData(a));
  // The count is back at 0, and one more unlock is refused; it must not run below zero.
  EXPECT_HR(E_UNEXPECTED, SafeArrayUnlock(a));
  EXPECT_HR(S_OK, SafeArrayDestroy(a));

  // A variant holding a locked array cannot be cleared either.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  ASSERT_HR(S_OK, SafeArrayLock(v.parray));
  // The refused clear leaves the variant with its array, so the array can be unlocked through it
  // and cleared after that.
  EXPECT_HR(DISP_E_ARRAYISLOCKED, VariantClear(&v));
  ASSERT_HR(S_OK, SafeArrayUnlock(v.parray));
  EXPECT_HR(S_OK, VariantClear(&v));
}

TEST(SafeArray, ElementsOwnTheirValues) {
  // The checks below use absolute numbers of live objects, which only works from a start of zero.
  ASSERT_EQ(drav_test::Counted::live, 0);
  {
    Array names(SafeArrayCreateVector(VT_BSTR, 0, 2));
    Array objects(SafeArrayCreateVector(VT_UNKNOWN, 0, 2));
    Array variants(SafeArrayCreateVector(VT_VARIANT, 1, 1));
    ASSERT_TRUE(names && objects && variants);

    Bstr text(u"first");
    LONG i = 0;
    ASSERT_HR(S_OK, SafeArrayPutElement(names.get(), &i, text.get()));  // the BSTR itself is passed
    EXPECT_NE(static_cast<BSTR*>(names->pvData)[0], text.get());       // and copied
    BSTR out = nullptr;
    // The element comes back as a new string owned by the caller; attaching it in the next line
    // frees it.
    ASSERT_HR(S_OK, SafeArrayGetElement(names.get(), &i, &out));
    EXPECT_EQ(Bstr::attach(out).view(), u"first");

    {
      ComPtr<drav_test::Counted> obj = make_object<drav_test::Counted>();
      ASSERT_HR(S_OK, SafeArrayPutElement(objects.get(), &i, obj->unknown()));
      i = 1;
      ASSERT_HR(S_OK, SafeArrayPutElement(objects.get(), &i, obj->unknown()));
      ASSERT_HR(S_OK, SafeArrayPutElement(objects.get(), &i, nullptr));  // replacing releases
      // One reference is held by obj and one by slot 0. The one in slot 1 went when null replaced
      // it.
      EXPECT_EQ(obj->ref_count(), 2);
      // The variant adds a third reference, and the copy of it stored in the array a fourth.
      Variant held(obj->unknown());
      i = 1;
      ASSERT_HR(S_OK, SafeArrayPutElement(variants.get(), &i, const_cast<VARIANT*>(held.get())));
      EXPECT_EQ(obj->ref_count(), 4);
    }
    // obj and held are gone. The object lives on through slot 0 of objects and through the stored
    // variant.
    EXPECT_EQ(drav_test::Counted::live, 1);

    // A deep copy holds references of its own.
    SAFEARRAY* copy = nullptr;
    ASSERT_HR(S_OK, SafeArrayCopy(objects.get(), &copy));
    SAFEARRAY* names_copy = nullptr;
    ASSERT_HR(S_OK, SafeArrayCopy(names.get(), &names_copy));
    EXPECT_NE(static_cast<BSTR*>(names_copy->pvData)[0], static_cast<BSTR*>(names->pvData)[0]);
    EXPECT_EQ(bstr_view(static_cast<BSTR*>(names_copy->pvData)[0]), u"first");
    objects.reset();
    variants.reset();
    // Both originals that held the object are destroyed, so the copy alone keeps it alive.
    EXPECT_EQ(drav_test::Counted::live, 1);
    EXPECT_HR(S_OK, SafeArrayDestroy(copy));
    EXPECT_HR(S_OK, SafeArrayDestroy(names_copy));
    EXPECT_EQ(drav_test::Counted::live, 0);
  }
  // A non-null marker that is never followed; copying a null array succeeds and must set the
  // result to null.
  SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
  EXPECT_HR(S_OK, SafeArrayCopy(nullptr, &none));
  EXPECT_EQ(none, nullptr);
}

TEST(SafeArray, TwoDimensionsFirstIndexFastest) {
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}};  // rows 1..2, columns 10..12
  Array a(SafeArrayCreate(VT_I2, 2, bounds));
  ASSERT_TRUE(a);
  LONG lb2 = 0, ub2 = 0;
  EXPECT_HR(S_OK, SafeArrayGetLBound(a.get(), 2, &lb2));
  EXPECT_HR(S_OK, SafeArrayGetUBound(a.get(), 2, &ub2));
  EXPECT_EQ(lb2, 10);
  EXPECT_EQ(ub2, 12);
  for (LONG c = 10; c <= 12; ++c)
    for (LONG r = 1; r <= 2; ++r) {
      LONG idx[2] = {r, c};
      // Each value spells its own index: 212 is row 2, column 12.
      SHORT v = static_cast<SHORT>(r * 100 + c);
      ASSERT_HR(S_OK, SafeArrayPutElement(a.get(), idx, &v));
    }
  const SHORT* d = static_cast<SHORT*>(a->pvData);
  // The offset is (row - 1) + (column - 10) * 2. Row 1, column 11 is at offset 2, and row 2,
  // column 12 at offset 5.
  EXPECT_EQ(d[0], 110);
  EXPECT_EQ(d[1], 210);
  EXPECT_EQ(d[2], 111);
  EXPECT_EQ(d[5], 212);
  // Row 3 is past the upper bound of 2, although the column is valid.
  LONG out_of_range[2] = {3, 10};
  SHORT v;
  EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetElement(a.get(), out_of_range, &v));

  // Redim changes the last dimension and keeps what stays.
  SAFEARRAYBOUND two_columns{2, 10};
  ASSERT_HR(S_OK, SafeArrayRedim(a.get(), &two_columns));
  // Columns 10 and 11 remain. As the last dimension varies slowest, cutting it only drops the end
  // of the data, and this element stays at offset 3.
  LONG last[2] = {2, 11};
  ASSERT_HR(S_OK, SafeArrayGetElement(a.get(), last, &v));
  EXPECT_EQ(v, 211);
  LONG gone[2] = {1, 12};
  EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetElement(a.get(), gone, &v));
}

TEST(SafeArray, RedimReleasesAndZeroFills) {
  ASSERT_EQ(drav_test::Counted::live, 0);
  Array a(SafeArrayCreateVector(VT_UNKNOWN, 0, 2));
  for (LONG i = 0; i < 2; ++i) {
    ComPtr<drav_test::Counted> obj = make_object<drav_test::Counted>();
    // obj ends with each round, so from then on the array holds the only reference to the object.
    ASSERT_HR(S_OK, SafeArrayPutElement(a.get(), &i, obj->unknown()));
  }
  EXPECT_EQ(drav_test::Counted::live, 2);
  SAFEARRAYBOUND one{1, 0};
  // Shrinking to one element must release the object in slot 1, which brings the count down from 2
  // to 1.
  ASSERT_HR(S_OK, SafeArrayRedim(a.get(), &one));
  EXPECT_EQ(drav_test::Counted::live, 1);
  SAFEARRAYBOUND three{3, 0};
  ASSERT_HR(S_OK, SafeArrayRedim(a.get(), &three));
  // New slots have to be null, because destroying the array releases each non-null element.
  EXPECT_EQ(static_cast<IUnknown**>(a->pvData)[2], nullptr);
  a.reset();
  EXPECT_EQ(drav_test::Counted::live, 0);
}
