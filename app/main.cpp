// Entry point of the game executable: the one application object is built by a static
// initialiser, then WinMain runs the start-up, the main loop and the shutdown.

#include "app/VantrellApplication.h"
#include "app/WinMain.h"
#include "compat/window/Window.h"

namespace {
VantrellApplication g_application;
}  // namespace

int main(int argc, char** argv) {
  const int code = WinMain(nullptr, argc, argv);
  // The window layer ends here, where its display is still there to be asked; at exit it
  // would leave everything to the system.
  plat::ShutdownWindowLayer();
  return code;
}
