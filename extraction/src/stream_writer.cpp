// The stream writer (see stream_writer.h).
#include "drav/extraction/stream_writer.h"

#include <drav/core/PersistStreamHelper.h>
#include <orvane/com/ptr.h>
#include <orvane/storage/storage.h>

namespace drav::extraction {

using orvane::com::ComPtr;

HRESULT write_stream(BSTR file_path, BSTR stream_name, BSTR data) {
  if (!file_path || !stream_name) return E_POINTER;
  ComPtr<IStorage> root;
  if (HRESULT hr = StgOpenStorage(file_path, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT, nullptr, 0,
                                  root.put());
      FAILED(hr))
    return hr;
  if (!root) return E_POINTER;
  ComPtr<IStream> existing;
  const HRESULT opened = root->OpenStream(stream_name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, existing.put());
  if (SUCCEEDED(opened)) return S_OK;  // written before: kept as it is
  // Any other refusal (a bad name, say) is the caller's to hear, not a
  // success that wrote nothing.
  if (opened != STG_E_FILENOTFOUND) return opened;
  ComPtr<IPersistStreamHelper> writer;
  if (HRESULT hr = drav::core::CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, writer.put_void());
      FAILED(hr))
    return hr;
  ComPtr<IStream> stream;
  if (HRESULT hr =
          root->CreateStream(stream_name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_FAILIFTHERE, 0, 0, stream.put());
      FAILED(hr))
    return hr;
  if (!stream) return E_POINTER;
  ULONG written = 0;
  HRESULT hr = writer->SaveString(stream.get(), data, &written);
  if (SUCCEEDED(hr)) hr = stream->Commit(STGC_DEFAULT);
  if (FAILED(hr)) {
    // A stream half written is no stream of this format: it goes again.
    stream = nullptr;
    if (SUCCEEDED(root->DestroyElement(stream_name))) root->Commit(STGC_DEFAULT);
    return hr;
  }
  stream = nullptr;
  return root->Commit(STGC_DEFAULT);
}

}  // namespace drav::extraction
