// The environment fixture: the doubles wired to a new environment.
#include "environment_doubles.h"

#include "engine_classes.h"

namespace drav::catalog::testing {

void EnvironmentTest::SetUp() {
  orvane::com::register_builtin_class(CLSID_ProductManagerCollection, u"", drav::engine::CreateProductManagerCollection);
  orvane::com::register_builtin_class(CLSID_PropertyManager, u"", SettingsDouble::create);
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
  if (product_) product_->components.clear();
  env_ = nullptr;
  library_ = nullptr;
  product_ = nullptr;
  doubles_.made.clear();
}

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
