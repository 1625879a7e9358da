// Catalog instances on a personal geodatabase, timed in pairs (paired.h):
//   - 10,000 instances created under one product and stored, against the
//     table layer's own manager creating and storing 10,000 named objects in
//     a table of the same columns (goal: within 1.5 times);
//   - 1,000 look-ups by name under the product in a manager that holds
//     100,000 instances, against the same look-ups in one that holds 1,000:
//     the name index answers each in the same time whatever the count
//     (goal: within 1.5 times).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "drav/cdb/testing/manager_fixture.h"
#include "interleaved.h"
#include "paired.h"
#include "products_fixture.h"
#include "ratio_reporter.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace {

using namespace drav::cdb;
using namespace drav::cdb::testing;
using namespace drav::catalog::products::testing;
using drav::catalog::products::CPCatInstanceManager;
namespace gdb = orvane::geodatabase;

constexpr int kStored = 10000;
constexpr int kLookups = 1000;

std::string& folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/catalogbench-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

// A library with the catalog's tables, the chain "S::TOPO::Se::P" stored,
// and the catalog's managers on it.
struct Library {
  ComPtr<IWorkspace> workspace;
  ComPtr<TestEnvironment> environment;
  ProductsCatalog catalog;
  ComPtr<IPCatProduct> product;
};

Library make_library(const std::string& name) {
  Library lib;
  ComPtr<IWorkspaceFactory> factory;
  gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put());
  ComPtr<IWorkspaceName> wsname;
  factory->Create(Bstr(folder()), Bstr(name), nullptr, 0, wsname.put());
  Bstr p;
  wsname->get_PathName(p.put());
  factory->OpenFromFile(p, 0, lib.workspace.put());
  create_layer_tables(lib.workspace.get());
  create_products_tables(lib.workspace.get());
  // The baseline's table: the instance table's columns.
  create_stored_table(lib.workspace.get(), u"PCAT_BASE_INSTANCE",
                      {{u"NAME", halvexFieldTypeString},
                       {u"ALIAS", halvexFieldTypeString},
                       {u"DESCRIPTION", halvexFieldTypeString},
                       {u"ACTIVE", halvexFieldTypeSmallInteger},
                       {u"PARENTID", halvexFieldTypeString, 38},
                       {u"ROTATIONANGLE", halvexFieldTypeDouble},
                       {u"SPATIALREFERENCEID", halvexFieldTypeString, 38},
                       {u"ENTRYTYPEID", halvexFieldTypeString, 38},
                       {u"SERIESID", halvexFieldTypeString, 38},
                       {u"DATABASEID", halvexFieldTypeGUID}});
  lib.environment = make_environment(lib.workspace.get());
  for (const CLSID* tool : {&CLSID_ChainManager1, &CLSID_ChainManager2, &CLSID_ChainManager3, &CLSID_PCatProductManager,
                            &CLSID_PCatInstanceManager, &CLSID_SampleItemManager}) {
    ComPtr<IUID> id;
    uid_of_guid(*tool, id);
    lib.environment->registry()->UpdateToolVersion(id.get(), tagCDBVersionData{9, 3, 0, 1398});
  }
  lib.catalog = make_products_catalog(lib.environment.get());
  ProductsCatalog& c = lib.catalog;
  ComPtr<IPCatSolution> solution;
  ComPtr<IPCatEntry> klass;
  ComPtr<IPCatSeries> series;
  c.solutions->Create(u"S", nullptr, solution);
  c.classes->Create(u"TOPO", solution.get(), klass);
  c.series->Create(u"Se", klass.get(), series);
  c.solutions->Store();
  c.classes->Store();
  c.series->Store();
  c.products->CreateProduct(Bstr(u"P"), Bstr(u""), VARIANT_TRUE, nullptr, nullptr, nullptr, series.get(), nullptr,
                            nullptr, lib.product.put());
  c.products->Store();
  return lib;
}

std::vector<Bstr> names(int count) {
  std::vector<Bstr> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.emplace_back("instance " + std::to_string(i));
  return out;
}

// ---------------------------------------------------------------- create and store

void BM_CreateAndStoreInPairs(benchmark::State& state) {
  static Library lib = make_library("store.mdb");
  static const std::vector<Bstr> wanted = names(kStored);
  const Bstr empty(u"");
  drav::bench::PairedTimer timer;
  for (auto _ : state) {
    ComPtr<ITable> ours_table, base_table;
    lib.environment->OpenTable(Bstr(u"PCAT_TOPO_INSTANCE"), ours_table.put());
    lib.environment->OpenTable(Bstr(u"PCAT_BASE_INSTANCE"), base_table.put());
    ours_table->DeleteSearchedRows(nullptr);
    base_table->DeleteSearchedRows(nullptr);
    ComPtr<CPCatInstanceManager> instances = orvane::com::make_object<CPCatInstanceManager>();
    instances->InitializeManagerForClass(Bstr(u"TOPO"), lib.catalog.products.get(), lib.environment.get());
    lib.catalog.catalog->children[pcatELProduct] = instances.get();
    ComPtr<CSampleItemManager> base =
        orvane::com::make_object<CSampleItemManager>(std::u16string_view(u"PCAT_BASE_INSTANCE"));
    base->Initialize(lib.environment.get());
    HRESULT ours_hr = S_OK, base_hr = S_OK;
    timer.run(
        [&] {
          for (const Bstr& name : wanted) {
            ComPtr<IPCatInstance> instance;
            if (FAILED(ours_hr)) break;
            ours_hr = instances->CreatePCatInstance(name, empty, VARIANT_TRUE, 0, lib.product.get(), nullptr, nullptr,
                                                    nullptr, instance.put());
          }
          if (SUCCEEDED(ours_hr)) ours_hr = instances->Store();
        },
        [&] {
          for (const Bstr& name : wanted) {
            ComPtr<ICDBNamedObject> item;
            base->CreateItem(name, empty, item.put());
          }
          base_hr = base->Store();
        });
    if (FAILED(ours_hr) || FAILED(base_hr)) state.SkipWithError("a Store failed");
    lib.catalog.catalog->children[pcatELProduct] = lib.catalog.instances.get();
  }
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * kStored);
}

// ---------------------------------------------------------------- look-ups by name

// A manager holding `count` new instances under the product (in memory).
struct Held {
  Library lib;
  std::vector<Bstr> names;
};

Held& held(int count) {
  static std::map<int, Held> all;
  auto it = all.find(count);
  if (it != all.end()) return it->second;
  Held h{make_library("lookup" + std::to_string(count) + ".mdb"), names(count)};
  const Bstr empty(u"");
  for (const Bstr& name : h.names) {
    ComPtr<IPCatInstance> instance;
    h.lib.catalog.instances->CreatePCatInstance(name, empty, VARIANT_TRUE, 0, h.lib.product.get(), nullptr, nullptr,
                                                nullptr, instance.put());
  }
  return all.emplace(count, std::move(h)).first->second;
}

// The same kLookups names in each (the first of the small one's), every
// one found.
void look_up(Held& h, const std::vector<Bstr>& wanted, std::size_t& found) {
  for (const Bstr& name : wanted) {
    ComPtr<IPCatInstance> instance;
    if (h.lib.catalog.instances->GetInstanceByName(name, h.lib.product.get(), instance.put()) == S_OK) ++found;
  }
}

void BM_LookupByNameInPairs(benchmark::State& state) {
  Held& large = held(100000);
  Held& small = held(kLookups);
  // Names spread over the large manager's keys, the small one's all.
  std::vector<Bstr> in_large, in_small = small.names;
  for (int i = 0; i < kLookups; ++i) in_large.push_back(large.names[static_cast<std::size_t>(i) * 100]);
  drav::bench::PairedTimer timer;
  std::size_t found = 0;
  for (auto _ : state) timer.run([&] { look_up(large, in_large, found); }, [&] { look_up(small, in_small, found); });
  if (found != static_cast<std::size_t>(state.iterations()) * 2 * kLookups) state.SkipWithError("a name not found");
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(BM_CreateAndStoreInPairs)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_LookupByNameInPairs)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  drav::bench::initialize_interleaved(argc, argv);
  drav::bench::RatioReporter reporter(
      {{"BM_CreateAndStoreInPairs/iterations:2/repeats:5/real_time_median", nullptr,
        "10,000 instances created and stored / the table layer's Store of as many rows (medians):"},
       {"BM_LookupByNameInPairs/iterations:20/repeats:5/real_time_median", nullptr,
        "1,000 look-ups by name among 100,000 / among 1,000 (medians):"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
