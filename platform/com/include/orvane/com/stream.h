// C++ helpers over IStream for serialisers and tests.
#pragma once

#include <vector>

#include "orvane/com/ptr.h"

namespace orvane::com {

// All bytes of a stream, from its start to its end, whatever its seek
// position; the position is the same afterwards. Throws ComError when the
// stream fails (null stream: E_POINTER).
std::vector<BYTE> stream_bytes(IStream* stream);

// The arithmetic of a stream over one byte buffer, shared by the runtime's
// memory streams and the compound-file streams. Sizes and positions stay at
// or below `max_size`; the caller holds whatever lock guards the buffer.
//
// Reads from `position` what the buffer holds, up to cb bytes (none past the
// end), and moves the position; *read (may be null) gets the count.
HRESULT buffer_read(const std::vector<BYTE>& bytes, ULONGLONG& position, void* pv, ULONG cb, ULONG* read);
// Writes at `position`, growing the buffer as needed; a write that would end
// past max_size is STG_E_MEDIUMFULL, memory running out
// STG_E_INSUFFICIENTMEMORY, and neither changes anything.
HRESULT buffer_write(std::vector<BYTE>& bytes, ULONGLONG& position, const void* pv, ULONG cb, ULONG* written,
                     ULONGLONG max_size);
// The new position of a seek from STREAM_SEEK_SET, _CUR or _END; a target
// before 0 or past max_size, or another origin, is STG_E_INVALIDFUNCTION.
HRESULT seek_position(ULONGLONG position, ULONGLONG size, LARGE_INTEGER move, DWORD origin, ULONGLONG max_size,
                      ULONGLONG& target);
// IStream::CopyTo through a local buffer: up to cb bytes read from `source`
// written to `target` (which may share the source's buffer).
HRESULT copy_stream(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                    ULARGE_INTEGER* pcbWritten);

}  // namespace orvane::com
