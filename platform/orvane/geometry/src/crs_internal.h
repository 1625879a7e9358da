// What the spatial reference objects (spatial_reference.cpp) share with the
// other PROJ-based parts of the library: the thread's PROJ context, the
// definition of a coordinate system object, and the redefinition of a
// projected one.
#pragma once

#include <proj.h>

#include <memory>
#include <string>

#include "orvane/geometry/interfaces.h"
#include "orvane/geometry/transformations.h"

namespace orvane::geometry::detail {

struct PjDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// Labels that PROJ does not keep with a system's definition.
struct CrsLabels {
  std::string alias;
  std::string abbreviation;
  std::string remarks;
  std::string usage;
};

struct CrsText {
  std::string definition;  // what PROJ builds the system from ("<authority>:n" or WKT)
  std::string name;
  LONG code = 0;
  CrsLabels labels;
  double ellipsoid_a = 0, ellipsoid_b = 0;
};

// The calling thread's PROJ context (PROJ objects never cross threads).
PJ_CONTEXT* thread_proj_context();

// False for an object that is not one of this library's defined coordinate
// systems.
bool crs_text_of(IUnknown* sr, CrsText& out);

// Makes the projected system `sr` the one PROJ builds from `definition`.
HRESULT redefine_projected(IUnknown* sr, const std::string& definition, const CrsLabels& labels);

// IProjectedCoordinateSystemParts and IProjectedCoordinateSystemEdit of a
// projected system (tear-offs over `owner`); E_NOINTERFACE for other IIDs.
HRESULT query_projected_parts(IUnknown* owner, REFIID riid, void** ppv);

HRESULT create_geocentric_translation_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_latlon_format_class(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::geometry::detail
