// The error list (ErrorInformation) with its sinks, and the error record
// (DRAVError) with its XML form.
#include <vector>

#include <Ondrel/core.h>

#include "drav/core/ErrorInformation.h"
#include "orvane/com/object.h"
#include "orvane/com/factory.h"

namespace drav::core {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// ---------------------------------------------------------------- the record

class CDRAVError final : public orvane::com::ComObject<CDRAVError, OndrelDispatch<IDRAVError>, IXMLSerialize> {
 public:
  ONDREL_DECLARE_IDRAVError

  // Type "LogEntry": the text, the type and, when held, the object.
  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return E_INVALIDARG;
    try {
      HRESULT hr = data->put_TypeName(Bstr(u"LogEntry"));
      if (SUCCEEDED(hr)) hr = data->put_TypeNamespaceURI(Bstr(kDravSchemaNamespace));
      // The order of the fields is a contract with Deserialize, which reads by position and not by
      // these names: text at 0, type at 1, object at 2. A new field has to go after the existing
      // ones, and both methods must change together.
      if (SUCCEEDED(hr)) hr = data->AddString(Bstr(u"DRAVErrorMsg"), text_);
      if (SUCCEEDED(hr)) hr = data->AddInteger(Bstr(u"DRAVErrorType"), static_cast<LONG>(type_));
      // A record without an object writes two fields instead of three, so the field count alone
      // tells the reader whether an object follows. A failure in an earlier call skips this one
      // and is the code returned.
      if (SUCCEEDED(hr) && object_) hr = data->AddObject(Bstr(u"IXMLSerialize"), object_.get());
      return FAILED(hr) ? hr : S_OK;
    } catch (...) {
      // No C++ exception may leave a COM method, so whatever is thrown here becomes an HRESULT.
      return E_OUTOFMEMORY;
    }
  }

  // By position: 0 the text, 1 the type, 2 the object. Nothing changes
  // unless every read succeeds.
  HRESULT Deserialize(IXMLSerializeData* data) override {
    if (!data) return E_INVALIDARG;
    try {
      LONG count = 0;
      if (HRESULT hr = data->get_FieldCount(&count); FAILED(hr)) return hr;
      // Too few fields is answered with a success code: the record keeps its old content, and a
      // caller testing only with FAILED does not notice.
      if (count < 2) return S_FALSE;
      ComPtr<IXMLSerialize> object;
      // With exactly two fields `object` stays null, and the assignments at the end then drop an
      // object the record held before.
      if (count >= 3) {
        ComPtr<IUnknown> unknown;
        if (HRESULT hr = data->GetObject(2, Bstr(u""), Bstr(u"IXMLSerialize"), unknown.put()); FAILED(hr)) return hr;
        if (unknown && FAILED(unknown.query(object))) return E_NOINTERFACE;
      }
      Bstr text;
      LONG type = 0;
      if (HRESULT hr = data->GetString(0, text.put()); FAILED(hr)) return hr;
      if (HRESULT hr = data->GetInteger(1, &type); FAILED(hr)) return hr;
      // From here on nothing can return a failure, so the three members change together.
      text_ = std::move(text);
      type_ = static_cast<dravEnumErrorType>(type);
      object_ = std::move(object);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  ~CDRAVError() override = default;

  Bstr text_{u""};
  dravEnumErrorType type_ = static_cast<dravEnumErrorType>(0);
  ComPtr<IXMLSerialize> object_;
};

HRESULT CDRAVError::get_ErrorString(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return text_.copy_to(pVal);
}

HRESULT CDRAVError::put_ErrorString(BSTR newVal) {
  // Null keeps the old text; a non-null BSTR of length 0 goes on and replaces it.
  if (!newVal) return S_FALSE;
  // Copied into a local first, so that a failed allocation leaves the old text in place.
  Bstr copy(orvane::com::bstr_view(newVal));
  if (copy.is_null()) return E_OUTOFMEMORY;
  text_ = std::move(copy);
  return S_OK;
}

HRESULT CDRAVError::get_Type(dravEnumErrorType* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = type_;
  return S_OK;
}

HRESULT CDRAVError::put_Type(dravEnumErrorType newVal) {
  type_ = newVal;
  return S_OK;
}

HRESULT CDRAVError::get_XMLObject(IXMLSerialize** pVal) {
  if (!pVal) return E_POINTER;
  return object_.copy_to(pVal);
}

HRESULT CDRAVError::put_XMLObject(IXMLSerialize* newVal) {
  object_ = newVal;
  return S_OK;
}

// ---------------------------------------------------------------- the list

struct Entry {
  // Not null for an entry in the list: AddError refuses a null text and a failed copy.
  Bstr text;
  dravEnumErrorType kind;
  ComPtr<IXMLSerialize> object;
};

// Tells which sink pointer of the list may be used: `xml_file_` is set under xml_file, `trace_`
// under trace_debugger. SetLogFile keeps the three in step, and write_to_sink relies on it without
// a null check.
enum class SinkKind { none, xml_file, trace_debugger };

class CErrorInformation final : public orvane::com::ComObject<CErrorInformation, OndrelDispatch<IErrorInformation>> {
 public:
  ONDREL_DECLARE_IErrorInformation

 private:
  ~CErrorInformation() override = default;

  // Builds a new record on every call, so changing the text or type of a record from GetError
  // leaves the list as it was. The attached object is not cloned; record and entry refer to the
  // same one. Null means that some step failed.
  static ComPtr<IDRAVError> make_record(const Entry& entry) {
    ComPtr<IDRAVError> record;
    if (FAILED(CreateDRAVError(nullptr, IID_IDRAVError, record.put_void())) || !record) return nullptr;
    if (FAILED(record->put_ErrorString(entry.text)) || FAILED(record->put_Type(entry.kind)) ||
        FAILED(record->put_XMLObject(entry.object.get())))
      return nullptr;
    return record;
  }

  // `save` is false while SetLogFile replays the list, which saves once at the end instead of once
  // per entry. The result is that of adding or printing the entry, not of saving.
  HRESULT write_to_sink(const Entry& entry, bool save) {
    switch (sink_) {
      case SinkKind::xml_file: {
        ComPtr<IDRAVError> record = make_record(entry);
        ComPtr<IXMLSerialize> item = record.as<IXMLSerialize>();
        if (!item) return E_FAIL;
        HRESULT hr = xml_file_->Add(item.get());
        if (save) xml_file_->Save();
        return hr;
      }
      case SinkKind::trace_debugger:
        // The trace gets the text alone; type and object go only to an XML file.
        return trace_->PrintDebug(entry.text);
      case SinkKind::none:
        break;
    }
    return S_OK;
  }

  std::vector<Entry> entries_;
  SinkKind sink_ = SinkKind::none;
  ComPtr<IXMLFile> xml_file_;
  ComPtr<ITraceDebugger> trace_;
};

HRESULT CErrorInformation::get_ErrorCount(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(entries_.size());
  return S_OK;
}

HRESULT CErrorInformation::AddError(BSTR pBstrError, dravEnumErrorType ErrorType, IXMLSerialize* ipxmlItem) {
  if (!pBstrError) return E_INVALIDARG;
  try {
    Entry entry{Bstr(orvane::com::bstr_view(pBstrError)), ErrorType, ComPtr<IXMLSerialize>(ipxmlItem)};
    if (entry.text.is_null()) return E_OUTOFMEMORY;
    // The entry joins the list before the sink sees it, so a failing sink does not lose the error
    // or fail the call.
    entries_.push_back(std::move(entry));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  write_to_sink(entries_.back(), true);  // best effort
  return S_OK;
}

HRESULT CErrorInformation::GetError(LONG pLngIndex, IDRAVError** ppError) {
  if (!ppError) return E_POINTER;
  *ppError = nullptr;
  // With 3 entries the valid indexes are 0 to 2; -1 and 3 are refused, as is every index on an
  // empty list.
  if (pLngIndex < 0 || static_cast<std::size_t>(pLngIndex) >= entries_.size()) return E_INVALIDARG;
  ComPtr<IDRAVError> record = make_record(entries_[static_cast<std::size_t>(pLngIndex)]);
  if (!record) return E_FAIL;
  *ppError = record.detach();
  return S_OK;
}

HRESULT CErrorInformation::Clear() {
  // Only the list is emptied: the sink stays attached and what it has received is not withdrawn.
  entries_.clear();
  return S_OK;
}

HRESULT CErrorInformation::SetLogFile(IUnknown* pLogFile) {
  // The old sink is dropped before the argument is examined, so a null or unsuitable one still
  // detaches it, and later errors go to the list alone.
  xml_file_.reset();
  trace_.reset();
  sink_ = SinkKind::none;
  if (!pLogFile) return E_INVALIDARG;
  // The XML file is asked for first and wins when an object offers both interfaces.
  if (SUCCEEDED(pLogFile->QueryInterface(IID_IXMLFile, xml_file_.put_void())) && xml_file_) {
    sink_ = SinkKind::xml_file;
  } else if (SUCCEEDED(pLogFile->QueryInterface(IID_ITraceDebugger, trace_.put_void())) && trace_) {
    sink_ = SinkKind::trace_debugger;
  } else {
    xml_file_.reset();
    trace_.reset();
    return E_INVALIDARG;
  }
  // Errors added before the sink was attached are passed on now, in their original order.
  for (const Entry& entry : entries_) write_to_sink(entry, false);
  if (sink_ == SinkKind::xml_file) xml_file_->Save();
  return S_OK;
}

HRESULT CErrorInformation::SaveToFile(BSTR FilePath) {
  // An attached XML file already holds the entries it was given, so it writes itself out; entries
  // removed by Clear are not taken from it. Otherwise a temporary file object is filled from the
  // current list.
  if (sink_ == SinkKind::xml_file) return xml_file_->SaveToFile(FilePath);
  ComPtr<IXMLFile> file;
  if (FAILED(CoCreateInstance(CLSID_XMLFile, nullptr, CLSCTX_ALL, IID_IXMLFile, file.put_void())) || !file)
    return E_POINTER;
  file->SetFileName(FilePath);
  for (const Entry& entry : entries_) {
    ComPtr<IDRAVError> record = make_record(entry);
    ComPtr<IXMLSerialize> item = record.as<IXMLSerialize>();
    if (item) file->Add(item.get());  // records that cannot be made are skipped
  }
  // A file that could not be written is no success.
  HRESULT hr = file->Save();
  // Other success codes, such as S_FALSE, are reported as S_OK.
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

HRESULT CreateErrorInformation(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CErrorInformation>(outer, riid, ppv);
}

HRESULT CreateDRAVError(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CDRAVError>(outer, riid, ppv);
}

}  // namespace drav::core
