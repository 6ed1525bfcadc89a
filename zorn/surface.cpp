/*
 * Wraps a Direct3D surface, taking a reference and copying its description, so that the format can
 * still be told after destroy_device has dropped the surface.
 */
#include "zorn/surface.h"

namespace zorn {

surface::surface(IDirect3DSurface9* d3d_surface) {
  if (d3d_surface) {
    d3d_surface->AddRef();
    m_surface = d3d_surface;
    d3d_surface->GetDesc(&m_desc);
  }
}

surface::~surface() { release(); }

void surface::destroy_device() { m_surface.reset(); }

color_format surface::format() const { return d3d_to_color_format(m_desc.Format); }

boost::shared_ptr<surface> create_surface(IDirect3DSurface9* d3d_surface) {
  return boost::shared_ptr<surface>(new listed<surface>(d3d_surface));
}

}  // namespace zorn
