// The bases of the areas of interest and of their data-source containers.
//
// BaseAreaOfInterestImpl holds an area's geometry, its field values, its
// data-source information and a reserved integer, implements
// IAreaOfInterest with defaults that derived classes override (the four
// data-source operations answer E_NOTIMPL without error information) and
// writes and reads the common part of the persisted form:
//
//   Int32   persistence version 0 (read and ignored)
//   Int32   reserved
//   Object, safely   the geometry (an object that answers IGeometry)
//   Object, safely   the values (an object that answers IDRAVPropertySet)
//   ...     the derived class's own items
//
// Save and Load report the first write or read that fails; a failed Load
// leaves the area as it was. An object in the stream of a class that does
// not answer the expected interface is refused before it reads its data.
// The getters and setters hand out and hold the objects themselves, not
// copies; a null out-parameter is E_POINTER.
//
// BaseAreaOfInterestDataSourceContainerImpl holds a name and an element
// array: its construction step makes an empty ElementArray and names the
// container "Unknown".
#pragma once

#include <orvane/com/object.h>
#include <orvane/com/property.h>
#include <orvane/carto/interfaces.h>
#include <orvane/geometry/interfaces.h>

#include <Ondrel/utils.h>

#include "drav/core/PersistStreamHelper.h"
#include "drav/core/StorableObjectImpl.h"

namespace drav::utils {

template <typename Derived, typename... Interfaces>
class BaseAreaOfInterestImpl
    : public core::StorableObjectImpl<Derived, IAreaOfInterest, Interfaces...,
                                      orvane::com::SupportErrorInfo<IAreaOfInterest, Interfaces...>> {
  using Storable = core::StorableObjectImpl<Derived, IAreaOfInterest, Interfaces...,
                                            orvane::com::SupportErrorInfo<IAreaOfInterest, Interfaces...>>;

 public:
  HRESULT get_Geometry(IGeometry** pVal) override { return geometry_.copy_to(pVal); }
  HRESULT put_Geometry(IGeometry* newVal) override {
    geometry_ = newVal;
    return S_OK;
  }
  HRESULT get_Values(IDRAVPropertySet** pVal) override { return values_.copy_to(pVal); }
  HRESULT put_Values(IDRAVPropertySet* newVal) override {
    values_ = newVal;
    return S_OK;
  }
  HRESULT RefreshFromDataSource(dravDataSourceValueType) override { return E_NOTIMPL; }
  HRESULT UpdateDataSource(dravDataSourceValueType) override { return E_NOTIMPL; }
  HRESULT get_AOIDataSourceInfo(IAreaOfInterestDataSourceInfo**) override { return E_NOTIMPL; }
  HRESULT put_AOIDataSourceInfo(IAreaOfInterestDataSourceInfo*) override { return E_NOTIMPL; }

  HRESULT Save(IStream* pStm, BOOL fClearDirty) override {
    HRESULT hr = Storable::Save(pStm, fClearDirty);
    if (FAILED(hr)) return hr;
    ULONG n = 0;
    if (FAILED(hr = this->stream_helper_->SaveInt32(pStm, reserved_, &n))) return hr;
    if (FAILED(hr = this->stream_helper_->SaveObjectSafely(pStm, persist_of(geometry_.get()).get(), &n)))
      return hr;
    return this->stream_helper_->SaveObjectSafely(pStm, persist_of(values_.get()).get(), &n);
  }

  HRESULT Load(IStream* pStm) override {
    HRESULT hr = Storable::Load(pStm);
    if (FAILED(hr)) return hr;
    LONG reserved = 0;
    orvane::com::ComPtr<IGeometry> geometry;
    orvane::com::ComPtr<IDRAVPropertySet> values;
    if (FAILED(hr = this->stream_helper_->ReadInt32(pStm, &reserved)) ||
        FAILED(hr =
                   core::read_object_safely_as(this->stream_helper_.get(), pStm, IID_IGeometry, geometry.put_void())) ||
        FAILED(hr = core::read_object_safely_as(this->stream_helper_.get(), pStm, IID_IDRAVPropertySet,
                                                values.put_void())))
      return hr;
    reserved_ = reserved;
    geometry_ = geometry;
    values_ = values;
    return S_OK;
  }

 protected:
  ~BaseAreaOfInterestImpl() override = default;

  static orvane::com::ComPtr<IPersist> persist_of(IUnknown* object) {
    orvane::com::ComPtr<IPersist> p;
    if (object) object->QueryInterface(IID_IPersist, p.put_void());
    return p;
  }

  orvane::com::ComPtr<IGeometry> geometry_;
  orvane::com::ComPtr<IDRAVPropertySet> values_;
  orvane::com::ComPtr<IAreaOfInterestDataSourceInfo> info_;
  LONG reserved_ = 0;
};

template <typename Derived, typename... Interfaces>
class BaseAreaOfInterestDataSourceContainerImpl
    : public orvane::com::ComObject<Derived, IAreaOfInterestDataSourceContainer, Interfaces...> {
 public:
  HRESULT FinalConstruct() {
    elements_.reset();
    HRESULT hr = CoCreateInstance(CLSID_ElementArray, nullptr, CLSCTX_ALL, IID_IElementArray, elements_.put_void());
    if (FAILED(hr)) return hr;
    if (!elements_) return E_NOINTERFACE;
    name_ = orvane::com::Bstr(u"Unknown");
    return S_OK;
  }

  HRESULT get_Elements(IElementArray** ppElements) override { return elements_.copy_to(ppElements); }
  HRESULT put_Elements(IElementArray* pElements) override {
    elements_ = pElements;
    return S_OK;
  }
  HRESULT get_Name(BSTR* pbstrName) override { return name_.copy_to(pbstrName); }
  HRESULT put_Name(BSTR bstrName) override {
    BSTR copy = bstrName ? SysAllocStringLen(bstrName, SysStringLen(bstrName)) : nullptr;
    if (bstrName && !copy) return E_OUTOFMEMORY;
    name_ = orvane::com::Bstr::attach(copy);
    return S_OK;
  }

 protected:
  ~BaseAreaOfInterestDataSourceContainerImpl() override = default;

  orvane::com::Bstr name_;
  orvane::com::ComPtr<IElementArray> elements_;
};

// Creators of the classes built on these bases (areas_of_interest.cpp).
HRESULT CreateSingleFeatureAreaOfInterest(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateMapAreaOfInterest(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateFeatureInLayerAreaOfInterest(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateAreaOfInterestDataSourceInfo(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateVornAppAreaOfInterestDataSourceContainer(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::utils
