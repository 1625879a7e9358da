// The move of file contents out of old CKB_FILE rows (see CKBFileManager.h).
//
// Old tables kept each file's bytes in its own row: a BLOB in FILEOBJECT,
// or, with CHUNKED set, chunks of the contents store whose version ID is the
// file's GFID. Each such file gets a first version 0.1.0.0 whose contents are
// written as chunks of its own. Nothing is lost on the way:
//
//   - the old chunks are deleted only once every new version is stored;
//   - a row whose contents cannot be moved (a name that cannot be a file
//     name, an archive that cannot be read) keeps them: the old columns
//     then stay in the table, and the migration says which rows it kept;
//   - an archive with one entry is stored as that entry only when the entry
//     is a plain file name and came out of the archive; otherwise the
//     archive itself is stored.
#include <filesystem>
#include <string>
#include <vector>

#include <drav/cdb/helpers.h>
#include <drav/cdb/row_walk.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/string_table.h>
#include <drav/filestore/library_environment.h>
#include <drav/filestore/local_paths.h>
#include <drav/filestore/upgrade.h>
#include <orvane/com/object.h>
#include <orvane/zip/interfaces.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "CKBFileManager.h"

namespace drav::library {

namespace fs = std::filesystem;
using orvane::com::make_object;
using orvane::com::Variant;

namespace {

#define MIGRATION_NOT_USED(signature) \
  HRESULT signature override { return E_NOTIMPL; }

// The old chunks of a row: addressed by the file's GFID, with the size the
// row recorded.
class LegacyChunks final : public orvane::com::ComObject<LegacyChunks, ICKBFileVersion> {
 public:
  LegacyChunks(IUID* id, ICKBFile* file, LONG size) : id_(id), file_(file), size_(size) {}
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
  HRESULT get_File(ICKBFile** out) override { return file_.copy_to(out); }
  HRESULT get_FileSize(LONG* out) override {
    if (!out) return E_POINTER;
    *out = size_;
    return S_OK;
  }
  MIGRATION_NOT_USED(get_Version(tagCDBVersionData*))
  MIGRATION_NOT_USED(put_Version(tagCDBVersionData))
  MIGRATION_NOT_USED(get_VersionDate(BSTR*))
  MIGRATION_NOT_USED(put_VersionDate(BSTR))
  MIGRATION_NOT_USED(get_Comment(BSTR*))
  MIGRATION_NOT_USED(put_Comment(BSTR))
  MIGRATION_NOT_USED(CompareToVersion(ICDBVersion*, cdbVOCompare*))
  MIGRATION_NOT_USED(CompareToVersionData(tagCDBVersionData, cdbVOCompare*))
  MIGRATION_NOT_USED(GetVersionString(BSTR*))
  MIGRATION_NOT_USED(get_Creator(BSTR*))
  MIGRATION_NOT_USED(get_CreationDate(BSTR*))
  MIGRATION_NOT_USED(get_Editor(BSTR*))
  MIGRATION_NOT_USED(get_LastMod(BSTR*))
  MIGRATION_NOT_USED(IsEqual(ICDBObject*, VARIANT_BOOL*))
  MIGRATION_NOT_USED(get_Published(VARIANT_BOOL*))
  MIGRATION_NOT_USED(CompareTo(ICKBFileVersion*, cdbVOCompare*))
  MIGRATION_NOT_USED(GetLocalCopy(BSTR, ITrackCancel*, VARIANT_BOOL*))
  MIGRATION_NOT_USED(GetFileName(BSTR*))
  MIGRATION_NOT_USED(Restore(ITrackCancel*))

 private:
  ~LegacyChunks() override = default;
  ComPtr<IUID> id_;
  ComPtr<ICKBFile> file_;
  LONG size_;
};

HRESULT field_value(IRow* row, const char16_t* name, Variant& value, bool required = true) {
  ComPtr<IFields> fields;
  if (HRESULT hr = row->get_Fields(fields.put()); FAILED(hr)) return hr;
  LONG at = -1;
  if (HRESULT hr = fields->FindField(Bstr(name), &at); FAILED(hr)) return hr;
  value = Variant();
  if (at < 0) return required ? E_INVALIDARG : S_OK;
  return row->get_Value(at, value.put());
}

HRESULT field_text(IRow* row, const char16_t* name, std::u16string& text, bool required = true) {
  Variant value;
  if (HRESULT hr = field_value(row, name, value, required); FAILED(hr)) return hr;
  text.clear();
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) return S_OK;
  Variant as_text;
  if (HRESULT hr = VariantChangeType(as_text.put(), value.get(), 0, VT_BSTR); FAILED(hr)) return hr;
  text = orvane::com::bstr_view(as_text.get()->bstrVal);
  return S_OK;
}

HRESULT field_long(IRow* row, const char16_t* name, LONG& number) {
  Variant value;
  if (HRESULT hr = field_value(row, name, value, false); FAILED(hr)) return hr;
  number = 0;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) return S_OK;
  Variant as_long;
  if (HRESULT hr = VariantChangeType(as_long.put(), value.get(), 0, VT_I4); FAILED(hr)) return hr;
  number = as_long.get()->lVal;
  return S_OK;
}

std::u16string replaced(std::u16string text, std::u16string_view what, std::u16string_view by) {
  for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

std::u16string decimal(long long n) { return orvane::com::to_u16(std::to_string(n)); }

}  // namespace

// Whether the row holds contents the migration must carry over.
static HRESULT row_has_contents(IRow* row, bool& has) {
  has = false;
  Variant chunked, blob;
  if (HRESULT hr = field_value(row, u"CHUNKED", chunked, false); FAILED(hr)) return hr;
  Variant flag;
  if (chunked.vt() != VT_NULL && chunked.vt() != VT_EMPTY &&
      SUCCEEDED(VariantChangeType(flag.put(), chunked.get(), 0, VT_BOOL)) && flag.get()->boolVal != VARIANT_FALSE) {
    has = true;
    return S_OK;
  }
  if (HRESULT hr = field_value(row, u"FILEOBJECT", blob, false); FAILED(hr)) return hr;
  has = blob.vt() == VT_UNKNOWN && blob.get()->punkVal;
  return S_OK;
}

HRESULT CCKBFileManager::ReadLegacyRowTexts(IRow* row, std::u16string& creator, std::u16string& editor,
                                            std::u16string& comment) {
  if (!row) return fail(E_POINTER, "Input IRow is NULL", ICKBFileManager::iid);
  if (HRESULT hr = field_text(row, u"CREATOR", creator); FAILED(hr)) return hr;
  if (HRESULT hr = field_text(row, u"EDITOR", editor); FAILED(hr)) return hr;
  return field_text(row, u"FILECOMMENT", comment);
}

HRESULT CCKBFileManager::UnpackSingleEntryZip(const std::string& path, std::string& out_path,
                                              std::u16string& out_name) {
  out_path = path;
  out_name.clear();
  const Bstr wide(std::string_view(path.data(), path.size()));
  VARIANT_BOOL zip = VARIANT_FALSE;
  if (HRESULT hr = cdb::IsZipFile(wide.get(), &zip); FAILED(hr)) return hr;
  if (zip != VARIANT_TRUE) return S_OK;
  ComPtr<IZipArchive> archive;
  if (HRESULT hr = cdb::OpenZipArchive(wide.get(), archive.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = cdb::CountArchiveEntries(archive.get(), &count); FAILED(hr)) return hr;
  Bstr entry;
  if (count == 1) {
    ComPtr<IEnumBSTR> names;
    if (HRESULT hr = archive->GetFileNames(names.put()); FAILED(hr)) return hr;
    names->Reset();
    names->Next(entry.put());
  }
  if (HRESULT hr = archive->CloseArchive(); FAILED(hr)) return hr;
  // Only an entry that is a plain file name comes out; any other archive
  // is kept as it is.
  if (count != 1 || !filestore::is_plain_file_name(entry.view())) return S_OK;
  Bstr extracted;
  (void)cdb::ExtractZipArchive(wide.get(), extracted.put());
  const std::string unpacked = (fs::path(path).parent_path() / orvane::com::to_utf8(entry.view())).string();
  std::error_code ec;
  if (!fs::is_regular_file(unpacked, ec)) return S_OK;
  fs::remove(path, ec);
  out_path = unpacked;
  out_name = std::u16string(entry.view());
  return S_OK;
}

HRESULT CCKBFileManager::MigrateFileRow(IRow* row, IProductEnvironment* environment, const std::string& work,
                                        ITrackCancel* tracker, Migration& migration) {
  ICKBFileDataManager* contents = migration.contents.get();
  if (!contents) return E_POINTER;
  if (!row) return fail(E_POINTER, "Input IRow is NULL", ICKBFileManager::iid);
  bool has_contents = false;
  if (HRESULT hr = row_has_contents(row, has_contents); FAILED(hr)) return hr;
  std::u16string key, name;
  if (HRESULT hr = field_text(row, u"GFID", key); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = cdb::new_uid(key, id); FAILED(hr)) return hr;
  ComPtr<CCKBFile> file = make_object<CCKBFile>();
  if (!file) return E_OUTOFMEMORY;
  ComPtr<ICDBObjectAdmin> file_admin{ComPtr<ICKBFile>(static_cast<ICKBFile*>(file.get()))};
  if (!file_admin) return E_NOINTERFACE;
  if (HRESULT hr = file_admin->put_ID(id.get()); FAILED(hr)) return hr;
  if (HRESULT hr = field_text(row, u"NAME", name); FAILED(hr)) return hr;
  // A row is skipped when its contents cannot be given a version; those
  // contents then stay in the row.
  auto skip = [&] {
    if (has_contents) migration.kept.push_back(key);
    return S_FALSE;
  };
  if (name.empty()) return skip();
  cdb::CKBHelper helper;
  VARIANT_BOOL valid = VARIANT_FALSE;
  if (HRESULT hr = helper.IsValidFileName(Bstr(name).get(), &valid); FAILED(hr)) return hr;
  if (valid != VARIANT_TRUE || !filestore::is_plain_file_name(name)) return skip();
  (void)file->put_Name(Bstr(name));

  Variant chunked_value;
  if (HRESULT hr = field_value(row, u"CHUNKED", chunked_value, false); FAILED(hr)) return hr;
  Variant flag;
  const bool chunked = chunked_value.vt() != VT_NULL && chunked_value.vt() != VT_EMPTY &&
                       SUCCEEDED(VariantChangeType(flag.put(), chunked_value.get(), 0, VT_BOOL)) &&
                       flag.get()->boolVal != VARIANT_FALSE;
  const std::string folder = work + orvane::com::to_utf8(key);
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::u16string creator, editor, comment;
  if (HRESULT hr = ReadLegacyRowTexts(row, creator, editor, comment); FAILED(hr)) return hr;
  LONG references = 0;
  if (HRESULT hr = field_long(row, u"REFCOUNT", references); FAILED(hr)) return hr;
  Bstr now;
  if (HRESULT hr = CDRAVUtils::System_GetTime(now.put()); FAILED(hr)) return hr;

  std::string local;
  if (HRESULT hr = filestore::build_local_path(orvane::com::to_u16(folder), name, local); FAILED(hr)) return skip();
  ComPtr<LegacyChunks> old;
  if (chunked) {
    LONG size = 0;
    if (HRESULT hr = field_long(row, u"FILESIZE", size); FAILED(hr)) return hr;
    old = make_object<LegacyChunks>(id.get(), static_cast<ICKBFile*>(file.get()), size);
    if (!old) return E_OUTOFMEMORY;
    HRESULT hr = contents->ReadChunks(Bstr(orvane::com::to_u16(folder)), old.get(), nullptr);
    // Chunks that do not add up to the recorded size stay where they are.
    if (hr == filestore::kNoContents) return skip();
    if (FAILED(hr)) return hr;
  } else {
    Variant blob;
    if (HRESULT hr = field_value(row, u"FILEOBJECT", blob); FAILED(hr)) return hr;
    if (blob.vt() == VT_NULL || blob.vt() == VT_EMPTY) return S_OK;  // no contents: no version
    ComPtr<IMemoryBlobStream> stream;
    if (blob.vt() != VT_UNKNOWN || !blob.get()->punkVal ||
        FAILED(blob.get()->punkVal->QueryInterface(IMemoryBlobStream::iid, stream.put_void())) || !stream)
      return E_POINTER;
    if (HRESULT hr = stream->SaveToFile(Bstr(std::string_view(local))); FAILED(hr)) return hr;
  }

  std::string copy;
  std::u16string entry;
  if (HRESULT hr = UnpackSingleEntryZip(local, copy, entry); hr == E_INVALIDARG)
    return skip();
  else if (FAILED(hr))
    return hr;
  if (!entry.empty()) (void)file->put_Name(Bstr(entry));

  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = filestore::library_file_version_manager(environment, versions); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersion> version;
  if (HRESULT hr = versions->CreateFileVersion(migrated_version_, now.get(), Bstr(comment).get(),
                                               static_cast<ICKBFile*>(file.get()),
                                               Bstr(orvane::com::to_u16(folder)).get(), tracker, version.put());
      FAILED(hr))
    return hr;
  ComPtr<ICDBObjectAdmin> admin(version);
  if (!admin) return E_NOINTERFACE;
  if (HRESULT hr = admin->put_Creator(Bstr(creator).get()); FAILED(hr)) return hr;
  if (HRESULT hr = admin->put_Editor(Bstr(editor).get()); FAILED(hr)) return hr;
  if (HRESULT hr = admin->put_CreationDate(now.get()); FAILED(hr)) return hr;
  if (HRESULT hr = admin->put_LastMod(now.get()); FAILED(hr)) return hr;
  // A new version counts one reference; a file nothing referred to gets a
  // version nothing refers to.
  if (references <= 0) {
    ComPtr<ICDBReferencedObject> counted(version);
    if (!counted) return E_NOINTERFACE;
    if (HRESULT hr = counted->RemoveReference(); FAILED(hr)) return hr;
  }
  fs::remove_all(folder, ec);
  if (old) migration.old_chunks.push_back(ComPtr<ICKBFileVersion>(static_cast<ICKBFileVersion*>(old.get())));
  return S_OK;
}

HRESULT CCKBFileManager::MigrateFileContents(IWorkspace* workspace, ITrackCancel* tracker) {
  ComPtr<IStepProgressor> steps;
  if (HRESULT hr = filestore::step_progressor(tracker, steps); FAILED(hr)) return hr;
  ComPtr<ITable> table;
  if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, Bstr(u"CKB_FILE"), table.put()); FAILED(hr)) return hr;
  if (!table) return E_POINTER;
  LONG legacy = -1;
  if (HRESULT hr = table->FindField(Bstr(u"FILEOBJECT"), &legacy); FAILED(hr)) return hr;
  // A table that never kept contents in its rows has nothing to move; only
  // the column the upgrade added for the move goes again.
  if (legacy < 0) return DropLegacyFields(table.get());

  LONG rows = 0;
  if (HRESULT hr = table->RowCount(nullptr, &rows); FAILED(hr)) return hr;
  const std::u16string processing = strings::load_string(187);
  ComPtr<IProductEnvironment> environment;
  if (HRESULT hr = filestore::OpenProductLibraryEnvironment(workspace, environment.put()); FAILED(hr)) return hr;
  Migration migration;
  std::string work;
  auto run = [&]() -> HRESULT {
    // The old chunks are read and removed through a contents store on the
    // second library; this manager's own store keeps its environment.
    ComPtr<filestore::CCKBFileDataManager> contents = make_object<filestore::CCKBFileDataManager>();
    if (!contents) return E_OUTOFMEMORY;
    migration.contents = ComPtr<ICKBFileDataManager>(contents.get());
    if (HRESULT hr = contents->Initialize(environment.get()); FAILED(hr)) return hr;
    ComPtr<ICursor> cursor;
    if (HRESULT hr = cdb::open_walk_cursor(table.get(), {}, cursor); FAILED(hr)) return hr;
    const std::u16string of = replaced(strings::load_string(189), u"{1}", decimal(rows));
    if (!steps) return E_POINTER;
    LONG max = 0;
    if (HRESULT hr = steps->get_MaxRange(&max); FAILED(hr)) return hr;
    if (HRESULT hr = steps->put_MaxRange(max + rows); FAILED(hr)) return hr;
    Bstr temp;
    if (HRESULT hr = CDRAVUtils::CreateTempDir(temp.put()); FAILED(hr)) return hr;
    work = filestore::local_folder(temp.view()) + "/";
    long long position = 0;
    auto migrate = [&](const cdb::WalkedRow& walked) -> HRESULT {
      const std::u16string message = processing + u" " + replaced(of, u"{0}", decimal(++position));
      if (HRESULT hr = steps->put_Message(Bstr(message)); FAILED(hr)) return hr;
      if (HRESULT hr = MigrateFileRow(walked.row, environment.get(), work, tracker, migration); FAILED(hr)) return hr;
      const HRESULT stepped = steps->Step();
      return FAILED(stepped) ? stepped : S_OK;
    };
    if (HRESULT hr = cdb::walk_cursor(cursor.get(), {}, migrate); FAILED(hr)) return hr;
    if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
    ComPtr<ICKBFileVersionManager> versions;
    if (HRESULT hr = filestore::library_file_version_manager(environment.get(), versions); FAILED(hr)) return hr;
    if (HRESULT hr = versions->Store(); FAILED(hr)) return hr;
    // Every new version is stored: now the old chunks may go.
    for (const ComPtr<ICKBFileVersion>& old : migration.old_chunks)
      if (HRESULT hr = contents->DeleteChunks(old.get(), tracker); FAILED(hr)) return hr;
    return S_OK;
  };
  HRESULT hr = run();
  if (!work.empty()) {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  // The second library goes with the migration; the one running the
  // upgrade keeps its own.
  migration.contents = nullptr;
  migration.old_chunks.clear();
  environment->Shutdown();
  environment = nullptr;
  if (FAILED(hr)) return hr;
  kept_rows_ = migration.kept;
  // Contents that found no version stay in their rows, and with them the
  // columns that hold them.
  if (!kept_rows_.empty()) return S_OK;
  return DropLegacyFields(table.get());
}

}  // namespace drav::library
