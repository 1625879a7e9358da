// Doubles of what a catalog class reaches outside its folder: the catalog
// environment, a solution level (table PCAT_SOLUTION), the library's files
// and file manager, an AOI spatial reference, the extraction environment's
// stream writer (a real compound-file stream), and the series and class
// version managers of the other catalog folders.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <orvane/geometry/factory.h>
#include <orvane/storage/storage.h>

#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/PCatID.h"
#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/name_rules.h"
#include "drav/catalog/testing/doubles.h"

#include "classes_stubs.h"

namespace drav::catalog::testing {

// Class ids passed to the base templates of TestSolution and TestSolutionManager below. The
// fixture also registers the manager's id as a tool before it initializes a manager.
inline constexpr CLSID CLSID_TestSolution = make_guid("5B0C2E61-7A3D-4C8E-9F10-2D3E4F5A6B01");
inline constexpr CLSID CLSID_TestSolutionManager = make_guid("5B0C2E61-7A3D-4C8E-9F10-2D3E4F5A6B02");

// Gives the text under which these doubles index and compare ids. A null id gives an empty text
// rather than an error, so two null ids compare equal here.
inline std::u16string uid_text(IUID* id) {
  std::u16string key;
  if (id) drav::cdb::uid_key(id, key);
  return key;
}

// ---------------------------------------------------------------- library files

class TestFile final
    : public drav::cdb::testing::CountsReferences<drav::cdb::testing::StubFileObject<TestFile, ICDBReferencedObject>> {
 public:
  // Every file draws its own id, so two files with the same name and bytes still differ for
  // IsEqual and for the manager's map.
  TestFile(std::u16string_view file_name, std::string bytes) : name(std::move(file_name)), content(std::move(bytes)) {
    drav::cdb::new_uid(id);
    id->Generate();
  }
  ComPtr<IUID> id;
  std::u16string name;
  // The library's copy of the bytes. CheckOut writes it to disk and CheckIn replaces it, so an
  // edit on disk shows here only after a check-in.
  std::string content;
  // A refusal is an S_OK answer with VARIANT_FALSE in ok, not a failed HRESULT, so a caller that
  // tests only the HRESULT will miss it.
  bool out = false, refuse_check_out = false, refuse_check_in = false;
  // Where the last CheckOut put the file. path() builds on it, so it has to be set before path()
  // is used.
  std::string folder;

  HRESULT get_ID(IUID** result) override { return id.copy_to(result); }
  // Identity is the id alone; name and content play no part. A null other is simply not equal and
  // gives S_OK.
  HRESULT IsEqual(ICDBObject* other, VARIANT_BOOL* equal) override {
    *equal = VARIANT_FALSE;
    if (!other) return S_OK;
    ComPtr<IUID> theirs;
    if (HRESULT hr = other->get_ID(theirs.put()); FAILED(hr)) return hr;
    return id->Compare(theirs.get(), equal);
  }
  HRESULT get_Name(BSTR* result) override { return Bstr(name).copy_to(result); }
  // A second check-out answers S_FALSE before it touches the folder, so the path that CheckIn will
  // read stays that of the first one.
  HRESULT CheckOut(BSTR location, ITrackCancel*, VARIANT_BOOL* ok) override {
    *ok = VARIANT_FALSE;
    if (out) return S_FALSE;
    if (refuse_check_out) return S_OK;
    folder = Bstr(location).utf8();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the caller sees success. Binary mode keeps compound files intact, since text mode on Windows
    // would change line-feed bytes.
    std::ofstream(path(), std::ios::binary) << content;
    out = true;
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  // Reads back the file that CheckOut wrote. A refusal returns before the flag is cleared, so the
  // file stays checked out and can be checked in again or undone.
  HRESULT CheckIn(ITrackCancel*, VARIANT_BOOL* ok) override {
    *ok = VARIANT_FALSE;
    if (!out) return S_FALSE;
    if (refuse_check_in) return S_OK;
    std::ifstream in(path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    content = bytes.str();
    out = false;
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  // Clears the flag without reading the disk, so content stays as it was before the check-out. The
  // copy on disk is left in place. ok is false when nothing was checked out.
  HRESULT UndoCheckOut(VARIANT_BOOL* ok) override {
    *ok = out ? VARIANT_TRUE : VARIANT_FALSE;
    out = false;
    return S_OK;
  }

 private:
  // Private, so outside code can neither delete a file nor put one on the stack; files are made
  // with make_object and held through ComPtr.
  ~TestFile() override = default;
  std::string path() const { return folder + "/" + orvane::com::to_utf8(name); }
};

class TestFileManager final : public drav::cdb::testing::StubFileManager<TestFileManager> {
 public:
  // Keyed by uid_text of the file's id, not by name, so files of the same name can exist side by
  // side.
  std::map<std::u16string, ComPtr<TestFile>> files;
  // Gains one entry for each successful create(), in order, and keeps it after DeleteCKBFile, so a
  // deleted file can still be looked at. storage_paths grows in step: entry i there belongs to
  // created[i].
  std::vector<ComPtr<TestFile>> created;
  std::vector<std::u16string> storage_paths;
  int stores = 0, deletions = 0;
  // Copied into a file when create() makes it. A later change affects new files only, and files
  // from add() keep their own defaults.
  bool refuse_check_out = false, refuse_check_in = false;

  // Makes an empty file known to GetFile without reading the disk. It is left out of created and
  // storage_paths, which record only what went through the create calls.
  ComPtr<TestFile> add(const char16_t* name) {
    ComPtr<TestFile> file = orvane::com::make_object<TestFile>(name, std::string());
    files[uid_text(file->id.get())] = file;
    return file;
  }
  HRESULT get_Name(BSTR* out) override { return Bstr(u"CKBFileManager").copy_to(out); }
  HRESULT Store() override {
    ++stores;
    return S_OK;
  }
  // An unknown id gives S_FALSE and a null pointer. S_FALSE passes SUCCEEDED, so callers have to
  // look at the pointer or the exact code.
  HRESULT GetFile(IUID* id, ICKBFile** out) override {
    *out = nullptr;
    auto it = files.find(uid_text(id));
    if (it == files.end()) return S_FALSE;
    return it->second->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(out));
  }
  // Passes an empty storage path, so that storage_paths also gets an entry on this route and stays
  // aligned with created.
  HRESULT CreateCKBFile(BSTR name, BSTR, BSTR, BSTR folder, BSTR, ITrackCancel*, ICKBFile** out) override {
    return create(name, folder, u"", out);
  }
  HRESULT CreateCKBFileAtPath(BSTR name, BSTR, BSTR, BSTR folder, BSTR, BSTR storage, ITrackCancel*,
                              ICKBFile** out) override {
    return create(name, folder, orvane::com::bstr_view(storage), out);
  }
  // Counts the call even when the file is not in the map, where the erase does nothing. The object
  // itself lives on while created or a caller refers to it.
  HRESULT DeleteCKBFile(ICKBFile* file) override {
    ++deletions;
    ComPtr<IUID> id;
    file->get_ID(id.put());
    files.erase(uid_text(id.get()));
    return S_OK;
  }

 private:
  ~TestFileManager() override = default;
  // Reads folder/name from disk in full, so the source file must exist at the time of the call. If
  // it can't be opened, the call fails before anything is recorded and the map and both lists stay
  // as they were.
  HRESULT create(BSTR name, BSTR folder, std::u16string_view storage, ICKBFile** out) {
    std::ifstream in(std::filesystem::path(Bstr(folder).utf8()) / Bstr(name).utf8(), std::ios::binary);
    if (!in) return E_FAIL;
    std::stringstream bytes;
    bytes << in.rdbuf();
    ComPtr<TestFile> file = orvane::com::make_object<TestFile>(orvane::com::bstr_view(name), bytes.str());
    file->refuse_check_out = refuse_check_out;
    file->refuse_check_in = refuse_check_in;
    files[uid_text(file->id.get())] = file;
    created.push_back(file);
    storage_paths.emplace_back(storage);
    return file->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(out));
  }
};

class TestClassLibrary final : public drav::cdb::testing::StubLibraryEnvironment<TestClassLibrary> {
 public:
  HRESULT get_CurrentUser(ICKBUser** out) override { return user.copy_to(out); }
  HRESULT get_CKBFileManager(ICKBFileManager** out) override {
    return files->QueryInterface(ICKBFileManager::iid, reinterpret_cast<void**>(out));
  }
  ComPtr<ICKBUser> user{orvane::com::make_object<TestUser>().get()};
  // Worlds that are given the same library share this manager, and with it the files, counters and
  // refusal flags.
  ComPtr<TestFileManager> files{orvane::com::make_object<TestFileManager>()};

 private:
  ~TestClassLibrary() override = default;
};

class TestSpatialRef final : public SpatialRefStubs<TestSpatialRef> {
 public:
  // Null until someone fills it; the fixture's add_solution does so right after construction.
  ComPtr<ISpatialReference> reference;
  HRESULT get_SpatialReference(ISpatialReference** out) override { return reference.copy_to(out); }

 private:
  ~TestSpatialRef() override = default;
};

// ---------------------------------------------------------------- stream writer

// The data of a stream as the core services write a string: a presence
// byte, a 32-bit count of UTF-16 units and the units.
inline std::string string_stream_bytes(std::u16string_view text) {
  // The count is in UTF-16 units, not bytes, and no terminator is written. "AB" on a little-endian
  // machine gives 01, then 02 00 00 00, then 41 00 42 00: 1 + 4 + 4 = 9 bytes.
  std::string bytes(1, '\1');
  const std::uint32_t count = static_cast<std::uint32_t>(text.size());
  bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  return bytes;
}

class TestStreams final : public StreamsStubs<TestStreams> {
 public:
  HRESULT result = S_OK;  // what WriteStream answers instead, when it fails
  // Counts attempts, including those that result makes fail.
  int writes = 0;
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PNEnvironment").copy_to(out); }
  // Writes into a compound file that must already exist at path, because StgOpenStorage creates
  // none. With a failing result set, the call returns before the file is touched.
  HRESULT WriteStream(BSTR path, BSTR stream_name, BSTR data) override {
    ++writes;
    if (FAILED(result)) return result;
    ComPtr<IStorage> storage;
    // Exclusive sharing makes this fail while the file is still open elsewhere, so the calling
    // code has to release its own storage first.
    if (HRESULT hr = StgOpenStorage(path, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage.put());
        FAILED(hr))
      return hr;
    ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name. Without it a second write under that name
    // would fail.
    if (HRESULT hr =
            storage->CreateStream(stream_name, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.put());
        FAILED(hr))
      return hr;
    const std::string bytes = string_stream_bytes(orvane::com::bstr_view(data));
    ULONG written = 0;
    if (HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written); FAILED(hr)) return hr;
    if (HRESULT hr = stream->Commit(STGC_DEFAULT); FAILED(hr)) return hr;
    // No STGM_TRANSACTED was asked for, so the storage is in direct mode and this commit flushes
    // buffers rather than publishing a transaction.
    return storage->Commit(STGC_DEFAULT);
  }

 private:
  ~TestStreams() override = default;
};

// The text of a string stream in a compound file held in memory.
inline std::u16string read_string_stream(const std::string& file_bytes, const char16_t* stream_name,
                                         const std::filesystem::path& scratch) {
  { std::ofstream(scratch, std::ios::binary) << file_bytes; }
  // StgOpenStorage needs a path, so the bytes go through the scratch file. The block above closes
  // its writer before the exclusive open, which would otherwise clash with it.
  ComPtr<IStorage> storage;
  // Failures come back as marker texts, so a failed comparison in a test shows which step went
  // wrong.
  if (FAILED(StgOpenStorage(scratch.u16string().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                            storage.put())))
    return u"<no compound file>";
  ComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(stream_name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put())))
    return u"<no stream>";
  // These start at zero so that an empty stream reads as a count of 0 and gives an empty text.
  char presence = 0;
  std::uint32_t count = 0;
  ULONG read = 0;
  stream->Read(&presence, 1, &read);
  stream->Read(&count, sizeof count, &read);
  // The buffer gets its full size before the read, which then asks for bytes rather than units: a
  // count of 3 reads 6 bytes.
  std::u16string text(count, u'\0');
  stream->Read(text.data(), count * sizeof(char16_t), &read);
  return text;
}

// ---------------------------------------------------------------- series and class versions

class TestSeriesCollection final : public SeriesCollectionStubs<TestSeriesCollection> {
 public:
  LONG count = 0;
  HRESULT get_Count(LONG* out) override {
    *out = count;
    return S_OK;
  }
  // Gives no series, whatever count says. Only the count of this collection carries information,
  // and a caller that walks the items must accept null.
  HRESULT Item(LONG, IPCatSeries** out) override {
    *out = nullptr;
    return S_OK;
  }

 private:
  ~TestSeriesCollection() override = default;
};

class TestSeriesManager final : public SeriesManagerStubs<TestSeriesManager> {
 public:
  LONG series = 0;  // how many series every class has
  int listings = 0;
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PCatSeriesManager").copy_to(out); }
  // Answers S_OK with a null pointer, so success alone doesn't mean an entry was found.
  HRESULT GetEntryByID(IUID*, IPCatEntry** out) override {
    *out = nullptr;
    return S_OK;
  }
  // The class is ignored. Each call makes a new collection with the value of series at that
  // moment, so a later change doesn't alter lists already given out. detach() hands the one
  // reference to the caller.
  HRESULT GetRelatedSeries(IPCatClass*, IPCatSeriesCollection** out) override {
    ++listings;
    ComPtr<TestSeriesCollection> list = orvane::com::make_object<TestSeriesCollection>();
    list->count = series;
    *out = list.detach();
    return S_OK;
  }
  // Reports success but leaves series as it is, so later listings still show the same count.
  HRESULT DeleteSeries(VARIANT_BOOL, IPCatSeries*, ITrackCancel*) override { return S_OK; }

 private:
  ~TestSeriesManager() override = default;
};

class TestClassVersion final : public ClassVersionStubs<TestClassVersion> {
 public:
  // The id is fresh for each object, so two versions with equal numbers are still different
  // versions to IsEqual and GetClassVersion.
  explicit TestClassVersion(tagCDBVersionData v) : version(v) {
    drav::cdb::new_uid(id);
    id->Generate();
  }
  ComPtr<IUID> id;
  tagCDBVersionData version;
  HRESULT get_ID(IUID** out) override { return id.copy_to(out); }
  HRESULT IsEqual(ICDBObject* other, VARIANT_BOOL* equal) override {
    *equal = VARIANT_FALSE;
    ComPtr<IUID> theirs;
    if (other && SUCCEEDED(other->get_ID(theirs.put()))) return id->Compare(theirs.get(), equal);
    return S_OK;
  }
  HRESULT CompareToVersionData(tagCDBVersionData other, cdbVOCompare* result) override {
    const auto a = std::tie(version.Major, version.Minor, version.Edition, version.Revision);
    const auto b = std::tie(other.Major, other.Minor, other.Edition, other.Revision);
    *result = a == b ? cdbVOCEqual : a < b ? cdbVOCOlder : cdbVOCNewer;
    return S_OK;
  }

 private:
  ~TestClassVersion() override = default;
};

class TestClassVersionCollection final : public ClassVersionCollectionStubs<TestClassVersionCollection> {
 public:
  std::vector<ComPtr<TestClassVersion>> items;
  HRESULT get_Count(LONG* out) override {
    *out = static_cast<LONG>(items.size());
    return S_OK;
  }
  // Indexes start at zero. at() throws for an index out of range instead of returning a failed
  // HRESULT; a negative index becomes a huge unsigned one and throws too.
  HRESULT Item(LONG i, IPCatClassVersion** out) override {
    return items.at(static_cast<std::size_t>(i))->QueryInterface(IPCatClassVersion::iid, reinterpret_cast<void**>(out));
  }

 private:
  ~TestClassVersionCollection() override = default;
};

// Every version belongs to whichever class asks (the tests use one class).
class TestClassVersionManager final : public ClassVersionManagerStubs<TestClassVersionManager> {
 public:
  std::vector<ComPtr<TestClassVersion>> versions;
  std::vector<ComPtr<TestClassVersion>> pending, deleted;  // marked, and stored
  int stores = 0;
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PCatClassVersionManager").copy_to(out); }
  // The list gets a copy of the vector, so a caller can walk it by index while DeleteClassVersion
  // shrinks versions, without skipping an item.
  HRESULT GetRelatedClassVersions(IPCatClass*, IPCatClassVersionCollection** out) override {
    ComPtr<TestClassVersionCollection> list = orvane::com::make_object<TestClassVersionCollection>();
    list->items = versions;
    *out = list.detach();
    return S_OK;
  }
  HRESULT GetClassVersion(IUID* id, IPCatClassVersion** out) override {
    *out = nullptr;
    for (auto& v : versions)
      if (uid_text(v->id.get()) == uid_text(id))
        return v->QueryInterface(IPCatClassVersion::iid, reinterpret_cast<void**>(out));
    return S_FALSE;
  }
  // Deletion takes two steps. This one moves the version to pending, where listings and
  // GetClassVersion no longer find it; Store then moves it to deleted. A test can thus tell a
  // deletion that was only marked from one that was stored. A pointer not in versions gives
  // E_INVALIDARG.
  HRESULT DeleteClassVersion(IPCatClassVersion* version) override {
    for (auto it = versions.begin(); it != versions.end(); ++it)
      if (static_cast<IPCatClassVersion*>(it->get()) == version) {
        // The reference is copied before the erase, which drops the vector's own and invalidates
        // the iterator; the return that follows keeps the loop from using it again.
        pending.push_back(*it);
        versions.erase(it);
        return S_OK;
      }
    return E_INVALIDARG;
  }
  HRESULT Store() override {
    ++stores;
    deleted.insert(deleted.end(), pending.begin(), pending.end());
    pending.clear();
    return S_OK;
  }

 private:
  ~TestClassVersionManager() override = default;
};

// ---------------------------------------------------------------- catalog environment

class ClassCatalog final : public CatalogStubs<ClassCatalog> {
 public:
  bool administrator = true;
  std::map<int, IPCatManager*> children;  // by the level whose children they hold; not held
  // forgotten holds the names passed to ForgetClassManagers. events holds the fired entry events
  // in order, as texts such as "add Roads".
  std::vector<std::string> forgotten, events;
  IPCatClassVersionManager* class_versions = nullptr;  // not held
  ComPtr<TestPermissionManager> permissions{orvane::com::make_object<TestPermissionManager>()};
  ComPtr<IPCatEntryFileRelationshipManager> links{orvane::com::make_object<TestEntryFileLinks>().get()};

  HRESULT get_Name(BSTR* out) override { return Bstr(u"PCatEnvironment").copy_to(out); }
  HRESULT get_IsAdministrator(VARIANT_BOOL* out) override {
    *out = administrator ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_PCatPermissionManager(IPCatPermissionManager** out) override {
    return permissions->QueryInterface(IPCatPermissionManager::iid, reinterpret_cast<void**>(out));
  }
  HRESULT get_PCatEntryFileRelationshipManager(IPCatEntryFileRelationshipManager** out) override {
    return links.copy_to(out);
  }
  // class_versions is a plain pointer, so the reference the caller will release has to be added
  // here. While it is unset the answer is S_OK with null.
  HRESULT get_PCatClassVersionManager(IPCatClassVersionManager** out) override {
    *out = class_versions;
    if (class_versions) class_versions->AddRef();
    return S_OK;
  }
  HRESULT CreateChildPCatIDFromEntry(IPCatEntry* entry, IPCatID* parent, IPCatID** out) override {
    return create_child_pcat_id_from_entry(entry, parent, out);
  }
  HRESULT CreateChildPCatID(BSTR name, IUID* child, IPCatID* parent, IPCatID** out) override {
    return create_child_pcat_id(name, child, parent, out);
  }
  // A null name is a bad argument and fails; a name that breaks the rules is a normal answer, S_OK
  // with VARIANT_FALSE.
  HRESULT IsNameValid(pcatEntryLevel level, BSTR name, VARIANT_BOOL* valid) override {
    if (!name) return E_INVALIDARG;
    *valid = is_name_valid(level, orvane::com::bstr_view(name)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Replaces the caller's string in place. The new text is built from the old one, so the old one
  // may be freed only afterwards. The caller then owns the new string.
  HRESULT FixFileName(BSTR* name) override {
    Bstr fixed(fix_file_name(orvane::com::bstr_view(*name)));
    SysFreeString(*name);
    *name = fixed.detach();
    return S_OK;
  }

  // IPCatEnvironmentAdmin
  HRESULT SaveState() override { return S_OK; }
  HRESULT GetManager(pcatEntryLevel, BSTR, IPCatManager** out) override {
    *out = nullptr;
    return S_OK;
  }
  // Resolves the manager through children, so that map has to be filled before code under test
  // asks for one.
  HRESULT GetManagerOfEntry(IPCatEntry* entry, IPCatManager** out) override {
    return manager_of_entry(children, entry, out);
  }
  HRESULT FireEntryAdded(IPCatEntry* entry) override { return note("add", entry); }
  HRESULT FireEntryChanged(IPCatEntry* entry) override { return note("change", entry); }
  HRESULT FireEntryDeleted(IPCatEntry* entry) override { return note("delete", entry); }
  HRESULT ForgetClassManagers(BSTR name) override {
    forgotten.push_back(Bstr(name).utf8());
    return S_OK;
  }
  // Like the getters after it, this answers S_OK with null, so code that needs such a manager has
  // to test the pointer.
  HRESULT GetSolutionManager(IPCatSolutionManager** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT GetClassManager(IPCatClassManager** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT GetSeriesManager(BSTR, IPCatSeriesManager** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT GetProductManager(BSTR, IPCatProductManager** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT GetInstanceManager(BSTR, IPCatInstanceManager** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT GetAOIManager(BSTR, IPCatAOIManager** out) override {
    *out = nullptr;
    return S_OK;
  }

 private:
  ~ClassCatalog() override = default;
  // Takes the name at the moment of the event, so a rename afterwards doesn't change what was
  // recorded.
  HRESULT note(const char* what, IPCatEntry* entry) {
    Bstr name;
    entry->get_Name(name.put());
    events.push_back(std::string(what) + " " + name.utf8());
    return S_OK;
  }
};

// ---------------------------------------------------------------- solutions

class TestSolution final : public SolutionEntryStubs<TestSolution, CLSID_TestSolution> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.TestSolution";
  // Null until set from outside; the manager's Create leaves it alone.
  ComPtr<ICKBSpatialRef> aoi;
  VARIANT_BOOL network = VARIANT_FALSE;
  Bstr storage{u""};
  HRESULT get_AOISpatialRef(ICKBSpatialRef** out) override { return aoi.copy_to(out); }
  HRESULT get_UsesNetworkStorage(VARIANT_BOOL* out) override {
    *out = network;
    return S_OK;
  }
  HRESULT get_FileStoragePath(BSTR* out) override { return storage.copy_to(out); }

 private:
  ~TestSolution() override = default;
};

class TestSolutionManager final : public SolutionManagerStubs<TestSolutionManager, CLSID_TestSolutionManager> {
 public:
  using Entry = TestSolution;
  static constexpr std::u16string_view kProgID = u"OndrelCOM.TestSolutionManager";
  static constexpr unsigned kUpgradeText = 154;
  TestSolutionManager() {
    this->set_identity(u"TestSolutionManager", false);
    this->preload_all_ = VARIANT_TRUE;
  }
  // Has to match the table that the fixture's SetUp creates, which supplies the columns for
  // Create's row.
  std::u16string TableName() const { return u"PCAT_SOLUTION"; }
  // Opens the table, then looks in the object cache alone. No query is run for an id that isn't
  // cached; it gives S_FALSE and null.
  HRESULT LookupById(IUID* id, IPCatEntry** out) {
    *out = nullptr;
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<ICDBObject> cached;
    if (this->GetCachedObject(id, cached.put()) != S_OK || !cached) return S_FALSE;
    return cached->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
  }
  // Finds no solution by name, even one that exists; tests reach solutions by id or by the object
  // that Create returns.
  HRESULT LookupByName(BSTR, IPCatEntry*, IPCatEntry** out) {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT UpgradeSteps(IWorkspace*, ICDBToolVersion*) { return S_OK; }
  // GetEntryByID can succeed without an entry, so the null test turns that into S_FALSE before the
  // pointer is used.
  HRESULT GetSolutionById(IUID* id, IPCatSolution** out) override {
    *out = nullptr;
    ComPtr<IPCatEntry> entry;
    if (HRESULT hr = this->GetEntryByID(id, entry.put()); FAILED(hr)) return hr;
    if (!entry) return S_FALSE;
    return entry->QueryInterface(IPCatSolution::iid, reinterpret_cast<void**>(out));
  }
  // The table has to be open before core_ is asked for a row buffer, and InitNewEntry needs that
  // buffer. Nothing is stored here: the caller sets what else it needs and then calls Store. A
  // failed step is recorded as a test failure, but the object is returned all the same.
  ComPtr<TestSolution> Create(const char16_t* name) {
    ComPtr<TestSolution> solution = orvane::com::make_object<TestSolution>();
    ComPtr<IRowBuffer> row;
    EXPECT_HR_OK(this->EnsureTableOpen());
    EXPECT_HR_OK(this->core_.table()->CreateRowBuffer(row.put()));
    EXPECT_HR_OK(solution->InitNewEntry(Bstr(name), Bstr(u""), VARIANT_TRUE, nullptr, this, this->core_.environment(),
                                        row.get()));
    return solution;
  }

 private:
  ~TestSolutionManager() override = default;
};

}  // namespace drav::catalog::testing
