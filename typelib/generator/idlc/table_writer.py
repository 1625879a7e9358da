"""The table writer: the type-information source and the class list."""

from __future__ import annotations

import os
from dataclasses import field
from typing import List

from .syntax import Decl, Member, Param, TypeSpec  # noqa: F401
from .parser import BUILTIN_INTERFACES, BUILTIN_SCALARS  # noqa: F401
from .resolver import KIND_NAMES, Library, TYPEFLAG  # noqa: F401
from .cpp import c_string, cpp_ident, cpp_type, method_name, param_names, root_base  # noqa: F401


VT_NUM = {"VT_EMPTY": 0, "VT_I2": 2, "VT_I4": 3, "VT_R4": 4, "VT_R8": 5, "VT_CY": 6, "VT_DATE": 7, "VT_BSTR": 8,
          "VT_DISPATCH": 9, "VT_ERROR": 10, "VT_BOOL": 11, "VT_VARIANT": 12, "VT_UNKNOWN": 13, "VT_I1": 16,
          "VT_UI1": 17, "VT_UI2": 18, "VT_UI4": 19, "VT_I8": 20, "VT_UI8": 21, "VT_INT": 22, "VT_UINT": 23,
          "VT_VOID": 24, "VT_HRESULT": 25, "VT_PTR": 26, "VT_SAFEARRAY": 27, "VT_USERDEFINED": 29,
          "VT_CLSID": 72}


class TableWriter:
    def __init__(self, lib: Library):
        self.lib = lib
        self.index = {d.name: i for i, d in enumerate(lib.types)}
        for d in lib.types:
            if d.tag and d.tag != d.name:
                self.index[d.tag] = self.index[d.name]
        self.ext = {e[1]: i for i, e in enumerate(lib.externals)}

    def ref(self, name: str) -> int:
        """Library type: its index; external: -(1 + index)."""
        if name in self.index:
            return self.index[name]
        return -(1 + self.ext[name])

    def typeref(self, t: TypeSpec) -> str:
        if t.base == "SAFEARRAY":
            e = t.elem
            if e.base in BUILTIN_SCALARS:
                evt, eref = BUILTIN_SCALARS[e.base][0], 0
            elif e.base in BUILTIN_INTERFACES:
                evt, eref = BUILTIN_INTERFACES[e.base][0], 0
            else:
                evt, eref = "VT_USERDEFINED", self.ref(e.base)
            return f"{{VT_SAFEARRAY, {evt}, {t.stars}, {eref}}}"
        if t.base in BUILTIN_SCALARS:
            return f"{{{BUILTIN_SCALARS[t.base][0]}, VT_EMPTY, {t.stars}, 0}}"
        if t.base in BUILTIN_INTERFACES:
            return f"{{{BUILTIN_INTERFACES[t.base][0]}, VT_EMPTY, {t.stars}, 0}}"
        return f"{{VT_USERDEFINED, VT_EMPTY, {t.stars}, {self.ref(t.base)}}}"

    def default(self, p: Param) -> str:
        if not p.default:
            return "{DefaultKind::none, 0, 0.0, nullptr}"
        kind, v = p.default
        if kind == "int":
            return f"{{DefaultKind::integer, {v}, 0.0, nullptr}}"
        if kind == "float":
            return f"{{DefaultKind::real, 0, {float(v)!r}, nullptr}}"
        if kind == "string":
            return f"{{DefaultKind::text, 0, 0.0, {c_string(v)}}}"
        if v in ("VARIANT_TRUE", "VARIANT_FALSE"):
            return f"{{DefaultKind::boolean, {-1 if v == 'VARIANT_TRUE' else 0}, 0.0, nullptr}}"
        val = None
        for d in self.lib.types:
            if d.kind == "enum":
                for (en, ev, _h, _p, _doc) in d.enumerators:
                    if en == v:
                        val = ev
        return f"{{DefaultKind::integer, {val}, 0.0, nullptr}}"

    def type_flags(self, d: Decl) -> int:
        f = 0
        names = {a.name for a in d.attrs}
        for n in ("hidden", "restricted", "nonextensible", "oleautomation", "appobject", "licensed", "control",
                  "aggregatable"):
            if n in names:
                f |= TYPEFLAG[n]
        if d.kind == "interface":
            if "dual" in names:
                f |= TYPEFLAG["dual"] | TYPEFLAG["oleautomation"] | TYPEFLAG["dispatchable"]
            elif root_base(self.lib, d) == "IDispatch":
                f |= TYPEFLAG["dispatchable"]
        if d.kind == "dispinterface":
            f |= TYPEFLAG["dispatchable"]
        if d.kind == "coclass" and "noncreatable" not in names:
            f |= TYPEFLAG["cancreate"]
        return f

    def kind(self, d: Decl) -> str:
        if d.kind == "interface":
            return "TKIND_DISPATCH" if any(a.name == "dual" for a in d.attrs) else "TKIND_INTERFACE"
        if d.kind == "dispinterface":
            return "TKIND_DISPATCH"
        return KIND_NAMES[d.kind]

    def emit(self, header_include: str, function: str, export: bool, idl_name: str, generator_name: str) -> str:
        lib = self.lib
        L: List[str] = []
        w = L.append
        w(f"// DO NOT EDIT. This file is generated from {idl_name} by {generator_name}.")
        w(f"// The type information of the {lib.name} library and the call thunks through which")
        w("// ITypeInfo::Invoke reaches a member's vtable slot.")
        w(f"#include \"{header_include}\"")
        w("")
        w("#include <cstddef>")
        w("")
        w("#include <orvane/com/typeinfo.h>")
        w("")
        w("using namespace orvane::com::typelib;")
        w("")
        w("namespace {")
        w("")
        w("#pragma GCC diagnostic push")
        w("#pragma GCC diagnostic ignored \"-Wmissing-field-initializers\"")
        w("")
        # thunks
        for d in lib.types:
            if d.kind != "interface" or not d.members:
                continue
            for i, m in enumerate(d.members):
                args = []
                for j, p in enumerate(m.params):
                    args.append(f"*static_cast<{cpp_type(lib, p.type)}*>(a[{j}])")
                w(f"HRESULT t_{d.name}_{i}(void* self, void** a) {{")
                if not m.params:
                    w("  (void)a;")
                w(f"  return static_cast<{d.name}*>(self)->{method_name(m)}({', '.join(args)});")
                w("}")
        w("")
        # params and members
        for d in lib.types:
            if d.kind not in ("interface", "dispinterface"):
                continue
            for i, m in enumerate(d.members):
                if m.params:
                    w(f"const Param p_{d.name}_{i}[] = {{")
                    for p, n in zip(m.params, param_names(m)):
                        nm = p.name if p.name else n
                        w(f"  {{{c_string(nm)}, {self.typeref(p.type)}, 0x{p.flags:x}, {self.default(p)}}},")
                    w("};")
            if d.members:
                w(f"const Member m_{d.name}[] = {{")
                for i, m in enumerate(d.members):
                    params = f"p_{d.name}_{i}" if m.params else "nullptr"
                    thunk = f"t_{d.name}_{i}" if d.kind == "interface" else "nullptr"
                    w(f"  {{{c_string(m.name)}, {c_string(m.help)}, {_cint(m.memid)}, {m.invkind}, {m.slot}, "
                      f"{len(m.params)}, {params}, {self.typeref(m.ret)}, {thunk}}},")
                w("};")
        for d in lib.types:
            if d.kind == "enum" and d.enumerators:
                w(f"const Constant c_{d.name}[] = {{")
                for (en, v, hs, _p, _doc) in d.enumerators:
                    w(f"  {{{c_string(en)}, {v}, {c_string(hs)}}},")
                w("};")
            elif d.kind == "record" and d.fields:
                w(f"const Field f_{d.name}[] = {{")
                for (ft, fn, _p) in d.fields:
                    w(f"  {{{c_string(fn)}, {self.typeref(ft)}, offsetof({d.tag or d.name}, {cpp_ident(fn)})}},")
                w("};")
            elif d.kind == "coclass":
                w(f"const Impl i_{d.name}[] = {{")
                for (ia, n, _p) in d.impls:
                    fl = (1 if any(a.name == "default" for a in ia) else 0) | \
                         (2 if any(a.name == "source" for a in ia) else 0) | \
                         (4 if any(a.name == "restricted" for a in ia) else 0)
                    w(f"  {{{self.ref(n)}, 0x{fl:x}}},")
                w("};")
        w("")
        w("const Type types[] = {")
        for i, d in enumerate(lib.types):
            g = f"make_guid(\"{d.guid}\")" if d.guid else "GUID_NULL"
            base = 0
            size = 0
            vtbl = 0
            members, nmembers = "nullptr", 0
            consts, nconsts = "nullptr", 0
            fields, nfields = "nullptr", 0
            impls, nimpls = "nullptr", 0
            alias = "{VT_EMPTY, VT_EMPTY, 0, 0}"
            factory = "false"
            if d.kind in ("interface", "dispinterface"):
                base = self.ref(d.base) if d.base in self.index else -(1 + self.ext[d.base])
                if d.members:
                    members, nmembers = f"m_{d.name}", len(d.members)
                vtbl = d.vtbl_start + (len(d.members) if d.kind == "interface" else 0)
            elif d.kind == "enum":
                if d.enumerators:
                    consts, nconsts = f"c_{d.name}", len(d.enumerators)
                size = 4
            elif d.kind == "record":
                if d.fields:
                    fields, nfields = f"f_{d.name}", len(d.fields)
                size = f"sizeof({d.tag or d.name})"
            elif d.kind == "alias":
                alias = self.typeref(d.alias_of)
            elif d.kind == "coclass":
                impls, nimpls = f"i_{d.name}", len(d.impls)
                factory = "true" if d.reg.factory else "false"
            w(f"  {{{self.kind(d)}, {c_string(d.name)}, {g}, {'true' if d.guid else 'false'}, "
              f"0x{self.type_flags(d):x}, {c_string(d.help)}, {base}, {vtbl}, {size}, "
              f"{members}, {nmembers}, {consts}, {nconsts}, {fields}, {nfields}, {impls}, {nimpls}, "
              f"{alias}, {factory}}},  // {i}")
        w("};")
        w("")
        w("const External externals[] = {")
        for kind, name, g in lib.externals:
            gg = f"make_guid(\"{g}\")" if g else "GUID_NULL"
            w(f"  {{{c_string(name)}, {'TKIND_ENUM' if kind == 'enum' else 'TKIND_INTERFACE'}, {gg}}},")
        w("};")
        w("")
        if lib.imports:
            w("const Import imports[] = {")
            for d in lib.imports:
                gg = f"make_guid(\"{d.guid}\")" if d.guid else "GUID_NULL"
                w(f"  {{{c_string(d.name)}, {gg}}},")
            w("};")
            w("")
        lflags = 0
        names = {a.name for a in lib.decl.attrs}
        if "restricted" in names:
            lflags |= 1
        if "control" in names:
            lflags |= 2
        if "hidden" in names:
            lflags |= 4
        w("const Library library = {")
        w(f"  kTableFormat, {c_string(lib.name)}, make_guid(\"{lib.guid}\"), {lib.major}, {lib.minor}, "
          f"0x{lib.lcid:x}, 0x{lflags:x}, {c_string(lib.help)},")
        w(f"  types, {len(lib.types)}, externals, {len(lib.externals)}, "
          f"{'imports' if lib.imports else 'nullptr'}, {len(lib.imports)},")
        w("};")
        w("")
        w("#pragma GCC diagnostic pop")
        w("")
        w("}  // namespace")
        w("")
        if export:
            w("// The entry point that LoadTypeLib and LoadRegTypeLib look up in this library.")
            w(f"extern \"C\" __attribute__((visibility(\"default\"))) const Library* {function}() {{ return &library; }}")
        else:
            w(f"const Library* {function}() {{ return &library; }}")
        w("")
        return "\n".join(L)


def _cint(v: int) -> str:
    if v >= 0x80000000 or v < 0:
        return f"static_cast<MEMBERID>(0x{v & 0xFFFFFFFF:08X}u)"
    return f"0x{v:08X}" if v >= 0x10000 else str(v)


def emit_classes(lib: Library, idl_name: str, generator_name: str, header_include: str) -> str:
    """The class list: every coclass in declaration order with its registry keys."""
    L: List[str] = []
    w = L.append
    n = lib.name
    w(f"// DO NOT EDIT. This file is generated from {idl_name} by {generator_name}.")
    w("//")
    w(f"// The classes of {n} in declaration order, with what a server registers for each")
    w("// and whether it has a class object. Where classes share a ProgID, the one that")
    w("// owns it is registered after the others.")
    w("#pragma once")
    w("")
    w("#include <span>")
    w("#include <string_view>")
    w("")
    w(f"#include <{header_include}>")
    w("")
    w(f"struct {n}Class {{")
    w("  const CLSID* clsid;")
    w("  std::string_view name;")
    w("  std::string_view idl_file;  // the fragment that declares it")
    w("  bool creatable;     // not marked [noncreatable]")
    w("  bool factory;       // has a class object")
    w("  bool owns_progid;   // of a ProgID that other classes register too")
    w("  std::string_view description;")
    w("  std::string_view progid;")
    w("  std::string_view version_independent_progid;")
    w("  std::string_view version_independent_description;  // empty: the description")
    w("  std::string_view threading_model;                  // empty: none")
    w("  const GUID* appid;                                 // null: none")
    w("  bool programmable;")
    w("  std::span<const CATID> categories;")
    w("};")
    w("")
    coclasses = [d for d in lib.types if d.kind == "coclass"]
    named_appids = {a.guid: f"APPID_{a.name}" for a in lib.appids}
    appids = sorted({d.reg.appid for d in coclasses if d.reg.appid} - set(named_appids))
    w(f"namespace {n.lower()}_classes_detail {{")
    for i, g in enumerate(appids):
        w(f"inline constexpr GUID appid_{i} = make_guid(\"{g}\");")
    named = {c.guid: f"CATID_{c.name}" for c in lib.categories}
    for d in coclasses:
        if d.reg.categories:
            w(f"inline constexpr CATID categories_{d.name}[] = {{" +
              ", ".join(named.get(g, f"make_guid(\"{g}\")") for g in d.reg.categories) + "};")
    w("}  // namespace " + f"{n.lower()}_classes_detail")
    w("")
    if lib.categories:
        w("// The component categories that the IDL names, with the texts registration writes.")
        w(f"struct {n}Category {{")
        w("  const CATID* catid;")
        w("  std::u16string_view description;")
        w("};")
        w("")
        w(f"inline constexpr {n}Category k{n}Categories[] = {{")
        for c in lib.categories:
            w(f"    {{&CATID_{c.name}, u{c_string(c.help)}}},")
        w("};")
        w("")
    w(f"inline constexpr {n}Class k{n}Classes[] = {{")
    for d in coclasses:
        k = d.reg
        appid = ("nullptr" if not k.appid else f"&{named_appids[k.appid]}" if k.appid in named_appids
                 else f"&{n.lower()}_classes_detail::appid_{appids.index(k.appid)}")
        cats = f"{n.lower()}_classes_detail::categories_{d.name}" if k.categories else "{}"
        b = lambda v: "true" if v else "false"
        w(f"    {{&CLSID_{d.name}, {c_string(d.name)}, {c_string(os.path.basename(d.pos.file.name))}, {b(k.creatable)}, {b(k.factory)}, {b(k.owns_progid)}, "
          f"{c_string(k.text)}, {c_string(k.progid)}, {c_string(k.vi_progid)}, {c_string(k.vi_text)}, "
          f"{c_string(k.threading)}, {appid}, {b(k.programmable)}, {cats}}},")
    w("};")
    w("")
    return "\n".join(L)
