/*
 * Checks which render states a stencil record sends to the device, and how its operations and
 * comparisons convert to Direct3D values. The fixture applies a record to a null device that
 * records calls as text. The tests compare those strings in order, so an extra, missing or moved
 * SetRenderState call fails them.
 */
#include "zorn/StencilState.h"

#include <gtest/gtest.h>

#include "tests/zorn/ZornTestSupport.h"

namespace {

class StencilStateTest : public ::testing::Test {
 protected:
  std::vector<std::string> Applied(const StencilState& state) {
    // Drops what was recorded before, so a test that applies a record twice sees only the latest
    // calls.
    m_device.ClearCalls();
    state.Apply(m_device.get());
    return m_device.Calls("SetRenderState");
  }
  zorntest::NullDevice m_device;
};

TEST_F(StencilStateTest, SwitchedOffRecordTurnsBothTestsOffWhateverItsMasks) {
  StencilState state;
  state.readMask = 0x0F;
  state.refValue = 3;
  EXPECT_TRUE(state.IsSwitchedOff());
  EXPECT_EQ(Applied(state),
            (std::vector<std::string>{"SetRenderState(52,0)", "SetRenderState(15,0)",
                                      "SetRenderState(168,15)"}));
  // A write mask alone does not switch the record on, but it takes state 168, the colour write
  // mask, from 15 (all four channels) to 0.
  state.writeMask = 0xFF;
  EXPECT_TRUE(state.IsSwitchedOff());
  EXPECT_EQ(Applied(state).back(), "SetRenderState(168,0)") << "a writing record draws no colour";
}

TEST_F(StencilStateTest, RecordThatWritesSetsEveryStateAndTheAlphaTest) {
  StencilState state;
  state.passOp = stencil_op::Replace;
  state.writeMask = 255;
  state.refValue = 1;
  EXPECT_FALSE(state.IsSwitchedOff());
  EXPECT_EQ(Applied(state),
            (std::vector<std::string>{
                "SetRenderState(52,1)", "SetRenderState(53,1)", "SetRenderState(54,1)",
                "SetRenderState(55,3)", "SetRenderState(56,8)", "SetRenderState(57,1)",
                "SetRenderState(58,4294967295)", "SetRenderState(59,255)", "SetRenderState(15,1)",
                "SetRenderState(25,5)", "SetRenderState(24,127)", "SetRenderState(168,0)"}));
}

TEST(StencilConversionTest, EveryValueMapsAndOthersFallBack) {
  const D3DSTENCILOP ops[] = {D3DSTENCILOP_KEEP,    D3DSTENCILOP_ZERO,    D3DSTENCILOP_REPLACE,
                              D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT,
                              D3DSTENCILOP_INCR,    D3DSTENCILOP_DECR};
  for (int value = 0; value < 8; ++value)
    EXPECT_EQ(xStencilOpToD3D(stencil_op::Enum(value)), ops[value]);
  EXPECT_EQ(xStencilOpToD3D(stencil_op::Enum(9)), D3DSTENCILOP_KEEP);
  EXPECT_EQ(xStencilOpToD3D(stencil_op::Enum(-1)), D3DSTENCILOP_KEEP);
  // Direct3D's comparisons start at 1, so 0 becomes D3DCMP_NEVER and 7 becomes D3DCMP_ALWAYS,
  // which is also the fallback for 8.
  for (int value = 0; value < 8; ++value)
    EXPECT_EQ(xStencilFuncToD3D(stencil_func::Enum(value)), D3DCMPFUNC(value + 1));
  EXPECT_EQ(xStencilFuncToD3D(stencil_func::Enum(8)), D3DCMP_ALWAYS);
}

}  // namespace
