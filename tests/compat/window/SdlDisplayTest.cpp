// The SDL window on an X server whose screen offers one mode (Xvfb, started by the test,
// with no window manager): the window the server really shows, read through Xlib, has the
// size the layer reports, in full screen and windowed, and a frame drawn for that size
// covers it to its far corner. Then the same server with a window manager (openbox): the
// frame it puts round the window comes late, and the layer takes it off the usable area.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "compat/window/Window.h"
#include "tests/compat/VirtualDisplay.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& other) const {
    return width == other.width && height == other.height;
  }
};

std::ostream& operator<<(std::ostream& out, const Size& size) {
  return out << size.width << " x " << size.height;
}

// An X request the server refused (a read outside what the window shows): counted, so
// that the test fails on it rather than the default handler ending the process.
int g_xErrors = 0;
int CountXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

// The window named `title` among the X server's top-level windows, or 0.
Window FindWindow(Display* display, Window parent, const std::string& title) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found) found = FindWindow(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

struct DisplayCase {
  const char* name;
  bool windowed;  // as created, asked for 640 x 480
  // What follows the creation: nothing, or a switch (with the size a window takes).
  std::function<void(plat::WindowHandle)> then;
  Size expected;
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

const DisplayCase kCases[] = {
    {"full screen", false, nullptr, {kScreenWidth, kScreenHeight}},
    {"windowed", true, nullptr, {640, 480}},
    {"windowed, then full screen",
     true,
     [](plat::WindowHandle window) { plat::SetFullscreen(window, true); },
     {kScreenWidth, kScreenHeight}},
    {"full screen, then windowed at 800 x 600",
     false,
     [](plat::WindowHandle window) {
       plat::SetFullscreen(window, false);
       plat::SetWindowSize(window, 800, 600);
     },
     {800, 600}},
};

class SdlDisplayTest : public ::testing::TestWithParam<DisplayCase> {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    m_server = std::make_unique<testing_compat::VirtualDisplay>(
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24");
    ASSERT_FALSE(m_server->name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", m_server->name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    plat::InstallSdlWindowBackend();
    m_x = XOpenDisplay(m_server->name().c_str());
    ASSERT_NE(m_x, nullptr);
    XSetErrorHandler(&CountXError);
    g_xErrors = 0;
  }
  void TearDown() override {
    plat::ShutdownWindowLayer();
    if (m_x) XCloseDisplay(m_x);
    m_server.reset();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  // The window's size as the X server has it, once it has settled (the server takes
  // size requests one after another, within a minute however loaded the machine): the
  // last size read.
  Size ServerSize(Window window, const Size& awaited) {
    Size size;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      plat::PumpMessage();
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(m_x, window, &attributes))
        size = Size{attributes.width, attributes.height};
      if (size == awaited) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return size;
  }

  std::unique_ptr<testing_compat::VirtualDisplay> m_server;
  Display* m_x = nullptr;
};

TEST_P(SdlDisplayTest, WindowTheServerShowsHasTheReportedSizeAndTheFrameCoversIt) {
  const DisplayCase& c = GetParam();
  plat::WindowOptions options;
  options.windowed = c.windowed;
  plat::WindowHandle window = plat::CreateWindow("display test", 640, 480, options);
  ASSERT_NE(window, nullptr) << plat::LastError();
  EXPECT_EQ(SDL_GetNumDisplayModes(0), 1) << "the screen offers one mode";
  if (c.then) c.then(window);
  const Window x = FindWindow(m_x, DefaultRootWindow(m_x), "display test");
  ASSERT_NE(x, 0u);
  const Size shown = ServerSize(x, c.expected);
  EXPECT_EQ(shown, c.expected) << "the window the server shows";
  if (c.expected == (Size{kScreenWidth, kScreenHeight})) {
    // Full screen at the display's origin: all of it shows.
    int left = -1, top = -1;
    Window child = 0;
    XTranslateCoordinates(m_x, x, DefaultRootWindow(m_x), 0, 0, &left, &top, &child);
    EXPECT_EQ((Size{left, top}), (Size{0, 0})) << "the window's place on the screen";
  }
  const plat::Rect client = plat::GetClientRect(window);
  EXPECT_EQ((Size{client.right, client.bottom}), shown) << "the client area reported";
  Size drawable;
  plat::GLDrawableSize(window, &drawable.width, &drawable.height);
  EXPECT_EQ(drawable, shown) << "the drawable reported";

  // Frames cleared to one colour reach the far corner of what the server shows (the
  // driver may take a frame to follow a window that changed size, as a game's next frame
  // would).
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned);
  using Finish = void (*)();
  auto clearColor = reinterpret_cast<ClearColor>(plat::GLGetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<Clear>(plat::GLGetProcAddress("glClear"));
  auto finish = reinterpret_cast<Finish>(plat::GLGetProcAddress("glFinish"));
  ASSERT_TRUE(clearColor && clear && finish);
  ASSERT_TRUE(plat::GLMakeCurrent(window));
  for (int frame = 0; frame < 3; ++frame) {
    clearColor(1.0f, 0.0f, 0.0f, 1.0f);
    clear(0x4000 /* colour buffer */);
    plat::GLSwapBuffers(window);
    finish();
  }
  XSync(m_x, False);
  for (const Size& corner : {Size{0, 0}, Size{shown.width - 1, shown.height - 1}}) {
    XImage* image = XGetImage(m_x, x, corner.width, corner.height, 1, 1, AllPlanes, ZPixmap);
    XSync(m_x, False);
    EXPECT_EQ(g_xErrors, 0) << "the server refused to read " << corner;
    ASSERT_NE(image, nullptr) << corner;
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u) << "at " << corner;
    XDestroyImage(image);
  }
  plat::DestroyWindow(window);
}

std::string CaseName(const ::testing::TestParamInfo<DisplayCase>& info) {
  static const char* const kNames[] = {"FullScreen", "Windowed", "WindowedThenFullScreen",
                                       "FullScreenThenWindowed"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(OneModeScreen, SdlDisplayTest, ::testing::ValuesIn(kCases), CaseName);

// A CARDINAL list property of a window (empty when it has none).
std::vector<long> CardinalProperty(Display* display, Window window, const char* name) {
  std::vector<long> values;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const long* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

// The window manager frames the window a little after it shows, and again after it leaves
// full screen: the window hears of it, and the usable area has the frame the window manager
// says it put there (_NET_FRAME_EXTENTS) taken off, at once after leaving full screen too.
// A window back from full screen and put at the usable area's corner has its frame's
// corner at the display's, whether the window manager has framed it again yet or not.
TEST_F(SdlDisplayTest, UnderAWindowManagerTheLateFrameIsTakenOffTheUsableArea) {
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openbox";
  testing_compat::WindowManager manager;
  const Window root = DefaultRootWindow(m_x);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CardinalProperty(m_x, root, "_NET_SUPPORTING_WM_CHECK").empty() &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(CardinalProperty(m_x, root, "_NET_SUPPORTING_WM_CHECK").empty())
      << "the window manager did not start";

  int framings = 0;
  plat::WindowOptions options;
  options.procedure = [&framings](const plat::Message& message) -> plat::MessageResult {
    if (message.kind == plat::MessageKind::FrameChanged) ++framings;
    return plat::DefaultWindowProcedure(message);
  };
  plat::WindowHandle window = plat::CreateWindow("framed test", 640, 480, options);
  ASSERT_NE(window, nullptr) << plat::LastError();
  const auto pumpUntilFramed = [&](int framed) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (framings < framed && std::chrono::steady_clock::now() < deadline) {
      plat::PumpMessage();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return framings >= framed;
  };
  ASSERT_TRUE(pumpUntilFramed(1));
  const Window x = FindWindow(m_x, root, "framed test");
  ASSERT_NE(x, 0u);
  const std::vector<long> extents = CardinalProperty(m_x, x, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u);  // left, right, top, bottom
  ASSERT_GT(extents[2], 0) << "a title bar";
  const auto expectFramed = [&](const char* when) {
    const plat::FrameMetrics metrics = plat::GetFrameMetrics(window);
    EXPECT_EQ(metrics.usableWidth, kScreenWidth - extents[0] - extents[1]) << when;
    EXPECT_EQ(metrics.usableHeight, kScreenHeight - extents[2] - extents[3]) << when;
    EXPECT_EQ(metrics.usableLeft, extents[0]) << when;
    EXPECT_EQ(metrics.usableTop, extents[2]) << when;
  };
  expectFramed("framed");

  ASSERT_TRUE(plat::SetFullscreen(window, true));
  // Full screen, the window manager takes its frame away.
  const auto bare = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CardinalProperty(m_x, x, "_NET_FRAME_EXTENTS") != std::vector<long>(4, 0) &&
         std::chrono::steady_clock::now() < bare)
    plat::PumpMessage();
  expectFramed("full screen");
  ASSERT_TRUE(plat::SetFullscreen(window, false));
  expectFramed("just out of full screen");
  plat::SetWindowPosition(window, int(extents[0]), int(extents[2]));
  plat::SetWindowSize(window, 800, 600);
  ASSERT_TRUE(pumpUntilFramed(2)) << "framed again";
  // The server places the window once the window manager has taken the move.
  int left = -1, top = -1;
  const auto placed = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    plat::PumpMessage();
    Window child = 0;
    XTranslateCoordinates(m_x, x, root, 0, 0, &left, &top, &child);
  } while (top != extents[2] && std::chrono::steady_clock::now() < placed);
  EXPECT_EQ(left, extents[0]) << "the frame's left edge at the display's";
  EXPECT_EQ(top, extents[2]) << "the title bar on the display";
  expectFramed("framed again");
  plat::DestroyWindow(window);
}

}  // namespace
