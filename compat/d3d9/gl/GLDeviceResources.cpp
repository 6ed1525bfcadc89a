// GLDevice's GL objects: textures, surfaces and vertex buffers get theirs when first
// drawn with, the render target and the depth-stencil surface are bound to the draw
// framebuffer, contents are read back and written, and the objects of freed resources
// are deleted on the device's thread.
#include "compat/d3d9/gl/GLDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compat/d3d9/Formats.h"
#include "compat/d3d9/gl/GLFormats.h"

namespace plat::d3d9 {

namespace {

// GL numbers textures, buffers and renderbuffers separately, so one number can be live as several
// kinds at once. CollectGarbage picks the delete call by this value.
enum GpuKind { kTextureObject = 1, kBufferObject = 2, kRenderbufferObject = 3 };

}  // namespace

// Needs this device's GL context current; the callers below run MakeCurrent first. Once anything
// was deleted, the draw framebuffer is left bound with nothing attached, and BindTargets attaches
// its targets again when it next draws there.
void GLDevice::CollectGarbage() {
  if (m_core->garbage.empty()) return;
  std::vector<GpuName> garbage;
  garbage.swap(m_core->garbage);
  bool buffers = false;
  for (const GpuName& object : garbage) {
    GLuint name = object.name;
    if (object.kind == kTextureObject) glDeleteTextures(1, &name);
    if (object.kind == kBufferObject) glDeleteBuffers(1, &name);
    if (object.kind == kRenderbufferObject) glDeleteRenderbuffers(1, &name);
    buffers = buffers || object.kind == kBufferObject;
  }
  // Names may come back for new objects: forget what the framebuffer, the texture
  // units and (for deleted buffers) the vertex arrays hold.
  BindFramebuffer(GL_FRAMEBUFFER, m_drawFramebuffer);
  // BindTargets skips attaching when the wanted attachment equals the remembered one. If texture 5
  // were deleted and glGenTextures handed out 5 again, the two would compare equal and the new
  // texture would not be attached.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  m_boundColour = Attachment{};
  m_boundDepth = Attachment{};
  std::fill(std::begin(m_gl.textures), std::end(m_gl.textures), ~0u);
  if (buffers) {
    // A vertex array keeps the names of the buffers its attributes read, so a layout remembered
    // for a deleted buffer could pass for one of a new buffer with the same name.
    for (VertexLayout& layout : m_layouts) glDeleteVertexArrays(1, &layout.vertexArray);
    m_layouts.clear();
    m_gl.vertexArray = ~0u;
  }
}

// ---- Resources ----

constexpr GLuint kScratchUnit = kStageCount + 7;

// A texture's GL object is made (every image allocated) when it is first drawn with or
// uploaded to; what memory holds and GL does not yet is taken at a draw, whole.
void GLDevice::EnsureTexture(TextureStore* texture) {
  // An existing object is enough when the backend owns the contents, whatever m_dirty says. A
  // texture without an object goes on even if nothing is dirty; one the backend owns then gets
  // storage whose contents are undefined until it is drawn to.
  if (texture->m_gpu.name != 0 && (texture->m_backendOwns || !texture->m_dirty.load())) return;
  if (!MakeTextureObject(texture)) return;
  if (!texture->m_backendOwns && texture->m_dirty) UploadTexture(texture, SIZE_MAX);
}

bool GLDevice::MakeTextureObject(TextureStore* texture) {
  if (texture->m_gpu.name != 0) return true;
  GLFormat format = FormatFor(texture->Format(), m_compressedTextures);
  if (!format.valid) return false;
  GLenum target = texture->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  GLuint name = 0;
  glGenTextures(1, &name);
  texture->m_gpu = GpuName{kTextureObject, name};
  BindTexture(kScratchUnit, target, name);
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // GL expects mipmaps down to 1x1 by default, and a texture with fewer levels would be incomplete
  // for mipmapped filtering. Three levels give a maximum of 2.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(texture->Levels()) - 1);
  glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
  for (UINT face = 0; face < texture->Faces(); ++face) {
    GLenum imageTarget = texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    for (UINT level = 0; level < texture->Levels(); ++level) {
      const Image& image = texture->ImageAt(face, level);
      // GL checks the byte count against width, height and block size, so image.bytes has to be
      // exactly the blocks of this level. A block-compressed format that the driver does not take
      // goes to the other branch with A8R8G8B8 storage.
      if (format.compressed) {
        glCompressedTexImage2D(imageTarget, GLint(level), format.internal, GLsizei(image.width),
                               GLsizei(image.height), 0, GLsizei(image.bytes.size()), nullptr);
      } else {
        glTexImage2D(imageTarget, GLint(level), GLint(format.internal), GLsizei(image.width),
                     GLsizei(image.height), 0, format.format, format.type, nullptr);
      }
    }
  }
  return true;
}

// firstRow and rowCount count pixel rows for block formats too, and the full width is sent. The
// rows come from the memory copy; m_dirty is neither read nor cleared here.
void GLDevice::BackendUploadRows(TextureStore* texture, UINT face, UINT level, UINT firstRow,
                                 UINT rowCount) {
  MakeCurrent();
  if (!MakeTextureObject(texture)) return;
  GLFormat format = FormatFor(texture->Format(), m_compressedTextures);
  const Image& image = texture->ImageAt(face, level);
  if (image.bytes.empty() || rowCount == 0) return;
  GLenum target = texture->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  GLenum imageTarget = texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
  BindTexture(kScratchUnit, target, texture->m_gpu.name);
  // Rows of blocks for a block-compressed image (firstRow is a multiple of four).
  const bool blocks = DescribeFormat(image.format).compressed;
  // In a block-compressed image the pitch spans a row of blocks, which is four pixel rows:
  // firstRow 8 with a pitch of 256 starts at byte 2 * 256 = 512.
  const std::uint8_t* rows =
      image.bytes.data() + std::size_t(blocks ? firstRow / 4 : firstRow) * image.pitch;
  if (format.compressed) {
    // Rounds up, so a level 2 pixels high still sends one row of blocks, and 6 rows send two.
    const std::size_t bytes = std::size_t((rowCount + 3) / 4) * image.pitch;
    glCompressedTexSubImage2D(imageTarget, GLint(level), 0, GLint(firstRow), GLsizei(image.width),
                              GLsizei(rowCount), format.internal, GLsizei(bytes), rows);
    return;
  }
  // Declared out here because rows may point into it until the upload at the end. Only the
  // requested rows are decoded, to width * rowCount packed 32-bit pixels.
  std::vector<std::uint32_t> decoded;
  if (format.decompress) {
    decoded.resize(std::size_t(image.width) * rowCount);
    DecodeDxtImage(image.format, rows, image.width, rowCount, decoded.data());
    rows = reinterpret_cast<const std::uint8_t*>(decoded.data());
  }
  glTexSubImage2D(imageTarget, GLint(level), 0, GLint(firstRow), GLsizei(image.width),
                  GLsizei(rowCount), format.format, format.type, rows);
}

// A surface inside a texture uses the texture's object and gets no name of its own here. Otherwise
// a depth-stencil format becomes a renderbuffer and a colour format a one-level texture; an
// unsupported format leaves the name at 0.
void GLDevice::EnsureSurface(SurfaceImpl* surface) {
  if (surface->Container() != nullptr) {
    EnsureTexture(surface->Container());
    return;
  }
  if (surface->m_gpu.name != 0) return;
  const D3DSURFACE_DESC& desc = surface->Desc();
  GLFormat format = FormatFor(desc.Format, false);
  if (!format.valid) return;
  GLuint name = 0;
  if (DescribeFormat(desc.Format).depthStencil) {
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, format.internal, GLsizei(desc.Width),
                          GLsizei(desc.Height));
    surface->m_gpu = GpuName{kRenderbufferObject, name};
    return;
  }
  glGenTextures(1, &name);
  BindTexture(kScratchUnit, GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format.internal), GLsizei(desc.Width), GLsizei(desc.Height),
               0, format.format, format.type, nullptr);
  surface->m_gpu = GpuName{kTextureObject, name};
}

// Takes what locks wrote since the last draw: only the locked range. A discarding lock
// gives the buffer new storage (the draws still reading the old one keep it); locks
// that promised not to overwrite what pending draws read are written without waiting
// for them; any other lock waits as Direct3D's would.
void GLDevice::EnsureBuffer(VertexBufferImpl* buffer) {
  const std::vector<std::uint8_t>& bytes = buffer->Bytes();
  // The first object takes all the bytes, so whatever range was dirty is covered and the flags
  // start over. m_noOverwrite starts as true: the unsynchronised path below stays open until
  // something clears it.
  if (buffer->m_gpu.name == 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(),
                 (buffer->Usage() & D3DUSAGE_DYNAMIC) != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    buffer->m_gpu = GpuName{kBufferObject, name};
    buffer->m_dirtyBegin = buffer->m_dirtyEnd = 0;
    buffer->m_discarded = false;
    buffer->m_noOverwrite = true;
    return;
  }
  if (buffer->m_dirtyBegin == buffer->m_dirtyEnd) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer->m_gpu.name);
  const GLintptr offset = GLintptr(buffer->m_dirtyBegin);
  const GLsizeiptr length = GLsizeiptr(buffer->m_dirtyEnd - buffer->m_dirtyBegin);
  const std::uint8_t* source = bytes.data() + buffer->m_dirtyBegin;
  bool written = false;
  // Tested before m_noOverwrite. The null data only swaps the storage; glBufferSubData below then
  // fills the dirty range, and bytes outside it stay undefined.
  if (buffer->m_discarded) {
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), nullptr, GL_STREAM_DRAW);
  } else if (buffer->m_noOverwrite) {
    // An unsynchronised mapping does not wait, so it is right only while no pending draw reads
    // this range. The old contents can be invalidated because the copy fills the whole mapped
    // range.
    void* target = glMapBufferRange(
        GL_ARRAY_BUFFER, offset, length,
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (target != nullptr) {
      std::memcpy(target, source, std::size_t(length));
      // glUnmapBuffer returns false when the store was lost while mapped; glBufferSubData then
      // writes the range again, as it does when the mapping fails.
      written = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    }
  }
  if (!written) glBufferSubData(GL_ARRAY_BUFFER, offset, length, source);
  buffer->m_dirtyBegin = buffer->m_dirtyEnd = 0;
  buffer->m_discarded = false;
  buffer->m_noOverwrite = true;
}

GLDevice::Attachment GLDevice::ColourAttachment(SurfaceImpl* surface) {
  EnsureSurface(surface);
  if (TextureStore* texture = surface->Container()) {
    GLenum target =
        texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->Face() : GL_TEXTURE_2D;
    return Attachment{target, texture->m_gpu.name, GLint(surface->Level())};
  }
  return Attachment{GL_TEXTURE_2D, surface->m_gpu.name, 0};
}

GLDevice::Attachment GLDevice::DepthAttachment(SurfaceImpl* surface) {
  if (surface == nullptr) return Attachment{};
  EnsureSurface(surface);
  if (TextureStore* texture = surface->Container())
    return Attachment{GL_TEXTURE_2D, texture->m_gpu.name, 0};
  return Attachment{GL_RENDERBUFFER, surface->m_gpu.name, 0};
}

// Does not update m_boundColour or m_boundDepth; a caller that relies on them sets them itself. An
// empty attachment has target 0 and is sent as GL_TEXTURE_2D; name 0 then detaches the point.
void GLDevice::Attach(GLenum framebufferTarget, GLuint framebuffer, GLenum point,
                      const Attachment& attachment) {
  BindFramebuffer(framebufferTarget, framebuffer);
  if (attachment.target == GL_RENDERBUFFER) {
    glFramebufferRenderbuffer(framebufferTarget, point, GL_RENDERBUFFER, attachment.name);
  } else {
    glFramebufferTexture2D(framebufferTarget, point,
                           attachment.target == 0 ? GL_TEXTURE_2D : attachment.target,
                           attachment.name, attachment.level);
  }
}

void GLDevice::BindTargets(bool depthStencilUsed) {
  const D3DSURFACE_DESC& target = m_renderTarget->Desc();
  // The window pairs its colour with its own depth and stencil only. Another target may
  // have the automatic surface bound while it tests neither: it then draws without one.
  const bool windowDepth = m_depthInWindow && m_depthStencil == m_autoDepthStencil;
  // With the back buffer as target, the window is left for a depth surface other than its own.
  // With another target, it is left when its depth is needed, since GL can not attach the window's
  // depth to a framebuffer object. This comes before m_drawToWindow and the depth attachment are
  // worked out, as they read m_inWindow and m_depthInWindow afresh.
  if (m_inWindow && m_depthStencil != nullptr &&
      (m_renderTarget == m_backBuffer ? !windowDepth : windowDepth && depthStencilUsed)) {
    LeaveWindow();
  }
  m_drawToWindow = m_renderTarget == m_backBuffer && m_inWindow;
  // The window's rows run bottom up: drawing there mirrors the image, and with it the
  // winding of triangles.
  GLenum frontFace = m_drawToWindow ? GL_CW : GL_CCW;
  if (m_frontFace != frontFace) {
    glFrontFace(frontFace);
    m_frontFace = frontFace;
  }
  if (m_drawToWindow) {
    BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    SetViewport(0, 0, GLsizei(target.Width), GLsizei(target.Height));
    return;
  }
  BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
  Attachment colour = ColourAttachment(m_renderTarget);
  if (!(colour == m_boundColour)) {
    Attach(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer, GL_COLOR_ATTACHMENT0, colour);
    m_boundColour = colour;
  }
  Attachment depth = m_depthInWindow && m_depthStencil == m_autoDepthStencil
                         ? Attachment{}
                         : DepthAttachment(m_depthStencil);
  if (!(depth == m_boundDepth)) {
    // D16 has no stencil bits, so it goes on the depth point alone; on the combined point the
    // framebuffer would be incomplete.
    bool stencil = m_depthStencil == nullptr || m_depthStencil->Desc().Format != D3DFMT_D16;
    // Clears both points first: going from D24S8 to D16 would otherwise leave the old stencil
    // attached beside the new depth.
    if (m_boundDepth.name != 0) {
      glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                0);
    }
    if (depth.name != 0) {
      Attach(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer,
             stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth);
    }
    m_boundDepth = depth;
  }
  SetViewport(0, 0, GLsizei(target.Width), GLsizei(target.Height));
}

// ---- Reading and writing backend-held contents ----

void GLDevice::ReadImage(SurfaceImpl* surface, Image& image) {
  GLFormat format = FormatFor(image.format, false);
  if (!format.valid || image.bytes.empty()) return;
  if (surface == m_backBuffer && m_inWindow) {
    BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);  // (the window starts out reading its front buffer)
    glReadPixels(0, 0, GLsizei(image.width), GLsizei(image.height), format.format, format.type,
                 image.bytes.data());
    // The window's first row is its bottom one.
    std::vector<std::uint8_t> row(image.pitch);
    for (unsigned top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
      std::uint8_t* a = image.bytes.data() + std::size_t(top) * image.pitch;
      std::uint8_t* b = image.bytes.data() + std::size_t(bottom) * image.pitch;
      std::memcpy(row.data(), a, image.pitch);
      std::memcpy(a, b, image.pitch);
      std::memcpy(b, row.data(), image.pitch);
    }
    return;
  }
  Attachment from = ColourAttachment(surface);
  // The read framebuffer has no remembered attachment: it is attached anew for each read, so
  // CollectGarbage has nothing to forget for it.
  Attach(GL_READ_FRAMEBUFFER, m_readFramebuffer, GL_COLOR_ATTACHMENT0, from);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, GLsizei(image.width), GLsizei(image.height), format.format, format.type,
               image.bytes.data());
}

void GLDevice::BackendReadSurface(SurfaceImpl* surface) {
  if (IsLost()) return;
  MakeCurrent();
  CollectGarbage();
  ReadImage(surface, surface->Pixels());
}

void GLDevice::BackendWriteSurface(SurfaceImpl* surface) {
  MakeCurrent();
  if (surface == m_backBuffer) LeaveWindow();
  EnsureSurface(surface);
  Image& image = surface->Pixels();
  GLFormat format = FormatFor(image.format, false);
  if (!format.valid || surface->m_gpu.name == 0) return;
  BindTexture(kScratchUnit, GL_TEXTURE_2D, surface->m_gpu.name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(image.width), GLsizei(image.height),
                  format.format, format.type, image.bytes.data());
}

void GLDevice::BackendReadTexture(TextureStore* texture) {
  if (IsLost() || texture->m_gpu.name == 0 || texture->IsCube()) return;
  MakeCurrent();
  CollectGarbage();
  ReadImage(texture->SurfaceAt(0, 0), texture->ImageAt(0, 0));
}

void GLDevice::BackendWriteTexture(TextureStore* texture) {
  MakeCurrent();
  bool owns = texture->m_backendOwns;
  // EnsureTexture uploads nothing to a texture the backend owns, so ownership is set aside for the
  // call and put back after it. Marking everything dirty is what makes an existing object take the
  // memory copy.
  texture->m_backendOwns = false;
  texture->MarkAllDirty();
  EnsureTexture(texture);
  texture->m_backendOwns = owns;
}

}  // namespace plat::d3d9
