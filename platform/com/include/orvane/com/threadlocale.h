// The thread locale: one LCID per thread, 0x0409 (en-US) until the thread
// sets another. Nothing in the runtime formats by it; it exists because
// callers save, change and restore it (self-registration runs under the
// system default locale 0x0800, for example).
#pragma once

#include "orvane/com/api.h"

DRAV_COM_API LCID GetThreadLocale();
// TRUE; FALSE (and no change) for the reserved value 0.
DRAV_COM_API BOOL SetThreadLocale(LCID Locale);
