// PersistStreamHelper: the stateless COM class through which every storable
// class of the system writes and reads its fields (IPersistStreamHelper).
// Its byte format is the on-disk and in-memory format of every storable
// object, little-endian, with no header, padding or tags:
//
//   Boolean   1   0x01 true, 0x00 false; on reading only 0x01 is true
//   Byte      1
//   Char      2   one UTF-16 code unit
//   Int16     2   Int32 4   Int64 8   (two's complement)
//   Double    8   IEEE 754 binary64
//   Guid      16  Data1 (4), Data2 (2), Data3 (2), Data4 (8 bytes as they stand)
//   String    1 or 5 + 2n   presence Boolean; when 0x01, an Int32 count n
//                           (0 .. 1,000,000) and n Chars, no terminator.
//                           Null: 00. Empty: 01 00 00 00 00.
//   Object    what the platform's object stream writes: the CLSID (16),
//             a 4-byte field and the object's own IPersistStream data
//   Object, safely   presence Boolean, then an Object when 0x01
//
// Every Save method hands back the number of bytes it wrote (0 until it
// succeeds); for an Object it is the growth of the stream's size. A read
// consumes exactly the bytes the matching save wrote.
//
// Refusals: null pointers give E_POINTER; a Boolean other than VARIANT_TRUE
// or VARIANT_FALSE gives E_INVALIDARG; a string longer than 1,000,000 units
// gives E_INVALIDARG ("Cannot save a string larger than 1 million
// characters", after its presence byte); a stored count above 1,000,000
// gives E_FAIL ("Invalid String was read, probably this stream is corrupt");
// a stored negative count reads as the empty string. A stream that ends
// inside a value gives ERROR_INVALID_DATA_HR and leaves the out-parameter
// unchanged; other stream failures come back unchanged. Strings are read in
// pieces as the bytes arrive, so a corrupt count never allocates more than
// the stream holds.
#pragma once

#include <Ondrel/core.h>

namespace drav::core {

inline constexpr LONG kMaxStreamStringLength = 1000000;

// Creates a PersistStreamHelper (no aggregation).
HRESULT CreatePersistStreamHelper(IUnknown* outer, REFIID riid, void** ppv);

// Reads an Object, safely, that must answer `riid`: the presence Boolean
// through `helper`, then the object record. An object of another kind is
// refused (E_NOINTERFACE) before it reads its data. Null when absent.
HRESULT read_object_safely_as(IPersistStreamHelper* helper, IStream* stream, REFIID riid, void** object);

}  // namespace drav::core
