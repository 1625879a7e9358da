// The workspace-document importer (class CLSID_GdbImporter; see
// xml_import.h): name mappings of a document against a workspace, and the
// import of the mapped datasets with their domains, subtypes and rows.
//
// An import runs in three stages so that a failure leaves the workspace as
// it was: read and check the document; check the mapping and the workspace
// (names, domains) and prepare what can fail without writing (spatial
// references, geometries of rows); then write, remembering every dataset and
// domain created, and remove them again when a later write fails.
#include <memory>
#include <optional>

#include "document.h"
#include "mapping.h"
#include "raise.h"
#include "orvane/com/boundary.h"
#include "orvane/com/factory.h"
#include "orvane/com/object.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/system/factory.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace orvane::geodatabase {

namespace {

using namespace orvane::com;
using xml::DatasetDef;
using xml::Document;
using xml::DomainDef;
using xml::FieldDef;

// Goes with every error the two interface methods report, both the argument checks and the
// failures caught by boundary().
constexpr std::string_view source = "GdbImporter";

using xml::call;
using xml::fail;
using xml::in_quotes;

Document load(BSTR path) {
  const std::string p = to_utf8(bstr_view(path));
  std::string resolved;
  auto r = xml::read_document_file(p, resolved);
  if (auto* e = std::get_if<xml::ReadError>(&r)) {
    if (e->missing) fail(ERROR_FILE_NOT_FOUND_HR, p + ": " + e->message);
    fail(ORV_E_XML_DOCUMENT, resolved + (e->line ? ":" + std::to_string(e->line) : std::string()) + ": " + e->message);
  }
  // The alternative is an lvalue here, so without the move the whole document would be copied.
  return std::move(std::get<Document>(r));
}

// ---------------------------------------------------------------- values

Variant to_variant(const xml::Value& v, orvFieldType type, IGeometry* geometry = nullptr) {
  // Comes before the switch so that a missing value becomes null whatever the field type, shapes
  // included.
  if (std::holds_alternative<std::monostate>(v)) return Variant::null();
  switch (type) {
    case orvFieldTypeSmallInteger: return Variant(static_cast<SHORT>(std::get<std::int64_t>(v)));
    case orvFieldTypeInteger:
    case orvFieldTypeOID: return Variant(static_cast<LONG>(std::get<std::int64_t>(v)));
    case orvFieldTypeSingle: return Variant(static_cast<float>(std::get<double>(v)));
    case orvFieldTypeDouble: return Variant(std::get<double>(v));
    case orvFieldTypeDate: return Variant::date(std::get<xml::Date>(v).ole);
    case orvFieldTypeBlob: {
      ComPtr<IMemoryBlobStream> blob;
      call(orvane::system::create_memory_blob_stream(blob.put()), "creating a blob");
      const auto& bytes = std::get<xml::Bytes>(v);
      call(blob->ImportFromMemory(bytes.data(), static_cast<ULONG>(bytes.size())), "filling a blob");
      return Variant(static_cast<IUnknown*>(blob.get()));
    }
    // The bytes in the value are not looked at again: prepare() has decoded them already, and the
    // caller passes the result in.
    case orvFieldTypeGeometry: return Variant(static_cast<IUnknown*>(geometry));
    default: return Variant(Bstr(std::string_view(std::get<std::string>(v))));
  }
}

// ---------------------------------------------------------------- the import

struct Item {
  const DatasetDef* ds;
  std::string target;
  ComPtr<ISpatialReference> spatial_reference;  // feature classes
  // Entry r belongs to rows[r] and is null where that row has no shape. Stays empty for a
  // schema-only import and for datasets without a geometry field.
  std::vector<ComPtr<IGeometry>> shapes;        // per row, when rows are imported
};

// Carries one import from the mapping to the written rows. The steps hand their results on through
// the members, so an object serves for a single run().
class Import {
 public:
  Import(IWorkspace* ws, const Document& doc, bool schema_only)
      : ws_(ws), doc_(doc), schema_only_(schema_only) {}

  // The order is fixed: read_mapping() fills items_, which the other steps walk, and
  // check_domains() sets domains_ and create_, which write() needs. The checks stand outside the
  // try because they create nothing that undo() would have to remove.
  void run(IEnumNameMapping* mapping) {
    read_mapping(mapping);
    check_domains();
    prepare();
    try {
      write();
    } catch (...) {
      undo();
      throw;
    }
  }

 private:
  // --- checks -------------------------------------------------------------

  void read_mapping(IEnumNameMapping* mapping) {
    xml::read_name_mapping(mapping, [&](INameMapping&, const std::string& n, const std::string& t) {
      const DatasetDef* ds = doc_.find_dataset(n);
      if (!ds)
        fail(ORV_E_NAME_MAPPING, "the name mapping lists " + in_quotes(n) + ", which the document does not hold");
      // Compares with the entries accepted so far, so the later one of a pair is reported. Two
      // targets that match would both pass the workspace test below, as neither exists yet, and
      // would only collide while writing.
      for (const auto& it : items_) {
        if (it.ds == ds) fail(ORV_E_NAME_MAPPING, "the name mapping lists " + in_quotes(n) + " twice");
        if (xml::same_name(it.target, t))
          fail(ORV_E_NAME_MAPPING, "the name mapping gives the target name " + in_quotes(t) + " twice");
      }
      // A name of nothing but spaces and tabs counts as empty too.
      if (t.find_first_not_of(" \t") == std::string::npos)
        fail(ORV_E_NAME_MAPPING, "the name mapping gives " + in_quotes(n) + " an empty target name");
      if (xml::name_taken(ws_, t))
        fail(ORV_E_DATASET_EXISTS, "the workspace holds a dataset named " + in_quotes(t) + " already");
      // The position gained here is the dataset's index from now on: tables_ is filled in the same
      // order.
      items_.push_back(Item{ds, t, {}, {}});
    });
  }

  // Sorts the document's domains into those to create and those the workspace has already, then
  // checks that each domain a field or subtype refers to will be there when the datasets are
  // created.
  void check_domains() {
    ComPtr<IWorkspace> w(ws_);
    domains_ = w.as<IWorkspaceDomains>();
    // Every domain of the document counts, even one that no mapped dataset uses, because the loop
    // below takes them all over.
    bool needed = !doc_.domains.empty();
    for (const auto& it : items_) {
      for (const auto& f : it.ds->fields) needed = needed || !f.domain.empty();
      for (const auto& s : it.ds->subtypes) needed = needed || !s.field_domains.empty();
    }
    // Lets a workspace without domain support take documents that need none. domains_ can be null
    // after this return, which is why undo() tests it.
    if (!needed) return;
    if (!domains_) fail(ORV_E_NOT_SUPPORTED, "the workspace keeps no domains");
    for (const auto& d : doc_.domains) {
      ComPtr<IDomain> existing = workspace_domain(d.name);
      // Only domains on this list are written and later remembered for removal, so one that was in
      // the workspace before is never deleted by undo().
      if (!existing) {
        create_.push_back(&d);
        continue;
      }
      orvDomainType type{};
      orvFieldType field_type{};
      call(existing->get_Type(&type), "reading domain " + in_quotes(d.name));
      call(existing->get_FieldType(&field_type), "reading domain " + in_quotes(d.name));
      // Equal kind and field type are enough to reuse the workspace's domain. Its codes or range
      // are not compared, and the workspace's own stay in force.
      if (type != d.type || field_type != d.field_type)
        fail(ORV_E_DOMAIN_EXISTS, "the workspace has a domain " + in_quotes(d.name) + " of another kind or field type");
    }
    auto check_reference = [&](const std::string& domain, const FieldDef& f, const DatasetDef& ds) {
      // A domain the document defines needs no lookup: the loop above has either found it in the
      // workspace or put it down for creation.
      if (domain.empty() || doc_.find_domain(domain)) return;
      ComPtr<IDomain> existing = workspace_domain(domain);
      if (!existing)
        fail(ORV_E_DOMAIN_NOT_FOUND, "domain " + in_quotes(domain) + " of field " + in_quotes(f.name) + " of " +
                                         in_quotes(ds.name) + " is neither in the document nor in the workspace");
      orvFieldType field_type{};
      call(existing->get_FieldType(&field_type), "reading domain " + in_quotes(domain));
      if (field_type != f.type)
        fail(ORV_E_DOMAIN_INVALID,
             "domain " + in_quotes(domain) + " of the workspace does not suit field " + in_quotes(f.name));
    };
    // Subtypes can give a field a domain other than the field's own, so those pairs go through the
    // same check against the same field definition.
    for (const auto& it : items_) {
      for (const auto& f : it.ds->fields) check_reference(f.domain, f, *it.ds);
      for (const auto& s : it.ds->subtypes)
        for (const auto& [field, domain] : s.field_domains)
          check_reference(domain, it.ds->fields[static_cast<std::size_t>(it.ds->find_field(field))], *it.ds);
    }
  }

  // Null means that the workspace has no such domain; any other failure throws, so that an
  // unreadable workspace is not taken for one lacking the domain. Needs domains_ to be set.
  ComPtr<IDomain> workspace_domain(const std::string& name) {
    ComPtr<IDomain> d;
    const HRESULT hr = domains_->get_DomainByName(Bstr(name), d.put());
    if (hr == ORV_E_DOMAIN_NOT_FOUND) return nullptr;
    call(hr, "looking for domain " + in_quotes(name));
    return d;
  }

  // Spatial references and the shapes of rows: made before anything is
  // written, since a bad code or a bad WKB must not leave half an import.
  void prepare() {
    for (auto& it : items_) {
      // A negative index means the dataset has no geometry field, so there is nothing to prepare.
      const long shape = it.ds->shape_field();
      if (shape < 0) continue;
      const FieldDef& f = it.ds->fields[static_cast<std::size_t>(shape)];
      const std::string where = "field " + in_quotes(f.name) + " of " + in_quotes(it.ds->name) + " (line " +
                                std::to_string(f.line) + ")";
      // A coordinate system code wins over WKT when both are given. With neither, the field gets
      // an unknown coordinate system, so the pointer is set for every dataset with a shape.
      if (f.wkid) {
        const HRESULT hr = orvane::geometry::create_spatial_reference(f.wkid, it.spatial_reference.put());
        if (FAILED(hr))
          fail(ORV_E_XML_DOCUMENT, where + ": no coordinate system has the code " + std::to_string(f.wkid));
      } else if (!f.wkt.empty()) {
        ComPtr<ISpatialReferenceFactory> factory;
        call(orvane::geometry::create_spatial_reference_factory(factory.put()), "creating spatial references");
        if (FAILED(factory->CreateFromWKT(Bstr(std::string_view(f.wkt)), it.spatial_reference.put())))
          fail(ORV_E_XML_DOCUMENT, where + ": the spatial reference cannot be read");
      } else {
        call(orvane::geometry::create_unknown_coordinate_system(it.spatial_reference.put()),
             "creating a spatial reference");
      }
      // The spatial reference is still needed to create the feature class, but the shapes would
      // not be used.
      if (schema_only_) continue;
      // One slot for each row, null until a shape is decoded, so that insert_rows() can look a
      // shape up by row number.
      it.shapes.resize(it.ds->rows.size());
      for (std::size_t r = 0; r < it.ds->rows.size(); ++r) {
        for (const auto& [index, value] : it.ds->rows[r].values) {
          const auto* bytes = std::get_if<xml::Bytes>(&value);
          // Passes over the row's other fields as well as a shape that is null. The slot then
          // stays null, and to_variant() writes null for the missing value.
          if (index != static_cast<std::size_t>(shape) || !bytes) continue;
          const std::string at = "row at line " + std::to_string(it.ds->rows[r].line) + " of " + in_quotes(it.ds->name);
          ComPtr<IGeometry> g;
          // A decoder that succeeds but yields no geometry is treated like one that fails; the
          // calls below need an object.
          if (FAILED(orvane::geometry::wkb_decode(bytes->data(), bytes->size(), g.put())) || !g)
            fail(ORV_E_XML_DOCUMENT, at + ": the shape is not valid WKB");
          orvGeometryType type{};
          call(g->get_GeometryType(&type), at);
          // The match is exact: a shape of any type but the field's own ends the import while the
          // workspace is still untouched.
          if (type != f.geometry_type) fail(ORV_E_XML_DOCUMENT, at + ": the shape is not of the field's geometry type");
          // All shapes of a dataset share the one spatial reference that its geometry field gets
          // too.
          call(g->putref_SpatialReference(it.spatial_reference.get()), at);
          it.shapes[r] = g;
        }
      }
    }
  }

  // --- writing ------------------------------------------------------------

  void write() {
    for (const DomainDef* d : create_) add_domain(*d);
    for (auto& it : items_) create_dataset(it);
    if (schema_only_) return;
    bool rows = false;
    for (const auto& it : items_) rows = rows || !it.ds->rows.empty();
    // Without rows no edit session is opened at all.
    if (!rows) return;
    ComPtr<IWorkspace> w(ws_);
    auto edit = w.as<IWorkspaceEdit>();
    // A workspace that does not offer IWorkspaceEdit gets its rows without a session.
    if (edit) {
      VARIANT_BOOL editing = VARIANT_FALSE;
      call(edit->IsBeingEdited(&editing), "asking whether the workspace is edited");
      // A session the caller has open is used as it is and neither saved nor stopped here; the
      // rows then become part of the caller's edits.
      if (!editing) {
        call(edit->StartEditing(VARIANT_FALSE), "starting to edit the workspace");
        // Set only once StartEditing() has succeeded, so undo() stops no session but one begun
        // here.
        editing_ = edit;
      }
    }
    for (auto& it : items_) insert_rows(it);
    if (editing_) {
      // Taken out of the member before the save, so that undo() does not stop the same session a
      // second time when saving fails.
      auto e = std::move(editing_);
      call(e->StopEditing(VARIANT_TRUE), "saving the rows");
    }
  }

  // Builds the domain completely before handing it to the workspace, so a failure on the way
  // leaves nothing to remove.
  void add_domain(const DomainDef& d) {
    const std::string what = "domain " + in_quotes(d.name);
    ComPtr<IDomain> domain;
    call(create_instance(d.type == orvDomainTypeCodedValue ? CLSID_CodedValueDomain : CLSID_RangeDomain, domain),
         "creating " + what);
    call(domain->put_Name(Bstr(d.name)), what);
    call(domain->put_FieldType(d.field_type), what);
    if (!d.description.empty()) call(domain->put_Description(Bstr(d.description)), what);
    call(domain->put_MergePolicy(d.merge_policy), what);
    call(domain->put_SplitPolicy(d.split_policy), what);
    if (d.type == orvDomainTypeCodedValue) {
      auto coded = domain.as<ICodedValueDomain>();
      if (!coded) fail(E_NOINTERFACE, what + ": not a coded-value domain");
      // Codes are converted by the domain's field type: for a small integer field the code 3
      // becomes a SHORT, not a LONG.
      for (const auto& c : d.codes) call(coded->AddCode(to_variant(c.value, d.field_type), Bstr(c.name)), what);
    } else {
      auto range = domain.as<IRangeDomain>();
      if (!range) fail(E_NOINTERFACE, what + ": not a range domain");
      call(range->put_MinValue(to_variant(d.min, d.field_type)), what);
      call(range->put_MaxValue(to_variant(d.max, d.field_type)), what);
    }
    LONG id = 0;
    call(domains_->AddDomain(domain.get(), &id), "adding " + what);
    // Noted after the add has succeeded; a name noted earlier could make undo() delete a domain
    // this import did not add.
    added_domains_.push_back(d.name);
  }

  // For places that cannot go on without the domain. check_domains() has found it or write() has
  // just added it, so a miss means the workspace changed in between.
  ComPtr<IDomain> domain_for(const std::string& name) {
    ComPtr<IDomain> d = workspace_domain(name);
    if (!d) fail(ORV_E_DOMAIN_NOT_FOUND, "domain " + in_quotes(name) + " is not in the workspace");
    return d;
  }

  // Builds the field collection, creates the table or feature class from it, then sets what can
  // only be set on an existing one: alias and subtypes.
  void create_dataset(Item& it) {
    const DatasetDef& ds = *it.ds;
    const std::string what = (ds.type == orvDatasetTypeTable ? "table " : "feature class ") + in_quotes(it.target);
    ComPtr<IFieldsEdit> fields;
    call(create_instance(CLSID_Fields, fields), "creating the fields of " + what);
    // Filled in by the field loop when it meets the geometry field, and passed to
    // CreateFeatureClass() to say which field holds the shape.
    std::string shape_name;
    for (const auto& f : ds.fields) {
      const std::string fw = what + ", field " + in_quotes(f.name);
      ComPtr<IFieldEdit> fe;
      call(create_instance(CLSID_Field, fe), fw);
      call(fe->put_Name(Bstr(f.name)), fw);
      call(fe->put_Type(f.type), fw);
      if (!f.alias.empty()) call(fe->put_AliasName(Bstr(f.alias)), fw);
      if (f.type == orvFieldTypeString) call(fe->put_Length(f.length), fw);
      // Zero means the document gives none; the new field then keeps the precision or scale it was
      // created with.
      if (f.precision) call(fe->put_Precision(f.precision), fw);
      if (f.scale) call(fe->put_Scale(f.scale), fw);
      // The object ID field keeps the flags it was created with.
      if (f.type != orvFieldTypeOID) {
        call(fe->put_IsNullable(f.nullable ? VARIANT_TRUE : VARIANT_FALSE), fw);
        call(fe->put_Editable(f.editable ? VARIANT_TRUE : VARIANT_FALSE), fw);
        call(fe->put_Required(f.required ? VARIANT_TRUE : VARIANT_FALSE), fw);
      }
      if (f.default_value) call(fe->put_DefaultValue(to_variant(*f.default_value, f.type)), fw);
      // The domain comes from the workspace, not from the document, so that the field refers to
      // the one stored there, reused or new.
      if (!f.domain.empty()) call(fe->putref_Domain(domain_for(f.domain).get()), fw);
      if (f.type == orvFieldTypeGeometry) {
        shape_name = f.name;
        ComPtr<IGeometryDefEdit> def;
        call(create_instance(CLSID_GeometryDef, def), fw);
        call(def->put_GeometryType(f.geometry_type), fw);
        call(def->put_HasZ(f.has_z ? VARIANT_TRUE : VARIANT_FALSE), fw);
        call(def->putref_SpatialReference(it.spatial_reference.get()), fw);
        call(fe->putref_GeometryDef(def.get()), fw);
      }
      call(fields->AddField(fe.get()), fw);
    }
    ComPtr<IWorkspace> w(ws_);
    auto fws = w.as<IFeatureWorkspace>();
    if (!fws) fail(E_NOINTERFACE, "the workspace cannot create datasets");
    ComPtr<ITable> table;
    if (ds.type == orvDatasetTypeFeatureClass) {
      ComPtr<IFeatureClass> fc;
      call(fws->CreateFeatureClass(Bstr(it.target), fields.get(), nullptr, nullptr, orvFeatureTypeSimple,
                                   Bstr(shape_name), Bstr(""), fc.put()),
           "creating " + what);
      table = fc.as<ITable>();
      // Remembered straight after creation and before the checks and steps below, so a failing
      // alias or subtype still gets the dataset removed.
      remember(fc.as<IDataset>());
    } else {
      call(fws->CreateTable(Bstr(it.target), fields.get(), nullptr, nullptr, Bstr(""), table.put()),
           "creating " + what);
      remember(table.as<IDataset>());
    }
    if (!table) fail(E_NOINTERFACE, what + " is no table");
    // Exactly one push for each item, in the order of items_; insert_rows() finds its table by
    // that position.
    tables_.push_back(table);
    if (!ds.alias.empty()) {
      auto schema = table.as<IClassSchemaEdit>();
      if (!schema) fail(E_NOINTERFACE, what + " takes no alias");
      call(schema->AlterAliasName(Bstr(ds.alias)), "setting the alias of " + what);
    }
    if (!ds.subtype_field.empty()) {
      auto subtypes = table.as<ISubtypes>();
      if (!subtypes) fail(ORV_E_NOT_SUPPORTED, what + " takes no subtypes");
      const std::string sw = "the subtypes of " + what;
      // The steps build on one another: the field that holds the codes, then the subtypes, then
      // the default, which is one of their codes, and last the domains, each set for a code and a
      // field.
      call(subtypes->put_SubtypeFieldName(Bstr(ds.subtype_field)), sw);
      for (const auto& s : ds.subtypes) call(subtypes->AddSubtype(s.code, Bstr(s.name)), sw);
      call(subtypes->put_DefaultSubtypeCode(ds.default_subtype), sw);
      for (const auto& s : ds.subtypes)
        for (const auto& [field, domain] : s.field_domains)
          call(subtypes->putref_Domain(s.code, Bstr(field), domain_for(domain).get()), sw);
    }
  }

  // Takes part in undo() from here on. A dataset that does not answer the interface could not be
  // deleted later, so the import stops at once.
  void remember(ComPtr<IDataset> dataset) {
    if (!dataset) fail(E_NOINTERFACE, "a new dataset answers no IDataset");
    created_.push_back(std::move(dataset));
  }

  // Writes the rows of one dataset through an insert cursor. Only write() calls it, after every
  // table exists.
  void insert_rows(Item& it) {
    const DatasetDef& ds = *it.ds;
    if (ds.rows.empty()) return;
    // The item's offset within items_ picks the table, so the argument must be a reference to an
    // element of that vector, not a copy.
    ITable* table = tables_[static_cast<std::size_t>(&it - items_.data())].get();
    const std::string what = in_quotes(it.target);
    ComPtr<IFields> fields;
    call(table->get_Fields(fields.put()), "reading the fields of " + what);
    // Maps positions in the document to positions in the table, which may order its fields
    // differently. With OID, Shape, Name in the document and OID, Name, Shape in the table it
    // holds 0, 2, 1.
    std::vector<LONG> index(ds.fields.size(), -1);
    for (std::size_t i = 0; i < ds.fields.size(); ++i)
      call(fields->FindField(Bstr(ds.fields[i].name), &index[i]), "reading the fields of " + what);
    ComPtr<ICursor> cursor;
    call(table->Insert(VARIANT_TRUE, cursor.put()), "inserting into " + what);
    for (std::size_t r = 0; r < ds.rows.size(); ++r) {
      const auto& row = ds.rows[r];
      const std::string at = "row at line " + std::to_string(row.line) + " of " + in_quotes(ds.name);
      ComPtr<IRowBuffer> buffer;
      // A new buffer for each row, so a field that one row leaves out does not keep the value of
      // the row before.
      call(table->CreateRowBuffer(buffer.put()), at);
      for (const auto& [i, value] : row.values) {
        const FieldDef& f = ds.fields[i];
        // Only the geometry field gets a shape. The size test covers items whose shapes were never
        // prepared.
        IGeometry* shape = f.type == orvFieldTypeGeometry && r < it.shapes.size() ? it.shapes[r].get() : nullptr;
        call(buffer->put_Value(index[i], to_variant(value, f.type, shape)), at + ", field " + in_quotes(f.name));
      }
      call(cursor->InsertRow(buffer.get(), nullptr), at);
    }
    // Checked like the inserts, so rows the cursor still holds back fail here, under this table's
    // name, and lead to undo().
    call(cursor->Flush(), "inserting into " + what);
  }

  // What the import created goes again, last first; the first failure is
  // what the caller hears of, so failures here are not reported.
  void undo() noexcept {
    // The session is dropped without saving before its tables are deleted, and the table
    // references are let go first as well. Domains follow the datasets, since the fields of those
    // refer to them.
    if (editing_) editing_->StopEditing(VARIANT_FALSE);
    editing_ = nullptr;
    tables_.clear();
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) (*it)->Delete();
    created_.clear();
    if (domains_)
      for (auto it = added_domains_.rbegin(); it != added_domains_.rend(); ++it)
        domains_->DeleteDomain(Bstr(*it));
  }

  // Borrowed: the caller's reference keeps the workspace alive during the run.
  IWorkspace* ws_;
  // Items and create_ point into this document, so it must live as long as the import.
  const Document& doc_;
  bool schema_only_;
  // Does not grow after read_mapping(); the position of an item is also its table's position.
  std::vector<Item> items_;
  ComPtr<IWorkspaceDomains> domains_;
  std::vector<const DomainDef*> create_;
  std::vector<std::string> added_domains_;
  std::vector<ComPtr<IDataset>> created_;
  std::vector<ComPtr<ITable>> tables_;
  ComPtr<IWorkspaceEdit> editing_;
};

// ---------------------------------------------------------------- the class

class GdbImporter final : public ComObject<GdbImporter, IGdbXmlImport, SupportErrorInfo<IGdbXmlImport>> {
 public:
  // Proposes a target name for each dataset of the document and changes nothing in the workspace.
  // The mapping is handed over only when the whole list is built, so after a failure the caller
  // holds null.
  HRESULT GenerateNameMapper(BSTR path, IWorkspace* target, IEnumNameMapping** mapping,
                             VARIANT_BOOL* conflicts) override {
    if (!mapping) return report_error(E_POINTER, "the name mapping out-parameter is null", source, IGdbXmlImport::iid);
    *mapping = nullptr;
    if (conflicts) *conflicts = VARIANT_FALSE;
    if (!path) return report_error(E_INVALIDARG, "the document path is null", source, IGdbXmlImport::iid);
    if (!target) return report_error(E_POINTER, "the target workspace is null", source, IGdbXmlImport::iid);
    return boundary({IGdbXmlImport::iid, source, "Unexpected failure", E_FAIL}, [&] {
      const Document doc = load(path);
      auto list = make_object<xml::NameMappingList>();
      if (!list) fail(E_OUTOFMEMORY, "out of memory");
      std::vector<std::string> targets;
      bool any = false;
      // Names proposed earlier in this call are not in the workspace yet, so they have to be kept
      // apart here.
      auto used = [&](std::string_view n) {
        for (const auto& t : targets)
          if (xml::same_name(t, n)) return true;
        return false;
      };
      for (const auto& ds : doc.datasets) {
        // A proposed name must not be another dataset's name in the document.
        bool conflict = false;
        const std::string name = xml::free_name(
            ds.name,
            [&](std::string_view n) {
              // The dataset's own name is exempt from the document test, or each one would clash
              // with itself. If the workspace holds Roads and the document holds Roads and
              // Roads_1, Roads is offered Roads_2, and Roads_1 keeps its name.
              return used(n) || (!xml::same_name(n, ds.name) && doc.find_dataset(n)) || xml::name_taken(target, n);
            },
            conflict);
        any = any || conflict;
        targets.push_back(name);
        auto entry = make_object<xml::NameMappingEntry>(to_u16(ds.name), to_u16(name), conflict, ds.type);
        if (!entry) fail(E_OUTOFMEMORY, "out of memory");
        list->add(ComPtr<INameMapping>(entry.get()));
      }
      *mapping = list.detach();
      if (conflicts) *conflicts = any ? VARIANT_TRUE : VARIANT_FALSE;
    });
  }

  // Expects a mapping such as GenerateNameMapper() gives, with target names edited or not. The
  // document is read again, so dataset names are matched against the file as it is now.
  HRESULT ImportWorkspace(BSTR path, IEnumNameMapping* mapping, IWorkspace* target,
                          VARIANT_BOOL schemaOnly) override {
    if (!path) return report_error(E_INVALIDARG, "the document path is null", source, IGdbXmlImport::iid);
    if (!mapping) return report_error(E_POINTER, "the name mapping is null", source, IGdbXmlImport::iid);
    if (!target) return report_error(E_POINTER, "the target workspace is null", source, IGdbXmlImport::iid);
    return boundary({IGdbXmlImport::iid, source, "Unexpected failure", E_FAIL}, [&] {
      const Document doc = load(path);
      // The temporary importer only refers to the document, which outlives it as a local of this
      // block.
      Import(target, doc, schemaOnly != VARIANT_FALSE).run(mapping);
    });
  }
};

}  // namespace

// The class is local to this file, so objects of it are made through here.
HRESULT create_xml_importer(IUnknown* outer, REFIID riid, void** ppv) {
  return creator<GdbImporter>(outer, riid, ppv);
}

}  // namespace orvane::geodatabase
