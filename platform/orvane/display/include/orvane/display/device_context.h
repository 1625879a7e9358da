// Device contexts and bitmaps: the small part of a windowing system's
// drawing handles that this system uses, on cairo image surfaces.
//
// Handles are 32-bit numbers (OLE_HANDLE) kept in one process-wide table
// guarded by a lock; 0 is no handle. A bitmap is a 32-bit ARGB image (the
// alpha byte is always opaque); a memory device context draws into the
// bitmap selected into it. "The screen" is a device context without a
// bitmap whose resolution is screen_dpi().
//
//   get_dc(window)                 the screen's context (any window)
//   release_dc(window, dc)         gives it back
//   create_compatible_dc(dc)       a new memory context of dc's resolution
//   create_compatible_bitmap(dc, w, h)
//                                  a new bitmap; 0 when w or h is below 1 or
//                                  above kMaxBitmapSide
//   select_bitmap(dc, bitmap)      selects it, answers the one selected before
//   delete_dc(dc), delete_bitmap(bitmap)
//                                  a bitmap selected into a context is deleted
//                                  with the context's next selection or
//                                  deletion, not before
//   pixels_per_inch(dc)            its vertical resolution (0 when unknown)
//   fill_rect(dc, rect, rgb)       fills a rectangle of the selected bitmap
//   window_color()                 the system's window colour, white
#pragma once

#include <cstdint>
#include <string>

#include "orvane/com/types.h"

// A rectangle of device pixels; right and bottom lie outside it.
#ifndef ORVANE_DECLARED_RECT
#define ORVANE_DECLARED_RECT
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
#endif

typedef struct _cairo_surface cairo_surface_t;

namespace orvane::display {

// The largest side of a bitmap, in pixels.
inline constexpr LONG kMaxBitmapSide = 16384;

OLE_HANDLE get_dc(OLE_HANDLE window);
void release_dc(OLE_HANDLE window, OLE_HANDLE dc);
OLE_HANDLE create_compatible_dc(OLE_HANDLE dc);
OLE_HANDLE create_compatible_bitmap(OLE_HANDLE dc, LONG width, LONG height);
OLE_HANDLE select_bitmap(OLE_HANDLE dc, OLE_HANDLE bitmap);
bool delete_dc(OLE_HANDLE dc);
bool delete_bitmap(OLE_HANDLE bitmap);
LONG pixels_per_inch(OLE_HANDLE dc);
bool fill_rect(OLE_HANDLE dc, const RECT& rect, LONG rgb);
LONG window_color();

// The screen's resolution; tests set it (0 stands for a device that reports
// none). 96 at start.
LONG screen_dpi();
void set_screen_dpi(LONG dpi);

// The bitmap selected into a memory context, and the image of a bitmap
// (owned by the table; valid until the bitmap is deleted). Null for a handle
// that is not there.
OLE_HANDLE selected_bitmap(OLE_HANDLE dc);
cairo_surface_t* bitmap_surface(OLE_HANDLE bitmap);
bool bitmap_size(OLE_HANDLE bitmap, LONG& width, LONG& height);
// Writes a bitmap as a PNG file; false (with `why`) when it cannot.
bool write_bitmap_png(OLE_HANDLE bitmap, const std::string& path, std::string& why);

// How many handles are live (for tests that check nothing leaks).
std::size_t live_handles();

}  // namespace orvane::display
