// A session's last messages, sent by a script with GameEventManager:Send just before it ends
// the session, a player's part in it or its own: each of them reaches the other game, in
// order, and that game's script hears every one of them before it hears of the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/CommsSystem.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/game/NetworkPeers.h"
#include "tests/scriptapi/LuaWorldTestSupport.h"

namespace {

const int kMessages = 3000;

// A peer time-out of ten minutes while it lives (the network scope of NetworkPeers keeps it).
class LongPeerTimeOut {
 public:
  LongPeerTimeOut() : m_settings(plat::dplay8::GetSettings()) {
    plat::dplay8::Settings settings = m_settings;
    settings.peerTimeoutMs = 600000;
    plat::dplay8::SetSettings(settings);
  }
  ~LongPeerTimeOut() { plat::dplay8::SetSettings(m_settings); }

 private:
  plat::dplay8::Settings m_settings;
};

// Two games in one process on the session layer's in-process backend, both driven by one
// Lua state: each game's script records, in the order heard, the numbers of the messages
// it receives and its player events ("e" and the code). Game 0 hosts, game 1 joined.
class SessionEndScriptTest : public LuaWorldTest {
 protected:
  void SetUp() override {
    LuaWorldTest::SetUp();
    RegisterMultiplayerScriptApi(m_L);
    Run(R"(
      heard = {[0] = {}, [1] = {}}
      reasons = {}
      class 'Numbered' (GameEvent)
      function Numbered:__init() GameEvent.__init(self, 'Numbered') end
      Numbered.AttributeDescriptions = AttributeDescriptionList()
      Numbered.AttributeDescriptions:AddAttribute('int', 'n', { serialize = 1, max = 65535 })
      Numbered.AttributeDescriptions:AddAttribute('int', 'from', { serialize = 1, max = 1 })
      -- The game that hears a message is the one that did not send it.
      function Numbered:do_OnReceive()
        local game = 1 - self:GetAttribute('from')
        local list = heard[game]
        list[#list + 1] = tostring(self:GetAttribute('n'))
        if onMessage then onMessage(game, self:GetAttribute('n')) end
      end
      function ConstructLuaEvent(name) if name == 'Numbered' then return Numbered() end end
      function send_numbered(from, count)
        for n = 1, count do
          local event = GameEventManager:Construct('Numbered')
          event:SetAttribute('n', n)
          event:SetAttribute('from', from)
          GameEventManager:Send(event)
        end
      end
    )");
  }

  // Each game's script takes part: its event manager knows the script's events and its
  // player events go to the script.
  void Join(test::NetworkPeers& peers) {
    for (int game = 0; game < 2; ++game) {
      peers.Activate(game);
      Run("GameEventManager:Construct('Numbered')\n"
          "mp_init(nil, function(player, code, reason) local list = heard[" +
          std::to_string(game) +
          "] list[#list + 1] = 'e' .. code\n"
          "  if reason and reason ~= '' then reasons[#reasons + 1] = reason end end)");
    }
    Run("guest = " + std::to_string(peers.Id(1)));
  }

  std::vector<std::string> Heard(int game) {
    Run("text = table.concat(heard[" + std::to_string(game) + "], ' ')");
    std::vector<std::string> words;
    std::string word;
    for (const char c : GlobalText("text") + " ") {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    return words;
  }

  // Whether the game has heard the player event.
  bool HasHeard(int game, const std::string& event) {
    for (const std::string& word : Heard(game))
      if (word == event) return true;
    return false;
  }

  // The game heard messages 1 to kMessages in order, each before any end (Kicked,
  // HostTerminatedSession, ConnectionLost, PlayerLeft), and the end expected.
  void ExpectAllBeforeTheEnd(int game, int endCode) {
    const std::vector<std::string> words = Heard(game);
    int next = 1;
    bool ended = false;
    std::string firstEnd;
    for (const std::string& word : words) {
      if (word[0] == 'e') {
        const int code = std::stoi(word.substr(1));
        if (code == Kicked || code == HostTerminatedSession || code == ConnectionLost ||
            code == PlayerLeft) {
          if (!ended) firstEnd = word;
          ended = true;
        }
        continue;
      }
      ASSERT_FALSE(ended) << "message " << word << " came after the end " << firstEnd;
      ASSERT_EQ(std::to_string(next), word) << "out of order";
      ++next;
    }
    EXPECT_EQ(kMessages + 1, next) << "messages heard: " << next - 1 << Reasons();
    EXPECT_TRUE(HasHeard(game, "e" + std::to_string(endCode))) << GlobalText("text") << Reasons();
  }

  // The reasons the games' player-event handlers were given: a player let go, or a
  // connection lost, says why (the machine starved past the peer time-out, for one).
  std::string Reasons() {
    Run("text = table.concat(reasons, '; ')");
    const std::string reasons = GlobalText("text");
    return reasons.empty() ? std::string() : "\nreasons given: " + reasons;
  }
};

// The four ends a script asks for, each right after its sends and one frame later, on the
// in-process backend and over UDP on this machine. Over UDP the peer time-out is one no
// load of the machine comes near: a time-out (its reason would show) could only come from
// the machine's starvation, and the test decides by what arrives. (At a load of 45 the
// host's endpoint went two seconds after its end, with 133 of the messages and the end not
// yet taken: a loss while both games ran.)
TEST_F(SessionEndScriptTest, EveryMessageSentBeforeAnEndArrivesBeforeIt) {
  const struct {
    const char* name;
    int sender;
    const char* end;
    int heardCode;  // what the other game hears
  } ends[] = {
      {"the host terminates", 0, "mp_terminate_game(function(r) result = r end)",
       HostTerminatedSession},
      {"the host kicks the guest", 0, "mp_kick_player(function(r) result = r end, guest)", Kicked},
      {"the host closes", 0, "mp_close_game(function(r) result = r end)", ConnectionLost},
      {"the guest closes", 1, "mp_close_game(function(r) result = r end)", PlayerLeft},
  };
  const plat::dplay8::Backend backends[] = {plat::dplay8::Backend::InProcess,
                                            plat::dplay8::Backend::Enet};
  for (const plat::dplay8::Backend backend : backends)
    for (const auto& end : ends) {
      for (const bool sameFrame : {true, false}) {
        SCOPED_TRACE(std::string(end.name) +
                     (sameFrame ? ", in the same frame" : ", a frame later") +
                     (backend == plat::dplay8::Backend::Enet ? ", over UDP" : ", in process"));
        Run("heard = {[0] = {}, [1] = {}} reasons = {} result = nil");
        const LongPeerTimeOut scope;
        test::NetworkPeers peers(2, backend);
        Join(peers);
        const int receiver = 1 - end.sender;
        peers.Activate(end.sender);
        Run("send_numbered(" + std::to_string(end.sender) + ", " + std::to_string(kMessages) + ")");
        if (!sameFrame) peers.Frame(0);
        peers.Activate(end.sender);
        Run(end.end);
        EXPECT_EQ("0", GlobalText("result"));
        const std::string heardEnd = "e" + std::to_string(end.heardCode);
        EXPECT_TRUE(peers.Until([&] { return HasHeard(receiver, heardEnd); }));
        // A few frames more: nothing may come after the end.
        for (int frame = 0; frame < 5; ++frame) peers.Frame(0);
        ExpectAllBeforeTheEnd(receiver, end.heardCode);
      }
    }
}

// A script may end things from inside a message's handler while the messages received
// before an end are being delivered to it: the guest's last messages reach the host, whose
// handler of message 2900 (among the last, which come with the end) terminates the session
// and asks for a close. Every message still comes once, in order, before any end the host
// hears, and the session ends.
TEST_F(SessionEndScriptTest, AHandlerThatEndsTheSessionWhileTheLastMessagesComeIsSafe) {
  test::NetworkPeers peers(2);
  Join(peers);
  Run(R"(
    onMessage = function(game, n)
      if game == 0 and n == 2900 then
        mp_terminate_game(function(r) terminated = r end)
        mp_close_game(function() end)
      end
    end
  )");
  peers.Activate(1);
  Run("send_numbered(1, " + std::to_string(kMessages) + ") mp_close_game(function() end)");
  EXPECT_TRUE(peers.Until([&] { return HasHeard(0, "e5"); }));
  for (int frame = 0; frame < 5; ++frame) peers.Frame(0);
  ExpectAllBeforeTheEnd(0, PlayerLeft);
  EXPECT_EQ("0", GlobalText("terminated"));
  Run("onMessage = nil");
}

}  // namespace
