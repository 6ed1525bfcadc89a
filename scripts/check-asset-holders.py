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

Engine objects a script can reach, destroy, close or read again are found from what the
script families register, so that a type a new family registers is covered without a
line here: every registration function that scriptapi/ScriptApiFamilies.def names is read
where the tree defines it, with every function that code calls (a helper of another file, a
template given the class to register), and the classes their class_<...> registrations
name are kept kinds, with what they reach (the object a registered handle or alias such as
boost::weak_ptr<ParticleSystem> refers to, and the objects a registered handle keeps in
its members), the classes they derive from (a pointer to cWindow may point at a Menu) and
every class derived from any of these in the tree. Scripts also destroy a few objects
through functions by name, without a class of their own (DESTROYED_BY_NAME: widget
animations, special-effect containers and elements, sound channels, scenes, slide shows
and conversations); that list holds only what the registrations do not give already, and
a row of the family list that no source defines is a fault too.

The tree is read through the checks' shared reader of C++ text (scripts/source_checks.py).

A kept object is kept past a call through a handle checked where it is used (WindowLink,
boost::weak_ptr, a name or hash looked up again) or a strong reference. A data member
whose type names a plain pointer or a reference to one of them (also through a typedef or
using alias; the signature of a function or function wrapper does not count) fails the
check unless scripts/kept-object-holders.txt lists it (file, Class::member, the kind of
reference, and the owner relation that keeps it from dangling); a listed member that no
longer keeps such a pointer fails too, so the table stays true. A row whose member is a
list of objects it does not own (a container; the kind of reference does not say
"owned") states the rule that keeps the list free of stale entries and of duplicates, as
"stale: ..." and "duplicates: ...".
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_checks import (  # noqa: E402
    NOT_FUNCTIONS, blocks, bracketed, named_class_members, read_sources, run, strip,
    type_aliases, without_preprocessor, without_signatures)

# What an asset owns and hands out for one call.
OWNED_HANDLES = {"cFont", "Bitmap"}
ROOT_KIND = "Asset"
# The one list of script families, whose registration functions name what scripts reach.
FAMILY_LIST = os.path.join("scriptapi", "ScriptApiFamilies.def")
# Engine objects scripts destroy, close or read again through functions by name, without a
# script class of their own; their derived classes count too.
DESTROYED_BY_NAME = {
    "GUIAnimation", "FXContainerData", "FXContainerElement", "SoundChannel", "NISScene",
    "SlideShow", "Conversation", "ConversationAction",
}
# Templates through which a registered type refers to the object it stands for.
HANDLE_TEMPLATES = {"weak_ptr", "shared_ptr", "intrusive_ptr", "unique_ptr", "WindowLink"}
HOLDER_TABLE = os.path.join("scripts", "kept-object-holders.txt")
# A class or struct with a base list: its name, then the list (a "::" after the name is a
# qualified name's, not a base list's).
CLASS_WITH_BASES = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:(?!:)\s*([^{;]*)\{")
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


def asset_kinds(texts):
    """Asset and every class deriving from it, directly or not, in the given sources."""
    return derived_kinds(texts, {ROOT_KIND})


def derived_kinds(texts, roots):
    """The roots and every class deriving from one of them, directly or not."""
    bases = {}
    for text in texts:
        for match in CLASS_WITH_BASES.finditer(text):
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


def family_registrations(root):
    """The registration functions the family list names, in its order."""
    path = os.path.join(root, FAMILY_LIST)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        text = without_preprocessor(strip(f.read()))
    return re.findall(r"^\s*VANTRELL_\w+_FAMILY\s*\(\s*(\w+)\s*\)", text, re.M)


def first_argument(arguments):
    """The first of the top-level, comma-separated template arguments."""
    depth = 0
    for at, ch in enumerate(arguments):
        depth += {"<": 1, ">": -1}.get(ch, 0)
        if ch == "," and depth == 0:
            return arguments[:at].strip()
    return arguments.strip()


def class_names(texts):
    """Every class and struct the sources define (a body or a base list follows the name)."""
    names = set()
    for text in texts:
        names.update(re.findall(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?[:{]", text))
    return names


def class_bases(texts):
    """{class: its base classes that are no template and not the binding's own}."""
    bases = {}
    for text in texts:
        for match in CLASS_WITH_BASES.finditer(text):
            for base in match.group(2).split(","):
                base = re.sub(r"\b(?:public|protected|private|virtual)\b", "", base).strip()
                if base and "<" not in base and not base.startswith("luabind"):
                    bases.setdefault(match.group(1), set()).add(base.split("::")[-1])
    return bases


def function_bodies(sources):
    """{function name: [(the file that defines it, its body)]}, from every definition (a
    name, its parameters and a brace, whatever the return type and qualifiers)."""
    bodies = {}
    for path, text in sources.items():
        for block in blocks(text):
            if block.name:
                bodies.setdefault(block.name, []).append((path, text[block.start:block.end + 1]))
    return bodies


def included_files(root, sources):
    """{file: the files of the tree it includes, itself among them}."""
    included = {}
    for path in sources:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            names = re.findall(r'^\s*#\s*include\s*"([^"]+)"', f.read(), re.M)
        included[path] = {path} | {name for name in names if name in sources}
    return included


def calls(region):
    """(name, template arguments or "") of each call the region makes."""
    for match in re.finditer(r"\b(\w+)\s*(?=[<(])", region):
        at, arguments = match.end(), ""
        if region[at] == "<":
            arguments = bracketed(region, at)
            at += len(arguments) + 2
            while at < len(region) and region[at].isspace():
                at += 1
        if at < len(region) and region[at] == "(" and match.group(1) not in NOT_FUNCTIONS:
            yield match.group(1), arguments


def template_parameters(text):
    """The names the templates of a text take as type parameters."""
    names = set()
    for match in re.finditer(r"\btemplate\s*<", text):
        names.update(re.findall(r"\b(?:class|typename)\s+(\w+)",
                                bracketed(text, match.end() - 1)))
    return names


def reached_regions(root, sources, faults, kinds, known):
    """(file, region) of the registration code the family list reaches: each file that
    defines a family's registration function, whole, and the body of every function that
    code calls, wherever the tree defines it, and so on. A class given to a function
    template that registers classes (Register<Lantern>(L)), one the calling file defines
    or includes, is a kind of its own."""
    bodies = function_bodies(sources)
    included = included_files(root, sources)
    pending, reached = [], set()
    for name in family_registrations(root):
        files = {path for path, _ in bodies.get(name, [])}
        if not files:
            faults.append(f"{FAMILY_LIST}: {name} is defined by no source")
        reached.add(name)
        pending.extend((path, sources[path]) for path in sorted(files))
    while pending:
        path, region = pending.pop()
        yield path, region
        for name, arguments in calls(region):
            if name not in bodies:
                continue
            if arguments and any("class_" in body for defining, body in bodies[name]
                                 if defining in included[path]):
                kinds.update(word for word in re.findall(r"\w+", arguments) if word in known)
            if name not in reached:
                reached.add(name)
                pending.extend(bodies[name])


def registered_kinds(root, sources):
    """(the engine classes scripts reach through what the families register, faults).

    The classes each family's class_<...> registrations name (in the file that defines
    the family's registration function and in the functions that code calls, wherever
    they are defined), the objects those stand for (the class inside
    an alias or a handle template: boost::weak_ptr<ParticleSystem>), the objects that a
    handle the glue defines for scripts (a registered class of scriptapi/) keeps in its
    members, and the bases of all of them."""
    texts = list(sources.values())
    known = class_names(texts)
    glue = class_names(text for path, text in sources.items() if path.startswith("scriptapi/"))
    aliases = type_aliases(texts)
    kinds, faults = set(), []
    for path, region in reached_regions(root, sources, faults, kinds, known):
        if "class_" not in region:
            continue
        text = sources[path]
        seen = file_aliases(aliases, text)
        parameters = template_parameters(text)
        for match in re.finditer(r"\bclass_\s*<", region):
            registered = first_argument(bracketed(region, match.end() - 1))
            # A template's parameter names what its callers give (reached_regions).
            if registered in parameters:
                continue
            registered = expand_aliases(registered, seen)
            kinds.update(word for word in re.findall(r"\w+", registered)
                         if word in known and word not in HANDLE_TEMPLATES)
    # What a registered handle keeps in its members.
    handle = re.compile(r"\b(?:%s)\s*<\s*(?:const\s+)?(?:\w+::)*(\w+)" %
                        "|".join(sorted(HANDLE_TEMPLATES)))
    for text in texts:
        seen = file_aliases(aliases, text)
        for _, owner, declaration in named_class_members(text):
            if owner in kinds and owner in glue:
                member = member_type(declaration) or ""
                kinds.update(word for word in handle.findall(expand_aliases(member, seen))
                             if word in known)
    # Their bases: a pointer to one may point at a registered object.
    bases = class_bases(texts)
    pending = list(kinds)
    while pending:
        for base in bases.get(pending.pop(), ()):
            if base not in kinds:
                kinds.add(base)
                pending.append(base)
    return kinds, faults


def kept_kinds(root, sources):
    """(every class a script can reach, destroy, close or read again, faults)."""
    registered, faults = registered_kinds(root, sources)
    for kind in sorted(DESTROYED_BY_NAME & registered):
        faults.append(f"scripts/check-asset-holders.py: DESTROYED_BY_NAME lists {kind}, which "
                      f"the families register already")
    return derived_kinds(sources.values(), registered | DESTROYED_BY_NAME), faults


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


def plain_reference(text, kinds):
    """(kind, "pointer" or "reference") when the member type names a plain pointer to or a
    reference of a kept object, else None."""
    text = without_signatures(text)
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


def check(root):
    sources = read_sources(root)
    kinds = asset_kinds(sources.values()) | OWNED_HANDLES
    kept, faults = kept_kinds(root, sources)
    aliases = type_aliases(sources.values())
    table, table_faults = read_holder_table(root)
    faults += table_faults
    listed = set()
    for relative, text in sources.items():
        asset_system = is_asset_system_file(relative)
        seen = file_aliases(aliases, text)
        for line, owner, declaration in named_class_members(text):
            if not asset_system:
                kind = pointer_member(declaration, kinds)
                if kind:
                    faults.append(f"{relative}:{line}: a plain {kind} pointer kept in a member "
                                  f"(hold it as a KeptAsset): {' '.join(declaration.split())}")
            text_type = member_type(declaration)
            # A pointer may hide behind an alias (using Hits = std::map<int, cWindow*>).
            found = text_type and plain_reference(expand_aliases(text_type, seen), kept)
            if not found:
                continue
            key = (relative, f"{owner}::{member_name(text_type)}")
            if key in table:
                listed.add(key)
                missing = list_rule_missing(expand_aliases(text_type, seen), *table[key])
                if missing:
                    faults.append(f"{HOLDER_TABLE}: {key[0]} {key[1]} keeps a list of objects it "
                                  f"does not own; its row states no rule against {missing} "
                                  f"(\"stale: ...\", \"duplicates: ...\")")
                continue
            faults.append(f"{relative}:{line}: a plain {found[0]} {found[1]} kept in a member "
                          f"(hold it through WindowLink, weak_ptr or a strong reference, or list "
                          f"{key[1]} with its owner in {HOLDER_TABLE}): "
                          f"{' '.join(declaration.split())}")
    for key in sorted(set(table) - listed):
        faults.append(f"{HOLDER_TABLE}: {key[0]} {key[1]} is listed but keeps no plain pointer "
                      f"or reference to an engine object there")
    return faults


def is_list(text):
    """Whether a member type holds many objects: a container or an array."""
    return bool(re.search(r"\b(?:vector|list|deque|set|multiset|unordered_set|map|multimap|"
                          r"unordered_map|array)\s*<", text) or "[" in text)


def list_rule_missing(text, reference, owner):
    """For a listed member that keeps a list of objects it does not own: what its row
    gives no rule against ("stale entries", "duplicates", joined by " and "); else None."""
    if not is_list(text) or re.search(r"(?:^|\()owned\b", reference):
        return None
    missing = [what for word, what in (("stale", "stale entries"), ("duplicates", "duplicates"))
               if f"{word}:" not in owner]
    return " and ".join(missing) or None


def file_aliases(aliases, text):
    """The aliases a file sees: its own and its own classes before those of the rest of
    the tree (two files may give one name to different types)."""
    own = type_aliases([text])
    shadowed = class_names([text]) & set(aliases)
    if not own and not shadowed:
        return aliases
    return {**{k: v for k, v in aliases.items() if k not in shadowed}, **own}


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
    kept, _ = kept_kinds(root, sources)
    aliases = type_aliases(sources.values())
    table, _ = read_holder_table(root)
    rows = []
    for relative, text in sources.items():
        seen = file_aliases(aliases, text)
        for line, owner, declaration in named_class_members(text):
            text_type = member_type(declaration)
            if not text_type:
                continue
            name = f"{owner}::{member_name(text_type)}"
            found = plain_reference(expand_aliases(text_type, seen), kept)
            if found:
                reference, why = table.get((relative, name), ("plain " + found[1], "NOT LISTED"))
                rows.append((relative, line, name, reference, why))
                continue
            # What a callable takes or answers it does not keep.
            text_type = without_signatures(expand_aliases(text_type, seen))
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
