/*
 * Drives the Direct3D device for the drawing code and owns what has to be rebuilt around a reset:
 * the table of render targets and the shadow pass's depth surface. Construction runs the same path
 * as a reset and destruction the same path as a loss, so both pairs must stay symmetrical. Drawing
 * depends on order: set_geometry binds the streams and stores the primitive type that draw later
 * uses to turn a vertex count into primitives. Most calls fetch the Direct3D device afresh and
 * cope with its absence.
 */
#include "zorn/device.h"

#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/com_ptr.h"
#include "zorn/environment.h"
#include "zorn/geometry.h"
#include "zorn/postprocess.h"
#include "zorn/resource_holder.h"
#include "zorn/surface.h"
#include "zorn/texture.h"
#include "zorn/vertex_buffer.h"

namespace zorn {

namespace {

// Shared by the colour map and its depth surface: Direct3D 9 needs a depth surface at least as
// large as the render target used with it.
constexpr int kShadowMapSize = 1024;

// Allocated once and never deleted, so no Release runs during static destruction, when the
// Direct3D device may be gone. on_device_lost is what gives the surface back.
com_ptr<IDirect3DSurface9>& shadow_depthstencil() {
  static com_ptr<IDirect3DSurface9>* surface = new com_ptr<IDirect3DSurface9>();
  return *surface;
}

// Gives null both when the cast yields nothing and when the target has no surface, so callers test
// a single pointer.
IDirect3DSurface9* d3d_surface_of(const boost::shared_ptr<abstract_render_target>& target) {
  boost::shared_ptr<zorn::render_target> cast = render_target_cast(target);
  return cast && cast->surface() ? cast->surface()->d3d_surface() : nullptr;
}

}  // namespace

abstract_device::abstract_device() : m_environment(new abstract_environment()) {
  load_shadow_effects();
}

abstract_device::~abstract_device() = default;

// Without a Direct3D device on_device_reset returns at once, which leaves the target table empty
// until a later reset.
device::device() {
  current_environment()->set_global_ambient(0.1f, 0.1f, 0.1f, 0.1f);
  on_device_reset();
}

device::~device() { on_device_lost(); }

bool device::begin_scene() {
  IDirect3DDevice9* d3d = get_d3d_device();
  return d3d && SUCCEEDED(d3d->BeginScene());
}

void device::end_scene() {
  // Runs even without a Direct3D device, so effects queued for one frame do not pile up into the
  // next.
  postprocess::effects.clear();
  if (IDirect3DDevice9* d3d = get_d3d_device()) d3d->EndScene();
}

// Direct3D 9 refuses to reset while resources in the default pool, render targets among them, are
// still held. Anything new that keeps such a resource has to be dropped on this path and made
// again in on_device_reset.
void device::on_device_lost() {
  resource_holder::release_all();
  shadow_depthstencil().reset();
  render_targets_.clear();
  postprocess::release_device_objects();
}

void device::on_device_reset() {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d) return;
  IDirect3DSurface9* back_buffer = nullptr;
  const HRESULT hr = d3d->GetRenderTarget(0, &back_buffer);
  ASSERT(SUCCEEDED(hr), "failed getting main back-buffer");
  render_targets_[render_target_id::back_buffer] = create_render_target_from_surface(
      back_buffer ? create_surface(back_buffer) : boost::shared_ptr<surface>());
  // Both ids share one object after a reset; set_render_target later replaces only the handle
  // under the current id.
  render_targets_[render_target_id::current] = render_targets_[render_target_id::back_buffer];
  render_targets_[render_target_id::shadow_map] =
      create_render_target(kShadowMapSize, kShadowMapSize, color_format::r32f);

  IDirect3DSurface9* depth = nullptr;
  d3d->CreateDepthStencilSurface(kShadowMapSize, kShadowMapSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE,
                                 0, FALSE, &depth, nullptr);
  // The holder takes over the new reference without adding one. It expects to be empty, so a reset
  // has to follow on_device_lost; otherwise it reports and releases the old surface. If the
  // creation failed, depth is still null and so is the holder.
  shadow_depthstencil() = depth;
  d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

  const OrinPlatformFacts* facts = xGetPlatformFacts();
  render_targets_[render_target_id::screen] =
      create_render_target(facts->GetWidth(), facts->GetHeight(), color_format::r32f);
  postprocess::load_null_effect();
  // Comes after the table is filled and the null effect loaded, so holders recreating themselves
  // can already look up the render targets.
  resource_holder::recreate_all();
  // GetRenderTarget added a reference for its caller; this gives it back after the last use of the
  // raw pointer.
  if (back_buffer) back_buffer->Release();
}

void device::set_geometry(const boost::shared_ptr<geometry::abstract_geometry>& geometry) {
  IDirect3DDevice9* d3d = get_d3d_device();
  const geometry_impl* bound = dynamic_cast<const geometry_impl*>(geometry.get());
  // An empty handle ends here too, since the cast of a null pointer is null. The previous bindings
  // and primitive type then stay in force.
  if (!bound) {
    xAssertFailed("geometry", "zorn::device::set_geometry: not a zorn::geometry_impl");
    return;
  }
  if (d3d) d3d->SetVertexDeclaration(bound->declaration());
  UINT stream = 0;
  for (const auto& entry : bound->elements()) {
    const geometry::stream_slot& source = bound->stream(entry.second.slot);
    const vertex_buffer* buffer = dynamic_cast<const vertex_buffer*>(source.buffer.get());
    if (!buffer) {
      xAssertFailed("source.buffer",
                    "zorn::device::set_geometry:  I implore you - do not do this.");
    } else if (d3d) {
      d3d->SetStreamSource(stream, buffer->d3d_buffer(), 0, static_cast<UINT>(source.stride));
    }
    // Advances even past a slot without a buffer, so later elements keep their stream numbers:
    // with the second of three missing, streams 0 and 2 are bound and stream 1 keeps its earlier
    // buffer.
    ++stream;
  }
  m_primitive_type = bound->primitive_kind() == 1 ? D3DPT_LINELIST : D3DPT_TRIANGLELIST;
}

bool device::draw(int start, int count) {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d) return false;
  // Integer division drops an incomplete primitive: 7 vertices make 2 triangles or 3 lines.
  const int primitives = m_primitive_type == D3DPT_LINELIST ? count / 2 : count / 3;
  return SUCCEEDED(d3d->DrawPrimitive(m_primitive_type, static_cast<UINT>(start),
                                      static_cast<UINT>(primitives)));
}

void device::set_render_target(const boost::shared_ptr<abstract_render_target>& target) {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!target) {
    if (d3d) d3d->SetRenderTarget(0, nullptr);
    return;
  }
  if (target->format() == color_format::d24s8)
    xAssertFailed("rt->format() != zorn::color_format::d24s8", "");
  // A missing device counts as E_FAIL, so it is reported the same way as a refused call.
  const HRESULT result = d3d ? d3d->SetRenderTarget(0, d3d_surface_of(target)) : E_FAIL;
  if (FAILED(result)) {
    xAssertFailed("SUCCEEDED(result)",
                  "zorn::device::set_render_target: could not set render-target! :(");
  }
  render_targets_[render_target_id::current] = target;
}

void device::copy_render_target_to_texture(const boost::shared_ptr<abstract_render_target>& target,
                                           const boost::shared_ptr<abstract_texture>& texture) {
  if (texture && texture->format() == color_format::d24s8) {
    xAssertFailed("tex->format() != zorn::color_format::d24s8",
                  "zorn::device::copy_render_target_to_texture: can't copy texture to "
                  "depth-stencil");
  }
  IDirect3DDevice9* d3d = get_d3d_device();
  const zorn::texture* destination = dynamic_cast<const zorn::texture*>(texture.get());
  IDirect3DSurface9* to = destination && destination->level_surface()
                              ? destination->level_surface()->d3d_surface()
                              : nullptr;
  IDirect3DSurface9* from = target ? d3d_surface_of(target) : nullptr;
  // Null rectangles copy the whole surface. A missing device, source or destination becomes
  // D3DERR_INVALIDCALL and shares the report below.
  const HRESULT hr = d3d && from && to ? d3d->StretchRect(from, nullptr, to, nullptr, D3DTEXF_NONE)
                                       : D3DERR_INVALIDCALL;
  if (FAILED(hr)) {
    xAssertFailed("SUCCEEDED(hr)", "zorn::device::copy_render_target_to_texture: couldn't~~!");
  }
}

boost::shared_ptr<abstract_render_target> device::render_target(int id) {
  if (render_targets_.find(id) == render_targets_.end()) {
    xAssertFailedF("render_targets_.find(target.id()) != render_targets_.end()",
                   "zorn::device::render_target: render target %d doesn't exist", id);
  }
  // The index operator enters an empty handle for an unknown id, so a second request for id 3,
  // say, finds the entry and reports nothing until on_device_lost clears the table.
  return render_targets_[id];
}

void device::set_depthstencil(const boost::shared_ptr<abstract_render_target>& target) {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!target) {
    if (d3d) d3d->SetDepthStencilSurface(nullptr);
    return;
  }
  if (target->format() != color_format::d24s8) {
    xAssertFailed("rt->format() == zorn::color_format::d24s8",
                  "zorn::device::set_depthstencil: unsupported format! (not a depth-stencil "
                  "format)");
  }
  const HRESULT result = d3d ? d3d->SetDepthStencilSurface(d3d_surface_of(target)) : E_FAIL;
  if (FAILED(result)) xAssertFailed("SUCCEEDED(result)", "");
}

// Returns a reference into the table, so assigning to the result installs or drops a device.
// Entering further ids does not invalidate it, as std::map never moves its elements. The table is
// never destroyed, so a device still in it at exit does not run its destructor.
boost::shared_ptr<abstract_device>& get_device(int id) {
  static std::map<int, boost::shared_ptr<abstract_device>>* table =
      new std::map<int, boost::shared_ptr<abstract_device>>();
  return (*table)[id];
}

IDirect3DSurface9* get_shadow_depthstencil() { return shadow_depthstencil().get(); }

}  // namespace zorn
