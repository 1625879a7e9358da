// Date literals for the LAST_MOD condition of a refresh, one form per kind
// of database:
//
//   workspace                          literal of 2008-12-31 23:59:59
//   local, path ending in .mdb         #12-31-2008 23:59:59#
//   local, any other path              date '2008-12-31 23:59:59'
//   remote, Oracle                     TO_DATE('2008-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS')
//   remote, SQL Server                 '2008-12-31 23:59:59'
//   remote of another kind, file system (none: the refresh reads every row)
//
// The platform's where-clause translator reads each of these forms.
#include <cstdio>

#include "drav/cdb/ManagerCore.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::cdb {

HRESULT GetTextAfterLastDot(BSTR text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!text || SysStringLen(text) == 0) return E_INVALIDARG;
  const std::u16string_view t = orvane::com::bstr_view(text);
  const std::size_t dot = t.rfind(u'.');
  *out = Bstr(dot == std::u16string_view::npos ? t : t.substr(dot + 1)).detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

// A stamp as a date. The server's stamps put the date first; the local time
// text puts the time first ("11:59:59 PM 12/31/2008"), which the variant
// conversion does not read, so that form is read with its parts swapped.
HRESULT stamp_to_date(std::u16string_view stamp, Variant& date) {
  date = Variant{Bstr(stamp)};
  const HRESULT hr = date.change_type(VT_DATE);
  if (SUCCEEDED(hr)) return hr;
  for (std::size_t blank = stamp.find(u' '); blank != std::u16string_view::npos;
       blank = stamp.find(u' ', blank + 1)) {
    std::u16string swapped(stamp.substr(blank + 1));
    swapped += u' ';
    swapped += stamp.substr(0, blank);
    Variant v{Bstr(swapped)};
    if (SUCCEEDED(v.change_type(VT_DATE))) {
      date = v;
      return S_OK;
    }
  }
  return hr;
}

}  // namespace

HRESULT FormatDateLiteral(IWorkspace* workspace, BSTR stamp, BSTR* literal) {
  if (!literal) return E_POINTER;
  *literal = nullptr;
  if (!stamp) {
    *literal = SysAllocString(u"");
    return S_FALSE;
  }
  if (!workspace) return E_POINTER;
  Variant date;
  if (HRESULT hr = stamp_to_date(orvane::com::bstr_view(stamp), date); FAILED(hr)) return hr;
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(date->date, &st)) return E_INVALIDARG;

  halvexConnectionDBMS dbms = halvexDBMSUnknown;
  ComPtr<IDatabaseConnectionInfo2> info;
  if (SUCCEEDED(workspace->QueryInterface(IDatabaseConnectionInfo2::iid, info.put_void())) && info)
    if (HRESULT hr = info->get_ConnectionDBMS(&dbms); FAILED(hr)) return hr;
  halvexWorkspaceType type = halvexWorkspaceTypeFileSystem;
  if (HRESULT hr = workspace->get_Type(&type); FAILED(hr)) return hr;

  char text[96] = "";
  const int y = st.wYear, mo = st.wMonth, d = st.wDay, h = st.wHour, mi = st.wMinute, s = st.wSecond;
  if (type == halvexWorkspaceTypeLocalDatabase) {
    Bstr path, extension;
    if (HRESULT hr = workspace->get_PathName(path.put()); FAILED(hr)) return hr;
    if (HRESULT hr = GetTextAfterLastDot(path, extension.put()); FAILED(hr)) return hr;
    if (equal_ignoring_case(extension.view(), u"mdb"))
      std::snprintf(text, sizeof text, "#%02d-%02d-%04d %02d:%02d:%02d#", mo, d, y, h, mi, s);
    else
      std::snprintf(text, sizeof text, "date '%04d-%02d-%02d %02d:%02d:%02d'", y, mo, d, h, mi, s);
  } else if (type == halvexWorkspaceTypeRemoteDatabase && dbms == halvexDBMSOracle) {
    std::snprintf(text, sizeof text, "TO_DATE('%04d-%02d-%02d %02d:%02d:%02d', 'YYYY-MM-DD HH24:MI:SS')", y, mo, d,
                  h, mi, s);
  } else if (type == halvexWorkspaceTypeRemoteDatabase && dbms == halvexDBMSSQLServer) {
    std::snprintf(text, sizeof text, "'%04d-%02d-%02d %02d:%02d:%02d'", y, mo, d, h, mi, s);
  }
  *literal = Bstr(std::string_view(text)).detach();
  return *literal ? S_OK : E_OUTOFMEMORY;
}

}  // namespace drav::cdb
