/*
 * Holds the one installed application pointer, which starts null and is swapped without taking
 * ownership.
 */
#include "Platform/PC/Source/ApplicationHooks.h"

namespace {
ApplicationHooks* g_hooks = nullptr;
}  // namespace

ApplicationHooks* xGetApplicationHooks() { return g_hooks; }

ApplicationHooks* xSetApplicationHooks(ApplicationHooks* hooks) {
  ApplicationHooks* previous = g_hooks;
  g_hooks = hooks;
  return previous;
}
