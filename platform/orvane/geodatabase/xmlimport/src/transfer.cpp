// The names enumerator, the data transfer's name mappings and the scratch
// workspace (see xml_export.h).
#include <filesystem>
#include <mutex>

#include "document.h"
#include "mapping.h"
#include "raise.h"
#include "orvane/com/boundary.h"
#include "orvane/com/factory.h"
#include "orvane/com/item_list.h"
#include "orvane/com/object.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/os/system.h"
#include "orvane/os/work_folders.h"

namespace orvane::geodatabase {

namespace {

using namespace orvane::com;

using xml::call;
using xml::fail;

// ---------------------------------------------------------------- names enumerator

class NamesEnumerator final : public ComObject<NamesEnumerator, IEnumName, IEnumNameEdit> {
 public:
  HRESULT Next(IName** name) override { return names_.next(name); }
  HRESULT Reset() override {
    names_.reset();
    return S_OK;
  }
  // Null is refused, since readers of the enumeration take a null name for its end.
  HRESULT Add(IName* name) override { return name ? names_.add(ComPtr<IName>(name)) : E_POINTER; }

 private:
  ItemList<ComPtr<IName>> names_;
};

// ---------------------------------------------------------------- data transfer

constexpr std::string_view transfer_source = "GeoDBDataTransfer";

// Proposes target names for datasets that are given as name objects, where the importer starts
// from a document. Entries keep their source name, so whoever reads the mapping can get back to
// the dataset.
class DataTransfer final
    : public ComObject<DataTransfer, IGeoDBDataTransfer, SupportErrorInfo<IGeoDBDataTransfer>> {
 public:
  // Opens the target, reads and checks the whole list, then picks the names. The out-parameters
  // are cleared first and the mapping is set last, so a failure leaves it null.
  HRESULT GenerateNameMapping(IEnumName* from, IName* target, IEnumNameMapping** mapping,
                              VARIANT_BOOL* conflicts) override {
    const IID& iid = IGeoDBDataTransfer::iid;
    if (!mapping) return report_error(E_POINTER, "the name mapping out-parameter is null", transfer_source, iid);
    *mapping = nullptr;
    if (conflicts) *conflicts = VARIANT_FALSE;
    if (!from) return report_error(E_POINTER, "the list of names is null", transfer_source, iid);
    if (!target) return report_error(E_POINTER, "the target workspace name is null", transfer_source, iid);
    return boundary({iid, transfer_source, "Unexpected failure", E_FAIL}, [&] {
      ComPtr<IUnknown> opened;
      call(target->Open(opened.put()), "opening the target workspace");
      // A name object can open other things than workspaces; asking for the interface sorts those
      // out.
      auto workspace = opened.as<IWorkspace>();
      if (!workspace) fail(E_INVALIDARG, "the target name is not the name of a workspace");

      // The name is kept for the mapping entry, the text for comparing and proposing.
      struct Source {
        ComPtr<IName> name;
        std::string text;
        orvDatasetType type;
      };
      // The list is read to its end before any name is proposed, because a proposal must also
      // avoid datasets that come later in the list.
      std::vector<Source> sources;
      call(from->Reset(), "reading the list of names");
      for (;;) {
        ComPtr<IName> name;
        const HRESULT hr = from->Next(name.put());
        call(hr, "reading the list of names");
        // S_FALSE is a success code and gets past call(), so the end of the list is recognised
        // here.
        if (hr != S_OK || !name) break;
        auto dataset = name.as<IDatasetName>();
        if (!dataset) fail(E_INVALIDARG, "the list holds a name that is not a dataset's");
        Bstr text;
        orvDatasetType type{};
        call(dataset->get_Name(text.put()), "reading a dataset name");
        call(dataset->get_Type(&type), "reading a dataset name");
        if (type != orvDatasetTypeTable && type != orvDatasetTypeFeatureClass)
          fail(E_INVALIDARG, "'" + text.utf8() + "' is neither a table nor a feature class");
        // Two entries of the same name could not be told apart in the mapping, which knows
        // datasets by name.
        for (const auto& s : sources)
          if (xml::same_name(s.text, text.utf8())) fail(E_INVALIDARG, "the list holds '" + text.utf8() + "' twice");
        sources.push_back(Source{name, text.utf8(), type});
      }
      // Leaves the list rewound for its next reader; a failure no longer matters, as everything
      // has been read.
      from->Reset();

      auto list = make_object<xml::NameMappingList>();
      if (!list) fail(E_OUTOFMEMORY, "out of memory");
      std::vector<std::string> targets;
      bool any = false;
      for (const auto& s : sources) {
        // A proposed name must be free in the target and differ from what
        // the other datasets are called or proposed to be called.
        bool conflict = false;
        const std::string name = xml::free_name(
            s.text,
            [&](std::string_view n) {
              for (const auto& t : targets)
                if (xml::same_name(t, n)) return true;
              // The address tells a dataset from the others, so its own name does not clash with
              // itself. If the target holds Roads and the list holds Roads and Roads_1, Roads is
              // offered Roads_2.
              for (const auto& other : sources)
                if (&other != &s && xml::same_name(other.text, n)) return true;
              // Asked last, so the workspace is consulted only for names that pass the comparisons
              // in memory.
              return xml::name_taken(workspace.get(), n);
            },
            conflict);
        // One renamed dataset is enough to report conflicts for the mapping as a whole.
        any = any || conflict;
        targets.push_back(name);
        auto entry = make_object<xml::NameMappingEntry>(to_u16(s.text), to_u16(name), conflict, s.type, s.name);
        if (!entry) fail(E_OUTOFMEMORY, "out of memory");
        list->add(ComPtr<INameMapping>(entry.get()));
      }
      *mapping = list.detach();
      if (conflicts) *conflicts = any ? VARIANT_TRUE : VARIANT_FALSE;
    });
  }
};

// ---------------------------------------------------------------- scratch workspace

constexpr std::string_view scratch_source = "ScratchWorkspaceFactory";

// Gives out the scratch workspace of the process. The path is shared by all factory objects, so
// they all open the same file.
class ScratchWorkspaceFactory final
    : public ComObject<ScratchWorkspaceFactory, IScratchWorkspaceFactory, SupportErrorInfo<IScratchWorkspaceFactory>> {
 public:
  HRESULT get_DefaultScratchWorkspace(IWorkspace** workspace) override {
    const IID& iid = IScratchWorkspaceFactory::iid;
    if (!workspace) return report_error(E_POINTER, "the workspace out-parameter is null", scratch_source, iid);
    *workspace = nullptr;
    return boundary({iid, scratch_source, "Unexpected failure", E_FAIL}, [&] {
      // Static, so one lock serves all factory objects. It is held until the workspace is open;
      // otherwise two threads could both find the path empty and make a workspace each.
      static std::mutex guard;
      static std::string path;  // the process's scratch workspace, once made
      std::lock_guard lock(guard);
      ComPtr<IWorkspaceFactory> factory;
      call(create_instance(CLSID_PersonalGeodatabaseWorkspaceFactory, factory), "creating a workspace factory");
      std::error_code ec;
      // Besides the first call this covers a file deleted in the meantime, for which a new one is
      // made. With the error_code overload a failed test does not throw but counts as not there.
      if (path.empty() || !std::filesystem::exists(path, ec)) {
        // In the user's temporary folder, named after whose it is: one that
        // a process that is gone left is removed here.
        const std::string folder =
            orvane::os::make_work_folder(orvane::os::temp_folder(), "drav-scratch", "scratch.mdb").string();
        // An empty path is how make_work_folder() reports failure here; going on would create the
        // file outside the intended folder.
        if (folder.empty()) fail(STG_E_WRITEFAULT, "no folder for the scratch workspace can be made");
        ComPtr<IWorkspaceName> made;
        call(factory->Create(Bstr(folder), Bstr("scratch.mdb"), nullptr, 0, made.put()),
             "creating the scratch workspace");
        // Kept only after Create() has succeeded, so after a failure the next call tries again and
        // does not open a file that was never made.
        path = folder + "/scratch.mdb";
      }
      // Every call opens the file anew, whether just made or known from before; only the path is
      // remembered.
      call(factory->OpenFromFile(Bstr(path), 0, workspace), "opening the scratch workspace");
    });
  }
};

}  // namespace

HRESULT create_names_enumerator(IUnknown* outer, REFIID riid, void** ppv) {
  return creator<NamesEnumerator>(outer, riid, ppv);
}

HRESULT create_data_transfer(IUnknown* outer, REFIID riid, void** ppv) {
  return creator<DataTransfer>(outer, riid, ppv);
}

HRESULT create_scratch_workspace_factory(IUnknown* outer, REFIID riid, void** ppv) {
  return creator<ScratchWorkspaceFactory>(outer, riid, ppv);
}

}  // namespace orvane::geodatabase
