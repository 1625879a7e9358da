// Geodatabase access helpers of the utils library (see workspace_access.h).
//
// Trace and fail: inside each function every platform call goes through
// check(), which on a failing HRESULT writes the trace line (module
// ".\sources\ao_utils") with the function's name and the call's line and
// throws ComError; each public function runs inside value_or_empty(), which
// gives the empty result for whatever was thrown. A null object where one is
// needed throws E_POINTER without a line.
#include "drav/core/workspace_access.h"

#include <type_traits>
#include <utility>

#include "drav/core/CDRAVUtils.h"
#include "orvane/com/com.h"
#include "orvane/com/boundary.h"
#include "orvane/geodatabase/interfaces/fields.h"

namespace utils {
namespace {

using orvane::com::Bstr;
using orvane::com::check;
using orvane::com::ComError;
using orvane::com::query;
using orvane::com::value_or_empty;
using orvane::com::Variant;

constexpr char16_t kModule[] = u".\\sources\\ao_utils";

template <typename T>
T* need(T* p) {
  if (!p) throw ComError(E_POINTER);
  return p;
}
template <typename T>
T* need(const ComPtr<T>& p) {
  return need(p.get());
}

wide_string to_text(const Bstr& b) { return wide_string(b.view()); }

Bstr to_bstr(const wide_string& text) { return Bstr(text.view()); }

// Fills a caller's list and lets failures pass to the caller.
class DatasetHelper {
 public:
  static void get_table_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_table_names";
    ComPtr<IEnumDatasetName> list;
    check(workspace->get_DatasetNames(halvexDatasetTypeTable, list.put()), kModule, kFunction);
    need(list);
    check(list->Reset(), kModule, kFunction);
    for (;;) {
      ComPtr<IDatasetName> name;
      if (list->Next(name.put()) != S_OK || !name) break;
      Bstr text;
      check(name->get_Name(text.put()), kModule, kFunction);
      names.push_back(to_text(text));
    }
  }

  static void get_table_short_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_table_short_names";
    ComPtr<IEnumDataset> list;
    check(workspace->get_Datasets(halvexDatasetTypeTable, list.put()), kModule, kFunction);
    need(list);
    check(list->Reset(), kModule, kFunction);
    for (;;) {
      ComPtr<IDataset> dataset;
      if (list->Next(dataset.put()) != S_OK || !dataset) break;
      names.push_back(get_table_short_name(query<ITable>(dataset.get()).get()));
    }
  }

  static void get_fc_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_fc_names";
    for (halvexDatasetType type : {halvexDatasetTypeFeatureDataset, halvexDatasetTypeFeatureClass}) {
      ComPtr<IEnumDatasetName> list;
      check(workspace->get_DatasetNames(type, list.put()), kModule, kFunction);
      add_fc_names(list.get(), names);
    }
  }

  static void add_fc_names(IEnumDatasetName* list, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::add_fc_names";
    need(list);
    check(list->Reset(), kModule, kFunction);
    for (;;) {
      ComPtr<IDatasetName> name;
      if (list->Next(name.put()) != S_OK || !name) break;
      halvexDatasetType type{};
      check(name->get_Type(&type), kModule, kFunction);
      if (type == halvexDatasetTypeFeatureDataset) {
        ComPtr<IEnumDatasetName> subsets;
        check(name->get_SubsetNames(subsets.put()), kModule, kFunction);
        add_fc_names(subsets.get(), names);
      } else if (type == halvexDatasetTypeFeatureClass) {
        Bstr text;
        check(name->get_Name(text.put()), kModule, kFunction);
        names.push_back(to_text(text));
      }
    }
  }

  static void get_fc_short_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_fc_short_names";
    for (halvexDatasetType type : {halvexDatasetTypeFeatureDataset, halvexDatasetTypeFeatureClass}) {
      ComPtr<IEnumDataset> list;
      check(workspace->get_Datasets(type, list.put()), kModule, kFunction);
      add_fc_short_names(list.get(), names);
    }
  }

  static void add_fc_short_names(IEnumDataset* list, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::add_fc_short_names";
    need(list);
    check(list->Reset(), kModule, kFunction);
    for (;;) {
      ComPtr<IDataset> dataset;
      if (list->Next(dataset.put()) != S_OK || !dataset) break;
      halvexDatasetType type{};
      check(dataset->get_Type(&type), kModule, kFunction);
      if (type == halvexDatasetTypeFeatureDataset) {
        ComPtr<IEnumDataset> subsets;
        check(dataset->get_Subsets(subsets.put()), kModule, kFunction);
        add_fc_short_names(subsets.get(), names);
      } else if (type == halvexDatasetTypeFeatureClass) {
        names.push_back(get_table_short_name(query<ITable>(dataset.get()).get()));
      }
    }
  }
};

template <typename Fill>
void fill_list(IWorkspace* workspace, std::vector<wide_string>& names, Fill fill) noexcept {
  names.clear();
  if (!workspace) return;
  try {
    std::vector<wide_string> found;
    fill(workspace, found);
    names = std::move(found);
  } catch (...) {
  }
}

}  // namespace

ComPtr<IWorkspace> get_table_workspace(IUnknown* object) {
  static constexpr const char16_t* kFunction = u"utils::get_table_workspace";
  return value_or_empty<ComPtr<IWorkspace>>([&] {
    ComPtr<IWorkspace> workspace;
    ComPtr<IDataset> dataset = query<IDataset>(object);
    if (!dataset) return workspace;
    check(dataset->get_Workspace(workspace.put()), kModule, kFunction);
    return workspace;
  });
}

wide_string get_table_name(ITable* table) {
  static constexpr const char16_t* kFunction = u"utils::get_table_name";
  return value_or_empty<wide_string>([&] {
    ComPtr<IDataset> dataset = query<IDataset>(table);
    Bstr name;
    check(need(dataset)->get_Name(name.put()), kModule, kFunction);
    return to_text(name);
  });
}

wide_string get_table_short_name(ITable* table) {
  return value_or_empty<wide_string>([&] {
    if (!table) return wide_string();
    wide_string full = get_table_name(table);
    ComPtr<IWorkspace> workspace = get_table_workspace(table);
    ComPtr<ISQLSyntax> syntax = query<ISQLSyntax>(workspace.get());
    if (!syntax) return full;
    Bstr name = to_bstr(full), database, owner, part;
    syntax->ParseTableName(name, database.put(), owner.put(), part.put());  // status not looked at
    return part.empty() ? full : to_text(part);
  });
}

wide_string get_table_oid_field_name(ITable* table) {
  static constexpr const char16_t* kFunction = u"utils::get_table_oid_field_name";
  return value_or_empty<wide_string>([&] {
    VARIANT_BOOL has_oid = VARIANT_FALSE;
    check(need(table)->get_HasOID(&has_oid), kModule, kFunction);
    if (has_oid != VARIANT_TRUE) return wide_string();
    Bstr name;
    check(table->get_OIDFieldName(name.put()), kModule, kFunction);
    return to_text(name);
  });
}

namespace {

template <typename Result>
ComPtr<Result> open_dataset(IWorkspace* workspace, const wide_string& name, halvexDatasetType type,
                            const char16_t* kFunction) {
  if (!workspace || name.empty()) return {};
  Bstr qualified;
  if (CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, type, to_bstr(name), qualified.put()) != S_OK)
    return {};
  ComPtr<IFeatureWorkspace> features = query<IFeatureWorkspace>(workspace);
  if (!features) return {};
  ComPtr<Result> result;
  if constexpr (std::is_same_v<Result, ITable>)
    check(features->OpenTable(qualified, result.put()), kModule, kFunction);
  else
    check(features->OpenFeatureClass(qualified, result.put()), kModule, kFunction);
  return result;
}

}  // namespace

ComPtr<ITable> open_table(IWorkspace* workspace, const wide_string& name) {
  return value_or_empty<ComPtr<ITable>>(
      [&] { return open_dataset<ITable>(workspace, name, halvexDatasetTypeTable, u"utils::open_table"); });
}

ComPtr<IFeatureClass> open_feature_class(IWorkspace* workspace, const wide_string& name) {
  return value_or_empty<ComPtr<IFeatureClass>>([&] {
    return open_dataset<IFeatureClass>(workspace, name, halvexDatasetTypeFeatureClass, u"utils::open_feature_class");
  });
}

ComPtr<IWorkspace> open_workspace(IWorkspaceName* name) {
  static constexpr const char16_t* kFunction = u"utils::open_workspace";
  return value_or_empty<ComPtr<IWorkspace>>([&] {
    ComPtr<IWorkspace> workspace;
    if (!name) return workspace;
    ComPtr<IWorkspaceFactory> factory;
    check(name->get_WorkspaceFactory(factory.put()), kModule, kFunction);
    halvexWorkspaceType type{};
    check(need(factory)->get_WorkspaceType(&type), kModule, kFunction);
    if (type == halvexWorkspaceTypeFileSystem) {
      Bstr path;
      check(name->get_PathName(path.put()), kModule, kFunction);
      check(factory->OpenFromFile(path, 0, workspace.put()), kModule, kFunction);
    } else if (type == halvexWorkspaceTypeLocalDatabase || type == halvexWorkspaceTypeRemoteDatabase) {
      ComPtr<IPropertySet> properties;
      check(name->get_ConnectionProperties(properties.put()), kModule, kFunction);
      check(factory->Open(properties.get(), 0, workspace.put()), kModule, kFunction);
    }
    return workspace;
  });
}

wide_string get_workspace_path(IWorkspace* workspace) {
  static constexpr const char16_t* kFunction = u"utils::get_workspace_path";
  return value_or_empty<wide_string>([&] {
    if (!workspace) return wide_string();
    ComPtr<IName> full_name;
    check(need(query<IDataset>(workspace))->get_FullName(full_name.put()), kModule, kFunction);
    Bstr path_text;
    check(need(query<IWorkspaceName>(full_name.get()))->get_PathName(path_text.put()), kModule, kFunction);
    halvexWorkspaceType type{};
    check(workspace->get_Type(&type), kModule, kFunction);
    const wide_string path = to_text(path_text);
    const int slash = path.find_last(u'\\');
    if (type != halvexWorkspaceTypeRemoteDatabase || slash < 0) return path;
    const wide_string folder = path.left(slash);
    const wide_string file = path.part(slash + 1);
    wide_string ending = folder.right(4);
    if (folder.length() >= 4 && ending.to_upper() == wide_string(u".GDS")) {
      const int inner = folder.find_last(u'\\');
      return (inner < 0 ? folder : folder.part(inner + 1)) + u"\\" + file;
    }
    return file;
  });
}

wide_string find_user_table_name(IWorkspace* workspace, const wide_string& name) {
  static constexpr const char16_t* kFunction = u"utils::find_user_table_name";
  if (!workspace || name.empty()) return {};
  halvexWorkspaceType type{};
  check(workspace->get_Type(&type), kModule, kFunction);
  if (type != halvexWorkspaceTypeRemoteDatabase) return name;
  wide_string user;
  {
    ComPtr<IPropertySet> properties;
    Variant value;
    if (SUCCEEDED(workspace->get_ConnectionProperties(properties.put())) && properties &&
        SUCCEEDED(properties->GetProperty(Bstr(u"USER"), value.put())) && value.vt() == VT_BSTR)
      user = wide_string(orvane::com::bstr_view(value->bstrVal));
  }
  ComPtr<ISQLSyntax> syntax = query<ISQLSyntax>(workspace);
  ComPtr<IEnumDatasetName> list;
  check(workspace->get_DatasetNames(halvexDatasetTypeAny, list.put()), kModule, kFunction);
  need(list);
  check(list->Reset(), kModule, kFunction);
  wide_string first;
  for (;;) {
    ComPtr<IDatasetName> entry;
    if (list->Next(entry.put()) != S_OK || !entry) break;
    halvexDatasetType entry_type{};
    check(entry->get_Type(&entry_type), kModule, kFunction);
    if (entry_type != halvexDatasetTypeTable && entry_type != halvexDatasetTypeFeatureClass) continue;
    Bstr full, database, owner, table;
    check(entry->get_Name(full.put()), kModule, kFunction);
    check(need(syntax)->ParseTableName(full, database.put(), owner.put(), table.put()), kModule, kFunction);
    if (!to_text(table).equals(name, false)) continue;
    if (to_text(owner).equals(user, false)) return to_text(full);
    if (first.empty()) first = to_text(full);
  }
  return first;
}

void get_table_names(IWorkspace* workspace, std::vector<wide_string>& names) {
  fill_list(workspace, names, DatasetHelper::get_table_names);
}

void get_table_short_names(IWorkspace* workspace, std::vector<wide_string>& names) {
  fill_list(workspace, names, DatasetHelper::get_table_short_names);
}

void get_feature_class_names(IWorkspace* workspace, std::vector<wide_string>& names) {
  fill_list(workspace, names, DatasetHelper::get_fc_names);
}

void get_feature_class_short_names(IWorkspace* workspace, std::vector<wide_string>& names) {
  fill_list(workspace, names, DatasetHelper::get_fc_short_names);
}

void get_table_text_field_names(ITable* table, std::vector<wide_string>& names) {
  static constexpr const char16_t* kFunction = u"utils::get_table_text_field_names";
  names.clear();
  if (!table) return;
  try {
    std::vector<wide_string> found;
    ComPtr<IFields> fields;
    check(table->get_Fields(fields.put()), kModule, kFunction);
    LONG count = 0;
    check(need(fields)->get_FieldCount(&count), kModule, kFunction);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IField> field;
      check(fields->get_Field(i, field.put()), kModule, kFunction);
      halvexFieldType type{};
      check(need(field)->get_Type(&type), kModule, kFunction);
      if (type != halvexFieldTypeString) continue;
      Bstr name;
      check(field->get_Name(name.put()), kModule, kFunction);
      found.push_back(to_text(name));
    }
    names = std::move(found);
  } catch (...) {
  }
}

}  // namespace utils
