// Feature and feature-class tests and properties: equality of features and
// feature classes, the change tests of an edit, the pre-edit shape against
// another shape, geometry type and Z/M awareness, the bare class name, a
// sibling feature class of the same feature dataset, the number of features
// in an enumerator, and a new alias name.
#include <orvane/geodatabase/spatial_filter.h>
#include <orvane/geometry/operators.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/core/CDRAVUtils.h"
#include "feature_support.h"

using orvane::com::Bstr;
using orvane::com::ComPtr;
using namespace drav::core::dravutils;

namespace {

// Shared by four of the operations below. Feature_IsEqual has its own wording for a null feature,
// and Feature_IsOriginalGeometryCoincident names which of its two inputs is missing.
constexpr std::u16string_view kFeatureInvalid = u"Input feature is invalid";
constexpr std::u16string_view kFeatureClassNull = u"The featureclass pointer has not been initialized.";
constexpr std::u16string_view kEqualNull = u"The return object (bIsEqual) is null.";

// Clone equality of two shapes; E_POINTER when either is missing.
HRESULT clone_equal(IGeometry* a, IGeometry* b, VARIANT_BOOL* equal) {
  // query gives null both for a missing shape and for an object without IClone, so the one test
  // below covers both cases. Two features that both lack a shape therefore end in E_POINTER and do
  // not count as equal.
  auto ca = query<IClone>(a);
  auto cb = query<IClone>(b);
  if (!ca || !cb) return E_POINTER;
  VARIANT_BOOL eq = VARIANT_FALSE;
  // The output is written only from here on. An early E_POINTER leaves it as the caller set it, so
  // callers must clear it first, as both callers below do.
  HRESULT hr = ca->IsEqual(cb.get(), &eq);
  *equal = vbool(SUCCEEDED(hr) && eq == VARIANT_TRUE);
  return hr;
}

// Z or M awareness of the shape field's geometry definition.
HRESULT shape_definition_flag(IFeatureClass* fc, VARIANT_BOOL* result, bool z) {
  if (!fc) return report(E_INVALIDARG, kFeatureClassNull);
  // Both operations name the Z result: the text is shared.
  if (!result) return report(E_INVALIDARG, u"The return object (bIsZAware) is null.");
  *result = VARIANT_FALSE;
  // The flag sits at the end of a chain: shape field name, its index among the fields, the field,
  // its geometry definition. The chain is tested by what each step delivers, so a step that yields
  // no object ends in E_POINTER.
  Bstr shape_field;
  fc->get_ShapeFieldName(shape_field.put());
  ComPtr<IFields> fields;
  fc->get_Fields(fields.put());
  if (!fields) return E_POINTER;
  // Starting at -1 means that a lookup which writes nothing reads as "not found". get_Field is
  // then skipped and the null field ends the method.
  LONG index = -1;
  fields->FindField(shape_field.get(), &index);
  ComPtr<IField> field;
  if (index >= 0) fields->get_Field(index, field.put());
  if (!field) return E_POINTER;
  ComPtr<IGeometryDef> def;
  field->get_GeometryDef(def.put());
  if (!def) return E_POINTER;
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (z)
    def->get_HasZ(&flag);
  else
    def->get_HasM(&flag);
  *result = vbool(flag == VARIANT_TRUE);
  return S_OK;
}

}  // namespace

HRESULT CDRAVUtils::FeatureClass_IsEqual(IFeatureClass* ipFC1, IFeatureClass* ipFC2, VARIANT_BOOL* bIsEqual) {
  if (!ipFC1 || !ipFC2) return report(E_INVALIDARG, kFeatureClassNull);
  if (!bIsEqual) return report(E_INVALIDARG, kEqualNull);
  *bIsEqual = VARIANT_FALSE;
  // The comparison itself belongs to Table_IsEqual, which takes tables, so both classes are first
  // asked for ITable. Its HRESULT and its answer pass through unchanged.
  auto t1 = query<ITable>(ipFC1);
  auto t2 = query<ITable>(ipFC2);
  if (!t1 || !t2) return E_POINTER;
  return Table_IsEqual(t1.get(), t2.get(), bIsEqual);
}

// Two features are equal when their shapes are clone equal and Row_IsEqual then agrees. The shapes
// decide first: if they differ, the method returns S_OK with VARIANT_FALSE and the rows are not
// compared.
HRESULT CDRAVUtils::Feature_IsEqual(IFeature* ipFeature1, IFeature* ipFeature2, VARIANT_BOOL* bIsEqual) {
  if (!ipFeature1 || !ipFeature2) return report(E_INVALIDARG, u"The feature pointer has not been initialized.");
  if (!bIsEqual) return report(E_INVALIDARG, kEqualNull);
  *bIsEqual = VARIANT_FALSE;
  ComPtr<IGeometry> s1, s2;
  HRESULT hr = ipFeature1->get_Shape(s1.put());
  // The second shape is read only after the first succeeded, so hr still holds the first failure
  // when it is tested below.
  if (SUCCEEDED(hr)) hr = ipFeature2->get_Shape(s2.put());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL shapes = VARIANT_FALSE;
  // A shape that cannot be compared is an error for the caller, while shapes that merely differ
  // are a normal answer. Keep the two tests apart, or a missing shape would look like a
  // difference.
  if (FAILED(hr = clone_equal(s1.get(), s2.get(), &shapes))) return hr;
  if (shapes != VARIANT_TRUE) return S_OK;
  return Row_IsEqual(ipFeature1, ipFeature2, bIsEqual);
}

HRESULT CDRAVUtils::Feature_IsShapeChanged(IFeature* pFeature, VARIANT_BOOL* bRetVal) {
  if (!pFeature) return report(E_INVALIDARG, kFeatureInvalid);
  if (!bRetVal) return E_POINTER;
  *bRetVal = VARIANT_FALSE;
  auto changes = query<IFeatureChanges>(pFeature);
  if (!changes) return E_POINTER;
  VARIANT_BOOL changed = VARIANT_FALSE;
  // The feature answers for its own edit through IFeatureChanges; no shapes are compared here. If
  // the call fails, the result is VARIANT_FALSE and the failure code is returned with it.
  HRESULT hr = changes->get_ShapeChanged(&changed);
  *bRetVal = vbool(SUCCEEDED(hr) && changed == VARIANT_TRUE);
  return hr;
}

HRESULT CDRAVUtils::Feature_HasFieldValueBeenModified(IFeature* pFeature, BSTR sFieldName, VARIANT_BOOL* bRetVal) {
  if (!pFeature) return report(E_INVALIDARG, kFeatureInvalid);
  if (!sFieldName) return report(E_INVALIDARG, u"Input string is invalid");
  if (!bRetVal) return E_POINTER;
  *bRetVal = VARIANT_FALSE;
  // IRowChanges is asked by field index, not by name, so the name is first resolved through the
  // feature's own field list.
  ComPtr<IFields> fields;
  HRESULT hr = pFeature->get_Fields(fields.put());
  if (FAILED(hr)) return hr;
  if (!fields) return E_POINTER;
  LONG index = -1;
  if (FAILED(hr = fields->FindField(sFieldName, &index))) return hr;
  // A name that matches no field is not an error: the caller gets S_OK and VARIANT_FALSE, the same
  // as for an untouched field. Only a failing FindField returns an error.
  if (index < 0) return S_OK;
  auto changes = query<IRowChanges>(pFeature);
  if (!changes) return E_POINTER;
  VARIANT_BOOL changed = VARIANT_FALSE;
  if (FAILED(hr = changes->get_ValueChanged(index, &changed))) return hr;
  *bRetVal = vbool(changed == VARIANT_TRUE);
  return S_OK;
}

// The two features play different parts: the shape before the edit comes from pFeature1, the
// present shape from pFeature2. Swapping the arguments asks another question. Passing one feature
// twice compares its shape before the edit with its shape now.
HRESULT CDRAVUtils::Feature_IsOriginalGeometryCoincident(IFeature* pFeature1, IFeature* pFeature2,
                                                         VARIANT_BOOL bCompareMandZ, VARIANT_BOOL* bRetVal) {
  if (!pFeature1) return report(E_INVALIDARG, u"Input pFeature1 is invalid");
  if (!pFeature2) return report(E_INVALIDARG, u"Input pFeature2 is invalid");
  if (!bRetVal) return E_POINTER;
  *bRetVal = VARIANT_FALSE;
  auto changes = query<IFeatureChanges>(pFeature1);
  if (!changes) return E_POINTER;
  ComPtr<IGeometry> original, current;
  HRESULT hr = changes->get_OriginalShape(original.put());
  if (SUCCEEDED(hr)) hr = pFeature2->get_Shape(current.put());
  if (FAILED(hr)) return hr;
  if (!original || !current) return E_POINTER;
  // Only an exact VARIANT_TRUE, which is -1, leads on to IShapeCoincidence. A caller that passes 1
  // gets the clone comparison, because is_set does not treat every nonzero value as true.
  if (!is_set(bCompareMandZ)) return clone_equal(original.get(), current.get(), bRetVal);
  // With Z and M: the comparison that counts the third dimension.
  auto coincidence = query<IShapeCoincidence>(original.get());
  if (!coincidence) return E_POINTER;
  VARIANT_BOOL same = VARIANT_FALSE;
  hr = coincidence->IsCoincident(current.get(), &same);
  *bRetVal = vbool(SUCCEEDED(hr) && same == VARIANT_TRUE);
  return hr;
}

// The type must match exactly. A multipoint shape does not pass as a point, so a caller that
// accepts several types has to ask once for each.
HRESULT CDRAVUtils::Feature_IsShapeOfType(IFeature* pFeature, halvexGeometryType eGeomType, VARIANT_BOOL* bRetVal) {
  if (!pFeature) return report(E_INVALIDARG, kFeatureInvalid);
  if (!bRetVal) return E_POINTER;
  *bRetVal = VARIANT_FALSE;
  ComPtr<IGeometry> shape;
  HRESULT hr = pFeature->get_Shape(shape.put());
  if (FAILED(hr)) return hr;
  if (!shape) return E_POINTER;
  halvexGeometryType type = halvexGeometryNull;
  if (FAILED(hr = shape->get_GeometryType(&type))) return hr;
  *bRetVal = vbool(type == eGeomType);
  return S_OK;
}

// This reads the geometry definition of the class's shape field, not the geometry of a particular
// feature, so it can be answered for a class without rows. FeatureClass_IsMAware takes the same
// path with the last argument false.
HRESULT CDRAVUtils::FeatureClass_IsZAware(IFeatureClass* ipFeatureClass, VARIANT_BOOL* bIsZAware) {
  return shape_definition_flag(ipFeatureClass, bIsZAware, true);
}

HRESULT CDRAVUtils::FeatureClass_IsMAware(IFeatureClass* ipFeatureClass, VARIANT_BOOL* bIsMAware) {
  return shape_definition_flag(ipFeatureClass, bIsMAware, false);
}

HRESULT CDRAVUtils::Feature_GetUnqualifiedFeatureClassName(IFeature* pFeature, BSTR* sFeatureClassName) {
  if (!pFeature) return report(E_INVALIDARG, kFeatureInvalid);
  if (!sFeatureClassName) return E_POINTER;
  ComPtr<IObjectClass> cls;
  HRESULT hr = pFeature->get_Class(cls.put());
  if (FAILED(hr)) return hr;
  // A feature knows its class as IObjectClass, while Table_GetName wants ITable. A missing class
  // and a class without ITable both give a null pointer here and end in E_POINTER.
  auto table = query<ITable>(cls.get());
  if (!table) return E_POINTER;
  return Table_GetName(table.get(), sFeatureClassName);
}

// The path runs from the class to its feature dataset, on to the workspace and its
// IFeatureWorkspace, and ends in OpenFeatureClass. The dataset serves only to reach the workspace:
// the name is looked up there, and no step compares the dataset of the opened class with that of
// the input.
HRESULT CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass* pInputFeatureClass,
                                                                 BSTR bstrFindFeatureClassName,
                                                                 IFeatureClass** pRetrievedFeatureClass) {
  if (!pInputFeatureClass || !pRetrievedFeatureClass) return E_POINTER;
  *pRetrievedFeatureClass = nullptr;
  ComPtr<IFeatureDataset> dataset;
  HRESULT hr = pInputFeatureClass->get_FeatureDataset(dataset.put());
  if (FAILED(hr))
    return report(hr, u"ERROR: 'IFeatureClass->get_FeatureDataset(IFeatureDataset**) failed' occured in "
                      u"CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass*, BSTR, "
                      u"IFeatureClass**)");
  // A stand-alone feature class has no dataset to read a workspace from.
  if (!dataset) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  hr = dataset->get_Workspace(workspace.put());
  if (FAILED(hr))
    return report(hr, u"ERROR: 'IFeatureDataset->get_Workspace(IWorkspace**) failed' occured in "
                      u"CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass*, BSTR, "
                      u"IFeatureClass**)");
  auto fws = query<IFeatureWorkspace>(workspace.get());
  if (!fws)
    return report(E_NOINTERFACE, u"ERROR: 'IWorkspace->QueryInterface(IFeatureWorkspace**) failed' occured in "
                                 u"CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass*, BSTR, "
                                 u"IFeatureClass**)");
  // The opened class goes straight into the caller's pointer, which was set to null at the start.
  // On success the caller owns that reference and must release it.
  hr = fws->OpenFeatureClass(bstrFindFeatureClassName, pRetrievedFeatureClass);
  if (FAILED(hr))
    return report(hr, u"ERROR: 'IFeatureWorkspace->OpenFeatureClass(IWorkspace**) failed' occured in "
                      u"CDRAVUtils::FeatureClass_GetFeatureClassFromFeatureClass(IFeatureClass*, BSTR, "
                      u"IFeatureClass**)");
  return S_OK;
}

HRESULT CDRAVUtils::EnumFeature_GetSelectionCount(IEnumFeature* ipEnumFeature, LONG* plngCount) {
  if (!ipEnumFeature || !plngCount) return E_POINTER;
  *plngCount = 0;
  // Counting walks the enumerator itself, so it has to start at the first feature wherever the
  // caller had stopped. Afterwards the enumerator stands at its end, and a caller that wants to
  // read the features must call Reset again.
  HRESULT hr = ipEnumFeature->Reset();
  if (FAILED(hr)) return hr;
  LONG count = 0;
  for (;;) {
    // A new smart pointer in each turn releases the previous feature before the next is fetched,
    // so a large selection is not held in memory by the count. With three features, Next delivers
    // three times, the fourth call ends the loop, and the count is 3.
    ComPtr<IFeature> feature;
    if (ipEnumFeature->Next(feature.put()) != S_OK || !feature) break;
    ++count;
  }
  *plngCount = count;
  return S_OK;
}

HRESULT CDRAVUtils::FeatureClass_AlterAliasName(IFeatureClass* ipFeatureClass, BSTR bstrNewAliasName,
                                                VARIANT_BOOL* bSuccess) {
  if (!ipFeatureClass) return report(E_POINTER, u"Null Feature Class");
  if (!bSuccess) return report(E_INVALIDARG, u"The return object (bSuccess) is null.");
  *bSuccess = VARIANT_FALSE;
  HRESULT hr = S_OK;
  // A versioned class answers whether it is registered as versioned; the
  // answer stands until the alteration succeeds.
  if (auto versioned = query<IVersionedObject>(ipFeatureClass))
    if (FAILED(hr = versioned->get_IsRegisteredAsVersioned(bSuccess))) return hr;
  Bstr alias(text_of(bstrNewAliasName));
  // If the class offers no IDataset, or its workspace no ISQLSyntax, the alias stays empty and is
  // passed on that way below.
  if (alias.empty()) {
    // No alias given: the class's table name without database and owner.
    if (auto dataset = query<IDataset>(ipFeatureClass)) {
      ComPtr<IWorkspace> workspace;
      if (FAILED(hr = dataset->get_Workspace(workspace.put()))) return hr;
      if (auto syntax = query<ISQLSyntax>(workspace.get())) {
        Bstr name, db, owner, table;
        if (FAILED(hr = dataset->get_Name(name.put()))) return hr;
        // The workspace splits the name, since the form of a qualified name depends on the
        // database. A name such as gdb.editor.Roads would leave Roads as the alias.
        if (FAILED(hr = syntax->ParseTableName(name.get(), db.put(), owner.put(), table.put()))) return hr;
        alias = table;
      }
    }
  }
  auto lock = query<ISchemaLock>(ipFeatureClass);
  auto schema = query<IClassSchemaEdit>(ipFeatureClass);
  // Without both interfaces nothing is locked or altered. S_FALSE passes the SUCCEEDED macro, so a
  // caller that must know whether the alias was set has to compare with S_OK.
  if (!lock || !schema) return S_FALSE;
  // The exclusive lock must be held before the schema is altered. If it is refused, the method
  // returns at once and has no lock to put back.
  if (FAILED(hr = lock->ChangeSchemaLock(halvexSchemaLockExclusive))) return hr;
  hr = schema->AlterAliasName(alias.get());
  if (FAILED(hr)) {
    // The lock goes back to shared on the failure path too, or the class would stay closed to
    // other users. The result of this call is not examined, so the caller sees why the alteration
    // failed.
    lock->ChangeSchemaLock(halvexSchemaLockShared);
    return hr;
  }
  // Success is set only once the lock is shared again. If this step fails, the caller gets an
  // error although AlterAliasName has already succeeded.
  if (FAILED(hr = lock->ChangeSchemaLock(halvexSchemaLockShared))) return hr;
  *bSuccess = VARIANT_TRUE;
  return S_OK;
}
