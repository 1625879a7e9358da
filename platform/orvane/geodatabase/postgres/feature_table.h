// The layout of a feature class on PostgreSQL: a table in its owner's schema
// with an integer object ID key and a PostGIS geometry column typed with its
// geometry kind and spatial reference (geometry(POINT, 4326)), so that the
// table is listed in PostGIS's geometry_columns and GDAL's PostgreSQL
// driver reads it as a layer.
#pragma once

#include <string>

#include "connection.h"

namespace orvane::geodatabase::detail::pg {

struct GeometryColumn {
  std::string name;  // "SHAPE"
  std::string kind;  // POINT, LINESTRING, POLYGON, MULTIPOINT, MULTILINESTRING, MULTIPOLYGON, GEOMETRY
  int srid = 0;
  bool has_z = false;
};

// Creates the owner's schema when missing (and the PostGIS extension when
// the database has none), then the table. Fails for an unknown geometry
// kind or a negative spatial reference id.
void create_feature_table(Connection& connection, const std::string& owner, const std::string& name,
                          const std::string& oid_column, const GeometryColumn& geometry);

}  // namespace orvane::geodatabase::detail::pg
