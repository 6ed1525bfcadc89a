/*
 * Runs the window layer on real SDL: it creates windows with OpenGL contexts, asks the contexts
 * about themselves, and pushes events into SDL's queue to see what PumpMessage hands out. The
 * fixture installs the SDL backend before each test and shuts the layer down after it. Tests of
 * the pump first drain what window creation left behind, so that later messages can be tied to the
 * pushed events. A machine that can't create the windows fails these tests rather than skipping
 * them.
 */
#include "compat/window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using plat::Message;
using plat::MessageKind;
using plat::PumpResult;

// Drains the pump until it is idle or quits; returns the kinds of what it handed out.
std::vector<MessageKind> Drain(PumpResult* last = nullptr) {
  std::vector<MessageKind> kinds;
  // The bound keeps a pump that never goes idle from hanging the test. If it is reached, last
  // still says Dispatched, so a caller that expects Idle or Quit fails.
  for (int guard = 0; guard < 1000; ++guard) {
    Message message;
    const PumpResult result = plat::PumpMessage(&message);
    if (last) *last = result;
    if (result != PumpResult::Dispatched) break;
    kinds.push_back(message.kind);
  }
  return kinds;
}

// GoogleTest runs TearDown even after a failed ASSERT, so the layer is shut down however a test
// ends.
class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::InstallSdlWindowBackend(); }
  void TearDown() override { plat::ShutdownWindowLayer(); }
};

TEST_F(SdlWindowTest, HiddenWindowHasCurrentCoreContextOfItsSize) {
  plat::WindowHandle window = plat::CreateWindow("gl test", 320, 200, true, true);
  ASSERT_NE(window, nullptr) << plat::LastError();
  EXPECT_TRUE(plat::GLMakeCurrent(window));
  int width = 0, height = 0;
  plat::GLDrawableSize(window, &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);

  using GetIntegerv = void (*)(unsigned, int*);
  // Looked up only after the context is made current, since on some platforms the lookup depends
  // on the current context.
  auto getIntegerv = reinterpret_cast<GetIntegerv>(plat::GLGetProcAddress("glGetIntegerv"));
  ASSERT_NE(getIntegerv, nullptr);
  int major = 0, minor = 0, profile = 0;
  getIntegerv(0x821B /* major version */, &major);
  getIntegerv(0x821C /* minor version */, &minor);
  getIntegerv(0x9126 /* context profile mask */, &profile);
  // Puts the version into one number: 3.3 gives 33 and 4.1 gives 41.
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(profile & 0x1) << "core profile bit";

  // Nothing is checked here; it is enough that both calls return for a hidden window.
  plat::GLSetSwapInterval(0);
  plat::GLSwapBuffers(window);
  const plat::Rect client = plat::GetClientRect(window);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);
}

// The framebuffer of a GL window has 24 bits of depth and 8 of stencil unless the window
// is asked for none (what the graphics layer needs to draw with its depth-stencil surface
// straight into the window).
TEST_F(SdlWindowTest, GLWindowHasADepthStencilBufferUnlessAskedForNone) {
  // The default framebuffer's attachments, through the context's own entry point.
  using GetAttachment = void (*)(unsigned, unsigned, unsigned, int*);
  constexpr unsigned kFramebuffer = 0x8D40, kDepth = 0x1801, kStencil = 0x1802;
  // kObjectType asks what is attached: kDefault means a buffer of the window itself, and 0 that
  // there is none.
  constexpr unsigned kObjectType = 0x8CD0, kDefault = 0x8218, kDepthSize = 0x8216,
                     kStencilSize = 0x8217;
  for (const bool asked : {true, false}) {
    plat::WindowOptions options;
    options.hidden = true;
    options.depthStencil = asked;
    plat::WindowHandle window = plat::CreateWindow("depth", 64, 48, options);
    ASSERT_NE(window, nullptr) << plat::LastError();
    ASSERT_TRUE(plat::GLMakeCurrent(window));
    auto attachment = reinterpret_cast<GetAttachment>(
        plat::GLGetProcAddress("glGetFramebufferAttachmentParameteriv"));
    ASSERT_NE(attachment, nullptr);
    // The types start at -1, which is neither expected answer, so a query that writes nothing
    // fails the test.
    int depthType = -1, stencilType = -1, depth = 0, stencil = 0;
    attachment(kFramebuffer, kDepth, kObjectType, &depthType);
    attachment(kFramebuffer, kStencil, kObjectType, &stencilType);
    EXPECT_EQ(depthType, asked ? int(kDefault) : 0) << asked;
    EXPECT_EQ(stencilType, asked ? int(kDefault) : 0) << asked;
    // OpenGL reports an error when asked for the size of an attachment that doesn't exist.
    if (asked) {
      attachment(kFramebuffer, kDepth, kDepthSize, &depth);
      attachment(kFramebuffer, kStencil, kStencilSize, &stencil);
      EXPECT_EQ(depth, 24);
      EXPECT_EQ(stencil, 8);
    }
    plat::DestroyWindow(window);
  }
}

// The parameter is true for the window's close event and false for the quit event.
class SdlCloseTest : public SdlWindowTest, public ::testing::WithParamInterface<bool> {};

// A close request from the window manager, or a quit request (Ctrl+C, logout).
INSTANTIATE_TEST_SUITE_P(WindowEventOrQuit, SdlCloseTest, ::testing::Bool());

// The request becomes a Close message, which the default procedure answers by destroying the
// window. Destroy then reaches the procedure below, which posts quit code 3, and the pump returns
// Quit. Destroy goes straight to the procedure and not through the pump, so Close is the last kind
// drained.
TEST_P(SdlCloseTest, PumpRunsAndCloseRequestEndsIt) {
  bool destroyed = false;
  plat::WindowOptions options;
  options.hidden = true;
  options.procedure = [&](const Message& message) -> plat::MessageResult {
    if (message.kind == MessageKind::Destroy) {
      destroyed = true;
      plat::PostQuitMessage(3);
      return 0;
    }
    return plat::DefaultWindowProcedure(message);
  };
  plat::WindowHandle window = plat::CreateWindow("pump", 64, 64, options);
  ASSERT_NE(window, nullptr) << plat::LastError();

  PumpResult last = PumpResult::Dispatched;
  Drain(&last);
  EXPECT_EQ(last, PumpResult::Idle);

  SDL_Event close{};
  if (GetParam()) {
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL gives no window the id 0, yet the request has to reach the one window there is.
    close.window.windowID = 0;
  } else {
    close.type = SDL_QUIT;
  }
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on failure.
  ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();

  const std::vector<MessageKind> kinds = Drain(&last);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(plat::IsWindow(window));
  EXPECT_EQ(last, PumpResult::Quit);
  EXPECT_EQ(plat::QuitExitCode(), 3);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), MessageKind::Close);
}

TEST_F(SdlWindowTest, PushedInputComesOutAsMessages) {
  plat::WindowHandle window = plat::CreateWindow("input", 200, 100, true, true);
  ASSERT_NE(window, nullptr) << plat::LastError();
  Drain();

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_LEFT;
  key.key.keysym.sym = SDLK_LEFT;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "\xF0\x9F\x98\x80", sizeof(text.text.text));  // U+1F600
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // Only the whole-notch field is set: -2 * 120 gives the -240 expected below.
  wheel.wheel.y = -2;
  ASSERT_EQ(SDL_PushEvent(&wheel), 1);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.clicks = 2;
  click.button.x = 12;
  click.button.y = 34;
  ASSERT_EQ(SDL_PushEvent(&click), 1);
  SDL_Event maximized{};
  maximized.type = SDL_WINDOWEVENT;
  maximized.window.event = SDL_WINDOWEVENT_MAXIMIZED;
  ASSERT_EQ(SDL_PushEvent(&maximized), 1);

  std::vector<Message> messages;
  for (int guard = 0; guard < 100; ++guard) {
    Message message;
    if (plat::PumpMessage(&message) != PumpResult::Dispatched) break;
    // The window system may put messages of its own in between. Keeping only the pushed kinds
    // makes the positions below predictable.
    if (message.kind == MessageKind::KeyDown || message.kind == MessageKind::Char ||
        message.kind == MessageKind::MouseWheel ||
        message.kind == MessageKind::LButtonDoubleClick ||
        message.kind == MessageKind::SysCommand) {
      messages.push_back(message);
    }
  }
  // Five events give six messages, because the emoji needs two Chars.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0].virtualKey, plat::vk::Left);
  EXPECT_TRUE(messages[0].extended);
  EXPECT_EQ(messages[0].window, window);
  // No release was pushed, so the key still counts as held.
  EXPECT_TRUE(plat::IsKeyDown(plat::vk::Left));
  EXPECT_EQ(messages[1].character, 0xD83D);
  EXPECT_EQ(messages[2].character, 0xDE00);
  EXPECT_EQ(messages[3].wheelDelta, -240);
  EXPECT_EQ(messages[4].kind, MessageKind::LButtonDoubleClick);
  EXPECT_EQ(messages[4].x, 12);
  int32_t x = 0, y = 0;
  // The position follows the pushed click, not the real pointer.
  plat::GetCursorPosition(window, &x, &y);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(messages[5].sysCommand, plat::SysCommand::Maximize);
}

}  // namespace
