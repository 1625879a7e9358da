// The entry event record and the raising of entry events.
#include "drav/catalog/PCatEntryEventArgs.h"

#include <drav/cdb/support.h>

namespace drav::catalog {

using drav::cdb::report;
using orvane::com::ComPtr;

// Carries a catalog entry to the listeners of added, changed and deleted events. raise_entry_event
// puts the entry into a new record through putref_Entry and hands that one record to the listeners
// in turn, who read the entry back with get_Entry.
HRESULT CPCatEntryEventArgs::get_Entry(IPCatEntry** out) {
  if (!out) return report(E_POINTER, "Output Pointer is NULL", kProgID, IPCatEntryEventArgs::iid);
  return entry_.copy_to(out);
}

HRESULT CPCatEntryEventArgs::putref_Entry(IPCatEntry* entry) {
  if (!entry) return report(E_POINTER, "Input PCat Entry is NULL", kProgID, IPCatEntryEventArgs::iid);
  entry_ = entry;
  return S_OK;
}

HRESULT raise_entry_event(EntryEvent event, IPCatEntry* entry, std::span<IUnknown* const> listeners,
                          bool suppressed, std::u16string_view source, REFIID iid) {
  if (!entry) return report(E_POINTER, "Input PCat Entry is NULL", source, iid);
  ComPtr<CPCatEntryEventArgs> record = orvane::com::make_object<CPCatEntryEventArgs>();
  if (!record) return E_OUTOFMEMORY;
  if (HRESULT hr = record->putref_Entry(entry); FAILED(hr)) return hr;
  // Tested after the record is built, so a null entry or a lack of memory is reported even while
  // events are suppressed.
  if (suppressed) return S_OK;
  for (IUnknown* listener : listeners) {
    ComPtr<IPCatEntryEvents> sink;
    if (!listener || FAILED(listener->QueryInterface(IPCatEntryEvents::iid, sink.put_void())) || !sink) continue;
    // The listener's result is dropped, so one that fails does not keep the later ones from
    // hearing of the event.
    switch (event) {
      case EntryEvent::added: (void)sink->OnEntryAdd(record.get()); break;
      case EntryEvent::changed: (void)sink->OnEntryChange(record.get()); break;
      case EntryEvent::deleted: (void)sink->OnEntryDelete(record.get()); break;
    }
  }
  return S_OK;
}

}  // namespace drav::catalog
