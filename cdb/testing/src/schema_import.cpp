// Chosen tables of a workspace document imported into a test workspace.
#include "drav/cdb/testing/schema_import.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include <orvane/com/object.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/xml_import.h>

namespace drav::cdb::testing {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The entries of a document's name mapping that were chosen.
class ChosenMapping final : public orvane::com::ComObject<ChosenMapping, IEnumNameMapping> {
 public:
  std::vector<ComPtr<INameMapping>> entries;
  // Follows the enumerator convention of S_OK per entry, then S_FALSE with a null pointer once the
  // entries run out.
  HRESULT Next(INameMapping** out) override {
    if (at_ >= entries.size()) {
      *out = nullptr;
      return S_FALSE;
    }
    return entries[at_++].copy_to(out);
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }

 private:
  ~ChosenMapping() override = default;
  std::size_t at_ = 0;
};

}  // namespace

// Must stay void, because the ASSERT macros return from it on failure. That ends only this
// function, so the calling test runs on unless it checks for a fatal failure.
void import_tables(IWorkspace* workspace, const std::string& document,
                   std::initializer_list<std::u16string_view> names) {
  ComPtr<IGdbXmlImport> importer;
  ASSERT_HR_OK(CoCreateInstance(CLSID_GdbImporter, nullptr, CLSCTX_ALL, IGdbXmlImport::iid, importer.put_void()));
  ComPtr<IEnumNameMapping> all;
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  ASSERT_HR_OK(importer->GenerateNameMapper(Bstr(document), workspace, all.put(), &conflicts));
  auto chosen = orvane::com::make_object<ChosenMapping>();
  // A failing Next ends the loop just as the end of the list does; the count check below reports
  // any table missed that way.
  for (ComPtr<INameMapping> entry; all->Next(entry.put()) == S_OK && entry;) {
    Bstr name;
    ASSERT_HR_OK(entry->get_Name(name.put()));
    for (auto wanted : names)
      if (name.view() == wanted) chosen->entries.push_back(entry);
  }
  // Catches a name the document lacks: two names with one match give 1 against 2, and nothing is
  // imported.
  ASSERT_EQ(chosen->entries.size(), names.size());
  ASSERT_HR_OK(importer->ImportWorkspace(Bstr(document), chosen.get(), workspace, VARIANT_TRUE));
}

}  // namespace drav::cdb::testing
