/*
 * Turns a clean-up count into a one-line report and runs a caller's work while a table's schema is
 * locked exclusively. The two functions share no state.
 */
#include "drav/filestore/cleanup.h"

#include <string>

#include <orvane/com/ptr.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "drav/cdb/support.h"
#include "drav/core/string_table.h"
#include "drav/utils/UtilityHelpers.h"

namespace drav::filestore {

using orvane::com::Bstr;
using orvane::com::ComPtr;

HRESULT cleanup_report(unsigned count, unsigned text_id, IBSTRArray** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  ComPtr<IBSTRArray> list;
  if (HRESULT hr = helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, list.put_void()); FAILED(hr)) return hr;
  // The line is written for a count of 0 too, so a successful call returns exactly one string; 3
  // gives "3 " and then the loaded text.
  const std::u16string line = orvane::com::to_u16(std::to_string(count)) + u" " + strings::load_string(text_id);
  if (HRESULT hr = list->AddString(Bstr(line)); FAILED(hr)) return hr;
  *results = list.detach();
  return S_OK;
}

HRESULT with_exclusive_lock(ITable* table, std::u16string_view table_name, std::u16string_view progid, REFIID iid,
                            const std::function<HRESULT()>& work) {
  ComPtr<ISchemaLock> lock{ComPtr<ITable>(table)};
  // A table without ISchemaLock is reported like a refused lock, and the work does not run.
  if (!lock || FAILED(lock->ChangeSchemaLock(halvexSchemaLockExclusive))) {
    const std::u16string text = strings::load_string(366) + u" " + std::u16string(table_name);
    return cdb::report(kSchemaLockRefused, orvane::com::to_utf8(text), progid, iid);
  }
  const HRESULT hr = work();
  // Goes back to shared whether the work succeeded or not; the caller gets the work's result, not
  // this call's.
  lock->ChangeSchemaLock(halvexSchemaLockShared);
  return hr;
}

}  // namespace drav::filestore
