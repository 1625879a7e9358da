// The geodatabase interfaces of rows: rows, features, their buffers and
// their changes.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// Values of one row by field index (the index in get_Fields). An index out
// of range (-1 included) is ORV_E_FIELD_NOT_FOUND; a value that does not
// suit the field is ORV_E_VALUE_TYPE (or ORV_E_VALUE_TOO_LONG,
// ORV_E_FIELD_NOT_EDITABLE) and leaves the buffer as it was. The OID field
// is not editable. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IRowBuffer
struct IRowBuffer : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("FF8D9BB2-E3CE-505F-9DC0-01BECBED1A16");
  virtual HRESULT get_Value(LONG index, VARIANT* value) = 0;
  virtual HRESULT put_Value(LONG index, VARIANT value) = 0;
  virtual HRESULT get_Fields(IFields** fields) = 0;

 protected:
  ~IRowBuffer() = default;
};

// A row of a table. Store writes the changed values (NOT NULL fields are
// checked then: ORV_E_VALUE_NULL); Delete removes the row. Forwarded by the
// fault wrapper.
#define ORVANE_DECLARED_IRow
struct IRow : IRowBuffer {
  using base_type = IRowBuffer;
  DRAV_INTERFACE_IID("9EA3D1CC-84C3-55AF-BD20-47D78AED1B51");
  virtual HRESULT get_HasOID(VARIANT_BOOL* hasOID) = 0;
  virtual HRESULT get_OID(LONG* OID) = 0;
  virtual HRESULT get_Table(ITable** table) = 0;
  virtual HRESULT Store() = 0;
  virtual HRESULT Delete() = 0;

 protected:
  ~IRow() = default;
};

// A row of an object class.
#define ORVANE_DECLARED_IObject
struct IObject : IRow {
  using base_type = IRow;
  DRAV_INTERFACE_IID("9E82CBA2-7AD1-5FE5-940D-A78FCF8C308A");
  virtual HRESULT get_Class(IObjectClass** objectClass) = 0;

 protected:
  ~IObject() = default;
};

// Values and shape for a feature insert cursor. The shape is also the value
// of the shape field. putref_Shape keeps the caller's geometry;
// put_ShapeCopy and get_ShapeCopy copy.
#define ORVANE_DECLARED_IFeatureBuffer
struct IFeatureBuffer : IRowBuffer {
  using base_type = IRowBuffer;
  DRAV_INTERFACE_IID("AED05E67-1007-5BBA-B6C3-5184FB7AA22F");
  virtual HRESULT get_Shape(IGeometry** shape) = 0;
  virtual HRESULT putref_Shape(IGeometry* shape) = 0;
  virtual HRESULT get_ShapeCopy(IGeometry** shape) = 0;
  virtual HRESULT put_ShapeCopy(IGeometry* shape) = 0;

 protected:
  ~IFeatureBuffer() = default;
};

// A feature: a row of a feature class with its shape. A shape whose type
// differs from the class's shape type is refused with ORV_E_VALUE_TYPE.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IFeature
struct IFeature : IObject {
  using base_type = IObject;
  DRAV_INTERFACE_IID("B333EB42-A05F-5589-BC08-332F5AB85DBE");
  virtual HRESULT get_Shape(IGeometry** shape) = 0;
  virtual HRESULT putref_Shape(IGeometry* shape) = 0;
  virtual HRESULT get_ShapeCopy(IGeometry** shape) = 0;
  virtual HRESULT put_ShapeCopy(IGeometry* shape) = 0;

 protected:
  ~IFeature() = default;
};

// What changed in a row since it was read or last stored. Forwarded by the
// fault wrapper.
#define ORVANE_DECLARED_IRowChanges
struct IRowChanges : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4E6EB359-FBE5-59AF-BDC0-3AF288979C4D");
  virtual HRESULT get_ValueChanged(LONG index, VARIANT_BOOL* changed) = 0;
  virtual HRESULT get_OriginalValue(LONG index, VARIANT* value) = 0;

 protected:
  ~IRowChanges() = default;
};

// Whether a feature's shape changed, and the shape it had before (null for a
// feature that had none).
#define ORVANE_DECLARED_IFeatureChanges
struct IFeatureChanges : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BE6330B2-3ED7-57C3-9378-D6281A47275A");
  virtual HRESULT get_ShapeChanged(VARIANT_BOOL* changed) = 0;
  virtual HRESULT get_OriginalShape(IGeometry** shape) = 0;

 protected:
  ~IFeatureChanges() = default;
};

inline constexpr IID IID_IRowBuffer = IRowBuffer::iid;
inline constexpr IID IID_IRow = IRow::iid;
inline constexpr IID IID_IObject = IObject::iid;
inline constexpr IID IID_IFeatureBuffer = IFeatureBuffer::iid;
inline constexpr IID IID_IFeature = IFeature::iid;
inline constexpr IID IID_IRowChanges = IRowChanges::iid;
inline constexpr IID IID_IFeatureChanges = IFeatureChanges::iid;
