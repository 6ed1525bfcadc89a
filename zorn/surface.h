#pragma once
// zorn::surface: one Direct3D surface that somebody else made, level 0 of a texture or
// the device's back buffer. The wrapper holds a reference of its own and a copy of the
// surface's description, so its size and format stay readable after a lost device has
// taken the Direct3D surface away. A surface is never re-created: its owners make a
// new one after a reset.

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "zorn/color_format.h"
#include "zorn/com_ptr.h"
#include "zorn/resource_holder.h"

namespace zorn {

class abstract_surface : public resource_holder {
 public:
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  virtual color_format format() const = 0;
};

class surface : public abstract_surface, boost::noncopyable {
 public:
  // Adds a reference of its own and reads the description.
  explicit surface(IDirect3DSurface9* d3d_surface);
  ~surface() override;

  void destroy_device() override;
  void create_device() override {}
  bool recreate_on_reset() override { return false; }

  uint32_t width() const override { return m_desc.Width; }
  uint32_t height() const override { return m_desc.Height; }
  color_format format() const override;

  // Not add-ref'd; null after a device loss.
  IDirect3DSurface9* d3d_surface() const { return m_surface.get(); }
  const D3DSURFACE_DESC& desc() const { return m_desc; }

 private:
  com_ptr<IDirect3DSurface9> m_surface;
  D3DSURFACE_DESC m_desc{};
};

// The caller keeps and releases its own reference.
boost::shared_ptr<surface> create_surface(IDirect3DSurface9* d3d_surface);

}  // namespace zorn
