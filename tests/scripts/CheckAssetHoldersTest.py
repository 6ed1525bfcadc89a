#!/usr/bin/env python3
"""Tests scripts/check-asset-holders.py on small trees written by each case: a member that
keeps a plain pointer to an asset kind (the base, a kind derived from it in the tree, or a
handle an asset owns), also in a template argument, an array or beside a brace
initialiser, is reported; kept assets, strong references, locals, parameters, functions
and the asset system's own files are not."""

import importlib.util
import os
import shutil
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))

spec = importlib.util.spec_from_file_location(
    "check_asset_holders", os.path.join(SOURCE, "scripts", "check-asset-holders.py"))
check_asset_holders = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_asset_holders)

KINDS = """
class Asset { public: virtual ~Asset(); };
class GraphicAsset : public Asset {};
class AssetPicture : public GraphicAsset {};
"""


class CheckAssetHoldersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="asset-holders-")

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def faults(self, body):
        shutil.rmtree(self.root)
        self.write("render2d/Asset.h", KINDS)
        self.write("ui/Widget.h", body)
        return check_asset_holders.check(self.root)

    def test_plain_pointer_members_are_reported(self):
        # (the class body, reported)
        cases = [
            ("class W { GraphicAsset* m_graphic = nullptr; };", True),
            ("class W {\n public:\n  AssetPicture* m_picture;\n};", True),
            ("struct Frame { const Asset* page; };", True),
            ("class W { cFont* m_font; };", True),
            ("class W { Bitmap* m_sheet; };", True),
            ("class W { std::vector<GraphicAsset*> m_tiles; };", True),
            ("class W { std::pair<int, AssetPicture*> m_page; };", True),
            ("class W { GraphicAsset* m_graphics[4] = {nullptr, nullptr, nullptr, nullptr}; };",
             True),
            ("class W { int m_a{1}; GraphicAsset* m_b{nullptr}; };", True),
            ("namespace n { class Outer { struct Inner { GraphicAsset* g; }; }; }", True),
            ("class W { KeptAsset<GraphicAsset> m_graphic; };", False),
            ("class W { std::shared_ptr<AssetPicture> m_held; };", False),
            ("class W { std::vector<AssetLink<GraphicAsset>> m_links; };", False),
            ("class W { GraphicAsset* Get() const; void Set(GraphicAsset* g); };", False),
            ("class W { GraphicAsset* Get() const { GraphicAsset* local = nullptr; "
             "return local; } };", False),
            ("class W { std::function<void(GraphicAsset*)> m_draw; };", False),
            ("void Draw() { GraphicAsset* graphic = Find(); graphic->Draw(); }", False),
            ("class W { // GraphicAsset* m_old;\n int m_x; };", False),
            ("class W { const char* m_text = \"GraphicAsset* m\"; };", False),
            ("class W { AssetPictureFrame* m_frame; };", False),
            ("enum class Kind { GraphicAsset };", False),
        ]
        for body, reported in cases:
            with self.subTest(body=body):
                faults = self.faults(body)
                self.assertEqual(len(faults), 1 if reported else 0, faults)
                if reported:
                    self.assertTrue(faults[0].startswith("ui/Widget.h:"), faults)

    def test_the_asset_system_and_other_trees_are_left_out(self):
        self.write("render2d/Asset.h", KINDS + "class Holder { GraphicAsset* m_link; };\n")
        self.write("render2d/AssetPicture.cpp", "struct Table { Asset* m_entry; };\n")
        self.write("render2d/AudioAssets.h", "class Sound { Asset* m_bank; };\n")
        self.write("tests/ui/Stage.h", "class Stage { GraphicAsset* m_graphic; };\n")
        self.write("build-x/Generated.h", "class G { GraphicAsset* m_graphic; };\n")
        self.write("render2d/Sprite.h", "class Sprite {\n  int m_x;\n  Asset* m_sheet;\n};\n")
        self.assertEqual(
            check_asset_holders.check(self.root),
            ["render2d/Sprite.h:3: a plain Asset pointer kept in a member (hold it as a "
             "KeptAsset): Asset* m_sheet"])


if __name__ == "__main__":
    unittest.main()
