// The line: a polyline of quads in back-buffer pixels, drawn with the line program,
// whose edges fade over one pixel when antialiasing is on. Its vertex buffer lives in
// the default pool, so it is released on a lost device and made again on reset.

#include <algorithm>
#include <cmath>
#include <vector>

#include "compat/d3d9/DeviceBase.h"
#include "compat/d3dx9/D3DX9.h"

namespace {

using plat::d3d9::Counted;

// Turns a list of points into one quad per pair of neighbours and draws the quads as triangle
// lists through a single dynamic vertex buffer. Draw fills the buffer a batch at a time with
// Segment, which works out six vertices from two points, the width and the antialias flag. The
// buffer exists only between OnResetDevice and OnLostDevice, and Draw refuses to run without it.
// D3DXCreateLine makes the first buffer through the same OnResetDevice call, so a new line can
// draw at once.
struct LineVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float across, halfWidth;
};
// Four position floats, a 4-byte colour and two floats make 28 bytes; this size is also the stream
// stride, so it must match the FVF.
static_assert(sizeof(LineVertex) == 28, "line vertices are XYZRHW, DIFFUSE, TEX1");

constexpr DWORD kLineFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kSegmentsPerBatch = 256;
constexpr UINT kVerticesPerSegment = 6;

class Line final : public ID3DXLine, public Counted {
 public:
  explicit Line(IDirect3DDevice9* device) : m_device(device) { m_device->AddRef(); }
  // The buffer goes first, while the line still holds its reference to the device.
  ~Line() override {
    OnLostDevice();
    m_device->Release();
  }
  VANTRELL_COUNTED_METHODS

  HRESULT SetWidth(FLOAT width) override {
    // Written as a negated test so that NaN is refused along with zero and negative widths.
    if (!(width > 0.0f)) return D3DERR_INVALIDCALL;
    m_width = width;
    return D3D_OK;
  }

  HRESULT SetAntialias(BOOL antialias) override {
    m_antialias = antialias != FALSE;
    return D3D_OK;
  }

  HRESULT OnLostDevice() override {
    if (m_buffer != nullptr) m_buffer->Release();
    // Clearing the pointer makes a second call harmless and tells Draw and OnResetDevice that
    // there is no buffer.
    m_buffer = nullptr;
    return D3D_OK;
  }

  HRESULT OnResetDevice() override {
    if (m_buffer != nullptr) return D3D_OK;
    return m_device->CreateVertexBuffer(
        kSegmentsPerBatch * kVerticesPerSegment * sizeof(LineVertex),
        D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kLineFvf, D3DPOOL_DEFAULT, &m_buffer, nullptr);
  }

  HRESULT Draw(const D3DXVECTOR2* points, DWORD count, D3DCOLOR colour) override;

 private:
  void Segment(const D3DXVECTOR2& from, const D3DXVECTOR2& to, D3DCOLOR colour,
               LineVertex* out) const;

  IDirect3DDevice9* m_device;
  IDirect3DVertexBuffer9* m_buffer = nullptr;
  float m_width = 1.0f;
  bool m_antialias = false;
};

void Line::Segment(const D3DXVECTOR2& from, const D3DXVECTOR2& to, D3DCOLOR colour,
                   LineVertex* out) const {
  float dx = to.x - from.x, dy = to.y - from.y;
  float length = std::sqrt(dx * dx + dy * dy);
  float half = m_width * 0.5f;
  // Antialiased edges need one more pixel to fade over.
  float extent = m_antialias ? half + 1.0f : half;
  // With antialiasing off, across is 0 at all corners against a huge half width, so no pixel comes
  // near an edge.
  float edge = m_antialias ? half : 1e6f;
  float ux = 1.0f, uy = 0.0f;
  D3DXVECTOR2 a = from, b = to;
  if (length > 0.0f) {
    ux = dx / length;
    uy = dy / length;
  } else {
    // A line from a point to itself is a square the width of the line.
    a.x -= half;
    b.x += half;
  }
  // The direction turned a quarter turn and scaled to the extent. For width 4 with antialiasing,
  // half is 2 and extent 3: a line from (10,5) to (20,5) gets corners at y 8 and y 2, with across
  // 3 and -3.
  float nx = -uy * extent, ny = ux * extent;
  float across = m_antialias ? extent : 0.0f;
  LineVertex corners[4] = {{a.x + nx, a.y + ny, 0.0f, 1.0f, colour, across, edge},
                           {b.x + nx, b.y + ny, 0.0f, 1.0f, colour, across, edge},
                           {b.x - nx, b.y - ny, 0.0f, 1.0f, colour, -across, edge},
                           {a.x - nx, a.y - ny, 0.0f, 1.0f, colour, -across, edge}};
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2.
  out[0] = corners[0];
  out[1] = corners[1];
  out[2] = corners[2];
  out[3] = corners[0];
  out[4] = corners[2];
  out[5] = corners[3];
}

HRESULT Line::Draw(const D3DXVECTOR2* points, DWORD count, D3DCOLOR colour) {
  if (points == nullptr && count > 0) return D3DERR_INVALIDCALL;
  if (m_buffer == nullptr) return D3DERR_INVALIDCALL;  // between OnLostDevice and OnResetDevice
  if (count < 2) return D3D_OK;
  plat::d3d9::DeviceBase* device = plat::d3d9::AsDevice(m_device);
  const plat::d3d9::ProgramDesc* program = plat::d3d9::FindProgram(plat::d3d9::kLineProgram);
  if (device == nullptr || program == nullptr) return D3DERR_INVALIDCALL;
  // Static because the binding holds its address, which must not dangle once Draw returns.
  static const std::vector<plat::d3d9::ParameterValue> kNoValues;

  // Everything set below is undone by RestoreDrawState, so a failure in the loop must leave the
  // loop, not the function.
  auto saved = device->SaveDrawState();
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  m_device->SetFVF(kLineFvf);
  m_device->SetStreamSource(0, m_buffer, 0, sizeof(LineVertex));
  device->BindProgram(plat::d3d9::ProgramBinding{program, &kNoValues});

  HRESULT result = D3D_OK;
  DWORD segments = count - 1;
  // 601 points give 600 segments, drawn as batches of 256, 256 and 88.
  for (DWORD first = 0; first < segments && SUCCEEDED(result); first += kSegmentsPerBatch) {
    UINT batch = UINT(std::min<DWORD>(kSegmentsPerBatch, segments - first));
    void* data = nullptr;
    // Discarding gives each batch fresh contents, so it can start at offset 0 without disturbing
    // vertices that an earlier draw still reads.
    result =
        m_buffer->Lock(0, batch * kVerticesPerSegment * sizeof(LineVertex), &data, D3DLOCK_DISCARD);
    if (FAILED(result)) break;
    auto* vertices = static_cast<LineVertex*>(data);
    for (UINT i = 0; i < batch; ++i) {
      Segment(points[first + i], points[first + i + 1], colour, vertices + i * kVerticesPerSegment);
    }
    m_buffer->Unlock();
    result = m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, batch * 2);
  }
  device->RestoreDrawState(std::move(saved));
  return result;
}

}  // namespace

HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line) {
  if (line != nullptr) *line = nullptr;
  if (device == nullptr || line == nullptr) return D3DERR_INVALIDCALL;
  auto* created = new Line(device);
  // On failure the caller's pointer keeps the null set above.
  if (FAILED(created->OnResetDevice())) {
    created->Release();
    return D3DERR_INVALIDCALL;
  }
  *line = created;
  return D3D_OK;
}
