#!/usr/bin/env python3
"""Tests scripts/check-format.sh on small trees written by each case (outside any git
checkout, so every source below the root counts but those under .deps/ and build*/): a
source laid out otherwise than the tree's .clang-format says is named and fails the
check, and --fix lays it out so that the check passes."""

import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no cache beside the sources
from scratch_tree import SOURCE, ScratchTree  # noqa: E402

SCRIPT = os.path.join(SOURCE, "scripts", "check-format.sh")

LAID_OUT = "int Add(int a, int b) { return a + b; }\n"
OFF = "int   Add( int a,int b ){return a+b;}\n"


class CheckFormatTest(ScratchTree):
    PREFIX = "check-format-"

    def setUp(self):
        super().setUp()
        shutil.copy(os.path.join(SOURCE, ".clang-format"), self.root)

    def read(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8") as f:
            return f.read()

    def check(self, *arguments):
        return subprocess.run(["bash", SCRIPT] + list(arguments) + [self.root],
                              capture_output=True, text=True)

    def test_a_source_laid_out_otherwise_is_named_and_fails(self):
        # (the file written off its layout, whether the check looks at it)
        cases = [
            ("lib/Off.cpp", True),
            ("lib/part/Off.h", True),
            ("build/default/Off.cpp", False),
            ("build-extra/Off.cpp", False),
            (".deps/luabind/Off.cpp", False),
            ("lib/Off.txt", False),
        ]
        for path, checked in cases:
            with self.subTest(path=path):
                for entry in os.listdir(self.root):
                    if entry != ".clang-format":
                        shutil.rmtree(os.path.join(self.root, entry))
                self.write("lib/Good.cpp", LAID_OUT)
                self.write(path, OFF)
                result = self.check()
                self.assertEqual(result.returncode, 1 if checked else 0,
                                 result.stdout + result.stderr)
                self.assertEqual(path in result.stderr, checked, result.stderr)
                self.assertNotIn("Good.cpp", result.stderr)

    def test_fix_lays_the_sources_out(self):
        self.write("lib/Off.cpp", OFF)
        self.write("lib/Good.cpp", LAID_OUT)
        self.assertEqual(self.check().returncode, 1)
        fixed = self.check("--fix")
        self.assertEqual(fixed.returncode, 0, fixed.stderr)
        self.assertEqual(self.read("lib/Off.cpp"), LAID_OUT)
        self.assertEqual(self.read("lib/Good.cpp"), LAID_OUT)
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 files laid out as .clang-format says", result.stdout)


if __name__ == "__main__":
    unittest.main()
