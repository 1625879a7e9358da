// dravhost's symbol command: a client of the registered utility facade.
//
//   dravhost symbol preview marker|line|fill|text OUT.png [--width W] [--height H] [--dpi N]
//
// The preview is the facade's bitmap of the default symbol of the kind, as
// a dialog would show it, at the resolution given (the screen's, 96, by
// default), written as a PNG file for a person to look at.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Ondrel.h>
#include <orvane/display/device_context.h>
#include <orvane/display/interfaces.h>

#include "commands.h"
#include "demo.h"
#include "symbol_commands.h"

namespace dravhost {
namespace {

using orvane::com::ComPtr;

// A whole number from min to max, or -1.
long number(const char* text, long min, long max) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return (end && *end == '\0' && end != text && v >= min && v <= max) ? v : -1;
}

}  // namespace

int symbol_command(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[2], "preview") != 0) return usage_error(argc, argv);
  const std::string kind = argv[3];
  const halvexSymbolType type = kind == "marker" ? halvexSymbolMarker
                                : kind == "line" ? halvexSymbolLine
                                : kind == "fill" ? halvexSymbolFill
                                : kind == "text" ? halvexSymbolText
                                                 : static_cast<halvexSymbolType>(-1);
  if (type == static_cast<halvexSymbolType>(-1))
    return usage_error("symbol", "'" + kind + "' is no symbol kind (marker, line, fill or text)");
  const std::string out = argv[4];
  long width = 64, height = 48, dpi = 96;
  for (int i = 5; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage_error("symbol", option + " needs a value");
    long* target = option == "--width" ? &width : option == "--height" ? &height : option == "--dpi" ? &dpi : nullptr;
    if (!target) return usage_error("symbol", "unknown option '" + option + "'");
    *target = number(argv[i + 1], 1, option == "--dpi" ? 2400 : orvane::display::kMaxBitmapSide);
    if (*target < 0) return usage_error("symbol", "'" + std::string(argv[i + 1]) + "' is no value for " + option);
  }

  CoInitialize(nullptr);
  CLSID clsid{};
  ComPtr<IDRAVUtils> utils;
  HRESULT hr = CLSIDFromProgID(VIPROGID_DRAVUtils, &clsid);
  if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDRAVUtils::iid, utils.put_void());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: cannot create DRAVLibrary.DRAVUtils: %s\n", describe(hr).c_str());
    std::fprintf(stderr, "dravhost: register libOndrelCOM.so into the hive first (dravregsvr or dravhost demo)\n");
    return 1;
  }
  orvane::display::set_screen_dpi(dpi);
  ComPtr<ISymbol> symbol;
  LONG bitmap = 0;
  hr = utils->Symbol_GetSymbolFromSymbolType(type, symbol.put());
  if (SUCCEEDED(hr)) hr = utils->Symbol_GetBitmap(symbol.get(), height, width, &bitmap);
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: symbol: no preview of a %s symbol: %s\n", kind.c_str(), describe(hr).c_str());
    return 1;
  }
  std::string why;
  const bool written = orvane::display::write_bitmap_png(bitmap, out, why);
  orvane::display::delete_bitmap(bitmap);
  if (!written) {
    std::fprintf(stderr, "dravhost: symbol: %s cannot be written: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  std::printf("wrote the %s symbol's preview, %ld x %ld pixels at %ld dpi, to %s\n", kind.c_str(), width, height, dpi,
              out.c_str());
  return 0;
}

}  // namespace dravhost
