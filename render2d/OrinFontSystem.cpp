#include "render2d/OrinFontSystem.h"

namespace {
int g_lost = 0;
int g_reset = 0;
int g_unloads = 0;
}  // namespace

void cOrinFontSystem::OnLostDevice() { ++g_lost; }
void cOrinFontSystem::OnResetDevice() { ++g_reset; }
void cOrinFontSystem::UnloadAllFonts() { ++g_unloads; }
int cOrinFontSystem::GetLostCount() { return g_lost; }
int cOrinFontSystem::GetResetCount() { return g_reset; }
int cOrinFontSystem::GetUnloadCount() { return g_unloads; }
