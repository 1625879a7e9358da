// The platform's zip archive object (class ZipArchive, interface
// IZipArchive) and the string enumerator it lists entry names with.
//
// One object works on one archive at a time, read or written:
//   OpenArchive(path)    opens an existing archive for reading.
//   CreateArchive(path)  starts a new archive at path (an existing file there
//                        is replaced only when CloseArchive writes it).
//   GetFileNames         the entry names in archive order (folders end with
//                        '/'); the enumerator is a snapshot.
//   Extract(folder)      writes every entry below folder, which is created
//                        when missing; existing files are overwritten.
//   AddFile(path)        adds a file under its own name (the path's last
//                        component); a folder is added with everything below
//                        it, as "name/..." entries.
//   CloseArchive         reads: releases the archive; writes: writes the
//                        archive file, and reports a failure to do so.
// A second Open or Create while an archive is open is E_UNEXPECTED, as is
// any other call without one (CloseArchive then is S_FALSE).
//
// Confinement: an archive comes from outside, so Extract refuses, before it
// writes anything, an archive with any entry whose name is absolute (a
// leading separator or a drive letter), holds a ".." component, or is a
// symbolic link, and it never writes through a link it finds under the
// target folder. Both '/' and '\' count as separators in entry names.
// Refusals are ORV_E_ZIP_UNSAFE_ENTRY; a damaged entry or a failed write is
// ORV_E_ZIP_EXTRACT (entries written before it stay).
//
// Threading: apartment model; one object is used on one thread.
#pragma once

#include "orvane/com/types.h"
#include "orvane/com/interfaces.h"

// The interfaces of this header, generated from platform/orvane/zip/idl/interfaces.idl.
#include "orvane/zip/idl/interfaces.h"
#include "orvane/zip/idl/coclasses.h"

// An entry that would leave the target folder (absolute, "..", a link).
inline constexpr HRESULT ORV_E_ZIP_UNSAFE_ENTRY = DRAV_HR(0x80042A01);
// An entry could not be read from the archive or written to disk.
inline constexpr HRESULT ORV_E_ZIP_EXTRACT = DRAV_HR(0x80042A02);
// The file is not a zip archive, or is damaged.
inline constexpr HRESULT ORV_E_ZIP_NOT_ARCHIVE = DRAV_HR(0x80042A03);

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::zip {
HRESULT create_zip_object(REFCLSID clsid, REFIID riid, void** ppv);
}
