// The stream writer of the extraction utilities: one string, in the stream
// format of storable objects (a presence byte, a 32-bit count, UTF-16
// units), into a new named stream of an existing compound file (a map
// document, say). A stream that is there already is left as it is.
#pragma once

#include <Ondrel/shared.h>

namespace drav::extraction {

// S_OK when the stream was written, or was there already. A missing file
// is STG_E_FILENOTFOUND (no file is made); a file that is no compound file
// or is open elsewhere, a name the file cannot hold, or a string the format
// refuses (above 1,000,000 units) give their failures and leave the file as
// it was.
HRESULT write_stream(BSTR file_path, BSTR stream_name, BSTR data);

}  // namespace drav::extraction
