#include "compat/window/Window.h"
#include "compat/window/null/NullWindowBackend.h"

#include <gtest/gtest.h>

TEST(WindowPlaceholder, Builds) { SUCCEED(); }
