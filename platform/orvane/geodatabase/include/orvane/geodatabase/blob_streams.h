// Large BLOB values moved in pieces, so that neither writing nor reading one
// holds it in memory whole.
//
// Writing: a file blob is a memory blob stream that stands for a range of a
// local file. Put into a BLOB field, it is written as any blob; an insert
// cursor of a SQLite workspace keeps only the reference while it buffers the
// row and copies the bytes from the file straight into the stored row when
// it writes it. Anything else that asks for its bytes (ExportToMemory, the
// other backends) gets them read from the file then. The range must stay as
// it is until the row is written: the file blob reads it when asked, and a
// range that has become shorter fails the write (E_FAIL).
//
// Reading: a table of a SQLite workspace answers ITableBlobs, which reads the
// stored value of a BLOB field of one row in pieces. The reader sees the
// database as it was when it was opened and keeps that snapshot (a read
// transaction) until it is released.
//
// Declared like orvane/geodatabase/interfaces.h, each preceded by
// `ORVANE_DECLARED_<Interface>`.
#pragma once

#include <cstdint>

#include "orvane/geodatabase/interfaces/forward.h"

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/blob_streams.idl.
#include "orvane/geodatabase/idl/blob_streams.h"

namespace orvane::geodatabase {

// A file blob of `size` bytes of the open file `fd` from `offset` (the file
// blob keeps a duplicate of the descriptor; the caller may close its own).
HRESULT create_file_blob(int fd, std::int64_t offset, ULONG size, IMemoryBlobStream** blob);

}  // namespace orvane::geodatabase
