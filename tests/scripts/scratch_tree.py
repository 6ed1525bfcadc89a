"""Shared pieces of the source checks' tests: the source folder, the module of a check
script of scripts/, and a scratch source tree for each case: `root` is a new folder (named
with `PREFIX`), removed after the case; write() puts a file into it."""

import importlib.util
import os
import shutil
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def load_script(file_name, module_name):
    """The module of the script scripts/<file_name>, loaded as `module_name` (the file's
    own name is no module name)."""
    spec = importlib.util.spec_from_file_location(
        module_name, os.path.join(SOURCE, "scripts", file_name))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class ScratchTree(unittest.TestCase):
    PREFIX = "tree-"

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix=self.PREFIX)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, path, text=""):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
