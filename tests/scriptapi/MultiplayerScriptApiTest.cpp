/*
 * Exercises the mp_ script functions by running Lua chunks whose callbacks write result codes into
 * globals, which the C++ side then compares. The functions act on whichever CommsSystem is the
 * current singleton, so a test can swap that instance to play host and client in one process. Some
 * tests let Tick carry the traffic between the two, while others hand a made-up native message
 * straight to DirectPlayMessageHandler. Callbacks belong to the Lua state that made them, which is
 * why the order in which services and states are destroyed matters here.
 */
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "compat/dplay8/DPlay8.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/foundation/DetachedSingleton.h"
#include "tests/script/LuaChunks.h"
#include "tests/script/LuaTestSupport.h"

namespace {

// The Lua host with the multiplayer family, on the session layer's in-process backend.
class MultiplayerScriptApiTest : public LuaHostTest {
 protected:
  // The previous backend is remembered before the in-process one is chosen, and luabind is opened
  // on the state before the functions are registered through it.
  void SetUp() override {
    LuaHostTest::SetUp();
    m_backend = plat::dplay8::GetBackend();
    plat::dplay8::UseBackend(plat::dplay8::Backend::InProcess);
    OpenLuabindOnState(m_L);
    RegisterMultiplayerScriptApi(m_L);
  }
  // The service may still hold Lua callbacks, so it goes while the Lua state is alive. The backend
  // is switched back last, once the service that ran on it is gone.
  void TearDown() override {
    CommsSystem::DestroyInstance();
    GameObjectManager::DestroyInstance();
    EventManager::DestroyInstance();
    LuaHostTest::TearDown();
    plat::dplay8::UseBackend(m_backend);
  }

  plat::dplay8::Backend m_backend;
};

// The chunk gathers one name=values entry per answer, in the order the callbacks run. No Tick
// comes in between, so an entry appears only if its callback ran before the chunk ended.
TEST_F(MultiplayerScriptApiTest, EveryFunctionAnswersAsDescribed) {
  Run(R"(
    out = {}
    local function put(name, ...) out[#out + 1] = name .. '=' .. table.concat({...}, ',') end
    local function result(name) return function(...) put(name, ...) end end
    mp_multi_player(result('multi'))
    mp_get_num_connected_players(result('count'))
    put('single?', tostring(mp_is_singleplayer()), tostring(mp_is_host()))
    put('ids', mp_get_my_id(), mp_get_host_id())
    mp_single_player(result('single'))
    mp_get_num_connected_players(result('count'))
    put('single?', tostring(mp_is_singleplayer()), tostring(mp_is_host()))
    put('ids', mp_get_my_id(), mp_get_host_id())
    put('name', '[' .. mp_get_player_name(99) .. ']')
    local info = mp_game_info(42)
    put('info', type(info), tostring(next(info)))
    mp_start_game(result('start'))
    mp_end_game(result('end'))
    mp_terminate_game(result('terminate'))
    mp_kick_player(result('kick'), 5)
    mp_close_game(result('close'))
    mp_clean_up(result('cleanup'))
    mp_clean_up()
    mp_stop_finding_games(result('stop'))
    mp_allow_new_players(false)
    mp_cleanup_network_objects()
    mp_find_games(NetworkConnectionType.Modem, '', 'any', 'thing', result('find modem'), print)
    mp_create_game(NetworkConnectionType.Wifi, 'T', 'H', 'h', 3, result('create wifi'))
    mp_find_games(NetworkConnectionType.TCPIP, '', 'any', 'thing', result('find'), print)
    put('single?', tostring(mp_is_singleplayer()))
    mp_allow_new_players(true)
    mp_init(result('init'), function(player, code) put('event', code) end)
    mp_create_game(NetworkConnectionType.TCPIP, 'T', 'Host', 'h', 3, result('create'))
    put('host', tostring(mp_is_host()), mp_get_player_name(mp_get_my_id()))
    mp_get_num_connected_players(result('count'))
    mp_terminate_game(result('terminate'))
    summary = table.concat(out, " ")
  )");
  // Codes are those of the constant classes: kick=-2 is NotHost, and the -1 for modem and wifi is
  // Error. Order counts too: event=4 (PlayerJoined) reaches the handler before create=0, and
  // ending the session gives event=5 (PlayerLeft), then event=1 (HostTerminatedSession), before
  // terminate=0. The bare mp_clean_up() has no callback and so leaves no entry.
  EXPECT_EQ(
      "multi=1 count=0,0 single?=true,false ids=1,1 single=0 count=0,1 single?=true,true ids=1,1 "
      "name=[] info=table,nil start=0 end=0 terminate=0 kick=-2 close=0 cleanup=0 stop=0 "
      "find modem=-1 create wifi=-1 find=0 single?=false init=0 event=4 create=0 "
      "host=true,Host count=0,1 event=5 event=1 terminate=0",
      GlobalText("summary"));
}

// The comparisons fold into one boolean, so a failure tells only that some constant differs. Other
// tests here spell these values as literals and must change along with them.
TEST_F(MultiplayerScriptApiTest, TheConstantClassesHoldTheirValues) {
  Run(R"(
    ok = NetworkError.Success == 0 and NetworkError.Error == -1 and NetworkError.NotHost == -2
      and NetworkError.GameFull == -3 and NetworkError.NoGame == -4 and NetworkError.WifiOff == -5
      and NetworkError.Banned == -6
      and NetworkConnectionType.None == 0 and NetworkConnectionType.Wifi == 1
      and NetworkConnectionType.Modem == 2 and NetworkConnectionType.IPX == 3
      and NetworkConnectionType.TCPIP == 4 and NetworkConnectionType.TCPIPLAN == 5
      and NetworkConnectionType.LAN == 6
      and NetworkMessageIdent.Kicked == 0 and NetworkMessageIdent.HostTerminatedSession == 1
      and NetworkMessageIdent.ConnectionLost == 2 and NetworkMessageIdent.MigratedHost == 3
      and NetworkMessageIdent.PlayerJoined == 4 and NetworkMessageIdent.PlayerLeft == 5
      and NetworkMessageIdent.PlayerUpdated == 6
  )");
  EXPECT_EQ("true", GlobalText("ok"));
}

TEST_F(MultiplayerScriptApiTest, InitWithoutAHandlerReportsAndStillInstallsTheReceiver) {
  Run("mp_init(nil, nil)");
  EXPECT_TRUE(m_capture->Contains("missing commssys message handler"));
  // The receiver takes messages now: one sent to self is rebuilt by the event system
  // (which reports the unknown name), where before nothing would have read it.
  m_capture->Clear();
  // In single player the local id is 1, the player the message below is addressed to.
  CommsSystem::GetInstance()->SetSinglePlayer();
  const std::uint8_t message[] = {4, 0, 0, 0, 'N', 'o', 'p', 'e'};
  CommsSystem::GetInstance()->Send(message, sizeof message, 1, true, false);
  CommsSystem::GetInstance()->Tick(true);
  EXPECT_TRUE(m_capture->Contains("Couldnt resolve GameEvent type Nope"));
}

// The player-event handler hears why beside the code when the layer says (a player the
// host let go for falling behind), and an empty text otherwise; a handler of two
// parameters goes on as before.
TEST_F(MultiplayerScriptApiTest, ThePlayerEventHandlerHearsWhyBesideTheCode) {
  Run(R"(
    heard = {}
    mp_init(nil, function(player, code, reason) heard[#heard + 1] = code .. ':' .. reason end)
  )");
  CommsSystem* comms = CommsSystem::GetInstance();
  // The second field is the result code the layer looks at to choose the reason text.
  DPNMSG_TERMINATE_SESSION letGo{sizeof letGo, DPNERR_BACKLOG, nullptr, 0};
  CommsSystem::DirectPlayMessageHandler(comms, DPN_MSGID_TERMINATE_SESSION, &letGo);
  DPNMSG_TERMINATE_SESSION lost{sizeof lost, DPNERR_CONNECTIONLOST, nullptr, 0};
  CommsSystem::DirectPlayMessageHandler(comms, DPN_MSGID_TERMINATE_SESSION, &lost);
  Run("summary = table.concat(heard, '|')");
  // Both endings carry code 2, ConnectionLost, and only the text differs. The second entry ends
  // right after its colon because the reason is an empty string; a nil there would make the
  // concatenation in the handler raise an error.
  EXPECT_EQ("2:let go by the host: this game fell behind what was sent to it|2:",
            GlobalText("summary"));
  Run("mp_init(nil, function(player, code) two = code end)");
  // Lua drops surplus arguments, so the handler with two parameters simply never sees the reason.
  CommsSystem::DirectPlayMessageHandler(comms, DPN_MSGID_TERMINATE_SESSION, &letGo);
  EXPECT_EQ("2", GlobalText("two"));
}

// Two services in one process, both driven by the script: the active one is the
// singleton the mp_ functions reach.
class TwoServices {
 public:
  // Exchanging in a null takes the current singleton out without destroying it; the destructor
  // puts it back.
  TwoServices() {
    m_saved = Singleton<CommsSystem>::ExchangeInstance(nullptr);
    m_services[0] = test::MakeDetached<CommsSystem>();
    m_services[1] = test::MakeDetached<CommsSystem>();
  }
  // DestroyInstance works on the current singleton, so each service is made current just before it
  // is destroyed.
  ~TwoServices() {
    for (CommsSystem* service : m_services) {
      Singleton<CommsSystem>::ExchangeInstance(service);
      CommsSystem::DestroyInstance();
    }
    Singleton<CommsSystem>::ExchangeInstance(m_saved);
  }
  // The instance swapped out is not lost, since m_services still holds both.
  void Use(int i) { Singleton<CommsSystem>::ExchangeInstance(m_services[i]); }
  // Each service is current during its own Tick, so an mp_ call made inside a callback reaches the
  // service that called back. The one active before is current again afterwards.
  void Tick(int rounds) {
    CommsSystem* active = CommsSystem::GetInstance();
    for (int k = 0; k < rounds; ++k)
      for (CommsSystem* service : m_services) {
        Singleton<CommsSystem>::ExchangeInstance(service);
        service->Tick(true);
      }
    Singleton<CommsSystem>::ExchangeInstance(active);
  }

 private:
  CommsSystem* m_saved;
  CommsSystem* m_services[2];
};

// The whole session is played twice: with every function called directly, then from inside
// coroutines that have ended and been collected by the time the service calls back.
TEST_F(MultiplayerScriptApiTest, AScriptHostsFindsAndJoinsFromInsideItsCallbacks) {
  luatest::DefineCollectedCoroutine(m_L);
  for (const char* call : {"function(f, ...) f(...) end", "in_collected_coroutine"}) {
    SCOPED_TRACE(call);
    // Without this, the error text captured in the first pass would satisfy the check in the
    // second.
    m_capture->Clear();
    // Setting the result globals to nil keeps the first pass from answering for the second.
    // events(name) returns a handler that appends each code to the global of that name, so two
    // joins read "4;4;".
    Run(std::string("call = ") + call +
        " created, finding, found, joined, count, kept, stale = nil"
        " function events(name)"
        "   _G[name] = ''"
        "   return function(player, code) _G[name] = _G[name] .. code .. ';' end"
        " end");
    TwoServices services;
    services.Use(0);
    Run(R"(
      call(mp_init, function() end, events('hostEvents'))
      call(mp_create_game, NetworkConnectionType.TCPIP, 'Friday', 'Host', 'h', 4,
           function(r) created = r end)
    )");
    services.Use(1);
    // The found-game callback stops the search and joins from within itself, then raises an error;
    // the join must complete all the same.
    Run(R"(
      call(mp_init, function() end, events('clientEvents'))
      call(mp_find_games, NetworkConnectionType.TCPIP, '', '', '', function(r) finding = r end,
        function(name, maxPlayers, players, address)
          found = name .. ' ' .. maxPlayers .. ' ' .. players
          kept = address
          mp_stop_finding_games(function() end)
          call(mp_join_game, address, 'Guest', 'g', function(r)
            joined = r
            mp_get_num_connected_players(function(r, n) count = n end)
          end)
          error('a found-game callback broke after joining')
        end)
    )");
    services.Tick(10);
    EXPECT_EQ("0", GlobalText("created"));
    EXPECT_EQ("0", GlobalText("finding"));
    // Name, room for 4 players, and 1 present, the host alone, because the game is found before
    // the guest joins.
    EXPECT_EQ("Friday 4 1", GlobalText("found")) << m_capture->GetText();
    EXPECT_EQ("0", GlobalText("joined"));
    EXPECT_EQ("2", GlobalText("count"));
    EXPECT_TRUE(m_capture->Contains("a found-game callback broke after joining"));
    // Each side hears PlayerJoined twice, once for the host and once for the guest.
    EXPECT_EQ("4;4;", GlobalText("clientEvents"));
    services.Use(0);
    Run("hostName = mp_get_player_name(mp_get_host_id())");
    EXPECT_EQ("Host", GlobalText("hostName"));
    EXPECT_EQ("4;4;", GlobalText("hostEvents"));

    // The kept address expires with the next search: joining it reports -1.
    services.Use(1);
    Run(R"(
      mp_close_game(function() end)
    )");
    services.Tick(2);
    Run(R"(
      mp_find_games(NetworkConnectionType.TCPIP, '', '', '', function() end, function() end)
      mp_join_game(kept, 'Guest', 'g', function(r) stale = r end)
    )");
    EXPECT_EQ("-1", GlobalText("stale"));
  }
}

TEST_F(MultiplayerScriptApiTest, CallbacksOfAStateThatHasGoneAreNeitherCalledNorReleased) {
  Run(R"(
    mp_init(function() end, function() called = true end)
    mp_find_games(NetworkConnectionType.TCPIP, '', '', '', function() end,
                  function() called = true end)
  )");
  // A new Lua state replaces the one that made the callbacks.
  LuaHost::DestroyInstance();
  LuaHost::GetInstance();
  // The two calls below take m_L, which must name the new state, and that state has no mp_
  // functions until they are registered again.
  m_L = s_luaState;
  OpenLuabindOnState(m_L);
  RegisterMultiplayerScriptApi(m_L);
  DPN_APPLICATION_DESC description{};
  description.dwSize = kApplicationDescSize;
  // The answer borrows a raw pointer from this address, so the shared pointer has to outlive the
  // handler call.
  boost::shared_ptr<MPAddress> address = GetMPAddressFromIP(cString("127.0.0.1"), 1);
  DPNMSG_ENUM_HOSTS_RESPONSE answer{sizeof answer, address->GetAddress(), &description};
  // This answer would reach the found-game callback and the session end below the player-event
  // handler, had their state not gone.
  CommsSystem::DirectPlayMessageHandler(CommsSystem::GetInstance(), DPN_MSGID_ENUM_HOSTS_RESPONSE,
                                        &answer);
  DPNMSG_TERMINATE_SESSION ended{sizeof ended, 0, nullptr, 0};
  CommsSystem::DirectPlayMessageHandler(CommsSystem::GetInstance(), DPN_MSGID_TERMINATE_SESSION,
                                        &ended);
  EXPECT_EQ("nil", GlobalText("called"));
  // The service lets the callbacks go without touching the new state's registry.
  CommsSystem::DestroyInstance();
  // Running one more chunk shows that the new state still works after the old callbacks were
  // dropped.
  Run("assert(mp_is_singleplayer())");
}

}  // namespace
