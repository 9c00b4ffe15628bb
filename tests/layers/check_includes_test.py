#!/usr/bin/env python3
"""Runs tools/layers/check_includes.py on small trees built in a temporary folder."""
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).resolve().parents[2] / "tools" / "layers" / "check_includes.py"

# Every layer including what it may: the checker must read this tree without a word.
CLEAN = {
    "core/grid.h": "#include <array>\n#include <cstdint>\n#include <experimental/coroutine>\n",
    "core/grid.cpp": '#include "core/grid.h"\n#include "grid.h"\n#include <algorithm>\n',
    "platform/engine.h": "#include <GL/gl.h>\n#include <emscripten.h>\n",
    "platform/gl/painter.cpp": '#include "platform/engine.h"\n#include "../engine.h"\n',
    "state/store.h": '#include "core/grid.h"\n#include "platform/engine.h"\n#include <unistd.h>\n',
    "rules/gctr.h": '#include "state/store.h"\n#include "core/grid.h"\n',
    "services/hub.h": '#include "rules/gctr.h"\n',
    "ui/pctr.h": '#include "services/hub.h"\n#include "platform/engine.h"\n',
    "app/sim/driver.cpp": '#include "ui/pctr.h"\n#include "core/grid.h"\n#include <GLFW/glfw3.h>\n',
    # Not read: tools and tests may include anything, and only source files count.
    "tests/harness.h": '#include "app/sim/driver.cpp"\n',
    "tools/bench/bench.cpp": '#include "tests/harness.h"\n',
    "core/notes.txt": '#include "ui/pctr.h"\n',
}
CLEAN_SOURCES = 9

VIOLATION = re.compile(r"^(\S+):(\d+): ", re.M)


def run_checker(files, root_arg=None):
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for rel, text in files.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        done = subprocess.run([sys.executable, str(CHECKER), root_arg or str(root)],
                              capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, VIOLATION.findall(done.stdout)


class CleanTree(unittest.TestCase):
    def test_allowed_includes_pass(self):
        rc, out, found = run_checker(CLEAN)
        self.assertEqual((rc, found), (0, []), out)
        self.assertIn(f"include check: {CLEAN_SOURCES} files, 0 violations", out)

    def test_same_layer_relative_includes_pass(self):
        tree = dict(CLEAN)
        tree["rules/sub/b.h"] = ""
        tree["rules/sub/a.h"] = '#include "b.h"\n#include "../gctr.h"\n#include "./b.h"\n'
        rc, out, found = run_checker(tree)
        self.assertEqual((rc, found), (0, []), out)

    def test_a_root_without_layers_is_an_error_not_a_pass(self):
        with tempfile.TemporaryDirectory() as tmp:
            rc, out, _ = run_checker({}, root_arg=tmp)
        self.assertEqual(rc, 2, out)


class PlantedInclude(unittest.TestCase):
    # (file, include line, what the message must say). The include is planted on line 3.
    CASES = [
        ("core/a.cpp", '#include "state/store.h"', '"state/store.h" (layer state), which points up'),
        ("state/a.cpp", '#include "rules/gctr.h"', '"rules/gctr.h" (layer rules), which points up'),
        ("rules/a.h", '#include "ui/pctr.h"', '"ui/pctr.h" (layer ui), which points up'),
        ("services/a.cpp", '#include "ui/pctr.h"', "(layer ui), which points up"),
        ("platform/headless/a.cpp", '#include "core/grid.h"', '"core/grid.h" (layer core), which points up'),
        ("platform/a.h", '#include "state/store.h"', "(layer state), which points up"),
        ("core/a.h", '#include "platform/engine.h"', "(layer platform): core is the pure model"),
        ("ui/a.cpp", '#include "app/sim/driver.cpp"', '"app/sim/driver.cpp" (layer app), which points up'),
        ("app/desktop/a.cpp", '#include "tests/harness.h"', "(tests/), which is not part of the game"),
        ("rules/a.cpp", '#include "tools/bench/bench.cpp"', "(tools/), which is not part of the game"),
        ("core/a.cpp", "#include <GL/gl.h>", "<GL/gl.h>, which is not a C++ standard library header"),
        ("core/a.cpp", "#include <stdint.h>", "use <cstdint>"),
        ("core/a.cpp", '#include "stb_image.h"', "there is no core/stb_image.h"),
        ("core/a.cpp", '#include "../ui/pctr.h"', '"../ui/pctr.h" (ui/pctr.h, layer ui), which points up'),
        ("platform/gl/a.cpp", '#include "../../rules/gctr.h"', "(rules/gctr.h, layer rules)"),
        ("state/a.cpp", "#include <ui/pctr.h>", "(layer ui), which points up"),
    ]

    def test_each_is_named_with_file_and_line(self):
        for rel, include, says in self.CASES:
            with self.subTest(rel=rel, include=include):
                tree = dict(CLEAN)
                tree[rel] = "// planted below\n#include <vector>\n" + include + "\n"
                rc, out, found = run_checker(tree)
                self.assertEqual(rc, 1, out)
                self.assertEqual(found, [(rel, "3")], out)
                self.assertIn(says, out)
                self.assertIn(f"{CLEAN_SOURCES + 1} files, 1 violations", out)

    def test_comments_and_strings_hide_nothing_and_count_for_nothing(self):
        tree = dict(CLEAN)
        tree["core/a.cpp"] = "\n".join([
            '// #include "ui/pctr.h"',
            '/* #include "ui/pctr.h"',
            '   #include <GL/gl.h> */',
            'const char* s = "/* not a comment";',
            'const char* r = R"glsl(',
            '#include "ui/pctr.h"',
            '/* )" still not a comment )glsl";',
            'char q = \'"\'; int n = 1\'000; /* a separator, so this comment is real',
            '#include "ui/pctr.h" */',
            '#include "state/store.h"',             # line 10: counts
            '/* why */ #include "rules/gctr.h"',    # line 11: a comment is a space, the directive stands
            '// a comment carried on \\',
            '#include "ui/pctr.h"',
            '',
        ])
        rc, out, found = run_checker(tree)
        self.assertEqual(rc, 1, out)
        self.assertEqual(found, [("core/a.cpp", "10"), ("core/a.cpp", "11")], out)


class Picture(unittest.TestCase):
    """docs/layers.svg is drawn from the tree and goes stale when an arrow appears or goes."""

    def run_draw(self, root, *args):
        return subprocess.run([sys.executable, str(root / "tools/layers/draw_layers.py"), *args],
                              capture_output=True, text=True, timeout=60)

    def test_a_new_arrow_makes_the_picture_stale(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            for rel, text in CLEAN.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(text)
            (root / "tools/layers").mkdir(parents=True, exist_ok=True)
            for name in ("draw_layers.py", "check_includes.py"):
                (root / "tools/layers" / name).write_text((CHECKER.parent / name).read_text())
            self.assertEqual(self.run_draw(root).returncode, 0)
            done = self.run_draw(root, "--check")
            self.assertEqual(done.returncode, 0, done.stderr)
            (root / "services/hub.cpp").write_text('#include "core/grid.h"\n')
            done = self.run_draw(root, "--check")
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertIn("services->core", done.stderr)
            # A file more or an include more along an arrow already drawn changes nothing.
            (root / "services/hub.cpp").unlink()
            (root / "rules/more.cpp").write_text('#include "state/store.h"\n')
            self.assertEqual(self.run_draw(root, "--check").returncode, 0)


if __name__ == "__main__":
    unittest.main()
