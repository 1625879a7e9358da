// The component categories manager: descriptions by locale, class marks,
// the selection rules of EnumClassesOfCategories and batches of 64.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "drav/testing/private_folder.h"
#include "orvane/com/activation.h"
#include "orvane/com/com.h"
#include "orvane/com/guid.h"
#include "orvane/com/testing.h"
#include "orvane/os/registry.h"

using namespace orvane::com;
namespace reg = orvane::os::registry;

namespace {

constexpr CATID kLibrary = make_guid("0E087117-EB9A-4EE7-95E9-07BFB1F13FC9");
constexpr CATID kProduction = make_guid("0CBEF46B-6416-4082-86E1-1F363A985F84");
constexpr CATID kHost = make_guid("291D5731-BAED-4068-A8B6-D335F579D5E6");

// Only Data1 varies, and it comes first in the printed form. Keys named after these ids therefore
// sort by n, which is also the order in which the tests register them and expect them back.
GUID numbered(std::uint32_t n) {
  GUID g = make_guid("00000000-1111-2222-3333-444455556666");
  g.Data1 = n;
  return g;
}

// The description holds 128 units and starts zeroed. Copying at most 127 keeps the last one as
// terminator: a text of 200 units is cut to its first 127.
CATEGORYINFO info(const CATID& id, LCID lcid, std::u16string_view text) {
  CATEGORYINFO c{};
  c.catid = id;
  c.lcid = lcid;
  std::size_t n = text.size() < 127 ? text.size() : 127;
  std::copy_n(text.data(), n, c.szDescription);
  return c;
}

// Next returns S_FALSE once nothing is left, which ends the loop. The enumerator is then at its
// end, so a second drain without Reset yields nothing.
std::vector<GUID> drain(IEnumGUID* e) {
  std::vector<GUID> out;
  GUID g;
  ULONG got = 0;
  while (e->Next(1, &g, &got) == S_OK) out.push_back(g);
  return out;
}

class Categories : public ::testing::Test {
 protected:
  // Both interfaces come from the same manager object. A failed ASSERT here makes GoogleTest skip
  // the test body, so the tests can use both pointers unchecked.
  void SetUp() override {
    ASSERT_HR(S_OK, create_instance(CLSID_StdComponentCategoriesMgr, info_));
    reg_ = info_.as<ICatRegister>();
    ASSERT_TRUE(reg_);
  }

  // If no enumerator comes back, the failure is already recorded and an empty list is returned, so
  // the test goes on without a null dereference.
  std::vector<GUID> classes_of(ULONG cImpl, const CATID* impl, ULONG cReq, const CATID* req) {
    ComPtr<IEnumGUID> e;
    EXPECT_HR(S_OK, info_->EnumClassesOfCategories(cImpl, impl, cReq, req, e.put()));
    return e ? drain(e.get()) : std::vector<GUID>{};
  }

  // Declared first and so destroyed last, after both interface pointers are released.
  drav::testing::PrivateFolder folder_{"drav-categories"};
  ComPtr<ICatInformation> info_;
  ComPtr<ICatRegister> reg_;
};

TEST_F(Categories, DescriptionsByLocale) {
  CATEGORYINFO infos[] = {info(kLibrary, 0x409, u"DRAV Product Library Components"),
                          info(kLibrary, 0x407, u"DRAV Produktbibliothek"),
                          info(kProduction, LOCALE_USER_DEFAULT, u"DRAV Production Database Components")};
  ASSERT_HR(S_OK, reg_->RegisterCategories(3, infos));
  std::string value;
  // The value is named after the locale in hexadecimal without a prefix: 0x409 is stored as "409".
  ASSERT_HR(S_OK,
            reg::get_string(HKEY_CLASSES_ROOT, "Component Categories\\" + guid_to_string(kLibrary), "409", value));
  EXPECT_EQ(value, "DRAV Product Library Components");

  struct Case {
    CATID id;
    LCID lcid;
    std::u16string expected;
  } cases[] = {
      {kLibrary, 0x409, u"DRAV Product Library Components"},
      {kLibrary, 0x407, u"DRAV Produktbibliothek"},
      {kLibrary, 0x807, u"DRAV Produktbibliothek"},           // same language
      {kLibrary, 0x40C, u"DRAV Product Library Components"},  // else English
      {kProduction, 0x407, u"DRAV Production Database Components"},
  };
  // The low ten bits of a locale are its primary language: 0x807 and 0x407 both give 7, so the
  // German text serves both. 0x40C gives 0x0C, which has no text, and falls back to 0x409.
  // kProduction has neither German nor English and yields the one text it has.
  for (auto& c : cases) {
    LPOLESTR desc = nullptr;
    ASSERT_HR(S_OK, info_->GetCategoryDesc(c.id, c.lcid, &desc));
    EXPECT_EQ(std::u16string(desc), c.expected);
    CoTaskMemFree(desc);
  }

  ComPtr<IEnumCATEGORYINFO> all;
  ASSERT_HR(S_OK, info_->EnumCategories(0x409, all.put()));
  CATEGORYINFO got[4];
  ULONG n = 0;
  // Three descriptions were registered for two categories, and each category is listed once.
  // Asking for 4 therefore yields 2 and S_FALSE.
  EXPECT_HR(S_FALSE, all->Next(4, got, &n));
  EXPECT_EQ(n, 2u);

  ASSERT_HR(S_OK, reg_->UnRegisterCategories(1, const_cast<CATID*>(&kLibrary)));
  LPOLESTR desc = nullptr;
  EXPECT_HR(CAT_E_CATIDNOEXIST, info_->GetCategoryDesc(kLibrary, 0x409, &desc));
  EXPECT_EQ(desc, nullptr);
  // A category key without any description is told apart from a missing category by its own error
  // code.
  ASSERT_HR(S_OK, reg::create_key(HKEY_CLASSES_ROOT, "Component Categories\\" + guid_to_string(kHost)));
  EXPECT_HR(CAT_E_NODESCRIPTION, info_->GetCategoryDesc(kHost, 0x409, &desc));
}

TEST_F(Categories, ClassesOfCategories) {
  const GUID a = numbered(1), b = numbered(2), c = numbered(3);
  CATID lib = kLibrary, prod = kProduction, host = kHost;
  ASSERT_HR(S_OK, reg_->RegisterClassImplCategories(a, 1, &lib));
  ASSERT_HR(S_OK, reg_->RegisterClassImplCategories(b, 1, &lib));
  ASSERT_HR(S_OK, reg_->RegisterClassReqCategories(b, 1, &host));  // b requires the host category
  ASSERT_HR(S_OK, reg_->RegisterClassImplCategories(c, 1, &prod));
  // A key under CLSID whose name is no GUID must be skipped and must not end or fail the
  // enumeration.
  ASSERT_HR(S_OK, reg::set_string(HKEY_CLASSES_ROOT, "CLSID\\not-a-guid", "", "ignored"));

  // As the count of implemented categories this means no filter on them. As the count of required
  // ones it means that requirements are ignored.
  constexpr ULONG kAny = static_cast<ULONG>(-1);
  EXPECT_EQ(classes_of(1, &lib, 0, nullptr), std::vector<GUID>{a});    // requiring nothing
  EXPECT_EQ(classes_of(1, &lib, kAny, nullptr), (std::vector<GUID>{a, b}));  // whatever they require
  EXPECT_EQ(classes_of(1, &lib, 1, &host), (std::vector<GUID>{a, b}));  // the caller offers host
  // b requires the host category, and offering the production category does not satisfy that, so
  // only a remains.
  EXPECT_EQ(classes_of(1, &lib, 1, &prod), std::vector<GUID>{a});
  const CATID both[] = {kLibrary, kProduction};
  EXPECT_EQ(classes_of(2, both, kAny, nullptr), (std::vector<GUID>{a, b, c}));
  // Every class qualifies by what it implements, but b drops out because it requires something and
  // nothing is offered.
  EXPECT_EQ(classes_of(kAny, nullptr, 0, nullptr), (std::vector<GUID>{a, c}));
  // The host category is only required by b and implemented by no class, and a requirement does
  // not count as an implementation.
  EXPECT_EQ(classes_of(1, &host, kAny, nullptr), std::vector<GUID>{});

  EXPECT_HR(S_OK, info_->IsClassOfCategories(b, 1, &lib, kAny, nullptr));
  EXPECT_HR(S_FALSE, info_->IsClassOfCategories(b, 1, &lib, 0, nullptr));
  ComPtr<IEnumGUID> e;
  EXPECT_HR(E_POINTER, info_->EnumClassesOfCategories(1, nullptr, 0, nullptr, e.put()));

  ASSERT_HR(S_OK, info_->EnumImplCategoriesOfClass(b, e.put()));
  EXPECT_EQ(drain(e.get()), std::vector<GUID>{kLibrary});
  ASSERT_HR(S_OK, info_->EnumReqCategoriesOfClass(b, e.put()));
  EXPECT_EQ(drain(e.get()), std::vector<GUID>{kHost});

  // Removing the last mark removes the list key too; an absent mark is fine.
  ASSERT_HR(S_OK, reg_->UnRegisterClassImplCategories(a, 1, &lib));
  ASSERT_HR(S_OK, reg_->UnRegisterClassImplCategories(a, 1, &lib));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + guid_to_string(a) + "\\Implemented Categories"));
  // a has lost its mark, and b still implements the library category but requires host, so nothing
  // is left.
  EXPECT_EQ(classes_of(1, &lib, 0, nullptr), std::vector<GUID>{});
}

TEST_F(Categories, ManyClassesComeInBatches) {
  CATID lib = kLibrary;
  {
    // The inner block ends the batch before the enumeration below starts.
    orvane::os::RegistryBatch batch;
    for (std::uint32_t i = 0; i < 130; ++i) ASSERT_HR(S_OK, reg_->RegisterClassImplCategories(numbered(i), 1, &lib));
  }
  ComPtr<IEnumGUID> e;
  ASSERT_HR(S_OK, info_->EnumClassesOfCategories(1, &lib, 0, nullptr, e.put()));
  // A Reset before the first Next has to leave the enumerator at its start.
  ASSERT_HR(S_OK, e->Reset());
  GUID batch[64];
  ULONG got = 0;
  EXPECT_HR(S_OK, e->Next(64, batch, &got));
  EXPECT_EQ(got, 64u);
  EXPECT_HR(S_OK, e->Next(64, batch, &got));
  EXPECT_EQ(got, 64u);
  EXPECT_HR(S_FALSE, e->Next(64, batch, &got));
  EXPECT_EQ(got, 2u);
  // 130 classes come as 64, 64 and 2, so index 1 of the last batch is class 64 + 64 + 1 = 129.
  // Only the first got entries belong to this batch.
  EXPECT_EQ(batch[1], numbered(129));
}

}  // namespace
