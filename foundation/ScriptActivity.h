#pragma once
// Whether a script is running at this moment. Engine code that is about to free
// something a caller further up the stack may still be using (a menu's widget tree, read
// again from a script's call) asks it and defers the freeing while the answer is yes:
// every call a script makes into the engine happens inside a script that is running,
// and the engine frames below it may hold what the script let go of. The script host
// installs the probe while its state lives; without one the answer is no. Main thread
// only.

using ScriptActivityProbe = bool (*)();

void xSetScriptActivityProbe(ScriptActivityProbe probe);
bool xIsScriptRunning();
