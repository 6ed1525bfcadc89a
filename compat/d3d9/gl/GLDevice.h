#pragma once
// The OpenGL 3.3 backend of the device. The back buffer is a texture drawn through a
// framebuffer object and copied to the window on Present, so a hidden or headless
// window still renders and reads back. Resources get their GL objects when first
// drawn with; the device's own thread (the one that created it) makes every GL call.

#include <epoxy/gl.h>

#include <map>
#include <string>

#include "compat/d3d9/DeviceBase.h"
#include "compat/d3d9/gl/GLPrograms.h"

namespace plat::d3d9 {

class GLDevice final : public DeviceBase {
 public:
  explicit GLDevice(const Setup& setup);
  ~GLDevice() override;

  // Makes the context current and creates the device's GL objects.
  HRESULT Start();

  bool SupportsProgram(const ProgramDesc& program) override;
  std::string BackendRendererName() override;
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

  void MakeCurrent();
  void ApplyPresentationInterval();
  void CollectGarbage();
  void EnsureTexture(TextureStore* texture);
  void EnsureSurface(SurfaceImpl* surface);
  void EnsureBuffer(VertexBufferImpl* buffer);
  Attachment ColourAttachment(SurfaceImpl* surface);
  Attachment DepthAttachment(SurfaceImpl* surface);
  void Attach(GLenum framebufferTarget, GLuint framebuffer, GLenum point,
              const Attachment& attachment);
  void BindTargets();
  void ApplyRenderStates();
  void BindStageTextures(const GLProgram& program);
  void BindSampler(GLuint unit, const DWORD* states, UINT levels);
  void ReadImage(SurfaceImpl* surface, Image& image);
  GLProgram* ProgramFor(const ProgramDesc* desc);

  plat::WindowHandle m_window;
  bool m_started = false;
  bool m_compressedTextures = false;
  GLuint m_vertexArray = 0;
  GLuint m_drawFramebuffer = 0;
  GLuint m_readFramebuffer = 0;
  GLuint m_samplers[kStageCount + 8] = {};
  Attachment m_boundColour;
  Attachment m_boundDepth;
  GLProgram m_fixedFunction;
  std::map<std::string, GLProgram> m_programs;
};

}  // namespace plat::d3d9
