"""A scratch source tree for each case of the source checks' tests: `root` is a new folder
(named with `PREFIX`), removed after the case; write() puts a file into it."""

import os
import shutil
import tempfile
import unittest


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
