#pragma once
// The OpenGL 3.3 backend of the device. Where it can, the back buffer is the window's
// own framebuffer, and so is the automatic depth-stencil surface, and Present only swaps;
// otherwise the back buffer is a texture drawn through a framebuffer object and copied to
// the window on Present. Either way a hidden or headless window still renders and reads
// back. Resources get their GL objects when first drawn with, textures filled on other
// threads at a Present before; the device's own thread (the one that created it) makes
// every GL call.

#include <epoxy/gl.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "compat/d3d9/DeviceBase.h"
#include "compat/d3d9/gl/GLPrograms.h"

namespace plat::d3d9 {

class GLDevice final : public DeviceBase {
 public:
  explicit GLDevice(const Setup& setup);
  ~GLDevice() override;

  // Makes the context current and creates the device's GL objects.
  HRESULT Start();
  // Called once the swap chain exists (after creation and after each reset).
  void SwapChainReady();

  bool SupportsProgram(const ProgramDesc& program) override;
  std::string BackendRendererName() override;
  bool BackendPresentsWithoutCopy() override { return m_inWindow; }
  void BackendReadSurface(SurfaceImpl* surface) override;
  void BackendWriteSurface(SurfaceImpl* surface) override;
  void BackendReadTexture(TextureStore* texture) override;
  void BackendWriteTexture(TextureStore* texture) override;

 protected:
  HRESULT BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                       DWORD stencil) override;
  HRESULT BackendDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertexCount) override;
  HRESULT BackendStretchRect(SurfaceImpl* source, const RECT& sourceRect, SurfaceImpl* dest,
                             const RECT& destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT BackendPresent() override;
  void BackendWindowSize(unsigned* width, unsigned* height) override;
  void BackendAfterReset() override;
  void BackendUploadRows(TextureStore* texture, UINT face, UINT level, UINT firstRow,
                         UINT rowCount) override;
  bool BackendSetCursorImage(const std::vector<std::uint8_t>& rgba, unsigned width, unsigned height,
                             UINT hotSpotX, UINT hotSpotY) override;
  void BackendShowCursor(bool shown) override;
  void BackendSetCursorPosition(int x, int y) override;

 private:
  struct Attachment {
    GLenum target = 0;  // GL_TEXTURE_2D, a cube face, or GL_RENDERBUFFER
    GLuint name = 0;
    GLint level = 0;
    bool operator==(const Attachment& other) const {
      return target == other.target && name == other.name && level == other.level;
    }
  };

  // Sampler parameters as last given to one sampler object.
  struct SamplerParameters {
    GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1, wrapR = -1;
    D3DCOLOR border = 0;
    bool operator==(const SamplerParameters& other) const {
      return minFilter == other.minFilter && magFilter == other.magFilter && wrapS == other.wrapS &&
             wrapT == other.wrapT && wrapR == other.wrapR && border == other.border;
    }
  };

  // One vertex attribute as a draw reads it: location, format, stride, buffer, offset.
  struct AttributeSource {
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalised = GL_FALSE;
    GLsizei stride = 0;
    std::uintptr_t offset = 0;
    bool operator==(const AttributeSource& other) const {
      return buffer == other.buffer && size == other.size && type == other.type &&
             normalised == other.normalised && stride == other.stride && offset == other.offset;
    }
  };
  struct VertexLayout {
    AttributeSource attributes[kAttributeCount];
    GLuint vertexArray = 0;
    bool SameSources(const VertexLayout& other) const {
      for (unsigned i = 0; i < kAttributeCount; ++i)
        if (!(attributes[i] == other.attributes[i])) return false;
      return true;
    }
  };

  // The OpenGL state the device last set on its context, so that only changes reach it.
  struct ContextState {
    GLuint program = ~0u;
    GLuint vertexArray = ~0u;
    GLuint drawFramebuffer = ~0u;
    GLuint readFramebuffer = ~0u;
    GLint viewport[4] = {-1, -1, -1, -1};
    int depthTest = -1, stencilTest = -1, blend = -1, cull = -1, scissor = -1;
    GLenum depthFunc = 0, cullFace = 0, polygonMode = 0;
    int depthMask = -1;
    GLuint stencilWriteMask = 0;
    bool stencilWriteMaskSet = false;
    GLenum stencil[6] = {};  // function, reference, mask, fail, depth fail, pass
    bool stencilSet = false;
    GLenum blendState[6] = {};  // source, destination (colour, alpha), equations
    bool blendSet = false;
    int colorMask = -1;  // four bits
    GLuint activeUnit = ~0u;
    GLuint textures[kStageCount + 8] = {};
    GLenum textureTargets[kStageCount + 8] = {};
    GLuint samplers[kStageCount + 8] = {};
    SamplerParameters samplerParameters[kStageCount + 8];
  };

  void MakeCurrent();
  void ApplyPresentationInterval();
  // Where the back buffer lives: in the window's own framebuffer where it can (same
  // size, no alpha, discarded on present), with the automatic depth-stencil surface in
  // the window's depth and stencil buffers (which must have its 24 and 8 bits), so that
  // Present only swaps; else in a texture copied to the window on Present.
  void ChooseBackBufferHome();
  // Moves the back buffer's contents from the window into its texture for good, and the
  // automatic depth-stencil surface's into its renderbuffer: when the back buffer is
  // copied, written or drawn with another depth-stencil surface, or the automatic one
  // serves another target's depth or stencil test.
  void LeaveWindow();
  bool WindowSizeMatches();
  void CollectGarbage();
  // After a swap: waits while more than two presented frames are still being drawn.
  void LimitFramesInFlight();
  void EnsureTexture(TextureStore* texture);
  // Makes the texture's GL object with every image allocated; false for a format GL can not
  // hold.
  bool MakeTextureObject(TextureStore* texture);
  void EnsureSurface(SurfaceImpl* surface);
  void EnsureBuffer(VertexBufferImpl* buffer);
  Attachment ColourAttachment(SurfaceImpl* surface);
  Attachment DepthAttachment(SurfaceImpl* surface);
  void Attach(GLenum framebufferTarget, GLuint framebuffer, GLenum point,
              const Attachment& attachment);
  // Binds the render target and the depth-stencil surface; depthStencilUsed tells whether
  // the operation tests or writes depth or stencil.
  void BindTargets(bool depthStencilUsed);
  void ApplyRenderStates();
  void BindVertices();
  void SetProgramUniforms(GLProgram& program);
  void SetEffectParameters(GLProgram& program);
  void BindTexture(GLuint unit, GLenum target, GLuint name);
  void BindSampler(GLuint unit, const DWORD* states, UINT levels);
  void ReadImage(SurfaceImpl* surface, Image& image);
  GLProgram* CurrentProgram();

  // Cached state changes.
  void UseProgram(GLuint name);
  void BindFramebuffer(GLenum target, GLuint name);
  void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);
  void SetCapability(GLenum capability, int* cached, bool on);
  void SetColorMask(int mask);
  void SetDepthMask(bool on);
  void SetStencilWriteMask(GLuint mask);
  void ActiveUnit(GLuint unit);

  plat::WindowHandle m_window;
  bool m_started = false;
  bool m_compressedTextures = false;
  GLuint m_drawFramebuffer = 0;
  GLuint m_readFramebuffer = 0;
  GLuint m_samplers[kStageCount + 8] = {};
  Attachment m_boundColour;
  Attachment m_boundDepth;
  ContextState m_gl;
  std::vector<VertexLayout> m_layouts;
  VertexLayout m_wanted;
  std::map<std::uint32_t, GLProgram> m_fixedFunction;
  // Built-in programs by program, bound textures and alpha test function.
  std::map<std::tuple<const ProgramDesc*, unsigned, unsigned>, GLProgram> m_programs;
  bool m_pretransformed = false;
  bool m_colour = false;
  bool m_windowDepthStencil = false;  // the window's framebuffer has 24 depth, 8 stencil bits
  bool m_inWindow = false;            // the back buffer lives in the window's framebuffer
  bool m_depthInWindow = false;       // so does the automatic depth-stencil surface
  bool m_drawToWindow = false;        // the current target is the window's framebuffer
  GLenum m_frontFace = GL_CCW;
  std::deque<GLsync> m_framesInFlight;  // one fence per presented frame not known drawn
};

}  // namespace plat::d3d9
