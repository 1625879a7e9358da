#!/usr/bin/env python3
# Writes the library's own string table (a C++ array) from the string file
# of the same format as the resource library; refuses a file that breaks it.
import sys

def parse(path):
    lines = open(path, encoding="utf-8", newline="\n").read().split("\n")
    if lines[-1] != "":
        sys.exit(f"{path}: the last line does not end with a line feed")
    lines = lines[:-1]
    if not lines or lines[0] != "DRAV-STRINGS 1":
        sys.exit(f"{path}:1: the first line must be 'DRAV-STRINGS 1'")
    entries, seen = [], set()
    for n, line in enumerate(lines[1:-1], start=2):
        ident, sep, text = line.partition("\t")
        if not sep or not ident.isdigit() or not 0 < int(ident) < 65536:
            sys.exit(f"{path}:{n}: expected '<id><TAB><text>'")
        if int(ident) in seen:
            sys.exit(f"{path}:{n}: id {ident} given twice")
        seen.add(int(ident))
        out, i = [], 0
        while i < len(text):
            c = text[i]
            if c == "\\":
                esc = {"\\": "\\", "n": "\n", "r": "\r", "t": "\t"}.get(text[i + 1:i + 2])
                if esc is None:
                    sys.exit(f"{path}:{n}: unknown escape")
                out.append(esc)
                i += 2
            else:
                out.append(c)
                i += 1
        entries.append((int(ident), "".join(out)))
    if lines[-1] != f"END {len(entries)}":
        sys.exit(f"{path}:{len(lines)}: the last line must be 'END {len(entries)}'")
    return sorted(entries)

def literal(text):
    out = []
    for ch in text:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= o < 127:
            out.append(ch)
        elif o < 0x10000:
            out.append("\\u%04X" % o)
        else:
            out.append("\\U%08X" % o)
    return 'u"' + "".join(out) + '"'

def main():
    src, dst = sys.argv[1], sys.argv[2]
    entries = parse(src)
    body = "".join(f"    {{{i}, {literal(t)}}},\n" for i, t in entries)
    text = ("// Written by the build from core/utils/strings/en.strings; do not edit.\n"
            f"{body}")
    try:
        if open(dst, encoding="utf-8").read() == text:
            return
    except OSError:
        pass
    open(dst, "w", encoding="utf-8").write(text)

main()
