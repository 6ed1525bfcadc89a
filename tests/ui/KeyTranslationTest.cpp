/*
 * Checks how window key messages turn into key values and how the table of held keys follows them.
 * A message updates the table and yields a key code, a typed character or kKeyNone; modifiers
 * already in the table change the code of a later key. The table is shared by all calls, so tests
 * that depend on it clear it first. TranslateVirtualKey is checked separately as a plain mapping
 * from virtual key and extended flag to code.
 */
#include "ui/KeyTranslation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat/window/VirtualKeys.h"

namespace {

using plat::MessageKind;

struct Step {
  MessageKind kind;
  uint32_t wParam;  // virtual key, or the character of a Char message
  bool extended;
};

constexpr uint32_t kNone = kKeyNone;
constexpr uint32_t Typed(char16_t unit) { return kKeyTypedCharacter | unit; }

// Feeds the steps to a cleared table and answers what the last one yields.
uint32_t Translate(const std::vector<Step>& steps) {
  // Without this, a modifier held in one case would change the codes of the next.
  ClearKeyboardState();
  uint32_t key = kNone;
  for (const Step& step : steps) {
    // Bit 24 of lParam is the extended-key flag, which tells right Ctrl from left and keypad Enter
    // from Return.
    key = TranslateKeyMessage(step.kind, step.wParam, step.extended ? 1 << 24 : 0);
  }
  return key;
}

TEST(KeyTranslationTest, MessagesYieldTheirKeyCodesAndTypedCharacters) {
  const Step ctrl{MessageKind::KeyDown, plat::vk::LControl, false};
  const Step alt{MessageKind::SysKeyDown, plat::vk::LMenu, false};
  const Step shift{MessageKind::KeyDown, plat::vk::LShift, false};
  // Modifiers shift the code by a block: 'C' is 67, so Ctrl gives 400 + 67 and Alt 600 + 67. F1 is
  // 310 alone, 700 with Alt and 740 with Shift, hence 744 for Shift+F5. Keys that also type a
  // character yield none on their own, so that one press is not taken twice. Print Screen counts
  // on release, but on press when it comes as a system key.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint32_t expected;
  } cases[] = {
      {"Ctrl+C", {ctrl, {MessageKind::KeyDown, 'C', false}}, 467},
      {"Alt+Ctrl+C: Alt wins", {ctrl, alt, {MessageKind::SysKeyDown, 'C', false}}, 667},
      {"C alone comes as a character", {{MessageKind::KeyDown, 'C', false}}, kNone},
      {"Shift+F5", {shift, {MessageKind::KeyDown, plat::vk::F1 + 4, false}}, 744},
      {"Ctrl+Shift+F5", {ctrl, shift, {MessageKind::KeyDown, plat::vk::F1 + 4, false}}, 724},
      {"Alt+F4", {alt, {MessageKind::SysKeyDown, plat::vk::F4, false}}, 703},
      {"F10", {{MessageKind::SysKeyDown, plat::vk::F10, false}}, 319},
      {"F12", {{MessageKind::KeyDown, plat::vk::F12, false}}, 321},
      {"Shift", {shift}, 802},
      {"Shift released", {shift, {MessageKind::KeyUp, plat::vk::LShift, false}}, kNone},
      {"Print Screen down", {{MessageKind::KeyDown, plat::vk::Snapshot, false}}, kNone},
      {"Print Screen up", {{MessageKind::KeyUp, plat::vk::Snapshot, false}}, 322},
      {"system Print Screen down", {{MessageKind::SysKeyDown, plat::vk::Snapshot, false}}, 322},
      {"system Print Screen up", {{MessageKind::SysKeyUp, plat::vk::Snapshot, false}}, kNone},
      {"Shift+Tab", {shift, {MessageKind::KeyDown, plat::vk::Tab, false}}, 11},
      {"system Shift+Tab", {shift, {MessageKind::SysKeyDown, plat::vk::Tab, false}}, 9},
      {"Tab", {{MessageKind::KeyDown, plat::vk::Tab, false}}, 9},
      {"Home", {{MessageKind::KeyDown, plat::vk::Home, false}}, 308},
      {"keypad Enter", {{MessageKind::KeyDown, plat::vk::Return, true}}, 514},
      {"a media key", {{MessageKind::KeyDown, plat::vk::VolumeUp, false}}, kNone},
      {"Space comes as a character", {{MessageKind::KeyDown, plat::vk::Space, false}}, kNone},
      {"typed Escape", {{MessageKind::Char, 27, false}}, Typed(27)},
      {"typed \u0141", {{MessageKind::Char, 0x0141, false}}, Typed(0x0141)},
      {"typed \u0134", {{MessageKind::Char, 0x0134, false}}, Typed(0x0134)},
      {"typed \u00e9", {{MessageKind::Char, 0x00E9, false}}, Typed(0x00E9)},
      {"typed U+AC00", {{MessageKind::Char, 0xAC00, false}}, Typed(0xAC00)},
      {"typed U+FFFF", {{MessageKind::Char, 0xFFFF, false}}, Typed(0xFFFF)},
      {"a dead key", {{MessageKind::SetCursor, 'A', false}}, kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Translate(c.steps), c.expected) << c.what;
  }
  ClearKeyboardState();
}

// Comparing bare numbers would take a typed letter for a function key, so xIsKeyCode checks the
// kind as well.
TEST(KeyTranslationTest, KindsKeepCharactersApartFromKeyCodesOfTheSameNumber) {
  // "Ł" is 321 like F12, "Ĵ" 308 like Home: the kind tells them apart, the number is shared.
  const uint32_t letter = Translate({{MessageKind::Char, 0x0141, false}});
  const uint32_t f12 = Translate({{MessageKind::KeyDown, plat::vk::F12, false}});
  EXPECT_EQ(xKeyNumber(letter), xKeyNumber(f12));
  EXPECT_TRUE(xIsTypedCharacter(letter));
  EXPECT_FALSE(xIsTypedCharacter(f12));
  EXPECT_TRUE(xIsKeyCode(f12, KEY_F12));
  EXPECT_FALSE(xIsKeyCode(letter, KEY_F12));
  // Every typed character is routed, even with the top bit set; key codes with it are not.
  EXPECT_TRUE(xIsRoutableKey(Typed(0xAC00)));
  EXPECT_FALSE(xIsRoutableKey(kNone));
}

// Plain and system messages share one table: a system key-up ends a press that began as a plain
// key-down. A letter is recorded as held even though its key-down yields no key code.
TEST(KeyTranslationTest, TableFollowsKeysAndIgnoresUnknownOnes) {
  ClearKeyboardState();
  TranslateKeyMessage(MessageKind::KeyDown, plat::vk::Control, 1 << 24);
  EXPECT_TRUE(IsKeyDown(KEY_RCTRL));
  EXPECT_FALSE(IsKeyDown(KEY_LCTRL));
  TranslateKeyMessage(MessageKind::KeyDown, plat::vk::VolumeUp, 0);
  TranslateKeyMessage(MessageKind::SysKeyUp, plat::vk::Control, 1 << 24);
  EXPECT_FALSE(IsKeyDown(KEY_RCTRL));
  TranslateKeyMessage(MessageKind::KeyDown, 'Q', 0);
  EXPECT_TRUE(IsKeyDown('Q'));
  ClearKeyboardState();
  EXPECT_FALSE(IsKeyDown('Q'));
}

// Scroll Lock (814) is inside the table and 820 is already outside. Codes are signed, so negative
// ones need rejecting as well as large ones.
TEST(KeyTranslationTest, KeyStateReadsOutsideTheTableAreFalse) {
  ClearKeyboardState();
  TranslateKeyMessage(MessageKind::KeyDown, plat::vk::Scroll, 0);
  EXPECT_TRUE(IsKeyDown(814));
  for (int16_t code : {int16_t(-1), int16_t(820), int16_t(0x7FFF), int16_t(-32768)}) {
    EXPECT_FALSE(IsKeyDown(code)) << code;
  }
  ClearKeyboardState();
}

// The extended flag picks the right-hand Shift (803), while RMenu gives 805 without it. Digits and
// letters keep their own number, the keypad digits run from 500 to 509, and an unmapped key gives
// kKeyNone.
TEST(KeyTranslationTest, VirtualKeysMapByTheTable) {
  struct Case {
    uint32_t virtualKey;
    bool extended;
    uint16_t code;
  } cases[] = {
      {plat::vk::Return, false, 13},
      {plat::vk::Return, true, 514},
      {plat::vk::Numpad0, false, 500},
      {plat::vk::Numpad0 + 9, false, 509},
      {plat::vk::Shift, true, 803},
      {plat::vk::Menu, false, 804},
      {plat::vk::RMenu, false, 805},
      {plat::vk::Divide, false, 510},
      {plat::vk::Separator, false, 812},
      {plat::vk::Apps, false, 811},
      {'7', false, '7'},
      {'Z', false, 'Z'},
      {plat::vk::Left, false, 302},
      {plat::vk::Pause, false, 323},
      {0xFF, false, kKeyNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateVirtualKey(c.virtualKey, c.extended), c.code) << c.virtualKey;
  }
}

}  // namespace
