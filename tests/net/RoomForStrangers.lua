-- Room for strangers beside the demo's three games: the host offers eight places instead of
-- the demo's four. Added at the end of the start-up script of a copy of the demo
-- (scripts/net-flood-session.sh; tests/app/VantrellNetworkRunTest.cpp), it wraps the
-- session's creation, which the demo's network script calls as it hosts.
local createGame = mp_create_game
function mp_create_game(kind, name, player, data, maxPlayers, callback)
  createGame(kind, name, player, data, math.max(maxPlayers, 8), callback)
end
