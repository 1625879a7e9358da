// CCoordinateTool: the coordinate tool's COM class. Its methods return bare
// HRESULTs and set no error information; ISupportErrorInfo answers only for
// ICoordinateTool, so a client that asks after a failure finds none. The
// class names an event interface without methods and raises nothing: its
// connection-point container holds no points.
//
// The class supports aggregation, so it does not use ComObject: its
// interfaces delegate IUnknown to the controlling unknown (the outer object,
// or its own non-delegating unknown when it stands alone).
#include "drav/measure/CoordinateTool.h"

#include <atomic>
#include <new>

#include <orvane/com/connection.h>
#include <orvane/com/object.h>

#include "drav/measure/Coordinates.h"

namespace drav::measure {
namespace {

class CCoordinateTool final : public ICoordinateTool, public ISupportErrorInfo, public orvane::com::ConnectionPoints {
 public:
  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    // The creation step: lettering tables and the WGS 1984 system, once.
    HRESULT hr = EnsureCoordinateState();
    if (FAILED(hr)) return hr;
    auto* tool = new (std::nothrow) CCoordinateTool(outer);
    if (!tool) return E_OUTOFMEMORY;
    // The first reference is the inner unknown's; the query adds the caller's.
    hr = tool->inner_.QueryInterface(riid, ppv);
    tool->inner_.Release();
    return hr;
  }

  // ------------------------------------------------------------ IUnknown (delegating)

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

  // ------------------------------------------------------------ ICoordinateTool

  HRESULT GetDatumList(SAFEARRAY** Datums) override {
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

  HRESULT GetDatumEllipsoid(VARIANT vDatum, BSTR* Ellipsoid) override {
    if (!Ellipsoid) return E_POINTER;
    *Ellipsoid = nullptr;
    CDatumTable table;
    DatumRef datum;
    if (!DatumFromVariant(vDatum, table, datum)) return E_INVALIDARG;
    *Ellipsoid = SysAllocString(measure::Ellipsoid(datum.record->EllipsoidIndex).Name);
    return *Ellipsoid ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT ConvertLocation(VARIANT vValue, INT iFormat, VARIANT vFromDatum, VARIANT vToDatum, IPoint** pointWGS84,
                          IPoint** pointDatum, BSTR* strDMS, BSTR* strUTM, BSTR* strMGRS) override {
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

  // ------------------------------------------------------------ ISupportErrorInfo

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ICoordinateTool::iid ? S_OK : S_FALSE; }

 private:
  struct Inner final : IUnknown {
    CCoordinateTool* self;
    explicit Inner(CCoordinateTool* s) : self(s) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      IUnknown* face = nullptr;
      if (riid == IID_IUnknown)
        face = this;
      else if (riid == ICoordinateTool::iid)
        face = static_cast<ICoordinateTool*>(self);
      else if (riid == ISupportErrorInfo::iid)
        face = static_cast<ISupportErrorInfo*>(self);
      else if (riid == IConnectionPointContainer::iid)
        face = static_cast<IConnectionPointContainer*>(self);
      else
        return E_NOINTERFACE;
      face->AddRef();
      *ppv = face;
      return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(self->refs_.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override {
      const LONG n = self->refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (n == 0) {
        self->refs_.store(1, std::memory_order_relaxed);  // stabilise during destruction
        delete self;
      }
      return static_cast<ULONG>(n);
    }
  };

  explicit CCoordinateTool(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) {
    orvane::com::this_module().objects.fetch_add(1, std::memory_order_relaxed);
  }
  ~CCoordinateTool() { orvane::com::this_module().objects.fetch_sub(1, std::memory_order_relaxed); }

  Inner inner_;
  IUnknown* outer_;
  std::atomic<LONG> refs_{1};
};

}  // namespace

HRESULT CreateCoordinateTool(IUnknown* outer, REFIID riid, void** ppv) { return CCoordinateTool::create(outer, riid, ppv); }

}  // namespace drav::measure
