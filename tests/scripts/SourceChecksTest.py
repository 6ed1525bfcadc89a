#!/usr/bin/env python3
"""Tests the reader of C++ text that the source checks share (scripts/source_checks.py):
which files are the engine's, the text without comments, literals and preprocessor lines,
the bracket that closes another, the members of class bodies, the bodies of functions with
their names, the names typedef and using declarations give, and a type without the
signatures of the functions it names."""

import sys
import unittest

sys.dont_write_bytecode = True  # no cache beside the sources
from scratch_tree import ScratchTree, load_script  # noqa: E402

source_checks = load_script("source_checks.py", "source_checks")


class EngineFilesTest(ScratchTree):
    PREFIX = "source-checks-"

    def test_the_engine_files_are_the_headers_and_sources_outside_the_other_trees(self):
        for path in ["ui/Button.h", "ui/Button.cpp", "ui/tests/Inner.h", "ui/Notes.md",
                     "tests/ui/ButtonTest.cpp", "fuzz/XMLFuzz.cpp", "bench/DrawBench.cpp",
                     "tools/Make.cpp", "build-x/Generated.h", "build/Generated.h",
                     ".deps/luabind/object.hpp", "ui/.hidden/Secret.h"]:
            self.write(path, "int x;\n")
        found = sorted(source_checks.read_sources(self.root))
        self.assertEqual(found, ["ui/Button.cpp", "ui/Button.h", "ui/tests/Inner.h"])

    def test_sources_are_read_without_comments_literals_and_preprocessor_lines(self):
        self.write("ui/A.h", '#include "B.h"\n// Asset* a;\nconst char* s = "/* x */";\n'
                             "/* two\n lines */ int y;\n")
        text = source_checks.read_sources(self.root)["ui/A.h"]
        self.assertEqual(text.count("\n"), 4)  # the lines stay where they were
        self.assertEqual(text.split(), ["const", "char*", "s", "=", ";", "int", "y;"])


class TextTest(unittest.TestCase):
    def test_strip_blanks_comments_and_literals_and_keeps_the_lines(self):
        # (text, what is left besides blanks)
        cases = [
            ("a // b\nc", "a\nc"),
            ("a /* b\n b */ c", "a\nc"),
            ('x = "// not a comment"; y', "x = ; y"),
            (r'x = "a \" b"; y', "x = ; y"),
            ("c = '\"'; d = '\\''; e", "c = ; d = ; e"),
            ("f = '/'; // g", "f = ;"),
        ]
        for text, left in cases:
            with self.subTest(text=text):
                stripped = source_checks.strip(text)
                self.assertEqual(len(stripped), len(text))
                self.assertEqual([" ".join(line.split()) for line in stripped.split("\n")],
                                 left.split("\n"))

    def test_preprocessor_lines_are_left_empty(self):
        text = "#include <a>\n  # define B 1\nint c;\n#if X\n"
        self.assertEqual(source_checks.without_preprocessor(text), "\n\nint c;\n")

    def test_the_closing_bracket_is_found_across_nesting(self):
        # (text, the opening bracket's index, the pair, the closing bracket's index)
        cases = [
            ("f(a, (b), c) d", 1, "()", 11),
            ("{ { } { } }", 0, "{}", 10),
            ("{ { } { } }", 2, "{}", 4),
            ("map<int, vector<T*>> m", 3, "<>", 19),
            ("(a[)]", 0, "()", 3),  # only the same pair counts
            ("{ {", 0, "{}", -1),
        ]
        for text, at, pair, closing in cases:
            with self.subTest(text=text, at=at):
                self.assertEqual(source_checks.matching(text, at, pair[0], pair[1]), closing)

    def test_the_text_inside_angle_brackets_reads_to_the_end_when_they_do_not_close(self):
        self.assertEqual(source_checks.bracketed("class_<A<B>, C>(x)", 6), "A<B>, C")
        self.assertEqual(source_checks.bracketed("class_<A<B", 6), "A<B")
        self.assertEqual(source_checks.bracketed("f((a), b) c", 1, "(", ")"), "(a), b")


class ClassMembersTest(unittest.TestCase):
    def test_the_statements_of_class_bodies_with_their_class_and_line(self):
        text = ("namespace n {\n"
                "class Outer {\n"
                " public:\n"
                "  int m_a{1};\n"
                "  void F() { int local; }\n"
                "  struct Inner {\n"
                "    Menu* m_menu;\n"
                "  };\n"
                "  Asset* m_pages[2] = {nullptr, nullptr};\n"
                "  struct { int x; } m_unnamed;\n"
                "};\n"
                "void G() { int outside; }\n"
                "}\n")
        # A brace initialiser is left out of its statement; function bodies hold none.
        members = [(line, owner, " ".join(declaration.split()))
                   for line, owner, declaration in source_checks.named_class_members(text)
                   if declaration.strip()]
        self.assertEqual(members, [
            (3, "Outer", "public: int m_a"),
            (7, "Inner", "Menu* m_menu"),
            (9, "Outer", "Asset* m_pages[2] ="),
            (10, "", "int x"),
            (10, "Outer", "m_unnamed"),
        ])
        self.assertEqual([(line, text) for line, text in source_checks.class_members(text)],
                         [(line, declaration) for line, _, declaration in
                          source_checks.named_class_members(text)])


class BlocksTest(unittest.TestCase):
    def test_each_outermost_block_with_the_function_it_is_the_body_of(self):
        # (stripped text, [(name, block)] of its outermost blocks)
        cases = [
            ("void F() { if (a) { b(); } }", [("F", "{ if (a) { b(); } }")]),
            ("int Foo::Bar(int a) const noexcept { }", [("Bar", "{ }")]),
            ("Foo::~Foo() { x(); }", [("Foo", "{ x(); }")]),
            ("boost::function<void(int)> Make(int n) { }", [("Make", "{ }")]),
            ("template <class T = decltype(f())> void R(T t) { }", [("R", "{ }")]),
            ("auto Get() -> std::map<int, int> { }", [("Get", "{ }")]),
            # A constructor: its initialisers, braces and lambdas among them, are its head.
            ("Foo::Foo(int a) : Base(a), m_b{a}, m_c{{1, 2}} { y(); }", [("Foo", "{ y(); }")]),
            ("Foo::Foo() : m_f([this] { z(); }) { w(); }", [("Foo", "{ w(); }")]),
            ("Foo() : m_a{1} {}", [("Foo", "{}")]),
            # Scopes are read through; a class's inline functions and initialisers are blocks.
            ("namespace n { class C {\n public:\n  void F() { }\n  int m{2};\n}; }",
             [("F", "{ }"), ("", "{2}")]),
            ("extern     { int f() { } }", [("f", "{ }")]),
            ("enum class E : int { kA, kB };", []),
            # Other blocks have no name: an initialiser, a lambda, an operator.
            ("const int k[] = {1, 2};", [("", "{1, 2}")]),
            ("auto g = [](int a) { return a; };", [("", "{ return a; }")]),
            ("bool operator<(const X& x) const { }", [("", "{ }")]),
            ("Run(L, [](int) { });", []),
            ("void F() { ", [("F", "{ ")]),  # an unclosed block reads to the end
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                found = [(block.name, text[block.start:block.end + 1])
                         for block in source_checks.blocks(text)]
                self.assertEqual(found, expected)

    def test_a_block_knows_where_the_statement_that_opens_it_begins(self):
        text = "int x;\nFoo::Foo(int a) : m_b{a} {\n}\n"
        [block] = source_checks.blocks(text)
        self.assertEqual(text[block.head:block.start], "Foo::Foo(int a) : m_b{a} ")


class TypeAliasesTest(unittest.TestCase):
    def test_typedef_and_using_give_the_name_and_the_type(self):
        # (declaration, (name, type) or None)
        cases = [
            ("typedef GameObject* ObjectRef;", ("ObjectRef", "GameObject*")),
            ("typedef GameObject *ObjectRef;", ("ObjectRef", "GameObject *")),
            ("typedef const luabind::object& Function;", ("Function", "const luabind::object&")),
            ("typedef std::map<int,\n    cWindow*> Hits;", ("Hits", "std::map<int, cWindow*>")),
            ("typedef int Row[4];", ("Row", "int [4]")),
            ("typedef struct { Menu* m; int n; } Pair;", ("Pair", "struct { Menu* m; int n; }")),
            ("typedef boost::function<void(Menu*)> Notify;",
             ("Notify", "boost::function<void(Menu*)>")),
            ("typedef void (*Call)(Menu*);", ("Call", "void (*)(Menu*)")),
            ("typedef int (Menu::*Method)(int) const;", ("Method", "int (Menu::*)(int) const")),
            ("using Hits = std::map<int, cWindow*>;", ("Hits", "std::map<int, cWindow*>")),
            ("using Function = luabind::object;", ("Function", "luabind::object")),
            ("using namespace luabind;", None),
            ("using luabind::object;", None),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(source_checks.alias_declarations(text),
                                 [expected] if expected else [])

    def test_aliases_are_in_order_and_a_later_text_wins(self):
        text = "using A = int;\ntypedef long B;\nusing C = B;\n"
        self.assertEqual(source_checks.alias_declarations(text),
                         [("A", "int"), ("B", "long"), ("C", "B")])
        self.assertEqual(source_checks.type_aliases(["using A = int;", "typedef short A;"]),
                         {"A": "short"})

    def test_signatures_are_no_part_of_what_a_type_keeps(self):
        # (type, without its signatures)
        cases = [
            ("boost::function<void(cWindow*)>", "callable"),
            ("boost::function1<void, cWindow*>", "callable"),
            ("std::vector<std::function<bool(Menu&)>>", "std::vector<callable>"),
            ("void (*)(GameObject*)", "void ()()"),
            ("int (Menu::*)(int) const", "int ()() const"),
            ("std::map<int, cWindow*>", "std::map<int, cWindow*>"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(source_checks.without_signatures(text), expected)


if __name__ == "__main__":
    unittest.main()
