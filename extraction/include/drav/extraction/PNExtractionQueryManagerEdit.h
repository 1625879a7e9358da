// What the library's own tools do with extraction queries beyond the
// catalog's lookups: create them (pending until the manager's Store), list
// and delete them, set whether one keeps its own where clause. An interface
// of the extraction-query manager outside the type library, which keeps
// the manager's published interface as it is; the host's commands ask the
// manager for it.
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>

struct IPNExtractionQueryManagerEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3F6B2A90-7C41-4D8E-9A15-2B6E8C4D1F07");
  virtual HRESULT CreateExtractionQuery(IDRAVSQLStatement* statement, IPCatClassVersionDatasetRelationship* link,
                                        IPCatEntry* entry, VARIANT_BOOL keep_own, IPNExtractionQuery** out) = 0;
  virtual HRESULT GetAll(IPNExtractionQueryCollection** out) = 0;
  virtual HRESULT DeleteExtractionQuery(IPNExtractionQuery* query) = 0;
  virtual HRESULT SetOverride(IPNExtractionQuery* query, VARIANT_BOOL keep_own) = 0;

 protected:
  ~IPNExtractionQueryManagerEdit() = default;
};
