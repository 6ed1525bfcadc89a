/*
 * Holds the probe in one file-local pointer, tested for null before each call.
 */
#include "foundation/ScriptActivity.h"

namespace {

ScriptActivityProbe g_probe = nullptr;

}  // namespace

void xSetScriptActivityProbe(ScriptActivityProbe probe) { g_probe = probe; }

bool xIsScriptRunning() { return g_probe != nullptr && g_probe(); }
