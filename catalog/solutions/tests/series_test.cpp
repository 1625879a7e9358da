// Series and their manager on both backends: creation and the name rules
// under a class, look-ups and listings by visibility, the stored links,
// copying, the template made from the class's template (its name, place
// and stream, and what a failing step leaves), the template's reference
// count with Store and Cancel, deletion with and without products, and
// the upgrade of every series table.
#include <filesystem>
#include <fstream>

#include <drav/testing/error_info.h>
#include <drav/testing/private_folder.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "solutions_fixture.h"

namespace drav::catalog::testing {
namespace {

namespace fs = std::filesystem;

// Keys are written as braced text, so the tests can compare them directly with the PARENTID and
// TEMPLATEMXDID columns.
constexpr char16_t kClass[] = u"{0000C1A5-0000-0000-0000-000000000001}";
constexpr char16_t kOtherClass[] = u"{0000C1A5-0000-0000-0000-000000000002}";
constexpr char16_t kTemplate[] = u"{0000F11E-0000-0000-0000-0000000000A1}";
constexpr char16_t kClassTemplate[] = u"{0000F11E-0000-0000-0000-0000000000C1}";

// Sets up one stored solution "Topo" with two classes, TOPO and TOPO2, and one series manager
// working on PCAT_TOPO_SERIES. Tests act through series_ and then look at the table with stored(),
// at the library's files, or through a second manager that has nothing in memory yet.
class SeriesTest : public drav::cdb::testing::OnBothBackends<SolutionsFixture> {
 protected:
  void SetUp() override {
    SolutionsFixture::SetUp();
    // The base set-up may skip or fail without leaving this function, so it is asked before its
    // members are used. TearDown copes with the members still being empty.
    if (IsSkipped() || HasFatalFailure()) return;
    temp_.emplace("solutions-series");
    // TEMP points into a private folder, so that leftovers() sees nothing but what the test itself
    // left there.
    temp_env_.emplace("TEMP", temp_->dir());
    solution_ = create_solution(u"Topo");
    // Stored at once, so the solution has a row in PCAT_SOLUTION; the storage path case below
    // changes that row by SQL.
    ASSERT_HR_OK(solutions_->Store());
    class_ = orvane::com::make_object<TestClass>(kClass, u"TOPO", solution_.get());
    other_class_ = orvane::com::make_object<TestClass>(kOtherClass, u"TOPO2", solution_.get());
    classes_->classes = {class_, other_class_};
    series_ = make_series();
    catalog_->managers[pcatELSeries] = series_.get();
  }
  // The references held here go before the base class tears its environment down. The TEMP
  // override then ends before the folder it names is removed.
  void TearDown() override {
    series_ = nullptr;
    class_ = nullptr;
    other_class_ = nullptr;
    solution_ = nullptr;
    SolutionsFixture::TearDown();
    temp_env_.reset();
    temp_.reset();
  }
  // Each call gives a separate manager on the same table, which is how tests read back rows that
  // another manager stored. EXPECT is used because ASSERT cannot leave a function that returns a
  // value.
  ComPtr<CPCatSeriesManager> make_series() {
    ComPtr<CPCatSeriesManager> manager = orvane::com::make_object<CPCatSeriesManager>();
    ComPtr<IPCatManagerForClassInit> init;
    EXPECT_HR_OK(manager->QueryInterface(IPCatManagerForClassInit::iid, init.put_void()));
    EXPECT_HR_OK(init->InitializeManagerForClass(Bstr(u"TOPO"), classes_.get(), environment()));
    return manager;
  }
  // Creates without storing: the series reaches the table at the next Store of series_. A null
  // klass stands for class_ here, so a test of a null class has to call CreateSeries itself.
  ComPtr<IPCatSeries> create(const char16_t* name, ICKBFile* file = nullptr, IPCatClass* klass = nullptr,
                             IPCatEntryType* type = nullptr, VARIANT_BOOL visible = VARIANT_TRUE) {
    ComPtr<IPCatSeries> series;
    EXPECT_HR_OK(series_->CreateSeries(Bstr(name), Bstr(u"about"), visible, klass ? klass : class_.get(), type, file,
                                       series.put()));
    return series;
  }
  // Returns the names sorted, so that expectations do not depend on the order in which the manager
  // lists its series.
  std::vector<std::string> names_of(IPCatSeriesCollection* list) {
    LONG count = 0;
    list->get_Count(&count);
    std::vector<std::string> out;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatSeries> s;
      list->Item(i, s.put());
      out.push_back(name_of(s.get()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // A failed call is recorded by the EXPECT, and the empty list returned then keeps the test from
  // following a null pointer.
  std::vector<std::string> all() {
    ComPtr<IPCatSeriesCollection> list;
    EXPECT_HR_OK(series_->GetAll(list.put()));
    return list ? names_of(list.get()) : std::vector<std::string>{};
  }
  std::vector<std::string> related(IPCatClass* klass) {
    ComPtr<IPCatSeriesCollection> list;
    EXPECT_HR_OK(series_->GetRelatedSeries(klass, list.put()));
    return list ? names_of(list.get()) : std::vector<std::string>{};
  }
  // The temporary folders the template's making left behind.
  std::size_t leftovers() const {
    // Counts directories directly under the private folder; plain files, such as the victim file
    // of the failure test, do not count.
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(temp_->dir())) n += e.is_directory() ? 1 : 0;
    return n;
  }

  // Optional because both are made in SetUp, after the base class has decided whether the test
  // runs at all.
  std::optional<drav::testing::PrivateFolder> temp_;
  std::optional<drav::testing::ScopedEnv> temp_env_;
  ComPtr<IPCatSolution> solution_;
  ComPtr<TestClass> class_, other_class_;
  ComPtr<CPCatSeriesManager> series_;
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(SeriesTest);

TEST_P(SeriesTest, NamesAreUniqueUnderTheirClass) {
  // Not stored yet, so the refusal of "SHEET" below comes from the names this manager holds in
  // memory and not from the table.
  create(u"Sheet");
  struct Case {
    const char16_t* name;
    IPCatClass* klass;
    HRESULT hr;
    const char16_t* message;
  } cases[] = {
      {u"A::B", class_.get(), E_INVALIDARG,
       u"Input name contains invalid characters. Please remove the characters and try again."},
      {u"What?", class_.get(), E_INVALIDARG,
       u"Input name contains invalid characters. Please remove the characters and try again."},
      {u"Sheet\n12", class_.get(), E_INVALIDARG,
       u"Input name holds a control character (U+000A) at position 6. Please remove it and try again."},
      {u"", class_.get(), E_INVALIDARG, u"Input string is NULL"},
      {u"SHEET", class_.get(), E_INVALIDARG, u"Input Name already exists. Please try again with a different name."},
      {u"Sheet", nullptr, E_POINTER, u"Input IPCatClass is NULL"},
  };
  // Each row is one refused creation. The position in the control character message counts from
  // one: in "Sheet\n12" the line feed follows five letters, so it is reported at position 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(orvane::com::to_utf8(c.name));
    ComPtr<IPCatSeries> made;
    EXPECT_ERROR_INFO(
        c.hr, series_->CreateSeries(Bstr(c.name), Bstr(u""), VARIANT_TRUE, c.klass, nullptr, nullptr, made.put()),
        c.message);
    // A refusal must also leave the output pointer null, not just return an error.
    EXPECT_FALSE(made);
  }
  // The same name in other letter case is accepted here because names are compared within one
  // class, and both rows then reach the table.
  create(u"sheet", nullptr, other_class_.get());
  ASSERT_HR_OK(series_->Store());
  EXPECT_EQ(stored("PCAT_TOPO_SERIES", "NAME, PARENTID"),
            (std::vector<std::vector<std::string>>{{"Sheet", orvane::com::to_utf8(kClass)},
                                                   {"sheet", orvane::com::to_utf8(kOtherClass)}}));
}

// Follows two series from creation through Store into a second manager, where names, keys and
// links have to be resolved again from the stored rows.
TEST_P(SeriesTest, LookupsListingsAndStoredLinks) {
  ComPtr<TestFile> file = library_->files->add(kTemplate, u"t.mxd");
  ComPtr<TestEntryType> type = orvane::com::make_object<TestEntryType>(u"{0000E7E7-0000-0000-0000-000000000001}");
  // Alpha has both links and Beta has neither, so the table shows what each of the two looks like:
  // the key text for a set link and a null for an unset one.
  ComPtr<IPCatSeries> a = create(u"Alpha", file.get(), nullptr, type.get());
  ComPtr<IPCatSeries> b = create(u"Beta", nullptr, other_class_.get());
  EXPECT_EQ(all(), (std::vector<std::string>{"Alpha", "Beta"}));
  // GetAll already lists unstored series, while GetRelatedSeries finds them under their class
  // after a Store.
  EXPECT_TRUE(related(class_.get()).empty()) << "not stored yet";
  ASSERT_HR_OK(series_->Store());
  EXPECT_EQ(related(class_.get()), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(related(other_class_.get()), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(stored("PCAT_TOPO_SERIES", "NAME, TEMPLATEMXDID, ENTRYTYPEID"),
            (std::vector<std::vector<std::string>>{
                {"Alpha", orvane::com::to_utf8(kTemplate), "{0000E7E7-0000-0000-0000-000000000001}"},
                {"Beta", "<null>", "<null>"}}));

  // Has none of the series above in memory, so the look-ups that follow depend on what the Store
  // wrote.
  ComPtr<CPCatSeriesManager> fresh = make_series();
  ComPtr<IPCatSeries> found;
  ASSERT_HR_OK(fresh->GetSeriesByName(Bstr(u"ALPHA"), class_.get(), found.put()));
  // A name that exists under another class is answered with S_FALSE, which is a success code, so
  // EXPECT_HR names it exactly.
  EXPECT_HR(S_FALSE, fresh->GetSeriesByName(Bstr(u"Alpha"), other_class_.get(), found.put()));
  // With a null class the name is looked for under all classes; Beta belongs to the other class
  // and is still found, whatever the letter case.
  ASSERT_HR_OK(fresh->GetSeriesByName(Bstr(u"beta"), nullptr, found.put()));
  EXPECT_EQ(name_of(found.get()), "Beta");
  ASSERT_HR_OK(fresh->GetSeriesById(uid_of(key_of(a.get())).get(), found.put()));
  ComPtr<ICKBFile> read;
  ASSERT_HR(S_OK, found->get_TemplateMXD(read.put()));
  // Compares pointers: the stored key must lead back to the very file object the library holds,
  // not to an equal one.
  EXPECT_EQ(read.get(), static_cast<ICKBFile*>(file.get()));
  ComPtr<IPCatClass> parent;
  ASSERT_HR_OK(found->get_ParentClass(parent.put()));
  EXPECT_EQ(parent.get(), static_cast<IPCatClass*>(class_.get()));
  ComPtr<IPCatEntry> entry;
  ASSERT_HR_OK(fresh->GetEntryByNameUnderParent(Bstr(u"alpha"), class_.get(), entry.put()));
  EXPECT_EQ(name_of(entry.get()), "Alpha");

  // Nothing stores this deletion; the pending mark alone is enough to hide the series from the
  // look-up in the same manager.
  ASSERT_HR_OK(fresh->DeleteSeries(VARIANT_FALSE, found.get(), nullptr));
  EXPECT_HR(S_FALSE, fresh->GetSeriesById(uid_of(key_of(a.get())).get(), found.put())) << "pending deletion";
  // Both arguments are null here, and the expected message names the class.
  EXPECT_ERROR_INFO(E_POINTER, fresh->GetRelatedSeries(nullptr, nullptr), u"Output IPCatClass is NULL");
  EXPECT_ERROR_INFO(E_POINTER, fresh->GetAll(nullptr), u"Output IPCatSeriesCollection is NULL");
}

// Another process's change of a series' links reaches this manager at its
// next Refresh: the template and the type named by the new row are the
// ones handed out; unchanged links keep what was resolved.
TEST_P(SeriesTest, AnotherWritersChangeArrivesWithRefresh) {
  ComPtr<TestFile> first = library_->files->add(kTemplate, u"first.mxd");
  ComPtr<TestFile> second = library_->files->add(u"{0000F11E-0000-0000-0000-0000000000A2}", u"second.mxd");
  ComPtr<IPCatSeries> kept = create(u"Kept", first.get());
  ComPtr<IPCatSeries> moved = create(u"Moved", first.get());
  ASSERT_HR_OK(series_->Store());

  // The second connection shares the library and the catalog, so both managers resolve a key to
  // the same file object and the pointer comparisons below hold.
  ComPtr<drav::cdb::testing::TestEnvironment> other_env = second_connection();
  other_env->add_component(u"PLEnvironment", library_.get());
  other_env->add_component(u"PCatEnvironment", catalog_.get());
  ComPtr<CPCatSeriesManager> other = orvane::com::make_object<CPCatSeriesManager>();
  ASSERT_HR_OK(other->InitializeManagerForClass(Bstr(u"TOPO"), classes_.get(), other_env.get()));
  advance(10);
  ComPtr<IPCatSeries> theirs;
  // Finds the row the first manager stored, so the change of template is made on the other
  // manager's own object for it.
  ASSERT_HR_OK(other->GetSeriesByName(Bstr(u"Moved"), class_.get(), theirs.put()));
  ASSERT_HR_OK(theirs->put_TemplateMXD(second.get()));
  ComPtr<IPCatSeries> added;
  ASSERT_HR_OK(
      other->CreateSeries(Bstr(u"Added"), Bstr(u""), VARIANT_TRUE, class_.get(), nullptr, nullptr, added.put()));
  ASSERT_HR_OK(other->Store());

  advance(10);
  ASSERT_HR_OK(series_->Refresh(VARIANT_FALSE));
  ComPtr<ICKBFile> file;
  // This is the object created before the Refresh: it is brought up to date in place, so callers
  // that hold it see the new template.
  ASSERT_HR(S_OK, moved->get_TemplateMXD(file.put()));
  EXPECT_EQ(file.get(), static_cast<ICKBFile*>(second.get()));
  ASSERT_HR(S_OK, kept->get_TemplateMXD(file.put()));
  EXPECT_EQ(file.get(), static_cast<ICKBFile*>(first.get()));
  EXPECT_EQ(all(), (std::vector<std::string>{"Added", "Kept", "Moved"}));
  // The first Store counted two uses of the first file. The other manager's Store moved one of
  // them to the second file, leaving 1 and 1, and the Refresh counts nothing again.
  EXPECT_EQ(first->count, 1);
  EXPECT_EQ(second->count, 1);
  // The other manager and its series are released before their environment shuts down.
  theirs = nullptr;
  added = nullptr;
  other = nullptr;
  other_env->Shutdown();
}

// Two writers of one new series under one class at once: the first is held
// between its check of other writers' names and its commit, and the rival
// cannot store between them.
TEST_P(SeriesTest, WritersRacingOnOneNameStoreOneSeries) {
  ComPtr<drav::cdb::testing::TestEnvironment> other_env = rival_connection();
  other_env->add_component(u"PLEnvironment", library_.get());
  other_env->add_component(u"PCatEnvironment", catalog_.get());
  ComPtr<CPCatSeriesManager> other = orvane::com::make_object<CPCatSeriesManager>();
  ASSERT_HR_OK(other->InitializeManagerForClass(Bstr(u"TOPO"), classes_.get(), other_env.get()));
  // The two names differ in letter case alone, so the check against stored rows has to ignore case
  // to find the clash.
  ComPtr<IPCatSeries> mine = create(u"Sheets"), theirs;
  // This creation succeeds because neither manager can see the other's unstored series; the clash
  // can show itself at Store at the earliest.
  ASSERT_HR_OK(
      other->CreateSeries(Bstr(u"SHEETS"), Bstr(u""), VARIANT_TRUE, class_.get(), nullptr, nullptr, theirs.put()));
  // Takes the first writer's core and both Store calls, then the error and message that the losing
  // Store must give.
  expect_one_of_two_writers_stored(
      series_->core(), [&] { return series_->Store(); }, [&] { return other->Store(); }, E_INVALIDARG,
      u"Input Name already exists. Please try again with a different name.");
  // The spelling in the table tells who won: "Sheets" is the first writer's.
  EXPECT_EQ(stored("PCAT_TOPO_SERIES", "NAME"), (std::vector<std::vector<std::string>>{{"Sheets"}}));
  theirs = nullptr;
  other = nullptr;
  other_env->Shutdown();
}

// The refusals of null arguments, with the messages and interfaces callers
// see.
TEST_P(SeriesTest, NullArgumentsAreRefused) {
  ComPtr<IPCatSeries> s = create(u"Sheet");
  ComPtr<IPCatSeries> series;
  ComPtr<IPCatSolution> solution;
  // Left uninitialised on purpose, so that the null checks of the two initialising methods are met
  // on a manager's first call.
  ComPtr<CPCatSeriesManager> fresh = orvane::com::make_object<CPCatSeriesManager>();
  ComPtr<CPCatSolutionManager> fresh_solutions = orvane::com::make_object<CPCatSolutionManager>();
  // The calls are kept as functions and run one at a time in the loop, because COM error info
  // holds just the latest error and would be overwritten if they all ran here.
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT hr;
    const char16_t* message;
    IID iid;
  } cases[] = {
      {"GetSeriesById", [&] { return series_->GetSeriesById(nullptr, nullptr); }, E_POINTER,
       u"Output IPCatSeries is NULL", IPCatSeriesManager::iid},
      {"GetSeriesByName", [&] { return series_->GetSeriesByName(Bstr(u"x"), nullptr, nullptr); }, E_POINTER,
       u"Output IPCatSeries is NULL", IPCatSeriesManager::iid},
      {"InitializeManagerForClass environment",
       [&] { return fresh->InitializeManagerForClass(Bstr(u"TOPO"), nullptr, nullptr); }, E_POINTER,
       u"Output IProductEnvironment is NULL", IPCatSeriesManager::iid},
      {"InitializeManagerForClass class name",
       [&] { return fresh->InitializeManagerForClass(nullptr, nullptr, environment()); }, E_POINTER,
       u"Output string is NULL", IPCatSeriesManager::iid},
      {"solutions Initialize", [&] { return fresh_solutions->Initialize(nullptr); }, E_POINTER,
       u"Output IProductEnvironment is NULL", IPCatSolutionManager::iid},
      {"GetSolutionByName", [&] { return solutions_->GetSolutionByName(Bstr(u"x"), nullptr); }, E_POINTER,
       u"Output IPCatSolution is NULL", IPCatSolutionManager::iid},
      {"GetAll", [&] { return solutions_->GetAll(nullptr); }, E_POINTER, u"Output IPCatSolutionCollection is NULL",
       IPCatSolutionManager::iid},
      {"GetEntryByNameUnderParent", [&] { return solutions_->GetEntryByNameUnderParent(Bstr(u"x"), nullptr, nullptr); },
       E_POINTER, u"Output IPCatEntry is NULL", IPCatSolutionManager::iid},
      {"ParentClass", [&] { return s->get_ParentClass(nullptr); }, E_POINTER, u"Output IPCatClass is NULL",
       IPCatSeries::iid},
      {"SeriesType", [&] { return s->get_SeriesType(nullptr); }, E_POINTER, u"Output IPCatEntryType is NULL",
       IPCatSeries::iid},
      {"TemplateMXD", [&] { return s->get_TemplateMXD(nullptr); }, E_POINTER, u"Output ICKBFile is NULL",
       IPCatSeries::iid},
      {"CopySeries name", [&] { return s->CopySeries(nullptr, series.put()); }, E_POINTER, u"Input string is NULL",
       IPCatSeries::iid},
      {"CopySeries output", [&] { return s->CopySeries(Bstr(u"x"), nullptr); }, E_POINTER, u"Input IPCatSeries is NULL",
       IPCatSeries::iid},
  };
  // When several arguments are null, the message shows which is tested first: GetSeriesById with a
  // null ID and a null output reports the output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The source name follows from the expected interface: series, then series manager, and
    // otherwise the solution manager.
    const std::u16string_view source = c.iid == IPCatSeries::iid          ? u"OndrelCOM.PCatSeries"
                                       : c.iid == IPCatSeriesManager::iid ? u"OndrelCOM.PCatSeriesManager"
                                                                          : u"OndrelCOM.PCatSolutionManager";
    EXPECT_ERROR_INFO(c.hr, c.call(), c.message, source, c.iid);
  }
}

// A series shows to a user whose grant covers it (on the series, its class
// or its solution) or lies below it, never through a sibling's grant nor
// when the series is hidden.
TEST_P(SeriesTest, VisibleByAGrantOnItAboveItOrBelowIt) {
  // All four lie under the path Topo::TOPO and differ in how the grants below reach them.
  create(u"Granted");
  create(u"Below");
  create(u"Other");
  create(u"Hidden", nullptr, nullptr, nullptr, VARIANT_FALSE);
  ASSERT_HR_OK(series_->Store());
  // Grants are put to the test as an ordinary user; the administrator's view comes at the end.
  catalog_->administrator = false;
  // "Granted" is named itself and "Below" shows through a grant on a sheet under it. "Hidden"
  // stays out despite its grant. "Topo::TOPO::Oth" is a beginning of the text of "Other" but not a
  // path above it, so paths must match by whole parts.
  permissions_->granted = {u"Topo::TOPO::Granted", u"Topo::TOPO::Below::Sheet 1", u"Topo::TOPO::Hidden",
                           u"Topo::TOPO::Oth"};
  EXPECT_EQ(all(), (std::vector<std::string>{"Below", "Granted"}));
  EXPECT_EQ(related(class_.get()), (std::vector<std::string>{"Below", "Granted"}));
  ComPtr<IPCatSeries> found;
  // A series the user may not see is answered like one that does not exist.
  EXPECT_HR(S_FALSE, series_->GetSeriesByName(Bstr(u"Other"), class_.get(), found.put()));
  // A grant on the class or on the solution covers the series under it, but still does not bring
  // out the hidden one.
  for (const char16_t* above : {u"Topo::TOPO", u"Topo"}) {
    permissions_->granted = {above};
    EXPECT_EQ(all(), (std::vector<std::string>{"Below", "Granted", "Other"})) << orvane::com::to_utf8(above);
  }
  // The administrator also sees the hidden series, which no grant above made visible.
  catalog_->administrator = true;
  EXPECT_EQ(all(), (std::vector<std::string>{"Below", "Granted", "Hidden", "Other"}));
}

// The template's count moves with the Store that writes the series.
TEST_P(SeriesTest, TemplateCountsMoveWithTheStore) {
  // The raw pointer relies on the library's files keeping the file for the whole test.
  TestFile* file = library_->files->add(kTemplate, u"t.mxd").get();
  ComPtr<IPCatSeries> s, copy;
  // One step acts, stores if asked to, and then compares the file's count. Steps share s and copy,
  // so each starts from the state the previous one left.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool store;
    LONG count;
  };
  // The expected counts run 0, 1, 1, 2, 2, 1, 0. Creating or copying leaves the count alone until
  // Store, and a deletion that is cancelled before Store never reaches it.
  const Step steps[] = {
      {"created", [&] { s = create(u"Sheet", file); }, false, 0},
      {"stored", [] {}, true, 1},
      {"copied", [&] { ASSERT_HR_OK(s->CopySeries(Bstr(u"Copy"), copy.put())); }, false, 1},
      {"copy stored", [] {}, true, 2},
      {"copy deleted, cancelled",
       [&] {
         // An ASSERT in this function ends the lambda and not the test, so the loop goes on to the
         // count after a failure.
         ASSERT_HR_OK(series_->DeleteSeries(VARIANT_FALSE, copy.get(), nullptr));
         ASSERT_HR_OK(series_->Cancel());
       },
       false, 2},
      {"copy deleted", [&] { ASSERT_HR_OK(series_->DeleteSeries(VARIANT_FALSE, copy.get(), nullptr)); }, true, 1},
      {"template cleared", [&] { ASSERT_HR_OK(s->put_TemplateMXD(nullptr)); }, true, 0},
  };
  for (const Step& step : steps) {
    step.act();
    if (step.store) {
      ASSERT_HR_OK(series_->Store());
    }
    EXPECT_EQ(file->count, step.count) << step.what;
  }
  EXPECT_EQ(stored("PCAT_TOPO_SERIES", "NAME, TEMPLATEMXDID"),
            (std::vector<std::vector<std::string>>{{"Sheet", "<null>"}}));
}

// A series without a template asks for one once its catalog ID exists (a
// read writes nothing), and the Store that writes it makes it from its
// class's: named after the series, of type "mxd", stored at the solution's
// storage path when the solution uses network storage, carrying the
// series' path in its "PNSERIES" stream.
TEST_P(SeriesTest, TemplateMadeFromTheClassTemplate) {
  // Gives the class a template of its own, the source from which the series' template is made.
  class_->template_mxd = ComPtr<ICKBFile>(library_->files->add(kClassTemplate, u"Class.mxd").get());
  ASSERT_HR_OK(solution_->put_UsesNetworkStorage(VARIANT_TRUE));
  ASSERT_HR_OK(solution_->put_FileStoragePath(Bstr(u"/srv/maps")));
  // The slash is allowed in a series name but not in a file name. The file becomes
  // "North_East.mxd", while the path written to the stream keeps "North/East".
  ComPtr<IPCatSeries> s = create(u"North/East");
  ComPtr<ICKBFile> made;
  ASSERT_HR(S_OK, s->get_TemplateMXD(made.put()));
  EXPECT_FALSE(made) << "no catalog ID yet";
  ComPtr<IPCatID> id;
  // Asking for the catalog ID creates it; from then on a read of the template can leave a request
  // for the next Store.
  ASSERT_HR_OK(s->get_PCatID(id.put()));
  // This read leaves the request. It returns S_OK with a null output, and the two checks after it
  // show that neither a file nor a stream was written.
  ASSERT_HR(S_OK, s->get_TemplateMXD(made.put()));
  EXPECT_FALSE(made) << "a read makes nothing";
  EXPECT_TRUE(library_->files->created.empty());
  EXPECT_TRUE(extraction_->written.empty());
  // The request is carried out here, before the row is written, since the row already holds the
  // new file's key.
  ASSERT_HR_OK(series_->Store());
  ASSERT_EQ(library_->files->created.size(), 1u);
  TestFile* file = library_->files->created[0].get();
  ASSERT_HR(S_OK, s->get_TemplateMXD(made.put()));
  EXPECT_EQ(made.get(), static_cast<ICKBFile*>(file));
  EXPECT_EQ(orvane::com::to_utf8(file->display_), "North_East.mxd");
  EXPECT_EQ(orvane::com::to_utf8(file->file_type), "mxd");
  EXPECT_EQ(orvane::com::to_utf8(file->location), "/srv/maps");
  EXPECT_EQ(orvane::com::to_utf8(file->contents), "map") << "the class template's contents";
  // One entry holds the file name, the stream name and the text written, in that order.
  EXPECT_EQ(extraction_->written, (std::vector<std::string>{"North_East.mxd PNSERIES Topo::TOPO::North/East"}));
  EXPECT_EQ(file->check_ins, 1);
  EXPECT_GE(library_->files->stores, 1) << "the new file is the library's at once";
  EXPECT_EQ(leftovers(), 0u);
  EXPECT_EQ(file->count, 1) << "counted with the Store that made it";
  EXPECT_EQ(stored("PCAT_TOPO_SERIES", "TEMPLATEMXDID"),
            (std::vector<std::vector<std::string>>{{orvane::com::to_utf8(file->gfid_)}}));
  // With the template in place a second Store has nothing left to make.
  ASSERT_HR_OK(series_->Store());
  EXPECT_EQ(library_->files->created.size(), 1u) << "made once";
}

// A template whose stream could not be written or that could not be
// checked in is reported by the Store that makes it and does not become
// the series' template; stored texts that would lead outside the library's
// folders are refused. A Cancel forgets that it was asked for.
TEST_P(SeriesTest, TemplateMakingFailuresAreReported) {
  ComPtr<TestFile> source = library_->files->add(kClassTemplate, u"Class.mxd");
  class_->template_mxd = ComPtr<ICKBFile>(source.get());
  // Lies directly in the TEMP folder, which is where "../victim.mxd" would lead from a temporary
  // folder made inside it.
  const std::string victim = temp_->dir() + "/victim.mxd";
  std::ofstream(victim) << "keep";
  // Declared outside the cases because the catalog goes on using this manager after the arranging
  // function has returned.
  ComPtr<CPCatSolutionManager> reread;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    HRESULT hr;
  } cases[] = {
      {"stream not written", [&] { extraction_->result = E_ACCESSDENIED; }, E_ACCESSDENIED},
      {"check-out refused", [&] { library_->files->new_check_out = VARIANT_FALSE; }, E_FAIL},
      {"check-in refused", [&] { library_->files->new_check_in = VARIANT_FALSE; }, E_FAIL},
      {"check-in failed", [&] { library_->files->new_check_in_hr = E_OUTOFMEMORY; }, E_OUTOFMEMORY},
      {"display name leaves the folder", [&] { source->display_ = u"../victim.mxd"; }, E_INVALIDARG},
      {"storage path leaves the library",
       [&] {
         // Written by another hand than the solution's setter, which refuses it.
         sql_exec("UPDATE PCAT_SOLUTION SET USESNETWORKSTORAGE = -1, FILESTORAGEPATH = '/srv/../etc'");
         // A new manager reads the row as the SQL left it, so the catalog hands out the changed
         // storage path.
         reread = make_solutions();
         catalog_->managers[pcatELSolution] = reread.get();
       },
       E_INVALIDARG},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back what an earlier case changed, so that each case fails for its own reason. The
    // storage path is not put back here, which is why its case has to stay last.
    extraction_->result = S_OK;
    library_->files->new_check_out = library_->files->new_check_in = VARIANT_TRUE;
    library_->files->new_check_in_hr = S_OK;
    source->display_ = u"Class.mxd";
    c.arrange();
    ComPtr<IPCatSeries> s = create(orvane::com::to_u16("S" + std::to_string(++n)).c_str());
    ComPtr<IPCatID> id;
    // The ID comes first and the read after it, as in the test above: together they leave the
    // request that the Store below then fails to carry out.
    ASSERT_HR_OK(s->get_PCatID(id.put()));
    ComPtr<ICKBFile> made;
    EXPECT_HR(S_OK, s->get_TemplateMXD(made.put()));
    EXPECT_FALSE(made);
    EXPECT_HR(c.hr, series_->Store());
    ComPtr<IPCatSeriesTemplate> held;
    // Asks for the held template through IPCatSeriesTemplate, because get_TemplateMXD on a series
    // without one would leave a new request.
    ASSERT_HR_OK(s->QueryInterface(IPCatSeriesTemplate::iid, held.put_void()));
    ASSERT_HR_OK(held->HeldTemplate(made.put()));
    EXPECT_FALSE(made) << "nothing became the template";
    EXPECT_EQ(leftovers(), 0u) << "the temporary folders went";
    // Drops the series with its request; otherwise the next case's Store would try this one again.
    ASSERT_HR_OK(series_->Cancel());
  }
  // The catalog gets the fixture's own solution manager back before the last Store and the
  // tear-down.
  catalog_->managers[pcatELSolution] = solutions_.get();
  EXPECT_TRUE(fs::exists(victim));
  // Succeeds although a source of failure is still arranged in the table: after the Cancels no
  // request is left to run into it.
  ASSERT_HR_OK(series_->Store());
  EXPECT_TRUE(stored("PCAT_TOPO_SERIES", "NAME").empty()) << "the failed Stores wrote no series";
}

// A series with products goes only with its descendants; with them, each
// product first, the first failure stopping it. Deleting makes no template.
TEST_P(SeriesTest, DeletionWithAndWithoutProducts) {
  // With a class template at hand, a careless read of the template during deletion could leave a
  // request; the check near the end shows that no file came of it.
  class_->template_mxd = ComPtr<ICKBFile>(library_->files->add(kClassTemplate, u"Class.mxd").get());
  ComPtr<IPCatSeries> s = create(u"Sheet");
  ComPtr<IPCatSeries> empty = create(u"Empty");
  ComPtr<IPCatID> id;
  // Gives Empty a catalog ID, the condition under which reading its template would ask for one.
  ASSERT_HR_OK(empty->get_PCatID(id.put()));
  ASSERT_HR_OK(series_->Store());
  for (const char16_t* name : {u"P1", u"P2"}) {
    // Static, so the numbers go on when the test runs on the second backend and no two products
    // share a key. The first key ends in 000000000001.
    static int next = 0;
    char gfid[64];
    std::snprintf(gfid, sizeof gfid, "{0000D0D0-0000-0000-0000-%012d}", ++next);
    products_->products.push_back(
        orvane::com::make_object<TestProduct>(orvane::com::to_u16(gfid), name, key_of(s.get())));
  }
  // The series has two products by now, so a deletion without descendants is refused and the
  // series stays as it was.
  EXPECT_ERROR_INFO(E_FAIL, series_->DeleteSeries(VARIANT_FALSE, s.get(), nullptr),
                    u"The series has products: delete it with its descendants, or delete its products first",
                    u"OndrelCOM.PCatSeriesManager", IPCatSeriesManager::iid);
  // P1 goes first and P2 fails, so the error comes back with one product recorded as deleted and
  // the series not deleted.
  products_->fail_on = "P2";
  EXPECT_HR(E_ACCESSDENIED, series_->DeleteSeries(VARIANT_TRUE, s.get(), nullptr));
  EXPECT_EQ(products_->deleted, (std::vector<std::string>{"P1"}));
  // Clears the failure and the record for a second attempt. P1 is expected again there, since the
  // test's product list still holds it.
  products_->fail_on.clear();
  products_->deleted.clear();
  ASSERT_HR_OK(series_->DeleteSeries(VARIANT_TRUE, s.get(), nullptr));
  EXPECT_EQ(products_->deleted, (std::vector<std::string>{"P1", "P2"}));
  // Without products the series can go even when descendants are not asked for.
  ASSERT_HR_OK(series_->DeleteSeries(VARIANT_FALSE, empty.get(), nullptr));
  EXPECT_TRUE(library_->files->created.empty()) << "no template made on the way";
  ASSERT_HR_OK(series_->Store());
  EXPECT_TRUE(stored("PCAT_TOPO_SERIES", "NAME").empty());
  EXPECT_ERROR_INFO(E_POINTER, series_->DeleteSeries(VARIANT_TRUE, nullptr, nullptr), u"Output IPCatSeries is NULL");
}

// The upgrade works on every series table of the workspace, class names
// with underscores included, by the recorded version.
TEST_P(SeriesTest, UpgradeDropsTheColorSeparationColumnOfEverySeriesTable) {
  ICDBToolVersionManager* registry = environment()->registry();
  // The second table belongs to a class named MY_OLD, so finding the tables must not depend on the
  // class part being free of underscores.
  const char16_t* tables[] = {u"PCAT_OLD_SERIES", u"PCAT_MY_OLD_SERIES"};
  struct Case {
    const char* what;
    std::optional<tagCDBVersionData> recorded;
    bool audit_added, dropped;
  } cases[] = {{"no record", std::nullopt, true, true},
               {"9.3.0.0", tagCDBVersionData{9, 3, 0, 0}, false, true},
               {"9.3.0.1154", tagCDBVersionData{9, 3, 0, 1154}, false, false},
               {"current", tagCDBVersionData{9, 3, 0, 1398}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both tables are built anew for each case, because an earlier upgrade may have changed their
    // columns.
    for (const char16_t* table : tables) {
      ComPtr<ITable> old;
      if (SUCCEEDED(environment()->OpenTable(Bstr(table), old.put())) && old) {
        ComPtr<IDataset> dataset(old);
        ASSERT_HR_OK(dataset->Delete());
      }
      drav::cdb::testing::create_stored_table(workspace(), table,
                                              {{u"NAME", halvexFieldTypeString},
                                               {u"PARENTID", halvexFieldTypeString, 38},
                                               {u"COLORSEPARATIONID", halvexFieldTypeString, 38}},
                                              false);
    }
    // Removes the version the previous round's Upgrade recorded; without this the case with no
    // record would depend on the order of the cases.
    sql_exec("DELETE FROM CKB_TOOLVERSION WHERE CLSID = '{DDBE3461-E301-4590-B22C-F95DC4A7360F}'");
    if (c.recorded) {
      ASSERT_HR_OK(drav::cdb::WriteOwnToolVersion(CLSID_PCatSeriesManager, registry, *c.recorded));
    }
    // Never initialised for a class: Upgrade gets the workspace and the registry as arguments and
    // finds the series tables itself.
    ComPtr<CPCatSeriesManager> manager = orvane::com::make_object<CPCatSeriesManager>();
    // Starts at a value other than the expected one, so the check shows that Upgrade really wrote
    // it.
    cdbUpgradeError error = cdbUEUnknown;
    ASSERT_HR_OK(manager->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, &error));
    EXPECT_EQ(error, cdbUENone);
    for (const char16_t* table : tables) {
      ComPtr<ITable> opened;
      ASSERT_HR_OK(environment()->OpenTable(Bstr(table), opened.put()));
      // FindField succeeds for a missing column too and reports it as -1, so the sign of the index
      // tells whether the column is there.
      LONG creator = -1, separation = -1;
      ASSERT_HR_OK(opened->FindField(Bstr(u"CREATOR"), &creator));
      ASSERT_HR_OK(opened->FindField(Bstr(u"COLORSEPARATIONID"), &separation));
      EXPECT_EQ(creator >= 0, c.audit_added) << orvane::com::to_utf8(table);
      EXPECT_EQ(separation < 0, c.dropped) << orvane::com::to_utf8(table);
    }
    // Starts as older, so Compare has to write the answer. Equal means that Upgrade recorded the
    // current version, even where it left these columns alone.
    cdbVOCompare compared = cdbVOCOlder;
    ASSERT_HR_OK(manager->Compare(workspace(), registry, VARIANT_TRUE, nullptr, &compared));
    EXPECT_EQ(compared, cdbVOCEqual);
  }
}

}  // namespace
}  // namespace drav::catalog::testing
