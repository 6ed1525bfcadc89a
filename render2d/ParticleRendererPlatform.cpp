#include "render2d/ParticleRendererPlatform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/ArchiveSystem.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Mutex.h"
#include "foundation/UnreadableFile.h"
#include "render2d/ParticleSystem.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/camera.h"
#include "zorn/shader.h"

namespace {

constexpr int kVerticesPerQuad = 6;
constexpr UINT kQuadBytes = kVerticesPerQuad * sizeof(ParticleVertex);
// Particle textures are small; a larger file is refused before it is read.
constexpr int kMaxTextureFileBytes = 64 << 20;

// Texture loads and lookups (the loading worker preloads) and the device objects.
cMutex& PlatformMutex() {
  static cMutex* mutex = new cMutex();
  return *mutex;
}

// What consecutive systems must share to be drawn by one draw.
struct BatchKey {
  const ParticleTexture* texture = nullptr;
  bool additive = true;
  StencilState stencil;

  bool operator==(const BatchKey& o) const {
    const StencilState& a = stencil;
    const StencilState& b = o.stencil;
    return texture == o.texture && additive == o.additive && a.failOp == b.failOp &&
           a.depthFailOp == b.depthFailOp && a.passOp == b.passOp && a.writeMask == b.writeMask &&
           a.compareFunc == b.compareFunc && a.readMask == b.readMask && a.refValue == b.refValue;
  }
  bool operator!=(const BatchKey& o) const { return !(*this == o); }
};

// Channels truncated (not rounded) to bytes, packed A, R, G, B.
D3DCOLOR PackColour(const orin::math::vector4f& c) {
  const auto byte = [](float channel) {
    return checked::FloatToInteger<D3DCOLOR>(channel * 255.0f);
  };
  return (byte(c.w) << 24) | (byte(c.x) << 16) | (byte(c.y) << 8) | byte(c.z);
}

// The frame counter as a whole frame; a counter that is not a number counts as frame 0.
int32_t WholeFrame(float frame) {
  return frame >= 0.0f && frame < 2147483520.0f ? checked::FloatToInt32(frame) : 0;
}

// The pixels a quad of the given centre and size covers (ParticleDrawWork), for the
// world, view and projection of a draw on a screen of width x height.
class QuadCoverage {
 public:
  QuadCoverage(const D3DXMATRIX& world, const D3DXMATRIX& view, const D3DXMATRIX& projection,
               float width, float height)
      : m_projection(projection), m_halfWidth(width * 0.5), m_halfHeight(height * 0.5) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += double(world.m[r][k]) * double(view.m[k][c]);
        m_worldView[r][c] = sum;
      }
    }
  }

  double Pixels(const orin::math::vector3f& centre, float size) const {
    double v[4];
    for (int c = 0; c < 4; ++c) {
      v[c] = centre.x * m_worldView[0][c] + centre.y * m_worldView[1][c] +
             centre.z * m_worldView[2][c] + m_worldView[3][c];
    }
    const auto clip = [&](int c) {
      return v[0] * m_projection.m[0][c] + v[1] * m_projection.m[1][c] +
             v[2] * m_projection.m[2][c] + v[3] * m_projection.m[3][c];
    };
    const double w = clip(3);
    if (w <= 0.0) return 0.0;  // behind the camera
    const double side = std::fabs(double(size));
    const double halfX = 0.5 * side * std::fabs(double(m_projection.m[0][0])) / w;
    const double halfY = 0.5 * side * std::fabs(double(m_projection.m[1][1])) / w;
    const double x = clip(0) / w;
    const double y = clip(1) / w;
    const double across = Overlap(x - halfX, x + halfX);
    const double down = Overlap(y - halfY, y + halfY);
    return across * m_halfWidth * down * m_halfHeight;
  }

 private:
  // The part of [low, high] inside the screen's [-1, 1]; all of it for a bound that is
  // not a number.
  static double Overlap(double low, double high) {
    if (!(low == low) || !(high == high)) return 2.0;
    return std::max(0.0, std::min(high, 1.0) - std::max(low, -1.0));
  }

  double m_worldView[4][4];
  const D3DXMATRIX& m_projection;
  double m_halfWidth;
  double m_halfHeight;
};

bool IsInsideDataFolders(const cString& path) {
  const cString name = xNormalizePathSlash(path);
  std::string inside;
  return !name.IsEmpty() && xIsRelativePath(name) && name.Find(u':') == cString::npos &&
         cArchiveSystem::ToPhysicsName(name, inside);
}

}  // namespace

ParticleRendererPlatform::ParticleRendererPlatform() {
  m_vertexBuffers.reserve(static_cast<size_t>(m_bufferCount));
}

ParticleRendererPlatform::~ParticleRendererPlatform() {
  ReleaseDeviceObjects();
  m_effect.reset();
}

bool ParticleRendererPlatform::CreateDeviceObjects() {
  cMutexLock lock(PlatformMutex());
  IDirect3DDevice9* d3d = zorn::get_d3d_device();
  if (!d3d) return false;
  // A ring made earlier (and not released) is replaced.
  for (IDirect3DVertexBuffer9* buffer : m_vertexBuffers) buffer->Release();
  m_vertexBuffers.clear();
  m_currentBuffer = 0;
  m_locked = false;
  for (int32_t i = 0; i < m_bufferCount; ++i) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(d3d->CreateVertexBuffer(UINT(m_quadsPerBuffer) * kQuadBytes,
                                       D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kParticleFvf,
                                       D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer) {
      return false;
    }
    m_vertexBuffers.push_back(buffer);
  }
  m_effect = zorn::get_shader(u"Assets/Shaders/Shared/particle.fx");
  return true;
}

void ParticleRendererPlatform::ReleaseDeviceObjects() {
  cMutexLock lock(PlatformMutex());
  for (auto& entry : m_textures) {
    if (entry.second->texture) entry.second->texture->Release();
    entry.second->texture = nullptr;
  }
  m_textures.clear();
  for (IDirect3DVertexBuffer9* buffer : m_vertexBuffers) buffer->Release();
  m_vertexBuffers.clear();
  m_locked = false;
}

boost::shared_ptr<ParticleTexture> ParticleRendererPlatform::LoadTexture(const cString& path) {
  IDirect3DDevice9* d3d = nullptr;
  {
    cMutexLock lock(PlatformMutex());
    d3d = zorn::get_d3d_device();
    if (!d3d) return boost::shared_ptr<ParticleTexture>();
    const auto cached = m_textures.find(path);
    if (cached != m_textures.end()) return cached->second;
  }
  // Read and decoded without the lock: the main thread makes and draws particle systems
  // while the loader reads their textures (the device lives until the loader has ended).
  // Two threads asking for one texture at once each read it, and the first to finish is
  // kept.
  if (!IsInsideDataFolders(path)) {
    xDebugPrintf("particle texture %s: not a name inside the data folders\n",
                 path.ToUTF8().c_str());
    return boost::shared_ptr<ParticleTexture>();
  }

  cFile file;
  if (!file.Open(path, FILE_MODE_READ)) {
    xReportUnreadableFile(path);
    return boost::shared_ptr<ParticleTexture>();
  }
  const int64_t length = file.GetLength();
  if (length > kMaxTextureFileBytes) {
    xDebugPrintf("particle texture %s: %lld bytes is more than a texture file may have\n",
                 path.ToUTF8().c_str(), static_cast<long long>(length));
    return boost::shared_ptr<ParticleTexture>();
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
  const int read = length > 0 ? file.Read(bytes.data(), int(length)) : 0;
  file.Close();
  if (read <= 0 || read != length) {  // a read that failed or stopped short
    xReportUnreadableFile(path);
    return boost::shared_ptr<ParticleTexture>();
  }

  const D3DCOLOR colourKey = xGetFileExtension(path).CompareNoCase(u"dds") == 0 ? 0 : 0xFFFF00FFu;
  IDirect3DTexture9* created = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
      d3d, bytes.data(), UINT(read), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, colourKey, nullptr, nullptr, &created);
  if (FAILED(hr) || !created) return boost::shared_ptr<ParticleTexture>();
  cMutexLock lock(PlatformMutex());
  const auto cached = m_textures.find(path);
  if (cached != m_textures.end()) {
    created->Release();
    return cached->second;
  }
  boost::shared_ptr<ParticleTexture> texture(new ParticleTexture());
  texture->texture = created;
  // A texture's destructor leaves the Direct3D texture alone: it is released as it goes.
  m_idleTextures.BeforeAdding(m_textures, [](const boost::shared_ptr<ParticleTexture>& idle) {
    if (idle->texture) idle->texture->Release();
  });
  m_textures[path] = texture;
  return texture;
}

void ParticleRendererPlatform::PreloadTexture(const cString& texture) {
  IDirect3DDevice9* d3d = zorn::get_d3d_device();
  if (d3d && d3d->TestCooperativeLevel() == D3D_OK) LoadTexture(texture);
}

void ParticleRendererPlatform::SetCamera(const D3DXMATRIX& world,
                                         const boost::shared_ptr<zorn::camera>& camera) {
  if (camera) {
    const orin::math::vector3f& up = camera->up();
    m_cameraUp = D3DXVECTOR4{up.x, up.y, up.z, 1.0f};
    m_view = camera->view_matrix();
    m_projection = camera->projection_matrix();
    if (camera->width() > 0.0f && camera->height() > 0.0f) {
      m_screenWidth = camera->width();
      m_screenHeight = camera->height();
    }
  }
  m_world = world;
  if (IDirect3DDevice9* d3d = zorn::get_d3d_device())
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

ParticleVertex* ParticleRendererPlatform::LockCurrent() {
  if (m_currentBuffer < 0 || m_currentBuffer >= int32_t(m_vertexBuffers.size())) return nullptr;
  void* data = nullptr;
  if (FAILED(m_vertexBuffers[size_t(m_currentBuffer)]->Lock(0, 0, &data, D3DLOCK_DISCARD)) ||
      !data) {
    return nullptr;
  }
  m_locked = true;
  return static_cast<ParticleVertex*>(data);
}

ParticleVertex* ParticleRendererPlatform::Flush(int32_t quads) {
  IDirect3DDevice9* d3d = zorn::get_d3d_device();
  IDirect3DVertexBuffer9* buffer = m_vertexBuffers[size_t(m_currentBuffer)];
  m_locked = false;
  if (FAILED(buffer->Unlock())) {
    xAssertFailed("false", "Failed to unlock");
    return nullptr;
  }
  if (m_effect && SUCCEEDED(m_effect->begin())) {
    for (unsigned pass = 0; pass < m_effect->pass_count(); ++pass) {
      d3d->SetFVF(kParticleFvf);
      d3d->SetStreamSource(0, buffer, 0, sizeof(ParticleVertex));
      m_effect->begin_pass(pass);
      const HRESULT hr = d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(2 * quads));
      if (FAILED(hr)) xAssertFailed("SUCCEEDED(hr)", "DrawPrimitive failed");
      m_effect->end_pass();
    }
    m_effect->end();
  }
  ++m_flushCount;
  d3d->SetStreamSource(0, nullptr, 0, 0);
  m_currentBuffer =
      m_currentBuffer + 1 >= int32_t(m_vertexBuffers.size()) ? 0 : m_currentBuffer + 1;
  ParticleVertex* next = LockCurrent();
  if (!next) xAssertFailed("false", "Failed to lock");
  return next;
}

void ParticleRendererPlatform::Render(const std::vector<boost::weak_ptr<ParticleSystem>>& systems) {
  ParticleDrawWork unbounded;
  unbounded.quads = kMaxParticleQuadsPerRender;
  unbounded.pixels = std::numeric_limits<double>::infinity();
  bool cut = false;
  Render(systems, unbounded, &cut);
}

// One draw's progress: the locked buffer and the quads written into it, the batch it
// belongs to, what the draw has written against its bound, and why it ended early.
class ParticleRendererPlatform::DrawPass {
 public:
  DrawPass(ParticleRendererPlatform& renderer, IDirect3DDevice9* d3d, ParticleVertex* out,
           const ParticleDrawWork& bound)
      : m_renderer(renderer),
        m_d3d(d3d),
        m_out(out),
        m_bound(bound),
        m_quadBound(std::min(bound.quads, kMaxParticleQuadsPerRender)),
        m_coverage(renderer.m_world, renderer.m_view, renderer.m_projection, renderer.m_screenWidth,
                   renderer.m_screenHeight) {}

  // Whether a system has anything to draw: live particles, a description and a texture.
  static bool Draws(const ParticleSystem* system) {
    if (!system || system->finished || system->liveCount == 0 || !system->description) {
      return false;
    }
    const ParticleTexture* texture = system->texture.get();
    return texture && texture->texture;
  }

  // Writes the system's quads; false when the draw ends there (a buffer failed or a
  // bound is reached).
  bool DrawSystem(const ParticleSystem& system) {
    const ParticleDescription& description = *system.description;
    if (!UseBatch(BatchKey{system.texture.get(), description.additiveBlend, system.stencil})) {
      return false;
    }
    const int32_t perRow = system.GetFramesPerRow();
    ASSERT(perRow > 0, "Particle texture size must be > 0!");
    const float width = 1.0f / float(perRow > 0 ? perRow : 1);
    const int32_t steps = description.steps;
    if (steps <= 0) return true;  // no copies of any particle
    for (const Particle* p = system.GetActiveList(); p && !m_stopped && !m_cut; p = p->next) {
      DrawParticle(*p, system, perRow, width, steps);
    }
    return !m_stopped && !m_cut;
  }

  // Draws what the buffer holds and unlocks it.
  void Finish() {
    if (!m_stopped && m_quads > 0 && !m_renderer.Flush(m_quads)) {
      xAssertFailed("false", "Failed to flush particles");
    }
    if (m_renderer.m_locked &&
        m_renderer.m_currentBuffer < int32_t(m_renderer.m_vertexBuffers.size())) {
      m_renderer.m_vertexBuffers[size_t(m_renderer.m_currentBuffer)]->Unlock();
      m_renderer.m_locked = false;
    }
  }

  const ParticleDrawWork& Done() const { return m_done; }
  bool CutByBound() const { return m_cutByBound; }

 private:
  // A system of another texture, blending or stencil than the last draws what the buffer
  // holds first and sets the device's states for its own.
  bool UseBatch(const BatchKey& key) {
    if (m_haveKey && key == m_current) return true;
    if (m_quads > 0) {
      m_out = m_renderer.Flush(m_quads);
      m_quads = 0;
      if (!m_out) {
        m_stopped = true;
        return false;
      }
    }
    m_d3d->SetTexture(0, key.texture->texture);
    m_d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_d3d->SetRenderState(D3DRS_DESTBLEND, key.additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    key.stencil.Apply(m_d3d);
    m_current = key;
    m_haveKey = true;
    return true;
  }

  // A particle's quad and its copies back along its velocity, smaller each step.
  void DrawParticle(const Particle& p, const ParticleSystem& system, int32_t perRow, float width,
                    int32_t steps) {
    const D3DCOLOR colour = PackColour(xGetParticleDrawColour(p));
    const int32_t frame = WholeFrame(p.frame);
    const float u = float(frame % perRow) * width;
    const float v = float(frame / perRow) * width;
    const float corners[kVerticesPerQuad][4] = {{0, 0, u + width, v}, {1, 0, u, v},
                                                {1, 1, u, v + width}, {0, 0, u + width, v},
                                                {1, 1, u, v + width}, {0, 1, u + width, v + width}};
    for (int32_t step = 0; step < steps; ++step) {
      const float t = float(step) * 0.04f;
      const orin::math::vector3f centre = (p.position + system.emitterPosition) - p.velocity * t;
      const float size = (p.size - float(step) * 0.05f) * 80.0f;
      if (!Admit(m_coverage.Pixels(centre, size))) return;
      for (int i = 0; i < kVerticesPerQuad; ++i) {
        m_out[m_quads * kVerticesPerQuad + i] = ParticleVertex{
            centre.x, centre.y,      centre.z,      size,          p.angle,      0.0f,
            colour,   corners[i][0], corners[i][1], corners[i][2], corners[i][3]};
      }
      if (!NextQuad()) return;
    }
  }

  // Counts a quad of that many pixels into the draw, or ends the draw at its bound: the
  // draw's own bound is reported here, once; a tighter one is the caller's.
  bool Admit(double pixels) {
    if (m_done.quads >= m_quadBound || m_done.pixels + pixels > m_bound.pixels) {
      if (m_done.quads >= kMaxParticleQuadsPerRender) {
        if (!m_renderer.m_renderCutReported) {
          m_renderer.m_renderCutReported = true;
          xDebugPrintf("particles: a draw is cut at %lld quads\n",
                       static_cast<long long>(kMaxParticleQuadsPerRender));
        }
      } else {
        m_cutByBound = true;
      }
      m_cut = true;
      return false;
    }
    ++m_done.quads;
    m_done.pixels += pixels;
    return true;
  }

  // Moves past the quad just written; a full buffer is drawn and the next one locked.
  bool NextQuad() {
    if (++m_quads < m_renderer.m_quadsPerBuffer) return true;
    m_out = m_renderer.Flush(m_quads);
    m_quads = 0;
    if (m_out) return true;
    xAssertFailed("false", "Failed to flush particles");
    m_stopped = true;
    return false;
  }

  ParticleRendererPlatform& m_renderer;
  IDirect3DDevice9* m_d3d;
  ParticleVertex* m_out;
  int32_t m_quads = 0;  // written into the locked buffer
  bool m_haveKey = false;
  BatchKey m_current;
  const ParticleDrawWork m_bound;
  const int64_t m_quadBound;
  const QuadCoverage m_coverage;
  ParticleDrawWork m_done;
  bool m_stopped = false;  // a buffer failed
  bool m_cut = false;      // a bound is reached
  bool m_cutByBound = false;
};

ParticleDrawWork ParticleRendererPlatform::Render(
    const std::vector<boost::weak_ptr<ParticleSystem>>& systems, const ParticleDrawWork& bound,
    bool* cutByBound) {
  *cutByBound = false;
  IDirect3DDevice9* d3d = zorn::get_d3d_device();
  if (!d3d) return ParticleDrawWork();
  SetEffectMatrices();
  ParticleVertex* out = LockCurrent();
  if (!out) {
    xAssertFailed("false", "Unable to lock vertex buffer in ParticleRendererPlatform::Render");
    return ParticleDrawWork();
  }
  DrawPass pass(*this, d3d, out, bound);
  d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
  for (const boost::weak_ptr<ParticleSystem>& entry : systems) {
    const boost::shared_ptr<ParticleSystem> system = entry.lock();
    if (DrawPass::Draws(system.get()) && !pass.DrawSystem(*system)) break;
  }
  pass.Finish();
  d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
  *cutByBound = pass.CutByBound();
  return pass.Done();
}

void ParticleRendererPlatform::SetEffectMatrices() {
  if (!m_effect) return;
  const zorn::shader_handle top;
  m_effect->set_matrix(m_effect->parameter_by_name(top, "world_matrix"), &m_world);
  m_effect->set_matrix(m_effect->parameter_by_name(top, "view_matrix"), &m_view);
  m_effect->set_matrix(m_effect->parameter_by_name(top, "projection_matrix"), &m_projection);
  m_effect->set_vector(m_effect->parameter_by_name(top, "camera_up"), &m_cameraUp);
}

void ParticleRendererPlatform::RestoreStates() {
  IDirect3DDevice9* d3d = zorn::get_d3d_device();
  if (!d3d) return;
  d3d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d3d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  d3d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  d3d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  d3d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  d3d->SetRenderState(D3DRS_STENCILREF, 0);
  d3d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);
  d3d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
  d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}
