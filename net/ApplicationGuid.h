#pragma once
// The identifier under which the application's sessions are found.

#include "compat/dplay8/DPlay8.h"
#include "foundation/String.h"

// The identifier under which the application's sessions are found: derived from the
// application name (the name hash seeds a cDice, whose draws fill the fields), so that
// every peer running the same application derives the same one.
GUID MakeApplicationGuid(const cString& applicationName);
// For the application named in the process-wide settings record.
GUID MakeApplicationGuid();
