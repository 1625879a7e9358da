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

#define ORVANE_DECLARED_halvexSimpleLineStyle
enum halvexSimpleLineStyle : int {
  halvexSLSSolid = 0,
  halvexSLSDash = 1,
  halvexSLSDot = 2,
  halvexSLSDashDot = 3,
  halvexSLSDashDotDot = 4,
  halvexSLSNull = 5,
  halvexSLSInsideFrame = 6,
};

#define ORVANE_DECLARED_halvexSimpleFillStyle
enum halvexSimpleFillStyle : int {
  halvexSFSSolid = 0,
  halvexSFSNull = 1,
  halvexSFSHorizontal = 2,
  halvexSFSVertical = 3,
  halvexSFSForwardDiagonal = 4,
  halvexSFSBackwardDiagonal = 5,
  halvexSFSCross = 6,
  halvexSFSDiagonalCross = 7,
};

#define ORVANE_DECLARED_halvexSimpleMarkerStyle
enum halvexSimpleMarkerStyle : int {
  halvexSMSCircle = 0,
  halvexSMSSquare = 1,
  halvexSMSCross = 2,
  halvexSMSX = 3,
  halvexSMSDiamond = 4,
};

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

// ---------------------------------------------------------------- colours

// A colour. RGB is the colour as 0x00BBGGRR (components clamped to 0-255);
// a null colour draws nothing.
#define ORVANE_DECLARED_IColor
struct IColor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("C13D5A5C-326C-5282-8FAB-924C29701671");
  virtual HRESULT get_RGB(LONG* rgb) = 0;
  virtual HRESULT get_NullColor(VARIANT_BOOL* isNull) = 0;
  virtual HRESULT put_NullColor(VARIANT_BOOL isNull) = 0;

 protected:
  ~IColor() = default;
};

// Components as they were put (no range check; RGB clamps them).
#define ORVANE_DECLARED_IRgbColor
struct IRgbColor : IColor {
  using base_type = IColor;
  DRAV_INTERFACE_IID("9A69048C-BD48-54E3-9753-E6022BD47D25");
  virtual HRESULT get_Red(LONG* value) = 0;
  virtual HRESULT put_Red(LONG value) = 0;
  virtual HRESULT get_Green(LONG* value) = 0;
  virtual HRESULT put_Green(LONG value) = 0;
  virtual HRESULT get_Blue(LONG* value) = 0;
  virtual HRESULT put_Blue(LONG value) = 0;

 protected:
  ~IRgbColor() = default;
};

// Components 0-100 by convention, kept as put; RGB converts them.
#define ORVANE_DECLARED_ICmykColor
struct ICmykColor : IColor {
  using base_type = IColor;
  DRAV_INTERFACE_IID("63B677F6-6E26-56C7-99B0-88E92AEDD2B4");
  virtual HRESULT get_Cyan(LONG* value) = 0;
  virtual HRESULT put_Cyan(LONG value) = 0;
  virtual HRESULT get_Magenta(LONG* value) = 0;
  virtual HRESULT put_Magenta(LONG value) = 0;
  virtual HRESULT get_Yellow(LONG* value) = 0;
  virtual HRESULT put_Yellow(LONG value) = 0;
  virtual HRESULT get_Black(LONG* value) = 0;
  virtual HRESULT put_Black(LONG value) = 0;

 protected:
  ~ICmykColor() = default;
};

// ---------------------------------------------------------------- transformations

// Map coordinates to device pixels at a resolution (pixels per inch).
#define ORVANE_DECLARED_ITransformation
struct ITransformation : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("E47DDE97-757C-59BD-B4FD-A366474F3525");
  virtual HRESULT get_Resolution(double* dpi) = 0;
  virtual HRESULT put_Resolution(double dpi) = 0;

 protected:
  ~ITransformation() = default;
};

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

// ---------------------------------------------------------------- symbols

// A symbol draws geometries into the device context it was set up with,
// through the transformation it was set up with. Draw outside SetupDC/ResetDC
// is E_UNEXPECTED; a geometry of a kind the symbol does not draw is
// E_INVALIDARG. ROP2 is one of the kRop values above.
#define ORVANE_DECLARED_ISymbol
struct ISymbol : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("9854B859-04FD-55DD-ACEA-A536ACEDBD95");
  virtual HRESULT SetupDC(OLE_HANDLE hDC, ITransformation* transformation) = 0;
  virtual HRESULT ResetDC() = 0;
  virtual HRESULT Draw(IGeometry* geometry) = 0;
  virtual HRESULT get_ROP2(LONG* rop) = 0;
  virtual HRESULT put_ROP2(LONG rop) = 0;

 protected:
  ~ISymbol() = default;
};

// The colour properties keep the colour object given (not a copy).
#define ORVANE_DECLARED_ILineSymbol
struct ILineSymbol : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BBAD0FBC-A16B-52A3-B14C-5E6152243B37");
  virtual HRESULT get_Color(IColor** color) = 0;
  virtual HRESULT put_Color(IColor* color) = 0;
  virtual HRESULT get_Width(double* points) = 0;
  virtual HRESULT put_Width(double points) = 0;

 protected:
  ~ILineSymbol() = default;
};

#define ORVANE_DECLARED_ISimpleLineSymbol
struct ISimpleLineSymbol : ILineSymbol {
  using base_type = ILineSymbol;
  DRAV_INTERFACE_IID("496055AD-8FA3-5135-8822-A9768840B744");
  virtual HRESULT get_Style(halvexSimpleLineStyle* style) = 0;
  virtual HRESULT put_Style(halvexSimpleLineStyle style) = 0;

 protected:
  ~ISimpleLineSymbol() = default;
};

#define ORVANE_DECLARED_IFillSymbol
struct IFillSymbol : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("84EF025B-DBD4-539C-A370-D54EF783C9E8");
  virtual HRESULT get_Color(IColor** color) = 0;
  virtual HRESULT put_Color(IColor* color) = 0;
  virtual HRESULT get_Outline(ILineSymbol** outline) = 0;
  virtual HRESULT put_Outline(ILineSymbol* outline) = 0;

 protected:
  ~IFillSymbol() = default;
};

#define ORVANE_DECLARED_ISimpleFillSymbol
struct ISimpleFillSymbol : IFillSymbol {
  using base_type = IFillSymbol;
  DRAV_INTERFACE_IID("2D12CEC9-10D1-5A7E-B51C-3727230A5FE2");
  virtual HRESULT get_Style(halvexSimpleFillStyle* style) = 0;
  virtual HRESULT put_Style(halvexSimpleFillStyle style) = 0;

 protected:
  ~ISimpleFillSymbol() = default;
};

// A fill that runs from one colour (Color) to another (ToColor) across the
// shape, left to right.
#define ORVANE_DECLARED_IGradientFillSymbol
struct IGradientFillSymbol : IFillSymbol {
  using base_type = IFillSymbol;
  DRAV_INTERFACE_IID("1272E1B0-204C-11D3-A3F2-0004AC1B1D86");
  virtual HRESULT get_ToColor(IColor** color) = 0;
  virtual HRESULT put_ToColor(IColor* color) = 0;

 protected:
  ~IGradientFillSymbol() = default;
};

#define ORVANE_DECLARED_IMarkerSymbol
struct IMarkerSymbol : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("8F02ACB7-DA13-56B1-8BBA-15D910C76420");
  virtual HRESULT get_Color(IColor** color) = 0;
  virtual HRESULT put_Color(IColor* color) = 0;
  virtual HRESULT get_Size(double* points) = 0;
  virtual HRESULT put_Size(double points) = 0;

 protected:
  ~IMarkerSymbol() = default;
};

#define ORVANE_DECLARED_ISimpleMarkerSymbol
struct ISimpleMarkerSymbol : IMarkerSymbol {
  using base_type = IMarkerSymbol;
  DRAV_INTERFACE_IID("AD91BD4F-6D1A-5701-8865-536609CFE0DB");
  virtual HRESULT get_Style(halvexSimpleMarkerStyle* style) = 0;
  virtual HRESULT put_Style(halvexSimpleMarkerStyle style) = 0;

 protected:
  ~ISimpleMarkerSymbol() = default;
};

// The font of a text symbol (class StdFont): its face name and size in
// points. IFontDisp is the same object's automation face.
#define ORVANE_DECLARED_IFont
struct IFont : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("DAAD2342-ABBF-54A7-9672-823E6E1E5559");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Size(double* points) = 0;
  virtual HRESULT put_Size(double points) = 0;

 protected:
  ~IFont() = default;
};

#define ORVANE_DECLARED_IFontDisp
struct IFontDisp : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("9D165254-9D44-5EE0-ADBF-97CD9D1FD003");

 protected:
  ~IFontDisp() = default;
};

// A text symbol draws no geometry in this system: Draw is E_NOTIMPL.
#define ORVANE_DECLARED_ITextSymbol
struct ITextSymbol : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("34423154-2FD5-5DC6-B312-6726EF99A027");
  virtual HRESULT get_Color(IColor** color) = 0;
  virtual HRESULT put_Color(IColor* color) = 0;
  virtual HRESULT get_Font(IFontDisp** font) = 0;
  virtual HRESULT put_Font(IFontDisp* font) = 0;
  virtual HRESULT get_Size(double* points) = 0;
  virtual HRESULT put_Size(double points) = 0;
  virtual HRESULT get_Angle(double* degrees) = 0;
  virtual HRESULT put_Angle(double degrees) = 0;
  virtual HRESULT get_HorizontalAlignment(halvexTextHorizontalAlignment* alignment) = 0;
  virtual HRESULT put_HorizontalAlignment(halvexTextHorizontalAlignment alignment) = 0;
  virtual HRESULT get_VerticalAlignment(halvexTextVerticalAlignment* alignment) = 0;
  virtual HRESULT put_VerticalAlignment(halvexTextVerticalAlignment alignment) = 0;
  virtual HRESULT get_RightToLeft(VARIANT_BOOL* rightToLeft) = 0;
  virtual HRESULT put_RightToLeft(VARIANT_BOOL rightToLeft) = 0;

 protected:
  ~ITextSymbol() = default;
};

// ---------------------------------------------------------------- displays

// A display draws into a device context through its display transformation.
// StartDrawing takes the device context to draw on (cacheID -1: no cache);
// the Draw calls use the symbol last set and need a drawing in progress
// (E_UNEXPECTED otherwise); FinishDrawing ends it. hDC is the context of
// the drawing in progress, else the display's own.
#define ORVANE_DECLARED_IDisplay
struct IDisplay : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("10790FD9-2C5C-552F-A199-193DCF677E76");
  virtual HRESULT get_DisplayTransformation(IDisplayTransformation** transformation) = 0;
  virtual HRESULT putref_DisplayTransformation(IDisplayTransformation* transformation) = 0;
  virtual HRESULT get_hDC(OLE_HANDLE* hDC) = 0;
  virtual HRESULT StartDrawing(OLE_HANDLE hDC, SHORT cacheID) = 0;
  virtual HRESULT FinishDrawing() = 0;
  virtual HRESULT SetSymbol(ISymbol* symbol) = 0;
  virtual HRESULT DrawPoint(IGeometry* point) = 0;
  virtual HRESULT DrawPolyline(IGeometry* polyline) = 0;
  virtual HRESULT DrawPolygon(IGeometry* polygon) = 0;

 protected:
  ~IDisplay() = default;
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

inline constexpr IID IID_IColor = IColor::iid;
inline constexpr IID IID_IRgbColor = IRgbColor::iid;
inline constexpr IID IID_ICmykColor = ICmykColor::iid;
inline constexpr IID IID_ITransformation = ITransformation::iid;
inline constexpr IID IID_IDisplayTransformation = IDisplayTransformation::iid;
inline constexpr IID IID_ISymbol = ISymbol::iid;
inline constexpr IID IID_ILineSymbol = ILineSymbol::iid;
inline constexpr IID IID_ISimpleLineSymbol = ISimpleLineSymbol::iid;
inline constexpr IID IID_IFillSymbol = IFillSymbol::iid;
inline constexpr IID IID_ISimpleFillSymbol = ISimpleFillSymbol::iid;
inline constexpr IID IID_IGradientFillSymbol = IGradientFillSymbol::iid;
inline constexpr IID IID_IMarkerSymbol = IMarkerSymbol::iid;
inline constexpr IID IID_ISimpleMarkerSymbol = ISimpleMarkerSymbol::iid;
inline constexpr IID IID_IFont = IFont::iid;
inline constexpr IID IID_IFontDisp = IFontDisp::iid;
inline constexpr IID IID_ITextSymbol = ITextSymbol::iid;
inline constexpr IID IID_IDisplay = IDisplay::iid;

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
