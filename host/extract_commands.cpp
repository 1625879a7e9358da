// `dravhost extract ...`: the extraction tables of a product library,
// through its PN environment ("PNEnvironment"), as a host's commands reach
// them.
//
//   dravhost extract query add LIBRARY PATH DATASET WHERE [--override]
//       an extraction query of the entry for one dataset of its class
//       version (the class's default version, or its only one)
//   dravhost extract query list|delete LIBRARY PATH
//   dravhost extract default add LIBRARY CLASS VERSION DATASET WHERE
//       a class-version query: the where clause of a dataset for every entry
//       without one of its own
//   dravhost extract default list LIBRARY CLASS VERSION
//   dravhost extract exclude add LIBRARY CLASS VERSION DATASET [--carto]
//       the dataset is left out of replication
//   dravhost extract exclude list LIBRARY CLASS VERSION [DATASET]
//   dravhost extract where LIBRARY PATH [VERSION]
//       for each dataset of the entry's class version, the where clause
//       chosen for the entry (or that the dataset is excluded)
//
// A where clause is refused unless the platform's grammar takes it (the
// managers check it when the query is made). Nothing
// is stored unless the whole command succeeds. The exit status is 0 when
// everything asked for was done, 1 on a failure and 2 for a mistaken
// command line.
#include "extract_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>

#include <drav/extraction/PNExtractionQueryManagerEdit.h>

#include "commands.h"
#include "catalog_access.h"
#include "host_support.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// As a terminal shows it as text: a clause stored with a line break (or by
// an earlier release, with any control character) stays on its line.
std::string where_of(IDRAVSQLStatement* statement) {
  Bstr text;
  if (statement) statement->get_WhereClause(text.put());
  return shown(text.utf8());
}

// The library with its catalog and PN environments; pending work is
// cancelled unless store() was called.
class Extraction {
 public:
  Extraction(Host& host, const std::string& path) {
    library_ = open_library(host, path);
    if (!library_) throw Failure{path + " cannot be opened as a product library"};
    catalog = component<IPCatEnvironment>(library_.get(), u"PCatEnvironment", "no catalog environment",
                                          "the product library has no catalog environment");
    pn = component<IPNEnvironment>(library_.get(), u"PNEnvironment", "no extraction environment",
                                   "the product library has no extraction environment");
    utils = as<IPNUtils>(pn.get(), "the extraction environment has no where-clause utilities");
  }
  ~Extraction() {
    if (pn && !stored_) (void)pn->Cancel();
    utils = nullptr;
    pn = nullptr;
    catalog = nullptr;
    // The host shuts the product library down with its extensions.
  }
  void store() {
    check(pn->Store(), "the extraction tables cannot be stored");
    stored_ = true;
  }

  ComPtr<IPCatEntry> entry(const std::string& path) { return catalog_entry(catalog.get(), path); }

  // The class version of a class path and version text.
  ComPtr<IPCatClassVersion> class_version(const std::string& class_path, const std::string& version) {
    ComPtr<IPCatEntry> e = entry(class_path);
    if (level_of(e.get()) != pcatELClass) throw Failure{class_path + " is no catalog class"};
    return version_of(as<IPCatClass>(e.get(), class_path + " is no catalog class").get(), &version);
  }

  // The class version of an entry's class: the one named, else the class's
  // default, else its only one.
  ComPtr<IPCatClassVersion> class_version_of(IPCatEntry* entry, const std::string* version) {
    ComPtr<IPCatEntry> at(entry);
    while (at && level_of(at.get()) > pcatELClass) {
      ComPtr<IPCatEntry> parent;
      check(at->get_ParentEntry(parent.put()), "the entry's parent cannot be read");
      at = parent;
    }
    if (!at || level_of(at.get()) != pcatELClass) throw Failure{"the entry belongs to no catalog class"};
    return version_of(as<IPCatClass>(at.get(), "the entry's class cannot be read").get(), version);
  }

  // The dataset links of a class version, and the one of a dataset name.
  std::vector<ComPtr<IPCatClassVersionDatasetRelationship>> links(IPCatClassVersion* version) {
    ComPtr<IPCatClassVersionDatasetRelationshipManager> manager;
    check(catalog->get_PCatClassVersionDatasetRelationshipManager(manager.put()), "no dataset link manager");
    ComPtr<IPCatClassVersionDatasetRelationshipCollection> found;
    check(manager->GetRelationshipsByClassVersion(version, found.put()), "the dataset links cannot be read");
    std::vector<ComPtr<IPCatClassVersionDatasetRelationship>> out;
    LONG n = 0;
    if (found) check(found->get_Count(&n), "the dataset links cannot be counted");
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IPCatClassVersionDatasetRelationship> l;
      check(found->Item(i, l.put()), "a dataset link cannot be read");
      out.push_back(l);
    }
    return out;
  }
  static std::string dataset_of(IPCatClassVersionDatasetRelationship* link) {
    ComPtr<ICKBDataset> dataset;
    if (link) link->get_CKBDataset(dataset.put());
    return dataset ? name_of(dataset.get()) : "*";
  }
  ComPtr<IPCatClassVersionDatasetRelationship> link(IPCatClassVersion* version, const std::string& dataset) {
    for (auto& l : links(version))
      if (upper(dataset_of(l.get())) == upper(dataset)) return l;
    throw Failure{"the class version has no dataset " + dataset};
  }

  ComPtr<IDRAVSQLStatement> statement(const std::string& where) {
    require_utf8(where, "the where clause");
    ComPtr<IDRAVSQLStatement> s;
    check(CoCreateInstance(CLSID_DRAVSQLStatement, nullptr, CLSCTX_INPROC_SERVER, IDRAVSQLStatement::iid, s.put_void()),
          "no SQL statement");
    check(s->put_WhereClause(Bstr(where)), "the where clause cannot be set");
    return s;
  }

  ComPtr<IPNEnvironment> pn;
  ComPtr<IPNUtils> utils;
  ComPtr<IPCatEnvironment> catalog;

 private:
  ComPtr<IPCatClassVersion> version_of(IPCatClass* c, const std::string* version) {
    ComPtr<IPCatClassVersion> found;
    if (version) {
      tagCDBVersionData number{};
      if (!parse_version(*version, number)) throw Failure{*version + " is no version (four numbers, as 1.0.0.0)"};
      check(c->GetClassVersionByVersion(number, found.put()), "the class versions cannot be read");
      if (!found) throw Failure{"the class has no version " + *version};
      return found;
    }
    if (SUCCEEDED(c->get_DefaultClassVersion(found.put())) && found) return found;
    ComPtr<IPCatClassVersionCollection> all;
    check(c->get_RelatedClassVersions(all.put()), "the class versions cannot be read");
    LONG n = 0;
    if (all) all->get_Count(&n);
    if (n != 1) throw Failure{"the class has no default version: name one"};
    check(all->Item(0, found.put()), "the class version cannot be read");
    return found;
  }

  ComPtr<IProductEnvironment> library_;
  bool stored_ = false;
};

int query(Extraction& x, const std::string& verb, char** args, int n) {
  ComPtr<IPCatEntry> e = x.entry(args[0]);
  ComPtr<IPNExtractionQueryManager> manager;
  check(x.pn->get_PNExtractionQueryManager(manager.put()), "no extraction query manager");
  if (verb == "add") {
    if (n < 3) throw Failure{"a dataset and a where clause are needed"};
    const bool keep_own = n >= 4 && std::strcmp(args[3], "--override") == 0;
    ComPtr<IPCatClassVersion> v = x.class_version_of(e.get(), nullptr);
    auto l = x.link(v.get(), args[1]);
    auto edit = as<IPNExtractionQueryManagerEdit>(manager.get(), "the extraction queries cannot be edited");
    ComPtr<IPNExtractionQuery> made;
    check(edit->CreateExtractionQuery(x.statement(args[2]).get(), l.get(), e.get(),
                                      keep_own ? VARIANT_TRUE : VARIANT_FALSE, made.put()),
          "the extraction query cannot be made");
    x.store();
    std::printf("added extraction query %s of %s for %s: %s%s\n", id_text(made.get()).c_str(), args[0], args[1],
                shown(args[2]).c_str(), keep_own ? " (keeps its own)" : "");
    return 0;
  }
  ComPtr<IPNExtractionQueryCollection> found;
  check(manager->GetExtractionQueriesByEntry(e.get(), found.put()), "the extraction queries cannot be read");
  LONG count = 0;
  check(found->get_Count(&count), "the extraction queries cannot be counted");
  if (verb == "delete") {
    check(manager->DeleteExtractionQueriesByEntry(e.get()), "the extraction queries cannot be deleted");
    x.store();
    std::printf("deleted %d extraction quer%s of %s\n", static_cast<int>(count), count == 1 ? "y" : "ies", args[0]);
    return 0;
  }
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPNExtractionQuery> q;
    check(found->Item(i, q.put()), "an extraction query cannot be read");
    ComPtr<IPCatClassVersionDatasetRelationship> l;
    q->get_ClassVersionDataset(l.put());
    ComPtr<IDRAVSQLStatement> s;
    q->get_SQLStatement(s.put());
    VARIANT_BOOL keep_own = VARIANT_FALSE;
    q->get_Override(&keep_own);
    std::printf("%s %s: %s%s\n", id_text(q.get()).c_str(), Extraction::dataset_of(l.get()).c_str(),
                where_of(s.get()).c_str(), keep_own ? " (keeps its own)" : "");
  }
  if (!count) std::printf("%s has no extraction queries\n", args[0]);
  return 0;
}

int default_query(Extraction& x, const std::string& verb, char** args, int n) {
  ComPtr<IPCatClassVersion> v = x.class_version(args[0], args[1]);
  ComPtr<IPNClassVersionQueryManager> manager;
  check(x.pn->get_PNClassVersionQueryManager(manager.put()), "no class-version query manager");
  if (verb == "add") {
    if (n < 4) throw Failure{"a dataset and a where clause are needed"};
    auto l = x.link(v.get(), args[2]);
    ComPtr<IPNClassVersionQuery> made;
    check(manager->CreateClassVersionQuery(x.statement(args[3]).get(), x.statement(args[3]).get(), nullptr, nullptr,
                                           nullptr, nullptr, l.get(), made.put()),
          "the class-version query cannot be made");
    x.store();
    std::printf("added class-version query %s for %s: %s\n", id_text(made.get()).c_str(), args[2],
                shown(args[3]).c_str());
    return 0;
  }
  ComPtr<IPNClassVersionQueryCollection> found;
  check(manager->GetClassVersionQueriesByClassVersion(v.get(), found.put()),
        "the class-version queries cannot be read");
  LONG count = 0;
  check(found->get_Count(&count), "the class-version queries cannot be counted");
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPNClassVersionQuery> q;
    check(found->Item(i, q.put()), "a class-version query cannot be read");
    ComPtr<IPCatClassVersionDatasetRelationship> l;
    q->get_ClassVersionDataset(l.put());
    ComPtr<IDRAVSQLStatement> s;
    q->get_SQLStatement(s.put());
    std::printf("%s %s: %s\n", id_text(q.get()).c_str(), Extraction::dataset_of(l.get()).c_str(),
                where_of(s.get()).c_str());
  }
  if (!count) std::printf("the class version has no class-version queries\n");
  return 0;
}

int exclude(Extraction& x, const std::string& verb, char** args, int n) {
  ComPtr<IPCatClassVersion> v = x.class_version(args[0], args[1]);
  ComPtr<IPNExtractionExclusionManager> manager;
  check(x.pn->get_PNExtractionExclusionManager(manager.put()), "no exclusion manager");
  if (verb == "add") {
    if (n < 3) throw Failure{"a dataset is needed"};
    const bool carto = n >= 4 && std::strcmp(args[3], "--carto") == 0;
    auto l = x.link(v.get(), args[2]);
    // Only the first exclusion of a dataset counts: a second record would
    // change nothing, so the one there is kept, or changed to what is asked.
    ComPtr<IPNExtractionExclusion> found;
    check(manager->GetExtractionExclusionByClassVersionDataset(l.get(), found.put()), "the exclusions cannot be read");
    if (found) {
      VARIANT_BOOL replicate = VARIANT_TRUE, was_carto = VARIANT_FALSE;
      check(found->get_Replicate(&replicate), "the exclusion cannot be read");
      check(found->get_Carto(&was_carto), "the exclusion cannot be read");
      if (replicate == VARIANT_FALSE && (was_carto != VARIANT_FALSE) == carto)
        throw Failure{std::string(args[2]) + " is excluded from replication already" + (carto ? " (carto)" : "")};
      check(found->put_Replicate(VARIANT_FALSE), "the exclusion cannot be changed");
      check(found->put_Carto(carto ? VARIANT_TRUE : VARIANT_FALSE), "the exclusion cannot be changed");
      x.store();
      std::printf("changed the exclusion of %s: excluded from replication%s\n", args[2], carto ? ", carto" : "");
      return 0;
    }
    ComPtr<IPNExtractionExclusion> made;
    check(manager->CreateExtractionExclusion(VARIANT_FALSE, carto ? VARIANT_TRUE : VARIANT_FALSE, l.get(), made.put()),
          "the exclusion cannot be made");
    x.store();
    std::printf("excluded %s from replication%s\n", args[2], carto ? " (carto)" : "");
    return 0;
  }
  int listed = 0;
  for (auto& l : x.links(v.get())) {
    const std::string name = Extraction::dataset_of(l.get());
    if (n >= 3 && upper(name) != upper(args[2])) continue;
    ComPtr<IPNExtractionExclusion> found;
    check(manager->GetExtractionExclusionByClassVersionDataset(l.get(), found.put()), "the exclusions cannot be read");
    if (!found) continue;
    VARIANT_BOOL replicate = VARIANT_TRUE, carto = VARIANT_FALSE;
    found->get_Replicate(&replicate);
    found->get_Carto(&carto);
    std::printf("%s: %s%s\n", name.c_str(), replicate ? "replicated" : "excluded", carto ? ", carto" : "");
    ++listed;
  }
  if (!listed) std::printf("no exclusions\n");
  return 0;
}

int where(Extraction& x, char** args, int n) {
  ComPtr<IPCatEntry> e = x.entry(args[0]);
  const std::string version = n >= 2 ? args[1] : "";
  ComPtr<IPCatClassVersion> v = x.class_version_of(e.get(), n >= 2 ? &version : nullptr);
  for (auto& l : x.links(v.get())) {
    ComPtr<IPNSQLStatement> pair;
    const HRESULT hr = x.utils->GetSQLStatement(l.get(), e.get(), pair.put());
    check(hr, "the where clause of " + Extraction::dataset_of(l.get()) + " cannot be chosen");
    if (hr == S_FALSE) {
      std::printf("%s: excluded\n", Extraction::dataset_of(l.get()).c_str());
      continue;
    }
    ComPtr<IDRAVSQLStatement> s;
    pair->get_SQLStatement(s.put());
    const std::string text = where_of(s.get());
    std::printf("%s: %s\n", Extraction::dataset_of(l.get()).c_str(),
                !s             ? "(every row: no query applies)"
                : text.empty() ? "(every row)"
                               : text.c_str());
  }
  return 0;
}

}  // namespace

int extract_command(int argc, char** argv) {
  const std::string verb = argv[2];
  const bool grouped = verb != "where";
  const std::string second = grouped && argc > 3 ? argv[3] : "";
  if (grouped) {
    const bool known = (verb == "query" && (second == "add" || second == "list" || second == "delete")) ||
                       (verb == "default" && (second == "add" || second == "list")) ||
                       (verb == "exclude" && (second == "add" || second == "list"));
    if (!known) return usage_error("extract", "'" + second + "' is not understood here");
  }
  return with_host([&](Host& host) {
    try {
      const int first = grouped ? 5 : 4;
      Extraction x(host, argv[first - 1]);
      char** args = argv + first;
      const int n = argc - first;
      if (verb == "query") return query(x, second, args, n);
      if (verb == "default") return default_query(x, second, args, n);
      if (verb == "exclude") return exclude(x, second, args, n);
      return where(x, args, n);
    } catch (const Failure& f) {
      std::fprintf(stderr, "dravhost: %s\n", f.text.c_str());
      return 1;
    }
  });
}

}  // namespace dravhost
