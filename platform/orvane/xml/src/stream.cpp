// The XML stream: one document, loaded from a file and saved to one.
#include <filesystem>
#include <system_error>

#include "classes.h"

namespace orvane::xml::detail {
namespace {

using com::ComObject;
using com::report_error;

// Loads an XML file into a pugixml tree kept by the object and writes that tree back as UTF-8. A
// load replaces the kept tree only after the whole file has parsed; a save needs a tree and goes
// through a temporary file beside the target. document() hands out the same tree by reference, so
// edits made through it are what the next save writes.
constexpr const char* kSource = "XMLStream";

HRESULT fail(HRESULT hr, const std::string& text) { return report_error(hr, text, kSource, IXMLStream::iid); }

class CXMLStream final
    : public ComObject<CXMLStream, IXMLStream, IXMLStreamAccess, com::SupportErrorInfo<IXMLStream>> {
 public:
  HRESULT LoadFromFile(BSTR path) override {
    if (!path || !SysStringLen(path)) return fail(E_INVALIDARG, "The file name is empty");
    const std::filesystem::path file(utf8(path));
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined counts as no regular
    // file, just as a directory does.
    if (!std::filesystem::is_regular_file(file, ec)) {
      const std::filesystem::path folder = file.parent_path();
      // A bare name such as "m.xml" has an empty parent path, which is_directory would reject, so
      // the folder is checked only when one is given.
      if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return fail(ERROR_PATH_NOT_FOUND_HR, "The folder of the XML file " + file.string() + " does not exist");
      return fail(ERROR_FILE_NOT_FOUND_HR, "The XML file " + file.string() + " does not exist");
    }
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = doc->load_file(file.c_str(), kParseOptions, pugi::encoding_auto);
    switch (result.status) {
      case pugi::status_ok: break;
      // Still possible after the check above, since the file can vanish before it is opened.
      case pugi::status_file_not_found:
        return fail(ERROR_FILE_NOT_FOUND_HR, "The XML file " + file.string() + " does not exist");
      case pugi::status_io_error: return fail(STG_E_READFAULT, "Cannot read the XML file " + file.string());
      case pugi::status_out_of_memory: return fail(E_OUTOFMEMORY, "Out of memory reading " + file.string());
      default:
        return fail(ERROR_INVALID_DATA_HR, "The file " + file.string() + " is not well-formed XML (" +
                                               result.description() + " at byte " +
                                               std::to_string(result.offset) + ")");
    }
    // All failures have returned by now, so a failed load leaves the previous document in place.
    document_ = std::move(doc);
    return S_OK;
  }

  HRESULT SaveToFile(BSTR path) override {
    if (!path || !SysStringLen(path)) return fail(E_INVALIDARG, "The file name is empty");
    if (!document_) return fail(E_UNEXPECTED, "The XML stream holds no document");
    const std::filesystem::path file(utf8(path));
    std::error_code ec;
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
      return fail(ERROR_PATH_NOT_FOUND_HR, "The folder of the XML file " + file.string() + " does not exist");

    // The bytes are UTF-8, so the declaration says so.
    pugi::xml_node declaration = document_->first_child();
    // An empty tree yields a null node here, whose type differs too, so it also gets a
    // declaration. The node is added to the kept tree and stays there after the save.
    if (declaration.type() != pugi::node_declaration) {
      declaration = document_->prepend_child(pugi::node_declaration);
      declaration.append_attribute("version").set_value("1.0");
    }
    // set_value on a missing attribute does nothing, so the attribute has to exist first.
    if (!declaration.attribute("encoding")) declaration.append_attribute("encoding");
    declaration.attribute("encoding").set_value("UTF-8");

    // "out/m.xml" is first written as "out/m.xml.tmp-xml". The shared folder lets a plain rename
    // put it in place, and a failed write leaves the old target untouched.
    std::filesystem::path temp = file;
    temp += ".tmp-xml";
    if (!document_->save_file(temp.c_str(), "  ", kSaveOptions, pugi::encoding_utf8)) {
      std::filesystem::remove(temp, ec);
      return fail(STG_E_WRITEFAULT, "Cannot write the XML file " + file.string());
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
      std::filesystem::remove(temp, ec);
      return fail(STG_E_WRITEFAULT, "Cannot write the XML file " + file.string());
    }
    return S_OK;
  }

  // Null until a load succeeds or a caller assigns a document through the reference.
  Document& document() override { return document_; }

 private:
  ~CXMLStream() override = default;
  Document document_;
};

}  // namespace

HRESULT create_stream_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CXMLStream>(riid, ppv);
}

}  // namespace orvane::xml::detail
