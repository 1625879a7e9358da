"""The front end: reading files and compiling a main IDL file or a text."""

from __future__ import annotations

from typing import Callable, Dict, Optional

from .errors import IDLError, IDLErrors, Pos, SourceFile  # noqa: F401
from .parser import Parser  # noqa: F401
from .resolver import Library, Resolver  # noqa: F401


def file_loader(name: str, at: Optional[Pos]) -> SourceFile:
    try:
        with open(name, encoding="utf-8") as f:
            return SourceFile(name, f.read())
    except OSError as e:
        if at is None:
            raise SystemExit(f"{name}: error: cannot read: {e.strerror}")
        raise IDLError(f"cannot read '{name}': {e.strerror}", at)


def compile_idl(main: str, loader: Callable[[str, Optional[Pos]], SourceFile] = file_loader,
                platform: bool = False) -> Library:
    p = Parser(loader, main, platform)
    try:
        decls = p.parse()
    except IDLError as e:
        raise IDLErrors([e])
    return Resolver(decls, p.files, platform).run()


def compile_text(text: str, name: str = "test.idl", includes: Optional[Dict[str, str]] = None,
                 platform: bool = False) -> Library:
    files = {name: text}
    files.update(includes or {})

    def loader(n: str, at: Optional[Pos]) -> SourceFile:
        if n not in files:
            raise IDLError(f"cannot read '{n}': No such file or directory", at)
        return SourceFile(n, files[n])

    return compile_idl(name, loader, platform)
