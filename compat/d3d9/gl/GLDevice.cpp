#include "compat/d3d9/gl/GLDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compat/d3d9/Formats.h"
#include "compat/d3d9/gl/GLFormats.h"
#include "compat/window/Window.h"

namespace plat::d3d9 {

namespace {

enum GpuKind { kTextureObject = 1, kBufferObject = 2, kRenderbufferObject = 3 };

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

GLenum Compare(DWORD func) {
  static const GLenum kFuncs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return func <= 8 ? kFuncs[func] : GL_ALWAYS;
}

GLenum StencilOperation(DWORD op) {
  static const GLenum kOps[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? kOps[op] : GL_KEEP;
}

GLenum BlendFactor(DWORD blend) {
  static const GLenum kFactors[] = {GL_ONE,
                                    GL_ZERO,
                                    GL_ONE,
                                    GL_SRC_COLOR,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_DST_COLOR,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_SRC_ALPHA_SATURATE};
  return blend <= 11 ? kFactors[blend] : GL_ONE;
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

GLint AddressMode(DWORD address) {
  switch (address) {
    case D3DTADDRESS_WRAP:
      return GL_REPEAT;
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_CLAMP_TO_EDGE;
  }
}

// Attribute location of a declaration element, or -1 when no program reads it.
int LocationOf(BYTE usage, BYTE index) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
      return index == 0 ? int(kPositionLocation) : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
      return index == 0 ? int(kBlendWeightLocation) : -1;
    case D3DDECLUSAGE_BLENDINDICES:
      return index == 0 ? int(kBlendIndicesLocation) : -1;
    case D3DDECLUSAGE_NORMAL:
      return index == 0 ? int(kNormalLocation) : -1;
    case D3DDECLUSAGE_TANGENT:
      return index == 0 ? int(kTangentLocation) : -1;
    case D3DDECLUSAGE_COLOR:
      return index < 2 ? int(kColor0Location + index) : -1;
    case D3DDECLUSAGE_TEXCOORD:
      return index < 4 ? int(kTexCoord0Location + index) : -1;
    default:
      return -1;
  }
}

struct AttributeFormat {
  GLint size;
  GLenum type;
  GLboolean normalised;
};

AttributeFormat AttributeFormatOf(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
      return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2:
      return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3:
      return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4:
      return {4, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_D3DCOLOR:
      return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4:
      return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N:
      return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2:
      return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4:
      return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT2N:
      return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N:
      return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N:
      return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    default:
      return {4, GL_UNSIGNED_SHORT, GL_TRUE};
  }
}

}  // namespace

GLDevice::GLDevice(const Setup& setup) : DeviceBase(setup) {
  m_window = setup.presentation.hDeviceWindow ? setup.presentation.hDeviceWindow
                                              : setup.creation.hFocusWindow;
}

GLDevice::~GLDevice() {
  // A closed window took its context and every GL object with it.
  if (!m_started || !plat::IsWindow(m_window)) return;
  MakeCurrent();
  ShutdownBindings();
  CollectGarbage();
  for (GLsync frame : m_framesInFlight) glDeleteSync(frame);
  for (auto& entry : m_fixedFunction) glDeleteProgram(entry.second.name);
  for (auto& entry : m_programs) glDeleteProgram(entry.second.name);
  glDeleteSamplers(GLsizei(std::size(m_samplers)), m_samplers);
  glDeleteFramebuffers(1, &m_drawFramebuffer);
  glDeleteFramebuffers(1, &m_readFramebuffer);
  for (VertexLayout& layout : m_layouts) glDeleteVertexArrays(1, &layout.vertexArray);
}

HRESULT GLDevice::Start() {
  if (!m_window || !plat::GLMakeCurrent(m_window)) return D3DERR_NOTAVAILABLE;
  if (epoxy_gl_version() < 33) return D3DERR_NOTAVAILABLE;
  m_started = true;
  m_compressedTextures = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  GLint kilobytes = 0;
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    glGetIntegerv(0x9048 /* total available memory, KB */, &kilobytes);
  } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
    GLint free[4] = {};
    glGetIntegerv(0x87FC /* free texture memory, KB */, free);
    kilobytes = free[0];
  }
  if (kilobytes > 0) SetVideoMemoryBytes((unsigned long long)(kilobytes)*1024u);
  // The window's own depth and stencil bits: the automatic depth-stencil surface can live
  // there when they are those of D24S8.
  GLint depthType = GL_NONE, stencilType = GL_NONE, depthBits = 0, stencilBits = 0;
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
  if (depthType != GL_NONE && stencilType != GL_NONE) {
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                          GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
  }
  m_windowDepthStencil = depthBits == 24 && stencilBits == 8;
  glGenFramebuffers(1, &m_drawFramebuffer);
  glGenFramebuffers(1, &m_readFramebuffer);
  glGenSamplers(GLsizei(std::size(m_samplers)), m_samplers);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glFrontFace(GL_CCW);
  // What a program reads from an attribute that the vertex layout leaves out: colours
  // white, everything else (0, 0, 0, 1).
  for (GLuint location = 0; location < kAttributeCount; ++location) {
    bool colour = location == kColor0Location || location == kColor1Location;
    glVertexAttrib4f(location, colour ? 1.0f : 0.0f, colour ? 1.0f : 0.0f, colour ? 1.0f : 0.0f,
                     1.0f);
  }
  FixedFunctionKey defaults;
  GLProgram first = BuildFixedFunctionProgram(defaults);
  if (first.failed) return D3DERR_NOTAVAILABLE;
  m_fixedFunction.emplace(defaults.Packed(), first);
  ApplyPresentationInterval();
  return D3D_OK;
}

void GLDevice::ApplyPresentationInterval() {
  // Immediate presents at once; every other interval waits for that many vertical
  // retraces where the window's driver can wait (default and one: one retrace).
  UINT asked = m_presentation.PresentationInterval;
  int interval = asked == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                 : asked == D3DPRESENT_INTERVAL_TWO     ? 2
                 : asked == D3DPRESENT_INTERVAL_THREE   ? 3
                 : asked == D3DPRESENT_INTERVAL_FOUR    ? 4
                                                        : 1;
  plat::GLSetSwapInterval(interval);
}

void GLDevice::MakeCurrent() {
  // The window layer makes a new window's context current: the device takes its own
  // back when another one is current, and only then.
  if (!plat::GLIsCurrent(m_window)) plat::GLMakeCurrent(m_window);
}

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
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  m_boundColour = Attachment{};
  m_boundDepth = Attachment{};
  std::fill(std::begin(m_gl.textures), std::end(m_gl.textures), ~0u);
  if (buffers) {
    for (VertexLayout& layout : m_layouts) glDeleteVertexArrays(1, &layout.vertexArray);
    m_layouts.clear();
    m_gl.vertexArray = ~0u;
  }
}

std::string GLDevice::BackendRendererName() {
  MakeCurrent();
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name != nullptr ? name : "";
}

bool GLDevice::SupportsProgram(const ProgramDesc& program) {
  return DeviceBase::SupportsProgram(program);
}

void GLDevice::BackendWindowSize(unsigned* width, unsigned* height) {
  int w = 0, h = 0;
  if (m_window) plat::GLDrawableSize(m_window, &w, &h);
  *width = unsigned(std::max(w, 0));
  *height = unsigned(std::max(h, 0));
}

void GLDevice::BackendAfterReset() {
  MakeCurrent();
  CollectGarbage();
  ApplyPresentationInterval();
  SwapChainReady();
}

void GLDevice::SwapChainReady() { ChooseBackBufferHome(); }

bool GLDevice::WindowSizeMatches() {
  int width = 0, height = 0;
  plat::GLDrawableSize(m_window, &width, &height);
  const D3DSURFACE_DESC& desc = m_backBuffer->Desc();
  return UINT(width) == desc.Width && UINT(height) == desc.Height;
}

void GLDevice::ChooseBackBufferHome() {
  // The window's depth and stencil stand for the automatic surface only when they have
  // its precision: 24 bits of depth, as every 24- and 32-bit depth format is kept here.
  const bool depthFits =
      m_autoDepthStencil == nullptr ||
      (m_windowDepthStencil &&
       FormatFor(m_autoDepthStencil->Desc().Format, false).internal == GL_DEPTH24_STENCIL8);
  m_inWindow = m_backBuffer != nullptr && m_presentation.SwapEffect != D3DSWAPEFFECT_COPY &&
               m_presentation.BackBufferFormat == D3DFMT_X8R8G8B8 && depthFits &&
               WindowSizeMatches();
  m_depthInWindow = m_inWindow && m_autoDepthStencil != nullptr;
}

void GLDevice::LeaveWindow() {
  if (!m_inWindow) return;
  m_inWindow = false;
  Attachment to = ColourAttachment(m_backBuffer);
  Attach(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer, GL_COLOR_ATTACHMENT0, to);
  m_boundColour = to;
  GLbitfield copied = GL_COLOR_BUFFER_BIT;
  if (m_depthInWindow) {
    m_depthInWindow = false;
    Attachment depth = DepthAttachment(m_autoDepthStencil);
    if (!(depth == m_boundDepth)) {
      Attach(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth);
      m_boundDepth = depth;
    }
    SetDepthMask(true);
    SetStencilWriteMask(0xFF);
    copied |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  }
  BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
  SetColorMask(15);
  const D3DSURFACE_DESC& desc = m_backBuffer->Desc();
  GLint w = GLint(desc.Width), h = GLint(desc.Height);
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, copied, GL_NEAREST);
}

// ---- Cached state ----

void GLDevice::UseProgram(GLuint name) {
  if (m_gl.program == name) return;
  glUseProgram(name);
  m_gl.program = name;
}

void GLDevice::BindFramebuffer(GLenum target, GLuint name) {
  bool draw = target != GL_READ_FRAMEBUFFER, read = target != GL_DRAW_FRAMEBUFFER;
  if ((!draw || m_gl.drawFramebuffer == name) && (!read || m_gl.readFramebuffer == name)) return;
  glBindFramebuffer(target, name);
  if (draw) m_gl.drawFramebuffer = name;
  if (read) m_gl.readFramebuffer = name;
}

void GLDevice::SetViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  GLint wanted[4] = {x, y, width, height};
  if (std::equal(std::begin(wanted), std::end(wanted), m_gl.viewport)) return;
  glViewport(x, y, width, height);
  std::copy(std::begin(wanted), std::end(wanted), m_gl.viewport);
}

void GLDevice::SetCapability(GLenum capability, int* cached, bool on) {
  if (*cached == int(on)) return;
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
  *cached = int(on);
}

void GLDevice::SetColorMask(int mask) {
  if (m_gl.colorMask == mask) return;
  glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  m_gl.colorMask = mask;
}

void GLDevice::SetDepthMask(bool on) {
  if (m_gl.depthMask == int(on)) return;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  m_gl.depthMask = int(on);
}

void GLDevice::SetStencilWriteMask(GLuint mask) {
  if (m_gl.stencilWriteMaskSet && m_gl.stencilWriteMask == mask) return;
  glStencilMask(mask);
  m_gl.stencilWriteMask = mask;
  m_gl.stencilWriteMaskSet = true;
}

void GLDevice::ActiveUnit(GLuint unit) {
  if (m_gl.activeUnit == unit) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  m_gl.activeUnit = unit;
}

void GLDevice::BindTexture(GLuint unit, GLenum target, GLuint name) {
  if (m_gl.textures[unit] == name && m_gl.textureTargets[unit] == target) return;
  ActiveUnit(unit);
  glBindTexture(target, name);
  m_gl.textures[unit] = name;
  m_gl.textureTargets[unit] = target;
}

// ---- Resources ----

constexpr GLuint kScratchUnit = kStageCount + 7;

void GLDevice::EnsureTexture(TextureStore* texture) {
  if (texture->m_gpu.name != 0 && (texture->m_backendOwns || !texture->m_dirty.load())) return;
  GLFormat format = FormatFor(texture->Format(), m_compressedTextures);
  if (!format.valid) return;
  GLenum target = texture->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  bool create = texture->m_gpu.name == 0;
  bool upload = !texture->m_backendOwns && texture->m_dirty.exchange(false);
  if (!create && !upload) return;
  if (create) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture->m_gpu = GpuName{kTextureObject, name};
  }
  BindTexture(kScratchUnit, target, texture->m_gpu.name);
  if (create) {
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(texture->Levels()) - 1);
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
  }
  std::vector<std::uint32_t> decoded;
  for (UINT face = 0; face < texture->Faces(); ++face) {
    GLenum imageTarget = texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    for (UINT level = 0; level < texture->Levels(); ++level) {
      Image& image = texture->ImageAt(face, level);
      const void* data = upload && !image.bytes.empty() ? image.bytes.data() : nullptr;
      if (format.compressed) {
        if (create || data != nullptr) {
          glCompressedTexImage2D(imageTarget, GLint(level), format.internal, GLsizei(image.width),
                                 GLsizei(image.height), 0, GLsizei(image.bytes.size()), data);
        }
        continue;
      }
      if (format.decompress && data != nullptr) {
        decoded.resize(std::size_t(image.width) * image.height);
        DecodeDxtImage(image.format, image.bytes.data(), image.width, image.height, decoded.data());
        data = decoded.data();
      }
      glTexImage2D(imageTarget, GLint(level), GLint(format.internal), GLsizei(image.width),
                   GLsizei(image.height), 0, format.format, format.type, data);
    }
  }
}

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
  if (buffer->m_discarded) {
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), nullptr, GL_STREAM_DRAW);
  } else if (buffer->m_noOverwrite) {
    void* target = glMapBufferRange(
        GL_ARRAY_BUFFER, offset, length,
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (target != nullptr) {
      std::memcpy(target, source, std::size_t(length));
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
    bool stencil = m_depthStencil == nullptr || m_depthStencil->Desc().Format != D3DFMT_D16;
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

void GLDevice::ApplyRenderStates() {
  const DWORD* rs = m_renderStates;
  bool depth = m_depthStencil != nullptr && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  SetCapability(GL_DEPTH_TEST, &m_gl.depthTest, depth);
  if (depth && m_gl.depthFunc != Compare(rs[D3DRS_ZFUNC])) {
    m_gl.depthFunc = Compare(rs[D3DRS_ZFUNC]);
    glDepthFunc(m_gl.depthFunc);
  }
  SetDepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
  bool stencil = m_depthStencil != nullptr && rs[D3DRS_STENCILENABLE] != 0;
  SetCapability(GL_STENCIL_TEST, &m_gl.stencilTest, stencil);
  if (stencil) {
    GLenum wanted[6] = {Compare(rs[D3DRS_STENCILFUNC]),
                        GLenum(rs[D3DRS_STENCILREF] & 0xFF),
                        GLenum(rs[D3DRS_STENCILMASK]),
                        StencilOperation(rs[D3DRS_STENCILFAIL]),
                        StencilOperation(rs[D3DRS_STENCILZFAIL]),
                        StencilOperation(rs[D3DRS_STENCILPASS])};
    if (!m_gl.stencilSet || !std::equal(std::begin(wanted), std::end(wanted), m_gl.stencil)) {
      glStencilFunc(wanted[0], GLint(wanted[1]), wanted[2]);
      glStencilOp(wanted[3], wanted[4], wanted[5]);
      std::copy(std::begin(wanted), std::end(wanted), m_gl.stencil);
      m_gl.stencilSet = true;
    }
    SetStencilWriteMask(rs[D3DRS_STENCILWRITEMASK]);
  }
  bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  SetCapability(GL_BLEND, &m_gl.blend, blend);
  if (blend) {
    bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    GLenum wanted[6] = {BlendFactor(rs[D3DRS_SRCBLEND]),
                        BlendFactor(rs[D3DRS_DESTBLEND]),
                        BlendFactor(rs[separate ? D3DRS_SRCBLENDALPHA : D3DRS_SRCBLEND]),
                        BlendFactor(rs[separate ? D3DRS_DESTBLENDALPHA : D3DRS_DESTBLEND]),
                        BlendEquation(rs[D3DRS_BLENDOP]),
                        BlendEquation(rs[separate ? D3DRS_BLENDOPALPHA : D3DRS_BLENDOP])};
    if (!m_gl.blendSet || !std::equal(std::begin(wanted), std::end(wanted), m_gl.blendState)) {
      glBlendFuncSeparate(wanted[0], wanted[1], wanted[2], wanted[3]);
      glBlendEquationSeparate(wanted[4], wanted[5]);
      std::copy(std::begin(wanted), std::end(wanted), m_gl.blendState);
      m_gl.blendSet = true;
    }
  }
  // The image is stored top row first, which turns Direct3D's clockwise triangles
  // into OpenGL's counter-clockwise ones.
  DWORD cull = rs[D3DRS_CULLMODE];
  SetCapability(GL_CULL_FACE, &m_gl.cull, cull == D3DCULL_CW || cull == D3DCULL_CCW);
  if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
    GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    if (m_gl.cullFace != face) {
      glCullFace(face);
      m_gl.cullFace = face;
    }
  }
  SetColorMask(int(rs[D3DRS_COLORWRITEENABLE] & 15));
  GLenum polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
  if (m_gl.polygonMode != polygonMode) {
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    m_gl.polygonMode = polygonMode;
  }
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
}

void GLDevice::BindSampler(GLuint unit, const DWORD* states, UINT levels) {
  GLuint sampler = m_samplers[unit];
  bool linearMin = states[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  SamplerParameters wanted;
  wanted.minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
  if (levels > 1 && states[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
    wanted.minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else if (levels > 1 && states[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) {
    wanted.minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  wanted.magFilter = states[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  wanted.wrapS = AddressMode(states[D3DSAMP_ADDRESSU]);
  wanted.wrapT = AddressMode(states[D3DSAMP_ADDRESSV]);
  wanted.wrapR = AddressMode(states[D3DSAMP_ADDRESSW]);
  wanted.border = states[D3DSAMP_BORDERCOLOR];
  SamplerParameters& had = m_gl.samplerParameters[unit];
  if (!(had == wanted)) {
    if (had.minFilter != wanted.minFilter)
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, wanted.minFilter);
    if (had.magFilter != wanted.magFilter)
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, wanted.magFilter);
    if (had.wrapS != wanted.wrapS) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wanted.wrapS);
    if (had.wrapT != wanted.wrapT) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wanted.wrapT);
    if (had.wrapR != wanted.wrapR) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wanted.wrapR);
    if (had.border != wanted.border || had.minFilter < 0) {
      D3DCOLOR border = wanted.border;
      float colour[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                         (border & 0xFF) / 255.0f, ((border >> 24) & 0xFF) / 255.0f};
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    }
    had = wanted;
  }
  if (m_gl.samplers[unit] != sampler) {
    glBindSampler(unit, sampler);
    m_gl.samplers[unit] = sampler;
  }
}

// Sets the vertex array of the current layout: the elements of the declaration or
// vertex format, read from their streams. Each distinct layout keeps its own vertex
// array object.
void GLDevice::BindVertices() {
  m_pretransformed = false;
  m_colour = false;
  for (AttributeSource& source : m_wanted.attributes) source = AttributeSource{};
  for (const D3DVERTEXELEMENT9& element : Elements()) {
    int location = LocationOf(element.Usage, element.UsageIndex);
    const Stream& stream = m_streams[element.Stream];
    if (location < 0 || stream.buffer == nullptr) continue;
    if (element.Usage == D3DDECLUSAGE_POSITIONT) m_pretransformed = true;
    if (location == int(kColor0Location)) m_colour = true;
    UINT stride = stream.stride != 0 ? stream.stride : m_fvfStride;
    EnsureBuffer(stream.buffer);
    AttributeFormat format = AttributeFormatOf(element.Type);
    m_wanted.attributes[location] =
        AttributeSource{stream.buffer->m_gpu.name, format.size,     format.type,
                        format.normalised,         GLsizei(stride), stream.offset + element.Offset};
  }
  for (const VertexLayout& layout : m_layouts) {
    if (!layout.SameSources(m_wanted)) continue;
    if (m_gl.vertexArray != layout.vertexArray) {
      glBindVertexArray(layout.vertexArray);
      m_gl.vertexArray = layout.vertexArray;
    }
    return;
  }
  // A new layout. Buffers that come and go would add layouts without end: past a few
  // dozen, start again.
  if (m_layouts.size() >= 64) {
    for (VertexLayout& layout : m_layouts) glDeleteVertexArrays(1, &layout.vertexArray);
    m_layouts.clear();
  }
  VertexLayout layout = m_wanted;
  glGenVertexArrays(1, &layout.vertexArray);
  glBindVertexArray(layout.vertexArray);
  m_gl.vertexArray = layout.vertexArray;
  for (GLuint location = 0; location < kAttributeCount; ++location) {
    const AttributeSource& source = layout.attributes[location];
    if (source.buffer == 0) continue;
    glBindBuffer(GL_ARRAY_BUFFER, source.buffer);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, source.size, source.type, source.normalised, source.stride,
                          reinterpret_cast<const void*>(source.offset));
  }
  m_layouts.push_back(layout);
}

GLProgram* GLDevice::CurrentProgram() {
  bool alphaTest = m_renderStates[D3DRS_ALPHATESTENABLE] != 0;
  DWORD function = m_renderStates[D3DRS_ALPHAFUNC];
  // ALWAYS (8) and values outside the comparisons test nothing.
  unsigned alphaFunc = alphaTest && function >= D3DCMP_NEVER && function <= D3DCMP_GREATEREQUAL
                           ? unsigned(function)
                           : 0;
  bool stage0 = m_textures[0] != nullptr && !m_textures[0]->IsCube();
  if (m_program.program == nullptr) {
    const DWORD* stage = m_stageStates[0];
    FixedFunctionKey key;
    key.pretransformed = m_pretransformed;
    key.colour = m_colour;
    key.texture = stage0;
    if (stage0) {
      D3DFORMAT format = m_textures[0]->Format();
      key.floatTexture = format == D3DFMT_R16F || format == D3DFMT_G16R16F ||
                         format == D3DFMT_A16B16G16R16F || format == D3DFMT_R32F ||
                         format == D3DFMT_G32R32F || format == D3DFMT_A32B32G32R32F;
    }
    key.colorOp = std::uint8_t(std::min<DWORD>(stage[D3DTSS_COLOROP], 31));
    key.colorArg1 = std::uint8_t(stage[D3DTSS_COLORARG1] & 7);
    key.colorArg2 = std::uint8_t(stage[D3DTSS_COLORARG2] & 7);
    key.alphaOp = std::uint8_t(std::min<DWORD>(stage[D3DTSS_ALPHAOP], 31));
    key.alphaArg1 = std::uint8_t(stage[D3DTSS_ALPHAARG1] & 7);
    key.alphaArg2 = std::uint8_t(stage[D3DTSS_ALPHAARG2] & 7);
    key.alphaFunc = std::uint8_t(alphaFunc);
    auto found = m_fixedFunction.find(key.Packed());
    if (found == m_fixedFunction.end())
      found = m_fixedFunction.emplace(key.Packed(), BuildFixedFunctionProgram(key)).first;
    return &found->second;
  }
  const ProgramDesc& desc = *m_program.program;
  const std::vector<ParameterValue>& values = *m_program.values;
  unsigned textures = stage0 ? kStage0Texture : 0, bit = 0;
  for (std::size_t i = 0; i < desc.parameters.size(); ++i) {
    ParameterType type = desc.parameters[i].type;
    if (type != ParameterType::Texture2D && type != ParameterType::TextureCube) continue;
    TextureStore* texture = i < values.size() && values[i].texture != nullptr
                                ? AsTextureStore(values[i].texture)
                                : nullptr;
    if (texture != nullptr && texture->IsCube() == (type == ParameterType::TextureCube))
      textures |= 1u << bit;
    ++bit;
  }
  auto key = std::make_tuple(&desc, textures, alphaFunc);
  auto found = m_programs.find(key);
  if (found == m_programs.end())
    found = m_programs.emplace(key, BuildProgram(desc, textures, alphaFunc)).first;
  return &found->second;
}

namespace {

// Uploads a uniform when its value differs from the one last uploaded.
template <std::size_t N>
bool Differs(float (&had)[N], const float* wanted) {
  if (std::equal(had, had + N, wanted)) return false;
  std::copy(wanted, wanted + N, had);
  return true;
}

}  // namespace

void GLDevice::SetProgramUniforms(GLProgram& program) {
  const D3DSURFACE_DESC& target = m_renderTarget->Desc();
  const float pixel[2] = {1.0f / float(target.Width), 1.0f / float(target.Height)};
  if (program.pixel >= 0 && Differs(program.pixelValue, pixel))
    glUniform2f(program.pixel, pixel[0], pixel[1]);
  const float flip = m_drawToWindow ? -1.0f : 1.0f;
  if (program.flip >= 0 && program.flipValue != flip) {
    glUniform1f(program.flip, flip);
    program.flipValue = flip;
  }
  const float size[2] = {float(target.Width), float(target.Height)};
  if (program.targetSize >= 0 && Differs(program.targetSizeValue, size))
    glUniform2f(program.targetSize, size[0], size[1]);
  const float alphaRef = float(m_renderStates[D3DRS_ALPHAREF] & 0xFF);
  if (program.alphaRef >= 0 && program.alphaRefValue != alphaRef) {
    glUniform1f(program.alphaRef, alphaRef);
    program.alphaRefValue = alphaRef;
  }
  if (program.wvp >= 0) {
    D3DMATRIX wvp = Multiply(Multiply(m_world, m_view), m_projection);
    if (Differs(program.wvpValue, &wvp.m[0][0]) || !program.wvpSet) {
      glUniformMatrix4fv(program.wvp, 1, GL_FALSE, &wvp.m[0][0]);
      program.wvpSet = true;
    }
  }
  if (program.textureFactor >= 0) {
    D3DCOLOR factor = m_renderStates[D3DRS_TEXTUREFACTOR];
    const float colour[4] = {((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f,
                             (factor & 0xFF) / 255.0f, ((factor >> 24) & 0xFF) / 255.0f};
    if (Differs(program.textureFactorValue, colour)) glUniform4fv(program.textureFactor, 1, colour);
  }
}

void GLDevice::SetEffectParameters(GLProgram& program) {
  const ProgramDesc& desc = *m_program.program;
  const std::vector<ParameterValue>& values = *m_program.values;
  GLuint unit = kStageCount;
  for (std::size_t i = 0; i < desc.parameters.size() && i < values.size(); ++i) {
    const ParameterDesc& parameter = desc.parameters[i];
    const ParameterValue& value = values[i];
    GLint location = program.parameters[i];
    GLsizei count = GLsizei(parameter.elements == 0 ? 1 : parameter.elements);
    if (parameter.type == ParameterType::Texture2D ||
        parameter.type == ParameterType::TextureCube) {
      bool cube = parameter.type == ParameterType::TextureCube;
      TextureStore* texture = value.texture != nullptr ? AsTextureStore(value.texture) : nullptr;
      if (texture == nullptr || texture->IsCube() != cube || location < 0 ||
          unit >= std::size(m_samplers))
        continue;
      EnsureTexture(texture);
      BindTexture(unit, cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture->m_gpu.name);
      DWORD states[kSamplerStateCount] = {};
      bool clamp = program.clampAddress[i], point = program.pointFilter[i];
      states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = states[D3DSAMP_ADDRESSW] =
          clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
      states[D3DSAMP_MINFILTER] = states[D3DSAMP_MAGFILTER] =
          point ? D3DTEXF_POINT : D3DTEXF_LINEAR;
      states[D3DSAMP_MIPFILTER] = point ? D3DTEXF_NONE : D3DTEXF_LINEAR;
      BindSampler(unit, states, texture->Levels());
      if (program.samplerUnits[i] != GLint(unit)) {
        glUniform1i(location, GLint(unit));
        program.samplerUnits[i] = GLint(unit);
      }
      ++unit;
      continue;
    }
    if (location < 0) continue;
    std::vector<float>& had = program.parameterValues[i];
    if (had == value.data) continue;
    had = value.data;
    switch (parameter.type) {
      case ParameterType::Int: {
        GLint ints[64] = {};
        GLsizei n = std::min<GLsizei>({count, GLsizei(value.data.size()), 64});
        for (GLsizei k = 0; k < n; ++k) ints[k] = GLint(value.data[std::size_t(k)]);
        glUniform1iv(location, n, ints);
        break;
      }
      case ParameterType::Float:
        glUniform1fv(location, count, value.data.data());
        break;
      case ParameterType::Vector:
        glUniform4fv(location, count, value.data.data());
        break;
      case ParameterType::Matrix:
        glUniformMatrix4fv(location, count, GL_FALSE, value.data.data());
        break;
      default:
        break;
    }
  }
}

// ---- Drawing ----

HRESULT GLDevice::BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                               float z, DWORD stencil) {
  MakeCurrent();
  CollectGarbage();
  BindTargets((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0);
  SetColorMask(15);
  SetDepthMask(true);
  SetStencilWriteMask(0xFF);
  float colour[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                     (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f};
  bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
  bool clearStencil =
      (flags & D3DCLEAR_STENCIL) != 0 && m_depthStencil->Desc().Format != D3DFMT_D16;
  if (m_drawToWindow) glClearColor(colour[0], colour[1], colour[2], colour[3]);
  auto clearAll = [&]() {
    // (Mesa leaves the window's buffer as it was on a clear by draw-buffer index.)
    if ((flags & D3DCLEAR_TARGET) != 0 && m_drawToWindow) glClear(GL_COLOR_BUFFER_BIT);
    if ((flags & D3DCLEAR_TARGET) != 0 && !m_drawToWindow) glClearBufferfv(GL_COLOR, 0, colour);
    if (clearDepth && clearStencil) {
      glClearBufferfi(GL_DEPTH_STENCIL, 0, z, GLint(stencil & 0xFF));
    } else if (clearDepth) {
      glClearBufferfv(GL_DEPTH, 0, &z);
    } else if (clearStencil) {
      GLint value = GLint(stencil & 0xFF);
      glClearBufferiv(GL_STENCIL, 0, &value);
    }
  };
  const D3DSURFACE_DESC& desc = m_renderTarget->Desc();
  if (count == 0) {
    SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
    clearAll();
    return D3D_OK;
  }
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, true);
  for (DWORD i = 0; i < count; ++i) {
    LONG x1 = std::max<LONG>(rects[i].x1, 0), y1 = std::max<LONG>(rects[i].y1, 0);
    LONG x2 = std::min<LONG>(rects[i].x2, LONG(desc.Width)),
         y2 = std::min<LONG>(rects[i].y2, LONG(desc.Height));
    if (x2 <= x1 || y2 <= y1) continue;
    glScissor(x1, m_drawToWindow ? LONG(desc.Height) - y2 : y1, x2 - x1, y2 - y1);
    clearAll();
  }
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
  return D3D_OK;
}

HRESULT GLDevice::BackendDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertexCount) {
  MakeCurrent();
  CollectGarbage();
  BindVertices();
  GLProgram* program = CurrentProgram();
  if (program->failed) return D3D_OK;
  BindTargets(m_depthStencil != nullptr && (m_renderStates[D3DRS_ZENABLE] != D3DZB_FALSE ||
                                            m_renderStates[D3DRS_STENCILENABLE] != 0));
  ApplyRenderStates();
  UseProgram(program->name);
  TextureStore* texture = m_textures[0];
  if (texture != nullptr && !texture->IsCube()) {
    EnsureTexture(texture);
    BindTexture(0, GL_TEXTURE_2D, texture->m_gpu.name);
    BindSampler(0, m_samplerStates[0], texture->Levels());
  }
  SetProgramUniforms(*program);
  if (m_program.program != nullptr) SetEffectParameters(*program);
  static const GLenum kModes[] = {GL_POINTS,    GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                                  GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
  glDrawArrays(kModes[type], GLint(startVertex), GLsizei(vertexCount));
  return D3D_OK;
}

HRESULT GLDevice::BackendStretchRect(SurfaceImpl* source, const RECT& s, SurfaceImpl* dest,
                                     const RECT& d, D3DTEXTUREFILTERTYPE filter) {
  MakeCurrent();
  CollectGarbage();
  if (source == m_backBuffer || dest == m_backBuffer) LeaveWindow();
  Attachment from = ColourAttachment(source);
  Attachment to = ColourAttachment(dest);
  if (from.name == 0 || to.name == 0) return D3DERR_INVALIDCALL;
  // A copy makes the device the holder of the destination's contents.
  dest->SetBackendOwnsContents();
  Attach(GL_READ_FRAMEBUFFER, m_readFramebuffer, GL_COLOR_ATTACHMENT0, from);
  Attach(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer, GL_COLOR_ATTACHMENT0, to);
  m_boundColour = to;
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
  SetColorMask(15);
  glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                    GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  return D3D_OK;
}

// The swap, after one copy of the back buffer to the window (turned the right way up)
// unless the back buffer is the window's.
HRESULT GLDevice::BackendPresent() {
  MakeCurrent();
  CollectGarbage();
  if (m_inWindow) {
    // The back buffer is the window's: nothing to copy.
    if (WindowSizeMatches()) {
      plat::GLSwapBuffers(m_window);
      LimitFramesInFlight();
      return D3D_OK;
    }
    LeaveWindow();
  }
  Attachment from = ColourAttachment(m_backBuffer);
  Attach(GL_READ_FRAMEBUFFER, m_readFramebuffer, GL_COLOR_ATTACHMENT0, from);
  BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  int width = 0, height = 0;
  plat::GLDrawableSize(m_window, &width, &height);
  const D3DSURFACE_DESC& desc = m_backBuffer->Desc();
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
  SetColorMask(15);
  bool same = UINT(width) == desc.Width && UINT(height) == desc.Height;
  // The window shows the image the right way up: its first row at the top.
  glBlitFramebuffer(0, 0, GLint(desc.Width), GLint(desc.Height), 0, height, width, 0,
                    GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  plat::GLSwapBuffers(m_window);
  LimitFramesInFlight();
  return D3D_OK;
}

// A swap chain holds the caller back once a few presented frames wait to be drawn. A
// swap that returns at once without waiting (an offscreen or headless surface, a software
// driver) would otherwise let the caller queue frames far ahead of the driver, and the
// window's close would wait until every one of them was drawn.
void GLDevice::LimitFramesInFlight() {
  constexpr size_t kFramesAhead = 2;
  constexpr GLuint64 kWaitSliceNs = 100 * 1000 * 1000;
  if (GLsync frame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
    m_framesInFlight.push_back(frame);
  while (m_framesInFlight.size() > kFramesAhead) {
    GLsync oldest = m_framesInFlight.front();
    m_framesInFlight.pop_front();
    GLenum state = GL_TIMEOUT_EXPIRED;
    while (state == GL_TIMEOUT_EXPIRED)
      state = glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitSliceNs);
    glDeleteSync(oldest);
  }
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
  texture->m_backendOwns = false;
  texture->m_dirty = true;
  EnsureTexture(texture);
  texture->m_backendOwns = owns;
}

HRESULT CreateOpenGLDevice(const DeviceBase::Setup& setup, IDirect3DDevice9** device) {
  auto* created = new GLDevice(setup);
  HRESULT result = created->Start();
  if (SUCCEEDED(result)) result = created->Initialise();
  if (SUCCEEDED(result)) created->SwapChainReady();
  if (FAILED(result)) {
    created->Release();
    return result;
  }
  *device = created;
  return D3D_OK;
}

// The device cursor is the window layer's pointer image.
bool GLDevice::BackendSetCursorImage(const std::vector<std::uint8_t>& rgba, unsigned width,
                                     unsigned height, UINT hotSpotX, UINT hotSpotY) {
  return plat::SetCursorImage(rgba.data(), int(width), int(height), int(hotSpotX), int(hotSpotY));
}

void GLDevice::BackendShowCursor(bool shown) { plat::ShowSystemCursor(shown); }

void GLDevice::BackendSetCursorPosition(int x, int y) {
  if (m_window) plat::WarpCursor(m_window, x, y);
}

}  // namespace plat::d3d9
