"""The header writer: the public C++ header of the library."""

from __future__ import annotations

from typing import List

from .resolver import Library  # noqa: F401
from .cpp import c_string, chain_of, comment_text, cpp_ident, cpp_signature, cpp_type, idl_member_text, interfaces_in_base_order, method_name, param_names  # noqa: F401


def emit_header(lib: Library, idl_name: str, generator_name: str) -> str:
    L: List[str] = []
    w = L.append
    w(f"// DO NOT EDIT. This file is generated from {idl_name} by {generator_name}.")
    w("//")
    w(f"// {lib.name}: {lib.help}")
    w("//")
    w("// Interfaces are abstract structs in slot order; a property getter is get_X, a setter put_X")
    w("// and a reference setter putref_X. `long` of the IDL is LONG (32-bit), `hyper` is LONGLONG.")
    w("// Per interface, ONDREL_DECLARE_<IFoo> declares its own members with `override` for an")
    w("// implementing class, ONDREL_DECLARE_<IFoo>_ALL the members of its library bases as well,")
    w("// ONDREL_FORWARD_<IFoo>(to) forwards its own members to the object `to` points at, and")
    w("// ONDREL_FORWARD_STATIC_<IFoo>(Cls) to the static members of Cls of the same names.")
    w("// Per class, CLSID_<Foo> and its ProgIDs as registered: PROGID_<Foo> and VIPROGID_<Foo> (the")
    w("// version-independent one) as OLECHAR text, with _UTF8 twins; CATID_<Name> and APPID_<Name> of the")
    w("// categories and application IDs that the IDL names.")
    w("//")
    w("// Platform types that the library only refers to are forward-declared below unless a")
    w("// platform header defined them first; such a header defines ORVANE_DECLARED_<Name> next to")
    w("// the type, and declares a platform enumeration with the underlying type int, so that it")
    w("// can be included before or after this one.")
    w("#pragma once")
    w("")
    w("#include <orvane/com/com.h>")
    w("#include <orvane/com/dispatch.h>")
    w("")
    ifaces = interfaces_in_base_order(lib)
    w("// ---------------------------------------------------------------- interfaces (forward)")
    w("")
    for d in ifaces:
        w(f"struct {d.name};")
    w("")
    plat = [e for e in lib.externals if e[1] not in ("IUnknown", "IDispatch")]
    if plat:
        w("// ---------------------------------------------------------------- platform types")
        w("")
        for kind, name, _g in plat:
            w(f"#ifndef ORVANE_DECLARED_{name}")
            w(f"struct {name};" if kind == "interface" else f"enum {name} : int;")
            w("#endif")
        w("")
    def section(title: str, items: list) -> list:
        if items:
            w(f"// ---------------------------------------------------------------- {title}")
            w("")
        return items

    def doc_and_help(d) -> None:
        for line in d.doc:
            w(f"// {line}")
        if d.help:
            w(f"// {d.help}")

    for d in section("enumerations", [d for d in lib.types if d.kind == "enum"]):
        doc_and_help(d)
        tag = d.tag or d.name
        w(f"enum {tag} : int {{")
        for (en, v, hs, _p, edoc) in d.enumerators:
            for line in edoc:
                w(f"  // {line}")
            tail = f"  // {hs}" if hs else ""
            w(f"  {en} = {v},{tail}")
        w("};")
        if tag != d.name:
            w(f"typedef {tag} {d.name};")
        w("")
    for d in section("records", [d for d in lib.types if d.kind == "record"]):
        doc_and_help(d)
        tag = d.tag or d.name
        w(f"struct {tag} {{")
        for (ft, fn, _p) in d.fields:
            w(f"  {cpp_type(lib, ft)} {cpp_ident(fn)};")
        w("};")
        w(f"typedef {tag} {d.name};" if tag != d.name else f"typedef struct {tag} {d.name};")
        w("")
    for d in section("aliases", [d for d in lib.types if d.kind == "alias"]):
        doc_and_help(d)
        w(f"typedef {cpp_type(lib, d.alias_of)} {d.name};")
        w("")
    w("// ---------------------------------------------------------------- interfaces")
    for d in ifaces:
        w("")
        for line in d.doc:
            w(f"// {comment_text(line)}")
        w(f"// {d.help}" if d.help else f"// {d.name}")
        flags = [a.name for a in d.attrs if a.name in ("dual", "oleautomation", "nonextensible")]
        base = d.base
        kind = "dispinterface" if d.kind == "dispinterface" else "interface"
        w(f"// [{', '.join(flags + ['uuid(' + d.guid + ')'])}] {kind} {d.name} : {base}")
        w(f"struct {d.name} : {base} {{")
        w(f"  using base_type = {base};")
        w(f"  static constexpr IID iid = make_guid(\"{d.guid}\");")
        if d.kind == "interface":
            for m in d.members:
                w("")
                for line in m.doc:
                    w(f"  // {comment_text(line)}")
                if m.help:
                    w(f"  // {comment_text(m.help)}")
                w(f"  /* {comment_text(idl_member_text(m))} */")
                w(f"  virtual {cpp_signature(lib, m)} = 0;")
        w("")
        w(" protected:")
        w(f"  ~{d.name}() = default;")
        w("};")
        w(f"inline constexpr IID IID_{d.name} = {d.name}::iid;")
        # implementer macros
        own = [cpp_signature(lib, m) for m in d.members] if d.kind == "interface" else []
        if own:
            w(f"#define ONDREL_DECLARE_{d.name} \\")
            for i, s in enumerate(own):
                w(f"  {s} override;" + (" \\" if i + 1 < len(own) else ""))
        else:
            w(f"#define ONDREL_DECLARE_{d.name} /* no members of its own */")
        bases = [b for b in chain_of(lib, d)[:-1]]
        if bases:
            w(f"#define ONDREL_DECLARE_{d.name}_ALL ONDREL_DECLARE_{bases[-1].name}_ALL ONDREL_DECLARE_{d.name}")
        else:
            w(f"#define ONDREL_DECLARE_{d.name}_ALL ONDREL_DECLARE_{d.name}")
        if own:
            w(f"#define ONDREL_FORWARD_{d.name}_VIA(call) \\")
            for i, m in enumerate(d.members):
                args = ", ".join(param_names(m))
                w(f"  {cpp_signature(lib, m)} override {{ return call {method_name(m)}({args}); }}" +
                  (" \\" if i + 1 < len(d.members) else ""))
            w(f"#define ONDREL_FORWARD_{d.name}(to) ONDREL_FORWARD_{d.name}_VIA((to)->)")
            w(f"#define ONDREL_FORWARD_STATIC_{d.name}(cls) ONDREL_FORWARD_{d.name}_VIA(cls::)")
        else:
            w(f"#define ONDREL_FORWARD_{d.name}_VIA(call) /* no members of its own */")
            w(f"#define ONDREL_FORWARD_{d.name}(to) /* no members of its own */")
            w(f"#define ONDREL_FORWARD_STATIC_{d.name}(cls) /* no members of its own */")
    w("")
    for d in section("classes", [d for d in lib.types if d.kind == "coclass"]):
        listed = ", ".join(("[" + ", ".join(a.name for a in ia) + "] " if ia else "") + n for (ia, n, _p) in d.impls)
        marks = []
        if any(a.name == "noncreatable" for a in d.attrs):
            marks.append("noncreatable")
        if any(a.name == "classfactory" for a in d.attrs):
            marks.append("has a class factory")
        if any(a.name == "noclassfactory" for a in d.attrs):
            marks.append("no class factory")
        for line in d.doc:
            w(f"// {comment_text(line)}")
        w(f"// {d.name}{' [' + ', '.join(marks) + ']' if marks else ''}: {comment_text(listed)}")
        w(f"inline constexpr CLSID CLSID_{d.name} = make_guid(\"{d.guid}\");")
        for prefix, text in (("PROGID", d.reg.progid), ("VIPROGID", d.reg.vi_progid)):
            if text:
                w(f"inline constexpr OLECHAR {prefix}_{d.name}[] = u{c_string(text)};")
                w(f"inline constexpr char {prefix}_{d.name}_UTF8[] = {c_string(text)};")
    w("")
    for d in section("component categories", lib.categories):
        w(f"// {comment_text(d.help or '')}")
        w(f"inline constexpr CATID CATID_{d.name} = make_guid(\"{d.guid}\");")
    if lib.categories:
        w("")
    for d in section("application IDs", lib.appids):
        w(f"// {comment_text(d.help or '')}")
        w(f"inline constexpr GUID APPID_{d.name} = make_guid(\"{d.guid}\");")
    if lib.appids:
        w("")
    w("// ---------------------------------------------------------------- library")
    w("")
    w(f"inline constexpr GUID LIBID_{lib.name} = make_guid(\"{lib.guid}\");")
    w(f"inline constexpr WORD {lib.name.upper()}_VERSION_MAJOR = {lib.major};")
    w(f"inline constexpr WORD {lib.name.upper()}_VERSION_MINOR = {lib.minor};")
    w("")
    w(f"// The registered library, and IDispatch from its type information for a class of a dual")
    w(f"// or IDispatch-based interface: ComObject<CFoo, {lib.name}Dispatch<IFoo>>.")
    w(f"using {lib.name}TypeLib = orvane::com::RegisteredTypeLib<LIBID_{lib.name}, {lib.major}, {lib.minor}>;")
    w("template <typename Itf>")
    w(f"using {lib.name}Dispatch = orvane::com::DispatchImpl<Itf, {lib.name}TypeLib>;")
    w("")
    return "\n".join(L)
