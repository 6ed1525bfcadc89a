#!/usr/bin/env python3
"""Checks that the engine keeps Lua values only through LuaRef.

Usage: scripts/check-lua-holders.py [SOURCE_ROOT]   (default: the folder above scripts/)

A luabind object remembers the Lua thread it was read from. Handed over from inside a
coroutine, that is the coroutine's thread: once the coroutine has ended and been
collected, calling or releasing an object kept past the call reaches freed memory. Code
that keeps a Lua function or table holds it as a LuaRef (script/LuaRef.h), a reference in
the main state, and the wrapped self of a script-derived object as a LuaSelfRef.

The check reads every header and source of the engine (not tests/, fuzz/, bench/, tools/,
hidden folders or the root's build*/ folders) and fails (exit 1, one line per fault) on:
  - a data member of a class, struct or union whose type names a luabind value (object,
    adl::object, handle, argument, index_proxy, iterator, raw_iterator, weak_ref, table;
    also through a name a using or typedef gives one, or unqualified in a file that uses
    the namespace luabind), also inside a template argument; and a variable of such a type
    at namespace scope or a static one inside a function;
  - a lambda that copies such a value or a Lua thread (lua_State*) of the function it is
    written in: a capture by name, by an initialiser that is such a name or makes such a
    value, or by the default copy capture where its body uses one; whether the lambda is
    stored decides nothing (a LuaRef is as easy to capture). Captures by reference are
    left alone: they live only as long as the call;
  - a bind expression (std::bind, boost::bind) given such a value or thread.
LuaRef's own files (script/LuaRef.h, script/LuaRef.cpp) are left out. The tree is read
through the checks' shared reader of C++ text (scripts/source_checks.py).
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_checks import (  # noqa: E402
    alias_declarations, blocks, class_members, matching, read_sources, run,
    without_signatures)

OWN_FILES = {"script/LuaRef.h", "script/LuaRef.cpp"}
VALUE_KINDS = ["object", "handle", "argument", "index_proxy", "iterator", "raw_iterator",
               "weak_ref", "table"]
QUALIFIED = r"\bluabind\s*::\s*(?:adl\s*::\s*|detail\s*::\s*)?(?:%s)\b" % "|".join(VALUE_KINDS)
UNQUALIFIED = r"(?<![\w:])(?:object|handle|argument)\b"
THREAD = r"\blua_State\s*\*"
# Words after which a "[" opens a lambda, not a subscript.
EXPRESSION_KEYWORDS = {"return", "co_return", "co_yield", "throw", "case", "else", "do"}


def aliases(texts):
    """Names a using or typedef gives a luabind value type, anywhere in the tree (a name for
    a function or a function wrapper that takes one is none)."""
    return {name for text in texts for name, kind in alias_declarations(text)
            if re.search(QUALIFIED, without_signatures(kind))}


def value_type(text, names):
    """The pattern of a type that names a luabind value in this file."""
    parts = [QUALIFIED] + [r"\b%s\b" % re.escape(name) for name in sorted(names)]
    if re.search(r"\busing\s+namespace\s+luabind\b", text):
        parts.append(UNQUALIFIED)
    return "(?:%s)" % "|".join(parts)


def member_faults(text, kind):
    for line, declaration in class_members(text):
        type_text = declared_type(declaration)
        if type_text is not None and re.search(kind, type_text):
            yield line, " ".join(declaration.split())


def declared_type(declaration):
    """The type part of a variable declaration, or None for what declares no variable."""
    head = " ".join(declaration.split()).split("=", 1)[0]
    head = re.sub(r"^(public|protected|private)\s*:\s*", "", head)
    keyword = re.match(r"(using|friend|typedef|static_assert|template|namespace)\b", head)
    # Nothing, a declaration of another kind, a function or a pointer to one.
    if not head or keyword or "(" in head:
        return None
    # The declared name is not part of the type.
    return re.sub(r"\w+\s*(\[[^\]]*\]\s*)*(\{.*)?$", "", head)


def namespace_statements(text):
    """(line, statement) of each statement at namespace scope (not in a class body or a
    function), with its brace initialiser left out."""
    statement_start = 0
    depth_stack = []  # "scope" for a namespace or extern block, "other" for the rest
    skip_to = -1
    for i, ch in enumerate(text):
        if i < skip_to:
            continue
        if ch == "{":
            head = text[statement_start:i]
            if re.search(r"\b(namespace)\b[^;()=]*$", head) or re.search(r"\bextern\s*$", head):
                depth_stack.append("scope")
                statement_start = i + 1
                continue
            close = matching(text, i, "{", "}")
            if close < 0:
                return
            if "(" in head or re.search(r"\b(class|struct|union|enum)\b", head) or \
                    not head.strip():
                statement_start = close + 1  # a function, a class or a block: not a variable
            skip_to = close + 1
            continue
        if ch == "}":
            if depth_stack:
                depth_stack.pop()
            statement_start = i + 1
        elif ch == ";":
            statement = text[statement_start:i]
            if statement.strip():
                line = text.count("\n", 0, statement_start + len(statement) -
                                  len(statement.lstrip())) + 1
                yield line, statement
            statement_start = i + 1


def variable_faults(text, kind):
    for line, statement in namespace_statements(text):
        type_text = declared_type(statement)
        if type_text is not None and not re.search(r"\bextern\b", type_text) and \
                re.search(kind, type_text):
            yield line, " ".join(statement.split())
    # A function's body and its head, whose initialisers may hold lambdas.
    for block in blocks(text):
        start = block.head
        body = text[start:block.end]
        for match in re.finditer(r"\bstatic\s+[^;{}()]*;", body):
            type_text = declared_type(match.group(0)[:-1])
            if type_text is not None and re.search(kind, type_text):
                line = text.count("\n", 0, start + match.start()) + 1
                yield line, " ".join(match.group(0)[:-1].split())


def scope_text(text, at, bodies):
    """The text whose declarations a lambda at `at` sees: its function's head and body up to
    the lambda (the file up to it at namespace scope)."""
    for block in bodies:
        if block.head <= at <= block.end:
            return text[block.head:at]
    return text[:at]


def declared(scope, kind):
    """Names declared in the scope as a luabind value or a Lua thread."""
    names = {}
    value = re.compile(kind + r"\s*(?:const\s*)?(?:&&|&|\*)?\s*(?:const\s*)?(\w+)\s*(?=[,)=;{(\[]|$)")
    for match in value.finditer(scope):
        names[match.group(1)] = "a luabind object"
    for match in re.finditer(THREAD + r"\s*(?:const\s*)?(\w+)", scope):
        names[match.group(1)] = "a Lua thread"
    return names


def lambdas(text):
    """(position, captures, body) of each lambda."""
    for match in re.finditer(r"\[", text):
        at = match.start()
        if text[at + 1:at + 2] == "[" or text[at - 1:at] == "[":
            continue  # an attribute
        before = text[:at].rstrip()
        word = re.search(r"\w+$", before)
        if word and word.group(0) in EXPRESSION_KEYWORDS:
            pass  # "return [f] ..."
        elif before and (before[-1].isalnum() or before[-1] in "_)]>"):
            continue  # a subscript, an array declarator, operator[] or delete[]
        close = matching(text, at, "[", "]")
        if close < 0:
            continue
        rest = close + 1
        following = text[rest:].lstrip()
        rest = len(text) - len(following)
        if following.startswith("("):
            rest = matching(text, rest, "(", ")")
            if rest < 0:
                continue
            rest += 1
        brace = text.find("{", rest)
        if brace < 0 or ";" in text[rest:brace]:
            continue
        between = text[rest:brace].strip()
        if between and not re.fullmatch(r"(mutable|constexpr|noexcept|->[^{]*|\s)*", between):
            continue
        end = matching(text, brace, "{", "}")
        yield at, text[at + 1:close], text[brace:end + 1 if end >= 0 else len(text)]


def capture_faults(text, kind):
    bodies = blocks(text)
    for at, captures, body in lambdas(text):
        names = declared(scope_text(text, at, bodies), kind)
        if not names:
            continue
        found = []
        for item in (c.strip() for c in captures.split(",")):
            if item == "=":
                found += [n for n in names if re.search(r"(?<![\w.>])%s\b" % n, body)]
                continue
            if item.startswith("&"):
                continue  # by reference: it cannot outlive the call without dangling anyway
            name, _, initialiser = item.partition("=")
            name = name.strip().rstrip(".").strip()
            if initialiser:
                source = re.sub(r"^std\s*::\s*move\s*\((.*)\)$", r"\1", initialiser.strip())
                if source in names or re.match(kind + r"\s*[({]", source):
                    found.append(name if source not in names else source)
            elif name in names:
                found.append(name)
        for name in sorted(set(found)):
            line = text.count("\n", 0, at) + 1
            yield line, f"{names.get(name, 'a luabind object')} captured by a lambda " \
                        f"(capture a LuaRef): [{captures.strip()}] uses {name}"


def bind_faults(text, kind):
    bodies = blocks(text)
    for match in re.finditer(r"\bbind\s*\(", text):
        close = matching(text, match.end() - 1, "(", ")")
        if close < 0:
            continue
        names = declared(scope_text(text, match.start(), bodies), kind)
        arguments = [a.strip() for a in text[match.end():close].split(",")]
        for name in sorted(set(arguments) & set(names)):
            line = text.count("\n", 0, match.start()) + 1
            yield line, f"{names[name]} given to a bind expression (give it a LuaRef): {name}"


def check(root):
    sources = read_sources(root)
    names = aliases(sources.values())
    faults = []
    for relative, text in sources.items():
        if relative in OWN_FILES:
            continue
        kind = value_type(text, names)
        for line, declaration in member_faults(text, kind):
            faults.append(f"{relative}:{line}: a luabind object kept in a member "
                          f"(keep it as a LuaRef): {declaration}")
        for line, declaration in variable_faults(text, kind):
            faults.append(f"{relative}:{line}: a luabind object kept in a variable that "
                          f"outlives the call (keep it as a LuaRef): {declaration}")
        for line, fault in capture_faults(text, kind):
            faults.append(f"{relative}:{line}: {fault}")
        for line, fault in bind_faults(text, kind):
            faults.append(f"{relative}:{line}: {fault}")
    return faults


if __name__ == "__main__":
    sys.exit(run(check))
