// Unit conversion and rounding: the creators of the thirteen classes (unit
// conversions and their collection, the units converter, intervals,
// mappings and interval mappings, rounding rules and their collection, the
// rounded value, the units rounder and its collection, field-to-conversion
// mappings and their collection), and the error text taken from a failing
// object that all of them share.
//
// Every class serves one dual interface of the type library (IDispatch from
// its type information), ISupportErrorInfo for that interface, and can be
// aggregated. Objects live in memory only. Threading: apartment; nothing is
// locked.
#pragma once

#include <string>

#include <Ondrel/shared.h>

namespace drav::measure {

// Creators for the class table: [out] semantics for *ppv; an outer object is
// accepted when IUnknown is asked for (aggregation).
HRESULT CreateUnitConversion(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateUnitConversionsCollection(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateUnitsConverter(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInterval(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateMapping(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateIntervalMappings(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateRoundingRule(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateRoundingRulesCollection(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateRoundedValue(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateUnitsRounder(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateUnitsRounderCollection(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateFieldToConversionMapping(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateFieldToConversionMappingCollection(IUnknown* outer, REFIID riid, void** ppv);

// The text of the failure that `object` just reported for interface `iid`:
// the description of the thread's error information when the object says it
// supports error information for `iid` (the error information is consumed),
// else "ERROR: Unknown error from object implementing interface IID "
// followed by GuidToText(iid). A null object gives the second form.
std::string DescribeComError(IUnknown* object, REFIID iid);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal, every
// field zero-padded (38 characters).
std::string GuidToText(const GUID& guid);

}  // namespace drav::measure
