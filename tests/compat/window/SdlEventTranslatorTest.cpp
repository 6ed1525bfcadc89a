/*
 * Feeds hand-built SDL events to the translator and checks the messages that come out, with no
 * real window and no SDL event queue. The fixture's helpers each fill in one kind of event and
 * pass it on to Translate, which returns the messages of that event alone. The translator itself
 * lasts for a whole test, so held modifiers, held mouse buttons and gathered wheel turns carry
 * over from call to call, and the order of the calls matters. The key mapping and the UTF-8
 * decoding are free functions, checked by tables without the fixture.
 */
#include "compat/window/sdl/SdlEventTranslator.h"

#include "compat/window/VirtualKeys.h"
#include "compat/window/WindowBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::Message;
using plat::MessageKind;
namespace vk = plat::vk;

// Two fake windows: SDL id 7 is the main one, id 9 the other.
plat::WindowObject mainWindow;
// Both objects serve only as addresses to compare with Message::window; nothing is read from them.
plat::WindowObject otherWindow;

// GoogleTest builds a new fixture for each test, so no modifier, button or wheel state leaks
// between tests. Within one test a key stays held until its release, a focus loss or Reset().
class SdlEventTranslatorTest : public ::testing::Test {
 protected:
  // The first callback gives the main window for any id but 9, including the 0 that a zeroed event
  // carries, so helpers that set no window id still reach it. The second gives a window's screen
  // origin: (100, 50) for the main window, (0, 0) for the other.
  SdlEventTranslatorTest()
      : m_translator(
            [](uint32_t id) -> plat::WindowHandle { return id == 9 ? &otherWindow : &mainWindow; },
            [](plat::WindowHandle window, int* x, int* y) {
              *x = window == &mainWindow ? 100 : 0;
              *y = window == &mainWindow ? 50 : 0;
            }) {}

  // The event's own modifier field stays zero, so Ctrl or Alt counts as held here only through an
  // earlier call that pressed it.
  std::vector<Message> Key(SDL_Scancode scancode, SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    return Translate(event);
  }

  std::vector<Message> Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // SDL_strlcpy cuts the text to fit and always ends it with a zero, so a string as long as the
    // array would lose its tail.
    SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
    return Translate(event);
  }

  // clicks is SDL's running count of quick clicks: 1 for a single click, 2 for a double. The
  // timestamp stays zero, so this count alone can tell a double click.
  std::vector<Message> Button(Uint8 button, bool down, Uint8 clicks, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return Translate(event);
  }

  // The meaning of data1 and data2 depends on the event: width and height for a size change, x and
  // y for a move.
  std::vector<Message> Window(Uint8 what, int data1 = 0, int data2 = 0, Uint32 id = 7) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = id;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return Translate(event);
  }

  // The vector is new for each call, so a size check counts the messages of this event only.
  std::vector<Message> Translate(const SDL_Event& event) {
    std::vector<Message> out;
    m_translator.Translate(event, &out);
    return out;
  }

  plat::SdlEventTranslator m_translator;
};

// One key with the code and extended flag it must give. A virtualKey of 0 stands for a key that
// has no code.
struct KeyCase {
  SDL_Scancode scancode;
  SDL_Keycode key;
  uint32_t virtualKey;
  bool extended;
};

// Layout key and physical key are both passed because neither is enough: letters follow the
// layout, while the digit row follows the position. Return and keypad Enter share the code 0x0D,
// so only the extended flag tells them apart.
TEST(VirtualKeyFromSdlTest, MapsKeysToDesktopCodesAndExtendedBit) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A', false},
      // A layout that puts 'a' where Q is: the code follows the layout.
      {SDL_SCANCODE_Q, SDLK_a, 'A', false},
      {SDL_SCANCODE_Z, SDLK_z, 'Z', false},
      {SDL_SCANCODE_0, SDLK_0, '0', false},
      // A digit row that types other characters still gives the digits.
      {SDL_SCANCODE_1, SDLK_AMPERSAND, '1', false},
      {SDL_SCANCODE_0, 0xE0 /* a-grave */, '0', false},
      {SDL_SCANCODE_F1, SDLK_F1, 0x70, false},
      {SDL_SCANCODE_F12, SDLK_F12, 0x7B, false},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60, false},
      {SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69, false},
      {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A, false},
      {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0x6B, false},
      {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0x6D, false},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0x6E, false},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F, true},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D, true},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D, false},
      {SDL_SCANCODE_UP, SDLK_UP, 0x26, true},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28, true},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25, true},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0x27, true},
      {SDL_SCANCODE_HOME, SDLK_HOME, 0x24, true},
      {SDL_SCANCODE_END, SDLK_END, 0x23, true},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0x21, true},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22, true},
      {SDL_SCANCODE_INSERT, SDLK_INSERT, 0x2D, true},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E, true},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0xA0, false},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0xA1, false},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0xA2, false},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0xA3, true},
      {SDL_SCANCODE_LALT, SDLK_LALT, 0xA4, false},
      {SDL_SCANCODE_RALT, SDLK_RALT, 0xA5, true},
      {SDL_SCANCODE_LGUI, SDLK_LGUI, 0x5B, true},
      {SDL_SCANCODE_RGUI, SDLK_RGUI, 0x5C, true},
      {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0x5D, true},
      {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0x14, false},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x90, true},
      {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0x91, false},
      {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0x2C, true},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0x13, false},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20, false},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08, false},
      {SDL_SCANCODE_TAB, SDLK_TAB, 0x09, false},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B, false},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA, false},
      // A punctuation key moved by the layout follows the character it types.
      {SDL_SCANCODE_M, SDLK_COMMA, 0xBC, false},
      {SDL_SCANCODE_AUDIOMUTE, SDLK_AUDIOMUTE, 0xAD, true},
      {SDL_SCANCODE_AC_SEARCH, SDLK_AC_SEARCH, 0, false},
  };
  for (const KeyCase& c : cases) {
    // Starting from the opposite of the expected value makes the case fail if the function leaves
    // the flag unwritten, also for a key without a code.
    bool extended = !c.extended;
    EXPECT_EQ(plat::VirtualKeyFromSdl(c.key, c.scancode, &extended), c.virtualKey)
        << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(extended, c.extended) << SDL_GetScancodeName(c.scancode);
  }
}

// A malformed sequence gives one U+FFFD as a whole, not one per byte, but a following byte that
// doesn't belong to it is kept, as the x after E2 82 shows. For the pair, F0 9F 98 80 is U+1F600;
// less 0x10000 that is 0xF600, whose upper bits give 0xD800 + 0x3D = 0xD83D and whose low ten bits
// give 0xDC00 + 0x200 = 0xDE00.
TEST(AppendUtf16Test, DecodesAndReplacesMalformedBytes) {
  struct Case {
    const char* utf8;
    std::u16string units;
  };
  const Case cases[] = {
      {"aZ", u"aZ"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xEA\xB0\x80", u"\uAC00"},            // Hangul: above U+8000, carried
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // surrogate pair
      {"\xC0\x80", u"\uFFFD"},                // overlong
      {"\xED\xA0\x80", u"\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},        // beyond U+10FFFF
      {"\x80x", u"\uFFFDx"},                  // stray continuation byte
      {"\xE2\x82x", u"\uFFFDx"},              // truncated, resynchronised
      {"\xF0\x9F\x98", u"\uFFFD"},            // truncated at the end
  };
  for (const Case& c : cases) {
    std::u16string out;
    plat::AppendUtf16(c.utf8, &out);
    EXPECT_EQ(out, c.units) << c.utf8;
  }
}

// A letter's character arrives in SDL's separate text event. A Char from the key press as well
// would type it twice.
TEST_F(SdlEventTranslatorTest, LetterGivesKeyDownAndKeyUpWithoutCharacter) {
  auto down = Key(SDL_SCANCODE_C, SDLK_c, true);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].kind, MessageKind::KeyDown);
  EXPECT_EQ(down[0].virtualKey, 'C');
  EXPECT_EQ(down[0].window, &mainWindow);
  EXPECT_FALSE(down[0].repeat);
  // Bit 31 marks a release, so a press must leave it clear.
  EXPECT_EQ(down[0].LParam() & (1 << 31), 0);

  auto repeat = Key(SDL_SCANCODE_C, SDLK_c, true, true);
  ASSERT_EQ(repeat.size(), 1u);
  EXPECT_TRUE(repeat[0].repeat);
  EXPECT_NE(repeat[0].LParam() & (1 << 30), 0) << "previous-state bit";

  auto up = Key(SDL_SCANCODE_C, SDLK_c, false);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].kind, MessageKind::KeyUp);
  // The cast keeps the test of the top bit in unsigned 32-bit arithmetic.
  EXPECT_NE(static_cast<uint32_t>(up[0].LParam()) & (1u << 31), 0u);
}

// Right Ctrl isn't released before left Ctrl goes down, so this also shows that the bit describes
// the key of the message and not the keys being held.
TEST_F(SdlEventTranslatorTest, ExtendedBitIsBit24OfLParam) {
  auto right = Key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, true);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_NE(right[0].LParam() & (1 << 24), 0);
  auto left = Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
  EXPECT_EQ(left[0].LParam() & (1 << 24), 0);
}

// SDL sends no text event for these keys, so the translator has to add the Char itself, after the
// KeyDown.
TEST_F(SdlEventTranslatorTest, ControlKeysAlsoTypeTheirCharacters) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode key;
    char16_t character;
  };
  const Case cases[] = {{SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 8},
                        {SDL_SCANCODE_TAB, SDLK_TAB, 9},
                        {SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
                        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
                        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 27}};
  for (const Case& c : cases) {
    // Auto-repeat has to type too, or holding Backspace would delete a single character.
    for (bool repeat : {false, true}) {
      auto out = Key(c.scancode, c.key, true, repeat);
      ASSERT_EQ(out.size(), 2u) << SDL_GetScancodeName(c.scancode);
      EXPECT_EQ(out[0].kind, MessageKind::KeyDown);
      EXPECT_EQ(out[1].kind, MessageKind::Char);
      EXPECT_EQ(out[1].character, c.character);
      EXPECT_EQ(out[1].WParam(), c.character);
    }
    EXPECT_EQ(Key(c.scancode, c.key, false).size(), 1u) << "no character on release";
  }
}

TEST_F(SdlEventTranslatorTest, ControlChangesOrDropsTypedControlCharacters) {
  // Ctrl isn't released in this test, so it is held for all three presses below.
  Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
  auto escape = Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
  ASSERT_EQ(escape.size(), 2u);
  EXPECT_EQ(escape[1].character, 27) << "Ctrl+Escape still types Escape";
  auto enter = Key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
  ASSERT_EQ(enter.size(), 2u);
  // Ctrl turns Enter's carriage return, 13, into a line feed, 10.
  EXPECT_EQ(enter[1].character, 10);
  auto tab = Key(SDL_SCANCODE_TAB, SDLK_TAB, true);
  // The one message is the KeyDown; without Ctrl, Tab would give a Char as well.
  EXPECT_EQ(tab.size(), 1u);
}

TEST_F(SdlEventTranslatorTest, AltMakesSystemKeysAndTypesNothing) {
  auto alt = Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  ASSERT_EQ(alt.size(), 1u);
  // The press of Alt is already a system key itself, so the modifier has to count from its own
  // event on.
  EXPECT_EQ(alt[0].kind, MessageKind::SysKeyDown);
  EXPECT_EQ(alt[0].virtualKey, vk::LMenu);
  EXPECT_NE(alt[0].LParam() & (1 << 29), 0) << "context bit";

  auto f4 = Key(SDL_SCANCODE_F4, SDLK_F4, true);
  ASSERT_EQ(f4.size(), 1u);
  EXPECT_EQ(f4[0].kind, MessageKind::SysKeyDown);
  EXPECT_EQ(f4[0].virtualKey, vk::F4);

  auto escape = Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
  ASSERT_EQ(escape.size(), 1u) << "Alt+Escape types no character";
  EXPECT_EQ(escape[0].kind, MessageKind::SysKeyDown);
  auto enter = Key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
  ASSERT_EQ(enter.size(), 2u) << "Alt+Enter types Enter, the screen-mode shortcut";
  EXPECT_EQ(enter[0].kind, MessageKind::SysKeyDown);
  EXPECT_EQ(enter[1].kind, MessageKind::Char);
  EXPECT_EQ(enter[1].character, 13);
  EXPECT_TRUE(Text("a").empty()) << "left Alt with a letter is a shortcut, not typing";

  // The order of releases matters: F4 goes up while Alt is held, and Alt's own release is still a
  // system key although it ends the held state. Only the next F4 press is an ordinary KeyDown.
  EXPECT_EQ(Key(SDL_SCANCODE_F4, SDLK_F4, false)[0].kind, MessageKind::SysKeyUp);
  EXPECT_EQ(Key(SDL_SCANCODE_LALT, SDLK_LALT, false)[0].kind, MessageKind::SysKeyUp);
  EXPECT_EQ(Key(SDL_SCANCODE_F4, SDLK_F4, true)[0].kind, MessageKind::KeyDown);
}

TEST_F(SdlEventTranslatorTest, AltWithCtrlIsNotSystemButF10AloneIs) {
  Key(SDL_SCANCODE_RALT, SDLK_RALT, true);
  EXPECT_EQ(Text("@").size(), 1u) << "right Alt is AltGr: it types";
  // Right Alt is still down, so Q is pressed with Ctrl+Alt. With Alt alone it would be a
  // SysKeyDown.
  Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
  EXPECT_EQ(Key(SDL_SCANCODE_Q, SDLK_q, true)[0].kind, MessageKind::KeyDown);
  // Left Alt without Ctrl would drop this text, as the test before shows; the held Ctrl lets it
  // through.
  Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  EXPECT_EQ(Text("@").size(), 1u) << "Ctrl+Alt is AltGr too";
  // Forgets the three modifiers still held, so that F10 is pressed alone.
  m_translator.Reset();
  auto f10 = Key(SDL_SCANCODE_F10, SDLK_F10, true);
  EXPECT_EQ(f10[0].kind, MessageKind::SysKeyDown);
  EXPECT_EQ(f10[0].LParam() & (1 << 29), 0) << "F10 without Alt has no context bit";
  EXPECT_EQ(Key(SDL_SCANCODE_F10, SDLK_F10, false)[0].kind, MessageKind::SysKeyUp);
}

TEST_F(SdlEventTranslatorTest, ModifierStateOfTheEventCountsToo) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_X;
  event.key.keysym.sym = SDLK_x;
  // No Alt press has reached the translator, as when the key went down before the window had the
  // focus; only this field tells of it. The event's state field also stays zero, so the event type
  // alone makes it a press.
  event.key.keysym.mod = KMOD_RALT;
  auto out = Translate(event);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, MessageKind::SysKeyDown);
}

// This key maps to code 0, which must give no message rather than a KeyDown with an empty code.
TEST_F(SdlEventTranslatorTest, UnknownKeysProduceNothing) {
  EXPECT_TRUE(Key(SDL_SCANCODE_AC_SEARCH, SDLK_AC_SEARCH, true).empty());
}

TEST_F(SdlEventTranslatorTest, TextBecomesOneCharPerUtf16Unit) {
  // Seven bytes give four units: one for a, one for the two-byte letter and two for the four-byte
  // emoji, whose high half comes first.
  auto out = Text("a\xC3\xA9\xF0\x9F\x98\x80");
  ASSERT_EQ(out.size(), 4u);
  const char16_t expected[] = {u'a', 0xE9, 0xD83D, 0xDE00};
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].kind, MessageKind::Char);
    EXPECT_EQ(out[i].character, expected[i]);
    EXPECT_EQ(out[i].window, &mainWindow);
  }
}

TEST_F(SdlEventTranslatorTest, TextWithoutTerminatorIsReadWithinItsArray) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Leaves no zero byte in the array, so a reader that looks only for the terminator would run
  // past its end. Each k is one Char, hence a count equal to the array size.
  std::fill(std::begin(event.text.text), std::end(event.text.text), 'k');
  auto out = Translate(event);
  EXPECT_EQ(out.size(), sizeof(event.text.text));
}

TEST_F(SdlEventTranslatorTest, ButtonsGiveDownUpAndDoubleClickOnEverySecondClick) {
  struct Case {
    Uint8 button;
    MessageKind down, up, twice;
    uint32_t flag;
  };
  const Case cases[] = {
      {SDL_BUTTON_LEFT, MessageKind::LButtonDown, MessageKind::LButtonUp,
       MessageKind::LButtonDoubleClick, plat::MouseKeyLeft},
      {SDL_BUTTON_RIGHT, MessageKind::RButtonDown, MessageKind::RButtonUp,
       MessageKind::RButtonDoubleClick, plat::MouseKeyRight},
      {SDL_BUTTON_MIDDLE, MessageKind::MButtonDown, MessageKind::MButtonUp,
       MessageKind::MButtonDoubleClick, plat::MouseKeyMiddle},
  };
  for (const Case& c : cases) {
    // Indexed by clicks - 1: odd counts are plain presses and even ones double clicks. The double
    // click replaces the down message, so each press gives one message.
    const MessageKind expected[] = {c.down, c.twice, c.down, c.twice};
    for (Uint8 clicks = 1; clicks <= 4; ++clicks) {
      auto down = Button(c.button, true, clicks, 30, 40);
      ASSERT_EQ(down.size(), 1u);
      EXPECT_EQ(down[0].kind, expected[clicks - 1]) << int(c.button) << " click " << int(clicks);
      EXPECT_EQ(down[0].x, 30);
      EXPECT_EQ(down[0].y, 40);
      EXPECT_EQ(down[0].mouseKeys & c.flag, c.flag);
      // y fills the high word and x the low one: 40 * 65536 + 30 = 2621470.
      EXPECT_EQ(down[0].LParam(), (40 << 16) | 30);
      auto up = Button(c.button, false, clicks, 30, 40);
      ASSERT_EQ(up.size(), 1u);
      EXPECT_EQ(up[0].kind, c.up);
      // A release reports the buttons still held after it, so its own flag is already gone.
      EXPECT_EQ(up[0].mouseKeys & c.flag, 0u);
    }
  }
  EXPECT_TRUE(Button(SDL_BUTTON_X1, true, 1, 0, 0).empty());
}

TEST_F(SdlEventTranslatorTest, MotionCarriesClientPositionAndHeldButtons) {
  // The press goes to the main window and the motion to the other, so held buttons are shared by
  // all windows. The motion event's own button state stays zero; the flag expected below comes
  // from this press.
  Button(SDL_BUTTON_LEFT, true, 1, 0, 0);
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = 9;
  // Left of the client area, where a drag can lead. In the low word -5 becomes 0xFFFB, so it has
  // to be read back as signed.
  event.motion.x = -5;
  event.motion.y = 12;
  auto out = Translate(event);
  ASSERT_EQ(out.size(), 2u);
  // SetCursor comes before MouseMove, and its low word holds the hit test, 1 for the client area.
  EXPECT_EQ(out[0].kind, MessageKind::SetCursor);
  EXPECT_EQ(out[0].window, &otherWindow);
  EXPECT_EQ(out[0].hitTest, plat::HitTest::Client);
  EXPECT_EQ(out[0].LParam() & 0xFFFF, 1);
  EXPECT_EQ(out[1].kind, MessageKind::MouseMove);
  EXPECT_EQ(out[1].window, &otherWindow);
  EXPECT_EQ(out[1].x, -5);
  EXPECT_EQ(out[1].mouseKeys, plat::MouseKeyLeft);
  EXPECT_EQ(static_cast<int16_t>(out[1].LParam() & 0xFFFF), -5) << "signed low word";
}

TEST_F(SdlEventTranslatorTest, WheelDeltaSignAndScreenPosition) {
  struct Case {
    Sint32 y;
    float preciseY;
    Uint32 direction;
    int32_t delta;
  };
  // One notch is 120. 1000 notches would be 120000, which doesn't fit the signed high word of
  // WParam, so the delta stops at 32767.
  const Case cases[] = {
      {1, 1.0f, SDL_MOUSEWHEEL_NORMAL, 120},  // away from the user: positive
      {-1, -1.0f, SDL_MOUSEWHEEL_NORMAL, -120},
      {3, 0.0f, SDL_MOUSEWHEEL_NORMAL, 360},  // events without the precise value
      {1, 1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},
      {1000, 1000.0f, SDL_MOUSEWHEEL_NORMAL, 32767},
  };
  for (const Case& c : cases) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = 7;
    event.wheel.y = c.y;
    event.wheel.preciseY = c.preciseY;
    event.wheel.direction = c.direction;
    event.wheel.mouseX = 10;
    event.wheel.mouseY = 20;
    auto out = Translate(event);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, MessageKind::MouseWheel);
    EXPECT_EQ(out[0].wheelDelta, c.delta);
    EXPECT_EQ(static_cast<int16_t>(out[0].WParam() >> 16), c.delta);
    // The event's client position plus the window's origin: 10 + 100 = 110, and 20 + 50 = 70
    // below.
    EXPECT_EQ(out[0].x, 110) << "screen coordinates";
    EXPECT_EQ(out[0].y, 70);
  }
  // Fractions of a notch gather into whole steps; a turn the other way starts afresh.
  const struct {
    float preciseY;
    int32_t delta;  // 0: no message
  } fractions[] = {{0.5f, 0},  {0.25f, 0},    {0.25f, 120}, {0.75f, 0},
                   {-0.5f, 0}, {-0.5f, -120}, {-2.5f, -300}};
  // The sums run 0.5, 0.75, 1.0, which sends 120 and leaves nothing. Then 0.75 is dropped when
  // -0.5 comes, and the second -0.5 completes -1.0, which sends -120. The last step sends all of
  // -2.5 at once, the half notch included: -2.5 * 120 = -300.
  for (const auto& step : fractions) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = step.preciseY;
    auto out = Translate(event);
    if (step.delta == 0) {
      EXPECT_TRUE(out.empty()) << step.preciseY;
    } else {
      ASSERT_EQ(out.size(), 1u) << step.preciseY;
      EXPECT_EQ(out[0].wheelDelta, step.delta);
    }
  }

  // A purely horizontal turn has no vertical part and must not come out as a wheel message with
  // delta 0.
  SDL_Event sideways{};
  sideways.type = SDL_MOUSEWHEEL;
  sideways.wheel.x = 1;
  EXPECT_TRUE(Translate(sideways).empty());
}

TEST_F(SdlEventTranslatorTest, WindowEventsBecomeActivateSizeMovePaintClose) {
  auto gained = Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  ASSERT_EQ(gained.size(), 1u);
  EXPECT_EQ(gained[0].kind, MessageKind::Activate);
  EXPECT_TRUE(gained[0].active);
  EXPECT_EQ(gained[0].WParam(), 1u);

  auto size = Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].kind, MessageKind::Size);
  EXPECT_EQ(size[0].width, 800);
  EXPECT_EQ(size[0].LParam(), (600 << 16) | 800);

  auto minimized = Window(SDL_WINDOWEVENT_MINIMIZED);
  ASSERT_EQ(minimized.size(), 1u);
  EXPECT_EQ(minimized[0].sizeKind, plat::SizeKind::Minimized);
  EXPECT_EQ(minimized[0].width, 0);

  auto move = Window(SDL_WINDOWEVENT_MOVED, 15, 25, 9);
  ASSERT_EQ(move.size(), 1u);
  EXPECT_EQ(move[0].kind, MessageKind::Move);
  EXPECT_EQ(move[0].window, &otherWindow);
  EXPECT_EQ(move[0].x, 15);

  EXPECT_EQ(Window(SDL_WINDOWEVENT_EXPOSED)[0].kind, MessageKind::Paint);
  EXPECT_EQ(Window(SDL_WINDOWEVENT_CLOSE)[0].kind, MessageKind::Close);

  // A quit event names no window. It becomes a Close for the main one, so quitting and the close
  // button reach the program as the same message.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  auto close = Translate(quit);
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0].kind, MessageKind::Close);
  EXPECT_EQ(close[0].window, &mainWindow);
}

// After a switch by Alt+Tab the release of Alt goes to another window. Were Alt still counted as
// held, the A below would be a SysKeyDown. The loss gives only the Activate message, with no KeyUp
// made up for Alt.
TEST_F(SdlEventTranslatorTest, FocusLossForgetsHeldModifiers) {
  Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  auto lost = Window(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_FALSE(lost[0].active);
  EXPECT_EQ(lost[0].WParam(), 0u);
  EXPECT_EQ(Key(SDL_SCANCODE_A, SDLK_a, true)[0].kind, MessageKind::KeyDown);
}

}  // namespace
