// Script family: gamepads. The table "Gamepad" maps generic inputs to a pad's own,
// filters pads out of the input and rumbles them (pads that do not exist are ignored
// by the pad manager); the three remote-control functions of another platform do
// nothing here. The class "GamepadInput" holds the input codes as constants: the
// generic GAMEPAD_ inputs, with GAMEPAD_BUTTON_OK and GAMEPAD_JOYSTICK as second names,
// and the PC pad's own PC_ inputs. The invalid code 0 is not published.
#include <luabind/luabind.hpp>

#include "foundation/CheckedMath.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "ui/GamepadManager.h"

namespace {

struct GamepadInputConstants {};

GamepadManager* Pads() { return GamepadManager::GetInstance(); }

int MapGenericInput(int pad, int input) { return Pads()->MapGenericInput(pad, input); }
void UnfilterGamepads() { Pads()->UnfilterGamepads(); }
void FilterGamepad(int pad, bool filterOut) { Pads()->FilterGamepad(pad, filterOut); }
void StopRumble(int pad) { Pads()->StopRumble(pad); }
void LimitRumble(int pad, float limit) { Pads()->LimitRumble(pad, limit); }
void Rumble(int pad, float strength, long duration) {
  Pads()->Rumble(pad, strength, checked::Clamp<int32_t>(duration));
}
bool IsGamepadConnected(int pad) { return Pads()->IsGamepadConnected(pad); }
void SetWiimoteLimit(int) {}
int GetWiimoteLimit() { return 0; }
void SetWiimoteDisconnectCallback(const luabind::object&) {}

}  // namespace

void RegisterInputScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)
      [namespace_("Gamepad")
           [def("MapGenericInput", &MapGenericInput), def("UnfilterGamepads", &UnfilterGamepads),
            def("FilterGamepad", &FilterGamepad), def("StopRumble", &StopRumble),
            def("LimitRumble", &LimitRumble), def("Rumble", &Rumble),
            def("IsGamepadConnected", &IsGamepadConnected),
            def("SetWiimoteLimit", &SetWiimoteLimit), def("GetWiimoteLimit", &GetWiimoteLimit),
            def("SetWiimoteDisconnectCallback", &SetWiimoteDisconnectCallback)],
       class_<GamepadInputConstants>("GamepadInput")
           .enum_("constants")
               [value("GAMEPAD_BUTTON_OKAY", GAMEPAD_BUTTON_OKAY),
                value("GAMEPAD_BUTTON_OK", GAMEPAD_BUTTON_OKAY),
                value("GAMEPAD_BUTTON_CANCEL", GAMEPAD_BUTTON_CANCEL),
                value("GAMEPAD_BUTTON_START", GAMEPAD_BUTTON_START),
                value("GAMEPAD_BUTTON_CROSS_TOP", GAMEPAD_BUTTON_CROSS_TOP),
                value("GAMEPAD_BUTTON_CROSS_BOTTOM", GAMEPAD_BUTTON_CROSS_BOTTOM),
                value("GAMEPAD_BUTTON_CROSS_LEFT", GAMEPAD_BUTTON_CROSS_LEFT),
                value("GAMEPAD_BUTTON_CROSS_RIGHT", GAMEPAD_BUTTON_CROSS_RIGHT),
                value("GAMEPAD_BUTTON_SHOULDER_LEFT", GAMEPAD_BUTTON_SHOULDER_LEFT),
                value("GAMEPAD_BUTTON_SHOULDER_RIGHT", GAMEPAD_BUTTON_SHOULDER_RIGHT),
                value("GAMEPAD_SLIDER_LEFT", GAMEPAD_SLIDER_LEFT),
                value("GAMEPAD_SLIDER_RIGHT", GAMEPAD_SLIDER_RIGHT),
                value("GAMEPAD_DPAD", GAMEPAD_DPAD), value("GAMEPAD_JOYSTICK", GAMEPAD_JOYSTICK_1),
                value("GAMEPAD_JOYSTICK_1", GAMEPAD_JOYSTICK_1),
                value("GAMEPAD_JOYSTICK_2", GAMEPAD_JOYSTICK_2), value("PC_BUTTON_A", PC_BUTTON_A),
                value("PC_BUTTON_B", PC_BUTTON_B), value("PC_BUTTON_X", PC_BUTTON_X),
                value("PC_BUTTON_Y", PC_BUTTON_Y), value("PC_BUTTON_START", PC_BUTTON_START),
                value("PC_BUTTON_BACK", PC_BUTTON_BACK), value("PC_BUTTON_LB", PC_BUTTON_LB),
                value("PC_BUTTON_RB", PC_BUTTON_RB),
                value("PC_BUTTON_STICK_LEFT", PC_BUTTON_STICK_LEFT),
                value("PC_BUTTON_STICK_RIGHT", PC_BUTTON_STICK_RIGHT), value("PC_DPAD", PC_DPAD),
                value("PC_SLIDER_LT", PC_SLIDER_LT), value("PC_SLIDER_RT", PC_SLIDER_RT),
                value("PC_JOYSTICK_LEFT", PC_JOYSTICK_LEFT),
                value("PC_JOYSTICK_RIGHT", PC_JOYSTICK_RIGHT)]];
}
