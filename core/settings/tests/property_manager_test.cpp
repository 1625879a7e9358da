// PropertyManager and PropertyFolder as their clients see them: writes that
// make folders and raise AfterPropertyChanged, typed round trips, the
// different Boolean rules of manager and folder, existence tests, the
// administrative lookups, and bad input.
#include <cmath>
#include <limits>

#include "settings_test_support.h"

namespace drav::core::testing {
namespace {

// Gives each test a manager of its own. The tests count rows and expect exact IDs, so they rely on
// starting from a store that holds just the root folder.
class PropertyManagerTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    m_ = manager();
    ASSERT_TRUE(m_);
  }
  void TearDown() override {
    // Must come before the base TearDown, since the member's destructor would release the manager
    // only afterwards.
    m_ = nullptr;
    SettingsTest::TearDown();
  }

  // The stored row of a property: name, data type, value.
  static std::vector<std::string> row(const char* name) {
    std::vector<std::string> out;
    // Each column is read by its own query. The column names are constants pasted into the SQL,
    // because a placeholder can stand for a value but not for a column; the property name is
    // bound. The folder is not part of the condition, so a test should use a name that occurs once
    // in the store.
    for (const char16_t* column : {u"PROPERTYNAME", u"PROPERTYDATATYPE", u"PROPERTYVALUE"}) {
      auto v = query(u"SELECT " + std::u16string(column) + u" FROM PROPERTIES WHERE PROPERTYNAME = ?",
                     {SqlValue(orvane::com::to_u16(name))});
      // The placeholder text keeps the result at three elements even without a row, so a test may
      // index it, as in row("B")[1].
      out.push_back(v.empty() ? "<no row>" : v[0]);
    }
    return out;
  }

  // Opens a folder that must exist already. An ASSERT cannot be used in a function that returns a
  // value, so a failure is only recorded and the caller has to check the result for null.
  ComPtr<IPropertyFolder> folder(const char* path) {
    ComPtr<IPropertyFolder> f;
    EXPECT_HR(S_OK, m_->GetFolder(Bstr(path), f.put()));
    return f;
  }

  ComPtr<IPropertyManager> m_;
};

TEST_F(PropertyManagerTest, StringWriteMakesFoldersAndRaisesTheEvent) {
  // Outlives the sink and the connection, which are declared later and destroyed first; the sink
  // records through this address.
  std::vector<ChangeEvent> events;
  auto sink = orvane::com::make_object<RecordingSink>("sink", &events);
  Advised advised(m_.get(), sink.get());

  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("a\\B"), Bstr("x"), Bstr("1")));
  // Writing one property made both missing folders. The root is row 1, A is row 2 with parent 1,
  // and B is row 3 with parent 2.
  EXPECT_EQ(query(u"SELECT FOLDERNAME FROM PROPERTYFOLDERS ORDER BY FOLDERID"),
            (std::vector<std::string>{"_ROOT_", "A", "B"}));
  EXPECT_EQ(query(u"SELECT PARENTFOLDERID FROM PROPERTYFOLDERS ORDER BY FOLDERID"),
            (std::vector<std::string>{"<null>", "1", "2"}));
  // The store holds the name in upper case, while the event below reports it as the caller wrote
  // it.
  EXPECT_EQ(row("X"), (std::vector<std::string>{"X", "System.String", "1"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].folder_path, "\\a\\B");  // the caller's case
  EXPECT_EQ(events[0].name, "x");
  EXPECT_EQ(events[0].vt, VT_BSTR);
  EXPECT_EQ(events[0].text, "1");

  // The same folder with a leading backslash, and the root: the event's path
  // is a backslash and the names, or empty.
  EXPECT_HR(S_OK, m_->SetLongProperty(Bstr("\\A\\b"), Bstr("X"), -5));
  // An empty path means the root folder, so this write makes no folder.
  EXPECT_HR(S_OK, m_->SetBooleanProperty(Bstr(""), Bstr("R"), VARIANT_TRUE));
  ASSERT_EQ(events.size(), 3u);
  // The path follows the case of this call and not that of the first write, so a listener must
  // compare paths without regard to case.
  EXPECT_EQ(events[1].folder_path, "\\A\\b");
  EXPECT_EQ(events[1].text, "-5");
  EXPECT_EQ(events[2].folder_path, "");
  EXPECT_EQ(events[2].text, "true");
  // Writing a long over a string keeps the stored type.
  EXPECT_EQ(row("X"), (std::vector<std::string>{"X", "System.String", "-5"}));

  // Neither AddProperty nor DeleteProperty raises an event.
  EXPECT_HR(S_OK, m_->AddProperty(Bstr("A"), Bstr("ADDED"), Bstr("v"), Bstr("System.String")));
  // The name exists in another case, so the call answers S_FALSE, which SUCCEEDED does not tell
  // from a new property.
  EXPECT_HR(S_FALSE, m_->AddProperty(Bstr("A"), Bstr("added"), Bstr("w"), Bstr("System.Long")));
  EXPECT_HR(S_OK, m_->DeleteProperty(Bstr("A"), Bstr("Added")));
  // Still the three events of the typed writes above; the add, the repeated add and the delete
  // brought none.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(PropertyManagerTest, ListenersAreProcessWideAndNewestFirst) {
  // Both sinks record into this one vector, so the order of its entries is the order in which the
  // sinks were called.
  std::vector<ChangeEvent> events;
  auto first = orvane::com::make_object<RecordingSink>("first", &events);
  auto second = orvane::com::make_object<RecordingSink>("second", &events);
  ComPtr<IPropertyManager> other = manager();
  {
    // The first sink is connected before the second and through another manager, so the order
    // checked below cannot come from one manager's own list.
    Advised a(m_.get(), first.get());
    Advised b(other.get(), second.get());
    other = nullptr;  // the sink stays connected without its manager

    ComPtr<IPropertyManager> third = manager();
    // The writing manager has no sink of its own, yet both sinks hear of the write.
    EXPECT_HR(S_OK, third->SetStringProperty(Bstr("DRAV FRAMEWORK"), Bstr("N"), Bstr("v")));
    ComPtr<IPropertyFolder> f = folder("\\DRAV FRAMEWORK");
    ASSERT_TRUE(f);
    EXPECT_HR(S_OK, f->SetLongProperty(Bstr("Port"), 2301));
    ComPtr<IPersist> blob;
    ASSERT_HR(S_OK, CreateDRAVPropertySet(nullptr, IPersist::iid, blob.put_void()));
    EXPECT_HR(S_OK, third->SetBlobProperty(Bstr("drav framework"), Bstr("Obj"), blob.get()));

    // Three writes reach two sinks each: entries 0 and 1 are the string, 2 and 3 the long, 4 and 5
    // the blob. The even ones belong to the second sink, which connected last.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].sink, "second");
    EXPECT_EQ(events[1].sink, "first");
    EXPECT_EQ(events[2].folder_path, "\\DRAV FRAMEWORK");  // the folder's stored names
    EXPECT_EQ(events[2].name, "Port");
    EXPECT_EQ(events[2].text, "2301");
    EXPECT_EQ(events[4].folder_path, "\\DRAV FRAMEWORK");  // blob writes upper-case the path
    EXPECT_EQ(events[4].vt, VT_UNKNOWN);
    // The listener gets the very object the caller passed in, not a copy read back from the store.
    EXPECT_TRUE(orvane::com::same_object(events[4].object, blob.get()));
  }
  // Both connections ended with the block. The vector is emptied first, so anything found in it
  // afterwards would come from a sink that is still connected.
  events.clear();
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("DRAV FRAMEWORK"), Bstr("N"), Bstr("w")));
  EXPECT_TRUE(events.empty());
}

TEST_F(PropertyManagerTest, ConnectionPointContract) {
  ComPtr<IConnectionPointContainer> cpc = m_.as<IConnectionPointContainer>();
  ASSERT_TRUE(cpc);
  ComPtr<IConnectionPoint> point;
  // The manager implements this interface but raises no events through it, so there is no
  // connection point for it.
  EXPECT_HR(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IPropertyManager::iid, point.put()));
  EXPECT_FALSE(point);
  ASSERT_HR(S_OK, cpc->FindConnectionPoint(IPropertyManagerEvents::iid, point.put()));
  IID iid{};
  EXPECT_HR(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_EQ(iid, IPropertyManagerEvents::iid);
  ComPtr<IConnectionPointContainer> back;
  EXPECT_HR(S_OK, point->GetConnectionPointContainer(back.put()));
  // Compares COM identity: the point must lead back to the manager it was obtained from.
  EXPECT_TRUE(orvane::com::same_object(back.get(), m_.get()));

  // A sink without the event interface cannot connect; a cookie that is not
  // connected cannot be unadvised.
  ComPtr<IPersist> not_a_sink;
  ASSERT_HR(S_OK, CreateDRAVPropertyValue(nullptr, IPersist::iid, not_a_sink.put_void()));
  DWORD cookie = 0;
  EXPECT_HR(CONNECT_E_CANNOTCONNECT, point->Advise(not_a_sink.get(), &cookie));
  EXPECT_HR(CONNECT_E_NOCONNECTION, point->Unadvise(12345));

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_HR(S_OK, cpc->EnumConnectionPoints(points.put()));
  ComPtr<IConnectionPoint> listed;
  ULONG fetched = 0;
  EXPECT_HR(S_OK, points->Next(1, listed.put(), &fetched));
  EXPECT_EQ(fetched, 1u);
  // The manager has a single connection point, so the second request finds the enumeration at its
  // end and answers S_FALSE.
  EXPECT_HR(S_FALSE, points->Next(1, listed.put(), &fetched));

  // The manager answers exactly its interfaces.
  EXPECT_TRUE(m_.as<IPropertyManagerAdmin>());
  EXPECT_FALSE(m_.as<ISupportErrorInfo>());
  ComPtr<IUnknown> aggregated;
  // A non-null outer object is refused even though IUnknown is asked for, the one interface
  // aggregation permits.
  EXPECT_HR(CLASS_E_NOAGGREGATION, CreatePropertyManager(m_.get(), IUnknown::iid, aggregated.put_void()));
}

TEST_F(PropertyManagerTest, TypedRoundTrips) {
  struct DoubleCase {
    double value;
    const char* text;
  };
  // The text always keeps a decimal point or an exponent: 5.0 becomes "5." and 0.0 becomes "0.".
  // Exponents have at least three digits, so 1e-5 is "1e-005". There are as many digits as are
  // needed to read the same value back, 16 for a third and 17 for the largest double.
  const DoubleCase doubles[] = {
      {0.25, "0.25"},          {5.0, "5."},     {-1234.5, "-1234.5"},      {0.1, "0.1"},
      {1e-5, "1e-005"},        {1.5e60, "1.5e+060"}, {0.0, "0."},          {1.0 / 3, "0.3333333333333333"},
      {123456789012.0, "123456789012."}, {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const DoubleCase& c : doubles) {
    EXPECT_HR(S_OK, m_->SetDoubleProperty(Bstr("T"), Bstr("D"), c.value));
    Bstr text;
    EXPECT_HR(S_OK, m_->GetStringProperty(Bstr("T"), Bstr("D"), text.put()));
    EXPECT_EQ(text.utf8(), c.text);
    // None of the cases is -1, so an output that was never written cannot pass.
    double back = -1;
    EXPECT_HR(S_OK, m_->GetDoubleProperty(Bstr("T"), Bstr("D"), &back));
    // Compared exactly and not within a tolerance, because the stored text has to give back the
    // same double to the last bit.
    EXPECT_EQ(back, c.value) << c.text;
  }

  // The smallest LONG is written as a subtraction because 2147483648 does not fit a 32-bit int, so
  // negating that literal would not be plain int arithmetic.
  const LONG longs[] = {0, -5, 2147483647, -2147483647 - 1};
  for (LONG value : longs) {
    EXPECT_HR(S_OK, m_->SetLongProperty(Bstr("T"), Bstr("L"), value));
    LONG back = 1;
    EXPECT_HR(S_OK, m_->GetLongProperty(Bstr("T"), Bstr("L"), &back));
    EXPECT_EQ(back, value);
  }
  struct LongText {
    const char* stored;
    LONG value;
  };
  // Blanks before the number are skipped and reading stops at the first character that does not
  // belong to it, so "12abc" gives 12. Text without a number gives 0, and a number out of range
  // gives the nearest LONG limit. S_OK from GetLongProperty therefore does not prove that the
  // stored text was a number.
  const LongText texts[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"99999999999", 2147483647},
                            {"-99999999999", -2147483647 - 1}};
  for (const LongText& t : texts) {
    EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("T"), Bstr("L"), Bstr(t.stored)));
    LONG back = 1;
    EXPECT_HR(S_OK, m_->GetLongProperty(Bstr("T"), Bstr("L"), &back));
    EXPECT_EQ(back, t.value) << t.stored;
  }

  // Strings: the text as it is, a null string as the empty string.
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("T"), Bstr("S"), Bstr(u"caf\u00e9 \U0001F600")));
  Bstr s;
  EXPECT_HR(S_OK, m_->GetStringProperty(Bstr("T"), Bstr("s"), s.put()));
  // The last character is a surrogate pair in UTF-16, so both of its halves must come through the
  // store unchanged.
  EXPECT_EQ(s.str(), u"caf\u00e9 \U0001F600");
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("T"), Bstr("S"), nullptr));
  EXPECT_HR(S_OK, m_->GetStringProperty(Bstr("T"), Bstr("S"), s.put()));
  // A null BSTR also has length 0, so the length check alone could not tell it from the empty
  // string.
  EXPECT_FALSE(s.is_null());
  EXPECT_EQ(s.length(), 0u);

  // Blobs: a new object of the stored state on every read; null stays null.
  ComPtr<IDRAVPropertySet> set;
  ASSERT_HR(S_OK, CreateDRAVPropertySet(nullptr, IDRAVPropertySet::iid, set.put_void()));
  // The half is noon in an OLE date, so the time of day has to survive as well as the day.
  EXPECT_HR(S_OK, set->Add(Bstr("WHEN"), Variant::date(46088.5)));
  EXPECT_HR(S_OK, set->Add(Bstr("COUNT"), Variant(LONG{3})));
  EXPECT_HR(S_OK, m_->SetBlobProperty(Bstr("T"), Bstr("B"), set.as<IPersist>().get()));
  ComPtr<IPersist> loaded;
  ASSERT_HR(S_OK, m_->GetBlobProperty(Bstr("T"), Bstr("B"), loaded.put()));
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(orvane::com::same_object(loaded.get(), set.get()));
  ComPtr<IDRAVPropertySet> copy = loaded.as<IDRAVPropertySet>();
  ASSERT_TRUE(copy);
  Variant when;
  EXPECT_HR(S_OK, copy->GetPropertyByName(Bstr("WHEN"), when.put()));
  // An ASSERT, because the next line reads the date member of the VARIANT's union, which is
  // meaningful only for this type.
  ASSERT_EQ(when.vt(), VT_DATE);
  EXPECT_EQ(when->date, 46088.5);
  EXPECT_EQ(row("B")[1], "Blob");

  // Null replaces the stored set under the same name. The property stays, so the read below
  // succeeds and hands out null; a caller must check the pointer as well as the HRESULT.
  EXPECT_HR(S_OK, m_->SetBlobProperty(Bstr("T"), Bstr("B"), nullptr));
  EXPECT_HR(S_OK, m_->GetBlobProperty(Bstr("T"), Bstr("B"), loaded.put()));
  EXPECT_FALSE(loaded);
  ComPtr<IPropertyFolder> f = folder("T");
  ASSERT_TRUE(f);
  EXPECT_HR(E_FAIL, f->GetBlobProperty(Bstr("B"), loaded.put()));  // the folder fails where the manager does not
  EXPECT_FALSE(loaded);
  // With no such folder the read fails, unlike the read of a stored null just before.
  EXPECT_HR(E_INVALIDARG, m_->GetBlobProperty(Bstr("NO SUCH FOLDER"), Bstr("B"), loaded.put()));
}

TEST_F(PropertyManagerTest, BooleanRulesOfManagerAndFolder) {
  // Pairs one stored text with what the manager and the folder make of it. The 7 in the table is
  // neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0); it means that the failed call left the output
  // as it was.
  struct Case {
    const char* stored;
    HRESULT manager_hr;
    VARIANT_BOOL manager_value;
    HRESULT folder_hr;
    VARIANT_BOOL folder_value;
  };
  // The manager ignores case, while the folder accepts only the exact lower-case words. "TRUE" is
  // thus true through the manager and E_FAIL through the folder.
  const Case cases[] = {
      {"true", S_OK, VARIANT_TRUE, S_OK, VARIANT_TRUE},   {"false", S_OK, VARIANT_FALSE, S_OK, VARIANT_FALSE},
      {"TRUE", S_OK, VARIANT_TRUE, E_FAIL, 7},            {"False", S_OK, VARIANT_FALSE, E_FAIL, 7},
      {"yes", E_FAIL, 7, E_FAIL, 7},                      {"", E_FAIL, 7, E_FAIL, 7},
  };
  ASSERT_HR(S_OK, m_->AddFolder(Bstr("B"), nullptr));
  ComPtr<IPropertyFolder> f = folder("B");
  ASSERT_TRUE(f);
  for (const Case& c : cases) {
    // Written as a string, because SetBooleanProperty stores just "true" or "false" and could not
    // produce the other texts.
    EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("B"), Bstr("V"), Bstr(c.stored)));
    VARIANT_BOOL value = 7;
    EXPECT_HR(c.manager_hr, m_->GetBooleanProperty(Bstr("B"), Bstr("V"), &value)) << c.stored;
    EXPECT_EQ(value, c.manager_value) << c.stored;
    // Checked before the folder is called, since COM keeps one error object per thread and a later
    // failure may replace it.
    if (FAILED(c.manager_hr)) {
      EXPECT_EQ(error_description(), "The value returned from the database was garbage");
    }
    // Set back to the marker, so the manager's result cannot pass for the folder's.
    value = 7;
    EXPECT_HR(c.folder_hr, f->GetBooleanProperty(Bstr("V"), &value)) << c.stored;
    EXPECT_EQ(value, c.folder_value) << c.stored;
  }
  // Writing: the manager takes any nonzero value as true, the folder only VARIANT_TRUE.
  Bstr text;
  // VARIANT_TRUE is -1, so 1 is nonzero without being equal to it, which is just where the two
  // rules part.
  EXPECT_HR(S_OK, m_->SetBooleanProperty(Bstr("B"), Bstr("W"), 1));
  EXPECT_HR(S_OK, m_->GetStringProperty(Bstr("B"), Bstr("W"), text.put()));
  EXPECT_EQ(text.utf8(), "true");
  EXPECT_HR(S_OK, f->SetBooleanProperty(Bstr("W"), 1));
  EXPECT_HR(S_OK, m_->GetStringProperty(Bstr("B"), Bstr("W"), text.put()));
  // The folder stored "false" over the manager's "true" for the same input of 1.
  EXPECT_EQ(text.utf8(), "false");
}

TEST_F(PropertyManagerTest, ExistenceAndMissingSettings) {
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_HR(S_OK, m_->DoesPropertyExist(Bstr("\\DRAV FRAMEWORK"), Bstr("SHOW EXCEPTIONS"), &exists));
  // The folder does not exist yet either. That is a plain "no" with S_OK and not an error, and the
  // flag started as true, so the call must have written it.
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("DRAV FRAMEWORK"), Bstr("show exceptions"), Bstr("TRUE")));
  // Neither case nor a leading or trailing backslash changes which folder a path names.
  for (const char* path : {"DRAV FRAMEWORK", "\\DRAV FRAMEWORK", "drav framework", "\\Drav Framework\\"}) {
    // Reset for each path, so that the answer for one cannot stand in for the next.
    exists = VARIANT_FALSE;
    EXPECT_HR(S_OK, m_->DoesPropertyExist(Bstr(path), Bstr("Show Exceptions"), &exists));
    EXPECT_EQ(exists, VARIANT_TRUE) << path;
  }
  EXPECT_HR(S_OK, m_->DoesPropertyExist(Bstr("DRAV FRAMEWORK"), Bstr("OTHER"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_HR(S_OK, m_->DoesFolderExist(Bstr("DRAV FRAMEWORK\\SUB"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_HR(S_OK, m_->DoesFolderExist(Bstr(""), &exists));
  EXPECT_EQ(exists, VARIANT_TRUE);

  // A missing setting: E_INVALIDARG with its text, the output untouched.
  BSTR untouched = reinterpret_cast<BSTR>(0x1);
  // The marker address sits in a plain BSTR, so nothing tries to free it when the test ends.
  EXPECT_HR(E_INVALIDARG, m_->GetStringProperty(Bstr("DRAV FRAMEWORK"), Bstr("OTHER"), &untouched));
  EXPECT_EQ(error_description(), "Property does not exist");
  EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
  LONG l = 42;
  // Here the folder is missing as well as the property, and the getter gives the same E_INVALIDARG
  // as for a missing property alone.
  EXPECT_HR(E_INVALIDARG, m_->GetLongProperty(Bstr("NOWHERE"), Bstr("OTHER"), &l));
  EXPECT_EQ(l, 42);

  ComPtr<IPropertyFolder> f;
  // Opening a missing folder gives E_FAIL, but deleting one gives E_INVALIDARG, so callers cannot
  // test for a single code.
  EXPECT_HR(E_FAIL, m_->GetFolder(Bstr("NOWHERE"), f.put()));
  EXPECT_FALSE(f);
  EXPECT_HR(E_INVALIDARG, m_->DeleteFolder(Bstr("NOWHERE")));
  EXPECT_HR(E_INVALIDARG, m_->DeleteProperty(Bstr("DRAV FRAMEWORK"), Bstr("OTHER")));
  // A missing folder would be answered with S_OK and false, so the error here comes from the null
  // output pointer.
  EXPECT_HR(E_POINTER, m_->DoesPropertyExist(Bstr("A"), Bstr("B"), nullptr));
}

TEST_F(PropertyManagerTest, FoldersThroughTheManager) {
  ComPtr<IPropertyFolder> b;
  ASSERT_HR(S_OK, m_->AddFolder(Bstr("a\\b"), b.put()));
  Bstr path, name;
  EXPECT_HR(S_OK, b->get_FullPath(path.put()));
  EXPECT_HR(S_OK, b->get_Name(name.put()));
  EXPECT_EQ(path.utf8(), "\\A\\B");
  EXPECT_EQ(name.utf8(), "B");
  // AddSubFolder of a folder object answers S_FALSE for a folder that exists; this call gives
  // S_OK.
  EXPECT_HR(S_OK, m_->AddFolder(Bstr("A\\B"), nullptr));  // an existing path is no error
  // The root, A and B; the second AddFolder made no further row.
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM PROPERTYFOLDERS"), std::vector<std::string>{"3"});

  // Puts a property two levels below A, one in A itself and one outside it, so the delete can be
  // checked for depth and for reach.
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("A\\B\\C"), Bstr("P"), Bstr("1")));
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("A"), Bstr("Q"), Bstr("1")));
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("KEEP"), Bstr("K"), Bstr("1")));
  EXPECT_HR(S_OK, m_->DeleteFolder(Bstr("A")));
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_HR(S_OK, m_->DoesFolderExist(Bstr("A\\B\\C"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  // P and Q went with A and its subfolders, although P lay two levels down; K in the other folder
  // stays.
  EXPECT_EQ(query(u"SELECT PROPERTYNAME FROM PROPERTIES"), std::vector<std::string>{"K"});

  // Emptying the whole store keeps the root folder and its name.
  EXPECT_HR(S_OK, m_->DeleteFolder(Bstr("")));
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM PROPERTIES"), std::vector<std::string>{"0"});
  ComPtr<IPropertyFolder> root;
  ASSERT_HR(S_OK, m_->get_RootFolder(root.put()));
  EXPECT_HR(S_OK, root->get_Name(name.put()));
  EXPECT_EQ(name.utf8(), "_ROOT_");
}

TEST_F(PropertyManagerTest, AdministrativeLookups) {
  ComPtr<IPropertyManagerAdmin> admin = m_.as<IPropertyManagerAdmin>();
  ASSERT_TRUE(admin);
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("A\\B"), Bstr("P"), Bstr("1")));
  Bstr guid;
  // This lookup takes a path that begins with the root's own name, while GetPropertyPath below
  // returns \A\B without it. The result of one cannot be passed to the other as it is.
  ASSERT_HR(S_OK, admin->GetGuid(Bstr("_ROOT_\\A\\B"), Bstr("p"), guid.put()));
  EXPECT_EQ(guid.length(), 38u);
  ULONG id = 0;
  EXPECT_HR(S_OK, admin->GetPropertyIDFromGUID(guid, &id));
  // The first property of a fresh store has the ID 1.
  EXPECT_EQ(id, 1u);
  Bstr path, name;
  EXPECT_HR(S_OK, admin->GetPropertyPath(guid, path.put()));
  EXPECT_HR(S_OK, admin->GetPropertyName(guid, name.put()));
  EXPECT_EQ(path.utf8(), "\\A\\B");
  EXPECT_EQ(name.utf8(), "P");

  // The month comes first and leading zeros may be left out: 3/7/2026 9:5:7 is read back as
  // 2026/03/07 09:05:07. The next line shows that the year-first form is taken as well.
  EXPECT_HR(S_OK, admin->SetInstallDate(guid, Bstr("3/7/2026 9:5:7")));
  EXPECT_HR(S_OK, admin->SetModifiedDate(guid, Bstr("2026/12/31 23:59:58")));
  Bstr date;
  EXPECT_HR(S_OK, admin->GetInstallDate(guid, date.put()));
  EXPECT_EQ(date.utf8(), "2026/03/07 09:05:07");
  // A text that is no date is refused and changes nothing.
  EXPECT_HR(S_FALSE, admin->SetModifiedDate(guid, Bstr("31/12/2026")));
  // With the month first, 31/12/2026 would have a month 31. The refusal is S_FALSE, a success
  // code, so a caller must compare the result to notice that the old date still stands.
  EXPECT_HR(S_OK, admin->GetModifiedDate(guid, date.put()));
  EXPECT_EQ(date.utf8(), "2026/12/31 23:59:58");

  const Bstr other(u"{00000000-1111-2222-3333-444444444444}");
  // Gives the existing property another GUID in place of its own: the ID stays 1, and the old GUID
  // finds nothing from here on.
  EXPECT_HR(S_OK, admin->SetGuid(other, Bstr("_ROOT_\\A\\B"), Bstr("P")));
  EXPECT_HR(S_OK, admin->GetPropertyIDFromGUID(other, &id));
  EXPECT_EQ(id, 1u);
  EXPECT_HR(S_FALSE, admin->GetPropertyIDFromGUID(guid, &id));
  // A GUID that is not found gives S_FALSE and this value, so a check with SUCCEEDED would take it
  // for a real ID.
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_HR(S_FALSE, admin->GetPropertyPath(guid, path.put()));
  // P lies in A\B, and the lookup in A does not go down into subfolders.
  EXPECT_HR(S_FALSE, admin->GetGuid(Bstr("_ROOT_\\A"), Bstr("P"), guid.put()));
  EXPECT_HR(E_NOTIMPL, admin->SetProperty(other, Bstr("A"), Bstr("P"), Bstr("System.String"), Bstr("2"), nullptr));
}

// Paths and names with the one character that cannot be told apart in a
// name (U+0000), and malformed paths: a clear error, nothing created,
// nothing else lost.
TEST_F(PropertyManagerTest, BadPathsAndNames) {
  // Stored before the bad calls, so that the checks at the end can show it survived them.
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("KEEP"), Bstr("K"), Bstr("1")));
  struct Case {
    std::u16string path, name;
    const char* message;
  };
  // The lengths are given because a string built from a bare literal would end at the first U+0000
  // and lose the very character under test. The third path fails for its empty name between two
  // backslashes.
  const Case cases[] = {
      {std::u16string(u"A\0B", 3), u"P", "The input folder path holds the character U+0000, which cannot be stored"},
      {std::u16string(u"A\\B\0", 4), u"P",
       "The input folder path holds the character U+0000, which cannot be stored"},
      {u"A\\\\B", u"P", "The Input Folder path does not start with a slash \\"},
      {u"A", std::u16string(u"P\0Q", 3), "The name holds the character U+0000, which cannot be stored"},
  };
  for (const Case& c : cases) {
    EXPECT_HR(E_INVALIDARG, m_->SetStringProperty(Bstr(c.path), Bstr(c.name), Bstr("v")));
    EXPECT_EQ(error_description(), c.message);
    // A null blob is a valid value, so this failure can come only from the path or the name.
    EXPECT_HR(E_INVALIDARG, m_->SetBlobProperty(Bstr(c.path), Bstr(c.name), nullptr));
    EXPECT_EQ(error_description(), c.message);
  }
  // The last case has a good path A and a bad property name, and A is missing here too, so the
  // name is checked before any folder is made.
  EXPECT_EQ(query(u"SELECT FOLDERNAME FROM PROPERTYFOLDERS ORDER BY FOLDERID"),
            (std::vector<std::string>{"_ROOT_", "KEEP"}));
  EXPECT_EQ(query(u"SELECT PROPERTYNAME FROM PROPERTIES"), std::vector<std::string>{"K"});
  EXPECT_EQ(setting("KEEP", "K"), "1");

  ComPtr<IPropertyFolder> f;
  ASSERT_HR(S_OK, m_->GetFolder(Bstr("KEEP"), f.put()));
  EXPECT_HR(E_INVALIDARG, f->AddSubFolder(Bstr(std::u16string(u"X\0", 2))));
  EXPECT_HR(E_INVALIDARG, f->AddSubFolder(Bstr(u"")));
  // A subfolder is named relative to its parent, so a path that starts with a backslash is refused
  // here, though the manager accepts one.
  EXPECT_HR(E_INVALIDARG, f->DeleteSubFolder(Bstr(u"\\X")));
  EXPECT_EQ(error_description(), "The Input Folder path does not start with a slash \\");
}

// Every other character is stored and found again exactly: controls,
// U+007F, unpaired surrogates and non-characters, in folder and property
// names alike.
TEST_F(PropertyManagerTest, NamesKeepEveryOtherCharacter) {
  const std::u16string names[] = {u"A\u0001B", u"P\u001F", u"X\u007F", u"L\xD800", u"T\xDC00Z", u"N\uFFFE\uFFFF"};
  for (const std::u16string& name : names) {
    // Adds the current name to a failure message, since the assertions are the same for each
    // round.
    SCOPED_TRACE(orvane::com::to_utf8(name));
    const Bstr path(u"ODD\\" + name), prop(name);
    ASSERT_HR(S_OK, m_->SetStringProperty(path, prop, Bstr("v")));
    Bstr value;
    ASSERT_HR(S_OK, m_->GetStringProperty(path, prop, value.put()));
    EXPECT_EQ(value.utf8(), "v");
    // The added B makes this a second property in the same folder, so deleting the first one below
    // does not touch it.
    ASSERT_HR(S_OK, m_->SetBlobProperty(path, Bstr(name + u"B"), nullptr));
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_HR(S_OK, m_->DoesFolderExist(path, &exists));
    EXPECT_EQ(exists, VARIANT_TRUE);
    EXPECT_HR(S_OK, m_->DeleteProperty(path, prop));
    EXPECT_HR(S_OK, m_->DoesPropertyExist(path, prop, &exists));
    EXPECT_EQ(exists, VARIANT_FALSE);
  }
  // Names that differ only in such a character stay apart.
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("ODD"), Bstr(u"Q\xD800"), Bstr("1")));
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("ODD"), Bstr(u"Q\xD801"), Bstr("2")));
  Bstr value;
  EXPECT_HR(S_OK, m_->GetStringProperty(Bstr("ODD"), Bstr(u"Q\xD800"), value.put()));
  // If both unpaired surrogates had become the same replacement character on the way to the store,
  // the second write would have replaced the first and this would read "2".
  EXPECT_EQ(value.utf8(), "1");
  ComPtr<IPropertyFolder> f;
  ASSERT_HR(S_OK, m_->GetFolder(Bstr("ODD"), f.put()));
  // AddSubFolder accepts a control character too, so its refusal of U+0000 in the test above is
  // not a general ban on them.
  EXPECT_HR(S_OK, f->AddSubFolder(Bstr(u"X\u0007")));
}

}  // namespace
}  // namespace drav::core::testing
