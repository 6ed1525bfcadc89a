#!/usr/bin/env python3
"""Checks that no class outside the asset system keeps a plain pointer to an asset.

Usage: scripts/check-asset-holders.py [SOURCE_ROOT]   (default: the folder above scripts/)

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
"""

import os
import re
import sys

SKIPPED_FOLDERS = {"tests", "fuzz", "bench", "tools"}
# What an asset owns and hands out for one call.
OWNED_HANDLES = {"cFont", "Bitmap"}
ROOT_KIND = "Asset"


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
    bases = {}
    declaration = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{")
    for text in texts:
        for match in declaration.finditer(text):
            parents = re.findall(r"(?:public|protected|private)?\s*(?:virtual\s+)?([\w:]+)",
                                 match.group(2))
            bases.setdefault(match.group(1), set()).update(p.split("::")[-1] for p in parents)
    kinds = {ROOT_KIND}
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
    scopes = []  # True for a class body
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
            if (scopes and scopes[-1] and head.strip() and "(" not in head and
                    re.search(r"\b(class|struct|union|enum|namespace)\b", head) is None):
                initialiser = 1  # "Type name{...}" or "Type name[4] = {...}"
                continue
            is_class = (re.search(r"\b(class|struct|union)\b[^;()=]*$", head) is not None and
                        re.search(r"\benum\b", head) is None)
            scopes.append(is_class)
            statement = []
            continue
        if ch == "}":
            if scopes:
                scopes.pop()
            statement = []
            continue
        if ch == ";":
            if scopes and scopes[-1]:
                yield start_line, "".join(statement)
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


def check(root):
    sources = {}
    for path in engine_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            sources[path] = without_preprocessor(strip(f.read()))
    kinds = asset_kinds(sources.values()) | OWNED_HANDLES
    faults = []
    for path, text in sources.items():
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if is_asset_system_file(relative):
            continue
        for line, declaration in class_members(text):
            kind = pointer_member(declaration, kinds)
            if kind:
                faults.append(f"{relative}:{line}: a plain {kind} pointer kept in a member "
                              f"(hold it as a KeptAsset): {' '.join(declaration.split())}")
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, ".."))
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
