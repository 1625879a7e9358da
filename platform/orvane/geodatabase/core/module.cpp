// The classes of liborvanegeodatabase.so: creation by CLSID, and their entry
// in the COM runtime's built-in class table when the library is loaded.
#include "backend.h"
#include "objects.h"
#include "spatial_filter_internal.h"
#include "orvane/com/activation.h"
#include "orvane/geodatabase/xml_export.h"
#include "orvane/geodatabase/memory_relationship.h"
#include "orvane/geodatabase/xml_import.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/com/class_server.h"
#include "orvane/geodatabase/idl/registration.h"

namespace orvane::geodatabase {
namespace {

template <typename T, typename... Args>
HRESULT make(REFIID riid, void** ppv, Args&&... args) {
  // Forwards the constructor arguments, so one helper serves default-constructed classes and
  // DomainObj, which needs its domain type.
  return com::create_object<T>(riid, ppv, std::forward<Args>(args)...);
}

// Both creation paths end here: the table's create_fn and create_geodatabase_object. They have
// already checked ppv and set *ppv to null, so this function does neither. A class that uses
// ORVANE_GDB_CLASS needs a branch here as well; without one it compiles and registers, but
// creating it gives CLASS_E_CLASSNOTAVAILABLE.
HRESULT create_by_clsid(REFCLSID clsid, REFIID riid, void** ppv) {
  using namespace detail;
  if (clsid == CLSID_PersonalGeodatabaseWorkspaceFactory)
    return create_workspace_factory_object(LocalKind::personal, riid, ppv);
  if (clsid == CLSID_FileGeodatabaseWorkspaceFactory)
    return create_workspace_factory_object(LocalKind::file, riid, ppv);
  if (clsid == CLSID_RemoteDatabaseWorkspaceFactory) return create_remote_workspace_factory_object(riid, ppv);
  if (clsid == CLSID_Field) return make<FieldObj>(riid, ppv);
  if (clsid == CLSID_Fields) return make<FieldsObj>(riid, ppv);
  if (clsid == CLSID_GeometryDef) return make<GeometryDefObj>(riid, ppv);
  // Coded value and range domains share one class. The type given here is what later decides which
  // of the two domain interfaces the object answers.
  if (clsid == CLSID_CodedValueDomain) return make<DomainObj>(riid, ppv, halvexDomainTypeCodedValue);
  if (clsid == CLSID_RangeDomain) return make<DomainObj>(riid, ppv, halvexDomainTypeRange);
  if (clsid == CLSID_QueryFilter) return make<QueryFilterObj>(riid, ppv);
  if (clsid == CLSID_SpatialFilter) return make<SpatialFilterObj>(riid, ppv);
  if (clsid == CLSID_WorkspaceName) return make<WorkspaceNameObj>(riid, ppv);
  // The creators from here on take an outer object as their first argument; this path never
  // aggregates, so it passes null.
  if (clsid == CLSID_GdbImporter) return create_xml_importer(nullptr, riid, ppv);
  if (clsid == CLSID_GdbExporter) return create_xml_exporter(nullptr, riid, ppv);
  if (clsid == CLSID_NamesEnumerator) return create_names_enumerator(nullptr, riid, ppv);
  if (clsid == CLSID_GeoDBDataTransfer) return create_data_transfer(nullptr, riid, ppv);
  if (clsid == CLSID_ScratchWorkspaceFactory) return create_scratch_workspace_factory(nullptr, riid, ppv);
  if (clsid == CLSID_MemoryRelationshipClassFactory)
    return create_memory_relationship_class_factory(nullptr, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The table's function pointer receives no CLSID, so the CLSID's address is a template argument:
// each class gets a plain function of its own that knows which class to make.
template <const CLSID* Clsid>
HRESULT create_fn(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // *ppv is cleared before this refusal, so a caller that asks for aggregation also gets a null
  // pointer back.
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_by_clsid(*Clsid, riid, ppv);
}

using ClassEntry = com::BuiltinClass;

// The name is pasted into both the entry's CLSID and its create_fn argument, so the two cannot
// drift apart.
#define ORVANE_GDB_CLASS(name, progid) \
  ClassEntry { &CLSID_##name, progid, &create_fn<&CLSID_##name> }

// The entries without the macro point straight at their creators, which already have the table's
// signature. Creation through them passes neither create_fn nor create_by_clsid, so the outer
// object reaches the creator itself.
const ClassEntry kClasses[] = {
    ORVANE_GDB_CLASS(PersonalGeodatabaseWorkspaceFactory, u""),
    ORVANE_GDB_CLASS(FileGeodatabaseWorkspaceFactory, u""),
    ORVANE_GDB_CLASS(RemoteDatabaseWorkspaceFactory, u""),
    ORVANE_GDB_CLASS(Field, u""),
    ORVANE_GDB_CLASS(Fields, u""),
    ORVANE_GDB_CLASS(GeometryDef, u""),
    ORVANE_GDB_CLASS(CodedValueDomain, u""),
    ORVANE_GDB_CLASS(RangeDomain, u""),
    ORVANE_GDB_CLASS(QueryFilter, u""),
    ORVANE_GDB_CLASS(SpatialFilter, u""),
    ORVANE_GDB_CLASS(WorkspaceName, u""),
    ClassEntry{&CLSID_GdbImporter, u"", &create_xml_importer},
    ClassEntry{&CLSID_GdbExporter, u"", &create_xml_exporter},
    ClassEntry{&CLSID_NamesEnumerator, u"", &create_names_enumerator},
    ClassEntry{&CLSID_GeoDBDataTransfer, u"", &create_data_transfer},
    ClassEntry{&CLSID_ScratchWorkspaceFactory, u"", &create_scratch_workspace_factory},
    ClassEntry{&CLSID_MemoryRelationshipClassFactory, u"", &create_memory_relationship_class_factory},
};

// Runs when liborvanegeodatabase.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

// Creates by direct call, without a lookup in the class table. It has no outer parameter, so
// aggregation cannot be asked for.
HRESULT create_geodatabase_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return create_by_clsid(clsid, riid, ppv);
}

}  // namespace orvane::geodatabase

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneGeoDatabaseClasses)
