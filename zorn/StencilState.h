#pragma once
// StencilState: how a drawable masks or is masked through the stencil buffer. One
// drawable writes values into the stencil buffer (and, writing, draws no colour);
// another draws only where the stencil test passes. The record travels with views,
// particle systems and sprites, whose script methods set it, and is applied to the
// device just before the drawable is drawn. Pixels whose alpha is 127 or less neither
// draw nor touch the stencil buffer while the test is on.

#include <cstdint>

#include "compat/d3d9/D3D9.h"

namespace stencil_op {
// Any other value is applied as Keep.
enum Enum : int32_t {
  Keep = 0,
  Zero = 1,
  Replace = 2,
  IncreaseSaturation = 3,
  DecreaseSaturation = 4,
  Invert = 5,
  IncreaseWrap = 6,
  DecreaseWrap = 7,
};
}  // namespace stencil_op

namespace stencil_func {
// Any other value is applied as Always.
enum Enum : int32_t {
  Never = 0,
  Less = 1,
  Equal = 2,
  LessEqual = 3,
  Greater = 4,
  NotEqual = 5,
  GreaterEqual = 6,
  Always = 7,
};
}  // namespace stencil_func

struct StencilState {
  stencil_op::Enum failOp = stencil_op::Keep;       // the stencil test fails
  stencil_op::Enum depthFailOp = stencil_op::Keep;  // it passes and the depth test fails
  stencil_op::Enum passOp = stencil_op::Keep;       // both pass
  uint32_t writeMask = 0;
  stencil_func::Enum compareFunc = stencil_func::Always;
  uint32_t readMask = 0xFFFFFFFFu;
  int32_t refValue = 0;

  // All three operations Keep and the function Always; the masks and the reference do
  // not count.
  bool IsSwitchedOff() const;
  void Apply(IDirect3DDevice9* device) const;
};

D3DSTENCILOP xStencilOpToD3D(stencil_op::Enum op);
D3DCMPFUNC xStencilFuncToD3D(stencil_func::Enum func);
