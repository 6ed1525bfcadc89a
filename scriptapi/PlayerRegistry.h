#pragma once
// The player registry: which signed-in user plays as which player. This
// platform has one user, so one user id is kept, for player 1; it is 0 until a
// registration. Main thread only.

// The stored user id, whatever the player (-1 after player 1 was unregistered).
int PlayerToUser(int player);
// 1 for the stored user id, -1 for any other.
int UserToPlayer(int user);
// Stores the user for player 1; other players change nothing.
void RegisterPlayer(int player, int user);
// Stores -1 for player 1; other players change nothing.
void UnregisterPlayer(int player);
