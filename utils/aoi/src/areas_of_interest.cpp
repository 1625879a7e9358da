// The areas of interest (over one feature of a dataset, over a map, over a
// feature of a layer), the data-source information they are read from, and
// the host application's data-source container.
//
// A single-feature area reads its shape and field values from the feature
// its data-source information holds and writes them back; a map area reads
// its shape from the map's visible extent and writes nothing back (the
// base's UpdateDataSource, E_NOTIMPL). None persists items of its own
// behind the common part, so a stream of any of them reads as the others.
#include <orvane/com/factory.h>
#include <orvane/carto/interfaces.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/SettingsClasses.h"
#include "drav/utils/AreaOfInterestBases.h"

namespace drav::utils {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::report_error;

// Fills areas of interest with the shape and field values of the object their data-source
// information holds, and writes those of a feature back. A caller first gives the area its
// information, then calls RefreshFromDataSource or UpdateDataSource; source_of asks for the needed
// interface at each call, so an unsuitable source shows up then and not when it is put. The
// results go to geometry_ and values_, which the base persists. The information is not persisted,
// so a newly loaded area must be given it before a refresh.
HRESULT fail(HRESULT hr, const char* text, const char* source) {
  return report_error(hr, text, source, IAreaOfInterest::iid);
}

// dravDSVTAll passes both tests and so selects both halves. A type that passes neither makes a
// feature area's refresh read nothing and still answer S_OK, provided there is a feature.
bool wants_geometry(dravDataSourceValueType t) { return t == dravDSVTGeometry || t == dravDSVTAll; }
bool wants_values(dravDataSourceValueType t) { return t == dravDSVTValues || t == dravDSVTAll; }

// The source object that the information holds, as interface I.
template <typename I>
ComPtr<I> source_of(IAreaOfInterestDataSourceInfo* info) {
  ComPtr<IUnknown> source;
  if (info) info->get_DataSource(source.put());
  return source.as<I>();
}

// Holds a reference to the source object next to a type. Setting one leaves the other as it was,
// and the areas choose by the interface the source answers, not by type_.
class CAreaOfInterestDataSourceInfo final
    : public orvane::com::ComObject<CAreaOfInterestDataSourceInfo, IAreaOfInterestDataSourceInfo,
                                    orvane::com::SupportErrorInfo<IAreaOfInterestDataSourceInfo>> {
 public:
  ORV_STORED_PROPERTY(Type, dravAreaOfInterestDataSourceType, type_)
  HRESULT get_DataSource(IUnknown** ppSource) override { return source_.copy_to(ppSource); }
  HRESULT putref_DataSource(IUnknown* pSource) override {
    source_ = pSource;
    return S_OK;
  }

 private:
  ~CAreaOfInterestDataSourceInfo() override = default;
  dravAreaOfInterestDataSourceType type_ = dravAOIDSTDataset;
  ComPtr<IUnknown> source_;
};

// Over one feature: its shape and its field values.
template <typename Derived, typename... Interfaces>
class SingleFeatureAreaOfInterestImpl : public BaseAreaOfInterestImpl<Derived, Interfaces...> {
 public:
  HRESULT get_AOIDataSourceInfo(IAreaOfInterestDataSourceInfo** pipUnknown) override {
    return this->info_.copy_to(pipUnknown);
  }
  HRESULT put_AOIDataSourceInfo(IAreaOfInterestDataSourceInfo* newVal) override {
    this->info_ = newVal;
    return S_OK;
  }

  HRESULT RefreshFromDataSource(dravDataSourceValueType eType) override {
    auto feature = source_of<IFeature>(this->info_.get());
    if (!feature) return fail(E_FAIL, "The area of interest has no feature to read from", Derived::kSource);
    HRESULT hr = S_OK;
    // Both reads go to locals first: with dravDSVTAll, a field value that cannot be read leaves
    // the old geometry_ in place too, although the shape was already read.
    ComPtr<IGeometry> shape;
    ComPtr<IDRAVPropertySet> values;
    if (wants_geometry(eType) && FAILED(hr = feature->get_ShapeCopy(shape.put()))) return hr;
    if (wants_values(eType) && FAILED(hr = read_values(feature.get(), values))) return hr;
    if (wants_geometry(eType)) this->geometry_ = shape;
    if (wants_values(eType)) this->values_ = values;
    return S_OK;
  }

  HRESULT UpdateDataSource(dravDataSourceValueType eType) override {
    auto feature = source_of<IFeature>(this->info_.get());
    if (!feature) return fail(E_FAIL, "The area of interest has no feature to write to", Derived::kSource);
    HRESULT hr = S_OK;
    // An area without a geometry skips this step instead of writing null, so the feature keeps its
    // shape. The values below are treated alike.
    if (wants_geometry(eType) && this->geometry_ && FAILED(hr = feature->put_ShapeCopy(this->geometry_.get())))
      return hr;
    if (wants_values(eType) && this->values_ && FAILED(hr = write_values(feature.get(), this->values_.get())))
      return hr;
    // One Store follows both puts; a put that fails returns before it.
    return feature->Store();
  }

 protected:
  ~SingleFeatureAreaOfInterestImpl() override = default;

 private:
  // Every field but the shape, by name.
  static HRESULT read_values(IFeature* feature, ComPtr<IDRAVPropertySet>& out) {
    ComPtr<IFields> fields;
    HRESULT hr = feature->get_Fields(fields.put());
    if (FAILED(hr)) return hr;
    // The set is filled in place, so a later failure leaves it partly filled.
    // RefreshFromDataSource passes a local and drops it in that case.
    if (FAILED(hr = core::CreateDRAVPropertySet(nullptr, IID_IDRAVPropertySet, out.put_void()))) return hr;
    LONG count = 0;
    fields->get_FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IField> field;
      if (FAILED(hr = fields->get_Field(i, field.put()))) return hr;
      halvexFieldType type{};
      field->get_Type(&type);
      // The shape travels in geometry_ instead. Skipping does not renumber: for the fields ID,
      // Shape, Name with the shape at 1, the values are read at 0 and 2, and the set gets two
      // entries.
      if (type == halvexFieldTypeGeometry) continue;
      Bstr name;
      field->get_Name(name.put());
      orvane::com::Variant value;
      if (FAILED(hr = feature->get_Value(i, value.put()))) return hr;
      if (FAILED(hr = out->Add(name.get(), *value.get()))) return hr;
    }
    return S_OK;
  }

  // The values of the fields the feature has; others are left out.
  static HRESULT write_values(IFeature* feature, IDRAVPropertySet* values) {
    ComPtr<IFields> fields;
    HRESULT hr = feature->get_Fields(fields.put());
    if (FAILED(hr)) return hr;
    LONG count = 0;
    values->get_Count(&count);
    // Here i is a position in the set, not a field index. The name links the two, so the set's
    // order may differ from the feature's.
    for (LONG i = 0; i < count; ++i) {
      Bstr name;
      orvane::com::Variant value;
      if (FAILED(hr = values->GetPropertyNameByIndex(i, name.put())) ||
          FAILED(hr = values->GetPropertyByIndex(i, value.put())))
        return hr;
      // Starting at -1 makes a lookup that sets no index count as not found.
      LONG index = -1;
      fields->FindField(name.get(), &index);
      if (index < 0) continue;
      if (FAILED(hr = feature->put_Value(index, *value.get()))) return hr;
    }
    return S_OK;
  }
};

class CSingleFeatureAreaOfInterest final
    : public SingleFeatureAreaOfInterestImpl<CSingleFeatureAreaOfInterest, ISingleFeatureAreaOfInterest> {
 public:
  // Public because SingleFeatureAreaOfInterestImpl reads it as Derived::kSource when it reports an
  // error.
  static constexpr const char* kSource = PROGID_SingleFeatureAreaOfInterest_UTF8;
  HRESULT FinalConstruct() {
    HRESULT hr = BaseAreaOfInterestImpl::FinalConstruct();
    clsid_ = CLSID_SingleFeatureAreaOfInterest;
    return hr;
  }

 private:
  ~CSingleFeatureAreaOfInterest() override = default;
};

// Refresh and update are inherited unchanged, so the source must answer IFeature here too; no
// layer is consulted.
class CFeatureInLayerAreaOfInterest final
    : public SingleFeatureAreaOfInterestImpl<CFeatureInLayerAreaOfInterest, IFeatureInLayerAreaOfInterest> {
 public:
  static constexpr const char* kSource = PROGID_FeatureInLayerAreaOfInterest_UTF8;
  HRESULT FinalConstruct() {
    HRESULT hr = BaseAreaOfInterestImpl::FinalConstruct();
    clsid_ = CLSID_FeatureInLayerAreaOfInterest;
    return hr;
  }

 private:
  ~CFeatureInLayerAreaOfInterest() override = default;
};

// Over a map: its visible extent as a polygon.
class CMapAreaOfInterest final : public BaseAreaOfInterestImpl<CMapAreaOfInterest, IMapAreaOfInterest> {
 public:
  static constexpr const char* kSource = PROGID_MapAreaOfInterest_UTF8;
  HRESULT FinalConstruct() {
    HRESULT hr = BaseAreaOfInterestImpl::FinalConstruct();
    clsid_ = CLSID_MapAreaOfInterest;
    return hr;
  }

  // The base answers E_NOTIMPL to this pair; without the overrides a map area could not be given
  // its source.
  HRESULT get_AOIDataSourceInfo(IAreaOfInterestDataSourceInfo** pipUnknown) override {
    return info_.copy_to(pipUnknown);
  }
  HRESULT put_AOIDataSourceInfo(IAreaOfInterestDataSourceInfo* newVal) override {
    info_ = newVal;
    return S_OK;
  }
  HRESULT RefreshFromDataSource(dravDataSourceValueType eType) override {
    // Tested before the map is looked for, so a request for values alone succeeds even without
    // one. dravDSVTAll goes on, but refreshes the shape and leaves values_ as it was.
    if (!wants_geometry(eType)) return S_OK;
    auto view = source_of<IActiveView>(info_.get());
    if (!view) return fail(E_FAIL, "The area of interest has no map to read from", kSource);
    ComPtr<IEnvelope> extent;
    HRESULT hr = view->get_Extent(extent.put());
    if (FAILED(hr)) return hr;
    ComPtr<IPolygon> polygon;
    if (FAILED(hr = CDRAVUtils::Envelope_GetPolygon(extent.get(), polygon.put()))) return hr;
    geometry_ = polygon.as<IGeometry>();
    return S_OK;
  }

 private:
  ~CMapAreaOfInterest() override = default;
};

class CVornAppAreaOfInterestDataSourceContainer final
    : public BaseAreaOfInterestDataSourceContainerImpl<
          CVornAppAreaOfInterestDataSourceContainer,
          orvane::com::SupportErrorInfo<IAreaOfInterestDataSourceContainer>> {
 public:
  HRESULT FinalConstruct() { return BaseAreaOfInterestDataSourceContainerImpl::FinalConstruct(); }

 private:
  ~CVornAppAreaOfInterestDataSourceContainer() override = default;
};

// Runs FinalConstruct before handing the object out, since the container's element array does not
// exist until then. The local pointer keeps the object alive meanwhile and releases it on return:
// after a successful QueryInterface the caller's reference remains, after a failure the object
// goes away.
template <typename T>
HRESULT create_constructed(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<T> object = orvane::com::make_object<T>();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->FinalConstruct();
  if (FAILED(hr)) return hr;
  return object->QueryInterface(riid, ppv);
}

}  // namespace

HRESULT CreateSingleFeatureAreaOfInterest(IUnknown* outer, REFIID riid, void** ppv) {
  return core::create_storable<CSingleFeatureAreaOfInterest>(outer, riid, ppv);
}
HRESULT CreateMapAreaOfInterest(IUnknown* outer, REFIID riid, void** ppv) {
  return core::create_storable<CMapAreaOfInterest>(outer, riid, ppv);
}
HRESULT CreateFeatureInLayerAreaOfInterest(IUnknown* outer, REFIID riid, void** ppv) {
  return core::create_storable<CFeatureInLayerAreaOfInterest>(outer, riid, ppv);
}
HRESULT CreateAreaOfInterestDataSourceInfo(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // No construction step is needed: the member initialisers already give the dataset type and no
  // source.
  return orvane::com::create_object<CAreaOfInterestDataSourceInfo>(riid, ppv);
}
HRESULT CreateVornAppAreaOfInterestDataSourceContainer(IUnknown* outer, REFIID riid, void** ppv) {
  // Creating the container also creates an ElementArray through CoCreateInstance, so it fails with
  // that call's result if the class cannot be created.
  return create_constructed<CVornAppAreaOfInterestDataSourceContainer>(outer, riid, ppv);
}

}  // namespace drav::utils
