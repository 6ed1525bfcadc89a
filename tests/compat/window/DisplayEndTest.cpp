// The layer's end for a lost display, in a process of its own each time (the end is the
// process's): the loss is told, the handler runs and finds that nothing it asks of the
// layer reaches the backend any more, and the process ends with the display's exit code,
// at once when the handler's own work meets the loss again, after the grace time when the
// handler never returns.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "compat/window/Window.h"
#include "compat/window/WindowBackend.h"
#include "compat/window/null/NullWindowBackend.h"

namespace {

plat::NullWindowBackend* g_null = nullptr;
plat::WindowHandle g_window = nullptr;
plat::WindowHandle g_other = nullptr;
plat::WindowObject* g_currentContext = nullptr;  // before the loss

void Say(const char* text) {
  if (write(STDERR_FILENO, text, std::char_traits<char>::length(text)) < 0) _exit(12);
}

// Asks the layer everything a game's end might, then looks at what reached the backend;
// then meets the loss again.
void CheckNothingReachesTheDisplay() {
  if (!plat::IsDisplayLost()) _exit(10);
  plat::SetWindowTitle(g_window, "after the loss");
  plat::ShowWindow(g_window, false);
  plat::SetFullscreen(g_window, true);
  plat::WarpCursor(g_window, 5, 5);
  plat::GLMakeCurrent(g_other);
  plat::GLSwapBuffers(g_window);
  int dispatched = 0;
  while (plat::PumpMessage() == plat::PumpResult::Dispatched) ++dispatched;
  const plat::NullWindow* window = plat::NullWindowBackend::Get(g_window);
  if (dispatched != 0 || window->title != "before" || !window->shown || window->fullscreen ||
      window->swaps != 0 || !g_null->warps().empty() ||
      g_null->currentContext() != g_currentContext)
    _exit(11);
  plat::DestroyWindow(g_window);
  if (g_null->destroyedWindows() != 0) _exit(11);
  Say("the handler found the display untouched\n");
  plat::EndForLostDisplay(":again");
}

void NeverReturn() {
  Say("the handler waits for ever\n");
  for (;;) pause();
}

struct EndCase {
  const char* name;
  void (*handler)();
  const char* handlerSaid;
  const char* endSaid;  // after the handler, or empty
};

TEST(DisplayEndTest, ALostDisplayIsToldAndEndsTheProcessWithoutReachingTheDisplayAgain) {
  const EndCase cases[] = {
      {"the handler's work meets the loss again", &CheckNothingReachesTheDisplay,
       "the handler found the display untouched", ""},
      {"the handler never returns", &NeverReturn, "the handler waits for ever",
       "The end after the display was lost is taking too long: ending now"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    int error[2];
    ASSERT_EQ(pipe(error), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(error[0]);
      dup2(error[1], STDERR_FILENO);
      g_null = &plat::InstallNullWindowBackend();
      g_window = plat::CreateWindow("before", 640, 480);
      g_other = plat::CreateWindow("other", 320, 240);
      if (!g_window || !g_other || !plat::GLMakeCurrent(g_window)) _exit(13);
      g_currentContext = g_null->currentContext();
      // A message the system had said: after the loss nothing more is taken from it.
      plat::Message moved;
      moved.kind = plat::MessageKind::MouseMove;
      g_null->Inject(moved);
      plat::SetDisplayLostHandler(c.handler);
      plat::EndForLostDisplay(":test");
    }
    ASSERT_GT(child, 0);
    close(error[1]);
    // Read to its end, which the child's end makes (it is given far more than its grace
    // time; one still running then is killed).
    std::string said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      pollfd ready{error[0], POLLIN, 0};
      if (poll(&ready, 1, 100) > 0) {
        char buffer[256];
        const ssize_t got = read(error[0], buffer, sizeof buffer);
        if (got <= 0) break;
        said.append(buffer, static_cast<size_t>(got));
      } else if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the process did not end";
        kill(child, SIGKILL);
        break;
      }
    }
    close(error[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; said:\n" << said;
    EXPECT_EQ(WEXITSTATUS(status), plat::kDisplayLostExitCode) << said;
    const std::string told =
        "The display :test was lost (the connection to its X server broke): the game ends (exit "
        "code 4)\n";
    EXPECT_EQ(said.rfind(told, 0), 0u) << said;
    const size_t handler = said.find(c.handlerSaid);
    EXPECT_NE(handler, std::string::npos) << said;
    EXPECT_EQ(said.find(":again"), std::string::npos) << "told once: " << said;
    if (*c.endSaid) {
      EXPECT_NE(said.find(c.endSaid, handler), std::string::npos) << said;
    }
  }
}

}  // namespace
