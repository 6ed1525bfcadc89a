/*
 * An empty Device class whose header includes String.h from foundation.
 */
#pragma once
#include "foundation/String.h"

class Device {};
