#pragma once
// ParticleRendererPlatform: the Direct3D half of the particle renderer. It loads and
// caches particle textures, keeps a ring of 16 dynamic vertex buffers of 512 quads, and
// turns the particles of the systems it is given into camera-facing quads drawn through
// "Assets/Shaders/Shared/particle.fx", sharing one draw among consecutive systems with
// the same texture, blending and stencil settings. A full buffer is drawn and the next
// one of the ring is locked with discard.
//
// Vertices (FVF XYZ | NORMAL | DIFFUSE | TEX2, 44 bytes, six per quad): the quad's
// centre, its size and angle in the normal's x and y, the colour, the corner (0 or 1
// each) and the frame's texture coordinates; the effect expands the corners.
//
// Device objects (the ring and the effect reference) and textures are released on a
// lost device (a system's texture then holds none) and made again on reset, when the
// renderer restarts its systems. A system holds the texture it draws with; the names
// come from data and scripts (one file under any number of spellings), so the cache
// keeps at most kMaxIdleParticleTextures textures that no system holds: past that those
// are released, and a name asked for again is loaded again. The loading worker preloads
// textures while the main thread draws: one mutex serialises texture loads, lookups and
// device objects; drawing takes no lock and runs on the main thread only.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"
#include "foundation/IdleEntries.h"
#include "foundation/String.h"

class ParticleSystem;
struct ParticleDescription;
namespace zorn {
class camera;
class shader;
}  // namespace zorn

// One cached particle texture. Its destructor leaves the Direct3D texture alone;
// ParticleRendererPlatform releases it (ReleaseDeviceObjects, or as the cache lets go).
struct ParticleTexture {
  IDirect3DTexture9* texture = nullptr;
};

// Textures past which the cache lets go of those no system holds (far more than a game's
// particle textures).
constexpr size_t kMaxIdleParticleTextures = 1024;

// The vertex of a particle quad.
struct ParticleVertex {
  float x, y, z;  // the quad's centre
  float size;     // normal x
  float angle;    // normal y
  float unused;   // normal z
  D3DCOLOR colour;
  float cornerU, cornerV;  // texture set 0
  float frameU, frameV;    // texture set 1
};
static_assert(sizeof(ParticleVertex) == 44, "particle vertices are 44 bytes");

constexpr DWORD kParticleFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The most quads one particle draw writes: a full pool with 16 copies of each particle.
constexpr int64_t kMaxParticleQuadsPerRender = int64_t(1) << 20;

// What a particle draw writes: quads, and the pixels they cover, an estimate from the
// camera's screen: each quad as the square of its size seen from the camera, cut to the
// screen (nothing behind the camera or off the screen, a whole screen for a quad whose
// place is not a number).
struct ParticleDrawWork {
  int64_t quads = 0;
  double pixels = 0.0;
};

class ParticleRendererPlatform {
 public:
  ParticleRendererPlatform();
  ~ParticleRendererPlatform();
  ParticleRendererPlatform(const ParticleRendererPlatform&) = delete;
  ParticleRendererPlatform& operator=(const ParticleRendererPlatform&) = delete;

  // False without a device or when a buffer cannot be made (those made so far stay).
  bool CreateDeviceObjects();
  void ReleaseDeviceObjects();
  // The cached texture of exactly that path, else loaded and cached; empty without a
  // device, for a name outside the data folders and on any failure. Files other than
  // ".dds" key out opaque magenta.
  boost::shared_ptr<ParticleTexture> LoadTexture(const cString& path);
  // Textures cached now (held by systems or not).
  size_t GetCachedTextureCount() const { return m_textures.size(); }
  // Loads a description's texture (its path) when the device is usable.
  void PreloadTexture(const cString& texture);

  // The matrices and up vector of the next draw; switches alpha blending on.
  void SetCamera(const D3DXMATRIX& world, const boost::shared_ptr<zorn::camera>& camera);
  // Draws at most kMaxParticleQuadsPerRender quads (the copies along the velocity
  // included); the rest of that draw is left out, reported the first time.
  void Render(const std::vector<boost::weak_ptr<ParticleSystem>>& systems);
  // The same within the quads and pixels of bound as well (the renderer gives what is
  // left of the frame's): the first quad past it ends the draw, and *cut says so (that
  // cut is the caller's to report). Answers what was drawn.
  ParticleDrawWork Render(const std::vector<boost::weak_ptr<ParticleSystem>>& systems,
                          const ParticleDrawWork& bound, bool* cut);
  // Stencil, colour writes and the alpha test back to their defaults.
  void RestoreStates();

  // Draws (one per buffer drawn) since the process started; for benchmarks.
  uint64_t GetFlushCount() const { return m_flushCount; }
  // The ring's buffers (not add-ref'd); null for an index outside the ring.
  IDirect3DVertexBuffer9* GetVertexBuffer(int32_t index) const {
    return index >= 0 && index < int32_t(m_vertexBuffers.size()) ? m_vertexBuffers[size_t(index)]
                                                                 : nullptr;
  }
  int32_t GetCurrentBuffer() const { return m_currentBuffer; }

 private:
  class DrawPass;
  // Draws q quads of the current buffer and locks the next; null on failure.
  ParticleVertex* Flush(int32_t quads);
  ParticleVertex* LockCurrent();
  // The effect's matrices and up vector for the next draw.
  void SetEffectMatrices();

  std::vector<IDirect3DVertexBuffer9*> m_vertexBuffers;
  int32_t m_bufferCount = 16;
  int32_t m_currentBuffer = 0;
  int32_t m_quadsPerBuffer = 512;
  std::map<cString, boost::shared_ptr<ParticleTexture>> m_textures;
  // Past kMaxIdleParticleTextures, the textures no system holds are released.
  cIdleEntries m_idleTextures{kMaxIdleParticleTextures};
  D3DXMATRIX m_view{};
  D3DXMATRIX m_projection{};
  D3DXMATRIX m_world{};
  D3DXVECTOR4 m_cameraUp{0, 1, 0, 1};
  // The camera's screen, for the pixels a draw covers.
  float m_screenWidth = 1024.0f;
  float m_screenHeight = 768.0f;
  boost::shared_ptr<zorn::shader> m_effect;
  bool m_locked = false;
  bool m_renderCutReported = false;
  uint64_t m_flushCount = 0;
};
