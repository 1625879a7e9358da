// The per-thread locale of GetThreadLocale / SetThreadLocale.
#include "orvane/com/threadlocale.h"

namespace {
thread_local LCID thread_locale = LOCALE_EN_US;
}

LCID GetThreadLocale() { return thread_locale; }

BOOL SetThreadLocale(LCID Locale) {
  if (Locale == 0) return FALSE;
  thread_locale = Locale;
  return TRUE;
}
