#include "foundation/String.h"

#include <string>

#include "compat/window/Window.h"
