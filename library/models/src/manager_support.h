// What the three data-model managers share: the schema comparison and
// upgrade (the table's tool-version record against the current version, the
// progress message and step, new fields carrying the flag every field added
// by an upgrade gets: nullable, since the tables already hold rows), the
// reading of a whole table into the cache, the lookup of the library's
// other managers and the release of the cache at shut-down.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include <Ondrel/cdb.h>
#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/library_managers.h>
#include <drav/cdb/table_upgrade.h>
#include <drav/core/string_table.h>

namespace drav::models {

using cdb::Bstr;
using cdb::ComPtr;

struct NewField {
  std::u16string_view name;
  halvexFieldType type;
};

// A field list of new fields, in the given order, each named, typed and
// nullable.
HRESULT new_upgrade_fields(std::initializer_list<NewField> fields, ComPtr<IFields>& out);

// Adds those of CREATOR, CREATION_DATE, EDITOR and LAST_MOD that the table
// (or feature class) lacks; a table that does not exist fails.
HRESULT EnsureAuditFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class);

// The table of a data-model manager M for its compare and upgrade
// (drav/cdb/table_upgrade.h), with the progress text of the string table's
// entry `text_id`. M names its CLSID (clsid), ProgID (kProgID) and the
// interface its messages name (kIID).
template <typename M>
cdb::OwnTable own_table(const M& manager, unsigned text_id) {
  return {M::clsid, manager.CurrentToolVersion(), M::kProgID, M::kIID,
          [text_id] { return strings::load_string(text_id); }};
}

// The product library environment's manager of a kind (drav/cdb/library_managers.h).
using cdb::library_manager;

// Reads every row of a manager's table into its cache as new objects of
// class Object. A row whose object is cached already keeps that object (and
// its pending changes), so a load that failed part way can simply run again.
template <typename Object, typename Manager>
HRESULT load_rows(Manager& manager, cdb::ManagerCore&) {
  return manager.template LoadCompleteTable<Object>(&manager, u"", u"*");
}

// Runs clean-up work after a failure without losing the failure's error
// information to what the clean-up calls.
template <typename Work>
void keeping_error_info(Work&& work) {
  IErrorInfo* cause = nullptr;
  const bool has_cause = GetErrorInfo(0, &cause) == S_OK && cause;
  work();
  if (has_cause) {
    SetErrorInfo(0, cause);
    cause->Release();
  }
}

// Drops a manager's cached objects and pending sets once it has shut down:
// the objects hold counted references to each other and to managers (a
// model to the version manager, a version to its model), which would keep
// one another alive after the environment let go of its managers.
void release_cache(cdb::ManagerCore& core);

}  // namespace drav::models
