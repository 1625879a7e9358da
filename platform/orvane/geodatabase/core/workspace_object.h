// The COM face of every backend's workspace: the interfaces a workspace
// answers, and the methods that every backend answers the same way (opening
// tables and feature classes by name, the workspace as a dataset, name
// parsing, special characters, the connection's clock). A backend's
// workspace class derives from WorkspaceObject<itself, Extra, ExtraErrorInfo...>
// (Extra: the one interface only that backend answers; ExtraErrorInfo: the
// same when its methods report error information) and provides
//   ComPtr<Table> open_table(std::u16string_view name, bool feature_class_only);
//   static constexpr halvexConnectionDBMS kDBMS;
//   std::pair<const char16_t*, const char16_t*> like_wildcards() const;  // many, single
//   DATE current_time();   // the server's local time now
// and implements the rest.
#pragma once

#include <utility>

#include "objects.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace orvane::geodatabase::detail {

template <typename Workspace, typename Extra, typename... ExtraErrorInfo>
class WorkspaceObject
    : public ComObject<Workspace, IWorkspace, IWorkspace2, IFeatureWorkspace, IFeatureWorkspaceManage, IWorkspaceEdit,
                       IDataset, ISQLSyntax, IDatabaseConnectionInfo2, IWorkspaceDomains, Extra,
                       SupportErrorInfo<IWorkspace, IWorkspace2, IFeatureWorkspace, IFeatureWorkspaceManage,
                                        IWorkspaceEdit, IDataset, ISQLSyntax, IDatabaseConnectionInfo,
                                        IDatabaseConnectionInfo2, IWorkspaceDomains, ExtraErrorInfo...>> {
 public:
  // IFeatureWorkspace
  HRESULT OpenTable(BSTR name, ITable** table) override {
    return guarded(IFeatureWorkspace::iid, [&] {
      out_null(table);
      auto t = ws().open_table(com::bstr_view(name), false);
      return t->QueryInterface(ITable::iid, reinterpret_cast<void**>(table));
    });
  }
  HRESULT OpenFeatureClass(BSTR name, IFeatureClass** featureClass) override {
    return guarded(IFeatureWorkspace::iid, [&] {
      out_null(featureClass);
      auto t = ws().open_table(com::bstr_view(name), true);
      return t->QueryInterface(IFeatureClass::iid, reinterpret_cast<void**>(featureClass));
    });
  }
  // IDataset: a workspace is a container of its datasets, not deleted
  // through itself.
  HRESULT get_Type(halvexDatasetType* type) override {
    return guarded(IDataset::iid, [&] {
      out_check(type);
      *type = halvexDatasetTypeContainer;
      return S_OK;
    });
  }
  HRESULT get_Subsets(IEnumDataset** subsets) override { return ws().get_Datasets(halvexDatasetTypeAny, subsets); }
  HRESULT get_Workspace(IWorkspace** workspace) override {
    return guarded(IDataset::iid, [&] {
      out_null(workspace);
      return this->QueryInterface(IWorkspace::iid, reinterpret_cast<void**>(workspace));
    });
  }
  HRESULT CanDelete(VARIANT_BOOL* canDelete) override {
    return guarded(IDataset::iid, [&] {
      out_check(canDelete);
      *canDelete = VARIANT_FALSE;
      return S_OK;
    });
  }
  // ISQLSyntax
  HRESULT ParseTableName(BSTR fullName, BSTR* dbName, BSTR* ownerName, BSTR* tableName) override {
    return guarded(ISQLSyntax::iid, [&] {
      parse_table_name(fullName, dbName, ownerName, tableName);
      return S_OK;
    });
  }
  HRESULT ParseColumnName(BSTR fullName, BSTR* dbName, BSTR* ownerName, BSTR* tableName, BSTR* columnName) override {
    return guarded(ISQLSyntax::iid, [&] {
      parse_column_name(fullName, dbName, ownerName, tableName, columnName);
      return S_OK;
    });
  }
  HRESULT QualifyColumnName(BSTR tableName, BSTR columnName, BSTR* fullName) override {
    return guarded(ISQLSyntax::iid, [&] { return qualify_column_name(tableName, columnName, fullName); });
  }
  HRESULT GetSpecialCharacter(halvexSQLSpecialCharacter which, BSTR* character) override {
    return guarded(ISQLSyntax::iid, [&] {
      out_null(character);
      auto [many, single] = ws().like_wildcards();
      switch (which) {
        case halvexSQLWildcardManyMatch: return out_bstr(many, character);
        case halvexSQLWildcardSingleMatch: return out_bstr(single, character);
        case halvexSQLDelimitedIdentifierPrefix:
        case halvexSQLDelimitedIdentifierSuffix: return out_bstr(u"\"", character);
        case halvexSQLEscapeKeyPrefix:
        case halvexSQLEscapeKeySuffix: return out_bstr(u"", character);
        default: fail(E_INVALIDARG, "Unknown special character " + std::to_string(which));
      }
    });
  }
  // IDatabaseConnectionInfo2
  HRESULT get_ConnectionDBMS(halvexConnectionDBMS* dbms) override {
    return guarded(IDatabaseConnectionInfo2::iid, [&] {
      out_check(dbms);
      *dbms = Workspace::kDBMS;
      return S_OK;
    });
  }
  HRESULT get_ConnectionCurrentDateTime(VARIANT* dateTime) override {
    return guarded(IDatabaseConnectionInfo2::iid, [&] {
      out_check(dateTime);
      VariantInit(dateTime);
      dateTime->vt = VT_DATE;
      dateTime->date = ws().current_time();
      return S_OK;
    });
  }

 protected:
  ~WorkspaceObject() override = default;

 private:
  Workspace& ws() { return static_cast<Workspace&>(*this); }
};

}  // namespace orvane::geodatabase::detail
