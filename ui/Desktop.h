#pragma once
// cDesktop: the stack of open menus. What the shell and the graphics layer need of
// it until the menus arrive: closing all menus, the per-frame draw broadcast, and the
// shift and reload of every open menu when the screen's aspect changes. The calls are
// counted so that the shell's order can be checked.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Singleton.h"

class cDesktop : public Singleton<cDesktop> {
 public:
  cDesktop() = default;

  void CloseAllMenus();
  void BroadcastDraw(int32_t time);
  void OffsetAllMenus(int dx, int dy);
  void ReloadAllMenus();

  // What was asked, in order ("close", "draw", "offset dx dy", "reload").
  const std::vector<std::string>& GetCalls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }
  int GetDrawCount() const { return m_draws; }

 private:
  std::vector<std::string> m_calls;
  int m_draws = 0;
};
