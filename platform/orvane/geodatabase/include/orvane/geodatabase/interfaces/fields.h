// The geodatabase interfaces of fields: fields, field lists, geometry
// definitions and attribute domains.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// One field. The fields of an open table are read-only; IFieldEdit works on
// fields that are not yet part of a table (class Field). A new field is a
// nullable, editable string of length 50 without name.
#define ORVANE_DECLARED_IField
struct IField : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5C5BAEC5-4316-56A1-BD10-79D4E218BD66");
  virtual HRESULT get_Name(BSTR* name) = 0;
  // The alias, or the name when no alias was set.
  virtual HRESULT get_AliasName(BSTR* alias) = 0;
  virtual HRESULT get_Type(halvexFieldType* type) = 0;
  // Characters of a string field (0: no limit); 0 for other types.
  virtual HRESULT get_Length(LONG* length) = 0;
  virtual HRESULT get_Precision(LONG* precision) = 0;
  virtual HRESULT get_Scale(LONG* scale) = 0;
  virtual HRESULT get_IsNullable(VARIANT_BOOL* nullable) = 0;
  virtual HRESULT get_Editable(VARIANT_BOOL* editable) = 0;
  virtual HRESULT get_Required(VARIANT_BOOL* required) = 0;
  // VT_EMPTY when none.
  virtual HRESULT get_DefaultValue(VARIANT* value) = 0;
  // S_OK and null when the field has no domain.
  virtual HRESULT get_Domain(IDomain** domain) = 0;
  virtual HRESULT get_DomainFixed(VARIANT_BOOL* fixed) = 0;
  // S_OK and null for fields other than geometry fields.
  virtual HRESULT get_GeometryDef(IGeometryDef** geometryDef) = 0;

 protected:
  ~IField() = default;
};

#define ORVANE_DECLARED_IFieldEdit
struct IFieldEdit : IField {
  using base_type = IField;
  DRAV_INTERFACE_IID("300AA631-B207-11D0-BECA-00805F7C4268");
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT put_AliasName(BSTR alias) = 0;
  virtual HRESULT put_Type(halvexFieldType type) = 0;
  virtual HRESULT put_Length(LONG length) = 0;
  virtual HRESULT put_Precision(LONG precision) = 0;
  virtual HRESULT put_Scale(LONG scale) = 0;
  virtual HRESULT put_IsNullable(VARIANT_BOOL nullable) = 0;
  virtual HRESULT put_Editable(VARIANT_BOOL editable) = 0;
  virtual HRESULT put_Required(VARIANT_BOOL required) = 0;
  virtual HRESULT put_DefaultValue(VARIANT value) = 0;
  virtual HRESULT putref_Domain(IDomain* domain) = 0;
  virtual HRESULT put_DomainFixed(VARIANT_BOOL fixed) = 0;
  virtual HRESULT putref_GeometryDef(IGeometryDef* geometryDef) = 0;

 protected:
  ~IFieldEdit() = default;
};

// An ordered list of fields. FindField and FindFieldByAliasName give -1 (and
// S_OK) for a name that matches nothing; get_Field with an index out of
// range is E_INVALIDARG.
#define ORVANE_DECLARED_IFields
struct IFields : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6B2072E3-23F7-11D1-89D8-006097AFF44E");
  virtual HRESULT get_FieldCount(LONG* count) = 0;
  virtual HRESULT get_Field(LONG index, IField** field) = 0;
  virtual HRESULT FindField(BSTR name, LONG* index) = 0;
  virtual HRESULT FindFieldByAliasName(BSTR alias, LONG* index) = 0;

 protected:
  ~IFields() = default;
};

// A field list being built (class Fields); the fields of a table cannot be
// edited through it. AddField refuses a second field of the same name.
#define ORVANE_DECLARED_IFieldsEdit
struct IFieldsEdit : IFields {
  using base_type = IFields;
  DRAV_INTERFACE_IID("6B2072E4-23F7-11D1-89D8-006097AFF44E");
  virtual HRESULT AddField(IField* field) = 0;

 protected:
  ~IFieldsEdit() = default;
};

// What a geometry field holds: the shape type (point, multipoint, polyline
// or polygon), Z values, M values and the spatial reference. M values are
// not stored by this platform: HasM is always VARIANT_FALSE in a table.
// The spatial-index grids (at most three sizes, in map units; size 0 lets
// the backend choose) are kept by a definition being built and by its
// copies; both backends index shapes their own way (R-tree, GiST), so a
// stored feature class needs none and reports none (GridCount 0).
// get_GridSize with an index outside 0 to GridCount-1 is E_INVALIDARG.
#define ORVANE_DECLARED_IGeometryDef
struct IGeometryDef : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("38580225-61D0-51A5-A4C8-F714EFB38568");
  virtual HRESULT get_GeometryType(halvexGeometryType* type) = 0;
  virtual HRESULT get_HasZ(VARIANT_BOOL* hasZ) = 0;
  virtual HRESULT get_HasM(VARIANT_BOOL* hasM) = 0;
  virtual HRESULT get_SpatialReference(ISpatialReference** spatialReference) = 0;
  virtual HRESULT get_GridCount(LONG* count) = 0;
  virtual HRESULT get_GridSize(LONG index, double* size) = 0;

 protected:
  ~IGeometryDef() = default;
};

#define ORVANE_DECLARED_IGeometryDefEdit
struct IGeometryDefEdit : IGeometryDef {
  using base_type = IGeometryDef;
  DRAV_INTERFACE_IID("439A0D51-3915-11D1-9CA7-0000F8780619");
  virtual HRESULT put_GeometryType(halvexGeometryType type) = 0;
  virtual HRESULT put_HasZ(VARIANT_BOOL hasZ) = 0;
  virtual HRESULT put_HasM(VARIANT_BOOL hasM) = 0;
  virtual HRESULT putref_SpatialReference(ISpatialReference* spatialReference) = 0;
  // 0 to 3 grids; sizes kept where the count keeps them, new ones 0.
  virtual HRESULT put_GridCount(LONG count) = 0;
  // A size of 0 or more for a grid below GridCount (E_INVALIDARG otherwise).
  virtual HRESULT put_GridSize(LONG index, double size) = 0;

 protected:
  ~IGeometryDefEdit() = default;
};

// An attribute domain. Coded-value domains also answer ICodedValueDomain,
// range domains IRangeDomain. A domain handed out by a workspace is that
// workspace's own (see IWorkspaceDomains); its name and field type cannot be
// changed there (ORV_E_NOT_SUPPORTED).
#define ORVANE_DECLARED_IDomain
struct IDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("ED92E100-518B-5A67-BE4E-5BCB3BCB31A3");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Type(halvexDomainType* type) = 0;
  virtual HRESULT get_FieldType(halvexFieldType* type) = 0;
  virtual HRESULT put_FieldType(halvexFieldType type) = 0;
  virtual HRESULT get_Description(BSTR* description) = 0;
  virtual HRESULT put_Description(BSTR description) = 0;
  virtual HRESULT get_Owner(BSTR* owner) = 0;
  virtual HRESULT put_Owner(BSTR owner) = 0;
  virtual HRESULT get_MergePolicy(halvexMergePolicyType* policy) = 0;
  virtual HRESULT put_MergePolicy(halvexMergePolicyType policy) = 0;
  virtual HRESULT get_SplitPolicy(halvexSplitPolicyType* policy) = 0;
  virtual HRESULT put_SplitPolicy(halvexSplitPolicyType policy) = 0;

 protected:
  ~IDomain() = default;
};

// Codes in the order they were added. Code values are numbers or texts
// (VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DATE); AddCode refuses a code
// that is there already and DeleteCode one that is not (ORV_E_DOMAIN_INVALID).
#define ORVANE_DECLARED_ICodedValueDomain
struct ICodedValueDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("66F4941E-C32B-5AE1-92CF-73E5597830E5");
  virtual HRESULT get_CodeCount(LONG* count) = 0;
  virtual HRESULT get_Name(LONG index, BSTR* name) = 0;
  virtual HRESULT get_Value(LONG index, VARIANT* value) = 0;
  virtual HRESULT AddCode(VARIANT value, BSTR name) = 0;
  virtual HRESULT DeleteCode(VARIANT value) = 0;

 protected:
  ~ICodedValueDomain() = default;
};

// A range of numbers or dates, both ends included; VT_EMPTY until set.
#define ORVANE_DECLARED_IRangeDomain
struct IRangeDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1F6E4E9F-63E6-5A53-BAB6-E3AF55558776");
  virtual HRESULT get_MinValue(VARIANT* value) = 0;
  virtual HRESULT put_MinValue(VARIANT value) = 0;
  virtual HRESULT get_MaxValue(VARIANT* value) = 0;
  virtual HRESULT put_MaxValue(VARIANT value) = 0;

 protected:
  ~IRangeDomain() = default;
};

#define ORVANE_DECLARED_IEnumDomain
struct IEnumDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("665BCE9A-1DB1-5ABA-9EB2-2D109C82462E");
  virtual HRESULT Next(IDomain** domain) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumDomain() = default;
};

inline constexpr IID IID_IField = IField::iid;
inline constexpr IID IID_IFieldEdit = IFieldEdit::iid;
inline constexpr IID IID_IFields = IFields::iid;
inline constexpr IID IID_IFieldsEdit = IFieldsEdit::iid;
inline constexpr IID IID_IGeometryDef = IGeometryDef::iid;
inline constexpr IID IID_IGeometryDefEdit = IGeometryDefEdit::iid;
inline constexpr IID IID_IDomain = IDomain::iid;
inline constexpr IID IID_ICodedValueDomain = ICodedValueDomain::iid;
inline constexpr IID IID_IRangeDomain = IRangeDomain::iid;
inline constexpr IID IID_IEnumDomain = IEnumDomain::iid;
