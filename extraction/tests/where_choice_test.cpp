// The where-clause choice of the PN environment on its real managers, on
// both backends, with the catalog as stand-ins: the scoring of class-version
// queries, the walk over the extraction queries of an entry and its
// ancestors, exclusions, refused statements, the synchronisation, and the
// clauses chosen for an instance running against the library's tables;
// and the environment's managers: the order they join its collection in
// and its Compare over them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/core/DRAVSQLStatement.h>
#include <drav/core/string_table.h>
#include <drav/environment_base/manager_collection.h>
#include <drav/testing/error_info.h>
#include <orvane/com/activation.h>
#include <orvane/com/guid.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/system/factory.h>

#include <Ondrel/framework.h>

#include "catalog_doubles.h"
#include "drav/extraction/PNClassVersionQuery.h"
#include "drav/extraction/PNEnvironment.h"
#include "drav/extraction/PNExtractionExclusion.h"
#include "drav/extraction/PNExtractionQuery.h"

namespace drav::extraction {
namespace {

using drav::cdb::testing::LibraryFixture;
using drav::cdb::testing::OnBothBackends;
using namespace drav::extraction::testing;

// Runs the where-clause choice against stored tables, with the catalog faked in memory. The
// fixture builds a chain of class, series, product, instance and area of interest, and three links
// of one class version: to ROADS, to RIVERS and to no dataset. Tests add queries through the
// managers and ask for the statement chosen for a link and an entry. restart() drops what was not
// stored and reads the tables again, so it serves both to clear a case and to prove that something
// was saved. Later tests compare manager versions, collection order and lookup by table name.
std::u16string gfid(int kind, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "{%08d-0000-4000-8000-%012d}", kind, n);
  std::string s(text);
  return std::u16string(s.begin(), s.end());
}

// Makes a statement with just these two clauses set. Most callers pass an empty from clause, which
// lets a test see whether the choice filled one in.
ComPtr<IDRAVSQLStatement> statement(const char16_t* from, const char16_t* where) {
  ComPtr<IDRAVSQLStatement> s;
  EXPECT_HR_OK(drav::core::CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, s.put_void()));
  s->put_FromClause(Bstr(from));
  s->put_WhereClause(Bstr(where));
  return s;
}

std::string where_of(IDRAVSQLStatement* s) {
  if (!s) return "<none>";
  Bstr text;
  s->get_WhereClause(text.put());
  return text.utf8();
}
// Gives an empty text for a null statement too, so callers check first that there is one where the
// difference matters.
std::string from_of(IDRAVSQLStatement* s) {
  Bstr text;
  if (s) s->get_FromClause(text.put());
  return text.utf8();
}

class WhereChoiceTest : public OnBothBackends<LibraryFixture> {
 protected:
  // The order matters: tables and the catalog component come first, then the fakes, and the PN
  // environment is started last, on top of them.
  void SetUp() override {
    LibraryFixture::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it is
    // checked here before the workspace is used.
    if (IsSkipped() || HasFatalFailure()) return;
    namespace t = drav::cdb::testing;
    // The ID columns are 38 wide, the length of a braced GUID text such as gfid makes: 32 digits,
    // 4 hyphens and 2 braces.
    t::create_stored_table(workspace(), u"PN_EXTRACTIONQUERY",
                           {{u"QUERY", halvexFieldTypeBlob},
                            {u"CLASSVERSIONDATASETID", halvexFieldTypeString, 38},
                            {u"ENTRYID", halvexFieldTypeString, 38},
                            {u"OVERRIDE", halvexFieldTypeInteger}});
    // The older layout keeps both clauses as plain text and has no AOITYPEID column; the newer one
    // keeps whole statements in blobs.
    if (legacy_class_version_table_)
      t::create_stored_table(workspace(), u"PN_CLASSVERSIONQUERY",
                             {{u"CLASSVERSIONDATASETID", halvexFieldTypeString, 38},
                              {u"SERIESTYPEID", halvexFieldTypeString, 38},
                              {u"PRODUCTTYPEID", halvexFieldTypeString, 38},
                              {u"INSTANCETYPEID", halvexFieldTypeString, 38},
                              {u"WHERECLAUSE", halvexFieldTypeString},
                              {u"OLDWHERECLAUSE", halvexFieldTypeString}});
    else
      t::create_stored_table(workspace(), u"PN_CLASSVERSIONQUERY",
                             {{u"QUERY", halvexFieldTypeBlob},
                              {u"CLASSVERSIONDATASETID", halvexFieldTypeString, 38},
                              {u"SERIESTYPEID", halvexFieldTypeString, 38},
                              {u"PRODUCTTYPEID", halvexFieldTypeString, 38},
                              {u"INSTANCETYPEID", halvexFieldTypeString, 38},
                              {u"AOITYPEID", halvexFieldTypeString, 38},
                              {u"OLDQUERY", halvexFieldTypeBlob}});
    t::create_stored_table(workspace(), u"PN_EXTRACTIONEXCLUSION",
                           {{u"CLASSVERSIONDATASETID", halvexFieldTypeString, 38},
                            {u"CARTO", halvexFieldTypeInteger},
                            {u"REPLICATE", halvexFieldTypeInteger}});
    t::create_stored_table(workspace(), u"ROADS", {{u"CLASS", halvexFieldTypeInteger}}, false);
    t::create_stored_table(workspace(), u"RIVERS", {{u"WIDTH", halvexFieldTypeInteger}}, false);
    // ROADS gets CLASS 1 to 4 and RIVERS gets WIDTH 10, 20, 30 and 40. Later row counts rest on
    // these values: CLASS >= 3 selects two rows, WIDTH > 15 selects three.
    for (int i = 1; i <= 4; ++i) {
      sql_exec("INSERT INTO ROADS (GFID, CLASS) VALUES ('r" + std::to_string(i) + "', " + std::to_string(i) + ")");
      sql_exec("INSERT INTO RIVERS (GFID, WIDTH) VALUES ('w" + std::to_string(i) + "', " + std::to_string(i * 10) +
               ")");
    }
    for (const CLSID* tool :
         {&CLSID_PNExtractionQueryManager, &CLSID_PNClassVersionQueryManager, &CLSID_PNExtractionExclusionManager})
      register_tool(*tool);
    orvane::com::register_builtin_class(CLSID_ProductManagerCollection, u"",
                                        drav::environments::CreateProductManagerCollection);
    // What a statement's copy is made of.
    orvane::com::register_builtin_class(CLSID_DRAVSQLStatement, u"", drav::core::CreateDRAVSQLStatement);
    // The catalog has to be known under this name before restart() initializes the PN environment
    // with the same environment object.
    environment()->add_component(u"PCatEnvironment", catalog_.get());

    version_ = make_object<ClassVersion>();
    version_->identify(gfid(1, 1));
    roads_ = dataset(u"ROADS");
    rivers_ = dataset(u"RIVERS");
    roads_link_ = link(roads_.get());
    rivers_link_ = link(rivers_.get());
    // A link with no dataset. Queries stored for it can apply to any dataset of the class version.
    any_link_ = link(nullptr);
    // Four entry types are made, but other_type_ is given to no entry, so a query that names it
    // fits none of them.
    for (auto* t : {&series_type_, &product_type_, &instance_type_, &other_type_}) {
      *t = make_object<EntryType>();
      (*t)->identify(gfid(3, ++next_));
      catalog_->types->types.push_back(*t);
    }
    // Each entry takes the one before it as parent. The class entry has neither parent nor type,
    // and the area of interest has a parent but no type of its own.
    class_ = entry<ClassEntry>(pcatELClass, nullptr, nullptr);
    series_ = entry<Series>(pcatELSeries, class_.get(), series_type_.get());
    product_ = entry<Product>(pcatELProduct, series_.get(), product_type_.get());
    instance_ = entry<Instance>(pcatELInstance, product_.get(), instance_type_.get());
    aoi_ = entry<AOI>(pcatELAOI, instance_.get(), nullptr);
    restart();
  }
  // The PN environment is shut down and released before the base takes its workspace away. It can
  // be null here when SetUp returned early.
  void TearDown() override {
    if (pn_) pn_->Shutdown();
    pn_ = nullptr;
    LibraryFixture::TearDown();
  }

  // Makes a dataset under the shared model version unless the test passes its own. The running
  // number keeps IDs apart across datasets, links, types and entries.
  ComPtr<Dataset> dataset(const char16_t* name, ModelVersion* model = nullptr) {
    auto d = make_object<Dataset>();
    d->identify(gfid(2, ++next_));
    d->name = name;
    d->model = model ? model : model_.get();
    return d;
  }
  // Adds a link of version_ to the catalog's list, so links made inside a test join those of SetUp
  // when statements are asked for a whole class version.
  ComPtr<Link> link(ICKBDataset* dataset) {
    auto l = make_object<Link>();
    l->identify(gfid(4, ++next_));
    l->version = version_.get();
    l->dataset = dataset;
    catalog_->links->links.push_back(l);
    return l;
  }
  // Makes an entry of the fake class E. The parent comes as IUnknown because the fakes implement
  // different entry interfaces, and it is queried for the common one.
  template <typename E>
  ComPtr<E> entry(pcatEntryLevel level, IUnknown* parent, IPCatEntryType* type) {
    auto e = make_object<E>();
    e->identify(gfid(5, ++next_));
    // The level is kept on the entry's ID object, separately from the C++ class, so a test can
    // make the two disagree.
    e->pcat_id->level = level;
    if (parent) parent->QueryInterface(IPCatEntry::iid, e->parent.put_void());
    e->type = type;
    return e;
  }
  // A PN environment started anew: its managers read the tables again.
  void restart() {
    // Cancel before Shutdown discards what was not stored: a query added without a Store is gone
    // after a restart. On the first call, from SetUp, there is no environment yet.
    if (pn_) pn_->Cancel();
    if (pn_) pn_->Shutdown();
    pn_ = nullptr;
    ASSERT_HR_OK(CreatePNEnvironment(nullptr, IPNEnvironment::iid, pn_.put_void()));
    ASSERT_HR_OK(pn_->Initialize(environment()));
  }
  ComPtr<IPNUtils> utils() { return ComPtr<IPNUtils>(pn_); }
  ComPtr<IPNClassVersionQueryManager> cv_queries() {
    ComPtr<IPNClassVersionQueryManager> m;
    EXPECT_HR_OK(pn_->get_PNClassVersionQueryManager(m.put()));
    return m;
  }
  // The environment hands out the plain manager interface; creating, deleting and overriding
  // queries need the editing one, so it is queried here.
  ComPtr<IPNExtractionQueryManagerEdit> queries() {
    ComPtr<IPNExtractionQueryManager> m;
    EXPECT_HR_OK(pn_->get_PNExtractionQueryManager(m.put()));
    return ComPtr<IPNExtractionQueryManagerEdit>(m);
  }
  // Adds a class-version query with where as its current clause and old as its previous one. A
  // null type leaves that level open; the area-of-interest type is always left null.
  ComPtr<IPNClassVersionQuery> add_cv(const char16_t* where, IPCatClassVersionDatasetRelationship* l,
                                      IPCatEntryType* s = nullptr, IPCatEntryType* p = nullptr,
                                      IPCatEntryType* i = nullptr, const char16_t* old = u"") {
    ComPtr<IPNClassVersionQuery> q;
    EXPECT_HR_OK(cv_queries()->CreateClassVersionQuery(statement(u"", where).get(), statement(u"", old).get(), s, p, i,
                                                       nullptr, l, q.put()));
    return q;
  }
  // Adds an extraction query that belongs to one entry. keep_own becomes the override flag, which
  // shields the query from synchronisation.
  ComPtr<IPNExtractionQuery> add_eq(const char16_t* where, IPCatClassVersionDatasetRelationship* l, IUnknown* owner,
                                    bool keep_own = false, const char16_t* from = u"") {
    ComPtr<IPCatEntry> e;
    owner->QueryInterface(IPCatEntry::iid, e.put_void());
    ComPtr<IPNExtractionQuery> q;
    EXPECT_HR_OK(queries()->CreateExtractionQuery(statement(from, where).get(), l, e.get(),
                                                  keep_own ? VARIANT_TRUE : VARIANT_FALSE, q.put()));
    return q;
  }
  // The statement chosen for a link and an entry.
  HRESULT choose(IPCatClassVersionDatasetRelationship* l, IUnknown* owner, ComPtr<IDRAVSQLStatement>& out) {
    // Cleared first, so a statement from an earlier call can't pass for the result of a failed
    // one.
    out = nullptr;
    ComPtr<IPCatEntry> e;
    owner->QueryInterface(IPCatEntry::iid, e.put_void());
    ComPtr<IPNSQLStatement> pair;
    // The code is returned unchecked, because S_FALSE for an excluded dataset and E_INVALIDARG for
    // a refused clause are results that tests look for.
    const HRESULT hr = utils()->GetSQLStatement(l, e.get(), pair.put());
    if (pair) {
      ComPtr<IPCatClassVersionDatasetRelationship> back;
      EXPECT_HR_OK(pair->get_ClassVersionDataset(back.put()));
      // The pair names the link that was asked for, even when the query behind it was stored for
      // the dataset-less link.
      EXPECT_EQ(back.get(), l);
      EXPECT_HR_OK(pair->get_SQLStatement(out.put()));
    }
    return hr;
  }
  std::string chosen(IPCatClassVersionDatasetRelationship* l, IUnknown* owner) {
    ComPtr<IDRAVSQLStatement> s;
    EXPECT_HR(S_OK, choose(l, owner, s));
    return where_of(s.get());
  }
  // Counts the rows of a library table that the statement's where clause selects, so a clause is
  // also proved to run. The table comes from the name given here, not from the from clause.
  LONG rows_selected(const char16_t* table_name, IDRAVSQLStatement* s) {
    ComPtr<IWorkspace> w(workspace());
    ComPtr<IFeatureWorkspace> fw(w);
    ComPtr<ITable> table;
    EXPECT_HR_OK(fw->OpenTable(Bstr(table_name), table.put()));
    ComPtr<IQueryFilter> filter;
    EXPECT_HR_OK(
        orvane::geodatabase::create_geodatabase_object(CLSID_QueryFilter, IQueryFilter::iid, filter.put_void()));
    Bstr where;
    s->get_WhereClause(where.put());
    EXPECT_HR_OK(filter->put_WhereClause(where.get()));
    // Starts below any real count, so a call that writes nothing can't look like an empty
    // selection.
    LONG count = -1;
    EXPECT_HR_OK(table->RowCount(filter.get(), &count));
    return count;
  }

  ComPtr<Catalog> catalog_ = make_object<Catalog>();
  // The datasets' model version: without a workspace unless a test gives it
  // the library's, which holds the model's tables here.
  ComPtr<ModelVersion> model_ = make_object<ModelVersion>();
  ComPtr<ClassVersion> version_;
  ComPtr<Dataset> roads_, rivers_;
  ComPtr<Link> roads_link_, rivers_link_, any_link_;
  ComPtr<EntryType> series_type_, product_type_, instance_type_, other_type_;
  ComPtr<ClassEntry> class_;
  ComPtr<Series> series_;
  ComPtr<Product> product_;
  ComPtr<Instance> instance_;
  ComPtr<AOI> aoi_;
  ComPtr<IPNEnvironment> pn_;
  // One counter for datasets, links, types and entries; each use raises it first, so numbers start
  // at 1.
  int next_ = 0;
  // Read once by SetUp to pick the table layout, so it has to be set before SetUp runs.
  bool legacy_class_version_table_ = false;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(WhereChoiceTest);

// A library whose class-version query table is of the release before
// statements and the area-of-interest type.
class ClassVersionUpgradeTest : public WhereChoiceTest {
 protected:
  // The constructor is early enough: the test framework runs it before SetUp.
  ClassVersionUpgradeTest() { legacy_class_version_table_ = true; }
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(ClassVersionUpgradeTest);

// Types of a class-version query: none, the entry's own, another.
enum Ty { N, Own, Other };
// One scoring case: the queries to add, the level of the entry that asks, and the clause and from
// text expected back.
struct CvCase {
  const char* what;
  pcatEntryLevel level;
  struct Query {
    const char16_t* where;
    // Stand for a null type, the type of the entry at that level in the chain, and a type that no
    // entry has.
    Ty series, product, instance;
    bool for_roads;  // else dataset-less
  };
  std::vector<Query> queries;
  std::string expected;  // "<none>" when nothing applies
  std::string from;      // of the statement handed out
};

// The lowest score wins. For an instance, an open series type costs 1, an open product type 2, an
// open instance type 4 and a dataset-less query 8. Own series alone scores 2 + 4 = 6 and loses to
// own product alone with 1 + 4 = 5; a typeless query for the dataset scores 7 and beats a fully
// typed dataset-less one with 8. A type that is set and differs rules the query out, whatever the
// rest scores.
TEST_P(WhereChoiceTest, ClassVersionQueriesScoreAgainstTheEntrysTypes) {
  const CvCase cases[] = {
      {"series: its series type (0) beats no type (1)",
       pcatELSeries,
       {{u"A = 1", N, N, N, true}, {u"A = 2", Own, N, N, true}},
       "A = 2",
       ""},
      {"instance: a product type (1+4) beats a series type (2+4)",
       pcatELInstance,
       {{u"A = 1", Own, N, N, true}, {u"A = 2", N, Own, N, true}},
       "A = 2",
       ""},
      {"instance: typeless for the dataset (7) beats all types dataset-less (8)",
       pcatELInstance,
       {{u"A = 1", Own, Own, Own, false}, {u"A = 2", N, N, N, true}},
       "A = 2",
       ""},
      {"a type set and different is skipped; dataset-less is retargeted",
       pcatELInstance,
       {{u"CLASS = 1", Other, N, N, true}, {u"CLASS = 2", Own, Own, Own, false}},
       "CLASS = 2",
       "ROADS"},
      {"class level: only queries without types",
       pcatELClass,
       {{u"A = 1", Own, N, N, true}, {u"A = 2", N, N, N, true}},
       "A = 2",
       ""},
      {"product level: an instance type never fits", pcatELProduct, {{u"A = 1", N, N, Own, true}}, "<none>", ""},
      {"an area of interest scores as its instance",
       pcatELAOI,
       {{u"A = 1", N, N, Own, true}, {u"A = 2", Own, Own, N, true}},
       "A = 1",
       ""},
      {"nothing at all", pcatELInstance, {}, "<none>", ""},
  };
  // In the order series, product, instance, the same order as the wanted array below, since one
  // index walks both.
  EntryType* own[3] = {series_type_.get(), product_type_.get(), instance_type_.get()};
  for (const CvCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The queries of the previous case were never stored, so the restart removes them.
    restart();
    for (const auto& q : c.queries) {
      IPCatEntryType* t[3];
      const Ty wanted[3] = {q.series, q.product, q.instance};
      for (int k = 0; k < 3; ++k) t[k] = wanted[k] == N ? nullptr : wanted[k] == Own ? own[k] : other_type_.get();
      add_cv(q.where, q.for_roads ? roads_link_.get() : any_link_.get(), t[0], t[1], t[2]);
    }
    // Indexed by the entry level itself, so the order has to follow the enumeration: class at 2 up
    // to area of interest at 6. The first two places belong to levels that no case uses.
    IUnknown* entries[] = {nullptr, nullptr, class_.get(), series_.get(), product_.get(), instance_.get(), aoi_.get()};
    ComPtr<IDRAVSQLStatement> s;
    // S_OK is expected in each case, also where nothing applies; then the statement is null.
    ASSERT_HR(S_OK, choose(roads_link_.get(), entries[c.level], s));
    EXPECT_EQ(where_of(s.get()), c.expected);
    if (s) {
      EXPECT_EQ(from_of(s.get()), c.from);
    }
  }
}

// Two typeless queries for the same dataset score alike, so the ID decides.
TEST_P(WhereChoiceTest, EqualScoresGoToTheLowerID) {
  auto first = add_cv(u"A = 1", roads_link_.get());
  auto second = add_cv(u"A = 2", roads_link_.get());
  std::u16string a, b;
  drav::cdb::object_key(first.get(), a);
  drav::cdb::object_key(second.get(), b);
  // The managers give out the IDs, so the test reads both keys and works out the expected winner
  // instead of trusting the order of creation.
  EXPECT_EQ(chosen(roads_link_.get(), instance_.get()), a < b ? "A = 1" : "A = 2");
}

// An extraction query of the entry or of an ancestor goes before class-version queries, and the
// nearest one wins. The queries are added step by step, so each check shows what the last addition
// changed.
TEST_P(WhereChoiceTest, ExtractionQueriesOfTheEntryAndItsAncestors) {
  add_cv(u"CV = 1", roads_link_.get());
  add_eq(u"CLASSLEVEL = 1", roads_link_.get(), class_.get());
  EXPECT_EQ(chosen(roads_link_.get(), instance_.get()), "CV = 1") << "a class entry's query is never used";
  add_eq(u"S = 1", roads_link_.get(), series_.get());
  add_eq(u"P = 1", roads_link_.get(), product_.get());
  // Nearer than the product's query but stored for RIVERS, so it must not affect the choice for
  // ROADS.
  add_eq(u"OTHER = 1", rivers_link_.get(), instance_.get());
  EXPECT_EQ(chosen(roads_link_.get(), instance_.get()), "P = 1") << "the nearest ancestor's";
  EXPECT_EQ(chosen(roads_link_.get(), aoi_.get()), "P = 1");
  EXPECT_EQ(chosen(roads_link_.get(), series_.get()), "S = 1");
  // Even for the class entry itself its own extraction query is passed over, and the class-version
  // query answers.
  EXPECT_EQ(chosen(roads_link_.get(), class_.get()), "CV = 1");
  // The instance's own query is dataset-less, while the product above it has one for ROADS. The
  // nearer entry wins over the better fit of the dataset.
  add_eq(u"CLASS = 1", any_link_.get(), instance_.get());
  ComPtr<IDRAVSQLStatement> s;
  ASSERT_HR(S_OK, choose(roads_link_.get(), instance_.get(), s));
  EXPECT_EQ(where_of(s.get()), "CLASS = 1") << "the entry's own dataset-less query, for the dataset";
  EXPECT_EQ(from_of(s.get()), "ROADS");
  ComPtr<IDRAVSQLStatement> again;
  // Asked for the dataset-less link after the ROADS call, the same query still has an empty from
  // clause, so the table name was put into a copy.
  ASSERT_HR(S_OK, choose(any_link_.get(), instance_.get(), again));
  EXPECT_EQ(from_of(again.get()), "") << "the stored statement keeps its own from clause";
}

TEST_P(WhereChoiceTest, ExclusionsKeepADatasetOut) {
  add_cv(u"A = 1", roads_link_.get());
  ComPtr<IPNExtractionExclusionManager> exclusions;
  ASSERT_HR_OK(pn_->get_PNExtractionExclusionManager(exclusions.put()));
  // The replicate flag alone decides: when it is false the dataset is left out with S_FALSE,
  // whatever carto says. The carto value is just checked to survive storing.
  struct {
    VARIANT_BOOL replicate, carto;
    HRESULT expected;
  } const cases[] = {{VARIANT_TRUE, VARIANT_TRUE, S_OK},
                     {VARIANT_FALSE, VARIANT_FALSE, S_FALSE},
                     {VARIANT_FALSE, VARIANT_TRUE, S_FALSE},
                     {VARIANT_TRUE, VARIANT_FALSE, S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "replicate " << c.replicate << " carto " << c.carto);
    ComPtr<IPNExtractionExclusion> made;
    ASSERT_HR_OK(exclusions->CreateExtractionExclusion(c.replicate, c.carto, roads_link_.get(), made.put()));
    // Stored and restarted, so the choice works on an exclusion read from the table and not on the
    // object made above.
    ASSERT_HR_OK(pn_->Store());
    restart();
    // The manager has to be fetched again, because the pointer still refers to the one of the
    // environment that was shut down.
    ASSERT_HR_OK(pn_->get_PNExtractionExclusionManager(exclusions.put()));
    ComPtr<IDRAVSQLStatement> s;
    EXPECT_HR(c.expected, choose(roads_link_.get(), instance_.get(), s));
    EXPECT_HR(S_OK, choose(rivers_link_.get(), instance_.get(), s)) << "other links are not excluded";
    ComPtr<IPNExtractionExclusion> stored;
    ASSERT_HR_OK(exclusions->GetExtractionExclusionByClassVersionDataset(roads_link_.get(), stored.put()));
    VARIANT_BOOL carto = 0;
    ASSERT_HR_OK(stored->get_Carto(&carto));
    EXPECT_EQ(carto, c.carto);
    ASSERT_HR_OK(ComPtr<IPNExtractionExclusionManager>(exclusions)->get_ID(Bstr().put()));
    // Deletion goes through the concrete manager class. Together with the Store below it leaves no
    // exclusion for this link when the next case creates one.
    dynamic_cast<CPNExtractionExclusionManager*>(exclusions.get())->DeleteExclusion(stored.get());
    ASSERT_HR_OK(pn_->Store());
  }
}

TEST_P(WhereChoiceTest, RefusedArgumentsAndEntries) {
  // A Series object whose recorded level is the solution's: the refusal must rest on the level,
  // not on the interfaces the entry has.
  auto solution = entry<Series>(pcatELSolution, nullptr, nullptr);
  ComPtr<IPCatEntry> entry_of(ComPtr<IPCatEntry>(static_cast<IPCatEntry*>(instance_.get())));
  ComPtr<IPNSQLStatement> pair;
  // The macro compares the error text as well as the code, and where given also the source name
  // and the interface the error is reported for.
  EXPECT_ERROR_INFO(E_INVALIDARG, utils()->GetSQLStatement(nullptr, entry_of.get(), pair.put()),
                    u"Input Class Version Dataset Relationship is NULL", PROGID_PNEnvironment, IPNEnvironment::iid);
  EXPECT_ERROR_INFO(E_INVALIDARG, utils()->GetSQLStatement(roads_link_.get(), nullptr, pair.put()),
                    u"Input Entry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, utils()->GetSQLStatement(roads_link_.get(), entry_of.get(), nullptr),
                    u"Output Pointer is NULL");
  EXPECT_ERROR_INFO(E_INVALIDARG,
                    utils()->GetSQLStatement(roads_link_.get(), static_cast<IPCatSeries*>(solution.get()), pair.put()),
                    u"Input Entry is at the wrong level");
  ComPtr<IPNSQLStatementCollection> all;
  EXPECT_ERROR_INFO(E_INVALIDARG, utils()->GetSQLStatements(nullptr, entry_of.get(), all.put()),
                    u"Input Class Version is NULL");
  // A null class version gives E_POINTER here, where GetSQLStatements answers E_INVALIDARG for the
  // same mistake.
  EXPECT_ERROR_INFO(E_POINTER, utils()->SynchronizeWhereClauses(nullptr), u"Input ClassVersion is NULL");
}

TEST_P(WhereChoiceTest, StoredStatementsThatTheGrammarRefusesAreNotHandedOut) {
  // A second statement after a semicolon, a comment, an unknown function and a text that is never
  // closed.
  const char16_t* refused[] = {u"CLASS = 1; DROP TABLE ROADS", u"CLASS = 1 -- comment", u"NOSUCHFUNC(CLASS) = 1",
                               u"CLASS = 'open"};
  for (const char16_t* where : refused) {
    SCOPED_TRACE(Bstr(where).utf8());
    restart();
    ComPtr<IPNExtractionQuery> refused_query;
    // The first barrier is creation: the clause is refused before a query exists.
    EXPECT_HR(E_INVALIDARG, queries()->CreateExtractionQuery(statement(u"ROADS", where).get(), roads_link_.get(),
                                                             static_cast<IPCatInstance*>(instance_.get()),
                                                             VARIANT_FALSE, refused_query.put()));
    // Text that came in some other way (a stored row, an edit of the
    // statement object) is refused where it is chosen.
    auto q = add_eq(u"CLASS = 1", roads_link_.get(), instance_.get(), false, u"ROADS");
    ComPtr<IDRAVSQLStatement> kept;
    ASSERT_HR_OK(q->get_SQLStatement(kept.put()));
    // get_SQLStatement hands out the query's own object, so this edit changes the kept clause
    // without passing the checks of creation or of the setter. The choice has to check again.
    ASSERT_HR_OK(kept->put_WhereClause(Bstr(where)));
    ComPtr<IDRAVSQLStatement> s;
    EXPECT_HR(E_INVALIDARG, choose(roads_link_.get(), instance_.get(), s));
    EXPECT_FALSE(s);
  }
  restart();
  // With a workspace on the model version, the table name of a retargeted statement can be checked
  // against the tables there.
  model_->workspace = workspace();
  // The dataset's name would become the from clause when the dataset-less query is copied for it.
  // It is no table of the workspace, so the choice fails.
  auto elsewhere = link(dataset(u"ROADS; DROP TABLE RIVERS").get());
  add_eq(u"CLASS = 1", any_link_.get(), instance_.get());
  ComPtr<IDRAVSQLStatement> s;
  EXPECT_HR(E_INVALIDARG, choose(elsewhere.get(), instance_.get(), s))
      << "a retargeted statement names a table of the workspace";
}

// A where clause that is kept is text: a control character other than
// SQL's white space tab, line feed and carriage return, or half of a
// surrogate pair, is refused wherever a clause is handed in to be kept
// (either manager's creation, either statement setter of a query), named
// with its position; nothing is registered and the queries keep theirs.
TEST_P(WhereChoiceTest, KeptWhereClausesHoldingControlCharactersAreRefused) {
  // One stored query of each kind, on different links, so the end of the test can tell that both
  // kept their clauses.
  ComPtr<IPNExtractionQuery> eq = add_eq(u"CLASS = 1", roads_link_.get(), instance_.get(), false, u"ROADS");
  ComPtr<IPNClassVersionQuery> cv = add_cv(u"CLASS = 2", rivers_link_.get(), nullptr, nullptr, nullptr, u"CLASS = 3");
  ASSERT_HR_OK(pn_->Store());
  // Positions start at 1 and count characters, not UTF-16 units. In the first text the eight
  // characters "CLASS = " are followed by a quote at 9 and the letter a at 10, which puts U+0001
  // at 11. In the fourth the map sign at 10 takes two units but counts once, so U+0085 is at 11.
  const struct {
    std::u16string where;
    std::u16string_view refusal;
  } cases[] = {
      {u"CLASS = 'a\u0001b'",
       u"Input where clause holds a control character (U+0001) at position 11. Please remove it and try again."},
      {u"\"CL\u001b[2JASS\" = 1",
       u"Input where clause holds a control character (U+001B) at position 4. Please remove it and try again."},
      {u"CLASS = 1\vOR CLASS = 2",
       u"Input where clause holds a control character (U+000B) at position 10. Please remove it and try again."},
      {u"CLASS = '\U0001F5FA\u0085'",
       u"Input where clause holds a control character (U+0085) at position 11. Please remove it and try again."},
      {u"CLASS = '\xD800'",
       u"Input where clause holds half of a UTF-16 surrogate pair (U+D800) at position 10. "
       u"Please remove it and try again."},
  };
  const std::u16string_view source = PROGID_PNEnvironment;
  for (const auto& c : cases) {
    SCOPED_TRACE(Bstr(c.refusal).utf8());
    ComPtr<IDRAVSQLStatement> refused = statement(u"ROADS", c.where.c_str());
    ComPtr<IPNExtractionQuery> no_eq;
    EXPECT_ERROR_INFO(
        E_INVALIDARG,
        queries()->CreateExtractionQuery(refused.get(), roads_link_.get(), static_cast<IPCatInstance*>(instance_.get()),
                                         VARIANT_FALSE, no_eq.put()),
        c.refusal, source, IPNEnvironment::iid);
    EXPECT_FALSE(no_eq);
    ComPtr<IPNClassVersionQuery> no_cv;
    ComPtr<IDRAVSQLStatement> fit = statement(u"", u"CLASS = 1");
    // The refused statement is passed once as the current and once as the old one, each time
    // beside a good one, so both arguments are seen to be checked.
    for (auto [now, old] : {std::pair{refused.get(), fit.get()}, std::pair{fit.get(), refused.get()}})
      EXPECT_ERROR_INFO(E_INVALIDARG,
                        cv_queries()->CreateClassVersionQuery(now, old, nullptr, nullptr, nullptr, nullptr,
                                                              roads_link_.get(), no_cv.put()),
                        c.refusal, source, IPNEnvironment::iid);
    EXPECT_FALSE(no_cv);
    // The setters refuse the same statement with the same text, and they report the environment as
    // source, as creation does.
    EXPECT_ERROR_INFO(E_INVALIDARG, eq->put_SQLStatement(refused.get()), c.refusal, source, IPNEnvironment::iid);
    EXPECT_ERROR_INFO(E_INVALIDARG, cv->put_SQLStatement(refused.get()), c.refusal, source, IPNEnvironment::iid);
    EXPECT_ERROR_INFO(E_INVALIDARG, cv->put_OldSQLStatement(refused.get()), c.refusal, source, IPNEnvironment::iid);
  }
  // One row in each table after a Store: none of the refused creations left a query behind to be
  // written.
  ASSERT_HR_OK(pn_->Store());
  EXPECT_EQ(sql_rows("PN_EXTRACTIONQUERY", "GFID").size(), 1u);
  EXPECT_EQ(sql_rows("PN_CLASSVERSIONQUERY", "GFID").size(), 1u);
  restart();
  // Read back from the tables, both queries still have their first clauses, so the refused setters
  // changed nothing.
  EXPECT_EQ(chosen(roads_link_.get(), instance_.get()), "CLASS = 1");
  EXPECT_EQ(chosen(rivers_link_.get(), instance_.get()), "CLASS = 2");

  // Tab, line feed and carriage return are kept, in a new query and a set
  // statement alike.
  const char16_t* spaced = u"CLASS = 1\tOR\nCLASS = 2\r\n";
  add_eq(spaced, roads_link_.get(), product_.get(), false, u"ROADS");
  ComPtr<IPNClassVersionQueryCollection> all;
  ASSERT_HR_OK(cv_queries()->GetAll(all.put()));
  ComPtr<IPNClassVersionQuery> kept;
  // The library holds one class-version query at this point, so the first item is the one made for
  // RIVERS.
  ASSERT_HR_OK(all->Item(0, kept.put()));
  // This goes through the setter, while the extraction query above was created with the same text;
  // both ways have to keep the white space.
  ASSERT_HR_OK(kept->put_SQLStatement(statement(u"", spaced).get()));
  ASSERT_HR_OK(pn_->Store());
  restart();
  // The product's query was added on the same link but lies one level up, so the instance doesn't
  // see it.
  EXPECT_EQ(chosen(roads_link_.get(), instance_.get()), "CLASS = 1") << "the instance's own query comes first";
  EXPECT_EQ(chosen(roads_link_.get(), product_.get()), Bstr(spaced).utf8());
  EXPECT_EQ(chosen(rivers_link_.get(), instance_.get()), Bstr(spaced).utf8());
}

// A dataset-less query copied for a dataset runs on the dataset's table in
// the extraction-query workspace when one is set, else in the dataset's
// model version's workspace (never the library's, which holds no model
// tables); where that workspace cannot be opened the table is not checked.
TEST_P(WhereChoiceTest, ARetargetedStatementIsCheckedWhereItRuns) {
  // Makes a second database beside the library. TOWNS exists there and not in the library, so the
  // answer shows which workspace was looked at.
  ComPtr<IWorkspaceFactory> factory;
  ASSERT_HR_OK(orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put()));
  ComPtr<IWorkspaceName> made;
  ASSERT_HR_OK(factory->Create(Bstr(folder_->dir()), Bstr(u"model.mdb"), nullptr, 0, made.put()));
  ComPtr<IWorkspace> model_workspace;
  ASSERT_HR_OK(factory->OpenFromFile(Bstr(folder_->dir() + "/model.mdb"), 0, model_workspace.put()));
  drav::cdb::testing::create_stored_table(model_workspace.get(), u"TOWNS", {{u"NAME", halvexFieldTypeString}}, false);
  // A model version of its own, so the cases can change its workspace and its open result without
  // touching the fixture's.
  auto model = make_object<ModelVersion>();
  auto towns_link = link(dataset(u"TOWNS", model.get()).get());
  // Stored for the dataset-less link, so a choice for TOWNS has to copy it and fill in the table
  // name.
  add_eq(u"NAME = 'Bern'", any_link_.get(), instance_.get());
  const std::string refused = "The dataset \"TOWNS\" is not a table of the workspace";
  // The extraction-query workspace goes first when it is set: in the fourth case it is the
  // library, which lacks TOWNS, and the statement is refused although the model's workspace has
  // the table. With none set and no model workspace to be had, whether opening fails or gives
  // null, the statement is handed out unchecked.
  const struct {
    const char* what;
    IWorkspace* model_has;  // the model version's workspace
    HRESULT opened;         // what opening it answers
    IWorkspace* query_workspace;
    const char* failure;  // null: handed out
  } cases[] = {
      {"in the model's workspace", model_workspace.get(), S_OK, nullptr, nullptr},
      {"a model workspace that cannot be opened", nullptr, E_FAIL, nullptr, nullptr},
      {"a model version without a workspace", nullptr, S_OK, nullptr, nullptr},
      {"an extraction-query workspace without the table", model_workspace.get(), S_OK, workspace(), refused.c_str()},
      {"in the extraction-query workspace", nullptr, E_FAIL, model_workspace.get(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model->workspace = c.model_has;
    model->opened = c.opened;
    // Passing null takes away the workspace of an earlier case.
    ASSERT_HR_OK(pn_->put_PNExtractionQueryWorkspace(c.query_workspace));
    ComPtr<IDRAVSQLStatement> s;
    if (c.failure) {
      EXPECT_ERROR_INFO(E_INVALIDARG, choose(towns_link.get(), instance_.get(), s), Bstr(c.failure).view());
      EXPECT_FALSE(s);
      continue;
    }
    // Success also has to leave no error text. In the second case opening the model's workspace
    // fails inside the call, and that error must not reach the caller.
    EXPECT_ERROR_INFO(S_OK, choose(towns_link.get(), instance_.get(), s), u"");
    EXPECT_EQ(where_of(s.get()), "NAME = 'Bern'");
    EXPECT_EQ(from_of(s.get()), "TOWNS");
  }
}

// A where clause is checked against the columns of the table it reads,
// whichever query it comes from: a name (quoted or not) that is no column
// is refused where the clause is chosen, named in the message.
TEST_P(WhereChoiceTest, NamesThatAreNoColumnOfTheTableAreRefusedWhereChosen) {
  // Within a quoted name a doubled quote stands for one quote, so everything up to the last quote
  // is a single long name. It is refused as an unknown field, and the message shows it with the
  // quote undoubled.
  const char16_t* const injected = u"\"CLASS\"\"; DROP TABLE ROADS; --\" = 1";
  const std::u16string injected_refusal =
      u"The stored where clause is refused: unknown field 'CLASS\"; DROP TABLE ROADS; --' (at position 0)";
  // The way a clause reaches the choice: the instance's query for ROADS, its dataset-less query,
  // or a class-version query for ROADS.
  enum From { Own, DatasetLess, OfClassVersion };
  const struct {
    const char* what;
    const char16_t* where;
    From from;
    std::u16string failure;  // empty: handed out
  } cases[] = {
      {"a quoted name that is no column, the entry's own query", injected, Own, injected_refusal},
      {"the same, copied from a dataset-less query", injected, DatasetLess, injected_refusal},
      {"the same, a class-version query", injected, OfClassVersion, injected_refusal},
      {"a plain name that is no column", u"NOSUCH = 1", Own,
       u"The stored where clause is refused: unknown field 'NOSUCH' (at position 0)"},
      {"a quoted column", u"\"CLASS\" = 1", Own, u""},
      {"a column in another letter case", u"class = 1 AND \"Class\" < 3", OfClassVersion, u""},
  };
  // The columns are looked up in the model version's workspace, so it has to be one that holds
  // ROADS.
  model_->workspace = workspace();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    // All three ways leave the from clause empty, so the table whose columns count has to come
    // from the link's dataset.
    if (c.from == OfClassVersion)
      add_cv(c.where, roads_link_.get());
    else
      add_eq(c.where, c.from == Own ? roads_link_.get() : any_link_.get(), instance_.get());
    ComPtr<IDRAVSQLStatement> s;
    if (c.failure.empty()) {
      EXPECT_HR(S_OK, choose(roads_link_.get(), instance_.get(), s));
      EXPECT_EQ(where_of(s.get()), Bstr(c.where).utf8());
    } else {
      EXPECT_ERROR_INFO(E_INVALIDARG, choose(roads_link_.get(), instance_.get(), s), c.failure, PROGID_PNEnvironment,
                        IPNEnvironment::iid);
      EXPECT_FALSE(s);
    }
  }
}

// Asks for all links of the class version at once. ROADS gets its clause from the product above
// the instance; RIVERS has two class-version queries, where the one with the instance type scores
// 1 + 2 = 3 and beats the typeless one with 7.
TEST_P(WhereChoiceTest, EachDatasetOfAnInstanceGetsItsClauseAndItSelectsItsRows) {
  model_->workspace = workspace();
  add_eq(u"CLASS >= 3", roads_link_.get(), product_.get(), false, u"ROADS");
  add_cv(u"WIDTH > 15", rivers_link_.get(), nullptr, nullptr, instance_type_.get());
  add_cv(u"WIDTH > 35", rivers_link_.get());
  // Stored and restarted, so the clauses that run below have been through the tables.
  ASSERT_HR_OK(pn_->Store());
  restart();
  ComPtr<IPNSQLStatementCollection> all;
  ASSERT_HR_OK(utils()->GetSQLStatements(version_.get(), static_cast<IPCatInstance*>(instance_.get()), all.put()));
  LONG count = 0;
  ASSERT_HR_OK(all->get_Count(&count));
  ASSERT_EQ(count, 3) << "ROADS, RIVERS and the dataset-less link";
  // Keyed by link, because the test doesn't rely on the order of the collection.
  std::map<std::string, std::pair<std::string, LONG>> seen;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPNSQLStatement> pair;
    ASSERT_HR_OK(all->Item(i, pair.put()));
    ComPtr<IPCatClassVersionDatasetRelationship> l;
    ASSERT_HR_OK(pair->get_ClassVersionDataset(l.put()));
    ComPtr<IDRAVSQLStatement> s;
    ASSERT_HR_OK(pair->get_SQLStatement(s.put()));
    if (l.get() == roads_link_.get()) seen["ROADS"] = {where_of(s.get()), rows_selected(u"ROADS", s.get())};
    if (l.get() == rivers_link_.get()) seen["RIVERS"] = {where_of(s.get()), rows_selected(u"RIVERS", s.get())};
    if (l.get() == any_link_.get()) seen["any"] = {where_of(s.get()), 0};
  }
  // CLASS 3 and 4 match, which makes two rows.
  EXPECT_EQ(seen["ROADS"], (std::pair<std::string, LONG>{"CLASS >= 3", 2}));
  // WIDTH 20, 30 and 40 match, which makes three rows. The losing clause, WIDTH > 35, would have
  // selected one.
  EXPECT_EQ(seen["RIVERS"], (std::pair<std::string, LONG>{"WIDTH > 15", 3}));
  // Both RIVERS queries take part for this link with 8 added: 3 + 8 = 11 beats 7 + 8 = 15. The
  // ROADS clause comes from an extraction query for a dataset and isn't used here.
  EXPECT_EQ(seen["any"].first, "WIDTH > 15") << "for a dataset-less link a query for a dataset counts, +8";
}

// target is the extraction query's clause before the call and expected the one after it; old_text
// and new_text are the two clauses of the class-version query, and keep_own is the extraction
// query's override flag.
struct SyncCase {
  const char* what;
  const char16_t *target, *old_text, *new_text;
  bool keep_own;
  const char* expected;
};

TEST_P(WhereChoiceTest, SynchronisationReplacesWholeClausesOnce) {
  // A match has to be a clause by itself: in "A = 10 OR A = 1" the old text also occurs at the
  // start of "A = 10", but just the second clause is replaced. Parentheses may border a match, and
  // letter case has to agree.
  const SyncCase cases[] = {
      {"a whole clause", u"A = 1 AND B = 2", u"A = 1", u"A = 5", false, "A = 5 AND B = 2"},
      {"not inside a longer number", u"A = 10 OR A = 1", u"A = 1", u"A = 5", false, "A = 10 OR A = 5"},
      {"not inside a longer name", u"XA = 1", u"A = 1", u"A = 5", false, "XA = 1"},
      {"in parentheses, every one", u"(A = 1) OR (A = 1)", u"A = 1", u"A = 2", false, "(A = 2) OR (A = 2)"},
      {"case counts", u"a = 1", u"A = 1", u"A = 2", false, "a = 1"},
      {"an empty old text replaces nothing", u"A = 1", u"", u"B = 1", false, "A = 1"},
      {"the query keeps its own", u"A = 1", u"A = 1", u"A = 2", true, "A = 1"},
      {"new text holding the old", u"A = 1", u"A = 1", u"A = 1 AND B = 2", false, "A = 1 AND B = 2"},
  };
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    auto cv = add_cv(c.new_text, roads_link_.get(), nullptr, nullptr, nullptr, c.old_text);
    auto eq = add_eq(c.target, roads_link_.get(), instance_.get(), c.keep_own);
    // The same clause on another link. The class-version query belongs to ROADS, so this one has
    // to stay as it is.
    auto other = add_eq(c.target, rivers_link_.get(), instance_.get());
    ASSERT_HR_OK(pn_->Store());
    ASSERT_HR_OK(utils()->SynchronizeWhereClauses(version_.get()));
    // The last case needs this: its new text still contains "A = 1", so a repeated replacement
    // would give "A = 1 AND B = 2 AND B = 2".
    ASSERT_HR_OK(utils()->SynchronizeWhereClauses(version_.get())) << "a second call changes nothing";
    // There is no Store between the synchronisation and this restart, which cancels open changes,
    // so the new clauses are found below only if the synchronisation stored them itself.
    restart();
    ComPtr<IPNExtractionQueryCollection> stored;
    ComPtr<IPNExtractionQueryManager> m;
    ASSERT_HR_OK(pn_->get_PNExtractionQueryManager(m.put()));
    for (auto [l, expected] :
         {std::pair{static_cast<IPCatClassVersionDatasetRelationship*>(roads_link_.get()), std::string(c.expected)},
          std::pair{static_cast<IPCatClassVersionDatasetRelationship*>(rivers_link_.get()), Bstr(c.target).utf8()}}) {
      ASSERT_HR_OK(m->GetExtractionQueriesByClassVersionDataset(l, stored.put()));
      ComPtr<IPNExtractionQuery> q;
      // Each link has one extraction query in a case, so the first item is the one to compare.
      ASSERT_HR_OK(stored->Item(0, q.put()));
      ComPtr<IDRAVSQLStatement> s;
      ASSERT_HR_OK(q->get_SQLStatement(s.put()));
      EXPECT_EQ(where_of(s.get()), expected);
    }
    // Clean up for the next case.
    ComPtr<IPNExtractionQueryCollection> every;
    ASSERT_HR_OK(queries()->GetAll(every.put()));
    LONG n = 0;
    every->get_Count(&n);
    // The index keeps rising while queries are deleted, so this relies on the collection from
    // GetAll keeping its items when the manager drops them.
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IPNExtractionQuery> q;
      every->Item(i, q.put());
      queries()->DeleteExtractionQuery(q.get());
    }
    ASSERT_HR_OK(cv_queries()->DeleteClassVersionQueriesByClassVersion(version_.get()));
    // These queries were stored, so a restart alone would bring them back; the deletions have to
    // be written too.
    ASSERT_HR_OK(pn_->Store());
  }
}

// An extraction query of no manager's making.
class ForeignQuery final : public orvane::com::ComObject<ForeignQuery, IPNExtractionQuery> {
 public:
  // Supplies stub bodies for the whole interface: the object looks like a query from outside, but
  // the manager didn't make it.
  ONDREL_STUB_IPNExtractionQuery_ALL

 private:
  // Private, so the object can't be deleted directly and ends when its last reference is released.
  ~ForeignQuery() override = default;
};

TEST_P(WhereChoiceTest, SetOverrideTakesTheManagersOwnQueriesOnly) {
  auto eq = add_eq(u"A = 1", roads_link_.get(), instance_.get());
  ASSERT_HR_OK(queries()->SetOverride(eq.get(), VARIANT_TRUE));
  VARIANT_BOOL keep_own = VARIANT_FALSE;
  ASSERT_HR_OK(eq->get_Override(&keep_own));
  EXPECT_EQ(keep_own, VARIANT_TRUE);
  ASSERT_HR_OK(pn_->Store());
  // From here the flag comes from the stored row and not from the object it was set on.
  restart();
  ComPtr<IPNExtractionQueryCollection> stored;
  ASSERT_HR_OK(queries()->GetAll(stored.put()));
  ComPtr<IPNExtractionQuery> again;
  ASSERT_HR_OK(stored->Item(0, again.put()));
  keep_own = VARIANT_FALSE;
  ASSERT_HR_OK(again->get_Override(&keep_own));
  EXPECT_EQ(keep_own, VARIANT_TRUE) << "the Store wrote it";
  // The flag can also be taken back, here on a query that was read from the table.
  ASSERT_HR_OK(queries()->SetOverride(again.get(), VARIANT_FALSE));
  ASSERT_HR_OK(again->get_Override(&keep_own));
  EXPECT_EQ(keep_own, VARIANT_FALSE);

  auto foreign = make_object<ForeignQuery>();
  // An object with the right interface but of another maker is answered like a null pointer.
  EXPECT_HR(E_POINTER, queries()->SetOverride(foreign.get(), VARIANT_TRUE));
  EXPECT_HR(E_POINTER, queries()->SetOverride(nullptr, VARIANT_TRUE));
}

TEST_P(WhereChoiceTest, AClassVersionQueryRowRoundTrips) {
  auto q = add_cv(u"A = 1", roads_link_.get(), series_type_.get(), nullptr, nullptr, u"A = 0");
  ASSERT_HR_OK(pn_->Store());
  auto rows = sql_rows("PN_CLASSVERSIONQUERY", "SERIESTYPEID, PRODUCTTYPEID, AOITYPEID");
  ASSERT_EQ(rows.size(), 1u);
  // The series type was given, so its ID is in the row. Types that were left open are stored as
  // SQL NULL, which sql_rows shows as "<null>", not as an empty text.
  EXPECT_NE(rows[0][0], "<null>");
  EXPECT_EQ(rows[0][1], "<null>");
  EXPECT_EQ(rows[0][2], "<null>");
  restart();
  ComPtr<IPNClassVersionQueryCollection> all;
  ASSERT_HR_OK(cv_queries()->GetAll(all.put()));
  ComPtr<IPNClassVersionQuery> back;
  ASSERT_HR_OK(all->Item(0, back.put()));
  ComPtr<IPCatEntryType> series, product;
  ASSERT_HR_OK(back->get_SeriesType(series.put()));
  ASSERT_HR_OK(back->get_ProductType(product.put()));
  // Compared as pointers: the ID in the row has to lead back to the very type object in the
  // catalog, not to an equal copy.
  EXPECT_EQ(series.get(), static_cast<IPCatEntryType*>(series_type_.get()));
  EXPECT_FALSE(product);
  ComPtr<IDRAVSQLStatement> now, old;
  ASSERT_HR_OK(back->get_SQLStatement(now.put()));
  ASSERT_HR_OK(back->get_OldSQLStatement(old.put()));
  EXPECT_EQ(where_of(now.get()), "A = 1");
  EXPECT_EQ(where_of(old.get()), "A = 0");
  // Clearing a type on a query that was read from the table has to set its column back to NULL at
  // the next Store.
  ASSERT_HR_OK(back->putref_SeriesType(nullptr));
  ASSERT_HR_OK(pn_->Store());
  EXPECT_EQ(sql_rows("PN_CLASSVERSIONQUERY", "SERIESTYPEID")[0][0], "<null>");
}

// The class-version query manager's refusals of null arguments, each
// checked in the order given, with the manager as source and the interface
// of the method; and its upgrade's progress text, string-table entry 340
// (a resource library's when one is loaded).
TEST_P(WhereChoiceTest, TheClassVersionQueryManagerRefusesNullArgumentsInOrder) {
  ComPtr<IPNClassVersionQueryManager> m = cv_queries();
  ComPtr<ICDBUpgrade> upgrade(m);
  ComPtr<IPNClassVersionQueryCollection> found;
  ComPtr<IPNClassVersionQuery> query;
  IPCatInstance* const instance = instance_.get();
  // A well-formed ID that no query has. It is used with a null output, which is refused first.
  ComPtr<IUID> id;
  ASSERT_HR_OK(drav::cdb::new_uid(gfid(9, 9), id));
  auto* registry = environment()->registry();
  cdbUpgradeError error = cdbUENone;
  UINT count = 0;
  const IID& own = IPNClassVersionQueryManager::iid;
  const struct {
    const char* what;
    // Wrapped in a function, so the call runs inside the loop, under its trace and right where the
    // error information is read.
    std::function<HRESULT()> call;
    HRESULT hr;
    const char16_t* message;
    const IID& iid;
  } cases[] = {
      {"by instance, all null", [&] { return m->GetClassVersionQueriesByInstance(nullptr, nullptr, nullptr); },
       E_POINTER, u"Output pointer is NULL", own},
      {"by instance, no instance nor version",
       [&] { return m->GetClassVersionQueriesByInstance(nullptr, nullptr, found.put()); }, E_POINTER,
       u"Input PCatInstance is NULL", own},
      {"by instance, no version", [&] { return m->GetClassVersionQueriesByInstance(instance, nullptr, found.put()); },
       E_POINTER, u"Input PCatClassVersion is NULL", own},
      {"by class version, both null", [&] { return m->GetClassVersionQueriesByClassVersion(nullptr, nullptr); },
       E_POINTER, u"Output pointer is NULL", own},
      {"by class version, no version", [&] { return m->GetClassVersionQueriesByClassVersion(nullptr, found.put()); },
       E_POINTER, u"Input PCatClassVersion is NULL", own},
      {"delete by class version", [&] { return m->DeleteClassVersionQueriesByClassVersion(nullptr); }, E_POINTER,
       u"Input PCatClassVersion is NULL", own},
      {"by types", [&] { return m->GetClassVersionQueriesByTypes(nullptr, nullptr, nullptr, nullptr, nullptr); },
       E_POINTER, u"Output pointer is NULL", own},
      {"all", [&] { return m->GetAll(nullptr); }, E_POINTER, u"Output IPNClassVersionQueryCollection is NULL", own},
      {"one", [&] { return m->GetClassVersionQuery(id.get(), nullptr); }, E_POINTER,
       u"Output IPNClassVersionQuery is NULL", own},
      {"create, no output",
       [&] {
         return m->CreateClassVersionQuery(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       E_POINTER, u"Output IPNClassVersionQuery is NULL", own},
      {"compare, no registry", [&] { return upgrade->Compare(workspace(), nullptr, VARIANT_TRUE, &count, nullptr); },
       DISP_E_EXCEPTION, u"Input tool version manager is Null", ICDBUpgrade::iid},
      {"compare, no output", [&] { return upgrade->Compare(workspace(), registry, VARIANT_TRUE, &count, nullptr); },
       DISP_E_EXCEPTION, u"Output enumeration is Null", ICDBUpgrade::iid},
      {"upgrade, no registry", [&] { return upgrade->Upgrade(workspace(), nullptr, VARIANT_TRUE, nullptr, nullptr); },
       DISP_E_EXCEPTION, u"Input tool version manager is Null", ICDBUpgrade::iid},
      {"upgrade, no output", [&] { return upgrade->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, nullptr); },
       E_POINTER, u"Output enumeration is Null", ICDBUpgrade::iid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_ERROR_INFO(c.hr, c.call(), c.message, VIPROGID_PNClassVersionQueryManager, c.iid);
  }
  // The query's own refusals, after the output.
  EXPECT_ERROR_INFO(
      E_POINTER,
      m->CreateClassVersionQuery(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, roads_link_.get(), query.put()),
      u"Input IDRAVSQLStatement pointer is NULL");
  EXPECT_ERROR_INFO(E_POINTER,
                    m->CreateClassVersionQuery(statement(u"", u"A = 1").get(), nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, query.put()),
                    u"Input PCatClassVersionDatasetRelationship object is NULL");

  const std::string resources = folder_->dir() + "/resOndrelCOM.strings";
  // Writes a string library that holds entry 340 in German, to take the place of the built-in
  // text.
  std::ofstream(resources) << "DRAV-STRINGS 1\n340\tDie Klassenversionsabfragen werden aktualisiert\nEND 1\n";
  // The built-in text has to come first, because the library loaded in the second round stays
  // loaded until it is freed after the loop.
  for (const char* text : {"Upgrading ClassVersionQuery table", "Die Klassenversionsabfragen werden aktualisiert"}) {
    SCOPED_TRACE(text);
    // The first letter tells the rounds apart: D starts the German text, U the built-in one.
    if (text[0] == 'D') {
      ASSERT_HR_OK(drav::strings::load_resource_library(resources));
    }
    ComPtr<ITrackCancel> tracker;
    ComPtr<IStepProgressor> steps;
    ASSERT_HR_OK(orvane::system::create_track_cancel(tracker.put()));
    ASSERT_HR_OK(orvane::system::create_recording_progressor(steps.put()));
    ASSERT_HR_OK(tracker->putref_Progressor(steps.get()));
    ASSERT_HR_OK(upgrade->Upgrade(workspace(), registry, VARIANT_TRUE, tracker.get(), &error));
    ComPtr<IRecordingProgressor> seen(steps);
    ASSERT_TRUE(seen);
    Bstr first;
    // Event 0 is the first thing the progressor recorded, so the upgrade has to announce itself
    // before it reports anything else.
    ASSERT_HR_OK(seen->GetEvent(0, first.put()));
    EXPECT_EQ(first.utf8(), std::string("Message ") + text);
  }
  // Unloads the strings, so tests that run later get the built-in texts again.
  drav::strings::free_resource_library();
}

// A table of the release before statements: its where-clause texts become
// the rows' statements before the old columns go.
TEST_P(ClassVersionUpgradeTest, TheUpgradeCarriesTheWhereClausesIntoStatements) {
  // Written with plain SQL in the old layout. The type columns are not named and stay NULL, so the
  // query is typeless and fits the instance below.
  sql_exec("INSERT INTO PN_CLASSVERSIONQUERY (GFID, CLASSVERSIONDATASETID, WHERECLAUSE, OLDWHERECLAUSE) VALUES ('" +
           Bstr(gfid(9, 1)).utf8() + "', '" + Bstr(roads_link_->key_).utf8() + "', 'CLASS = 2', 'CLASS = 1')");
  // A legacy record: the area-of-interest type and the statements are added.
  ComPtr<IUID> tool;
  ASSERT_HR_OK(drav::cdb::new_uid(u"{52E0749B-E62D-42C6-953A-406B62D5FAA7}", tool));
  // The recorded version is what tells the upgrade that the table is old; a record of this shape
  // compares as older than the current version.
  ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(tool.get(), tagCDBVersionData{92, 640, 2, 0}));
  ComPtr<ICDBUpgrade> upgrade(cv_queries());
  // Starts as unknown, so the check for cdbUENone shows that the upgrade wrote its result.
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  // The manager has to read the table again to see the converted rows.
  restart();
  ComPtr<IPNClassVersionQueryCollection> all;
  ASSERT_HR_OK(cv_queries()->GetAll(all.put()));
  ComPtr<IPNClassVersionQuery> q;
  ASSERT_HR_OK(all->Item(0, q.put()));
  ComPtr<IDRAVSQLStatement> now, old;
  ASSERT_HR_OK(q->get_SQLStatement(now.put()));
  ASSERT_HR_OK(q->get_OldSQLStatement(old.put()));
  EXPECT_EQ(where_of(now.get()), "CLASS = 2");
  EXPECT_EQ(where_of(old.get()), "CLASS = 1");
  // The converted clause also takes part in the choice, not just in the getters.
  EXPECT_EQ(chosen(roads_link_.get(), instance_.get()), "CLASS = 2");
}

}  // namespace
}  // namespace drav::extraction

namespace drav::extraction {
namespace {

// Each manager compares its own record (a legacy release's text is always
// older); the environment counts the older ones and says newer as soon as
// one is.
TEST_P(WhereChoiceTest, ManagersCompareTheirRecordedVersions) {
  // The first record has 92 in the place where the current version has 9, yet it has to count as
  // older, so a plain comparison of the numbers would give the wrong answer.
  struct {
    const char* what;
    tagCDBVersionData recorded;
    cdbVOCompare expected;
  } const cases[] = {{"a legacy release", tagCDBVersionData{92, 640, 3, 0}, cdbVOCOlder},
                     {"an earlier version", tagCDBVersionData{9, 3, 0, 1095}, cdbVOCOlder},
                     {"the current version", tagCDBVersionData{9, 3, 0, 1398}, cdbVOCEqual},
                     {"a later version", tagCDBVersionData{9, 4, 0, 0}, cdbVOCNewer}};
  const CLSID* tools[] = {&CLSID_PNExtractionQueryManager, &CLSID_PNCustomObjectManager,
                          &CLSID_PNClassVersionQueryManager, &CLSID_PNExtractionExclusionManager,
                          &CLSID_PNReplicationHistoryManager};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    ComPtr<IProductManagerCollection> all;
    ASSERT_HR_OK(pn_->get_Managers(all.put()));
    // All five managers get the same record, so each one and the environment as a whole must give
    // the same answer.
    for (const CLSID* tool : tools) {
      ComPtr<IUID> id;
      ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::guid_to_u16(*tool), id));
      ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(id.get(), c.recorded));
    }
    LONG n = 0;
    ASSERT_HR_OK(all->get_Count(&n));
    ASSERT_EQ(n, 5);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ICDBManager> m;
      ASSERT_HR_OK(all->Item(i, m.put()));
      cdbVOCompare compared = cdbVOCEqual;
      ASSERT_HR_OK(
          ComPtr<ICDBUpgrade>(m)->Compare(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &compared));
      EXPECT_EQ(compared, c.expected);
    }
    UINT older = 99;
    // Starts as equal because the environment leaves the result alone when no manager is older or
    // newer; the case with the current version rests on that.
    cdbVOCompare overall = cdbVOCEqual;
    ASSERT_HR_OK(
        ComPtr<ICDBUpgrade>(pn_)->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &older, &overall));
    EXPECT_EQ(overall, c.expected);
    // The count is compared just for older records: all five managers are behind. A newer manager
    // ends the walk and leaves the count unwritten.
    if (c.expected == cdbVOCOlder) {
      EXPECT_EQ(older, 5u);
    }
  }
}

// The environment's Compare over its managers in collection order, each
// with a version of its own recorded: a newer one ends the walk without a
// count, older ones are counted, and with none older the caller's result
// stays as it was.
TEST_P(WhereChoiceTest, TheEnvironmentComparesItsManagersInOrder) {
  // Short names for an older, an equal and a newer record, so that the rows below read as one
  // letter for each manager.
  constexpr tagCDBVersionData O{9, 3, 0, 1095}, E{9, 3, 0, 1398}, N{9, 4, 0, 0};
  struct {
    const char* what;
    tagCDBVersionData recorded[5];
    UINT count;
    cdbVOCompare result;
  } const cases[] = {{"all current", {E, E, E, E, E}, 0, cdbVOCDifferent},
                     {"the second newer", {E, N, E, E, E}, 99, cdbVOCNewer},
                     {"two older", {O, E, O, E, E}, 2, cdbVOCOlder},
                     {"older ones and then a newer one", {O, O, N, O, E}, 99, cdbVOCNewer},
                     {"the last newer", {O, E, E, E, N}, 99, cdbVOCNewer}};
  // The collection's order right after Initialize.
  const CLSID* tools[] = {&CLSID_PNExtractionQueryManager, &CLSID_PNCustomObjectManager,
                          &CLSID_PNClassVersionQueryManager, &CLSID_PNExtractionExclusionManager,
                          &CLSID_PNReplicationHistoryManager};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    // The index ties recorded[i] to the manager at place i, so the list of tools has to stay in
    // collection order.
    for (int i = 0; i < 5; ++i) {
      ComPtr<IUID> id;
      ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::guid_to_u16(*tools[i]), id));
      ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(id.get(), c.recorded[i]));
    }
    // Values that no finished comparison in these cases would give, so an output that was not
    // written can be recognised.
    UINT count = 99;
    cdbVOCompare result = cdbVOCDifferent;
    ASSERT_HR_OK(
        ComPtr<ICDBUpgrade>(pn_)->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &count, &result));
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(result, c.result);
  }
}

// The managers join the environment's collection in the order they are
// first needed; the rest follow in their own order when all are needed.
TEST_P(WhereChoiceTest, ManagersJoinTheCollectionWhenFirstNeeded) {
  using Getter = std::function<HRESULT(IPNEnvironment*)>;
  // A null getter asks for no manager before the collection is read.
  struct {
    const char* what;
    Getter first;
    std::vector<std::u16string> order;
  } const cases[] = {
      {"none asked for",
       nullptr,
       {u"PNExtractionQueryManager", u"PNCustomObjectManager", u"PNClassVersionQueryManager",
        u"PNExtractionExclusionManager", u"PNReplicationHistoryManager"}},
      {"custom objects first",
       [](IPNEnvironment* pn) {
         // The local pointer is released when the function returns; the manager still has to be
         // found in the collection afterwards.
         ComPtr<IPNCustomObjectManager> m;
         return pn->get_PNCustomObjectManager(m.put());
       },
       {u"PNCustomObjectManager", u"PNExtractionQueryManager", u"PNClassVersionQueryManager",
        u"PNExtractionExclusionManager", u"PNReplicationHistoryManager"}},
      {"replication history first",
       [](IPNEnvironment* pn) {
         ComPtr<IPNReplicationHistoryManager> m;
         return pn->get_PNReplicationHistoryManager(m.put());
       },
       {u"PNReplicationHistoryManager", u"PNExtractionQueryManager", u"PNCustomObjectManager",
        u"PNClassVersionQueryManager", u"PNExtractionExclusionManager"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    // An empty function must not be called, so the first case goes straight to the collection.
    if (c.first) {
      ASSERT_HR_OK(c.first(pn_.get()));
    }
    ComPtr<IProductManagerCollection> all;
    // This call needs all managers: those not yet made join now, behind the one asked for first.
    ASSERT_HR_OK(pn_->get_Managers(all.put()));
    LONG n = 0;
    ASSERT_HR_OK(all->get_Count(&n));
    std::vector<std::u16string> names;
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ICDBManager> m;
      ASSERT_HR_OK(all->Item(i, m.put()));
      Bstr name;
      ASSERT_HR_OK(m->get_Name(name.put()));
      names.push_back(name.str());
    }
    EXPECT_EQ(names, c.order);
  }
}

}  // namespace
}  // namespace drav::extraction

namespace drav::extraction {
namespace {

// A base with stub bodies for the whole interface, so that a fake derived from it overrides just
// the methods a test uses; the two further stub bases below work the same way.
template <typename T>
class ModelVersionStubs : public orvane::com::ComObject<T, ICKBModelVersion> {
 public:
  ONDREL_STUB_ICKBModelVersion_ALL
};
// From here on the plain name means this stub and not the double with a workspace that the fixture
// uses. It has no behaviour of its own.
class ModelVersion final : public ModelVersionStubs<ModelVersion> {};

// The library's datasets of the model version, found by name in any case.
template <typename T>
class DatasetManagerStubs : public orvane::com::ComObject<T, ICKBDatasetManager> {
 public:
  ONDREL_STUB_ICKBDatasetManager_ALL
};
class DatasetManager final : public DatasetManagerStubs<DatasetManager> {
 public:
  // The datasets this fake knows, searched from the front, so the first match wins.
  std::vector<ComPtr<Dataset>> datasets;
  // The model version is ignored and the name alone decides. A name that isn't found gives S_FALSE
  // with a null output, not an error.
  HRESULT GetDatasetsByModelVersionAndName(ICKBModelVersion*, BSTR name, ICKBDataset** out) override {
    *out = nullptr;
    auto upper = [](std::string s) {
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which bytes beyond ASCII can be.
      for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return s;
    };
    for (auto& d : datasets)
      if (upper(Bstr(d->name).utf8()) == upper(Bstr(name).utf8())) return ComPtr<ICKBDataset>(d.get()).copy_to(out);
    return S_FALSE;
  }
};
template <typename T>
class LibraryEnvironmentStubs : public orvane::com::ComObject<T, IPLEnvironment> {
 public:
  ONDREL_STUB_IPLEnvironment_ALL
};
class LibraryEnvironment final : public LibraryEnvironmentStubs<LibraryEnvironment> {
 public:
  ComPtr<DatasetManager> datasets = make_object<DatasetManager>();
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    *out = nullptr;
    // For any other name the answer is S_OK with a null component, so a caller has to look at the
    // pointer and not just at the code.
    if (Bstr(name).utf8() != "CKBDatasetManager") return S_OK;
    return ComPtr<IComponent>(static_cast<ICKBDatasetManager*>(datasets.get())).copy_to(out);
  }
};

// A platform dataset is found by its table name among the library's
// datasets of the model version, in any case; then as GetSQLStatement.
TEST_P(WhereChoiceTest, APlatformDatasetFindsItsLibraryDatasetByName) {
  auto library = make_object<LibraryEnvironment>();
  roads_->name = u"roads";  // stored in another case than the table
  library->datasets->datasets = {roads_, rivers_};
  // Added after SetUp initialized the PN environment, so the library component has to be looked up
  // when the call is made.
  environment()->add_component(u"PLEnvironment", static_cast<IPLEnvironment*>(library.get()));
  auto model = make_object<ModelVersion>();
  add_cv(u"CLASS = 4", roads_link_.get());
  ComPtr<IPNExtractionExclusionManager> exclusions;
  ASSERT_HR_OK(pn_->get_PNExtractionExclusionManager(exclusions.put()));
  ComPtr<IPNExtractionExclusion> excluded;
  // With the replicate flag false the dataset is left out. It isn't stored, so it has to take
  // effect at once.
  ASSERT_HR_OK(exclusions->CreateExtractionExclusion(VARIANT_FALSE, VARIANT_FALSE, rivers_link_.get(), excluded.put()));
  struct {
    const char16_t* table;
    HRESULT expected;
    std::string where;
  } const cases[] = {
      {u"ROADS", S_OK, "CLASS = 4"}, {u"RIVERS", S_FALSE, "<none>"}, {u"PN_EXTRACTIONQUERY", S_FALSE, "<none>"}};
  ComPtr<IWorkspace> library_workspace(workspace());
  ComPtr<IFeatureWorkspace> tables(library_workspace);
  for (const auto& c : cases) {
    SCOPED_TRACE(Bstr(c.table).utf8());
    ComPtr<ITable> table;
    ASSERT_HR_OK(tables->OpenTable(Bstr(c.table), table.put()));
    ComPtr<IDRAVSQLStatement> s;
    // The opened table is passed as a platform dataset; its name is what leads to the library's
    // dataset and from there to the link.
    EXPECT_HR(c.expected, utils()->GetSQLStatementEx(model.get(), version_.get(), ComPtr<IDataset>(table).get(),
                                                     static_cast<IPCatInstance*>(instance_.get()), s.put()));
    EXPECT_EQ(where_of(s.get()), c.where);
  }
}

}  // namespace
}  // namespace drav::extraction
