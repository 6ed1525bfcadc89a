#!/usr/bin/env python3
"""Checks that no class outside the asset system keeps a plain pointer to an asset, and that
every data member keeping a plain pointer or reference to an engine object that a script
can destroy, close or read again is listed with the owner relation that keeps it safe.

Usage: scripts/check-asset-holders.py [--list] [SOURCE_ROOT]   (default: the folder above
scripts/; --list prints every member that keeps such an object, with its kind of
reference, instead of checking)

The asset tables own their assets and drop them when a group unloads, a name is removed or
the registry is reset; a plain pointer kept past the call that found the asset then reads
freed memory. Code that keeps an asset holds it through KeptAsset (render2d/KeptAsset.h),
an AssetLink, or a strong reference (std::shared_ptr) where it must keep the asset alive.

The check reads every header and source of the engine (not tests/, fuzz/, bench/, tools/,
hidden folders or the root's build*/ folders) and fails (exit 1, one line per member) on a
data member of a class, struct or union whose type names a plain pointer to an asset kind:
Asset, every class derived from it (found in the tree), and the handles that assets own
(cFont, Bitmap), also inside a template argument or an array. The asset system's own
files (render2d/Asset*.h/.cpp, render2d/AudioAssets.*) are left out.

Engine objects a script can destroy, close or read again (KEPT_OBJECT_ROOTS and every class
derived from them in the tree: widgets and menus, widget animations, game objects and
events, views, movements, special-effect containers, particle systems, beams, sound
channels, scenes, slide shows and conversations) are kept past a call through a handle
checked where it is used (WindowLink, boost::weak_ptr, a name or hash looked up again) or
a strong reference. A data member whose type names a plain pointer or a reference to one
of them (also through a typedef or using alias; the parameters of a function wrapper's
signature do not count) fails the check unless scripts/kept-object-holders.txt lists it (file,
Class::member, the kind of reference, and the owner relation that keeps it from dangling);
a listed member that no longer keeps such a pointer fails too, so the table stays true.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_checks import run  # noqa: E402

SKIPPED_FOLDERS = {"tests", "fuzz", "bench", "tools"}
# What an asset owns and hands out for one call.
OWNED_HANDLES = {"cFont", "Bitmap"}
ROOT_KIND = "Asset"
# Engine objects a script can destroy, close or read again; their derived classes count too.
KEPT_OBJECT_ROOTS = {
    "cWindow", "GUIAnimation", "GameObject", "EventReceiver", "GameEvent", "GameObjectView",
    "GameObjectMovement", "FXContainerData", "FXContainerElement", "ParticleSystem", "beam",
    "SoundChannel", "NISScene", "SlideShow", "Conversation", "ConversationAction",
}
HOLDER_TABLE = os.path.join("scripts", "kept-object-holders.txt")
# The forms a member may keep a kept object in, for --list: (pattern, kind of reference).
HANDLE_FORMS = [
    (r"\bWindowLink\s*<\s*(?:\w+::)*{}\s*>", "WindowLink (expires with the window or its tree)"),
    (r"\bweak_ptr\s*<\s*(?:const\s+)?(?:\w+::)*{}\s*>", "weak_ptr (checked when used)"),
    (r"\bshared_ptr\s*<\s*(?:const\s+)?(?:\w+::)*{}\s*>", "shared_ptr (strong)"),
    (r"\bintrusive_ptr\s*<\s*(?:const\s+)?(?:\w+::)*{}\s*>", "intrusive_ptr (strong)"),
    (r"\bunique_ptr\s*<\s*(?:const\s+)?(?:\w+::)*{}\s*>", "unique_ptr (owned)"),
]


def is_asset_system_file(relative):
    folder, name = os.path.split(relative)
    return folder == "render2d" and (name.startswith("Asset") or name.startswith("AudioAssets"))


def engine_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            d for d in subfolders
            if not d.startswith(".") and not (folder == root and (
                d.startswith("build") or d in SKIPPED_FOLDERS)))
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def strip(text):
    """The text without comments, string and character literals (newlines kept)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                         re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def without_preprocessor(text):
    return "\n".join("" if line.lstrip().startswith("#") else line for line in text.splitlines())


def asset_kinds(texts):
    """Asset and every class deriving from it, directly or not, in the given sources."""
    return derived_kinds(texts, {ROOT_KIND})


def derived_kinds(texts, roots):
    """The roots and every class deriving from one of them, directly or not."""
    bases = {}
    declaration = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{")
    for text in texts:
        for match in declaration.finditer(text):
            parents = re.findall(r"(?:public|protected|private)?\s*(?:virtual\s+)?([\w:]+)",
                                 match.group(2))
            bases.setdefault(match.group(1), set()).update(p.split("::")[-1] for p in parents)
    kinds = set(roots)
    grew = True
    while grew:
        grew = False
        for name, parents in bases.items():
            if name not in kinds and parents & kinds:
                kinds.add(name)
                grew = True
    return kinds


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


def pointer_member(declaration, kinds):
    """The asset kind a data member points to plainly, or None."""
    text = " ".join(declaration.split())
    text = re.sub(r"^(public|protected|private)\s*:\s*", "", text)
    if not text or re.match(r"(using|friend|typedef|static_assert|template)\b", text):
        return None
    # A default member initialiser is not part of the type.
    text = text.split("=", 1)[0]
    if "(" in text:  # a function, or a pointer to one
        return None
    for kind in kinds:
        if re.search(r"\b" + re.escape(kind) + r"\s*(const\s*)?\*", text):
            return kind
    return None


def member_type(declaration):
    """The declaration without access labels and initialiser, or None for no data member."""
    text = " ".join(declaration.split())
    text = re.sub(r"^(public|protected|private)\s*:\s*", "", text)
    if not text or re.match(r"(using|friend|typedef|static_assert|template)\b", text):
        return None
    if re.search(r"\boperator\b", text):
        return None
    text = text.split("=", 1)[0]
    if "(" in text:  # a function, or a pointer to one
        return None
    return text.strip()


def member_name(text):
    """The name a member declaration declares (its last identifier outside brackets)."""
    text = re.sub(r"\[[^\]]*\]", "", text)
    names = re.findall(r"[A-Za-z_]\w*", text)
    return names[-1] if names else ""


def without_callables(text):
    """The type without the signatures of function wrappers (boost::function1<void, T*>):
    a pointer a callable takes is a parameter, not something the member keeps."""
    while True:
        match = re.search(r"\b(?:\w+::)*function\d*\s*<", text)
        if not match:
            return text
        depth, end = 1, match.end()
        while end < len(text) and depth:
            depth += {"<": 1, ">": -1}.get(text[end], 0)
            end += 1
        text = text[:match.start()] + "callable" + text[end:]


def plain_reference(text, kinds):
    """(kind, "pointer" or "reference") when the member type names a plain pointer to or a
    reference of a kept object, else None."""
    text = without_callables(text)
    for kind in sorted(kinds):
        match = re.search(r"\b" + re.escape(kind) + r"\s*(?:const\s*)?([*&])", text)
        if match:
            return kind, "pointer" if match.group(1) == "*" else "reference"
    return None


def read_holder_table(root):
    """{(file, "Class::member"): (kind of reference, owner)} and faults of the table itself."""
    entries, faults = {}, []
    path = os.path.join(root, HOLDER_TABLE)
    if not os.path.exists(path):
        return entries, faults
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            where = f"{HOLDER_TABLE}:{number}"
            if len(fields) != 4 or not all(fields) or "::" not in fields[1]:
                faults.append(f"{where}: a row is \"file | Class::member | kind of reference | "
                              f"owner and why it cannot dangle\": {line}")
                continue
            key = (fields[0], fields[1])
            if key in entries:
                faults.append(f"{where}: {fields[0]} {fields[1]} is listed twice")
            entries[key] = (fields[2], fields[3])
    return entries, faults


def read_sources(root):
    sources = {}
    for path in engine_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            sources[relative] = without_preprocessor(strip(f.read()))
    return sources


def check(root):
    sources = read_sources(root)
    kinds = asset_kinds(sources.values()) | OWNED_HANDLES
    kept = derived_kinds(sources.values(), KEPT_OBJECT_ROOTS)
    aliases = type_aliases(sources.values())
    table, faults = read_holder_table(root)
    listed = set()
    for relative, text in sources.items():
        asset_system = is_asset_system_file(relative)
        for line, owner, declaration in named_class_members(text):
            if not asset_system:
                kind = pointer_member(declaration, kinds)
                if kind:
                    faults.append(f"{relative}:{line}: a plain {kind} pointer kept in a member "
                                  f"(hold it as a KeptAsset): {' '.join(declaration.split())}")
            text_type = member_type(declaration)
            # A pointer may hide behind an alias (using Hits = std::map<int, cWindow*>).
            found = text_type and plain_reference(expand_aliases(text_type, aliases), kept)
            if not found:
                continue
            key = (relative, f"{owner}::{member_name(text_type)}")
            if key in table:
                listed.add(key)
                continue
            faults.append(f"{relative}:{line}: a plain {found[0]} {found[1]} kept in a member "
                          f"(hold it through WindowLink, weak_ptr or a strong reference, or list "
                          f"{key[1]} with its owner in {HOLDER_TABLE}): "
                          f"{' '.join(declaration.split())}")
    for key in sorted(set(table) - listed):
        faults.append(f"{HOLDER_TABLE}: {key[0]} {key[1]} is listed but keeps no plain pointer "
                      f"or reference to an engine object there")
    return faults


def type_aliases(texts):
    """{alias: the type it names} from the typedef and using declarations of the sources."""
    aliases = {}
    for text in texts:
        for match in re.finditer(r"\btypedef\s+([^;{}()]+?)\s+(\w+)\s*;", text):
            aliases[match.group(2)] = match.group(1)
        for match in re.finditer(r"\busing\s+(\w+)\s*=\s*([^;{}]+);", text):
            aliases[match.group(1)] = match.group(2)
    return aliases


def expand_aliases(text, aliases):
    """The type with its aliases written out (a few levels deep)."""
    for _ in range(4):
        expanded = re.sub(r"\b\w+\b", lambda m: aliases.get(m.group(0), m.group(0)), text)
        if expanded == text:
            break
        text = expanded
    return text


def holders(root):
    """Every member that keeps an engine object a script can destroy, close or read again:
    (file, line, Class::member, kind of reference, owner or how it is checked)."""
    sources = read_sources(root)
    kept = derived_kinds(sources.values(), KEPT_OBJECT_ROOTS)
    aliases = type_aliases(sources.values())
    table, _ = read_holder_table(root)
    rows = []
    for relative, text in sources.items():
        for line, owner, declaration in named_class_members(text):
            text_type = member_type(declaration)
            if not text_type:
                continue
            name = f"{owner}::{member_name(text_type)}"
            found = plain_reference(expand_aliases(text_type, aliases), kept)
            if found:
                reference, why = table.get((relative, name), ("plain " + found[1], "NOT LISTED"))
                rows.append((relative, line, name, reference, why))
                continue
            text_type = expand_aliases(text_type, aliases)
            for kind in sorted(kept):
                form = next((label for pattern, label in HANDLE_FORMS
                             if re.search(pattern.format(re.escape(kind)), text_type)), None)
                if form:
                    rows.append((relative, line, name, form, kind))
                    break
    return rows


def print_holders(root):
    for relative, line, name, reference, why in holders(root):
        print(f"{relative}:{line} | {name} | {reference} | {why}")
    return 0


if __name__ == "__main__":
    sys.exit(run(check, options={"--list": print_holders}))
