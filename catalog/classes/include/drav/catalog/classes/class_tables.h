// The four datasets every catalog class owns, named after its name base B:
//
//   PCAT_<B>_SERIES, PCAT_<B>_PRODUCT, PCAT_<B>_INSTANCE  tables
//   PCAT_<B>_AOI                                        polygon feature class
//
// They are made from the install file "PCat_Base_GX.xml", whose datasets
// carry "Template" in place of B, through a temporary personal geodatabase
// (the AOI's shape field gets the solution's AOI spatial reference on the
// way), and granted to the role "CKB_USERS". Each dataset is made when it
// is missing and dropped when it is there, so a class left half made by an
// earlier failure is completed, and one with a dataset gone can still go.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <Ondrel/catalog.h>
#include <orvane/com/ptr.h>

namespace drav::catalog {

struct ClassDataset {
  std::u16string_view suffix;
  bool feature_class;
};
inline constexpr std::array<ClassDataset, 4> kClassDatasets = {
    {{u"_SERIES", false}, {u"_PRODUCT", false}, {u"_INSTANCE", false}, {u"_AOI", true}}};

// The characters that a name base cannot hold (each becomes "_").
inline constexpr std::u16string_view kTableNameCharacters = u"~!@#$%^&*(){}[]|\\:;\"'<>,.?/ +-";

// The name base of a class name: every character of kTableNameCharacters
// replaced by "_".
std::u16string table_name_base(std::u16string_view name);
// "PCAT_" + base + suffix.
std::u16string class_dataset_name(std::u16string_view base, std::u16string_view suffix);

// Whether a dataset of that kind exists in the workspace under its
// qualified name.
HRESULT class_dataset_exists(IWorkspace* workspace, std::u16string_view name, bool feature_class, bool& exists);

// The AOI spatial reference, asked for only when the AOI feature class is made.
using SpatialReferenceSource = std::function<HRESULT(orvane::com::ComPtr<ISpatialReference>&)>;

// Makes every missing dataset of the base in the workspace from the schema
// document. A missing or unreadable document, or one without a dataset of
// the four, fails (nothing made); datasets made before a failure stay.
HRESULT create_class_datasets(IWorkspace* workspace, std::u16string_view base, const SpatialReferenceSource& aoi);

// Drops the datasets of the base that exist (outside any edit operation).
HRESULT drop_class_datasets(IWorkspace* workspace, std::u16string_view base);

// The schema document's path: the install folder's
// "Framework/Schema/Workspace/PCat_Base_GX.xml". Tests may put another in
// its place (an empty text restores the installed one).
HRESULT class_schema_document(std::u16string& path);
void set_class_schema_document_for_testing(std::u16string path);

// A new personal geodatabase "Temp.mdb" in a new folder of this process's
// own in the user's temporary folder ("drav-class-datasets-<user>-...",
// orvane/os/work_folders.h; those of processes that are gone are removed
// first); the caller removes the folder.
HRESULT create_temporary_database(IWorkspace** workspace, BSTR* path, BSTR* folder);

// The field list with its shape field given the spatial reference (and a
// spatial index grid of one level of size 0): the fields of an open table
// cannot be edited, so the list is new, the other fields shared.
HRESULT fields_with_spatial_reference(IFields* fields, BSTR shape_field, ISpatialReference* reference, IFields** out);

}  // namespace drav::catalog
