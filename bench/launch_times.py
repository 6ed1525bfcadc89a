#!/usr/bin/env python3
"""Times the game's launch as a player sees it, on a virtual X display of its own.

    bench/launch_times.py [--game PATH] [--data DIR] [--against PATH [--against-data DIR]]
                          [--runs N] [--display :77] [--busy N] [--cores LIST] [--windowed]
                                                               (from the project's root)

Each run starts the game on a scratch copy of demo/ (or of --data, the data an older build
goes with) and watches the display from outside
(every 5 ms, through libX11): the moment the game's window is mapped, the first moment the
loading screen's panel shows in it, and the first moment the main menu's panel shows. The
game is then closed (SIGTERM, as closing the window). The runs go twice: on the machine as
it is ("idle"), then beside busy loops (three per core used, unless --busy gives their
number). --cores confines the game and the loops to those processors (taskset's list, "0-1"),
so that the loaded runs need not load the whole machine. It prints each run's figures in ms
from the launch and the medians. With --against (an older build, with the data it goes with)
the two games are run in turn, run by run, so that both meet the same load. Nothing is timed against a limit: the figures are for
reading.

The display is Xvfb's, 1366 x 768 (started on --display, ":77" by default, and stopped at
the end); the game runs full screen unless --windowed (then a window of 1366 x 768).
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 1366, 768
OFFSET = (WIDTH - 1024) // 2  # where the 1024 x 768 layout starts on the wide screen
# The loading screen's panel (320 x 96 at (352, 336) of the layout) and the main menu's
# (400 x 480 at (312, 144)): points of each clear of their texts, bars and buttons.
LOADING_POINTS = [(362, 346), (662, 346), (362, 424), (662, 424), (520, 350)]
LOADING_COLOUR = 0x3A5F8F
MENU_POINTS = [(330, 200), (330, 600), (694, 200), (694, 600)]
MENU_COLOUR = 0x28405C


class XImage(ctypes.Structure):
    pass


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class Display:
    """The few libX11 calls the watch needs."""

    def __init__(self, name):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_char_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(XWindowAttributes)]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        x.XSetErrorHandler(ctypes.cast(self.handler, ctypes.c_void_p))
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)
        self.root = x.XDefaultRootWindow(self.display)

    def game_window(self):
        """The top-level window whose name holds "Vantrell", or 0."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(root),
                                 ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(count)):
            return 0
        found = 0
        for i in range(count.value):
            name = ctypes.c_char_p()
            if self.x.XFetchName(self.display, children[i], ctypes.byref(name)) and name.value:
                if b"Vantrell" in name.value:
                    found = children[i]
                self.x.XFree(name)
            if found:
                break
        if children:
            self.x.XFree(children)
        return found

    def viewable(self, window):
        attributes = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    def pixel(self, x, y):
        image = self.x.XGetImage(self.display, self.root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        value = self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x.XDestroyImage(image)
        return value


def close(a, b, tolerance=24):
    return all(abs((a >> s & 0xFF) - (b >> s & 0xFF)) <= tolerance for s in (0, 8, 16))


def shows(display, points, colour):
    """Whether most of the layout's points show the colour."""
    hits = 0
    for (x, y) in points:
        value = display.pixel(OFFSET + x, y)
        hits += 1 if value is not None and close(value, colour) else 0
    return hits * 2 > len(points)


def one_run(args, display, prefix, scratch, game, source):
    data = os.path.join(scratch, "demo")
    if os.path.exists(data):
        shutil.rmtree(data)
    shutil.copytree(source, data)
    home = os.path.join(scratch, "home")
    shutil.rmtree(home, ignore_errors=True)
    config = os.path.join(home, "config", "Morvane", "Vantrell")
    os.makedirs(config)
    with open(os.path.join(config, "settings"), "w") as settings:
        settings.write("# settings: kind, name, value; one value a line\n")
        settings.write('number "screen" %d\n' % (1 if args.windowed else 0))
    env = dict(os.environ, DISPLAY=args.display, SDL_VIDEODRIVER="x11",
               VANTRELL_DOCUMENTS_DIR=os.path.join(home, "docs"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home,
               VANTRELL_SOUND_CAPTURE=os.path.join(home, "sound.wav"))
    command = prefix + [game, "-r", "%dx%d" % (WIDTH, HEIGHT)]
    start = time.monotonic()
    game = subprocess.Popen(command, cwd=data, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    figures = {"window": None, "loading": None, "menu": None}
    window = 0
    while time.monotonic() - start < args.limit and game.poll() is None:
        now = (time.monotonic() - start) * 1000.0
        if not window:
            window = display.game_window()
        if window and figures["window"] is None and display.viewable(window):
            figures["window"] = now
        if figures["window"] is not None:
            if figures["loading"] is None and shows(display, LOADING_POINTS, LOADING_COLOUR):
                figures["loading"] = now
            if shows(display, MENU_POINTS, MENU_COLOUR):
                figures["menu"] = now
                break
        time.sleep(0.005)
    if game.poll() is None:
        game.send_signal(signal.SIGTERM)
        try:
            game.wait(20)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()
    return figures


def show(label, runs):
    print(label)
    print("  run   window   loading screen   main menu   (ms from the launch)")
    for index, figures in enumerate(runs, 1):
        cells = ["%8s" % ("-" if figures[k] is None else "%.0f" % figures[k])
                 for k in ("window", "loading", "menu")]
        print("  %3d %s %16s %11s" % (index, cells[0], cells[1], cells[2]))
    medians = []
    for key in ("window", "loading", "menu"):
        values = [figures[key] for figures in runs if figures[key] is not None]
        medians.append("%.0f" % statistics.median(values) if values else "-")
    print("  median %5s %16s %11s" % tuple(medians))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", default=os.path.join(HERE, "build/default/app/vantrell"))
    parser.add_argument("--data", default=os.path.join(HERE, "demo"))
    parser.add_argument("--against", default=None)
    parser.add_argument("--against-data", default=None)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--display", default=":77")
    parser.add_argument("--busy", type=int, default=None)
    parser.add_argument("--cores", default=None)
    parser.add_argument("--windowed", action="store_true")
    parser.add_argument("--limit", type=float, default=90.0, help="seconds a run may take")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.data = os.path.abspath(args.data)
    games = [(args.game, args.data)]
    if args.against:
        games.append((os.path.abspath(args.against),
                      os.path.abspath(args.against_data or args.data)))
    if not os.access(args.game, os.X_OK):
        sys.exit("no %s: build the game first" % args.game)
    prefix = ["taskset", "-c", args.cores] if args.cores else []
    cores = os.cpu_count()
    if args.cores:
        cores = len(os.sched_getaffinity(0) & set(parse_cores(args.cores)))
    busy = args.busy if args.busy is not None else 3 * cores

    server = subprocess.Popen(["Xvfb", args.display, "-screen", "0",
                               "%dx%dx24" % (WIDTH, HEIGHT), "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    scratch = tempfile.mkdtemp(prefix="launch-times.")
    loops = []
    try:
        display = None
        for _ in range(200):
            try:
                display = Display(args.display)
                break
            except RuntimeError:
                time.sleep(0.05)
        if not display:
            sys.exit("Xvfb did not start on " + args.display)
        print("display %s %dx%d, %s, %d processors%s" % (
            args.display, WIDTH, HEIGHT, "windowed" if args.windowed else "full screen",
            cores, " (" + args.cores + ")" if args.cores else ""))
        def runs():
            figures = [[] for _ in games]
            for _ in range(args.runs):
                for index, (game, source) in enumerate(games):
                    figures[index].append(one_run(args, display, prefix, scratch, game, source))
            return figures

        idle = runs()
        load = os.getloadavg()[0]
        for _ in range(busy):
            loops.append(subprocess.Popen(prefix + [sys.executable, "-c", "while True: pass"]))
        time.sleep(1.0)
        loaded = runs()
        for index, (game, _) in enumerate(games):
            print(game)
            show("idle (the machine as it is; load average %.1f)" % load, idle[index])
            show("beside %d busy loops" % busy, loaded[index])
    finally:
        for loop in loops:
            loop.kill()
        for loop in loops:
            loop.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(scratch, ignore_errors=True)


def parse_cores(text):
    cores = []
    for part in text.split(","):
        if "-" in part:
            low, high = part.split("-")
            cores.extend(range(int(low), int(high) + 1))
        else:
            cores.append(int(part))
    return cores


if __name__ == "__main__":
    main()
