#!/usr/bin/env python3
"""Tests scripts/check-layering.py on a small fixture tree (layering-fixture/: a compat
layer, foundation/, zorn/, render2d/ and world/ linked as the table allows): the tree
as it is holds, and each change below breaks one rule and is reported."""

import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # no cache beside the sources
from scratch_tree import SOURCE, ScratchTree, load_script  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "layering-fixture")

check_layering = load_script("check-layering.py", "check_layering")


class CheckLayeringTest(ScratchTree):
    PREFIX = "layering-"

    def setUp(self):
        super().setUp()
        shutil.rmtree(self.root)
        shutil.copytree(FIXTURE, self.root)

    def edit(self, path, old, new):
        full = os.path.join(self.root, path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new))

    def faults(self):
        return check_layering.check(self.root)

    def assertReported(self, *fragments):
        faults = self.faults()
        for fragment in fragments:
            self.assertTrue(any(fragment in fault for fault in faults),
                            "%r not in %r" % (fragment, faults))

    def test_fixture_tree_holds(self):
        self.assertEqual(self.faults(), [])

    def test_include_of_a_folder_not_linked_is_reported(self):
        # render2d/ links zorn/ only: a world/ header is out of its reach.
        self.edit("render2d/Sprite.cpp", '#include "render2d/Sprite.h"\n',
                  '#include "render2d/Sprite.h"\n#include "world/View.h"\n')
        self.assertReported("render2d/Sprite.cpp: includes world/View.h, but render2d does "
                            "not link world")

    def test_link_against_the_table_is_reported_with_its_cycle(self):
        # Nothing below world/ may link it; this link also closes a circle.
        self.edit("zorn/CMakeLists.txt", "LINKS foundation", "LINKS foundation world")
        self.assertReported("zorn: links world (world), which the layering table does not "
                            "allow", "cycle: ")

    def test_cycle_between_allowed_links_is_reported(self):
        # compat/ layers may use one another, but not round in a circle.
        self.write("compat/pad/CMakeLists.txt",
                   "vantrell_library(compat_pad SOURCES Pad.cpp LINKS compat_window)\n")
        self.write("compat/pad/Pad.cpp", '#include "compat/window/Window.h"\n')
        self.edit("compat/window/CMakeLists.txt", "SOURCES Window.cpp",
                  "SOURCES Window.cpp LINKS compat_pad")
        faults = self.faults()
        self.assertEqual(len(faults), 1, faults)
        self.assertIn("cycle: compat/pad -> compat/window -> compat/pad", faults[0])

    def test_platform_headers_outside_compat_are_reported(self):
        self.edit("zorn/Device.cpp", '#include "zorn/Device.h"\n',
                  '#include "zorn/Device.h"\n\n#include <SDL.h>\n#include <sys/socket.h>\n'
                  '#include <epoxy/gl.h>\n#include <AL/al.h>\n#include <enet/enet.h>\n')
        faults = self.faults()
        for header in ("SDL.h", "sys/socket.h", "epoxy/gl.h", "AL/al.h", "enet/enet.h"):
            self.assertIn("zorn/Device.cpp: includes <%s>; only compat/ touches the platform"
                          % header, faults)

    def test_platform_library_linked_outside_compat_or_handed_on_is_reported(self):
        self.edit("zorn/CMakeLists.txt", "LINKS foundation", "LINKS foundation PkgConfig::SDL2")
        self.edit("compat/window/CMakeLists.txt", "PRIVATE_LINKS PkgConfig::SDL2",
                  "LINKS PkgConfig::SDL2")
        self.assertReported("zorn: links PkgConfig::SDL2, which only compat/ may link",
                            "compat/window: links PkgConfig::SDL2 PUBLIC")

    def test_third_party_header_without_its_link_is_reported(self):
        # world/ reaches Boost through foundation/; nothing it links brings luabind.
        self.edit("world/View.cpp", "#include <boost/weak_ptr.hpp>\n",
                  "#include <boost/weak_ptr.hpp>\n#include <luabind/object.hpp>\n")
        faults = self.faults()
        self.assertEqual(faults, ["world/View.cpp: includes <luabind/object.hpp>, but world "
                                  "does not link Vantrell::Luabind"])

    def test_missing_header_and_folder_without_a_row_are_reported(self):
        self.edit("world/View.cpp", '#include "foundation/String.h"',
                  '#include "foundation/Gone.h"')
        self.write("tools/CMakeLists.txt", "vantrell_library(tools SOURCES Tool.cpp)\n")
        self.write("tools/Tool.cpp", "\n")
        self.assertReported('world/View.cpp: includes "foundation/Gone.h", which does not exist',
                            "tools: the folder has a library but no row in the layering table")

    def test_platform_layer_reaches_the_interface_only_through_hooks(self):
        # The window procedure and the graphics backend sit beside ui/, not above it: an
        # include of the interface is reported, and so is a link to it.
        self.write("ui/CMakeLists.txt", "vantrell_library(ui SOURCES Menu.cpp LINKS render2d)\n")
        self.write("ui/Menu.h", "#pragma once\n")
        self.write("ui/Menu.cpp", '#include "ui/Menu.h"\n')
        self.write("Platform/PC/Source/CMakeLists.txt",
                   "vantrell_library(platform SOURCES WinProc.cpp LINKS render2d)\n")
        self.write("Platform/PC/Source/WinProc.cpp", '#include "render2d/Sprite.h"\n')
        self.assertEqual(self.faults(), [])
        self.edit("Platform/PC/Source/WinProc.cpp", '#include "render2d/Sprite.h"\n',
                  '#include "render2d/Sprite.h"\n#include "ui/Menu.h"\n')
        self.assertEqual(self.faults(), ["Platform/PC/Source/WinProc.cpp: includes ui/Menu.h, "
                                         "but Platform/PC/Source does not link ui"])
        self.edit("Platform/PC/Source/CMakeLists.txt", "LINKS render2d", "LINKS render2d ui")
        self.assertReported("Platform/PC/Source: links ui (ui), which the layering table does "
                            "not allow")

    def test_command_line_exit_code_follows_the_faults(self):
        import subprocess
        script = os.path.join(SOURCE, "scripts", "check-layering.py")
        clean = subprocess.run(["python3", script, self.root], capture_output=True, text=True)
        self.assertEqual(clean.returncode, 0, clean.stdout)
        self.edit("foundation/String.cpp", "#include <string>", "#include <unistd.h>")
        broken = subprocess.run(["python3", script, self.root], capture_output=True, text=True)
        self.assertEqual(broken.returncode, 1)
        self.assertIn("foundation/String.cpp: includes <unistd.h>", broken.stdout)


if __name__ == "__main__":
    unittest.main()
