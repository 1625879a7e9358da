// The answers of the where-clause choice: PNSQLStatement, one pair of a
// class-version dataset link and the statement chosen for it (both held as
// given, never copied; either may be null), and PNSQLStatementCollection,
// the ordered list of such pairs. Both are created by CLSID and serialise
// to XML through the platform's serializer.
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>

namespace drav::extraction {

HRESULT CreatePNSQLStatement(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreatePNSQLStatementCollection(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::extraction
