// The record of one entry event (IPCatEntryEventArgs) and the raising of an
// entry event on the catalog environment's listeners, which the catalog
// environment's IPCatEnvironmentAdmin Fire* members do.
#pragma once

#include <span>
#include <string_view>

#include <orvane/com/object.h>
#include <orvane/com/ptr.h>

#include <Ondrel/catalog.h>

#include "drav/catalog/admin.h"

namespace drav::catalog {

class CPCatEntryEventArgs final
    : public orvane::com::ComObject<CPCatEntryEventArgs, IPCatEntryEventArgs, IPCatEntryEventArgsAdmin,
                                    ISupportErrorInfo> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatEntryEventArgs;

  ONDREL_DECLARE_IPCatEntryEventArgs
  HRESULT putref_Entry(IPCatEntry* entry) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IPCatEntryEventArgs::iid ? S_OK : S_FALSE;
  }

 private:
  ~CPCatEntryEventArgs() override = default;
  orvane::com::ComPtr<IPCatEntry> entry_;
};

enum class EntryEvent { added, changed, deleted };

// Builds a record of the entry and, unless events are suppressed, calls the
// event on every listener that answers IPCatEntryEvents, in order; what a
// listener returns is ignored. A null entry is E_POINTER ("Input PCat Entry
// is NULL", with the source and interface given); a record that cannot be
// built is its failure.
HRESULT raise_entry_event(EntryEvent event, IPCatEntry* entry, std::span<IUnknown* const> listeners,
                          bool suppressed, std::u16string_view source, REFIID iid);

}  // namespace drav::catalog
