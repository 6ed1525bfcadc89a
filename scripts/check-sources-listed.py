#!/usr/bin/env python3
"""Checks that every C++ source file of the tree is named by a CMakeLists.txt.

Usage: scripts/check-sources-listed.py [SOURCE_ROOT]   (default: the folder above scripts/)

Every CMakeLists.txt lists its files by name, so a new file that no list names stays out
of the build without a word: a test file in it would never run. The check walks the tree
(leaving out hidden folders and the root's build*/ folders) and fails (exit 1, one line
per file) for each .cpp whose nearest CMakeLists.txt, up its folders, does not name it
outside a comment: its path from that folder, with or without ".cpp" (the fuzz targets
are listed by name).
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_checks import run  # noqa: E402


def without_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def names(listing, relative):
    stem = relative[:-len(".cpp")]
    pattern = r"(?<![\w.+-])" + re.escape(stem) + r"(\.cpp)?(?![\w.+-])"
    return re.search(pattern, listing) is not None


def check(root):
    faults = []
    listings = {}
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            d for d in subfolders
            if not d.startswith(".") and not (folder == root and d.startswith("build")))
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(folder, name)
            owner = folder
            while not os.path.isfile(os.path.join(owner, "CMakeLists.txt")) and owner != root:
                owner = os.path.dirname(owner)
            listing_path = os.path.join(owner, "CMakeLists.txt")
            if not os.path.isfile(listing_path):
                faults.append(f"{os.path.relpath(path, root)}: no CMakeLists.txt above it")
                continue
            if listing_path not in listings:
                with open(listing_path, encoding="utf-8") as f:
                    listings[listing_path] = without_comments(f.read())
            relative = os.path.relpath(path, owner).replace(os.sep, "/")
            if not names(listings[listing_path], relative):
                faults.append(f"{os.path.relpath(path, root)}: not named in "
                              f"{os.path.relpath(listing_path, root)}")
    return faults


if __name__ == "__main__":
    sys.exit(run(check))
