#include "render2d/Sprite.h"
