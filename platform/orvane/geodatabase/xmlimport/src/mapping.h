// Name mappings of the workspace-document importer: one entry per dataset
// of a document, with the name it gets in the target workspace.
#pragma once

#include <string>
#include <vector>

#include "orvane/com/object.h"
#include "orvane/geodatabase/xml_import.h"

namespace orvane::geodatabase::xml {

class NameMappingEntry final : public orvane::com::ComObject<NameMappingEntry, INameMapping> {
 public:
  NameMappingEntry(std::u16string name, std::u16string target, bool conflicts, orvDatasetType type)
      : name_(std::move(name)), target_(std::move(target)), conflicts_(conflicts), type_(type) {}

  HRESULT get_Name(BSTR* name) override;
  HRESULT get_TargetName(BSTR* name) override;
  HRESULT put_TargetName(BSTR name) override;
  HRESULT get_NameConflicts(VARIANT_BOOL* conflicts) override;
  HRESULT get_DatasetType(orvDatasetType* type) override;

 private:
  std::u16string name_;
  std::u16string target_;
  bool conflicts_;
  orvDatasetType type_;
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

}  // namespace orvane::geodatabase::xml
