// The other direction of xml_import.h: writing tables and feature classes
// of a workspace into a workspace document, and what that needs to name
// them.
//
//   1. Put the datasets' names (IDataset::get_FullName) into a names
//      enumerator (CLSID_NamesEnumerator, IEnumNameEdit::Add).
//   2. GenerateNameMapping of the data transfer (CLSID_GeoDBDataTransfer)
//      gives one entry per name, with the name it would get in a target
//      workspace (the scratch workspace, CLSID_ScratchWorkspaceFactory,
//      is an empty temporary one): the name itself when free there, else
//      the name followed by "_1", "_2", ... The caller may change the target
//      names.
//   3. ExportDatasets (CLSID_GdbExporter) writes the mapped datasets under
//      their target names: the domains their fields and subtypes use, the
//      fields, the subtypes and, unless schemaOnly, every row.
//
// The document is in the format xml_import.h describes, so that the
// importer reads back what was written: every value of every row, NULL and
// blobs included (shapes as ISO WKB; dates to the second; OID and GlobalID
// values are not written, rows get new ones on import). A document is written to a
// file next to its path and renamed into place once complete: a failed
// export leaves no document behind. Failures set error information.
#pragma once

#include "orvane/geodatabase/xml_import.h"
#include "orvane/system/interfaces.h"

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/xml_export.idl.
#include "orvane/geodatabase/idl/xml_export.h"
#include "orvane/geodatabase/idl/coclasses.h"

namespace orvane::geodatabase {

// The class functions for the runtime's class table.
HRESULT create_names_enumerator(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_data_transfer(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_scratch_workspace_factory(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_xml_exporter(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::geodatabase
