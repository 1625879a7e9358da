// `dravhost gp`: the platform's geoprocessor from the terminal.
//
//   dravhost gp list
//   dravhost gp run [--overwrite] [--output-coordinate-system CS] TOOL ARGS...
//
// `list` prints every tool the geoprocessor can run (its own tools and those
// of the function factories registered in the hive named by
// ORVANE_REGISTRY) with their parameters, optional ones in braces, and
// names on standard error a registered factory that cannot be loaded. `run`
// runs one tool: each argument is one parameter in the tool's order ("#"
// leaves an optional one out), numbers as the tool reads them. It prints
// "Executing: ..." before the tool starts, then the tool's messages as they
// are kept in the result, one a line; its progress is a bar on a terminal
// and one final line on standard error otherwise. The exit status is 0 when
// the tool succeeded, 1 when it failed, 2 for a usage error (parameters the
// geoprocessor refuses before the tool runs among them).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "gp_command.h"
#include "host_support.h"
#include "orvane/com/object.h"
#include "orvane/geoprocessing/geoprocessing.h"
#include "orvane/system/factory.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

ComPtr<IGeoProcessor> make_geoprocessor() {
  ComPtr<IGeoProcessor> gp;
  HRESULT hr = CoCreateInstance(CLSID_GeoProcessor, nullptr, CLSCTX_INPROC_SERVER, IGeoProcessor::iid, gp.put_void());
  if (FAILED(hr)) std::fprintf(stderr, "dravhost gp: the geoprocessor cannot be made (0x%08X)\n", unsigned(hr));
  return gp;
}

int list() {
  ComPtr<IGeoProcessor> gp = make_geoprocessor();
  if (!gp) return 1;
  ComPtr<IVariantArray> names;
  const HRESULT listed = gp->ListTools(names.put());
  if (FAILED(listed)) return 1;
  // A registered tool box that cannot be loaded is named, not hidden.
  if (listed == S_FALSE)
    std::fprintf(stderr, "%s\n", orvane::com::to_utf8(orvane::com::current_error_description()).c_str());
  LONG n = 0;
  names->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    Variant name;
    names->get_Element(i, name.put());
    Bstr usage_text;
    Bstr b(orvane::com::bstr_view(name->bstrVal));
    if (FAILED(gp->Usage(b, usage_text.put()))) usage_text = b;
    std::printf("%s\n", usage_text.utf8().c_str());
  }
  return 0;
}

const char* prefix(halvexGPMessageType type) { return type == halvexGPMessageTypeWarning ? "warning: " : ""; }

// A tool's messages as lines: an empty message is no line, and informative
// pieces that only make a sentence together (the first ends in a blank, or
// the next starts with one blank after no full stop) are joined into one.
struct Printer {
  void add(halvexGPMessageType type, std::string text) {
    const bool informative = type == halvexGPMessageTypeInformative;
    const bool continues = informative && pending_ && !line_.empty() &&
                           (line_.back() == ' ' || (text.size() > 1 && text[0] == ' ' && text[1] != ' ' &&
                                                    line_.back() != '.' && line_.back() != ':'));
    if (!continues) flush();
    if (text.empty()) return;
    if (!continues) type_ = type;
    line_ += text;
    pending_ = informative;
    if (!informative) flush();
  }
  void flush() {
    if (!line_.empty()) {
      std::FILE* to = type_ == halvexGPMessageTypeError || type_ == halvexGPMessageTypeAbort ? stderr : stdout;
      std::string text = line_;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::fflush(stdout);
      std::fprintf(to, "%s%s\n", prefix(type_), text.c_str());
    }
    line_.clear();
    pending_ = false;
  }

 private:
  std::string line_;
  halvexGPMessageType type_ = halvexGPMessageTypeInformative;
  bool pending_ = false;
};

// gp run [--overwrite] [--output-coordinate-system CS] TOOL [ARGS...]; the
// command table has put the options after the tool's words.
int run(int argc, char** argv, int first) {
  bool overwrite = false;
  std::string coordinate_system;
  std::vector<std::string> words;
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "--overwrite") == 0)
      overwrite = true;
    else if (std::strcmp(argv[i], "--output-coordinate-system") == 0 && i + 1 < argc)
      coordinate_system = argv[++i];
    else
      words.push_back(argv[i]);
  }
  if (words.empty()) return usage_error("gp", "run: TOOL is missing");
  const std::string tool = words.front();
  ComPtr<IGeoProcessor> gp = make_geoprocessor();
  if (!gp) return 1;
  gp->put_OverwriteOutput(overwrite ? VARIANT_TRUE : VARIANT_FALSE);
  if (!coordinate_system.empty() &&
      FAILED(gp->SetEnvironmentValue(Bstr(u"outputCoordinateSystem"), *Variant(coordinate_system.c_str()).get()))) {
    return usage_error("gp", "run: '" + coordinate_system + "' is not a coordinate system");
  }
  ComPtr<IVariantArray> params;
  if (FAILED(CoCreateInstance(CLSID_VarArray, nullptr, CLSCTX_INPROC_SERVER, IVariantArray::iid, params.put_void())))
    return 1;
  // What runs is said before it runs, as the geoprocessor records it.
  std::string line = "Executing: " + tool;
  for (std::size_t i = 1; i < words.size(); ++i) {
    params->Add(*Variant(words[i].c_str()).get());
    line += " " + (words[i].empty() ? std::string("#") : words[i]);
  }
  std::printf("%s\n", line.c_str());

  ComPtr<ITrackCancel> track;
  orvane::system::create_track_cancel(track.put());
  ComPtr<IStepProgressor> progress = terminal_progressor(tool);
  if (track && progress) track->putref_Progressor(progress.get());

  ComPtr<IGeoProcessorResult> result;
  const HRESULT hr = gp->Execute(Bstr(tool), params.get(), track.get(), result.put());
  if (track) track->putref_Progressor(nullptr);
  progress = nullptr;  // ends the progress line
  ComPtr<IGPMessages> messages;
  if (result) result->get_Messages(messages.put());
  LONG n = 0;
  if (messages) messages->get_Count(&n);
  Printer printer;
  for (LONG k = 0; k < n; ++k) {
    ComPtr<IGPMessage> m;
    messages->GetMessage(k, m.put());
    halvexGPMessageType type = halvexGPMessageTypeInformative;
    Bstr text;
    m->get_Type(&type);
    m->get_Description(text.put());
    const std::string said = text.utf8();
    if (k == 0 && said.rfind("Executing: ", 0) == 0) continue;  // printed above
    printer.add(type, said);
  }
  printer.flush();
  // The geoprocessor answers E_INVALIDARG when it refuses the parameters
  // before the tool runs (unknown tool, too many, missing, not of their
  // type): a mistaken command line.
  if (hr == E_INVALIDARG) {
    Bstr usage;
    const bool known = SUCCEEDED(gp->Usage(Bstr(tool), usage.put())) && !usage.is_null() && usage.utf8() != tool;
    return usage_error("gp", "run: " + tool + " does not take these parameters" +
                                 (known ? "; it takes " + usage.utf8() : std::string()));
  }
  return SUCCEEDED(hr) ? 0 : 1;
}

}  // namespace

int gp_command(int argc, char** argv) {
  // The command table has checked the sub-command and the number of words.
  CoInitialize(nullptr);
  const int rc = std::strcmp(argv[2], "list") == 0 ? list() : run(argc, argv, 3);
  CoUninitialize();
  return rc;
}

}  // namespace dravhost
