// What the platform's code on OGR shares (the shapefile backend and the
// geoprocessing tools): owning holders of OGR handles, GDAL's last error as
// text, and the mapping between OGR's field and geometry types and the
// platform's. Part of the build tree only; not installed.
#pragma once

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <memory>
#include <string>

#include "orvane/geodatabase/enums.h"
#include "orvane/geometry/interfaces.h"

namespace orvane::geodatabase::ogr {

struct DatasetCloser {
  void operator()(void* ds) const {
    if (ds) GDALClose(ds);
  }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct FeatureDeleter {
  void operator()(void* f) const {
    if (f) OGR_F_Destroy(f);
  }
};
using Feature = std::unique_ptr<void, FeatureDeleter>;

struct SrsReleaser {
  void operator()(void* s) const {
    if (s) OSRRelease(s);
  }
};
using Srs = std::unique_ptr<void, SrsReleaser>;

inline std::string gdal_error() {
  std::string e = CPLGetLastErrorMsg();
  return e.empty() ? std::string("unknown GDAL error") : e;
}

// The platform's field type of an OGR field (64-bit integers as doubles).
inline halvexFieldType field_type(OGRFieldType t) {
  switch (t) {
    case OFTInteger: return halvexFieldTypeInteger;
    case OFTInteger64:
    case OFTReal: return halvexFieldTypeDouble;
    case OFTDate:
    case OFTDateTime: return halvexFieldTypeDate;
    default: return halvexFieldTypeString;
  }
}
inline OGRFieldType ogr_field_type(halvexFieldType t) {
  switch (t) {
    case halvexFieldTypeSmallInteger:
    case halvexFieldTypeInteger: return OFTInteger;
    case halvexFieldTypeSingle:
    case halvexFieldTypeDouble: return OFTReal;
    case halvexFieldTypeDate: return OFTDateTime;
    default: return OFTString;
  }
}

// The platform's shape type of an OGR layer (multi-lines are polylines,
// multi-polygons polygons); null for what it has none of.
inline halvexGeometryType shape_type(OGRwkbGeometryType t) {
  switch (wkbFlatten(t)) {
    case wkbPoint: return halvexGeometryPoint;
    case wkbMultiPoint: return halvexGeometryMultipoint;
    case wkbLineString:
    case wkbMultiLineString: return halvexGeometryPolyline;
    case wkbPolygon:
    case wkbMultiPolygon: return halvexGeometryPolygon;
    default: return halvexGeometryNull;
  }
}
inline OGRwkbGeometryType ogr_geometry_type(halvexGeometryType t) {
  switch (t) {
    case halvexGeometryPoint: return wkbPoint;
    case halvexGeometryMultipoint: return wkbMultiPoint;
    case halvexGeometryPolyline: return wkbLineString;
    case halvexGeometryPolygon: return wkbPolygon;
    default: return wkbUnknown;
  }
}

}  // namespace orvane::geodatabase::ogr
