/*
 * Builds one Direct3D texture in the constructor, along one of two paths chosen by whether the
 * file name is empty: a blank texture from the requested size and format, or one decoded from a
 * file read whole into memory. For kinds other than cube, level 0 is then wrapped as a surface,
 * from which the size and format getters answer. Failures are reported but not passed to the
 * caller, who has to look at the Direct3D pointers, as the texture cache does.
 */
#include "zorn/texture.h"

#include <algorithm>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/UnreadableFile.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/ImageMemory.h"
#include "zorn/surface.h"

namespace zorn {

// The base takes format tag, usage kind and size in that order, so a texture has usage kind 1 and
// a buffer size of 0.
abstract_texture::abstract_texture(const cString& file_name)
    : abstract_hardware_buffer(0, 1, 0), m_file_name(file_name) {}

texture::texture(const cString& file_name, int32_t width, int32_t height, color_format format,
                 texture_kind kind)
    : abstract_texture(file_name),
      m_requested_width(width),
      m_requested_height(height),
      m_requested_format(format),
      m_kind(kind) {
  // Without a device all three pointers stay null and nothing is reported.
  if (!get_d3d_device()) return;
  if (file_name.IsEmpty()) {
    create_empty();
  } else {
    create_from_file();
  }
  // A cube texture leaves m_texture null, which take_level_surface would report as a failed
  // creation.
  if (m_kind != texture_kind::cube) take_level_surface();
}

texture::~texture() {
  release();
  m_level_surface.reset();
}

// These getters read the surface and not the requested values, which are 0 for a file texture.
uint32_t texture::width() const { return m_level_surface ? m_level_surface->width() : 0; }
uint32_t texture::height() const { return m_level_surface ? m_level_surface->height() : 0; }
color_format texture::format() const {
  return m_level_surface ? m_level_surface->format() : static_cast<color_format>(0);
}

void* texture::lock_impl(uint32_t, uint32_t, uint32_t) {
  ASSERT(false, "texture::lock_impl: no locking textures on pc (yet?)");
  return nullptr;
}

void texture::create_empty() {
  DWORD usage = usage_flags(usage_kind());
  D3DFORMAT format;
  D3DPOOL pool;
  if (m_kind == texture_kind::render_target) {
    usage = D3DUSAGE_RENDERTARGET;
    format = render_target_format_to_d3d(m_requested_format);
    pool = D3DPOOL_DEFAULT;
  } else {
    format = color_format_to_d3d(m_requested_format);
    pool = D3DPOOL_MANAGED;
  }
  // Comes after the choice by kind because it overrides usage and pool: a plain d24s8 texture
  // starts as managed and ends as D3DUSAGE_DEPTHSTENCIL in the default pool, which Direct3D
  // demands for depth-stencil use. The format picked above is kept.
  if (m_requested_format == color_format::d24s8) {
    usage = D3DUSAGE_DEPTHSTENCIL;
    pool = D3DPOOL_DEFAULT;
  }
  IDirect3DTexture9* created = nullptr;
  // One level is asked for; 0 would make Direct3D allocate a full mip chain.
  const HRESULT result = get_d3d_device()->CreateTexture(static_cast<UINT>(m_requested_width),
                                                         static_cast<UINT>(m_requested_height), 1,
                                                         usage, format, pool, &created, nullptr);
  m_texture = created;
  if (FAILED(result)) {
    xAssertFailedF("SUCCEEDED(result)",
                   "texture::create_device: g_pD3DDevice->CreateTexture failed with %s, whilst "
                   "creating a %d:%d texture",
                   hresult_name(result).ToUTF8().c_str(), m_requested_width, m_requested_height);
  }
}

void texture::create_from_file() {
  const cString name = xSimplifyPath(file_name());
  // Reporting does not leave the function: if the report returns, the length below becomes 0 and
  // the D3DX call fails on empty input.
  if (!xFileExists(name)) {
    xAssertFailedF("xFileExists(name)", "texture::create_device: file %s not found",
                   name.ToUTF8().c_str());
  }
  cFile file;
  file.Open(name, FILE_MODE_READ);
  if (!file.IsOpen()) {
    xAssertFailedF("f.xIsOpened()",
                   "texture::create_device: error: unable to open file %s (although we did find "
                   "it)",
                   name.ToUTF8().c_str());
  }
  int64_t fileLength = file.IsOpen() ? file.GetLength() : 0;
  // Compared while still 64 bits wide, before the narrowing to int. An oversized file goes on as
  // an empty one, so no buffer is allocated for it and creation fails below.
  if (fileLength > kMaxImageFileBytes) {
    xReportOversizedFile("Image", name, fileLength, kMaxImageFileBytes);
    fileLength = 0;
  }
  const int length = int(std::max<int64_t>(fileLength, 0));
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  int read = 0;
  if (!bytes.empty()) read = file.Read(bytes.data(), length);
  // A negative count is a failed read; as 0 it differs from any non-zero length and is caught by
  // the next check. With length 1000, a result of -1 or of 600 ends here without a texture.
  if (read < 0) read = 0;
  if (read != length) {
    xAssertFailed("read_bytes_count == f.xLength()",
                  "texture::create_device: couldn't read all bytes from file. this is a problem.");
    // A part of the file (its read failed or stopped short) is not made into a texture.
    return;
  }
  file.Close();

  const void* data = bytes.empty() ? nullptr : bytes.data();
  HRESULT result;
  if (m_kind == texture_kind::cube) {
    IDirect3DCubeTexture9* created = nullptr;
    result = D3DXCreateCubeTextureFromFileInMemory(get_d3d_device(), data, static_cast<UINT>(read),
                                                   &created);
    m_cube_texture = created;
  } else {
    IDirect3DTexture9* created = nullptr;
    result = D3DXCreateTextureFromFileInMemory(get_d3d_device(), data, static_cast<UINT>(read),
                                               &created);
    m_texture = created;
  }
  if (FAILED(result)) {
    xAssertFailedF("SUCCEEDED(result)",
                   "texture::create_device: D3DXCreateTextureFromFileInMemory failed with %s, even "
                   "though file %s was found and opened. check the file-format and check the "
                   "compression format.",
                   hresult_name(result).ToUTF8().c_str(), file_name().ToUTF8().c_str());
  }
}

void texture::take_level_surface() {
  if (!m_texture) {
    xAssertFailed("tex",
                  "texture::create_device: yeah, we have a null texture on creation, and we're "
                  "out of more specific errors.");
    return;
  }
  // GetSurfaceLevel hands out a counted reference and the wrapper adds its own, so this one has to
  // be released or the surface would never be freed.
  IDirect3DSurface9* level = nullptr;
  const HRESULT result = m_texture->GetSurfaceLevel(0, &level);
  ASSERT(SUCCEEDED(result), "texture::create_device: couldn't get surface level");
  if (level) {
    m_level_surface = create_surface(level);
    level->Release();
  }
}

boost::shared_ptr<texture> create_texture(int32_t width, int32_t height, color_format format,
                                          texture_kind kind) {
  // The empty name is what sends the constructor to create_empty.
  return boost::shared_ptr<texture>(new listed<texture>(cString(), width, height, format, kind));
}

boost::shared_ptr<texture> create_texture_from_file(const cString& file_name, texture_kind kind) {
  return boost::shared_ptr<texture>(
      new listed<texture>(file_name, 0, 0, static_cast<color_format>(0), kind));
}

}  // namespace zorn
