#!/usr/bin/env python3
"""Tests scripts/check-sources-listed.py on small trees written by each case: a file is
listed by its path from the nearest CMakeLists.txt, with or without ".cpp", and a file
that the list does not name (or names only in a comment, or as part of a longer name) is
reported."""

import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # no cache beside the sources
from scratch_tree import ScratchTree, load_script  # noqa: E402

check_sources_listed = load_script("check-sources-listed.py", "check_sources_listed")


class CheckSourcesListedTest(ScratchTree):
    PREFIX = "sources-listed-"

    def test_each_file_is_listed_or_reported(self):
        # (listing of lib/CMakeLists.txt, the file under lib/, reported)
        cases = [
            ("add_library(lib One.cpp)", "One.cpp", False),
            ("set(targets\n  OneFuzz\n)", "OneFuzz.cpp", False),
            ("add_library(lib\n  part/One.cpp)", "part/One.cpp", False),
            ('add_executable(x "${CMAKE_CURRENT_SOURCE_DIR}/One.cpp")', "One.cpp", False),
            ("add_library(lib One.cpp)", "Two.cpp", True),
            ("add_library(lib One.cpp)  # Two.cpp joins later", "Two.cpp", True),
            ("add_library(lib One.cpp)", "part/One.cpp", True),
            ("add_library(lib OneMore.cpp)", "One.cpp", True),
            ("add_library(lib My.One.cpp)", "One.cpp", True),
        ]
        for listing, source, reported in cases:
            with self.subTest(listing=listing, source=source):
                shutil.rmtree(self.root)
                self.write("CMakeLists.txt", "add_subdirectory(lib)\n")
                self.write("lib/CMakeLists.txt", listing + "\n")
                self.write("lib/" + source)
                faults = check_sources_listed.check(self.root)
                if reported:
                    self.assertEqual(
                        faults, [f"lib/{source}: not named in lib/CMakeLists.txt"])
                else:
                    self.assertEqual(faults, [])

    def test_the_nearest_listing_answers_and_build_and_hidden_folders_are_left_out(self):
        self.write("CMakeLists.txt", "add_subdirectory(lib)\n# Inner.cpp\n")
        self.write("lib/CMakeLists.txt", "add_library(lib Outer.cpp)\n")
        self.write("lib/Outer.cpp")
        self.write("lib/inner/CMakeLists.txt", "add_library(inner Other.cpp)\n")
        self.write("lib/inner/Inner.cpp")
        self.write("build/Generated.cpp")
        self.write("build-fuzz/Generated.cpp")
        self.write(".deps/Vendored.cpp")
        self.assertEqual(check_sources_listed.check(self.root),
                         ["lib/inner/Inner.cpp: not named in lib/inner/CMakeLists.txt"])


if __name__ == "__main__":
    unittest.main()
