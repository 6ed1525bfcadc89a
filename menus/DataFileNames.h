#pragma once
// Names of files that scene, cut-scene and slide-show data give: read only when relative
// to the archive search path, so a data file cannot reach elsewhere.

#include "foundation/String.h"

// False for a name with a drive (a colon), a leading slash or backslash, or "..".
bool xIsSafeDataFileName(const cString& name);
