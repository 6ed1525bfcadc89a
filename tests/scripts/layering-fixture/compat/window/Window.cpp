/*
 * Defines PumpMessage to do nothing, beside includes of SDL and unistd.
 */
#include "compat/window/Window.h"

#include <SDL.h>
#include <unistd.h>

void PumpMessage() {}
