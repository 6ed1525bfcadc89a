effect 1
include "common.fxh"
include missing.fxh
