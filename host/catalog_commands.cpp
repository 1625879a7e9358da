// `dravhost catalog ...`: the product catalog of a product library, through
// the catalog environment "PCatEnvironment" of the library, as a host's
// commands reach it.
//
//   dravhost catalog info LIBRARY
//       the catalog's managers, the current entry and class version
//   dravhost catalog tree LIBRARY [PATH] [DEPTH]
//       an indented tree of the entries below PATH (the whole catalog
//       without one), DEPTH levels deep (all by default); an entry whose
//       children are not shown says how many it has
//   dravhost catalog add|find LIBRARY PATH [DESCRIPTION]
//   dravhost catalog copy|rename LIBRARY PATH NEWNAME
//   dravhost catalog delete LIBRARY PATH [--descendants]
//       PATH names an entry by its names joined by "::", from the solution
//       down ("S", "S::C", "S::C::SERIES::PRODUCT::INSTANCE"); add makes the
//       entry under the one its path names without the last name (a new
//       solution keeps its areas of interest in WGS 1984). rename is
//       a copy under the new name and the deletion of the original, and so
//       is refused for an entry with children.
//   dravhost catalog class-version add LIBRARY CLASS VERSION [COMMENT]
//   dravhost catalog class-version list LIBRARY CLASS, delete LIBRARY CLASS VERSION
//   dravhost catalog entry-type add LIBRARY CLASS VERSION LEVEL NAME
//   dravhost catalog entry-type list LIBRARY CLASS VERSION, delete ... NAME
//   dravhost catalog masking-rule add LIBRARY CLASS VERSION NAME INPUT OUTPUT MARGIN
//   dravhost catalog masking-rule list LIBRARY CLASS VERSION, delete ... NAME
//       a class version's numbers, and an entry type's or a masking rule's
//       name within its class version (in any letter case), are taken once:
//       the commands name them so
//   dravhost catalog permission grant LIBRARY USER PATH create|edit|read
//       (USER is a login, DOMAIN\login, or a login alone, taken in the
//       domain the library names its current user in; one the library has
//       no user record of gets one)
//   dravhost catalog permission revoke LIBRARY USER PATH
//   dravhost catalog permission list LIBRARY [USER]
//   dravhost catalog link file LIBRARY PATH FILEID
//   dravhost catalog link dataset LIBRARY CLASS VERSION MODEL MODELVERSION DATASET
//       (DATASET "*" links none: its queries apply to every dataset)
//   dravhost catalog link model-version LIBRARY CLASS VERSION MODEL MODELVERSION
//   dravhost catalog aoi add LIBRARY AOI (--wkt TEXT | --geojson FILE) [--srs EPSG]
//   dravhost catalog aoi list LIBRARY INSTANCE, delete LIBRARY AOI
//       a shape whose points lie outside its coordinate system's range is
//       refused, as is one the catalog finds no outer ring in (the crossing
//       is named); list gives areas in the square units of the system
//
// CLASS is a class's path ("S::C"), VERSION a class version's four numbers;
// the command table has checked the form of every such word. Each command
// prints what it did. A failure names what was wrong and stores nothing: a
// command's changes of the catalog and of the library go in one edit
// session, saved once, after the whole command succeeded.
// The exit status is 0 when everything asked for was done, 1 on a failure
// and 2 for a mistaken command line.
#include "catalog_commands.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include <geos_c.h>
#include <proj.h>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/geometry/factory.h>
#include <orvane/geometry/gpkg_blob.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geometry/geometry_text.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>

#include "commands.h"
#include "catalog_access.h"
#include "host_support.h"
#include "words.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

const char* const kLevelNames[] = {"entry", "solution", "class", "series", "product", "instance", "aoi"};

std::string level_name(pcatEntryLevel level) {
  return level >= pcatELOther && level <= pcatELAOI ? kLevelNames[level] : "entry";
}

bool level_of_name(const std::string& word, pcatEntryLevel& level) {
  for (int i = pcatELSolution; i <= pcatELAOI; ++i)
    if (word == kLevelNames[i]) {
      level = static_cast<pcatEntryLevel>(i);
      return true;
    }
  return false;
}

// A login as the library keeps its users for the current-user match: the
// domain, a backslash and the login, the domain being the one the library
// environment writes (the installation's "UserDomain", else this
// computer's name). A login given with its domain stays as it is.
std::string library_login(const std::string& login) {
  if (login.find('\\') != std::string::npos) return login;
  std::string domain;
  if (FAILED(orvane::os::registry::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", domain)) ||
      domain.empty())
    domain = orvane::os::computer_name();
  return domain + "\\" + login;
}

// Logins compare as the current-user match compares them: without regard
// to letter case.
bool same_login(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The names of a "::" path; empty when a name is empty. A path that is not
// UTF-8 is a Failure.
std::vector<std::string> path_names(const std::string& path) {
  require_utf8(path, "the path");
  return catalog_path_names(path);
}

// The product library of a file with its library and catalog environments.
// Nothing is stored unless store() is called; whatever is pending when the
// object goes is cancelled.
class Catalog {
 public:
  Catalog(Host& host, const std::string& library_path) {
    library_ = open_library(host, library_path);
    if (!library_) throw Failure{library_path + " cannot be opened as a product library"};
    pl = component<IPLEnvironment>(library_.get(), u"PLEnvironment", "no library environment",
                                   "the product library has no library environment");
    env = component<IPCatEnvironment>(library_.get(), u"PCatEnvironment", "no catalog environment",
                                      "the product library has no catalog environment");
    utils = as<IPCatUtils>(env.get(), "the catalog environment has no name rules");
  }
  ~Catalog() {
    // What a command that fails has written goes: the session it held is
    // undone before the managers forget their pending work.
    if (edit_ && !stored_) {
      VARIANT_BOOL in_operation = VARIANT_FALSE;
      if (SUCCEEDED(edit_->IsInEditOperation(&in_operation)) && in_operation == VARIANT_TRUE)
        (void)edit_->AbortEditOperation();
      (void)edit_->StopEditing(VARIANT_FALSE);
    }
    if (env && !stored_) (void)ComPtr<IComponent>(env)->Cancel();
    if (pl && !stored_) (void)pl->Cancel();
    utils = nullptr;
    env = nullptr;
    pl = nullptr;
    edit_ = nullptr;
    // The host shuts the product library down with its extensions.
  }

  // One edit session and edit operation on the library's workspace around
  // everything a command changes: the catalog's rows, the library's (users,
  // files and their counts) and the file store's contents that making
  // entries writes go in one transaction, which store() saves and a failure
  // undoes whole.
  void begin_changes() {
    ComPtr<IWorkspace> workspace;
    check(library_->get_Workspace(workspace.put()), "the library's workspace cannot be read");
    ComPtr<IWorkspaceEdit> edit = as<IWorkspaceEdit>(workspace.get(), "the library's workspace cannot be edited");
    check(edit->StartEditing(VARIANT_FALSE), "the library cannot be edited");
    edit_ = edit;
    check(edit_->StartEditOperation(), "the library cannot be edited");
  }

  // Stores the catalog (every catalog manager) and then the library's own
  // managers (files, users) whose counts it changed, and saves the
  // command's edit session: all of it or, on a failure, nothing.
  void store() {
    check(ComPtr<IComponent>(env)->Store(), "the catalog cannot be stored");
    check(pl->Store(), "the library cannot be stored");
    if (edit_) {
      check(edit_->StopEditOperation(), "the changes cannot be saved");
      check(edit_->StopEditing(VARIANT_TRUE), "the changes cannot be saved");
    }
    stored_ = true;
  }

  // The entry of a path, or a Failure naming the first name not found.
  ComPtr<IPCatEntry> entry(const std::string& path) {
    const std::vector<std::string> names = path_names(path);
    if (names.empty()) throw Failure{"'" + shown(path) + "' is no catalog path (names joined by ::)"};
    return catalog_entry(env.get(), path);
  }

  ComPtr<IPCatClass> catalog_class(const std::string& path) {
    ComPtr<IPCatEntry> e = entry(path);
    if (level_of(e.get()) != pcatELClass) throw Failure{path + " is no catalog class"};
    return as<IPCatClass>(e.get(), path + " is no catalog class");
  }

  ComPtr<IPCatClassVersion> class_version(const std::string& class_path, const std::string& version) {
    tagCDBVersionData number{};
    if (!parse_version(version, number)) throw Failure{version + " is no version (four numbers, as 1.0.0.0)"};
    ComPtr<IPCatClass> c = catalog_class(class_path);
    ComPtr<IPCatClassVersion> found;
    check(c->GetClassVersionByVersion(number, found.put()), "the class versions cannot be read");
    if (!found) throw Failure{class_path + " has no class version " + version};
    return found;
  }

  // The library user of a login: the one the current-user match finds for
  // it (library_login), else one recorded under the login as typed (by an
  // earlier release) or by that name. A grant to a login the library does
  // not know yet records the user in the library's form; `made` says so.
  ComPtr<ICKBUser> user(const std::string& name, bool create = false, bool* made = nullptr) {
    if (made) *made = false;
    require_utf8(name, "the user");
    ComPtr<ICKBUserManager> users;
    check(pl->get_CKBUserManager(users.put()), "no user manager");
    ComPtr<ICKBUserCollection> all;
    check(users->GetAll(all.put()), "the users cannot be listed");
    const std::string login = library_login(name);
    auto login_of = [](ICKBUser* u) {
      Bstr text;
      u->get_UserName(text.put());
      return text.utf8();
    };
    // No name is no user, not the first user without a login.
    if (!name.empty()) {
      if (ComPtr<ICKBUser> u = first_item<ICKBUser>(all.get(), "the users cannot be counted", [&](ICKBUser* candidate) {
            return same_login(login_of(candidate), login);
          }))
        return u;
      if (!create)
        if (ComPtr<ICKBUser> u = first_item<ICKBUser>(
                all.get(), "the users cannot be counted",
                [&](ICKBUser* candidate) { return login_of(candidate) == name || name_of(candidate) == name; }))
          return u;
    }
    if (!create) throw Failure{"the library has no user '" + shown(login) + "'"};
    ComPtr<ICKBUser> created;
    check(users->CreateUser(Bstr(name), Bstr(u""), Bstr(login), Bstr(u""), Bstr(u""), created.put()),
          "the library user '" + shown(login) + "' cannot be recorded");
    if (made) *made = true;
    return created;
  }

  ComPtr<ICKBModelVersion> model_version(const std::string& model, const std::string& version) {
    tagCDBVersionData number{};
    if (!parse_version(version, number)) throw Failure{version + " is no version (four numbers, as 1.0.0.0)"};
    ComPtr<ICKBModelManager> models;
    check(pl->get_CKBModelManager(models.put()), "no data model manager");
    if (ComPtr<ICKBModel> found = find_model(models.get(), model)) {
      ComPtr<ICKBModelVersion> v;
      check(found->GetModelVersionByVersion(number, v.put()), "the model versions cannot be read");
      if (v) return v;
    }
    throw Failure{"the library has no version " + version + " of a data model " + model};
  }

  // The library's spatial reference "WGS 1984" (EPSG 4326), recorded when
  // the library has none of that name: the areas of interest of a new
  // solution are kept in it.
  ComPtr<ICKBSpatialRef> wgs84() {
    ComPtr<ICKBSpatialRefManager> refs;
    check(pl->get_CKBSpatialRefManager(refs.put()), "no spatial reference manager");
    ComPtr<ICKBSpatialRefCollection> all;
    check(refs->GetAll(all.put()), "the spatial references cannot be listed");
    if (ComPtr<ICKBSpatialRef> r =
            first_item<ICKBSpatialRef>(all.get(), "the spatial references cannot be counted",
                                       [](ICKBSpatialRef* candidate) { return name_of(candidate) == "WGS 1984"; }))
      return r;
    ComPtr<ISpatialReferenceFactory> factory;
    check(CoCreateInstance(CLSID_SpatialReferenceEnvironment, nullptr, CLSCTX_INPROC_SERVER,
                           ISpatialReferenceFactory::iid, factory.put_void()),
          "no spatial reference factory");
    ComPtr<IGeographicCoordinateSystem> gcs;
    check(factory->CreateGeographicCoordinateSystem(4326, gcs.put()), "EPSG 4326 cannot be made");
    ComPtr<ICKBSpatialRef> made;
    check(refs->CreateSpatialRef(Bstr(u"WGS 1984"), Bstr(u"areas of interest of the catalog's solutions"),
                                 ComPtr<ISpatialReference>(gcs).get(), made.put()),
          "the spatial reference WGS 1984 cannot be recorded");
    return made;
  }

  // The spatial reference of a catalog class's areas of interest, whose
  // feature class the library finds in its owner's schema.
  ComPtr<ISpatialReference> aoi_spatial_reference(const std::string& class_name) {
    ComPtr<ITable> aois;
    check(library_->OpenTable(Bstr("PCAT_" + class_name + "_AOI"), aois.put()),
          "the areas of interest of class " + class_name + " cannot be opened");
    if (!aois) throw Failure{"the library has no areas of interest of class " + class_name};
    ComPtr<ISpatialReference> reference;
    check(as<IGeoDataset>(aois.get(), "no spatial reference")->get_SpatialReference(reference.put()),
          "the spatial reference of the areas of interest cannot be read");
    if (!reference) throw Failure{"the areas of interest of class " + class_name + " have no spatial reference"};
    return reference;
  }

  ComPtr<IPLEnvironment> pl;
  ComPtr<IPCatEnvironment> env;
  ComPtr<IPCatUtils> utils;

 private:
  ComPtr<IProductEnvironment> library_;
  ComPtr<IWorkspaceEdit> edit_;  // the session begin_changes started
  bool stored_ = false;
};

// The entries one level below `entry` (the solutions below none).
std::vector<ComPtr<IPCatEntry>> children_of(Catalog& c, IPCatEntry* entry) {
  std::vector<ComPtr<IPCatEntry>> out;
  ComPtr<IPCatEntryCollection> list;
  if (!entry) {
    ComPtr<IPCatSolutionCollection> solutions;
    check(c.env->get_Solutions(solutions.put()), "the solutions cannot be listed");
    list = as<IPCatEntryCollection>(solutions.get(), "the solutions cannot be listed");
  } else {
    const pcatEntryLevel level = level_of(entry);
    if (level >= pcatELInstance) return out;  // areas of interest are not shown
    check(c.env->GetDescendants(static_cast<pcatEntryLevel>(level + 1), entry, list.put()),
          "the entries below " + path_of(entry) + " cannot be listed");
  }
  LONG n = 0;
  if (list) check(list->get_Count(&n), "the entries cannot be counted");
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IPCatEntry> e;
    if (SUCCEEDED(list->Entry(i, e.put())) && e) out.push_back(e);
  }
  return out;
}

// Entries of one name under one parent (twins that writers racing on one
// name stored before names were checked inside the commit): said on
// standard error with the way out, since a path finds only one of them.
void report_twins(IPCatEntry* parent, const std::vector<ComPtr<IPCatEntry>>& children) {
  std::map<std::string, std::vector<IPCatEntry*>> by_name;
  for (const ComPtr<IPCatEntry>& child : children) {
    std::string key = name_of(child.get());
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    by_name[key].push_back(child.get());
  }
  for (const auto& [key, twins] : by_name) {
    if (twins.size() < 2) continue;
    const std::string path = parent ? path_of(parent) + "::" + name_of(twins[0]) : name_of(twins[0]);
    std::string ids;
    for (IPCatEntry* twin : twins) ids += (ids.empty() ? "" : ", ") + id_text(twin);
    std::fprintf(stderr,
                 "dravhost: warning: %zu %s entries are named %s (%s), stored at once by writers that raced on the "
                 "name; `catalog delete` of %s deletes one of them at a time\n",
                 twins.size(), level_name(level_of(twins[0])).c_str(), path.c_str(), ids.c_str(), path.c_str());
  }
}

void print_tree(Catalog& c, IPCatEntry* entry, int indent, int depth) {
  const std::vector<ComPtr<IPCatEntry>> children = children_of(c, entry);
  report_twins(entry, children);
  for (const ComPtr<IPCatEntry>& child : children) {
    std::printf("%*s%s %s", indent * 2, "", level_name(level_of(child.get())).c_str(),
                shown(name_of(child.get())).c_str());
    if (depth <= 1) {
      const std::size_t below = children_of(c, child.get()).size();
      if (below) std::printf("  (%zu below)", below);
      std::printf("\n");
      continue;
    }
    std::printf("\n");
    print_tree(c, child.get(), indent + 1, depth - 1);
  }
}

int info(Catalog& c) {
  ComPtr<IProductManagerCollection> managers;
  check(c.env->get_Managers(managers.put()), "the catalog's managers cannot be listed");
  LONG n = 0;
  check(managers->get_Count(&n), "the catalog's managers cannot be counted");
  std::printf("managers: %ld\n", static_cast<long>(n));
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICDBManager> m;
    if (FAILED(managers->Item(i, m.put())) || !m) continue;
    Bstr name;
    ComPtr<IComponent>(m)->get_Name(name.put());
    std::printf("  %s\n", name.utf8().c_str());
  }
  ComPtr<IPCatEntry> current;
  c.env->get_CurrentPCatEntry(current.put());
  std::printf("current entry: %s\n", current ? path_of(current.get()).c_str() : "(none)");
  ComPtr<IPCatClassVersion> version;
  c.env->get_CurrentClassVersion(version.put());
  Bstr text;
  if (version) ComPtr<ICDBVersion>(version)->GetVersionString(text.put());
  std::printf("current class version: %s\n", version ? text.utf8().c_str() : "(none)");
  return 0;
}

int tree(Catalog& c, const std::string* path, const std::string* depth_text) {
  int depth = 6;
  if (depth_text) {
    char* end = nullptr;
    const long d = std::strtol(depth_text->c_str(), &end, 10);
    if (*end || d < 1 || d > 6) throw Failure{*depth_text + " is no depth (1 to 6)"};
    depth = static_cast<int>(d);
  }
  ComPtr<IPCatEntry> top;
  if (path) {
    top = c.entry(*path);
    std::printf("%s %s\n", level_name(level_of(top.get())).c_str(), shown(path_of(top.get())).c_str());
  }
  print_tree(c, top.get(), path ? 1 : 0, depth);
  return 0;
}

// A class's or a series' template map document, or a product's map
// document: the one stored (none for other levels). A read: one that has
// none yet is made by the Store of the next change that asks for it.
ComPtr<ICKBFile> map_document(IPCatEntry* e, const char*& what) {
  ComPtr<ICKBFile> document;
  HRESULT hr = S_FALSE;
  what = nullptr;
  if (level_of(e) == pcatELClass) {
    hr = as<IPCatClass>(e, "")->get_TemplateMXD(document.put()), what = "template";
  } else if (level_of(e) == pcatELSeries) {
    hr = as<IPCatSeries>(e, "")->get_TemplateMXD(document.put()), what = "template";
  } else if (level_of(e) == pcatELProduct) {
    hr = as<IPCatProduct>(e, "")->get_MXD(document.put()), what = "map document";
  }
  check(hr, "the entry's map document cannot be read");
  return document;
}

int find(Catalog& c, const std::string& path) {
  ComPtr<IPCatEntry> e = c.entry(path);
  Bstr description;
  e->get_Description(description.put());
  VARIANT_BOOL visible = VARIANT_TRUE;
  e->get_Visible(&visible);
  std::printf("%s %s\n  id %s\n  description %s\n  %s\n", level_name(level_of(e.get())).c_str(),
              shown(path_of(e.get())).c_str(), id_text(e.get()).c_str(), shown(description.utf8()).c_str(),
              visible == VARIANT_FALSE ? "hidden" : "visible");
  const char* what = nullptr;
  if (ComPtr<ICKBFile> document = map_document(e.get(), what))
    std::printf("  %s %s %s\n", what, id_text(document.get()).c_str(), shown(name_of(document.get())).c_str());
  return 0;
}

int add(Catalog& c, const std::string& path, const std::string& description) {
  const std::vector<std::string> names = path_names(path);
  if (names.empty()) throw Failure{"'" + shown(path) + "' is no catalog path (names joined by ::)"};
  if (names.size() > pcatELInstance)
    throw Failure{"'" + shown(path) + "' is the path of an area of interest: those are made by catalog aoi add"};
  const auto level = static_cast<pcatEntryLevel>(names.size());
  // A name the rules refuse is refused again when the entry is made, with
  // what is wrong where.
  VARIANT_BOOL valid = VARIANT_FALSE;
  check(c.utils->IsNameValid(level, Bstr(names.back()), &valid), "the name cannot be checked");
  const std::string refused = valid == VARIANT_TRUE
                                  ? shown(path) + " cannot be made"
                                  : "'" + shown(names.back()) + "' is no valid " + level_name(level) + " name";
  std::string parent_path;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) parent_path += (i ? "::" : "") + names[i];
  const Bstr name(names.back()), text(description);
  ComPtr<IPCatEntry> made;
  HRESULT hr = S_OK;
  if (level == pcatELSolution) {
    ComPtr<IPCatSolution> s;
    hr = c.env->CreateSolution(name, text, VARIANT_TRUE, c.wgs84().get(), s.put());
    made = s.get();
  } else {
    ComPtr<IPCatEntry> parent = c.entry(parent_path);
    if (level == pcatELClass) {
      ComPtr<IPCatClass> x;
      hr = as<IPCatSolution>(parent.get(), parent_path + " is no solution")
               ->CreateClass(name, text, VARIANT_TRUE, VARIANT_FALSE, nullptr, nullptr, x.put());
      made = x.get();
    } else if (level == pcatELSeries) {
      ComPtr<IPCatSeries> x;
      hr = as<IPCatClass>(parent.get(), parent_path + " is no class")
               ->CreateSeries(name, text, VARIANT_TRUE, nullptr, nullptr, x.put());
      made = x.get();
    } else if (level == pcatELProduct) {
      ComPtr<IPCatProduct> x;
      hr = as<IPCatSeries>(parent.get(), parent_path + " is no series")
               ->CreateProduct(name, text, VARIANT_TRUE, Bstr(u""), Bstr(u""), Bstr(u""), nullptr, nullptr, x.put());
      made = x.get();
    } else {
      ComPtr<IPCatInstance> x;
      hr = as<IPCatProduct>(parent.get(), parent_path + " is no product")
               ->CreatePCatInstance(name, text, VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr, x.put());
      made = x.get();
    }
  }
  check(hr, refused);
  // A new class, series or product gets its default map document (made
  // from the one above it) with the Store that writes it.
  const char* what = nullptr;
  (void)map_document(made.get(), what);
  c.store();
  std::printf("added %s %s (%s)\n", level_name(level).c_str(), path.c_str(), id_text(made.get()).c_str());
  return 0;
}

// Deletes `e` through its parent, with or without what is below it.
void delete_entry(Catalog& c, IPCatEntry* e, bool descendants, ITrackCancel* tracker) {
  const VARIANT_BOOL below = descendants ? VARIANT_TRUE : VARIANT_FALSE;
  const std::string path = path_of(e);
  ComPtr<IPCatEntry> parent;
  HRESULT hr = S_OK;
  switch (level_of(e)) {
    case pcatELSolution:
      hr = c.env->DeleteSolution(below, as<IPCatSolution>(e, path + " is no solution").get(), tracker);
      break;
    case pcatELClass:
    case pcatELSeries:
    case pcatELProduct:
    case pcatELInstance: {
      check(e->get_ParentEntry(parent.put()), "the entry above " + path + " cannot be read");
      if (!parent) throw Failure{path + " has no entry above it"};
      const pcatEntryLevel level = level_of(e);
      if (level == pcatELClass)
        hr = as<IPCatSolution>(parent.get(), "")->DeleteClass(below, as<IPCatClass>(e, "").get(), tracker);
      else if (level == pcatELSeries)
        hr = as<IPCatClass>(parent.get(), "")->DeleteSeries(below, as<IPCatSeries>(e, "").get(), tracker);
      else if (level == pcatELProduct)
        hr = as<IPCatSeries>(parent.get(), "")->DeleteProduct(below, as<IPCatProduct>(e, "").get(), tracker);
      else
        hr = as<IPCatProduct>(parent.get(), "")->DeleteInstance(below, as<IPCatInstance>(e, "").get(), tracker);
      break;
    }
    default: throw Failure{path + " cannot be deleted by this command"};
  }
  check(hr, path + " cannot be deleted");
}

int remove(Catalog& c, const std::string& path, bool descendants) {
  ComPtr<IPCatEntry> e = c.entry(path);
  ComPtr<ITrackCancel> tracker = terminal_tracker(("deleting " + path).c_str());
  delete_entry(c, e.get(), descendants, tracker.get());
  end_progress(tracker.get());
  c.store();
  std::printf("deleted %s %s%s\n", level_name(level_of(e.get())).c_str(), path.c_str(),
              descendants ? " with everything below it" : "");
  return 0;
}

int copy(Catalog& c, const std::string& path, const std::string& new_name, bool rename) {
  require_utf8(new_name, "the name");
  ComPtr<IPCatEntry> e = c.entry(path);
  const pcatEntryLevel level = level_of(e.get());
  VARIANT_BOOL valid = VARIANT_FALSE;
  check(c.utils->IsNameValid(level, Bstr(new_name), &valid), "the name cannot be checked");
  const std::string refused = valid == VARIANT_TRUE
                                  ? shown(path) + " cannot be copied"
                                  : "'" + shown(new_name) + "' is no valid " + level_name(level) + " name";
  if (rename && !children_of(c, e.get()).empty())
    throw Failure{path + " has entries below it; a rename copies the entry alone"};
  const Bstr name(new_name);
  ComPtr<IPCatEntry> made;
  HRESULT hr = E_INVALIDARG;
  if (level == pcatELSolution) {
    ComPtr<IPCatSolution> x;
    hr = as<IPCatSolution>(e.get(), "")->CopySolution(name, x.put());
    made = x.get();
  } else if (level == pcatELClass) {
    ComPtr<IPCatClass> x;
    hr = as<IPCatClass>(e.get(), "")->CopyClass(name, x.put());
    made = x.get();
  } else if (level == pcatELSeries) {
    ComPtr<IPCatSeries> x;
    hr = as<IPCatSeries>(e.get(), "")->CopySeries(name, x.put());
    made = x.get();
  } else if (level == pcatELProduct) {
    ComPtr<IPCatProduct> x;
    hr = as<IPCatProduct>(e.get(), "")->CopyProduct(name, x.put());
    made = x.get();
  } else if (level == pcatELInstance) {
    ComPtr<IPCatInstance> x;
    hr = as<IPCatInstance>(e.get(), "")->CopyInstance(name, x.put());
    made = x.get();
  }
  check(hr, refused);
  if (rename) delete_entry(c, e.get(), false, nullptr);
  c.store();
  std::printf("%s %s to %s\n", rename ? "renamed" : "copied", path.c_str(), path_of(made.get()).c_str());
  return 0;
}

int class_version(Catalog& c, const std::string& verb, char** args, int n) {
  ComPtr<IPCatClass> cls = c.catalog_class(args[0]);
  if (verb == "add") {
    if (n < 2) throw Failure{"a version is missing"};
    tagCDBVersionData number{};
    if (!parse_version(args[1], number))
      throw Failure{std::string(args[1]) + " is no version (four numbers, as 1.0.0.0)"};
    // The library would take a second version of the same numbers, and no
    // later command could tell the two apart.
    ComPtr<IPCatClassVersion> taken;
    check(cls->GetClassVersionByVersion(number, taken.put()), "the class versions cannot be read");
    if (taken) throw Failure{std::string(args[0]) + " has a class version " + args[1] + " already"};
    ComPtr<IPCatClassVersion> v;
    check(cls->CreateClassVersion(number, Bstr(u""), Bstr(n > 2 ? args[2] : ""), v.put()),
          "the class version cannot be made");
    c.store();
    std::printf("added class version %s of %s\n", args[1], args[0]);
  } else if (verb == "list") {
    ComPtr<IPCatClassVersionCollection> all;
    check(cls->get_RelatedClassVersions(all.put()), "the class versions cannot be listed");
    LONG count = 0;
    check(all->get_Count(&count), "the class versions cannot be counted");
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatClassVersion> v;
      if (FAILED(all->Item(i, v.put())) || !v) continue;
      Bstr text, comment;
      ComPtr<ICDBVersion>(v)->GetVersionString(text.put());
      ComPtr<ICDBVersion>(v)->get_Comment(comment.put());
      std::printf("class version %s %s\n", text.utf8().c_str(), comment.utf8().c_str());
    }
    std::printf("%ld class version(s)\n", static_cast<long>(count));
  } else {
    if (n < 2) throw Failure{"a version is missing"};
    ComPtr<IPCatClassVersion> v = c.class_version(args[0], args[1]);
    check(cls->DeleteClassVersion(v.get()), "the class version cannot be deleted");
    c.store();
    std::printf("deleted class version %s of %s\n", args[1], args[0]);
  }
  return 0;
}

// Whether two names are the same but for the letter case of ASCII letters.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

ComPtr<IPCatEntryType> entry_type_named(IPCatClassVersion* v, const std::string& name, bool any_case = false) {
  ComPtr<IPCatEntryTypeCollection> all;
  check(v->get_RelatedEntryTypes(all.put()), "the entry types cannot be listed");
  return first_item<IPCatEntryType>(all.get(), "the entry types cannot be counted", [&](IPCatEntryType* t) {
    return any_case ? same_name(name_of(t), name) : name_of(t) == name;
  });
}

int entry_type(Catalog& c, const std::string& verb, char** args, int n) {
  if (n < 2) throw Failure{"a class and a version are needed"};
  ComPtr<IPCatClassVersion> v = c.class_version(args[0], args[1]);
  if (verb == "add") {
    if (n < 4) throw Failure{"a level and a name are needed"};
    require_utf8(args[3], "the name");
    pcatEntryLevel level = pcatELOther;
    if (!level_of_name(args[2], level))
      throw Failure{std::string(args[2]) + " is no level (solution, class, series, product, instance or aoi)"};
    // Entry types are named by their name: a second one of a name taken
    // within the class version could not be told from the first.
    if (ComPtr<IPCatEntryType> taken = entry_type_named(v.get(), args[3], true))
      throw Failure{std::string(args[0]) + " " + args[1] + " has an entry type " + shown(name_of(taken.get())) +
                    " already"};
    ComPtr<IPCatEntryType> t;
    check(v->CreateEntryType(Bstr(args[3]), Bstr(u""), level, t.put()), "the entry type cannot be made");
    c.store();
    std::printf("added entry type %s (%s) to %s %s\n", args[3], args[2], args[0], args[1]);
  } else if (verb == "list") {
    ComPtr<IPCatEntryTypeCollection> all;
    check(v->get_RelatedEntryTypes(all.put()), "the entry types cannot be listed");
    LONG count = 0;
    check(all->get_Count(&count), "the entry types cannot be counted");
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatEntryType> t;
      if (FAILED(all->Item(i, t.put())) || !t) continue;
      pcatEntryLevel level = pcatELOther;
      t->get_EntryLevel(&level);
      std::printf("entry type %s (%s)\n", shown(name_of(t.get())).c_str(), level_name(level).c_str());
    }
    std::printf("%ld entry type(s)\n", static_cast<long>(count));
  } else {
    if (n < 3) throw Failure{"a name is missing"};
    ComPtr<IPCatEntryType> t = entry_type_named(v.get(), args[2]);
    if (!t) throw Failure{std::string(args[0]) + " " + args[1] + " has no entry type " + shown(args[2])};
    check(v->DeleteEntryType(t.get()), "the entry type cannot be deleted");
    c.store();
    std::printf("deleted entry type %s of %s %s\n", shown(args[2]).c_str(), args[0], args[1]);
  }
  return 0;
}

int masking_rule(Catalog& c, const std::string& verb, char** args, int n) {
  if (n < 2) throw Failure{"a class and a version are needed"};
  ComPtr<IPCatClassVersion> v = c.class_version(args[0], args[1]);
  ComPtr<IMTMaskingRuleManager> rules;
  check(c.env->get_MTMaskingRuleManager(rules.put()), "no masking rule manager");
  if (!rules) throw Failure{"the catalog has no masking rule manager"};
  ComPtr<IMTMaskingRuleCollection> all;
  check(rules->GetRelatedMaskingRules(v.get(), all.put()), "the masking rules cannot be listed");
  LONG count = 0;
  check(all->get_Count(&count), "the masking rules cannot be counted");
  if (verb == "add") {
    if (n < 6) throw Failure{"a name, an input layer, an output layer and a margin are needed"};
    for (int i = 2; i < 5; ++i) require_utf8(args[i], i == 2 ? "the name" : "the layer");
    const std::optional<double> read = read_number(args[5]);
    if (!read || *read < 0) throw Failure{std::string(args[5]) + " is no margin (a distance in metres, 0 or more)"};
    const double margin = *read;
    // Masking rules are named by their name: a second one of a name taken
    // within the class version could not be told from the first.
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IMTMaskingRule> r;
      if (SUCCEEDED(all->Item(i, r.put())) && r && same_name(name_of(r.get()), args[2]))
        throw Failure{std::string(args[0]) + " " + args[1] + " has a masking rule " + shown(name_of(r.get())) +
                      " already"};
    }
    ComPtr<IMTMaskingRule> r;
    check(rules->CreateMaskingRule(Bstr(args[2]), Bstr(u""), Bstr(args[3]), Bstr(args[4]), margin, halvexMeters,
                                   Bstr(u""), VARIANT_FALSE, Bstr(u""), v.get(), r.put()),
          "the masking rule cannot be made");
    c.store();
    std::printf("added masking rule %s (%s to %s, margin %g m) to %s %s\n", args[2], args[3], args[4], margin, args[0],
                args[1]);
    return 0;
  }
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IMTMaskingRule> r;
    if (FAILED(all->Item(i, r.put())) || !r) continue;
    if (verb == "list") {
      Bstr in, out;
      double margin = 0;
      r->get_InputLayer(in.put());
      r->get_OutputLayer(out.put());
      r->get_Margin(&margin);
      std::printf("masking rule %s: %s to %s, margin %g\n", shown(name_of(r.get())).c_str(), shown(in.utf8()).c_str(),
                  shown(out.utf8()).c_str(), margin);
    } else if (n >= 3 && name_of(r.get()) == args[2]) {
      check(rules->DeleteMaskingRule(r.get()), "the masking rule cannot be deleted");
      c.store();
      std::printf("deleted masking rule %s of %s %s\n", shown(args[2]).c_str(), args[0], args[1]);
      return 0;
    }
  }
  if (verb == "list") {
    std::printf("%ld masking rule(s)\n", static_cast<long>(count));
    return 0;
  }
  throw Failure{std::string(args[0]) + " " + args[1] + " has no masking rule " + (n >= 3 ? shown(args[2]) : "")};
}

const char* const kPermissionNames[] = {"create", "edit", "read"};

int permission(Catalog& c, const std::string& verb, char** args, int n) {
  ComPtr<IPCatPermissionManager> permissions;
  check(c.env->get_PCatPermissionManager(permissions.put()), "no permission manager");
  if (!permissions) throw Failure{"the catalog has no permission manager"};
  if (verb == "list") {
    ComPtr<IPCatPermissionCollection> all;
    if (n >= 1) {
      ComPtr<ICKBUser> u = c.user(args[0]);
      check(permissions->GetPermissionsByUser(u.get(), all.put()), "the permissions cannot be listed");
    } else {
      check(permissions->GetAll(all.put()), "the permissions cannot be listed");
    }
    LONG count = 0;
    check(all->get_Count(&count), "the permissions cannot be counted");
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatPermission> p;
      if (FAILED(all->Item(i, p.put())) || !p) continue;
      ComPtr<ICKBUser> u;
      p->get_User(u.put());
      Bstr path, login;
      p->get_EntryPath(path.put());
      if (u) u->get_UserName(login.put());
      pcatPermissionLevel level = pcatPLRead;
      p->get_Permission(&level);
      std::printf("permission %s %s %s\n", u ? shown(login.utf8()).c_str() : "(no user)", shown(path.utf8()).c_str(),
                  level >= pcatPLCreate && level <= pcatPLRead ? kPermissionNames[level] : "?");
    }
    std::printf("%ld permission(s)\n", static_cast<long>(count));
    return 0;
  }
  if (n < 2) throw Failure{"a user and a path are needed"};
  // The path and the level first: a refused grant changes nothing.
  ComPtr<IPCatEntry> e = c.entry(args[1]);
  int level = -1;
  if (verb == "grant") {
    if (n < 3) throw Failure{"a permission (create, edit or read) is missing"};
    for (int i = 0; i < 3; ++i)
      if (std::strcmp(args[2], kPermissionNames[i]) == 0) level = i;
    if (level < 0) throw Failure{std::string(args[2]) + " is no permission (create, edit or read)"};
  }
  bool added = false;
  ComPtr<ICKBUser> u = c.user(args[0], verb == "grant", &added);
  Bstr login;
  u->get_UserName(login.put());
  ComPtr<IPCatPermission> existing;
  check(permissions->GetPermissionByUserAndEntry(u.get(), e.get(), existing.put()), "the permission cannot be read");
  if (verb == "grant") {
    if (existing) {
      check(existing->put_Permission(static_cast<pcatPermissionLevel>(level)), "the permission cannot be changed");
    } else {
      ComPtr<IPCatPermission> made;
      check(permissions->CreatePermission(static_cast<pcatPermissionLevel>(level), e.get(), u.get(), made.put()),
            "the permission cannot be granted");
    }
    c.store();
    if (added) std::printf("added library user %s\n", shown(login.utf8()).c_str());
    std::printf("granted %s on %s to %s\n", args[2], shown(args[1]).c_str(), shown(login.utf8()).c_str());
  } else {
    if (!existing) throw Failure{shown(login.utf8()) + " has no permission on " + shown(args[1])};
    check(permissions->DeletePermission(existing.get()), "the permission cannot be revoked");
    c.store();
    std::printf("revoked the permission of %s on %s\n", shown(login.utf8()).c_str(), shown(args[1]).c_str());
  }
  return 0;
}

int link(Catalog& c, const std::string& kind, char** args, int n) {
  if (kind == "file") {
    if (n < 2) throw Failure{"a path and a file ID are needed"};
    ComPtr<IPCatEntry> e = c.entry(args[0]);
    ComPtr<ICKBFileManager> files;
    check(c.pl->get_CKBFileManager(files.put()), "no file manager");
    ComPtr<IUID> id;
    check(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER, IUID::iid, id.put_void()), "no UID");
    if (FAILED(id->put_Value(orvane::com::Variant(Bstr(args[1])))))
      throw Failure{std::string(args[1]) + " is no file ID"};
    ComPtr<ICKBFile> file;
    if (files->GetFile(id.get(), file.put()) != S_OK || !file) throw Failure{std::string("no file ") + args[1]};
    ComPtr<IPCatEntryFileRelationshipManager> links;
    check(c.env->get_PCatEntryFileRelationshipManager(links.put()), "no entry-file link manager");
    ComPtr<IPCatEntryFileRelationship> before;
    check(links->GetRelationshipByEntryAndFile(e.get(), file.get(), before.put()), "the links cannot be read");
    ComPtr<IPCatEntryFileRelationship> made;
    check(links->CreateEntryFileRelationship(e.get(), file.get(), made.put()), "the file cannot be linked");
    c.store();
    if (!before) {
      std::printf("linked file %s (%s) to %s\n", args[1], name_of(file.get()).c_str(), args[0]);
      return 0;
    }
    // A second link is the library's to take; it holds a reference of its
    // own, which is said, so that it does not come as a surprise later.
    ComPtr<IPCatEntryFileRelationshipCollection> all;
    check(links->GetRelationshipsByEntry(e.get(), all.put()), "the links cannot be read");
    LONG count = 0, links_now = 0;
    check(all->get_Count(&count), "the links cannot be counted");
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatEntryFileRelationship> link;
      ComPtr<ICKBFile> linked;
      if (SUCCEEDED(all->Item(i, link.put())) && link && SUCCEEDED(link->get_CKBFile(linked.put())) && linked &&
          id_text(linked.get()) == id_text(file.get()))
        ++links_now;
    }
    std::printf("linked file %s (%s) to %s again: %s links it %ld times now, each link a reference of the file\n",
                args[1], name_of(file.get()).c_str(), args[0], args[0], static_cast<long>(links_now));
    return 0;
  }
  if (n < 4) throw Failure{"a class, its version, a data model and its version are needed"};
  ComPtr<IPCatClassVersion> v = c.class_version(args[0], args[1]);
  ComPtr<ICKBModelVersion> mv = c.model_version(args[2], args[3]);
  if (kind == "model-version") {
    ComPtr<IPCatRelationshipManager> links;
    check(c.env->get_PCatRelationshipManager(links.put()), "no model-version link manager");
    if (!links) throw Failure{"the catalog has no model-version link manager"};
    ComPtr<IPCatRelationship> made;
    check(links->CreatePCatRelationship(mv.get(), v.get(), made.put()), "the model version cannot be linked");
    c.store();
    std::printf("linked %s %s to model %s %s\n", args[0], args[1], args[2], args[3]);
    return 0;
  }
  if (n < 5) throw Failure{"a dataset name is missing"};
  // "*" links no dataset: the queries of that link apply to every dataset.
  ComPtr<ICKBDataset> dataset;
  if (std::strcmp(args[4], "*") != 0) {
    ComPtr<ICKBDatasetManager> datasets;
    check(c.pl->get_CKBDatasetManager(datasets.put()), "no dataset manager");
    check(datasets->GetDatasetsByModelVersionAndName(mv.get(), Bstr(args[4]), dataset.put()),
          "the datasets cannot be read");
    if (!dataset) throw Failure{std::string("model ") + args[2] + " " + args[3] + " has no dataset " + args[4]};
  }
  ComPtr<IPCatClassVersionDatasetRelationshipManager> links;
  check(c.env->get_PCatClassVersionDatasetRelationshipManager(links.put()), "no dataset link manager");
  ComPtr<IPCatClassVersionDatasetRelationship> made;
  check(links->CreateClassVersionDatasetRelationship(v.get(), dataset.get(), made.put()),
        "the dataset cannot be linked");
  c.store();
  std::printf("linked dataset %s to %s %s\n", args[4], args[0], args[1]);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- areas of interest

// A shape from WKT or GeoJSON text: one geometry and nothing after it.
ComPtr<IGeometry> read_polygon(const std::string& text, bool geojson) {
  ComPtr<IGeometry> shape;
  check(geojson ? orvane::geometry::geometry_from_geojson(text, shape.put())
                : orvane::geometry::geometry_from_wkt(text, shape.put()),
        "the shape cannot be read");
  return shape;
}

// The vertices of a shape, in their order.
std::vector<std::pair<double, double>> vertices_of(IGeometry* shape) {
  std::vector<std::pair<double, double>> out;
  ComPtr<IPointCollection> points = orvane::com::value_or_empty<ComPtr<IPointCollection>>(
      [&] { return orvane::com::query<IPointCollection>(shape); });
  LONG n = 0;
  if (!points || FAILED(points->get_PointCount(&n))) return out;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IPoint> p;
    double x = 0, y = 0;
    if (SUCCEEDED(points->get_Point(i, p.put())) && p && SUCCEEDED(p->QueryCoords(&x, &y))) out.emplace_back(x, y);
  }
  return out;
}

std::string vertex_text(double x, double y) {
  char text[96];
  std::snprintf(text, sizeof text, "the point (%.10g %.10g)", x, y);
  return text;
}

// What puts the shape outside the range of its coordinate system, or "":
// a coordinate that is no finite number, a longitude or latitude beyond the
// globe in a geographic system, and in a projected one a point that no
// place on the earth projects to.
std::string out_of_range(IGeometry* shape, ISpatialReference* reference) {
  Bstr name;
  reference->get_Name(name.put());
  const std::vector<std::pair<double, double>> given = vertices_of(shape);
  for (std::size_t i = 0; i < given.size(); ++i)
    if (!std::isfinite(given[i].first) || !std::isfinite(given[i].second))
      return vertex_text(given[i].first, given[i].second) + " has a coordinate that is no finite number";
  std::vector<std::pair<double, double>> degrees = given;
  const bool geographic = orvane::com::value_or_empty<ComPtr<IGeographicCoordinateSystem>>(
                              [&] { return orvane::com::query<IGeographicCoordinateSystem>(reference); }) != nullptr;
  if (!geographic) {
    ComPtr<ISpatialReferenceFactory> factory;
    ComPtr<IGeographicCoordinateSystem> wgs84;
    check(CoCreateInstance(CLSID_SpatialReferenceEnvironment, nullptr, CLSCTX_INPROC_SERVER,
                           ISpatialReferenceFactory::iid, factory.put_void()),
          "no spatial reference factory");
    check(factory->CreateGeographicCoordinateSystem(4326, wgs84.put()), "EPSG 4326 cannot be made");
    // Each vertex on its own: one that cannot be brought back to the globe
    // is outside the system's range, whatever the projection answers.
    for (auto& [x, y] : degrees) {
      ComPtr<IPoint> p;
      check(orvane::geometry::create_point(x, y, p.put()), "a point cannot be made");
      p->putref_SpatialReference(reference);
      if (FAILED(p->Project(ComPtr<ISpatialReference>(wgs84).get())) || FAILED(p->QueryCoords(&x, &y))) x = y = NAN;
    }
  }
  for (std::size_t i = 0; i < given.size() && i < degrees.size(); ++i) {
    const auto [lon, lat] = degrees[i];
    if (std::isfinite(lon) && std::isfinite(lat) && std::fabs(lon) <= 180 && std::fabs(lat) <= 90) continue;
    return vertex_text(given[i].first, given[i].second) + " lies outside the range of " + name.utf8() +
           (geographic ? " (longitude -180 to 180, latitude -90 to 90)" : ": no place on the earth lies there");
  }
  return {};
}

// Where a polygon crosses itself (GEOS's reason), or "".
std::string crossing_of(IGeometry* shape) {
  std::vector<std::uint8_t> wkb;
  if (FAILED(orvane::geometry::wkb_encode(shape, wkb))) return {};
  GEOSContextHandle_t geos = GEOS_init_r();
  std::string why;
  GEOSWKBReader* reader = GEOSWKBReader_create_r(geos);
  if (GEOSGeometry* g = GEOSWKBReader_read_r(geos, reader, wkb.data(), wkb.size())) {
    if (GEOSisValid_r(geos, g) == 0)
      if (char* reason = GEOSisValidReason_r(geos, g)) {
        why = reason;
        GEOSFree_r(geos, reason);
      }
    GEOSGeom_destroy_r(geos, g);
  }
  GEOSWKBReader_destroy_r(geos, reader);
  GEOS_finish_r(geos);
  return why;
}

// A shape's GeoJSON file is small: a device or a mistaken file is read up
// to this much, never without end.
constexpr std::size_t kShapeFileLimit = std::size_t{64} << 20;

std::string read_shape_file(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw Failure{path + " is a folder, not a GeoJSON file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + " cannot be read"};
  std::string text;
  std::vector<char> buffer(std::size_t{1} << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > kShapeFileLimit)
      throw Failure{path + " holds more than 64 MiB, the most a GeoJSON shape is read from"};
  }
  if (in.bad()) throw Failure{path + " cannot be read"};
  return text;
}

ComPtr<IPCatInstance> instance_at(Catalog& c, const std::string& path) {
  ComPtr<IPCatEntry> e = c.entry(path);
  if (level_of(e.get()) != pcatELInstance) throw Failure{path + " is no catalog instance"};
  return as<IPCatInstance>(e.get(), path + " is no catalog instance");
}

std::string class_of(IPCatEntry* entry) {
  ComPtr<IPCatID> id;
  check(entry->get_PCatID(id.put()), "the entry's catalog identity cannot be read");
  Bstr name;
  check(id->get_ClassName(name.put()), "the entry's class cannot be read");
  return name.utf8();
}

// aoi add LIBRARY PATH (--wkt TEXT | --geojson FILE) [--srs EPSG]: the AOI
// of the last name of PATH under the instance the rest names. A shape
// without a spatial reference (WKT without --srs) is taken in the class's
// own, and the output says so; GeoJSON is in WGS 1984 unless --srs says
// otherwise.
int aoi_add(Catalog& c, char** args, int n) {
  const std::string path = args[0];
  std::string wkt, geojson_file, srs;
  for (int i = 1; i + 1 < n; i += 2) {
    const std::string option = args[i];
    if (option == "--wkt")
      wkt = args[i + 1];
    else if (option == "--geojson")
      geojson_file = args[i + 1];
    else if (option == "--srs")
      srs = args[i + 1];
    else
      throw Failure{"'" + option + "' is not understood (--wkt, --geojson or --srs)"};
  }
  if (wkt.empty() == geojson_file.empty()) throw Failure{"give the shape with either --wkt or --geojson"};
  const std::vector<std::string> names = path_names(path);
  if (names.size() != pcatELAOI) throw Failure{"'" + path + "' is no path of an area of interest"};
  std::string instance_path;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) instance_path += (i ? "::" : "") + names[i];
  ComPtr<IPCatInstance> instance = instance_at(c, instance_path);
  const std::string text = geojson_file.empty() ? wkt : read_shape_file(geojson_file);
  ComPtr<IGeometry> shape = read_polygon(text, !geojson_file.empty());
  LONG code = geojson_file.empty() ? 0 : 4326;
  if (!srs.empty()) {
    // The whole word, within a 32-bit code: a longer number is not cut.
    const std::optional<long long> parsed = read_whole(srs, 1, 2147483647);
    if (!parsed) throw Failure{"'" + srs + "' is no EPSG code"};
    code = static_cast<LONG>(*parsed);
  }
  ComPtr<ISpatialReference> reference;
  if (code) {
    ComPtr<ISpatialReferenceFactory> factory;
    check(CoCreateInstance(CLSID_SpatialReferenceEnvironment, nullptr, CLSCTX_INPROC_SERVER,
                           ISpatialReferenceFactory::iid, factory.put_void()),
          "no spatial reference factory");
    check(factory->CreateSpatialReference(code, reference.put()), "EPSG " + std::to_string(code) + " is not known");
  } else {
    reference = c.aoi_spatial_reference(class_of(as<IPCatEntry>(instance.get(), "").get()));
    Bstr name;
    reference->get_Name(name.put());
    std::printf("the shape has no spatial reference: taken in the class's own (%s)\n", name.utf8().c_str());
  }
  check(shape->putref_SpatialReference(reference.get()), "the spatial reference cannot be set");
  if (const std::string why = out_of_range(shape.get(), reference.get()); !why.empty())
    throw Failure{path + " cannot be made: " + why};
  ComPtr<IPCatAOI> aoi;
  const HRESULT made = instance->CreateAOI(Bstr(names.back()), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                                           shape.get(), 0.0, 0.0, 0.0, aoi.put());
  // A polygon whose rings cross so that none of them bounds its inside
  // (a bow-tie) has no outer ring for the catalog: the crossing is named.
  if (FAILED(made) &&
      orvane::com::to_utf8(orvane::com::current_error_description()).find("exterior ring") != std::string::npos)
    if (const std::string crossing = crossing_of(shape.get()); !crossing.empty())
      throw Failure{shown(path) + " cannot be made: the polygon crosses itself (" + crossing +
                    "), and none of its rings is an outer ring of what it encloses"};
  check(made, shown(path) + " cannot be made");
  c.store();
  std::printf("added aoi %s (%s)\n", path.c_str(), id_text(aoi.get()).c_str());
  return 0;
}

// The unit of a spatial reference's coordinates, plural: "degrees" in a
// geographic system, else the linear unit of the projected system as PROJ
// names it for its EPSG code ("metres"), else "units of <name>".
std::string units_of(ISpatialReference* reference) {
  if (orvane::com::value_or_empty<ComPtr<IGeographicCoordinateSystem>>(
          [&] { return orvane::com::query<IGeographicCoordinateSystem>(reference); }))
    return "degrees";
  Bstr name;
  reference->get_Name(name.put());
  LONG code = 0;
  reference->get_FactoryCode(&code);
  std::string unit;
  PJ_CONTEXT* context = proj_context_create();
  proj_log_level(context, PJ_LOG_NONE);
  if (PJ* crs = code > 0 ? proj_create(context, ("EPSG:" + std::to_string(code)).c_str()) : nullptr) {
    if (PJ* cs = proj_crs_get_coordinate_system(context, crs)) {
      const char* unit_name = nullptr;
      if (proj_cs_get_axis_info(context, cs, 0, nullptr, nullptr, nullptr, nullptr, &unit_name, nullptr, nullptr) &&
          unit_name)
        unit = unit_name;
      proj_destroy(cs);
    }
    proj_destroy(crs);
  }
  proj_context_destroy(context);
  if (unit == "metre") return "metres";
  if (unit == "foot") return "feet";
  if (unit == "US survey foot") return "US survey feet";
  return unit.empty() ? "units of " + name.utf8() : unit + " units";
}

// aoi list LIBRARY PATH: the stored areas of interest of an instance, each
// with its area and extent in the class's spatial reference.
int aoi_list(Catalog& c, const std::string& path) {
  ComPtr<IPCatInstance> instance = instance_at(c, path);
  ComPtr<IPCatAOICollection> aois;
  check(instance->get_RelatedAOIs(aois.put()), "the areas of interest of " + path + " cannot be listed");
  LONG n = 0;
  check(aois->get_Count(&n), "the areas of interest cannot be counted");
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IPCatAOI> aoi;
    check(aois->Item(i, aoi.put()), "an area of interest cannot be read");
    ComPtr<IGeometry> shape;
    check(aoi->get_Shape(shape.put()), "the shape of an area of interest cannot be read");
    double area = 0, xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    ComPtr<IEnvelope> box;
    if (shape && SUCCEEDED(shape->get_Envelope(box.put())) && box) box->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    if (ComPtr<IArea> a = shape ? ComPtr<IArea>(shape) : nullptr) a->get_Area(&area);
    ComPtr<ISpatialReference> reference;
    if (shape) shape->get_SpatialReference(reference.put());
    const std::string unit = reference ? units_of(reference.get()) : "units";
    std::printf("aoi %s  area %.6g square %s  extent %.6g %.6g %.6g %.6g %s\n", shown(name_of(aoi.get())).c_str(), area,
                unit.c_str(), xmin, ymin, xmax, ymax, unit.c_str());
  }
  if (n == 0) std::printf("%s has no areas of interest\n", path.c_str());
  return 0;
}

// aoi delete LIBRARY PATH: the area of interest of a path, with its
// extraction queries.
int aoi_delete(Catalog& c, const std::string& path) {
  ComPtr<IPCatEntry> e = c.entry(path);
  if (level_of(e.get()) != pcatELAOI) throw Failure{path + " is no area of interest"};
  ComPtr<IPCatAOI> aoi = as<IPCatAOI>(e.get(), path + " is no area of interest");
  ComPtr<IPCatInstance> instance;
  check(aoi->get_ParentInstance(instance.put()), "the instance of " + path + " cannot be read");
  if (!instance) throw Failure{path + " has no instance above it"};
  check(instance->DeleteAOI(VARIANT_FALSE, aoi.get(), nullptr), path + " cannot be deleted");
  c.store();
  std::printf("deleted aoi %s\n", path.c_str());
  return 0;
}

int aoi(Catalog& c, const std::string& verb, char** args, int n) {
  if (verb == "add") return aoi_add(c, args, n);
  if (verb == "list") return aoi_list(c, args[0]);
  return aoi_delete(c, args[0]);
}

int catalog_command(int argc, char** argv) {
  // The command table has checked the sub-commands, the number of words
  // and the form of each word.
  const std::string verb = argv[2];
  const std::string second = argc > 3 ? argv[3] : "";
  // The words after the library (and, for the grouped commands, after
  // their own sub-command).
  const bool grouped = verb == "class-version" || verb == "entry-type" || verb == "masking-rule" ||
                       verb == "permission" || verb == "link" || verb == "aoi";
  if (verb == "add" && catalog_path_names(argv[4]).size() > pcatELInstance)
    return usage_error("catalog", "add: '" + std::string(argv[4]) +
                                      "' is the path of an area of interest: those are made by catalog aoi add");
  auto run = [&](Host& host) -> int {
    const int first = grouped ? 5 : 4;  // the first word after LIBRARY
    const std::string library = argv[grouped ? 4 : 3];
    char** args = argv + first;
    const int n = argc - first;
    Catalog c(host, library);
    // A command that changes the catalog holds one edit session for all of it.
    const bool reads = verb == "info" || verb == "tree" || verb == "find" || second == "list";
    if (!reads) c.begin_changes();
    if (verb == "info") return info(c);
    if (verb == "tree") {
      const std::string path = n >= 1 ? args[0] : "", depth = n >= 2 ? args[1] : "";
      return tree(c, n >= 1 ? &path : nullptr, n >= 2 ? &depth : nullptr);
    }
    if (verb == "find") return find(c, args[0]);
    if (verb == "add") return add(c, args[0], n >= 2 ? args[1] : "");
    if (verb == "copy" || verb == "rename") return copy(c, args[0], args[1], verb == "rename");
    if (verb == "delete") return remove(c, args[0], n >= 2);
    if (verb == "class-version") return class_version(c, second, args, n);
    if (verb == "entry-type") return entry_type(c, second, args, n);
    if (verb == "masking-rule") return masking_rule(c, second, args, n);
    if (verb == "permission") return permission(c, second, args, n);
    if (verb == "aoi") return aoi(c, second, args, n);
    return link(c, second, args, n);
  };
  return with_host([&](Host& host) {
    try {
      return run(host);
    } catch (const Failure& f) {
      std::fprintf(stderr, "dravhost: %s\n", f.text.c_str());
      return 1;
    }
  });
}

}  // namespace dravhost
