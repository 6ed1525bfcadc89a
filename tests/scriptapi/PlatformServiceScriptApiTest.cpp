// The platform-service families: profiles and privileges, profiler switches,
// settings screens, platform events, error dialog, on-screen keyboard,
// achievements, platform screens, presence, statistics and leaderboards. Every
// function is called from Lua with its parameter list and answers its fixed
// result; callbacks are neither called nor kept.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "scriptapi/LeaderboardHandle.h"
#include "scriptapi/PlatformEvents.h"
#include "scriptapi/PlayerRegistry.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaTestSupport.h"

namespace {

// The exact text Keyboard.GetResult must give. The case table below puts the type prefix before
// it, so a change of wording in the binding fails there.
const char* const kKeyboardResult = "No text was entered on the on-screen keyboard.";

// Opens luabind on the state of the base fixture, registers the platform families and adds a few
// Lua helpers. A test passes a Lua expression to Describe, which turns the result into text such
// as "boolean:true", or runs a longer script and reads its globals through Global. The helpers
// live in the Lua state, so SetUp must have run before either method is used.
class PlatformServiceScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    luabind::open(m_L);
    // The braced list needs one common type, so each registration function must have the same
    // signature. Luabind has to be open before the first of them is called.
    for (auto registration :
         {RegisterPrivilegeScriptApi, RegisterProfilerScriptApi, RegisterSettingsScreenScriptApi,
          RegisterPlatformEventScriptApi, RegisterMsgDialogUtilityScriptApi,
          RegisterKeyboardScriptApi, RegisterAchievementScriptApi, RegisterSystemUIScriptApi,
          RegisterPresenceScriptApi, RegisterStatsScriptApi, RegisterLeaderboardScriptApi})
      registration(m_L);
    // Placed after the registrations because luabind can convert a C++ value only when its class
    // is known to the state. The scripts use this global wherever a leaderboard function asks for
    // a handle.
    luabind::globals(m_L)["board"] = SteamLeaderboard_handle{};
    // describe(...) names what a call gave: "none" for no result, "table:n"
    // for a table of n entries, otherwise the type and the value.
    Run(R"(
      calls = 0
      function cb() calls = calls + 1 end
      obj = {}
      function describe(...)
        if select('#', ...) == 0 then return 'none' end
        local value = ...
        if type(value) == 'table' then
          local n = 0
          for _ in pairs(value) do n = n + 1 end
          return 'table:' .. n
        end
        return type(value) .. ':' .. tostring(value)
      end
    )");
  }

  // What the Lua expression gives, through describe.
  std::string Describe(const std::string& expression) {
    // The call is written straight into the argument list of describe, so a function without
    // results passes no argument at all and gives "none", while one that returns nil would give
    // "nil:nil". With several results only the first is described. For IsProfilePresent(1) the
    // chunk is answer = describe(IsProfilePresent(1)), and the answer is "boolean:true".
    Run("answer = describe(" + expression + ")");
    return Global("answer");
  }

  // Gives strings and numbers as text and any other value as its type name. A boolean would
  // therefore come back as "boolean" whatever its value, which is why the scripts in this suite
  // pass booleans through tostring before storing them.
  std::string Global(const char* name) {
    lua_getglobal(m_L, name);
    // Lua counts a number as a string here, so 27 is read as "27". The text is copied before the
    // pop, because Lua's pointer is only good while the value stays on the stack.
    const std::string value =
        lua_isstring(m_L, -1) ? lua_tostring(m_L, -1) : luaL_typename(m_L, -1);
    lua_pop(m_L, 1);
    return value;
  }
};

// The registration functions of the platform events, each with a callback.
const char* const kEventRegistrations[] = {
    "RegisterForEvent_StorageChanged",
    "RegisterForEvent_ActionPressed",
    "RegisterForEvent_FriendPresenceChanged",
    "RegisterForEvent_PresenceChanged",
    "RegisterForEvent_VoiceChatAway",
    "RegisterForEvent_LiveMembershipPurchased",
    "RegisterForEvent_InviteAccepted",
    "RegisterForEvent_LiveConnectionChanged",
    "RegisterForEvent_PartyMembersChanged",
    "RegisterForEvent_MediaPlayerControlChanged",
    "RegisterForEvent_MediaPlayerBehaviorChanged",
    "RegisterForEvent_MediaPlayerStateChanged",
    "RegisterForEvent_MuteListChanged",
    "RegisterForEvent_FriendRemoved",
    "RegisterForEvent_FriendAdded",
    "RegisterForEvent_ContentInstalled",
    "RegisterForEvent_InputDevicesChanged",
    "RegisterForEvent_ProfileSettingChanged",
    "RegisterForEvent_LinkStateChanged",
    "RegisterForEvent_SigninChanged",
    "RegisterForEvent_SystemUI",
};

// Compares type and value together, so a number in place of a boolean, or a stray result where
// none is expected, fails the case.
TEST_F(PlatformServiceScriptApiTest, EveryFunctionAnswersItsFixedResult) {
  // Each entry is a Lua call and the text describe must give for it. Some arguments lie at the
  // edges: the user number -1 is put into the name unchanged, and 4000000000, which is above the
  // signed 32-bit limit of 2147483647, must still be accepted as a user id. The list is not const
  // because the event registrations are added to it below.
  std::vector<std::pair<std::string, std::string>> cases = {
      // Profiles and privileges.
      {"IsProfilePresent(1)", "boolean:true"},
      {"EnableGuestSignin(true)", "none"},
      {"PlayerIsPrivileged(1, XboxPrivilege.XPRIVILEGE_PRESENCE)", "boolean:true"},
      {"GetPlayerOfflineXUID(1)", "number:0"},
      {"GetPlayerXUID(2)", "number:0"},
      {"GetPlayerName(3)", "string:Gamertag 3"},
      {"GetUserName(-1)", "string:Gamertag -1"},
      {"TryUserSignIn(0)", "boolean:true"},
      {"IsUserOnline(0)", "boolean:true"},
      {"IsUserSignedIn(0)", "boolean:true"},
      // Profiler switches.
      {"resetProfiler()", "none"},
      {"profilerOff()", "none"},
      {"profilerOn()", "none"},
      // Settings screens.
      {"return_to_settings(SettingsScreen.OS_SETTING_SOUND)", "none"},
      {"return_to_data_manager()", "none"},
      {"return_to_wii_menu()", "none"},
      {"check_nand_space()", "boolean:true"},
      // Error dialog.
      {"MsgDialogUtility.DisplayError(5)", "boolean:true"},
      // On-screen keyboard; a numeric string takes the string form.
      {"Keyboard.GetResult()", std::string("string:") + kKeyboardResult},
      {"Keyboard.IsShown()", "boolean:false"},
      {"Keyboard.Display('Name', 16)", "boolean:true"},
      {"Keyboard.Display('Name', 'Hero')", "boolean:true"},
      {"Keyboard.Display('Name', '16')", "boolean:true"},
      {"Keyboard.Display('Name', 'Hero', 16)", "boolean:true"},
      // Achievements, both forms each.
      {"AwardAchievement('ACH_FIRST_LINE')", "boolean:true"},
      {"AwardAchievement('12')", "boolean:true"},
      {"AwardAchievement(12, 0)", "boolean:true"},
      {"HasAchievement('ACH_FIRST_LINE')", "boolean:true"},
      {"HasAchievement(12, 0)", "boolean:true"},
      // Platform screens.
      {"show_community_sessions_ui(0)", "boolean:true"},
      {"show_party_ui(0)", "boolean:true"},
      {"show_friends_ui(0)", "boolean:true"},
      {"show_invite_ui(0)", "boolean:true"},
      {"show_signin_ui(0)", "boolean:true"},
      {"show_messagebox_ui('Title', 'Text', 'OK')", "number:-1"},
      {"show_gamercard_ui(0, 4000000000)", "boolean:true"},
      {"show_gamer_review_ui(0, 7)", "boolean:true"},
      {"show_achievements_ui(0)", "boolean:true"},
      {"show_buy_ui(0)", "boolean:true"},
      {"show_marketplace_ui(0)", "boolean:true"},
      // Presence, properties, party and content.
      {"GetPartyMembers()", "table:0"},
      {"XboxContentAvailable(3)", "number:0"},
      {"XboxContentAvailable()", "number:0"},
      {"SetXboxProperty(0, XboxProperty.X_PROPERTY_GAMERNAME, 'Hero')", "boolean:true"},
      {"SetXboxProperty(0, XboxProperty.X_PROPERTY_RANK, '5')", "boolean:true"},
      {"SetXboxProperty(0, XboxProperty.X_PROPERTY_RANK, 5)", "boolean:true"},
      {"SetXboxContext(0, XboxContext.X_CONTEXT_GAME_MODE, 1)", "boolean:true"},
      {"SetRichPresenceProperty(0, 1, 'Level 3')", "boolean:true"},
      {"SetRichPresenceProperty(0, 1, 3)", "boolean:true"},
      {"SetRichPresenceContext(0, XboxContext.X_CONTEXT_PRESENCE)", "boolean:true"},
      {"AwardGamerPicture(0, 1)", "boolean:true"},
      // Statistics.
      {"ClearStatsView(XboxView.X_STATS_VIEW_SKILL)", "boolean:true"},
      {"FlushStats()", "boolean:true"},
      {"WriteStats(7, 0, obj)", "boolean:true"},
      {"GetStatsPlayer(cb, 0, 1, obj)", "boolean:false"},
      {"GetStatsViewFriends(cb, 0, 1, 2, obj, 3)", "boolean:false"},
      {"GetStatsViewPlayer(cb, 0, 1, obj, 2)", "boolean:false"},
      {"GetStatsViewRank(cb, 0, 1, obj, 2)", "boolean:false"},
      // Leaderboards.
      {"UpdateLeaderboard(board, 10, LeaderboardUpdate.KeepBest)", "boolean:false"},
      {"DownloadLeaderboard(cb, board, LeaderboardRequest.Global, 1, 10)", "boolean:false"},
      {"FindLeaderboard(cb, 'Scores')", "boolean:false"},
  };
  // The event functions share one form, a single callback and no result, so their cases are made
  // from the name list. A name added there is tested here without further change.
  for (const char* registration : kEventRegistrations)
    cases.push_back({std::string(registration) + "(cb)", "none"});

  for (const auto& [call, answer] : cases) {
    // Names the Lua call in the failure message, since all the cases share one expectation line.
    SCOPED_TRACE(call);
    EXPECT_EQ(answer, Describe(call));
  }
  // A full collection runs before the counter is read, so a callback that ran during clean-up
  // would be counted too.
  Run("collectgarbage('collect')");
  EXPECT_EQ("0", Global("calls"));
  EXPECT_EQ(0, m_capture->CountAsserts());

  // Each call makes a table of its own.
  Run("fresh = tostring(GetPartyMembers() ~= GetPartyMembers())");
  // Lua compares tables by identity, so two empty tables are unequal unless they are the same one.
  // A shared table would let one script's changes show up in another's answer.
  EXPECT_EQ("true", Global("fresh"));
}

// Each call gets a fresh function that is recorded only as a key of a table with weak keys. Such
// an entry disappears at a collection once nothing else refers to the function, so a binding that
// stored its callback would leave an entry behind.
TEST_F(PlatformServiceScriptApiTest, CallbacksAreNeitherCalledNorKept) {
  std::string code = R"(
    kept = setmetatable({}, {__mode = 'k'})
    local function callback()
      local f = function() calls = calls + 1 end
      kept[f] = true
      return f
    end
    GetStatsPlayer(callback(), 0, 1, obj)
    GetStatsViewFriends(callback(), 0, 1, 2, obj, 3)
    GetStatsViewPlayer(callback(), 0, 1, obj, 2)
    GetStatsViewRank(callback(), 0, 1, obj, 2)
    DownloadLeaderboard(callback(), board, LeaderboardRequest.Friends, 1, 10)
    FindLeaderboard(callback(), 'Scores')
  )";
  // The calls are appended to the same chunk because callback is a local function and could not be
  // seen from a second Run.
  for (const char* registration : kEventRegistrations)
    code += std::string(registration) + "(callback())\n";
  // Counts the entries on both sides of a forced collection. The first count shows that the
  // functions were recorded at all; without it, an empty table at the end would prove nothing.
  code += R"(
    before = 0
    for _ in pairs(kept) do before = before + 1 end
    collectgarbage('collect')
    after = 0
    for _ in pairs(kept) do after = after + 1 end
  )";
  Run(code);
  // Six statistics and leaderboard calls and 21 event registrations make 27 functions. This number
  // must grow with the name list.
  EXPECT_EQ("27", Global("before"));
  EXPECT_EQ("0", Global("after"));
  EXPECT_EQ("0", Global("calls"));
}

// The refused calls pair with accepted ones in the case table. AwardAchievement takes '12' alone,
// but the number 12 only with a second argument. GetPlayerName refuses '3', although Lua itself
// would turn that string into a number, so the bindings go by the type of the value and not by
// what it could be converted to.
TEST_F(PlatformServiceScriptApiTest, OverloadsAreChosenByTheLuaTypeOfTheirArguments) {
  // A call that fits no parameter list is refused with a Lua error, which the
  // script may catch.
  const char* const refused[] = {
      "GetPlayerName('3')",
      "AwardAchievement(12)",
      "HasAchievement(true)",
      "Keyboard.Display(16, 'Name')",
      "Keyboard.Display('Name', true)",
      "XboxContentAvailable('3')",
      "SetXboxProperty(0, 5, true)",
      "UpdateLeaderboard(1, 10, 0)",
      "show_messagebox_ui('Title', 'Text')",
  };
  for (const char* call : refused) {
    SCOPED_TRACE(call);
    // The call sits inside a function so that pcall catches its error and the chunk itself still
    // succeeds. pcall then gives false and a message; tostring uses only the first, which makes
    // "false".
    Run(std::string("ok = tostring(pcall(function() return ") + call + " end))");
    EXPECT_EQ("false", Global("ok"));
  }
}

// The numbers are written out here and not taken from a header, so changing one in the
// registration fails this test. Several groups do not start at zero: the properties begin at 5 and
// the leaderboard requests at 2.
TEST_F(PlatformServiceScriptApiTest, ConstantClassesHoldTheirValues) {
  // One expected constant: the Lua class that holds it, its name in that class, and its number.
  struct Constant {
    const char* holder;
    const char* name;
    int value;
  };
  const Constant constants[] = {
      {"XboxPrivilege", "XPRIVILEGE_MULTIPLAYER_SESSIONS", 0},
      {"XboxPrivilege", "XPRIVILEGE_COMMUNICATIONS", 1},
      {"XboxPrivilege", "XPRIVILEGE_COMMUNICATIONS_FRIENDS_ONLY", 2},
      {"XboxPrivilege", "XPRIVILEGE_PROFILE_VIEWING", 3},
      {"XboxPrivilege", "XPRIVILEGE_PROFILE_VIEWING_FRIENDS_ONLY", 4},
      {"XboxPrivilege", "XPRIVILEGE_USER_CREATED_CONTENT", 5},
      {"XboxPrivilege", "XPRIVILEGE_USER_CREATED_CONTENT_FRIENDS_ONLY", 6},
      {"XboxPrivilege", "XPRIVILEGE_PURCHASE_CONTENT", 7},
      {"XboxPrivilege", "XPRIVILEGE_PRESENCE", 8},
      {"XboxPrivilege", "XPRIVILEGE_PRESENCE_FRIENDS_ONLY", 9},
      {"XboxPrivilege", "XPRIVILEGE_TRADE_CONTENT", 10},
      {"XboxPrivilege", "XPRIVILEGE_VIDEO_COMMUNICATIONS", 11},
      {"XboxPrivilege", "XPRIVILEGE_VIDEO_COMMUNICATIONS_FRIENDS_ONLY", 12},
      {"SettingsScreen", "OS_SETTING_CALENDAR", 1},
      {"SettingsScreen", "OS_SETTING_DISPLAY", 2},
      {"SettingsScreen", "OS_SETTING_SOUND", 3},
      {"SettingsScreen", "OS_SETTING_PARENTAL", 4},
      {"SettingsScreen", "OS_SETTING_INTERNET", 5},
      {"SettingsScreen", "OS_SETTING_WC24", 6},
      {"SettingsScreen", "OS_SETTING_UPDATE", 7},
      {"XboxOnline", "XONLINE_S_LOGON_CONNECTION_ESTABLISHED", 0},
      {"XboxOnline", "XONLINE_S_LOGON_DISCONNECTED", 1},
      {"XboxOnline", "XONLINE_E_LOGON_NO_NETWORK_CONNECTION", 2},
      {"XboxOnline", "XONLINE_E_LOGON_CANNOT_ACCESS_SERVICE", 3},
      {"XboxOnline", "XONLINE_E_LOGON_UPDATE_REQUIRED", 4},
      {"XboxOnline", "XONLINE_E_LOGON_SERVERS_TOO_BUSY", 5},
      {"XboxOnline", "XONLINE_E_LOGON_CONNECTION_LOST", 6},
      {"XboxOnline", "XONLINE_E_LOGON_KICKED_BY_DUPLICATE_LOGON", 7},
      {"XboxOnline", "XONLINE_E_LOGON_INVALID_USER ", 8},
      {"XboxView", "X_STATS_VIEW_SKILL", 19},
      {"XboxProperty", "X_PROPERTY_RANK", 5},
      {"XboxProperty", "X_PROPERTY_GAMERNAME", 6},
      {"XboxProperty", "X_PROPERTY_SESSION_ID", 7},
      {"XboxProperty", "X_PROPERTY_GAMER_ZONE", 8},
      {"XboxProperty", "X_PROPERTY_GAMER_COUNTRY", 9},
      {"XboxProperty", "X_PROPERTY_GAMER_LANGUAGE", 10},
      {"XboxProperty", "X_PROPERTY_GAMER_RATING", 11},
      {"XboxProperty", "X_PROPERTY_GAMER_MU", 12},
      {"XboxProperty", "X_PROPERTY_GAMER_SIGMA", 13},
      {"XboxProperty", "X_PROPERTY_GAMER_PUID", 14},
      {"XboxProperty", "X_PROPERTY_AFFILIATE_SCORE", 15},
      {"XboxProperty", "X_PROPERTY_GAMER_HOSTNAME", 16},
      {"XboxProperty", "X_PROPERTY_RELATIVE_SCORE", 17},
      {"XboxProperty", "X_PROPERTY_SESSION_TEAM", 18},
      {"XboxContext", "X_CONTEXT_PRESENCE", 0},
      {"XboxContext", "X_CONTEXT_GAME_TYPE", 1},
      {"XboxContext", "X_CONTEXT_GAME_MODE", 2},
      {"XboxContext", "X_CONTEXT_GAME_TYPE_RANKED", 3},
      {"XboxContext", "X_CONTEXT_GAME_TYPE_STANDARD", 4},
      {"XboxDataType", "XUSER_DATA_TYPE_INT32", 0},
      {"XboxDataType", "XUSER_DATA_TYPE_INT64", 1},
      {"XboxDataType", "XUSER_DATA_TYPE_DOUBLE", 2},
      {"XboxDataType", "XUSER_DATA_TYPE_UNICODE", 3},
      {"XboxDataType", "XUSER_DATA_TYPE_FLOAT", 4},
      {"XboxDataType", "XUSER_DATA_TYPE_BINARY", 5},
      {"XboxDataType", "XUSER_DATA_TYPE_DATETIME", 6},
      {"XboxDataType", "XUSER_DATA_TYPE_NULL", 7},
      {"LeaderboardRequest", "Global", 2},
      {"LeaderboardRequest", "GlobalAroundUser", 3},
      {"LeaderboardRequest", "Friends", 4},
      {"LeaderboardUpdate", "KeepBest", 0},
      {"LeaderboardUpdate", "Force", 1},
  };
  for (const Constant& constant : constants) {
    // The name is given as a quoted key because one of them ends in a blank, which the dot form
    // cannot express.
    const std::string expression = std::string(constant.holder) + "['" + constant.name + "']";
    SCOPED_TRACE(expression);
    // A whole number is printed without a fraction, so X_STATS_VIEW_SKILL must give "number:19".
    EXPECT_EQ("number:" + std::to_string(constant.value), Describe(expression));
  }

  // The invalid-user constant is reached only with its final blank: without it
  // the class has no such constant and the look-up fails.
  Run(R"(
    ok, message = pcall(function() return XboxOnline.XONLINE_E_LOGON_INVALID_USER end)
    ok = tostring(ok)
  )");
  EXPECT_EQ("false", Global("ok"));
  // Checking the message shows that the look-up failed on the missing name, and not for another
  // reason such as a missing class.
  EXPECT_NE(std::string::npos, Global("message").find("no static"));
  // The leaderboard handle is a class without members.
  EXPECT_EQ("userdata", Global("board"));
  // The method does not exist, so calling it raises an error, which pcall turns into false.
  Run("ok = tostring(pcall(function() return board:GetValue() end))");
  EXPECT_EQ("false", Global("ok"));
}

// The registry stores a single user. Registering or unregistering another player changes nothing,
// yet asking for the user of another player, such as 4, gives the stored one. Looking up a user
// gives player 1 if it is the stored user and -1 otherwise.
TEST_F(PlatformServiceScriptApiTest, PlayerRegistryKeepsOneUserForPlayerOne) {
  // The registry is reached without a Lua state and keeps its value between calls, so the test
  // first puts it into a known state.
  RegisterPlayer(1, 0);
  Run(R"(
    local answers = {PlayerToUser(4)}
    RegisterPlayer(2, 7)
    table.insert(answers, PlayerToUser(1))
    table.insert(answers, UserToPlayer(7))
    RegisterPlayer(1, 7)
    table.insert(answers, PlayerToUser(4))
    table.insert(answers, UserToPlayer(7))
    table.insert(answers, UserToPlayer(8))
    UnregisterPlayer(2)
    table.insert(answers, PlayerToUser(1))
    UnregisterPlayer(1)
    table.insert(answers, PlayerToUser(1))
    table.insert(answers, UserToPlayer(7))
    registry = table.concat(answers, ',')
  )");
  // Puts back the user set at the start, because the script leaves player 1 unregistered and later
  // tests in this process would see that.
  RegisterPlayer(1, 0);
  // In order: player 4 gives 0; after the ignored registration of player 2, player 1 still gives 0
  // and user 7 gives -1; once player 1 has user 7, the answers are 7, 1 and, for user 8, -1;
  // unregistering player 2 leaves 7; unregistering player 1 gives -1 both ways.
  EXPECT_EQ("0,0,-1,7,1,-1,7,-1,-1", Global("registry"));
}

// Calls the dispatch function directly, without Lua or the fixture, and so needs an output capture
// of its own.
TEST(ActionPressedDispatch, SplitsTheValueIntoItsHalvesLogsThemAndCallsTheCallback) {
  cDebugOutputCapture capture;
  std::vector<std::pair<int, int>> calls;
  // The low 16 bits of 0xFFFE0003 are 3 and the high 16 bits are 0xFFFE. The high half must arrive
  // as 65534 and not as -2, so it is taken as unsigned before it becomes an int.
  ActionPressedDispatch([&](int low, int high) { calls.push_back({low, high}); }, 0xFFFE0003u);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 0xFFFE}}), calls);
  // The halves are logged twice, once in hexadecimal and once in decimal, each line ending with a
  // line break.
  EXPECT_TRUE(capture.Contains("ActionPressed: 0x3 0xFFFE\n"));
  EXPECT_TRUE(capture.Contains("ActionPressed: 3 65534\n"));

  // Clears the earlier text so that the next check can match only what the second call writes.
  capture.Clear();
  // With an empty callback the value is still split and logged, here into 0 and 1, but nothing is
  // called.
  ActionPressedDispatch(ActionPressedCallback(), 0x10000u);
  EXPECT_TRUE(capture.Contains("ActionPressed: 0x0 0x1\n"));
  // Still the one entry from the first dispatch.
  EXPECT_EQ(1u, calls.size());
}

}  // namespace
