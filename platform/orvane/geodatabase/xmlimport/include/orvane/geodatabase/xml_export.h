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

// A list of name objects. Next gives S_OK and a name, or S_FALSE and null
// after the last one.
#define ORVANE_DECLARED_IEnumName
struct IEnumName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("CE3DC38C-76E6-44ED-8F70-0BCE897749F3");
  virtual HRESULT Next(IName** name) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumName() = default;
};

// Adds names at the end of the list (a null name is refused).
#define ORVANE_DECLARED_IEnumNameEdit
struct IEnumNameEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("F0193722-53E1-49C5-83E9-B43F1502405D");
  virtual HRESULT Add(IName* name) = 0;

 protected:
  ~IEnumNameEdit() = default;
};

// The dataset an entry of a generated name mapping stands for (an
// IDatasetName). Entries that the importer reads from a document have none:
// S_FALSE and null.
#define ORVANE_DECLARED_INameMappingSource
struct INameMappingSource : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("20FD0F65-E769-45BD-88F1-1730BFF71298");
  virtual HRESULT get_SourceName(IName** name) = 0;

 protected:
  ~INameMappingSource() = default;
};

// Name mappings of datasets towards a workspace. `target` is the name of
// the target workspace (an IWorkspaceName, or the IName of a workspace);
// the names of `from` must be dataset names (IDatasetName). Entries are in
// the order of `from`; a name listed twice is refused.
#define ORVANE_DECLARED_IGeoDBDataTransfer
struct IGeoDBDataTransfer : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("CBAA1147-E467-4DC6-86B4-C030BA3287FA");
  virtual HRESULT GenerateNameMapping(IEnumName* from, IName* target, IEnumNameMapping** mapping,
                                      VARIANT_BOOL* hasConflicts) = 0;

 protected:
  ~IGeoDBDataTransfer() = default;
};

// The scratch workspace: an empty personal geodatabase in a folder of its
// own under the temporary folder, made at the first request and the same
// for every later one in the process. Nothing of this platform writes into
// it; it serves as the target of name mappings that only an export uses.
#define ORVANE_DECLARED_IScratchWorkspaceFactory
struct IScratchWorkspaceFactory : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BA6BC5F7-25F6-4CDD-8A31-0720076BE95D");
  virtual HRESULT get_DefaultScratchWorkspace(IWorkspace** workspace) = 0;

 protected:
  ~IScratchWorkspaceFactory() = default;
};

#define ORVANE_DECLARED_IGdbXmlExport
struct IGdbXmlExport : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4B3A5AB9-4F1E-4253-B49A-C4598AE442FD");
  // Writes the datasets of the mapping (entries of a generated mapping,
  // which know their source) under their target names. An existing
  // document at the path is replaced once the new one is complete.
  virtual HRESULT ExportDatasets(IEnumNameMapping* mapping, BSTR documentPath, VARIANT_BOOL schemaOnly) = 0;

 protected:
  ~IGdbXmlExport() = default;
};

inline constexpr CLSID CLSID_NamesEnumerator = make_guid("5A1937B5-19A7-4E31-9E32-99B4A6958950");
inline constexpr CLSID CLSID_GeoDBDataTransfer = make_guid("D224E763-E9E3-4449-A85E-3B95C563AEB6");
inline constexpr CLSID CLSID_ScratchWorkspaceFactory = make_guid("B7524E91-CB16-4823-8501-D192273D3968");
inline constexpr CLSID CLSID_GdbExporter = make_guid("1A641887-2517-4632-A48B-3636A579C569");
inline constexpr IID IID_IEnumName = IEnumName::iid;
inline constexpr IID IID_IEnumNameEdit = IEnumNameEdit::iid;
inline constexpr IID IID_INameMappingSource = INameMappingSource::iid;
inline constexpr IID IID_IGeoDBDataTransfer = IGeoDBDataTransfer::iid;
inline constexpr IID IID_IScratchWorkspaceFactory = IScratchWorkspaceFactory::iid;
inline constexpr IID IID_IGdbXmlExport = IGdbXmlExport::iid;

namespace orvane::geodatabase {

// The class functions for the runtime's class table.
HRESULT create_names_enumerator(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_data_transfer(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_scratch_workspace_factory(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_xml_exporter(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::geodatabase
