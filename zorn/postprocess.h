#pragma once
// The post-process framework: redraws the finished frame through full-screen effects.
// Once per frame, when a menu asks for it, render_effects copies the current image into
// a texture of the client size, lets every effect of the frame's list add its output into
// the screen-size float target (render target 4), and composes the back buffer from both
// through the null effect ("Assets/Shaders/Shared/null_postprocess.fx", parameters
// "diffuse_texture" and "mutation_texture"). The copy is made by the first pass and kept
// for the next ones, until the client size changes or the device is lost or reset.
//
// The device sets the framework up when it is made and after every reset (a test of
// the hardware, the full-screen quad and its declaration), releases the declaration on
// a lost device and empties the effect list at the end of every scene, so an effect
// runs in at most the frame that listed it. On hardware that fails the test (no
// G16R16F render-target textures, less than 64 MB of video memory, shader models
// below 2.0) every pass does nothing. The pass leaves the blend states as it found
// them. Main thread only.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "foundation/Vector.h"

namespace zorn {

class abstract_shader;
class shader;
class texture;
class vertex_buffer;

namespace postprocess {

// A full-screen effect. Effects are made into a boost::shared_ptr of their own type,
// which destroys them.
class abstract_effect {
 public:
  // Two screen points, in virtual-screen pixels.
  virtual void set_points(const orin::math::vector2f& first,
                          const orin::math::vector2f& second) = 0;
  virtual void set_distance(const float& distance) = 0;
  virtual void set_width(const float& width) = 0;
  virtual void set_strength(const float& strength) = 0;
  // Draws the effect into the current render target.
  virtual void render() = 0;

 protected:
  ~abstract_effect() = default;
};

// The effects of this frame, in the order they run. Whoever wants an effect drawn
// appends it.
extern std::vector<boost::shared_ptr<abstract_effect>> effects;

// Loads the null effect through the shader cache, keeps it, then sets up.
void load_null_effect();
const boost::shared_ptr<shader>& null_effect();
// Releases the quad's declaration and buffer, and the scene copy.
void release_device_objects();
// The frame pass; nothing while the hardware is not supported.
void render_effects();

namespace detail {
// Lets the scene copy go; the support test, then the quad and its declaration.
void setup_impl();
// Rewrites the quad's six positions for the corners, in normalised device
// coordinates; its texture coordinates stay.
void set_quad_rect(const orin::math::vector2f& top_left, const orin::math::vector2f& bottom_right);
// Binds the quad's declaration and buffer to stream 0, no indices, no texture in
// stage 0.
void bind_quad(IDirect3DDevice9* device);
// Runs the effect's passes over the bound quad's two triangles.
void draw_quad(IDirect3DDevice9* device, abstract_shader& effect);
// Empty before a supported set-up.
const boost::shared_ptr<vertex_buffer>& quad_buffer();
IDirect3DVertexDeclaration9* quad_declaration();
// Empty before the first pass, and after a loss or a set-up.
const boost::shared_ptr<texture>& scene_copy();
}  // namespace detail

}  // namespace postprocess
}  // namespace zorn
