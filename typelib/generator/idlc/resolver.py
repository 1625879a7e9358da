"""The resolver: names, GUIDs, attributes, the semantic checks and member numbering."""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

from .errors import IDLError, IDLErrors, Pos, SourceFile  # noqa: F401
from .lexer import Token  # noqa: F401
from .syntax import Attr, ClassKeys, Decl, Member, Param, TypeSpec  # noqa: F401
from .parser import GUID_RE, REGISTRY_NAME_ATTRS, BUILTIN_INTERFACES, BUILTIN_SCALARS, COCLASS_ATTRS, DISPINTERFACE_ATTRS, FWD_ATTRS, IMPL_ATTRS, INTERFACE_ATTRS, KNOWN_PLATFORM_IIDS, LIBRARY_ATTRS, MEMBER_ATTRS, PARAM_ATTRS, SAFEARRAY_ELEMS, THREADING_MODELS, TYPE_ATTRS, _guid_arg, _string_arg  # noqa: F401


INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 1, 2, 4, 8
PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FLCID, PARAMFLAG_FRETVAL, PARAMFLAG_FOPT, PARAMFLAG_FHASDEFAULT = (
    1, 2, 4, 8, 0x10, 0x20)
TYPEFLAG = {"appobject": 0x1, "cancreate": 0x2, "licensed": 0x4, "hidden": 0x10, "control": 0x20, "dual": 0x40,
            "nonextensible": 0x80, "oleautomation": 0x100, "restricted": 0x200, "aggregatable": 0x400,
            "dispatchable": 0x1000}
KIND_NAMES = {"enum": "TKIND_ENUM", "record": "TKIND_RECORD", "interface": "TKIND_INTERFACE",
              "dispatch": "TKIND_DISPATCH", "coclass": "TKIND_COCLASS", "alias": "TKIND_ALIAS"}
INVKIND_NAMES = {1: "method", 2: "propget", 4: "propput", 8: "propputref"}

CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq""".split())


@dataclass
class Library:
    decl: Decl
    name: str
    guid: str
    major: int
    minor: int
    lcid: int
    help: str
    imports: List[Decl]
    types: List[Decl]  # in declaration order: what ITypeLib enumerates
    externals: List[Tuple[str, str, Optional[str]]]  # (kind interface|enum, name, guid or None)
    by_name: Dict[str, Decl]
    files: List[str]
    notes: List[str]
    categories: List[Decl] = field(default_factory=list)  # named component categories
    appids: List[Decl] = field(default_factory=list)      # named application IDs
    quotes: List[Decl] = field(default_factory=list)      # cpp_quote lines, in order


class Resolver:
    def __init__(self, decls: List[Decl], files: List[str], platform: bool = False):
        self.decls = decls
        self.files = files
        # a platform library: its interfaces may derive from the COM runtime's
        # (IStream, ...), since it carries no type information of its own
        self.platform = platform
        self.errors: List[IDLError] = []
        self.notes: List[str] = []
        self.by_name: Dict[str, Decl] = {}
        self.fwd_interfaces: Dict[str, Decl] = {}
        self.fwd_enums: Dict[str, Decl] = {}
        self.enumerator_names: Dict[str, Pos] = {}
        # category and appid declarations by name: what a coclass's category(...)
        # and appid(...) name instead of writing the GUID again
        self.registry_names: Dict[str, Dict[str, Decl]] = {"category": {}, "appid": {}}

    def err(self, msg: str, pos: Pos) -> None:
        self.errors.append(IDLError(msg, pos))

    def run(self) -> Library:
        lib = [d for d in self.decls if d.kind == "library"]
        if not lib:
            raise IDLErrors([IDLError("no library block", Pos(SourceFile(self.files[0], ""), 1, 1))])
        if len(lib) > 1:
            raise IDLErrors([IDLError("a second library block", lib[1].pos)])
        libd = lib[0]
        self._attrs_of(libd, LIBRARY_ATTRS, "a library")
        libguid = self._guid(libd, "library")
        major, minor = 1, 0
        for a in libd.attrs:
            if a.name == "version":
                m = re.match(r"^(\d+)\.(\d+)$", a.args[0].value if a.args else "")
                if not m:
                    self.err("malformed version: write major.minor", a.pos)
                else:
                    major, minor = int(m.group(1)), int(m.group(2))
        lcid = 0
        for a in libd.attrs:
            if a.name == "lcid":
                if len(a.args) != 1 or a.args[0].kind != "number":
                    self.err("lcid takes a number", a.pos)
                else:
                    lcid = a.args[0].value
        imports = [d for d in self.decls if d.kind == "import"]
        for d in imports:
            self._attrs_of(d, {"uuid"}, "an import")
            d.guid = next((_safe(lambda: _guid_arg(a), self, a) for a in d.attrs if a.name == "uuid"), None)

        # names
        types: List[Decl] = []
        for d in self.decls:
            if d.kind in ("library", "import", "cpp_quote"):
                continue
            if d.kind == "fwd_interface":
                self._attrs_of(d, FWD_ATTRS, "a forward declaration")
                if d.name in BUILTIN_INTERFACES:
                    continue
                prev = self.fwd_interfaces.get(d.name)
                g = next((_safe(lambda: _guid_arg(a), self, a) for a in d.attrs if a.name == "uuid"), None)
                if prev is None:
                    d.guid = g
                    self.fwd_interfaces[d.name] = d
                elif g and prev.guid and g != prev.guid:
                    self.err(f"'{d.name}' is forward-declared with another uuid (first at {prev.pos.where()})",
                             d.pos)
                elif g and not prev.guid:
                    prev.guid = g
                continue
            if d.kind in ("category", "appid"):
                self._registry_name(d)
                continue
            if d.kind == "fwd_enum":
                if d.attrs:
                    self.err("a platform enumeration takes no attributes", d.attrs[0].pos)
                self.fwd_enums.setdefault(d.name, d)
                continue
            self._declare(d.name, d)
            if d.kind == "enum" and d.tag and d.tag != d.name:
                self._declare(d.tag, d)
            if d.kind == "record" and d.tag and d.tag != d.name:
                self._declare(d.tag, d)
            types.append(d)
        for name, d in self.fwd_enums.items():
            if name in self.by_name and self.by_name[name].kind != "enum":
                self.err(f"'{name}' is forward-declared as an enumeration but declared as "
                         f"{_kind_word(self.by_name[name])} at {self.by_name[name].pos.where()}", d.pos)
        for name, d in self.fwd_interfaces.items():
            if name in self.by_name and self.by_name[name].kind not in ("interface", "dispinterface"):
                self.err(f"'{name}' is forward-declared as an interface but declared as "
                         f"{_kind_word(self.by_name[name])} at {self.by_name[name].pos.where()}", d.pos)
        for d in types:
            if d.kind == "enum":
                for (en, _v, _h, p, _doc) in d.enumerators:
                    prev = self.enumerator_names.get(en) or (self.by_name[en].pos if en in self.by_name else None)
                    if prev is not None:
                        self.err(f"'{en}' is declared twice (first declaration at {prev.where()})", p)
                    else:
                        self.enumerator_names[en] = p

        externals: List[Tuple[str, str, Optional[str]]] = [
            ("interface", "IUnknown", BUILTIN_INTERFACES["IUnknown"][1]),
            ("interface", "IDispatch", BUILTIN_INTERFACES["IDispatch"][1])]
        for name, d in self.fwd_interfaces.items():
            if name not in self.by_name:
                externals.append(("interface", name, d.guid or KNOWN_PLATFORM_IIDS.get(name)))
        for name, d in self.fwd_enums.items():
            if name not in self.by_name:
                externals.append(("enum", name, None))
        self.external_names = {e[1]: i for i, e in enumerate(externals)}

        # uuids and attributes per kind
        guids: Dict[str, Decl] = {libguid: libd} if libguid else {}
        for d in [d for names in self.registry_names.values() for d in names.values()]:
            if d.guid in guids:
                self.err(f"uuid {d.guid} of '{d.name}' is already used by '{guids[d.guid].name}' "
                         f"at {guids[d.guid].pos.where()}", d.pos)
            elif d.guid:
                guids[d.guid] = d
        for d in types:
            if d.kind == "interface":
                self._attrs_of(d, INTERFACE_ATTRS, "an interface")
            elif d.kind == "dispinterface":
                self._attrs_of(d, DISPINTERFACE_ATTRS, "a dispinterface")
            elif d.kind == "coclass":
                self._attrs_of(d, COCLASS_ATTRS, "a coclass")
            elif d.kind == "native":
                self._attrs_of(d, {"native"}, "a native type")
            else:
                self._attrs_of(d, TYPE_ATTRS, "a type")
            required = d.kind in ("interface", "dispinterface", "coclass")
            d.guid = self._guid(d, _kind_word(d), required)
            if d.guid:
                if d.guid in guids:
                    other = guids[d.guid]
                    self.err(f"uuid {d.guid} of '{d.name}' is already used by '{other.name}' "
                             f"at {other.pos.where()}", next((a.args[0].pos if a.args else a.pos) for a in d.attrs if a.name == "uuid"))
                else:
                    guids[d.guid] = d
            d.help = self._help(d.attrs)

        for d in types:
            if d.kind == "interface":
                self._check_base(d)
        for d in types:
            if d.kind in ("interface", "dispinterface"):
                self._members(d)
            elif d.kind == "coclass":
                self._coclass(d)
            elif d.kind == "record":
                for (ft, fname, fpos) in d.fields:
                    self._check_type(ft, "field")
            elif d.kind == "alias":
                self._check_type(d.alias_of, "alias")
        self._shared_progids([d for d in types if d.kind == "coclass" and d.reg])
        self._number(types)
        undefined = [n for n in self.fwd_interfaces if n not in self.by_name]
        if undefined:
            self.notes.append("platform interfaces (forward-declared, defined by no file): " + ", ".join(undefined))
        if self.errors:
            self.errors.sort(key=lambda e: (self.files.index(e.pos.file.name) if e.pos.file.name in self.files else 0,
                                            e.pos.line, e.pos.col))
            raise IDLErrors(self.errors)
        return Library(libd, libd.name, libguid, major, minor, lcid, self._help(libd.attrs) or "", imports, types,
                       externals, self.by_name, self.files, self.notes,
                       list(self.registry_names["category"].values()), list(self.registry_names["appid"].values()),
                       [d for d in self.decls if d.kind == "cpp_quote"])

    # -- pieces
    def _declare(self, name: str, d: Decl) -> None:
        if name in BUILTIN_SCALARS or name in BUILTIN_INTERFACES or name in ("SAFEARRAY", "void"):
            self.err(f"'{name}' is a built-in type and cannot be declared", d.pos)
            return
        if name in KNOWN_PLATFORM_IIDS:
            self.err(f"'{name}' is an interface of the COM runtime; forward-declare it instead", d.pos)
            return
        prev = self.by_name.get(name)
        if prev is not None and prev is not d:
            self.err(f"'{name}' is declared twice (first declaration at {prev.pos.where()})", d.pos)
            return
        self.by_name[name] = d

    def _attrs_of(self, d: Decl, allowed: set, what: str) -> None:
        seen = set()
        for a in d.attrs:
            if a.name not in allowed:
                self.err(f"attribute '{a.name}' is not allowed on {what}", a.pos)
            if a.name in seen:
                self.err(f"attribute '{a.name}' is given twice", a.pos)
            seen.add(a.name)

    def _guid(self, d: Decl, what: str, required: bool = True) -> Optional[str]:
        for a in d.attrs:
            if a.name == "uuid":
                try:
                    return _guid_arg(a)
                except IDLError as e:
                    self.errors.append(e)
                    return None
        if required:
            self.err(f"{what} '{d.name}' has no uuid", d.pos)
        return None

    def _registry_name(self, d: Decl) -> None:
        what = "category" if d.kind == "category" else "application ID"
        self._attrs_of(d, REGISTRY_NAME_ATTRS, f"a {what}")
        names = self.registry_names[d.kind]
        if d.name in names:
            self.err(f"{what} '{d.name}' is declared twice (first declaration at {names[d.name].pos.where()})", d.pos)
            return
        d.guid = self._guid(d, what)
        d.help = self._help(d.attrs)
        if d.help is None:
            self.err(f"{what} '{d.name}' has no helpstring (the text registration writes)", d.pos)
        names[d.name] = d

    def _registry_ref(self, kind: str, word: str, a: Attr) -> str:
        """The GUID that a coclass's category(...) or appid(...) argument stands for: the name of a
        declared one, or the GUID of one declared elsewhere (the platform's)."""
        names = self.registry_names[kind]
        what = "category" if kind == "category" else "application ID"
        if word in names:
            return names[word].guid or ""
        if not GUID_RE.match(word):
            raise IDLError(f"malformed uuid '{word}': write XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX or the name of "
                           f"a declared {what}", a.pos)
        g = _guid_arg(Attr(a.name, [Token("raw", word, a.pos, word)], a.pos))
        for d in names.values():
            if d.guid == g:
                raise IDLError(f"{g} is the {what} '{d.name}'; write its name", a.pos)
        return g

    def _help(self, attrs: List[Attr]) -> Optional[str]:
        for a in attrs:
            if a.name == "helpstring":
                try:
                    return _string_arg(a)
                except IDLError as e:
                    self.errors.append(e)
        return None

    def _has(self, attrs: List[Attr], name: str) -> bool:
        return any(a.name == name for a in attrs)

    def _check_base(self, d: Decl) -> None:
        chain = [d.name]
        cur = d
        while True:
            b = cur.base
            if b in ("IUnknown", "IDispatch"):
                return
            bd = self.by_name.get(b)
            if bd is None and self.platform and b in self.fwd_interfaces:
                return
            if bd is None or bd.kind not in ("interface", "dispinterface"):
                if bd is not None:
                    why = f"'{b}' is {_kind_word(bd)}"
                elif b in self.fwd_interfaces:
                    why = f"'{b}' is a platform interface"
                else:
                    why = f"'{b}' is not declared"
                pos = d.base_pos if cur is d else d.base_pos
                self.err(f"base chain of '{d.name}' does not end in IUnknown or IDispatch: {why}", pos)
                return
            if bd.kind == "dispinterface":
                self.err(f"'{d.name}' cannot derive from dispinterface '{b}'", d.base_pos)
                return
            if b in chain:
                self.err(f"base chain of '{d.name}' does not end in IUnknown or IDispatch: "
                         f"it loops through '{b}'", d.base_pos)
                return
            chain.append(b)
            cur = bd

    def _chain(self, d: Decl) -> List[Decl]:
        """The library interfaces from d's root-most library base down to d."""
        out = []
        cur: Optional[Decl] = d
        seen = set()
        while cur is not None and cur.name not in seen:
            seen.add(cur.name)
            out.append(cur)
            cur = self.by_name.get(cur.base) if cur.base not in ("IUnknown", "IDispatch") else None
        return list(reversed(out))

    def root_of(self, d: Decl) -> str:
        return self._chain(d)[0].base

    def _type_kind(self, name: str) -> Optional[str]:
        """interface, enum, record, alias, coclass, builtin, builtin_interface, platform_interface,
        platform_enum or None."""
        if name in BUILTIN_SCALARS:
            return "builtin"
        if name in BUILTIN_INTERFACES:
            return "builtin_interface"
        d = self.by_name.get(name)
        if d is not None:
            return {"interface": "interface", "dispinterface": "interface"}.get(d.kind, d.kind)
        if name in self.fwd_interfaces:
            return "platform_interface"
        if name in self.fwd_enums:
            return "platform_enum"
        return None

    def _check_type(self, t: TypeSpec, where: str) -> bool:
        if t.base == "SAFEARRAY":
            e = t.elem
            ek = self._type_kind(e.base)
            ok = (e.base in SAFEARRAY_ELEMS and (e.stars == 0 if ek == "builtin" else e.stars == 1)) or (
                ek in ("enum", "platform_enum") and e.stars == 0)
            if not ok:
                self.err(f"SAFEARRAY of '{e.idl()}' is not supported", e.pos)
                return False
            return True
        k = self._type_kind(t.base)
        if k is None:
            if t.base == "void":
                self.err("'void' is not a parameter type", t.pos)
            else:
                self.err(f"unknown type '{t.base}'", t.pos)
            return False
        if k in ("interface", "builtin_interface", "platform_interface") and t.stars == 0:
            self.err(f"interface '{t.base}' is used by value; write '{t.base}*'", t.pos)
            return False
        if k == "coclass":
            self.err(f"'{t.base}' is a coclass, not a type", t.pos)
            return False
        if where == "field" and t.stars:
            self.err("record fields cannot be pointers", t.pos)
            return False
        return True

    def _value_type(self, t: TypeSpec) -> TypeSpec:
        """The pointee of a pointer parameter."""
        return TypeSpec(t.base, t.stars - 1, t.pos, t.elem)

    def _members(self, d: Decl) -> None:
        allowed_member = MEMBER_ATTRS
        names: Dict[str, Dict[int, Member]] = {}
        is_disp = d.kind == "dispinterface"
        for m in d.members:
            seen = set()
            kinds = []
            for a in m.attrs:
                if a.name not in allowed_member:
                    self.err(f"attribute '{a.name}' is not allowed on a member", a.pos)
                if a.name in seen:
                    self.err(f"attribute '{a.name}' is given twice", a.pos)
                seen.add(a.name)
                if a.name in ("propget", "propput", "propputref"):
                    kinds.append(a)
                if a.name == "id":
                    if len(a.args) != 1 or a.args[0].kind != "number" or not isinstance(a.args[0].value, int):
                        self.err("id takes an integer", a.pos)
                    else:
                        v = a.args[0].value
                        if a.args[0].text.lower().startswith("0x") and 0x80000000 <= v <= 0xFFFFFFFF:
                            v -= 1 << 32
                        m.explicit_id = v
            if len(kinds) > 1:
                self.err(f"'{kinds[1].name}' and '{kinds[0].name}' on one member", kinds[1].pos)
            m.invkind = {"propget": 2, "propput": 4, "propputref": 8}[kinds[0].name] if kinds else 1
            m.help = self._help(m.attrs)
            if is_disp:
                if m.explicit_id is None:
                    self.err(f"dispinterface member '{m.name}' has no id", m.pos)
                if m.ret.base not in ("HRESULT", "void") and not self._check_type(m.ret, "result"):
                    pass
            elif not (m.ret.base == "HRESULT" and m.ret.stars == 0):
                self.err(f"member '{m.name}' must return HRESULT", m.ret.pos)
            # name clashes
            slot = names.setdefault(m.name, {})
            if m.invkind in slot or (m.invkind == 1 and slot) or (1 in slot):
                first = next(iter(slot.values()))
                self.err(f"member '{m.name}' is declared twice in '{d.name}' "
                         f"(first declaration at {first.pos.where()})", m.pos)
            else:
                slot[m.invkind] = m
            self._params(d, m)
        # property pairs must agree on the value type
        for nm, kinds in names.items():
            g = kinds.get(2)
            for k in (4, 8):
                s = kinds.get(k)
                if g is None or s is None:
                    continue
                gv = self._prop_value(g, True)
                sv = self._prop_value(s, False)
                if gv is None or sv is None:
                    continue
                if gv.idl() != sv.idl():
                    word = "propput" if k == 4 else "propputref"
                    self.err(f"{word} '{nm}' takes '{sv.idl()}' but propget '{nm}' returns '{gv.idl()}' "
                             f"(at {g.pos.where()})", s.pos)
                gi = [p.type.idl() for p in g.params if not (p.flags & PARAMFLAG_FRETVAL)]
                si = [p.type.idl() for p in s.params[:-1]]
                if gi != si and gv.idl() == sv.idl():
                    word = "propput" if k == 4 else "propputref"
                    self.err(f"{word} '{nm}' and propget '{nm}' take different index parameters", s.pos)

    def _prop_value(self, m: Member, getter: bool) -> Optional[TypeSpec]:
        if getter:
            outs = [p for p in m.params if p.flags & PARAMFLAG_FRETVAL] or [p for p in m.params if p.flags & PARAMFLAG_FOUT]
            if not outs or outs[-1].type.stars == 0:
                return None
            return self._value_type(outs[-1].type)
        if not m.params:
            return None
        return m.params[-1].type

    def _params(self, d: Decl, m: Member) -> None:
        pnames: Dict[str, Param] = {}
        for i, p in enumerate(m.params):
            flags = 0
            seen = set()
            for a in p.attrs:
                if a.name not in PARAM_ATTRS:
                    self.err(f"attribute '{a.name}' is not allowed on a parameter", a.pos)
                    continue
                if a.name in seen:
                    self.err(f"attribute '{a.name}' is given twice", a.pos)
                seen.add(a.name)
                flags |= {"in": PARAMFLAG_FIN, "out": PARAMFLAG_FOUT, "retval": PARAMFLAG_FRETVAL,
                          "optional": PARAMFLAG_FOPT, "lcid": PARAMFLAG_FLCID, "defaultvalue": PARAMFLAG_FHASDEFAULT}[a.name]
                if a.name == "defaultvalue":
                    if len(a.args) != 1 or a.args[0].kind not in ("number", "string", "ident"):
                        self.err("defaultvalue takes one literal", a.pos)
                    else:
                        t = a.args[0]
                        kind = {"number": "float" if isinstance(t.value, float) else "int",
                                "string": "string", "ident": "ident"}[t.kind]
                        p.default = (kind, t.value)
            p.flags = flags
            ok = self._check_type(p.type, "param")
            label = f"'{p.name}'" if p.name else f"{i + 1}"
            if p.name:
                if p.name in pnames:
                    self.err(f"parameter '{p.name}' is declared twice in '{m.name}'", p.pos)
                pnames[p.name] = p
            if flags & PARAMFLAG_FRETVAL:
                if not flags & PARAMFLAG_FOUT:
                    self.err(f"retval parameter {label} of '{m.name}' must also be [out]", p.pos)
                if i != len(m.params) - 1:
                    self.err(f"retval parameter {label} of '{m.name}' is not the last parameter", p.pos)
            if flags & PARAMFLAG_FOUT and ok:
                k = self._type_kind(p.type.base)
                ptr = p.type.stars >= (2 if k in ("interface", "builtin_interface", "platform_interface") else 1)
                if not ptr:
                    self.err(f"[out] parameter {label} of '{m.name}' is not a pointer", p.type.pos)
            if flags & PARAMFLAG_FHASDEFAULT and ok and p.default and p.default[0] == "ident":
                if p.default[1] not in self.enumerator_names and p.default[1] not in ("VARIANT_TRUE", "VARIANT_FALSE"):
                    self.err(f"unknown default value '{p.default[1]}'", p.pos)
        if m.invkind == 2:
            if not any(p.flags & PARAMFLAG_FOUT for p in m.params):
                self.err(f"propget '{m.name}' has no [out, retval] parameter", m.pos)
        elif m.invkind in (4, 8):
            if not m.params or m.params[-1].flags & PARAMFLAG_FOUT:
                self.err(f"{INVKIND_NAMES[m.invkind]} '{m.name}' has no input value parameter", m.pos)

    def _coclass(self, d: Decl) -> None:
        if not d.impls:
            self.err(f"coclass '{d.name}' lists no interface", d.pos)
        seen: Dict[str, Pos] = {}
        defaults = {False: None, True: None}
        for (ia, name, pos) in d.impls:
            for a in ia:
                if a.name not in IMPL_ATTRS:
                    self.err(f"attribute '{a.name}' is not allowed on a class's interface", a.pos)
            k = self._type_kind(name)
            if k not in ("interface", "builtin_interface", "platform_interface"):
                self.err(f"coclass '{d.name}' lists unknown interface '{name}'" if k is None
                         else f"coclass '{d.name}' lists '{name}', which is not an interface", pos)
            if name in seen:
                self.err(f"coclass '{d.name}' lists '{name}' twice", pos)
            seen[name] = pos
            if self._has(ia, "default"):
                src = self._has(ia, "source")
                if defaults[src] is not None:
                    self.err(f"coclass '{d.name}' has two [default{', source' if src else ''}] interfaces", pos)
                defaults[src] = name
        self._class_keys(d)
        if self._has(d.attrs, "classfactory") and not self._has(d.attrs, "noncreatable"):
            self.err("'classfactory' marks a [noncreatable] class that has a class factory all the same",
                     next(a.pos for a in d.attrs if a.name == "classfactory"))
        if self._has(d.attrs, "noclassfactory") and self._has(d.attrs, "noncreatable"):
            self.err("'noclassfactory' marks a creatable class that has no class factory",
                     next(a.pos for a in d.attrs if a.name == "noclassfactory"))

    def _class_keys(self, d: Decl) -> None:
        k = ClassKeys(text=d.help or "")
        for a in d.attrs:
            try:
                if a.name == "registrytext":
                    k.text = _string_arg(a)
                elif a.name == "progid":
                    k.progid = _string_arg(a)
                elif a.name == "versionindependentprogid":
                    k.vi_progid = _string_arg(a)
                elif a.name == "versionindependenttext":
                    k.vi_text = _string_arg(a)
                elif a.name == "ownsprogid":
                    k.owns_progid = True
                elif a.name == "programmable":
                    k.programmable = True
                elif a.name == "threading":
                    model = a.args[0].value if len(a.args) == 1 and a.args[0].kind == "ident" else None
                    if model not in THREADING_MODELS:
                        raise IDLError("threading takes one of " + ", ".join(sorted(THREADING_MODELS)), a.pos)
                    k.threading = THREADING_MODELS[model]
                elif a.name == "appid":
                    k.appid = self._registry_ref("appid", a.args[0].value if a.args else "", a)
                elif a.name == "category":
                    raw = a.args[0].value if a.args else ""
                    for part in raw.split(","):
                        k.categories.append(self._registry_ref("category", part.strip(), a))
            except IDLError as e:
                self.errors.append(e)
        for a in d.attrs:
            if a.name in ("progid", "versionindependentprogid"):
                text = k.progid if a.name == "progid" else k.vi_progid
                if text and not re.match(r"^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)*$", text):
                    self.err(f"malformed ProgID '{text}': write letters, digits and underscores in parts "
                             "joined by dots", a.pos)
            if a.name in ("progid", "versionindependentprogid") and not k.progid:
                self.err(f"coclass '{d.name}' has a versionindependentprogid but no progid", a.pos)
        names = {a.name for a in d.attrs}
        k.creatable = "noncreatable" not in names
        k.factory = (k.creatable and "noclassfactory" not in names) or "classfactory" in names
        d.reg = k

    def _shared_progids(self, coclasses: List[Decl]) -> None:
        # Several classes may register under one ProgID; exactly one of them
        # says it owns the keys, and registration writes its keys last.
        users: Dict[str, List[Decl]] = {}
        for d in coclasses:
            for pid in {d.reg.progid, d.reg.vi_progid} - {""}:
                users.setdefault(pid, []).append(d)
        shared = {pid: ds for pid, ds in users.items() if len(ds) > 1}
        for pid, ds in shared.items():
            owners = [d for d in ds if d.reg.owns_progid]
            if len(owners) != 1:
                self.err(f"ProgID '{pid}' is registered by " + ", ".join(f"'{d.name}'" for d in ds) +
                         ("; mark the one that owns it with ownsprogid" if not owners
                          else "; only one of them can be marked ownsprogid"), ds[-1].pos)
        for d in coclasses:
            if d.reg.owns_progid and not any(d in ds for ds in shared.values()):
                self.err(f"coclass '{d.name}' is marked ownsprogid but shares no ProgID", d.pos)

    def _number(self, types: List[Decl]) -> None:
        done: Dict[str, Tuple[int, int]] = {}  # name -> (vtable size, last dual id)

        def visit(d: Decl) -> Tuple[int, int]:
            if d.name in done:
                return done[d.name]
            done[d.name] = (0, 0)  # loop guard (already reported)
            if d.kind == "dispinterface":
                d.level = 2
                d.vtbl_start = 7
                for m in d.members:
                    m.memid = m.explicit_id if m.explicit_id is not None else 0
                    m.slot = -1
                self._dup_ids(d, [m for m in d.members])
                done[d.name] = (7, 0)
                return done[d.name]
            if d.base == "IUnknown":
                start, level, last = 3, 1, 0
            elif d.base == "IDispatch":
                start, level, last = 7, 2, 0
            else:
                bd = self.by_name.get(d.base)
                if bd is None or bd.kind != "interface":
                    start, level, last = 3, 1, 0
                else:
                    start, last = visit(bd)
                    level = bd.level + 1
            d.level = level
            d.vtbl_start = start
            dual = self._has(d.attrs, "dual")
            if dual and not (d.base == "IDispatch" or
                             (d.base in self.by_name and self._has(self.by_name[d.base].attrs, "dual"))):
                self.err(f"dual interface '{d.name}' must derive from IDispatch or a dual interface", d.base_pos)
            first_of: Dict[str, Member] = {}
            counter = last
            for i, m in enumerate(d.members):
                m.slot = start + i
                partner = first_of.get(m.name) if m.invkind != 1 else None
                if m.explicit_id is not None:
                    m.memid = m.explicit_id
                    if dual:
                        counter = max(counter, m.explicit_id)
                elif partner is not None:
                    m.memid = partner.memid
                elif dual:
                    counter += 1
                    m.memid = counter
                else:
                    m.memid = 0x60000000 + (level << 16) + i
                if m.name not in first_of:
                    first_of[m.name] = m
            chain_members = []
            if dual:
                for cd in self._chain(d):
                    chain_members.extend(cd.members)
            else:
                chain_members = list(d.members)
            self._dup_ids(d, chain_members)
            done[d.name] = (start + len(d.members), counter if dual else 0)
            return done[d.name]

        for d in types:
            if d.kind in ("interface", "dispinterface"):
                visit(d)

    def _dup_ids(self, d: Decl, members: List[Member]) -> None:
        by_id: Dict[int, Member] = {}
        for m in members:
            prev = by_id.get(m.memid)
            if prev is None:
                by_id[m.memid] = m
            elif prev.name != m.name or prev.invkind == m.invkind or 1 in (prev.invkind, m.invkind):
                if m in d.members:
                    self.err(f"member id {_hexid(m.memid)} of '{m.name}' is already used by '{prev.name}' "
                             f"in '{d.name}'", m.pos)


def _hexid(v: int) -> str:
    return f"0x{v & 0xFFFFFFFF:08X}" if v >= 0x10000 or v < 0 else str(v)


def _safe(fn, resolver: Resolver, a: Attr):
    try:
        return fn()
    except IDLError as e:
        resolver.errors.append(e)
        return None


def _kind_word(d: Decl) -> str:
    return {"interface": "interface", "dispinterface": "dispinterface", "coclass": "coclass", "enum": "enumeration",
            "record": "record", "alias": "alias", "library": "library"}.get(d.kind, d.kind)
