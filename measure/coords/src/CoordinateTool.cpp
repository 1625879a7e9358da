// CCoordinateTool: the coordinate tool's COM class. Its methods return bare
// HRESULTs and set no error information; ISupportErrorInfo answers only for
// ICoordinateTool, so a client that asks after a failure finds none. The
// class names an event interface without methods and raises nothing: its
// connection-point container holds no points.
//
// The class can be aggregated.
#include "drav/measure/CoordinateTool.h"

#include <Ondrel/measure.h>

#include <new>

#include <orvane/com/connection.h>
#include <orvane/com/factory.h>

#include "drav/measure/Coordinates.h"

namespace drav::measure {
namespace {

class CCoordinateTool final : public orvane::com::AggregatableObject<CCoordinateTool, ICoordinateTool,
                                                                     ISupportErrorInfo, orvane::com::ConnectionPoints> {
 public:
  // The creation step: lettering tables and the WGS 1984 system, once.
  HRESULT FinalConstruct() { return EnsureCoordinateState(); }

  // ------------------------------------------------------------ ICoordinateTool

  ONDREL_DECLARE_ICoordinateTool

  // ------------------------------------------------------------ ISupportErrorInfo

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ICoordinateTool::iid ? S_OK : S_FALSE; }
};

HRESULT CCoordinateTool::GetDatumList(SAFEARRAY** Datums) {
  if (!Datums) return E_POINTER;
  if (*Datums) SafeArrayDestroy(*Datums);
  *Datums = nullptr;
  CDatumTable table;
  SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(table.Count()));
  if (!list) return E_OUTOFMEMORY;
  BSTR* names = nullptr;
  if (FAILED(SafeArrayAccessData(list, reinterpret_cast<void**>(&names)))) {
    SafeArrayDestroy(list);
    return E_FAIL;
  }
  for (std::int32_t i = 0; i < table.Count(); ++i) {
    names[i] = SysAllocString(table.Record(i).Name);
    if (!names[i]) {
      SafeArrayUnaccessData(list);
      SafeArrayDestroy(list);
      return E_OUTOFMEMORY;
    }
  }
  SafeArrayUnaccessData(list);
  *Datums = list;
  return S_OK;
}

HRESULT CCoordinateTool::GetDatumEllipsoid(VARIANT vDatum, BSTR* Ellipsoid) {
  if (!Ellipsoid) return E_POINTER;
  *Ellipsoid = nullptr;
  CDatumTable table;
  DatumRef datum;
  if (!DatumFromVariant(vDatum, table, datum)) return E_INVALIDARG;
  *Ellipsoid = SysAllocString(measure::Ellipsoid(datum.record->EllipsoidIndex).Name);
  return *Ellipsoid ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoordinateTool::ConvertLocation(VARIANT vValue, INT iFormat, VARIANT vFromDatum, VARIANT vToDatum,
                                         IPoint** pointWGS84, IPoint** pointDatum, BSTR* strDMS, BSTR* strUTM,
                                         BSTR* strMGRS) {
  HRESULT hr;
  try {
    hr = measure::ConvertLocation(vValue, iFormat, vFromDatum, vToDatum, pointWGS84, pointDatum, strDMS, strUTM,
                                  strMGRS);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_FAIL;
  }
  // The tool reports by its HRESULT alone: what a platform call left
  // behind must not pass as the tool's error information.
  if (FAILED(hr)) SetErrorInfo(0, nullptr);
  return hr;
}

}  // namespace

HRESULT CreateCoordinateTool(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CCoordinateTool>(outer, riid, ppv);
}

}  // namespace drav::measure
