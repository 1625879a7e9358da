"""The lexer: tokens of the IDL, with the doc comments that precede them."""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import List

from .errors import IDLError, Pos, SourceFile  # noqa: F401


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
