// Opening a stored database in a local folder, attaching and detaching the
// server kinds, and checking a database back in (see CKBDatabase.h).
//
// GetWorkspace(folder):
//   1. present?  the stored file in the folder, the unpacked folder of a
//      file geodatabase, or a server database of the file's name attached
//   2. not present: check the file out (when asked and it is checked in)
//      or copy its latest version into the folder
//   3. open with the opener of the record's kind
//
// A file geodatabase that was unpacked in the folder before is opened as it
// is: unpacking the stored copy again would overwrite the user's edits.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <drav/cdb/library_managers.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/string_table.h>
#include <orvane/datasources/interfaces.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/file_operations.h>
#include <orvane/os/paths.h>
#include <orvane/geodatabase/interfaces/classes.h>

#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/catalog.h>
#include <Ondrel/extraction.h>

#include "CKBDatabase.h"
#include "drav/databases/local_mounter.h"

namespace drav::databases {

using orvane::com::Variant;

namespace {

// Names and paths are kept as UTF-16, while the file functions and the error texts here take
// UTF-8.
std::string utf8(std::u16string_view text) { return orvane::com::to_utf8(text); }

// Every ".zip" of the text (exact case) replaced, when the lower-cased text
// holds one; the text unchanged otherwise.
std::u16string replace_zip(std::u16string_view text, std::u16string_view with) {
  Bstr out;
  CDRAVUtils::String_ReplacePathRoot(Bstr(text).get(), Bstr(u".zip").get(), Bstr(with).get(), out.put());
  // Example: "roads.zip" with ".gdb" gives "roads.gdb", and "roads.mdb" comes back as it is. A
  // null from the helper is taken as nothing to replace, so callers always get a usable text.
  return out.is_null() ? std::u16string(text) : std::u16string(out.view());
}

// Shared by the personal and the file geodatabase, which differ here only in the factory class and
// the path.
HRESULT open_from_file(REFCLSID factory_clsid, std::u16string_view path, IWorkspace** workspace) {
  ComPtr<IWorkspaceFactory> factory;
  if (HRESULT hr = CoCreateInstance(factory_clsid, nullptr, CLSCTX_ALL, IWorkspaceFactory::iid, factory.put_void());
      FAILED(hr))
    return hr;
  // The platform's factories take paths of this system; ours are joined
  // with backslashes.
  return factory->OpenFromFile(Bstr(std::string_view(orvane::os::native_path(utf8(path)))), 0, workspace);
}

// The name the server knows a data file by: its file name less extension.
HRESULT server_name_of(const Bstr& file_name, std::u16string& name) { return StripExtension(file_name.view(), name); }

// Gives two interfaces of one server object: server, through which callers disconnect, and admin,
// which lists the databases and makes workspace names.
HRESULT connect(std::u16string_view computer, ComPtr<IDataServerManager>& server,
                ComPtr<IDataServerManagerAdmin>& admin) {
  if (HRESULT hr = CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(computer).get(), server.put());
      FAILED(hr))
    return hr;
  admin = ComPtr<IDataServerManagerAdmin>(server);
  return admin ? S_OK : E_NOINTERFACE;
}

// Opens in two steps: the server makes a name object for the database's default version, and
// opening that name gives the workspace. *workspace is written only when all of it succeeded.
HRESULT open_attached(IDataServerManagerAdmin* admin, std::u16string_view database, IWorkspace** workspace) {
  Variant version(Bstr(u"dbo.Default"));
  ComPtr<IWorkspaceName> name;
  if (HRESULT hr = admin->CreateWorkspaceName(Bstr(database), Bstr(u"VERSION"), version, name.put()); FAILED(hr))
    return hr;
  ComPtr<IName> opener(name);
  if (!opener) return E_NOINTERFACE;
  ComPtr<IUnknown> opened;
  if (HRESULT hr = opener->Open(opened.put()); FAILED(hr)) return hr;
  ComPtr<IWorkspace> result(opened);
  if (!result) return E_NOINTERFACE;
  *workspace = result.detach();
  return S_OK;
}

}  // namespace

// The methods here take the stored name through this check before they build a path or a database
// name from it, so a new one has to do the same. It uses file_ without a test; the public methods
// return early when there is none.
HRESULT CCKBDatabase::SafeFileName(Bstr& name) {
  if (HRESULT hr = file_->get_Name(name.put()); FAILED(hr)) return hr;
  if (!IsSafeStoredName(name.view()))
    return err(E_INVALIDARG, "The stored file name \"" + utf8(name.view()) +
                                 "\" cannot be used as a file name in a folder");
  return S_OK;
}

// A database that is checked out is attached on the machine it was checked out to, so that
// workstation is asked; in any other state it is this computer.
HRESULT CCKBDatabase::ServerComputer(Bstr& computer) {
  ckbFileStatus status = ckbFSOther;
  if (HRESULT hr = file_->get_Status(&status); FAILED(hr)) return hr;
  if (status == ckbFSOut) return file_->get_Workstation(computer.put());
  return CDRAVUtils::System_GetComputer(computer.put());
}

// ------------------------------------------------------------ presence

HRESULT CCKBDatabase::IsWorkspacePresent(BSTR location, BSTR* mounted, VARIANT_BOOL* present) {
  // Gives two separate answers. *mounted is the folder of the data file if a server has the
  // database attached, and stays null otherwise; *present tells whether the file or its unpacked
  // folder is in the given location. A database attached from a different folder has the first
  // without the second.
  if (!location) return err(E_POINTER, "The input location string is NULL");
  if (!mounted) return err(E_INVALIDARG, "The output string pointer is NULL");
  if (!present) return err(E_POINTER, "The output boolean pointer is NULL");
  *mounted = nullptr;
  *present = VARIANT_FALSE;
  // S_FALSE tells a record without a file from one whose file is merely absent; both outputs are
  // already set to null and false.
  if (!file_) return S_FALSE;
  Bstr name;
  if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
  if (type_ == ckbCTPersonalKDX || type_ == ckbCTWorkgroupKDX) {
    Bstr computer;
    if (HRESULT hr = ServerComputer(computer); FAILED(hr)) return hr;
    ComPtr<IDataServerManager> server;
    ComPtr<IDataServerManagerAdmin> admin;
    if (HRESULT hr = connect(computer.view(), server, admin); FAILED(hr)) return hr;
    std::u16string database;
    // The server lists databases without an extension, so for "roads.mdf" the loop looks for
    // "roads", in any case.
    if (HRESULT hr = server_name_of(name, database); FAILED(hr)) return hr;
    ComPtr<IEnumBSTR> names;
    if (HRESULT hr = admin->GetDatabaseNames(names.put()); FAILED(hr)) return hr;
    if (HRESULT hr = names->Reset(); FAILED(hr)) return hr;
    for (;;) {
      Bstr attached;
      // Each call gives one name; any answer but S_OK ends the search with *mounted still null.
      if (names->Next(attached.put()) != S_OK) break;
      if (!cdb::equal_ignoring_case(attached.view(), database)) continue;
      Bstr data_file;
      if (HRESULT hr = admin->GetDatabaseFileInfo(attached.get(), data_file.put()); FAILED(hr)) return hr;
      // Only the folder is handed out, since callers just need to know that the database is
      // attached and from where.
      if (HRESULT hr = CDRAVUtils::String_GetPath(data_file.get(), mounted); FAILED(hr)) return hr;
      break;
    }
    // Reached whether or not the name was found, so a finished search gives the connection back in
    // both cases.
    if (HRESULT hr = server->Disconnect(); FAILED(hr)) return hr;
  }
  if (SysStringLen(location) == 0) return err(E_INVALIDARG, "The input path is NULL");
  const std::u16string path = JoinFolderAndName(name.view(), orvane::com::bstr_view(location));
  bool there = orvane::os::file_exists(utf8(path));
  // Unpacking deletes the archive, so "roads.zip" is then present only as the folder "roads.gdb".
  // Without this test GetWorkspace would fetch the archive again at each later opening.
  if (!there && type_ == ckbCTFileGDB) there = orvane::os::directory_exists(utf8(replace_zip(path, u".gdb")));
  if (there) *present = VARIANT_TRUE;
  return S_OK;
}

// ------------------------------------------------------------ opening

HRESULT CCKBDatabase::GetWorkspace(BSTR location, VARIANT_BOOL checkout, IPCatEntry* entry, ITrackCancel* tracker,
                                   IWorkspace** workspace) {
  if (!location || SysStringLen(location) == 0) return E_INVALIDARG;
  if (!workspace) return E_POINTER;
  // A record without a file has nothing to open. The answer is S_OK and *workspace is not written,
  // so a caller that tests it has to set it to null beforehand.
  if (!file_) return S_OK;
  Bstr mounted;
  VARIANT_BOOL present = VARIANT_FALSE;
  if (HRESULT hr = IsWorkspacePresent(location, mounted.put(), &present); FAILED(hr)) return hr;
  // Whether the database is attached follows from the string being there at all, not from its
  // text.
  const VARIANT_BOOL attached = mounted.is_null() ? VARIANT_FALSE : VARIANT_TRUE;
  // Fetches only when the database is neither in the folder nor attached; otherwise the copy in
  // use here is opened as it stands.
  if (present == VARIANT_FALSE && attached == VARIANT_FALSE) {
    ckbFileStatus status = ckbFSOther;
    if (HRESULT hr = file_->get_Status(&status); FAILED(hr)) return hr;
    VARIANT_BOOL fetched = VARIANT_FALSE;
    // A check-out needs a file that is checked in. One that is already out falls to the branch
    // below and is copied, even if the caller asked for a check-out.
    if (checkout != VARIANT_FALSE && status == ckbFSIn) {
      // The test is for S_OK and not for failure, so a success code such as S_FALSE also goes back
      // to the caller and nothing is opened.
      if (HRESULT hr = file_->CheckOut(location, tracker, &fetched); hr != S_OK) return hr;
      ComPtr<ICKBFileManager> files;
      if (HRESULT hr = cdb::library_manager(this->environment_, &IPLEnvironment::get_CKBFileManager, files);
          FAILED(hr))
        return hr;
      // The check-out is stored before the database is opened, so an opening that fails below does
      // not leave it pending.
      if (HRESULT hr = files->Store(); FAILED(hr)) return hr;
    } else if (HRESULT hr = file_->GetLatest(location, tracker, &fetched); hr != S_OK) {
      return hr;
    }
    // S_OK alone does not prove that a file arrived; without one the openers would have nothing to
    // open.
    if (fetched == VARIANT_FALSE) return E_FAIL;
  }
  const std::u16string folder(orvane::com::bstr_view(location));
  ComPtr<IWorkspace> opened;
  HRESULT hr = S_OK;
  // Only the server kinds need to know whether the database is attached. A kind outside this list
  // opens nothing, and the caller gets S_OK with a null workspace.
  switch (type_) {
    case ckbCTPersonalGDB: hr = OpenPersonalGeodatabase(folder, opened.put()); break;
    case ckbCTFileGDB: hr = OpenFileGeodatabase(folder, opened.put()); break;
    case ckbCTPersonalKDX:
    case ckbCTWorkgroupKDX: hr = OpenPersonalKDXDatabase(folder, attached, entry, tracker, opened.put()); break;
    case ckbCTEnterpriseKDX: hr = OpenEnterpriseKDXDatabase(folder, opened.put()); break;
    default: break;
  }
  if (FAILED(hr)) return hr;
  *workspace = opened.detach();
  return S_OK;
}

// The stored name may be that of an archive: "roads.zip" is opened as "roads.mdb", and "roads.mdb"
// stays as it is.
HRESULT CCKBDatabase::OpenPersonalGeodatabase(std::u16string_view location, IWorkspace** workspace) {
  if (location.empty()) return E_INVALIDARG;
  Bstr name;
  if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
  return open_from_file(CLSID_PersonalGeodatabaseWorkspaceFactory,
                        JoinFolderAndName(replace_zip(name.view(), u".mdb"), location), workspace);
}

HRESULT CCKBDatabase::OpenFileGeodatabase(std::u16string_view location, IWorkspace** workspace) {
  if (location.empty()) return E_INVALIDARG;
  Bstr name;
  if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
  const std::u16string archive = JoinFolderAndName(name.view(), location);
  const std::u16string_view n = name.view();
  const std::size_t dot = n.rfind(u'.');
  std::u16string extension(dot != std::u16string_view::npos && dot > 0 ? n.substr(dot + 1) : n.substr(1));
  // Only a zip, in any case, is unpacked and opened. Any other extension ends here with S_OK and
  // no workspace.
  if (!cdb::equal_ignoring_case(extension, u"zip")) return S_OK;
  Bstr title;
  if (HRESULT hr = CDRAVUtils::String_GetFileNameWithoutExtension(name.get(), title.put()); FAILED(hr)) return hr;
  const std::u16string folder = JoinFolderAndName(std::u16string(title.view()) + u".gdb", location);
  // For "roads.zip" in C:\data both folder, which is unpacked into, and target, which is tested
  // and opened, are C:\data\roads.gdb.
  const std::u16string target = replace_zip(archive, u".gdb");
  if (!orvane::os::directory_exists(utf8(target))) {
    orvane::os::make_directories(utf8(folder));
    ComPtr<IZipArchive> zip;
    if (HRESULT hr = CoCreateInstance(CLSID_ZipArchive, nullptr, CLSCTX_ALL, IZipArchive::iid, zip.put_void());
        FAILED(hr))
      return hr;
    // An archive that cannot be read, or whose entries would land outside
    // the folder, stops the opening: the zip object refuses such entries
    // before it writes anything.
    if (HRESULT hr = zip->OpenArchive(Bstr(archive)); FAILED(hr)) return hr;
    HRESULT extracted = zip->Extract(Bstr(folder));
    // Closed before either result is looked at, so a failed extraction does not leave the archive
    // open.
    HRESULT closed = zip->CloseArchive();
    if (FAILED(extracted)) {
      // An empty folder left behind would pass the directory test above at the next call and be
      // opened as if the database had been unpacked.
      orvane::os::remove_empty_folder(utf8(folder));
      return extracted;
    }
    if (FAILED(closed)) return closed;
    // Comes last, when extraction and closing have both succeeded, because until then the archive
    // is the only full copy in the folder. From here on the unpacked folder shows that the
    // database is present, and CheckinWorkspace builds the archive anew from it.
    orvane::os::delete_file(utf8(archive));
  }
  return open_from_file(CLSID_FileGeodatabaseWorkspaceFactory, target, workspace);
}

// Does not use open_from_file, because it has to restrict the file first and to tell a missing
// factory from other failures.
HRESULT CCKBDatabase::OpenEnterpriseKDXDatabase(std::u16string_view location, IWorkspace** workspace) {
  if (location.empty()) return E_INVALIDARG;
  Bstr name;
  if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
  const std::u16string path = JoinFolderAndName(name.view(), location);
  // A connection file names a server and a login: only its owner reads it,
  // whether or not it can be opened here.
  ::chmod(orvane::os::native_path(utf8(path)).c_str(), S_IRUSR | S_IWUSR);
  // The enterprise geodatabases of this system are the remote workspaces on
  // PostgreSQL; the file is their connection file. Its password, if the
  // login needs one, is in the password file it names or the user's own.
  ComPtr<IWorkspaceFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_RemoteDatabaseWorkspaceFactory, nullptr, CLSCTX_ALL, IWorkspaceFactory::iid,
                                factory.put_void());
  // Either code means that the class cannot be had on this machine, which gets a readable message;
  // other failures are passed on unchanged.
  if (hr == CLASS_E_CLASSNOTAVAILABLE || hr == REGDB_E_CLASSNOTREG)
    return err(hr, "The enterprise geodatabase workspace factory is not available in this installation");
  if (FAILED(hr)) return hr;
  return factory->OpenFromFile(Bstr(std::string_view(orvane::os::native_path(utf8(path)))), 0, workspace);
}

// Chooses between attaching the data file and connecting to a database that is already attached.
// The order of the tests matters: attached, then not checked out, then who has it out.
HRESULT CCKBDatabase::OpenPersonalKDXDatabase(std::u16string_view location, VARIANT_BOOL attached, IPCatEntry* entry,
                                              ITrackCancel* tracker, IWorkspace** workspace) {
  if (location.empty()) return E_INVALIDARG;
  *workspace = nullptr;
  ckbFileStatus status = ckbFSOther;
  if (HRESULT hr = file_->get_Status(&status); FAILED(hr)) return hr;
  Bstr name;
  if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
  std::u16string database;
  if (HRESULT hr = StripExtension(name.view(), database); FAILED(hr)) return hr;
  Bstr computer;
  if (HRESULT hr = ServerComputer(computer); FAILED(hr)) return hr;
  // Attaching a second time is not wanted, so a database found on the server is only connected to.
  if (attached == VARIANT_TRUE) return ConnectToAttachedDatabase(computer.view(), database, workspace);
  // Not checked out means that the folder holds a plain copy, which is attached to the server and
  // then opened.
  if (status != ckbFSOut) return ProcessDatabase(Bstr(location), entry, VARIANT_TRUE, tracker, workspace);
  Bstr editor, user;
  if (HRESULT hr = file_->get_Editor(editor.put()); FAILED(hr)) return hr;
  if (HRESULT hr = CDRAVUtils::System_GetUser(user.put()); FAILED(hr)) return hr;
  // For the editor the data file in the folder is the working copy and is attached. For anyone
  // else the database is with the editor, and computer names that workstation because the status
  // is out, so the code connects there.
  if (editor.view() == user.view()) return ProcessDatabase(Bstr(location), entry, VARIANT_TRUE, tracker, workspace);
  return ConnectToAttachedDatabase(computer.view(), database, workspace);
}

// ------------------------------------------------------------ the server kinds

HRESULT CCKBDatabase::ConnectToAttachedDatabase(std::u16string_view computer, std::u16string_view database,
                                                IWorkspace** workspace) {
  if (computer.empty() || database.empty() || !workspace) return E_INVALIDARG;
  ComPtr<IDataServerManager> server;
  ComPtr<IDataServerManagerAdmin> admin;
  if (HRESULT hr = connect(computer, server, admin); FAILED(hr)) return hr;
  ComPtr<IWorkspace> opened;
  if (HRESULT hr = open_attached(admin.get(), database, opened.put()); FAILED(hr)) return hr;
  // The workspace is handed over only if the disconnect succeeded too; otherwise the smart pointer
  // releases it and the caller gets the error.
  if (HRESULT hr = server->Disconnect(); FAILED(hr)) return hr;
  *workspace = opened.detach();
  return S_OK;
}

// Does both directions: with mount set it attaches the data file and opens the database, with
// VARIANT_FALSE it only detaches it. OpenPersonalKDXDatabase uses the first, CheckinWorkspace the
// second.
HRESULT CCKBDatabase::ProcessDatabase(BSTR folder, IPCatEntry* entry, VARIANT_BOOL mount, ITrackCancel* tracker,
                                      IWorkspace** workspace) {
  if (!folder) return E_INVALIDARG;
  if (!workspace) return E_POINTER;
  if (!file_) return S_FALSE;
  Bstr name;
  if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
  const std::u16string_view n = name.view();
  const std::size_t dot = n.rfind(u'.');
  // The stored extension is replaced from the last dot on: "roads.zip" gives "roads.mdf", and
  // "my.roads.mdf" keeps its first dot.
  const std::u16string data_file =
      JoinFolderAndName(std::u16string(dot == std::u16string_view::npos ? std::u16string_view() : n.substr(0, dot)) +
                            u".mdf",
                        orvane::com::bstr_view(folder));
  ComPtr<IPNDatabaseManager> mounter;
  if (HRESULT hr = CreateDatabaseMounter(mounter); FAILED(hr)) return hr;
  if (HRESULT hr = mounter->Initialize(this->environment_); FAILED(hr)) return hr;
  if (mount != VARIANT_FALSE) {
    if (HRESULT hr = mounter->MountDatabase(Bstr(data_file), entry, tracker); FAILED(hr)) return hr;
  } else {
    // Detaching ends here without writing *workspace, yet the pointer is still required by the
    // check above.
    return mounter->UnmountDatabase(Bstr(data_file), entry, tracker);
  }
  Bstr computer;
  if (HRESULT hr = file_->get_Workstation(computer.put()); FAILED(hr)) return hr;
  ComPtr<IDataServerManager> server;
  ComPtr<IDataServerManagerAdmin> admin;
  if (HRESULT hr = connect(computer.view(), server, admin); FAILED(hr)) return hr;
  // Waits for the time AttachPause gives between attaching and opening, since the database was
  // attached only a moment ago.
  std::this_thread::sleep_for(AttachPause());
  Bstr database;
  // The server knows the database by the file name without its extension, the same rule
  // IsWorkspacePresent searches by.
  if (HRESULT hr = CDRAVUtils::String_GetFileNameWithoutExtension(name.get(), database.put()); FAILED(hr)) return hr;
  ComPtr<IWorkspace> opened;
  if (HRESULT hr = open_attached(admin.get(), database.view(), opened.put()); FAILED(hr)) return hr;
  *workspace = opened.detach();
  return S_OK;
}

// ------------------------------------------------------------ check-in

HRESULT CCKBDatabase::ZipFileGeodatabase(std::u16string_view folder, std::u16string_view archive) {
  if (folder.empty() || archive.empty()) return E_INVALIDARG;
  const std::string folder_path = utf8(folder);
  if (!orvane::os::directory_exists(folder_path))
    return err(E_FAIL, "The file geodatabase folder " + folder_path + " does not exist");
  // The folder is listed before the old archive is deleted, so a folder that cannot be read costs
  // nothing.
  std::vector<std::string> entries;
  if (HRESULT hr = orvane::os::list_folder(folder_path, &entries); FAILED(hr)) return hr;
  // An archive from an earlier attempt is removed first, so the new one holds only what is in the
  // folder now. A refused deletion is reported as E_FAIL.
  if (orvane::os::file_exists(utf8(archive)))
    if (HRESULT hr = orvane::os::delete_file(utf8(archive)); FAILED(hr)) return hr == E_ACCESSDENIED ? E_FAIL : hr;
  ComPtr<IZipArchive> zip;
  if (HRESULT hr = CoCreateInstance(CLSID_ZipArchive, nullptr, CLSCTX_ALL, IZipArchive::iid, zip.put_void());
      FAILED(hr))
    return hr;
  if (HRESULT hr = zip->CreateArchive(Bstr(archive)); FAILED(hr)) return hr;
  for (const std::string& entry : entries) {
    const std::u16string path = std::u16string(folder) + u"\\" + orvane::com::to_u16(entry);
    if (HRESULT hr = zip->AddFile(Bstr(path)); FAILED(hr)) {
      // A half-filled archive must not stay under the stored name, where a check-in would take it
      // for the database. It is closed before it is deleted, and the caller gets the error of
      // AddFile, not one from tidying up.
      zip->CloseArchive();
      orvane::os::delete_file(utf8(archive));
      return hr;
    }
  }
  // The result of closing is the result of the whole packing, so an archive that could not be
  // finished stops the check-in.
  return zip->CloseArchive();
}

// First brings the file in the check-out folder into the state the library stores, depending on
// the kind, and then checks it in. A personal geodatabase needs no such step.
HRESULT CCKBDatabase::CheckinWorkspace(IPCatEntry* entry, ITrackCancel* tracker) {
  if (!file_) return S_OK;
  ckbFileStatus status = ckbFSOther;
  if (HRESULT hr = file_->get_Status(&status); FAILED(hr)) return hr;
  // A file that is not out, or that someone else has out, is left alone. Both count as success, so
  // a caller may check in a database without asking first.
  if (status != ckbFSOut) return S_OK;
  Bstr editor, user;
  if (HRESULT hr = file_->get_Editor(editor.put()); FAILED(hr)) return hr;
  if (HRESULT hr = CDRAVUtils::System_GetUser(user.put()); FAILED(hr)) return hr;
  if (!cdb::equal_ignoring_case(editor.view(), user.view())) return S_OK;
  if (type_ == ckbCTFileGDB) {
    Bstr location, name;
    if (HRESULT hr = file_->get_CheckoutLocation(location.put()); FAILED(hr)) return hr;
    if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
    // The folder that was unpacked and edited goes into the file that the
    // check-in stores: the stored name in the check-out folder.
    const std::u16string archive = JoinFolderAndName(name.view(), location.view());
    const std::u16string folder = replace_zip(archive, u".gdb");
    // Equal paths mean that there was no ".zip" to replace, so no separate folder belongs to the
    // file. Packing then would start by deleting the very file that is to be stored.
    if (folder != archive)
      if (HRESULT hr = ZipFileGeodatabase(folder, archive); FAILED(hr)) return hr;
  } else if (type_ == ckbCTPersonalKDX || type_ == ckbCTWorkgroupKDX) {
    Bstr location;
    if (HRESULT hr = file_->get_CheckoutLocation(location.put()); FAILED(hr)) return hr;
    Bstr mounted;
    VARIANT_BOOL present = VARIANT_FALSE;
    // Called for mounted alone; present is only there because the method requires it.
    if (HRESULT hr = IsWorkspacePresent(location.get(), mounted.put(), &present); FAILED(hr)) return hr;
    // An attached data file is in use by the server, so it is detached before the check-in reads
    // it. One that is not attached goes straight on.
    if (!mounted.is_null()) {
      // Only fills the output that ProcessDatabase insists on; detaching leaves it null.
      ComPtr<IWorkspace> none;
      if (HRESULT hr = ProcessDatabase(location.get(), entry, VARIANT_FALSE, tracker, none.put()); FAILED(hr))
        return hr;
    }
  } else if (type_ == ckbCTEnterpriseKDX) {
    // The library never keeps a password: a connection file that was given
    // one while it was out stays out until the password is taken out again.
    Bstr location, name;
    if (HRESULT hr = file_->get_CheckoutLocation(location.put()); FAILED(hr)) return hr;
    if (HRESULT hr = SafeFileName(name); FAILED(hr)) return hr;
    const std::string path = orvane::os::native_path(utf8(JoinFolderAndName(name.view(), location.view())));
    if (orvane::geodatabase::connection_file_holds_password(orvane::com::to_u16(path)))
      return err(E_ACCESSDENIED, "The connection file " + path +
                                     " holds a password and is not checked in: the library keeps no passwords (a "
                                     "password belongs in the password file that only its owner reads)");
  }
  // The progress text is a courtesy: the results of these calls are not looked at, so a message
  // that cannot be shown does not stop the check-in.
  if (tracker) {
    ComPtr<IProgressor> progressor;
    tracker->get_Progressor(progressor.put());
    if (progressor) {
      Bstr shown;
      file_->get_DisplayName(shown.put());
      progressor->put_Message(Bstr(std::u16string(shown.view()) + u": " + strings::load_string(209)));
    }
  }
  VARIANT_BOOL done = VARIANT_FALSE;
  // Reached only when the step for the kind has succeeded, so what goes into the library is a
  // finished archive, a detached data file or a connection file without a password.
  if (HRESULT hr = file_->CheckIn(tracker, &done); FAILED(hr)) return hr;
  return S_OK;
}

}  // namespace drav::databases
