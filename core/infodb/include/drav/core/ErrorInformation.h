// The error list and the error record.
//
// `ErrorInformation` (CLSID_ErrorInformation, IErrorInformation): an ordered
// list of messages, warnings and errors, each a text with a kind and an
// optional XML-serialisable object. The list can hand every new entry to one
// sink as it is added, chosen with SetLogFile: an XML file (IXMLFile), which
// receives each entry as a "LogEntry" item and is saved after each, or a
// trace debugger (ITraceDebugger), which prints each entry's text. Sinks are
// best effort: a sink that fails never makes AddError fail. SaveToFile
// writes the entries as an XML file (through the XML file class); a file
// that cannot be written is a failure.
//
// `DRAVError` (CLSID_DRAVError, IDRAVError, IXMLSerialize): one entry as a
// record of its own, independent of the list it came from. Its XML form is
// the type "LogEntry" in the system's namespace with the fields
// "DRAVErrorMsg" (text), "DRAVErrorType" (integer) and, when an object is
// held, "IXMLSerialize"; reading takes the fields by position.
//
// IDispatch of both interfaces is served from the registered type library.
#pragma once

#include <orvane/xml/interfaces.h>

#include <Ondrel/shared.h>

#include "drav/core/SchemaNamespace.h"

namespace drav::core {

// Creators of the classes for the components library's class table.
HRESULT CreateErrorInformation(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateDRAVError(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::core
