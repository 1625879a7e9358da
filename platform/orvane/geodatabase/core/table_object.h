// The COM face of every backend's table and feature class: the interfaces
// a table answers, and the methods that every backend answers the same way
// from the table's current description (fields, OID, alias, model name,
// subtype field, load-only mode). A backend's table class derives from
// TableObject<itself> and provides
//   SchemaPtr schema();                               // current, reloaded after schema changes
//   SchemaPtr described();                            // what name, type and spatial reference are read from
//   std::optional<std::array<double, 4>> shape_envelope();  // xmin, ymin, xmax, ymax of the shapes; none when empty
//   bool deletable();                                 // whether this user may delete the table
//   std::vector<LONG> object_ids(const TableSchema&, IQueryFilter*, bool only_one);  // of the rows the filter finds
//   std::shared_ptr<SelectionSource> selection_source();  // what a selection set of the table searches
//   void drop();                                      // deletes it from its workspace
//   ComPtr<IFields> fields_for(const SchemaPtr&);     // the field list of that description
//   HRESULT GetRowForUpdate(LONG, IRow**);            // ITableRowLock
//   Workspace* workspace() const;                     // the workspace object it belongs to
//   bool load_only() const;
// and implements the rest (rows, searches, schema changes, locks).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feature_class.h"
#include "objects.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace orvane::geodatabase::detail {

template <typename Table>
class TableObject
    : public ComObject<
          Table, ITable, IObjectClass, IDataset, ISchemaLock, IClassSchemaEdit, ISubtypes, IModelInfo, IDatasetEdit,
          ITableRowLock,
          SupportErrorInfo<ITable, IClass, IObjectClass, IDataset, ISchemaLock, IClassSchemaEdit, ISubtypes, IModelInfo,
                           IDatasetEdit, ITableRowLock, IFeatureClass, IGeoDataset, IFeatureClassLoad>>,
      public FeatureClassMethods<Table>,
      public IGeoDataset,
      public IFeatureClassLoad {
  using Com = ComObject<
      Table, ITable, IObjectClass, IDataset, ISchemaLock, IClassSchemaEdit, ISubtypes, IModelInfo, IDatasetEdit,
      ITableRowLock,
      SupportErrorInfo<ITable, IClass, IObjectClass, IDataset, ISchemaLock, IClassSchemaEdit, ISubtypes, IModelInfo,
                       IDatasetEdit, ITableRowLock, IFeatureClass, IGeoDataset, IFeatureClassLoad>>;

 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Com::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return Com::AddRef(); }
  ULONG Release() override { return Com::Release(); }

  // IClass
  HRESULT get_Fields(IFields** fields) override {
    return guarded(IClass::iid, [&] {
      out_null(fields);
      return table().fields_for(table().schema()).copy_to(fields);
    });
  }
  HRESULT FindField(BSTR name, LONG* index) override {
    return guarded(IClass::iid, [&] {
      out_check(index);
      *index = table().schema()->find(com::bstr_view(name));
      return S_OK;
    });
  }
  HRESULT get_HasOID(VARIANT_BOOL* hasOID) override {
    return guarded(IClass::iid, [&] {
      out_check(hasOID);
      *hasOID = vbool(table().schema()->oid >= 0);
      return S_OK;
    });
  }
  HRESULT get_OIDFieldName(BSTR* name) override {
    return guarded(IClass::iid, [&] {
      out_null(name);
      SchemaPtr s = table().schema();
      return out_bstr(s->oid >= 0 ? std::u16string_view(s->fields[static_cast<std::size_t>(s->oid)].name) : u"", name);
    });
  }
  // ITable
  HRESULT Select(IQueryFilter* filter, halvexSelectionType selectionType, halvexSelectionOption option,
                 IWorkspace* selectionContainer, ISelectionSet** selection) override {
    return guarded(ITable::iid, [&] {
      out_null(selection);
      check_selection_kind(selectionType, option);
      SchemaPtr s = table().schema();
      if (s->oid < 0) fail(ORV_E_NOT_SUPPORTED, "\"" + com::to_utf8(s->name) + "\" has no OID field to select by");
      std::vector<LONG> ids;
      if (option != halvexSelectionOptionEmpty)
        ids = table().object_ids(*s, filter, option == halvexSelectionOptionOnlyOne);
      auto set = com::make_object<SelectionSetObj>(table().selection_source(), std::move(ids));
      return hand_out(set.get(), selection);
    });
  }
  // IObjectClass
  HRESULT get_ObjectClassID(LONG* id) override {
    return guarded(IObjectClass::iid, [&] {
      out_check(id);
      *id = table().schema()->object_class_id;
      return S_OK;
    });
  }
  HRESULT get_AliasName(BSTR* alias) override {
    return guarded(IObjectClass::iid, [&] {
      out_null(alias);
      SchemaPtr s = table().schema();
      return out_bstr(s->alias.empty() ? s->name : s->alias, alias);
    });
  }
  // IDataset
  HRESULT get_Name(BSTR* name) override {
    return guarded(IDataset::iid, [&] {
      out_null(name);
      return out_bstr(table().described()->name, name);
    });
  }
  HRESULT get_Type(halvexDatasetType* type) override {
    return guarded(IDataset::iid, [&] {
      out_check(type);
      *type = table().described()->feature_class ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable;
      return S_OK;
    });
  }
  // A table or feature class holds no datasets of its own.
  HRESULT get_Subsets(IEnumDataset** subsets) override {
    return guarded(IDataset::iid, [&] {
      out_null(subsets);
      return list_out<IEnumDataset, ComPtr<IDataset>>({}, subsets);
    });
  }
  HRESULT CanDelete(VARIANT_BOOL* canDelete) override {
    return guarded(IDataset::iid, [&] {
      out_check(canDelete);
      *canDelete = vbool(table().deletable());
      return S_OK;
    });
  }
  HRESULT Delete() override {
    return guarded(IDataset::iid, [&] {
      table().drop();
      return S_OK;
    });
  }
  HRESULT get_Workspace(IWorkspace** workspace) override {
    return guarded(IDataset::iid, [&] {
      out_null(workspace);
      return table().workspace()->QueryInterface(IWorkspace::iid, reinterpret_cast<void**>(workspace));
    });
  }
  // IModelInfo
  HRESULT get_ModelName(BSTR* name) override {
    return guarded(IModelInfo::iid, [&] {
      out_null(name);
      return out_bstr(table().schema()->model_name, name);
    });
  }
  // ISubtypes
  HRESULT get_HasSubtype(VARIANT_BOOL* hasSubtype) override {
    return guarded(ISubtypes::iid, [&] {
      out_check(hasSubtype);
      *hasSubtype = vbool(!table().schema()->subtype_field.empty());
      return S_OK;
    });
  }
  HRESULT get_SubtypeFieldName(BSTR* name) override {
    return guarded(ISubtypes::iid, [&] {
      out_null(name);
      return out_bstr(table().schema()->subtype_field, name);
    });
  }
  HRESULT get_SubtypeFieldIndex(LONG* index) override {
    return guarded(ISubtypes::iid, [&] {
      out_check(index);
      SchemaPtr s = table().schema();
      *index = s->subtype_field.empty() ? -1 : s->find(s->subtype_field);
      return S_OK;
    });
  }
  HRESULT get_DefaultSubtypeCode(LONG* code) override {
    return guarded(ISubtypes::iid, [&] {
      out_check(code);
      *code = table().schema()->default_subtype;
      return S_OK;
    });
  }
  // IGeoDataset
  HRESULT get_SpatialReference(ISpatialReference** spatialReference) override {
    return guarded(IGeoDataset::iid, [&] {
      out_null(spatialReference);
      SchemaPtr s = table().described();
      if (s->shape < 0) return S_OK;
      return s->fields[static_cast<std::size_t>(s->shape)].spatial_reference.copy_to(spatialReference);
    });
  }
  // The envelope of the shapes (an empty one when there are none), in the
  // shape field's spatial reference.
  HRESULT get_Extent(IEnvelope** extent) override {
    return guarded(IGeoDataset::iid, [&] {
      out_null(extent);
      std::optional<std::array<double, 4>> box = table().shape_envelope();
      ComPtr<IEnvelope> env;
      if (box) {
        check_call(geometry::create_envelope((*box)[0], (*box)[1], (*box)[2], (*box)[3], env.put()));
      } else {
        ComPtr<IGeometry> g;
        check_call(geometry::create_geometry(halvexGeometryEnvelope, g.put()));
        check_call(g->QueryInterface(env.put()));
      }
      SchemaPtr s = table().described();
      if (s->shape >= 0 && s->fields[static_cast<std::size_t>(s->shape)].spatial_reference)
        env->putref_SpatialReference(s->fields[static_cast<std::size_t>(s->shape)].spatial_reference.get());
      *extent = env.detach();
      return S_OK;
    });
  }
  // IFeatureClassLoad
  HRESULT get_LoadOnlyMode(VARIANT_BOOL* loadOnly) override {
    return guarded(IFeatureClassLoad::iid, [&] {
      out_check(loadOnly);
      *loadOnly = vbool(table().load_only());
      return S_OK;
    });
  }

 protected:
  ~TableObject() override = default;

  // The SELECT of the object IDs of the rows a backend's query `q` of the
  // table finds (the first only when `only_one`); q is changed to match.
  template <typename Query>
  static std::string object_ids_sql(Query& q, const TableSchema& s, bool only_one) {
    q.fields.assign(1, s.oid);
    q.order_by.clear();
    std::string sql = q.select_sql(s);
    if (only_one) sql += " LIMIT 1";
    return sql;
  }

  // The interfaces a feature class adds to a table (for the table's
  // query_extra): E_NOINTERFACE for a table without shapes.
  HRESULT query_feature_class(bool feature_class, REFIID riid, void** ppv) {
    if (!feature_class) return E_NOINTERFACE;
    if (riid == IFeatureClass::iid)
      *ppv = static_cast<IFeatureClass*>(this);
    else if (riid == IGeoDataset::iid)
      *ppv = static_cast<IGeoDataset*>(this);
    else if (riid == IFeatureClassLoad::iid)
      *ppv = static_cast<IFeatureClassLoad*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  Table& table() { return static_cast<Table&>(*this); }
};

}  // namespace orvane::geodatabase::detail
