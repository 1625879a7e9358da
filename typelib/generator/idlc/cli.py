"""The command line."""

from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional

from .errors import IDLErrors  # noqa: F401
from .frontend import compile_idl  # noqa: F401
from .header_writer import emit_header, emit_split_headers  # noqa: F401
from .header_writer import emit_platform_headers  # noqa: F401
from .table_writer import TableWriter, emit_classes  # noqa: F401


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
    ap.add_argument("--split", metavar="FOLDER",
                    help="write the header as an umbrella that includes one header per IDL file, "
                         "in FOLDER beside it")
    ap.add_argument("--platform", metavar="DIR",
                    help="compile a platform library: one header per IDL file, in DIR/PREFIX")
    ap.add_argument("--prefix", help="with --platform: the include folder of the headers (orvane/<group>/idl)")
    ap.add_argument("--header-include", help="how the table source includes the header (default: its file name)")
    ap.add_argument("--client-include", action="append", default=[], metavar="HEADER",
                    help="with --split: a header the umbrella includes for client programs (repeatable)")
    ap.add_argument("--table-function", default="DravTypeLibTable",
                    help="name of the function returning the table")
    ap.add_argument("--export", action="store_true", help="export the table function from the shared library")
    ap.add_argument("--idl-name", help="the IDL name written into the generated files")
    ap.add_argument("--quiet", action="store_true", help="do not print notes")
    args = ap.parse_args(argv)
    try:
        lib = compile_idl(args.idl, platform=bool(args.platform))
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
    if args.platform:
        if not args.prefix:
            print(f"{args.idl}: error: --platform needs --prefix", file=sys.stderr)
            return 1
        try:
            parts = emit_platform_headers(lib, os.path.dirname(idl_name), gen, args.prefix)
        except ValueError as e:
            print(f"{args.idl}: error: {e}", file=sys.stderr)
            return 1
        for name, text in parts.items():
            write_if_changed(os.path.join(args.platform, name), text)
    if args.header and args.split:
        try:
            parts = emit_split_headers(lib, idl_name, gen, os.path.basename(args.header), args.split,
                                       args.client_include)
        except ValueError as e:
            print(f"{args.idl}: error: {e}", file=sys.stderr)
            return 1
        top = os.path.dirname(os.path.abspath(args.header))
        for name, text in parts.items():
            write_if_changed(os.path.join(top, name), text)
    elif args.header:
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
