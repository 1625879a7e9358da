// What the clean-ups of the file store's managers share: the one-line
// report ("<count> <text>") and the exclusive schema lock on a manager's
// table, set back to shared when the work is done.
#pragma once

#include <functional>
#include <string_view>

#include <Ondrel/shared.h>

namespace drav::filestore {

inline constexpr HRESULT kSchemaLockRefused = DRAV_HR(0x80041536);

// A new string list holding the count in decimal, a blank and string
// `text_id` of the string table.
HRESULT cleanup_report(unsigned count, unsigned text_id, IBSTRArray** results);

// Runs `work` under an exclusive schema lock on the table and sets the lock
// back to shared afterwards, whatever `work` gives. A refused lock gives
// kSchemaLockRefused with string 366, a blank and the table's name as
// error information of `progid` on `iid`, and runs nothing.
HRESULT with_exclusive_lock(ITable* table, std::u16string_view table_name, std::u16string_view progid, REFIID iid,
                            const std::function<HRESULT()>& work);

}  // namespace drav::filestore
