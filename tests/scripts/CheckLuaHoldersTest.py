#!/usr/bin/env python3
"""Tests scripts/check-lua-holders.py on small trees written by each case: a member or a
variable outliving the call (at namespace scope, static) that keeps a luabind value
(qualified, through an alias, or unqualified under the namespace's using directive, also in
a template argument), a lambda that copies a luabind value or a Lua thread of its function
(by name, by initialiser, by the default copy capture), and a bind expression given one,
are reported; LuaRefs, functions, locals, captures by reference, names of other functions
and LuaRef's own files are not."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
from scratch_tree import load_script  # noqa: E402

check_lua_holders = load_script("check-lua-holders.py", "check_lua_holders")


def faults_of(files):
    """The check's faults on a tree of the given files ({relative path: text})."""
    with tempfile.TemporaryDirectory(prefix="lua-holders-") as root:
        for relative, text in files.items():
            full = os.path.join(root, relative)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return check_lua_holders.check(root)


class CheckLuaHoldersTest(unittest.TestCase):
    def check_cases(self, cases):
        for body, reported in cases:
            with self.subTest(body=body):
                faults = faults_of({"scriptapi/Family.cpp": body})
                self.assertEqual(len(faults), 1 if reported else 0, faults)
                if reported:
                    self.assertTrue(faults[0].startswith("scriptapi/Family.cpp:"), faults)

    def test_luabind_values_kept_in_members_are_reported(self):
        self.check_cases([
            ("class C { luabind::object m_function; };", True),
            ("struct S {\n public:\n  luabind::adl::object callback;\n};", True),
            ("class C { std::vector<luabind::object> m_functions; };", True),
            ("class C { boost::optional<luabind::object> m_table{}; };", True),
            ("class C { luabind::handle m_handle; };", True),
            ("class C { std::map<int, luabind::adl::index_proxy<luabind::object>> m_p; };",
             True),
            ("using Function = luabind::object;\nclass C { Function m_function; };", True),
            ("typedef luabind::object Function;\nclass C { Function m_function; };", True),
            ("typedef luabind::object *Function;\nclass C { Function m_function; };", True),
            # A name for a callable that takes a luabind value keeps none.
            ("using Call = boost::function<void(luabind::object)>;\nclass C { Call m_call; };",
             False),
            ("typedef void (*Call)(const luabind::object&);\nclass C { Call m_call; };", False),
            ("using namespace luabind;\nclass C { object m_function; };", True),
            ("namespace n { class Outer { struct Inner { luabind::object f; }; }; }", True),
            ("class C { LuaRef m_function; LuaSelfRef m_selfRef; };", False),
            ("class C { void Set(const luabind::object& f); luabind::object Get() const; };",
             False),
            ("class C { luabind::object Get() const { luabind::object local; return local; } };",
             False),
            ("void F(const luabind::object& f) { luabind::object copy = f; Use(copy); }", False),
            ("using namespace luabind;\nclass C { GameObject* object; };", False),
            ("class C { // luabind::object m_old;\n int m_x; };", False),
            ("class C { std::function<void(const luabind::object&)> m_take; };", False),
        ])

    def test_luabind_values_in_variables_that_outlive_the_call_are_reported(self):
        self.check_cases([
            ("luabind::object g_callback;", True),
            ("namespace {\nstd::map<int, luabind::object> s_handlers;\n}", True),
            ("namespace n { luabind::object g_table{}; }", True),
            ("void F() { static luabind::object s_cache; Use(s_cache); }", True),
            ("Holder::Holder() : m_f([] { static luabind::object s_cache; }) {}", True),
            ("extern \"C\" { int g_count; }\nvoid F(const luabind::object& f) { Use(f); }", False),
            ("luabind::object Find(lua_State* L, int at);", False),
            ("namespace { LuaRef g_kept; int g_count = 0; }", False),
            ("void F() { static int s_calls = 0; luabind::object local; Use(local, s_calls); }",
             False),
            ("extern luabind::object g_declared_elsewhere;", False),
        ])

    def test_copies_into_lambdas_and_binds_are_reported(self):
        self.check_cases([
            ("Fn F(const luabind::object& f) {\n  return [f]() { LuaFunctionCallback(f); };\n}",
             True),
            ("void F(luabind::object f) { g_callback = [=]() { Call(f); }; }", True),
            ("void F(const luabind::object& f) { g_callback = [copy = f]() { Call(copy); }; }",
             True),
            ("void F(luabind::object f) { g_callback = [c = std::move(f)] { Call(c); }; }", True),
            ("void F(const luabind::object& t) {\n"
             "  g_callback = [v = luabind::object(t)](int) mutable { Call(v); };\n}", True),
            ("void F(lua_State* L) { g_callback = [L]() { lua_pushnil(L); }; }", True),
            ("void F(const luabind::object& f) { g_callback = std::bind(&Call, f); }", True),
            ("void F(const luabind::object& f) { g_callback = boost::bind(&Call, _1, f); }", True),
            ("class C {\n  void F(const luabind::object& f) { m_g = [f] { Call(f); }; }\n};", True),
            ("void F(int n) {\n  luabind::object handler = Find(n);\n"
             "  Later([handler](int) { Call(handler); });\n}", True),
            ("void F(const luabind::object& f) { g_callback = [kept = LuaRef(f)] { Call(kept); }; }",
             False),
            ("void F(const luabind::object& f) { Visit([&]() { Call(f); }); }", False),
            ("void F(const luabind::object& f) { Visit([&f]() { Call(f); }); }", False),
            ("void F(const luabind::object& f, int n) { g = [=]() { return n; }; }", False),
            ("void A(const luabind::object& function) { Use(function); }\n"
             "void B(const cString& function) { g = [function]() { Show(function); }; }", False),
            ("void F(const luabind::object& f) { int x = values[f]; Use(x); }", False),
            ("void F(lua_State* L) { Each([&](int i) { lua_pushinteger(L, i); }); }", False),
        ])

    def test_luarefs_own_files_and_other_trees_are_left_out(self):
        self.assertEqual(
            faults_of({
                "script/LuaRef.h": "class LuaRef { luabind::object m_value; };\n",
                "script/LuaRef.cpp": "void F(luabind::object f) { g = [f] {}; }\n",
                "tests/scriptapi/Stage.h": "class Stage { luabind::object m_script; };\n",
                "build-x/Generated.h": "class G { luabind::object m_f; };\n",
                "menus/Menu.h": "class Menu {\n  int m_x;\n  luabind::object m_onClose;\n};\n",
            }),
            ["menus/Menu.h:3: a luabind object kept in a member (keep it as a LuaRef): "
             "luabind::object m_onClose"])


if __name__ == "__main__":
    unittest.main()
