#!/usr/bin/env python3
"""Compiler of the type library's IDL.

Reads the MIDL-like IDL of a type library (typelib/idl/Ondrel.idl and the
fragments it includes) and writes two files:

  * the public C++ header (interfaces as abstract structs in slot order,
    IIDs, CLSIDs, the LIBID, enumerations, records, aliases and one
    declaration macro and one forwarding macro per interface), and
  * the type-information table: a C++ source holding the kinds, GUIDs,
    flags, bases, help strings, members with their member ids, slots,
    invoke kinds and parameters of every declaration, plus one call thunk
    per member that ITypeInfo::Invoke uses to reach the vtable slot.

The parser is strict: it stops at the first syntax error and otherwise
reports every semantic error it finds, each as

    file:line:col: error: message
    <the source line>
    <a caret under the column>

and exits with status 1.

Only the Python standard library is used.
"""

from __future__ import annotations

import argparse
import os
import re
import sys
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional, Tuple

# ---------------------------------------------------------------------------
# Errors


class IDLError(Exception):
    """A located error; `str()` gives the full three-line report."""

    def __init__(self, message: str, pos: "Pos"):
        super().__init__(message)
        self.message = message
        self.pos = pos

    def __str__(self) -> str:
        return self.pos.report("error", self.message)


class IDLErrors(Exception):
    def __init__(self, errors: List[IDLError]):
        super().__init__("\n".join(str(e) for e in errors))
        self.errors = errors


@dataclass(frozen=True)
class Pos:
    file: "SourceFile"
    line: int
    col: int

    def where(self) -> str:
        return f"{self.file.name}:{self.line}:{self.col}"

    def report(self, kind: str, message: str) -> str:
        text = self.file.line_text(self.line)
        caret = "".join("\t" if c == "\t" else " " for c in text[: self.col - 1]) + "^"
        return f"{self.where()}: {kind}: {message}\n{text}\n{caret}"


class SourceFile:
    def __init__(self, name: str, text: str):
        self.name = name
        self.text = text
        self.lines = text.split("\n")

    def line_text(self, line: int) -> str:
        if 1 <= line <= len(self.lines):
            return self.lines[line - 1].rstrip("\r")
        return ""


# ---------------------------------------------------------------------------
# Lexer


@dataclass
class Token:
    kind: str  # ident, number, string, punct, raw, include, eof
    value: object
    pos: Pos
    text: str = ""
    doc: List[str] = field(default_factory=list)  # comment block right above, on lines of its own
    trailing: List[str] = field(default_factory=list)  # comments after the token on its line


PUNCT = set("[](){};,:*=-<>|.")


# Attributes whose argument is read as raw text up to the closing parenthesis
# (GUIDs and version numbers are not tokens of their own).
RAW_ARG_WORDS = ("uuid", "version", "appid", "category")


class Lexer:
    def __init__(self, source: SourceFile):
        self.src = source
        self.text = source.text
        self.i = 0
        self.line = 1
        self.col = 1

    def _pos(self) -> Pos:
        return Pos(self.src, self.line, self.col)

    def _advance(self, n: int = 1) -> None:
        for _ in range(n):
            if self.i >= len(self.text):
                return
            if self.text[self.i] == "\n":
                self.line += 1
                self.col = 1
            else:
                self.col += 1
            self.i += 1

    def tokens(self) -> List[Token]:
        out: List[Token] = []
        pending_doc: List[str] = []
        doc_end_line = -10
        last_token_line = -1
        text = self.text
        while True:
            # whitespace and comments
            while self.i < len(text):
                c = text[self.i]
                if c in " \t\r\n":
                    self._advance()
                    continue
                if text.startswith("//", self.i):
                    start_line = self.line
                    j = text.find("\n", self.i)
                    if j < 0:
                        j = len(text)
                    body = text[self.i + 2 : j].rstrip()
                    if body.startswith(" "):
                        body = body[1:]
                    if start_line == last_token_line and out:
                        out[-1].trailing.append(body)
                    else:
                        if start_line != doc_end_line + 1:
                            pending_doc = []
                        pending_doc.append(body)
                        doc_end_line = start_line
                    self._advance(j - self.i)
                    continue
                if text.startswith("/*", self.i):
                    p = self._pos()
                    j = text.find("*/", self.i + 2)
                    if j < 0:
                        raise IDLError("unterminated comment", p)
                    start_line = self.line
                    body = text[self.i + 2 : j]
                    self._advance(j + 2 - self.i)
                    lines = [l.strip().lstrip("*").strip() for l in body.split("\n")]
                    lines = [l for l in lines if l]
                    if start_line == last_token_line and out:
                        out[-1].trailing.extend(lines)
                    else:
                        if start_line != doc_end_line + 1:
                            pending_doc = []
                        pending_doc.extend(lines)
                        doc_end_line = self.line
                    continue
                break
            if self.i >= len(text):
                out.append(Token("eof", None, self._pos()))
                return out
            p = self._pos()
            doc = pending_doc if doc_end_line == self.line - 1 else []
            pending_doc = []
            doc_end_line = -10
            c = text[self.i]
            if c == "#":
                m = re.match(r'#\s*include\s*"([^"\n]*)"', text[self.i :])
                if not m:
                    raise IDLError('expected #include "file"', p)
                tok = Token("include", m.group(1), p, m.group(0), doc)
                self._advance(len(m.group(0)))
            elif c.isalpha() or c == "_":
                m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", text[self.i :])
                word = m.group(0)
                tok = Token("ident", word, p, word, doc)
                self._advance(len(word))
                if word in RAW_ARG_WORDS:
                    # The argument is raw text up to the closing parenthesis.
                    out.append(tok)
                    last_token_line = tok.pos.line
                    while self.i < len(text) and text[self.i] in " \t":
                        self._advance()
                    if self.i < len(text) and text[self.i] == "(":
                        pp = self._pos()
                        out.append(Token("punct", "(", pp, "("))
                        self._advance()
                        rp = self._pos()
                        j = text.find(")", self.i)
                        nl = text.find("\n", self.i)
                        if j < 0 or (0 <= nl < j):
                            raise IDLError(f"expected ')' after {word}(", rp)
                        raw = text[self.i : j]
                        out.append(Token("raw", raw.strip(), rp, raw))
                        self._advance(j - self.i)
                        out.append(Token("punct", ")", self._pos(), ")"))
                        self._advance()
                        last_token_line = self.line
                    continue
            elif c.isdigit():
                m = re.match(r"0[xX][0-9A-Fa-f]+|[0-9]+\.[0-9]*(?:[eE][-+]?[0-9]+)?|[0-9]+(?:[eE][-+]?[0-9]+)?", text[self.i :])
                s = m.group(0)
                if s.lower().startswith("0x"):
                    val: object = int(s, 16)
                elif any(ch in s for ch in ".eE"):
                    val = float(s)
                else:
                    val = int(s)
                tok = Token("number", val, p, s, doc)
                self._advance(len(s))
            elif c == '"':
                j = self.i + 1
                buf = []
                while True:
                    if j >= len(text) or text[j] == "\n":
                        raise IDLError("unterminated string", p)
                    ch = text[j]
                    if ch == "\\":
                        if j + 1 >= len(text):
                            raise IDLError("unterminated string", p)
                        nxt = text[j + 1]
                        buf.append({"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(nxt, "\\" + nxt))
                        j += 2
                        continue
                    if ch == '"':
                        break
                    buf.append(ch)
                    j += 1
                raw = text[self.i : j + 1]
                tok = Token("string", "".join(buf), p, raw, doc)
                self._advance(len(raw))
            elif c in PUNCT:
                tok = Token("punct", c, p, c, doc)
                self._advance()
            else:
                raise IDLError(f"unexpected character '{c}'", p)
            out.append(tok)
            last_token_line = tok.pos.line


# ---------------------------------------------------------------------------
# Syntax tree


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

    def idl(self) -> str:
        b = f"SAFEARRAY({self.elem.idl()})" if self.base == "SAFEARRAY" else self.base
        return b + "*" * self.stars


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
    kind: str  # interface, dispinterface, coclass, enum, record, alias, fwd_interface, fwd_enum, library, import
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


# ---------------------------------------------------------------------------
# Parser

BUILTIN_SCALARS = {
    # idl name: (VT name, C++ name)
    "BSTR": ("VT_BSTR", "BSTR"),
    "VARIANT_BOOL": ("VT_BOOL", "VARIANT_BOOL"),
    "VARIANT": ("VT_VARIANT", "VARIANT"),
    "long": ("VT_I4", "LONG"),
    "short": ("VT_I2", "SHORT"),
    "int": ("VT_INT", "INT"),
    "char": ("VT_I1", "CHAR"),
    "hyper": ("VT_I8", "LONGLONG"),
    "unsigned long": ("VT_UI4", "ULONG"),
    "unsigned short": ("VT_UI2", "USHORT"),
    "unsigned char": ("VT_UI1", "BYTE"),
    "unsigned int": ("VT_UINT", "UINT"),
    "unsigned hyper": ("VT_UI8", "ULONGLONG"),
    "double": ("VT_R8", "DOUBLE"),
    "float": ("VT_R4", "FLOAT"),
    "DATE": ("VT_DATE", "DATE"),
    "GUID": ("VT_CLSID", "GUID"),
    "OLE_HANDLE": ("VT_I4", "OLE_HANDLE"),
    "HRESULT": ("VT_HRESULT", "HRESULT"),
    "SCODE": ("VT_ERROR", "SCODE"),
    "CURRENCY": ("VT_CY", "CY"),
}
BUILTIN_INTERFACES = {
    "IUnknown": ("VT_UNKNOWN", "00000000-0000-0000-C000-000000000046"),
    "IDispatch": ("VT_DISPATCH", "00020400-0000-0000-C000-000000000046"),
}
# Standard interfaces of the COM runtime (declared by <orvane/com/interfaces.h>)
# whose identifiers a forward declaration need not repeat.
KNOWN_PLATFORM_IIDS = {
    "ISequentialStream": "0C733A30-2A1C-11CE-ADE5-00AA0044773D",
    "IStream": "0000000C-0000-0000-C000-000000000046",
    "IPersist": "0000010C-0000-0000-C000-000000000046",
    "IPersistStream": "00000109-0000-0000-C000-000000000046",
    "ISupportErrorInfo": "DF0B3D60-548F-101B-8E65-08002B2BD119",
    "IErrorInfo": "1CF2B120-547D-101B-8E65-08002B2BD119",
    "IClassFactory": "00000001-0000-0000-C000-000000000046",
    "IConnectionPoint": "B196B286-BAB4-101A-B69C-00AA00341D07",
    "IConnectionPointContainer": "B196B284-BAB4-101A-B69C-00AA00341D07",
    "IEnumGUID": "0002E000-0000-0000-C000-000000000046",
}
SAFEARRAY_ELEMS = {"BSTR", "VARIANT", "VARIANT_BOOL", "long", "short", "int", "char", "hyper", "unsigned long",
                   "unsigned short", "unsigned char", "unsigned int", "double", "float", "DATE", "IUnknown",
                   "IDispatch"}

INTERFACE_ATTRS = {"object", "uuid", "oleautomation", "nonextensible", "dual", "helpstring", "hidden",
                   "restricted", "local", "pointer_default", "version", "helpcontext"}
DISPINTERFACE_ATTRS = {"uuid", "helpstring", "hidden", "restricted", "nonextensible", "version", "helpcontext"}
MEMBER_ATTRS = {"propget", "propput", "propputref", "helpstring", "id", "hidden", "restricted", "helpcontext",
                "source", "bindable", "requestedit", "displaybind", "defaultbind", "nonbrowsable"}
PARAM_ATTRS = {"in", "out", "retval", "optional", "defaultvalue", "lcid"}
COCLASS_ATTRS = {"uuid", "helpstring", "noncreatable", "classfactory", "noclassfactory", "version", "hidden",
                 "appobject", "licensed", "control", "aggregatable", "helpcontext",
                 # what the components library registers for the class
                 "progid", "versionindependentprogid", "registrytext", "versionindependenttext", "ownsprogid",
                 "threading", "appid", "programmable", "category"}
THREADING_MODELS = {"apartment": "Apartment", "both": "Both", "free": "Free", "neutral": "Neutral"}
IMPL_ATTRS = {"default", "source", "restricted"}
TYPE_ATTRS = {"uuid", "helpstring", "version", "hidden", "public", "helpcontext"}
ENUMERATOR_ATTRS = {"helpstring", "helpcontext"}
LIBRARY_ATTRS = {"uuid", "version", "helpstring", "lcid", "helpfile", "restricted", "control", "hidden",
                 "helpcontext"}
FWD_ATTRS = {"uuid"}


class Parser:
    def __init__(self, loader: Callable[[str, Optional[Pos]], SourceFile], main: str):
        self.loader = loader
        self.main = main
        self.toks: List[Token] = []
        self.k = 0
        self.include_stack: List[str] = []
        self.decls: List[Decl] = []
        self.files: List[str] = []

    # token stream with #include expanded in place
    def _expand(self, name: str, at: Optional[Pos]) -> List[Token]:
        if name in self.include_stack:
            raise IDLError(f"'{name}' includes itself", at)
        src = self.loader(name, at)
        self.files.append(src.name)
        self.include_stack.append(name)
        out: List[Token] = []
        for t in Lexer(src).tokens():
            if t.kind == "include":
                inc = os.path.normpath(os.path.join(os.path.dirname(src.name), t.value))
                out.extend(self._expand(inc, t.pos)[:-1])
            else:
                out.append(t)
        self.include_stack.pop()
        return out

    def parse(self) -> List[Decl]:
        self.toks = self._expand(self.main, None)
        while not self._at("eof"):
            self._item(top=True)
        return self.decls

    # helpers
    def _peek(self, n: int = 0) -> Token:
        return self.toks[min(self.k + n, len(self.toks) - 1)]

    def _at(self, kind: str, value: object = None, n: int = 0) -> bool:
        t = self._peek(n)
        return t.kind == kind and (value is None or t.value == value)

    def _next(self) -> Token:
        t = self.toks[self.k]
        if t.kind != "eof":
            self.k += 1
        return t

    def _describe(self, t: Token) -> str:
        if t.kind == "eof":
            return "end of file"
        return f"'{t.text}'"

    def _expect(self, kind: str, value: object = None, what: Optional[str] = None) -> Token:
        t = self._peek()
        if t.kind != kind or (value is not None and t.value != value):
            want = what or (f"'{value}'" if value is not None else {"ident": "a name", "string": "a string",
                                                                     "number": "a number"}.get(kind, kind))
            raise IDLError(f"expected {want}, found {self._describe(t)}", t.pos)
        return self._next()

    def _name(self, what: str = "a name") -> Token:
        return self._expect("ident", what=what)

    # attribute lists
    def _attrs(self) -> List[Attr]:
        attrs: List[Attr] = []
        if not self._at("punct", "["):
            return attrs
        self._next()
        if self._at("punct", "]"):
            self._next()
            return attrs
        while True:
            nt = self._name("an attribute")
            args: List[Token] = []
            if self._at("punct", "("):
                self._next()
                if nt.value in RAW_ARG_WORDS:
                    args.append(self._expect("raw"))
                else:
                    while not self._at("punct", ")"):
                        t = self._peek()
                        if t.kind == "eof":
                            raise IDLError("expected ')'", t.pos)
                        if t.kind == "punct" and t.value == "-" and self._peek(1).kind == "number":
                            self._next()
                            num = self._next()
                            args.append(Token("number", -num.value, t.pos, "-" + num.text))
                        elif t.kind == "punct" and t.value == ",":
                            self._next()
                        else:
                            args.append(self._next())
                self._expect("punct", ")")
            attrs.append(Attr(nt.value, args, nt.pos))
            if self._at("punct", ","):
                self._next()
                continue
            self._expect("punct", "]", "',' or ']'")
            return attrs

    # items
    def _item(self, top: bool) -> None:
        start = self._peek()
        doc = start.doc
        if self._at("punct", ";"):
            self._next()
            return
        attrs = self._attrs()
        t = self._peek()
        if t.kind != "ident":
            raise IDLError(f"expected a declaration, found {self._describe(t)}", t.pos)
        kw = t.value
        if kw == "library":
            self._library(attrs, doc)
        elif kw == "importlib":
            self._next()
            self._expect("punct", "(")
            s = self._expect("string")
            self._expect("punct", ")")
            self._expect("punct", ";")
            self.decls.append(Decl("import", s.value, attrs, s.pos, doc))
        elif kw == "import":
            self._next()
            s = self._expect("string")
            self._expect("punct", ";")
            self.decls.append(Decl("import", s.value, attrs, s.pos, doc))
        elif kw == "interface":
            self._interface(attrs, doc)
        elif kw == "dispinterface":
            self._dispinterface(attrs, doc)
        elif kw == "coclass":
            self._coclass(attrs, doc)
        elif kw == "typedef":
            if attrs:
                raise IDLError("attributes go after 'typedef'", attrs[0].pos)
            self._typedef(doc)
        elif kw == "enum":
            self._next()
            n = self._name("an enumeration name")
            if self._at("punct", "{"):
                raise IDLError("declare an enumeration as 'typedef [uuid(...)] enum Name { ... } Name;'",
                               self._peek().pos)
            self._expect("punct", ";")
            self.decls.append(Decl("fwd_enum", n.value, attrs, n.pos, doc))
        else:
            raise IDLError(f"expected a declaration, found {self._describe(t)}", t.pos)

    def _library(self, attrs: List[Attr], doc: List[str]) -> None:
        self._next()
        n = self._name("the library name")
        d = Decl("library", n.value, attrs, n.pos, doc)
        self.decls.append(d)
        self._expect("punct", "{")
        while not self._at("punct", "}"):
            if self._at("eof"):
                raise IDLError("expected '}' closing the library", self._peek().pos)
            self._item(top=False)
        self._next()
        if self._at("punct", ";"):
            self._next()

    def _type(self) -> TypeSpec:
        t = self._peek()
        if t.kind != "ident":
            raise IDLError(f"expected a type, found {self._describe(t)}", t.pos)
        self._next()
        word = t.value
        if word == "const":
            raise IDLError("'const' is not supported", t.pos)
        if word == "unsigned":
            n = self._peek()
            if n.kind == "ident" and n.value in ("long", "short", "char", "int", "hyper"):
                self._next()
                base = "unsigned " + n.value
            else:
                raise IDLError(f"expected 'long', 'short', 'char', 'int' or 'hyper' after 'unsigned', "
                               f"found {self._describe(n)}", n.pos)
        elif word == "SAFEARRAY":
            self._expect("punct", "(")
            elem = self._type()
            self._expect("punct", ")")
            ts = TypeSpec("SAFEARRAY", 0, t.pos, elem)
            while self._at("punct", "*"):
                self._next()
                ts.stars += 1
            return ts
        elif word in ("enum", "struct"):
            base = self._name(f"a name after '{word}'").value
        else:
            base = word
        ts = TypeSpec(base, 0, t.pos)
        while self._at("punct", "*"):
            self._next()
            ts.stars += 1
        return ts

    def _interface(self, attrs: List[Attr], doc: List[str]) -> None:
        self._next()
        n = self._name("an interface name")
        if self._at("punct", ";"):
            self._next()
            self.decls.append(Decl("fwd_interface", n.value, attrs, n.pos, doc))
            return
        d = Decl("interface", n.value, attrs, n.pos, doc)
        if not self._at("punct", ":"):
            raise IDLError(f"expected ':' and the base interface of '{n.value}', found {self._describe(self._peek())}",
                           self._peek().pos)
        self._next()
        b = self._name("the base interface")
        d.base, d.base_pos = b.value, b.pos
        self._expect("punct", "{")
        while not self._at("punct", "}"):
            if self._at("eof"):
                raise IDLError(f"expected '}}' closing interface '{n.value}'", self._peek().pos)
            d.members.append(self._member())
        self._next()
        if self._at("punct", ";"):
            self._next()
        self.decls.append(d)

    def _member(self) -> Member:
        first = self._peek()
        attrs = self._attrs()
        ret = self._type()
        n = self._name("a member name")
        self._expect("punct", "(")
        params: List[Param] = []
        if self._at("ident", "void") and self._at("punct", ")", 1):
            self._next()
        while not self._at("punct", ")"):
            pstart = self._peek()
            pattrs = self._attrs()
            ptype = self._type()
            pname = None
            if self._at("ident"):
                pname = self._next().value
            params.append(Param(pattrs, ptype, pname, pstart.pos))
            if self._at("punct", ","):
                self._next()
                if self._at("punct", ")"):
                    raise IDLError("expected a parameter after ','", self._peek().pos)
                continue
            if not self._at("punct", ")"):
                raise IDLError(f"expected ',' or ')', found {self._describe(self._peek())}", self._peek().pos)
        self._next()
        end = self._expect("punct", ";")
        m = Member(attrs, ret, n.value, params, n.pos, list(first.doc))
        m.doc.extend(end.trailing)
        return m

    def _dispinterface(self, attrs: List[Attr], doc: List[str]) -> None:
        self._next()
        n = self._name("a dispinterface name")
        d = Decl("dispinterface", n.value, attrs, n.pos, doc)
        d.base = "IDispatch"
        self._expect("punct", "{")
        self._expect("ident", "properties", "'properties:'")
        self._expect("punct", ":")
        if not self._at("ident", "methods"):
            raise IDLError("dispinterface properties are not supported", self._peek().pos)
        self._next()
        self._expect("punct", ":")
        while not self._at("punct", "}"):
            if self._at("eof"):
                raise IDLError(f"expected '}}' closing dispinterface '{n.value}'", self._peek().pos)
            d.members.append(self._member())
        self._next()
        if self._at("punct", ";"):
            self._next()
        self.decls.append(d)

    def _coclass(self, attrs: List[Attr], doc: List[str]) -> None:
        self._next()
        n = self._name("a class name")
        d = Decl("coclass", n.value, attrs, n.pos, doc)
        self._expect("punct", "{")
        while not self._at("punct", "}"):
            if self._at("eof"):
                raise IDLError(f"expected '}}' closing coclass '{n.value}'", self._peek().pos)
            ia = self._attrs()
            kw = self._peek()
            if not (kw.kind == "ident" and kw.value in ("interface", "dispinterface")):
                raise IDLError(f"expected 'interface', found {self._describe(kw)}", kw.pos)
            self._next()
            iname = self._name("an interface name")
            self._expect("punct", ";")
            d.impls.append((ia, iname.value, iname.pos))
        self._next()
        if self._at("punct", ";"):
            self._next()
        self.decls.append(d)

    def _typedef(self, doc: List[str]) -> None:
        self._next()
        attrs = self._attrs()
        t = self._peek()
        if t.kind == "ident" and t.value in ("enum", "struct") and (
                self._at("punct", "{", 1) or self._at("punct", "{", 2)):
            self._next()
            tag = None
            if self._at("ident"):
                tag = self._next().value
            self._expect("punct", "{")
            if t.value == "enum":
                d = Decl("enum", "", attrs, t.pos, doc, tag=tag)
                while not self._at("punct", "}"):
                    estart = self._peek()
                    eattrs = self._attrs()
                    en = self._name("an enumerator name")
                    val: Optional[int] = None
                    if self._at("punct", "="):
                        self._next()
                        neg = False
                        if self._at("punct", "-"):
                            self._next()
                            neg = True
                        num = self._peek()
                        if num.kind != "number" or not isinstance(num.value, int):
                            raise IDLError(f"expected an integer value, found {self._describe(num)}", num.pos)
                        self._next()
                        v = num.value
                        if num.text.lower().startswith("0x") and not neg and 0x80000000 <= v <= 0xFFFFFFFF:
                            v -= 1 << 32
                        if neg:
                            v = -v
                        if not (-(1 << 31) <= v < (1 << 31)):
                            raise IDLError(f"value of '{en.value}' does not fit in 32 bits", num.pos)
                        val = v
                    elif d.enumerators:
                        val = d.enumerators[-1][1] + 1
                    else:
                        val = 0
                    hs = None
                    for a in eattrs:
                        if a.name not in ENUMERATOR_ATTRS:
                            raise IDLError(f"attribute '{a.name}' is not allowed on an enumerator", a.pos)
                        if a.name == "helpstring":
                            hs = _string_arg(a)
                    d.enumerators.append((en.value, val, hs, en.pos, list(estart.doc)))
                    if self._at("punct", ","):
                        self._next()
                        continue
                    if not self._at("punct", "}"):
                        raise IDLError(f"expected ',' or '}}', found {self._describe(self._peek())}",
                                       self._peek().pos)
                self._next()
            else:
                d = Decl("record", "", attrs, t.pos, doc, tag=tag)
                while not self._at("punct", "}"):
                    if self._at("punct", "["):
                        raise IDLError("attributes on record fields are not supported", self._peek().pos)
                    ft = self._type()
                    fn = self._name("a field name")
                    self._expect("punct", ";")
                    d.fields.append((ft, fn.value, fn.pos))
                self._next()
            n = self._name("the type name")
            d.name = n.value
            d.pos = n.pos
            self._expect("punct", ";")
            self.decls.append(d)
            return
        # alias
        at = self._type()
        n = self._name("the alias name")
        self._expect("punct", ";")
        d = Decl("alias", n.value, attrs, n.pos, doc)
        d.alias_of = at
        self.decls.append(d)


def _string_arg(a: Attr) -> str:
    if len(a.args) != 1 or a.args[0].kind != "string":
        raise IDLError(f"{a.name} takes one string", a.pos)
    return a.args[0].value


GUID_RE = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")


def _guid_arg(a: Attr) -> str:
    raw = a.args[0].value if a.args else ""
    if raw.startswith('"') and raw.endswith('"'):
        raw = raw[1:-1]
    if not GUID_RE.match(raw):
        raise IDLError(f"malformed uuid '{raw}': write XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", a.args[0].pos if a.args else a.pos)
    return raw.upper()


# ---------------------------------------------------------------------------
# Resolution and checks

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


class Resolver:
    def __init__(self, decls: List[Decl], files: List[str]):
        self.decls = decls
        self.files = files
        self.errors: List[IDLError] = []
        self.notes: List[str] = []
        self.by_name: Dict[str, Decl] = {}
        self.fwd_interfaces: Dict[str, Decl] = {}
        self.fwd_enums: Dict[str, Decl] = {}
        self.enumerator_names: Dict[str, Pos] = {}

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
            if d.kind in ("library", "import"):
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
        for d in types:
            if d.kind == "interface":
                self._attrs_of(d, INTERFACE_ATTRS, "an interface")
            elif d.kind == "dispinterface":
                self._attrs_of(d, DISPINTERFACE_ATTRS, "a dispinterface")
            elif d.kind == "coclass":
                self._attrs_of(d, COCLASS_ATTRS, "a coclass")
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
                       externals, self.by_name, self.files, self.notes)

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
                    k.appid = _guid_arg(a)
                elif a.name == "category":
                    raw = a.args[0].value if a.args else ""
                    for part in raw.split(","):
                        k.categories.append(_guid_arg(Attr("category", [Token("raw", part.strip(), a.pos, part)],
                                                           a.pos)))
            except IDLError as e:
                self.errors.append(e)
        for a in d.attrs:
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


# ---------------------------------------------------------------------------
# Front end


def file_loader(name: str, at: Optional[Pos]) -> SourceFile:
    try:
        with open(name, encoding="utf-8") as f:
            return SourceFile(name, f.read())
    except OSError as e:
        if at is None:
            raise SystemExit(f"{name}: error: cannot read: {e.strerror}")
        raise IDLError(f"cannot read '{name}': {e.strerror}", at)


def compile_idl(main: str, loader: Callable[[str, Optional[Pos]], SourceFile] = file_loader) -> Library:
    p = Parser(loader, main)
    try:
        decls = p.parse()
    except IDLError as e:
        raise IDLErrors([e])
    return Resolver(decls, p.files).run()


def compile_text(text: str, name: str = "test.idl", includes: Optional[Dict[str, str]] = None) -> Library:
    files = {name: text}
    files.update(includes or {})

    def loader(n: str, at: Optional[Pos]) -> SourceFile:
        if n not in files:
            raise IDLError(f"cannot read '{n}': No such file or directory", at)
        return SourceFile(n, files[n])

    return compile_idl(name, loader)


# ---------------------------------------------------------------------------
# C++ emission helpers


def cpp_ident(name: str) -> str:
    return name + "_" if name in CPP_KEYWORDS else name


def cpp_type(lib: Library, t: TypeSpec) -> str:
    if t.base == "SAFEARRAY":
        return "SAFEARRAY*" + "*" * t.stars
    if t.base in BUILTIN_SCALARS:
        return BUILTIN_SCALARS[t.base][1] + "*" * t.stars
    return t.base + "*" * t.stars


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


# ---------------------------------------------------------------------------
# Header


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
    w("// and ONDREL_FORWARD_<IFoo>(to) forwards its own members to the object `to` points at.")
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
    enums = [d for d in lib.types if d.kind == "enum"]
    if enums:
        w("// ---------------------------------------------------------------- enumerations")
        w("")
    for d in enums:
        for line in d.doc:
            w(f"// {line}")
        if d.help:
            w(f"// {d.help}")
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
    records = [d for d in lib.types if d.kind == "record"]
    if records:
        w("// ---------------------------------------------------------------- records")
        w("")
    for d in records:
        for line in d.doc:
            w(f"// {line}")
        if d.help:
            w(f"// {d.help}")
        tag = d.tag or d.name
        w(f"struct {tag} {{")
        for (ft, fn, _p) in d.fields:
            w(f"  {cpp_type(lib, ft)} {cpp_ident(fn)};")
        w("};")
        w(f"typedef {tag} {d.name};" if tag != d.name else f"typedef struct {tag} {d.name};")
        w("")
    aliases = [d for d in lib.types if d.kind == "alias"]
    if aliases:
        w("// ---------------------------------------------------------------- aliases")
        w("")
    for d in aliases:
        for line in d.doc:
            w(f"// {line}")
        if d.help:
            w(f"// {d.help}")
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
            w(f"#define ONDREL_FORWARD_{d.name}(to) \\")
            for i, m in enumerate(d.members):
                args = ", ".join(param_names(m))
                w(f"  {cpp_signature(lib, m)} override {{ return (to)->{method_name(m)}({args}); }}" +
                  (" \\" if i + 1 < len(d.members) else ""))
        else:
            w(f"#define ONDREL_FORWARD_{d.name}(to) /* no members of its own */")
    w("")
    coclasses = [d for d in lib.types if d.kind == "coclass"]
    if coclasses:
        w("// ---------------------------------------------------------------- classes")
        w("")
    for d in coclasses:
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


# ---------------------------------------------------------------------------
# Type-information table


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
    appids = sorted({d.reg.appid for d in coclasses if d.reg.appid})
    w(f"namespace {n.lower()}_classes_detail {{")
    for i, g in enumerate(appids):
        w(f"inline constexpr GUID appid_{i} = make_guid(\"{g}\");")
    for d in coclasses:
        if d.reg.categories:
            w(f"inline constexpr CATID categories_{d.name}[] = {{" +
              ", ".join(f"make_guid(\"{g}\")" for g in d.reg.categories) + "};")
    w("}  // namespace " + f"{n.lower()}_classes_detail")
    w("")
    w(f"inline constexpr {n}Class k{n}Classes[] = {{")
    for d in coclasses:
        k = d.reg
        appid = f"&{n.lower()}_classes_detail::appid_{appids.index(k.appid)}" if k.appid else "nullptr"
        cats = f"{n.lower()}_classes_detail::categories_{d.name}" if k.categories else "{}"
        b = lambda v: "true" if v else "false"
        w(f"    {{&CLSID_{d.name}, {c_string(d.name)}, {c_string(os.path.basename(d.pos.file.name))}, {b(k.creatable)}, {b(k.factory)}, {b(k.owns_progid)}, "
          f"{c_string(k.text)}, {c_string(k.progid)}, {c_string(k.vi_progid)}, {c_string(k.vi_text)}, "
          f"{c_string(k.threading)}, {appid}, {b(k.programmable)}, {cats}}},")
    w("};")
    w("")
    return "\n".join(L)


# ---------------------------------------------------------------------------
# Command line


def write_if_changed(path: str, text: str) -> None:
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv: Optional[List[str]] = None) -> int:
    ap = argparse.ArgumentParser(description="Compile the type library IDL into a C++ header and type table.")
    ap.add_argument("idl", help="the main IDL file")
    ap.add_argument("--header", help="the C++ header to write")
    ap.add_argument("--table", help="the type-information source to write")
    ap.add_argument("--classes", help="the class list header to write")
    ap.add_argument("--header-include", help="how the table source includes the header (default: its file name)")
    ap.add_argument("--table-function", default="DravTypeLibTable",
                    help="name of the function returning the table")
    ap.add_argument("--export", action="store_true", help="export the table function from the shared library")
    ap.add_argument("--idl-name", help="the IDL name written into the generated files")
    ap.add_argument("--quiet", action="store_true", help="do not print notes")
    args = ap.parse_args(argv)
    try:
        lib = compile_idl(args.idl)
    except IDLErrors as e:
        for err in e.errors:
            print(err, file=sys.stderr)
        print(f"{len(e.errors)} error{'s' if len(e.errors) != 1 else ''}", file=sys.stderr)
        return 1
    if not args.quiet:
        for n in lib.notes:
            print(f"{args.idl}: note: {n}", file=sys.stderr)
    idl_name = args.idl_name or os.path.basename(args.idl)
    gen = "ondrel_idl.py"
    if args.header:
        write_if_changed(args.header, emit_header(lib, idl_name, gen))
    if args.classes:
        inc = args.header_include or (os.path.basename(args.header) if args.header else f"{lib.name}.h")
        write_if_changed(args.classes, emit_classes(lib, idl_name, gen, inc))
    if args.table:
        inc = args.header_include or (os.path.basename(args.header) if args.header else f"{lib.name}.h")
        write_if_changed(args.table, TableWriter(lib).emit(inc, args.table_function, args.export, idl_name, gen))
    return 0


if __name__ == "__main__":
    sys.exit(main())
