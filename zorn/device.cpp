#include "zorn/device.h"

#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/resource_holder.h"

namespace zorn {

namespace {

IDirect3DSurface9* g_shadowDepthStencil = nullptr;

D3DFORMAT ToD3DFormat(color_format format) {
  switch (format) {
    case color_format::r32f:
      return D3DFMT_R32F;
    case color_format::d24s8:
      return D3DFMT_D24S8;
    default:
      return D3DFMT_A8R8G8B8;
  }
}

}  // namespace

render_target::render_target(IDirect3DSurface9* surface, IDirect3DTexture9* texture,
                             color_format format)
    : surface_(surface), texture_(texture), format_(format) {
  if (surface_) surface_->AddRef();
  if (texture_) texture_->AddRef();
}

render_target::~render_target() {
  if (surface_) surface_->Release();
  if (texture_) texture_->Release();
}

boost::shared_ptr<abstract_render_target> create_render_target_from_surface(
    IDirect3DSurface9* surface) {
  return boost::shared_ptr<abstract_render_target>(
      new zorn::render_target(surface, nullptr, color_format::a8r8g8b8));
}

boost::shared_ptr<abstract_render_target> create_render_target(int width, int height,
                                                               color_format format) {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d) return {};
  IDirect3DTexture9* texture = nullptr;
  HRESULT hr = d3d->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, ToD3DFormat(format),
                                  D3DPOOL_DEFAULT, &texture, nullptr);
  if (FAILED(hr) || !texture) return {};
  IDirect3DSurface9* surface = nullptr;
  texture->GetSurfaceLevel(0, &surface);
  boost::shared_ptr<abstract_render_target> target(
      new zorn::render_target(surface, texture, format));
  if (surface) surface->Release();
  texture->Release();
  return target;
}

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
  render_targets_[0] = create_render_target_from_surface(backBuffer);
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
  HRESULT result = d3d->SetRenderTarget(0, target->surface());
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
  HRESULT result = d3d->SetDepthStencilSurface(target->surface());
  ASSERT(SUCCEEDED(result), "");
}

boost::shared_ptr<abstract_device>& get_device(int id) {
  static std::map<int, boost::shared_ptr<abstract_device>>* table =
      new std::map<int, boost::shared_ptr<abstract_device>>();
  return (*table)[id];
}

IDirect3DSurface9* get_shadow_depthstencil() { return g_shadowDepthStencil; }

}  // namespace zorn
