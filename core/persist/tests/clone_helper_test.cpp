// CloneHelper: cloning, assignment, comparison and identity through
// ICloneHelper and IVBCloneHelper, and their messages.
#include <gtest/gtest.h>

#include "drav/core/CloneHelper.h"
#include "persist_test_support.h"

namespace {

using namespace drav::core::testing;

// Persists through neither IPersistStream nor variant persistence.
class CPersistOnly final : public orvane::com::ComObject<CPersistOnly, IPersist> {
 public:
  HRESULT GetClassID(CLSID* c) override {
    *c = CLSID_NULL;
    return S_OK;
  }

 private:
  // Private, so a test can neither put the object on the stack nor delete it directly; its
  // lifetime is left to the reference count.
  ~CPersistOnly() override = default;
};

// Gives each test a fresh helper. helper_ and vb_ are two interfaces of that one object, so a test
// can compare the plain and the VB methods. A fatal assertion in SetUp keeps the test body from
// running.
class CloneHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_classes();
    ASSERT_HR(S_OK, drav::core::CreateCloneHelper(nullptr, ICloneHelper::iid, helper_.put_void()));
    vb_ = helper_.as<IVBCloneHelper>();
    ASSERT_TRUE(vb_);
  }
  ComPtr<ICloneHelper> helper_;
  ComPtr<IVBCloneHelper> vb_;
};

// Shows that state travels by Clone and by both forms of assignment, and that null arguments are
// refused. The copy is checked through IsEqual, the assignment targets by reading their names
// directly.
TEST_F(CloneHelperTest, CloneAndAssignCarryTheState) {
  auto a = make_storable<CTestStorable>();
  a->name = Bstr("source");
  ComPtr<IPersist> copy;
  ASSERT_HR(S_OK, helper_->Clone(persist_of(a->unknown()), copy.put()));
  VARIANT_BOOL equal = VARIANT_FALSE;
  ASSERT_HR(S_OK, helper_->IsEqual(persist_of(a->unknown()), copy.get(), &equal));
  EXPECT_EQ(VARIANT_TRUE, equal);

  // b is a new object, so the name found in it can only have come from Assign.
  auto b = make_storable<CTestStorable>();
  ASSERT_HR(S_OK, helper_->Assign(persist_of(a->unknown()), persist_of(b->unknown())));
  EXPECT_EQ("source", b->name.utf8());

  // A target that persists through neither interface stays as it is.
  auto neither = orvane::com::make_object<CPersistOnly>();
  EXPECT_HR(S_OK, helper_->Assign(persist_of(a->unknown()), neither.get()));

  // A target with variant persistence only takes the source's variant data.
  auto v1 = orvane::com::make_object<CTestVariantThing>();
  auto v2 = orvane::com::make_object<CTestVariantThing>();
  v1->name = Bstr("variant");
  EXPECT_HR(S_OK, helper_->Assign(persist_of(v1->unknown()), persist_of(v2->unknown())));
  EXPECT_EQ("variant", v2->name.utf8());
  // The source is renamed because v2 already holds "variant"; without a new value the VBAssign
  // check would pass even if nothing were copied.
  v1->name = Bstr("again");
  EXPECT_HR(S_OK, vb_->VBAssign(v1->unknown(), v2->unknown()));
  EXPECT_EQ("again", v2->name.utf8());

  // Each of these calls has one null argument, so the expected E_POINTER can be traced to that
  // argument.
  EXPECT_HR(E_POINTER, helper_->Clone(nullptr, copy.put()));
  EXPECT_HR(E_POINTER, helper_->Assign(nullptr, persist_of(b->unknown())));
  EXPECT_HR(E_POINTER, helper_->IsEqual(persist_of(a->unknown()), nullptr, &equal));
}

TEST_F(CloneHelperTest, IdentityIsByPointerOrByCOMIdentity) {
  auto a = make_storable<CTestStorable>();
  auto b = make_storable<CTestStorable>();
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_HR(S_OK, helper_->IsIdentical(persist_of(a->unknown()), persist_of(a->unknown()), &same));
  EXPECT_EQ(VARIANT_TRUE, same);
  // Two new objects have equal state, as VBAssignAndVBIsEqual shows, and still are not identical:
  // state plays no part here.
  EXPECT_HR(S_OK, helper_->IsIdentical(persist_of(a->unknown()), persist_of(b->unknown()), &same));
  EXPECT_EQ(VARIANT_FALSE, same);
  EXPECT_HR(E_POINTER, helper_->IsIdentical(persist_of(a->unknown()), nullptr, &same));

  // One object through two of its interfaces.
  IUnknown* as_stream = static_cast<IPersistStream*>(a.get());
  IUnknown* as_clone = static_cast<IClone*>(a.get());
  // The casts select two base subobjects with different addresses. This assertion makes sure that
  // the next call cannot succeed by comparing raw pointers and has to resolve the COM identity.
  ASSERT_NE(as_stream, as_clone);
  EXPECT_HR(S_OK, vb_->VBIsIdentical(as_stream, as_clone, &same));
  EXPECT_EQ(VARIANT_TRUE, same);
  // Two nulls count as identical for VBIsIdentical, whereas IsIdentical answers a null second
  // argument with E_POINTER.
  EXPECT_HR(S_OK, vb_->VBIsIdentical(nullptr, nullptr, &same));
  EXPECT_EQ(VARIANT_TRUE, same);
  // same is still VARIANT_TRUE from the call before, so the expected VARIANT_FALSE proves that the
  // result was written.
  EXPECT_HR(S_OK, vb_->VBIsIdentical(as_stream, b->unknown(), &same));
  EXPECT_EQ(VARIANT_FALSE, same);
  EXPECT_HR(E_POINTER, vb_->VBIsIdentical(as_stream, as_clone, nullptr));
}

TEST_F(CloneHelperTest, VBCloneReportsItsRefusals) {
  auto a = make_storable<CTestStorable>();
  a->name = Bstr("vb");
  ComPtr<IUnknown> copy;
  ASSERT_HR(S_OK, vb_->VBClone(a->unknown(), copy.put()));
  // The downcast is valid only because the clone has the class of its source. The temporary
  // pointer from as ends with this statement; copy keeps the object alive for the checks that
  // follow.
  auto* c = static_cast<CTestStorable*>(copy.as<IPersistStream>().get());
  ASSERT_NE(nullptr, c);
  EXPECT_EQ("vb", c->name.utf8());

  // One refused VBClone call. null_out passes nullptr instead of the address of out, and
  // filled_out lets out start with a pointer already in it. message is compared letter for letter,
  // so its spelling is part of the expectation.
  struct Case {
    const char* label;
    IUnknown* cloner;
    bool null_out;
    bool filled_out;
    HRESULT expected;
    const char16_t* message;
  };
  const Case cases[] = {
      {"null cloner", nullptr, false, false, E_POINTER, u"Null input IUnknown"},
      {"null out", a->unknown(), true, false, E_POINTER, u"Output IUnknown ** points to NULL, not IUnknown *"},
      {"filled out", a->unknown(), false, true, E_INVALIDARG, u"Output IUknown is already Instanciated."},
  };
  for (const Case& k : cases) {
    // out only borrows the pointer owned by copy, so it must not be released here.
    IUnknown* out = k.filled_out ? copy.get() : nullptr;
    EXPECT_HR(k.expected, vb_->VBClone(k.cloner, k.null_out ? nullptr : &out)) << k.label;
    // Read directly after the call, because COM keeps one error object per thread and a later
    // error would replace it.
    EXPECT_EQ(k.message, orvane::com::current_error_description()) << k.label;
    if (k.filled_out) {
      EXPECT_EQ(copy.get(), out) << k.label;  // left as it was
    }
  }
  // An object that cannot be saved.
  auto plain = orvane::com::make_object<CTestPlain>();
  // Starts as null so that the call gets past the check for a filled pointer and fails at saving.
  // It must still be null afterwards, which also means there is nothing to release.
  IUnknown* out = nullptr;
  EXPECT_HR(E_FAIL, vb_->VBClone(plain->unknown(), &out));
  EXPECT_EQ(u"Failed to Save Input IUnknown into the Memory Stream", orvane::com::current_error_description());
  EXPECT_EQ(nullptr, out);
}

// The two refusals of VBAssign differ: an unsuitable target gives E_POINTER, a null source
// E_INVALIDARG.
TEST_F(CloneHelperTest, VBAssignAndVBIsEqual) {
  auto a = make_storable<CTestStorable>();
  auto b = make_storable<CTestStorable>();
  // A target without variant persistence.
  EXPECT_HR(E_POINTER, vb_->VBAssign(a->unknown(), b->unknown()));
  EXPECT_HR(E_INVALIDARG, vb_->VBAssign(nullptr, b->unknown()));

  VARIANT_BOOL equal = VARIANT_TRUE;
  EXPECT_HR(S_OK, vb_->VBIsEqual(a->unknown(), b->unknown(), &equal));
  EXPECT_EQ(VARIANT_TRUE, equal);
  // Only the name differs now, so the change from VARIANT_TRUE to VARIANT_FALSE shows that the
  // name takes part in the comparison.
  b->name = Bstr("different");
  EXPECT_HR(S_OK, vb_->VBIsEqual(a->unknown(), b->unknown(), &equal));
  EXPECT_EQ(VARIANT_FALSE, equal);
  EXPECT_HR(E_INVALIDARG, vb_->VBIsEqual(nullptr, b->unknown(), &equal));
  EXPECT_EQ(VARIANT_FALSE, equal);
  EXPECT_HR(E_POINTER, vb_->VBIsEqual(a->unknown(), b->unknown(), nullptr));
}

// Covers the three states of the out argument: null, pointing to an empty pointer, and pointing to
// a filled one. Only the second succeeds.
TEST_F(CloneHelperTest, CreateObjectStreamWantsAnEmptyPointer) {
  EXPECT_HR(E_FAIL, drav::core::CloneHelper_CreateObjectStream(nullptr));
  EXPECT_EQ(u"Input Pointer to Object Stream Pointer points to NULL instead of an Object Stream Pointer",
            orvane::com::current_error_description());
  ComPtr<IObjectStream> objects;
  ASSERT_HR(S_OK, drav::core::CloneHelper_CreateObjectStream(objects.put()));
  ASSERT_TRUE(objects);
  // A raw copy of the pointer without a reference of its own; objects remains the owner while the
  // call is refused.
  IObjectStream* filled = objects.get();
  EXPECT_HR(E_FAIL, drav::core::CloneHelper_CreateObjectStream(&filled));
  EXPECT_EQ(u"IObjectStream * does not point to NULL as it should.", orvane::com::current_error_description());
  ComPtr<IStream> underlying;
  // The new object stream already has an underlying stream; the caller does not have to attach
  // one.
  EXPECT_HR(S_OK, objects->get_Stream(underlying.put()));
  EXPECT_TRUE(underlying);
}

}  // namespace
