// Instances and their manager on both backends: the main road from a
// product to a stored instance, look-ups and listings before and after a
// Store, names, counts that go with the Store, deletion, copies, other
// processes' rows and the schema upgrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <drav/testing/error_info.h>

#include "products_fixture.h"

namespace drav::catalog::testing {
namespace {

class InstancesTest : public drav::cdb::testing::OnBothBackends<ProductsFixture> {
 protected:
  void SetUp() override {
    ProductsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    make_chain();
  }
  void TearDown() override {
    release(other_);
    if (other_env_) other_env_->Shutdown();
    other_env_ = nullptr;
    ProductsFixture::TearDown();
  }
  // The catalog on a second connection (what another process sees).
  Catalog& other() {
    other_env_ = second_connection();
    other_ = make_catalog(other_env_.get());
    return other_;
  }
  std::vector<std::string> related(IPCatProduct* product) {
    ComPtr<IPCatInstanceCollection> list;
    EXPECT_HR_OK(product->get_RelatedInstances(list.put()));
    return sorted_names(list.get());
  }
  std::vector<std::string> row_of(ICDBObject* instance, const std::string& columns) {
    return stored_row("PCAT_TOPO_INSTANCE", instance, columns);
  }

  ComPtr<drav::cdb::testing::TestEnvironment> other_env_;
  Catalog other_;
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(InstancesTest);

// A product's CreatePCatInstance makes an instance that look-ups find at
// once, listings from the table after the Store, and whose row names its
// product, series, rotation and links.
TEST_P(InstancesTest, CreateFindAndStore) {
  ComPtr<ICKBSpatialRef> sr = spatial_ref("WGS");
  ComPtr<ICKBDatabase> db = database("Roads");
  ComPtr<IPCatInstance> instance = create_instance(product_.get(), u"I1", sr.get(), db.get(), 370.5);
  ASSERT_TRUE(instance);
  ComPtr<IUID> id;
  ASSERT_HR_OK(instance->get_ID(id.put()));
  ComPtr<IPCatInstance> found;
  ASSERT_HR_OK(product_->GetInstanceById(id.get(), found.put()));
  EXPECT_EQ(found.get(), instance.get());
  ASSERT_HR_OK(product_->GetInstanceByName(Bstr(u"i1"), found.put()));
  EXPECT_EQ(found.get(), instance.get()) << "names match without regard to case";
  EXPECT_TRUE(related(product_.get()).empty()) << "the table decides what is related";
  ASSERT_HR_OK(c_.instances->GetInstanceByName(Bstr(u"I1"), nullptr, found.put()));
  EXPECT_EQ(found.get(), instance.get()) << "without a product: the first of that name in the class";
  EXPECT_TRUE(stored_names("PCAT_TOPO_INSTANCE").empty());

  ASSERT_HR_OK(c_.instances->Store());
  EXPECT_EQ(related(product_.get()), (std::vector<std::string>{"I1"}));
  const std::vector<std::string> row =
      row_of(instance.get(), "PARENTID, SERIESID, ROTATIONANGLE, SPATIALREFERENCEID, DATABASEID, ENTRYTYPEID, ACTIVE");
  ASSERT_EQ(row.size(), 7u);
  EXPECT_EQ(row[0], gfid_of(product_.get()));
  EXPECT_EQ(row[1], gfid_of(series_.get()));
  EXPECT_EQ(std::stod(row[2]), 370.5) << "no range test";
  EXPECT_EQ(row[3], gfid_of(sr.get()));
  EXPECT_EQ(row[4], gfid_of(db.get()));
  EXPECT_EQ(row[5], "<null>");
  EXPECT_EQ(row[6], "-1");

  // A fresh manager reads the row back with its links (fetched on use).
  Catalog& fresh = other();
  ComPtr<IPCatInstance> loaded;
  ASSERT_HR_OK(fresh.instances->GetInstanceById(id.get(), loaded.put()));
  ASSERT_TRUE(loaded);
  double rotation = 0;
  ASSERT_HR_OK(loaded->get_Rotation(&rotation));
  EXPECT_EQ(rotation, 370.5);
  ComPtr<ICKBSpatialRef> loaded_sr;
  ASSERT_HR_OK(loaded->get_SpatialReference(loaded_sr.put()));
  EXPECT_EQ(gfid_of(loaded_sr.get()), gfid_of(sr.get()));
  ComPtr<IPCatProduct> parent;
  ASSERT_HR_OK(loaded->get_ParentProduct(parent.put()));
  EXPECT_EQ(gfid_of(parent.get()), gfid_of(product_.get()));
  ComPtr<IPCatID> path_id;
  ASSERT_HR_OK(loaded->get_PCatID(path_id.put()));
  Bstr path;
  ASSERT_HR_OK(path_id->get_Path(path.put()));
  EXPECT_EQ(path.utf8(), "S::TOPO::Se::P::I1");
}

// The catalog environment is looked up by the manager, once, not by each
// entry it makes or loads: making and storing instances and reading them
// back ask the product environment for it no more.
TEST_P(InstancesTest, EntriesTakeTheCatalogEnvironmentFromTheirManager) {
  const int before = environment()->lookups(u"PCatEnvironment");
  for (const char16_t* name : {u"A", u"B", u"C", u"D"})
    EXPECT_TRUE(create_instance(product_.get(), name, nullptr, nullptr, 0));
  ASSERT_HR_OK(c_.instances->Store());
  EXPECT_EQ(related(product_.get()), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(environment()->lookups(u"PCatEnvironment"), before);
}

TEST_P(InstancesTest, CreationRefusals) {
  ComPtr<IPCatProduct> other_product = create_product(u"P2");
  create_instance(product_.get(), u"Taken");
  ASSERT_HR_OK(c_.products->Store());
  ASSERT_HR_OK(c_.instances->Store());
  insert_instance("Stored", gfid_of(product_.get()));  // another writer's row, never read here
  struct Case {
    const char16_t* name;
    IPCatProduct* parent;
    HRESULT hr;
    const char16_t* text;
  } cases[] = {
      {u"TAKEN", product_.get(), E_INVALIDARG, u"Input Name already exists. Please try again with a different name."},
      {u"stored", product_.get(), E_INVALIDARG, u"Input Name already exists. Please try again with a different name."},
      {u"Bad*Name", product_.get(), E_INVALIDARG,
       u"Input name contains invalid characters. Please remove the characters and try again."},
      {u"A::B", product_.get(), E_INVALIDARG,
       u"Input name contains invalid characters. Please remove the characters and try again."},
      {u"Sheet\n12", product_.get(), E_INVALIDARG,
       u"Input name holds a control character (U+000A) at position 6. Please remove it and try again."},
      {u"", product_.get(), E_INVALIDARG, u"Input string is NULL"},
      {u"Taken", nullptr, E_POINTER, u"Input IPCatProduct is NULL"},
      {u"Taken", other_product.get(), S_OK, nullptr},
  };
  for (const Case& c : cases) {
    ComPtr<IPCatInstance> made;
    const HRESULT hr = c_.instances->CreatePCatInstance(Bstr(c.name), Bstr(u""), VARIANT_TRUE, 0, c.parent, nullptr,
                                                        nullptr, nullptr, made.put());
    EXPECT_EQ(hr, c.hr) << orvane::com::to_utf8(c.name);
    if (c.text) {
      EXPECT_EQ(drav::cdb::testing::error_text(), orvane::com::to_utf8(c.text));
    }
    EXPECT_EQ(made != nullptr, SUCCEEDED(c.hr));
  }
  ComPtr<IPCatInstance> made;
  EXPECT_ERROR_INFO(E_POINTER,
                    c_.instances->CreatePCatInstance(Bstr(u"X"), Bstr(u""), VARIANT_TRUE, 0, product_.get(), nullptr,
                                                     nullptr, nullptr, nullptr),
                    u"Output IPCatInstance is NULL");
  ASSERT_HR_OK(c_.instances->Store());
  EXPECT_EQ(stored_names("PCAT_TOPO_INSTANCE"), (std::vector<std::string>{"Stored", "Taken", "Taken"}));
}

// The counts on a spatial reference and a database move with the Store
// that writes or deletes the rows naming them; a Cancel leaves them.
TEST_P(InstancesTest, ReferenceCountsGoWithTheStore) {
  ComPtr<ICKBSpatialRef> a = spatial_ref("A"), b = spatial_ref("B");
  ComPtr<ICKBDatabase> db = database("Roads");
  auto counts = [&] {
    return refcount("CKB_SPATIALREFERENCE", a.get()) + refcount("CKB_SPATIALREFERENCE", b.get()) +
           refcount("CKB_DATABASE", db.get());
  };
  ComPtr<IPCatInstance> kept;
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string before_store, after_store;  // counts of A, B and the database
  } steps[] = {
      {"created, cancelled",
       [&] {
         create_instance(product_.get(), u"Gone", a.get(), db.get());
         ASSERT_HR_OK(c_.instances->Cancel());
       },
       "000", "000"},
      {"created", [&] { kept = create_instance(product_.get(), u"Kept", a.get(), db.get()); }, "000", "101"},
      {"linked to another, cancelled",
       [&] {
         ASSERT_HR_OK(kept->putref_SpatialReference(b.get()));
         ASSERT_HR_OK(c_.instances->Cancel());
       },
       "101", "101"},
      {"linked to another", [&] { ASSERT_HR_OK(kept->putref_SpatialReference(b.get())); }, "101", "011"},
      {"copied",
       [&] {
         ComPtr<IPCatInstance> copy;
         ASSERT_HR_OK(kept->CopyInstance(Bstr(u"Copy"), copy.put()));
       },
       "011", "022"},
      {"unlinked, deleted",
       [&] {
         ASSERT_HR_OK(kept->putref_Database(nullptr));
         ASSERT_HR_OK(c_.instances->DeleteInstance(VARIANT_FALSE, kept.get(), nullptr));
       },
       "022", "011"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(counts(), s.before_store) << s.what;
    ASSERT_HR_OK(c_.instances->Store()) << s.what;
    EXPECT_EQ(counts(), s.after_store) << s.what;
  }
  EXPECT_EQ(stored_names("PCAT_TOPO_INSTANCE"), (std::vector<std::string>{"Copy"}));
}

// Deleting an instance registers it; its row, its counts and its
// extraction queries go with the Store, and a Cancel keeps all three.
TEST_P(InstancesTest, DeletionGoesWithTheStore) {
  ComPtr<IPCatInstance> doomed = create_instance(product_.get(), u"Doomed");
  ASSERT_HR_OK(c_.instances->Store());
  ComPtr<IUID> id;
  ASSERT_HR_OK(doomed->get_ID(id.put()));
  ASSERT_HR_OK(product_->DeleteInstance(VARIANT_FALSE, doomed.get(), nullptr));
  ComPtr<IPCatInstance> found;
  EXPECT_HR(S_FALSE, c_.instances->GetInstanceById(id.get(), found.put())) << "pending deletion";
  EXPECT_HR(S_FALSE, product_->GetInstanceByName(Bstr(u"Doomed"), found.put()));
  EXPECT_TRUE(related(product_.get()).empty());
  ASSERT_HR_OK(c_.instances->Cancel());
  EXPECT_TRUE(c_.extraction->queries->stored.empty()) << "a Cancel keeps the extraction queries";
  ASSERT_HR_OK(product_->GetInstanceById(id.get(), found.put()));
  EXPECT_EQ(found.get(), doomed.get());
  ASSERT_HR_OK(product_->GetInstanceByName(Bstr(u"DOOMED"), found.put()));
  EXPECT_EQ(found.get(), doomed.get()) << "its name is back";

  ASSERT_HR_OK(c_.instances->DeleteInstance(VARIANT_TRUE, doomed.get(), nullptr));
  EXPECT_TRUE(c_.extraction->queries->stored.empty()) << "nothing before the Store";
  ASSERT_HR_OK(c_.instances->Store());
  EXPECT_EQ(c_.extraction->queries->stored, (std::vector<std::string>{"Doomed"}));
  EXPECT_TRUE(stored_names("PCAT_TOPO_INSTANCE").empty());
  EXPECT_HR(S_FALSE, product_->GetInstanceByName(Bstr(u"Doomed"), found.put()));
  ComPtr<IPCatInstance> reborn = create_instance(product_.get(), u"doomed");
  ASSERT_HR_OK(product_->GetInstanceByName(Bstr(u"Doomed"), found.put()));
  EXPECT_EQ(found.get(), reborn.get()) << "the name is free for a new instance";
  EXPECT_ERROR_INFO(E_POINTER, c_.instances->DeleteInstance(VARIANT_FALSE, nullptr, nullptr),
                    u"Output IPCatInstance is NULL");
}

// GetAll after single look-ups reads the rest of the table; afterwards the
// cache answers, and another writer's row arrives with a refresh.
TEST_P(InstancesTest, WholeTableAfterSingleLookups) {
  const std::string a = insert_instance("A", gfid_of(product_.get()));
  insert_instance("B", gfid_of(product_.get()));
  ComPtr<IPCatInstance> found;
  ASSERT_HR_OK(c_.instances->GetInstanceById(uid_of(a).get(), found.put()));
  ASSERT_HR_OK(product_->GetInstanceByName(Bstr(u"B"), found.put()));
  create_instance(product_.get(), u"New");
  ComPtr<IPCatInstanceCollection> all;
  ASSERT_HR_OK(c_.instances->GetAll(all.put()));
  LONG count = 0;
  ASSERT_HR_OK(all->get_Count(&count));
  EXPECT_EQ(count, 3) << "A, B and the new one, each once";
  ASSERT_HR_OK(c_.instances->Store());

  Catalog& writer = other();
  advance(10);
  create_instance(ComPtr<IPCatProduct>([&] {
                    ComPtr<IPCatProduct> p;
                    EXPECT_HR_OK(writer.products->GetProductById(uid_of(gfid_of(product_.get())).get(), p.put()));
                    return p;
                  }())
                      .get(),
                  u"Theirs");
  ASSERT_HR_OK(writer.instances->Store());
  advance(10);
  EXPECT_HR(S_FALSE, product_->GetInstanceByName(Bstr(u"Theirs"), found.put())) << "the whole cache is trusted";
  ASSERT_HR_OK(c_.instances->Refresh(VARIANT_FALSE));
  ASSERT_HR_OK(product_->GetInstanceByName(Bstr(u"Theirs"), found.put())) << "found after Refresh";
  EXPECT_TRUE(found);
}

// Two processes make an instance of one name under one product: the first
// Store wins, the second reports the duplicate, the table holds one row.
// Alike when the second Store checks more new names than it looks up by
// name (it then reads every row under the product).
TEST_P(InstancesTest, TwoWritersOfOneName) {
  Catalog& theirs = other();
  ComPtr<IPCatProduct> their_product;
  ASSERT_HR_OK(theirs.products->GetProductById(uid_of(gfid_of(product_.get())).get(), their_product.put()));
  ASSERT_TRUE(their_product);
  std::vector<std::string> stored;
  for (int others : {0, 40}) {
    SCOPED_TRACE(others);
    const std::string twin = "Twin" + std::to_string(others);
    create_instance(product_.get(), orvane::com::to_u16(twin).c_str());
    stored.push_back(twin);
    std::vector<ComPtr<IPCatInstance>> made(others + 1);
    for (int i = 0; i <= others; ++i) {
      std::string name = i == others ? "TWIN" + std::to_string(others) : "Theirs" + std::to_string(i);
      ASSERT_HR_OK(their_product->CreatePCatInstance(Bstr(name), Bstr(u""), VARIANT_TRUE, 0, nullptr, nullptr, nullptr,
                                                     made[i].put()))
          << "not stored yet: nothing to see";
    }
    ASSERT_HR_OK(c_.instances->Store());
    advance(5);
    EXPECT_ERROR_INFO(E_INVALIDARG, theirs.instances->Store(),
                      u"Input Name already exists. Please try again with a different name.");
    EXPECT_EQ(stored_names("PCAT_TOPO_INSTANCE"), stored);
    ASSERT_HR_OK(theirs.instances->Cancel());
    ASSERT_HR_OK(theirs.instances->Store());
    EXPECT_EQ(stored_names("PCAT_TOPO_INSTANCE"), stored);
  }
}

// Two writers of one new instance under one product at once: the first is
// held between its check of other writers' names and its commit, and the
// rival cannot store between them.
TEST_P(InstancesTest, WritersRacingOnOneNameStoreOneInstance) {
  other_env_ = rival_connection();
  other_ = make_catalog(other_env_.get());
  ComPtr<IPCatProduct> their_product;
  ASSERT_HR_OK(other_.products->GetProductById(uid_of(gfid_of(product_.get())).get(), their_product.put()));
  ASSERT_TRUE(their_product);
  create_instance(product_.get(), u"Twin");
  ComPtr<IPCatInstance> second;
  ASSERT_HR_OK(their_product->CreatePCatInstance(Bstr(u"TWIN"), Bstr(u""), VARIANT_TRUE, 0, nullptr, nullptr, nullptr,
                                                 second.put()));
  expect_one_of_two_writers_stored(
      c_.instances->core(), [&] { return c_.instances->Store(); }, [&] { return other_.instances->Store(); },
      E_INVALIDARG, u"Input Name already exists. Please try again with a different name.");
  EXPECT_EQ(stored_names("PCAT_TOPO_INSTANCE"), (std::vector<std::string>{"Twin"}));
}

// An instance shows to a user whose grant covers it (on it or above it)
// or lies below it, with its product's Visible flag: hidden products hide
// their instances, and an instance's own flag changes nothing.
TEST_P(InstancesTest, VisibilityByGrantsWithTheProductsFlag) {
  ComPtr<IPCatProduct> hidden;
  ASSERT_HR_OK(c_.products->CreateProduct(Bstr(u"Hidden"), Bstr(u""), VARIANT_FALSE, nullptr, nullptr, nullptr,
                                          series_.get(), nullptr, nullptr, hidden.put()));
  ComPtr<IPCatInstance> shown = create_instance(product_.get(), u"Shown");
  ComPtr<IPCatInstance> under_hidden = create_instance(hidden.get(), u"Under");
  ASSERT_HR_OK(shown->put_Visible(VARIANT_FALSE));
  VARIANT_BOOL visible = VARIANT_FALSE;
  ASSERT_HR_OK(shown->get_Visible(&visible));
  EXPECT_EQ(visible, VARIANT_TRUE) << "the product's flag";
  ASSERT_HR_OK(c_.products->Store());
  ASSERT_HR_OK(c_.instances->Store());
  EXPECT_EQ(row_of(shown.get(), "ACTIVE"), (std::vector<std::string>{"-1"}));

  struct Case {
    bool administrator;
    std::vector<std::u16string> granted;
    std::vector<std::string> listed;
  } cases[] = {{true, {}, {"Shown", "Under"}},
               {false, {}, {}},
               {false, {u"S::TOPO::Se"}, {"Shown"}},  // Under's product is hidden
               {false, {u"S::TOPO::Se::P::Shown"}, {"Shown"}},
               {false, {u"S::TOPO::Se::P::Shown::A"}, {"Shown"}},  // one of its AOIs
               {false, {u"S::TOPO::Se::Any"}, {}},                 // a sibling product's grant
               {false, {u"S::TOPO::Se::Hidden::Under"}, {}},
               {false, {u"S::TOPO::Other::Any"}, {}}};
  for (const Case& c : cases) {
    Catalog& fresh = other();
    fresh.catalog->administrator = c.administrator;
    static_cast<drav::catalog::testing::TestPermissionManager*>(fresh.catalog->permissions.get())->granted = c.granted;
    ComPtr<IPCatInstanceCollection> all;
    ASSERT_HR_OK(fresh.instances->GetAll(all.put()));
    std::vector<std::string> names;
    LONG n = 0;
    all->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IPCatInstance> item;
      all->Item(i, item.put());
      names.push_back(name_of(item.get()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.listed) << c.administrator << " " << c.granted.size();
    release(other_);
    other_env_->Shutdown();
    other_env_ = nullptr;
  }
}

TEST_P(InstancesTest, CopyInstance) {
  ComPtr<IPCatInstance> source = create_instance(product_.get(), u"Source", nullptr, nullptr, 12.5);
  ComPtr<IPCatInstance> copy;
  EXPECT_ERROR_INFO(E_INVALIDARG, source->CopyInstance(Bstr(u"source"), copy.put()),
                    u"Input Name already exists. Please try again with a different name.");
  EXPECT_ERROR_INFO(E_INVALIDARG, source->CopyInstance(Bstr(u"Bad?"), copy.put()),
                    u"Input name contains invalid characters. Please remove the characters and try again.");
  EXPECT_ERROR_INFO(E_POINTER, source->CopyInstance(nullptr, copy.put()), u"Input string is NULL");
  EXPECT_ERROR_INFO(E_INVALIDARG, source->CopyInstance(Bstr(u""), copy.put()), u"Input string is NULL");
  EXPECT_FALSE(copy);
  ASSERT_HR_OK(source->CopyInstance(Bstr(u"Copy"), copy.put()));
  double rotation = 0;
  ASSERT_HR_OK(copy->get_Rotation(&rotation));
  EXPECT_EQ(rotation, 12.5);
  ComPtr<IPCatProduct> parent;
  ASSERT_HR_OK(copy->get_ParentProduct(parent.put()));
  EXPECT_EQ(parent.get(), product_.get());
}

// Areas of interest are reached through the catalog's AOI manager; without
// one, the instance's accessors fail and deleting needs none.
// Without areas of interest in the installation an instance has none to
// lose; areas of interest that cannot be listed stop its deletion.
TEST_P(InstancesTest, AreasOfInterestWithoutTheirManager) {
  const struct {
    const char* label;
    const char16_t* name;
    bool installed;
    HRESULT deleted;
  } cases[] = {{"not installed", u"I", false, S_OK}, {"no manager to list them", u"J", true, E_POINTER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.installed)
      c_.catalog->not_installed.erase(pcatELInstance);
    else
      c_.catalog->not_installed.insert(pcatELInstance);
    ComPtr<IPCatInstance> instance = create_instance(product_.get(), c.name);
    ComPtr<IPCatAOICollection> aois;
    EXPECT_TRUE(FAILED(instance->get_RelatedAOIs(aois.put())));
    ComPtr<IPCatAOI> aoi;
    EXPECT_TRUE(FAILED(instance->GetAOIByName(Bstr(u"A"), aoi.put())));
    EXPECT_HR(c.deleted, c_.instances->DeleteInstance(VARIANT_FALSE, instance.get(), nullptr));
    ComPtr<IUID> id;
    ASSERT_HR_OK(instance->get_ID(id.put()));
    ComPtr<IPCatInstance> found;
    EXPECT_HR(SUCCEEDED(c.deleted) ? S_FALSE : S_OK, c_.instances->GetInstanceById(id.get(), found.put()));
  }
}

// The upgrade step adds "DatabaseId" and the audit columns to every
// instance table, class names holding "_" included; an upgrade over an
// older record only records the current version.
TEST_P(InstancesTest, UpgradeAddsTheDatabaseColumn) {
  namespace t = drav::cdb::testing;
  const std::vector<t::TestColumn> bare = {{u"NAME", halvexFieldTypeString}};
  for (const char16_t* table : {u"PCAT_MY_ROADS_INSTANCE", u"pcat_Rivers_instance", u"PCAT_RIVERS_PRODUCT"})
    t::create_stored_table(workspace(), table, bare, false);
  auto has = [&](const char16_t* table, const char16_t* column) {
    ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace())};
    ComPtr<ITable> opened;
    EXPECT_HR_OK(fw->OpenTable(Bstr(table), opened.put()));
    LONG index = -1;
    if (opened) opened->FindField(Bstr(column), &index);
    return index >= 0;
  };
  ASSERT_HR_OK(CPCatInstanceManager::AddDatabaseIdField(workspace()));
  struct Case {
    const char16_t* table;
    bool upgraded;
  } cases[] = {{u"PCAT_MY_ROADS_INSTANCE", true}, {u"pcat_Rivers_instance", true}, {u"PCAT_RIVERS_PRODUCT", false}};
  for (const Case& c : cases)
    for (const char16_t* column : {u"DatabaseId", u"CREATOR", u"LAST_MOD"})
      EXPECT_EQ(has(c.table, column), c.upgraded)
          << orvane::com::to_utf8(c.table) << " " << orvane::com::to_utf8(column);
  ASSERT_HR_OK(CPCatInstanceManager::AddDatabaseIdField(workspace())) << "columns already there are left";

  ICDBToolVersionManager* registry = environment()->registry();
  ASSERT_HR_OK(drav::cdb::WriteOwnToolVersion(CLSID_PCatInstanceManager, registry, {92, 640, 2, 0}));
  ComPtr<CPCatInstanceManager> upgrader = orvane::com::make_object<CPCatInstanceManager>();
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrader->Upgrade(workspace(), registry, VARIANT_FALSE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  cdbVOCompare compared = cdbVOCOlder;
  ASSERT_HR_OK(upgrader->Compare(workspace(), registry, VARIANT_TRUE, nullptr, &compared));
  EXPECT_EQ(compared, cdbVOCEqual);
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, upgrader->Upgrade(workspace(), nullptr, VARIANT_TRUE, nullptr, &error),
                    u"Input tool version manager is Null");
}

}  // namespace
}  // namespace drav::catalog::testing
