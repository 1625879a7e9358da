// The helper classes of the utility facade: created through their class
// identifiers, insertion order, duplicates, sorting, indexes out of range,
// null elements, and dataset-name lists read and filled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <drav/utils/UtilityHelpers.h>
#include <orvane/com/activation.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <Ondrel/utils.h>

namespace {

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::make_object;

class HelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    orvane::com::register_builtin_class(CLSID_EnumDatasetName, u"", drav::helpers::CreateEnumDatasetName);
    orvane::com::register_builtin_class(CLSID_FeatureClassArray, u"", drav::helpers::CreateFeatureClassArray);
    orvane::com::register_builtin_class(CLSID_FeatureClassNameArray, u"", drav::helpers::CreateFeatureClassNameArray);
    orvane::com::register_builtin_class(CLSID_IntegerSet, u"", drav::helpers::CreateIntegerSet);
    orvane::com::register_builtin_class(CLSID_BSTRArray, u"", drav::helpers::CreateBSTRArray);
  }
  template <typename T>
  static ComPtr<T> create(REFCLSID clsid) {
    ComPtr<T> out;
    EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, out.put_void()));
    return out;
  }
};

// A dataset name that only tells its name.
class Name final : public ComObject<Name, IDatasetName, IFeatureClassName> {
 public:
  explicit Name(const char16_t* n) : name_(n) {}
  HRESULT get_Name(BSTR* n) override { return Bstr(name_).copy_to(n); }
  HRESULT get_Type(halvexDatasetType* t) override {
    *t = halvexDatasetTypeFeatureClass;
    return S_OK;
  }
  HRESULT get_WorkspaceName(IWorkspaceName**) override { return E_NOTIMPL; }
  HRESULT get_SubsetNames(IEnumDatasetName**) override { return E_NOTIMPL; }
  HRESULT get_FeatureDatasetName(IDatasetName** n) override {
    *n = nullptr;
    return S_OK;
  }

 private:
  std::u16string name_;
};

std::vector<std::u16string> read_all(IEnumDatasetName* list) {
  std::vector<std::u16string> out;
  list->Reset();
  for (ComPtr<IDatasetName> n; list->Next(n.put()) == S_OK;) {
    Bstr s;
    n->get_Name(s.put());
    out.push_back(s.str());
  }
  return out;
}

TEST_F(HelpersTest, IntegerSetKeepsDuplicatesAndSorts) {
  auto set = create<IIntegerSet>(CLSID_IntegerSet);
  for (LONG n : {5, -1, 5, 3}) ASSERT_HR(S_OK, set->Add(n));
  LONG count = 0, value = 0;
  set->get_Count(&count);
  EXPECT_EQ(count, 4);
  ASSERT_HR(S_OK, set->Sort());
  std::vector<LONG> sorted;
  for (LONG i = 0; i < count; ++i) {
    set->GetAt(i, &value);
    sorted.push_back(value);
  }
  EXPECT_EQ(sorted, (std::vector<LONG>{-1, 3, 5, 5}));
  ASSERT_HR(S_OK, set->RemoveAt(0));
  set->GetAt(0, &value);
  EXPECT_EQ(value, 3);
  for (LONG bad : {-1, 3, 100}) {
    EXPECT_HR(E_INVALIDARG, set->GetAt(bad, &value)) << bad;
    EXPECT_HR(E_INVALIDARG, set->RemoveAt(bad)) << bad;
  }
  EXPECT_HR(E_POINTER, set->GetAt(0, nullptr));
  set->Clear();
  set->get_Count(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(HelpersTest, BSTRArrayHandsOutCopies) {
  auto list = create<IBSTRArray>(CLSID_BSTRArray);
  list->AddString(Bstr(u"one"));
  list->AddString(nullptr);
  list->AddString(Bstr(u""));
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 3);
  Bstr s;
  ASSERT_HR(S_OK, list->GetString(0, s.put()));
  EXPECT_EQ(s.view(), u"one");
  ASSERT_HR(S_OK, list->GetString(1, s.put()));
  EXPECT_TRUE(s.is_null());
  ASSERT_HR(S_OK, list->GetString(2, s.put()));
  EXPECT_FALSE(s.is_null());
  // Past the end: S_FALSE and a null text, so that a reader stops there.
  for (LONG past : {3, 4, 1000}) {
    BSTR text = SysAllocString(u"stale");
    EXPECT_HR(S_FALSE, list->GetString(past, &text)) << past;
    EXPECT_EQ(text, nullptr) << past;
  }
  EXPECT_HR(E_INVALIDARG, list->GetString(-1, s.put()));
  EXPECT_HR(E_POINTER, list->GetString(0, nullptr));
  std::vector<std::u16string> read;
  for (LONG i = 0;; ++i) {
    Bstr text;
    const HRESULT hr = list->GetString(i, text.put());
    ASSERT_TRUE(SUCCEEDED(hr)) << i;
    if (hr == S_FALSE) break;
    read.emplace_back(text.view());
  }
  EXPECT_EQ(read, (std::vector<std::u16string>{u"one", u"", u""}));
  auto empty = create<IBSTRArray>(CLSID_BSTRArray);
  EXPECT_HR(S_FALSE, empty->GetString(0, s.put()));
  EXPECT_TRUE(s.is_null());
}

TEST_F(HelpersTest, FeatureClassNameArrayKeepsInsertionOrder) {
  auto array = create<IFeatureClassNameArray>(CLSID_FeatureClassNameArray);
  auto a = make_object<Name>(u"A"), b = make_object<Name>(u"B");
  ASSERT_HR(S_OK, array->Add(b.get()));
  ASSERT_HR(S_OK, array->Add(a.get()));
  ASSERT_HR(S_OK, array->Add(b.get()));
  LONG count = 0;
  array->get_Count(&count);
  EXPECT_EQ(count, 3);
  ComPtr<IFeatureClassName> got;
  ASSERT_HR(S_OK, array->GetAt(1, got.put()));
  EXPECT_TRUE(orvane::com::same_object(got.get(), a->unknown()));
  ASSERT_HR(S_OK, array->RemoveAt(0));
  ASSERT_HR(S_OK, array->GetAt(0, got.put()));
  EXPECT_TRUE(orvane::com::same_object(got.get(), a->unknown()));
  EXPECT_HR(E_INVALIDARG, array->GetAt(2, got.put()));
  EXPECT_FALSE(got);
  EXPECT_HR(E_POINTER, array->Add(nullptr));
  array->Clear();
  array->get_Count(&count);
  EXPECT_EQ(count, 0);

  auto classes = create<IFeatureClassArray>(CLSID_FeatureClassArray);
  classes->get_Count(&count);
  EXPECT_EQ(count, 0);
  EXPECT_HR(E_POINTER, classes->Add(nullptr));
  ComPtr<IFeatureClass> fc;
  EXPECT_HR(E_INVALIDARG, classes->GetAt(0, fc.put()));
}

TEST_F(HelpersTest, EnumDatasetNameIsReadAndFilled) {
  auto list = create<IEditEnumDatasetName>(CLSID_EnumDatasetName);
  ComPtr<IEnumDatasetName> read = list.as<IEnumDatasetName>();
  ASSERT_TRUE(read);
  ComPtr<IDatasetName> n;
  EXPECT_HR(S_FALSE, read->Next(n.put()));
  EXPECT_FALSE(n);

  auto a = make_object<Name>(u"A"), b = make_object<Name>(u"B");
  ASSERT_HR(S_OK, list->AddName(a.get()));
  ASSERT_HR(S_OK, list->AddName(b.get()));
  EXPECT_EQ(read_all(read.get()), (std::vector<std::u16string>{u"A", u"B"}));

  // Another list's names are appended in order; the list itself too.
  auto other = create<IEditEnumDatasetName>(CLSID_EnumDatasetName);
  other->AddName(b.get());
  ASSERT_HR(S_OK, list->AddNames(other.as<IEnumDatasetName>().get()));
  ASSERT_HR(S_OK, list->AddNames(read.get()));
  EXPECT_EQ(read_all(read.get()), (std::vector<std::u16string>{u"A", u"B", u"B", u"A", u"B", u"B"}));

  EXPECT_HR(E_POINTER, list->AddName(nullptr));
  EXPECT_HR(E_POINTER, list->AddNames(nullptr));
  EXPECT_HR(E_POINTER, read->Next(nullptr));
  ASSERT_HR(S_OK, list->Clear());
  EXPECT_TRUE(read_all(read.get()).empty());
}

}  // namespace
