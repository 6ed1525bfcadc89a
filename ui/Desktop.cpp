#include "ui/Desktop.h"

void cDesktop::CloseAllMenus() { m_calls.push_back("close"); }

// Drawn every frame: counted, not listed.
void cDesktop::BroadcastDraw(int32_t) { ++m_draws; }

void cDesktop::OffsetAllMenus(int dx, int dy) {
  m_calls.push_back("offset " + std::to_string(dx) + " " + std::to_string(dy));
}

void cDesktop::ReloadAllMenus() { m_calls.push_back("reload"); }
