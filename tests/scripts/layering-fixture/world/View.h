/*
 * An empty View class at the end of the include chain through Sprite.h.
 */
#pragma once
#include "render2d/Sprite.h"

class View {};
