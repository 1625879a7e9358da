// The doubles and the fixture of the solution and series tests.
#include "solutions_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <orvane/com/testing.h>

#include "drav/catalog/PCatID.h"

namespace drav::catalog::testing {

namespace fs = std::filesystem;
using drav::cdb::testing::TestColumn;
using drav::cdb::testing::TestEnvironment;

namespace {

// Shared body of the get_ID methods of the doubles. The out pointer is cleared before the ID is
// made, so it's null after a failure; on success detach passes the reference on to the caller.
HRESULT uid_out(const std::u16string& gfid, IUID** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IUID> id;
  if (HRESULT hr = drav::cdb::new_uid(gfid, id); FAILED(hr)) return hr;
  *out = id.detach();
  return S_OK;
}

// The text form by which the doubles find their objects. A null ID gives an empty text, so
// look-ups need no null check of their own.
std::u16string key(IUID* id) {
  std::u16string text;
  if (id) drav::cdb::uid_key(id, text);
  return text;
}

// Turns a folder text into a path of the machine running the tests: "maps\north" becomes
// "maps/north", since a backslash is an ordinary character in file names on POSIX systems.
fs::path local(std::u16string_view text) {
  std::u16string t(text);
  for (char16_t& c : t)
    if (c == u'\\') c = u'/';
  return fs::path(orvane::com::to_utf8(t));
}

// True for a single file name: not empty, not "." or "..", and without either slash. "a..b"
// passes, while "../b" does not.
bool plain(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"/\\") == std::u16string_view::npos;
}

// The smallest class collection the solutions can work with; GetRelatedClasses fills items
// directly. An index out of range throws from at() instead of returning an error code.
class ClassList final : public orvane::com::ComObject<ClassList, IPCatClassCollection> {
 public:
  std::vector<ComPtr<IPCatClass>> items;
  HRESULT get_Count(LONG* out) override { return *out = static_cast<LONG>(items.size()), S_OK; }
  HRESULT Entry(LONG i, IPCatEntry** out) override {
    return items.at(static_cast<std::size_t>(i))->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
  }
  HRESULT Item(LONG i, IPCatClass** out) override { return items.at(static_cast<std::size_t>(i)).copy_to(out); }

 private:
  // Being private, the destructor keeps a list from being made on the stack or deleted directly,
  // so its life is left to reference counting.
  ~ClassList() override = default;
};

}  // namespace

// ---------------------------------------------------------------- library

HRESULT TestSpatialRef::get_ID(IUID** out) { return uid_out(gfid_, out); }
HRESULT TestFile::get_ID(IUID** out) { return uid_out(gfid_, out); }

// Writes the latest version into the folder under the display name; a
// display name that is no plain file name is written nowhere.
HRESULT TestFile::GetLatest(BSTR folder, ITrackCancel*, VARIANT_BOOL* done) {
  *done = VARIANT_FALSE;
  // A refused name is no error to the caller: the call returns S_OK and only done stays false, so
  // callers have to look at both.
  if (!plain(display_)) return S_OK;
  // Opening the stream this way replaces a file of the same name that is already in the folder.
  std::ofstream(local(orvane::com::bstr_view(folder)) / orvane::com::to_utf8(display_))
      << orvane::com::to_utf8(contents);
  *done = VARIANT_TRUE;
  return S_OK;
}

HRESULT TestFile::CheckOut(BSTR folder, ITrackCancel* tracker, VARIANT_BOOL* done) {
  // The folder is noted before the outcome is decided, so a test can see where a refused check-out
  // was headed.
  checked_out_to = orvane::com::bstr_view(folder);
  // A refusal is S_OK with done false, and no file is written. Otherwise the document is delivered
  // by GetLatest, whose rule on display names then applies here too.
  if (check_out_result == VARIANT_FALSE) {
    *done = VARIANT_FALSE;
    return S_OK;
  }
  return GetLatest(folder, tracker, done);
}

HRESULT TestFile::CheckIn(ITrackCancel*, VARIANT_BOOL* done) {
  // Counts attempts, not successes. The done flag and the return code are set independently, so a
  // test can have the call fail outright or succeed without checking in.
  ++check_ins;
  *done = check_in_result;
  return check_in_hr;
}

// The text must be spelled just as uid_key writes it, for GetSpatialRef compares it as a map key.
// Adding the same ID again puts the new object in place of the old one.
ComPtr<TestSpatialRef> TestSpatialRefManager::add(std::u16string gfid) {
  ComPtr<TestSpatialRef> ref = orvane::com::make_object<TestSpatialRef>(gfid);
  refs[gfid] = ref;
  return ref;
}

HRESULT TestSpatialRefManager::GetSpatialRef(IUID* id, ICKBSpatialRef** out) {
  *out = nullptr;
  auto it = refs.find(key(id));
  // An unknown ID gives S_FALSE here, while GetFile below answers S_OK with a null pointer.
  // Callers of the two can't share one check.
  if (it == refs.end()) return S_FALSE;
  return hand_out(it->second, out);
}

ComPtr<TestFile> TestFileManager::add(std::u16string gfid, std::u16string display) {
  ComPtr<TestFile> file = orvane::com::make_object<TestFile>(gfid, std::move(display));
  files[gfid] = file;
  return file;
}

HRESULT TestFileManager::GetFile(IUID* id, ICKBFile** out) {
  *out = nullptr;
  auto it = files.find(key(id));
  if (it == files.end()) return S_OK;
  return hand_out(it->second, out);
}

HRESULT TestFileManager::CreateCKBFile(BSTR name, BSTR description, BSTR type, BSTR folder, BSTR comment,
                                       ITrackCancel* tracker, ICKBFile** out) {
  // Passes no storage path and leaves all else to the longer form, so both ways of creating a file
  // share one body.
  return CreateCKBFileAtPath(name, description, type, folder, comment, nullptr, tracker, out);
}

HRESULT TestFileManager::CreateCKBFileAtPath(BSTR name, BSTR, BSTR type, BSTR folder, BSTR, BSTR storage, ITrackCancel*,
                                             ICKBFile** out) {
  *out = nullptr;
  // The name does double duty: it finds the document in the folder and becomes the display name
  // under which GetLatest writes it later.
  const fs::path document = local(orvane::com::bstr_view(folder)) / orvane::com::to_utf8(orvane::com::bstr_view(name));
  std::ifstream in(document);
  if (!in) return E_FAIL;  // the document to take in is not there
  std::stringstream text;
  text << in.rdbuf();
  char gfid[64];
  // IDs count up within this manager, the first one ending in 000000000001, so the files of one
  // test stay distinct.
  std::snprintf(gfid, sizeof gfid, "{0000F11E-0000-0000-0000-%012d}", ++next_);
  ComPtr<TestFile> file = add(orvane::com::to_u16(gfid), std::u16string(orvane::com::bstr_view(name)));
  file->file_type = orvane::com::bstr_view(type);
  file->location = orvane::com::bstr_view(storage);
  file->contents = orvane::com::to_u16(text.str());
  // The settings for new files are copied at this moment. Changing them later affects files
  // created afterwards, not this one.
  file->check_out_result = new_check_out;
  file->check_in_result = new_check_in;
  file->check_in_hr = new_check_in_hr;
  // add has already put the file in the map for look-ups by ID; this second list keeps the order
  // of creation.
  created.push_back(file);
  return hand_out(file, out);
}

// ---------------------------------------------------------------- permissions

HRESULT PathPermissions::GetPermissionsByUser(ICKBUser*, IPCatPermissionCollection** out) {
  // The user is ignored, so a grant holds for whoever asks. The list is built from granted on each
  // call, which lets a test change the grants midway.
  ComPtr<TestPermissionCollection> list = orvane::com::make_object<TestPermissionCollection>();
  for (const auto& path : granted)
    list->items.push_back(ComPtr<IPCatPermission>(orvane::com::make_object<TestPermission>(path).get()));
  *out = list.detach();
  return S_OK;
}

HRESULT PathPermissions::GetPermissionByUserAndEntry(ICKBUser*, IPCatEntry* entry, IPCatPermission** out) {
  *out = nullptr;
  // The entry itself supplies its path, and only an exact match counts: a grant on "Open::Class"
  // is not returned for the entry "Open". Finding none is S_OK with a null pointer. Whoever wants
  // to count grants below an entry has to use the full list instead.
  ComPtr<IPCatID> id;
  if (HRESULT hr = entry->get_PCatID(id.put()); FAILED(hr)) return hr;
  Bstr path;
  if (HRESULT hr = id->get_Path(path.put()); FAILED(hr)) return hr;
  for (const auto& granted_path : granted)
    if (granted_path == path.view()) {
      *out = orvane::com::make_object<TestPermission>(granted_path).detach();
      return S_OK;
    }
  return S_OK;
}

// ---------------------------------------------------------------- class level

TestClass::TestClass(std::u16string gfid, std::u16string name, IPCatSolution* solution)
    : gfid_(std::move(gfid)), name_(std::move(name)), solution_(solution) {}

HRESULT TestClass::get_ID(IUID** out) { return uid_out(gfid_, out); }

// The ID is built on the solution's, so the class's path begins with the solution's path. A
// failure to get the parent's ID is passed on and no child ID is made.
HRESULT TestClass::get_PCatID(IPCatID** out) {
  ComPtr<IPCatID> parent;
  if (HRESULT hr = solution_->get_PCatID(parent.put()); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = get_ID(id.put()); FAILED(hr)) return hr;
  return create_child_pcat_id(Bstr(name_), id.get(), parent.get(), out);
}

// Knows just two answers, same or unrelated; a parent or child is reported as unrelated. A null
// entry, or one that gives no ID, is unrelated too.
HRESULT TestClass::CompareTo(IPCatEntry* other, pcatEntryCompare* result) {
  ComPtr<IUID> id;
  *result = pcatECUnrelated;
  if (other && SUCCEEDED(other->get_ID(id.put())) && key(id.get()) == gfid_) *result = pcatECSame;
  return S_OK;
}

// A miss is S_OK with a null pointer here but S_FALSE in GetClassById.
HRESULT TestClassManager::GetEntryByID(IUID* id, IPCatEntry** out) {
  *out = nullptr;
  for (auto& c : classes)
    if (c->gfid_ == key(id)) return c->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
  return S_OK;
}

HRESULT TestClassManager::GetClassById(IUID* id, IPCatClass** out) {
  *out = nullptr;
  for (auto& c : classes)
    if (c->gfid_ == key(id)) return hand_out(c, out);
  return S_FALSE;
}

HRESULT TestClassManager::GetRelatedClasses(IPCatSolution* solution, IPCatClassCollection** out) {
  ComPtr<ClassList> list = orvane::com::make_object<ClassList>();
  // Solutions are matched by key, not by pointer, so a class is also found through another object
  // that stands for the same solution.
  const std::u16string wanted = drav::cdb::testing::key_of(solution);
  for (auto& c : classes)
    if (drav::cdb::testing::key_of(c->solution_.get()) == wanted) list->items.push_back(ComPtr<IPCatClass>(c.get()));
  *out = list.detach();
  return S_OK;
}

// Notes the name and keeps the class in the list, so a test sees the order of deletions but not
// their effect. The class named by fail_on is refused before it is noted.
HRESULT TestClassManager::DeleteClass(VARIANT_BOOL, IPCatClass* klass, ITrackCancel*) {
  Bstr name;
  klass->get_Name(name.put());
  if (name.utf8() == fail_on) return E_ACCESSDENIED;
  deleted.push_back(name.utf8());
  return S_OK;
}

// ---------------------------------------------------------------- product level

HRESULT TestProduct::get_ID(IUID** out) { return uid_out(gfid_, out); }
HRESULT TestEntryType::get_ID(IUID** out) { return uid_out(gfid_, out); }

// Products carry their series as a key text, which is compared with the key of the series asked
// for. The result is the catalog's own collection class, filled through its admin interface.
HRESULT TestProductManager::GetRelatedProducts(IPCatSeries* series, IPCatProductCollection** out) {
  ComPtr<CPCatProductCollection> list = orvane::com::make_object<CPCatProductCollection>();
  const std::u16string wanted = drav::cdb::testing::key_of(series);
  for (auto& p : products)
    if (p->series_ == wanted) static_cast<IPCatProductCollectionAdmin*>(list.get())->Add(p.get());
  // QueryInterface takes a reference for the caller, which keeps the collection alive when the
  // local pointer ends.
  return list->QueryInterface(IPCatProductCollection::iid, reinterpret_cast<void**>(out));
}

// Works like TestClassManager::DeleteClass: names are noted in order, the product named by fail_on
// is refused, and no product leaves the list.
HRESULT TestProductManager::DeleteProduct(VARIANT_BOOL, IPCatProduct* product, ITrackCancel*) {
  Bstr name;
  product->get_Name(name.put());
  if (name.utf8() == fail_on) return E_ACCESSDENIED;
  deleted.push_back(name.utf8());
  return S_OK;
}

HRESULT TestProductManager::GetProductById(IUID* id, IPCatProduct** out) {
  *out = nullptr;
  for (auto& p : products)
    if (p->gfid_ == key(id)) return hand_out(p, out);
  return S_FALSE;
}

// ---------------------------------------------------------------- extraction

HRESULT TestExtraction::WriteStream(BSTR path, BSTR stream, BSTR data) {
  // A failure set by the test comes first, even when the file does not exist.
  if (FAILED(result)) return result;
  const fs::path file = local(orvane::com::bstr_view(path));
  if (!fs::exists(file)) return E_FAIL;
  // Keeps the file name without its folder, so expectations don't depend on the working directory.
  // A stream "info" with data "x" written to "/tmp/a.mxd" is noted as "a.mxd info x".
  written.push_back(file.filename().string() + " " + Bstr(stream).utf8() + " " + Bstr(data).utf8());
  return S_OK;
}

// ---------------------------------------------------------------- fixture

std::vector<TestColumn> SolutionsFixture::solution_columns() {
  // SetUp builds the table from this list and the schema test checks the library's document
  // against it, so a new column has to be added in both places. The 38 is the length of a GUID
  // with hyphens and braces: 32 digits, 4 hyphens and 2 braces.
  return {{u"NAME", halvexFieldTypeString},
          {u"ALIAS", halvexFieldTypeString},
          {u"DESCRIPTION", halvexFieldTypeString},
          {u"ACTIVE", halvexFieldTypeSmallInteger},
          {u"AOISPATIALREFID", halvexFieldTypeString, 38},
          {u"USESNETWORKSTORAGE", halvexFieldTypeSmallInteger},
          {u"FILESTORAGEPATH", halvexFieldTypeString, 1024}};
}

std::vector<TestColumn> SolutionsFixture::series_columns() {
  return {{u"NAME", halvexFieldTypeString},           {u"ALIAS", halvexFieldTypeString},
          {u"DESCRIPTION", halvexFieldTypeString},    {u"ACTIVE", halvexFieldTypeSmallInteger},
          {u"PARENTID", halvexFieldTypeString, 38},   {u"TEMPLATEMXDID", halvexFieldTypeString, 38},
          {u"ENTRYTYPEID", halvexFieldTypeString, 38}};
}

void SolutionsFixture::SetUp() {
  LibraryFixture::SetUp();
  // The base may skip the test or fail on its backend, and a fatal failure there ends only the
  // base function. Going on would use an environment that may not be ready.
  if (IsSkipped() || HasFatalFailure()) return;
  drav::cdb::testing::create_stored_table(workspace(), u"PCAT_SOLUTION", solution_columns());
  drav::cdb::testing::create_stored_table(workspace(), u"PCAT_TOPO_SERIES", series_columns());
  register_tool(CLSID_PCatSolutionManager);
  register_tool(CLSID_PCatSeriesManager);
  // The order matters from here on: library, catalog and extraction are registered with the
  // environment before make_solutions hands that environment to the manager.
  library_ = orvane::com::make_object<SolutionsLibrary>();
  environment()->add_component(u"PLEnvironment", library_.get());
  catalog_ = orvane::com::make_object<TestCatalog>();
  permissions_ = orvane::com::make_object<PathPermissions>();
  catalog_->permissions = ComPtr<IPCatPermissionManager>(permissions_.get());
  environment()->add_component(u"PCatEnvironment", catalog_.get());
  extraction_ = orvane::com::make_object<TestExtraction>();
  environment()->add_component(u"PNEnvironment", extraction_.get());
  classes_ = orvane::com::make_object<TestClassManager>();
  products_ = orvane::com::make_object<TestProductManager>();
  // children is keyed by the parent's level: classes are under a solution, products under a
  // series. managers below is keyed by an entry's own level.
  catalog_->children[pcatELSolution] = classes_.get();
  catalog_->children[pcatELSeries] = products_.get();
  catalog_->managers[pcatELClass] = classes_.get();
  catalog_->managers[pcatELProduct] = products_.get();
  solutions_ = make_solutions();
  // Can only be set now, since the solution manager needs the environment with the catalog in it
  // before it can exist itself.
  catalog_->managers[pcatELSolution] = solutions_.get();
}

void SolutionsFixture::TearDown() {
  // Each test class holds its solution, so the classes are dropped first to let the solutions go.
  // The check is needed because SetUp may have returned before making the manager.
  if (classes_) classes_->classes.clear();
  // The managers go before the catalog and library they work with, and the base, which owns the
  // environment, is torn down last.
  solutions_ = nullptr;
  classes_ = nullptr;
  products_ = nullptr;
  extraction_ = nullptr;
  permissions_ = nullptr;
  catalog_ = nullptr;
  library_ = nullptr;
  LibraryFixture::TearDown();
}

ComPtr<CPCatSolutionManager> SolutionsFixture::make_solutions(TestEnvironment* env) {
  ComPtr<CPCatSolutionManager> manager = orvane::com::make_object<CPCatSolutionManager>();
  // Without an argument the fixture's own environment is used; tests with two writers pass the
  // second one. EXPECT is used because ASSERT can't be used in a function that returns a value, so
  // a manager comes back even if Initialize failed.
  EXPECT_HR_OK(manager->Initialize(env ? env : environment()));
  return manager;
}

ComPtr<IPCatSolution> SolutionsFixture::create_solution(const char16_t* name, ICKBSpatialRef* ref,
                                                        VARIANT_BOOL visible) {
  ComPtr<IPCatSolution> solution;
  // The solution is only pending until a test calls Store. Its description is always "about",
  // which the copy test relies on.
  EXPECT_HR_OK(solutions_->CreateSolution(Bstr(name), Bstr(u"about"), visible, ref, solution.put()));
  return solution;
}

ComPtr<IUID> SolutionsFixture::uid_of(const std::u16string& gfid) {
  ComPtr<IUID> id;
  EXPECT_HR_OK(drav::cdb::new_uid(gfid, id));
  return id;
}

std::string SolutionsFixture::name_of(IUnknown* entry) {
  ComPtr<ICDBNamedObject> named;
  Bstr name;
  // A null entry, or one without a name interface, gives an empty name instead of a failure, so a
  // comparison with the expected name reports it.
  if (entry && SUCCEEDED(entry->QueryInterface(ICDBNamedObject::iid, named.put_void()))) named->get_Name(name.put());
  return name.utf8();
}

std::u16string SolutionsFixture::key_of(IUnknown* object) {
  ComPtr<ICDBObject> stored;
  // An object that is null or not a stored one has the empty key.
  if (!object || FAILED(object->QueryInterface(ICDBObject::iid, stored.put_void()))) return {};
  return drav::cdb::testing::key_of(stored.get());
}

std::vector<std::vector<std::string>> SolutionsFixture::stored(const std::string& table, const std::string& columns) {
  auto rows = sql_rows(table, columns);
  // Rows come back in text order of the first column asked for, then the next, whatever order the
  // backend returned them in. Numbers are compared as text as well.
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace drav::catalog::testing
