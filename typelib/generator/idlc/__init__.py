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

The package: errors, lexer, syntax, parser, resolver, frontend (compile_idl,
compile_text), cpp (shared by the writers), header_writer, table_writer
(type information and class list) and cli.
"""

from __future__ import annotations

from .errors import IDLError, IDLErrors, Pos, SourceFile  # noqa: F401
from .lexer import Token, PUNCT, RAW_ARG_WORDS, Lexer  # noqa: F401
from .syntax import Attr, TypeSpec, Param, Member, Decl, ClassKeys  # noqa: F401
from .parser import BUILTIN_SCALARS, BUILTIN_INTERFACES, KNOWN_PLATFORM_IIDS, SAFEARRAY_ELEMS, INTERFACE_ATTRS, DISPINTERFACE_ATTRS, MEMBER_ATTRS, PARAM_ATTRS, COCLASS_ATTRS, THREADING_MODELS, IMPL_ATTRS, TYPE_ATTRS, ENUMERATOR_ATTRS, LIBRARY_ATTRS, FWD_ATTRS, Parser, _string_arg, GUID_RE, _guid_arg  # noqa: F401
from .resolver import TYPEFLAG, KIND_NAMES, INVKIND_NAMES, CPP_KEYWORDS, Library, Resolver, _hexid, _safe, _kind_word  # noqa: F401
from .frontend import file_loader, compile_idl, compile_text  # noqa: F401
from .cpp import cpp_ident, cpp_type, method_name, param_names, cpp_signature, idl_attr_text, idl_member_text, c_string, comment_text, interfaces_in_base_order, chain_of, root_base  # noqa: F401
from .header_writer import emit_header, emit_split_headers, split_header_names  # noqa: F401
from .header_writer import emit_platform_headers, platform_header_names  # noqa: F401
from .table_writer import VT_NUM, TableWriter, _cint, emit_classes  # noqa: F401
from .cli import write_if_changed, main  # noqa: F401
