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

inline constexpr CLSID CLSID_RgbColor = make_guid("7EE9C496-D123-11D0-8383-080009B996CC");
inline constexpr CLSID CLSID_CmykColor = make_guid("7EE9C497-D123-11D0-8383-080009B996CC");
inline constexpr CLSID CLSID_SimpleLineSymbol = make_guid("7914E5F9-C892-11D0-8BB6-080009EE4E41");
inline constexpr CLSID CLSID_SimpleFillSymbol = make_guid("7914E603-C892-11D0-8BB6-080009EE4E41");
inline constexpr CLSID CLSID_SimpleMarkerSymbol = make_guid("7914E5FE-C892-11D0-8BB6-080009EE4E41");
inline constexpr CLSID CLSID_GradientFillSymbol = make_guid("A94A7FA3-1BE2-5C5D-A9F6-2C17F2B35EA1");
inline constexpr CLSID CLSID_TextSymbol = make_guid("B65A3E74-2993-11D1-9A43-0080C7EC5C96");
inline constexpr CLSID CLSID_StdFont = make_guid("0BE35203-8F91-11CE-9DE3-00AA004BB851");
inline constexpr CLSID CLSID_DisplayTransformation = make_guid("EB16E596-B4F7-11D0-865F-0000F8751720");
// A display of its own memory device context and bitmap (see create_display).
inline constexpr CLSID CLSID_SimpleDisplay = make_guid("F8E288FB-8BF8-5D21-8FE0-EE9DA1486276");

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

// A program that sees these declarations also loads the library that serves
// their classes (see the same anchor in orvane/system/interfaces.h).
[[gnu::used]] inline HRESULT (*const orvane_display_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::display::create_display_object;
