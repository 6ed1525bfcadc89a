/*
 * Turns a beam's points into a triangle list and draws it with an effect and one texture.
 * BuildGeometry works out a pair of edge corners at each point, joins neighbouring pairs through
 * AppendSegment, converts the result to back-buffer pixels and has CreateVertexBuffer copy it to
 * the GPU. Draw reads only the vertex buffer and m_vertices_in_buffer, so a build that fails on
 * the way leaves it with the earlier contents or with nothing to draw. The three vertex lists run
 * in parallel and must stay equally long.
 */
#include "render2d/BeamImpl.h"

#include <cmath>

#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/com_ptr.h"
#include "zorn/shader.h"
#include "zorn/texture.h"
#include "zorn/texture_cache.h"
#include "zorn/vertex_buffer.h"

namespace beams {

using orin::math::vector2f;
using orin::math::vector4f;

namespace {

constexpr float kHalfPi = 1.5707963705062866f;
constexpr float kPi = 3.1415927410125732f;
constexpr float kThreeHalvesPi = 4.7123889923095703f;
constexpr float kTwoPi = 6.2831854820251465f;
constexpr uint32_t kVertexSize = sizeof(beam_vertex);

vector2f operator+(const vector2f& a, const vector2f& b) { return vector2f(a.x + b.x, a.y + b.y); }
vector2f operator-(const vector2f& a, const vector2f& b) { return vector2f(a.x - b.x, a.y - b.y); }
vector2f operator*(const vector2f& v, float s) { return vector2f(v.x * s, v.y * s); }
vector2f Normalise(const vector2f& v) {
  // A zero vector would divide by zero; BuildGeometry drops repeated neighbouring points so that
  // none gets here.
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return vector2f(v.x / length, v.y / length);
}
// The point at distance `width` from `centre` in the direction of the angle.
vector2f Offset(const vector2f& centre, float width, float angle) {
  return centre + vector2f(std::cos(angle), std::sin(angle)) * width;
}
// Negative when `to` lies on the side of `direction` at a quarter turn less.
float Cross(const vector2f& direction, const vector2f& to) {
  // For direction (1, 0), a vector to (0, -1) gives -1 and one to (0, 1) gives 1.
  return direction.x * to.y - direction.y * to.x;
}

// The one vertex declaration of all beams, made for the device that draws. (On this
// platform a declaration is a description of its own; the device is only compared.)
IDirect3DVertexDeclaration9* Declaration(IDirect3DDevice9* d3d) {
  // Held through a pointer that is never deleted, so no destructor releases the declaration at
  // process exit.
  static zorn::com_ptr<IDirect3DVertexDeclaration9>* held =
      new zorn::com_ptr<IDirect3DVertexDeclaration9>();
  static IDirect3DDevice9* made_for = nullptr;
  if (!held->get() || made_for != d3d) {
    // The offsets must match beam_vertex: 16 bytes of position, 8 of texture coordinates and 16 of
    // colour make the 40-byte stride.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 24, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // Both are cleared before the attempt, so a failed creation returns null and is tried again at
    // the next call.
    held->reset();
    made_for = nullptr;
    if (SUCCEEDED(d3d->CreateVertexDeclaration(elements, &declaration))) {
      *held = declaration;
      made_for = d3d;
    }
  }
  return held->get();
}

}  // namespace

// Gives the angle of a vector between 0 and a full turn. The arc tangent alone cannot tell
// opposite directions apart, so the sign of y picks the correction: (-1, 1) has ratio -1 and gives
// -pi/4 + pi = 3pi/4, while (1, -1) has the same ratio and gives -pi/4 + 2pi = 7pi/4. A vertical
// vector is answered first, because the ratio would divide by zero.
float VectorAngle(const vector2f& v) {
  if (v.x == 0.0f) return v.y < 0.0f ? kThreeHalvesPi : kHalfPi;
  // Along -x the arc tangent gives 0, the angle of +x: the reversed direction must be
  // half a turn away, or a ribbon along the x axis crosses over itself.
  if (v.y == 0.0f && v.x < 0.0f) return kPi;
  const float ratio = v.y / v.x;
  const float t = std::atan(ratio);
  float correction;
  if (ratio < 0.0f) {
    correction = v.y < 0.0f ? kTwoPi : kPi;
  } else {
    correction = v.y < 0.0f ? kPi : 0.0f;
  }
  return t + correction;
}

beam::beam_impl::beam_impl(const cString& texture_name, int32_t blend_type)
    : m_blend_type(blend_type), m_texture_name(texture_name) {
  LoadEffect();
  LoadTexture();
}

beam::beam_impl::~beam_impl() = default;

void beam::beam_impl::LoadEffect() { m_effect = zorn::get_shader(cString(kEffectName)); }

void beam::beam_impl::LoadTexture() {
  // The cast leaves null when the loaded object is not a zorn::texture; Draw then sets no texture.
  m_texture = boost::dynamic_pointer_cast<zorn::texture>(
      zorn::caching::load_texture(m_texture_name, zorn::texture_kind::plain));
}

// Splits the four-sided piece between two points into the triangles left, first, second and
// second, right, left, which share the diagonal from left to second. The list has no indices, so
// shared corners are written twice. Each end keeps its own point's colour, and the colour blends
// along the segment.
void beam::beam_impl::AppendSegment(const corner& left, const corner& right,
                                    const vector4f& old_colour, const corner& first,
                                    const corner& second, const vector4f& new_colour) {
  const corner* corners[6] = {&left, &first, &second, &second, &right, &left};
  const vector4f* colours[6] = {&old_colour, &new_colour, &new_colour,
                                &new_colour, &old_colour, &old_colour};
  for (int i = 0; i < 6; ++i) {
    m_positions.push_back(vector4f(corners[i]->position.x, corners[i]->position.y, 0.0f, 1.0f));
    m_uvs.push_back(corners[i]->uv);
    m_colors.push_back(*colours[i]);
  }
}

void beam::beam_impl::BuildGeometry(const std::vector<beam::point>& points) {
  std::vector<beam::point> kept;
  kept.reserve(points.size());
  for (const beam::point& p : points) {
    // Only neighbours are compared, so a line may return to an earlier position. Of a run of equal
    // positions the first point stays, with its colour and width.
    if (kept.empty() || !(p.position == kept.back().position)) kept.push_back(p);
  }
  const size_t count = kept.size();
  // One point has no direction. Returning before the lists are cleared leaves the geometry and the
  // vertex buffer as they were, so Draw goes on with the ribbon built last.
  if (count < 2) return;

  m_uvs.clear();
  m_positions.clear();
  m_script_widths.clear();
  m_colors.clear();
  m_positions.reserve((count - 1) * 6);
  m_uvs.reserve((count - 1) * 6);
  m_colors.reserve((count - 1) * 6);

  // The pair at the first point: texture coordinate 0 on the side a quarter turn less.
  const float start = VectorAngle(Normalise(kept[1].position - kept[0].position));
  corner left{Offset(kept[0].position, kept[0].width, start - kHalfPi), vector2f(0.0f, 1.0f)};
  corner right{Offset(kept[0].position, kept[0].width, start + kHalfPi), vector2f(1.0f, 1.0f)};

  for (size_t i = 1; i + 1 < count; ++i) {
    const vector2f& p = kept[i - 1].position;
    const vector2f& c = kept[i].position;
    const vector2f& n = kept[i + 1].position;
    // The bisector of the corner and its opposite.
    const float beta = (VectorAngle(Normalise(p - c)) + VectorAngle(Normalise(n - c))) * 0.5f;
    const float gamma = beta - kPi;
    const vector2f a = Offset(c, kept[i].width, beta);
    const vector2f b = Offset(c, kept[i].width, gamma);
    // Which of the two lies on the side of texture coordinate 0, told by the side of the
    // incoming direction it lies on. Comparing angles would go wrong where they wrap
    // round (an incoming direction near +x); only for a point on the line itself (the
    // ribbon folding straight back) do the angles decide.
    const float side = Cross(c - p, a - c);
    bool a_first;
    if (side < 0.0f) {
      a_first = true;
    } else if (side > 0.0f) {
      a_first = false;
    } else {
      const float e = VectorAngle(Normalise(c - p));
      const float delta_a = VectorAngle(a - p) - e;
      const float delta_b = VectorAngle(b - p) - e;
      a_first = delta_b > delta_a;
    }
    // Runs from 1 at the first point to 0 at the last by index, not by length: with 5 points the
    // second gets 0.75 however far away it is.
    const float v = 1.0f - float(i) / float(count - 1);
    const corner first{a_first ? a : b, vector2f(0.0f, v)};
    const corner second{a_first ? b : a, vector2f(1.0f, v)};
    AppendSegment(left, right, kept[i - 1].colour, first, second, kept[i].colour);
    // The next segment starts from this very pair, so neighbouring segments meet without a gap.
    left = first;
    right = second;
  }

  const beam::point& q = kept[count - 1];
  const beam::point& before = kept[count - 2];
  // Measured backwards from the last point, so the quarter turns change sign against the start.
  // For a ribbon along +x, end is pi, and pi + pi/2 points the same way as the start's 0 - pi/2.
  const float end = VectorAngle(Normalise(before.position - q.position));
  const corner first{Offset(q.position, q.width, end + kHalfPi), vector2f(0.0f, 0.0f)};
  const corner second{Offset(q.position, q.width, end - kHalfPi), vector2f(1.0f, 0.0f)};
  AppendSegment(left, right, before.colour, first, second, q.colour);

  // Virtual-screen units to back-buffer pixels.
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const float width = float(facts->GetWidth());
  const float height = float(facts->GetHeight());
  // Without a virtual size the back-buffer size stands in and the scale is 1. Otherwise x = 400 on
  // a virtual width of 800 and a back buffer of 1600 becomes 800. The corners are already offset,
  // so the ribbon's width is scaled too.
  const float virtual_width =
      facts->GetVirtualWidth() > 0 ? float(facts->GetVirtualWidth()) : width;
  const float virtual_height =
      facts->GetVirtualHeight() > 0 ? float(facts->GetVirtualHeight()) : height;
  for (vector4f& position : m_positions) {
    position.x = position.x / virtual_width * width;
    position.y = position.y / virtual_height * height;
  }
  CreateVertexBuffer();
}

void beam::beam_impl::CreateVertexBuffer() {
  IDirect3DDevice9* d3d = zorn::get_d3d_device();
  // A lost device fails this test; the buffer then keeps its contents until a later BuildGeometry.
  if (!d3d || FAILED(d3d->TestCooperativeLevel())) return;

  const uint32_t count = uint32_t(m_positions.size());
  // The buffer only grows: a shorter ribbon reuses it, and m_vertices_in_buffer tells Draw how
  // much of it counts.
  if (!vertex_buffer_ || vertex_buffer_->size() / kVertexSize < count) {
    boost::shared_ptr<zorn::vertex_buffer> grown =
        zorn::create_vertex_buffer(0, 1, count * kVertexSize);
    if (!grown || !grown->d3d_buffer()) {
      // The buffer there was (if any) keeps what it holds.
      xAssertFailed("vertex_buffer_", "Vertex Buffer for beam wasn't good");
      return;
    }
    vertex_buffer_ = grown;
    // The new buffer holds nothing yet; should the lock below fail, Draw finds 0 and skips the
    // beam.
    m_vertices_in_buffer = 0;
  }

  beam_vertex* out = static_cast<beam_vertex*>(vertex_buffer_->lock(0));
  if (!out) {
    xAssertFailed("vertex_buffer_", "Vertex Buffer for beam wasn't good");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = beam_vertex{m_positions[i].x, m_positions[i].y, 0.0f,          1.0f,
                         m_uvs[i].x,       m_uvs[i].y,       m_colors[i].x, m_colors[i].y,
                         m_colors[i].z,    m_colors[i].w};
  }
  vertex_buffer_->unlock();
  m_vertices_in_buffer = count;
}

HRESULT beam::beam_impl::Draw() {
  if (!vertex_buffer_ || m_vertices_in_buffer == 0) return 0;
  IDirect3DDevice9* d3d = zorn::get_d3d_device();
  ID3DXEffect* effect = m_effect ? m_effect->effect() : nullptr;
  if (!d3d || !effect) return 0;

  d3d->SetVertexDeclaration(Declaration(d3d));
  d3d->SetStreamSource(0, vertex_buffer_->d3d_buffer(), 0, kVertexSize);

  const OrinPlatformFacts* facts = xGetPlatformFacts();
  // The positions are already in back-buffer pixels, so the effect gets the back-buffer size here
  // and not the virtual one.
  effect->SetFloat("virtual_resolution_x", float(facts->GetWidth()));
  effect->SetFloat("virtual_resolution_y", float(facts->GetHeight()));
  effect->SetTexture("detail_texture", m_texture ? m_texture->d3d_texture() : nullptr);
  effect->SetInt("blend_type", m_blend_type);

  UINT passes = 0;
  if (SUCCEEDED(effect->Begin(&passes, 0))) {
    for (UINT pass = 0; pass < passes; ++pass) {
      effect->BeginPass(pass);
      d3d->SetIndices(nullptr);
      // Three vertices make a triangle: 3 points give 2 segments, 12 vertices and 4 triangles.
      d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_vertices_in_buffer / 3);
      effect->EndPass();
    }
    effect->End();
  }

  // Set after the effect has ended, and also when Begin failed, so stage 0 is left in this state
  // for later drawing: colour is texture times diffuse, alpha is the texture's alone. Only the
  // last call's result is returned.
  d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  return d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

// Nothing changes from frame to frame; the geometry moves only through BuildGeometry.
void beam::beam_impl::Update(int32_t) {}

}  // namespace beams
