#pragma once
// The registration function of every script family, each binding its
// family's modules, classes, functions and constants onto the Lua state. The
// hubs (ScriptApiHubs.h) call them in a fixed order.

struct lua_State;

// Called by RegisterEngineScriptApis, in this order.
void RegisterAttributeScriptApi(
    lua_State* L);  // attribute holders: AttributeHolder, AttributeDescriptionList
void RegisterGameEventScriptApi(lua_State* L);  // game events: GameEvent, EventReceiver
void RegisterMenuScriptApi(
    lua_State* L);  // menus: Menu, MessageStatus, Keys, MenuSystem and the widget functions
void RegisterGameMenuScriptApi(lua_State* L);          // world menus: cGameMenu
void RegisterBackgroundLoaderScriptApi(lua_State* L);  // background loading: BackgroundLoader
void RegisterSoundScriptApi(
    lua_State* L);  // sound: Sound, PlaySound, LoadSound, StopMusic and the channel functions
void RegisterDiceScriptApi(lua_State* L);       // random numbers: cDice
void RegisterSkyBoxScriptApi(lua_State* L);     // sky box: cSkyBox
void RegisterSystemScriptApi(lua_State* L);     // system functions: GetScreenWidth, LoadAssetGroup,
                                                // add_archive_file and the rest
void RegisterInterfaceScriptApi(lua_State* L);  // input service and cursors: Interface, Cursor
void RegisterInputScriptApi(
    lua_State* L);  // gamepads: Gamepad, GamepadInput and the gamepad functions
void RegisterSettingsScriptApi(lua_State* L);        // registry settings: Settings
void RegisterOptionsManagerScriptApi(lua_State* L);  // options: OptionsManager, Option
void RegisterNamesScriptApi(lua_State* L);           // name sets: Names
void RegisterTextScriptApi(
    lua_State* L);  // text, font and profanity functions: translate_text and the rest
void RegisterGameObjectScriptApi(lua_State* L);  // game objects: GameObject, GameObjectManager
void RegisterGraphScriptApi(lua_State* L);       // graphs: Graph, LoadGraph
void RegisterGameObjectViewScriptApi(
    lua_State* L);  // views: GameObjectView, GameObjectViewManager and the view classes
void RegisterStencilScriptApi(lua_State* L);           // stencil constants: StencilFunc, StencilOp
void RegisterGraphicsScriptApi(lua_State* L);          // drawing: Graphics
void RegisterGameEventManagerScriptApi(lua_State* L);  // event sending: GameEventManager
void RegisterMovementManagerScriptApi(
    lua_State* L);                                // movements: MovementManager, GameObjectMovement
void RegisterParticleScriptApi(lua_State* L);     // particles: ParticleRenderer, ParticleSystem
void RegisterSaveGameScriptApi(lua_State* L);     // save games: SaveGameManager, SaveGame
void RegisterLightScriptApi(lua_State* L);        // lights: the set_light_ functions, light_type
void RegisterBeamScriptApi(lua_State* L);         // beams: create_beam, beam
void RegisterFXContainerScriptApi(lua_State* L);  // FX containers: the fxc_ functions
void RegisterPrivilegeScriptApi(
    lua_State* L);  // player profiles and privileges: XboxPrivilege and the profile functions
void RegisterMultiplayerScriptApi(lua_State* L);  // multiplayer: the mp_ functions, MPAddress
void RegisterFileSystemScriptApi(lua_State* L);   // file search: FileSystem
void RegisterProfilerScriptApi(
    lua_State* L);  // profiler switches: profilerOn, profilerOff, resetProfiler
void RegisterSettingsScreenScriptApi(
    lua_State* L);  // system settings screens: SettingsScreen, return_to_settings
void RegisterPlatformEventScriptApi(
    lua_State* L);  // platform event registration: the RegisterForEvent_ functions
void RegisterMsgDialogUtilityScriptApi(lua_State* L);  // error dialog: MsgDialogUtility
void RegisterKeyboardScriptApi(lua_State* L);          // on-screen keyboard: Keyboard
void RegisterAchievementScriptApi(lua_State* L);  // achievements: AwardAchievement, HasAchievement
void RegisterSystemUIScriptApi(lua_State* L);     // platform screens: the show_ functions
void RegisterPresenceScriptApi(lua_State* L);     // rich presence, party and content functions
void RegisterStatsScriptApi(lua_State* L);  // statistics: the statistics functions, XboxDataType
void RegisterLeaderboardScriptApi(lua_State* L);  // leaderboards: the leaderboard functions

// Called by RegisterGameObjectViewScriptApi, in this order: the view kinds' classes.
void RegisterGameObjectLineViewScriptApi(lua_State* L);     // GameObjectLineView, CastToLineView
void RegisterDistortionViewScriptApi(lua_State* L);         // DistortionView, CastToDistortionView
void RegisterGameObjectModel3DViewScriptApi(lua_State* L);  // GameObjectModel3DView, TextureType,
                                                            // CastToModel3DView
void RegisterGameObjectTextViewScriptApi(lua_State* L);     // GameObjectTextView, CastToTextView

// Called by RegisterMenuOpenerScriptApis, in this order.
void RegisterYesNoMenuScriptApi(
    lua_State* L);  // open_yesno_menu, open_yesno_menu_raw, close_yesno_menu,
                    // move_yesno_menu_to_front, is_yesno_menu_open
void RegisterMessageMenuScriptApi(
    lua_State* L);  // open_message_menu, open_message_menu_raw, close_message_menu,
                    // move_message_menu_to_front, is_message_menu_open
void RegisterShortMessageMenuScriptApi(
    lua_State* L);  // open_shortmessage_menu, open_shortmessage_menu_raw
void RegisterCutsceneMenuScriptApi(
    lua_State* L);  // open_cutscene_menu, close_cutscene_menu, cancel_cutscene_menu
void RegisterConversationMenuScriptApi(
    lua_State* L);  // open_conversation_menu, close_conversation_menu, cancel_conversation_menu and
                    // the rest
void RegisterOptionsMenuScriptApi(lua_State* L);  // open_options_menu
void RegisterCustomPopupMenuScriptApi(
    lua_State* L);  // open_custompopup_menu, open_custompopup_menu_raw, close_custompopup_menu and
                    // the rest
void RegisterNISMenuScriptApi(
    lua_State* L);  // open_nis_menu, close_nis_menu, is_nis_menu_open, move_nis_menu_to_front
