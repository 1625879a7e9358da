// The environment fixture: the doubles wired to a new environment.
#include "environment_doubles.h"

#include <drav/environment_base/manager_collection.h>

namespace drav::catalog::testing {

// The library double goes into the product's components before the environment is made, and the
// environment joins them only afterwards, since it does not exist until make returns. An ASSERT
// that fails here ends the set-up early, leaving the later members unset.
void EnvironmentTest::SetUp() {
  orvane::com::register_builtin_class(CLSID_ProductManagerCollection, u"",
                                      drav::environments::CreateProductManagerCollection);
  orvane::com::register_builtin_class(CLSID_PropertyManager, u"", SettingsDouble::create);
  // These are static, so they outlive a fixture; without clearing, one test's settings and
  // failures would reach the next.
  SettingsDouble::values.clear();
  SettingsDouble::failures.clear();
  product_ = orvane::com::make_object<ProductDoubleEnvironment>();
  library_ = orvane::com::make_object<LibraryDouble>();
  product_->components[u"PLEnvironment"] = ComPtr<IComponent>(library_.get());
  ASSERT_HR(S_OK, CPCatEnvironment::make(doubles_.makers(), env_));
  doubles_.catalog = env_.get();
  product_->components[u"PCatEnvironment"] = ComPtr<IComponent>(static_cast<IPCatEnvironment*>(env_.get()));
}

void EnvironmentTest::TearDown() {
  // The component map holds references to both the environment and the library double, so it is
  // emptied before those are let go.
  if (product_) product_->components.clear();
  env_ = nullptr;
  library_ = nullptr;
  product_ = nullptr;
  doubles_.made.clear();
  doubles_.script->tree.clear();
  doubles_.script->versions.clear();
}

// Returns the managers' labels in index order. If the managers can't be had, the test is marked
// failed and the list is empty.
std::vector<std::string> EnvironmentTest::collection() {
  std::vector<std::string> out;
  ComPtr<IProductManagerCollection> managers;
  EXPECT_HR(S_OK, env_->get_Managers(managers.put()));
  LONG count = 0;
  if (managers) managers->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBManager> m;
    managers->Item(i, m.put());
    out.push_back(doubles_.label_of(m.get()));
  }
  return out;
}

// Returns 0 when no connection point is found. It uses EXPECT because gtest's ASSERT needs a
// function returning void.
DWORD EnvironmentTest::advise(REFIID point, IUnknown* sink) {
  ComPtr<IConnectionPoint> cp;
  EXPECT_HR(S_OK, env_->FindConnectionPoint(point, cp.put()));
  DWORD cookie = 0;
  if (cp) {
    EXPECT_HR(S_OK, cp->Advise(sink, &cookie));
  }
  return cookie;
}

}  // namespace drav::catalog::testing

namespace drav::catalog::testing {

namespace {

// The state pointer owns nothing: it stays valid only while the returned entry, or another
// reference, keeps the node alive.
template <typename Node>
ComPtr<IPCatEntry> new_node(NodeState*& state) {
  ComPtr<Node> node = orvane::com::make_object<Node>();
  state = node.get();
  ComPtr<IPCatEntry> entry;
  node->QueryInterface(IPCatEntry::iid, entry.put_void());
  return entry;
}

}  // namespace

// The level comes from the parent's record in the script's tree: none gives a solution, otherwise
// one level deeper. A class "Roads" takes its own name as class name, and a series added under it
// copies "Roads". A parent missing from the tree also yields a solution.
ComPtr<IPCatEntry> EnvironmentTest::add_node(const char16_t* name, IPCatEntry* parent) {
  std::string class_name;
  int level = pcatELSolution;
  ComPtr<IPCatID> parent_id;
  NodeState* parent_state = nullptr;
  if (parent) {
    for (const TreeNode& n : doubles_.script->tree)
      if (n.entry.get() == parent) {
        level = n.level + 1;
        class_name = n.class_name;
      }
    parent->get_PCatID(parent_id.put());
  }
  if (level == pcatELClass) class_name = orvane::com::to_utf8(name);
  NodeState* state = nullptr;
  ComPtr<IPCatEntry> entry;
  switch (level) {
    case pcatELSolution: entry = new_node<SolutionNode>(state); break;
    case pcatELClass: entry = new_node<ClassNode>(state); break;
    case pcatELSeries: entry = new_node<SeriesNode>(state); break;
    case pcatELProduct: entry = new_node<ProductNode>(state); break;
    case pcatELInstance: entry = new_node<InstanceNode>(state); break;
    default: entry = new_node<AOINode>(state); break;
  }
  state->name = name;
  state->level = level;
  state->script = doubles_.script;
  state->parent = parent;
  EXPECT_HR(S_OK, drav::cdb::new_uid(state->uid));
  EXPECT_HR(S_OK, state->uid->Generate());
  EXPECT_HR(S_OK, create_child_pcat_id(Bstr(name).get(), state->uid.get(), parent_id.get(), state->pcat_id.put()));
  for (TreeNode& n : doubles_.script->tree)
    if (n.entry.get() == parent) {
      // A cast sideways from the interface to the node's state, which must share one object.
      if (auto* p = dynamic_cast<NodeState*>(n.entry.get())) parent_state = p;
    }
  if (parent_state) parent_state->children.push_back(entry);
  std::u16string key;
  drav::cdb::uid_key(state->uid.get(), key);
  doubles_.script->tree.push_back({entry, level, class_name, key, name});
  return entry;
}

// The version is listed among the script's versions only, not in its tree.
ComPtr<IPCatClassVersion> EnvironmentTest::add_class_version() {
  ComPtr<ClassVersionEntry> v = orvane::com::make_object<ClassVersionEntry>();
  EXPECT_HR(S_OK, drav::cdb::new_uid(v->uid));
  EXPECT_HR(S_OK, v->uid->Generate());
  ComPtr<IPCatClassVersion> version(v.get());
  doubles_.script->versions.push_back(version);
  return version;
}

}  // namespace drav::catalog::testing
