// The totals of a compiled type library (declarations by kind, members by
// kind, parameter directions, interface attributes) and each interface's
// base, kind and member count: what the catalogue test checks and the
// catalogue report prints.
#pragma once

#include <map>
#include <string>

#include <orvane/com/com.h>
#include <orvane/com/typeinfo.h>

namespace typelib_catalogue {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// walk chooses the value from the type kind and flags: TKIND_DISPATCH without the dual flag is
// dispinterface, either type kind with it is dual, and a remaining TKIND_INTERFACE is
// dispatch_based if TYPEFLAG_FDISPATCHABLE is set, otherwise plain.
enum class Kind { plain, dual, dispatch_based, dispinterface };

// members is the type's cFuncs, so a property with a getter and a setter adds two. base stays
// empty when the base type cannot be resolved.
struct Actual {
  std::string base;
  int members = 0;
  Kind kind = Kind::plain;
};

struct Totals {
  std::map<TYPEKIND, int> kinds;
  int declarations = 0;
  // A dual interface is counted in duals alone; interfaces takes only TKIND_INTERFACE types
  // without the dual flag.
  int interfaces = 0, duals = 0, dispinterfaces = 0;
  int methods = 0, getters = 0, setters = 0, ref_setters = 0;
  int in = 0, out = 0, in_out = 0, in_optional_default = 0, no_direction = 0, retval = 0;
  int oleautomation_nonextensible = 0, oleautomation_only = 0, dispatch_based = 0, no_attributes = 0;
  int creatable = 0;
  int unreadable = 0;  // type infos or members that could not be read
  std::map<std::string, Actual> by_name;
};

inline std::string name_of(ITypeInfo* info) {
  Bstr name;
  info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
  return name.utf8();
}

inline Totals walk(ITypeLib* lib) {
  Totals t;
  t.declarations = static_cast<int>(lib->GetTypeInfoCount());
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    TYPEATTR* ta = nullptr;
    // Either failure leaves no TYPEATTR to release, so skipping the rest of the loop body leaks
    // nothing. The type still counts in declarations, but not in kinds.
    if (FAILED(lib->GetTypeInfo(i, info.put())) || FAILED(info->GetTypeAttr(&ta))) {
      ++t.unreadable;
      continue;
    }
    t.kinds[ta->typekind]++;
    const WORD flags = ta->wTypeFlags;
    if (ta->typekind == TKIND_COCLASS && (flags & TYPEFLAG_FCANCREATE)) ++t.creatable;
    if (ta->typekind == TKIND_INTERFACE || ta->typekind == TKIND_DISPATCH) {
      Actual a;
      a.members = ta->cFuncs;
      const bool dual = flags & TYPEFLAG_FDUAL;
      const bool oa = flags & TYPEFLAG_FOLEAUTOMATION, ne = flags & TYPEFLAG_FNONEXTENSIBLE;
      if (ta->typekind == TKIND_DISPATCH && !dual) {
        a.kind = Kind::dispinterface, ++t.dispinterfaces;
      } else if (dual) {
        a.kind = Kind::dual, ++t.duals;
      } else {
        ++t.interfaces;
        // The counters below do not have to add up to interfaces: a dispatchable type lacking one
        // of the two attributes, or a type that is only nonextensible, adds to none of them.
        if (flags & TYPEFLAG_FDISPATCHABLE) {
          a.kind = Kind::dispatch_based;
          if (oa && ne) ++t.dispatch_based;
        } else if (oa && ne) {
          ++t.oleautomation_nonextensible;
        } else if (oa) {
          ++t.oleautomation_only;
        } else if (!ne) {
          ++t.no_attributes;
        }
      }
      HREFTYPE href = 0;
      ComPtr<ITypeInfo> base;
      if (SUCCEEDED(info->GetRefTypeOfImplType(0, &href)) && SUCCEEDED(info->GetRefTypeInfo(href, base.put())))
        a.base = name_of(base.get());
      for (UINT f = 0; f < ta->cFuncs; ++f) {
        FUNCDESC* fd = nullptr;
        if (FAILED(info->GetFuncDesc(f, &fd))) {
          ++t.unreadable;
          continue;
        }
        switch (fd->invkind) {
          case INVOKE_FUNC: ++t.methods; break;
          case INVOKE_PROPERTYGET: ++t.getters; break;
          case INVOKE_PROPERTYPUT: ++t.setters; break;
          case INVOKE_PROPERTYPUTREF: ++t.ref_setters; break;
        }
        for (SHORT p = 0; p < fd->cParams; ++p) {
          // Each parameter lands in exactly one counter, so the order of the tests matters. [out,
          // retval] sets both flags and must meet the retval test first, or it would count as out.
          // [in, optional] without a default value falls through to in.
          const USHORT pf = fd->lprgelemdescParam[p].paramdesc.wParamFlags;
          const bool pin = pf & PARAMFLAG_FIN, pout = pf & PARAMFLAG_FOUT;
          if (pf & PARAMFLAG_FRETVAL)
            ++t.retval;
          else if (pin && pout)
            ++t.in_out;
          else if (pout)
            ++t.out;
          else if (pin && (pf & PARAMFLAG_FOPT) && (pf & PARAMFLAG_FHASDEFAULT))
            ++t.in_optional_default;
          else if (pin)
            ++t.in;
          else
            ++t.no_direction;
        }
        // A FUNCDESC belongs to the type info that handed it out and goes back to it once its
        // parameters are counted.
        info->ReleaseFuncDesc(fd);
      }
      t.by_name[name_of(info.get())] = a;
    }
    // Released only here because the member loop still reads ta->cFuncs.
    info->ReleaseTypeAttr(ta);
  }
  return t;
}

}  // namespace typelib_catalogue
