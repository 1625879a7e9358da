// The workspace object of a local workspace: datasets and their names,
// creating, opening and deleting tables and feature classes, editing, SQL
// syntax, connection information and domains.
#include <filesystem>

#include "layout.h"
#include "workspace_objects.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/system/factory.h"
#include "values.h"

namespace orvane::geodatabase::detail {
namespace {

// Turns a spatial reference into the record that ensure_srs looks up or stores. A null reference
// or an unknown coordinate system gives the default SrsInfo; otherwise the factory code decides
// the identity and the WKT supplies the definition.
SrsInfo srs_of(ISpatialReference* sr) {
  SrsInfo info;
  if (!sr) return info;
  com::ComPtr<IUnknownCoordinateSystem> unknown;
  if (SUCCEEDED(sr->QueryInterface(unknown.put()))) return info;
  LONG code = 0;
  sr->get_FactoryCode(&code);
  com::Bstr name;
  sr->get_Name(name.put());
  info.name = name.utf8();
  com::ComPtr<ISpatialReferenceWKT> wkt_of;
  com::Bstr wkt;
  if (SUCCEEDED(sr->QueryInterface(wkt_of.put()))) wkt_of->get_WKT(wkt.put());
  info.definition = wkt.empty() ? std::string("undefined") : wkt.utf8();
  // A positive factory code serves as both the organization's number and the srs_id, so code 4326
  // gives "EPSG", 4326 and 4326. Only without such a code does the WKT alone identify the system.
  if (code > 0) {
    info.organization = "EPSG";
    info.organization_id = code;
    info.srs_id = code;
  } else if (!wkt.empty()) {
    info.srs_id = 1;  // a coordinate system of its own: ensure_srs gives it an id
  }
  return info;
}

}  // namespace

// ---------------------------------------------------------------- IWorkspace

HRESULT WorkspaceObj::get_ConnectionProperties(IPropertySet** connectionProperties) {
  // The path goes under DATABASE, the key that WorkspaceFactoryObj::Open reads, so the set can be
  // given to a factory of the same kind to reach this workspace again. It is detached only after
  // SetProperty has succeeded, so a failure hands nothing out.
  return guarded(IWorkspace::iid, [&] {
    out_null(connectionProperties);
    ComPtr<IPropertySet> props;
    check_call(system::create_property_set(props.put()));
    com::Bstr key(u"DATABASE");
    com::Variant value{com::Bstr(std::u16string_view(c_->path()))};
    check_call(props->SetProperty(key.get(), *value.get()));
    *connectionProperties = props.detach();
    return S_OK;
  });
}

HRESULT WorkspaceObj::get_WorkspaceFactory(IWorkspaceFactory** factory) {
  return guarded(IWorkspace::iid, [&] {
    out_null(factory);
    return create_workspace_factory(c_->kind(), factory);
  });
}

// The names are collected now, so a dataset created later does not appear in this enumeration. The
// enumerator takes a reference to this workspace, which keeps the connection open for as long as
// the enumerator lives.
HRESULT WorkspaceObj::get_Datasets(halvexDatasetType datasetType, IEnumDataset** datasets) {
  return guarded(IWorkspace::iid, [&] {
    out_null(datasets);
    std::vector<EnumDatasetObj::Item> items;
    auto add = [&](bool features) {
      for (auto& n : c_->dataset_names(features)) items.push_back({n, features});
    };
    list_dataset_types(datasetType, add);
    auto e = com::make_object<EnumDatasetObj>(ComPtr<WorkspaceObj>(this), std::move(items));
    return hand_out(e.get(), datasets);
  });
}

// Unlike the objects behind get_Datasets, these names are built from the kind, the path and the
// dataset name, without a reference to this workspace. Holding one does not keep the workspace
// alive.
HRESULT WorkspaceObj::get_DatasetNames(halvexDatasetType datasetType, IEnumDatasetName** names) {
  return guarded(IWorkspace::iid, [&] {
    out_null(names);
    std::vector<ComPtr<IDatasetName>> items;
    auto add = [&](bool features) {
      for (auto& n : c_->dataset_names(features)) {
        auto name = com::make_object<DatasetNameObj>(c_->kind(), c_->path(), n,
                                                     features ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable);
        items.emplace_back(static_cast<IDatasetName*>(name.get()));
      }
    };
    list_dataset_types(datasetType, add);
    return list_out(std::move(items), names);
  });
}

HRESULT WorkspaceObj::get_PathName(BSTR* pathName) {
  return guarded(IWorkspace::iid, [&] {
    out_null(pathName);
    return out_bstr(c_->path(), pathName);
  });
}

HRESULT WorkspaceObj::get_Type(halvexWorkspaceType* type) {
  return guarded(IWorkspace::iid, [&] {
    out_check(type);
    *type = halvexWorkspaceTypeLocalDatabase;
    return S_OK;
  });
}

// An unknown name is an answer here, not an error: find_schema gives null and the caller gets
// false with S_OK. A known name must also be of the type asked for.
HRESULT WorkspaceObj::get_NameExists(halvexDatasetType datasetType, BSTR name, VARIANT_BOOL* exists) {
  return guarded(IWorkspace2::iid, [&] {
    out_check(exists);
    *exists = VARIANT_FALSE;
    SchemaPtr s = c_->find_schema(com::bstr_view(name));
    if (!s) return S_OK;
    *exists = vbool(of_dataset_type(datasetType, s->feature_class));
    return S_OK;
  });
}

// ---------------------------------------------------------------- tables

ComPtr<TableObj> WorkspaceObj::open_table(std::u16string_view name, bool feature_class_only) {
  if (name.empty()) fail(E_INVALIDARG, "The dataset name is empty");
  SchemaPtr s = c_->schema(name);
  // Tables and feature classes share one set of names, so a plain table can be found by a caller
  // that needs shapes. It is refused here, before a table object is made.
  if (feature_class_only && !s->feature_class)
    fail(ORV_E_DATASET_NOT_FOUND, "\"" + com::to_utf8(s->name) + "\" is a table, not a feature class");
  return open_table_object(ComPtr<WorkspaceObj>(this), s);
}

// The two class identifiers and the configuration keyword are ignored. Passing false for
// feature_class makes create_table refuse a geometry field.
HRESULT WorkspaceObj::CreateTable(BSTR name, IFields* fields, IUID*, IUID*, BSTR, ITable** table) {
  return guarded(IFeatureWorkspace::iid, [&] {
    out_null(table);
    auto t = create_table(com::bstr_view(name), fields, false, {});
    return hand_out(t.get(), table);
  });
}

// An empty shapeFieldName is accepted and leaves the choice to the field list; a name that is
// given must be that of the geometry field. The class identifiers and the keyword are ignored, as
// in CreateTable.
HRESULT WorkspaceObj::CreateFeatureClass(BSTR name, IFields* fields, IUID*, IUID*, halvexFeatureType featureType,
                                         BSTR shapeFieldName, BSTR, IFeatureClass** featureClass) {
  return guarded(IFeatureWorkspace::iid, [&] {
    out_null(featureClass);
    if (featureType != halvexFeatureTypeSimple)
      fail(E_INVALIDARG, "Feature type " + std::to_string(featureType) + " is not supported: only simple features");
    auto t = create_table(com::bstr_view(name), fields, true, com::bstr_view(shapeFieldName));
    return hand_out(t.get(), featureClass);
  });
}

// Checks and completes the field definitions in memory first, then writes the table and its
// records in one write scope, then opens the result through the reloaded schema. A refusal raised
// before the scope opens leaves the database as it was.
ComPtr<TableObj> WorkspaceObj::create_table(std::u16string_view name, IFields* fields, bool feature_class,
                                            std::u16string_view shape_field) {
  Connection& c = *c_;
  const char* what = feature_class ? "feature class" : "table";
  c.require_writable();
  check_name(name, what);
  if (!fields) fail(E_POINTER, "Input IFields is NULL");
  {
    // The query does not filter by type, because SQLite lists indexes, views and triggers in
    // sqlite_master beside tables; any of them with this name counts as taken. With NOCASE, an
    // existing "Roads" also blocks "ROADS", as SQLite's own table names ignore ASCII case.
    Statement taken(c.db(), "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    taken.bind(1, name);
    if (taken.step())
      fail(ORV_E_DATASET_EXISTS,
           std::string("The workspace holds a dataset named \"") + com::to_utf8(name) + "\" already");
  }
  {
    // A table dropped by other software leaves its records behind; they
    // would collide with the new ones.
    Statement recorded(c.db(),
                       "SELECT 1 FROM gpkg_contents WHERE table_name = ?1 COLLATE NOCASE UNION ALL "
                       "SELECT 1 FROM orvane_tables WHERE table_name = ?1 COLLATE NOCASE");
    recorded.bind(1, name);
    if (recorded.step())
      fail(ORV_E_DATASET_EXISTS, std::string("The workspace still records a dataset named \"") + com::to_utf8(name) +
                                     "\" (gpkg_contents) whose table is missing; it was dropped outside the "
                                     "geodatabase, and its records must go before a dataset of that name is made");
  }
  LONG count = 0;
  check_call(fields->get_FieldCount(&count));
  std::vector<FieldDef> defs;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    check_call(fields->get_Field(i, f.put()));
    FieldDef d = field_from_interface(f.get());
    // Each field is compared with those already accepted, ignoring case: "Name" and "NAME" would
    // be one column to SQLite, and CREATE TABLE would fail on them.
    for (const auto& other : defs)
      if (same_name(other.name, d.name))
        fail(ORV_E_FIELD_INVALID, "The field \"" + com::to_utf8(d.name) + "\" is given twice");
    defs.push_back(std::move(d));
  }
  int oids = 0, shapes = 0;
  for (const auto& d : defs) {
    oids += d.type == halvexFieldTypeOID;
    shapes += d.type == halvexFieldTypeGeometry;
  }
  if (oids > 1) fail(ORV_E_FIELD_INVALID, std::string("A ") + what + " has one OID field, not " + std::to_string(oids));
  // A list without an OID field gets an OBJECTID column in front. The name must still be free: an
  // ordinary field called OBJECTID would clash with the added one, so it is refused instead of
  // being converted.
  if (oids == 0) {
    FieldDef oid;
    oid.name = u"OBJECTID";
    for (const auto& d : defs)
      if (same_name(d.name, oid.name)) fail(ORV_E_FIELD_INVALID, "A field named OBJECTID must be the OID field");
    oid.type = halvexFieldTypeOID;
    oid.length = 0;
    oid.nullable = false;
    oid.editable = false;
    oid.required = true;
    defs.insert(defs.begin(), std::move(oid));
  }
  if (!feature_class && shapes > 0)
    fail(ORV_E_FIELD_INVALID, "A table has no geometry field: create a feature class for shapes");
  if (feature_class && shapes != 1)
    fail(ORV_E_FIELD_INVALID, "A feature class has exactly one geometry field, not " + std::to_string(shapes));
  FieldDef* shape = nullptr;
  // The pointer is taken only now because the insertion of the OID field above may move the
  // vector's elements. From here on defs must not grow or shrink, since shape is used until the
  // geometry record is written.
  for (auto& d : defs)
    if (d.type == halvexFieldTypeGeometry) shape = &d;
  if (shape && !shape_field.empty() && !same_name(shape->name, shape_field))
    fail(ORV_E_FIELD_INVALID, "The shape field \"" + com::to_utf8(shape_field) + "\" is not the geometry field \"" +
                                  com::to_utf8(shape->name) + "\"");
  for (auto& d : defs) {
    // VT_EMPTY means that the field has no default, so such a field skips both the type check and
    // the conversion.
    if (d.default_value.vt() == VT_EMPTY) continue;
    if (d.type == halvexFieldTypeOID || d.type == halvexFieldTypeGeometry || d.type == halvexFieldTypeBlob ||
        d.type == halvexFieldTypeGlobalID)
      fail(ORV_E_FIELD_INVALID, "The field \"" + com::to_utf8(d.name) + "\" cannot have a default value");
    com::Variant normal;
    // The default is brought into the field's own form before anything is written, so an
    // unsuitable value can be refused early. One that normalises to VT_NULL is turned back into an
    // empty variant: a null default counts as no default.
    normalise_value(d, *d.default_value.get(), normal);
    d.default_value = normal.vt() == VT_NULL ? com::Variant() : normal;
  }

  // From here to commit() the table, its spatial reference, its domains and its records belong to
  // one write. A failure throws past the commit, so that line is reached only when all the steps
  // have succeeded.
  WriteScope write(c);
  long long srs_id = -1;
  if (shape) {
    // The id has to be known before the inserts below, as gpkg_contents and gpkg_geometry_columns
    // both store it. It is also copied into the field definition. Without a geometry field srs_id
    // is not used, and gpkg_contents gets NULL.
    srs_id = ensure_srs(c.db(), srs_of(shape->spatial_reference.get()));
    shape->srs_id = static_cast<LONG>(srs_id);
  }
  // The field takes the name under which the workspace stores the domain, which may differ from
  // the one supplied. This must precede the orvane_fields inserts, which record d.domain.
  for (auto& d : defs)
    if (!d.domain.empty()) d.domain = ensure_field_domain(c, d);

  std::string sql = "CREATE TABLE " + quote_identifier(name) + " (";
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const FieldDef& d = defs[i];
    std::string col = quote_identifier(d.name);
    sql += i ? ", " : "";
    sql += col + " " + column_type_sql(d);
    // SQLite row ids have 64 bits but an object ID is a 32-bit LONG, so the CHECK stops at the
    // largest LONG: 2147483647 is accepted and 2147483648 makes the insert fail. AUTOINCREMENT
    // keeps SQLite from giving the ID of a deleted row to a new one.
    if (d.type == halvexFieldTypeOID)
      sql += " PRIMARY KEY AUTOINCREMENT NOT NULL CHECK (" + col + " <= 2147483647)";
    else if (!d.nullable)
      sql += " NOT NULL";
  }
  sql += ")";
  exec(c.db(), sql);
  {
    // The GeoPackage registration of the table. The dataset name also serves as the identifier,
    // and data_type tells feature classes ("features") from plain tables ("attributes").
    Statement s(c.db(),
                "INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change, srs_id) "
                "VALUES (?1, ?2, ?1, '', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?3)");
    s.bind(1, name).bind(2, std::string_view(feature_class ? "features" : "attributes"));
    if (shape)
      s.bind(3, static_cast<std::int64_t>(srs_id));
    else
      s.bind_null(3);
    s.run();
  }
  if (shape) {
    // In this GeoPackage table a z of 1 makes Z values mandatory and 0 prohibits them. The m
    // column is fixed at 0, so measures are declared as prohibited for every feature class made
    // here.
    Statement s(c.db(),
                "INSERT INTO gpkg_geometry_columns (table_name, column_name, geometry_type_name, srs_id, z, m) "
                "VALUES (?1, ?2, ?3, ?4, ?5, 0)");
    s.bind(1, name)
        .bind(2, std::u16string_view(shape->name))
        .bind(3, std::string_view(geometry_type_name(shape->geometry_type)));
    s.bind(4, static_cast<std::int64_t>(srs_id)).bind(5, static_cast<std::int64_t>(shape->has_z ? 1 : 0));
    s.run();
  }
  {
    // The new class ID is one above the largest recorded, or 1 in an empty table. It is not unique
    // over time: with 1, 2 and 3 recorded, deleting the dataset with 3 lets the next one receive 3
    // again.
    Statement s(c.db(),
                "INSERT INTO orvane_tables (table_name, object_class_id) VALUES (?1, "
                "(SELECT coalesce(max(object_class_id), 0) + 1 FROM orvane_tables))");
    s.bind(1, name);
    s.run();
  }
  Statement f(c.db(),
              "INSERT INTO orvane_fields (table_name, column_name, field_type, alias, length, precision, scale, "
              "is_nullable, editable, required, default_value, domain_name, domain_fixed) VALUES (?1, ?2, ?3, ?4, "
              "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  for (const auto& d : defs) {
    // One prepared INSERT serves all the fields. SQLite keeps bindings across a reset, so an
    // absent alias or domain is bound to NULL explicitly; otherwise the previous field's text
    // could be stored for this one.
    f.reset();
    f.bind(1, name).bind(2, std::u16string_view(d.name)).bind(3, static_cast<std::int64_t>(d.type));
    if (d.alias.empty())
      f.bind_null(4);
    else
      f.bind(4, std::u16string_view(d.alias));
    f.bind(5, static_cast<std::int64_t>(d.length)).bind(6, static_cast<std::int64_t>(d.precision));
    f.bind(7, static_cast<std::int64_t>(d.scale)).bind(8, static_cast<std::int64_t>(d.nullable));
    f.bind(9, static_cast<std::int64_t>(d.editable)).bind(10, static_cast<std::int64_t>(d.required));
    bind_value(c.db(), f.get(), 11, d, *d.default_value.get());
    if (d.domain.empty())
      f.bind_null(12);
    else
      f.bind(12, std::u16string_view(d.domain));
    f.bind(13, static_cast<std::int64_t>(d.domain_fixed));
    f.run();
  }
  f.finalize();
  write.commit();
  // The cached schema is invalidated only after the commit, and before open_table looks the name
  // up, so that the lookup finds the new table with the fields as they were recorded.
  c.schema_changed();
  return open_table(name, false);
}

// Drops the table and removes its records in one write under the exclusive lock. Domains used by
// its fields are not removed, as they belong to the workspace and other tables may use them.
void WorkspaceObj::delete_dataset(std::u16string_view name) {
  Connection& c = *c_;
  c.require_writable();
  SchemaPtr s = c.schema(name);
  c.locks().with_exclusive(s->name, [&] {
    WriteScope write(c);
    exec(c.db(), "DROP TABLE " + s->quoted_name);
    // NOCASE also catches records whose spelling differs from the table's. A record left in
    // gpkg_contents or orvane_tables would make create_table refuse the name later, so a new table
    // that keeps records by table_name must be added to this list.
    for (const char* table : {"gpkg_geometry_columns", "gpkg_contents", "orvane_tables", "orvane_fields",
                              "orvane_subtypes", "orvane_subtype_domains", "orvane_grants"}) {
      Statement d(c.db(), std::string("DELETE FROM ") + table + " WHERE table_name = ?1 COLLATE NOCASE");
      d.bind(1, std::u16string_view(s->name));
      d.run();
    }
    // The gpkg_extensions table is optional in a GeoPackage, and preparing a DELETE on a missing
    // table fails, so its presence is checked first.
    Statement ext(c.db(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'gpkg_extensions'");
    if (ext.step()) {
      Statement d(c.db(), "DELETE FROM gpkg_extensions WHERE table_name = ?1 COLLATE NOCASE");
      d.bind(1, std::u16string_view(s->name));
      d.run();
    }
    // The SELECT may still stand on its row. Finalising it before the commit keeps it from holding
    // a read transaction open afterwards.
    ext.finalize();
    write.commit();
  });
  c.schema_changed();
}

HRESULT WorkspaceObj::DeleteByName(IDatasetName* name) {
  return guarded(IFeatureWorkspaceManage::iid, [&] {
    if (!name) fail(E_POINTER, "Input IDatasetName is NULL");
    com::Bstr n;
    check_call(name->get_Name(n.put()));
    delete_dataset(n.view());
    return S_OK;
  });
}

// ---------------------------------------------------------------- IWorkspaceEdit

HRESULT WorkspaceObj::StartEditing(VARIANT_BOOL) {
  return guarded(IWorkspaceEdit::iid, [&] {
    c_->start_editing();
    return S_OK;
  });
}

// Any value other than VARIANT_FALSE saves the edits, so a caller's 1 counts as true just like
// VARIANT_TRUE, which is -1.
HRESULT WorkspaceObj::StopEditing(VARIANT_BOOL saveEdits) {
  return guarded(IWorkspaceEdit::iid, [&] {
    c_->stop_editing(saveEdits != VARIANT_FALSE);
    return S_OK;
  });
}

HRESULT WorkspaceObj::IsBeingEdited(VARIANT_BOOL* isBeingEdited) {
  return guarded(IWorkspaceEdit::iid, [&] {
    out_check(isBeingEdited);
    c_->check_invariants();
    *isBeingEdited = vbool(c_->editing());
    return S_OK;
  });
}

HRESULT WorkspaceObj::StartEditOperation() {
  return guarded(IWorkspaceEdit::iid, [&] {
    c_->start_operation();
    return S_OK;
  });
}

HRESULT WorkspaceObj::StopEditOperation() {
  return guarded(IWorkspaceEdit::iid, [&] {
    c_->stop_operation();
    return S_OK;
  });
}

HRESULT WorkspaceObj::AbortEditOperation() {
  return guarded(IWorkspaceEdit::iid, [&] {
    c_->abort_operation();
    return S_OK;
  });
}

HRESULT WorkspaceObj::IsInEditOperation(VARIANT_BOOL* isInEditOperation) {
  return guarded(IWorkspaceEdit::iid, [&] {
    out_check(isInEditOperation);
    c_->check_invariants();
    *isInEditOperation = vbool(c_->in_operation());
    return S_OK;
  });
}

HRESULT WorkspaceObj::HasEdits(VARIANT_BOOL* hasEdits) {
  return guarded(IWorkspaceEdit::iid, [&] {
    out_check(hasEdits);
    c_->check_invariants();
    *hasEdits = vbool(c_->has_edits());
    return S_OK;
  });
}

// ---------------------------------------------------------------- IDataset

HRESULT WorkspaceObj::get_Name(BSTR* name) {
  return guarded(IDataset::iid, [&] {
    out_null(name);
    // Trailing slashes are stripped first because filename() of a path that ends in one is empty:
    // "/data/city.gdb/" becomes "/data/city.gdb" and gives "city.gdb". The size test leaves a lone
    // "/" alone.
    std::string p = com::to_utf8(c_->path());
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return out_bstr(com::to_u16(std::filesystem::path(p).filename().string()), name);
  });
}

HRESULT WorkspaceObj::get_FullName(IName** fullName) {
  return guarded(IDataset::iid, [&] {
    out_null(fullName);
    auto n = com::make_object<WorkspaceNameObj>(c_->kind(), c_->path());
    return hand_out(n.get(), fullName);
  });
}

HRESULT WorkspaceObj::Delete() {
  // The return type is spelled out because the body only throws; without it the lambda would be
  // deduced to return void.
  return guarded(IDataset::iid, [&]() -> HRESULT {
    fail(ORV_E_NOT_SUPPORTED, "A workspace cannot delete itself");
  });
}

// ---------------------------------------------------------------- ISQLSyntax

HRESULT WorkspaceObj::QualifyTableName(BSTR, BSTR, BSTR tableName, BSTR* fullName) {
  return guarded(ISQLSyntax::iid, [&] {
    out_null(fullName);
    // Local workspaces have no database or owner qualifiers.
    return out_bstr(com::bstr_view(tableName), fullName);
  });
}

// ---------------------------------------------------------------- IDatabaseConnectionInfo2

HRESULT WorkspaceObj::get_ConnectedDatabase(BSTR* database) {
  return guarded(IDatabaseConnectionInfo::iid, [&] {
    out_null(database);
    return out_bstr(u"", database);
  });
}

HRESULT WorkspaceObj::get_ConnectedUser(BSTR* user) {
  return guarded(IDatabaseConnectionInfo::iid, [&] {
    out_null(user);
    return out_bstr(u"", user);
  });
}

// ---------------------------------------------------------------- IGeodatabaseRelease

HRESULT WorkspaceObj::get_MajorVersion(LONG* major) {
  return guarded(IGeodatabaseRelease::iid, [&] {
    out_check(major);
    *major = 3;
    return S_OK;
  });
}

HRESULT WorkspaceObj::get_MinorVersion(LONG* minor) {
  return guarded(IGeodatabaseRelease::iid, [&] {
    out_check(minor);
    *minor = 0;
    return S_OK;
  });
}

// ---------------------------------------------------------------- IWorkspaceDomains

HRESULT WorkspaceObj::get_Domains(IEnumDomain** domains) {
  return guarded(IWorkspaceDomains::iid, [&] {
    out_null(domains);
    std::vector<ComPtr<IDomain>> items;
    // Each domain object gets the connection's store, through which changes to it are written
    // back. The store is made from the shared connection, not from this workspace object.
    for (auto& d : load_domains(*c_)) {
      auto obj = com::make_object<DomainObj>(std::move(d), domain_store(c_));
      items.emplace_back(static_cast<IDomain*>(obj.get()));
    }
    return list_out(std::move(items), domains);
  });
}

HRESULT WorkspaceObj::get_DomainByName(BSTR name, IDomain** domain) {
  return guarded(IWorkspaceDomains::iid, [&] {
    out_null(domain);
    *domain = domain_object(c_, com::bstr_view(name)).detach();
    return S_OK;
  });
}

// The ID is optional and is written only after the commit, so a caller whose domain could not be
// stored finds its variable unchanged.
HRESULT WorkspaceObj::AddDomain(IDomain* domain, LONG* domainID) {
  return guarded(IWorkspaceDomains::iid, [&] {
    if (!domain) fail(E_POINTER, "Input IDomain is NULL");
    c_->require_writable();
    WriteScope write(*c_);
    LONG id = store_domain(*c_, domain);
    write.commit();
    if (domainID) *domainID = id;
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
