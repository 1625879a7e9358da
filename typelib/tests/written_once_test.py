#!/usr/bin/env python3
"""The identifiers that the IDL declares are written there once: no
component group retypes a GUID (IID, CLSID, LIBID, CATID, AppID) or a ProgID
of the library as a literal; the groups use the generated names
(CLSID_<Class>, PROGID_<Class>, VIPROGID_<Class>, CATID_<Name>, APPID_<Name>).

The platform libraries' classes are declared in their own IDL
(platform/orvane/*/idl/coclasses.idl): no source of platform/, of a group or
of the host retypes one of their CLSIDs or ProgIDs, and no platform source
defines a CLSID of its own by hand.

Run with the source tree's root as the argument. A group is a top-level
folder named after an IDL fragment; the host tool is held to the same rule.
Their tests/ folders are left out, as tests spell out what a client sees.
Comments may quote a ProgID."""

import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "generator"))
import ondrel_idl as g  # noqa: E402

GUID = re.compile(r"(?<![0-9A-Fa-f])[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"
                  r"(?![0-9A-Fa-f])")
# Comments, string literals (with an encoding prefix) and character literals.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def declared(lib: g.Library):
    """The GUIDs and ProgIDs that the library declares."""
    guids = {lib.guid}
    progids = set()
    for d in list(lib.types) + list(lib.categories) + list(lib.appids):
        if d.guid:
            guids.add(d.guid)
        if d.kind == "coclass":
            guids.update(d.reg.categories)
            if d.reg.appid:
                guids.add(d.reg.appid)
            progids.update(p for p in (d.reg.progid, d.reg.vi_progid) if p)
    return guids, progids


def retyped(text: str, guids, progids):
    """(line, what) for each GUID of `guids` written anywhere but in a
    comment (in code or in a string: "{...}" text is a retyped GUID too), and
    each string literal that is a ProgID of `progids`."""
    found = []
    comments = []
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if tok.startswith(("//", "/*")):
            comments.append((m.start(), m.end()))
        elif tok.startswith(("'")):
            continue
        elif tok[tok.index('"') + 1:-1] in progids:
            found.append((text.count("\n", 0, m.start()) + 1, f"ProgID {tok}"))
    for m in GUID.finditer(text):
        if m.group(0).upper() in guids and not any(a <= m.start() < b for a, b in comments):
            found.append((text.count("\n", 0, m.start()) + 1, f"GUID {m.group(0)}"))
    return sorted(found)


# A CLSID constant defined in a source.
CLSID_DEFINED = re.compile(r"\bCLSID\s+(CLSID_\w+)\s*=")
# The COM runtime's own class, which it serves itself: no library, no IDL.
RUNTIME_CLASSES = {"CLSID_StdComponentCategoriesMgr"}


def platform_libraries(root: str):
    """The main IDL file of each platform library (the one holding the library block)."""
    found = []
    for folder, subfolders, files in os.walk(os.path.join(root, "platform")):
        subfolders.sort()
        if os.path.basename(folder) != "idl":
            continue
        for f in sorted(files):
            path = os.path.join(folder, f)
            if f.endswith(".idl"):
                with open(path, encoding="utf-8") as src:
                    if re.search(r"^library\s", src.read(), re.M):
                        found.append(path)
    return found


def hand_defined_clsids(text: str):
    """(line, name) for each CLSID constant that the text defines outside comments."""
    code = TOKEN.sub(lambda m: "".join(c if c == "\n" else " " for c in m.group(0))
                     if m.group(0).startswith(("//", "/*")) else m.group(0), text)
    return [(code.count("\n", 0, m.start()) + 1, m.group(1)) for m in CLSID_DEFINED.finditer(code)]


def group_sources(root: str, fragments):
    for group in sorted(fragments):
        top = os.path.join(root, group)
        for folder, subfolders, files in os.walk(top):
            subfolders[:] = sorted(s for s in subfolders if s != "tests")
            for f in sorted(files):
                if f.endswith(SOURCES):
                    yield os.path.join(folder, f)


class Scanner(unittest.TestCase):
    """The scanner itself, on a small text: what it must find and what it must let be."""

    def test_finds_retyped_identifiers_and_nothing_else(self):
        guids = {"0E087117-EB9A-4EE7-95E9-07BFB1F13FC9"}
        progids = {"OndrelCOM.Thing.1", "OndrelCOM.Thing"}
        text = ('// OndrelCOM.Thing "OndrelCOM.Thing" 0E087117-EB9A-4EE7-95E9-07BFB1F13FC9\n'
                'constexpr CATID k = make_guid("0e087117-eb9a-4ee7-95e9-07bfb1f13fc9");\n'
                'constexpr auto a = u"OndrelCOM.Thing";\n'
                'constexpr auto b = "OndrelCOM.Thing.1"; /* "OndrelCOM.Thing" */\n'
                'constexpr auto c = "OndrelCOM.Thing.2", d = "x OndrelCOM.Thing";\n'
                'constexpr char e = \'"\'; const char* f = "{0E087117-EB9A-4EE7-95E9-07BFB1F13FC9}";\n'
                'constexpr GUID other = make_guid("0E087117-EB9A-4EE7-95E9-07BFB1F13FC8");\n')
        self.assertEqual(retyped(text, guids, progids), [
            (2, "GUID 0e087117-eb9a-4ee7-95e9-07bfb1f13fc9"),
            (3, 'ProgID u"OndrelCOM.Thing"'),
            (4, 'ProgID "OndrelCOM.Thing.1"'),
            (6, "GUID 0E087117-EB9A-4EE7-95E9-07BFB1F13FC9"),
        ])

    def test_finds_clsids_defined_in_code_only(self):
        text = ('// inline constexpr CLSID CLSID_Old = make_guid("...");\n'
                'inline constexpr CLSID CLSID_Point = make_guid("00A5CB41-52DA-11D0-A8F2-00608C85EDE5");\n'
                'HRESULT f(REFCLSID clsid, const CLSID* CLSID_list);\n'
                '/* constexpr CLSID CLSID_InComment =\n   x; */ const CLSID  CLSID_Two=GUID_NULL;\n')
        self.assertEqual(hand_defined_clsids(text), [(2, "CLSID_Point"), (5, "CLSID_Two")])


class Tree(unittest.TestCase):
    root = None

    def test_no_group_retypes_what_the_idl_declares(self):
        idl = os.path.join(self.root, "typelib", "idl")
        lib = g.compile_idl(os.path.join(idl, "Ondrel.idl"))
        guids, progids = declared(lib)
        # a sanity floor, so that a broken collection cannot pass
        self.assertGreater(len(guids), 300)
        self.assertGreater(len(progids), 200)
        fragments = [f[:-4] for f in os.listdir(idl) if f.endswith(".idl") and f != "Ondrel.idl"]
        folders = [f for f in fragments if os.path.isdir(os.path.join(self.root, f))] + ["host"]
        files = list(group_sources(self.root, folders))
        self.assertGreater(len(files), 100)
        found = []
        for path in files:
            with open(path, encoding="utf-8") as f:
                for line, what in retyped(f.read(), guids, progids):
                    found.append(f"{os.path.relpath(path, self.root)}:{line}: {what}")
        self.assertEqual(found, [], "write the generated name (CLSID_, IID_, PROGID_, VIPROGID_, CATID_, APPID_)")

    def test_platform_classes_come_from_their_idl(self):
        guids, progids, libraries = set(), set(), platform_libraries(self.root)
        for main in libraries:
            lib = g.compile_idl(main, platform=True)
            for d in lib.types:
                if d.kind == "coclass":
                    guids.add(d.guid)
                    progids.update(p for p in (d.reg.progid, d.reg.vi_progid) if p)
        # a sanity floor, so that a broken collection cannot pass
        self.assertGreaterEqual(len(libraries), 12)
        self.assertGreater(len(guids), 100)
        self.assertGreater(len(progids), 80)
        idl = os.path.join(self.root, "typelib", "idl")
        fragments = [f[:-4] for f in os.listdir(idl) if f.endswith(".idl") and f != "Ondrel.idl"]
        folders = [f for f in fragments if os.path.isdir(os.path.join(self.root, f))] + ["host", "platform"]
        found = []
        for path in group_sources(self.root, folders):
            rel = os.path.relpath(path, self.root)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for line, what in retyped(text, guids, progids):
                found.append(f"{rel}:{line}: {what}")
            if rel.startswith("platform" + os.sep):
                for line, name in hand_defined_clsids(text):
                    if name not in RUNTIME_CLASSES:
                        found.append(f"{rel}:{line}: {name} typed by hand")
        self.assertEqual(found, [], "declare the class in its library's idl/coclasses.idl and use CLSID_/PROGID_")


if __name__ == "__main__":
    Tree.root = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
    unittest.main(verbosity=1)
