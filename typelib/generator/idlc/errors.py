"""Errors, source positions and source files."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List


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
