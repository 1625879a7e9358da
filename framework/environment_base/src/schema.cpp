// Schema compare and upgrade helpers (see schema.h).
#include "drav/environment_base/schema.h"

#include <filesystem>

#include <drav/cdb/ManagerCore.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/guid_utils.h>
#include <orvane/com/boundary.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/xml_import.h>
#include <orvane/os/ui.h>

#include "drav/environment_base/ProductEnvironment.h"

namespace drav::environments {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Compares an environment's recorded version with its current one, writes the current one back,
// and imports table schemas from XML documents. CompareOwnVersion and RecordEnvironmentVersion use
// the same key, a UID made from the class ID, so a caller compares first and records when the
// answer is older. GetSchemaDocumentPath builds the path that ImportSchemaDocument takes; after
// the import, the target table names go to GrantImportedTables, which opens the tables to the
// CKB_USERS role.
HRESULT CompareOwnVersion(REFCLSID own, IProductEnvironment* environment, ICDBToolVersionManager* registry, UINT* count,
                          cdbVOCompare* compare) {
  if (!registry || !count || !compare || !environment) return E_POINTER;
  *count = 0;
  *compare = cdbVOCEqual;
  return orvane::com::boundary({}, [&] {
    ComPtr<IUID> uid;
    drav::core::CreateUIDFromGUID(own, uid.put());
    ComPtr<ICDBToolVersionCollection> records;
    orvane::com::raise_failed(registry->GetRelatedToolVersions(uid.get(), records.put()));
    LONG n = 0;
    if (records) orvane::com::raise_failed(records->get_Count(&n));
    // A null collection and an empty one end here alike, because n keeps its 0 when records is
    // null. An environment that was never recorded therefore answers older with a count of 1.
    if (n < 1) {
      *compare = cdbVOCOlder;
      ++*count;
      return S_OK;
    }
    ComPtr<ICDBToolVersion> record;
    orvane::com::raise_failed(records->Item(0, record.put()));
    if (!record) {
      *compare = cdbVOCOlder;
      ++*count;
      return S_OK;
    }
    tagCDBVersionData version{};
    orvane::com::raise_failed(record->get_Version(&version));
    ComPtr<IProductEnvironmentAdmin> admin = orvane::com::query<IProductEnvironmentAdmin>(environment);
    if (!admin) return E_NOINTERFACE;
    Bstr text;
    orvane::com::raise_failed(
        admin->GetVersionText(version.Major, version.Minor, version.Edition, version.Revision, text.put()));
    // The two early versions count as older although their numbers are larger.
    for (const char16_t* legacy : {u"92.640.2.0", u"92.640.3.0"}) {
      if (VarBstrCmp(text.get(), Bstr(legacy).get(), 0, NORM_IGNORECASE) == VARCMP_EQ) {
        *compare = cdbVOCOlder;
        ++*count;
        return S_OK;
      }
    }
    tagCDBVersionData current{};
    (void)environment->get_EnvironmentVersion(&current);
    // The record writes its answer straight into compare. The count stays 0 on this path, so a
    // caller has to read compare to learn the result.
    return record->CompareToVersionData(current, compare);
  });
}

HRESULT RecordEnvironmentVersion(REFCLSID own, IProductEnvironment* environment, ICDBToolVersionManager* registry) {
  if (!registry || !environment) return E_POINTER;
  return orvane::com::boundary({}, [&] {
    ComPtr<IUID> uid;
    drav::core::CreateUIDFromGUID(own, uid.put());
    tagCDBVersionData version{};
    (void)environment->get_EnvironmentVersion(&version);
    return registry->UpdateToolVersion(uid.get(), version);
  });
}

HRESULT GetSchemaDocumentPath(const std::u16string& folder, const std::u16string& name, std::u16string& path) {
  if (name.empty()) return E_INVALIDARG;
  Bstr install;
  if (HRESULT hr = CDRAVUtils::Registry_GetDRAVInstallPath(install.put()); FAILED(hr)) return hr;
  path = std::u16string(install.view()) + folder + name + u"_GX.xml";
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return S_OK;
}

HRESULT ImportSchemaDocument(const std::u16string& path, IWorkspace* workspace, VARIANT_BOOL schema_only,
                             IProductEnvironment* environment) {
  if (!workspace) return E_POINTER;
  return orvane::com::boundary({}, [&]() -> HRESULT {
    std::error_code ec;
    // A path that is not a regular file gives S_FALSE, which FAILED does not catch; a caller that
    // needs the import must test for S_OK. Passing ec keeps a file system error from throwing, so
    // that ends as S_FALSE too.
    if (!std::filesystem::is_regular_file(orvane::com::to_utf8(path), ec)) return S_FALSE;
    ComPtr<IGdbXmlImport> importer;
    orvane::com::raise_failed(
        CoCreateInstance(CLSID_GdbImporter, nullptr, CLSCTX_INPROC_SERVER, IGdbXmlImport::iid, importer.put_void()));
    ComPtr<IEnumNameMapping> mapping;
    VARIANT_BOOL conflicts = VARIANT_FALSE;
    (void)importer->GenerateNameMapper(Bstr(path), workspace, mapping.put(), &conflicts);
    // The mapper's own result is ignored above; having a mapping is what decides whether the
    // import goes on.
    if (!mapping) return E_FAIL;
    ComPtr<IBSTRArray> names;
    orvane::com::raise_failed(
        CoCreateInstance(CLSID_BSTRArray, nullptr, CLSCTX_INPROC_SERVER, IBSTRArray::iid, names.put_void()));
    orvane::com::raise_failed(mapping->Reset());
    // The target names are collected before the import because GrantImportedTables needs them
    // afterwards. This walk uses up the enumerator, hence the Reset before it and the second one
    // before the mapping is handed to ImportWorkspace.
    for (ComPtr<INameMapping> entry; mapping->Next(entry.put()) == S_OK && entry;) {
      Bstr target;
      orvane::com::raise_failed(entry->get_TargetName(target.put()));
      orvane::com::raise_failed(names->AddString(target.get()));
    }
    orvane::com::raise_failed(mapping->Reset());
    orvane::com::raise_failed(importer->ImportWorkspace(Bstr(path), mapping.get(), workspace, schema_only));
    return GrantImportedTables(names.get(), environment);
  });
}

HRESULT GrantImportedTables(IBSTRArray* names, IProductEnvironment* environment) {
  if (!names || !environment) return E_POINTER;
  return orvane::com::boundary({}, [&] {
    LONG count = 0;
    orvane::com::raise_failed(names->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      Bstr name;
      orvane::com::raise_failed(names->GetString(i, name.put()));
      ComPtr<ITable> table;
      // A table that cannot be opened, or that offers no full name or privilege interface, is
      // passed over without an error, so one such name does not keep the rest from being granted.
      if (environment->OpenTable(name.get(), table.put()) != S_OK || !table) continue;
      ComPtr<IDataset> dataset = orvane::com::query<IDataset>(table.get());
      ComPtr<IName> full;
      if (!dataset || FAILED(dataset->get_FullName(full.put()))) continue;
      ComPtr<ISQLPrivilege> privileges = orvane::com::query<ISQLPrivilege>(full.get());
      if (!privileges) continue;
      std::u16string upper(name.view());
      for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      // PCAT_PERMISSION gets the narrower mask: 1 is just the lowest of the four bits that make up
      // 15. The name was upper-cased for a to z first, so pcat_permission matches as well.
      const LONG mask = upper == u"PCAT_PERMISSION" ? 1 : 15;
      HRESULT hr = privileges->Grant(Bstr(u"CKB_USERS"), mask, VARIANT_FALSE);
      if (hr == ORV_E_GRANTEE_NOT_FOUND) {
        // The tables are made and usable by their owner; the team's access is
        // what is missing, and a person must hear of it now rather than
        // from users refused later. The other tables would fail alike.
        orvane::os::message_box(kNoTeamRoleWarning, u"Schema import", MB_OK | MB_ICONWARNING);
        return S_OK;
      }
      // These two codes also let the loop move on to the next table. Another failure ends it, and
      // the grants already made stay.
      if (FAILED(hr) && hr != static_cast<HRESULT>(0x8004150A) && hr != static_cast<HRESULT>(0x80040351)) return hr;
    }
    return S_OK;
  });
}

}  // namespace drav::environments
