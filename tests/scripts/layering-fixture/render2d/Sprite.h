/*
 * An empty Sprite class that also brings in Device.h and, through it, String.h.
 */
#pragma once
#include "zorn/Device.h"

class Sprite {};
