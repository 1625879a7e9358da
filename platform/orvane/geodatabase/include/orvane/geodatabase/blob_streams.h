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

#include "orvane/geodatabase/interfaces.h"

// A BLOB value that hands out its bytes by position rather than all at once.
#ifndef ORVANE_DECLARED_IBlobSource
#define ORVANE_DECLARED_IBlobSource
struct IBlobSource : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5B0D3C1E-8A47-4F62-9E1B-2C7D6A3F0E91");
  virtual HRESULT get_Size(ULONG* size) = 0;
  // Exactly `count` bytes from `offset` (E_FAIL when the source has fewer).
  virtual HRESULT ReadAt(ULONG offset, BYTE* buffer, ULONG count) = 0;

 protected:
  ~IBlobSource() = default;
};
#endif

// The BLOB fields of a table, read in pieces. OpenBlob gives a reader of
// the value of field `field` (its index in the table's fields) in the row
// with object ID `oid`, and the value's size in bytes; a NULL value reads as
// empty. ORV_E_ROW_NOT_FOUND for a row that is not there, ORV_E_VALUE_TYPE for
// a field that is no BLOB field. The reader's Read gives fewer bytes than
// asked only at the end; Write fails with STG_E_ACCESSDENIED.
#ifndef ORVANE_DECLARED_ITableBlobs
#define ORVANE_DECLARED_ITableBlobs
struct ITableBlobs : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A4E2F7B3-61C9-4D08-B35A-9F1E0C6D2B74");
  virtual HRESULT OpenBlob(LONG oid, LONG field, ISequentialStream** reader, ULONG* size) = 0;

 protected:
  ~ITableBlobs() = default;
};
#endif

// A reader of ITableBlobs also writes its bytes straight into a file.
// WriteToFile writes the reader's next `count` bytes (fewer at the end of
// the value) to the open file `fd` at its position, in as many writes as it
// takes, gives their number in `written` and moves the reader on by as
// many; reads and writes of one reader may follow each other in any order.
// A write the file does not take whole fails with STG_E_WRITEFAULT (the
// file then holds an unknown part of the bytes); read failures are those of
// Read.
#ifndef ORVANE_DECLARED_IBlobFileWriter
#define ORVANE_DECLARED_IBlobFileWriter
struct IBlobFileWriter : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("E09E9B3A-9474-4E32-8C4A-29A42742F4AF");
  virtual HRESULT WriteToFile(int fd, ULONG count, ULONG* written) = 0;

 protected:
  ~IBlobFileWriter() = default;
};
#endif

inline constexpr IID IID_IBlobSource = IBlobSource::iid;
inline constexpr IID IID_ITableBlobs = ITableBlobs::iid;
inline constexpr IID IID_IBlobFileWriter = IBlobFileWriter::iid;

namespace orvane::geodatabase {

// A file blob of `size` bytes of the open file `fd` from `offset` (the file
// blob keeps a duplicate of the descriptor; the caller may close its own).
HRESULT create_file_blob(int fd, std::int64_t offset, ULONG size, IMemoryBlobStream** blob);

}  // namespace orvane::geodatabase
