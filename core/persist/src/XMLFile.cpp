// CXMLFile: header, items and footer written to and read from one XML
// document (see XMLFile.h), and the object's own XML serialisation.
// The class can be aggregated.
#include "drav/core/XMLFile.h"

#include <Ondrel/core.h>

#include <vector>

#include <orvane/com/factory.h>
#include <orvane/xml/interfaces.h>

#include "drav/core/platform_objects.h"
#include "drav/core/string_table.h"
#include "drav/core/SchemaNamespace.h"

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

constexpr const char* kProgId = PROGID_XMLFile_UTF8;

// Holds an optional header, an ordered list of items and an optional footer as counted references.
// There are two separate ways out and in: save and read_from_file work on a whole file, while
// Serialize and Deserialize exchange the same parts with an IXMLSerializeData supplied by the
// caller. The private file helpers may throw; Save and ReadFromFile catch that and return an
// HRESULT.
class CXMLFile final : public orvane::com::AggregatableObject<CXMLFile, IXMLFile, IXMLSerialize, ISupportErrorInfo> {
 public:
  // ------------------------------------------------------------ IXMLFile

  ONDREL_DECLARE_IXMLFile

  // ------------------------------------------------------------ IXMLSerialize

  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return no_data();
    HRESULT hr;
    if (FAILED(hr = data->put_TypeName(Bstr("XMLFile"))) ||
        FAILED(hr = data->put_TypeNamespaceURI(Bstr(kDravSchemaNamespace))) ||
        FAILED(hr = data->AddObject(name_header_, header_.get())))
      return hr;
    // The order header, items, footer is a contract with Deserialize, which tells the parts apart
    // by position alone. For that reason header_ and footer_ are handed over here without a null
    // test, whereas save skips them when they are null.
    for (const auto& item : items_)
      if (FAILED(hr = data->AddObject(name_item_, item.get()))) return hr;
    return data->AddObject(name_footer_, footer_.get());
  }

  HRESULT Deserialize(IXMLSerializeData* data) override {
    if (!data) return no_data();
    LONG count = 0;
    HRESULT hr = data->get_FieldCount(&count);
    if (FAILED(hr)) return hr;
    // Fewer than two fields cannot hold both a header and a footer, so the object stays unchanged
    // and the call still succeeds. The test also protects the insert below: with one element,
    // begin() + 1 would lie behind end() - 1.
    if (count < 2) return S_OK;
    // Everything is fetched first, so that a failing fetch changes nothing.
    std::vector<ComPtr<IXMLSerialize>> objects;
    const Bstr empty(u"");
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IUnknown> object;
      if (FAILED(hr = data->GetObject(i, empty, empty, object.put()))) return hr;
      objects.push_back(object.as<IXMLSerialize>());
    }
    header_ = objects.front();
    // The first and last fields are header and footer, the rest are items: with count 5, fields 1
    // to 3 are inserted, with count 2 none. They go behind the items already held, while header_
    // and footer_ are replaced.
    items_.insert(items_.end(), objects.begin() + 1, objects.end() - 1);
    footer_ = objects.back();
    return S_OK;
  }

  // ------------------------------------------------------------ ISupportErrorInfo

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IXMLFile::iid ? S_OK : S_FALSE; }

 private:
  static HRESULT no_data() {
    // String-table text 115: "The IXMLSerializeData pointer has not been initialized."
    return orvane::com::report_error(E_INVALIDARG, orvane::com::to_utf8(drav::strings::load_string(115)), kProgId,
                                     IXMLFile::iid);
  }

  // Creates a platform object or throws, also when creation succeeds but leaves no pointer, so
  // callers use the result untested. Code that calls it must run under the catch blocks of Save or
  // ReadFromFile.
  template <typename T>
  static ComPtr<T> make(REFCLSID clsid) {
    ComPtr<T> p;
    orvane::com::check(create_platform_object(clsid, p));
    if (!p) throw orvane::com::ComError(E_NOINTERFACE);
    return p;
  }

  // Builds the whole document in the stream object and uses file_name_ only in the last step. A
  // failure while writing an element therefore returns before SaveToFile is called.
  HRESULT save() {
    auto stream = make<IXMLStream>(CLSID_XMLStream);
    auto writer = make<IXMLWriter>(CLSID_XMLWriter);
    HRESULT hr = writer->WriteTo(stream.get());
    if (FAILED(hr)) return hr;
    auto namespaces = make<IXMLNamespaces>(CLSID_XMLNamespaces);
    // The prefixes must be collected before the start tag is written, because WriteStartTag takes
    // the finished namespace set.
    if (FAILED(hr = namespaces->AddNamespace(Bstr("halvex"), namespace_uri_)) ||
        FAILED(hr = namespaces->AddNamespace(Bstr("xsi"), Bstr(std::u16string_view(kXsiNamespaceURI)))) ||
        FAILED(hr = namespaces->AddNamespace(Bstr("xs"), Bstr(std::u16string_view(kXsNamespaceURI)))))
      return hr;
    if (FAILED(hr = writer->WriteStartTag(Bstr("DRAV_XML_File"), namespace_uri_, nullptr, namespaces.get(),
                                          VARIANT_FALSE)))
      return hr;
    auto serializer = make<IXMLSerializer>(CLSID_XMLSerializer);
    const Bstr no_namespace(u"");
    // A missing header or footer leaves no element behind. read_from_file copes with that because
    // it recognises the parts by element name and not by a fixed position.
    if (header_ && FAILED(hr = serializer->WriteObject(writer.get(), nullptr, nullptr, no_namespace, name_header_,
                                                       header_.get())))
      return hr;
    for (const auto& item : items_)
      if (FAILED(hr = serializer->WriteObject(writer.get(), nullptr, nullptr, no_namespace, name_item_, item.get())))
        return hr;
    if (footer_ && FAILED(hr = serializer->WriteObject(writer.get(), nullptr, nullptr, no_namespace, name_footer_,
                                                       footer_.get())))
      return hr;
    if (FAILED(hr = writer->WriteEndTag())) return hr;
    return stream->SaveToFile(file_name_);
  }

  static std::u16string local_name(IXMLReader* reader) {
    Bstr name;
    orvane::com::check(reader->get_LocalName(name.put()));
    return name.str();
  }

  // Throws when the reader cannot answer, so a false result means that another sibling follows and
  // NextElement may be called.
  static bool is_last(IXMLReader* reader) {
    VARIANT_BOOL last = VARIANT_FALSE;
    orvane::com::check(reader->get_IsLastChild(&last));
    return last == VARIANT_TRUE;
  }

  static ComPtr<IXMLSerialize> read_object(IXMLSerializer* serializer, IXMLReader* reader) {
    ComPtr<IUnknown> object;
    orvane::com::check(serializer->ReadObject(reader, nullptr, nullptr, object.put()));
    return object.as<IXMLSerialize>();
  }

  // Reads what save writes: an optional header, the items and an optional
  // footer (a list saved without header and footer, as the error list
  // saves, or with nothing in it at all). Another element: S_FALSE, and
  // nothing is taken.
  HRESULT read_from_file(BSTR file_name) {
    auto stream = make<IXMLStream>(CLSID_XMLStream);
    HRESULT hr = stream->LoadFromFile(file_name);
    if (FAILED(hr)) return hr;
    auto reader = make<IXMLReader>(CLSID_XMLReader);
    if (FAILED(hr = reader->ReadFrom(stream.get()))) return hr;
    VARIANT_BOOL children = VARIANT_FALSE;
    if (FAILED(hr = reader->get_HasChildren(&children))) return hr;
    // The parts are gathered in locals and moved into the members at the very end. An early return
    // or an exception thus leaves the object with its previous header, items and footer.
    ComPtr<IXMLSerialize> header, footer;
    std::vector<ComPtr<IXMLSerialize>> items;
    if (children != VARIANT_TRUE) {
      // An empty list as save writes it; any other root without elements
      // is not such a file.
      Bstr root, uri;
      if (FAILED(hr = reader->get_LocalName(root.put())) || FAILED(hr = reader->get_NamespaceURI(uri.put()))) return hr;
      if (root.view() != u"DRAV_XML_File" || uri.view() != namespace_uri_.view()) return E_FAIL;
    } else {
      if (FAILED(hr = reader->OpenElement())) return hr;
      auto serializer = make<IXMLSerializer>(CLSID_XMLSerializer);
      // A header counts only as the first element and a footer only as the last; items may stand
      // anywhere. The sequence header, item, item, footer is taken whole, while item, header ends
      // with S_FALSE at the second element. A lone footer is both first and last: it fails the
      // header test by name and is taken by the second branch.
      for (bool first = true;; first = false) {
        const std::u16string name = local_name(reader.get());
        const bool last = is_last(reader.get());
        if (first && name == name_header_.view())
          header = read_object(serializer.get(), reader.get());
        else if (last && name == name_footer_.view())
          footer = read_object(serializer.get(), reader.get());
        else if (name == name_item_.view())
          items.push_back(read_object(serializer.get(), reader.get()));
        else
          return S_FALSE;
        // Leaving before NextElement matters: the reader is advanced only while a further sibling
        // is known to exist.
        if (last) break;
        if (FAILED(hr = reader->NextElement())) return hr;
      }
      if (FAILED(hr = reader->CloseElement())) return hr;
    }
    // The three parts are replaced together. A file without a header therefore clears a header set
    // earlier, and an empty list empties items_.
    header_ = std::move(header);
    items_ = std::move(items);
    footer_ = std::move(footer);
    return S_OK;
  }

  ComPtr<IXMLSerialize> header_;
  std::vector<ComPtr<IXMLSerialize>> items_;
  ComPtr<IXMLSerialize> footer_;
  // Used for the root element in save and compared with the root of an empty file in
  // read_from_file, so both sides must keep the same value.
  Bstr namespace_uri_{kDravSchemaNamespace};
  // The three element names are shared by Serialize, save and read_from_file. They are part of the
  // file format: after a change, files written with the former names end in S_FALSE.
  Bstr name_header_{u"header"};
  Bstr name_item_{u"item"};
  Bstr name_footer_{u"footer"};
  // Set through SetFileName and used by save. ReadFromFile does not touch it, so a Save after
  // reading goes to the name set before, not to the file just read.
  Bstr file_name_;
};

HRESULT CXMLFile::putref_Header(IXMLSerialize* newVal) {
  header_ = newVal;
  return S_OK;
}

// An absent header is no error: the result is S_FALSE, so a caller that tests only for failure
// must still check the pointer. get_Footer works the same way.
HRESULT CXMLFile::get_Header(IXMLSerialize** pVal) {
  if (!pVal) return E_POINTER;
  header_.copy_to(pVal);
  return header_ ? S_OK : S_FALSE;
}

// Does not look for duplicates: an object added twice takes two positions and is written twice.
HRESULT CXMLFile::Add(IXMLSerialize* ipItem) {
  items_.emplace_back(ipItem);
  return S_OK;
}

HRESULT CXMLFile::putref_Footer(IXMLSerialize* newVal) {
  footer_ = newVal;
  return S_OK;
}

HRESULT CXMLFile::get_Footer(IXMLSerialize** pVal) {
  if (!pVal) return E_POINTER;
  footer_.copy_to(pVal);
  return footer_ ? S_OK : S_FALSE;
}

// Exceptions must not cross a COM method, so those thrown by make, check and the containers end
// here. A ComError keeps its code, anything else becomes E_FAIL. The S_FALSE for an unexpected
// element is passed on unchanged.
HRESULT CXMLFile::ReadFromFile(BSTR sFileName) {
  try {
    return read_from_file(sFileName);
  } catch (const orvane::com::ComError& e) {
    return e.hr();
  } catch (...) {
    return E_FAIL;
  }
}

// Reduces every result except S_OK to E_FAIL, including the S_FALSE of SetFileName for a null
// name. Callers that need the real code use SetFileName and Save. The new name stays set even when
// saving fails.
HRESULT CXMLFile::SaveToFile(BSTR sFileName) {
  if (SetFileName(sFileName) != S_OK) return E_FAIL;
  return Save() == S_OK ? S_OK : E_FAIL;
}

// Empties the item list only; header, footer and file name remain.
HRESULT CXMLFile::Clear() {
  items_.clear();
  return S_OK;
}

HRESULT CXMLFile::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(items_.size());
  return S_OK;
}

HRESULT CXMLFile::Item(LONG lIndex, IXMLSerialize** ppItem) {
  if (!ppItem) return E_POINTER;
  *ppItem = nullptr;
  // Indexes start at 0: with three items 0 to 2 are valid, -1 and 3 give E_FAIL. The out pointer
  // has already been set to null by then.
  if (lIndex < 0 || static_cast<std::size_t>(lIndex) >= items_.size()) return E_FAIL;
  return items_[static_cast<std::size_t>(lIndex)].copy_to(ppItem);
}

HRESULT CXMLFile::Remove(LONG lIndex) {
  if (lIndex < 0 || static_cast<std::size_t>(lIndex) >= items_.size()) return E_FAIL;
  // Later items move down by one: removing index 1 from A, B, C leaves C at index 1. A loop that
  // removes several items should run from the end.
  items_.erase(items_.begin() + lIndex);
  return S_OK;
}

HRESULT CXMLFile::SetFileName(BSTR sFileName) {
  // A null name is refused with S_FALSE, which is not a failure code, and the earlier name stays
  // in force.
  if (!sFileName) return S_FALSE;
  file_name_ = Bstr(orvane::com::bstr_view(sFileName));
  return S_OK;
}

HRESULT CXMLFile::Save() {
  try {
    return save();
  } catch (const orvane::com::ComError& e) {
    return e.hr();
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

HRESULT CreateXMLFile(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CXMLFile>(outer, riid, ppv);
}

}  // namespace drav::core
