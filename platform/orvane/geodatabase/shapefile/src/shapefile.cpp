// The shapefile workspace factory, workspace, feature class, cursors and
// features over OGR (see orvane/geodatabase/shapefile.h).
//
// Field indexes of a feature class: 0 is the object ID "FID", 1 the shape
// "Shape", and 2 onwards the attribute fields of the .dbf in their order.
#include "orvane/geodatabase/shapefile.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/object.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/folder_workspace.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/ogr_bridge.h"
#include "orvane/geometry/factory.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/system/factory.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/com/class_server.h"
#include "orvane/geodatabase/shapefile/idl/registration.h"

namespace orvane::geodatabase::shapefile {
namespace {

namespace fs = std::filesystem;
using com::Bstr;
using com::ComPtr;
using com::Variant;

// Error-information source of every failure raised through fail and, as WorkspaceFactory::source,
// of those raised in the folder factory base.
constexpr char kSource[] = "orvaneGeoDatabase.ShapefileWorkspaceFactory";
// Positions in the field list that build_fields lays out. Attribute i of a feature and OGR field i
// both sit at index i + 2, so index 5 is OGR field 3.
constexpr LONG kOidIndex = 0, kShapeIndex = 1, kFirstAttribute = 2;

HRESULT fail(HRESULT hr, const std::string& text) { return com::report_error(hr, text, kSource); }
using ogr::Dataset;
using ogr::field_type;
using ogr::gdal_error;
using ogr::shape_type;
using OgrFeature = ogr::Feature;

// Registers GDAL's drivers once per process: the static is initialised on the first call and later
// calls only test it. It has to run before a driver is looked up or a file is opened.
void gdal_ready() {
  static const bool ready = [] {
    GDALAllRegister();
    return true;
  }();
  (void)ready;
}

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 have where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// A dataset name that stays inside its folder; ".shp" may be given.
HRESULT check_name(const std::string& name, std::string& stem) {
  stem = name;
  // The extension is compared without regard to case: "Roads.SHP" gives the stem "Roads", while
  // "roads.v2" keeps its whole name.
  if (lower(fs::path(stem).extension().string()) == ".shp") stem = fs::path(stem).stem().string();
  // The backslash is tested by hand because std::filesystem treats it as an ordinary character
  // outside Windows. A NUL would cut the name short once it is passed on as a C string.
  if (stem.empty() || stem == "." || stem == ".." || stem.find_first_of("/\\") != std::string::npos ||
      stem.find('\0') != std::string::npos)
    return fail(ORV_E_INVALID_NAME, "\"" + name + "\" is not a shapefile name");
  return S_OK;
}


// Feature methods that call into the class are defined further down, where FeatureClass is
// complete.
class FeatureClass;
class Workspace;

// ================================================================ features

// A feature read from a shapefile, or a buffer for an insert cursor (no OID).
class Feature final : public com::ComObject<Feature, IFeature, IFeatureBuffer> {
 public:
  // Takes one value for each attribute field, in OGR's order. An oid of -1 makes the object a
  // buffer, which Store and Delete refuse.
  Feature(FeatureClass* owner, LONG oid, std::vector<Variant> values, ComPtr<IGeometry> shape);

  HRESULT get_Value(LONG index, VARIANT* value) override;
  HRESULT put_Value(LONG index, VARIANT value) override;
  HRESULT get_Fields(IFields** fields) override;
  // Record numbers start at 0, so 0 is a valid ID and only negative values mean "not stored".
  HRESULT get_HasOID(VARIANT_BOOL* hasOID) override {
    if (!hasOID) return E_POINTER;
    *hasOID = oid_ >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // A buffer answers S_OK with -1; call get_HasOID to tell the two apart.
  HRESULT get_OID(LONG* OID) override {
    if (!OID) return E_POINTER;
    *OID = oid_;
    return S_OK;
  }
  HRESULT get_Table(ITable** table) override {
    if (table) *table = nullptr;
    return fail(E_NOTIMPL, "Shapefiles are offered as feature classes, not tables");
  }
  HRESULT Store() override;
  HRESULT Delete() override;
  HRESULT get_Class(IObjectClass** objectClass) override;
  // Hands out the feature's own geometry, not a copy: changes made through the returned pointer
  // change what the next Store writes. get_ShapeCopy is the one to use for an independent
  // geometry.
  HRESULT get_Shape(IGeometry** shape) override {
    if (!shape) return E_POINTER;
    *shape = nullptr;
    return shape_.copy_to(shape);
  }
  HRESULT putref_Shape(IGeometry* shape) override;
  HRESULT get_ShapeCopy(IGeometry** shape) override {
    if (!shape) return E_POINTER;
    *shape = nullptr;
    // A feature without a shape is no error: the caller gets S_OK and a null pointer.
    if (!shape_) return S_OK;
    ComPtr<IClone> clone = shape_.as<IClone>(), copy;
    if (!clone || FAILED(clone->Clone(copy.put()))) return fail(E_FAIL, "The shape cannot be copied");
    return copy->QueryInterface(IGeometry::iid, reinterpret_cast<void**>(shape));
  }
  // Clones before storing, so that later changes to the caller's geometry do not reach the
  // feature. Null clears the shape, and the type check is left to putref_Shape.
  HRESULT put_ShapeCopy(IGeometry* shape) override {
    if (!shape) return putref_Shape(nullptr);
    ComPtr<IClone> clone = ComPtr<IGeometry>(shape).as<IClone>(), copy;
    if (!clone || FAILED(clone->Clone(copy.put()))) return fail(E_FAIL, "The shape cannot be copied");
    return putref_Shape(copy.as<IGeometry>().get());
  }

  LONG oid() const { return oid_; }
  // Turns a buffer into a stored feature. CreateFeature calls it once the record exists; from then
  // on Store and Delete act on that record.
  void set_oid(LONG oid) { oid_ = oid; }
  const std::vector<Variant>& values() const { return values_; }
  // Borrowed pointer, valid while the feature keeps this shape; null when there is none.
  IGeometry* shape() const { return shape_.get(); }

 private:
  // Keeps the feature class, and through it the workspace and the open dataset, alive for as long
  // as the feature is held.
  ComPtr<FeatureClass> owner_;
  // Record number in the shapefile, or -1 for a buffer.
  LONG oid_;
  // The length is fixed when the feature is made. After an AddField, features read earlier have no
  // slot for the new field, and get_Value at its index returns ORV_E_FIELD_NOT_FOUND.
  std::vector<Variant> values_;  // attribute values (index 2 onwards)
  ComPtr<IGeometry> shape_;
};

// ================================================================ feature class

class FeatureClass final : public com::ComObject<FeatureClass, IFeatureClass, IDataset, IGeoDataset> {
 public:
  FeatureClass(Workspace* ws, std::string path, std::string name, Dataset ds)
      : ws_(ws), path_(std::move(path)), name_(std::move(name)), ds_(std::move(ds)) {
    // A .shp opened by itself has exactly one layer. The handle belongs to ds_ and dies with it.
    layer_ = GDALDatasetGetLayer(ds_.get(), 0);
  }

  // Second construction step, as a constructor cannot return an HRESULT. Until it has succeeded
  // fields_ is null, so the object must not be handed out before.
  HRESULT init();
  OGRLayerH layer() const { return layer_; }
  // Read from the layer definition at each call, so a field added by AddField counts at once.
  LONG attribute_count() const { return OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer_)); }
  ISpatialReference* spatial_reference() const { return sr_.get(); }
  // Tells the workspace that a record was changed; called after a write has succeeded.
  void edited();

  // A feature from OGR's, with values and shape.
  HRESULT make_feature(OGRFeatureH f, IFeature** out);
  // Writes a feature's values and shape into an OGR feature.
  HRESULT fill(OGRFeatureH f, const std::vector<Variant>& values, IGeometry* shape);
  // Takes a field index of the class (from 2), not an OGR index, and does not check its range;
  // put_Value has done that before it calls.
  HRESULT check_value(LONG index, const VARIANT& value, Variant& stored);
  HRESULT write(Feature* feature);
  HRESULT remove(LONG oid);
  HRESULT insert(Feature* buffer, LONG* oid);

  // IClass / IObjectClass
  HRESULT get_Fields(IFields** fields) override {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    return fields_.copy_to(fields);
  }
  HRESULT FindField(BSTR name, LONG* index) override { return fields_->FindField(name, index); }
  HRESULT get_HasOID(VARIANT_BOOL* hasOID) override {
    if (!hasOID) return E_POINTER;
    *hasOID = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_OIDFieldName(BSTR* name) override { return Bstr(u"FID").copy_to(name); }
  HRESULT AddField(IField* field) override;
  HRESULT DeleteField(IField*) override { return fail(E_NOTIMPL, "Fields cannot be deleted from a shapefile here"); }
  HRESULT get_ObjectClassID(LONG* id) override {
    // No class IDs are assigned here, so the call succeeds with -1 for each feature class.
    if (!id) return E_POINTER;
    *id = -1;
    return S_OK;
  }
  HRESULT get_AliasName(BSTR* alias) override { return Bstr(name_).copy_to(alias); }

  // IFeatureClass
  HRESULT get_ShapeType(halvexGeometryType* type) override {
    if (!type) return E_POINTER;
    *type = shape_type(OGR_L_GetGeomType(layer_));
    return S_OK;
  }
  HRESULT get_FeatureType(halvexFeatureType* type) override {
    if (!type) return E_POINTER;
    *type = halvexFeatureTypeSimple;
    return S_OK;
  }
  HRESULT get_ShapeFieldName(BSTR* name) override { return Bstr(u"Shape").copy_to(name); }
  // Success with a null pointer means that the class has no such field, so callers test the
  // pointer and not the HRESULT.
  HRESULT get_AreaField(IField** field) override { return null_out(field); }
  HRESULT get_LengthField(IField** field) override { return null_out(field); }
  HRESULT get_FeatureDataset(IFeatureDataset** dataset) override { return null_out(dataset); }
  HRESULT CreateFeature(IFeature** feature) override;
  HRESULT GetFeature(LONG OID, IFeature** feature) override;
  HRESULT CreateFeatureBuffer(IFeatureBuffer** buffer) override;
  HRESULT FeatureCount(IQueryFilter* filter, LONG* count) override;
  // The recycling flag is not consulted: NextFeature makes a new object each time, so features
  // held from earlier calls keep their values.
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) override {
    return open_cursor(filter, 0, cursor);
  }
  HRESULT Update(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) override {
    return open_cursor(filter, 1, cursor);
  }
  // The null filter is still passed through set_filter, which clears a where clause left on the
  // layer and rewinds it. useBuffering is not consulted.
  HRESULT Insert(VARIANT_BOOL useBuffering, IFeatureCursor** cursor) override {
    return open_cursor(nullptr, 2, cursor);
  }
  HRESULT Select(IQueryFilter*, halvexSelectionType, halvexSelectionOption, IWorkspace*,
                 ISelectionSet** selection) override {
    if (selection) *selection = nullptr;
    return fail(E_NOTIMPL, "Selections of shapefiles are not offered");
  }

  // IDataset
  HRESULT get_Name(BSTR* name) override { return Bstr(name_).copy_to(name); }
  HRESULT get_FullName(IName** fullName) override {
    if (fullName) *fullName = nullptr;
    return fail(E_NOTIMPL, "Shapefile names are not offered");
  }
  HRESULT get_Type(halvexDatasetType* type) override {
    if (!type) return E_POINTER;
    *type = halvexDatasetTypeFeatureClass;
    return S_OK;
  }
  HRESULT get_Subsets(IEnumDataset** subsets) override { return null_out(subsets); }
  HRESULT get_Workspace(IWorkspace** workspace) override;
  HRESULT CanDelete(VARIANT_BOOL* canDelete) override {
    if (!canDelete) return E_POINTER;
    *canDelete = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Delete() override {
    // The dataset has to be closed before its files are removed, and the layer handle goes with
    // it. Both are gone even if the deletion then fails, so the object is of no further use after
    // this call.
    layer_ = nullptr;
    ds_.reset();
    GDALDriverH drv = GDALGetDriverByName("ESRI Shapefile");
    // The shapefile driver removes the companion files (.shx, .dbf and so on) along with the .shp.
    if (!drv || GDALDeleteDataset(drv, path_.c_str()) != CE_None)
      return fail(E_FAIL, "Cannot delete " + path_ + ": " + gdal_error());
    return S_OK;
  }

  // IGeoDataset
  HRESULT get_SpatialReference(ISpatialReference** spatialReference) override {
    if (!spatialReference) return E_POINTER;
    *spatialReference = nullptr;
    return sr_.copy_to(spatialReference);
  }
  HRESULT get_Extent(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    OGREnvelope e;
    if (!layer_) return fail(E_UNEXPECTED, "The shapefile was deleted");
    ComPtr<IEnvelope> env;
    HRESULT hr = geometry::create_envelope(0, 0, 0, 0, env.put());
    if (FAILED(hr)) return hr;
    // The count comes first because a layer without records has no meaningful extent; it then gets
    // an empty envelope instead of one around the origin. TRUE lets OGR scan the file when the
    // answer is not at hand.
    if (OGR_L_GetFeatureCount(layer_, TRUE) > 0 && OGR_L_GetExtent(layer_, &e, TRUE) == OGRERR_NONE)
      env->PutCoords(e.MinX, e.MinY, e.MaxX, e.MaxY);
    else
      env->SetEmpty();
    if (sr_) env->putref_SpatialReference(sr_.get());
    *extent = env.detach();
    return S_OK;
  }

 private:
  // Answers for parts of the interfaces that a shapefile does not have: null and S_OK, or
  // E_POINTER without an out pointer.
  template <typename T>
  static HRESULT null_out(T** p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    return S_OK;
  }
  HRESULT build_fields();
  HRESULT set_filter(IQueryFilter* filter);
  HRESULT open_cursor(IQueryFilter* filter, int kind, IFeatureCursor** cursor);

  // References run from feature and cursor to class to workspace and never back, so there is no
  // cycle and the last holder closes the file.
  ComPtr<Workspace> ws_;
  // path_ is the full path of the .shp, needed by Delete; name_ is the stem without extension.
  std::string path_, name_;
  // Owns the open dataset; resetting or destroying it closes the file and writes what is pending.
  Dataset ds_;
  // Borrowed from ds_, and null once Delete has run.
  OGRLayerH layer_ = nullptr;
  // Replaced as a whole by build_fields, not edited, so a field list handed out before an AddField
  // does not show the new field.
  ComPtr<IFields> fields_;
  // Set by init before the fields are built; the unknown coordinate system stands in when the file
  // gives none that can be read.
  ComPtr<ISpatialReference> sr_;
};

// ================================================================ cursors

class Cursor final : public com::ComObject<Cursor, IFeatureCursor> {
 public:
  // The cursor holds no filter or position of its own; both live in the OGR layer it shares with
  // the class. Opening another cursor rewinds the layer, and FeatureCount replaces and then clears
  // the filter, so count before opening a cursor and not while reading one.
  Cursor(FeatureClass* fc, int kind) : fc_(fc), kind_(kind) {}
  HRESULT get_Fields(IFields** fields) override { return fc_->get_Fields(fields); }
  HRESULT FindField(BSTR name, LONG* index) override { return fc_->FindField(name, index); }
  HRESULT NextFeature(IFeature** feature) override {
    if (!feature) return E_POINTER;
    *feature = nullptr;
    if (kind_ == 2) return fail(ORV_E_CURSOR_KIND, "An insert cursor does not read features");
    // Cleared before reading, so that at the end of the layer DeleteFeature finds no current
    // feature instead of deleting the previous one again.
    current_ = -1;
    // The OGR feature is destroyed on return; make_feature copies out all that the new object
    // needs.
    OgrFeature f(OGR_L_GetNextFeature(fc_->layer()));
    // S_FALSE passes SUCCEEDED, so a reading loop has to compare with S_OK or test the pointer.
    if (!f) return S_FALSE;
    current_ = static_cast<LONG>(OGR_F_GetFID(f.get()));
    return fc_->make_feature(f.get(), feature);
  }
  // Stores the feature it is given under that feature's own OID, which need not be the one the
  // cursor read last.
  HRESULT UpdateFeature(IFeature* feature) override {
    if (kind_ != 1) return fail(ORV_E_CURSOR_KIND, "Only an update cursor updates features");
    if (!feature) return fail(E_INVALIDARG, "No feature to update");
    return feature->Store();
  }
  HRESULT DeleteFeature() override {
    if (kind_ != 1) return fail(ORV_E_CURSOR_KIND, "Only an update cursor deletes features");
    if (current_ < 0) return fail(ORV_E_CURSOR_NO_ROW, "The cursor has no current feature");
    // The exchange clears current_ before the deletion, so a second DeleteFeature without a
    // NextFeature in between returns ORV_E_CURSOR_NO_ROW.
    return fc_->remove(std::exchange(current_, -1));
  }
  HRESULT InsertFeature(IFeatureBuffer* buffer, VARIANT* oid) override {
    if (kind_ != 2) return fail(ORV_E_CURSOR_KIND, "Only an insert cursor inserts features");
    if (oid) VariantInit(oid);
    // insert reads values and shape straight from the object, so another implementation of
    // IFeatureBuffer cannot be used. A null buffer ends here as well, since the cast of null gives
    // null.
    auto* ours = dynamic_cast<Feature*>(buffer);
    if (!ours) return fail(E_INVALIDARG, "The buffer was not made by this feature class");
    LONG id = -1;
    // The buffer keeps its OID of -1, so a caller can change its values and insert it again; each
    // call appends another record.
    if (HRESULT hr = fc_->insert(ours, &id); FAILED(hr)) return hr;
    if (oid) oid->vt = VT_I4, oid->lVal = id;
    return S_OK;
  }
  // Has OGR write to disk what it still holds in memory for this layer.
  HRESULT Flush() override {
    if (kind_ != 2) return fail(ORV_E_CURSOR_KIND, "Only an insert cursor flushes");
    return OGR_L_SyncToDisk(fc_->layer()) == OGRERR_NONE ? S_OK : fail(ORV_E_DATABASE, "Cannot write: " + gdal_error());
  }

 private:
  ComPtr<FeatureClass> fc_;
  int kind_;  // 0 search, 1 update, 2 insert
  // Record number of the feature NextFeature returned last; -1 before the first, after the end and
  // after a deletion.
  LONG current_ = -1;
};

// ================================================================ workspace

class WorkspaceFactory;

// A folder path plus the flags of an edit session. It keeps no list of the classes it opened: each
// OpenFeatureClass opens the file anew, with its own dataset, filter and reading position.
class Workspace final : public com::ComObject<Workspace, IWorkspace, IFeatureWorkspace, IWorkspace2, IWorkspaceEdit> {
 public:
  explicit Workspace(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  // Changes made outside an edit session are written just the same but leave no mark here.
  void edited() {
    if (editing_) has_edits_ = true;
  }

  HRESULT get_ConnectionProperties(IPropertySet** props) override {
    return folder_connection_properties(folder_, props);
  }
  // Makes a new factory at each call; a workspace does not remember the one it came from.
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** factory) override { return create_workspace_factory(factory); }
  HRESULT get_Datasets(halvexDatasetType type, IEnumDataset** datasets) override {
    if (datasets) *datasets = nullptr;
    return fail(E_NOTIMPL, "Listing the shapefiles of a folder is not offered");
  }
  HRESULT get_DatasetNames(halvexDatasetType type, IEnumDatasetName** names) override {
    if (names) *names = nullptr;
    return fail(E_NOTIMPL, "Listing the shapefiles of a folder is not offered");
  }
  HRESULT get_PathName(BSTR* path) override { return Bstr(folder_).copy_to(path); }
  HRESULT get_Type(halvexWorkspaceType* type) override {
    if (!type) return E_POINTER;
    *type = halvexWorkspaceTypeFileSystem;
    return S_OK;
  }

  // IWorkspace2
  HRESULT get_NameExists(halvexDatasetType type, BSTR name, VARIANT_BOOL* exists) override {
    if (!exists) return E_POINTER;
    *exists = VARIANT_FALSE;
    std::string stem;
    // An unusable name, like a dataset type other than feature class, is answered with "does not
    // exist" and S_OK, not with an error.
    if (FAILED(check_name(com::to_utf8(com::bstr_view(name)), stem))) return S_OK;
    if (type != halvexDatasetTypeAny && type != halvexDatasetTypeFeatureClass) return S_OK;
    std::error_code ec;
    *exists = fs::is_regular_file(file_of(stem), ec) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // IFeatureWorkspace
  HRESULT OpenTable(BSTR, ITable** table) override {
    if (table) *table = nullptr;
    return fail(E_NOTIMPL, "dBase tables are not offered; open the shapefile as a feature class");
  }
  HRESULT CreateTable(BSTR, IFields*, IUID*, IUID*, BSTR, ITable** table) override {
    if (table) *table = nullptr;
    return fail(E_NOTIMPL, "dBase tables are not offered");
  }
  HRESULT OpenFeatureClass(BSTR name, IFeatureClass** featureClass) override;
  HRESULT CreateFeatureClass(BSTR name, IFields* fields, IUID*, IUID*, halvexFeatureType, BSTR shapeFieldName, BSTR,
                             IFeatureClass** featureClass) override;
  HRESULT CreateQueryDef(IQueryDef** queryDef) override {
    if (queryDef) *queryDef = nullptr;
    return fail(E_NOTIMPL, "Shapefile workspaces run no query definitions");
  }

  // IWorkspaceEdit: state only, as shapefiles have no transactions.
  HRESULT StartEditing(VARIANT_BOOL) override {
    if (editing_) return fail(ORV_E_ALREADY_EDITING, "The workspace is being edited already");
    // Resetting has_edits_ here keeps edits of an earlier session from blocking StopEditing(FALSE)
    // in this one.
    editing_ = true, has_edits_ = false;
    return S_OK;
  }
  HRESULT StopEditing(VARIANT_BOOL saveEdits) override {
    if (!editing_) return fail(ORV_E_NOT_EDITING, "The workspace is not being edited");
    // An open operation blocks saving only; stopping without saving closes the operation along
    // with the session.
    if (in_operation_ && saveEdits) return fail(ORV_E_IN_OPERATION, "An edit operation is still open");
    // The session ends before the check for edits below. When StopEditing(FALSE) returns
    // ORV_E_NOT_SUPPORTED it is already over, and a second call returns ORV_E_NOT_EDITING.
    editing_ = in_operation_ = false;
    if (!saveEdits && has_edits_)
      return fail(ORV_E_NOT_SUPPORTED, "Edits of shapefiles are written at once and cannot be discarded");
    return S_OK;
  }
  HRESULT IsBeingEdited(VARIANT_BOOL* b) override { return flag(editing_, b); }
  HRESULT StartEditOperation() override {
    if (!editing_) return fail(ORV_E_NOT_EDITING, "The workspace is not being edited");
    // Operations do not nest; each must be stopped or aborted before the next starts.
    if (in_operation_) return fail(ORV_E_IN_OPERATION, "An edit operation is open already");
    in_operation_ = true;
    return S_OK;
  }
  HRESULT StopEditOperation() override {
    if (!in_operation_) return fail(ORV_E_NOT_IN_OPERATION, "No edit operation is open");
    in_operation_ = false;
    return S_OK;
  }
  HRESULT AbortEditOperation() override {
    if (!in_operation_) return fail(ORV_E_NOT_IN_OPERATION, "No edit operation is open");
    // The operation is closed whichever result follows. The flag tested next belongs to the whole
    // session, not to this operation alone.
    in_operation_ = false;
    return has_edits_ ? fail(ORV_E_NOT_SUPPORTED, "Edits of shapefiles are written at once and cannot be discarded")
                      : S_OK;
  }
  HRESULT IsInEditOperation(VARIANT_BOOL* b) override { return flag(in_operation_, b); }
  HRESULT HasEdits(VARIANT_BOOL* b) override { return flag(has_edits_, b); }

 private:
  static HRESULT flag(bool v, VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Appends ".shp" and does not replace an extension: "roads.v2" becomes "roads.v2.shp". The stem
  // must have passed check_name, which is what keeps the result inside the folder.
  std::string file_of(const std::string& stem) const { return (fs::path(folder_) / (stem + ".shp")).string(); }

  std::string folder_;
  // in_operation_ is true only while editing_ is: StartEditOperation demands a session and
  // StopEditing clears both.
  bool editing_ = false, in_operation_ = false, has_edits_ = false;
};

// The base template supplies opening, connection properties and the workspace type; it calls
// open_folder and reads source on this class at compile time, without virtual calls.
class WorkspaceFactory final
    : public com::ComObject<WorkspaceFactory, FolderWorkspaceFactory<WorkspaceFactory>> {
 public:
  static constexpr const char* source = kSource;
  // The base has already checked that the folder exists. Registering GDAL here means that the
  // workspace can open files from its first call on.
  static HRESULT open_folder(const std::string& folder, IWorkspace** workspace) {
    gdal_ready();
    return com::create_object<Workspace>(IWorkspace::iid, reinterpret_cast<void**>(workspace), folder);
  }
  // Creates the folder only. The workspace name comes back null even on success, so the caller
  // opens the new folder by its path.
  HRESULT Create(BSTR parentDirectory, BSTR name, IPropertySet*, OLE_HANDLE, IWorkspaceName** workspaceName) override {
    if (workspaceName) *workspaceName = nullptr;
    std::string stem;
    // The folder name goes through the same check as a dataset name, which also drops a ".shp":
    // "city.shp" makes the folder "city".
    if (HRESULT hr = check_name(com::to_utf8(com::bstr_view(name)), stem); FAILED(hr)) return hr;
    const fs::path dir = fs::path(com::to_utf8(com::bstr_view(parentDirectory))) / stem;
    std::error_code ec;
    // Tested first because create_directory also returns false, without an error, for a folder
    // that is already there. A plain file of that name counts as existing too.
    if (fs::exists(dir, ec)) return fail(ORV_E_WORKSPACE_EXISTS, dir.string() + " exists already");
    // Only the last folder of the path is made; a missing parent directory ends in this error.
    if (!fs::create_directory(dir, ec)) return fail(ORV_E_WORKSPACE_NOT_FOUND, "Cannot create " + dir.string());
    return S_OK;
  }
};

// ================================================================ implementations

Feature::Feature(FeatureClass* owner, LONG oid, std::vector<Variant> values, ComPtr<IGeometry> shape)
    : owner_(owner), oid_(oid), values_(std::move(values)), shape_(std::move(shape)) {}

HRESULT Feature::get_Value(LONG index, VARIANT* value) {
  if (!value) return E_POINTER;
  // The variant is treated as uninitialised output: what it held before is overwritten, not freed.
  VariantInit(value);
  // A buffer has no object ID yet and gives null here, where get_OID gives -1.
  if (index == kOidIndex) return oid_ >= 0 ? Variant(oid_).copy_to(value) : Variant::null().copy_to(value);
  if (index == kShapeIndex) {
    if (!shape_) return Variant::null().copy_to(value);
    // Passed on as an IUnknown, the form in which put_Value accepts a shape. It is the feature's
    // own geometry, as with get_Shape.
    return Variant(static_cast<IUnknown*>(shape_.get())).copy_to(value);
  }
  const LONG i = index - kFirstAttribute;
  // With three attributes the valid indexes are 2 to 4: index 5 gives i = 3 and index -1 gives i =
  // -3, and both are refused.
  if (i < 0 || i >= static_cast<LONG>(values_.size())) return fail(ORV_E_FIELD_NOT_FOUND, "No field at that index");
  return values_[i].copy_to(value);
}

HRESULT Feature::put_Value(LONG index, VARIANT value) {
  if (index == kOidIndex) return fail(ORV_E_FIELD_NOT_EDITABLE, "The object ID cannot be changed");
  if (index == kShapeIndex) {
    // Null and empty both remove the shape.
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) return putref_Shape(nullptr);
    // Any other variant type, and an object that offers no IGeometry, leaves g null and is refused
    // below.
    ComPtr<IGeometry> g = value.vt == VT_UNKNOWN ? ComPtr<IUnknown>(value.punkVal).as<IGeometry>() : nullptr;
    if (!g) return fail(ORV_E_VALUE_TYPE, "The shape field takes a geometry");
    return putref_Shape(g.get());
  }
  const LONG i = index - kFirstAttribute;
  if (i < 0 || i >= static_cast<LONG>(values_.size())) return fail(ORV_E_FIELD_NOT_FOUND, "No field at that index");
  Variant stored;
  // Converts before storing, so values_ holds only nulls and the variant type that belongs to the
  // field. fill relies on this when it reads the variant's members. The file stays unchanged until
  // Store or an insert.
  if (HRESULT hr = owner_->check_value(index, value, stored); FAILED(hr)) return hr;
  values_[i] = std::move(stored);
  return S_OK;
}

HRESULT Feature::get_Fields(IFields** fields) { return owner_->get_Fields(fields); }
// Writes the whole feature, all values and the shape, and not only what was changed.
HRESULT Feature::Store() {
  if (oid_ < 0) return fail(E_UNEXPECTED, "A feature buffer is stored through an insert cursor");
  return owner_->write(this);
}
HRESULT Feature::Delete() {
  if (oid_ < 0) return fail(E_UNEXPECTED, "A feature buffer is not stored");
  return owner_->remove(oid_);
}
HRESULT Feature::get_Class(IObjectClass** objectClass) {
  if (!objectClass) return E_POINTER;
  return owner_->QueryInterface(IObjectClass::iid, reinterpret_cast<void**>(objectClass));
}
HRESULT Feature::putref_Shape(IGeometry* shape) {
  if (shape) {
    halvexGeometryType t = halvexGeometryNull, want = halvexGeometryNull;
    shape->get_GeometryType(&t);
    owner_->get_ShapeType(&want);
    // The types must be equal; nothing is converted, so a polygon is refused by a polyline class.
    if (t != want) return fail(ORV_E_VALUE_TYPE, "The shape's type differs from the feature class's");
  }
  // Keeps the caller's object, not a copy. Null skips the check and clears the shape.
  shape_ = shape;
  return S_OK;
}

HRESULT FeatureClass::init() {
  if (!layer_) return fail(ORV_E_DATABASE, "The shapefile " + path_ + " holds no layer");
  // The coordinate system is read before the fields because build_fields puts sr_ into the shape
  // field's geometry definition. The handle srs belongs to the layer and is not released here.
  if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer_)) {
    char* wkt = nullptr;
    if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) {
      ComPtr<ISpatialReferenceFactory> f;
      if (SUCCEEDED(geometry::create_spatial_reference_factory(f.put())))
        f->CreateFromWKT(Bstr(std::string(wkt)), sr_.put());
    }
    // OGR allocates the text and leaves it to the caller; CPLFree accepts null, so this also
    // covers a failed export.
    CPLFree(wkt);
  }
  // Reached when the layer has no coordinate system or its text cannot be turned into one.
  if (!sr_) geometry::create_unknown_coordinate_system(sr_.put());
  return build_fields();
}

void FeatureClass::edited() { ws_->edited(); }

// Builds a complete new field list from the layer definition, for init and after each AddField.
// fields_ is assigned last, so a failure on the way leaves the previous list in place.
HRESULT FeatureClass::build_fields() {
  ComPtr<IFieldsEdit> fields;
  ComPtr<IFieldEdit> oid, shape;
  ComPtr<IGeometryDefEdit> def;
  // Each creation runs only if those before it succeeded, so hr keeps the first failure and one
  // test at the end is enough.
  HRESULT hr = create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
  if (SUCCEEDED(hr)) hr = create_geodatabase_object(CLSID_Field, IFieldEdit::iid, oid.put_void());
  if (SUCCEEDED(hr)) hr = create_geodatabase_object(CLSID_Field, IFieldEdit::iid, shape.put_void());
  if (SUCCEEDED(hr)) hr = create_geodatabase_object(CLSID_GeometryDef, IGeometryDefEdit::iid, def.put_void());
  if (FAILED(hr)) return hr;
  oid->put_Name(Bstr(u"FID"));
  oid->put_Type(halvexFieldTypeOID);
  oid->put_IsNullable(VARIANT_FALSE);
  oid->put_Editable(VARIANT_FALSE);
  // The order of the AddField calls sets the indexes: object ID first, shape second, then the
  // attributes. It must agree with kOidIndex, kShapeIndex and kFirstAttribute.
  fields->AddField(oid.get());
  def->put_GeometryType(shape_type(OGR_L_GetGeomType(layer_)));
  def->putref_SpatialReference(sr_.get());
  shape->put_Name(Bstr(u"Shape"));
  shape->put_Type(halvexFieldTypeGeometry);
  shape->putref_GeometryDef(def.get());
  fields->AddField(shape.get());
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer_);
  for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
    OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
    ComPtr<IFieldEdit> f;
    if (HRESULT h = create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void()); FAILED(h)) return h;
    f->put_Name(Bstr(std::string(OGR_Fld_GetNameRef(fd))));
    f->put_Type(field_type(OGR_Fld_GetType(fd)));
    // Only text fields carry a length; for the others OGR's width is left out.
    if (OGR_Fld_GetType(fd) == OFTString) f->put_Length(OGR_Fld_GetWidth(fd));
    if (HRESULT h = fields->AddField(f.get()); FAILED(h)) return h;
  }
  fields_ = fields.as<IFields>();
  return S_OK;
}

HRESULT FeatureClass::make_feature(OGRFeatureH f, IFeature** out) {
  *out = nullptr;
  const LONG n = attribute_count();
  std::vector<Variant> values(n);
  for (LONG i = 0; i < n; ++i) {
    // OGR tells a field that was never set from one set to null; both become a null value here.
    if (!OGR_F_IsFieldSetAndNotNull(f, i)) {
      values[i] = Variant::null();
      continue;
    }
    switch (OGR_Fld_GetType(OGR_F_GetFieldDefnRef(f, i))) {
      case OFTInteger: values[i] = Variant(static_cast<LONG>(OGR_F_GetFieldAsInteger(f, i))); break;
      // A double holds whole numbers exactly up to 2^53; larger 64-bit integers lose their last
      // digits.
      case OFTInteger64:
      case OFTReal: values[i] = Variant(OGR_F_GetFieldAsDouble(f, i)); break;
      case OFTDate:
      case OFTDateTime: {
        int y, m, d, h, mi, tz;
        float s;
        // OGR gives the date in parts, which go through SYSTEMTIME into the variant's DATE.
        // Fractions of a second are cut off (12.7 becomes 12) and the time zone flag is dropped.
        OGR_F_GetFieldAsDateTimeEx(f, i, &y, &m, &d, &h, &mi, &s, &tz);
        SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(m), 0, static_cast<WORD>(d), static_cast<WORD>(h),
                      static_cast<WORD>(mi), static_cast<WORD>(s), 0};
        DATE date = 0;
        SystemTimeToVariantTime(&st, &date);
        values[i] = Variant::date(date);
        break;
      }
      default: values[i] = Variant(OGR_F_GetFieldAsString(f, i)); break;
    }
  }
  ComPtr<IGeometry> shape;
  // The geometry is borrowed from the OGR feature. A missing and an empty geometry both leave the
  // shape null.
  if (OGRGeometryH g = OGR_F_GetGeometryRef(f); g && !OGR_G_IsEmpty(g)) {
    std::vector<unsigned char> wkb(OGR_G_WkbSize(g));
    // Geometries cross between OGR and the platform as little-endian ISO WKB; fill goes the
    // opposite way through wkb_encode.
    OGR_G_ExportToIsoWkb(g, wkbNDR, wkb.data());
    if (SUCCEEDED(geometry::wkb_decode(wkb.data(), wkb.size(), shape.put())) && sr_)
      shape->putref_SpatialReference(sr_.get());
  }
  ComPtr<Feature> feature =
      com::make_object<Feature>(this, static_cast<LONG>(OGR_F_GetFID(f)), std::move(values), std::move(shape));
  if (!feature) return E_OUTOFMEMORY;
  *out = static_cast<IFeature*>(feature.detach());
  return S_OK;
}

HRESULT FeatureClass::check_value(LONG index, const VARIANT& value, Variant& stored) {
  const int i = index - kFirstAttribute;
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
    // Each field accepts null, whatever its type.
    stored = Variant::null();
    return S_OK;
  }
  // The type wanted is the one make_feature produces for the same OGR type, so a value set by a
  // caller and one read from the file look alike.
  VARTYPE want = VT_BSTR;
  switch (OGR_Fld_GetType(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(layer_), i))) {
    case OFTInteger: want = VT_I4; break;
    case OFTInteger64:
    case OFTReal: want = VT_R8; break;
    case OFTDate:
    case OFTDateTime: want = VT_DATE; break;
    default: want = VT_BSTR; break;
  }
  // The conversion works on a copy, and stored is assigned only on success: a refused value
  // changes neither the caller's variant nor the feature.
  Variant v(value);
  if (v.vt() != want && FAILED(v.change_type(want)))
    return fail(ORV_E_VALUE_TYPE, "The value does not suit the field's type");
  stored = std::move(v);
  return S_OK;
}

// values[i] goes to OGR field i, without the offset of 2 that field indexes have. Used for new
// records and for existing ones.
HRESULT FeatureClass::fill(OGRFeatureH f, const std::vector<Variant>& values, IGeometry* shape) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const VARIANT& v = *values[i].get();
    // After check_value and make_feature only null, VT_I4, VT_R8, VT_DATE and VT_BSTR occur, so
    // the default branch may read bstrVal. A further variant type needs its own case here.
    switch (v.vt) {
      case VT_EMPTY:
      case VT_NULL: OGR_F_SetFieldNull(f, static_cast<int>(i)); break;
      case VT_I4: OGR_F_SetFieldInteger(f, static_cast<int>(i), v.lVal); break;
      case VT_R8: OGR_F_SetFieldDouble(f, static_cast<int>(i), v.dblVal); break;
      case VT_DATE: {
        SYSTEMTIME st{};
        VariantTimeToSystemTime(v.date, &st);
        OGR_F_SetFieldDateTime(f, static_cast<int>(i), st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                               0);
        break;
      }
      default: OGR_F_SetFieldString(f, static_cast<int>(i), com::to_utf8(com::bstr_view(v.bstrVal)).c_str()); break;
    }
  }
  // Stays null for a missing or empty shape, and the record is then written without geometry.
  OGRGeometryH g = nullptr;
  if (shape) {
    VARIANT_BOOL empty = VARIANT_TRUE;
    shape->get_IsEmpty(&empty);
    if (!empty) {
      std::vector<std::uint8_t> wkb;
      if (HRESULT hr = geometry::wkb_encode(shape, wkb); FAILED(hr)) return hr;
      if (OGR_G_CreateFromWkb(wkb.data(), nullptr, &g, static_cast<int>(wkb.size())) != OGRERR_NONE)
        return fail(ORV_E_VALUE_TYPE, "The shape cannot be written to a shapefile");
    }
  }
  // Hands g over to the feature, so it must not be destroyed here. A null g removes the geometry
  // that an existing record had.
  OGR_F_SetGeometryDirectly(f, g);
  return S_OK;
}

HRESULT FeatureClass::write(Feature* feature) {
  // Starts from the record as it is in the file and lays the values over it. A field added after
  // the feature was read has no value in the object and so keeps the one in the file.
  OgrFeature f(OGR_L_GetFeature(layer_, feature->oid()));
  if (!f) return fail(ORV_E_ROW_NOT_FOUND, "No feature " + std::to_string(feature->oid()));
  if (HRESULT hr = fill(f.get(), feature->values(), feature->shape()); FAILED(hr)) return hr;
  if (OGR_L_SetFeature(layer_, f.get()) != OGRERR_NONE) return fail(ORV_E_DATABASE, "Cannot write: " + gdal_error());
  edited();
  return S_OK;
}

// The shapefile driver marks the record as deleted, so the other records keep their numbers as
// long as the file is not repacked.
HRESULT FeatureClass::remove(LONG oid) {
  if (OGR_L_DeleteFeature(layer_, oid) != OGRERR_NONE)
    return fail(ORV_E_ROW_NOT_FOUND, "Cannot delete feature " + std::to_string(oid) + ": " + gdal_error());
  edited();
  return S_OK;
}

HRESULT FeatureClass::insert(Feature* buffer, LONG* oid) {
  // A new OGR feature has no record number, so the driver appends it and fills in the number it
  // assigned, which goes back through oid.
  OgrFeature f(OGR_F_Create(OGR_L_GetLayerDefn(layer_)));
  if (HRESULT hr = fill(f.get(), buffer->values(), buffer->shape()); FAILED(hr)) return hr;
  if (OGR_L_CreateFeature(layer_, f.get()) != OGRERR_NONE) return fail(ORV_E_DATABASE, "Cannot write: " + gdal_error());
  *oid = static_cast<LONG>(OGR_F_GetFID(f.get()));
  edited();
  return S_OK;
}

HRESULT FeatureClass::AddField(IField* field) {
  if (!field) return fail(E_INVALIDARG, "No field");
  Bstr name;
  halvexFieldType type = halvexFieldTypeString;
  LONG length = 0;
  field->get_Name(name.put());
  field->get_Type(&type);
  field->get_Length(&length);
  const std::string n = name.utf8();
  // size() counts UTF-8 bytes, not letters: "Höhenmeter" has ten letters but eleven bytes and is
  // refused.
  if (n.empty() || n.size() > 10 || n.find_first_of(" /\\\"';") != std::string::npos)
    return fail(ORV_E_INVALID_NAME, "\"" + n + "\" is not a shapefile field name (at most 10 characters)");
  LONG existing = -1;
  // The list includes the object ID and the shape, so "FID" and "Shape" are taken as well.
  fields_->FindField(name, &existing);
  if (existing >= 0) return fail(ORV_E_FIELD_EXISTS, "The field " + n + " exists already");
  // Object ID and geometry types are refused here too, as a shapefile has exactly one of each
  // already.
  if (type != halvexFieldTypeSmallInteger && type != halvexFieldTypeInteger && type != halvexFieldTypeSingle &&
      type != halvexFieldTypeDouble && type != halvexFieldTypeDate && type != halvexFieldTypeString)
    return fail(ORV_E_FIELD_INVALID, "A shapefile cannot hold a field of that type");
  // A shapefile keeps dates without the time of day.
  const OGRFieldType ogr = type == halvexFieldTypeDate ? OFTDate : ogr::ogr_field_type(type);
  OGRFieldDefnH def = OGR_Fld_Create(n.c_str(), ogr);
  // A length of 0 gives 50 characters, 80 stays 80, and 300 is cut to 254, the widest text field
  // the driver keeps.
  if (ogr == OFTString) OGR_Fld_SetWidth(def, length > 0 ? std::min<LONG>(length, 254) : 50);
  // dBase stores numbers as text: of the 24 characters, 15 decimals and the point leave 8 for the
  // sign and the digits before it.
  if (ogr == OFTReal) OGR_Fld_SetWidth(def, 24), OGR_Fld_SetPrecision(def, 15);
  // TRUE allows the driver to adapt the definition to what the format can hold instead of refusing
  // it. The layer keeps its own copy, so def is destroyed on success and on failure.
  const OGRErr err = OGR_L_CreateField(layer_, def, TRUE);
  OGR_Fld_Destroy(def);
  if (err != OGRERR_NONE) return fail(ORV_E_FIELD_INVALID, "Cannot add " + n + ": " + gdal_error());
  // Rebuilding makes the new field visible under the next free index: in a class with three
  // attributes it gets index 5.
  return build_fields();
}

// Writes a record of nulls without geometry at once and returns it with its OID. The caller then
// sets values and calls Store, which rewrites that record; a feature dropped without Store leaves
// the empty record in the file.
HRESULT FeatureClass::CreateFeature(IFeature** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  ComPtr<IFeatureBuffer> buffer;
  if (HRESULT hr = CreateFeatureBuffer(buffer.put()); FAILED(hr)) return hr;
  // The cast holds because CreateFeatureBuffer makes nothing but Feature objects.
  auto* ours = static_cast<Feature*>(buffer.get());
  LONG oid = -1;
  if (HRESULT hr = insert(ours, &oid); FAILED(hr)) return hr;
  // From here on the buffer is a stored feature. The extra reference taken below is the caller's,
  // as the local pointer gives up its own on return.
  ours->set_oid(oid);
  *feature = static_cast<IFeature*>(ours);
  (*feature)->AddRef();
  return S_OK;
}

HRESULT FeatureClass::GetFeature(LONG OID, IFeature** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  // Reading by record number ignores the attribute filter, so this also finds features that an
  // open cursor would skip.
  OgrFeature f(OGR_L_GetFeature(layer_, OID));
  if (!f) return fail(ORV_E_ROW_NOT_FOUND, "No feature " + std::to_string(OID));
  return make_feature(f.get(), feature);
}

HRESULT FeatureClass::CreateFeatureBuffer(IFeatureBuffer** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = nullptr;
  std::vector<Variant> values(attribute_count());
  // Each value starts as an explicit null; a field the caller does not set is written as null.
  for (auto& v : values) v = Variant::null();
  ComPtr<Feature> f = com::make_object<Feature>(this, -1, std::move(values), nullptr);
  if (!f) return E_OUTOFMEMORY;
  *buffer = static_cast<IFeatureBuffer*>(f.detach());
  return S_OK;
}

// Of the filter only the where clause is read. A null filter or an empty clause passes null to
// OGR, which removes the filter that was set before.
HRESULT FeatureClass::set_filter(IQueryFilter* filter) {
  Bstr where;
  if (filter) filter->get_WhereClause(where.put());
  const std::string w = where.utf8();
  // Keeps GDAL from printing its own message for a clause it cannot parse; the caller gets the
  // error below instead. The handler must be popped before any return, or it would stay in force
  // for later calls on this thread.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const OGRErr err = OGR_L_SetAttributeFilter(layer_, w.empty() ? nullptr : w.c_str());
  CPLPopErrorHandler();
  if (err != OGRERR_NONE) return fail(ORV_E_WHERE_CLAUSE, "The where clause \"" + w + "\" cannot be read");
  // Rewinds the layer so that the next read starts at the first matching record.
  OGR_L_ResetReading(layer_);
  return S_OK;
}

HRESULT FeatureClass::FeatureCount(IQueryFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (HRESULT hr = set_filter(filter); FAILED(hr)) return hr;
  *count = static_cast<LONG>(OGR_L_GetFeatureCount(layer_, TRUE));
  // Removes the filter again, so that later calls on the layer see all features and not only those
  // counted.
  OGR_L_SetAttributeFilter(layer_, nullptr);
  return S_OK;
}

HRESULT FeatureClass::open_cursor(IQueryFilter* filter, int kind, IFeatureCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (!layer_) return fail(E_UNEXPECTED, "The shapefile was deleted");
  // The filter is set before the cursor exists, so a clause that cannot be read fails the search
  // itself and not the first NextFeature.
  if (HRESULT hr = set_filter(filter); FAILED(hr)) return hr;
  return com::create_object<Cursor>(IFeatureCursor::iid, reinterpret_cast<void**>(cursor), this, kind);
}

HRESULT FeatureClass::get_Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return ws_->QueryInterface(IWorkspace::iid, reinterpret_cast<void**>(workspace));
}

// Opens for update, so a file that cannot be written does not open even for reading. Naming the
// one driver keeps GDAL from trying others. An empty holder means failure, with the reason in
// gdal_error.
Dataset open_shapefile(const std::string& file) {
  const char* const drivers[] = {"ESRI Shapefile", nullptr};
  return Dataset(GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
}

HRESULT Workspace::OpenFeatureClass(BSTR name, IFeatureClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  std::string stem;
  if (HRESULT hr = check_name(com::to_utf8(com::bstr_view(name)), stem); FAILED(hr)) return hr;
  const std::string file = file_of(stem);
  std::error_code ec;
  // Asked before GDAL is, so that a missing file and one that cannot be opened give different
  // errors.
  if (!fs::is_regular_file(file, ec)) return fail(ORV_E_DATASET_NOT_FOUND, "No shapefile " + file);
  Dataset ds = open_shapefile(file);
  if (!ds) return fail(ORV_E_DATABASE, "Cannot open " + file + ": " + gdal_error());
  ComPtr<FeatureClass> fc = com::make_object<FeatureClass>(this, file, stem, std::move(ds));
  if (!fc) return E_OUTOFMEMORY;
  // If init fails, releasing fc also closes the dataset it took over.
  if (HRESULT hr = fc->init(); FAILED(hr)) return hr;
  *featureClass = static_cast<IFeatureClass*>(fc.detach());
  return S_OK;
}

// Sorts the fields first, then creates an empty shapefile, closes it, opens it again through
// OpenFeatureClass and adds the attributes one by one with AddField, whose checks on names and
// types thus apply here too. All checks on the shape field come before anything is written.
HRESULT Workspace::CreateFeatureClass(BSTR name, IFields* fields, IUID*, IUID*, halvexFeatureType, BSTR, BSTR,
                                      IFeatureClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  std::string stem;
  if (HRESULT hr = check_name(com::to_utf8(com::bstr_view(name)), stem); FAILED(hr)) return hr;
  if (!fields) return fail(E_INVALIDARG, "No fields");
  const std::string file = file_of(stem);
  std::error_code ec;
  if (fs::exists(file, ec)) return fail(ORV_E_DATASET_EXISTS, file + " exists already");
  LONG count = 0;
  fields->get_FieldCount(&count);
  ComPtr<IGeometryDef> def;
  std::vector<ComPtr<IField>> attributes;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    halvexFieldType t = halvexFieldTypeString;
    f->get_Type(&t);
    if (t == halvexFieldTypeGeometry) {
      // def doubles as the mark that a shape field was found, so a second one is caught here and
      // none at all is caught after the loop.
      if (def) return fail(ORV_E_FIELD_INVALID, "A feature class has one shape field");
      f->get_GeometryDef(def.put());
    } else if (t != halvexFieldTypeOID) {
      // Object ID fields are passed over, since the record number serves as the ID and needs no
      // column.
      attributes.push_back(f);
    }
  }
  if (!def) return fail(ORV_E_FIELD_INVALID, "A feature class needs a shape field with its geometry definition");
  halvexGeometryType gt = halvexGeometryNull;
  def->get_GeometryType(&gt);
  const OGRwkbGeometryType ogr = ogr::ogr_geometry_type(gt);
  if (ogr == wkbUnknown)
    return fail(ORV_E_FIELD_INVALID, "A shapefile holds points, multipoints, polylines or polygons");
  ComPtr<ISpatialReference> sr;
  def->get_SpatialReference(sr.put());
  // May stay null: the shapefile is then created without a coordinate system.
  OGRSpatialReferenceH srs = nullptr;
  if (auto wkt = sr.as<ISpatialReferenceWKT>()) {
    Bstr text;
    if (SUCCEEDED(wkt->get_WKT(text.put())) && !text.empty()) {
      srs = OSRNewSpatialReference(nullptr);
      // Text that OGR cannot read is no error. The exchange releases the handle and sets it to
      // null, so it is not released a second time below.
      if (OSRSetFromUserInput(srs, text.utf8().c_str()) != OGRERR_NONE) OSRRelease(std::exchange(srs, nullptr));
    }
  }
  gdal_ready();
  GDALDriverH drv = GDALGetDriverByName("ESRI Shapefile");
  Dataset ds(drv ? GDALCreate(drv, file.c_str(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
  OGRLayerH layer = ds ? GDALDatasetCreateLayer(ds.get(), stem.c_str(), srs, ogr, nullptr) : nullptr;
  // The layer holds its own coordinate system, so this reference is given up whether or not the
  // layer was created.
  if (srs) OSRRelease(srs);
  if (!layer) return fail(ORV_E_DATABASE, "Cannot create " + file + ": " + gdal_error());
  // Closing writes the files to disk; OpenFeatureClass looks for the .shp by its path and would
  // not reliably find it before.
  ds.reset();
  ComPtr<IFeatureClass> fc;
  if (HRESULT hr = OpenFeatureClass(Bstr(stem), fc.put()); FAILED(hr)) return hr;
  for (auto& f : attributes)
    if (HRESULT hr = fc->AddField(f.get()); FAILED(hr)) {
      // Removes the half-made shapefile, so that a failed call leaves no file behind that would
      // block a second try with ORV_E_DATASET_EXISTS.
      if (auto d = fc.as<IDataset>()) d->Delete();
      return hr;
    }
  *featureClass = fc.detach();
  return S_OK;
}

// Creation function for class activation; it cannot be part of an aggregate, so an outer object is
// refused.
HRESULT create_factory_class(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<WorkspaceFactory>(riid, ppv);
}

// Runs when the library is loaded.
[[maybe_unused]] const bool registered = [] {
  // The initialiser of the constant does the work: it ties the class ID and program ID to the
  // function above before any activation can ask for them.
  com::register_builtin_class(CLSID_ShapefileWorkspaceFactory, PROGID_ShapefileWorkspaceFactory, create_factory_class);
  return true;
}();

}  // namespace

// Direct way to the factory, without going through class activation;
// Workspace::get_WorkspaceFactory uses it as well.
HRESULT create_workspace_factory(IWorkspaceFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return com::create_object<WorkspaceFactory>(IWorkspaceFactory::iid, reinterpret_cast<void**>(factory));
}

}  // namespace orvane::geodatabase::shapefile

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneDataSourcesFileClasses)
