#include "render2d/OrinSprite.h"

#include <cmath>
#include <utility>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"

namespace {

constexpr DWORD kSpriteFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kBufferBytes = 0x90000;  // 589,824 bytes, of which the ring uses 4,096 vertices
constexpr int kQueueSize = 1024;
constexpr float kFirstDepth = 10.0f;
constexpr float kDepthStep = 0.01f;

struct SpriteVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 24, "the sprite vertex is 24 bytes");

// Queued quads that hold a texture and have not been drawn yet.
int32_t s_refed = 0;

// Opens a performance marker that closes when it leaves scope.
class PerfMarker {
 public:
  explicit PerfMarker(const wchar_t* name) { D3DPERF_BeginEvent(0, name); }
  ~PerfMarker() { D3DPERF_EndEvent(); }
};

struct SpriteNode {
  SpriteNode* next = nullptr;
  IDirect3DTexture9* texture = nullptr;  // a reference of the node's own
  SpriteDrawInfo info;
  float depth = 0.0f;
  // A bitmap's image (not a glyph): drawn smaller than it is, its edge texels stay whole
  // (FitEdgeTexels).
  bool fitEdges = false;
};

}  // namespace

class cOrinSpriteImpl {
 public:
  cOrinSpriteImpl() = default;
  virtual ~cOrinSpriteImpl();

  bool CreateDeviceObjects();
  void ReleaseDeviceObjects();
  void SetupCamera();
  void BeginFrame();
  void BeginBatch() { m_batching = true; }
  void EndBatch();
  bool IsBatching() const { return m_batching; }
  void SetGroupByTexture(bool group) { m_groupByTexture = group; }
  // Queues the quad and returns the queue's copy of the description for the caller to
  // adjust before the quad can be drawn; null when nothing was queued. Finish must
  // follow.
  SpriteDrawInfo* Queue(IDirect3DTexture9* texture, const SpriteDrawInfo& info, bool* opened,
                        bool fitEdges = false);
  void Finish(bool opened);
  void Flush();
  IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_buffer; }

 private:
  void DrawAll();
  void DrawBatch(int triangles, int quads);
  void InsertNode(SpriteNode* node);
  SpriteVertex* LockSection();
  void MakeCurrent(IDirect3DTexture9* texture);
  static SpriteVertex* WriteQuad(SpriteVertex* out, const SpriteNode& node, float textureWidth,
                                 float textureHeight, bool inset, float screenHeight);

  bool m_created = false;
  bool m_batching = false;
  bool m_groupByTexture = false;
  int16_t m_queued = 0;
  float m_depth = kFirstDepth;
  SpriteNode m_nodes[kQueueSize];
  IDirect3DVertexBuffer9* m_buffer = nullptr;
  int32_t m_ringPosition = 0;
  int32_t m_sectionSize = 1024;
  int32_t m_ringSize = 4096;
  SpriteNode* m_head = nullptr;
  SpriteNode* m_tail = nullptr;
  D3DXMATRIX m_view{};
  D3DXMATRIX m_projection{};
  float m_screenHeight = 0.0f;

  // While the queue is drawn: the run's texture (a reference) and stencil block.
  IDirect3DTexture9* m_currentTexture = nullptr;
  StencilState m_currentStencil = SpriteDrawInfo::DefaultRenderState();
};

cOrinSpriteImpl::~cOrinSpriteImpl() {
  ReleaseDeviceObjects();
  MakeCurrent(nullptr);
  for (SpriteNode& node : m_nodes) {
    if (node.texture) node.texture->Release();
    node.texture = nullptr;
  }
}

bool cOrinSpriteImpl::CreateDeviceObjects() {
  if (m_created) ReleaseDeviceObjects();
  IDirect3DDevice9* device = zorn::get_d3d_device();
  if (!device) return false;
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (FAILED(device->CreateVertexBuffer(kBufferBytes, D3DUSAGE_WRITEONLY, kSpriteFvf,
                                        D3DPOOL_MANAGED, &buffer, nullptr)) ||
      !buffer) {
    return false;
  }
  m_buffer = buffer;
  m_created = true;
  // A new buffer is written from its start.
  m_ringPosition = 0;
  SetupCamera();
  return true;
}

void cOrinSpriteImpl::ReleaseDeviceObjects() {
  m_created = false;
  if (m_buffer) m_buffer->Release();
  m_buffer = nullptr;
}

void cOrinSpriteImpl::SetupCamera() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const float width = float(facts->GetWidth());
  const float height = float(facts->GetHeight());
  m_screenHeight = height;
  const D3DXVECTOR3 eye{width / 2, height / 2, -10.0f};
  const D3DXVECTOR3 at{width / 2, height / 2, 0.0f};
  const D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
  D3DXMatrixLookAtLH(&m_view, &eye, &at, &up);
  D3DXMatrixOrthoLH(&m_projection, width, height, -50.0f, 50.0f);
}

void cOrinSpriteImpl::BeginFrame() {
  if (s_refed != 0) xAssertFailed("s_refed==0", "");
  // The report is made once: the quads it counts are gone with the queue.
  s_refed = 0;
  m_queued = 0;
  m_head = m_tail = nullptr;
  m_groupByTexture = false;
  m_depth = kFirstDepth;
}

void cOrinSpriteImpl::EndBatch() {
  m_batching = false;
  if (m_queued > 0) DrawAll();
}

void cOrinSpriteImpl::Flush() {
  if (m_batching && m_queued > 0) DrawAll();
}

SpriteDrawInfo* cOrinSpriteImpl::Queue(IDirect3DTexture9* texture, const SpriteDrawInfo& info,
                                       bool* opened, bool fitEdges) {
  *opened = false;
  if (!texture) return nullptr;
  ++s_refed;
  if (!m_batching) {
    m_batching = true;
    *opened = true;
  }
  if (m_queued >= kQueueSize) DrawAll();
  if (m_queued >= kQueueSize) {
    // The full queue could not be drawn (no vertex buffer, a failed lock): the quad is
    // dropped rather than written past the queue.
    --s_refed;
    return nullptr;
  }
  SpriteNode& node = m_nodes[m_queued++];
  node.next = nullptr;
  texture->AddRef();
  if (node.texture) node.texture->Release();
  node.texture = texture;
  node.info = info;
  node.fitEdges = fitEdges;
  node.depth = m_depth;
  m_depth -= kDepthStep;
  InsertNode(&node);
  return &node.info;
}

void cOrinSpriteImpl::Finish(bool opened) {
  if (!opened) return;
  m_batching = false;
  if (m_queued > 0) DrawAll();
}

void cOrinSpriteImpl::InsertNode(SpriteNode* node) {
  if (!m_head) {
    m_head = m_tail = node;
    return;
  }
  SpriteNode* run = nullptr;
  if (m_groupByTexture) {
    for (SpriteNode* at = m_head; at; at = at->next) {
      if (at->texture == node->texture) {
        run = at;
        break;
      }
    }
  }
  if (!run) {
    m_tail->next = node;
    m_tail = node;
    return;
  }
  while (run->next && run->next->texture == node->texture) run = run->next;
  node->next = run->next;
  run->next = node;
  if (run == m_tail) m_tail = node;
}

SpriteVertex* cOrinSpriteImpl::LockSection() {
  void* data = nullptr;
  if (FAILED(m_buffer->Lock(UINT(m_ringPosition) * sizeof(SpriteVertex),
                            UINT(m_sectionSize) * sizeof(SpriteVertex), &data, 0)) ||
      !data) {
    return nullptr;
  }
  return static_cast<SpriteVertex*>(data);
}

void cOrinSpriteImpl::MakeCurrent(IDirect3DTexture9* texture) {
  if (texture) texture->AddRef();
  if (m_currentTexture) m_currentTexture->Release();
  m_currentTexture = texture;
}

void cOrinSpriteImpl::DrawAll() {
  PerfMarker marker(L"cOrinSpriteImpl::DrawAll");
  IDirect3DDevice9* device = zorn::get_d3d_device();
  if (!m_created || !m_buffer || !device) return;
  const bool inset = GetApplicationSettings().GetSpriteRenderFlag();

  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  device->SetTransform(D3DTS_VIEW, &m_view);
  device->SetTransform(D3DTS_PROJECTION, &m_projection);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_currentStencil = SpriteDrawInfo::DefaultRenderState();
  m_currentStencil.Apply(device);

  SpriteVertex* out = LockSection();
  if (!out) return;
  MakeCurrent(nullptr);
  int triangles = 0;
  int quads = 0;
  float textureWidth = 1.0f;
  float textureHeight = 1.0f;
  for (SpriteNode* node = m_head; node; node = node->next) {
    const SpriteDrawInfo& info = node->info;
    const bool stencilChanges = xStencilStatesDiffer(info.GetRenderState(), m_currentStencil);
    if (node->texture != m_currentTexture || info.GetBatchBreak() != 0 || stencilChanges ||
        triangles * 3 + 12 > m_sectionSize) {
      if (m_currentTexture) {
        DrawBatch(triangles, quads);
        triangles = 0;
        quads = 0;
        out = LockSection();
        if (!out) {
          MakeCurrent(nullptr);
          return;
        }
      }
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      if (stencilChanges) {
        m_currentStencil = info.GetRenderState();
        m_currentStencil.Apply(device);
      }
      MakeCurrent(node->texture);
      D3DSURFACE_DESC desc{};
      if (FAILED(m_currentTexture->GetLevelDesc(0, &desc))) {
        // Drawing stops here; the section is not left locked.
        m_buffer->Unlock();
        MakeCurrent(nullptr);
        return;
      }
      textureWidth = float(desc.Width);
      textureHeight = float(desc.Height);
    }
    out = WriteQuad(out, *node, textureWidth, textureHeight, inset, m_screenHeight);
    triangles += info.GetAutoMirror() ? 4 : 2;
    ++quads;
  }
  DrawBatch(triangles, quads);
  m_currentStencil = SpriteDrawInfo::DefaultRenderState();
  m_currentStencil.Apply(device);
  MakeCurrent(nullptr);
}

void cOrinSpriteImpl::DrawBatch(int triangles, int quads) {
  m_buffer->Unlock();
  if (!m_currentTexture) return;
  IDirect3DDevice9* device = zorn::get_d3d_device();
  device->SetTexture(0, m_currentTexture);
  device->SetStreamSource(0, m_buffer, 0, sizeof(SpriteVertex));
  device->SetFVF(kSpriteFvf);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(m_ringPosition), UINT(triangles));
  device->SetTexture(0, nullptr);
  s_refed -= quads;
  m_ringPosition += m_sectionSize;
  if (m_ringPosition >= m_ringSize) m_ringPosition = 0;
  m_queued = 0;
  m_head = m_tail = nullptr;
}

namespace {

// One axis of a quad drawn smaller than its image, unturned (its start and length in
// pixels, the image's first texel and length in texels): the quad takes whole pixels, and
// its first and last pixels sample the image's first and last texels at their centres, so
// that a line one texel thin along an edge (a box's outline) stays whole however the quad
// falls on the pixels; the texels between are sampled evenly. The edges (less the half
// pixel of the device's pixel centres) and the texture coordinates are set then; nothing
// changes for a quad as large as its image or larger, or under two pixels.
void FitEdgeTexels(float start, float length, float texel, float texels, float textureSize,
                   float* edge0, float* edge1, float* t0, float* t1) {
  if (!(length < texels) || texels < 2.0f || !(textureSize > 0.0f)) return;
  const float first = std::round(start);
  const float pixels = std::round(start + length) - first;
  if (!(pixels >= 2.0f)) return;
  const float step = (texels - 1.0f) / (pixels - 1.0f);
  *edge0 = first - 0.5f;
  *edge1 = first + pixels - 0.5f;
  *t0 = (texel + 0.5f - 0.5f * step) / textureSize;
  *t1 = (texel + texels - 0.5f + 0.5f * step) / textureSize;
}

}  // namespace

SpriteVertex* cOrinSpriteImpl::WriteQuad(SpriteVertex* out, const SpriteNode& node,
                                         float textureWidth, float textureHeight, bool inset,
                                         float screenHeight) {
  const SpriteDrawInfo& info = node.info;
  const FloatRect& dest = info.GetDestRect();
  const FloatRect& source = info.GetSourceRect();
  float r = info.GetRotation();
  // The quad's edges with y growing downwards (the half pixel moves the device's pixel
  // centres onto the screen's whole coordinates), and its texture coordinates.
  float x0 = dest.x - 0.5f;
  float x1 = x0 + dest.width;
  float top = dest.y - 0.5f;
  float bottom = top + dest.height;
  float u0 = source.x / textureWidth;
  float v0 = source.y / textureHeight;
  float u1 = u0 + source.width / textureWidth;
  float v1 = v0 + source.height / textureHeight;
  if (inset) {
    u0 += 0.4f / textureWidth;
    u1 -= 0.4f / textureWidth;
    v0 += 0.4f / textureHeight;
    v1 -= 0.4f / textureHeight;
  }
  if (node.fitEdges && info.GetKeepEdges() && r == 0.0f && !info.GetAutoMirror()) {
    FitEdgeTexels(dest.x, dest.width, source.x, source.width, textureWidth, &x0, &x1, &u0, &u1);
    FitEdgeTexels(dest.y, dest.height, source.y, source.height, textureHeight, &top, &bottom, &v0,
                  &v1);
  }
  // Built with y growing upwards, as the camera sees the screen.
  float y0 = screenHeight - top;
  float y1 = screenHeight - bottom;
  const bool flipH = info.GetFlipHorizontal();
  const bool flipV = info.GetFlipVertical();
  if (flipH) {
    std::swap(x0, x1);
    r = -r;
  }
  if (flipV) {
    std::swap(y0, y1);
    r = -r;
  }

  struct Corner {
    float x, y, u, v;
  };
  Corner p[6];
  int corners = 4;
  if (!info.GetAutoMirror()) {
    p[0] = {x0, y0, u0, v0};
    p[1] = {x0, y1, u0, v1};
    p[2] = {x1, y1, u1, v1};
    p[3] = {x1, y0, u1, v0};
  } else {
    const float xm = x0 + (x1 - x0) * 0.5f;
    const float um = u0 + (u1 - u0) * 0.5f;
    p[0] = {x0, y0, u0, v0};
    p[1] = {x0, y1, u0, v1};
    p[2] = {xm, y1, um, v1};
    p[3] = {xm, y0, um, v0};
    p[4] = {x1, y0, u0, v0};
    p[5] = {x1, y1, u0, v1};
    corners = 6;
  }
  if (r != 0.0f) {
    const orin::math::vector2f& centre = info.GetRotationCentre();
    const float offsetX = source.width != 0.0f ? centre.x * dest.width / source.width : 0.0f;
    const float offsetY = source.height != 0.0f ? centre.y * dest.height / source.height : 0.0f;
    const float pivotX = flipH ? x0 - offsetX : x0 + offsetX;
    const float pivotY = flipV ? y0 + offsetY : y0 - offsetY;
    const float c = std::cos(r);
    const float s = std::sin(r);
    for (int i = 0; i < corners; ++i) {
      const float dx = p[i].x - pivotX;
      const float dy = p[i].y - pivotY;
      p[i].x = pivotX + dx * c - dy * s;
      p[i].y = pivotY + dx * s + dy * c;
    }
  }
  const float z = node.depth;
  const uint32_t colour = info.GetColor();
  auto put = [&](const Corner& corner) {
    *out++ = SpriteVertex{corner.x, corner.y, z, colour, corner.u, corner.v};
  };
  put(p[0]);
  put(p[1]);
  put(p[2]);
  put(p[0]);
  put(p[2]);
  put(p[3]);
  if (corners == 6) {
    put(p[4]);
    put(p[5]);
    put(p[2]);
    put(p[4]);
    put(p[2]);
    put(p[3]);
  }
  return out;
}

// ---- The public object ---------------------------------------------------------------

cOrinSprite::cOrinSprite() : m_impl(new cOrinSpriteImpl()) {}
cOrinSprite::~cOrinSprite() { delete m_impl; }

bool cOrinSprite::CreateDeviceObjects() { return m_impl->CreateDeviceObjects(); }
bool cOrinSprite::OnResetDevice() { return m_impl->CreateDeviceObjects(); }
void cOrinSprite::ReleaseDeviceObjects() { m_impl->ReleaseDeviceObjects(); }
void cOrinSprite::OnLostDevice() { m_impl->ReleaseDeviceObjects(); }
void cOrinSprite::SetupCamera() { m_impl->SetupCamera(); }
void cOrinSprite::BeginFrame() { m_impl->BeginFrame(); }
void cOrinSprite::BeginBatch() { m_impl->BeginBatch(); }
void cOrinSprite::EndBatch() { m_impl->EndBatch(); }
bool cOrinSprite::IsBatching() const { return m_impl->IsBatching(); }
void cOrinSprite::SetGroupByTexture(bool group) { m_impl->SetGroupByTexture(group); }
void cOrinSprite::Flush() { m_impl->Flush(); }
IDirect3DVertexBuffer9* cOrinSprite::GetVertexBuffer() const { return m_impl->GetVertexBuffer(); }

void cOrinSprite::AddSprite(IDirect3DTexture9* texture, const SpriteDrawInfo& info) {
  bool opened = false;
  m_impl->Queue(texture, info, &opened);
  m_impl->Finish(opened);
}

void cOrinSprite::AddBitmapSprite(IDirect3DTexture9* texture, const SpriteDrawInfo& info,
                                  int16_t imageWidth, int16_t imageHeight, float scaleX,
                                  float scaleY) {
  bool opened = false;
  if (SpriteDrawInfo* queued = m_impl->Queue(texture, info, &opened, true)) {
    FloatRect source = queued->GetSourceRect();
    if (source.width <= 0.0f) source.width = float(imageWidth);
    if (source.height <= 0.0f) source.height = float(imageHeight);
    queued->SetSourceRectF(source.x, source.y, source.width, source.height);
    queued->ScaleDestRect(scaleX, scaleY);
  }
  m_impl->Finish(opened);
}

cOrinSprite* xGetSpriteBatcher() {
  static cOrinSprite batcher;
  return &batcher;
}
