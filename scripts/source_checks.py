"""What the checks of the source tree share: how a check runs, and one reader of C++ text.

A check is a function of the tree's root that answers its faults, one text each; run(check)
is the whole program of a check: scripts/check-NAME.py [SOURCE_ROOT] (default: the folder
above scripts/) prints the faults and exits 1 when there is one, else 0. With a `name`, a
last line says how it went ("NAME: 2 fault(s)", "NAME: ROOT holds"). `options` maps a
flag (such as "--list") to a function of the root that runs instead of the check and
answers the exit code.

The C++ reader is shared by the checks that read the engine's sources (the asset and the
Lua holders' checks; the layering check reads CMake calls with its bracket matcher):
which files are the engine's (engine_files, read_sources), the text with comments,
literals and preprocessor lines blanked out (strip, without_preprocessor), the bracket
that closes another (matching, bracketed), the statements of class bodies
(class_members, named_class_members), the bodies of functions with their names (blocks),
the names typedef and using declarations give (alias_declarations, type_aliases) and a
type without the signatures of the functions it names (without_signatures). It reads well-formed code as the compiler does in the cases
the checks meet; it is no parser, and an unclosed bracket reads to the end of the text.
"""

import os
import re
import sys

# The folders of the root that hold no engine code.
SKIPPED_FOLDERS = {"tests", "fuzz", "bench", "tools"}


def run(check, argv=None, name=None, options=None):
    argv = sys.argv if argv is None else argv
    options = options or {}
    flags = [argument for argument in argv[1:] if argument in options]
    arguments = [argument for argument in argv[1:] if argument not in options]
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(arguments[0] if arguments else os.path.join(here, ".."))
    if flags:
        return options[flags[0]](root)
    faults = check(root)
    for fault in faults:
        print(fault)
    if name:
        print("%s: %d fault(s)" % (name, len(faults)) if faults else "%s: %s holds" % (name, root))
    return 1 if faults else 0


# ---------------------------------------------------------------------------
# The engine's files.

def engine_files(root):
    """Every header and source of the engine, in name order: not tests/, fuzz/, bench/,
    tools/, hidden folders or the root's build*/ folders."""
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            d for d in subfolders
            if not d.startswith(".") and not (folder == root and (
                d.startswith("build") or d in SKIPPED_FOLDERS)))
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def read_sources(root):
    """{path relative to the root, with "/": the text without comments, literals and
    preprocessor lines} of every engine file."""
    sources = {}
    for path in engine_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            sources[relative] = without_preprocessor(strip(f.read()))
    return sources


# ---------------------------------------------------------------------------
# The text.

def strip(text):
    """The text without comments, string and character literals (newlines kept, so that
    line numbers stay)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                         re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def without_preprocessor(text):
    """The text with its preprocessor lines left empty."""
    return "\n".join("" if line.lstrip().startswith("#") else line for line in text.splitlines())


def matching(text, at, opening, closing):
    """The index of the bracket that closes the one at `at` (brackets of the same pair
    nest; others do not count), or -1 when none does."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i
    return -1


def bracketed(text, at, opening="<", closing=">"):
    """The text inside the bracket at `at` and the one that closes it (to the end of the
    text when none does)."""
    end = matching(text, at, opening, closing)
    return text[at + 1:end if end >= 0 else len(text)]


# ---------------------------------------------------------------------------
# Class bodies.

def class_members(text):
    """(line, declaration) of each statement directly inside a class, struct or union body."""
    for line, _, declaration in named_class_members(text):
        yield line, declaration


def named_class_members(text):
    """(line, class name, declaration) of each statement directly inside a class, struct or
    union body; the name is empty for an unnamed one."""
    scopes = []  # the class name for a class body, None for any other scope
    statement = []
    start_line = 1
    line = 1
    initialiser = 0  # the depth of a member's brace initialiser being read
    for ch in text:
        if ch == "\n":
            line += 1
        if initialiser:
            initialiser += {"{": 1, "}": -1}.get(ch, 0)
            continue
        if ch == "{":
            head = "".join(statement)
            if (scopes and scopes[-1] is not None and head.strip() and "(" not in head and
                    re.search(r"\b(class|struct|union|enum|namespace)\b", head) is None):
                initialiser = 1  # "Type name{...}" or "Type name[4] = {...}"
                continue
            is_class = (re.search(r"\b(class|struct|union)\b[^;()=]*$", head) is not None and
                        re.search(r"\benum\b", head) is None)
            name = None
            if is_class:
                found = re.findall(r"\b(?:class|struct|union)\s+([\w:]+)", head)
                name = found[-1].split("::")[-1] if found else ""
            scopes.append(name)
            statement = []
            continue
        if ch == "}":
            if scopes:
                scopes.pop()
            statement = []
            continue
        if ch == ";":
            if scopes and scopes[-1] is not None:
                yield start_line, scopes[-1], "".join(statement)
            statement = []
            continue
        if not statement and ch.isspace():
            continue
        if not statement:
            start_line = line
        statement.append(ch)


# ---------------------------------------------------------------------------
# Function bodies.

# Words followed by a parenthesis that are no function's name.
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof",
                 "decltype", "static_assert", "noexcept", "throw"}
# The head of a namespace, class, struct, union or enum body, or of an extern block: a scope
# whose statements are read on, not a block.
SCOPE_HEAD = re.compile(r"\b(namespace|class|struct|union|enum)\b[^;()=]*$|\bextern\s*$")
# A constructor's initialiser list up to a member's brace initialiser: ") : m_a(a), m_b".
MEMBER_INITIALISER = re.compile(r"\)\s*(?:noexcept\s*)?:(?!:)[^;]*[\w>]\s*$")


class Block:
    """An outermost block: `head` the index where the statement that opens it begins,
    `start` and `end` those of its braces, and `name` the function whose body it is (""
    for another block, such as an initialiser)."""

    def __init__(self, head, start, end, name):
        self.head, self.start, self.end, self.name = head, start, end, name

    def __repr__(self):
        return "Block(%d, %d, %d, %r)" % (self.head, self.start, self.end, self.name)


def function_name(head):
    """The name of the function a block's head defines ("Bar" for "void Foo::Bar(int) const",
    "Foo" for a constructor with its initialisers and for the destructor), or "" when it
    defines none: the word before the first parenthesis outside angle brackets. An operator
    has no name here."""
    if re.search(r"\boperator\b", head):
        return ""
    depth = 0
    for at, ch in enumerate(head):
        if ch == "<":
            depth += 1
        elif ch == ">" and depth:
            depth -= 1
        elif ch == "(" and depth == 0:
            word = re.search(r"(\w+)\s*$", head[:at])
            return word.group(1) if word and word.group(1) not in NOT_FUNCTIONS else ""
    return ""


def blocks(text):
    """Each outermost block of a stripped text that is no namespace, class, struct, union or
    enum body nor an extern block, in order (a Block): a function's body with the function's
    name, or another block (an initialiser) without one. Braces inside the parentheses of a
    head (a lambda given as an argument) and a member's brace initialiser in a constructor's
    initialiser list belong to the head."""
    found = []
    scopes = 0  # the namespace, class and extern bodies the reading is inside
    head = 0
    at = 0
    while at < len(text):
        ch = text[at]
        if ch == "{":
            before = text[head:at]
            if SCOPE_HEAD.search(before):
                scopes += 1
                head = at + 1
            elif before.count("(") > before.count(")") or MEMBER_INITIALISER.search(before):
                end = matching(text, at, "{", "}")
                at = end if end >= 0 else len(text)
            else:
                end = matching(text, at, "{", "}")
                end = end if end >= 0 else len(text) - 1
                first = len(before) - len(before.lstrip())
                found.append(Block(head + first, at, end, function_name(before)))
                at = end
                head = end + 1
        elif ch == "}":
            scopes = max(scopes - 1, 0)
            head = at + 1
        elif ch == ";":
            head = at + 1
        at += 1
    return found


# ---------------------------------------------------------------------------
# Type aliases.

# The name a typedef gives a pointer to a function or member function: "(*Name)", "(&Name)",
# "(Class::*Name)", followed by the parameter list.
FUNCTION_TYPEDEF_NAME = re.compile(r"\(\s*(?:[\w:]+::)?[*&]\s*(\w+)\s*\)\s*(?=\()")


def alias_declarations(text):
    """(name, the type it names) of each typedef and using alias of a stripped text, in
    order. The type is written with single spaces; a typedef of a pointer to a function keeps
    its signature, with the name left out ("void (*)(int)")."""
    found = []
    for match in re.finditer(r"\btypedef\b", text):
        end = statement_end(text, match.end())
        declaration = " ".join(text[match.end():end].split())
        function = FUNCTION_TYPEDEF_NAME.search(declaration)
        if function:
            name = function.group(1)
            kind = declaration[:function.start(1)] + declaration[function.end(1):]
        else:
            last = re.search(r"(\w+)\s*((?:\[[^\]]*\]\s*)*)$", declaration)
            if not last:
                continue
            name = last.group(1)
            kind = (declaration[:last.start()] + last.group(2)).strip()
        if kind:
            found.append((match.start(), name, " ".join(kind.split())))
    for match in re.finditer(r"\busing\s+(\w+)\s*=\s*([^;{}]+);", text):
        found.append((match.start(), match.group(1), " ".join(match.group(2).split())))
    return [(name, kind) for _, name, kind in sorted(found)]


def statement_end(text, at):
    """The index of the ";" that ends the statement going on at `at` (a ";" inside braces,
    as in a typedef of a struct body, does not), or the end of the text."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        elif text[i] == ";" and depth <= 0:
            return i
    return len(text)


def type_aliases(texts):
    """{alias: the type it names} from the typedef and using declarations of the texts (a
    later text's declaration of a name wins)."""
    aliases = {}
    for text in texts:
        aliases.update(alias_declarations(text))
    return aliases


def without_signatures(text):
    """The type without the signatures it names: a function wrapper's template argument
    (boost::function<void(T*)> becomes "callable") and every parenthesised part, a
    function's parameter list or a declarator ("void (*)(T*)" becomes "void ()()"). A
    pointer a function takes is a parameter, not something the type keeps."""
    while True:
        match = re.search(r"\b(?:\w+::)*function\d*\s*<", text)
        if not match:
            break
        end = matching(text, match.end() - 1, "<", ">")
        text = text[:match.start()] + "callable" + (text[end + 1:] if end >= 0 else "")
    at = text.find("(")
    while at >= 0:
        end = matching(text, at, "(", ")")
        text = text[:at] + "()" + (text[end + 1:] if end >= 0 else "")
        at = text.find("(", at + 2)
    return text
