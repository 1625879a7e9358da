// The PN environment ("PNEnvironment", coclass PNEnvironment): the product
// library's component of extraction and publishing, created from the
// category of the product library's components and found by name on the
// product library. It owns the managers of the extraction tables, made on
// first use (extraction queries, custom objects, class-version queries,
// exclusions, replication history), stores, cancels, refreshes, shuts down, compares
// and upgrades them together, raises IPNEvents, and carries the utilities
// IPNUtils: the where-clause choice (where_choice.h) with its lookups and
// synchronisation, and WriteStream. The service log check answers E_NOTIMPL.
#pragma once

#include <Ondrel/shared.h>
#include <drav/extraction/idl/admin.h>

namespace drav::extraction {

HRESULT CreatePNEnvironment(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::extraction
