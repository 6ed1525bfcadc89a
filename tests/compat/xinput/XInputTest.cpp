#include "compat/xinput/XInput.h"

#include "compat/xinput/null/NullPadBackend.h"

#include <gtest/gtest.h>

namespace {

class XInputTest : public ::testing::Test {
 protected:
  void SetUp() override { null_ = &plat::InstallNullPadBackend(); }
  void TearDown() override { plat::InstallSdlPadBackend(); }
  plat::NullPadBackend* null_ = nullptr;
};

TEST_F(XInputTest, OnlyConnectedSlotsAnswer) {
  null_->Connect(2, true);
  plat::PadState state;
  for (int user = -1; user <= plat::kPadCount; ++user) {
    EXPECT_EQ(plat::GetPadState(user, &state) == plat::PadResult::Success, user == 2) << user;
    EXPECT_EQ(plat::IsPadConnected(user), user == 2) << user;
  }
  EXPECT_EQ(plat::GetPadState(2, nullptr), plat::PadResult::NotConnected);
  null_->Connect(2, false);
  EXPECT_EQ(plat::SetPadVibration(2, 1, 1), plat::PadResult::NotConnected);
  EXPECT_TRUE(null_->vibrations().empty());
}

TEST_F(XInputTest, StateComesBackWithAPacketNumberThatCountsChanges) {
  null_->Connect(0, true);
  plat::PadState set;
  set.buttons = plat::PadA | plat::PadDPadRight;
  set.leftTrigger = 200;
  set.thumbLY = 32767;
  set.packetNumber = 999;  // ignored
  null_->SetState(0, set);
  plat::PadState got;
  ASSERT_EQ(plat::GetPadState(0, &got), plat::PadResult::Success);
  EXPECT_EQ(got.buttons, plat::PadA | plat::PadDPadRight);
  EXPECT_EQ(got.leftTrigger, 200);
  EXPECT_EQ(got.thumbLY, 32767);
  EXPECT_EQ(got.packetNumber, 1u);
  null_->SetState(0, set);
  ASSERT_EQ(plat::GetPadState(0, &got), plat::PadResult::Success);
  EXPECT_EQ(got.packetNumber, 1u);
  set.thumbRX = -5;
  null_->SetState(0, set);
  ASSERT_EQ(plat::GetPadState(0, &got), plat::PadResult::Success);
  EXPECT_EQ(got.packetNumber, 2u);
}

TEST_F(XInputTest, VibrationIsRecordedAndBusyRepliesReachNoMotor) {
  null_->Connect(1, true);
  null_->ReplyBusy(2);
  EXPECT_EQ(plat::SetPadVibration(1, 100, 200), plat::PadResult::Busy);
  EXPECT_EQ(plat::SetPadVibration(1, 100, 200), plat::PadResult::Busy);
  EXPECT_EQ(null_->leftMotor(1), 0);
  EXPECT_EQ(plat::SetPadVibration(1, 100, 200), plat::PadResult::Success);
  EXPECT_EQ(plat::SetPadVibration(1, 0, 0), plat::PadResult::Success);
  ASSERT_EQ(null_->vibrations().size(), 2u);
  EXPECT_EQ(null_->vibrations()[0].left, 100);
  EXPECT_EQ(null_->vibrations()[0].right, 200);
  EXPECT_EQ(null_->vibrations()[1].left, 0);
  EXPECT_EQ(null_->leftMotor(1), 0);
  EXPECT_EQ(plat::SetPadVibration(7, 1, 1), plat::PadResult::NotConnected);
}

}  // namespace
