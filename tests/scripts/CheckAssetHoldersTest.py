#!/usr/bin/env python3
"""Tests scripts/check-asset-holders.py on small trees written by each case: a member that
keeps a plain pointer to an asset kind (the base, a kind derived from it in the tree, or a
handle an asset owns), also in a template argument, an array or beside a brace
initialiser, is reported; kept assets, strong references, locals, parameters, functions
and the asset system's own files are not. A member keeping a plain pointer or reference to
an engine object a script can reach (a class a script family registers, what a registered
handle stands for, their bases and derived classes, and the objects scripts destroy by
name) is reported unless the holder table lists it with its owner; a row that lists no
such member any more, or lacks its owner, or keeps a list it does not own without its
rules for stale entries and duplicates, is reported too."""

import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # no cache beside the sources
from scratch_tree import ScratchTree, load_script  # noqa: E402

check_asset_holders = load_script("check-asset-holders.py", "check_asset_holders")

KINDS = """
class Asset { public: virtual ~Asset(); };
class GraphicAsset : public Asset {};
class AssetPicture : public GraphicAsset {};
"""


class TreeTest(ScratchTree):
    PREFIX = "holders-"


class CheckAssetHoldersTest(TreeTest):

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


ENGINE = """
class cWindow { public: virtual ~cWindow(); };
class Menu : public cWindow {};
class cButton : public cWindow {};
class AttributeHolder {};
class GameObject : public AttributeHolder {};
class GameObjectView {};
"""
TABLE = "scripts/kept-object-holders.txt"
FAMILIES = "scriptapi/ScriptApiFamilies.def"
# The families of the small trees: menus (Menu, whose base cWindow scripts reach too),
# game objects, and views through the weak reference scripts hold.
FAMILY_ROWS = """// The one list of script families.
#ifndef VANTRELL_ENGINE_FAMILY
#define VANTRELL_ENGINE_FAMILY(registration)
#endif
VANTRELL_ENGINE_FAMILY(RegisterMenuScriptApi)
VANTRELL_ENGINE_FAMILY(RegisterGameObjectScriptApi)
"""
REGISTRATIONS = """
void RegisterMenuScriptApi(lua_State* L) { module(L)[class_<Menu, LuaMenu>("Menu")]; }
typedef boost::weak_ptr<GameObjectView> ViewRef;
void RegisterGameObjectScriptApi(lua_State* L) {
  module(L)[class_<GameObject, bases<AttributeHolder>, boost::intrusive_ptr<GameObject>>(
                "GameObject"),
            class_<ViewRef>("GameObjectView")];
}
"""


class CheckKeptObjectHoldersTest(TreeTest):
    def faults(self, body, table=None):
        shutil.rmtree(self.root)
        self.write("ui/Window.h", ENGINE)
        self.write(FAMILIES, FAMILY_ROWS)
        self.write("scriptapi/Families.cpp", REGISTRATIONS)
        self.write("ui/Holder.h", body)
        if table is not None:
            self.write(TABLE, table)
        return check_asset_holders.check(self.root)

    def test_plain_members_of_kept_kinds_are_reported_unless_listed(self):
        # (the class body, the member reported without a table row, or None)
        cases = [
            ("class H { cWindow* m_widget = nullptr; };", "m_widget"),
            ("class H { cButton* m_button; };", "m_button"),
            ("class H { std::vector<Menu*> m_menus; };", "m_menus"),
            ("class H { const GameObject& m_object; };", "m_object"),
            ("class H { GameObjectView* m_views[4]; };", "m_views"),
            ("class H { std::pair<int, const cWindow*> m_pair{0, nullptr}; };", "m_pair"),
            ("class Outer::H { Menu* m_menu; };", "m_menu"),
            ("class H { WindowLink<cButton> m_button; };", None),
            ("class H { boost::weak_ptr<GameObject> m_object; };", None),
            ("class H { boost::intrusive_ptr<GameObject> m_object; };", None),
            ("class H { boost::shared_ptr<GameObjectView> m_view; };", None),
            ("class H { cWindow* Find() const; void Set(cWindow* w); };", None),
            ("class H { H& operator=(const H&) = delete; Menu& operator*(); };", None),
            ("class H { boost::function<void(cWindow*)> m_callback; };", None),
            ("class H { boost::function1<void, cWindow*> m_callback; };", None),
            # A pointer behind an alias, and an alias for a callable.
            ("using Hits = std::map<int, cWindow*>; class H { std::vector<Hits> m_hits; };",
             "m_hits"),
            ("typedef GameObject* ObjectRef; class H { ObjectRef m_object; };", "m_object"),
            ("typedef GameObject *ObjectRef; class H { ObjectRef m_object; };", "m_object"),
            ("typedef void (*Notify)(Menu*); class H { Notify m_notify; };", None),
            ("using Notify = boost::function1<void, Menu*>; class H { Notify m_notify; };", None),
            ("void Walk(cWindow* root) { cWindow* child = root; }", None),
            ("class H { cWindowEvent* m_event; };", None),
        ]
        for body, member in cases:
            with self.subTest(body=body):
                faults = self.faults(body)
                self.assertEqual(len(faults), 1 if member else 0, faults)
                if member:
                    self.assertTrue(faults[0].startswith("ui/Holder.h:1: a plain "), faults)
                    self.assertIn(f"list H::{member} with its owner", faults[0])
                    # The same member with its row in the table passes.
                    row = (f"ui/Holder.h | H::{member} | not owned | the owner clears it; "
                           f"stale: each leaves as it goes; duplicates: each enters once\n")
                    self.assertEqual(self.faults(body, row), [])

    def test_the_table_names_the_class_and_the_file(self):
        body = "namespace n {\nstruct Outer {\n  struct Inner {\n    Menu* m_menu;\n  };\n};\n}"
        self.assertEqual(self.faults(body, "ui/Holder.h | Inner::m_menu | a | b\n"), [])
        for row in ["ui/Holder.h | Outer::m_menu | a | b\n", "ui/Other.h | Inner::m_menu | a | b\n"]:
            with self.subTest(row=row):
                faults = self.faults(body, row)
                self.assertEqual(len(faults), 2, faults)
                self.assertTrue(faults[0].startswith("ui/Holder.h:4: a plain Menu pointer"), faults)
                self.assertIn("is listed but keeps no plain pointer", faults[1])

    def test_stale_and_malformed_rows_are_reported(self):
        cases = [
            # A member that became a checked handle keeps no row.
            ("class H { WindowLink<cWindow> m_widget; };",
             "ui/Holder.h | H::m_widget | not owned | cleared by the owner\n",
             "ui/Holder.h H::m_widget is listed but keeps no plain pointer"),
            # Every row gives the kind of reference and the owner.
            ("class H { cWindow* m_widget; };", "ui/Holder.h | H::m_widget | not owned\n",
             "a row is"),
            ("class H { cWindow* m_widget; };", "ui/Holder.h | H::m_widget | not owned | \n",
             "a row is"),
            ("class H { cWindow* m_widget; };", "ui/Holder.h | m_widget | a | b\n", "a row is"),
            ("class H { int m_x; };",
             "# a comment\n\nui/Holder.h | H::m_x | a | b\nui/Holder.h | H::m_x | a | b\n",
             "listed twice"),
        ]
        for body, table, expected in cases:
            with self.subTest(table=table):
                faults = self.faults(body, table)
                self.assertTrue(any(expected in fault for fault in faults), faults)

    def test_holders_lists_every_kind_of_reference(self):
        body = ("class H {\n  cWindow* m_plain;\n  WindowLink<cButton> m_link;\n"
                "  boost::weak_ptr<GameObject> m_weak;\n  int m_count;\n};\n")
        self.faults(body, "ui/Holder.h | H::m_plain | tree link | the parent owns it\n")
        rows = {row[2]: row[3:] for row in check_asset_holders.holders(self.root)}
        self.assertEqual(rows["H::m_plain"], ("tree link", "the parent owns it"))
        self.assertTrue(rows["H::m_link"][0].startswith("WindowLink"))
        self.assertTrue(rows["H::m_weak"][0].startswith("weak_ptr"))
        self.assertNotIn("H::m_count", rows)


class CheckRegisteredKindsTest(TreeTest):
    """The kinds come from what the families register: a type that no name list of the
    check has ever named is covered once a family registers it."""

    LANTERN = """
class Light { public: virtual ~Light(); };
class Lantern : public Light {};
class RedLantern : public Lantern {};
class Unrelated {};
"""

    def faults(self, registration, body, rows="VANTRELL_ENGINE_FAMILY(RegisterLanternScriptApi)\n",
               table=None, files=None):
        shutil.rmtree(self.root)
        self.write("world/Lantern.h", self.LANTERN)
        self.write(FAMILIES, rows)
        self.write("scriptapi/LanternScriptApi.cpp",
                   "void RegisterLanternScriptApi(lua_State* L) {\n" + registration + "\n}\n")
        self.write("world/Holder.h", body)
        if table is not None:
            self.write(TABLE, table)
        for path, text in (files or {}).items():
            self.write(path, text)
        return check_asset_holders.check(self.root)

    def test_a_registered_type_and_its_relatives_are_kept_kinds(self):
        registered = 'module(L)[class_<Lantern>("Lantern")];'
        weak = ('typedef boost::weak_ptr<Lantern> LanternRef;\n'
                'module(L)[class_<LanternRef>("Lantern")];')
        handle = ('struct LanternHandle { boost::weak_ptr<Lantern> lantern; };\n'
                  'module(L)[class_<LanternHandle>("Lantern")];')
        # (the registration, the member, reported)
        cases = [
            (registered, "Lantern* m_lantern;", True),
            (registered, "std::vector<const Lantern*> m_lanterns;", True),
            (registered, "RedLantern& m_red;", True),  # derived from a registered class
            (registered, "Light* m_light;", True),  # a base of one
            (registered, "Unrelated* m_other;", False),
            (registered, "boost::weak_ptr<Lantern> m_lantern;", False),
            (weak, "Lantern* m_lantern;", True),  # what an alias of a handle stands for
            (handle, "Lantern* m_lantern;", True),  # what a handle of the glue keeps
            ('module(L)[class_<Unrelated>("Unrelated")];', "Lantern* m_lantern;", False),
        ]
        for registration, member, reported in cases:
            with self.subTest(registration=registration, member=member):
                faults = self.faults(registration, "class H { " + member + " };")
                self.assertEqual(len(faults), 1 if reported else 0, faults)
                if reported:
                    self.assertTrue(faults[0].startswith("world/Holder.h:1: a plain "), faults)

    def test_what_the_code_a_family_calls_registers_is_a_kept_kind(self):
        helper = 'luabind::scope LanternClasses() { return class_<Lantern>("Lantern"); }\n'
        plain = ("template <class T> void Plain(lua_State* L, const char* name) {\n"
                 "  module(L)[class_<T>(name)];\n}\n")
        family = "scriptapi/LanternScriptApi.cpp"
        # (the family's registration, other files of the tree, the member, reported)
        cases = [
            # Registered by a helper another file defines, directly or through another.
            ("module(L)[LanternClasses()];", {"scriptapi/LanternClasses.cpp": helper},
             "Lantern* m_lantern;", True),
            ("module(L)[Classes()];",
             {"scriptapi/Classes.cpp": "luabind::scope Classes() { return LanternClasses(); }\n",
              "scriptapi/LanternClasses.cpp": helper}, "Lantern* m_lantern;", True),
            # A helper nothing calls registers nothing.
            ("", {"scriptapi/LanternClasses.cpp": helper}, "Lantern* m_lantern;", False),
            # Given to a registering template the family's file includes, or defines.
            ("", {"scriptapi/Plain.h": plain,
                  family: '#include "scriptapi/Plain.h"\nvoid RegisterLanternScriptApi(lua_State* '
                          'L) { Plain<Lantern>(L, "Lantern"); }\n'}, "Lantern* m_lantern;", True),
            ("", {family: plain + 'void RegisterLanternScriptApi(lua_State* L) { '
                  'Plain<Lantern>(L, "Lantern"); }\n'}, "Lantern* m_lantern;", True),
            # Another file's template of the same name registers nothing.
            ("Find();", {"scriptapi/Plain.h": plain,
                         "world/Find.cpp": "template <class T> T* Plain() { return nullptr; }\n"
                                           "void Find() { Plain<Unrelated>(); }\n"},
             "Unrelated* m_other;", False),
            # In a constructor's body, whatever its initialisers.
            ("Registrar(L);", {"scriptapi/Registrar.cpp":
                               "Registrar::Registrar(lua_State* L) : m_state{L}, m_count(0) {\n"
                               '  module(L)[class_<Lantern>("Lantern")];\n}\n'},
             "Lantern* m_lantern;", True),
            ("Registrar(L);", {"scriptapi/Registrar.cpp":
                               "Registrar::Registrar(lua_State* L) : m_state(L) {\n"
                               '  module(L)[class_<Lantern>("Lantern")];\n}\n'},
             "Lantern* m_lantern;", True),
            # Whatever qualifies the registration function.
            ("", {family: "void RegisterLanternScriptApi(lua_State* L) noexcept {\n"
                          '  module(L)[class_<Lantern>("Lantern")];\n}\n'},
             "Lantern* m_lantern;", True),
        ]
        for registration, files, member, reported in cases:
            with self.subTest(registration=registration, files=files, member=member):
                faults = self.faults(registration, "class H { " + member + " };", files=files)
                self.assertEqual(len(faults), 1 if reported else 0, faults)
                if reported:
                    self.assertTrue(faults[0].startswith("world/Holder.h:1: a plain "), faults)

    def test_a_family_the_list_does_not_name_registers_nothing(self):
        registration = 'module(L)[class_<Lantern>("Lantern")];'
        body = "class H { Lantern* m_lantern; };"
        self.assertEqual(len(self.faults(registration, body)), 1)
        self.assertEqual(self.faults(registration, body, rows="// no families\n"), [])

    def test_a_row_no_source_defines_and_a_name_list_the_families_cover_are_reported(self):
        faults = self.faults('module(L)[class_<GUIAnimation>("GUIAnimation")];',
                             "class GUIAnimation {};",
                             rows="VANTRELL_ENGINE_FAMILY(RegisterLanternScriptApi)\n"
                                  "VANTRELL_ENGINE_FAMILY(RegisterMissingScriptApi)\n")
        self.assertTrue(any("RegisterMissingScriptApi is defined by no source" in fault
                            for fault in faults), faults)
        self.assertTrue(any("DESTROYED_BY_NAME lists GUIAnimation" in fault
                            for fault in faults), faults)

    def test_a_list_it_does_not_own_states_its_rules_for_stale_entries_and_duplicates(self):
        registration = 'module(L)[class_<Lantern>("Lantern")];'
        # (the member, its kind of reference and owner, what is reported or None)
        rule = "stale: each leaves in its destructor; duplicates: each enters once"
        cases = [
            ("std::vector<Lantern*> m_lanterns;", "not owned | the lanterns' keeper",
             "no rule against stale entries and duplicates"),
            ("std::set<Lantern*> m_lanterns;", "registry | stale: each leaves in its destructor",
             "no rule against duplicates"),
            ("Lantern* m_lanterns[4];", "not owned | duplicates: one each",
             "no rule against stale entries"),
            ("std::vector<Lantern*> m_lanterns;", "not owned | " + rule, None),
            ("std::vector<Lantern*> m_lanterns;", "owned | the holder deletes them", None),
            ("std::vector<Lantern*> m_lanterns;", "tree link (owned) | as the tree", None),
            ("Lantern* m_lanterns;", "not owned | the keeper clears it", None),
        ]
        for member, row, reported in cases:
            with self.subTest(member=member, row=row):
                table = "world/Holder.h | H::m_lanterns | " + row + "\n"
                faults = self.faults(registration, "class H { " + member + " };", table=table)
                if reported:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn("H::m_lanterns keeps a list of objects it does not own", faults[0])
                    self.assertIn(reported, faults[0])
                else:
                    self.assertEqual(faults, [])


if __name__ == "__main__":
    unittest.main()
