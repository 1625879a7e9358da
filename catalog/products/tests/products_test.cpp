// Products and their manager on both backends: codes, look-ups and
// listings, the map document's count with the Store, deletion with and
// without descendants, copies and the schema upgrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <drav/testing/error_info.h>

#include "products_fixture.h"

namespace drav::catalog::testing {
namespace {

// Tests of the catalog's product manager, run on each backend against a ready chain: solution S,
// class TOPO, series Se, product P. A test changes objects through c_, whose managers keep the
// changes pending until Store or Cancel, and then compares the table rows with what the objects
// say. Where the answer must come from the table and not from objects already in memory, a second
// Catalog is made; its objects are dropped before release(), and a second environment is shut down
// last.
class ProductsTest : public drav::cdb::testing::OnBothBackends<ProductsFixture> {
 protected:
  void SetUp() override {
    ProductsFixture::SetUp();
    // GoogleTest's skips and fatal failures return only from the function they occur in, so the
    // base SetUp can come back here unfinished. Without this check make_chain would run on an
    // environment that was never completed.
    if (IsSkipped() || HasFatalFailure()) return;
    make_chain();
  }
  std::vector<std::string> row_of(ICDBObject* product, const std::string& columns) {
    return stored_row("PCAT_TOPO_PRODUCT", product, columns);
  }
  static std::vector<std::string> names_of(IPCatProductCollection* list) { return sorted_names(list); }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(ProductsTest);

// The three codes are free text: written as given, none as "".
TEST_P(ProductsTest, CodesAreFreeText) {
  // The order counts: "X-1" comes first so that the empty string has something to clear, and "PC"
  // comes last because the twin below must end up sharing the code this product was left with.
  struct Case {
    const char16_t* set;  // null clears the code
    std::string stored;
  } cases[] = {{u"X-1", "X-1"}, {u"", ""}, {nullptr, ""}, {u"PC", "PC"}};
  for (const Case& c : cases) {
    // The temporary Bstr lives until the end of the full expression, so the raw pointer stays
    // valid for the whole call. It must not be moved out into a variable of its own that holds
    // only the pointer.
    ASSERT_HR_OK(product_->put_ProductCode(c.set ? Bstr(c.set).get() : nullptr));
    ASSERT_HR_OK(product_->put_Barcode(c.set ? Bstr(c.set).get() : nullptr));
    ASSERT_HR_OK(c_.products->Store());
    // REFERENCECODE is never set in the loop and has to stay "RC" in each round: writing two of
    // the codes leaves the third alone.
    EXPECT_EQ(row_of(product_.get(), "PRODUCTCODE, BARCODE, REFERENCECODE"),
              (std::vector<std::string>{c.stored, c.stored, "RC"}));
  }
  ComPtr<IPCatProduct> twin = create_product(u"Twin");
  ASSERT_HR_OK(c_.products->Store());
  EXPECT_EQ(row_of(twin.get(), "PRODUCTCODE"), (std::vector<std::string>{"PC"})) << "one code on two products";

  // The cases above store a cleared code as "", so NULL is put into the column directly. It stands
  // for a row written by something else, which must still read as an empty string.
  sql_exec("UPDATE PCAT_TOPO_PRODUCT SET PRODUCTCODE = NULL");
  // A connection of its own makes the product load from the changed row; product_ in this catalog
  // still holds "PC" in memory.
  ComPtr<drav::cdb::testing::TestEnvironment> env = second_connection();
  Catalog fresh = make_catalog(env.get());
  ComPtr<IPCatProduct> loaded;
  ASSERT_HR_OK(fresh.products->GetProductById(uid_of(gfid_of(product_.get())).get(), loaded.put()));
  Bstr code(u"x");
  ASSERT_HR_OK(loaded->get_ProductCode(code.put()));
  EXPECT_EQ(code.utf8(), "");
  EXPECT_ERROR_INFO(E_POINTER, loaded->get_Barcode(nullptr), u"Output string is NULL");
  // References go in the reverse order of their making: the product, then its catalog, then the
  // connection under both.
  loaded = nullptr;
  release(fresh);
  env->Shutdown();
}

// Two writers of one new product under one series at once: the first is
// held between its check of other writers' names and its commit, and the
// rival cannot store between them.
TEST_P(ProductsTest, WritersRacingOnOneNameStoreOneProduct) {
  ComPtr<drav::cdb::testing::TestEnvironment> env = rival_connection();
  Catalog theirs = make_catalog(env.get());
  // Both creations succeed, since neither manager sees the other's pending product. The names
  // differ only in case, so the clash found at Store also proves that names are compared without
  // regard to it.
  ComPtr<IPCatProduct> mine = create_product(u"Twin"), second;
  ASSERT_HR_OK(theirs.products->CreateProduct(Bstr(u"TWIN"), Bstr(u""), VARIANT_TRUE, Bstr(u""), Bstr(u""), Bstr(u""),
                                              series_.get(), nullptr, nullptr, second.put()));
  // The first callback is the writer that is held and then commits; the second is the rival, whose
  // Store has to end in E_INVALIDARG with the duplicate-name text.
  expect_one_of_two_writers_stored(
      c_.products->core(), [&] { return c_.products->Store(); }, [&] { return theirs.products->Store(); }, E_INVALIDARG,
      u"Input Name already exists. Please try again with a different name.");
  // The spelling tells who won: "Twin" comes from the held writer, "TWIN" would have come from the
  // rival.
  EXPECT_EQ(stored_names("PCAT_TOPO_PRODUCT"), (std::vector<std::string>{"P", "Twin"}));
  second = nullptr;
  release(theirs);
  env->Shutdown();
}

TEST_P(ProductsTest, LookupsAndListings) {
  ComPtr<IUID> id;
  ASSERT_HR_OK(product_->get_ID(id.put()));
  Catalog fresh = make_catalog(environment());
  ComPtr<IPCatProduct> first, second;
  ASSERT_HR_OK(fresh.products->GetProductById(id.get(), first.put()));
  ASSERT_HR_OK(fresh.products->GetProductById(id.get(), second.put()));
  // Pointers are compared, not IDs: within one manager a row has one live object, so a change made
  // through one look-up is seen through the other.
  EXPECT_EQ(first.get(), second.get()) << "the second from the cache";
  // Lower-case "p" finds "P", and a null series searches without limiting the parent.
  ASSERT_HR_OK(fresh.products->GetProductByName(Bstr(u"p"), nullptr, second.put()));
  EXPECT_EQ(first.get(), second.get());
  ComPtr<IPCatSeries> series;
  ASSERT_HR_OK(first->get_ParentSeries(series.put()));
  EXPECT_EQ(gfid_of(series.get()), gfid_of(series_.get()));

  ComPtr<IPCatProduct> fresh_one;
  ASSERT_HR_OK(fresh.products->CreateProduct(Bstr(u"New"), Bstr(u""), VARIANT_TRUE, nullptr, nullptr, nullptr,
                                             series.get(), nullptr, nullptr, fresh_one.put()));
  ComPtr<IPCatProductCollection> list;
  // Related products come from stored rows only, so the pending "New" is left out although it has
  // the same series. GetAll below does include it.
  ASSERT_HR_OK(fresh.products->GetRelatedProducts(series.get(), list.put()));
  EXPECT_EQ(names_of(list.get()), (std::vector<std::string>{"P"})) << "the new one is not stored";
  ASSERT_HR_OK(fresh.products->GetAll(list.put()));
  // P was already loaded by the single look-ups. GetAll must neither take that partly filled cache
  // for the whole table nor list P twice.
  EXPECT_EQ(names_of(list.get()), (std::vector<std::string>{"New", "P"})) << "GetAll after single look-ups";
  EXPECT_ERROR_INFO(E_POINTER, fresh.products->GetAll(nullptr), u"Output IPCatProductCollection is NULL");
  EXPECT_ERROR_INFO(E_POINTER, fresh.products->GetRelatedProducts(nullptr, list.put()), u"Output IPCatProduct is NULL");
  // The missing series is reported in the name of the product, source and interface both, although
  // the call is made on the manager.
  EXPECT_ERROR_INFO(E_POINTER,
                    fresh.products->CreateProduct(Bstr(u"N"), Bstr(u""), VARIANT_TRUE, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, fresh_one.put()),
                    u"Input IPCatSeries is NULL", u"OndrelCOM.PCatProduct", IPCatProduct::iid);
  // The name check at creation ignores case too: "p" collides with the stored "P" at once, without
  // waiting for a Store.
  EXPECT_ERROR_INFO(E_INVALIDARG,
                    fresh.products->CreateProduct(Bstr(u"p"), Bstr(u""), VARIANT_TRUE, nullptr, nullptr, nullptr,
                                                  series.get(), nullptr, nullptr, fresh_one.put()),
                    u"Input Name already exists. Please try again with a different name.");
  release(fresh);
}

// A class whose product table is gone (deleted by other software) names the
// table and the class in every look-up, not a bare failure.
TEST_P(ProductsTest, AMissingProductTableIsNamed) {
  {
    // The block ends the table's references before the new catalog starts looking for it.
    ComPtr<ITable> table;
    ASSERT_HR_OK(
        ComPtr<IWorkspace>(workspace()).as<IFeatureWorkspace>()->OpenTable(Bstr(u"PCAT_TOPO_PRODUCT"), table.put()));
    ASSERT_HR_OK(ComPtr<IDataset>(table)->Delete());
  }
  // A new catalog has no product cached, so each look-up below has to go to the missing table.
  Catalog fresh = make_catalog(environment());
  const char16_t* text = u"The table PCAT_TOPO_PRODUCT of the catalog class TOPO is missing from the product library";
  ComPtr<IPCatProductCollection> list;
  EXPECT_ERROR_INFO(E_FAIL, fresh.products->GetRelatedProducts(series_.get(), list.put()), text,
                    u"OndrelCOM.PCatProductManager", IPCatManager::iid);
  EXPECT_ERROR_INFO(E_FAIL, fresh.products->GetAll(list.put()), text);
  ComPtr<IPCatProduct> found;
  EXPECT_ERROR_INFO(E_FAIL, fresh.products->GetProductByName(Bstr(u"P"), nullptr, found.put()), text);
  release(fresh);
}

// The map document's count moves with the Store that writes the row that
// names it; a copy shares the document and counts once more.
TEST_P(ProductsTest, MapDocumentCountGoesWithTheStore) {
  ComPtr<TestFile> mxd = c_.library->files->add(u"Map.mxd");
  ComPtr<IPCatProduct> product;
  // The steps build on one another: "created" sets the product that the later ones copy, unlink
  // and delete. Reordering them changes the expected counts.
  struct Step {
    const char* what;
    std::function<void()> act;
    LONG before_store, after_store;
  } steps[] = {
      {"created, cancelled",
       [&] {
         create_product(u"Gone", nullptr, mxd.get());
         ASSERT_HR_OK(c_.products->Cancel());
       },
       0, 0},
      {"created", [&] { product = create_product(u"M", nullptr, mxd.get()); }, 0, 1},
      {"copied",
       [&] {
         ComPtr<IPCatProduct> copy;
         ASSERT_HR_OK(product->CopyProduct(Bstr(u"Copy"), copy.put()));
       },
       1, 2},
      {"unlinked", [&] { ASSERT_HR_OK(product->put_MXD(nullptr)); }, 2, 1},
      {"linked again, deleted",
       [&] {
         // Linking and deleting before one Store cancel out, +1 and -1, so the count stays at 1,
         // the reference held by "Copy".
         ASSERT_HR_OK(product->put_MXD(mxd.get()));
         ASSERT_HR_OK(c_.products->DeleteProduct(VARIANT_FALSE, product.get(), nullptr));
       },
       1, 1},
  };
  for (const Step& s : steps) {
    s.act();
    // Checked before the Store as well, because the action alone must not move the count. Through
    // the steps the stored count runs 0, 1, 2, 1, 1.
    EXPECT_EQ(mxd->references, s.before_store) << s.what;
    ASSERT_HR_OK(c_.products->Store()) << s.what;
    EXPECT_EQ(mxd->references, s.after_store) << s.what;
  }
  EXPECT_EQ(stored_names("PCAT_TOPO_PRODUCT"), (std::vector<std::string>{"Copy", "P"}));

  // A count the library cannot take fails the Store, whose row goes with
  // it; the next Store writes both, the count once.
  ComPtr<IPCatProduct> late = create_product(u"Late", nullptr, mxd.get());
  // The file manager's look-ups now fail, so the count cannot be applied in the Store that also
  // writes the row "Late".
  c_.library->files->lookup_result = E_OUTOFMEMORY;
  EXPECT_HR(E_OUTOFMEMORY, c_.products->Store());
  EXPECT_EQ(stored_names("PCAT_TOPO_PRODUCT"), (std::vector<std::string>{"Copy", "P"}));
  EXPECT_EQ(mxd->references, 1);
  c_.library->files->lookup_result = S_OK;
  // Nothing is set again before this call: the failed Store must have kept both the row and its +1
  // pending. The count goes from 1 to 2 here, and the further Store finds nothing left to add.
  ASSERT_HR_OK(c_.products->Store());
  EXPECT_EQ(stored_names("PCAT_TOPO_PRODUCT"), (std::vector<std::string>{"Copy", "Late", "P"}));
  EXPECT_EQ(mxd->references, 2);
  ASSERT_HR_OK(c_.products->Store());
  EXPECT_EQ(mxd->references, 2) << "owed once";
}

// A product without map document asks for one on the first read (which
// makes nothing), and the Store that writes it makes it from its series'
// template: a library file named after the product, whose document
// carries the product's path, counted with that Store.
TEST_P(ProductsTest, MapDocumentFromTheSeriesTemplate) {
  ComPtr<IPCatProduct> plain = create_product(u"Plain");
  ComPtr<ICKBFile> none;
  ASSERT_HR_OK(plain->get_MXD(none.put()));
  EXPECT_FALSE(none);
  ASSERT_HR_OK(c_.products->Store());
  EXPECT_TRUE(c_.extraction->streams.empty()) << "no template: nothing is made";

  ComPtr<TestFile> source = c_.library->files->add(u"Template.mxd", "template");
  // The template is set on the test's own series object, and only after "Plain" was read and
  // stored, so that the first half really runs without one.
  dynamic_cast<ChainEntry<3>*>(series_.get())->template_mxd = source.get();
  ComPtr<IPCatProduct> product = create_product(u"Sheet 1/2");
  // Stored before the first read, so the row exists without a document. The request made by
  // get_MXD must then be enough for the next Store to do work on an otherwise unchanged product.
  ASSERT_HR_OK(c_.products->Store());
  const std::size_t files_before = c_.library->files->files.size();
  ComPtr<ICKBFile> mxd;
  ASSERT_HR_OK(product->get_MXD(mxd.put()));
  EXPECT_FALSE(mxd) << "a read makes nothing";
  EXPECT_EQ(c_.library->files->files.size(), files_before);
  EXPECT_TRUE(c_.extraction->streams.empty());
  ASSERT_HR_OK(c_.products->Store());
  ASSERT_HR_OK(product->get_MXD(mxd.put()));
  ASSERT_TRUE(mxd);
  auto* made = dynamic_cast<TestFile*>(mxd.get());
  ASSERT_TRUE(made);
  Bstr name;
  ASSERT_HR_OK(mxd->get_Name(name.put()));
  // Only the file name is altered, "/" becoming "_". The path written into the document, checked
  // below, keeps "Sheet 1/2" as it is.
  EXPECT_EQ(name.utf8(), "Sheet 1_2.mxd") << "file-name characters fixed";
  EXPECT_EQ(made->type, "mxd");
  EXPECT_EQ(made->storage, "<library>") << "the solution keeps no files of its own";
  EXPECT_EQ(made->contents, "template+PNPRODUCT") << "checked out, written and checked in";
  EXPECT_EQ(c_.extraction->streams, (std::vector<std::string>{"PNPRODUCT S::TOPO::Se::Sheet 1/2"}));
  // Exactly one more also means that "Plain", which asked while there was no template, is not
  // given a document later.
  EXPECT_EQ(c_.library->files->files.size(), files_before + 1) << "one file made";
  EXPECT_EQ(made->references, 1) << "counted with the Store that made it";
  EXPECT_EQ(row_of(product.get(), "MXDID"), (std::vector<std::string>{gfid_of(mxd.get())}));
  ComPtr<ICKBFile> again;
  ASSERT_HR_OK(product->get_MXD(again.put()));
  EXPECT_EQ(again.get(), mxd.get());
  ASSERT_HR_OK(c_.products->Store());
  EXPECT_EQ(c_.library->files->files.size(), files_before + 1) << "made once";
}

// A product with instances goes only with its descendants; its instances,
// its row and the extraction queries of all go with the Store.
TEST_P(ProductsTest, DeletionWithAndWithoutDescendants) {
  ComPtr<IPCatInstance> stored = create_instance(product_.get(), u"Stored");
  ASSERT_HR_OK(c_.instances->Store());
  ComPtr<IPCatProduct> other = create_product(u"Other");
  create_instance(other.get(), u"Unstored");
  const std::u16string refused =
      u"Input IPCatProduct has instances. Delete them first, or delete the product with its descendants.";
  EXPECT_ERROR_INFO(E_FAIL, c_.products->DeleteProduct(VARIANT_FALSE, product_.get(), nullptr), refused);
  // An instance not stored yet counts too.
  EXPECT_ERROR_INFO(E_FAIL, c_.products->DeleteProduct(VARIANT_FALSE, other.get(), nullptr), refused);
  {
    // So does one stored but never read by this manager.
    Catalog fresh = make_catalog(environment());
    ComPtr<IPCatProduct> theirs;
    ASSERT_HR_OK(fresh.products->GetProductById(uid_of(gfid_of(product_.get())).get(), theirs.put()));
    EXPECT_ERROR_INFO(E_FAIL, fresh.products->DeleteProduct(VARIANT_FALSE, theirs.get(), nullptr), refused);
    theirs = nullptr;
    release(fresh);
    // The environment is shared with the catalog just released, so the fixture's components are
    // registered again. The checks below read c_.extraction, and the deletions must reach that
    // same object.
    environment()->add_component(u"PCatEnvironment", c_.catalog.get());
    environment()->add_component(u"PLEnvironment", c_.library.get());
    environment()->add_component(u"PNEnvironment", c_.extraction.get());
  }

  ASSERT_HR_OK(c_.products->DeleteProduct(VARIANT_TRUE, product_.get(), nullptr));
  ComPtr<IPCatProduct> found;
  // A pending deletion hides the product from look-ups at once, while its row is still in the
  // table.
  EXPECT_HR(S_FALSE, c_.products->GetProductByName(Bstr(u"P"), series_.get(), found.put()));
  // The deletion is pending in both managers, so both must be cancelled. This also drops "Other"
  // and "Unstored", which were never stored.
  ASSERT_HR_OK(c_.products->Cancel());
  ASSERT_HR_OK(c_.instances->Cancel());
  EXPECT_TRUE(c_.extraction->queries->stored.empty()) << "a Cancel keeps every query";
  ASSERT_HR_OK(c_.products->GetProductByName(Bstr(u"P"), series_.get(), found.put()));

  ASSERT_HR_OK(c_.products->DeleteProduct(VARIANT_TRUE, product_.get(), nullptr));
  // Deleting with descendants writes nothing by itself; the instance's row goes only when the
  // instance manager stores.
  EXPECT_EQ(stored_names("PCAT_TOPO_INSTANCE"), (std::vector<std::string>{"Stored"}));
  ASSERT_HR_OK(c_.instances->Store());
  ASSERT_HR_OK(c_.products->Store());
  EXPECT_TRUE(stored_names("PCAT_TOPO_INSTANCE").empty());
  EXPECT_TRUE(stored_names("PCAT_TOPO_PRODUCT").empty()) << "P deleted, Other cancelled";
  std::vector<std::string> queries = c_.extraction->queries->stored;
  // Sorted because the order in which the queries go is not part of what is tested.
  std::sort(queries.begin(), queries.end());
  EXPECT_EQ(queries, (std::vector<std::string>{"P", "Stored"}));

  EXPECT_ERROR_INFO(E_POINTER, c_.products->DeleteProduct(VARIANT_TRUE, nullptr, nullptr),
                    u"Output IPCatProduct is NULL");
  other = create_product(u"Other");
  environment()->add_component(u"PNEnvironment", nullptr);
  EXPECT_HR(E_POINTER, c_.products->DeleteProduct(VARIANT_TRUE, other.get(), nullptr))
      << "without the extraction component nothing is deleted";
  // The refused deletion must leave no trace: "Other" is still pending as a new product, and this
  // Store writes it.
  ASSERT_HR_OK(c_.products->Store());
  EXPECT_EQ(stored_names("PCAT_TOPO_PRODUCT"), (std::vector<std::string>{"Other"}));
}

// Products show to a user whose grant covers them (on them, their series,
// class or solution) or lies below them, and only with their own Visible
// flag; a sibling's grant shows only the sibling.
TEST_P(ProductsTest, VisibilityIsTheSeries) {
  ComPtr<IPCatProduct> hidden;
  ASSERT_HR_OK(c_.products->CreateProduct(Bstr(u"Hidden"), Bstr(u""), VARIANT_FALSE, nullptr, nullptr, nullptr,
                                          series_.get(), nullptr, nullptr, hidden.put()));
  ASSERT_HR_OK(c_.products->Store());
  // Grants are matched by whole path. "S::TOPO::Se" lies above P and "S::TOPO::Se::P::Ed1" below
  // it, so both show P; "S::TOPO::Elsewhere::P" shares only the last name and shows nothing. Only
  // the administrator sees "Hidden".
  struct Case {
    bool administrator;
    std::vector<std::u16string> granted;
    std::vector<std::string> listed;
  } cases[] = {{true, {}, {"Hidden", "P"}},
               {false, {}, {}},
               {false, {u"S::TOPO::Se::P"}, {"P"}},
               {false, {u"S::TOPO::Se"}, {"P"}},  // Hidden is hidden
               {false, {u"S::TOPO::Se::P::Ed1"}, {"P"}},
               {false, {u"S::TOPO::Se::Sibling"}, {}},
               {false, {u"S::TOPO::Elsewhere::P"}, {}}};
  for (const Case& c : cases) {
    // Each case takes a new catalog and sets the rights before the first look-up, so that no
    // product loaded under another case's rights is in its cache.
    Catalog fresh = make_catalog(environment());
    fresh.catalog->administrator = c.administrator;
    static_cast<drav::catalog::testing::TestPermissionManager*>(fresh.catalog->permissions.get())->granted = c.granted;
    ComPtr<IPCatProductCollection> all;
    ASSERT_HR_OK(fresh.products->GetAll(all.put()));
    EXPECT_EQ(names_of(all.get()), c.listed) << c.administrator << " " << c.granted.size();
    ComPtr<IPCatProduct> found;
    // The look-up by name has to agree with the listing: P is in each list that is not empty, and
    // otherwise the answer is S_FALSE, not an error.
    EXPECT_EQ(fresh.products->GetProductByName(Bstr(u"P"), nullptr, found.put()), c.listed.empty() ? S_FALSE : S_OK);
    release(fresh);
  }
}

// The upgrade step adds the audit columns to every product table, class
// names with "_" included, and to nothing else.
TEST_P(ProductsTest, UpgradeAddsTheAuditColumns) {
  namespace t = drav::cdb::testing;
  const std::vector<t::TestColumn> bare = {{u"NAME", halvexFieldTypeString}};
  // One name has an extra "_" inside the class part, the other has the right prefix but a
  // different ending; only the first is a product table.
  for (const char16_t* table : {u"PCAT_MY_ROADS_PRODUCT", u"PCAT_ROADS_INSTANCE"})
    t::create_stored_table(workspace(), table, bare, false);
  ASSERT_HR_OK(CPCatProductManager::UpgradeStandardFields(workspace()));
  // A lambda that returns a value cannot use the ASSERT macros, which return void, so a table that
  // fails to open is recorded by EXPECT and then skipped. The index stays -1 for a column that is
  // not found.
  auto has = [&](const char16_t* table, const char16_t* column) {
    ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace())};
    ComPtr<ITable> opened;
    EXPECT_HR_OK(fw->OpenTable(Bstr(table), opened.put()));
    LONG index = -1;
    if (opened) opened->FindField(Bstr(column), &index);
    return index >= 0;
  };
  EXPECT_TRUE(has(u"PCAT_MY_ROADS_PRODUCT", u"CREATION_DATE"));
  EXPECT_FALSE(has(u"PCAT_ROADS_INSTANCE", u"CREATION_DATE"));
  cdbUpgradeError error = cdbUENone;
  EXPECT_ERROR_INFO(E_POINTER,
                    c_.products->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null", u"OndrelCOM.PCatProductManager", ICDBUpgrade::iid);
  ASSERT_HR_OK(c_.products->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
}

}  // namespace
}  // namespace drav::catalog::testing
