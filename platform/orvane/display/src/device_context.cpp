// The table of device contexts and bitmaps behind device_context.h.
#include "orvane/display/device_context.h"

#include <cairo.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace orvane::display {
namespace {

// Keeps all device contexts and bitmaps in one table and hands out numbers for them. Drawing goes
// from a context to its selected bitmap and on to that bitmap's cairo surface. A bitmap is
// selected into at most one context at a time, and deleting a selected one only marks it until the
// context lets go. The public functions take the table's lock themselves and the mutex is not
// recursive, so none of them may call another locking one while holding it.
struct Bitmap {
  cairo_surface_t* surface = nullptr;
  // Selected into a context: deletion waits for the context to let it go.
  bool selected = false;
  bool delete_pending = false;
};

struct Context {
  bool screen = false;
  // Fixed when the context is made; a later set_screen_dpi does not reach it.
  LONG dpi = 0;
  OLE_HANDLE bitmap = 0;
};

struct Table {
  std::mutex lock;
  OLE_HANDLE next = 1;
  std::unordered_map<OLE_HANDLE, Context> contexts;
  std::unordered_map<OLE_HANDLE, Bitmap> bitmaps;

  // The caller must hold the lock and store the entry before letting go of it, since the handle is
  // not reserved here. Contexts and bitmaps share one number sequence, so a handle never names
  // both.
  OLE_HANDLE new_handle() {
    // Handles wrap past 2^31 - 1 and skip any still in use.
    for (;;) {
      OLE_HANDLE h = next;
      // Wraps to 1, not 0, because 0 means no handle.
      next = next == 0x7fffffff ? 1 : next + 1;
      if (!contexts.count(h) && !bitmaps.count(h)) return h;
    }
  }

  // The caller must hold the lock and have cleared any selection of this bitmap.
  void free_bitmap(OLE_HANDLE h) {
    auto it = bitmaps.find(h);
    if (it == bitmaps.end()) return;
    cairo_surface_destroy(it->second.surface);
    bitmaps.erase(it);
  }
};

Table& table() {
  static Table* t = new Table;  // lives to the end of the process: handles may be freed from static destructors
  return *t;
}

// Atomic because it is read and set without the table's lock.
std::atomic<LONG> g_screen_dpi{96};

}  // namespace

LONG screen_dpi() { return g_screen_dpi.load(); }
void set_screen_dpi(LONG dpi) { g_screen_dpi.store(dpi); }

OLE_HANDLE get_dc(OLE_HANDLE) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  OLE_HANDLE h = t.new_handle();
  t.contexts[h] = Context{true, screen_dpi(), 0};
  return h;
}

void release_dc(OLE_HANDLE, OLE_HANDLE dc) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.contexts.find(dc);
  // Memory contexts are ignored here; they end through delete_dc, which in turn refuses screen
  // contexts.
  if (it != t.contexts.end() && it->second.screen) t.contexts.erase(it);
}

OLE_HANDLE create_compatible_dc(OLE_HANDLE dc) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  // Applies when dc is 0; an unknown non-zero handle fails instead of falling back to it.
  LONG dpi = screen_dpi();
  if (dc) {
    auto it = t.contexts.find(dc);
    if (it == t.contexts.end()) return 0;
    dpi = it->second.dpi;
  }
  OLE_HANDLE h = t.new_handle();
  t.contexts[h] = Context{false, dpi, 0};
  return h;
}

OLE_HANDLE create_compatible_bitmap(OLE_HANDLE dc, LONG width, LONG height) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 0;
  Table& t = table();
  {
    // The lock is held just for this check, so other threads need not wait while cairo allocates
    // the image, up to 16384 * 16384 * 4 bytes, or 1 GiB.
    std::lock_guard<std::mutex> g(t.lock);
    if (!t.contexts.count(dc)) return 0;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports failure through an error surface, not a null pointer, so the status must be
  // asked and the surface destroyed all the same.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return 0;
  }
  std::lock_guard<std::mutex> g(t.lock);
  OLE_HANDLE h = t.new_handle();
  t.bitmaps[h] = Bitmap{s, false, false};
  return h;
}

// Selecting 0 takes the current bitmap out. The answer 0 is ambiguous: it stands for a refusal as
// well as for no bitmap selected before.
OLE_HANDLE select_bitmap(OLE_HANDLE dc, OLE_HANDLE bitmap) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto c = t.contexts.find(dc);
  if (c == t.contexts.end() || c->second.screen) return 0;
  if (bitmap) {
    auto b = t.bitmaps.find(bitmap);
    // A bitmap held by another context is refused; selecting the same one again into its own
    // context is allowed.
    if (b == t.bitmaps.end() || (b->second.selected && c->second.bitmap != bitmap)) return 0;
    b->second.selected = true;
  }
  OLE_HANDLE before = c->second.bitmap;
  c->second.bitmap = bitmap;
  // Selecting the same bitmap again must skip this, or it would be marked unselected, and freed if
  // its deletion is pending, while still in use.
  if (before && before != bitmap) {
    auto old = t.bitmaps.find(before);
    if (old != t.bitmaps.end()) {
      old->second.selected = false;
      if (old->second.delete_pending) t.free_bitmap(before);
    }
  }
  return before;
}

bool delete_dc(OLE_HANDLE dc) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto c = t.contexts.find(dc);
  if (c == t.contexts.end() || c->second.screen) return false;
  // Copied first, because erase invalidates the iterator. With no bitmap it is 0, which the lookup
  // below never finds.
  OLE_HANDLE b = c->second.bitmap;
  t.contexts.erase(c);
  auto it = t.bitmaps.find(b);
  if (it != t.bitmaps.end()) {
    it->second.selected = false;
    if (it->second.delete_pending) t.free_bitmap(b);
  }
  return true;
}

// True also when the deletion is only pending; until then the handle and its image stay usable.
bool delete_bitmap(OLE_HANDLE bitmap) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.bitmaps.find(bitmap);
  if (it == t.bitmaps.end()) return false;
  if (it->second.selected)
    it->second.delete_pending = true;
  else
    t.free_bitmap(bitmap);
  return true;
}

LONG pixels_per_inch(OLE_HANDLE dc) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.contexts.find(dc);
  return it == t.contexts.end() ? 0 : it->second.dpi;
}

OLE_HANDLE selected_bitmap(OLE_HANDLE dc) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.contexts.find(dc);
  return it == t.contexts.end() ? 0 : it->second.bitmap;
}

cairo_surface_t* bitmap_surface(OLE_HANDLE bitmap) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.bitmaps.find(bitmap);
  return it == t.bitmaps.end() ? nullptr : it->second.surface;
}

bool bitmap_size(OLE_HANDLE bitmap, LONG& width, LONG& height) {
  cairo_surface_t* s = bitmap_surface(bitmap);
  if (!s) return false;
  width = cairo_image_surface_get_width(s);
  height = cairo_image_surface_get_height(s);
  return true;
}

// False when the context has no bitmap, as with the screen or an unknown handle.
bool fill_rect(OLE_HANDLE dc, const RECT& rect, LONG rgb) {
  cairo_surface_t* s = bitmap_surface(selected_bitmap(dc));
  if (!s) return false;
  cairo_t* cr = cairo_create(s);
  // The low byte of rgb is red and the third is blue, so 0x000000FF fills with red.
  cairo_set_source_rgb(cr, (rgb & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, ((rgb >> 16) & 0xff) / 255.0);
  // Right and bottom are exclusive: left 10 and right 14 cover the four columns 10 to 13.
  cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Finishes cairo's pending drawing, so code that reads the pixels directly sees the fill.
  cairo_surface_flush(s);
  return true;
}

LONG window_color() { return 0x00FFFFFF; }

// Sets why only on failure.
bool write_bitmap_png(OLE_HANDLE bitmap, const std::string& path, std::string& why) {
  cairo_surface_t* s = bitmap_surface(bitmap);
  if (!s) {
    why = "there is no such bitmap";
    return false;
  }
  cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(st);
    return false;
  }
  return true;
}

// Counts bitmaps whose deletion is pending as well, as they still occupy the table.
std::size_t live_handles() {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.contexts.size() + t.bitmaps.size();
}

}  // namespace orvane::display
