// The interfaces of the platform's display library as far as this system
// uses it: colours, the simple symbols and the text symbol with its font,
// display transformations and displays that draw into device contexts.
//
// Declared like the other platform interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`; each is
// preceded by `ORVANE_DECLARED_<Name>` for the type library's header.
//
// Units: symbol widths and sizes are points (1/72 inch) and turn into pixels
// by the resolution of the transformation they are set up with; map
// coordinates turn into device pixels by a display transformation.
//
// Threading: apartment model; a display and its symbols are used by one
// thread at a time.
#pragma once

#include "orvane/com/interfaces.h"
#include "orvane/display/device_context.h"
#include "orvane/geometry/interfaces.h"

// ---------------------------------------------------------------- enumerations

// The enumerations of this header, generated from platform/orvane/display/idl/enums.idl.
#include "orvane/display/idl/enums.h"

// Horizontal and vertical placement of a text about its anchor point.
enum halvexTextHorizontalAlignment : int {
  halvexTHALeft = 0,
  halvexTHACenter = 1,
  halvexTHARight = 2,
  halvexTHAFull = 3,
};
enum halvexTextVerticalAlignment : int {
  halvexTVATop = 0,
  halvexTVACenter = 1,
  halvexTVABaseline = 2,
  halvexTVABottom = 3,
};

// Raster operations of a symbol's pen (the values of the Windows R2_ codes):
// copy draws the colour; not-XOR-pen inverts the XOR of pen and screen, so
// drawing the same shape twice restores every pixel.
inline constexpr LONG kRopCopyPen = 13;
inline constexpr LONG kRopNotXorPen = 10;

// The interfaces of this header, generated from platform/orvane/display/idl/interfaces.idl.
#include "orvane/display/idl/interfaces.h"
#include "orvane/display/idl/coclasses.h"

// ---------------------------------------------------------------- transformations

// Bounds: the full extent; VisibleBounds: what the device frame shows;
// FittedBounds: the visible bounds widened to the frame's proportions about
// their centre, which is what maps onto the frame. Rotation turns the map
// about the centre of the fitted bounds, in degrees counter-clockwise. The
// envelopes are copies both ways. FromMapPoint and ToMapPoint convert one
// point.
#define ORVANE_DECLARED_IDisplayTransformation
struct IDisplayTransformation : ITransformation {
  using base_type = ITransformation;
  DRAV_INTERFACE_IID("359F1D73-1BB1-5482-8F02-A69B403D041D");
  virtual HRESULT get_Bounds(IEnvelope** bounds) = 0;
  virtual HRESULT put_Bounds(IEnvelope* bounds) = 0;
  virtual HRESULT get_VisibleBounds(IEnvelope** bounds) = 0;
  virtual HRESULT put_VisibleBounds(IEnvelope* bounds) = 0;
  virtual HRESULT get_FittedBounds(IEnvelope** bounds) = 0;
  virtual HRESULT get_DeviceFrame(RECT* frame) = 0;
  virtual HRESULT put_DeviceFrame(RECT* frame) = 0;
  virtual HRESULT get_Rotation(double* degrees) = 0;
  virtual HRESULT put_Rotation(double degrees) = 0;
  virtual HRESULT get_SpatialReference(ISpatialReference** sr) = 0;
  virtual HRESULT putref_SpatialReference(ISpatialReference* sr) = 0;
  virtual HRESULT FromMapPoint(IPoint* mapPoint, double* x, double* y) = 0;
  virtual HRESULT ToMapPoint(double x, double y, IPoint** mapPoint) = 0;

 protected:
  ~IDisplayTransformation() = default;
};

// ---------------------------------------------------------------- classes

// A display of its own memory device context and bitmap (see create_display).

inline constexpr IID IID_IDisplayTransformation = IDisplayTransformation::iid;

namespace orvane::display {

// A new display with a memory device context of its own holding a bitmap of
// width x height pixels (filled with the window colour) at `dpi`, and a
// display transformation whose device frame is the whole bitmap and whose
// visible bounds are (0, 0)-(width, height) until changed. The display
// deletes its context and bitmap when it goes.
HRESULT create_display(LONG width, LONG height, double dpi, IDisplay** display);

HRESULT create_display_object(REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace orvane::display
