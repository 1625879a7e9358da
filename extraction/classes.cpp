// The classes of the extraction group, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include <Ondrel/extraction.h>

#include "drav/extraction/PNEnvironment.h"
#include "drav/extraction/PNClassVersionQuery.h"
#include "drav/extraction/PNDatabaseManager.h"
#include "drav/extraction/PNExtractionQuery.h"
#include "drav/extraction/PNSQLStatement.h"

namespace drav::classes {

// Pairs each class identifier of the extraction group with the function that creates its object,
// and hands the table out as a read-only span. A class absent from the table cannot be found
// through this span.
std::span<const orvane::com::ClassEntry> extraction() {
  // The span only points at the entries, so the array must be static to outlive the call.
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_PNEnvironment, drav::extraction::CreatePNEnvironment},
      {CLSID_PNExtractionQueryManager, drav::extraction::CreatePNExtractionQueryManager},
      {CLSID_PNExtractionQuery, drav::extraction::CreatePNExtractionQuery},
      {CLSID_PNExtractionQueryCollection, drav::extraction::CreatePNExtractionQueryCollection},
      {CLSID_PNClassVersionQueryManager, drav::extraction::CreatePNClassVersionQueryManager},
      {CLSID_PNSQLStatement, drav::extraction::CreatePNSQLStatement},
      {CLSID_PNSQLStatementCollection, drav::extraction::CreatePNSQLStatementCollection},
      {CLSID_PNDatabaseManager, drav::extraction::CreatePNDatabaseManager},
  };
  // The length comes from the array type, so a new row needs no count changed.
  return kClasses;
}

}  // namespace drav::classes
