// Script family: multiplayer. The mp_ functions over CommsSystem, the class MPAddress
// (the weak address of a found host, without members), and the constant classes
// NetworkError, NetworkConnectionType and NetworkMessageIdent. mp_init installs the
// game-message receiver CommsMessageHandler.
//
// Ownership at the boundary: found hosts belong to CommsSystem, which empties its list
// when a new search starts; a script's MPAddress then refers to nothing, and joining it
// reports -1. The Lua functions a script hands over are kept by CommsSystem as LuaRefs,
// on the main Lua state whatever coroutine gave them: one whose state has gone is neither
// called nor released into another state. Their errors are reported and never reach
// the network service.
#include <boost/weak_ptr.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

extern "C" {
#include <lua.h>
}

#include "foundation/Debug.h"
#include "game/CommsMessageHandler.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
typedef boost::weak_ptr<MPAddress> AddressRef;

struct NetworkErrorConstants {};
struct NetworkConnectionTypeConstants {};
struct NetworkMessageIdentConstants {};

// A Lua function the service keeps: nothing for a value that is no function.
LuaRef Store(const luabind::object& function) {
  return luabind::type(function) == LUA_TFUNCTION ? LuaRef(function) : LuaRef();
}

CommsSystem::ResultCallback ResultOf(const luabind::object& function) {
  const LuaRef stored = Store(function);
  if (!stored.IsSet()) return CommsSystem::ResultCallback();
  return [stored](std::int16_t result) { LuaFunctionCallback(stored, int(result)); };
}

void Report(const luabind::object& callback, int result) {
  if (luabind::type(callback) == LUA_TFUNCTION) LuaFunctionCallback(callback, result);
}

CommsSystem* Comms() { return CommsSystem::GetInstance(); }

// ---------------------------------------------------------------------------

void Init(const luabind::object& callback, const luabind::object& handler) {
  const LuaRef stored = Store(handler);
  if (!stored.IsSet()) xAssertFailed("p_fnCommsMessage", "missing commssys message handler");
  Comms()->SetMessageHandler(&CommsMessageHandler);
  CommsSystem::PlayerEventHandler events;
  // The handler also gets why, when the layer says (a player let go for falling behind
  // what was sent to it or for silence, a connection lost for silence), or an empty
  // string; a handler of two parameters ignores it. What was received before an end
  // reaches the script before the end's notice.
  if (stored.IsSet())
    events = [stored](CommsSystem::PlayerID player, std::int16_t code) {
      const cString reason = Comms()->GetEventReason();
      DeliverReceivedBefore(code);
      LuaFunctionCallback(stored, static_cast<unsigned long>(player), int(code), reason);
    };
  Comms()->SetPlayerEventHandler(events);
  Report(callback, 0);
}

void SinglePlayer(const luabind::object& callback) {
  Comms()->SetSinglePlayer();
  Report(callback, 0);
}

void MultiPlayer(const luabind::object& callback) { Report(callback, 1); }

void CreateGame(int kind, const cString& sessionName, const cString& playerName,
                const cString& playerData, int maxPlayers, const luabind::object& callback) {
  // The result arrives before CreateGame returns; a callback that is no function
  // still gets nothing.
  Comms()->CreateGame(ResultOf(callback), ConnectionType::Enum(kind), sessionName, playerName,
                      playerData, maxPlayers);
}

void FindGames(int kind, const cString& hostName, const luabind::object&, const luabind::object&,
               const luabind::object& callback, const luabind::object& found) {
  const LuaRef stored = Store(found);
  CommsSystem::FindGamesCallback onFound;
  if (stored.IsSet())
    onFound = [stored](const cString& name, std::int16_t maxPlayers, std::int16_t players,
                       AddressRef address) {
      LuaFunctionCallback(stored, name, int(maxPlayers), int(players), address);
    };
  Report(callback, Comms()->FindGames(ConnectionType::Enum(kind), hostName, onFound));
}

void StopFindingGames(const luabind::object& callback) {
  Comms()->StopFindingGames();
  Report(callback, 0);
}

void JoinGame(const AddressRef& address, const cString& playerName, const cString& playerData,
              const luabind::object& callback) {
  Comms()->JoinGameActual(ResultOf(callback), address, playerName, playerData);
}

void StartGame(const luabind::object& callback) { Report(callback, Comms()->StartGame()); }
void EndGame(const luabind::object& callback) { Report(callback, Comms()->EndGame()); }
void CloseGame(const luabind::object& callback) { Report(callback, Comms()->CloseGame()); }
void TerminateGame(const luabind::object& callback) { Report(callback, Comms()->TerminateGame()); }

void KickPlayer(const luabind::object& callback, unsigned long player) {
  Report(callback, Comms()->KickPlayer(CommsSystem::PlayerID(player)));
}

void CleanUp(const luabind::object& callback) {
  Comms()->StopFindingGames();
  Report(callback, 0);
}

void CleanUpQuietly() { Comms()->StopFindingGames(); }

void GetNumConnectedPlayers(const luabind::object& callback) {
  if (luabind::type(callback) == LUA_TFUNCTION)
    LuaFunctionCallback(callback, 0, int(Comms()->GetNumConnectedPlayers()));
}

bool IsHost() { return Comms()->IsHost(); }
bool IsSinglePlayer() { return Comms()->IsSinglePlayerGame(); }
unsigned long GetHostID() { return Comms()->GetHostID(); }
unsigned long GetMyID() { return Comms()->GetMyID(); }
cString GetPlayerName(unsigned long player) {
  return Comms()->GetPlayerName(CommsSystem::PlayerID(player));
}
void AllowNewPlayers(bool allow) { Comms()->SetAllowNewPlayers(allow); }
void CleanupNetworkObjects() { GameObjectManager::GetInstance()->DestroyHostObjects(); }

luabind::object GameInfo(const luabind::object&, lua_State* L) { return luabind::newtable(L); }

}  // namespace

void RegisterMultiplayerScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::def;
  using luabind::value;
  luabind::module(
      L)[def("mp_get_num_connected_players", &GetNumConnectedPlayers),
         class_<AddressRef>("MPAddress"), def("mp_is_singleplayer", &IsSinglePlayer),
         def("mp_is_host", &IsHost), def("mp_get_host_id", &GetHostID),
         def("mp_get_my_id", &GetMyID), def("mp_get_player_name", &GetPlayerName),
         def("mp_allow_new_players", &AllowNewPlayers),
         def("mp_cleanup_network_objects", &CleanupNetworkObjects),
         def("mp_kick_player", &KickPlayer), def("mp_end_game", &EndGame),
         def("mp_start_game", &StartGame), def("mp_terminate_game", &TerminateGame),
         def("mp_close_game", &CloseGame), def("mp_join_game", &JoinGame),
         def("mp_stop_finding_games", &StopFindingGames), def("mp_find_games", &FindGames),
         def("mp_create_game", &CreateGame), def("mp_single_player", &SinglePlayer),
         def("mp_clean_up", &CleanUp), def("mp_clean_up", &CleanUpQuietly), def("mp_init", &Init),
         def("mp_game_info", &GameInfo), def("mp_multi_player", &MultiPlayer),
         class_<NetworkErrorConstants>("NetworkError")
             .enum_("constants")[value("Success", 0), value("Error", -1), value("NotHost", -2),
                                 value("GameFull", -3), value("NoGame", -4), value("WifiOff", -5),
                                 value("Banned", -6)],
         class_<NetworkConnectionTypeConstants>("NetworkConnectionType")
             .enum_("constants")
                 [value("None", ConnectionType::None), value("Wifi", ConnectionType::Wifi),
                  value("Modem", ConnectionType::Modem), value("IPX", ConnectionType::IPX),
                  value("TCPIP", ConnectionType::TCPIP),
                  value("TCPIPLAN", ConnectionType::TCPIPLAN), value("LAN", ConnectionType::LAN)],
         class_<NetworkMessageIdentConstants>("NetworkMessageIdent")
             .enum_("constants")
                 [value("Kicked", Kicked), value("HostTerminatedSession", HostTerminatedSession),
                  value("ConnectionLost", ConnectionLost), value("MigratedHost", MigratedHost),
                  value("PlayerJoined", PlayerJoined), value("PlayerLeft", PlayerLeft),
                  value("PlayerUpdated", PlayerUpdated)]];
}
