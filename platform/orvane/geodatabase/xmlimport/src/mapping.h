// Name mappings of workspace documents: one entry per dataset (of a
// document, for the importer; of a workspace, for the export), with the name
// it gets in the target workspace.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/com/object.h"
#include "orvane/geodatabase/xml_export.h"
#include "orvane/geodatabase/xml_import.h"

namespace orvane::geodatabase::xml {

class NameMappingEntry final : public orvane::com::ComObject<NameMappingEntry, INameMapping, INameMappingSource> {
 public:
  NameMappingEntry(std::u16string name, std::u16string target, bool conflicts, orvDatasetType type,
                   orvane::com::ComPtr<IName> source = nullptr)
      : name_(std::move(name)), target_(std::move(target)), conflicts_(conflicts), type_(type),
        source_(std::move(source)) {}

  HRESULT get_Name(BSTR* name) override;
  HRESULT get_TargetName(BSTR* name) override;
  HRESULT put_TargetName(BSTR name) override;
  HRESULT get_NameConflicts(VARIANT_BOOL* conflicts) override;
  HRESULT get_DatasetType(orvDatasetType* type) override;
  HRESULT get_SourceName(IName** name) override;

 private:
  std::u16string name_;
  std::u16string target_;
  bool conflicts_;
  orvDatasetType type_;
  orvane::com::ComPtr<IName> source_;
};

class NameMappingList final : public orvane::com::ComObject<NameMappingList, IEnumNameMapping> {
 public:
  void add(orvane::com::ComPtr<INameMapping> entry) { entries_.push_back(std::move(entry)); }

  HRESULT Next(INameMapping** mapping) override;
  HRESULT Reset() override;

 private:
  std::vector<orvane::com::ComPtr<INameMapping>> entries_;
  std::size_t next_ = 0;
};

// Reads a name mapping from its first entry: `each` gets every entry with
// its dataset name and target name (UTF-8), in the mapping's order. The
// mapping is reset afterwards for the next reader. A failing call ends the
// reading with ComError.
void read_name_mapping(IEnumNameMapping* mapping,
                       const std::function<void(INameMapping& entry, std::string name, std::string target)>& each);

// Whether the workspace holds a dataset of that name (letter case ignored).
// Throws ComError when it cannot tell.
bool name_taken(IWorkspace* workspace, std::string_view name);

// The name a dataset gets in a target: `name` itself unless `taken` says it
// is, else the first of name_1, name_2, ... that is not. `conflict` tells
// whether the name itself was taken.
std::string free_name(const std::string& name, const std::function<bool(std::string_view)>& taken, bool& conflict);

}  // namespace orvane::geodatabase::xml
