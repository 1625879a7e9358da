#!/usr/bin/env python3
"""Tests of the IDL compiler: tiny IDL texts with the exact error each rule
gives, member numbering and slots, and golden slices of the header and of
the type-information table."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "generator"))
import ondrel_idl as g  # noqa: E402

HEAD = "[uuid(11111111-2222-3333-4444-555555555555), version(1.0), helpstring(\"T Library\")]\nlibrary T\n{\n"
TAIL = "};\n"


def lib(body: str) -> str:
    return HEAD + textwrap.dedent(body) + TAIL


def errors(body: str, includes=None) -> str:
    try:
        g.compile_text(lib(body), "t.idl", includes)
    except g.IDLErrors as e:
        return "\n".join(str(x) for x in e.errors)
    raise AssertionError("no error")


def compiled(body: str, includes=None) -> g.Library:
    return g.compile_text(lib(body), "t.idl", includes)


IA = "[object, uuid(11111111-2222-3333-4444-000000000001)]\n"
IB = "[object, uuid(11111111-2222-3333-4444-000000000002)]\n"
IC = "[object, uuid(11111111-2222-3333-4444-000000000003)]\n"


class Rules(unittest.TestCase):
    maxDiff = None

    def check(self, body, expected, includes=None):
        self.assertEqual(errors(body, includes), textwrap.dedent(expected).strip("\n"))

    def test_each_rule_gives_its_message_and_place(self):
        cases = [
            ("missing uuid",
             "[object]\ninterface IA : IUnknown { HRESULT M(); };\n",
             """
             t.idl:5:11: error: interface 'IA' has no uuid
             interface IA : IUnknown { HRESULT M(); };
                       ^
             """),
            ("coclass without uuid",
             "[helpstring(\"x\")]\ncoclass C { [default] interface IUnknown; };\n",
             """
             t.idl:5:9: error: coclass 'C' has no uuid
             coclass C { [default] interface IUnknown; };
                     ^
             """),
            ("malformed uuid",
             "[object, uuid(DERIVE)]\ninterface IA : IUnknown {};\n",
             """
             t.idl:4:15: error: malformed uuid 'DERIVE': write XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
             [object, uuid(DERIVE)]
                           ^
             """),
            ("name declared twice",
             IA + "interface IA : IUnknown {};\n" + IB + "interface IA : IUnknown {};\n",
             """
             t.idl:7:11: error: 'IA' is declared twice (first declaration at t.idl:5:11)
             interface IA : IUnknown {};
                       ^
             """),
            ("enumerator declared twice",
             "typedef enum E1 { eA = 1 } E1;\ntypedef enum E2 { eA = 2 } E2;\n",
             """
             t.idl:5:19: error: 'eA' is declared twice (first declaration at t.idl:4:19)
             typedef enum E2 { eA = 2 } E2;
                               ^
             """),
            ("member declared twice",
             IA + "interface IA : IUnknown {\n  HRESULT M();\n  HRESULT M([in] long x);\n};\n",
             """
             t.idl:7:11: error: member 'M' is declared twice in 'IA' (first declaration at t.idl:6:11)
               HRESULT M([in] long x);
                       ^
             """),
            ("duplicate DISPID",
             IA + "interface IA : IUnknown {\n  [id(5)] HRESULT M();\n  [id(5)] HRESULT N();\n};\n",
             """
             t.idl:7:19: error: member id 5 of 'N' is already used by 'M' in 'IA'
               [id(5)] HRESULT N();
                               ^
             """),
            ("get/put type mismatch",
             IA + "interface IA : IUnknown {\n  [propget] HRESULT X([out, retval] long* p);\n"
                  "  [propput] HRESULT X([in] BSTR v);\n};\n",
             """
             t.idl:7:21: error: propput 'X' takes 'BSTR' but propget 'X' returns 'long' (at t.idl:6:21)
               [propput] HRESULT X([in] BSTR v);
                                 ^
             """),
            ("retval not last",
             IA + "interface IA : IUnknown {\n  HRESULT M([out, retval] long* p, [in] long q);\n};\n",
             """
             t.idl:6:13: error: retval parameter 'p' of 'M' is not the last parameter
               HRESULT M([out, retval] long* p, [in] long q);
                         ^
             """),
            ("[out] not a pointer",
             IA + "interface IA : IUnknown {\n  HRESULT M([out] long q);\n};\n",
             """
             t.idl:6:19: error: [out] parameter 'q' of 'M' is not a pointer
               HRESULT M([out] long q);
                               ^
             """),
            ("[out] interface needs two stars",
             IA + "interface IA : IUnknown {\n  HRESULT M([out] IA* q);\n};\n",
             """
             t.idl:6:19: error: [out] parameter 'q' of 'M' is not a pointer
               HRESULT M([out] IA* q);
                               ^
             """),
            ("base not declared",
             IA + "interface IA : IBase {};\n",
             """
             t.idl:5:16: error: base chain of 'IA' does not end in IUnknown or IDispatch: 'IBase' is not declared
             interface IA : IBase {};
                            ^
             """),
            ("base is a platform interface",
             "interface IPlatform;\n" + IA + "interface IA : IPlatform {};\n",
             """
             t.idl:6:16: error: base chain of 'IA' does not end in IUnknown or IDispatch: 'IPlatform' is a platform interface
             interface IA : IPlatform {};
                            ^
             """),
            ("base chain loops",
             IA + "interface IA : IB {};\n" + IB + "interface IB : IA {};\n",
             """
             t.idl:5:16: error: base chain of 'IA' does not end in IUnknown or IDispatch: it loops through 'IA'
             interface IA : IB {};
                            ^
             t.idl:7:16: error: base chain of 'IB' does not end in IUnknown or IDispatch: it loops through 'IB'
             interface IB : IA {};
                            ^
             """),
            ("unknown type",
             IA + "interface IA : IUnknown {\n  HRESULT M([in] IFoo* q);\n};\n",
             """
             t.idl:6:18: error: unknown type 'IFoo'
               HRESULT M([in] IFoo* q);
                              ^
             """),
            ("interface by value",
             IA + "interface IA : IUnknown {\n  HRESULT M([in] IA q);\n};\n",
             """
             t.idl:6:18: error: interface 'IA' is used by value; write 'IA*'
               HRESULT M([in] IA q);
                              ^
             """),
            ("coclass lists an unknown interface",
             "[uuid(11111111-2222-3333-4444-000000000009)]\ncoclass C { [default] interface IMissing; };\n",
             """
             t.idl:5:33: error: coclass 'C' lists unknown interface 'IMissing'
             coclass C { [default] interface IMissing; };
                                             ^
             """),
            ("uuid used twice",
             IA + "interface IA : IUnknown {};\n" + IA + "interface IB : IUnknown {};\n",
             """
             t.idl:6:15: error: uuid 11111111-2222-3333-4444-000000000001 of 'IB' is already used by 'IA' at t.idl:5:11
             [object, uuid(11111111-2222-3333-4444-000000000001)]
                           ^
             """),
            ("runtime interface redeclared",
             IA + "interface IStream : IUnknown {};\n",
             """
             t.idl:5:11: error: 'IStream' is an interface of the COM runtime; forward-declare it instead
             interface IStream : IUnknown {};
                       ^
             """),
            ("member not returning HRESULT",
             IA + "interface IA : IUnknown {\n  long M();\n};\n",
             """
             t.idl:6:3: error: member 'M' must return HRESULT
               long M();
               ^
             """),
            ("syntax error",
             IA + "interface IA : IUnknown {\n  HRESULT M([in] long x;\n};\n",
             """
             t.idl:6:24: error: expected ',' or ')', found ';'
               HRESULT M([in] long x;
                                    ^
             """),
        ]
        for name, body, expected in cases:
            with self.subTest(name):
                self.check(body, expected)

    def test_error_in_a_fragment_names_the_fragment(self):
        frag = "// a fragment\n" + IA + "interface IA : IUnknown {\n  HRESULT M([in] IGone* p);\n};\n"
        self.check('#include "frag.idl"\n',
                   """
                   frag.idl:4:18: error: unknown type 'IGone'
                     HRESULT M([in] IGone* p);
                                    ^
                   """, {"frag.idl": frag})

    def test_missing_fragment(self):
        self.check('#include "nowhere.idl"\n',
                   """
                   t.idl:4:1: error: cannot read 'nowhere.idl': No such file or directory
                   #include "nowhere.idl"
                   ^
                   """)

    def test_forward_declaration_defined_later_is_a_library_interface(self):
        l = compiled("interface IB;\n" + IA + "interface IA : IUnknown { HRESULT M([in] IB* p); };\n"
                     + IB + "interface IB : IUnknown {};\n")
        self.assertEqual([e[1] for e in l.externals], ["IUnknown", "IDispatch"])


class Numbering(unittest.TestCase):
    BODY = (
        IA + "interface IA : IUnknown {\n"
        "  [propget] HRESULT X([out, retval] long* p);\n"
        "  HRESULT M();\n"
        "  [propput] HRESULT X([in] long v);\n"
        "};\n" +
        IB + "interface IB : IA { HRESULT N(); [propputref] HRESULT R([in] IUnknown* p); };\n" +
        IC + "interface IC : IB { HRESULT O(); };\n" +
        "[object, uuid(11111111-2222-3333-4444-000000000004), dual, oleautomation]\n"
        "interface ID1 : IDispatch {\n"
        "  [propget] HRESULT A([out, retval] double* p);\n"
        "  [propput] HRESULT A([in] double v);\n"
        "  HRESULT B();\n"
        "};\n"
        "[object, uuid(11111111-2222-3333-4444-000000000005), dual, oleautomation]\n"
        "interface ID2 : ID1 { HRESULT C(); [propget] HRESULT A2([out, retval] long* p); };\n"
        "[object, uuid(11111111-2222-3333-4444-000000000006), oleautomation]\n"
        "interface IE : IDispatch { HRESULT F(); };\n"
    )

    def members(self, l, name):
        d = l.by_name[name]
        return [(g.method_name(m), hex(m.memid) if m.memid > 255 else m.memid, m.slot) for m in d.members]

    def test_ids_and_slots(self):
        l = compiled(self.BODY)
        self.assertEqual(self.members(l, "IA"), [("get_X", "0x60010000", 3), ("M", "0x60010001", 4),
                                                 ("put_X", "0x60010000", 5)])
        self.assertEqual(self.members(l, "IB"), [("N", "0x60020000", 6), ("putref_R", "0x60020001", 7)])
        self.assertEqual(self.members(l, "IC"), [("O", "0x60030000", 8)])
        self.assertEqual(self.members(l, "ID1"), [("get_A", 1, 7), ("put_A", 1, 8), ("B", 2, 9)])
        self.assertEqual(self.members(l, "ID2"), [("C", 3, 10), ("get_A2", 4, 11)])
        self.assertEqual(self.members(l, "IE"), [("F", "0x60020000", 7)])

    def test_dual_interface_must_derive_from_idispatch_or_a_dual(self):
        self.assertEqual(errors(IA + "interface IA : IUnknown {};\n"
                                "[object, uuid(11111111-2222-3333-4444-000000000004), dual]\n"
                                "interface ID : IA {};\n"),
                         "t.idl:7:16: error: dual interface 'ID' must derive from IDispatch or a dual interface\n"
                         "interface ID : IA {};\n"
                         "               ^")


GOLDEN_BODY = """\
interface IPlat;
enum platEnum;
// Versions compare by value.
typedef [uuid(11111111-2222-3333-4444-0000000000E1), helpstring("Compare")]
enum eCmp { eOlder = -1, [helpstring("same")] eSame = 0, eNewer } eCmp;
typedef [uuid(11111111-2222-3333-4444-0000000000E2)] struct tagV { unsigned long Major; long Minor; } tagV;
typedef [uuid(11111111-2222-3333-4444-0000000000E3)] enum eCmp eAlias;
// The thing.
[object, uuid(11111111-2222-3333-4444-000000000001), oleautomation, nonextensible, helpstring("IThing Interface")]
interface IThing : IUnknown
{
    [propget, helpstring("The name")] HRESULT Name([out, retval] BSTR* pVal);
    [propput] HRESULT Name([in] BSTR newVal);
    HRESULT Compare([in] tagV v, [in, optional, defaultvalue(3)] long n, [out, retval] eCmp* r);  // compares
    HRESULT Use([in] IPlat* p, [in] platEnum e, [in] SAFEARRAY(BSTR)* names, [in] VARIANT delete);
};
[uuid(11111111-2222-3333-4444-0000000000C1), noncreatable, classfactory, helpstring("Thing Class")]
coclass Thing { [default] interface IUnknown; interface IThing; };
"""

GOLDEN_HEADER = """\
// Versions compare by value.
// Compare
enum eCmp : int {
  eOlder = -1,
  eSame = 0,  // same
  eNewer = 1,
};
"""

GOLDEN_INTERFACE = """\
// The thing.
// IThing Interface
// [oleautomation, nonextensible, uuid(11111111-2222-3333-4444-000000000001)] interface IThing : IUnknown
struct IThing : IUnknown {
  using base_type = IUnknown;
  static constexpr IID iid = make_guid("11111111-2222-3333-4444-000000000001");

  // The name
  /* [propget] HRESULT Name([out, retval] BSTR* pVal) */
  virtual HRESULT get_Name(BSTR* pVal) = 0;

  /* [propput] HRESULT Name([in] BSTR newVal) */
  virtual HRESULT put_Name(BSTR newVal) = 0;

  // compares
  /* HRESULT Compare([in] tagV v, [in, optional, defaultvalue(3)] long n, [out, retval] eCmp* r) */
  virtual HRESULT Compare(tagV v, LONG n, eCmp* r) = 0;

  /* HRESULT Use([in] IPlat* p, [in] platEnum e, [in] SAFEARRAY(BSTR)* names, [in] VARIANT delete) */
  virtual HRESULT Use(IPlat* p, platEnum e, SAFEARRAY** names, VARIANT delete_) = 0;

 protected:
  ~IThing() = default;
};
inline constexpr IID IID_IThing = IThing::iid;
#define ONDREL_DECLARE_IThing \\
  HRESULT get_Name(BSTR* pVal) override; \\
  HRESULT put_Name(BSTR newVal) override; \\
  HRESULT Compare(tagV v, LONG n, eCmp* r) override; \\
  HRESULT Use(IPlat* p, platEnum e, SAFEARRAY** names, VARIANT delete_) override;
"""

GOLDEN_TABLE = """\
const Param p_IThing_2[] = {
  {"v", {VT_USERDEFINED, VT_EMPTY, 0, 1}, 0x1, {DefaultKind::none, 0, 0.0, nullptr}},
  {"n", {VT_I4, VT_EMPTY, 0, 0}, 0x31, {DefaultKind::integer, 3, 0.0, nullptr}},
  {"r", {VT_USERDEFINED, VT_EMPTY, 1, 0}, 0xa, {DefaultKind::none, 0, 0.0, nullptr}},
};
const Param p_IThing_3[] = {
  {"p", {VT_USERDEFINED, VT_EMPTY, 1, -3}, 0x1, {DefaultKind::none, 0, 0.0, nullptr}},
  {"e", {VT_USERDEFINED, VT_EMPTY, 0, -4}, 0x1, {DefaultKind::none, 0, 0.0, nullptr}},
  {"names", {VT_SAFEARRAY, VT_BSTR, 1, 0}, 0x1, {DefaultKind::none, 0, 0.0, nullptr}},
  {"delete", {VT_VARIANT, VT_EMPTY, 0, 0}, 0x1, {DefaultKind::none, 0, 0.0, nullptr}},
};
const Member m_IThing[] = {
  {"Name", "The name", 0x60010000, 2, 3, 1, p_IThing_0, {VT_HRESULT, VT_EMPTY, 0, 0}, t_IThing_0},
  {"Name", nullptr, 0x60010000, 4, 4, 1, p_IThing_1, {VT_HRESULT, VT_EMPTY, 0, 0}, t_IThing_1},
  {"Compare", nullptr, 0x60010002, 1, 5, 3, p_IThing_2, {VT_HRESULT, VT_EMPTY, 0, 0}, t_IThing_2},
  {"Use", nullptr, 0x60010003, 1, 6, 4, p_IThing_3, {VT_HRESULT, VT_EMPTY, 0, 0}, t_IThing_3},
};
"""

GOLDEN_TYPES = """\
const Type types[] = {
  {TKIND_ENUM, "eCmp", make_guid("11111111-2222-3333-4444-0000000000E1"), true, 0x0, "Compare", 0, 0, 4, nullptr, 0, c_eCmp, 3, nullptr, 0, nullptr, 0, {VT_EMPTY, VT_EMPTY, 0, 0}, false},  // 0
  {TKIND_RECORD, "tagV", make_guid("11111111-2222-3333-4444-0000000000E2"), true, 0x0, nullptr, 0, 0, sizeof(tagV), nullptr, 0, nullptr, 0, f_tagV, 2, nullptr, 0, {VT_EMPTY, VT_EMPTY, 0, 0}, false},  // 1
  {TKIND_ALIAS, "eAlias", make_guid("11111111-2222-3333-4444-0000000000E3"), true, 0x0, nullptr, 0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, {VT_USERDEFINED, VT_EMPTY, 0, 0}, false},  // 2
  {TKIND_INTERFACE, "IThing", make_guid("11111111-2222-3333-4444-000000000001"), true, 0x180, "IThing Interface", -1, 7, 0, m_IThing, 4, nullptr, 0, nullptr, 0, nullptr, 0, {VT_EMPTY, VT_EMPTY, 0, 0}, false},  // 3
  {TKIND_COCLASS, "Thing", make_guid("11111111-2222-3333-4444-0000000000C1"), true, 0x0, "Thing Class", 0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, i_Thing, 2, {VT_EMPTY, VT_EMPTY, 0, 0}, true},  // 4
};
"""


CLASSES_BODY = """\
[uuid(11111111-2222-3333-4444-0000000000C1), helpstring("A Class"), registrytext("A2 Class"),
 progid("T.Shared.1"), versionindependentprogid("T.A"), threading(both),
 appid(11111111-2222-3333-4444-0000000000A1), programmable]
coclass A { [default] interface IUnknown; };
[uuid(11111111-2222-3333-4444-0000000000C2), noncreatable, helpstring("B Class"), progid("T.Shared.1"),
 versionindependentprogid("T.B"), versionindependenttext("Other Class"), ownsprogid,
 category(11111111-2222-3333-4444-0000000000D1, 11111111-2222-3333-4444-0000000000D2)]
coclass B { [default] interface IUnknown; };
[uuid(11111111-2222-3333-4444-0000000000C3), noclassfactory, helpstring("C Class")]
coclass C { [default] interface IUnknown; };
"""


class ClassKeys(unittest.TestCase):
    maxDiff = None

    def test_class_list_carries_the_registry_keys(self):
        text = g.emit_classes(compiled(CLASSES_BODY), "t.idl", "ondrel_idl.py", "T.h")
        self.assertIn("#include <T.h>", text)
        self.assertIn('inline constexpr GUID appid_0 = make_guid("11111111-2222-3333-4444-0000000000A1");', text)
        self.assertIn('inline constexpr CATID categories_B[] = {make_guid("11111111-2222-3333-4444-0000000000D1"), '
                      'make_guid("11111111-2222-3333-4444-0000000000D2")};', text)
        self.assertIn('{&CLSID_A, "A", "t.idl", true, true, false, "A2 Class", "T.Shared.1", "T.A", "", "Both", '
                      '&t_classes_detail::appid_0, true, {}},', text)
        self.assertIn('{&CLSID_B, "B", "t.idl", false, false, true, "B Class", "T.Shared.1", "T.B", "Other Class", '
                      '"", nullptr, false, t_classes_detail::categories_B},', text)
        self.assertIn('{&CLSID_C, "C", "t.idl", true, false, false, "C Class", "", "", "", "", nullptr, false, {}},',
                      text)

    def test_attribute_errors(self):
        head = "[uuid(11111111-2222-3333-4444-0000000000C1), "
        tail = "]\ncoclass A { [default] interface IUnknown; };\n"
        cases = [
            ("threading(single)", "threading takes one of apartment, both, free, neutral"),
            ("threading(\"both\")", "threading takes one of apartment, both, free, neutral"),
            ("appid(nonsense)", "malformed uuid 'nonsense'"),
            ("category(11111111-2222-3333-4444-0000000000D1, x)", "malformed uuid 'x'"),
            ("progid(T.A)", "progid takes one string"),
            ("versionindependentprogid(\"T.A\")", "coclass 'A' has a versionindependentprogid but no progid"),
            ("progid(\"T.A.1\"), ownsprogid", "coclass 'A' is marked ownsprogid but shares no ProgID"),
            ("progid(\"T.A-B.1\")", "malformed ProgID 'T.A-B.1'"),
            ("progid(\"T.A.1\"), versionindependentprogid(\"T..A\")", "malformed ProgID 'T..A'"),
        ]
        for attrs, message in cases:
            with self.subTest(attrs=attrs):
                self.assertIn("error: " + message, errors(head + attrs + tail))

    def test_a_shared_progid_needs_exactly_one_owner(self):
        two = ("[uuid(11111111-2222-3333-4444-0000000000C1), progid(\"T.S.1\")%s]\n"
               "coclass A { [default] interface IUnknown; };\n"
               "[uuid(11111111-2222-3333-4444-0000000000C2), progid(\"T.S.1\")%s]\n"
               "coclass B { [default] interface IUnknown; };\n")
        self.assertIn("error: ProgID 'T.S.1' is registered by 'A', 'B'; mark the one that owns it with ownsprogid",
                      errors(two % ("", "")))
        self.assertIn("only one of them can be marked ownsprogid", errors(two % (", ownsprogid", ", ownsprogid")))
        compiled(two % ("", ", ownsprogid"))


NAMED_BODY = """
[uuid(11111111-2222-3333-4444-0000000000A1), helpstring("T Server")] appid Server;
[uuid(11111111-2222-3333-4444-0000000000D1), helpstring("T Widgets")] category Widgets;
[uuid(11111111-2222-3333-4444-0000000000C1), helpstring("A Class"), progid("T.A.1"), versionindependentprogid("T.A"),
 appid(Server), category(Widgets, 11111111-2222-3333-4444-0000000000D9)]
coclass A { [default] interface IUnknown; };
[uuid(11111111-2222-3333-4444-0000000000C2), progid("T.B.1")]
coclass B { [default] interface IUnknown; };
"""


class NamedKeys(unittest.TestCase):
    """Categories and application IDs are declared once, by name, and every
    class and every generated file refers to them by that name."""
    maxDiff = None

    def test_names_reach_the_header_and_the_class_list(self):
        lib = compiled(NAMED_BODY)
        h = g.emit_header(lib, "t.idl", "ondrel_idl.py")
        for line in ['inline constexpr OLECHAR PROGID_A[] = u"T.A.1";',
                     'inline constexpr char PROGID_A_UTF8[] = "T.A.1";',
                     'inline constexpr OLECHAR VIPROGID_A[] = u"T.A";',
                     'inline constexpr char VIPROGID_A_UTF8[] = "T.A";',
                     'inline constexpr OLECHAR PROGID_B[] = u"T.B.1";',
                     '// T Widgets\ninline constexpr CATID CATID_Widgets = make_guid("11111111-2222-3333-4444-0000000000D1");',
                     '// T Server\ninline constexpr GUID APPID_Server = make_guid("11111111-2222-3333-4444-0000000000A1");']:
            self.assertIn(line, h)
        self.assertNotIn("VIPROGID_B", h)
        c = g.emit_classes(lib, "t.idl", "ondrel_idl.py", "T.h")
        self.assertIn('inline constexpr CATID categories_A[] = {CATID_Widgets, '
                      'make_guid("11111111-2222-3333-4444-0000000000D9")};', c)
        self.assertIn('&APPID_Server, false, t_classes_detail::categories_A}', c)
        self.assertNotIn("appid_0", c)
        self.assertIn('inline constexpr TCategory kTCategories[] = {\n    {&CATID_Widgets, u"T Widgets"},\n};', c)

    def test_a_declared_guid_is_written_by_its_name(self):
        decls = NAMED_BODY.split("[uuid(11111111-2222-3333-4444-0000000000C1)")[0]
        cls = ("[uuid(11111111-2222-3333-4444-0000000000C1), %s]\n"
               "coclass A { [default] interface IUnknown; };\n")
        cases = [
            ("category(11111111-2222-3333-4444-0000000000D1)",
             "11111111-2222-3333-4444-0000000000D1 is the category 'Widgets'; write its name"),
            ("appid(11111111-2222-3333-4444-0000000000a1)",
             "11111111-2222-3333-4444-0000000000A1 is the application ID 'Server'; write its name"),
            ("category(Gadgets)", "malformed uuid 'Gadgets': write XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX or the name "
             "of a declared category"),
            ("appid(Client)", "malformed uuid 'Client': write XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX or the name "
             "of a declared application ID"),
        ]
        for attrs, message in cases:
            with self.subTest(attrs=attrs):
                self.assertIn("error: " + message, errors(decls + cls % attrs))

    def test_declaration_errors(self):
        cases = [
            ('[uuid(11111111-2222-3333-4444-0000000000D1)] category W;',
             "category 'W' has no helpstring (the text registration writes)"),
            ('[helpstring("W")] category W;', "category 'W' has no uuid"),
            ('[uuid(11111111-2222-3333-4444-0000000000D1), helpstring("W"), hidden] category W;',
             "attribute 'hidden' is not allowed on a category"),
            ('[uuid(11111111-2222-3333-4444-0000000000D1), helpstring("W")] category W;\n'
             '[uuid(11111111-2222-3333-4444-0000000000D2), helpstring("W")] category W;',
             "category 'W' is declared twice"),
            ('[uuid(11111111-2222-3333-4444-555555555555), helpstring("S")] appid S;',
             "uuid 11111111-2222-3333-4444-555555555555 of 'S' is already used by 'T'"),
        ]
        for body, message in cases:
            with self.subTest(body=body):
                self.assertIn("error: " + message, errors(body + "\n"))


SPLIT_MAIN = HEAD + """\
interface IPlat;
typedef [uuid(11111111-2222-3333-4444-0000000000E1)] enum eMode { emOn = 1 } eMode;
[object, uuid(11111111-2222-3333-4444-000000000001)]
interface IBase : IUnknown { HRESULT Mode([out, retval] eMode* m); };
[object, uuid(11111111-2222-3333-4444-000000000002)]
interface IFromA : IA { HRESULT Go(); };
#include "a.idl"
#include "b.idl"
""" + TAIL
SPLIT_A = """\
[object, uuid(11111111-2222-3333-4444-000000000003)]
interface IA : IBase { HRESULT Use([in] IPlat* p, [in] IB* b); };
[uuid(11111111-2222-3333-4444-0000000000C1), progid("T.A.1")]
coclass A { [default] interface IA; };
"""
SPLIT_B = """\
[object, uuid(11111111-2222-3333-4444-000000000004)]
interface IB : IUnknown { HRESULT Take([in] eMode m); };
"""


class SplitHeaders(unittest.TestCase):
    """One header per IDL file and an umbrella: each part includes what it
    needs whole and declares ahead what it only points at."""
    maxDiff = None

    def parts(self, b=SPLIT_B):
        lib = g.compile_text(SPLIT_MAIN, "t.idl", {"a.idl": SPLIT_A, "b.idl": b})
        return g.emit_split_headers(lib, "idl/t.idl", "ondrel_idl.py", "T.h", "T")

    def test_each_part_holds_its_declarations_and_includes_what_it_needs(self):
        parts = self.parts()
        self.assertEqual(sorted(parts), ["T.h", "T/a.h", "T/b.h", "T/shared.h"])
        self.assertIn("#pragma once\n\n#include <T/shared.h>\n#include <T/a.h>\n#include <T/b.h>\n", parts["T.h"])
        shared, a, b = parts["T/shared.h"], parts["T/a.h"], parts["T/b.h"]
        self.assertIn("#include <orvane/com/dispatch.h>", shared)
        self.assertIn("enum eMode : int {", shared)
        self.assertIn("struct IBase : IUnknown {", shared)
        self.assertIn("#ifndef ORVANE_DECLARED_IPlat\nstruct IPlat;\n#endif", shared)
        self.assertIn('inline constexpr GUID LIBID_T = make_guid("11111111-2222-3333-4444-555555555555");', shared)
        self.assertTrue(a.startswith("// DO NOT EDIT. This file is generated from idl/a.idl by ondrel_idl.py.\n"))
        self.assertIn("#pragma once\n\n#include <T/shared.h>\n\n", a)
        # the main file's interface derived from a fragment's goes with its base
        self.assertNotIn("struct IFromA", shared)
        self.assertLess(a.index("struct IA : IBase {"), a.index("struct IFromA : IA {"))
        self.assertIn("struct IA;\nstruct IFromA;\nstruct IB;\n", a)  # IB only pointed at
        self.assertIn("#ifndef ORVANE_DECLARED_IPlat\nstruct IPlat;\n#endif", a)
        self.assertIn('inline constexpr OLECHAR PROGID_A[] = u"T.A.1";', a)
        self.assertNotIn("LIBID_T", a)
        self.assertIn("#include <T/shared.h>\n\n", b)
        self.assertNotIn("IPlat", b)
        for name in ("IBase", "IA", "IFromA", "IB"):
            with self.subTest(name=name):
                self.assertEqual(1, sum(p.count(f"struct {name} :") for n, p in parts.items()))

    def test_the_umbrella_includes_what_clients_need_unless_told_not_to(self):
        lib = g.compile_text(SPLIT_MAIN, "t.idl", {"a.idl": SPLIT_A, "b.idl": SPLIT_B})
        umbrella = g.emit_split_headers(lib, "idl/t.idl", "ondrel_idl.py", "T.h", "T",
                                        ["orvane/com/ptr.h", "orvane/x/interfaces.h"])["T.h"]
        self.assertIn("#include <T/b.h>\n\n", umbrella)
        self.assertIn("#ifndef ONDREL_NO_PLATFORM_HEADERS\n#include <orvane/com/ptr.h>\n"
                      "#include <orvane/x/interfaces.h>\n#endif\n", umbrella)
        self.assertLess(umbrella.index("#include <T/b.h>"), umbrella.index("#ifndef ONDREL_NO_PLATFORM_HEADERS"))
        self.assertNotIn("ONDREL_NO_PLATFORM_HEADERS", self.parts()["T.h"])

    def test_a_part_includes_the_part_of_a_base_from_another_fragment(self):
        b = SPLIT_B.replace("interface IB : IUnknown", "interface IB : IA")
        self.assertIn("#include <T/shared.h>\n#include <T/a.h>\n", self.parts(b)["T/b.h"])

    def test_fragments_that_need_each_other_are_refused(self):
        # a.idl uses b.idl's record by value, b.idl derives from a.idl's interface
        a = SPLIT_A.replace("[in] IB* b", "[in] tagS s")
        b = SPLIT_B.replace("interface IB : IUnknown", "interface IB : IA") + \
            "typedef [uuid(11111111-2222-3333-4444-0000000000E3)] struct tagS { long n; } tagS;\n"
        lib = g.compile_text(SPLIT_MAIN, "t.idl", {"a.idl": a, "b.idl": b})
        with self.assertRaisesRegex(ValueError, r"IDL files need each other's declarations: a\.idl -> b\.idl -> a\.idl"):
            g.emit_split_headers(lib, "t.idl", "ondrel_idl.py", "T.h", "T")


PLAT_MAIN = """\
[uuid(11111111-2222-3333-4444-5555555555AA), version(1.0)]
library orvaneT
{
#include "kinds.idl"
#include "shapes.idl"
#include "streams.idl"
};
"""
PLAT_SHAPES = """\
interface IStore;
interface IPlat;
enum plKind;
enum plOther;
// A shape.
[object, uuid(11111111-2222-3333-4444-0000000000A1)]
interface IShape : IUnknown
{
    [propget] HRESULT Kind([out, retval] plKind* kind);
    HRESULT Save([in] IStore* store, [in] long flags);
    HRESULT Load([in] const unsigned char* data, [in] unsigned long size);
    HRESULT Link([in] IPlat* other, [in] plOther how);
};
[object, uuid(11111111-2222-3333-4444-0000000000A2)]
interface IPolygon : IShape { [propput] HRESULT Closed([in] VARIANT_BOOL closed); };
"""
PLAT_KINDS = """\
// Kinds of shapes.
typedef enum plKind
{
    [helpstring("a closed shape")] plKindArea = 1,
    plKindLine = 2
} plKind;
"""
PLAT_STREAMS = """\
interface IStream;
[object, uuid(11111111-2222-3333-4444-0000000000A3)]
interface IShapeStream : IStream { HRESULT Put([in] IShape* shape); };
[object, uuid(11111111-2222-3333-4444-0000000000A4)]
interface IRing : IPolygon { HRESULT Close(); };
"""


class PlatformHeaders(unittest.TestCase):
    """A platform library: one header per fragment at <prefix>/<fragment>.h,
    marked for the type library's header, with the implementer macros, and
    rewritten only when its text changes."""
    maxDiff = None
    FILES = {"kinds.idl": PLAT_KINDS, "shapes.idl": PLAT_SHAPES, "streams.idl": PLAT_STREAMS}

    def headers(self, main=PLAT_MAIN):
        lib = g.compile_text(main, "t.idl", self.FILES, platform=True)
        return g.emit_platform_headers(lib, "p/idl", "ondrel_idl.py", "orvane/t/idl")

    def test_each_fragment_gives_a_marked_header_with_the_macros(self):
        h = self.headers()
        self.assertEqual(sorted(h), ["orvane/t/idl/forward.h", "orvane/t/idl/kinds.h", "orvane/t/idl/registration.h",
                                     "orvane/t/idl/shapes.h", "orvane/t/idl/streams.h", "orvane/t/idl/t.h"])
        self.assertIn('#pragma once\n\n#include "orvane/t/idl/kinds.h"\n#include "orvane/t/idl/shapes.h"\n'
                      '#include "orvane/t/idl/streams.h"\n', h["orvane/t/idl/t.h"])
        kinds, shapes, streams = h["orvane/t/idl/kinds.h"], h["orvane/t/idl/shapes.h"], h["orvane/t/idl/streams.h"]
        self.assertIn('#pragma once\n\n#include "orvane/com/types.h"\n\n', kinds)
        self.assertIn("// Kinds of shapes.\n#define ORVANE_DECLARED_plKind\nenum plKind : int {\n"
                      "  plKindArea = 1,  // a closed shape\n  plKindLine = 2,\n};\n", kinds)
        self.assertTrue(shapes.startswith("// DO NOT EDIT. This file is generated from p/idl/shapes.idl by "))
        # the library's own enumeration comes whole from its fragment, another library's is declared ahead
        self.assertIn('#pragma once\n\n#include "orvane/com/interfaces.h"\n#include "orvane/t/idl/kinds.h"\n\n',
                      shapes)
        self.assertNotIn("enum plKind : int;", shapes)
        self.assertIn("// A shape.\n// IShape\n// [uuid(11111111-2222-3333-4444-0000000000A1)] interface IShape : IUnknown\n"
                      "#define ORVANE_DECLARED_IShape\nstruct IShape : IUnknown {\n  using base_type = IUnknown;\n"
                      '  static constexpr IID iid = make_guid("11111111-2222-3333-4444-0000000000A1");\n', shapes)
        self.assertIn("  virtual HRESULT Save(IStore* store, LONG flags) = 0;\n", shapes)
        self.assertIn("  virtual HRESULT Load(const BYTE* data, ULONG size) = 0;\n", shapes)
        self.assertIn("#ifndef ORVANE_DECLARED_IStore\nstruct IStore;\n#endif\n", shapes)
        self.assertIn("#ifndef ORVANE_DECLARED_plOther\nenum plOther : int;\n#endif\n", shapes)
        self.assertIn("inline constexpr IID IID_IShape = IShape::iid;\n"
                      "#define ONDREL_DECLARE_IShape \\\n  HRESULT get_Kind(plKind* kind) override; \\\n"
                      "  HRESULT Save(IStore* store, LONG flags) override; \\\n"
                      "  HRESULT Load(const BYTE* data, ULONG size) override; \\\n"
                      "  HRESULT Link(IPlat* other, plOther how) override;\n"
                      "#define ONDREL_DECLARE_IShape_ALL ONDREL_DECLARE_IShape\n"
                      "#define ONDREL_FORWARD_IShape_VIA(call) \\\n", shapes)
        self.assertIn("#define ONDREL_DECLARE_IPolygon_ALL ONDREL_DECLARE_IShape_ALL ONDREL_DECLARE_IPolygon\n", shapes)
        # a base from another fragment is included, one of the COM runtime's stands on interfaces.h
        self.assertIn('#include "orvane/com/interfaces.h"\n#include "orvane/t/idl/shapes.h"\n', streams)
        self.assertIn("struct IShapeStream : IStream {", streams)
        self.assertIn("#define ONDREL_DECLARE_IShapeStream_ALL ONDREL_DECLARE_IStream_ALL ONDREL_DECLARE_IShapeStream\n",
                      streams)
        self.assertIn("#define ONDREL_DECLARE_IRing_ALL ONDREL_DECLARE_IPolygon_ALL ONDREL_DECLARE_IRing\n", streams)
        for text in h.values():
            self.assertNotIn("LIBID", text)

    def test_every_interface_is_declared_ahead_in_one_header(self):
        forward = self.headers()["orvane/t/idl/forward.h"]
        self.assertTrue(forward.startswith("// DO NOT EDIT. This file is generated from p/idl/t.idl by "))
        self.assertIn("#pragma once\n\nstruct IPolygon;\nstruct IRing;\nstruct IShape;\nstruct IShapeStream;\n",
                      forward)
        # another library's interface, and the enumerations, are not the library's to declare
        self.assertNotIn("IStream", forward)
        self.assertNotIn("plKind", forward)
        files = dict(self.FILES)
        files["forward.idl"] = files.pop("kinds.idl")
        lib = g.compile_text(PLAT_MAIN.replace('"kinds.idl"', '"forward.idl"'), "t.idl", files, platform=True)
        with self.assertRaisesRegex(ValueError, "a fragment cannot be named forward.idl"):
            g.emit_platform_headers(lib, "p/idl", "ondrel_idl.py", "orvane/t/idl")

    def test_classes_give_their_names_and_the_registration_table(self):
        classes = ('interface IStream;\n'
                   '[uuid(11111111-2222-3333-4444-0000000000C1), helpstring("Shape Class"), progid("orvaneT.Shape"),\n'
                   ' threading(both)]\n'
                   'coclass Shape { [default] interface IUnknown; interface IShape; };\n'
                   '[uuid(11111111-2222-3333-4444-0000000000C2), helpstring("Sink Class")]\n'
                   'coclass Sink { [default] interface IStream; };\n')
        files = dict(self.FILES, **{"coclasses.idl": classes})
        main = PLAT_MAIN.replace('#include "streams.idl"\n', '#include "streams.idl"\n#include "coclasses.idl"\n')
        lib = g.compile_text(main, "t.idl", files, platform=True)
        h = g.emit_platform_headers(lib, "p/idl", "ondrel_idl.py", "orvane/t/idl")
        cls = h["orvane/t/idl/coclasses.h"]
        # the names only: the runtime's types, no interface of the library
        self.assertIn('#pragma once\n\n#include "orvane/com/types.h"\n', cls)
        self.assertNotIn("orvane/t/idl/shapes.h", cls)
        self.assertIn('inline constexpr CLSID CLSID_Shape = make_guid("11111111-2222-3333-4444-0000000000C1");\n'
                      'inline constexpr OLECHAR PROGID_Shape[] = u"orvaneT.Shape";\n'
                      'inline constexpr char PROGID_Shape_UTF8[] = "orvaneT.Shape";\n', cls)
        self.assertIn('inline constexpr CLSID CLSID_Sink = make_guid("11111111-2222-3333-4444-0000000000C2");\n', cls)
        self.assertNotIn("PROGID_Sink", cls)
        reg = h["orvane/t/idl/registration.h"]
        self.assertIn('#include "orvane/com/activation.h"\n#include "orvane/t/idl/coclasses.h"\n\n', reg)
        self.assertIn('inline constexpr orvane::com::ClassRegistration orvaneTClassList[] = {\n'
                      '    {.clsid = CLSID_Shape,\n     .description = "Shape Class",\n'
                      '     .progid = "orvaneT.Shape",\n     .threading_model = "Both"},\n'
                      '    {.clsid = CLSID_Sink,\n     .description = "Sink Class"},\n};\n', reg)
        self.assertIn("std::span<const orvane::com::ClassRegistration> orvaneTClasses = orvaneTClassList;", reg)
        # a library without classes has an empty table, and no fragment takes the table's name
        self.assertIn("orvaneTClasses = {};", self.headers()["orvane/t/idl/registration.h"])
        files = dict(self.FILES)
        files["registration.idl"] = files.pop("kinds.idl")
        lib = g.compile_text(PLAT_MAIN.replace('"kinds.idl"', '"registration.idl"'), "t.idl", files, platform=True)
        with self.assertRaisesRegex(ValueError, "a fragment cannot be named registration.idl"):
            g.emit_platform_headers(lib, "p/idl", "ondrel_idl.py", "orvane/t/idl")

    def test_only_a_platform_library_takes_const(self):
        with self.assertRaisesRegex(g.IDLErrors, "'const' is not supported"):
            g.compile_text(PLAT_MAIN, "t.idl", self.FILES)
        bad = dict(self.FILES, **{"streams.idl": PLAT_STREAMS.replace("HRESULT Close();", "HRESULT Close([in] const long n);")})
        with self.assertRaisesRegex(g.IDLErrors, "'const' goes with a pointer"):
            g.compile_text(PLAT_MAIN, "t.idl", bad, platform=True)

    def test_native_types_and_quoted_lines_stand_in_the_header_of_their_file(self):
        natives = """\
cpp_quote("#include <string>")
cpp_quote("namespace n { class Held; }")
typedef [native("std::u16string")] void u16string;
typedef [native("n::Held")] void Held;
typedef [native("void")] void Opaque;
"""
        files = dict(self.FILES, **{"kinds.idl": PLAT_KINDS + natives, "streams.idl": PLAT_STREAMS + """\
[object, uuid(11111111-2222-3333-4444-0000000000A5)]
interface IKeyed : IUnknown
{
    HRESULT Key([out] u16string* key, [in] const Opaque* tag);
    HRESULT Hold([out] Held** held, [in] u16string text);
};
"""})
        lib = g.compile_text(PLAT_MAIN, "t.idl", files, platform=True)
        h = g.emit_platform_headers(lib, "p/idl", "ondrel_idl.py", "orvane/t/idl")
        kinds, streams = h["orvane/t/idl/kinds.h"], h["orvane/t/idl/streams.h"]
        self.assertIn('#include "orvane/com/types.h"\n\n#include <string>\nnamespace n { class Held; }\n\n', kinds)
        self.assertNotIn("u16string", kinds)
        # a file that names a native type of another file includes that file's header, its lines with it
        self.assertIn('#include "orvane/t/idl/kinds.h"\n#include "orvane/t/idl/shapes.h"\n\n', streams)
        self.assertNotIn("#include <string>", streams)
        self.assertIn("  virtual HRESULT Key(std::u16string* key, const void* tag) = 0;\n", streams)
        self.assertIn("  virtual HRESULT Hold(n::Held** held, std::u16string text) = 0;\n", streams)
        self.assertIn("  HRESULT Key(std::u16string*, const void*) override { return E_NOTIMPL; }", streams)
        for bad, message in (('typedef [native("x")] long X;', "a native type is declared as"),
                             ('typedef [native(x)] void X;', "native takes one string"),
                             ('typedef [native("x"), uuid(11111111-2222-3333-4444-0000000000A7)] void X;',
                              "attribute 'uuid' is not allowed on a native type")):
            with self.subTest(bad=bad), self.assertRaisesRegex(g.IDLErrors, message):
                g.compile_text(PLAT_MAIN, "t.idl", dict(self.FILES, **{"kinds.idl": PLAT_KINDS + bad}),
                               platform=True)
        # the type library's IDL has neither: its types carry type information
        for bad, message in (('typedef [native("x")] void X;', "'native' is not supported"),
                             ('cpp_quote("#include <x>")', "'cpp_quote' is not supported")):
            with self.subTest(bad=bad), self.assertRaisesRegex(g.IDLErrors, message):
                g.compile_text(PLAT_MAIN, "t.idl", dict(self.FILES, **{"kinds.idl": PLAT_KINDS + bad}))

    def test_the_main_file_declares_nothing_but_the_library(self):
        main = PLAT_MAIN.replace("{\n", "{\n[object, uuid(11111111-2222-3333-4444-0000000000A9)]\n"
                                 "interface IStray : IUnknown { HRESULT Go(); };\n", 1)
        with self.assertRaisesRegex(ValueError, "IStray belong in a fragment"):
            self.headers(main)

    def test_an_edit_rewrites_only_the_headers_it_changes(self):
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            src, out = os.path.join(d, "idl"), os.path.join(d, "out")
            os.makedirs(src)
            for name, text in dict(self.FILES, **{"t.idl": PLAT_MAIN}).items():
                with open(os.path.join(src, name), "w") as f:
                    f.write(text)
            argv = [os.path.join(src, "t.idl"), "--platform", out, "--prefix", "orvane/t/idl", "--quiet"]
            self.assertEqual(0, g.main(argv))
            names = ["kinds.h", "shapes.h", "streams.h", "t.h"]
            paths = [os.path.join(out, "orvane/t/idl", n) for n in names]
            for p in paths:
                os.utime(p, ns=(1_000_000_000, 1_000_000_000))
            with open(os.path.join(src, "streams.idl"), "w") as f:
                f.write(PLAT_STREAMS.replace("HRESULT Close();", "HRESULT Close([in] long how);"))
            self.assertEqual(0, g.main(argv))
            changed = [n for n, p in zip(names, paths) if os.stat(p).st_mtime_ns != 1_000_000_000]
            self.assertEqual(["streams.h"], changed)
            with open(paths[2]) as f:
                self.assertIn("virtual HRESULT Close(LONG how) = 0;", f.read())


class Golden(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.lib = compiled(GOLDEN_BODY)

    def test_header(self):
        h = g.emit_header(self.lib, "t.idl", "ondrel_idl.py")
        self.assertTrue(h.startswith("// DO NOT EDIT. This file is generated from t.idl by ondrel_idl.py.\n"))
        self.assertIn(GOLDEN_HEADER, h)
        self.assertIn("struct tagV {\n  ULONG Major;\n  LONG Minor;\n};\ntypedef struct tagV tagV;\n", h)
        self.assertIn("typedef eCmp eAlias;\n", h)
        self.assertIn("#ifndef ORVANE_DECLARED_IPlat\nstruct IPlat;\n#endif\n"
                      "#ifndef ORVANE_DECLARED_platEnum\nenum platEnum : int;\n#endif\n", h)
        self.assertIn(GOLDEN_INTERFACE, h)
        self.assertIn("inline constexpr CLSID CLSID_Thing = make_guid(\"11111111-2222-3333-4444-0000000000C1\");", h)
        self.assertIn("inline constexpr GUID LIBID_T = make_guid(\"11111111-2222-3333-4444-555555555555\");", h)

    def test_table(self):
        t = g.TableWriter(self.lib).emit("T.h", "TTable", False, "t.idl", "ondrel_idl.py")
        self.assertIn(GOLDEN_TABLE, t)
        self.assertIn(GOLDEN_TYPES, t)
        self.assertIn("HRESULT t_IThing_2(void* self, void** a) {\n"
                      "  return static_cast<IThing*>(self)->Compare(*static_cast<tagV*>(a[0]), "
                      "*static_cast<LONG*>(a[1]), *static_cast<eCmp**>(a[2]));\n}\n", t)
        self.assertIn("const Impl i_Thing[] = {\n  {-1, 0x1},\n  {3, 0x0},\n};\n", t)


class StubMacros(unittest.TestCase):
    """ONDREL_STUB_<I> answers E_NOTIMPL for each own member, parameters
    unnamed; _ALL takes in the library bases, not IUnknown's."""
    maxDiff = None

    def test_own_members_and_the_library_bases(self):
        h = g.emit_header(compiled(IA + "interface IBase : IUnknown { HRESULT Go([in] long n, [out] BSTR* s); };\n" +
                                   IB + "interface IDer : IBase { [propget] HRESULT Size([out, retval] double* v); };\n" +
                                   IC + "interface IEmpty : IUnknown { };\n"),
                          "t.idl", "ondrel_idl.py")
        self.assertIn("#define ONDREL_STUB_IBase \\\n"
                      "  HRESULT Go(LONG, BSTR*) override { return E_NOTIMPL; }\n"
                      "#define ONDREL_STUB_IBase_ALL ONDREL_STUB_IBase\n", h)
        self.assertIn("#define ONDREL_STUB_IDer \\\n"
                      "  HRESULT get_Size(DOUBLE*) override { return E_NOTIMPL; }\n"
                      "#define ONDREL_STUB_IDer_ALL ONDREL_STUB_IBase_ALL ONDREL_STUB_IDer\n", h)
        self.assertIn("#define ONDREL_STUB_IEmpty /* no members of its own */\n"
                      "#define ONDREL_STUB_IEmpty_ALL ONDREL_STUB_IEmpty\n", h)


if __name__ == "__main__":
    unittest.main(verbosity=1)
