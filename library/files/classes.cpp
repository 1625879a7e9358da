// The classes of the library group, with their creators.
#include <span>

#include <orvane/com/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include <drav/databases/creators.h>

#include "CKBFile.h"
#include "drav/filestore/CKBFileVersion.h"

namespace drav::classes {

std::span<const orvane::com::ClassEntry> library() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_CKBFileVersionCollection, orvane::com::creator<drav::filestore::CCKBFileVersionCollection>},
      {CLSID_CKBFileCollection, orvane::com::creator<drav::library::CCKBFileCollection>},
      {CLSID_CKBFileDataManager, orvane::com::creator<drav::filestore::CCKBFileDataManager>},
      {CLSID_CKBDatabase, drav::databases::CreateDatabaseObject},
      {CLSID_CKBDatabaseCollection, drav::databases::CreateDatabaseCollectionObject},
      {CLSID_CKBDatabaseManager, drav::databases::CreateDatabaseManagerObject},
  };
  return kClasses;
}

}  // namespace drav::classes
