"""What the writers share: C++ names, types, signatures and literals."""

from __future__ import annotations

from typing import List, Optional

from .syntax import Attr, Decl, Member, TypeSpec  # noqa: F401
from .parser import BUILTIN_SCALARS  # noqa: F401
from .resolver import CPP_KEYWORDS, Library  # noqa: F401


def cpp_ident(name: str) -> str:
    return name + "_" if name in CPP_KEYWORDS else name


def cpp_type(lib: Library, t: TypeSpec) -> str:
    const = "const " if t.const else ""
    if t.base == "SAFEARRAY":
        return const + "SAFEARRAY*" + "*" * t.stars
    if t.base in BUILTIN_SCALARS:
        return const + BUILTIN_SCALARS[t.base][1] + "*" * t.stars
    d = lib.by_name.get(t.base)
    if d is not None and d.kind == "native":
        return const + d.native + "*" * t.stars
    return const + t.base + "*" * t.stars


def method_name(m: Member) -> str:
    return {1: "", 2: "get_", 4: "put_", 8: "putref_"}[m.invkind] + m.name


def param_names(m: Member) -> List[str]:
    out = []
    for i, p in enumerate(m.params):
        if p.name:
            out.append(cpp_ident(p.name))
        elif m.invkind in (4, 8) and i == len(m.params) - 1:
            out.append("newVal")
        else:
            out.append(f"arg{i + 1}")
    return out


def cpp_signature(lib: Library, m: Member) -> str:
    names = param_names(m)
    ps = ", ".join(f"{cpp_type(lib, p.type)} {n}" for p, n in zip(m.params, names))
    return f"HRESULT {method_name(m)}({ps})"


def idl_attr_text(a: Attr) -> str:
    if not a.args:
        return a.name
    parts = []
    for t in a.args:
        if t.kind == "string":
            parts.append('"' + t.value.replace("\\", "\\\\").replace('"', '\\"') + '"')
        elif t.kind == "raw":
            parts.append(t.value)
        else:
            parts.append(t.text if t.text else str(t.value))
    return f"{a.name}({', '.join(parts)})"


def idl_member_text(m: Member) -> str:
    attrs = [idl_attr_text(a) for a in m.attrs if a.name in ("propget", "propput", "propputref", "id")]
    ps = []
    for p in m.params:
        pa = ", ".join(idl_attr_text(a) for a in p.attrs)
        s = (f"[{pa}] " if pa else "") + p.type.idl()
        if p.name:
            s += " " + p.name
        ps.append(s)
    head = f"[{', '.join(attrs)}] " if attrs else ""
    return f"{head}{m.ret.idl()} {m.name}({', '.join(ps)})"


def c_string(s: Optional[str]) -> str:
    if s is None:
        return "nullptr"
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        elif o < 0x20:
            out.append(f"\\x{o:02x}\"\"")
        else:
            out.append(ch)
    out.append('"')
    return "u8" + "".join(out) if any(ord(c) > 127 for c in s) else "".join(out)


def comment_text(s: str) -> str:
    return s.replace("*/", "* /")


def interfaces_in_base_order(lib: Library) -> List[Decl]:
    done = set()
    out: List[Decl] = []

    def add(d: Decl) -> None:
        if d.name in done:
            return
        done.add(d.name)
        if d.kind == "interface" and d.base in lib.by_name:
            add(lib.by_name[d.base])
        out.append(d)

    for d in lib.types:
        if d.kind in ("interface", "dispinterface"):
            add(d)
    return out


def chain_of(lib: Library, d: Decl) -> List[Decl]:
    out = []
    cur: Optional[Decl] = d
    while cur is not None:
        out.append(cur)
        cur = lib.by_name.get(cur.base) if cur.base not in ("IUnknown", "IDispatch") else None
    return list(reversed(out))


def root_base(lib: Library, d: Decl) -> str:
    return chain_of(lib, d)[0].base
