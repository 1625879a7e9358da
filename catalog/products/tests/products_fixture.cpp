// The products fixture: tables, the chain above products, the library.
#include "products_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

namespace drav::catalog::testing {

using drav::cdb::testing::TestColumn;
using drav::cdb::testing::TestEnvironment;

namespace {
// Every place that writes or reads a library document builds its path here, so GetLatest, CheckIn
// and CreateCKBFileAtPath agree on it. Folder "/tmp/w" and name "a.mxd" give "/tmp/w/a.mxd"; an
// absolute name would replace the folder, as path's operator/ does.
std::string document_path(BSTR folder, const Bstr& name) {
  return (std::filesystem::path(orvane::com::to_utf8(orvane::com::bstr_view(folder))) / name.utf8()).string();
}
// A document that can't be opened reads as an empty string, not as an error. Binary mode keeps the
// bytes as GetLatest wrote them.
std::string read_document(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// Overwrites the document in the folder with the contents held in memory and leaves the checkout
// state alone. The folder must exist already, because the stream creates only the file; otherwise
// the answer is E_FAIL.
HRESULT TestFile::GetLatest(BSTR folder, ITrackCancel*, VARIANT_BOOL* ok) {
  std::ofstream out(document_path(folder, name_), std::ios::binary);
  out << contents;
  *ok = out ? VARIANT_TRUE : VARIANT_FALSE;
  return out ? S_OK : E_FAIL;
}

HRESULT TestFile::CheckOut(BSTR folder, ITrackCancel* t, VARIANT_BOOL* ok) {
  *ok = VARIANT_FALSE;
  // A second checkout answers S_FALSE with ok false and writes nothing, so edits in the first
  // folder stay as they are.
  if (checked_out) return S_FALSE;
  if (HRESULT hr = GetLatest(folder, t, ok); FAILED(hr)) return hr;
  // CheckIn gets no folder, so it is remembered here. Both members change only after GetLatest
  // succeeded; a failed write leaves the file not checked out.
  checkout = std::u16string(orvane::com::bstr_view(folder));
  checked_out = true;
  return S_OK;
}

// Takes the edited document back into memory from the folder CheckOut remembered. The document
// itself stays on disk, and without a checkout the contents are kept and the answer is S_FALSE.
HRESULT TestFile::CheckIn(ITrackCancel*, VARIANT_BOOL* ok) {
  *ok = VARIANT_FALSE;
  if (!checked_out) return S_FALSE;
  contents = read_document(document_path(Bstr(checkout), name_));
  checked_out = false;
  *ok = VARIANT_TRUE;
  return S_OK;
}

HRESULT TestFileManager::CreateCKBFileAtPath(BSTR name, BSTR, BSTR type, BSTR folder, BSTR, BSTR storage, ITrackCancel*,
                                             ICKBFile** out) {
  ComPtr<TestFile> file = add(orvane::com::bstr_view(name), read_document(document_path(folder, Bstr(name))));
  file->type = Bstr(type).utf8();
  // A null storage, which is what CreateCKBFile passes, is recorded as "<library>" so that a test
  // can tell it from an explicit path.
  file->storage = storage ? Bstr(storage).utf8() : std::string("<library>");
  return file->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(out));
}

HRESULT TestExtraction::WriteStream(BSTR path, BSTR stream, BSTR data) {
  const std::string document = orvane::com::to_utf8(orvane::com::bstr_view(path));
  // This has to be asked before the stream below opens, because opening for append creates a
  // missing document. Stream "A" with data "x" records "A x" where the document existed and "A x
  // (no document)" where it did not; either way "+A" is appended to it.
  const bool there = std::filesystem::exists(document);
  streams.push_back(Bstr(stream).utf8() + " " + Bstr(data).utf8() + (there ? "" : " (no document)"));
  std::ofstream out(document, std::ios::binary | std::ios::app);
  out << "+" << Bstr(stream).utf8();
  return S_OK;
}

// Gives the file a fresh ID and files it under that ID's uid_key, the same key GetFile computes.
// The map and the caller share one object, so a later change to its contents is seen by both.
ComPtr<TestFile> TestFileManager::add(std::u16string_view name, std::string contents) {
  ComPtr<TestFile> file = orvane::com::make_object<TestFile>();
  file->contents = std::move(contents);
  ComPtr<IUID> id;
  drav::cdb::new_uid(id);
  id->Generate();
  file->put_ID(id.get());
  file->name(name);
  std::u16string key;
  drav::cdb::uid_key(id.get(), key);
  files[key] = file;
  return file;
}

HRESULT TestFileManager::GetFile(IUID* id, ICKBFile** out) {
  *out = nullptr;
  // Only a failing lookup_result is returned from here; S_FALSE set there would be ignored. An ID
  // that was never added gives S_FALSE and a null file.
  if (FAILED(lookup_result)) return lookup_result;
  std::u16string key;
  drav::cdb::uid_key(id, key);
  auto it = files.find(key);
  if (it == files.end()) return S_FALSE;
  return it->second->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(out));
}

void create_products_tables(IWorkspace* workspace) {
  const std::vector<TestColumn> top = {{u"NAME", halvexFieldTypeString},
                                       {u"ALIAS", halvexFieldTypeString},
                                       {u"DESCRIPTION", halvexFieldTypeString},
                                       {u"ACTIVE", halvexFieldTypeSmallInteger}};
  // Each list starts as a copy of the one above it, so a column added to an earlier list after its
  // copy was taken does not reach the later ones. The solution is the root and has no PARENTID.
  std::vector<TestColumn> below = top;
  below.push_back({u"PARENTID", halvexFieldTypeString, 38});
  std::vector<TestColumn> products = below;
  for (const char16_t* column : {u"PRODUCTCODE", u"BARCODE", u"REFERENCECODE"})
    products.push_back({column, halvexFieldTypeString});
  products.push_back({u"MXDID", halvexFieldTypeString, 38});
  products.push_back({u"ENTRYTYPEID", halvexFieldTypeString, 38});
  std::vector<TestColumn> instances = below;
  instances.push_back({u"ROTATIONANGLE", halvexFieldTypeDouble});
  for (const char16_t* column : {u"SPATIALREFERENCEID", u"ENTRYTYPEID", u"SERIESID"})
    instances.push_back({column, halvexFieldTypeString, 38});
  instances.push_back({u"DATABASEID", halvexFieldTypeGUID});
  namespace t = drav::cdb::testing;
  // The first three names must equal those in ChainTraits, which the chain managers return from
  // TableName. "TOPO" in the others is the class name make_products_catalog passes on.
  t::create_stored_table(workspace, u"PCAT_TESTSOLUTION", top);
  t::create_stored_table(workspace, u"PCAT_TESTCLASS", below);
  t::create_stored_table(workspace, u"PCAT_TOPO_SERIES", below);
  t::create_stored_table(workspace, u"PCAT_TOPO_PRODUCT", products);
  t::create_stored_table(workspace, u"PCAT_TOPO_INSTANCE", instances);
  const std::vector<TestColumn> named = {
      {u"NAME", halvexFieldTypeString}, {u"ALIAS", halvexFieldTypeString}, {u"DESCRIPTION", halvexFieldTypeString}};
  // These two tables belong to the library and have neither ACTIVE nor PARENTID. REFCOUNT is the
  // column refcount() reads back.
  std::vector<TestColumn> spatial = named, databases = named;
  spatial.push_back({u"SPATIALREFERENCE", halvexFieldTypeBlob});
  spatial.push_back({u"REFCOUNT", halvexFieldTypeInteger});
  databases.push_back({u"DATABASETYPE", halvexFieldTypeInteger});
  databases.push_back({u"FILEID", halvexFieldTypeString});
  databases.push_back({u"CONNECTIONINFO", halvexFieldTypeBlob});
  databases.push_back({u"REFCOUNT", halvexFieldTypeInteger});
  t::create_stored_table(workspace, u"CKB_SPATIALREFERENCE", spatial);
  t::create_stored_table(workspace, u"CKB_DATABASE", databases);
}

void ProductsFixture::SetUp() {
  LibraryFixture::SetUp();
  // A skip or fatal failure in the base SetUp ends only that function, so it has to be checked
  // here before the workspace is used.
  if (IsSkipped() || HasFatalFailure()) return;
  create_products_tables(workspace());
  for (const CLSID* tool : {&CLSID_ChainManager1, &CLSID_ChainManager2, &CLSID_ChainManager3, &CLSID_PCatProductManager,
                            &CLSID_PCatInstanceManager})
    register_tool(*tool);
  c_ = make_catalog(environment());
}

// Entries go before their managers, and the managers before the base class takes down the
// environment and workspace. It also runs after a SetUp that stopped early, when c_ is still
// empty, and release accepts that.
void ProductsFixture::TearDown() {
  series_ = nullptr;
  product_ = nullptr;
  release(c_);
  LibraryFixture::TearDown();
}

// Wires up a whole catalog on the given environment: components first, then the library's
// managers, then the chain from the top down, because each manager is initialized with the one
// above it. The checks are EXPECT and not ASSERT, since ASSERT needs a function returning void; a
// failure is recorded and the building goes on.
ProductsCatalog make_products_catalog(TestEnvironment* env) {
  ProductsCatalog c;
  c.catalog = orvane::com::make_object<TestCatalog>();
  c.library = orvane::com::make_object<ProductsLibrary>();
  c.extraction = orvane::com::make_object<TestExtraction>();
  env->add_component(u"PCatEnvironment", c.catalog.get());
  env->add_component(u"PLEnvironment", c.library.get());
  env->add_component(u"PNEnvironment", c.extraction.get());
  EXPECT_HR_OK(drav::databases::CreateSpatialRefManager(c.library->spatial_refs.put()));
  EXPECT_HR_OK(drav::databases::CreateDatabaseManager(c.library->databases.put()));
  EXPECT_HR_OK(c.library->spatial_refs->Initialize(env));
  EXPECT_HR_OK(c.library->databases->Initialize(env));
  c.solutions = orvane::com::make_object<ChainManager<1>>();
  c.classes = orvane::com::make_object<ChainManager<2>>();
  c.series = orvane::com::make_object<ChainManager<3>>();
  c.products = orvane::com::make_object<CPCatProductManager>();
  c.instances = orvane::com::make_object<CPCatInstanceManager>();
  // The solution manager is the top of the chain, so it gets neither a class name nor a manager
  // above it.
  EXPECT_HR_OK(c.solutions->InitializeForClass(nullptr, nullptr, env, nullptr));
  EXPECT_HR_OK(c.classes->InitializeManagerForClass(Bstr(u"TOPO"), c.solutions.get(), env));
  EXPECT_HR_OK(c.series->InitializeManagerForClass(Bstr(u"TOPO"), c.classes.get(), env));
  // The two managers of this folder as the catalog environment makes them.
  ComPtr<IPCatManagerForClassInit> init(ComPtr<IPCatProductManager>(c.products.get()));
  // EXPECT_TRUE only records a null init; the condition below is what keeps it from being called.
  EXPECT_TRUE(init);
  if (init) {
    EXPECT_HR_OK(init->InitializeManagerForClass(Bstr(u"TOPO"), c.series.get(), env));
  }
  init = ComPtr<IPCatManagerForClassInit>(ComPtr<IPCatInstanceManager>(c.instances.get()));
  EXPECT_TRUE(init);
  if (init) {
    EXPECT_HR_OK(init->InitializeManagerForClass(Bstr(u"TOPO"), c.products.get(), env));
  }
  // The key is the level of the parent, the value the manager one level down: under pcatELSolution
  // stands the manager of classes.
  c.catalog->children[pcatELSolution] = c.classes.get();
  c.catalog->children[pcatELClass] = c.series.get();
  c.catalog->children[pcatELSeries] = c.products.get();
  c.catalog->children[pcatELProduct] = c.instances.get();
  // No areas of interest in this installation.
  c.catalog->not_installed.insert(pcatELInstance);
  // Here the key is the manager's own level, so the series manager stands under pcatELClass above
  // and under pcatELSeries here.
  c.catalog->managers[pcatELSolution] = c.solutions.get();
  c.catalog->managers[pcatELSeries] = c.series.get();
  c.catalog->managers[pcatELProduct] = c.products.get();
  c.catalog->managers[pcatELInstance] = c.instances.get();
  return c;
}

// Lets go of the managers from the bottom up, the reverse of how they were initialized. An empty
// catalog is accepted.
void release_products_catalog(ProductsCatalog& c) {
  c.instances = nullptr;
  c.products = nullptr;
  c.series = nullptr;
  c.classes = nullptr;
  c.solutions = nullptr;
  if (c.library) {
    // The environment was given the library too, so dropping c.library need not end it; its two
    // managers are therefore released by hand.
    c.library->spatial_refs = nullptr;
    c.library->databases = nullptr;
  }
  c = ProductsCatalog{};
}

// Builds from the top down, as each Create takes the entry above as its parent. A failed ASSERT
// leaves only this function, with series_ or product_ possibly still null.
void ProductsFixture::make_chain() {
  ComPtr<IPCatSolution> solution;
  ComPtr<IPCatEntry> klass;
  ASSERT_HR_OK(c_.solutions->Create(u"S", nullptr, solution));
  ASSERT_HR_OK(c_.classes->Create(u"TOPO", solution.get(), klass));
  ASSERT_HR_OK(c_.series->Create(u"Se", klass.get(), series_));
  // The three managers are different types, so the list names their common IComponent to be
  // iterable. Parents are stored before children.
  for (IComponent* m : std::initializer_list<IComponent*>{c_.solutions.get(), c_.classes.get(), c_.series.get()})
    ASSERT_HR_OK(m->Store());
  // series_ must be set by now, because create_product falls back on it when no series is given.
  product_ = create_product(u"P");
  ASSERT_HR_OK(c_.products->Store());
}

// The description and the three codes are fixed ("d", "PC", "BC", "RC"), so tests can expect them
// in the stored row. A failure is recorded and the result may be null.
ComPtr<IPCatProduct> ProductsFixture::create_product(const char16_t* name, IPCatSeries* series, ICKBFile* mxd) {
  ComPtr<IPCatProduct> product;
  EXPECT_HR_OK(c_.products->CreateProduct(Bstr(name), Bstr(u"d"), VARIANT_TRUE, Bstr(u"PC"), Bstr(u"BC"), Bstr(u"RC"),
                                          series ? series : series_.get(), nullptr, mxd, product.put()));
  return product;
}

ComPtr<IPCatInstance> ProductsFixture::create_instance(IPCatProduct* product, const char16_t* name, ICKBSpatialRef* sr,
                                                       ICKBDatabase* db, double rotation) {
  ComPtr<IPCatInstance> instance;
  EXPECT_HR_OK(
      product->CreatePCatInstance(Bstr(name), Bstr(u""), VARIANT_TRUE, rotation, nullptr, sr, db, instance.put()));
  return instance;
}

namespace {
// The counter goes up before use, so prefix "0000BBBB" with counter 0 gives
// "{0000BBBB-0000-0000-0000-000000000001}". The callers share next_row_, so a database made next
// ends in 2; an eight-character prefix keeps the text a well-formed GUID.
std::string next_gfid(int& counter, const char* prefix) {
  char gfid[64];
  std::snprintf(gfid, sizeof gfid, "{%s-0000-0000-0000-%012d}", prefix, ++counter);
  return gfid;
}
}  // namespace

// The row is written behind the manager's back and then fetched by ID, so the object comes from
// the table. REFCOUNT starts at 0, which makes later counts the test's own.
ComPtr<ICKBSpatialRef> ProductsFixture::spatial_ref(const std::string& name) {
  const std::string gfid = next_gfid(next_row_, "0000BBBB");
  sql_exec("INSERT INTO CKB_SPATIALREFERENCE (GFID, NAME, ALIAS, DESCRIPTION, REFCOUNT) VALUES ('" + gfid + "', '" +
           name + "', '', '', 0)");
  ComPtr<ICKBSpatialRef> out;
  EXPECT_HR_OK(c_.library->spatial_refs->GetSpatialRef(uid_of(gfid).get(), out.put()));
  return out;
}

// Works as spatial_ref does; FILEID and CONNECTIONINFO are left out of the insert and so hold no
// value.
ComPtr<ICKBDatabase> ProductsFixture::database(const std::string& name) {
  const std::string gfid = next_gfid(next_row_, "0000DDDD");
  sql_exec("INSERT INTO CKB_DATABASE (GFID, NAME, ALIAS, DESCRIPTION, DATABASETYPE, REFCOUNT) VALUES ('" + gfid +
           "', '" + name + "', '', '', 0, 0)");
  ComPtr<ICKBDatabase> out;
  EXPECT_HR_OK(c_.library->databases->GetDatabase(uid_of(gfid).get(), out.put()));
  return out;
}

std::string ProductsFixture::refcount(const char* table, ICDBObject* object) {
  const std::string gfid = gfid_of(object);
  for (auto& row : sql_rows(table, "GFID, REFCOUNT"))
    if (row[0] == gfid) return row[1];
  return "<none>";
}

// ACTIVE is -1, the value of VARIANT_TRUE. The parent is the GFID text of the product, and the
// returned GFID can go through uid_of for a lookup.
std::string ProductsFixture::insert_instance(const std::string& name, const std::string& parent) {
  const std::string gfid = next_gfid(next_row_, "0000AAAA");
  sql_exec(
      "INSERT INTO PCAT_TOPO_INSTANCE (GFID, NAME, ALIAS, DESCRIPTION, ACTIVE, PARENTID, ROTATIONANGLE) VALUES ('" +
      gfid + "', '" + name + "', '', '', -1, '" + parent + "', 0)");
  return gfid;
}

ComPtr<IUID> ProductsFixture::uid_of(const std::string& gfid) {
  ComPtr<IUID> id;
  EXPECT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(gfid), id));
  return id;
}

std::vector<std::string> ProductsFixture::stored_row(const char* table, ICDBObject* object,
                                                     const std::string& columns) {
  const std::string gfid = gfid_of(object);
  // GFID is put in front to find the row and dropped from the result: "NAME, ACTIVE" reads three
  // values and returns two, in the order asked for.
  for (auto& row : sql_rows(table, "GFID, " + columns))
    if (row[0] == gfid) return std::vector<std::string>(row.begin() + 1, row.end());
  return {};
}

std::vector<std::string> ProductsFixture::stored_names(const char* table) {
  std::vector<std::string> out;
  for (auto& row : sql_rows(table, "NAME")) out.push_back(row[0]);
  // Sorted so that comparisons don't depend on row order; duplicate names are kept.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace drav::catalog::testing
