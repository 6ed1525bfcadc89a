#include "zorn/Device.h"
