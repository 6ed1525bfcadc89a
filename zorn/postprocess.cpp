#include "zorn/postprocess.h"

#include <cstring>

#include "foundation/Debug.h"
#include "foundation/SystemInfo.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/com_ptr.h"
#include "zorn/device.h"
#include "zorn/shader.h"
#include "zorn/texture.h"
#include "zorn/vertex_buffer.h"

namespace zorn::postprocess {

std::vector<boost::shared_ptr<abstract_effect>> effects;

namespace {

constexpr uint32_t kQuadStride = 16;
constexpr uint32_t kQuadBytes = 6 * kQuadStride;
constexpr uint32_t kRequiredVideoMemoryMB = 64;

// x, y, u, v of the six corners of the full-screen quad.
constexpr float kFullScreenQuad[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0},   {1, -1, 1, 1},
                                         {1, -1, 1, 1}, {-1, -1, 0, 1}, {-1, 1, 0, 0}};

// Process-wide, never destroyed: the device's loss and reset sweeps may run late.
struct framework_state {
  bool supported = false;
  boost::shared_ptr<shader> null_effect;
  boost::shared_ptr<vertex_buffer> quad;
  com_ptr<IDirect3DVertexDeclaration9> declaration;
  // The pass's copy of the scene, of the client size it was made for (kept also when
  // its creation failed, so that a size the device refuses is not tried every frame).
  boost::shared_ptr<texture> scene_copy;
  int32_t scene_copy_width = 0;
  int32_t scene_copy_height = 0;
};

framework_state& state() {
  static framework_state* held = new framework_state();
  return *held;
}

// The scene copy for the client size: the one made for it, else a new one.
const boost::shared_ptr<texture>& scene_copy_for(int32_t width, int32_t height) {
  framework_state& held = state();
  if (!held.scene_copy || held.scene_copy_width != width || held.scene_copy_height != height) {
    held.scene_copy.reset();  // the old one goes before the new one is made
    held.scene_copy = create_texture(width, height, color_format::a8r8g8b8, texture_kind::plain);
    held.scene_copy_width = width;
    held.scene_copy_height = height;
  }
  return held.scene_copy;
}

bool hardware_supports_postprocess(IDirect3DDevice9* d3d) {
  D3DCAPS9 caps{};
  HRESULT result = d3d->GetDeviceCaps(&caps);
  if (FAILED(result)) {
    xAssertFailed("SUCCEEDED(result)",
                  "postprocess::detail::setup_impl() couldn't get device caps");
  }
  D3DDISPLAYMODE mode{};
  result = d3d->GetDisplayMode(0, &mode);
  if (FAILED(result)) {
    xAssertFailed("SUCCEEDED(result)",
                  "postprocess::detail::setup_impl() couldn't get display mode");
  }
  D3DDEVICE_CREATION_PARAMETERS creation{};
  result = d3d->GetCreationParameters(&creation);
  if (FAILED(result)) {
    xAssertFailed("SUCCEEDED(result)",
                  "postprocess::detail::setup_impl() couldn't get creation parameters");
  }
  // What a failed read left zeroed fails the checks below.
  IDirect3D9* direct3d = get_direct3d();
  const bool float_targets =
      direct3d && SUCCEEDED(direct3d->CheckDeviceFormat(
                      creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                      D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_G16R16F));
  return float_targets && caps.VertexShaderVersion >= D3DVS_VERSION(2, 0) &&
         caps.PixelShaderVersion >= D3DPS_VERSION(2, 0) &&
         cSystemInfo::QueryVideoMemoryMB() >= kRequiredVideoMemoryMB;
}

}  // namespace

void load_null_effect() {
  state().null_effect = get_shader(u"Assets/Shaders/Shared/null_postprocess.fx");
  detail::setup_impl();
}

const boost::shared_ptr<shader>& null_effect() { return state().null_effect; }

// The quad buffer goes too, as a device resource does on a loss, and the scene copy;
// the next set-up makes a new quad, the next pass a new copy.
void release_device_objects() {
  state().declaration.reset();
  state().quad.reset();
  state().scene_copy.reset();
}

namespace detail {

void setup_impl() {
  framework_state& held = state();
  // A scene copy of the device before the reset (or of another device) is not used.
  held.scene_copy.reset();
  IDirect3DDevice9* d3d = get_d3d_device();
  held.supported = d3d && hardware_supports_postprocess(d3d);
  if (!held.supported) {
    held.quad.reset();
    held.declaration.reset();
    return;
  }

  held.quad = create_vertex_buffer(0, 1, kQuadBytes);
  if (void* data = held.quad->lock(0)) {
    std::memcpy(data, kFullScreenQuad, sizeof(kFullScreenQuad));
    held.quad->unlock();
  } else {
    xAssertFailed("data", "Couldn't lock vertex buffer");
  }

  held.declaration.reset();
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 8, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (SUCCEEDED(d3d->CreateVertexDeclaration(elements, &declaration))) {
    held.declaration = declaration;
  }
}

void set_quad_rect(const orin::math::vector2f& a, const orin::math::vector2f& b) {
  const boost::shared_ptr<vertex_buffer>& quad = state().quad;
  if (!quad) return;
  float* vertices = static_cast<float*>(quad->lock(0));
  if (!vertices) return;
  const float positions[6][2] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y},
                                 {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
  for (int i = 0; i < 6; ++i) {
    vertices[i * 4] = positions[i][0];
    vertices[i * 4 + 1] = positions[i][1];
  }
  quad->unlock();
}

void bind_quad(IDirect3DDevice9* d3d) {
  const framework_state& held = state();
  d3d->SetVertexDeclaration(held.declaration.get());
  d3d->SetStreamSource(0, held.quad ? held.quad->d3d_buffer() : nullptr, 0, kQuadStride);
  d3d->SetIndices(nullptr);
  d3d->SetTexture(0, nullptr);
}

void draw_quad(IDirect3DDevice9* d3d, abstract_shader& effect) {
  if (FAILED(effect.begin())) return;
  for (unsigned pass = 0; pass < effect.pass_count(); ++pass) {
    effect.begin_pass(pass);
    d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    effect.end_pass();
  }
  effect.end();
}

const boost::shared_ptr<vertex_buffer>& quad_buffer() { return state().quad; }

IDirect3DVertexDeclaration9* quad_declaration() { return state().declaration.get(); }

const boost::shared_ptr<texture>& scene_copy() { return state().scene_copy; }

}  // namespace detail

namespace {

// The blend states the pass changes, as it found them.
class saved_blend_states {
 public:
  explicit saved_blend_states(IDirect3DDevice9* d3d) : m_d3d(d3d) {
    for (int i = 0; i < kCount; ++i) m_d3d->GetRenderState(kStates[i], &m_values[i]);
  }
  ~saved_blend_states() {
    for (int i = 0; i < kCount; ++i) m_d3d->SetRenderState(kStates[i], m_values[i]);
  }

 private:
  static constexpr int kCount = 4;
  static constexpr D3DRENDERSTATETYPE kStates[kCount] = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                                         D3DRS_DESTBLEND, D3DRS_BLENDOP};
  IDirect3DDevice9* m_d3d;
  DWORD m_values[kCount] = {};
};

}  // namespace

void render_effects() {
  framework_state& held = state();
  IDirect3DDevice9* d3d = get_d3d_device();
  // Nothing to add: the composed frame would be the frame as it is. The pass is not made,
  // nor the driver's programs for it prepared (long, the first time, on a slow machine).
  if (!held.supported || !d3d || effects.empty()) return;
  d3d->EndScene();
  const boost::shared_ptr<abstract_device>& device = get_device(0);
  if (!device) {
    d3d->BeginScene();
    return;
  }
  const saved_blend_states saved(d3d);
  d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d3d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);

  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const boost::shared_ptr<texture> scene = scene_copy_for(facts->GetWidth(), facts->GetHeight());
  device->copy_render_target_to_texture(device->render_target(render_target_id::current), scene);

  const boost::shared_ptr<abstract_render_target> mutation =
      device->render_target(render_target_id::screen);
  device->set_render_target(mutation);
  d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  // Copied: an effect may change the list while it draws.
  const std::vector<boost::shared_ptr<abstract_effect>> listed = effects;
  for (const boost::shared_ptr<abstract_effect>& effect : listed) {
    if (effect) effect->render();
  }

  device->set_render_target(device->render_target(render_target_id::back_buffer));
  detail::set_quad_rect(orin::math::vector2f(-1, 1), orin::math::vector2f(1, -1));
  d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  detail::bind_quad(d3d);
  d3d->BeginScene();

  if (const boost::shared_ptr<shader>& compose = held.null_effect) {
    compose->set_texture(compose->parameter_by_name(shader_handle(), "diffuse_texture"), scene,
                         texture_map_type::diffuse_map);
    const boost::shared_ptr<render_target> mutation_target = render_target_cast(mutation);
    compose->set_texture(compose->parameter_by_name(shader_handle(), "mutation_texture"),
                         mutation_target ? mutation_target->texture() : nullptr,
                         texture_map_type::diffuse_map);
    detail::draw_quad(d3d, *compose);
    // The effect holds neither the scene copy nor the target between passes.
    if (ID3DXEffect* effect = compose->effect()) {
      effect->SetTexture("diffuse_texture", nullptr);
      effect->SetTexture("mutation_texture", nullptr);
    }
  }
  d3d->EndScene();
  d3d->BeginScene();
}

}  // namespace zorn::postprocess
