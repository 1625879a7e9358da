// Workspace inventory and comparison: whether a table, feature class or
// relationship class exists, whether two workspaces are the same database
// connection, whether a feature class belongs to a workspace, and the
// feature classes (or their names) that a workspace holds directly or inside
// its feature datasets.
#include <orvane/os/locale.h>
#include <orvane/system/interfaces.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using orvane::com::Bstr;
using orvane::com::ComPtr;
using namespace drav::core::dravutils;

namespace {

// Opens a table (feature_class false) or a feature class by exactly the
// given name; the open's reason for failing is not reported.
HRESULT class_exists(IFeatureWorkspace* fws, BSTR name, bool feature_class, VARIANT_BOOL* exists) {
  if (!fws) return report(E_INVALIDARG, u"The feature workspace pointer has not been initialized.");
  if (!name) return report(E_INVALIDARG, u"The class name has not been initialized.");
  if (SysStringLen(name) == 0) return report(E_INVALIDARG, u"The class name points to a zero length string.");
  if (!exists) return E_POINTER;
  *exists = VARIANT_FALSE;
  HRESULT hr;
  if (feature_class) {
    ComPtr<IFeatureClass> fc;
    hr = fws->OpenFeatureClass(name, fc.put());
  } else {
    ComPtr<ITable> table;
    hr = fws->OpenTable(name, table.put());
  }
  if (SUCCEEDED(hr)) *exists = VARIANT_TRUE;
  return S_OK;
}

constexpr std::u16string_view kIsInWorkspace =
    u"' occured in CDRAVUtils::FeatureClass_IsInWorkspace(IFeatureClass*, IWorkspace*, VARIANT_BOOL*)";

HRESULT is_in_workspace_failure(HRESULT hr, std::u16string_view call) {
  return report(hr, u"ERROR: '" + std::u16string(call) + std::u16string(kIsInWorkspace));
}

// The elements that a list operation collects: feature classes from
// datasets, or feature-class names from dataset names.
struct ClassLists {
  using Array = IFeatureClassArray;
  using Element = IFeatureClass;
  static constexpr const CLSID& clsid = CLSID_FeatureClassArray;

  static HRESULT stand_alone(IWorkspace* ws, Array* array) {
    ComPtr<IEnumDataset> list;
    HRESULT hr = ws->get_Datasets(halvexDatasetTypeFeatureClass, list.put());
    if (FAILED(hr)) return hr;
    return add_members(list.get(), array);
  }
  static HRESULT in_feature_datasets(IWorkspace* ws, Array* array) {
    ComPtr<IEnumDataset> list;
    HRESULT hr = ws->get_Datasets(halvexDatasetTypeFeatureDataset, list.put());
    if (FAILED(hr)) return hr;
    if (!list) return S_OK;
    for (;;) {
      ComPtr<IDataset> dataset;
      hr = list->Next(dataset.put());
      if (FAILED(hr)) return hr;
      if (!dataset) return S_OK;
      ComPtr<IEnumDataset> members;
      hr = dataset->get_Subsets(members.put());
      if (FAILED(hr)) return hr;
      hr = add_members(members.get(), array);
      if (FAILED(hr)) return hr;
    }
  }
  static HRESULT add_members(IEnumDataset* list, Array* array) {
    if (!list) return S_OK;
    for (;;) {
      ComPtr<IDataset> dataset;
      HRESULT hr = list->Next(dataset.put());
      if (FAILED(hr)) return hr;
      if (!dataset) return S_OK;
      if (auto fc = as<IFeatureClass>(dataset.get())) {
        hr = array->Add(fc.get());
        if (FAILED(hr)) return hr;
      }
    }
  }
};

struct NameLists {
  using Array = IFeatureClassNameArray;
  using Element = IFeatureClassName;
  static constexpr const CLSID& clsid = CLSID_FeatureClassNameArray;

  static HRESULT stand_alone(IWorkspace* ws, Array* array) {
    ComPtr<IEnumDatasetName> list;
    HRESULT hr = ws->get_DatasetNames(halvexDatasetTypeFeatureClass, list.put());
    if (FAILED(hr)) return hr;
    return add_members(list.get(), array);
  }
  static HRESULT in_feature_datasets(IWorkspace* ws, Array* array) {
    ComPtr<IEnumDatasetName> list;
    HRESULT hr = ws->get_DatasetNames(halvexDatasetTypeFeatureDataset, list.put());
    if (FAILED(hr)) return hr;
    if (!list) return S_OK;
    for (;;) {
      ComPtr<IDatasetName> name;
      hr = list->Next(name.put());
      if (FAILED(hr)) return hr;
      if (!name) return S_OK;
      ComPtr<IEnumDatasetName> members;
      hr = name->get_SubsetNames(members.put());
      if (FAILED(hr)) return hr;
      hr = add_members(members.get(), array);
      if (FAILED(hr)) return hr;
    }
  }
  static HRESULT add_members(IEnumDatasetName* list, Array* array) {
    if (!list) return S_OK;
    for (;;) {
      ComPtr<IDatasetName> name;
      HRESULT hr = list->Next(name.put());
      if (FAILED(hr)) return hr;
      if (!name) return S_OK;
      if (auto fcn = as<IFeatureClassName>(name.get())) {
        hr = array->Add(fcn.get());
        if (FAILED(hr)) return hr;
      }
    }
  }
};

template <typename Lists>
HRESULT new_array(ComPtr<typename Lists::Array>& array) {
  HRESULT hr = CoCreateInstance(Lists::clsid, nullptr, CLSCTX_ALL, Lists::Array::iid, array.put_void());
  if (SUCCEEDED(hr) && !array) hr = E_POINTER;
  return hr;
}

// A complete list or a failure: the array is handed out only at the end.
template <typename Lists>
HRESULT collect(IWorkspace* ws, bool stand_alone, typename Lists::Array** out) {
  if (!ws) return report(E_POINTER, u"Null Workspace");
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<typename Lists::Array> array;
  HRESULT hr = new_array<Lists>(array);
  if (FAILED(hr)) return hr;
  hr = stand_alone ? Lists::stand_alone(ws, array.get()) : Lists::in_feature_datasets(ws, array.get());
  if (FAILED(hr)) return hr;
  *out = array.detach();
  return S_OK;
}

template <typename Lists>
HRESULT collect_by_container(IWorkspace* ws, dravFeatureClassContainerType type, typename Lists::Array** out) {
  if (!ws) return report(E_POINTER, u"Null Workspace");
  if (!out) return E_POINTER;
  switch (type) {
    case dravFCCTFeatureDataset:
      return collect<Lists>(ws, false, out);
    case dravFCCTWorkspace:
      return collect<Lists>(ws, true, out);
    case dravFCCTFeatureDatasetAndWorkspace: {
      *out = nullptr;
      ComPtr<typename Lists::Array> in_datasets, result;
      HRESULT hr = collect<Lists>(ws, false, in_datasets.put());
      if (FAILED(hr)) return hr;
      hr = collect<Lists>(ws, true, result.put());
      if (FAILED(hr)) return hr;
      LONG count = 0;
      hr = in_datasets->get_Count(&count);
      if (FAILED(hr)) return hr;
      for (LONG i = 0; i < count; ++i) {
        ComPtr<typename Lists::Element> element;
        hr = in_datasets->GetAt(i, element.put());
        if (FAILED(hr)) return hr;
        hr = result->Add(element.get());
        if (FAILED(hr)) return hr;
      }
      *out = result.detach();
      return S_OK;
    }
    default:
      return S_OK;
  }
}

}  // namespace

HRESULT CDRAVUtils::Workspace_TableExists(IFeatureWorkspace* pFeatureWorkspace, BSTR sTableName,
                                          VARIANT_BOOL* bExists) {
  return class_exists(pFeatureWorkspace, sTableName, false, bExists);
}

HRESULT CDRAVUtils::Workspace_FeatureClassExists(IFeatureWorkspace* pFeatureWorkspace, BSTR sClassName,
                                                 VARIANT_BOOL* bExists) {
  return class_exists(pFeatureWorkspace, sClassName, true, bExists);
}

HRESULT CDRAVUtils::Workspace_RelationshipExists(IFeatureWorkspace* pFWS, BSTR strClassName, VARIANT_BOOL* bExists) {
  if (!pFWS || !bExists) return E_POINTER;
  *bExists = VARIANT_FALSE;
  auto ws = as<IWorkspace>(pFWS);
  if (!ws) return E_POINTER;
  ComPtr<IEnumDataset> datasets;
  HRESULT hr = ws->get_Datasets(halvexDatasetTypeAny, datasets.put());
  if (FAILED(hr)) return hr;
  if (!datasets) return S_OK;
  const std::u16string wanted = orvane::os::to_upper(text_of(strClassName));
  bool any = false;
  for (;;) {
    ComPtr<IDataset> dataset;
    hr = datasets->Next(dataset.put());
    if (FAILED(hr)) return hr;
    if (!dataset) break;
    any = true;
    halvexDatasetType type{};
    if (FAILED(dataset->get_Type(&type)) || type != halvexDatasetTypeFeatureDataset) continue;
    ComPtr<IEnumDataset> members;
    if (FAILED(dataset->get_Subsets(members.put())) || !members) continue;
    for (;;) {
      ComPtr<IDataset> member;
      hr = members->Next(member.put());
      if (FAILED(hr)) return hr;
      if (!member) break;
      halvexDatasetType member_type{};
      if (FAILED(member->get_Type(&member_type)) || member_type != halvexDatasetTypeRelationshipClass) continue;
      Bstr name;
      if (FAILED(member->get_Name(name.put()))) continue;
      if (orvane::os::to_upper(name.view()) == wanted) {
        *bExists = VARIANT_TRUE;
        return S_OK;
      }
    }
  }
  return any ? E_FAIL : S_OK;
}

HRESULT CDRAVUtils::FeatureClass_IsInWorkspace(IFeatureClass* ipFeatureClass, IWorkspace* ipWorkspace,
                                               VARIANT_BOOL* bIsInWorkspace) {
  if (!ipFeatureClass || !ipWorkspace || !bIsInWorkspace) return E_POINTER;
  ComPtr<IFeatureDataset> feature_dataset;
  HRESULT hr = ipFeatureClass->get_FeatureDataset(feature_dataset.put());
  if (FAILED(hr)) return is_in_workspace_failure(hr, u"IFeatureClass->get_Dataset(IFeatureDataset**) failed");
  // A stand-alone feature class has no feature dataset: its own workspace is
  // the one to compare.
  ComPtr<IDataset> container = feature_dataset ? ComPtr<IDataset>(feature_dataset.get()) : as<IDataset>(ipFeatureClass);
  ComPtr<IWorkspace> class_workspace;
  hr = container ? container->get_Workspace(class_workspace.put()) : E_NOINTERFACE;
  if (SUCCEEDED(hr) && !class_workspace) hr = E_POINTER;
  if (FAILED(hr)) return is_in_workspace_failure(hr, u"IFeatureDataset->get_Workspace(IWorkspace**) failed");
  ComPtr<IPropertySet> first, second;
  hr = class_workspace->get_ConnectionProperties(first.put());
  if (SUCCEEDED(hr)) hr = ipWorkspace->get_ConnectionProperties(second.put());
  if (SUCCEEDED(hr) && (!first || !second)) hr = E_POINTER;
  if (FAILED(hr)) return is_in_workspace_failure(hr, u"IWorkspace->get_ConnectionProperties(IPropertySet**) failed");
  VARIANT_BOOL equal = VARIANT_FALSE;
  hr = first->IsEqual(second.get(), &equal);
  if (FAILED(hr)) return is_in_workspace_failure(hr, u"IPropertySet->IsEqual(IPropertySet*, VARIANT_BOOL*) failed");
  *bIsInWorkspace = equal;
  return S_OK;
}

HRESULT CDRAVUtils::Workspace_IsWorkspaceEqual(IWorkspace* ipWorkspace1, IWorkspace* ipWorkspace2,
                                               VARIANT_BOOL* bIsEqual) {
  if (!ipWorkspace1) return report(E_INVALIDARG, u"The first input workspace is NULL");
  if (!ipWorkspace2) return report(E_POINTER, u"The second input workspace is NULL");
  if (!bIsEqual) return report(E_POINTER, u"The output pointer is NULL");
  *bIsEqual = VARIANT_FALSE;
  ComPtr<IPropertySet> first, second;
  if (FAILED(ipWorkspace1->get_ConnectionProperties(first.put()))) first.reset();
  if (FAILED(ipWorkspace2->get_ConnectionProperties(second.put()))) second.reset();
  if (first && second) {
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (SUCCEEDED(first->IsEqual(second.get(), &equal)) && equal == VARIANT_TRUE) {
      *bIsEqual = VARIANT_TRUE;
      return S_OK;
    }
    return S_FALSE;
  }
  if (first || second) return S_FALSE;
  Bstr path1, path2;
  ipWorkspace1->get_PathName(path1.put());
  ipWorkspace2->get_PathName(path2.put());
  if (path1.view() == path2.view()) {
    *bIsEqual = VARIANT_TRUE;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT CDRAVUtils::Workspace_GetFeatureClasses(IWorkspace* ipWorkspace, dravFeatureClassContainerType eContainerType,
                                                IFeatureClassArray** ipFeatureClassArray) {
  return collect_by_container<ClassLists>(ipWorkspace, eContainerType, ipFeatureClassArray);
}

HRESULT CDRAVUtils::Workspace_GetFeatureDatasetFeatureClasses(IWorkspace* ipWorkspace,
                                                              IFeatureClassArray** ipFeatureClassArray) {
  return collect<ClassLists>(ipWorkspace, false, ipFeatureClassArray);
}

HRESULT CDRAVUtils::Workspace_GetStandAloneFeatureClasses(IWorkspace* ipWorkspace,
                                                          IFeatureClassArray** ipFeatureClassArray) {
  return collect<ClassLists>(ipWorkspace, true, ipFeatureClassArray);
}

HRESULT CDRAVUtils::Workspace_GetFeatureClassNames(IWorkspace* ipWorkspace,
                                                   dravFeatureClassContainerType eContainerType,
                                                   IFeatureClassNameArray** ipFeatureClassNameArray) {
  return collect_by_container<NameLists>(ipWorkspace, eContainerType, ipFeatureClassNameArray);
}

HRESULT CDRAVUtils::Workspace_GetFeatureDatasetFeatureClassNames(IWorkspace* ipWorkspace,
                                                                 IFeatureClassNameArray** ipFeatureClassNameArray) {
  return collect<NameLists>(ipWorkspace, false, ipFeatureClassNameArray);
}

HRESULT CDRAVUtils::Workspace_GetStandAloneFeatureClassNames(IWorkspace* ipWorkspace,
                                                             IFeatureClassNameArray** ipFeatureClassNameArray) {
  return collect<NameLists>(ipWorkspace, true, ipFeatureClassNameArray);
}
