#include "zorn/device.h"

#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/resource_holder.h"
#include "zorn/surface.h"

namespace zorn {

namespace {

IDirect3DSurface9* g_shadowDepthStencil = nullptr;

}  // namespace

device::device() { on_device_reset(); }

device::~device() { on_device_lost(); }

bool device::begin_scene() {
  IDirect3DDevice9* d3d = get_d3d_device();
  return d3d && SUCCEEDED(d3d->BeginScene());
}

void device::end_scene() {
  if (IDirect3DDevice9* d3d = get_d3d_device()) d3d->EndScene();
}

void device::on_device_lost() {
  resource_holder::release_all();
  if (g_shadowDepthStencil) {
    g_shadowDepthStencil->Release();
    g_shadowDepthStencil = nullptr;
  }
  render_targets_.clear();
}

void device::on_device_reset() {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d) return;
  IDirect3DSurface9* backBuffer = nullptr;
  HRESULT hr = d3d->GetRenderTarget(0, &backBuffer);
  ASSERT(SUCCEEDED(hr), "failed getting main back-buffer");
  render_targets_[0] = create_render_target_from_surface(backBuffer ? create_surface(backBuffer)
                                                                    : boost::shared_ptr<surface>());
  render_targets_[1] = render_targets_[0];
  render_targets_[2] = create_render_target(1024, 1024, color_format::r32f);
  ASSERT(g_shadowDepthStencil == nullptr,
         "COM assigning against a non-NULL pointer. probably a mistake!");
  if (g_shadowDepthStencil) {
    g_shadowDepthStencil->Release();
    g_shadowDepthStencil = nullptr;
  }
  d3d->CreateDepthStencilSurface(1024, 1024, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                 &g_shadowDepthStencil, nullptr);
  d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  const D3DPRESENT_PARAMETERS& parameters = present_parameters();
  render_targets_[4] =
      create_render_target(static_cast<int>(parameters.BackBufferWidth),
                           static_cast<int>(parameters.BackBufferHeight), color_format::r32f);
  resource_holder::recreate_all();
  if (backBuffer) backBuffer->Release();
}

void device::set_render_target(const boost::shared_ptr<abstract_render_target>& target) {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d) return;
  if (!target) {
    d3d->SetRenderTarget(0, nullptr);
    return;
  }
  ASSERT(target->format() != color_format::d24s8, "rt->format() != zorn::color_format::d24s8");
  boost::shared_ptr<zorn::render_target> cast = render_target_cast(target);
  IDirect3DSurface9* surface = cast && cast->surface() ? cast->surface()->d3d_surface() : nullptr;
  HRESULT result = d3d->SetRenderTarget(0, surface);
  ASSERT(SUCCEEDED(result), "zorn::device::set_render_target: could not set render-target! :(");
  render_targets_[1] = target;
}

boost::shared_ptr<abstract_render_target> device::render_target(int id) {
  if (render_targets_.find(id) == render_targets_.end()) {
    ASSERTF(false, "zorn::device::render_target: render target %d doesn't exist", id);
  }
  return render_targets_[id];
}

void device::set_depthstencil(const boost::shared_ptr<abstract_render_target>& target) {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d) return;
  if (!target) {
    d3d->SetDepthStencilSurface(nullptr);
    return;
  }
  ASSERT(target->format() == color_format::d24s8,
         "zorn::device::set_depthstencil: unsupported format! (not a depth-stencil format)");
  boost::shared_ptr<zorn::render_target> cast = render_target_cast(target);
  IDirect3DSurface9* surface = cast && cast->surface() ? cast->surface()->d3d_surface() : nullptr;
  HRESULT result = d3d->SetDepthStencilSurface(surface);
  ASSERT(SUCCEEDED(result), "");
}

boost::shared_ptr<abstract_device>& get_device(int id) {
  static std::map<int, boost::shared_ptr<abstract_device>>* table =
      new std::map<int, boost::shared_ptr<abstract_device>>();
  return (*table)[id];
}

IDirect3DSurface9* get_shadow_depthstencil() { return g_shadowDepthStencil; }

}  // namespace zorn
