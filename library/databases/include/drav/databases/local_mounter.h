// Attaching and detaching library data files on this computer's database
// server, for the server kinds of stored databases. The extraction
// subsystem's database manager does this when it is installed; until then
// a small one of this group's own stands in, which attaches a data file
// under its file name (less extension) and detaches it again.
#pragma once

#include <chrono>

#include <Ondrel/extraction.h>
#include <orvane/com/ptr.h>

namespace drav::databases {

// The registered PNDatabaseManager, else the stand-in.
HRESULT CreateDatabaseMounter(orvane::com::ComPtr<IPNDatabaseManager>& mounter);

// The pause after an attach before the database is opened (15 s, the time
// a server may take to bring an attached database on line). Process-wide.
std::chrono::milliseconds AttachPause();
void SetAttachPause(std::chrono::milliseconds pause);

}  // namespace drav::databases
