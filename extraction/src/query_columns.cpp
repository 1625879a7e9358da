// The column helpers of the stored queries and exclusions (see PNQueryImpl.h).
#include <drav/cdb/record_lookups.h>
#include <drav/core/DRAVSQLStatement.h>
#include <orvane/system/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/extraction/PNQueryImpl.h"

namespace drav::extraction {

// Finds the catalog extension by its component name and asks it for IPCatEnvironment. A component
// that is missing or lacks that interface gives E_POINTER, so after S_OK out is not null.
HRESULT catalog_of(IProductEnvironment* environment, ComPtr<IPCatEnvironment>& out) {
  out = nullptr;
  if (!environment) return E_POINTER;
  ComPtr<IComponent> found;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PCatEnvironment"), found.put()); FAILED(hr)) return hr;
  out = ComPtr<IPCatEnvironment>(found);
  return out ? S_OK : E_POINTER;
}

// Keys pass through gfid_key on reading, so that other code can compare them as plain strings. A
// null or empty field gives an empty key and S_OK.
HRESULT read_key(IRowBuffer* row, LONG index, std::u16string& key) {
  key.clear();
  Bstr text;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, index, text); FAILED(hr)) return hr;
  if (!text.empty()) key = drav::cdb::gfid_key(text.view());
  return S_OK;
}

HRESULT write_key(IRowBuffer* row, LONG index, const std::u16string& key) {
  // No key is stored as a database null and not as an empty text.
  if (key.empty()) {
    Variant null;
    null.put()->vt = VT_NULL;
    return row->put_Value(index, null);
  }
  return drav::cdb::write_text(row, index, Bstr(key));
}

HRESULT read_statement(IRowBuffer* row, LONG index, ComPtr<IDRAVSQLStatement>& statement) {
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  // A field that holds no object, such as a null, leaves the caller's statement as it is. A field
  // with an object replaces it, with a blank statement if the object is no stream.
  if (value.vt() != VT_UNKNOWN) return S_OK;
  ComPtr<IStream> image;
  if (value->punkVal) value->punkVal->QueryInterface(IStream::iid, image.put_void());
  statement = nullptr;
  if (HRESULT hr = drav::core::CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, statement.put_void());
      FAILED(hr))
    return hr;
  if (!image) return S_OK;
  ComPtr<IPersistStream> persist(statement);
  if (!persist) return E_POINTER;
  LARGE_INTEGER start{};
  // The stream may stand at its end, for instance after it was written, and Load reads from the
  // current position.
  image->Seek(start, STREAM_SEEK_SET, nullptr);
  return persist->Load(image.get());
}

// The counterpart of read_statement: the statement saves itself into a memory blob, which becomes
// the field's value. A null statement or one that cannot persist is refused with E_POINTER and the
// field stays as it was.
HRESULT write_statement(IRowBuffer* row, LONG index, IDRAVSQLStatement* statement) {
  ComPtr<IPersistStream> persist;
  if (statement) statement->QueryInterface(IPersistStream::iid, persist.put_void());
  if (!persist) return E_POINTER;
  ComPtr<IMemoryBlobStream> blob;
  if (HRESULT hr = orvane::system::create_memory_blob_stream(blob.put()); FAILED(hr)) return hr;
  ComPtr<IStream> image(blob);
  if (!image) return E_POINTER;
  // FALSE leaves the statement's dirty flag alone, since the row has not taken the blob yet.
  if (HRESULT hr = persist->Save(image.get(), FALSE); FAILED(hr)) return hr;
  return row->put_Value(index, Variant(static_cast<IUnknown*>(blob.get())));
}

HRESULT resolve_link(IProductEnvironment* environment, const std::u16string& key,
                     ComPtr<IPCatClassVersionDatasetRelationship>& link) {
  link = nullptr;
  // An empty key is a valid state, "no link", and is answered before the catalog is needed.
  if (key.empty()) return S_OK;
  ComPtr<IPCatEnvironment> catalog;
  if (HRESULT hr = catalog_of(environment, catalog); FAILED(hr)) return hr;
  ComPtr<IPCatClassVersionDatasetRelationshipManager> links;
  if (HRESULT hr = catalog->get_PCatClassVersionDatasetRelationshipManager(links.put()); FAILED(hr)) return hr;
  if (!links) return E_POINTER;
  ComPtr<IUID> id;
  if (HRESULT hr = drav::cdb::new_uid(key, id); FAILED(hr)) return hr;
  const HRESULT hr = links->GetRelationship(id.get(), link.put());
  // A failed look-up leaves no half-set pointer behind. Success codes are evened out to S_OK, so
  // callers have to test the link itself as well.
  if (FAILED(hr)) link = nullptr;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT resolve_entry_type(IPCatEntryTypeManager* types, const std::u16string& key, ComPtr<IPCatEntryType>& type) {
  type = nullptr;
  if (key.empty()) return S_OK;
  // Tested after the empty key, so a query without an entry type resolves even when there is no
  // type manager.
  if (!types) return E_POINTER;
  ComPtr<IUID> id;
  if (HRESULT hr = drav::cdb::new_uid(key, id); FAILED(hr)) return hr;
  const HRESULT hr = types->GetEntryType(id.get(), type.put());
  if (FAILED(hr)) type = nullptr;
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace drav::extraction
