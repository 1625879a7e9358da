// The trace debugger: writes a trace of lines to a file for diagnosis.
//
// `TraceDebugger` (CLSID_TraceDebugger, ITraceDebugger, ISupportErrorInfo).
// A new object is on, indents by 4 spaces per level, and writes to
// "Debug.log.txt" in the process's current folder. The file is UTF-16LE;
// a file the object creates starts with the byte-order mark FF FE.
//   - Text output: per line "[<n> - ]<indentation><text>\r\n" (the line
//     number only while line numbers are on; the first line printed by an
//     object is 0).
//   - XML output (UseXML before the first line): the file is one
//     "halvex:DRAV_XML_File" element with one
//     <item xsi:type="halvex:LogEntry"> per line holding the text (escaped
//     as XML needs) as "DRAVErrorMsg" and the type 4 as "DRAVErrorType";
//     each line replaces the closing element and writes it again, so the
//     file is a well-formed document after every line. A file that does not
//     end with that closing element is not touched (E_FAIL).
// The file is opened and closed for every line, holding an exclusive lock
// meanwhile, so that objects in several threads or processes can print to
// one file one line after another. Failures set error information with the
// ProgID "DRAVLibrary.TraceDebugger.1" as source.
#pragma once

#include <Ondrel/shared.h>

#include "drav/core/SchemaNamespace.h"

namespace drav::core {

// Creator of the class for the components library's class table.
HRESULT CreateTraceDebugger(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::core
