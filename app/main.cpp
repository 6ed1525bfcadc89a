// Entry point of the game executable: the one application object is built by a static
// initialiser, then WinMain runs the start-up, the main loop and the shutdown.

#include "app/VantrellApplication.h"
#include "app/WinMain.h"

namespace {
VantrellApplication g_application;
}  // namespace

int main(int argc, char** argv) { return WinMain(nullptr, argc, argv); }
