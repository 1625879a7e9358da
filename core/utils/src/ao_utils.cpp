// Geodatabase access helpers of the utils library (see ao_utils.h).
//
// Trace and fail: inside each function every platform call goes through
// AO_CHECK, which on a failing HRESULT writes the utils library's trace line
// (module ".\sources\ao_utils") with the function's name and the call's
// line and throws ComError; the guard around each public function catches
// whatever was thrown and gives the empty result. A null object where one is
// needed throws E_POINTER without a line.
#include "drav/core/ao_utils.h"

#include <type_traits>
#include <utility>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/utils_trace.h"
#include "orvane/com/com.h"

namespace utils {
namespace {

using orvane::com::Bstr;
using orvane::com::ComError;
using orvane::com::Variant;

// Becomes the source part of every trace line written here. Tests match this text, so it must stay
// as it is even if the file moves.
constexpr char16_t kModule[] = u".\\sources\\ao_utils";

// Expects a kFunction to be in scope where it is used, either a static constant or, in
// open_dataset, a parameter. The line number is that of the use, so each platform call gets its
// own AO_CHECK. Success codes such as S_FALSE pass through without a throw.
#define AO_CHECK(call) UTILS_CHECK((call), kModule, kFunction)

// Lets a null check sit inside a call expression, as in need(table)->get_HasOID(...). The throw
// happens before AO_CHECK sees an HRESULT, so no trace line is written.
template <typename T>
T* need(T* p) {
  if (!p) throw ComError(E_POINTER);
  return p;
}
// The returned pointer is borrowed. When the argument is a temporary ComPtr, the pointer is good
// only until the end of the full expression, so it must not be stored.
template <typename T>
T* need(const ComPtr<T>& p) {
  return need(p.get());
}

// The interface, or null when the object does not have it. Any other
// failure of the query is thrown (without a trace line).
template <typename I>
ComPtr<I> query(IUnknown* object) {
  ComPtr<I> out;
  if (!object) return out;
  const HRESULT hr = object->QueryInterface(I::iid, out.put_void());
  // E_NOINTERFACE is an ordinary answer that callers test for, so it must not throw. A null object
  // has already given an empty pointer above.
  if (FAILED(hr) && hr != E_NOINTERFACE) throw ComError(hr);
  return out;
}

// Runs `body` and turns any failure into `R{}`.
template <typename R, typename F>
R guarded(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return R{};
  }
}

wide_string to_text(const Bstr& b) { return wide_string(b.view()); }

Bstr to_bstr(const wide_string& text) { return Bstr(text.view()); }

// Fills a caller's list and lets failures pass to the caller.
class DatasetHelper {
 public:
  static void get_table_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_table_names";
    ComPtr<IEnumDatasetName> list;
    AO_CHECK(workspace->get_DatasetNames(halvexDatasetTypeTable, list.put()));
    need(list);
    AO_CHECK(list->Reset());
    for (;;) {
      ComPtr<IDatasetName> name;
      // Any status but S_OK ends the walk, as does a null entry, and neither writes a trace line.
      if (list->Next(name.put()) != S_OK || !name) break;
      Bstr text;
      AO_CHECK(name->get_Name(text.put()));
      names.push_back(to_text(text));
    }
  }

  static void get_table_short_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_table_short_names";
    ComPtr<IEnumDataset> list;
    AO_CHECK(workspace->get_Datasets(halvexDatasetTypeTable, list.put()));
    need(list);
    AO_CHECK(list->Reset());
    for (;;) {
      ComPtr<IDataset> dataset;
      if (list->Next(dataset.put()) != S_OK || !dataset) break;
      // get_table_short_name catches its own failures, so one dataset whose name cannot be read
      // adds an empty entry and the listing goes on. A dataset without ITable also adds an empty
      // entry, because the helper gets null.
      names.push_back(get_table_short_name(query<ITable>(dataset.get()).get()));
    }
  }

  static void get_fc_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_fc_names";
    // Feature datasets are walked first, so the classes inside them come before those found by the
    // second pass.
    for (halvexDatasetType type : {halvexDatasetTypeFeatureDataset, halvexDatasetTypeFeatureClass}) {
      ComPtr<IEnumDatasetName> list;
      AO_CHECK(workspace->get_DatasetNames(type, list.put()));
      add_fc_names(list.get(), names);
    }
  }

  // Calls itself for the subsets of a feature dataset, adding to the same list, so nested classes
  // appear at the place of their container. The container's own name is not added, and entries of
  // any other type are skipped.
  static void add_fc_names(IEnumDatasetName* list, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::add_fc_names";
    need(list);
    AO_CHECK(list->Reset());
    for (;;) {
      ComPtr<IDatasetName> name;
      if (list->Next(name.put()) != S_OK || !name) break;
      halvexDatasetType type{};
      AO_CHECK(name->get_Type(&type));
      if (type == halvexDatasetTypeFeatureDataset) {
        ComPtr<IEnumDatasetName> subsets;
        AO_CHECK(name->get_SubsetNames(subsets.put()));
        add_fc_names(subsets.get(), names);
      } else if (type == halvexDatasetTypeFeatureClass) {
        Bstr text;
        AO_CHECK(name->get_Name(text.put()));
        names.push_back(to_text(text));
      }
    }
  }

  static void get_fc_short_names(IWorkspace* workspace, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::get_fc_short_names";
    for (halvexDatasetType type : {halvexDatasetTypeFeatureDataset, halvexDatasetTypeFeatureClass}) {
      ComPtr<IEnumDataset> list;
      AO_CHECK(workspace->get_Datasets(type, list.put()));
      add_fc_short_names(list.get(), names);
    }
  }

  // The same walk as add_fc_names, but over opened datasets instead of name objects, because
  // get_table_short_name needs an ITable to query.
  static void add_fc_short_names(IEnumDataset* list, std::vector<wide_string>& names) {
    static constexpr const char16_t* kFunction = u"utils::DatasetHelper::add_fc_short_names";
    need(list);
    AO_CHECK(list->Reset());
    for (;;) {
      ComPtr<IDataset> dataset;
      if (list->Next(dataset.put()) != S_OK || !dataset) break;
      halvexDatasetType type{};
      AO_CHECK(dataset->get_Type(&type));
      if (type == halvexDatasetTypeFeatureDataset) {
        ComPtr<IEnumDataset> subsets;
        AO_CHECK(dataset->get_Subsets(subsets.put()));
        add_fc_short_names(subsets.get(), names);
      } else if (type == halvexDatasetTypeFeatureClass) {
        // The feature class is asked for its ITable interface so that the table helper can serve
        // both kinds.
        names.push_back(get_table_short_name(query<ITable>(dataset.get()).get()));
      }
    }
  }
};

// Makes listing all or nothing. The caller's list is cleared first, even for a null workspace, and
// receives the names only after the fill has finished. If the third of five entries fails, the
// caller sees an empty list and not two names.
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
  return guarded<ComPtr<IWorkspace>>([&] {
    ComPtr<IWorkspace> workspace;
    ComPtr<IDataset> dataset = query<IDataset>(object);
    // No dataset interface, or a null object, means no workspace; this is not treated as a failure
    // and writes no line.
    if (!dataset) return workspace;
    AO_CHECK(dataset->get_Workspace(workspace.put()));
    return workspace;
  });
}

wide_string get_table_name(ITable* table) {
  static constexpr const char16_t* kFunction = u"utils::get_table_name";
  return guarded<wide_string>([&] {
    ComPtr<IDataset> dataset = query<IDataset>(table);
    Bstr name;
    // A null table or one that is no dataset throws from need, so the result is empty without a
    // trace line.
    AO_CHECK(need(dataset)->get_Name(name.put()));
    return to_text(name);
  });
}

// Combines two guarded helpers, so a failure in either one arrives here as an empty value and not
// as an exception. If the workspace cannot be had, the syntax query on null gives an empty pointer
// and the full name is returned.
wide_string get_table_short_name(ITable* table) {
  return guarded<wide_string>([&] {
    if (!table) return wide_string();
    wide_string full = get_table_name(table);
    ComPtr<IWorkspace> workspace = get_table_workspace(table);
    ComPtr<ISQLSyntax> syntax = query<ISQLSyntax>(workspace.get());
    if (!syntax) return full;
    Bstr name = to_bstr(full), database, owner, part;
    // The empty check that follows takes the place of a status check. "DB.OWNER.PARCELS" gives
    // "PARCELS", while "OWNER." leaves the table part empty and so returns "OWNER." unchanged.
    syntax->ParseTableName(name, database.put(), owner.put(), part.put());  // status not looked at
    return part.empty() ? full : to_text(part);
  });
}

wide_string get_table_oid_field_name(ITable* table) {
  static constexpr const char16_t* kFunction = u"utils::get_table_oid_field_name";
  return guarded<wide_string>([&] {
    VARIANT_BOOL has_oid = VARIANT_FALSE;
    AO_CHECK(need(table)->get_HasOID(&has_oid));
    // VARIANT_TRUE is -1, so only that exact value counts as having an OID field; a 1 would be
    // read as no.
    if (has_oid != VARIANT_TRUE) return wide_string();
    Bstr name;
    AO_CHECK(table->get_OIDFieldName(name.put()));
    return to_text(name);
  });
}

namespace {

// Shared body of open_table and open_feature_class. The function name comes in as a parameter
// called kFunction so that AO_CHECK reports the public caller. It may throw and has to run inside
// guarded.
template <typename Result>
ComPtr<Result> open_dataset(IWorkspace* workspace, const wide_string& name, halvexDatasetType type,
                            const char16_t* kFunction) {
  if (!workspace || name.empty()) return {};
  Bstr qualified;
  // Deliberately outside AO_CHECK: a name that matches no dataset is a normal outcome and must not
  // write a trace line.
  if (CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, type, to_bstr(name), qualified.put()) != S_OK) return {};
  ComPtr<IFeatureWorkspace> features = query<IFeatureWorkspace>(workspace);
  if (!features) return {};
  ComPtr<Result> result;
  // The branch is chosen at compile time, since result.put() fits only one of the two calls for a
  // given Result.
  if constexpr (std::is_same_v<Result, ITable>)
    AO_CHECK(features->OpenTable(qualified, result.put()));
  else
    AO_CHECK(features->OpenFeatureClass(qualified, result.put()));
  return result;
}

}  // namespace

ComPtr<ITable> open_table(IWorkspace* workspace, const wide_string& name) {
  return guarded<ComPtr<ITable>>(
      [&] { return open_dataset<ITable>(workspace, name, halvexDatasetTypeTable, u"utils::open_table"); });
}

ComPtr<IFeatureClass> open_feature_class(IWorkspace* workspace, const wide_string& name) {
  return guarded<ComPtr<IFeatureClass>>([&] {
    return open_dataset<IFeatureClass>(workspace, name, halvexDatasetTypeFeatureClass, u"utils::open_feature_class");
  });
}

// The factory's type decides how to open: file system workspaces by path, local and remote
// databases by connection properties. Any other type falls through both branches and gives an
// empty pointer without a line.
ComPtr<IWorkspace> open_workspace(IWorkspaceName* name) {
  static constexpr const char16_t* kFunction = u"utils::open_workspace";
  return guarded<ComPtr<IWorkspace>>([&] {
    ComPtr<IWorkspace> workspace;
    if (!name) return workspace;
    ComPtr<IWorkspaceFactory> factory;
    AO_CHECK(name->get_WorkspaceFactory(factory.put()));
    halvexWorkspaceType type{};
    AO_CHECK(need(factory)->get_WorkspaceType(&type));
    if (type == halvexWorkspaceTypeFileSystem) {
      Bstr path;
      AO_CHECK(name->get_PathName(path.put()));
      AO_CHECK(factory->OpenFromFile(path, 0, workspace.put()));
    } else if (type == halvexWorkspaceTypeLocalDatabase || type == halvexWorkspaceTypeRemoteDatabase) {
      ComPtr<IPropertySet> properties;
      AO_CHECK(name->get_ConnectionProperties(properties.put()));
      AO_CHECK(factory->Open(properties.get(), 0, workspace.put()));
    }
    return workspace;
  });
}

wide_string get_workspace_path(IWorkspace* workspace) {
  static constexpr const char16_t* kFunction = u"utils::get_workspace_path";
  return guarded<wide_string>([&] {
    if (!workspace) return wide_string();
    ComPtr<IName> full_name;
    // The temporary from query lives until the end of this statement, which keeps the borrowed
    // pointer valid during the call.
    AO_CHECK(need(query<IDataset>(workspace))->get_FullName(full_name.put()));
    Bstr path_text;
    AO_CHECK(need(query<IWorkspaceName>(full_name.get()))->get_PathName(path_text.put()));
    halvexWorkspaceType type{};
    AO_CHECK(workspace->get_Type(&type));
    const wide_string path = to_text(path_text);
    const int slash = path.find_last(u'\\');
    // Only remote database paths are shortened. A path without a backslash has no folder to cut
    // and is returned whole.
    if (type != halvexWorkspaceTypeRemoteDatabase || slash < 0) return path;
    // For "a\b.gds\office.conn" the last backslash is at 7, so folder is "a\b.gds" and file is
    // "office.conn".
    const wide_string folder = path.left(slash);
    const wide_string file = path.part(slash + 1);
    // Upper-casing changes only this copy. The folder keeps its spelling, so "b.gds" is still
    // lower case in the result.
    wide_string ending = folder.right(4);
    if (folder.length() >= 4 && ending.to_upper() == wide_string(u".GDS")) {
      const int inner = folder.find_last(u'\\');
      // Continuing the example, inner is 1, so the folder part is "b.gds" and the result is
      // "b.gds\office.conn". With no further backslash the folder is already a single component.
      return (inner < 0 ? folder : folder.part(inner + 1)) + u"\\" + file;
    }
    return file;
  });
}

// Finds the full name for an unqualified table name in a remote database, preferring the one owned
// by the connected user. It has no guard of its own, so a failing AO_CHECK or need throws to the
// caller, unlike the guarded helpers above.
wide_string find_user_table_name(IWorkspace* workspace, const wide_string& name) {
  static constexpr const char16_t* kFunction = u"utils::find_user_table_name";
  if (!workspace || name.empty()) return {};
  halvexWorkspaceType type{};
  AO_CHECK(workspace->get_Type(&type));
  if (type != halvexWorkspaceTypeRemoteDatabase) return name;
  wide_string user;
  {
    ComPtr<IPropertySet> properties;
    Variant value;
    // The user is optional. If the properties or USER cannot be read, or USER is not a string,
    // user stays empty, no line is written, and the search normally ends with the first match.
    if (SUCCEEDED(workspace->get_ConnectionProperties(properties.put())) && properties &&
        SUCCEEDED(properties->GetProperty(Bstr(u"USER"), value.put())) && value.vt() == VT_BSTR)
      user = wide_string(orvane::com::bstr_view(value->bstrVal));
  }
  ComPtr<ISQLSyntax> syntax = query<ISQLSyntax>(workspace);
  ComPtr<IEnumDatasetName> list;
  AO_CHECK(workspace->get_DatasetNames(halvexDatasetTypeAny, list.put()));
  need(list);
  AO_CHECK(list->Reset());
  wide_string first;
  for (;;) {
    ComPtr<IDatasetName> entry;
    if (list->Next(entry.put()) != S_OK || !entry) break;
    halvexDatasetType entry_type{};
    AO_CHECK(entry->get_Type(&entry_type));
    // All dataset types are listed in one pass, so the others are dropped here before their names
    // are parsed.
    if (entry_type != halvexDatasetTypeTable && entry_type != halvexDatasetTypeFeatureClass) continue;
    Bstr full, database, owner, table;
    AO_CHECK(entry->get_Name(full.put()));
    // The syntax is required only once a table or feature class turns up. A workspace without it
    // still gets an empty result when there is nothing to parse.
    AO_CHECK(need(syntax)->ParseTableName(full, database.put(), owner.put(), table.put()));
    if (!to_text(table).equals(name, false)) continue;
    // An owner match ends the search at once, even if a match with another owner came earlier.
    // With A.ROADS and B.ROADS listed, "roads" gives B.ROADS for user "b" and A.ROADS for user
    // "c".
    if (to_text(owner).equals(user, false)) return to_text(full);
    if (first.empty()) first = to_text(full);
  }
  // Still empty when no entry matched, which is how callers learn that the name is unknown.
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

// Follows the same clear, collect and move pattern as fill_list, written out here because the
// source is a table and not a workspace.
void get_table_text_field_names(ITable* table, std::vector<wide_string>& names) {
  static constexpr const char16_t* kFunction = u"utils::get_table_text_field_names";
  names.clear();
  if (!table) return;
  try {
    std::vector<wide_string> found;
    ComPtr<IFields> fields;
    AO_CHECK(table->get_Fields(fields.put()));
    LONG count = 0;
    AO_CHECK(need(fields)->get_FieldCount(&count));
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IField> field;
      AO_CHECK(fields->get_Field(i, field.put()));
      halvexFieldType type{};
      AO_CHECK(need(field)->get_Type(&type));
      // Fields of other types are skipped before their name is read, so a name that cannot be read
      // matters only for text fields.
      if (type != halvexFieldTypeString) continue;
      Bstr name;
      AO_CHECK(field->get_Name(name.put()));
      found.push_back(to_text(name));
    }
    // Reached only when every field was read; a throw from any earlier call leaves the caller's
    // list empty.
    names = std::move(found);
  } catch (...) {
  }
}

}  // namespace utils
