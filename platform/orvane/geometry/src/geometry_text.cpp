// Geometries from WKT and GeoJSON text (see geometry_text.h).
#include "orvane/geometry/geometry_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "geos_bridge.h"
#include "orvane/com/object.h"
#include "orvane/geometry/gpkg_blob.h"

namespace orvane::geometry {
namespace {

using detail::GeosPtr;

HRESULT refuse(const std::string& text) { return com::report_error(E_INVALIDARG, text, "Geometry", IGeometry::iid); }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && blank(text[at])) ++at;
  return at;
}

// The 1-based position of the character that starts at byte `at` of UTF-8
// text (continuation bytes do not count).
std::size_t character_position(std::string_view text, std::size_t at) {
  std::size_t n = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// Where a WKT geometry ends: after the parenthesis that closes its first
// one, or after the word EMPTY of a geometry without coordinates. Npos when
// neither is found (GEOS then says what is wrong).
std::size_t wkt_end(std::string_view text) {
  std::size_t at = skip_blanks(text, 0);
  for (;;) {
    const std::size_t word = at;
    while (at < text.size() && ((text[at] >= 'A' && text[at] <= 'Z') || (text[at] >= 'a' && text[at] <= 'z'))) ++at;
    if (at == word) break;
    std::string upper(text.substr(word, at - word));
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper == "EMPTY") return at;
    at = skip_blanks(text, at);
  }
  if (at >= text.size() || text[at] != '(') return std::string_view::npos;
  int depth = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == '(') ++depth;
    if (text[at] == ')' && --depth == 0) return at + 1;
  }
  return std::string_view::npos;
}

// Nothing but blanks after `end`.
HRESULT check_nothing_follows(std::string_view text, std::size_t end, const char* what) {
  const std::size_t rest = skip_blanks(text, end);
  if (rest >= text.size()) return S_OK;
  return refuse(std::string("Text follows the ") + what + " geometry, from character " +
                std::to_string(character_position(text, rest)) + " on; a shape is one geometry and nothing else");
}

// The index of the quotation mark that closes the JSON string opening at
// `at`, or the text's size.
std::size_t string_end(std::string_view json, std::size_t at) {
  for (++at; at < json.size(); ++at) {
    if (json[at] == '\\')
      ++at;
    else if (json[at] == '"')
      return at;
  }
  return json.size();
}

// The "type" member of the top-level object of JSON text that GEOS has read,
// or "".
std::string top_level_type(std::string_view json) {
  int depth = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      const std::size_t end = string_end(json, i);
      if (depth == 1 && json.substr(i + 1, end - i - 1) == "type") {
        std::size_t at = skip_blanks(json, end + 1);
        if (at < json.size() && json[at] == ':') {
          at = skip_blanks(json, at + 1);
          if (at < json.size() && json[at] == '"')
            return std::string(json.substr(at + 1, string_end(json, at) - at - 1));
        }
      }
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return {};
}

// A GEOS geometry as one of ours, by its WKB (2D, as areas of interest and
// the other shapes typed in are kept).
HRESULT hand_over(const GEOSGeometry* g, IGeometry** out) {
  GEOSContextHandle_t h = detail::geos_context();
  GEOSWKBWriter* writer = GEOSWKBWriter_create_r(h);
  if (!writer) return E_OUTOFMEMORY;
  GEOSWKBWriter_setByteOrder_r(h, writer, GEOS_WKB_NDR);
  std::size_t size = 0;
  unsigned char* bytes = GEOSWKBWriter_write_r(h, writer, g, &size);
  GEOSWKBWriter_destroy_r(h, writer);
  if (!bytes) return detail::geos_failure("The shape cannot be written as WKB", IGeometry::iid);
  const std::vector<std::uint8_t> wkb(bytes, bytes + size);
  GEOSFree_r(h, bytes);
  return wkb_decode(wkb.data(), wkb.size(), out);
}

HRESULT failed_read(const char* what) {
  const std::string& why = detail::geos_last_error();
  return refuse(std::string("The text is no valid ") + what + (why.empty() ? std::string() : ": " + why));
}

}  // namespace

HRESULT geometry_from_wkt(std::string_view text, IGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (const std::size_t end = wkt_end(text); end != std::string_view::npos)
    if (HRESULT hr = check_nothing_follows(text, end, "WKT"); FAILED(hr)) return hr;
  GEOSContextHandle_t h = detail::geos_context();
  GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
  if (!reader) return E_OUTOFMEMORY;
  detail::geos_clear_error();
  const std::string terminated(text);
  GeosPtr g(GEOSWKTReader_read_r(h, reader, terminated.c_str()));
  GEOSWKTReader_destroy_r(h, reader);
  if (!g) return failed_read("WKT");
  return hand_over(g.get(), geometry);
}

HRESULT geometry_from_geojson(std::string_view text, IGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  GEOSContextHandle_t h = detail::geos_context();
  GEOSGeoJSONReader* reader = GEOSGeoJSONReader_create_r(h);
  if (!reader) return E_OUTOFMEMORY;
  detail::geos_clear_error();
  const std::string terminated(text);
  GeosPtr g(GEOSGeoJSONReader_readGeometry_r(h, reader, terminated.c_str()));
  GEOSGeoJSONReader_destroy_r(h, reader);
  if (!g) return failed_read("GeoJSON");
  // GEOS stops at a NUL byte; it and what follows are text after the geometry.
  if (const std::size_t nul = terminated.find('\0'); nul != std::string::npos)
    return check_nothing_follows(text, nul, "GeoJSON");
  // A FeatureCollection reads as a collection of its features' geometries.
  if (top_level_type(text) != "FeatureCollection") return hand_over(g.get(), geometry);
  const int features = GEOSGetNumGeometries_r(h, g.get());
  if (features != 1)
    return refuse("The GeoJSON FeatureCollection holds " + std::to_string(features) +
                  " features; a shape is read from a collection of exactly one");
  return hand_over(GEOSGetGeometryN_r(h, g.get(), 0), geometry);
}

}  // namespace orvane::geometry
