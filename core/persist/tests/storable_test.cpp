// The storable-object bases: StorableObjectImpl's IPersistStream and IClone,
// and utils::StorableObject with its typed values, persistence version and
// trace lines.
#include <gtest/gtest.h>

#include <orvane/os/ui.h>

#include "drav/core/StorableObject.h"
#include "persist_test_support.h"

namespace {

using namespace drav::core::testing;
using orvane::com::Variant;

// Gives each test the registered test classes and an empty debug output, so a test can count the
// trace lines it causes itself.
class StorableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_classes();
    // Lines traced by an earlier test in the same process would otherwise break the checks below
    // that expect no line or exactly one.
    orvane::os::clear_debug_output();
  }
};

TEST_F(StorableTest, CloneGivesAnEqualObjectOfTheSameClass) {
  auto a = make_storable<CTestStorable>();
  a->name = Bstr("alpha");
  a->value = Variant(2.5);
  ComPtr<IClone> copy;
  ASSERT_HR(S_OK, a->Clone(copy.put()));
  ASSERT_TRUE(copy);
  auto persist = copy.as<IPersistStream>();
  CLSID clsid{};
  ASSERT_HR(S_OK, persist->GetClassID(&clsid));
  EXPECT_EQ(CLSID_TestStorable, clsid);
  // The cast is unchecked and relies on the CLSID just compared. c is a bare pointer to the object
  // that copy and persist hold, so a change made through c is also seen through copy.
  auto* c = static_cast<CTestStorable*>(persist.get());
  EXPECT_NE(static_cast<void*>(c), static_cast<void*>(a.get()));
  EXPECT_EQ("alpha", c->name.utf8());
  EXPECT_EQ(VT_R8, c->value.vt());

  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_HR(S_OK, a->IsEqual(copy.get(), &same));
  EXPECT_EQ(VARIANT_TRUE, same);
  // IsIdentical returns S_OK for two different objects as well, so its answer has to be read from
  // the out value. IsEqual, in contrast, returns S_FALSE when the objects differ.
  EXPECT_HR(S_OK, a->IsIdentical(copy.get(), &same));
  EXPECT_EQ(VARIANT_FALSE, same);
  // A second interface pointer to a itself, obtained through its IUnknown, for which identity must
  // hold.
  ComPtr<IClone> self = ComPtr<IUnknown>(a->unknown()).as<IClone>();
  EXPECT_HR(S_OK, a->IsIdentical(self.get(), &same));
  EXPECT_EQ(VARIANT_TRUE, same);

  c->name = Bstr("beta");
  EXPECT_HR(S_FALSE, a->IsEqual(copy.get(), &same));
  EXPECT_EQ(VARIANT_FALSE, same);
  // Assign brings the copy back to the original's state.
  EXPECT_HR(S_OK, copy->Assign(self.get()));
  EXPECT_EQ("alpha", c->name.utf8());
  EXPECT_HR(S_OK, a->IsEqual(copy.get(), &same));
  EXPECT_EQ(VARIANT_TRUE, same);
}

TEST_F(StorableTest, ObjectsOfDifferentClassesAreNeverEqual) {
  auto a = make_storable<CTestStorable>();
  auto b = make_storable<CTestStorableTwin>();
  // With equal names and both values left empty, the two objects differ in nothing but their
  // CLSID, so the unequal answer has to come from the class.
  a->name = b->name = Bstr("same");
  ComPtr<IClone> other = ComPtr<IUnknown>(b->unknown()).as<IClone>();
  // Starts as true so that the false below must have been written by IsEqual.
  VARIANT_BOOL equal = VARIANT_TRUE;
  EXPECT_HR(S_FALSE, a->IsEqual(other.get(), &equal));
  EXPECT_EQ(VARIANT_FALSE, equal);
}

TEST_F(StorableTest, BaseContractOfIPersistStream) {
  auto a = make_storable<CTestEmptyStorable>();
  EXPECT_HR(S_FALSE, a->IsDirty());
  ULARGE_INTEGER size{};
  EXPECT_HR(E_NOTIMPL, a->GetSizeMax(&size));
  // The four bytes are the base's version as a little-endian 32-bit number, here 9. Load accepts
  // it and stops right behind it, at position 4.
  auto s = memory_stream("09 00 00 00");
  EXPECT_HR(S_OK, a->Load(s.get()));  // the version read is not used
  EXPECT_EQ(4u, position(s.get()));
  EXPECT_HR(ERROR_INVALID_DATA_HR, a->Load(memory_stream("09").get()));
}

TEST_F(StorableTest, WithoutHelpersTheMethodsFail) {
  auto a = make_storable<CTestStorable>();
  // Clone reports the lost helpers as E_FAIL with an error text, while the other methods below
  // answer E_POINTER.
  a->drop_helpers();
  ComPtr<IClone> copy;
  EXPECT_HR(E_FAIL, a->Clone(copy.put()));
  EXPECT_EQ(u"NULL Clone helper, did you call FinalConstruct?", orvane::com::current_error_description());
  auto s = memory_stream();
  EXPECT_HR(E_POINTER, a->Save(s.get(), TRUE));
  EXPECT_HR(E_POINTER, a->Load(s.get()));
  VARIANT_BOOL b;
  ComPtr<IClone> self = ComPtr<IUnknown>(a->unknown()).as<IClone>();
  EXPECT_HR(E_POINTER, a->Assign(self.get()));
  EXPECT_HR(E_POINTER, a->IsEqual(self.get(), &b));
  EXPECT_HR(E_POINTER, a->IsIdentical(self.get(), &b));
}

// ---------------------------------------------------------------- utils::StorableObject

constexpr CLSID CLSID_TestVersioned = make_guid("5B7C2E90-4A1D-4C3B-8E6F-1D2C3B4A5F70");

// Stores five typed values behind a persistence version. The stream carries no field names or
// tags, so Load must read in exactly the order in which Save writes.
class CVersioned final : public utils::StorableObject<CVersioned> {
 public:
  utils::wide_string text;
  LONG number = 0;
  bool flag = false;
  GUID guid = GUID_NULL;
  Bstr raw;

  HRESULT FinalConstruct() {
    // The version that Save writes and the highest one that Load accepts: 2 loads, 3 is refused.
    current_version_ = 2;
    return create_helpers();
  }
  HRESULT GetClassID(CLSID* c) override {
    if (!c) return E_INVALIDARG;
    *c = CLSID_TestVersioned;
    return S_OK;
  }
  HRESULT Save(IStream* s, BOOL) override {
    // The typed calls report failure by throwing ComError. The first failure skips the remaining
    // fields and becomes the HRESULT that the interface method returns.
    try {
      save_to_stream(s, current_version_);
      save_to_stream(s, text);
      save_to_stream(s, number);
      save_to_stream(s, flag);
      save_to_stream(s, guid);
      save_to_stream(s, raw.get());
      return S_OK;
    } catch (const orvane::com::ComError& e) {
      return e.hr();
    }
  }
  HRESULT Load(IStream* s) override {
    try {
      // Has to come first: it throws for a newer version before any field has been changed.
      load_persistence_version(s);
      load_from_stream(s, text);
      load_from_stream(s, number);
      load_from_stream(s, flag);
      load_from_stream(s, guid);
      load_from_stream(s, raw);
      return S_OK;
    } catch (const orvane::com::ComError& e) {
      return e.hr();
    }
  }
  // Lets a test see the version read from the stream, which is kept even when the load is refused.
  SHORT loaded_version() const { return loaded_version_; }

 private:
  ~CVersioned() override = default;
};

TEST_F(StorableTest, UtilsStorableWritesItsVersionAndTypedValues) {
  auto v = make_storable<CVersioned>();
  v->number = 3;
  v->flag = true;
  auto s = memory_stream();
  // The expected 29 bytes are 2 for the version, 5 for the empty text (presence byte and zero
  // count), 4 for the number, 1 for the flag, 16 for the GUID and 1 for the null BSTR.
  ASSERT_HR(S_OK, v->Save(s.get(), TRUE));
  // Version 2, an empty text written present, 3, true, the null GUID, a null BSTR.
  EXPECT_EQ(
      "02 00 01 00 00 00 00 03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", hex_of(s.get()));
  EXPECT_HR(S_FALSE, v->IsDirty());
}

TEST_F(StorableTest, UtilsStorableRefusesNewerStreams) {
  // Puts a version in front of one fixed body: the text "A", the number 7, the flag byte 02, a
  // GUID and a null BSTR.
  auto body = [](const char* version) {
    return std::string(version) + " 01 01 00 00 00 41 00 07 00 00 00 02 " +
           "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00";
  };
  // The version is a signed 16-bit number, so FF FF is -1, which is not above 2 and loads like an
  // older version.
  for (const char* ok : {"02 00", "01 00", "FF FF"}) {
    auto v = make_storable<CVersioned>();
    ASSERT_HR(S_OK, v->Load(memory_stream(body(ok)).get())) << ok;
    EXPECT_EQ(u"A", v->text.view());
    EXPECT_EQ(7, v->number);
    EXPECT_FALSE(v->flag);  // 02 is not true
    EXPECT_TRUE(v->raw.is_null());
  }
  EXPECT_TRUE(orvane::os::debug_output_lines().empty());

  auto v = make_storable<CVersioned>();
  EXPECT_HR(E_FAIL, v->Load(memory_stream(body("03 00")).get()));
  // The version is stored before it is compared, so the refused 3 stays visible while the text is
  // still empty.
  EXPECT_EQ(3, v->loaded_version());
  EXPECT_TRUE(v->text.empty());
  const auto lines = orvane::os::debug_output_lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("VERSION: 3 > 2", lines[0]);
}

TEST_F(StorableTest, UtilsStorableTracesAFailingRead) {
  // The stream below holds version 2, the null text 00 and then 05 00, just two of the four bytes
  // that the number needs.
  auto v = make_storable<CVersioned>();
  // A stored null text reads as the empty text; then the stream ends.
  EXPECT_HR(ERROR_INVALID_DATA_HR, v->Load(memory_stream("02 00 00 05 00").get()));
  EXPECT_TRUE(v->text.empty());
  const auto lines = orvane::os::debug_output_lines();
  ASSERT_EQ(1u, lines.size());
  // A find result of 0 means that the line starts with this text. The line number that follows is
  // left out of the comparison.
  EXPECT_EQ(0u, lines[0].find(">>> Function .\\sources\\StorableObject::utils::StorableObject_base::load_from_stream "
                              "failed in line "))
      << lines[0];
}

TEST_F(StorableTest, UtilsStorableClonesThroughItsHelper) {
  // register_test_classes does not cover this class, so it is registered here, before Clone needs
  // it.
  orvane::com::register_builtin_class(CLSID_TestVersioned, u"DravTest.Versioned",
                                      &drav::core::create_storable<CVersioned>);
  auto v = make_storable<CVersioned>();
  v->text = u"statement";
  v->guid = make_guid("03020100-0504-0706-0809-0A0B0C0D0E0F");
  ComPtr<IClone> copy;
  ASSERT_HR(S_OK, v->Clone(copy.put()));
  // The pointer returned by as() is released at the end of this statement. c stays valid because
  // copy still holds the object.
  auto* c = static_cast<CVersioned*>(copy.as<IPersistStream>().get());
  EXPECT_EQ(u"statement", c->text.view());
  EXPECT_EQ(v->guid, c->guid);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_HR(S_OK, v->IsEqual(copy.get(), &equal));
  EXPECT_EQ(VARIANT_TRUE, equal);
}

TEST(IndexOfString, FindsTheFirstEqualEntry) {
  const std::vector<utils::wide_string> list = {u"ROADS", u"rivers", u"Roads"};
  // Without regard to case both "ROADS" and "Roads" match, and the lower index wins. With case
  // respected, the next call passes over index 0 and finds 2.
  EXPECT_EQ(0, utils::index_of_string(list, u"roads", false));
  EXPECT_EQ(2, utils::index_of_string(list, u"Roads", true));
  EXPECT_EQ(-1, utils::index_of_string(list, u"lakes", false));
  EXPECT_EQ(-1, utils::index_of_string({}, u"x", true));
}

}  // namespace
