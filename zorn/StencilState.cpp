/*
 * Translates the engine's stencil settings into Direct3D 9 render states. Apply either switches
 * the stencil and alpha tests off together or sets both up in full, then decides whether colour is
 * written. The states stay on the device until something sets them again.
 */
#include "zorn/StencilState.h"

namespace {

// Indexed by the engine's values 0 to 7.
constexpr D3DSTENCILOP kOps[] = {D3DSTENCILOP_KEEP,    D3DSTENCILOP_ZERO,    D3DSTENCILOP_REPLACE,
                                 D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT,
                                 D3DSTENCILOP_INCR,    D3DSTENCILOP_DECR};
// The order must follow stencil_func, since the engine's value is the index; Direct3D's own values
// start at 1, so a plain cast would not do.
constexpr D3DCMPFUNC kFuncs[] = {D3DCMP_NEVER,        D3DCMP_LESS,    D3DCMP_EQUAL,
                                 D3DCMP_LESSEQUAL,    D3DCMP_GREATER, D3DCMP_NOTEQUAL,
                                 D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};

}  // namespace

D3DSTENCILOP xStencilOpToD3D(stencil_op::Enum op) {
  return op >= 0 && op < 8 ? kOps[op] : D3DSTENCILOP_KEEP;
}

D3DCMPFUNC xStencilFuncToD3D(stencil_func::Enum func) {
  return func >= 0 && func < 8 ? kFuncs[func] : D3DCMP_ALWAYS;
}

bool StencilState::IsSwitchedOff() const {
  return failOp == stencil_op::Keep && depthFailOp == stencil_op::Keep &&
         passOp == stencil_op::Keep && compareFunc == stencil_func::Always;
}

void StencilState::Apply(IDirect3DDevice9* device) const {
  if (!device) return;
  if (IsSwitchedOff()) {
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  } else {
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFAIL, xStencilOpToD3D(failOp));
    device->SetRenderState(D3DRS_STENCILZFAIL, xStencilOpToD3D(depthFailOp));
    device->SetRenderState(D3DRS_STENCILPASS, xStencilOpToD3D(passOp));
    device->SetRenderState(D3DRS_STENCILFUNC, xStencilFuncToD3D(compareFunc));
    device->SetRenderState(D3DRS_STENCILREF, static_cast<DWORD>(refValue));
    device->SetRenderState(D3DRS_STENCILMASK, readMask);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, writeMask);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // With the "greater" comparison, 128 is the lowest alpha that passes.
    device->SetRenderState(D3DRS_ALPHAREF, 127);
  }
  // Set on both paths, so colour writing switched off by a masking drawable returns with the next
  // applied state whose writeMask is 0.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, writeMask == 0 ? 15u : 0u);
}
