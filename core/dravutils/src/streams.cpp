// Object-stream and memory-stream utilities of CDRAVUtils: texts and
// XML-serialisable objects in and out of platform memory blob streams, the
// next or first object of an object stream, objects by CLSID text or ProgID,
// and platform UIDs from GUID text.
//
// A memory blob stream of a text is a platform property set holding the one
// property "String" (a VT_BSTR), saved into the stream by the property set's
// own IPersistStream; an XML-serialisable object is stored the same way, as
// its XML text. Such streams are read back only by these operations, which
// read them from their start.
#include <orvane/com/object.h>
#include <orvane/xml/interfaces.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/platform_objects.h"
#include "utility_support.h"

namespace {

using drav::core::create_platform_object;
using drav::core::dravutils::kUnexpectedError;
using drav::core::dravutils::report;
using orvane::com::Bstr;
using orvane::com::ComPtr;

const Bstr& string_property() {
  static const Bstr name(u"String");
  return name;
}

HRESULT rewind(IStream* stream) {
  LARGE_INTEGER zero{};
  return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// The text into a new memory blob stream (positioned at its start).
HRESULT text_to_blob(BSTR text, ComPtr<IMemoryBlobStream>& out) {
  ComPtr<IPropertySet> properties;
  HRESULT hr = create_platform_object(CLSID_PropertySet, properties);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text;  // borrowed: SetProperty keeps a copy
  if (FAILED(hr = properties->SetProperty(string_property(), value))) return hr;
  ComPtr<IMemoryBlobStream> blob;
  if (FAILED(hr = create_platform_object(CLSID_MemoryBlobStream, blob))) return hr;
  auto persist = properties.as<IPersistStream>();
  auto stream = blob.as<IStream>();
  if (!persist || !stream) return E_NOINTERFACE;
  if (FAILED(hr = persist->Save(stream.get(), TRUE))) return hr;
  rewind(stream.get());
  out = std::move(blob);
  return S_OK;
}

// The text that text_to_blob stored; null when the stream holds none.
HRESULT blob_to_text(IMemoryBlobStream* blob, Bstr& out) {
  ComPtr<IPropertySet> properties;
  HRESULT hr = create_platform_object(CLSID_PropertySet, properties);
  if (FAILED(hr)) return hr;
  auto persist = properties.as<IPersistStream>();
  auto stream = ComPtr<IMemoryBlobStream>(blob).as<IStream>();
  if (!persist || !stream) return E_NOINTERFACE;
  // Such a stream is read from its start, wherever it stands.
  if (FAILED(hr = rewind(stream.get()))) return hr;
  // A stream that holds no property set is a failure, not an absent text.
  if (FAILED(hr = persist->Load(stream.get()))) return hr;
  orvane::com::Variant value;
  if (FAILED(hr = properties->GetProperty(string_property(), value.put()))) return hr;
  out = value.vt() == VT_BSTR ? Bstr(orvane::com::bstr_view(value->bstrVal)) : Bstr();
  if (value.vt() == VT_BSTR && value->bstrVal && out.is_null()) return E_OUTOFMEMORY;
  return hr;
}

HRESULT next_object(IObjectStream* objects, IUnknown** object) {
  ComPtr<IStream> underlying;
  HRESULT hr = objects->get_Stream(underlying.put());
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> loaded;
  if (FAILED(hr = objects->LoadObject(&IID_IUnknown, nullptr, loaded.put()))) return hr;
  *object = loaded.detach();
  return hr;
}

}  // namespace

HRESULT CDRAVUtils::BSTR_SaveToMemoryBlobStream(BSTR bstrString, IMemoryBlobStream** ipMemBlobStream) {
  if (!bstrString) return report(E_INVALIDARG, u"The string has not been initialized.");
  if (!ipMemBlobStream) return report(E_INVALIDARG, u"The return object (ipMemBlobStream) is null.");
  *ipMemBlobStream = nullptr;
  ComPtr<IMemoryBlobStream> blob;
  HRESULT hr = text_to_blob(bstrString, blob);
  if (FAILED(hr)) return hr;
  *ipMemBlobStream = blob.detach();
  return hr;
}

HRESULT CDRAVUtils::BSTR_LoadFromMemoryBlobStream(IMemoryBlobStream* ipMemBlobStream, BSTR* pbstrString) {
  if (!ipMemBlobStream) return report(E_INVALIDARG, u"The ipMemBlobStream pointer has not been initialized.");
  if (!pbstrString) return E_POINTER;
  *pbstrString = nullptr;
  Bstr text;
  HRESULT hr = blob_to_text(ipMemBlobStream, text);
  if (FAILED(hr)) return hr;
  *pbstrString = text.detach();
  return hr;
}

HRESULT CDRAVUtils::IXMLSerialize_ToMemoryBlobStream(IXMLSerialize* ipXMLSerialize,
                                                     IMemoryBlobStream** ipMemBlobStream) {
  if (!ipXMLSerialize) return report(E_INVALIDARG, u"The ipXMLSerialize pointer has not been initialized.");
  if (!ipMemBlobStream)
    return report(E_INVALIDARG, u"The return object (ipMemBlobStream) pointer has not been initialized.");
  *ipMemBlobStream = nullptr;
  ComPtr<IXMLSerializer> serializer;
  Bstr xml;
  if (FAILED(create_platform_object(CLSID_XMLSerializer, serializer)) ||
      FAILED(serializer->SaveToString(ipXMLSerialize, nullptr, nullptr, xml.put())))
    return report(E_FAIL, u"Unable to serialize object to XML string");
  ComPtr<IMemoryBlobStream> blob;
  if (FAILED(text_to_blob(xml, blob))) return report(E_FAIL, u"Unable to save XML string to Memory Stream");
  *ipMemBlobStream = blob.detach();
  return S_OK;
}

HRESULT CDRAVUtils::IXMLSerialize_FromMemoryBlobStream(IMemoryBlobStream* ipMemBlobStream,
                                                       IXMLSerialize** ipXMLSerialize) {
  if (!ipMemBlobStream) return report(E_INVALIDARG, u"The ipMemBlobStream pointer has not been initialized.");
  if (!ipXMLSerialize)
    return report(E_INVALIDARG, u"The return object (ipXMLSerialize) pointer has not been initialized.");
  *ipXMLSerialize = nullptr;
  Bstr xml;
  if (FAILED(blob_to_text(ipMemBlobStream, xml)) || xml.is_null())
    return report(E_FAIL, u"Unable to load XML string from Memory Stream");
  ComPtr<IXMLSerializer> serializer;
  ComPtr<IUnknown> object;
  if (FAILED(create_platform_object(CLSID_XMLSerializer, serializer)) ||
      FAILED(serializer->LoadFromString(xml, nullptr, nullptr, object.put())) || !object)
    return report(E_FAIL, u"Unable to deserialize object from XMLString");
  return object->QueryInterface(IXMLSerialize::iid, reinterpret_cast<void**>(ipXMLSerialize));
}

HRESULT CDRAVUtils::ObjectStream_LoadObject(IObjectStream* pObjStream, IUnknown** pObject) {
  if (!pObjStream) return report(E_INVALIDARG, u"pObjStream has not been initialized (does not point to a coclass)");
  if (!pObject)
    return report(E_INVALIDARG, u"The return object (pObject) is null. (Does not point to a raw interface pointer)");
  *pObject = nullptr;
  return next_object(pObjStream, pObject);
}

HRESULT CDRAVUtils::ObjectStream_ResetAndLoadObject(IObjectStream* pObjectStream, IUnknown** pObject) {
  if (!pObjectStream)
    return report(E_INVALIDARG, u"pObjectStream has not been initialized (does not point to a coclass)");
  if (!pObject)
    return report(E_INVALIDARG, u"The return object (pObject) is null. (Does not point to a raw interface pointer)");
  *pObject = nullptr;
  ComPtr<IStream> underlying;
  HRESULT hr = pObjectStream->get_Stream(underlying.put());
  if (FAILED(hr)) return hr;
  if (underlying) rewind(underlying.get());
  return next_object(pObjectStream, pObject);
}

HRESULT CDRAVUtils::CreateObjectFromCLSIDString(BSTR bstrCLSID, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  CLSID clsid = CLSID_NULL;
  HRESULT hr = CLSIDFromString(bstrCLSID, &clsid);
  if (hr == CO_E_CLASSSTRING) return report(CO_E_CLASSSTRING, u"The class string was improperly formatted.");
  // A ProgID that the registry does not know.
  if (hr == REGDB_E_WRITEREGDB || hr == REGDB_E_CLASSNOTREG)
    return report(REGDB_E_WRITEREGDB, u"The CLSID corresponding to the class string was not found in the registry");
  if (FAILED(hr)) return report(E_INVALIDARG, kUnexpectedError);
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

HRESULT CDRAVUtils::CreateUIDFromString(BSTR bstrText, IUID** ppUID) {
  if (!ppUID) return E_POINTER;
  *ppUID = nullptr;
  ComPtr<IUID> uid;
  HRESULT hr = create_platform_object(CLSID_UID, uid);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = bstrText;  // borrowed: put_Value copies it
  uid->put_Value(value);     // a text the UID does not take leaves it as it was
  *ppUID = uid.detach();
  return S_OK;
}
