// Reads arbitrary bytes as an effect-description file through D3DXCreateEffect on the
// null device (includes answer with a fixed file), then looks the usual techniques,
// parameters and annotations up and runs the passes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"
#include "fuzz/FuzzDevice.h"

namespace {

IDirect3DDevice9* g_device = nullptr;

// The text is a member, so the pointer handed out stays valid while the object lives, and there is
// nothing for Close to free.
struct FixedInclude : ID3DXInclude {
  std::string text = "technique level_sm20 program=skinned_phong\n  annotation num_lights int 4\n";
  HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR name, LPCVOID, LPCVOID* data, UINT* bytes) override {
    // This one name fails, so an input can also reach the path of an include that does not open.
    if (std::string(name) == "missing.fxh") return E_FAIL;
    *data = text.data();
    *bytes = UINT(text.size());
    return S_OK;
  }
  HRESULT Close(LPCVOID) override { return S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_device = fuzz::MakeNullDevice(64, 64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FixedInclude include;
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  D3DXCreateEffect(g_device, data, UINT(size), nullptr, &include, 0, nullptr, &effect, &errors);
  // Released before the effect is tested, so the early return leaks no messages.
  if (errors != nullptr) errors->Release();
  if (effect == nullptr) return 0;
  // The first technique found and validated is the only one run: if level_sm30 is absent and
  // level_sm2b validates, the rest are not tried.
  for (const char* name : {"level_sm30", "level_sm2b", "level_sm2a", "level_sm20", "level_0"}) {
    D3DXHANDLE technique = effect->GetTechniqueByName(name);
    if (technique == nullptr || FAILED(effect->ValidateTechnique(technique))) continue;
    effect->SetTechnique(technique);
    D3DXTECHNIQUE_DESC desc{};
    effect->GetTechniqueDesc(technique, &desc);
    INT lights = 0;
    effect->GetInt(effect->GetAnnotationByName(technique, "num_lights"), &lights);
    // The count comes from the input and serves unchecked as the element index: -1 becomes
    // 4294967295, so out-of-range lookups are exercised too.
    effect->SetInt(effect->GetParameterElement(effect->GetParameterByName(nullptr, "light_used"),
                                               UINT(lights)),
                   1);
    D3DXMATRIX identity{};
    effect->SetMatrix("wvp_matrix", &identity);
    UINT passes = 0;
    // End pairs only with a Begin that succeeded.
    if (SUCCEEDED(effect->Begin(&passes, 0))) {
      for (UINT pass = 0; pass < passes; ++pass) {
        effect->BeginPass(pass);
        effect->EndPass();
      }
      effect->End();
    }
    break;
  }
  // The effect goes after each input; the device is kept for the next.
  effect->Release();
  return 0;
}
