// Effects on the null device: technique choice, parameters by name, and the pass
// bracket that binds the program and sets and restores render states.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/d3dx9/NullDeviceFixture.h"

namespace {

using testing_compat::CountedRef;

// Checks the effect interface without looking at pixels: the tests build effects from small texts,
// then examine return codes, values read back, reference counts, device render states and the
// calls that the null device records. Creation, technique choice and the call log go through the
// helpers here, while each test drives the effect itself. Passes follow a strict bracket of Begin,
// BeginPass, EndPass and End, and states changed inside it come back at End unless the caller asks
// otherwise.
class D3DXEffectTest : public testing_d3dx9::NullDeviceFixture {
 protected:
  // Returns an empty reference when creation fails. The message is copied out before that return,
  // because the buffer holding it is released when the function ends. The caller's string stays
  // untouched when no buffer was produced.
  CountedRef<ID3DXEffect> Create(const std::string& text, ID3DXInclude* include = nullptr,
                                 std::string* errors = nullptr) {
    CountedRef<ID3DXEffect> effect;
    CountedRef<ID3DXBuffer> buffer;
    HRESULT result = D3DXCreateEffect(m_device, text.data(), UINT(text.size()), nullptr, include, 0,
                                      nullptr, effect.out(), buffer.out());
    if (buffer && errors != nullptr) {
      *errors = static_cast<const char*>(buffer->GetBufferPointer());
    }
    if (FAILED(result)) return {};
    return effect;
  }

  // The engine's technique choice: the first name of the list that exists and validates.
  std::string Choose(ID3DXEffect* effect) {
    // The order is the preference, with level_0 as the last resort. A name that the effect lacks
    // gives a null handle and is skipped; an empty result means that nothing validated.
    for (const char* name : {"level_sm30", "level_sm2b", "level_sm2a", "level_sm20", "level_0"}) {
      D3DXHANDLE technique = effect->GetTechniqueByName(name);
      if (technique != nullptr && SUCCEEDED(effect->ValidateTechnique(technique))) return name;
    }
    return "";
  }

  std::vector<std::string> Calls() { return plat::d3d9::RecordedCalls(m_device); }
  // Looks for an exact match of the whole recorded text. The log keeps growing, so a test that
  // cares when a call was made clears it first.
  bool Recorded(const std::string& call) {
    // Calls returns a new vector each time, so begin and end must come from this one copy.
    auto calls = Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST_F(D3DXEffectTest, TechniquesValidateOnlyWhenTheirProgramExists) {
  CountedRef<ID3DXEffect> effect = Create(
      "effect 1\n"
      "technique level_sm30 program=made_up\n"
      "technique level_sm20 program=skinned_phong passes=2\n"
      "technique level_0 program=rigid_depth\n");
  ASSERT_TRUE(effect);
  // level_sm30 exists but names an unknown program, so it fails validation. The 2b and 2a names
  // are absent, which makes level_sm20 the first match, and level_0 is not reached.
  EXPECT_EQ(Choose(effect.get()), "level_sm20");
  D3DXHANDLE technique = effect->GetTechniqueByName("level_sm20");
  D3DXTECHNIQUE_DESC desc{};
  ASSERT_EQ(effect->GetTechniqueDesc(technique, &desc), D3D_OK);
  EXPECT_STREQ(desc.Name, "level_sm20");
  EXPECT_EQ(desc.Passes, 2u);
  EXPECT_EQ(effect->GetTechniqueByName("level_sm2b"), nullptr);
  ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
  EXPECT_EQ(effect->GetCurrentTechnique(), technique);
  // A technique whose program is unknown can be chosen but not begun.
  ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("level_sm30")), D3D_OK);
  UINT passes = 0;
  EXPECT_EQ(effect->Begin(&passes, 0), E_FAIL);

  CountedRef<ID3DXEffect> unknown = Create("effect 1\ntechnique level_0 program=nothing_like_it\n");
  // An unknown program name is no syntax error: the effect is created, and only validation turns
  // the technique down.
  ASSERT_TRUE(unknown);
  EXPECT_EQ(Choose(unknown.get()), "");
}

TEST_F(D3DXEffectTest, SyntaxErrorsFailWithTheirMessageInTheBuffer) {
  std::string errors;
  EXPECT_FALSE(Create("effect 1\ntechnique level_0 program=beam\nwhat now\n", nullptr, &errors));
  // The first two lines parse, so the count reaches 3, and the message quotes only the first word
  // of the bad line.
  EXPECT_EQ(errors, "line 3: unknown statement \"what\"");
  CountedRef<ID3DXEffect> effect;
  EXPECT_EQ(
      D3DXCreateEffect(m_device, nullptr, 0, nullptr, nullptr, 0, nullptr, effect.out(), nullptr),
      D3DERR_INVALIDCALL);
}

TEST_F(D3DXEffectTest, IncludesGoThroughTheCallersHandler) {
  // Serves include files from memory and logs the calls. Open hands out a pointer into the map's
  // own string, so the entry must stay unchanged until Close.
  struct Include : ID3DXInclude {
    std::map<std::string, std::string> files;
    std::vector<std::string> log;
    HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR name, LPCVOID, LPCVOID* data, UINT* bytes) override {
      log.push_back(std::string("open ") + name);
      auto found = files.find(name);
      if (found == files.end()) return E_FAIL;
      *data = found->second.data();
      *bytes = UINT(found->second.size());
      return S_OK;
    }
    HRESULT Close(LPCVOID) override {
      log.push_back("close");
      return S_OK;
    }
  } include;
  // The included text holds bare statements without the opening effect line, and its technique
  // counts as one of the including effect.
  include.files["techniques.fxh"] = "technique level_0 program=particle_billboard\n";
  CountedRef<ID3DXEffect> effect = Create("effect 1\ninclude techniques.fxh\n", &include);
  ASSERT_TRUE(effect);
  EXPECT_EQ(Choose(effect.get()), "level_0");
  // One Open and one matching Close, in that order.
  EXPECT_EQ(include.log, (std::vector<std::string>{"open techniques.fxh", "close"}));
  std::string errors;
  // A failing Open makes the whole creation fail, reported at the line of the include statement.
  EXPECT_FALSE(Create("effect 1\ninclude missing.fxh\n", &include, &errors));
  EXPECT_EQ(errors, "line 2: can not open include file \"missing.fxh\"");
}

TEST_F(D3DXEffectTest, ParametersAnnotationsAndElementsAreFoundByName) {
  CountedRef<ID3DXEffect> effect = Create(
      "effect 1\n"
      "technique level_0 program=skinned_phong\n"
      "  annotation num_lights int 4\n"
      "  annotation note string hello\n");
  ASSERT_TRUE(effect);
  D3DXHANDLE technique = effect->GetTechniqueByName("level_0");
  // The name num_lights is used twice: as an annotation of the technique with the value 4, and
  // further down as a parameter of the program. Each has its own lookup.
  D3DXHANDLE annotation = effect->GetAnnotationByName(technique, "num_lights");
  ASSERT_NE(annotation, nullptr);
  INT value = 0;
  ASSERT_EQ(effect->GetInt(annotation, &value), D3D_OK);
  EXPECT_EQ(value, 4);
  // A string annotation is not converted to a number; reading it as an integer is refused.
  EXPECT_EQ(effect->GetInt(effect->GetAnnotationByName(technique, "note"), &value),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->GetAnnotationByName(technique, "missing"), nullptr);

  EXPECT_NE(effect->GetParameterByName(nullptr, "world_matrix"), nullptr);
  EXPECT_EQ(effect->GetParameterByName(nullptr, "camera_up"),
            nullptr);  // not a parameter of this program
  D3DXHANDLE numLights = effect->GetParameterByName(nullptr, "num_lights");
  ASSERT_EQ(effect->SetInt(numLights, 3), D3D_OK);
  ASSERT_EQ(effect->GetInt(numLights, &value), D3D_OK);
  EXPECT_EQ(value, 3);
  // An Int parameter given any float holds an integer: cut toward zero, NaN as 0, beyond
  // the int range held at its ends.
  const struct {
    float set;
    INT read;
  } floats[] = {
      {7.9f, 7},
      {-7.9f, -7},
      {3e9f, 2147483647},
      {-3e9f, -2147483647 - 1},
      {std::numeric_limits<float>::infinity(), 2147483647},
      {-std::numeric_limits<float>::infinity(), -2147483647 - 1},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& f : floats) {
    ASSERT_EQ(effect->SetFloat(numLights, f.set), D3D_OK);
    ASSERT_EQ(effect->GetInt(numLights, &value), D3D_OK);
    EXPECT_EQ(value, f.read) << f.set;
  }

  D3DXHANDLE used = effect->GetParameterByName(nullptr, "light_used");
  // Elements count from 0, so index 2 is the third light and 3 the last valid one. A parameter
  // that is not an array has no elements, not even element 0.
  D3DXHANDLE third = effect->GetParameterElement(used, 2);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(effect->GetParameterElement(used, 4), nullptr);  // four lights
  EXPECT_EQ(effect->GetParameterElement(numLights, 0), nullptr);
  ASSERT_EQ(effect->SetInt(third, 2), D3D_OK);
  ASSERT_EQ(effect->GetInt(third, &value), D3D_OK);
  EXPECT_EQ(value, 2);
  // The neighbouring element still reads 0, so the write reached one element only.
  ASSERT_EQ(effect->GetInt(effect->GetParameterElement(used, 1), &value), D3D_OK);
  EXPECT_EQ(value, 0);

  D3DXVECTOR4 colour{1.0f, 0.5f, 0.25f, 1.0f};
  EXPECT_EQ(effect->SetVector(effect->GetParameterElement(
                                  effect->GetParameterByName(nullptr, "light_diffuse"), 0),
                              &colour),
            D3D_OK);
  // Values read back as floats: a vector element, a matrix, part of an array.
  float read[32] = {};
  ASSERT_EQ(effect->GetFloatArray(effect->GetParameterElement(
                                      effect->GetParameterByName(nullptr, "light_diffuse"), 0),
                                  read, 4),
            D3D_OK);
  EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));
  D3DXMATRIX counting{};
  // Fills the matrix row by row with its own index, so i = 6 lands in m[1][2]. Reading 1 at
  // position 1 shows that the values come back in row order and not transposed.
  for (int i = 0; i < 16; ++i) counting.m[i / 4][i % 4] = float(i);
  ASSERT_EQ(effect->SetMatrix("wvp_matrix", &counting), D3D_OK);
  ASSERT_EQ(effect->GetFloatArray("wvp_matrix", read, 16), D3D_OK);
  EXPECT_EQ(read[1], 1.0f);
  EXPECT_EQ(read[15], 15.0f);
  // A matrix holds 16 floats, so asking for 17 is refused and not cut short.
  EXPECT_EQ(effect->GetFloatArray("wvp_matrix", read, 17), D3DERR_INVALIDCALL);
  ASSERT_EQ(effect->GetFloatArray(used, read, 4), D3D_OK);
  EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{0, 0, 2, 0}));
  // A handle to one element gives access to that element alone, although the array goes on after
  // it.
  EXPECT_EQ(effect->GetFloatArray(third, read, 2), D3DERR_INVALIDCALL) << "one element";
  EXPECT_EQ(effect->GetFloatArray("diffuse_map", read, 1), D3DERR_INVALIDCALL);
  // Wrong kinds are refused, names stand for handles.
  D3DXMATRIX identity{};
  EXPECT_EQ(effect->SetMatrix(numLights, &identity), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetMatrix("view_matrix", &identity), D3D_OK);
  EXPECT_EQ(effect->SetFloat("no_such_parameter", 1.0f), D3DERR_INVALIDCALL);
}

TEST_F(D3DXEffectTest, MatrixArraysTakeAtMostTheirLength) {
  CountedRef<ID3DXEffect> effect = Create("effect 1\ntechnique level_0 program=skinned_depth\n");
  ASSERT_TRUE(effect);
  // One matrix more than the 40 that the parameter holds, so the call with 41 still points at
  // enough memory and can fail only because of the count.
  std::vector<D3DXMATRIX> matrices(41);
  D3DXHANDLE skin = effect->GetParameterByName(nullptr, "skin_transforms");
  EXPECT_EQ(effect->SetMatrixArray(skin, matrices.data(), 40), D3D_OK);
  EXPECT_EQ(effect->SetMatrixArray(skin, matrices.data(), 41), D3DERR_INVALIDCALL);
}

TEST_F(D3DXEffectTest, TexturesAreHeldWhileSet) {
  CountedRef<ID3DXEffect> effect = Create("effect 1\ntechnique level_0 program=null_post\n");
  ASSERT_TRUE(effect);
  CountedRef<IDirect3DTexture9> texture;
  ASSERT_EQ(
      m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out(), nullptr),
      D3D_OK);
  ASSERT_EQ(effect->SetTexture("diffuse_texture", texture.get()), D3D_OK);
  // One reference is the test's own and the second belongs to the effect, which keeps the texture
  // alive while it is set.
  EXPECT_EQ(plat::d3d9::ReferenceCount(texture.get()), 2u);
  EXPECT_EQ(effect->SetTexture("mutation_texture", nullptr), D3D_OK);
  EXPECT_EQ(effect->SetFloat("diffuse_texture", 1.0f), D3DERR_INVALIDCALL);
  // Destroying the effect gives its reference back, leaving the test's alone.
  effect.reset();
  EXPECT_EQ(plat::d3d9::ReferenceCount(texture.get()), 1u);
}

TEST_F(D3DXEffectTest, PassesBindTheProgramAndRestoreTheStatesTheyChange) {
  CountedRef<ID3DXEffect> effect = Create(
      "effect 1\n"
      "technique level_0 program=beam passes=2\n"
      "  pass 1 ZWriteEnable=false\n");
  ASSERT_TRUE(effect);
  effect->SetTechnique(effect->GetTechniqueByName("level_0"));
  effect->SetInt("blend_type", 1);
  // A value that neither blend type sets, so both the change made by the pass and the later
  // restore can be seen.
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 2u);
  // An effect that has begun can not begin again before End.
  EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
  // Emptied here so that the bind found below must come from BeginPass and not from an earlier
  // call.
  plat::d3d9::ClearRecordedCalls(m_device);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  EXPECT_TRUE(Recorded("BindProgram(beam)"));
  DWORD value = 0;
  m_device->GetRenderState(D3DRS_DESTBLEND, &value);
  EXPECT_EQ(value, DWORD(D3DBLEND_ONE));  // blend type 1 adds
  // Pass 0 is still open, and passes do not nest.
  EXPECT_EQ(effect->BeginPass(1), D3DERR_INVALIDCALL);
  ASSERT_EQ(effect->EndPass(), D3D_OK);
  EXPECT_TRUE(Recorded("UnbindProgram()"));
  ASSERT_EQ(effect->BeginPass(1), D3D_OK);
  // Passes count from 0, so the state line for pass 1 applies to the second pass.
  m_device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
  ASSERT_EQ(effect->End(), D3D_OK);  // also ends the open pass
  m_device->GetRenderState(D3DRS_DESTBLEND, &value);
  // Restoring belongs to End: the blend set before Begin is back, and so is depth writing, which
  // is on by default.
  EXPECT_EQ(value, DWORD(D3DBLEND_ZERO));
  m_device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
  EXPECT_EQ(value, 1u);

  // Without saving, the pass states stay.
  effect->SetInt("blend_type", 0);
  // The blend is ZERO at this point. Type 0 sets INVSRCALPHA in the pass, and with this flag End
  // leaves it on the device.
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  effect->BeginPass(0);
  effect->EndPass();
  effect->End();
  m_device->GetRenderState(D3DRS_DESTBLEND, &value);
  EXPECT_EQ(value, DWORD(D3DBLEND_INVSRCALPHA));
}

TEST_F(D3DXEffectTest, ProfilesNameShaderModelThree) {
  EXPECT_STREQ(D3DXGetVertexShaderProfile(m_device), "vs_3_0");
  EXPECT_STREQ(D3DXGetPixelShaderProfile(m_device), "ps_3_0");
}

}  // namespace
