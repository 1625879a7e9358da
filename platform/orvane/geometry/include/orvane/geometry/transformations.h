// Datum transformations and the parts of a projected coordinate system.
//
// A geotransformation moves coordinates between two geographic coordinate
// systems on different datums. The geocentric translation is the classic
// three-parameter shift: geodetic coordinates on the source ellipsoid at
// height 0 become earth-centred Cartesian coordinates, the translation
// (metres) is added, and the result becomes geodetic coordinates on the
// target ellipsoid; the reverse direction subtracts it and runs from the
// target ellipsoid back to the source one.
//
// A projected coordinate system can be taken apart (projection, linear unit,
// parameters, labels) and defined again from such parts on any geographic
// coordinate system, which is how a projection made for one datum is moved
// onto another.
#pragma once

#include "orvane/geometry/interfaces.h"

#define ORVANE_DECLARED_halvexTransformDirection
enum halvexTransformDirection : int {
  halvexTransformForward = 0,
  halvexTransformReverse = 1,
};

// The interfaces of this header, generated from platform/orvane/geometry/idl/transformations.idl.
#include "orvane/geometry/idl/transformations.h"
#include "orvane/geometry/idl/coclasses.h"

// A projected system holds at most this many parameters.
inline constexpr LONG kMaxProjectionParameters = 16;
