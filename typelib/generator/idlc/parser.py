"""The parser: tokens into declarations, following #include."""

from __future__ import annotations

import os
import re
from dataclasses import field
from typing import Callable, List, Optional

from .errors import IDLError, Pos, SourceFile  # noqa: F401
from .lexer import Lexer, RAW_ARG_WORDS, Token  # noqa: F401
from .syntax import Attr, Decl, Member, Param, TypeSpec  # noqa: F401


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
# A named component category or application ID, for the classes to refer to.
REGISTRY_NAME_ATTRS = {"uuid", "helpstring"}


class Parser:
    def __init__(self, loader: Callable[[str, Optional[Pos]], SourceFile], main: str, platform: bool = False):
        self.loader = loader
        self.main = main
        # a platform library's IDL may point at constant data ([in] const BYTE*)
        self.platform = platform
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
        elif kw in ("category", "appid"):
            # [uuid(...), helpstring("...")] category Name;
            self._next()
            n = self._name(f"a {'category' if kw == 'category' else 'application ID'} name")
            self._expect("punct", ";")
            self.decls.append(Decl(kw, n.value, attrs, n.pos, doc))
        elif kw == "cpp_quote":
            # cpp_quote("text"): a line the header of this file carries as it
            # stands (an #include, a declaration ahead), for a library that
            # names C++ types of its own
            self._next()
            self._expect("punct", "(")
            s = self._expect("string")
            self._expect("punct", ")")
            if self._at("punct", ";"):
                self._next()
            if not self.platform:
                raise IDLError("'cpp_quote' is not supported", t.pos)
            self.decls.append(Decl("cpp_quote", s.value, attrs, s.pos, doc))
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
            if not self.platform:
                raise IDLError("'const' is not supported", t.pos)
            ts = self._type()
            if ts.stars == 0:
                raise IDLError("'const' goes with a pointer", t.pos)
            ts.const = True
            return ts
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
        native = [a for a in attrs if a.name == "native"]
        if native:
            # typedef [native("std::u16string")] void Name: a C++ type that
            # the header names as it stands, without type information
            if not self.platform:
                raise IDLError("'native' is not supported", native[0].pos)
            if at.base != "void" or at.stars:
                raise IDLError("a native type is declared as 'typedef [native(\"C++ type\")] void Name;'", at.pos)
            d = Decl("native", n.value, attrs, n.pos, doc)
            d.native = _string_arg(native[0])
            self.decls.append(d)
            return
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
