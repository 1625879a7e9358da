// `dravhost mapping ...` and `dravhost registry ...`, through the library
// and production database environments of one framework engine extension,
// as a host's command reaches them.
//
//   dravhost mapping map LIBRARY MODEL VERSION KEY NAME KIND [FIELDTYPE]
//       a model key entry of KIND (table, featureclass or field, with the
//       field's type: string, integer, smallinteger, double, date; string
//       when left out) that maps KEY (a GUID in braces) to the physical
//       NAME, linked to version VERSION of the data model MODEL
//   dravhost mapping resolve LIBRARY PRODUCTION KEY
//       the name that the production database's current data model
//       version gives KEY, and the table or feature class of that name
//       in the production database; fails when the key is not mapped or
//       the production database holds nothing of that name
//   dravhost registry current LIBRARY PRODUCTION MODEL VERSION
//       makes that version the production database's current one
//   dravhost registry support LIBRARY PRODUCTION MODEL VERSION
//       records that the production database supports the version
//   dravhost registry maintain LIBRARY PRODUCTION INSTANCEPATH [populated]
//       records that it maintains the catalog instance of that path
//   dravhost registry list LIBRARY PRODUCTION
//       the current version, the supported versions and the maintained
//       instances
//
// LIBRARY and PRODUCTION are files that `dravhost library create` and
// `dravhost database create` made. The exit status is 0 when everything
// asked for was done, 1 on a failure and 2 for a mistaken command line.
#include "mapping_commands.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/paths.h>
#include <orvane/os/system.h>

#include "commands.h"
#include "host_support.h"

namespace dravhost {
namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;

// The existence test comes first so that the message can name the command that makes such a file,
// given in made_by. Nothing is created here: a mistyped path ends in a Failure instead of a new
// empty file.
ComPtr<IWorkspace> open_file(const std::string& path, const char* made_by) {
  if (!fs::exists(path)) throw Failure{path + " does not exist; make it with " + made_by};
  ComPtr<IWorkspace> workspace;
  // The path is made absolute against the current directory before it is handed over, while the
  // messages keep the path as the user typed it.
  check(personal_factory()->OpenFromFile(Bstr(fs::absolute(path).string()), 0, workspace.put()),
        path + " cannot be opened");
  return workspace;
}

// The product library and the production database of one extension, each
// opened on its file.
class Environments {
 public:
  // Brings up the library first and then, when production_path is given, the production database,
  // both from the same extension object. That sharing is what lets resolve ask the library's
  // mapper for a table that lies in the production database. With a null production_path,
  // production_ and pd stay empty, so a command that uses pd has to pass a path.
  Environments(const std::string& library_path, const std::string* production_path) {
    check(CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                           IFrameworkExtension::iid, extension_.put_void()),
          "the framework engine extension cannot be created (are the libraries registered?)");
    ComPtr<IProductLibrary> library;
    check(extension_->get_ProductLibrary(library.put()), "no product library");
    library_ = library.get();
    // The workspace pointer is a temporary that is released at the end of this statement;
    // afterwards the command reaches the file through the environment alone.
    check(library_->Initialize(nullptr, open_file(library_path, "dravhost library create").get()),
          "the product library cannot be opened");
    pl = component<IPLEnvironment>(library_.get(), u"PLEnvironment", "no library environment",
                                   "there is no library environment");
    if (production_path) {
      ComPtr<IProductionDatabase> database;
      check(extension_->get_ProductionDatabase(database.put()), "no production database");
      production_ = database.get();
      check(production_->Initialize(nullptr, open_file(*production_path, "dravhost database create").get()),
            "the production database cannot be opened");
      pd = component<IPDEnvironment>(production_.get(), u"PDEnvironment", "no production database environment",
                                     "there is no production database environment");
    }
  }
  // The order matters. Members are destroyed in reverse order of declaration, so pl and pd,
  // declared first, would outlive library_ and production_ if they were left to the compiler. They
  // are therefore let go by hand before either environment shuts down. The production database,
  // opened last, is shut down first. Results are dropped because a destructor has no one to report
  // them to.
  ~Environments() {
    pl = nullptr;
    pd = nullptr;
    if (production_) (void)production_->Shutdown();
    if (library_) (void)library_->Shutdown();
  }

  // Gives maintain the environment itself, since it looks up the catalog component there by name
  // and not through pl.
  IProductEnvironment* library() const { return library_.get(); }

  // Finds a version by model name and number. A missing model and a missing version end in the
  // same Failure, so callers get a pointer that is never null and need no test of their own.
  ComPtr<ICKBModelVersion> version(const std::string& model_name, const tagCDBVersionData& number) {
    ComPtr<ICKBModelManager> models;
    check(pl->get_CKBModelManager(models.put()), "no data model manager");
    if (ComPtr<ICKBModel> found = find_model(models.get(), model_name)) {
      ComPtr<ICKBModelVersion> version;
      check(found->GetModelVersionByVersion(number, version.put()), "the versions cannot be read");
      // A successful call may still leave the pointer empty, which means that the model has no
      // such version; control then falls through to the throw below.
      if (version) return version;
    }
    throw Failure{"the library has no version " + version_text(number) + " of a data model " + model_name};
  }

  // pl is set for every command; pd is empty when the object was built without a production path,
  // as it is for map.
  ComPtr<IPLEnvironment> pl;
  ComPtr<IPDEnvironment> pd;

 private:
  // Declared before the two environments so that it is destroyed after them: the extension that
  // handed them out is held until both pointers are gone.
  ComPtr<IFrameworkExtension> extension_;
  ComPtr<IProductEnvironment> library_, production_;
};

// Text for the messages and listings. A null version is a valid argument and gives "none", which
// is how resolve and list show a production database that has no current version. A version
// without a model still shows its number, after "(no model)".
std::string describe(ICKBModelVersion* version) {
  if (!version) return "none";
  ComPtr<ICKBModel> model;
  check(version->get_Model(model.put()), "a version's model cannot be read");
  Bstr name;
  if (model) check(model->get_Name(name.put()), "a model's name cannot be read");
  tagCDBVersionData number{};
  check(version->get_Version(&number), "a version's numbers cannot be read");
  return (name.is_null() ? std::string("(no model)") : name.utf8()) + " " + version_text(number);
}

// Turns the key text into a UID object. put_Value is what judges the text: its failure is reported
// as a mistake in the key, with the text quoted, and not as a general error.
ComPtr<IUID> key_of(const std::string& text) {
  ComPtr<IUID> key;
  check(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER, IUID::iid, key.put_void()), "no UID");
  if (FAILED(key->put_Value(orvane::com::Variant(Bstr(std::string_view(text))))))
    throw Failure{"\"" + text + "\" is no key (a GUID in braces)"};
  return key;
}

// Matches the whole word and its case, so "Date" is not accepted for "date". On false, type keeps
// the value it had, and so the caller's default survives.
bool field_type(const std::string& text, halvexFieldType& type) {
  static const std::pair<const char*, halvexFieldType> kTypes[] = {{"string", halvexFieldTypeString},
                                                                   {"integer", halvexFieldTypeInteger},
                                                                   {"smallinteger", halvexFieldTypeSmallInteger},
                                                                   {"double", halvexFieldTypeDouble},
                                                                   {"date", halvexFieldTypeDate}};
  for (auto [name, value] : kTypes)
    if (text == name) {
      type = value;
      return true;
    }
  return false;
}

// Makes the entry, links it to the version and stores the library. kind must have been checked by
// the caller: whatever is neither "field" nor "table" is made a feature class here. type counts
// for fields alone.
int map(Environments& e, const std::string& model, const tagCDBVersionData& number, const std::string& key_text,
        const std::string& name, const std::string& kind, halvexFieldType type) {
  // The version and the key are looked up before anything is created, so a wrong model, version or
  // key leaves the library without a stray entry.
  ComPtr<ICKBModelVersion> version = e.version(model, number);
  ComPtr<IUID> key = key_of(key_text);
  ComPtr<IMLEntryManager> entries;
  check(e.pl->get_MLEntryManager(entries.put()), "no model key entry manager");
  ComPtr<IMLRelationshipManager> links;
  check(e.pl->get_MLRelationshipManager(links.put()), "no model key relationship manager");
  ComPtr<IMLEntry> entry;
  const Bstr value{std::string_view(name)};
  if (kind == "field")
    check(entries->CreateMLFieldEntry(key.get(), value.get(), type, entry.put()), "the entry cannot be made");
  else
    check(entries->CreateMLTableEntry(key.get(), value.get(), kind == "table" ? mlTTTable : mlTTFeatureClass,
                                      entry.put()),
          "the entry cannot be made");
  // The entry by itself belongs to no version; this link ties it to the one asked for. Store comes
  // after both steps, so that the entry and its link are written together.
  ComPtr<IMLRelationship> link;
  check(links->CreateMLRelationship(version.get(), entry.get(), link.put()), "the entry cannot be linked");
  check(ComPtr<IComponent>(e.pl)->Store(), "the library cannot be stored");
  std::printf("mapped %s to %s (%s) for %s\n", key_text.c_str(), name.c_str(), kind.c_str(),
              describe(version.get()).c_str());
  return 0;
}

// Works in two stages, each with its own way to end in status 1: first the key must have a name,
// then the production database must hold something of that name. For a key mapped to ROADS with no
// such table, the ROADS line is still printed before the error.
int resolve(Environments& e, const std::string& key_text) {
  ComPtr<IUID> key = key_of(key_text);
  ComPtr<ICKBModelVersion> current;
  check(e.pd->get_CurrentModelVersion(current.put()), "the current data model version cannot be read");
  std::printf("current model version: %s\n", describe(current.get()).c_str());
  ComPtr<IMLMapper> mapper;
  check(e.pl->get_MLMapper(mapper.put()), "no model key mapper");
  Bstr name;
  HRESULT hr = mapper->GetName(key.get(), name.put());
  check(hr, "the key cannot be resolved");
  // S_FALSE is a success code, so a test for failure does not catch it; it has to be compared by
  // itself to tell an unmapped key from a mapped one.
  if (hr == S_FALSE) {
    std::printf("%s: not mapped\n", key_text.c_str());
    return 1;
  }
  std::printf("%s: %s\n", key_text.c_str(), name.utf8().c_str());
  ComPtr<ITable> table;
  hr = mapper->GetCDRTable(key.get(), table.put());
  check(hr, "the table cannot be opened");
  // Here too the call can succeed with nothing to return: the mapping exists, but the table does
  // not.
  if (!table) {
    std::fprintf(stderr, "dravhost: there is no table or feature class %s in the production database\n",
                 name.utf8().c_str());
    return 1;
  }
  LONG rows = 0;
  check(table->RowCount(nullptr, &rows), "the table's rows cannot be counted");
  // This second lookup decides just the word that is printed. Its result is ignored on purpose,
  // since for a plain table an empty pointer is an expected answer and no error.
  ComPtr<IFeatureClass> feature_class;
  (void)mapper->GetCDRFeatureClass(key.get(), feature_class.put());
  std::printf("opened %s %s (%ld rows)\n", feature_class ? "feature class" : "table", name.utf8().c_str(),
              static_cast<long>(rows));
  return 0;
}

// The version comes from the library and is then set in the production database, so a version that
// the library lacks cannot be made current. Store has to follow, as it does after each change in
// these commands.
int set_current(Environments& e, const std::string& model, const tagCDBVersionData& number) {
  ComPtr<ICKBModelVersion> version = e.version(model, number);
  check(e.pd->putref_CurrentModelVersion(version.get()), "the current version cannot be set");
  check(ComPtr<IComponent>(e.pd)->Store(), "the production database cannot be stored");
  std::printf("current model version: %s\n", describe(version.get()).c_str());
  return 0;
}

// Can be repeated without harm: a version that is already recorded gives status 0 and neither a
// second record nor a Store. Compare maintain, which treats a repeat as a failure.
int support(Environments& e, const std::string& model, const tagCDBVersionData& number) {
  ComPtr<ICKBModelVersion> version = e.version(model, number);
  ComPtr<ICDRModelVersionManager> registry;
  check(e.pd->get_CDRModelVersionManager(registry.put()), "no model version registry");
  VARIANT_BOOL supported = VARIANT_FALSE;
  check(registry->IsSupported(version.get(), &supported), "the registry cannot be read");
  if (supported == VARIANT_TRUE) {
    std::printf("supported already: %s\n", describe(version.get()).c_str());
    return 0;
  }
  ComPtr<ICDRModelVersion> record;
  check(registry->CreateModelVersion(version.get(), record.put()), "the version cannot be recorded");
  check(ComPtr<IComponent>(e.pd)->Store(), "the production database cannot be stored");
  std::printf("supported: %s\n", describe(version.get()).c_str());
  return 0;
}

// Reaches the catalog through the library and writes the record to the production database. All
// lookups and the test for a repeat come before CreateInstance, so a refused path changes nothing.
int maintain(Environments& e, const std::string& path, bool populated) {
  ComPtr<IComponent> found;
  check(e.library()->FindComponentByName(Bstr(u"PCatEnvironment"), found.put()), "no product catalog");
  ComPtr<IPCatEnvironment> catalog(found);
  if (!catalog) throw Failure{"the product catalog is not part of this installation"};
  ComPtr<IPCatEntry> entry;
  check(catalog->GetPCatEntryByPath(Bstr(std::string_view(path)), entry.put()), "the catalog path cannot be read");
  // A path may lead to a catalog entry that is not an instance. The conversion asks the entry for
  // the instance interface and leaves the pointer empty when there is none, so that case and a
  // missing entry share one message.
  ComPtr<IPCatInstance> instance(entry);
  if (!instance) throw Failure{"the catalog has no instance " + path};
  ComPtr<ICDRInstanceManager> registry;
  check(e.pd->get_CDRInstanceManager(registry.put()), "no instance registry");
  // The registry would take a second record of the instance, which no
  // listing could tell from the first.
  VARIANT_BOOL maintained = VARIANT_FALSE;
  check(registry->IsMaintained(instance.get(), &maintained), "the maintained instances cannot be read");
  if (maintained == VARIANT_TRUE) throw Failure{path + " is maintained already"};
  ComPtr<ICDRInstance> record;
  check(registry->CreateInstance(instance.get(), populated ? VARIANT_TRUE : VARIANT_FALSE, record.put()),
        "the instance cannot be recorded");
  check(ComPtr<IComponent>(e.pd)->Store(), "the production database cannot be stored");
  std::printf("maintained: %s%s\n", path.c_str(), populated ? " (populated)" : "");
  return 0;
}

// Reads and prints, and stores nothing. A record whose target cannot be found in the library or
// the catalog is still listed, with a note in place of its name, so that one dangling record does
// not hide the others.
int list(Environments& e) {
  ComPtr<ICKBModelVersion> current;
  check(e.pd->get_CurrentModelVersion(current.put()), "the current data model version cannot be read");
  std::printf("current model version: %s\n", describe(current.get()).c_str());
  ComPtr<ICDRModelVersionManager> versions;
  check(e.pd->get_CDRModelVersionManager(versions.put()), "no model version registry");
  ComPtr<ICDRModelVersionCollection> records;
  check(versions->GetAll(records.put()), "the supported versions cannot be listed");
  LONG n = 0;
  check(records->get_Count(&n), "the supported versions cannot be counted");
  // Items count from 0, so with n = 3 the indexes are 0, 1 and 2; with n = 0 nothing is printed
  // and the status is still 0.
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICDRModelVersion> record;
    check(records->Item(i, record.put()), "a supported version cannot be read");
    ComPtr<ICKBModelVersion> version;
    check(record->get_ModelVersion(version.put()), "a supported version cannot be resolved");
    // The string from describe is a temporary that lives until the end of this statement. Keeping
    // its c_str() in a variable for a later printf would leave a dangling pointer.
    std::printf("supported: %s\n", version ? describe(version.get()).c_str() : "(not in the library)");
  }
  ComPtr<ICDRInstanceManager> instances;
  check(e.pd->get_CDRInstanceManager(instances.put()), "no instance registry");
  ComPtr<ICDRInstanceCollection> maintained;
  check(instances->GetAll(maintained.put()), "the maintained instances cannot be listed");
  // n is used again here and now holds the number of instances.
  check(maintained->get_Count(&n), "the maintained instances cannot be counted");
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICDRInstance> record;
    check(maintained->Item(i, record.put()), "a maintained instance cannot be read");
    VARIANT_BOOL populated = VARIANT_FALSE;
    check(record->get_IsPopulated(&populated), "a maintained instance cannot be read");
    ComPtr<IPCatInstance> instance;
    Bstr path;
    // Anything but S_OK with an instance leaves path null, which the printf below shows as "(not
    // in the catalog)". Once there is an instance, failing to read its path is an error.
    if (record->get_PCatInstance(instance.put()) == S_OK && instance) {
      ComPtr<IPCatID> id;
      check(instance->get_PCatID(id.put()), "a catalog instance cannot be read");
      check(id->get_Path(path.put()), "a catalog path cannot be read");
    }
    std::printf("maintained: %s%s\n", path.is_null() ? "(not in the catalog)" : path.utf8().c_str(),
                populated == VARIANT_TRUE ? " (populated)" : "");
  }
  return 0;
}

}  // namespace

// Checks the words first and opens the files afterwards, so a mistaken command line is refused
// before any environment exists. The positions differ by verb: for map, argv[4] is the model and
// argv[5] the version; for the registry verbs, argv[4] is the production database, argv[5] the
// model or instance path and argv[6] the version.
int mapping_command(int argc, char** argv) {
  // The command table has checked the sub-command and the number of words.
  const std::string group = argv[1], verb = argv[2];
  const bool mapping = group == "mapping";
  tagCDBVersionData number{};
  // Stands when map is given no field type: with argc 9 there is no argv[9], and field_type is not
  // called.
  halvexFieldType type = halvexFieldTypeString;
  auto refuse = [&](const std::string& word, const char* why) { return usage_error(group, "'" + word + "' " + why); };
  if (mapping && verb == "map") {
    const std::string kind = argv[8];
    if (kind != "table" && kind != "featureclass" && kind != "field")
      return refuse(kind, "is no kind (table, featureclass or field)");
    // Tested before the type itself, so "table integer" is refused for having a type at all,
    // although "integer" is a known one.
    if (argc == 10 && kind != "field") return refuse(argv[9], "is a field type, and the entry is no field");
    if (argc == 10 && !field_type(argv[9], type))
      return refuse(argv[9], "is no field type (string, integer, smallinteger, double or date)");
    if (!parse_version(argv[5], number)) return refuse(argv[5], "is no version (four numbers such as 1.0.0.0)");
  } else if (!mapping && (verb == "current" || verb == "support")) {
    if (!parse_version(argv[6], number)) return refuse(argv[6], "is no version (four numbers such as 1.0.0.0)");
  } else if (!mapping && verb == "maintain") {
    // After this test a seventh word can only be "populated", which is why maintain is later told
    // so by argc == 7 alone.
    if (argc == 7 && std::strcmp(argv[6], "populated") != 0) return refuse(argv[6], "is not understood (populated?)");
  }
  return run_command([&] {
    int status = 1;
    // For map, argv[4] is a model name and must not be opened as a file, so the string stays empty
    // and a null pointer goes to Environments.
    const std::string production = mapping && verb == "map" ? std::string() : argv[4];
    // Lives inside the lambda, so both environments are shut down before run_command gets control
    // back, also when a command throws.
    Environments e(argv[3], mapping && verb == "map" ? nullptr : &production);
    // The conditions exclude one another, so at most one command runs; if none matched, status
    // would remain 1.
    if (mapping && verb == "map") status = map(e, argv[4], number, argv[6], argv[7], argv[8], type);
    if (mapping && verb == "resolve") status = resolve(e, argv[5]);
    if (!mapping && verb == "current") status = set_current(e, argv[5], number);
    if (!mapping && verb == "support") status = support(e, argv[5], number);
    if (!mapping && verb == "maintain") status = maintain(e, argv[5], argc == 7);
    if (!mapping && verb == "list") status = list(e);
    return status;
  });
}

}  // namespace dravhost
