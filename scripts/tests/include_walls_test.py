#!/usr/bin/env python3
"""scripts/include-walls on a small tree of four groups: what it must report
and what it must let be."""

import importlib.machinery
import importlib.util
import json
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("include_walls", os.path.join(HERE, "..", "include-walls"))
_spec = importlib.util.spec_from_loader("include_walls", _loader)
walls = importlib.util.module_from_spec(_spec)
_loader.exec_module(walls)

FILES = {
    "a/include/a/a.h": '#pragma once\n#include "a/more.h"\n#include <vector>\n',
    "a/include/a/more.h": "#pragma once\n",
    "a/src/inside.h": "#pragma once\n",
    "a/src/a.cpp": '#include "inside.h"\n#include <a/a.h>\n',
    "a/tests/a_test.cpp": '#include "../src/inside.h"\n',
    "b/include/b/b.h": "#pragma once\n#include <a/a.h>\n",
    "b/src/b.cpp": '#include <b/b.h>\n#include "../../a/src/inside.h"\n',
    "c/src/c.cpp": "#include <b/b.h>\n#include <d/d.h>\n",
    "d/include/d/d.h": "#pragma once\n",
    "e/src/e.cpp": "#include <d/d.h>\n",
}


class Walls(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.root = os.path.realpath(self.dir.name)
        for name, text in FILES.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        build = self.build = os.path.join(root, "build")
        os.makedirs(build)

        def target(folder, sources, public="", links="", passes_on=""):
            return {"SOURCE_DIR": os.path.join(root, folder), "BINARY_DIR": os.path.join(build, folder),
                    "TYPE": "STATIC_LIBRARY", "SOURCES": sources, "INCLUDE_DIRECTORIES": "",
                    "INTERFACE_INCLUDE_DIRECTORIES": public, "LINK_LIBRARIES": links,
                    "INTERFACE_LINK_LIBRARIES": passes_on}

        a_inc, b_inc, d_inc = (os.path.join(root, g, "include") for g in "abd")
        self.targets = {
            "a": target("a", "src/a.cpp", a_inc),
            "a_tests": target("a/tests", "a_test.cpp", links="a"),
            # b's header needs a, so b passes it on
            "b": target("b", "src/b.cpp", b_inc, links="a", passes_on="a"),
            "c": target("c", "src/c.cpp", links="b"),
            # d is reached by c only through an include folder it borrows
            "d": target("d", "", d_inc),
            "e": target("e", "src/e.cpp;../a/src/a.cpp", links="$<BUILD_INTERFACE:d>"),
        }
        self.commands = []
        for name, folder, source, dirs in (("a", "a", "src/a.cpp", [a_inc]),
                                           ("a_tests", "a/tests", "a_test.cpp", [a_inc]),
                                           ("b", "b", "src/b.cpp", [b_inc, a_inc]),
                                           ("c", "c", "src/c.cpp", [b_inc, a_inc, d_inc]),
                                           ("e", "e", "src/e.cpp", [d_inc])):
            self.commands.append({
                "directory": build, "file": os.path.join(root, folder, source),
                "output": f"{folder}/CMakeFiles/{name}.dir/{os.path.basename(source)}.o",
                "command": "c++ " + " ".join(f"-I{d}" for d in dirs) + f" -c {os.path.join(root, folder, source)}"})

    def tearDown(self):
        self.dir.cleanup()

    def check(self):
        with open(os.path.join(self.build, "drav_targets.json"), "w") as f:
            json.dump(self.targets, f)
        with open(os.path.join(self.build, "compile_commands.json"), "w") as f:
            json.dump(self.commands, f)
        return walls.check(self.build)

    def test_reports_the_reaches_across_a_wall_and_nothing_else(self):
        problems = self.check()
        self.assertEqual(len(problems), 2, "\n".join(problems))
        # a relative path into another group's src/
        self.assertIn('b/src/b.cpp:2: b includes "../../a/src/inside.h" (a/src/inside.h)', problems[0])
        # a header of a group that c reaches only through an include folder it was given by hand
        self.assertIn("c/src/c.cpp:2: c includes <d/d.h> (d/include/d/d.h)", problems[1])

    def test_a_group_that_is_not_passed_on_is_a_wall(self):
        self.targets["b"]["INTERFACE_LINK_LIBRARIES"] = ""
        problems = self.check()
        self.assertTrue(any(p.startswith("b/include/b/b.h:2: c includes <a/a.h>") for p in problems), problems)

    def test_a_target_compiles_only_its_own_folder_and_gives_only_its_own_include_folders(self):
        self.commands.append({
            "directory": self.build, "file": os.path.join(self.root, "a/src/a.cpp"),
            "output": "e/CMakeFiles/e.dir/__/a/src/a.cpp.o", "command": "c++ -c a.cpp"})
        self.targets["e"]["INTERFACE_INCLUDE_DIRECTORIES"] = (
            os.path.join(self.root, "a/src") + ";$<TARGET_PROPERTY:b,INTERFACE_INCLUDE_DIRECTORIES>")
        problems = "\n".join(self.check())
        self.assertIn("a/src/a.cpp: e compiles a source of a, outside its own folder e", problems)
        self.assertIn("e/CMakeLists.txt: e gives its users the include folder a/src of a", problems)
        self.assertIn("e/CMakeLists.txt: e gives its users the include folders of b", problems)

    def test_the_command_line_exits_1_on_a_wall_and_0_without(self):
        self.check()
        self.assertEqual(walls.main(["include-walls", self.build]), 1)
        with open(os.path.join(self.root, "b/src/b.cpp"), "w") as f:
            f.write("#include <b/b.h>\n")
        self.commands = [c for c in self.commands if not c["file"].endswith("c.cpp")]
        self.check()
        self.assertEqual(walls.main(["include-walls", self.build]), 0)
        self.assertEqual(walls.main(["include-walls", os.path.join(self.root, "nowhere")]), 2)


if __name__ == "__main__":
    unittest.main(verbosity=1)
