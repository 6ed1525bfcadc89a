#pragma once
// beams::beam::beam_impl: the renderer of one beam. It turns the beam's points into a
// ribbon of pre-transformed, textured, vertex-coloured triangles (two per segment) in
// back-buffer pixels and draws them with the effect "Assets/Shaders/Shared/beams.fx".
// The geometry is rebuilt only when a script ends an update of the beam; drawing happens
// once a frame from the live-beam list.
//
// Across the ribbon the first texture coordinate runs from 0 on the side at the
// direction of travel minus a quarter turn to 1 on the other side; along it the second
// runs from 1 at the first point to 0 at the last. The vertex buffer only grows, and
// keeps the number of vertices written into it: a rebuild while the device can not
// render leaves buffer and count as they were, and a draw asks for no more than the
// buffer holds. Main thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render2d/Beam.h"

namespace zorn {
class shader;
class texture;
class vertex_buffer;
}  // namespace zorn

namespace beams {

// The direction angle of a 2D vector, in [0, 2 pi): 3 pi / 2 straight up the screen
// (y < 0), pi / 2 down it, pi along -x (y = 0) and 0 along +x.
float VectorAngle(const orin::math::vector2f& v);

// One vertex of the buffer: 40 bytes.
struct beam_vertex {
  float x, y, z, w;  // back-buffer pixels, z 0, w 1
  float u, v;        // across, along
  float red, green, blue, alpha;
};
static_assert(sizeof(beam_vertex) == 40, "the beam effect reads 40-byte vertices");

class beam::beam_impl {
 public:
  static constexpr const char16_t* kEffectName = u"Assets/Shaders/Shared/beams.fx";

  // Loads the effect and the texture (kind plain; none when the cache has none).
  beam_impl(const cString& texture_name, int32_t blend_type);
  ~beam_impl();

  void LoadEffect();
  void LoadTexture();
  // Fewer than two distinct positions leave the geometry as it was.
  void BuildGeometry(const std::vector<beam::point>& points);
  // Writes the vertex lists into the buffer (made or grown first) when the device can
  // render.
  void CreateVertexBuffer();
  // 0 when nothing is drawn; else the result of the last texture-stage call.
  HRESULT Draw();
  void Update(int32_t now);
  void OnDeviceLost() {}
  void OnDeviceReset() {}

  // The script lists, which nothing fills.
  const std::vector<orin::math::vector2f>& script_vertices() const { return m_script_vertices; }
  const std::vector<orin::math::vector4f>& script_colors() const { return m_script_colors; }
  const std::vector<float>& script_widths() const { return m_script_widths; }

  const std::vector<orin::math::vector4f>& vertex_positions() const { return m_positions; }
  const std::vector<orin::math::vector4f>& vertex_colors() const { return m_colors; }
  const std::vector<orin::math::vector2f>& texture_coordinates() const { return m_uvs; }
  const boost::shared_ptr<zorn::vertex_buffer>& vertex_buffer() const { return vertex_buffer_; }
  uint32_t vertices_in_buffer() const { return m_vertices_in_buffer; }
  const boost::shared_ptr<zorn::texture>& texture() const { return m_texture; }
  int32_t blend_type() const { return m_blend_type; }

 private:
  struct corner {
    orin::math::vector2f position;
    orin::math::vector2f uv;
  };
  void AppendSegment(const corner& left, const corner& right,
                     const orin::math::vector4f& old_colour, const corner& first,
                     const corner& second, const orin::math::vector4f& new_colour);

  std::vector<orin::math::vector2f> m_script_vertices;
  std::vector<orin::math::vector4f> m_script_colors;
  std::vector<orin::math::vector4f> m_positions;
  std::vector<orin::math::vector4f> m_colors;
  std::vector<float> m_script_widths;
  std::vector<orin::math::vector2f> m_uvs;
  int32_t m_blend_type;
  cString m_texture_name;
  boost::shared_ptr<zorn::vertex_buffer> vertex_buffer_;
  uint32_t m_vertices_in_buffer = 0;
  boost::shared_ptr<zorn::texture> m_texture;
  boost::shared_ptr<zorn::shader> m_effect;
};

}  // namespace beams
