// `dravhost model ...`: the data models of a product library, through the
// library environment of a framework engine extension, as a host's command
// would reach them.
//
//   dravhost model create LIBRARY MODEL VERSION SCHEMA.xml
//       a version VERSION (four numbers, "1.0.0.0") of the data model MODEL
//       (made when the library has none of that name) whose schema is the
//       workspace document SCHEMA.xml, stored in the library as a file, and
//       one dataset record per table and feature class of the document.
//       The document is imported into a scratch workspace first: one that
//       cannot be imported is refused before anything is stored, and any
//       later failure takes back what was stored.
//   dravhost model list LIBRARY
//       every model with its versions and their dataset records
//   dravhost model workspace LIBRARY MODEL VERSION
//       opens the version's template workspace from its local copy in the
//       per-user folder, which is built from the schema document (and
//       stored in the library) the first time, and fetched from the library
//       when it has gone; says which, and lists the workspace's datasets
//
// LIBRARY is a product library that `dravhost library create` made: a
// GeoPackage file or a connection file (FILE.conn) of a PostgreSQL database. The
// exit status is 0 when everything asked for was done, 1 on a failure and
// 2 for a mistaken command line.
#include "model_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/xml_import.h>
#include <orvane/os/paths.h>
#include <orvane/os/system.h>

#include "commands.h"
#include "host_support.h"

namespace dravhost {
namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;

// The product library (a GeoPackage file or a connection file), with the
// managers of its data models. Pending work is cancelled unless store() was
// called; the host shuts the library down with its extensions.
class Library {
 public:
  Library(Host& host, const std::string& path) {
    const fs::path file = local_workspace_file(path);
    if (!file.empty() && !fs::exists(file))
      throw Failure{file.string() + " does not exist; make it with dravhost library create"};
    environment_ = open_library(host, path);
    if (!environment_) throw Failure{path + " cannot be opened as a product library"};
    pl_ = component<IPLEnvironment>(environment_.get(), u"PLEnvironment", "no library environment",
                                    "the product library has no library environment");
    check(pl_->get_CKBModelManager(models.put()), "no data model manager");
    check(pl_->get_CKBModelVersionManager(versions.put()), "no model version manager");
    check(pl_->get_CKBDatasetManager(datasets.put()), "no dataset manager");
    check(pl_->get_CKBFileManager(files.put()), "no file manager");
  }
  ~Library() {
    models = nullptr;
    versions = nullptr;
    datasets = nullptr;
    files = nullptr;
    pl_ = nullptr;
  }
  void store() { check(ComPtr<IComponent>(pl_)->Store(), "the library cannot be stored"); }
  void cancel() { (void)ComPtr<IComponent>(pl_)->Cancel(); }

  ComPtr<ICKBModel> find_model(const std::string& name) { return dravhost::find_model(models.get(), name); }

  ComPtr<ICKBModelManager> models;
  ComPtr<ICKBModelVersionManager> versions;
  ComPtr<ICKBDatasetManager> datasets;
  ComPtr<ICKBFileManager> files;

 private:
  ComPtr<IProductEnvironment> environment_;
  ComPtr<IPLEnvironment> pl_;
};

struct DocumentDataset {
  std::u16string name;
  ckbDatasetType type;
  ckbShapeType shape;
};

// Imports the document into a scratch workspace in a temporary folder (so
// that one the importer refuses is refused before anything is stored) and
// tells its tables and feature classes.
std::vector<DocumentDataset> try_document(const std::string& document) {
  if (!fs::is_regular_file(document)) throw Failure{"the schema document " + document + " does not exist"};
  const fs::path scratch = fs::path(orvane::os::temp_folder()) / ("dravhost-schema-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } cleanup{scratch};
  ComPtr<IWorkspaceFactory> factory = personal_factory();
  ComPtr<IWorkspaceName> name;
  check(factory->Create(Bstr(scratch.string()), Bstr(u"check.mdb"), nullptr, 0, name.put()),
        "a scratch workspace cannot be made");
  ComPtr<IWorkspace> workspace;
  check(factory->OpenFromFile(Bstr((scratch / "check.mdb").string()), 0, workspace.put()),
        "the scratch workspace cannot be opened");
  ComPtr<IGdbXmlImport> importer;
  check(CoCreateInstance(CLSID_GdbImporter, nullptr, CLSCTX_INPROC_SERVER, IGdbXmlImport::iid, importer.put_void()),
        "no workspace-document importer");
  ComPtr<IEnumNameMapping> mapping;
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  const Bstr path(fs::absolute(document).string());
  check(importer->GenerateNameMapper(path, workspace.get(), mapping.put(), &conflicts),
        "the schema document is refused");
  check(importer->ImportWorkspace(path, mapping.get(), workspace.get(), VARIANT_TRUE),
        "the schema document cannot be imported");
  std::vector<DocumentDataset> found;
  mapping->Reset();
  for (ComPtr<INameMapping> entry; mapping->Next(entry.put()) == S_OK && entry;) {
    Bstr target;
    orvDatasetType kind = orvDatasetTypeTable;
    entry->get_TargetName(target.put());
    entry->get_DatasetType(&kind);
    DocumentDataset d{target.str(), ckbDTTable, ckbShapeTypeOther};
    if (kind == orvDatasetTypeFeatureClass) {
      d.type = ckbDTFeatureClass;
      ComPtr<IFeatureWorkspace> fw(workspace);
      ComPtr<IFeatureClass> fc;
      halvexGeometryType shape = halvexGeometryNull;
      if (fw && SUCCEEDED(fw->OpenFeatureClass(target, fc.put())) && fc && SUCCEEDED(fc->get_ShapeType(&shape)))
        d.shape = shape == halvexGeometryPoint      ? ckbShapeTypePoint
                  : shape == halvexGeometryPolyline ? ckbShapeTypePolyline
                  : shape == halvexGeometryPolygon  ? ckbShapeTypePolygon
                                                    : ckbShapeTypeOther;
    }
    found.push_back(d);
  }
  if (found.empty()) throw Failure{"the schema document describes no table or feature class"};
  return found;
}

int create(Library& library, const std::string& model_name, const tagCDBVersionData& number,
           const std::string& document) {
  const std::vector<DocumentDataset> contents = try_document(document);
  ComPtr<ICKBFile> schema;
  try {
    ComPtr<ICKBModel> model = library.find_model(model_name);
    if (!model) {
      check(library.models->CreateModel(Bstr(model_name), Bstr(u""), model.put()), "the model cannot be made");
      std::printf("model %s: new\n", model_name.c_str());
    }
    ComPtr<ICKBModelVersion> existing;
    check(model->GetModelVersionByVersion(number, existing.put()), "the model's versions cannot be read");
    if (existing) throw Failure{"model " + model_name + " has a version " + version_text(number) + " already"};
    // The version first, without its schema: a model name that cannot name
    // the local copy is refused before a file reaches the library.
    ComPtr<ICKBModelVersion> version;
    check(model->CreateModelVersion(number, Bstr(u""), Bstr(u""), ckbSTWorkspaceXML, nullptr, version.put()),
          "the version cannot be made");
    const fs::path doc = fs::absolute(document);
    check(library.files->CreateCKBFile(Bstr(doc.filename().string()), Bstr(u""), Bstr(u"xml"),
                                       Bstr(doc.parent_path().string()), Bstr(u""), nullptr, schema.put()),
          "the schema document cannot be stored");
    check(version->put_Schema(schema.get()), "the schema document cannot be set");
    for (const DocumentDataset& d : contents) {
      ComPtr<ICKBDataset> dataset;
      check(library.datasets->CreateDataset(Bstr(d.name), Bstr(u""), VARIANT_FALSE, VARIANT_FALSE, d.type,
                                            version.get(), dataset.put()),
            "a dataset record cannot be made");
      if (d.type == ckbDTFeatureClass) {
        check(dataset->put_FeatureType(ckbFTSimple), "a dataset record cannot be set");
        check(dataset->put_ShapeType(d.shape), "a dataset record cannot be set");
      }
    }
    library.store();
  } catch (const Failure&) {
    // Take back what reached the library: the schema file stored at once.
    library.cancel();
    if (schema && SUCCEEDED(library.files->DeleteCKBFile(schema.get()))) (void)library.files->Store();
    throw;
  }
  std::printf("model %s version %s: schema %s, %zu datasets\n", model_name.c_str(), version_text(number).c_str(),
              fs::path(document).filename().string().c_str(), contents.size());
  return 0;
}

std::vector<std::string> dataset_records(Library& library, ICKBModelVersion* version) {
  ComPtr<ICKBDatasetCollection> datasets;
  check(library.datasets->GetDatasetsByModelVersion(version, datasets.put()), "the datasets cannot be listed");
  LONG n = 0;
  check(datasets->get_Count(&n), "the datasets cannot be counted");
  std::vector<std::string> names;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICKBDataset> d;
    check(datasets->Item(i, d.put()), "a dataset cannot be read");
    Bstr name;
    d->get_Name(name.put());
    names.push_back(name.utf8());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& i : items) text += (text.empty() ? "" : ", ") + i;
  return text.empty() ? "none" : text;
}

int list(Library& library) {
  ComPtr<ICKBModelCollection> all;
  check(library.models->GetAll(all.put()), "the models cannot be listed");
  LONG n = 0;
  check(all->get_Count(&n), "the models cannot be counted");
  if (n == 0) std::printf("no models\n");
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICKBModel> model;
    check(all->Item(i, model.put()), "a model cannot be read");
    Bstr name;
    model->get_Name(name.put());
    ComPtr<ICKBModelVersionCollection> versions;
    check(model->get_RelatedModelVersions(versions.put()), "the versions cannot be listed");
    LONG count = 0;
    check(versions->get_Count(&count), "the versions cannot be counted");
    std::printf("model %s: %d version(s)\n", name.utf8().c_str(), static_cast<int>(count));
    for (LONG j = 0; j < count; ++j) {
      ComPtr<ICKBModelVersion> version;
      check(versions->Item(j, version.put()), "a version cannot be read");
      tagCDBVersionData number{};
      ComPtr<ICDBVersion>(version)->get_Version(&number);
      std::printf("  version %s: datasets %s\n", version_text(number).c_str(),
                  joined(dataset_records(library, version.get())).c_str());
    }
  }
  return 0;
}

LONG file_count(Library& library) {
  ComPtr<ICKBFileCollection> files;
  check(library.files->GetAll(files.put()), "the library files cannot be listed");
  LONG n = 0;
  check(files->get_Count(&n), "the library files cannot be counted");
  return n;
}

int workspace(Library& library, const std::string& model_name, const tagCDBVersionData& number) {
  ComPtr<ICKBModel> model = library.find_model(model_name);
  if (!model) throw Failure{"the library has no model " + model_name};
  ComPtr<ICKBModelVersion> version;
  check(model->GetModelVersionByVersion(number, version.put()), "the model's versions cannot be read");
  if (!version) throw Failure{"model " + model_name + " has no version " + version_text(number)};
  const fs::path local = fs::path(orvane::os::app_data_folder()) / "HALVEX" / "DRAV" /
                         (model_name + " " + version_text(number) + ".mdb");
  const bool was_there = fs::exists(local);
  const LONG files_before = file_count(library);
  ComPtr<IWorkspace> opened;
  check(version->GetWorkspace(nullptr, opened.put()), "the version's workspace cannot be opened");
  if (!opened) throw Failure{"the version has neither a workspace file nor a schema document"};
  library.store();
  const char* how = was_there                               ? "the local copy"
                    : file_count(library) > files_before ? "built from the schema document and stored in the library"
                                                            : "fetched from the library";
  Bstr path;
  opened->get_PathName(path.put());
  std::printf("workspace: %s (%s)\n", path.utf8().c_str(), how);
  ComPtr<IEnumDatasetName> names;
  check(opened->get_DatasetNames(halvexDatasetTypeAny, names.put()), "the workspace's datasets cannot be listed");
  std::vector<std::string> found;
  for (ComPtr<IDatasetName> name; names->Next(name.put()) == S_OK && name;) {
    Bstr text;
    halvexDatasetType type = halvexDatasetTypeAny;
    name->get_Name(text.put());
    name->get_Type(&type);
    found.push_back(text.utf8() + (type == halvexDatasetTypeFeatureClass ? " (feature class)" : " (table)"));
  }
  std::sort(found.begin(), found.end());
  std::printf("datasets: %s\n", joined(found).c_str());
  std::printf("library datasets: %s\n", joined(dataset_records(library, version.get())).c_str());
  return 0;
}

}  // namespace

int model_command(int argc, char** argv) {
  // The command table has checked the sub-command and the number of words.
  const std::string verb = argv[2], library_path = argv[3];
  tagCDBVersionData number{};
  if (verb != "list" && !parse_version(argv[5], number))
    return usage_error("model", "'" + std::string(argv[5]) + "' is no version (four numbers such as 1.0.0.0)");
  return with_host([&](Host& host) {
    try {
      int status = 1;
      Library library(host, library_path);
      if (verb == "create") status = create(library, argv[4], number, argv[6]);
      if (verb == "list") status = list(library);
      if (verb == "workspace") status = workspace(library, argv[4], number);
      return status;
    } catch (const Failure& f) {
      std::fprintf(stderr, "dravhost: %s\n", f.text.c_str());
      return 1;
    }
  });
}

}  // namespace dravhost
