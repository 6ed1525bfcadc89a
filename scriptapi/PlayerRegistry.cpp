/*
 * One static integer holds the whole registry, so a lookup just reads it and a registration
 * overwrites the previous user.
 */
#include "scriptapi/PlayerRegistry.h"

namespace {
int g_storedUser = 0;
}  // namespace

int PlayerToUser(int) { return g_storedUser; }

int UserToPlayer(int user) { return user == g_storedUser ? 1 : -1; }

void RegisterPlayer(int player, int user) {
  if (player == 1) g_storedUser = user;
}

void UnregisterPlayer(int player) {
  if (player == 1) g_storedUser = -1;
}
