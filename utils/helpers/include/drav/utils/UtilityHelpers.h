// The helper classes of the utility facade: ordered lists that the utility
// operations hand out and fill.
//
//   EnumDatasetName        dataset name objects (IEnumDatasetName, IEditEnumDatasetName)
//   FeatureClassArray      feature classes (IFeatureClassArray)
//   FeatureClassNameArray  feature-class name objects (IFeatureClassNameArray)
//   IntegerSet             numbers, duplicates kept, sortable (IIntegerSet)
//   BSTRArray              strings (IBSTRArray)
//   ElementArray           graphic elements, found by position or name (IElementArray;
//                          an index out of range there is S_FALSE and null)
//   VornApplicationProperties  the host application's properties, one store per
//                          process (IVornApplicationProperties)
//
// Each list keeps insertion order; indexes are 0-based and one out of range
// is E_INVALIDARG with error information; a null element to add is
// E_POINTER. The creators are those of the components library's class table
// (no aggregation).
#pragma once

#include <orvane/geodatabase/dataset_extras.h>

#include <Ondrel/utils.h>

namespace drav::helpers {

HRESULT CreateEnumDatasetName(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateFeatureClassArray(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateFeatureClassNameArray(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateIntegerSet(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateBSTRArray(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateElementArray(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateVornApplicationProperties(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::helpers
