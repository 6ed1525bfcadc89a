/*
 * Checks how input details are carried in window events. Four gamepad values share one 32-bit
 * integer, a byte each, and must come back out by index. An event is filled by Init, and editor
 * text is attached afterwards with SetText, because Init clears it.
 */
#include "ui/WindowEvent.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(WindowEventTest, GamepadValuesPackAsSignAndMagnitudeBytes) {
  // The top bit of a byte is the sign and the low seven the magnitude, limited to 127: -1 becomes
  // 0x81, and -300 becomes 0xFF, read back as -127.
  struct Case {
    int32_t value;
    uint32_t byte;
    int32_t unpacked;
  } cases[] = {
      {0, 0x00, 0},           {1, 0x01, 1},     {-1, 0x81, -1},
      {127, 0x7F, 127},       {300, 0x7F, 127}, {-300, 0xFF, -127},
      {-128, 0xFF, -127},     {200, 0x7F, 127}, {INT32_MIN, 0xFF, -127},
      {INT32_MAX, 0x7F, 127},
  };
  for (const Case& c : cases) {
    for (int index = 0; index < 4; ++index) {
      int32_t values[4] = {0, 0, 0, 0};
      values[index] = c.value;
      const int32_t packed = xPackGamepadValues(values[0], values[1], values[2], values[3]);
      // Compared unsigned, since a sign bit in the last byte makes the packed integer negative.
      EXPECT_EQ(static_cast<uint32_t>(packed), c.byte << (8 * index)) << c.value << " @" << index;
      EXPECT_EQ(xUnpackGamepadValue(packed, index), c.unpacked) << c.value << " @" << index;
    }
  }
  EXPECT_EQ(xUnpackGamepadValue(0x80, 0), 0) << "a negative zero";
  const int32_t packed = xPackGamepadValues(2, 28, -100, 126);
  EXPECT_EQ(xUnpackGamepadValue(packed, 0), 2);
  EXPECT_EQ(xUnpackGamepadValue(packed, 1), 28);
  EXPECT_EQ(xUnpackGamepadValue(packed, 2), -100);
  EXPECT_EQ(xUnpackGamepadValue(packed, 3), 126);
  // Only indexes 0 to 3 hold a value; index 4 reads as 0.
  EXPECT_EQ(xUnpackGamepadValue(packed, 4), 0);
}

TEST(WindowEventTest, InitTruncatesTypeAndPositionsAndForgetsText) {
  cWindowEvent event;
  EXPECT_EQ(event.GetType(), 0);
  EXPECT_EQ(event.GetSource(), nullptr);
  event.SetText(u"typed");
  // Positions keep their low 16 bits: 70000 becomes 4464 and -70000 becomes -4464.
  event.Init(WINDOW_EVENT_MOUSE, nullptr, -5, MOUSE_WHEEL_DOWN, 0x12345, -1, 70000, -70000, 0);
  EXPECT_EQ(event.GetType(), WINDOW_EVENT_MOUSE);
  EXPECT_EQ(event.GetId(), -5);
  EXPECT_EQ(event.GetValue(), MOUSE_WHEEL_DOWN);
  EXPECT_EQ(event.GetX(), 0x2345);
  EXPECT_EQ(event.GetY(), -1);
  EXPECT_EQ(event.GetLocalX(), static_cast<int16_t>(70000));
  EXPECT_EQ(event.GetLocalY(), static_cast<int16_t>(-70000));
  EXPECT_EQ(event.GetText(), nullptr);
}

TEST(WindowEventTest, EditorTextTravelsBesideTheValue) {
  const char16_t text[] = u"a long text whose address needs more than 32 bits";
  cWindowEvent event;
  event.Init(WINDOW_EVENT_EDITOR, nullptr, 3, 0, -1, -1, -1, -1, 0);
  event.SetText(text);
  // This compares addresses, so the event hands back the caller's own pointer and the text must
  // outlive its use.
  EXPECT_EQ(event.GetText(), text);
  EXPECT_EQ(event.GetValue(), 0);
}

}  // namespace
