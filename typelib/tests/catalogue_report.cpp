// Prints the totals of the compiled type library beside the library's
// stated ones, marking each that differs. A report for the people filling
// in the subsystem fragments, not a test: it has nothing to fail.
//
//   typelib_catalogue_report [path of libOndrelOLB.so]
#include <cstdio>
#include <string>

#include "catalogue_totals.h"

using namespace typelib_catalogue;

// The exit status is 1 only when the library cannot be loaded; totals that differ are marked in
// the output and still give 0.
int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : ONDREL_OLB_PATH;
  ComPtr<ITypeLib> lib;
  const std::u16string path16 = orvane::com::to_u16(path);
  if (FAILED(LoadTypeLib(path16.c_str(), lib.put()))) {
    std::fprintf(stderr, "typelib_catalogue_report: cannot load the type library %s\n", path.c_str());
    return 1;
  }
  Totals t = walk(lib.get());
  // The wanted figures fit together: 210 interfaces, 13 duals, 1 dispatch interface, 169 classes,
  // 27 enumerations, 1 record and 1 alias make 422 declarations, and 929 + 369 + 178 + 24 make
  // 1500 members. When one figure changes, its sum has to change with it.
  struct Line {
    const char* what;
    int have, want;
  } lines[] = {
      {"declarations", t.declarations, 422},
      {"interfaces", t.interfaces, 210},
      {"dual interfaces", t.duals, 13},
      {"dispatch interfaces", t.dispinterfaces, 1},
      {"classes", t.kinds[TKIND_COCLASS], 169},
      {"enumerations", t.kinds[TKIND_ENUM], 27},
      {"records", t.kinds[TKIND_RECORD], 1},
      {"aliases", t.kinds[TKIND_ALIAS], 1},
      {"members", t.methods + t.getters + t.setters + t.ref_setters, 1500},
      {"  methods", t.methods, 929},
      {"  property getters", t.getters, 369},
      {"  property setters", t.setters, 178},
      {"  reference setters", t.ref_setters, 24},
      {"members with [out, retval]", t.retval, 988},
      {"parameters [in]", t.in, 1738},
      {"parameters [out]", t.out, 46},
      {"parameters [in, out]", t.in_out, 21},
      {"parameters [in, optional, defaultvalue]", t.in_optional_default, 2},
      {"parameters without direction", t.no_direction, 19},
      {"interfaces [oleautomation, nonextensible]", t.oleautomation_nonextensible, 177},
      {"interfaces [oleautomation]", t.oleautomation_only, 25},
      {"IDispatch-based [oleautomation, nonextensible]", t.dispatch_based, 2},
      {"interfaces without attributes", t.no_attributes, 6},
  };
  // The widths 48, 6 and 6 are those of the rows below; change them together or the columns no
  // longer line up.
  std::printf("  %-48s %6s %6s\n", "total", "have", "want");
  for (const Line& l : lines)
    std::printf("  %-48s %6d %6d%s\n", l.what, l.have, l.want, l.have == l.want ? "" : "  <-");
  std::fflush(stdout);
  // Printed only for a count other than zero; the totals above should then be read with care.
  if (t.unreadable) std::printf("  %d type infos or members could not be read\n", t.unreadable);
  return 0;
}
