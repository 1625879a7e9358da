// The map document: a document file holding maps and a page layout, kept as
// a compound file (orvane/storage/storage.h).
//
// The document holds its file open from New or Open until Close, read-write
// and denying others write access (read-only when the file cannot be opened
// for writing), so while it is open another exclusive opener of the file
// gets STG_E_SHAREVIOLATION. Every stream and storage in the file that the
// document does not write itself (a catalog path in "PNCLASS", "PNSERIES",
// "PNPRODUCT", ...) is kept byte for byte by Save and carried over by SaveAs.
//
// Methods:
//   New(path)       makes an empty document (one map, one page layout) at the
//                   path, replacing a file there, and opens it; the document
//                   open before is closed once the new one exists.
//   Open(path)      opens an existing document. A compound file without this
//                   class's contents opens as an empty document. A missing
//                   file is STG_E_FILENOTFOUND, a file that is not a compound
//                   file STG_E_FILEALREADYEXISTS, a damaged one (or damaged
//                   contents) STG_E_DOCFILECORRUPT; a failing Open leaves the
//                   document open before as it was, and the file untouched.
//   Save()          writes the contents into the open file; E_UNEXPECTED when
//                   no document is open, STG_E_ACCESSDENIED when it is open
//                   read-only. A failing save leaves the file as it was.
//   SaveAs(path)    writes the document with all its streams to another
//                   file, which then is the document's file (the former file
//                   keeps what it had); the path of the open file saves.
//   Close()         lets the file go; S_OK also when nothing is open.
//   get_DocumentFilename  the path given to New, Open or SaveAs; null when
//                   no document is open.
//   get_MapCount, get_PageLayoutCount  0 when no document is open.
//   get_Map(i), get_PageLayout  the document's maps (with their names,
//                   extents, spatial references and layers) and its page
//                   layout (with its focus map and extent) as live objects:
//                   what is changed on them is what Save writes.
// Null or empty paths are E_INVALIDARG; null out-pointers E_POINTER. Errors
// carry error information (source "MapDocument").
#pragma once

#include "orvane/carto/interfaces.h"

// The interfaces of this header, generated from platform/orvane/carto/idl/map_document.idl.
#include "orvane/carto/idl/map_document.h"
#include "orvane/carto/idl/coclasses.h"
