// dravhost's coordinate commands: a client of the registered coordinate tool.
//
//   dravhost datums
//   dravhost location [--from DATUM] [--to DATUM] (--point LON LAT | --dms TEXT | --utm TEXT | --mgrs TEXT)
//
// A datum is its index in the tool's list (0 to 210) or its exact name;
// both default to 0, "WGS 1984 (WGS84)". `location` prints the location on
// WGS 1984 and on the target datum, and its DMS, UTM and MGRS texts on the
// target datum. A longitude outside -180 to 180 or a latitude outside -90
// to 90 is refused, given or read from a text: the tool would answer it
// with place-holder texts. The tool is created by its ProgID from the registry hive
// (ORVANE_REGISTRY), as any client would: register the components library
// first (dravregsvr, or dravhost demo).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Ondrel.h>

#include "commands.h"
#include "coords_commands.h"
#include "demo.h"
#include "orvane/geometry/factory.h"
#include "words.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Whether (longitude, latitude) lies on the globe; "" or what is wrong.
std::string off_globe(double lon, double lat) {
  char text[96] = "";
  if (!(lon >= -180 && lon <= 180))
    std::snprintf(text, sizeof text, "longitude %g is outside -180 to 180", lon);
  else if (!(lat >= -90 && lat <= 90))
    std::snprintf(text, sizeof text, "latitude %g is outside -90 to 90", lat);
  return text;
}

ComPtr<ICoordinateTool> make_tool() {
  CLSID clsid{};
  ComPtr<ICoordinateTool> tool;
  HRESULT hr = CLSIDFromProgID(VIPROGID_CoordinateTool, &clsid);
  if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ICoordinateTool::iid, tool.put_void());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: cannot create Mirrant2.CoordinateTool: %s\n", describe(hr).c_str());
    std::fprintf(stderr, "dravhost: register libOndrelCOM.so into %s first (dravregsvr or dravhost demo)\n",
                 std::getenv("ORVANE_REGISTRY") ? std::getenv("ORVANE_REGISTRY") : "the default hive");
    return nullptr;
  }
  return tool;
}

// An index when the whole text is digits, else a name.
VARIANT datum_variant(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  bool digits = !text.empty() && text.size() < 4 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    v.vt = VT_I4;
    v.lVal = std::atoi(text.c_str());
  } else {
    v.vt = VT_BSTR;
    v.bstrVal = Bstr(text).detach();
  }
  return v;
}

std::string text_of(BSTR b) { return b ? orvane::com::to_utf8(orvane::com::bstr_view(b)) : std::string(); }

// Whether the tool lists a datum of that name, or the text is an index (the
// command table has checked its range).
bool known_datum(ICoordinateTool* tool, const std::string& text) {
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return true;
  SAFEARRAY* names = nullptr;
  BSTR* items = nullptr;
  bool found = false;
  if (SUCCEEDED(tool->GetDatumList(&names)) &&
      SUCCEEDED(SafeArrayAccessData(names, reinterpret_cast<void**>(&items)))) {
    LONG hi = -1;
    SafeArrayGetUBound(names, 1, &hi);
    for (LONG i = 0; i <= hi && !found; ++i) found = text_of(items[i]) == text;
    SafeArrayUnaccessData(names);
  }
  if (names) SafeArrayDestroy(names);
  return found;
}

}  // namespace

int datums_command() {
  CoInitialize(nullptr);
  int status = 1;
  if (auto tool = make_tool()) {
    SAFEARRAY* names = nullptr;
    HRESULT hr = tool->GetDatumList(&names);
    BSTR* items = nullptr;
    if (SUCCEEDED(hr)) hr = SafeArrayAccessData(names, reinterpret_cast<void**>(&items));
    if (SUCCEEDED(hr)) {
      LONG hi = -1;
      SafeArrayGetUBound(names, 1, &hi);
      for (LONG i = 0; i <= hi; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        Bstr ellipsoid;
        tool->GetDatumEllipsoid(index, ellipsoid.put());
        std::printf("%3d  %s  [%s]\n", static_cast<int>(i), text_of(items[i]).c_str(), ellipsoid.utf8().c_str());
      }
      SafeArrayUnaccessData(names);
      status = 0;
    } else {
      std::fprintf(stderr, "dravhost: GetDatumList: %s\n", describe(hr).c_str());
    }
    if (names) SafeArrayDestroy(names);
  }
  CoUninitialize();
  return status;
}

int location_command(int argc, char** argv) {
  std::string from = "0", to = "0", text;
  int format = 0;
  double lon = 0, lat = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--from" && (v = value())) {
      from = v;
    } else if (arg == "--to" && (v = value())) {
      to = v;
    } else if (arg == "--point" && i + 2 < argc) {
      char* end1 = nullptr;
      char* end2 = nullptr;
      lon = std::strtod(argv[i + 1], &end1);
      lat = std::strtod(argv[i + 2], &end2);
      for (auto [given, end] : {std::pair{argv[i + 1], end1}, std::pair{argv[i + 2], end2}})
        if (*end || end == given) return usage_error("location", "'" + std::string(given) + "' is no number");
      if (const std::string why = off_globe(lon, lat); !why.empty()) return usage_error("location", why);
      format = 1;
      i += 2;
    } else if ((arg == "--dms" || arg == "--utm" || arg == "--mgrs") && (v = value())) {
      format = arg == "--dms" ? 2 : arg == "--utm" ? 3 : 4;
      text = v;
    } else {
      return usage_error(argc, argv);
    }
  }
  if (format == 0) return usage_error("location", "no location given (--point, --dms, --utm or --mgrs)");

  CoInitialize(nullptr);
  int status = 1;
  ComPtr<ICoordinateTool> tool = make_tool();
  for (const std::string* datum : {&from, &to})
    if (tool && !known_datum(tool.get(), *datum)) {
      status = usage_error("location", "'" + *datum +
                                           "' is no datum (an index from 0 to 210 or a name as dravhost "
                                           "datums lists it)");
      tool = nullptr;
    }
  if (tool) {
    VARIANT value;
    VariantInit(&value);
    ComPtr<IPoint> point;
    if (format == 1) {
      orvane::geometry::create_point(lon, lat, point.put());
      value.vt = VT_UNKNOWN;
      value.punkVal = point.get();
      point->AddRef();
    } else {
      value.vt = VT_BSTR;
      value.bstrVal = Bstr(text).detach();
    }
    VARIANT vfrom = datum_variant(from), vto = datum_variant(to);
    IPoint* wgs84 = nullptr;
    IPoint* target = nullptr;
    BSTR dms = nullptr, utm = nullptr, mgrs = nullptr;
    HRESULT hr = tool->ConvertLocation(value, format, vfrom, vto, &wgs84, &target, &dms, &utm, &mgrs);
    double x = 0, y = 0;
    std::string why;
    if (SUCCEEDED(hr)) {
      wgs84->QueryCoords(&x, &y);
      why = off_globe(x, y);
    }
    if (!why.empty()) {
      std::fprintf(stderr, "dravhost: the location is off the globe: %s\n", why.c_str());
    } else if (SUCCEEDED(hr)) {
      std::printf("WGS 1984:  longitude %.9f  latitude %.9f\n", x, y);
      target->QueryCoords(&x, &y);
      std::printf("target:    longitude %.9f  latitude %.9f\n", x, y);
      std::printf("DMS:       %s\nUTM:       %s\nMGRS:      %s\n", text_of(dms).c_str(), text_of(utm).c_str(),
                  text_of(mgrs).c_str());
      status = 0;
    } else if (hr == E_INVALIDARG && format > 1) {
      // The text has the form, and the tool still reads no place from it
      // (a band or square that does not exist, say).
      const std::string placeholder = format == 2 ? "DMS" : format == 3 ? "UTM" : "MGRS";
      status = usage_error("location", "'" + text + "' is no place the coordinate tool reads from a " + placeholder +
                                           " text (" + form_of(placeholder) + ")");
    } else {
      std::fprintf(stderr, "dravhost: the location cannot be converted: %s\n", describe(hr).c_str());
    }
    if (wgs84) wgs84->Release();
    if (target) target->Release();
    SysFreeString(dms), SysFreeString(utm), SysFreeString(mgrs);
    VariantClear(&value);
    VariantClear(&vfrom);
    VariantClear(&vto);
  }
  CoUninitialize();
  return status;
}

}  // namespace dravhost
