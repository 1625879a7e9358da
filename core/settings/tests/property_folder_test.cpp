// PropertyFolder: paths and names, walking by name and index, the index
// lists that an object loads once, and writes with and without events.
#include "settings_test_support.h"

namespace drav::core::testing {
namespace {

// Every test starts with a manager and its root folder, both taken after the base SetUp. If either
// is missing, the ASSERT ends SetUp and the test body does not run.
class PropertyFolderTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    m_ = manager();
    ASSERT_TRUE(m_);
    ASSERT_HR(S_OK, m_->get_RootFolder(root_.put()));
  }
  void TearDown() override {
    // Released here rather than by the member destructors, which run after TearDown and so after
    // the base class has cleaned up.
    root_ = nullptr;
    m_ = nullptr;
    SettingsTest::TearDown();
  }

  // Takes the getter as a pointer to member, so one helper serves the path and name getters alike.
  // A failing getter is recorded but does not stop the test.
  static std::string text(HRESULT (IPropertyFolder::*get)(BSTR*), IPropertyFolder* f) {
    Bstr out;
    EXPECT_HR(S_OK, (f->*get)(out.put()));
    return out.utf8();
  }

  ComPtr<IPropertyManager> m_;
  ComPtr<IPropertyFolder> root_;
};

TEST_F(PropertyFolderTest, PathsAndNames) {
  ULONG id = 0;
  EXPECT_HR(S_OK, root_->get_ID(&id));
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(text(&IPropertyFolder::get_FullPath, root_.get()), "");
  EXPECT_EQ(text(&IPropertyFolder::get_ParentFolderPath, root_.get()), "");
  // The root has a stored name but an empty path, so the paths below begin at the first folder
  // under it: \A\B, not \_ROOT_\A\B.
  EXPECT_EQ(text(&IPropertyFolder::get_Name, root_.get()), "_ROOT_");

  EXPECT_HR(S_OK, root_->AddSubFolder(Bstr("cdb properties")));
  // The name differs only in case, so this finds the folder just added. S_FALSE is a success code;
  // a caller that tests with SUCCEEDED cannot tell it from a new folder.
  EXPECT_HR(S_FALSE, root_->AddSubFolder(Bstr("CDB PROPERTIES")));
  EXPECT_HR(S_OK, m_->AddFolder(Bstr("A\\B"), nullptr));
  ComPtr<IPropertyFolder> cdb, b;
  ASSERT_HR(S_OK, root_->GetSubFolderByName(Bstr("CDB Properties"), cdb.put()));
  ASSERT_HR(S_OK, root_->GetSubFolderByName(Bstr("a\\b"), b.put()));
  EXPECT_EQ(text(&IPropertyFolder::get_FullPath, cdb.get()), "\\CDB PROPERTIES");
  // The parent of a top-level folder is the root, so its path is the empty string and not a lone
  // backslash.
  EXPECT_EQ(text(&IPropertyFolder::get_ParentFolderPath, cdb.get()), "");
  EXPECT_EQ(text(&IPropertyFolder::get_FullPath, b.get()), "\\A\\B");
  EXPECT_EQ(text(&IPropertyFolder::get_ParentFolderPath, b.get()), "\\A");

  // A relative path reaches a deeper folder; the existence test does not split.
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_HR(S_OK, root_->DoesSubFolderExist(Bstr("A\\B"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_HR(S_OK, root_->DoesSubFolderExist(Bstr("a"), &exists));
  EXPECT_EQ(exists, VARIANT_TRUE);
  ComPtr<IPropertyFolder> missing;
  EXPECT_HR(E_INVALIDARG, root_->GetSubFolderByName(Bstr("A\\C"), missing.put()));
  EXPECT_FALSE(missing);

  // Folder objects are never shared; the root is reached from anywhere.
  ComPtr<IPropertyFolder> again;
  ASSERT_HR(S_OK, b->get_RootFolder(again.put()));
  // Each object keeps its own index lists, so a list loaded through one root object says nothing
  // about the other.
  EXPECT_FALSE(orvane::com::same_object(again.get(), root_.get()));
  EXPECT_EQ(text(&IPropertyFolder::get_Name, again.get()), "_ROOT_");
}

TEST_F(PropertyFolderTest, IndexListsAreLoadedOnceAndReloadedAfterOwnChanges) {
  ComPtr<IPropertyFolder> f;
  ASSERT_HR(S_OK, m_->AddFolder(Bstr("L"), f.put()));
  // Written as b and then A, so that finding A at index 0 below proves sorting by name and not by
  // insertion.
  EXPECT_HR(S_OK, f->SetStringProperty(Bstr("b"), Bstr("2")));
  EXPECT_HR(S_OK, f->SetStringProperty(Bstr("A"), Bstr("1")));
  ULONG count = 0;
  // This call loads the list. The checks on writes from elsewhere depend on it having happened
  // before them.
  EXPECT_HR(S_OK, f->get_PropertyCount(&count));
  EXPECT_EQ(count, 2u);

  // Ordered by name.
  Bstr name, value, type;
  ComPtr<IPersist> blob;
  EXPECT_HR(S_OK, f->GetPropertyByIndex(0, name.put(), value.put(), blob.put(), type.put()));
  EXPECT_EQ(name.utf8(), "A");
  EXPECT_EQ(value.utf8(), "1");
  EXPECT_EQ(type.utf8(), "System.String");
  EXPECT_FALSE(blob);
  EXPECT_HR(E_INVALIDARG, f->GetPropertyByIndex(2, name.put(), value.put(), blob.put(), type.put()));

  // Another object's write is not in this object's list until it changes the folder itself.
  EXPECT_HR(S_OK, m_->SetStringProperty(Bstr("L"), Bstr("C"), Bstr("3")));
  EXPECT_HR(S_OK, f->get_PropertyCount(&count));
  // The store now holds A, B and C, but f still counts its loaded list of A and B.
  EXPECT_EQ(count, 2u);
  // A property deleted elsewhere keeps its place: its row is gone.
  EXPECT_HR(S_OK, m_->DeleteProperty(Bstr("L"), Bstr("A")));
  // Index 0 is below the count and still fails, so a caller that walks by index must handle an
  // error on each entry.
  EXPECT_HR(E_INVALIDARG, f->GetPropertyByIndex(0, name.put(), value.put(), blob.put(), type.put()));
  EXPECT_HR(S_OK, f->SetProperty(Bstr("D"), Bstr("System.Long"), Bstr("4")));
  EXPECT_HR(S_OK, f->get_PropertyCount(&count));
  // The write of D made f load its list again: A is gone, C is now seen and D is new, which gives
  // B, C and D.
  EXPECT_EQ(count, 3u);

  // Blob entries hand out the object and no text.
  ComPtr<IPersist> object;
  ASSERT_HR(S_OK, CreateDRAVPropertyValue(nullptr, IPersist::iid, object.put_void()));
  // AA sorts before B, so the new entry takes index 0, and f sees it at once because the write is
  // its own.
  EXPECT_HR(S_OK, f->SetBlobProperty(Bstr("AA"), object.get()));
  EXPECT_HR(S_OK, f->GetPropertyByIndex(0, name.put(), value.put(), blob.put(), type.put()));
  EXPECT_EQ(name.utf8(), "AA");
  EXPECT_EQ(type.utf8(), "Blob");
  EXPECT_TRUE(value.is_null());
  EXPECT_TRUE(blob);

  // Subfolders likewise, by name.
  EXPECT_HR(S_OK, f->AddSubFolder(Bstr("Z")));
  EXPECT_HR(S_OK, f->AddSubFolder(Bstr("Y")));
  EXPECT_HR(S_OK, f->get_SubFolderCount(&count));
  EXPECT_EQ(count, 2u);
  ComPtr<IPropertyFolder> sub;
  EXPECT_HR(S_OK, f->GetSubFolderByIndex(0, sub.put()));
  EXPECT_EQ(text(&IPropertyFolder::get_Name, sub.get()), "Y");
  EXPECT_HR(E_INVALIDARG, f->GetSubFolderByIndex(2, sub.put()));
  // The pointer held Y from the call before; after the failed call it is null.
  EXPECT_FALSE(sub);
  EXPECT_HR(S_OK, f->DeleteSubFolder(Bstr("Y")));
  EXPECT_HR(S_OK, f->get_SubFolderCount(&count));
  EXPECT_EQ(count, 1u);
  // Deleting a folder that is gone is an error, while adding one that exists is only S_FALSE.
  EXPECT_HR(E_INVALIDARG, f->DeleteSubFolder(Bstr("Y")));
}

TEST_F(PropertyFolderTest, WritesAndEvents) {
  // Declared before the sink, which writes through its address, so that it is destroyed after the
  // sink and the connection.
  std::vector<ChangeEvent> events;
  auto sink = orvane::com::make_object<RecordingSink>("sink", &events);
  Advised advised(m_.get(), sink.get());
  ComPtr<IPropertyFolder> f;
  ASSERT_HR(S_OK, m_->AddFolder(Bstr("\\E\\f"), f.put()));

  EXPECT_HR(S_OK, f->SetProperty(Bstr("P"), Bstr("System.String"), Bstr("1")));
  // SetProperty, which takes the type as text, stores the value silently; the typed setters that
  // follow raise the events.
  EXPECT_TRUE(events.empty());
  EXPECT_HR(S_OK, f->SetStringProperty(Bstr("p"), Bstr("2")));
  EXPECT_HR(S_OK, f->SetDoubleProperty(Bstr("D"), 2.5));
  ASSERT_EQ(events.size(), 2u);
  // The path comes from the stored upper-case names, but the property name below keeps the case
  // the caller wrote.
  EXPECT_EQ(events[0].folder_path, "\\E\\F");
  EXPECT_EQ(events[0].name, "p");
  EXPECT_EQ(events[0].text, "2");
  EXPECT_EQ(events[1].text, "2.5");

  LONG l = 0;
  double d = 0;
  Bstr s;
  EXPECT_HR(S_OK, f->SetLongProperty(Bstr("L"), -12));
  EXPECT_HR(S_OK, f->GetLongProperty(Bstr("l"), &l));
  EXPECT_HR(S_OK, f->GetDoubleProperty(Bstr("d"), &d));
  EXPECT_HR(S_OK, f->GetStringProperty(Bstr("P"), s.put()));
  EXPECT_EQ(l, -12);
  EXPECT_EQ(d, 2.5);
  // The write to p replaced the 1 stored under P, since names match without regard to case.
  EXPECT_EQ(s.utf8(), "2");

  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_HR(S_OK, f->DoesPropertyExist(Bstr("p"), &exists));
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_HR(S_OK, f->DeleteProperty(Bstr("p")));
  EXPECT_HR(E_INVALIDARG, f->DeleteProperty(Bstr("p")));
  EXPECT_HR(E_INVALIDARG, f->GetPropertyByName(Bstr("p"), s.put()));
  EXPECT_EQ(error_description(), "Property does not exist");

  ComPtr<IPropertyFolderAdmin> admin = f.as<IPropertyFolderAdmin>();
  ASSERT_TRUE(admin);
  Bstr guid;
  EXPECT_HR(S_OK, admin->GetGUIDFromName(Bstr("l"), guid.put()));
  // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(guid.length(), 38u);
  EXPECT_HR(E_INVALIDARG, admin->GetGUIDFromName(Bstr("nothing"), guid.put()));
}

TEST_F(PropertyFolderTest, AnUnboundFolderTouchesNothing) {
  ComPtr<IPropertyFolder> f;
  ASSERT_HR(S_OK, CreatePropertyFolder(nullptr, IPropertyFolder::iid, f.put_void()));
  ULONG id = 0;
  EXPECT_HR(S_OK, f->get_ID(&id));
  // The call succeeds even without a folder behind the object, so a caller has to look at the
  // value to notice.
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_HR(E_UNEXPECTED, f->SetStringProperty(Bstr("P"), Bstr("1")));
  EXPECT_HR(E_UNEXPECTED, f->AddSubFolder(Bstr("S")));
  Bstr guid;
  EXPECT_HR(E_FAIL, f.as<IPropertyFolderAdmin>()->GetGUIDFromName(Bstr("P"), guid.put()));
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM PROPERTIES"), std::vector<std::string>{"0"});
  // The one row is the root, so the refused AddSubFolder left nothing behind.
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM PROPERTYFOLDERS"), std::vector<std::string>{"1"});
  EXPECT_FALSE(f.as<ISupportErrorInfo>());
}

}  // namespace
}  // namespace drav::core::testing
