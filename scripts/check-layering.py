#!/usr/bin/env python3
"""Checks that the build holds the architecture.

Usage: scripts/check-layering.py [SOURCE_ROOT]   (default: the folder above scripts/)

Every source folder is one CMake library (vantrell_library in its CMakeLists.txt) that
names what it links. The check reads those links and every #include of the folder's
sources and fails (exit 1, one line per fault) when:
  - a folder links a library that the layering table below does not let it use;
  - the links of the folders form a cycle;
  - a source includes a header of a folder, or of a third-party library, that its
    folder does not link (directly or through what it links);
  - a header of SDL, OpenGL, OpenAL, Vorbis, ENet, Xlib or of the operating system is
    included outside compat/, or a compat/ layer hands one of those libraries on to
    its users (they link PRIVATE inside compat/);
  - a folder has a library but no row in the table, or includes a header that does
    not exist.
"""

import os
import re
import sys
from fnmatch import fnmatch

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_checks import bracketed, run  # noqa: E402

# The layering table: the folders each folder may use directly. A folder may also use
# everything those may use, so only the nearest arrows are written. The README's Layout
# section gives the same table in words; a folder with a library needs its row here.
TABLE = {
    "compat/*": ["compat/*"],
    "foundation": ["compat/*"],
    "options": ["foundation"],
    "script": ["foundation"],
    "net": ["foundation"],
    "audio": ["foundation", "options"],
    "zorn": ["foundation"],
    "render2d": ["zorn", "audio"],
    "ui": ["render2d"],
    "game": ["net", "render2d"],
    "world": ["game", "zorn", "render2d", "ui"],
    "menus": ["game", "zorn", "render2d", "ui", "audio", "script"],
    "Platform/PC/Source": ["render2d", "options", "audio", "net"],
    "loading": ["ui"],
    "scriptapi": ["menus", "world", "options", "loading", "audio", "net", "script",
                  "game"],
    "app": ["scriptapi", "Platform/PC/Source"],
}

# Headers that only compat/ may include: the platform libraries and the OS.
PLATFORM_HEADERS = [
    "SDL.h", "SDL_*.h", "SDL2/*", "GL/*", "GLES*/*", "EGL/*", "KHR/*", "epoxy/*",
    "AL/*", "al.h", "alc.h", "efx.h", "vorbis/*", "ogg/*", "enet/*", "X11/*",
    "unistd.h", "fcntl.h", "dirent.h", "pthread.h", "dlfcn.h", "poll.h", "netdb.h",
    "pwd.h", "grp.h", "glob.h", "fnmatch.h", "termios.h", "syslog.h", "spawn.h",
    "semaphore.h", "ifaddrs.h", "mntent.h", "utime.h", "cpuid.h", "x86intrin.h",
    "sys/*", "netinet/*", "arpa/*", "linux/*", "asm/*", "bits/*",
    "windows.h", "winsock*.h", "ws2*.h", "io.h", "direct.h",
]
# The platform libraries as CMake names them: linked only by compat/, and PRIVATE there.
PLATFORM_LIBRARIES = {
    "PkgConfig::SDL2", "PkgConfig::EPOXY", "PkgConfig::OPENAL", "PkgConfig::VORBISFILE",
    "PkgConfig::ENET", "PkgConfig::X11",
}

# Third-party headers and the link that brings each; a link may bring others along.
THIRD_PARTY_HEADERS = [
    ("boost/*", "Vantrell::Boost"),
    ("luabind/*", "Vantrell::Luabind"),
    ("lua.h", "PkgConfig::LUA51"), ("lauxlib.h", "PkgConfig::LUA51"),
    ("lualib.h", "PkgConfig::LUA51"), ("luaconf.h", "PkgConfig::LUA51"),
    ("physfs.h", "Vantrell::PhysFS"),
    ("utf8.h", "Vantrell::Utf8Cpp"), ("utf8/*", "Vantrell::Utf8Cpp"),
    ("zlib.h", "ZLIB::ZLIB"),
    ("stb_*.h", "Vantrell::Stb"),
]
THIRD_PARTY_BRINGS = {
    "Vantrell::Luabind": ["PkgConfig::LUA51", "Vantrell::Boost"],
    "luabind": ["PkgConfig::LUA51", "Vantrell::Boost"],
}

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def strip_cmake_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def calls(text, command):
    """The argument tokens of every call of command in a CMake text."""
    found = []
    for match in re.finditer(r"\b%s\s*\(" % re.escape(command), text):
        found.append(bracketed(text, match.end() - 1, "(", ")").split())
    return found


class Folder:
    def __init__(self, path):
        self.path = path
        self.library = None
        self.public = []
        self.private = []

    def links(self):
        return self.public + self.private


def read_folders(root):
    folders = {}
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = [d for d in subdirs
                      if not d.startswith(".") and d not in ("build", "tests", "bench", "fuzz")
                      and not d.startswith("build")]
        if "CMakeLists.txt" not in files:
            continue
        rel = os.path.relpath(directory, root).replace(os.sep, "/")
        with open(os.path.join(directory, "CMakeLists.txt"), encoding="utf-8") as f:
            text = strip_cmake_comments(f.read())
        libraries = calls(text, "vantrell_library")
        if not libraries:
            continue
        folder = Folder(rel)
        for tokens in libraries:
            folder.library = tokens[0]
            mode = None
            for token in tokens[1:]:
                if token in ("SOURCES", "LINKS", "PRIVATE_LINKS"):
                    mode = token
                elif mode == "LINKS":
                    folder.public.append(token)
                elif mode == "PRIVATE_LINKS":
                    folder.private.append(token)
        for tokens in calls(text, "target_link_libraries"):
            mode = "PUBLIC"
            for token in tokens[1:]:
                if token in ("PUBLIC", "PRIVATE", "INTERFACE"):
                    mode = token
                elif token.startswith("$") or token == folder.library:
                    continue
                elif mode == "PRIVATE":
                    folder.private.append(token)
                else:
                    folder.public.append(token)
        folders[rel] = folder
    return folders


def table_row(path):
    if path in TABLE:
        return path
    for key in TABLE:
        if fnmatch(path, key):
            return key
    return None


def allowed_folders(path, folders):
    """Every folder path that the table lets path use, directly or through others."""
    seen, todo = set(), list(TABLE.get(table_row(path), []))
    while todo:
        pattern = todo.pop()
        if pattern in seen:
            continue
        seen.add(pattern)
        todo.extend(TABLE.get(table_row(pattern) or pattern, []))
    return {p for p in list(folders) + list(TABLE)
            if p != path and any(fnmatch(p, pattern) for pattern in seen)}


def owner(path, folders):
    best = None
    for rel in folders:
        if path == rel or path.startswith(rel + "/"):
            if best is None or len(rel) > len(best):
                best = rel
    return best


def sources(root, folder, folders):
    base = os.path.join(root, folder.path)
    for directory, subdirs, files in os.walk(base):
        subdirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
            if owner(rel, folders) == folder.path:
                yield rel


def find_cycle(graph):
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for succ in sorted(graph.get(node, ())):
            if state.get(succ) == 1:
                return stack[stack.index(succ):] + [succ]
            if succ not in state:
                cycle = visit(succ)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def check(root):
    faults = []
    folders = read_folders(root)
    by_library = {f.library: f.path for f in folders.values()}

    # The links between folders and their table rows.
    graph = {}
    for folder in folders.values():
        if table_row(folder.path) is None:
            faults.append("%s: the folder has a library but no row in the layering table"
                          % folder.path)
            continue
        allowed = allowed_folders(folder.path, folders)
        graph[folder.path] = set()
        for link in folder.links():
            target = by_library.get(link)
            if target is None:
                if link in PLATFORM_LIBRARIES:
                    if not folder.path.startswith("compat/"):
                        faults.append("%s: links %s, which only compat/ may link"
                                      % (folder.path, link))
                    elif link in folder.public:
                        faults.append("%s: links %s PUBLIC; compat/ links it PRIVATE"
                                      % (folder.path, link))
                continue
            graph[folder.path].add(target)
            if target not in allowed:
                faults.append("%s: links %s (%s), which the layering table does not allow"
                              % (folder.path, link, target))
    cycle = find_cycle(graph)
    if cycle:
        faults.append("cycle: " + " -> ".join(cycle))

    # What each folder reaches: itself, its links and, through them, what they link
    # publicly; third-party libraries with what they bring.
    def reach(path):
        seen_folders, seen_other, todo = {path}, set(), [(path, True)]
        while todo:
            current, own = todo.pop()
            folder = folders[current]
            for link in folder.public + (folder.private if own else []):
                target = by_library.get(link)
                if target is None:
                    extra = [link] + THIRD_PARTY_BRINGS.get(link, [])
                    seen_other.update(extra)
                elif target not in seen_folders:
                    seen_folders.add(target)
                    todo.append((target, False))
        return seen_folders, seen_other

    for folder in sorted(folders.values(), key=lambda f: f.path):
        reached, libraries = reach(folder.path)
        in_compat = folder.path.startswith("compat/")
        for source in sources(root, folder, folders):
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for kind, header in INCLUDE.findall(text):
                if kind == '"':
                    candidates = [header, os.path.normpath(
                        os.path.join(os.path.dirname(source), header)).replace(os.sep, "/")]
                    path = next((c for c in candidates
                                 if os.path.isfile(os.path.join(root, c))), None)
                    if path is None:
                        faults.append("%s: includes \"%s\", which does not exist"
                                      % (source, header))
                        continue
                    target = owner(path, folders)
                    if target is not None and target not in reached:
                        faults.append("%s: includes %s, but %s does not link %s"
                                      % (source, path, folder.path, target))
                    continue
                if any(fnmatch(header, pattern) for pattern in PLATFORM_HEADERS):
                    if not in_compat:
                        faults.append("%s: includes <%s>; only compat/ touches the platform"
                                      % (source, header))
                    continue
                for pattern, link in THIRD_PARTY_HEADERS:
                    if fnmatch(header, pattern):
                        if link not in libraries:
                            faults.append("%s: includes <%s>, but %s does not link %s"
                                          % (source, header, folder.path, link))
                        break
    return faults


if __name__ == "__main__":
    sys.exit(run(check, name="layering"))
