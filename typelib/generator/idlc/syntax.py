"""The syntax tree: attributes, types, parameters, members and declarations."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import List, Optional, Tuple

from .errors import Pos  # noqa: F401
from .lexer import Token  # noqa: F401


@dataclass
class Attr:
    name: str
    args: List[Token]
    pos: Pos


@dataclass
class TypeSpec:
    base: str  # builtin name ("unsigned long", "SAFEARRAY", ...) or a declared name
    stars: int
    pos: Pos
    elem: Optional["TypeSpec"] = None  # SAFEARRAY element
    const: bool = False  # `const T*` (platform libraries only)

    def idl(self) -> str:
        b = f"SAFEARRAY({self.elem.idl()})" if self.base == "SAFEARRAY" else self.base
        return ("const " if self.const else "") + b + "*" * self.stars


@dataclass
class Param:
    attrs: List[Attr]
    type: TypeSpec
    name: Optional[str]
    pos: Pos
    # resolved
    flags: int = 0
    default: Optional[Tuple[str, object]] = None  # (kind, value): int, float, string, ident


@dataclass
class Member:
    attrs: List[Attr]
    ret: TypeSpec
    name: str
    params: List[Param]
    pos: Pos
    doc: List[str]
    # resolved
    invkind: int = 1
    memid: int = 0
    slot: int = -1
    help: Optional[str] = None
    explicit_id: Optional[int] = None


@dataclass
class Decl:
    kind: str  # interface, dispinterface, coclass, enum, record, alias, native, fwd_interface, fwd_enum, library,
    # import, cpp_quote
    name: str
    attrs: List[Attr]
    pos: Pos
    doc: List[str]
    base: Optional[str] = None
    base_pos: Optional[Pos] = None
    members: List[Member] = field(default_factory=list)
    enumerators: List[Tuple[str, int, Optional[str], Pos, List[str]]] = field(default_factory=list)
    fields: List[Tuple[TypeSpec, str, Pos]] = field(default_factory=list)
    alias_of: Optional[TypeSpec] = None
    impls: List[Tuple[List[Attr], str, Pos]] = field(default_factory=list)
    tag: Optional[str] = None
    # resolved
    guid: Optional[str] = None
    help: Optional[str] = None
    level: int = 0
    vtbl_start: int = 0
    reg: Optional["ClassKeys"] = None  # coclass: what registration writes
    native: Optional[str] = None  # native: the C++ type it stands for


@dataclass
class ClassKeys:
    """The registry keys of a class, from its attributes."""
    text: str = ""                 # registrytext, else the helpstring
    progid: str = ""
    vi_progid: str = ""
    vi_text: str = ""              # versionindependenttext; empty: the class's text
    owns_progid: bool = False      # of ProgIDs that several classes share
    threading: str = ""            # "Apartment", "Both", ...; empty: none registered
    appid: Optional[str] = None
    programmable: bool = False
    categories: List[str] = field(default_factory=list)
    creatable: bool = True         # not [noncreatable]
    factory: bool = True           # has a class object
