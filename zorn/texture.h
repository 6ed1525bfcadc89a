#pragma once
// zorn::texture: one Direct3D texture, either read from an image file's bytes (a plain
// or a cube texture; the texture cache makes these) or empty, of a given size and
// format (the colour texture of a render target, a depth-stencil or scratch texture).
// The rest of the layer handles textures as boost::shared_ptr<abstract_texture>.
//
// A texture's Direct3D object is made once by its constructor and released by its
// destructor: it takes no part in device loss and reset (file textures live in the
// managed pool; the owners of default-pool textures make new ones after a reset).
// A texture whose creation failed is still an object, without Direct3D texture.
// Textures can not be locked.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "foundation/String.h"
#include "zorn/color_format.h"
#include "zorn/com_ptr.h"
#include "zorn/hardware_buffer.h"

namespace zorn {

class surface;

enum class texture_kind : int32_t {
  plain = 0,          // a 2D texture
  render_target = 1,  // a 2D texture that can be rendered into
  cube = 2,           // a cube texture, from files only
};

class abstract_texture : public abstract_hardware_buffer {
 public:
  explicit abstract_texture(const cString& file_name);

  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  virtual color_format format() const = 0;

  // Empty for an empty texture.
  const cString& file_name() const { return m_file_name; }

 private:
  cString m_file_name;
};

class texture : public abstract_texture {
 public:
  // An empty texture (file name empty) or a file texture (width, height and format 0);
  // the Direct3D object is made at once.
  texture(const cString& file_name, int32_t width, int32_t height, color_format format,
          texture_kind kind);
  ~texture() override;

  void destroy_device() override {}
  void create_device() override {}
  bool recreate_on_reset() override { return false; }

  // Of the level-0 surface; 0 without one (a cube texture, or a failed creation).
  uint32_t width() const override;
  uint32_t height() const override;
  color_format format() const override;

  // Not add-ref'd. The 2D texture (null for a cube texture) and the cube texture (null
  // for any other kind).
  IDirect3DTexture9* d3d_texture() const { return m_texture.get(); }
  IDirect3DCubeTexture9* d3d_cube_texture() const { return m_cube_texture.get(); }
  const boost::shared_ptr<zorn::surface>& level_surface() const { return m_level_surface; }
  texture_kind kind() const { return m_kind; }

 protected:
  void* lock_impl(uint32_t offset, uint32_t size, uint32_t flags) override;
  void unlock_impl() override {}

 private:
  void create_empty();
  void create_from_file();
  void take_level_surface();

  com_ptr<IDirect3DTexture9> m_texture;
  com_ptr<IDirect3DCubeTexture9> m_cube_texture;
  boost::shared_ptr<zorn::surface> m_level_surface;
  int32_t m_requested_width;
  int32_t m_requested_height;
  color_format m_requested_format;
  texture_kind m_kind;
};

// Never null; a failed creation gives a texture without Direct3D object.
boost::shared_ptr<texture> create_texture(int32_t width, int32_t height, color_format format,
                                          texture_kind kind);
// Kind plain or cube; used by the texture cache.
boost::shared_ptr<texture> create_texture_from_file(const cString& file_name, texture_kind kind);

}  // namespace zorn
