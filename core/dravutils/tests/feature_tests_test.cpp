// Feature and feature-class tests and properties: equality, change tests
// during an edit, pre-edit shapes against current ones (with and without
// Z), shape types, Z and M awareness, names, sibling feature classes,
// enumerator counts and alias names.
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/spatial_filter.h>

#include "feature_fixture.h"

namespace h14test {
namespace {

// The text given for a null feature by the change tests, the shape type test and the class name
// lookup. Feature_IsEqual and the coincidence test have their own wording.
constexpr const char16_t* kFeatureInvalid = u"Input feature is invalid";

// Features one after the other.
class FeatureList final : public ComObject<FeatureList, IEnumFeature> {
 public:
  // The list holds references to its features, so they stay alive as long as it does.
  explicit FeatureList(std::vector<ComPtr<IFeature>> items) : items_(std::move(items)) {}
  HRESULT Next(IFeature** f) override {
    // At the end the output is set to null and the position stays put, so further calls keep
    // giving S_FALSE until Reset.
    if (next_ >= items_.size()) {
      *f = nullptr;
      return S_FALSE;
    }
    return items_[next_++].copy_to(f);
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  // Private, so the list cannot live on the stack or be deleted directly; its lifetime follows its
  // reference count.
  ~FeatureList() override = default;
  std::vector<ComPtr<IFeature>> items_;
  std::size_t next_ = 0;
};

// The three features share one square, and two of them even share a name, so a difference found
// between them can come only from the row, the class or an edit made by the test.
class Features : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    parcels_ = create_class("PARCELS", halvexGeometryPolygon, {{"NAME", halvexFieldTypeString, 20}});
    lots_ = create_class("LOTS", halvexGeometryPolygon, {{"NAME", halvexFieldTypeString, 20}});
    a_ = add_feature(parcels_.get(), rect(0, 0, 10, 10), {{"NAME", Variant("a")}});
    b_ = add_feature(parcels_.get(), rect(0, 0, 10, 10), {{"NAME", Variant("b")}});
    in_lots_ = add_feature(lots_.get(), rect(0, 0, 10, 10), {{"NAME", Variant("a")}});
  }
  // Gives a separate object for the same row, so a test can edit it and leave a_ as it was. The
  // class is passed in because an object ID identifies a row only within its class.
  ComPtr<IFeature> fetch(IFeatureClass* fc, IFeature* f) {
    LONG oid = -1;
    f->get_OID(&oid);
    ComPtr<IFeature> out;
    EXPECT_HR_OK(fc->GetFeature(oid, out.put()));
    return out;
  }

  ComPtr<IFeatureClass> parcels_, lots_;
  ComPtr<IFeature> a_, b_, in_lots_;
};

TEST_F(Features, EqualityOfFeaturesAndFeatureClasses) {
  auto a_again = fetch(parcels_.get(), a_.get());
  auto edited = fetch(parcels_.get(), a_.get());
  // Changed in memory and not stored, so a_ and the row keep the 10 by 10 square.
  edited->putref_Shape(rect(0, 0, 5, 5).get());
  // Equality needs the same class, the same row and the same shape. Each false case breaks one of
  // these: b_ the row, in_lots_ the class, and edited the shape.
  const struct {
    const char* name;
    IFeature* x;
    IFeature* y;
    VARIANT_BOOL expected;
  } cases[] = {
      {"itself", a_.get(), a_.get(), VARIANT_TRUE},
      {"the same row read again", a_.get(), a_again.get(), VARIANT_TRUE},
      {"another row, same shape", a_.get(), b_.get(), VARIANT_FALSE},
      {"equal shapes in another class", a_.get(), in_lots_.get(), VARIANT_FALSE},
      {"the same row with a changed shape", a_.get(), edited.get(), VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as neither true nor false, so the comparison fails if the call writes nothing.
    VARIANT_BOOL eq = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_IsEqual(c.x, c.y, &eq));
    EXPECT_EQ(c.expected, eq);
  }
  // The same feature class through a second connection to the same file.
  ComPtr<IWorkspace> second;
  // Opens the file a second time, so the same class arrives as an object from another workspace.
  ASSERT_HR_OK(gdb::open_separate_connection(gdb::LocalKind::personal, orvane::com::to_u16(workspace_path()),
                                             second.put()));
  ComPtr<IFeatureClass> parcels_again;
  ASSERT_HR_OK(second.as<IFeatureWorkspace>()->OpenFeatureClass(Bstr("PARCELS"), parcels_again.put()));
  VARIANT_BOOL ws_equal = VARIANT_FALSE, eq = 7;
  CDRAVUtils::Workspace_IsWorkspaceEqual(ws_.get(), second.get(), &ws_equal);
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::FeatureClass_IsEqual(parcels_.get(), parcels_again.get(), &eq));
  // The expected value is not fixed: whether the two class objects are equal has to follow the
  // answer given for their workspaces.
  EXPECT_EQ(ws_equal, eq);
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::FeatureClass_IsEqual(parcels_.get(), lots_.get(), &eq));
  EXPECT_EQ(VARIANT_FALSE, eq);

  EXPECT_UTILS(E_INVALIDARG, u"The feature pointer has not been initialized.",
               CDRAVUtils::Feature_IsEqual(nullptr, a_.get(), &eq));
  EXPECT_UTILS(E_INVALIDARG, u"The return object (bIsEqual) is null.",
               CDRAVUtils::Feature_IsEqual(a_.get(), b_.get(), nullptr));
  EXPECT_UTILS(E_INVALIDARG, u"The featureclass pointer has not been initialized.",
               CDRAVUtils::FeatureClass_IsEqual(parcels_.get(), nullptr, &eq));
  EXPECT_UTILS(E_INVALIDARG, u"The return object (bIsEqual) is null.",
               CDRAVUtils::FeatureClass_IsEqual(parcels_.get(), lots_.get(), nullptr));
}

TEST_F(Features, ChangeTestsReadTheFeaturesChangeTracking) {
  // Works on its own copy of the row, so the edits below do not reach a_.
  auto f = fetch(parcels_.get(), a_.get());
  VARIANT_BOOL changed = 7;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_IsShapeChanged(f.get(), &changed));
  EXPECT_EQ(VARIANT_FALSE, changed);
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_HasFieldValueBeenModified(f.get(), Bstr("NAME"), &changed));
  EXPECT_EQ(VARIANT_FALSE, changed);
  // Neither change is stored, so the answers that follow come from what the feature object itself
  // tracks.
  f->putref_Shape(rect(1, 1, 2, 2).get());
  set_value(f.get(), "NAME", Variant("renamed"));
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_IsShapeChanged(f.get(), &changed));
  EXPECT_EQ(VARIANT_TRUE, changed);
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_HasFieldValueBeenModified(f.get(), Bstr("NAME"), &changed));
  EXPECT_EQ(VARIANT_TRUE, changed);
  // Back to 7, because the last answer was true and the next has to be seen as newly written.
  changed = 7;
  // A field name the class does not have counts as not modified and is no error, whereas the null
  // name below is refused.
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_HasFieldValueBeenModified(f.get(), Bstr("NOSUCH"), &changed));
  EXPECT_EQ(VARIANT_FALSE, changed);

  EXPECT_UTILS(E_INVALIDARG, kFeatureInvalid, CDRAVUtils::Feature_IsShapeChanged(nullptr, &changed));
  EXPECT_UTILS(E_INVALIDARG, kFeatureInvalid,
               CDRAVUtils::Feature_HasFieldValueBeenModified(nullptr, Bstr("NAME"), &changed));
  EXPECT_UTILS(E_INVALIDARG, u"Input string is invalid",
               CDRAVUtils::Feature_HasFieldValueBeenModified(f.get(), nullptr, &changed));
  // A feature without change tracking.
  auto cls = orvane::com::make_object<ForwardingClass>(parcels_);
  ComPtr<IFeature> untracked;
  ASSERT_HR_OK(wrap(f, cls.get(), untracked.put()));
  // The cast relies on wrap having made a ForwardingFeature. With the interface disabled, the
  // feature can no longer report its changes.
  static_cast<ForwardingFeature*>(untracked.get())->disable(IID_IFeatureChanges);
  // The missing interface gives E_POINTER without a text, unlike a null feature, which gets a
  // message.
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Feature_IsShapeChanged(untracked.get(), &changed));
}

TEST_F(Features, PreEditShapesAgainstCurrentShapes) {
  // Builds the usual square and replaces its first and last points, both at (0, 0), with one that
  // carries the given Z. Index 4 closes the five-point ring, so it has to match index 0 or the
  // ring would not close in height. The other corners are left alone.
  auto with_z = [&](double z) {
    auto g = rect(0, 0, 10, 10);
    auto p = point(0, 0);
    p->put_Z(z);
    g.as<IPointCollection>()->UpdatePoint(0, p.get());
    g.as<IPointCollection>()->UpdatePoint(4, p.get());
    return g;
  };
  // The last argument gives the class Z values; the awareness test below uses it the same way and
  // gets true.
  auto terrain = create_class("TERRAIN", halvexGeometryPolygon, {}, nullptr, true);
  auto low = add_feature(terrain.get(), with_z(1));
  // Same height as low but another row, so the comparison is of shapes and not of identity.
  auto low_again = add_feature(terrain.get(), with_z(1));
  auto high = add_feature(terrain.get(), with_z(5));

  auto edited = fetch(parcels_.get(), a_.get());
  edited->putref_Shape(rect(0, 0, 3, 3).get());
  // The order of the arguments matters. With edited first, its old 10 by 10 square is compared
  // with b_'s and matches; with edited second, its new 3 by 3 square is compared and does not.
  const struct {
    const char* name;
    IFeature* first;
    IFeature* second;
    // Just the exact VARIANT_TRUE, which is -1, makes heights count. Passing 1 acts like false, so
    // heights 1 and 5 still compare as equal.
    VARIANT_BOOL zm;
    VARIANT_BOOL expected;
  } cases[] = {
      {"two unedited features, same shape", a_.get(), b_.get(), VARIANT_FALSE, VARIANT_TRUE},
      // The first feature's shape before the edit is the one compared.
      {"edited first, its old shape", edited.get(), b_.get(), VARIANT_FALSE, VARIANT_TRUE},
      {"edited second, its new shape", b_.get(), edited.get(), VARIANT_FALSE, VARIANT_FALSE},
      {"Z equal", low.get(), low_again.get(), VARIANT_TRUE, VARIANT_TRUE},
      {"Z differs, counted", low.get(), high.get(), VARIANT_TRUE, VARIANT_FALSE},
      // The shapes set here are not Z-aware, so the clone comparison that
      // any flag but VARIANT_TRUE asks for ignores their Z values.
      {"Z differs, not counted", low.get(), high.get(), VARIANT_FALSE, VARIANT_TRUE},
      {"Z differs, 1 is not VARIANT_TRUE", low.get(), high.get(), 1, VARIANT_TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL r = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_IsOriginalGeometryCoincident(c.first, c.second, c.zm, &r));
    EXPECT_EQ(c.expected, r);
  }
  VARIANT_BOOL r;
  EXPECT_UTILS(E_INVALIDARG, u"Input pFeature1 is invalid",
               CDRAVUtils::Feature_IsOriginalGeometryCoincident(nullptr, b_.get(), VARIANT_FALSE, &r));
  EXPECT_UTILS(E_INVALIDARG, u"Input pFeature2 is invalid",
               CDRAVUtils::Feature_IsOriginalGeometryCoincident(a_.get(), nullptr, VARIANT_FALSE, &r));
}

TEST_F(Features, ShapeTypesAndZAndMAwareness) {
  VARIANT_BOOL r = 7;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_IsShapeOfType(a_.get(), halvexGeometryPolygon, &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_IsShapeOfType(a_.get(), halvexGeometryPolyline, &r));
  EXPECT_EQ(VARIANT_FALSE, r);
  auto shapeless = add_feature(parcels_.get(), nullptr);
  // A feature without a shape gives E_POINTER and no text, so it is told apart from a feature
  // whose shape has another type, which is a plain false.
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Feature_IsShapeOfType(shapeless.get(), halvexGeometryPolygon, &r));
  EXPECT_UTILS(E_INVALIDARG, kFeatureInvalid, CDRAVUtils::Feature_IsShapeOfType(nullptr, halvexGeometryPolygon, &r));

  auto terrain = create_class("TERRAIN", halvexGeometryPolygon, {}, nullptr, true);
  // The two classes differ in the Z argument at creation, so a constant answer to the Z question
  // would fail one of them.
  const struct {
    IFeatureClass* fc;
    VARIANT_BOOL z;
  } cases[] = {{parcels_.get(), VARIANT_FALSE}, {terrain.get(), VARIANT_TRUE}};
  for (const auto& c : cases) {
    VARIANT_BOOL z = 7, m = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::FeatureClass_IsZAware(c.fc, &z));
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::FeatureClass_IsMAware(c.fc, &m));
    EXPECT_EQ(c.z, z);
    EXPECT_EQ(VARIANT_FALSE, m);  // this platform stores no M values
  }
  const char16_t* kResult = u"The return object (bIsZAware) is null.";
  EXPECT_UTILS(E_INVALIDARG, kResult, CDRAVUtils::FeatureClass_IsZAware(parcels_.get(), nullptr));
  EXPECT_UTILS(E_INVALIDARG, kResult, CDRAVUtils::FeatureClass_IsMAware(parcels_.get(), nullptr));
  EXPECT_UTILS(E_INVALIDARG, u"The featureclass pointer has not been initialized.",
               CDRAVUtils::FeatureClass_IsMAware(nullptr, &r));
}

TEST_F(Features, NamesAndSiblingFeatureClasses) {
  BSTR name = nullptr;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_GetUnqualifiedFeatureClassName(a_.get(), &name));
  // attach takes over the string the call allocated, so it is freed here.
  EXPECT_EQ("PARCELS", Bstr::attach(name).utf8());
  EXPECT_UTILS(E_INVALIDARG, kFeatureInvalid, CDRAVUtils::Feature_GetUnqualifiedFeatureClassName(nullptr, &name));

  // A stand-alone feature class has no feature dataset to look in.
  ComPtr<IFeatureClass> found;
  EXPECT_UTILS(E_POINTER, u"",
               CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(parcels_.get(), Bstr("LOTS"), found.put()));
  auto in_dataset = orvane::com::make_object<ForwardingClass>(parcels_);
  // Reports a feature dataset whose workspace is ws_. The lookup goes through that workspace, so
  // LOTS is found even though it was created outside a dataset.
  in_dataset->feature_dataset = orvane::com::make_object<FakeFeatureDataset>(ws_).get();
  EXPECT_UTILS(S_OK, u"",
               CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(in_dataset.get(), Bstr("LOTS"), found.put()));
  EXPECT_TRUE(found);
  // An unknown name passes on the workspace's own error code, and the description read below names
  // the step that failed.
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND,
            CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(in_dataset.get(), Bstr("NONE"), found.put()));
  EXPECT_EQ(u"ERROR: 'IFeatureWorkspace->OpenFeatureClass(IWorkspace**) failed' occured in "
            u"CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass*, BSTR, IFeatureClass**)",
            take_error().description);
  // The second argument makes the dataset's get_Workspace fail with that code, which has to come
  // through unchanged with a description naming this earlier step.
  in_dataset->feature_dataset = orvane::com::make_object<FakeFeatureDataset>(ws_, E_ACCESSDENIED).get();
  EXPECT_UTILS(E_ACCESSDENIED,
               u"ERROR: 'IFeatureDataset->get_Workspace(IWorkspace**) failed' occured in "
               u"CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass*, BSTR, IFeatureClass**)",
               CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(in_dataset.get(), Bstr("LOTS"), found.put()));
}

TEST_F(Features, EnumeratorsAreCountedFromTheStart) {
  auto list = orvane::com::make_object<FeatureList>(std::vector<ComPtr<IFeature>>{a_, b_, in_lots_});
  ComPtr<IFeature> f;
  // Runs the list to its end first. Without a reset inside the call the count would then be 0 and
  // not 3.
  while (list->Next(f.put()) == S_OK) {
  }
  LONG n = -1;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::EnumFeature_GetSelectionCount(list.get(), &n));
  EXPECT_EQ(3, n);
  // The count does not restore the caller's position, so a caller that wants the features
  // afterwards has to call Reset.
  EXPECT_HR(S_FALSE, list->Next(f.put()));  // left at its end
  EXPECT_HR(E_POINTER, CDRAVUtils::EnumFeature_GetSelectionCount(nullptr, &n));
}

TEST_F(Features, AliasNamesChangeUnderAnExclusiveLockHeldOnlyForTheChange) {
  VARIANT_BOOL ok = 7;
  // Passes calls on to PARCELS and records the locks asked for and the aliases set.
  auto watched = orvane::com::make_object<ForwardingClass>(parcels_);
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::FeatureClass_AlterAliasName(watched.get(), Bstr("Parcels of land"), &ok));
  EXPECT_EQ(VARIANT_TRUE, ok);
  Bstr alias;
  // Read from the real class, so the change went through the wrapper and was not just recorded by
  // it.
  parcels_->get_AliasName(alias.put());
  EXPECT_EQ("Parcels of land", alias.utf8());
  // Exactly two requests in this order: exclusive for the change, then back to shared, so other
  // users are not kept out afterwards.
  EXPECT_EQ((std::vector<halvexSchemaLockType>{halvexSchemaLockExclusive, halvexSchemaLockShared}), watched->locks);

  // An empty alias: the table part of the class's name.
  auto dotted = orvane::com::make_object<DottedWorkspace>(ws_);
  // A three-part name of which just the last part, ROADS, is expected as the alias.
  watched->name = u"DB.OWNER.ROADS";
  watched->workspace = ComPtr<IWorkspace>(static_cast<IWorkspace*>(dotted.get()));
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::FeatureClass_AlterAliasName(watched.get(), Bstr(""), &ok));
  EXPECT_EQ(std::u16string(u"ROADS"), watched->altered.back());

  // Without schema editing: S_FALSE and no change; a failing alteration
  // gives the shared lock back.
  auto fixed = orvane::com::make_object<ForwardingClass>(parcels_);
  // Support for schema editing has to be found out before locking, which is why the list of locks
  // below stays empty.
  fixed->disable(IID_IClassSchemaEdit);
  // The calls above left it true, so it is set to 7 to show that the false is written.
  ok = 7;
  EXPECT_UTILS(S_FALSE, u"", CDRAVUtils::FeatureClass_AlterAliasName(fixed.get(), Bstr("x"), &ok));
  EXPECT_EQ(VARIANT_FALSE, ok);
  EXPECT_TRUE(fixed->locks.empty());

  // Another connection holds the class open: the exclusive lock is refused.
  ComPtr<IWorkspace> second;
  ASSERT_HR_OK(gdb::open_separate_connection(gdb::LocalKind::personal, orvane::com::to_u16(workspace_path()),
                                             second.put()));
  ComPtr<IFeatureClass> held;
  ASSERT_HR_OK(second.as<IFeatureWorkspace>()->OpenFeatureClass(Bstr("PARCELS"), held.put()));
  // The lock conflict reaches the caller as its own error code, and the success flag is cleared.
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, CDRAVUtils::FeatureClass_AlterAliasName(parcels_.get(), Bstr("y"), &ok));
  EXPECT_EQ(VARIANT_FALSE, ok);
  // Releasing the class is enough to free the lock: the second connection stays open, and the same
  // call now succeeds.
  held.reset();
  EXPECT_HR(S_OK, CDRAVUtils::FeatureClass_AlterAliasName(parcels_.get(), Bstr("y"), &ok));

  // A null class gives E_POINTER here, where the equality and awareness calls answer E_INVALIDARG.
  EXPECT_UTILS(E_POINTER, u"Null Feature Class", CDRAVUtils::FeatureClass_AlterAliasName(nullptr, Bstr("x"), &ok));
  EXPECT_UTILS(E_INVALIDARG, u"The return object (bSuccess) is null.",
               CDRAVUtils::FeatureClass_AlterAliasName(parcels_.get(), Bstr("x"), nullptr));
}

}  // namespace
}  // namespace h14test
