/*
 * Drives the pad calls against a null backend that stands in for real hardware. Each test scripts
 * it through m_null, connecting slots, setting states or queuing busy replies, then checks what
 * the plat functions return and what the backend recorded. Teardown installs the SDL backend
 * again, so m_null is meant for use within one test only.
 */
#include "compat/xinput/XInput.h"

#include "compat/xinput/null/NullPadBackend.h"

#include <gtest/gtest.h>

namespace {

class XInputTest : public ::testing::Test {
 protected:
  void SetUp() override { m_null = &plat::InstallNullPadBackend(); }
  void TearDown() override { plat::InstallSdlPadBackend(); }
  plat::NullPadBackend* m_null = nullptr;
};

TEST_F(XInputTest, OnlyConnectedSlotsAnswer) {
  m_null->Connect(2, true);
  plat::PadState state;
  // Runs one index past each end, -1 and kPadCount, which must answer as not connected.
  for (int user = -1; user <= plat::kPadCount; ++user) {
    EXPECT_EQ(plat::GetPadState(user, &state) == plat::PadResult::Success, user == 2) << user;
    EXPECT_EQ(plat::IsPadConnected(user), user == 2) << user;
  }
  // Slot 2 is still connected here, so the null pointer alone brings NotConnected.
  EXPECT_EQ(plat::GetPadState(2, nullptr), plat::PadResult::NotConnected);
  m_null->Connect(2, false);
  EXPECT_EQ(plat::SetPadVibration(2, 1, 1), plat::PadResult::NotConnected);
  EXPECT_TRUE(m_null->vibrations().empty());
}

TEST_F(XInputTest, StateComesBackWithAPacketNumberThatCountsChanges) {
  m_null->Connect(0, true);
  plat::PadState set;
  set.buttons = plat::PadA | plat::PadDPadRight;
  set.leftTrigger = 200;
  set.thumbLY = 32767;
  set.packetNumber = 999;  // ignored
  m_null->SetState(0, set);
  plat::PadState got;
  ASSERT_EQ(plat::GetPadState(0, &got), plat::PadResult::Success);
  EXPECT_EQ(got.buttons, plat::PadA | plat::PadDPadRight);
  EXPECT_EQ(got.leftTrigger, 200);
  EXPECT_EQ(got.thumbLY, 32767);
  EXPECT_EQ(got.packetNumber, 1u);
  // An equal state is no change, so the number stays at 1; the new thumbRX below takes it to 2.
  m_null->SetState(0, set);
  ASSERT_EQ(plat::GetPadState(0, &got), plat::PadResult::Success);
  EXPECT_EQ(got.packetNumber, 1u);
  set.thumbRX = -5;
  m_null->SetState(0, set);
  ASSERT_EQ(plat::GetPadState(0, &got), plat::PadResult::Success);
  EXPECT_EQ(got.packetNumber, 2u);
}

TEST_F(XInputTest, VibrationIsRecordedAndBusyRepliesReachNoMotor) {
  m_null->Connect(1, true);
  // Each call uses up one busy reply, so the third gets through.
  m_null->ReplyBusy(2);
  EXPECT_EQ(plat::SetPadVibration(1, 100, 200), plat::PadResult::Busy);
  EXPECT_EQ(plat::SetPadVibration(1, 100, 200), plat::PadResult::Busy);
  EXPECT_EQ(m_null->leftMotor(1), 0);
  EXPECT_EQ(plat::SetPadVibration(1, 100, 200), plat::PadResult::Success);
  EXPECT_EQ(plat::SetPadVibration(1, 0, 0), plat::PadResult::Success);
  // Only the two successful calls are recorded, the stop with zeros included.
  ASSERT_EQ(m_null->vibrations().size(), 2u);
  EXPECT_EQ(m_null->vibrations()[0].left, 100);
  EXPECT_EQ(m_null->vibrations()[0].right, 200);
  EXPECT_EQ(m_null->vibrations()[1].left, 0);
  EXPECT_EQ(m_null->leftMotor(1), 0);
  EXPECT_EQ(plat::SetPadVibration(7, 1, 1), plat::PadResult::NotConnected);
}

}  // namespace
