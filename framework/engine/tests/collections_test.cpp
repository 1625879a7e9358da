// The small collections of the framework engine through the registered
// library: the product manager collection, the extension array and the two
// component-category listings.
#include <set>

#include "engine_test_support.h"
#include "orvane/com/boundary.h"

namespace drav::engine::testing {
namespace {

using Collections = EngineTest;

constexpr char16_t kFileManagerId[] = u"{91DE885A-3A5F-4DD7-99B0-D334B731709C}";

TEST_F(Collections, ManagerCollectionItemsCountAndLookups) {
  auto list = create<IProductManagerCollection>(CLSID_ProductManagerCollection);
  ASSERT_TRUE(list);
  LONG count = -1;
  ASSERT_HR(S_OK, list->get_Count(&count));
  EXPECT_EQ(0, count);
  auto file = manager(kFileManagerId, u"CKBFileManager");
  auto twin = manager(kFileManagerId, u"Twin");
  ASSERT_HR(S_OK, list->Add(file.get()));
  ASSERT_HR(S_OK, list->Add(twin.get()));
  ASSERT_HR(S_OK, list->Add(file.get()));  // again: appended once more
  ASSERT_HR(S_OK, list->get_Count(&count));
  EXPECT_EQ(3, count);

  ComPtr<ICDBManager> found;
  // The out pointer is checked before the index.
  EXPECT_HR(E_POINTER, list->Item(-1, nullptr));
  EXPECT_HR(E_INVALIDARG, list->Item(3, found.put()));
  EXPECT_EQ(u"Input index out of bounds", orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG, list->Item(-1, found.put()));
  ASSERT_HR(S_OK, list->Item(1, found.put()));
  EXPECT_EQ(twin.get(), found.get());

  struct Case {
    bool by_name;
    const char16_t* text;
    HRESULT hr;
    ICDBManager* expected;
  } cases[] = {
      {true, u"ckbfilemanager", S_OK, file.get()},
      {true, u"twin", S_OK, twin.get()},
      {true, u"Nobody", S_FALSE, nullptr},
      {true, nullptr, S_FALSE, nullptr},  // a null text counts as empty
      {false, u"{91de885a-3a5f-4dd7-99b0-d334b731709c}", S_OK, file.get()},  // first of the two with that ID
      {false, u"91DE885A-3A5F-4DD7-99B0-D334B731709C", S_FALSE, nullptr},    // the text must have braces
  };
  for (const Case& c : cases) {
    ComPtr<ICDBManager> m;
    Bstr text = c.text ? Bstr(c.text) : Bstr();
    EXPECT_HR(c.hr, c.by_name ? list->FindManagerByName(text, m.put()) : list->FindManagerByCLSID(text, m.put()))
        << (c.text ? orvane::com::to_utf8(c.text) : "<null>");
    EXPECT_EQ(c.expected, m.get());
  }
  EXPECT_HR(E_POINTER, list->FindManagerByName(Bstr(u"Twin"), nullptr));
  EXPECT_EQ(u"Output ICDBManager is NULL", orvane::com::current_error_description());
  EXPECT_HR(E_POINTER, list->Add(nullptr));
  EXPECT_EQ(u"Input ICDBManager is NULL", orvane::com::current_error_description());
}

// A collection whose Item fails at one position.
class BrokenCollection final : public ComObject<BrokenCollection, IProductManagerCollection> {
 public:
  HRESULT Item(LONG index, ICDBManager** m) override {
    if (index == 2) return E_ACCESSDENIED;
    return manager(u"{" + std::u16string(1, static_cast<char16_t>(u'0' + index)) + u"}", u"M").copy_to(m);
  }
  HRESULT get_Count(LONG* count) override {
    *count = 4;
    return S_OK;
  }
  HRESULT Add(ICDBManager*) override { return E_NOTIMPL; }
  HRESULT AddCollection(IProductManagerCollection*) override { return E_NOTIMPL; }
  HRESULT FindManagerByCLSID(BSTR, ICDBManager**) override { return E_NOTIMPL; }
  HRESULT FindManagerByName(BSTR, ICDBManager**) override { return E_NOTIMPL; }
};

TEST_F(Collections, AddCollectionAppendsInOrderAndStopsAtTheFirstFailure) {
  auto list = create<IProductManagerCollection>(CLSID_ProductManagerCollection);
  auto empty = create<IProductManagerCollection>(CLSID_ProductManagerCollection);
  LONG count = -1;
  EXPECT_HR(S_OK, list->AddCollection(empty.get()));
  EXPECT_HR(E_POINTER, list->AddCollection(nullptr));
  EXPECT_EQ(u"Input IProductManagerCollection is NULL", orvane::com::current_error_description());

  auto broken = orvane::com::make_object<BrokenCollection>();
  EXPECT_HR(E_ACCESSDENIED, list->AddCollection(broken.get()));
  ASSERT_HR(S_OK, list->get_Count(&count));
  EXPECT_EQ(2, count);  // entries 0 and 1 stay

  // Itself: each of its first Count entries once more.
  EXPECT_HR(S_OK, list->AddCollection(list.get()));
  ASSERT_HR(S_OK, list->get_Count(&count));
  EXPECT_EQ(4, count);
  ComPtr<ICDBManager> third;
  ASSERT_HR(S_OK, list->Item(2, third.put()));
  Bstr id;
  third->get_ID(id.put());
  EXPECT_EQ(u"{0}", id.view());
}

// An extension; with `persist`, it tells its class.
class FakeExtension final : public ComObject<FakeExtension, IExtension, IPersist> {
 public:
  FakeExtension(std::u16string name, CLSID clsid, bool persist)
      : name_(std::move(name)), clsid_(clsid), persist_(persist) {}
  HRESULT get_Name(BSTR* out) override { return Bstr(name_).copy_to(out); }
  HRESULT Startup(VARIANT*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT GetClassID(CLSID* out) override {
    *out = clsid_;
    return S_OK;
  }
  HRESULT query_extra(REFIID, void**) { return E_NOINTERFACE; }
  // Without `persist` the object hides IPersist.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IPersist::iid && !persist_) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }

 private:
  std::u16string name_;
  CLSID clsid_;
  bool persist_;
};

ComPtr<IExtension> extension(std::u16string name, const char (&clsid)[37], bool persist = true) {
  auto e = orvane::com::make_object<FakeExtension>(std::move(name), make_guid(clsid), persist);
  return ComPtr<IExtension>(e.get());
}

TEST_F(Collections, ExtensionArrayTakesOnlyExtensionsThatTellTheirClass) {
  auto array = create<IExtensionArray>(CLSID_ExtensionArray);
  ComPtr<IExtensionManager> extensions = orvane::com::query<IExtensionManager>(array.get());
  ASSERT_TRUE(extensions);
  LONG count = -1;
  ASSERT_HR(S_OK, extensions->get_ExtensionCount(&count));
  EXPECT_EQ(0, count);
  ComPtr<IExtension> found;
  EXPECT_HR(S_FALSE, extensions->FindExtension(Variant("Anything"), found.put()));
  EXPECT_FALSE(found);

  EXPECT_HR(E_INVALIDARG, array->AddExtension(nullptr));
  EXPECT_EQ(u"The input extension is null", orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG,
            array->AddExtension(extension(u"Hidden", "11111111-0000-0000-0000-000000000001", false).get()));
  EXPECT_EQ(u"The input extension does not implement IPersist", orvane::com::current_error_description());
  ASSERT_HR(S_OK, extensions->get_ExtensionCount(&count));
  EXPECT_EQ(0, count);

  auto first = extension(u"Editor", "AAAAAAAA-0000-0000-0000-00000000000A");
  auto second = extension(u"editor", "BBBBBBBB-0000-0000-0000-00000000000B");
  ASSERT_HR(S_OK, array->AddExtension(first.get()));
  ASSERT_HR(S_OK, array->AddExtension(second.get()));

  EXPECT_HR(E_INVALIDARG, extensions->get_Extension(2, found.put()));
  EXPECT_EQ(u"The index you've passed in is greater than or equal to the number of extensions",
            orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG, extensions->get_Extension(-1, found.put()));
  EXPECT_EQ(u"The index you've passed in is less than zero", orvane::com::current_error_description());
  ASSERT_HR(S_OK, extensions->get_Extension(1, found.put()));
  EXPECT_EQ(second.get(), found.get());

  ComPtr<IUID> uid;
  EXPECT_HR(S_FALSE, extensions->get_ExtensionCLSID(2, uid.put()));
  EXPECT_EQ(u"Invalid index.", orvane::com::current_error_description());
  ASSERT_HR(S_OK, extensions->get_ExtensionCLSID(1, uid.put()));
  Variant value;
  ASSERT_HR(S_OK, uid->get_Value(value.put()));
  EXPECT_EQ(u"{BBBBBBBB-0000-0000-0000-00000000000B}", orvane::com::bstr_view(value.get()->bstrVal));

  struct Case {
    const char* key;
    IExtension* expected;
  } cases[] = {
      {"{bbbbbbbb-0000-0000-0000-00000000000b}", second.get()},  // the CLSID in lower case
      {"EDITOR", first.get()},                                    // two share the name: the first added
      {"Nobody", nullptr},
  };
  for (const Case& c : cases) {
    ComPtr<IExtension> e;
    EXPECT_HR(c.expected ? S_OK : S_FALSE, extensions->FindExtension(Variant(c.key), e.put())) << c.key;
    EXPECT_EQ(c.expected, e.get()) << c.key;
  }
}

// Registers `count` classes in a category (and, for the last, a required
// category as well) in the test's hive.
void register_members(const CATID& category, int count, const CATID* required_by_last = nullptr) {
  ComPtr<ICatRegister> categories;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::iid,
                                   categories.put_void()));
  for (int i = 0; i < count; ++i) {
    CLSID clsid = category;
    clsid.Data1 ^= 0x01000000u + static_cast<unsigned>(i);
    CATID c = category;
    ASSERT_HR(S_OK, categories->RegisterClassImplCategories(clsid, 1, &c));
    if (required_by_last && i == count - 1) {
      CATID r = *required_by_last;
      ASSERT_HR(S_OK, categories->RegisterClassReqCategories(clsid, 1, &r));
    }
  }
}

std::vector<std::u16string> walk(IVBComponentCategoryEnum* e) {
  std::vector<std::u16string> out;
  VARIANT_BOOL moved = VARIANT_FALSE;
  while (e->MoveNext(&moved) == S_OK && moved == VARIANT_TRUE) {
    Bstr text;
    e->Current(text.put());
    out.emplace_back(text.view());
  }
  EXPECT_EQ(VARIANT_FALSE, moved);
  return out;
}

TEST_F(Collections, CategoryEnumeratorWalksTheProcessWideCache) {
  const CATID big = make_guid("7A3E0001-0000-4000-8000-000000000001");
  const CATID other = make_guid("7A3E0002-0000-4000-8000-000000000002");
  const CATID empty = make_guid("7A3E0003-0000-4000-8000-000000000003");
  register_members(big, 131, &other);  // 130 plain members and one that requires another category
  register_members(other, 2);

  auto e = create<IVBComponentCategoryEnum>(CLSID_ComponentCategoryEnumerator);
  ASSERT_TRUE(e);
  ASSERT_HR(S_OK, e->SetCategory(Bstr(orvane::com::guid_to_u16(big))));
  auto members = walk(e.get());
  EXPECT_EQ(130u, members.size());  // filled in batches of 64, 64 and 2; the one with a requirement is left out
  EXPECT_EQ(130u, std::set<std::u16string>(members.begin(), members.end()).size());
  EXPECT_EQ(u'{', members.front().front());

  // Reset starts over; a second category starts at its first class.
  ASSERT_HR(S_OK, e->Reset());
  EXPECT_EQ(members, walk(e.get()));
  ASSERT_HR(S_OK, e->SetCategory(Bstr(orvane::com::guid_to_u16(other))));
  EXPECT_EQ(2u, walk(e.get()).size());

  // The cache is never refreshed: a class registered later is not seen,
  // by this enumerator or by a new one.
  register_members(other, 3);
  ComPtr<IComponentCategoryEnum> fresh = create<IComponentCategoryEnum>(CLSID_ComponentCategoryEnumerator);
  ASSERT_HR(S_OK, fresh->SetCategory(other));
  int seen = 0;
  VARIANT_BOOL moved = VARIANT_FALSE;
  while (fresh->MoveNext(&moved) == S_OK) ++seen;
  EXPECT_EQ(2, seen);

  ASSERT_HR(S_OK, fresh->SetCategory(empty));
  EXPECT_HR(S_FALSE, fresh->MoveNext(&moved));
  EXPECT_EQ(VARIANT_FALSE, moved);
}

TEST_F(Collections, DRAVCatEnumAsksAfreshAndReportsClassesWithRequirements) {
  const CATID category = make_guid("7A3E0011-0000-4000-8000-000000000011");
  const CATID required = make_guid("7A3E0012-0000-4000-8000-000000000012");
  register_members(category, 3, &required);

  auto e = create<IDRAVCatEnum>(CLSID_DRAVCatEnum);
  ASSERT_TRUE(e);
  ASSERT_HR(S_OK, e->put_CategoryGUID(Bstr(orvane::com::guid_to_u16(category))));
  std::vector<std::u16string> listed;
  for (;;) {
    Bstr next;
    HRESULT hr = e->Next(next.put());
    if (hr != S_OK) {
      EXPECT_HR(S_FALSE, hr);
      EXPECT_EQ(u"", next.view());
      EXPECT_FALSE(next.is_null());
      break;
    }
    listed.emplace_back(next.view());
  }
  EXPECT_EQ(3u, listed.size());  // the class with a required category too

  // Registered after the walk: a reset sees it.
  register_members(category, 4);
  ASSERT_HR(S_OK, e->Reset());
  int count = 0;
  for (Bstr next; e->Next(next.put()) == S_OK;) ++count;
  EXPECT_EQ(4, count);

  EXPECT_HR(S_FALSE, e->put_CategoryGUID(Bstr(u"not a GUID")));
  Bstr text;
  ASSERT_HR(S_OK, e->get_CategoryGUID(text.put()));
  EXPECT_EQ(u"", text.view());
  Bstr next;
  EXPECT_HR(S_FALSE, e->Next(next.put()));
  EXPECT_EQ(u"", next.view());
}

}  // namespace
}  // namespace drav::engine::testing
