#pragma once
// VantrellApplication: the game's own application class and the one application object
// of the process. It gives the engine the game's identity (name "Vantrell", company
// path "Morvane\Vantrell", save extension "vtrsave", sprite rendering), selects the
// "_eu" language folders and, once the engine start-up has run the start-up script and
// OnStart, registers the game's own script modules: the
// particle library and the computer player's functions. So the start-up script and
// OnStart run before those exist; the load, OnLoaded and every frame after them can use
// them.

#include "app/OrinGameApplication.h"

class VantrellApplication : public OrinGameApplication {
 public:
  VantrellApplication();
  ~VantrellApplication() override;

  static ApplicationSettings MakeSettings();

  int Initialize(void* module, int argc, const char16_t** argv) override;
  void OnStarted() override;
};
