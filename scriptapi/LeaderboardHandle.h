#pragma once
// The leaderboard handle that scripts hold (script class "LeaderboardHandle",
// no members): scripts only pass its values back. No leaderboard service hands
// one out on this platform.
#include <cstdint>

struct SteamLeaderboard_handle {
  uint64_t value = 0;
};
