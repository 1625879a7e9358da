// A registry-script interpreter for the scripts that a self-registering
// library carries, in the usual registrar notation:
//
//   HKCR
//   {
//       NoRemove AppID
//       {
//           '%APPID%' = s 'OndrelOLB'
//           'OndrelOLB.DLL'
//           {
//               val AppID = s '%APPID%'
//           }
//       }
//   }
//
// Roots: HKCR, HKLM, HKCU and their long names. A key is a quoted or bare
// name, optionally with `= s 'text'` or `= d 'number'` as its default value
// and a block of subkeys and `val Name = ...` values. Modifiers: `NoRemove`
// (never removed), `ForceRemove` (removed with everything below it before it
// is written, and on removal), `Delete` (removed on registration). Quotes
// inside a quoted text are doubled. `%NAME%` is replaced inside names and
// texts from the replacement map; `%%` is one percent sign.
//
// Registration creates the keys and writes the values in script order.
// Removal deletes the listed values, then each key that is not NoRemove
// when nothing else is left below it (ForceRemove keys go with everything
// below them); keys and values that are already gone are no failure.
//
// Everything runs in one registry batch; the first failing HRESULT is
// returned, and a script that does not parse gives E_INVALIDARG before
// anything is written.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <orvane/com/types.h>

namespace ondrel::olb {

HRESULT run_registry_script(std::string_view script, bool registering,
                            const std::map<std::string, std::string>& replacements);

}  // namespace ondrel::olb
