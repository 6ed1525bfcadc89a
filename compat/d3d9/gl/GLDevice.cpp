/*
 * Carries out the device's clears, draws, copies and presents with OpenGL 3.3. Each of those four
 * first makes the device's context current and deletes queued GL objects, then changes state
 * through setters that skip a call when the cached value already matches, so a GL call that
 * bypasses them leaves the cache wrong. The back buffer lives either in the window's own
 * framebuffer or in an image of its own: ChooseBackBufferHome picks, LeaveWindow moves the picture
 * out, and BackendPresent swaps directly or copies first. A new device goes through Start,
 * Initialise and SwapChainReady, in that order.
 */
#include "compat/d3d9/gl/GLDevice.h"

#include <algorithm>
#include <vector>

#include "compat/d3d9/gl/GLFormats.h"
#include "compat/window/Window.h"

namespace plat::d3d9 {

GLDevice::GLDevice(const Setup& setup) : DeviceBase(setup) {
  // The presentation's window wins over the focus window; when both are null, Start refuses the
  // device.
  m_window = setup.presentation.hDeviceWindow ? setup.presentation.hDeviceWindow
                                              : setup.creation.hFocusWindow;
}

// Start sets m_started once the context is current and new enough, so a device refused before that
// makes no GL call here.
GLDevice::~GLDevice() {
  // A closed window took its context and every GL object with it.
  if (!m_started || !plat::IsWindow(m_window)) return;
  // GL names mean something only in their own context: with another window's context current, the
  // deletes below would hit that window's objects.
  MakeCurrent();
  ShutdownBindings();
  CollectGarbage();
  // A fence may be deleted before it has signalled, so closing does not wait for the queued
  // frames.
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
  // epoxy gives the version as ten times the major number plus the minor, so 33 is OpenGL 3.3.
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
  // Widened before multiplying: 4194304 KB times 1024 is 4294967296, one more than 32 bits can
  // hold. When neither extension gives a figure, the count stays 0 and the call is skipped.
  if (kilobytes > 0) SetVideoMemoryBytes((unsigned long long)(kilobytes)*1024u);
  // The window's own depth and stencil bits: the automatic depth-stencil surface can live
  // there when they are those of D24S8.
  GLint depthType = GL_NONE, stencilType = GL_NONE, depthBits = 0, stencilBits = 0;
  // The attachment queries below answer for the bound framebuffer, so the window's (name 0) must
  // be bound first.
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
  // Asking the size of an attachment that does not exist is a GL error, hence the check of both
  // types. Without them the bit counts stay 0 and m_windowDepthStencil comes out false.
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
  // Rows are packed without padding: a row of three 16-bit pixels takes 6 bytes, where GL's
  // default alignment of 4 would step 8 and skew the image.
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
  // Building the default fixed-function program doubles as a test of the driver's compiler: if it
  // fails, the device is refused here and not at the first draw. The program is kept under its
  // packed key.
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

std::string GLDevice::BackendRendererName() {
  MakeCurrent();
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString can return null, from which a std::string must not be built.
  return name != nullptr ? name : "";
}

bool GLDevice::SupportsProgram(const ProgramDesc& program) {
  return DeviceBase::SupportsProgram(program);
}

void GLDevice::BackendWindowSize(unsigned* width, unsigned* height) {
  int w = 0, h = 0;
  // Without a window both sizes stay 0.
  if (m_window) plat::GLDrawableSize(m_window, &w, &h);
  *width = unsigned(std::max(w, 0));
  *height = unsigned(std::max(h, 0));
}

void GLDevice::BackendAfterReset() {
  MakeCurrent();
  CollectGarbage();
  // The interval and the back buffer's home both depend on the presentation parameters, which a
  // reset can change, so both are worked out again.
  ApplyPresentationInterval();
  SwapChainReady();
}

void GLDevice::SwapChainReady() { ChooseBackBufferHome(); }

bool GLDevice::WindowSizeMatches() {
  int width = 0, height = 0;
  plat::GLDrawableSize(m_window, &width, &height);
  // Needs a back buffer: ChooseBackBufferHome tests for null earlier in the same condition, and
  // BackendPresent calls this only while m_inWindow is set.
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
  // D3DSWAPEFFECT_COPY promises that the back buffer survives a present, which a swap of the
  // window's buffers does not. The sizes must match exactly: a 1024x768 back buffer in a 1366x768
  // window gets its own image and is scaled at present.
  m_inWindow = m_backBuffer != nullptr && m_presentation.SwapEffect != D3DSWAPEFFECT_COPY &&
               m_presentation.BackBufferFormat == D3DFMT_X8R8G8B8 && depthFits &&
               WindowSizeMatches();
  m_depthInWindow = m_inWindow && m_autoDepthStencil != nullptr;
}

// Moves what has been drawn so far from the window to the back buffer's own image, with depth and
// stencil if they live there too. The flag is cleared first, so further calls do nothing until
// ChooseBackBufferHome sets it again.
void GLDevice::LeaveWindow() {
  if (!m_inWindow) return;
  m_inWindow = false;
  Attachment to = ColourAttachment(m_backBuffer);
  Attach(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer, GL_COLOR_ATTACHMENT0, to);
  // m_boundColour must follow what m_drawFramebuffer really has attached; a stale value would make
  // later target binding compare against the wrong image.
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
  // The scissor test also applies to blits, so a rectangle left on would cut the copy short.
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
  SetColorMask(15);
  const D3DSURFACE_DESC& desc = m_backBuffer->Desc();
  GLint w = GLint(desc.Width), h = GLint(desc.Height);
  // The destination's top and bottom are swapped because the window's row 0 is at the bottom,
  // while the image keeps its first row at 0: with a height of 768, window row 767 lands in row 0.
  // GL accepts only GL_NEAREST when depth or stencil is copied.
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, copied, GL_NEAREST);
}

// ---- Cached state ----

void GLDevice::UseProgram(GLuint name) {
  if (m_gl.program == name) return;
  glUseProgram(name);
  m_gl.program = name;
}

// GL_FRAMEBUFFER stands for both the draw and the read binding, and the call is skipped only if
// each half asked for matches. With draw at 5 and read at 0, asking for GL_FRAMEBUFFER 5 still
// binds, because the read half differs.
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

// The cached field must belong to the same capability; a mismatched pair would make later calls
// skip a needed change.
void GLDevice::SetCapability(GLenum capability, int* cached, bool on) {
  if (*cached == int(on)) return;
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
  *cached = int(on);
}

// Bits 0 to 3 are red, green, blue and alpha, as in D3DRS_COLORWRITEENABLE: 7 writes the colours
// and leaves alpha alone, 15 writes all four.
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
  // Any 32-bit value can be a real mask, so none is free to mean "not set yet"; a separate flag
  // says so.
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
  // glBindTexture acts on the active unit, so the unit is selected first. The target is cached
  // with the name, and a change of either one binds again.
  ActiveUnit(unit);
  glBindTexture(target, name);
  m_gl.textures[unit] = name;
  m_gl.textureTargets[unit] = target;
}

// ---- Drawing ----

HRESULT GLDevice::BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                               float z, DWORD stencil) {
  MakeCurrent();
  CollectGarbage();
  BindTargets((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0);
  // GL clears obey the write masks while Direct3D clears do not, so all masks are opened here.
  // BackendDraw applies the render states again before it draws.
  SetColorMask(15);
  SetDepthMask(true);
  SetStencilWriteMask(0xFF);
  // D3DCOLOR holds alpha, red, green and blue from the top byte down: 0xFF804000 gives red
  // 128/255, green 64/255, blue 0 and alpha 1.
  float colour[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                     (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f};
  bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
  // D16 has no stencil bits, so the flag is ignored for it. A stencil clear needs a depth-stencil
  // surface to be set, as its format is read here.
  bool clearStencil =
      (flags & D3DCLEAR_STENCIL) != 0 && m_depthStencil->Desc().Format != D3DFMT_D16;
  if (m_drawToWindow) glClearColor(colour[0], colour[1], colour[2], colour[3]);
  // GL clears are limited by the scissor rectangle, so the same steps serve the whole target and
  // each single rectangle.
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
    // A rectangle wholly outside the target ends up empty or inverted after clipping, and
    // glScissor rejects a negative size.
    if (x2 <= x1 || y2 <= y1) continue;
    // Window rows count from the bottom: with a height of 768, rows 100 to 200 start at 768 - 200
    // = 568 and stay 100 high. Other targets keep their first row at 0 and need no flip.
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
  // A program that could not be built drops the draw but reports success to the caller.
  if (program->failed) return D3D_OK;
  // Depth and stencil are asked for only when a surface is set and one of the two tests is on.
  BindTargets(m_depthStencil != nullptr && (m_renderStates[D3DRS_ZENABLE] != D3DZB_FALSE ||
                                            m_renderStates[D3DRS_STENCILENABLE] != 0));
  ApplyRenderStates();
  UseProgram(program->name);
  TextureStore* texture = m_textures[0];
  if (texture != nullptr && !texture->IsCube()) {
    // Must come before the bind: the texture's backend name is made on first use, so m_gpu.name
    // may still be 0 until then.
    EnsureTexture(texture);
    BindTexture(0, GL_TEXTURE_2D, texture->m_gpu.name);
    BindSampler(0, m_samplerStates[0], texture->Levels());
  }
  SetProgramUniforms(*program);
  if (m_program.program != nullptr) SetEffectParameters(*program);
  // Direct3D numbers its primitive types from 1 (point list), so entry 0 only fills the gap; a
  // triangle list is 4 and picks GL_TRIANGLES.
  static const GLenum kModes[] = {GL_POINTS,    GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                                  GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
  glDrawArrays(kModes[type], GLint(startVertex), GLsizei(vertexCount));
  return D3D_OK;
}

HRESULT GLDevice::BackendStretchRect(SurfaceImpl* source, const RECT& s, SurfaceImpl* dest,
                                     const RECT& d, D3DTEXTUREFILTERTYPE filter) {
  MakeCurrent();
  CollectGarbage();
  // The window's picture is upside down compared with the other images, and the copy below works
  // on attachments of the two framebuffer objects, so the back buffer must be in its own image
  // first.
  if (source == m_backBuffer || dest == m_backBuffer) LeaveWindow();
  Attachment from = ColourAttachment(source);
  Attachment to = ColourAttachment(dest);
  // Returns before the destination is marked, so a refused copy leaves the ownership of its
  // contents as it was.
  if (from.name == 0 || to.name == 0) return D3DERR_INVALIDCALL;
  // A copy makes the device the holder of the destination's contents.
  dest->SetBackendOwnsContents();
  Attach(GL_READ_FRAMEBUFFER, m_readFramebuffer, GL_COLOR_ATTACHMENT0, from);
  Attach(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer, GL_COLOR_ATTACHMENT0, to);
  m_boundColour = to;
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
  SetColorMask(15);
  // Both images keep their first row at 0, so the rectangles are passed on unflipped; sizes that
  // differ are scaled by the filter.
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
    // The window was resized since the home was chosen. The picture moves to its own image, and
    // later presents take the copying path below.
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
  // Equal sizes copy pixel for pixel; otherwise the picture is stretched to fill the window, with
  // smoothing.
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
  // Marks the end of this frame's commands. If no fence can be made, the frame is simply not
  // counted.
  if (GLsync frame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
    m_framesInFlight.push_back(frame);
  // The third present finds three fences against a limit of two and waits for the oldest, so at
  // most two frames are left pending on return.
  while (m_framesInFlight.size() > kFramesAhead) {
    GLsync oldest = m_framesInFlight.front();
    m_framesInFlight.pop_front();
    GLenum state = GL_TIMEOUT_EXPIRED;
    // Only a timeout repeats the wait; an error ends it too, so a failing driver cannot hold the
    // loop forever. The flush bit sends the fence to the driver, without which it might never
    // signal.
    while (state == GL_TIMEOUT_EXPIRED)
      state = glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitSliceNs);
    glDeleteSync(oldest);
  }
}

// Start comes first because it makes the context current and checks its version; each later step
// runs only if those before it succeeded. On failure the new device is released and *device is
// left untouched.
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
