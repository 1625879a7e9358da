"""The header writer: the public C++ header of the library."""

from __future__ import annotations

import os
from typing import Callable, Dict, List, Optional, Sequence, Set

from .resolver import Library  # noqa: F401
from .cpp import c_string, chain_of, comment_text, cpp_ident, cpp_signature, cpp_type, idl_member_text, interfaces_in_base_order, method_name, param_names  # noqa: F401


def _preamble(lib: Library, idl_name: str, generator_name: str, w: Callable[[str], None]) -> None:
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


def _body(lib: Library, w: Callable[[str], None], part: "_Part") -> None:
    ifaces = [d for d in interfaces_in_base_order(lib) if part.owns(d)]
    quotes = [d for d in lib.quotes if part.owns(d)]
    for d in quotes:
        w(d.name)
    if quotes:
        w("")
    forward = part.forward(ifaces)
    if forward:
        w("// ---------------------------------------------------------------- interfaces (forward)")
        w("")
    for name in forward:
        w(f"struct {name};")
    if forward:
        w("")
    plat = part.platform()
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

    for d in section("enumerations", [d for d in lib.types if d.kind == "enum" and part.owns(d)]):
        doc_and_help(d)
        tag = d.tag or d.name
        part.mark(d, w)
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
    for d in section("records", [d for d in lib.types if d.kind == "record" and part.owns(d)]):
        doc_and_help(d)
        tag = d.tag or d.name
        w(f"struct {tag} {{")
        for (ft, fn, _p) in d.fields:
            w(f"  {cpp_type(lib, ft)} {cpp_ident(fn)};")
        w("};")
        w(f"typedef {tag} {d.name};" if tag != d.name else f"typedef struct {tag} {d.name};")
        w("")
    for d in section("aliases", [d for d in lib.types if d.kind == "alias" and part.owns(d)]):
        doc_and_help(d)
        w(f"typedef {cpp_type(lib, d.alias_of)} {d.name};")
        w("")
    if ifaces:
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
        part.mark(d, w)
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
        elif base not in ("IUnknown", "IDispatch"):  # a platform library's interface on the COM runtime's
            w(f"#define ONDREL_DECLARE_{d.name}_ALL ONDREL_DECLARE_{base}_ALL ONDREL_DECLARE_{d.name}")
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
        _stub_macros(lib, d, w)
    w("")
    for d in section("classes", [d for d in lib.types if d.kind == "coclass" and part.owns(d)]):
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
    for d in section("component categories", lib.categories if part.main else []):
        w(f"// {comment_text(d.help or '')}")
        w(f"inline constexpr CATID CATID_{d.name} = make_guid(\"{d.guid}\");")
    if lib.categories and part.main:
        w("")
    for d in section("application IDs", lib.appids if part.main else []):
        w(f"// {comment_text(d.help or '')}")
        w(f"inline constexpr GUID APPID_{d.name} = make_guid(\"{d.guid}\");")
    if lib.appids and part.main:
        w("")


def _stub_macros(lib: Library, d, w: Callable[[str], None]) -> None:
    """ONDREL_STUB_<I>: the members of I, each answering E_NOTIMPL, for a test
    double's base, whose derived class overrides the members it uses;
    ONDREL_STUB_<I>_ALL adds those of its library bases. Parameters are
    unnamed: nothing reads them, and no name can shadow a member."""
    own = d.members if d.kind == "interface" else []
    if own:
        w(f"#define ONDREL_STUB_{d.name} \\")
        for i, m in enumerate(own):
            ps = ", ".join(cpp_type(lib, p.type) for p in m.params)
            w(f"  HRESULT {method_name(m)}({ps}) override {{ return E_NOTIMPL; }}" + (" \\" if i + 1 < len(own) else ""))
    else:
        w(f"#define ONDREL_STUB_{d.name} /* no members of its own */")
    bases = chain_of(lib, d)[:-1]
    w(f"#define ONDREL_STUB_{d.name}_ALL " +
      (f"ONDREL_STUB_{bases[-1].name}_ALL " if bases else "") + f"ONDREL_STUB_{d.name}")


def _library(lib: Library, w: Callable[[str], None]) -> None:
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


class _Part:
    """The declarations one header holds: all of them, or those of one IDL file."""

    def __init__(self, lib: Library, file: Optional[str]):
        self.lib = lib
        self.file = file
        self.main = file is None or file == lib.decl.pos.file.name

    def owns(self, d) -> bool:
        return self.file is None or home(self.lib, d) == self.file

    def mark(self, d, w: Callable[[str], None]) -> None:
        """What stands right above the struct of interface d."""

    def forward(self, ifaces) -> List[str]:
        if self.file is None:
            return [d.name for d in ifaces]
        own = [d.name for d in ifaces]
        used = sorted(n for n in _references(self.lib, [d for d in self.lib.types if self.owns(d)])
                      if n in self.lib.by_name and self.lib.by_name[n].kind in ("interface", "dispinterface")
                      and n not in own)
        return own + used

    def platform(self):
        plat = [e for e in self.lib.externals if e[1] not in ("IUnknown", "IDispatch")]
        if self.main:
            # all of them: the library's clients take the platform's names from here
            return plat
        used = _references(self.lib, [d for d in self.lib.types if self.owns(d)])
        return [e for e in plat if e[1] in used]


def home(lib: Library, d) -> str:
    """The IDL file whose header holds d: its own, except that an interface of
    the main file derived from an interface of a fragment goes with its base
    (the fragment needs the main file's declarations, the main file's header
    cannot need the fragment's)."""
    main = lib.decl.pos.file.name
    own = d.pos.file.name
    if own == main and d.kind == "interface" and d.base in lib.by_name:
        base = home(lib, lib.by_name[d.base])
        if base != main:
            return base
    return own


def _references(lib: Library, decls) -> Set[str]:
    """The type names that the declarations refer to."""
    out: Set[str] = set()

    def add(t) -> None:
        if t is None:
            return
        out.add(t.base)
        if t.elem is not None:
            add(t.elem)

    for d in decls:
        if d.base:
            out.add(d.base)
        for m in d.members:
            add(m.ret)
            for p in m.params:
                add(p.type)
        for (ft, _fn, _p) in d.fields:
            add(ft)
        add(d.alias_of)
    return out


def emit_header(lib: Library, idl_name: str, generator_name: str) -> str:
    L: List[str] = []
    w = L.append
    _preamble(lib, idl_name, generator_name, w)
    w("#include <orvane/com/com.h>")
    w("#include <orvane/com/dispatch.h>")
    w("")
    _body(lib, w, _Part(lib, None))
    _library(lib, w)
    return "\n".join(L)


def _generated_from(w: Callable[[str], None], src: str, generator_name: str, about: List[str]) -> None:
    """The head of a generated part: what it comes from, what it holds."""
    w(f"// DO NOT EDIT. This file is generated from {src} by {generator_name}.")
    w("//")
    for line in about:
        w(f"// {line}")
    w("#pragma once")
    w("")


def split_header_names(lib: Library, folder: str) -> Dict[str, str]:
    """The header of each IDL file, by file: <folder>/shared.h for the main
    file, <folder>/<fragment>.h for each fragment it includes."""
    names = {}
    for f in lib.files:
        stem = os.path.splitext(os.path.basename(f))[0]
        names[f] = f"{folder}/shared.h" if f == lib.decl.pos.file.name else f"{folder}/{stem}.h"
    if len(set(names.values())) != len(names):
        raise ValueError("two IDL files give the same header name: " + ", ".join(sorted(names.values())))
    return names


def _needs(lib: Library, f: str) -> List[str]:
    """The other IDL files whose declarations the declarations of f need whole:
    the bases of its interfaces and the enumerations, records and aliases it uses."""
    decls = [d for d in lib.types if home(lib, d) == f]
    need = {d.base for d in decls if d.kind == "interface"}
    for n in _references(lib, decls):
        d = lib.by_name.get(n)
        if d is not None and d.kind in ("enum", "record", "alias", "native"):
            need.add(n)
    files = {home(lib, lib.by_name[n]) for n in need if n in lib.by_name}
    files.discard(f)
    return [x for x in lib.files if x in files]


def _needs_in_order(lib: Library) -> Dict[str, List[str]]:
    """_needs of every IDL file; ValueError where the needs go round in a circle."""
    needs = {f: _needs(lib, f) for f in lib.files}
    state: Dict[str, int] = {}

    def visit(f: str, path: List[str]) -> None:
        if state.get(f) == 2:
            return
        if state.get(f) == 1:
            raise ValueError("IDL files need each other's declarations: " +
                             " -> ".join(os.path.basename(x) for x in path + [f]))
        state[f] = 1
        for g in needs[f]:
            visit(g, path + [f])
        state[f] = 2

    for f in lib.files:
        visit(f, [])
    return needs


def emit_split_headers(lib: Library, idl_name: str, generator_name: str, umbrella: str,
                       folder: str, client_includes: Sequence[str] = ()) -> Dict[str, str]:
    """The headers of a library split by IDL file, so that a change to one
    file rewrites its own header only (and those of files that changed with
    it): {header name: text}, the umbrella that includes them all among them.
    The main file's header holds the library's identity, categories and
    application IDs; every fragment header includes it. The umbrella also
    includes `client_includes` (what a client program needs beside the
    library's own declarations) unless ONDREL_NO_PLATFORM_HEADERS is
    defined."""
    names = split_header_names(lib, folder)
    main = lib.decl.pos.file.name
    needs = _needs_in_order(lib)

    idl_dir = os.path.dirname(idl_name)
    out: Dict[str, str] = {}
    for f in lib.files:
        L: List[str] = []
        w = L.append
        fname = os.path.join(idl_dir, os.path.basename(f)) if idl_dir else os.path.basename(f)
        _generated_from(w, fname, generator_name,
                        [f"The declarations of {os.path.basename(f)}; <{umbrella}> includes every part of {lib.name}."])
        if f == main:
            w("#include <orvane/com/com.h>")
            w("#include <orvane/com/dispatch.h>")
        else:
            w(f"#include <{names[main]}>")
            for g in needs[f]:
                if g != main:
                    w(f"#include <{names[g]}>")
        w("")
        _body(lib, w, _Part(lib, f))
        if f == main:
            _library(lib, w)
        out[names[f]] = "\n".join(L)
    L = []
    w = L.append
    _preamble(lib, idl_name, generator_name, w)
    for f in lib.files:
        w(f"#include <{names[f]}>")
    w("")
    if client_includes:
        w("// What a client program needs beside the declarations above, so that this")
        w("// header alone is enough: the smart pointers and the interfaces of the")
        w("// platform libraries the library refers to. Code that includes only what it")
        w("// uses defines ONDREL_NO_PLATFORM_HEADERS.")
        w("#ifndef ONDREL_NO_PLATFORM_HEADERS")
        for inc in client_includes:
            w(f"#include <{inc}>")
        w("#endif")
        w("")
    out[umbrella] = "\n".join(L)
    return out


class _PlatformPart(_Part):
    """The declarations of one fragment of a platform library. Each interface
    and enumeration is marked ORVANE_DECLARED_<Name>, so that the type
    library's header, which only refers to it, does not declare it again."""

    def mark(self, d, w: Callable[[str], None]) -> None:
        w(f"#define ORVANE_DECLARED_{d.name}")


def platform_header_names(lib: Library, prefix: str) -> Dict[str, str]:
    """The header of each IDL file of a platform library, by file:
    <prefix>/<stem>.h, the main file's the one that includes all others."""
    names = {f: f"{prefix}/{os.path.splitext(os.path.basename(f))[0]}.h" for f in lib.files}
    if len(set(names.values())) != len(names):
        raise ValueError("two IDL files give the same header name: " + ", ".join(sorted(names.values())))
    for made, what in ((PLATFORM_FORWARD, "declares the library's interfaces ahead"),
                       (PLATFORM_REGISTRATION, "lists the library's classes for registration")):
        if f"{prefix}/{made}" in names.values():
            raise ValueError(f"a fragment cannot be named {os.path.splitext(made)[0]}.idl: "
                             f"{prefix}/{made} {what}")
    return names


# The header of a platform library that declares each of its interfaces
# ahead, for a header that only points at them.
PLATFORM_FORWARD = "forward.h"
# The header of a platform library that lists its classes with what its
# DllRegisterServer writes for each, for the library's own server source.
PLATFORM_REGISTRATION = "registration.h"


def _platform_forward(lib: Library, idl_dir: str, generator_name: str) -> str:
    L: List[str] = []
    w = L.append
    main = os.path.basename(lib.decl.pos.file.name)
    _generated_from(w, os.path.join(idl_dir, main) if idl_dir else main, generator_name,
                    [f"Every interface of {lib.name}, declared ahead: for a header that only points at them,",
                     "so that it is not compiled again when an interface changes."])
    for d in sorted((d for d in lib.types if d.kind == "interface"), key=lambda d: d.name):
        w(f"struct {d.name};")
    w("")
    return "\n".join(L)


def _platform_registration(lib: Library, idl_dir: str, generator_name: str, names: Dict[str, str]) -> str:
    L: List[str] = []
    w = L.append
    main = os.path.basename(lib.decl.pos.file.name)
    _generated_from(w, os.path.join(idl_dir, main) if idl_dir else main, generator_name,
                    [f"The classes of {lib.name} in declaration order, with what the library's",
                     "DllRegisterServer writes into the registry hive for each."])
    coclasses = [d for d in lib.types if d.kind == "coclass"]
    w("#include <span>")
    w("")
    w('#include "orvane/com/activation.h"')
    for f in lib.files:
        if any(home(lib, d) == f for d in coclasses):
            w(f'#include "{names[f]}"')
    w("")
    if coclasses:
        w(f"inline constexpr orvane::com::ClassRegistration {lib.name}ClassList[] = {{")
        for d in coclasses:
            k = d.reg
            w(f"    {{.clsid = CLSID_{d.name},")
            fields = [("description", c_string(k.text)), ("progid", c_string(k.progid) if k.progid else ""),
                      ("version_independent_progid", c_string(k.vi_progid) if k.vi_progid else ""),
                      ("threading_model", c_string(k.threading) if k.threading else "")]
            fields = [(n, v) for n, v in fields if v]
            for i, (n, v) in enumerate(fields):
                w(f"     .{n} = {v}" + ("}," if i + 1 == len(fields) else ","))
            if not fields:
                L[-1] += "},"
        w("};")
        w(f"inline constexpr std::span<const orvane::com::ClassRegistration> {lib.name}Classes = {lib.name}ClassList;")
    else:
        w(f"inline constexpr std::span<const orvane::com::ClassRegistration> {lib.name}Classes = {{}};")
    w("")
    return "\n".join(L)


def emit_platform_headers(lib: Library, idl_dir: str, generator_name: str, prefix: str) -> Dict[str, str]:
    """The headers of a platform library (its main file holds the library
    block and includes one fragment per topic): one header per fragment, at
    <prefix>/<fragment>.h, and the main file's, which includes them all.
    {header name: text}. A fragment's header includes the COM runtime and the
    fragments whose interfaces its own derive from, and declares ahead what it
    only points at; the platform's hand-kept headers include it."""
    names = platform_header_names(lib, prefix)
    main = lib.decl.pos.file.name
    stray = [d.name for d in lib.types if home(lib, d) == main]
    if stray:
        raise ValueError(f"the main file of a platform library declares nothing but the library: "
                         f"{', '.join(stray)} belong in a fragment")
    needs = _needs_in_order(lib)
    out: Dict[str, str] = {}
    for f in lib.files:
        L: List[str] = []
        w = L.append
        src = os.path.join(idl_dir, os.path.basename(f)) if idl_dir else os.path.basename(f)
        if f == main:
            about = [f"{lib.name}: {lib.help}" if lib.help else lib.name,
                     "Every interface of the library, one header per IDL fragment."]
        elif all(d.kind == "coclass" for d in lib.types if home(lib, d) == f):
            about = [f"The classes of {os.path.basename(f)} ({lib.name}): CLSID_<Class>, and PROGID_<Class> with",
                     "its _UTF8 twin where the class has a ProgID."]
        else:
            about = [f"The declarations of {os.path.basename(f)} ({lib.name}): interfaces as abstract structs",
                     "in slot order with `T::iid` and `T::base_type`, and per interface the ONDREL_DECLARE_",
                     "and ONDREL_FORWARD_ macros of the type library's header."]
        _generated_from(w, src, generator_name, about)
        if f == main:
            for g in lib.files:
                if g != main:
                    w(f'#include "{names[g]}"')
            w("")
        else:
            # a fragment of enumerations alone needs the runtime's types only
            ifaces = any(d.kind == "interface" and home(lib, d) == f for d in lib.types)
            w(f'#include "orvane/com/{"interfaces" if ifaces else "types"}.h"')
            for g in needs[f]:
                if g != main:
                    w(f'#include "{names[g]}"')
            w("")
            _body(lib, w, _PlatformPart(lib, f))
        out[names[f]] = "\n".join(L)
    out[f"{prefix}/{PLATFORM_FORWARD}"] = _platform_forward(lib, idl_dir, generator_name)
    out[f"{prefix}/{PLATFORM_REGISTRATION}"] = _platform_registration(lib, idl_dir, generator_name, names)
    return out
