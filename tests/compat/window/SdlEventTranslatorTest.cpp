#include "compat/window/sdl/SdlEventTranslator.h"

#include <gtest/gtest.h>
