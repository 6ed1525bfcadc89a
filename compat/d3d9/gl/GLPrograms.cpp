/*
 * Builds the GLSL programs that stand in for Direct3D's fixed-function pipeline and for a set of
 * effects known by id. A state key or a ProgramDesc becomes a list of #define switches; Link puts
 * the version line, the switches and a prelude ahead of each shader body, compiles and links the
 * pair and looks up uniform locations. The bodies pass their results through the prelude
 * functions, which adapt Direct3D's clip space and alpha test to GL. A failure comes back as a
 * GLProgram with failed set. A GL context has to be current throughout.
 */
#include "compat/d3d9/gl/GLPrograms.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace plat::d3d9 {

namespace {

// Every program starts with "#version 330 core", then its switches as defines, then
// these preludes.
const char* kVertexPrelude = R"(
uniform vec2 u_pixel;
uniform vec2 u_targetSize;
// 1 for images stored top row first, -1 for the window, whose first row is its bottom.
uniform float u_flip;
// p is a Direct3D clip-space position.
vec4 d3d_position(vec4 p) {
  return vec4(p.x + p.w * u_pixel.x, u_flip * (-p.y + p.w * u_pixel.y), 2.0 * p.z - p.w, p.w);
}
// A pre-transformed position: x, y in pixels, z in 0..1, reciprocal w.
vec4 d3d_pretransformed(vec4 p) {
  float w = p.w != 0.0 ? 1.0 / p.w : 1.0;
  vec2 ndc = vec2(p.x / u_targetSize.x * 2.0 - 1.0, 1.0 - p.y / u_targetSize.y * 2.0);
  return d3d_position(vec4(ndc * w, p.z * w, w));
}
)";

// The alpha test is compiled in: D3D_ALPHA_FUNC is the Direct3D comparison, 0 for none.
const char* kFragmentPrelude = R"(
out vec4 fragColor;
#if D3D_ALPHA_FUNC >= 2 && D3D_ALPHA_FUNC <= 7
uniform float u_alphaRef;
#endif
void d3d_output(vec4 c) {
#if D3D_ALPHA_FUNC == 1
  discard;
#elif D3D_ALPHA_FUNC >= 2 && D3D_ALPHA_FUNC <= 7
  float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);
#if D3D_ALPHA_FUNC == 2
  if (!(a < u_alphaRef)) discard;
#elif D3D_ALPHA_FUNC == 3
  if (!(a == u_alphaRef)) discard;
#elif D3D_ALPHA_FUNC == 4
  if (!(a <= u_alphaRef)) discard;
#elif D3D_ALPHA_FUNC == 5
  if (!(a > u_alphaRef)) discard;
#elif D3D_ALPHA_FUNC == 6
  if (!(a != u_alphaRef)) discard;
#else
  if (!(a >= u_alphaRef)) discard;
#endif
#endif
  fragColor = c;
}
)";

// ---- The fixed-function stand-in: transformed or pre-transformed vertices, one
// texture stage with the usual operations, specialised by its key. ----

const char* kFixedVertex = R"(
layout(location = 0) in vec4 a_position;
#if D3D_COLOUR
layout(location = 5) in vec4 a_color0;
#endif
#if D3D_TEXTURE
layout(location = 7) in vec2 a_tex0;
out vec2 v_tex;
#endif
#if !D3D_PRETRANSFORMED
uniform mat4 u_wvp;
#endif
out vec4 v_color;
void main() {
#if D3D_PRETRANSFORMED
  gl_Position = d3d_pretransformed(a_position);
#else
  gl_Position = d3d_position(u_wvp * vec4(a_position.xyz, 1.0));
#endif
#if D3D_COLOUR
  v_color = a_color0;
#else
  v_color = vec4(1.0);
#endif
#if D3D_TEXTURE
  v_tex = a_tex0;
#endif
}
)";

// A texture stage argument (Direct3D's D3DTA_ value without its modifiers).
std::string StageArgument(unsigned which) {
  // The values are Direct3D's: 2 is the texture, 3 the texture factor. The rest, 0 (diffuse) and 1
  // (current) among them, give the vertex colour; in the first stage, current is the diffuse
  // colour anyway.
  switch (which & 7) {
    case 2:
      return "texel";
    case 3:
      return "u_textureFactor";
    default:
      return "v_color";
  }
}

// The expression of a texture stage operation on its two arguments.
std::string StageOperation(unsigned op, unsigned arg1, unsigned arg2) {
  // Returns GLSL text for a vec4. The parentheses let the caller append .rgb or .a to the whole
  // expression: op 5 with arguments 2 and 0 gives "(texel * v_color * 2.0)". The numbers are
  // Direct3D's D3DTOP values; one that is not listed gives the vertex colour.
  std::string a = StageArgument(arg1), b = StageArgument(arg2);
  switch (op) {
    case 2:
      return a;
    case 3:
      return b;
    case 4:
      return "(" + a + " * " + b + ")";
    case 5:
      return "(" + a + " * " + b + " * 2.0)";
    case 6:
      return "(" + a + " * " + b + " * 4.0)";
    case 7:
      return "(" + a + " + " + b + ")";
    case 8:
      return "(" + a + " + " + b + " - 0.5)";
    case 10:
      return "(" + a + " - " + b + ")";
    default:
      return "v_color";
  }
}

// Whether an operation's result can leave 0..1: selecting or multiplying arguments that
// all lie in 0..1 (colours, the factor, textures of normalised formats) can not, so the
// clamp is left out (it changes no value).
bool MayLeaveUnitRange(const FixedFunctionKey& key, unsigned op, unsigned arg1, unsigned arg2) {
  // A floating-point texture matters only if an argument is the texel: 3.0 * 0.5 gives 1.5. Other
  // operations are clamped whatever their arguments, since 0.8 + 0.5 gives 1.3 and 0.2 - 0.5 gives
  // -0.3.
  bool unitArguments = !key.floatTexture || ((arg1 & 7) != 2 && (arg2 & 7) != 2);
  return !(unitArguments && (op == 2 || op == 3 || op == 4));
}

std::string Clamped(const std::string& value, bool clamp) {
  return clamp ? "clamp(" + value + ", 0.0, 1.0)" : value;
}

std::string FixedFragment(const FixedFunctionKey& key) {
  std::string text = "in vec4 v_color;\nuniform vec4 u_textureFactor;\n";
  // v_tex depends on the same key field that sets D3D_TEXTURE for kFixedVertex. An input that is
  // read here and not written there would not link.
  if (key.texture) text += "in vec2 v_tex;\nuniform sampler2D stage0;\n";
  text += "void main() {\n";
  text += key.texture ? "  vec4 texel = texture(stage0, v_tex);\n" : "  vec4 texel = vec4(1.0);\n";
  // Colour operation 1 is Direct3D's D3DTOP_DISABLE: the stage ends, the alpha operation is not
  // looked at, and the vertex colour goes out as it is.
  if (key.colorOp == 1) return text + "  d3d_output(v_color);\n}\n";
  text += "  vec3 rgb = " +
          Clamped(StageOperation(key.colorOp, key.colorArg1, key.colorArg2) + ".rgb",
                  MayLeaveUnitRange(key, key.colorOp, key.colorArg1, key.colorArg2)) +
          ";\n";
  text += key.alphaOp == 1
              ? std::string("  float alpha = v_color.a;\n")
              : "  float alpha = " +
                    Clamped(StageOperation(key.alphaOp, key.alphaArg1, key.alphaArg2) + ".a",
                            MayLeaveUnitRange(key, key.alphaOp, key.alphaArg1, key.alphaArg2)) +
                    ";\n";
  return text + "  d3d_output(vec4(rgb, alpha));\n}\n";
}

// ---- Built-in programs ----

const char* kSpriteVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 5) in vec4 a_color0;
layout(location = 7) in vec2 a_tex0;
uniform mat4 world_matrix;
uniform mat4 view_matrix;
uniform mat4 projection_matrix;
out vec4 v_color;
out vec2 v_tex;
void main() {
  gl_Position = d3d_position(projection_matrix * (view_matrix * (world_matrix * vec4(a_position.xyz, 1.0))));
  v_color = a_color0;
  v_tex = a_tex0;
}
)";

// BuildProgram replaces the has_ switches of texture parameters with constants and finds each
// declaration by its exact text. It has to stay "uniform int has_diffuse_map;" with single spaces
// and a line break right after it; otherwise the define would turn it into "uniform int 1;", which
// does not compile.
const char* kSpriteFragment = R"(
in vec4 v_color;
in vec2 v_tex;
uniform sampler2D diffuse_map;
uniform int has_diffuse_map;
void main() {
  d3d_output(v_color * (has_diffuse_map != 0 ? texture(diffuse_map, v_tex) : vec4(1.0)));
}
)";

// Skinning shared by the skinned programs: four weights, indices as floats; vertices
// without weights stay where they are.
const char* kSkinning = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_weights;
layout(location = 2) in vec4 a_indices;
layout(location = 3) in vec4 a_normal;
uniform mat4 skin_transforms[40];
void skin(out vec4 position, out vec3 normal) {
  vec4 p = vec4(a_position.xyz, 1.0);
  float total = a_weights.x + a_weights.y + a_weights.z + a_weights.w;
  if (total <= 0.0) {
    position = p;
    normal = a_normal.xyz;
    return;
  }
  vec4 sp = vec4(0.0);
  vec3 sn = vec3(0.0);
  for (int i = 0; i < 4; ++i) {
    int index = int(a_indices[i] + 0.5);
    if (a_weights[i] == 0.0 || index < 0 || index >= 40) continue;
    sp += a_weights[i] * (skin_transforms[index] * p);
    sn += a_weights[i] * (mat3(skin_transforms[index]) * a_normal.xyz);
  }
  position = vec4(sp.xyz / total, 1.0);
  normal = sn;
}
)";

// Follows kSkinning, which declares the position and normal inputs and skin(). Normals go through
// the transposed inverse of the world matrix to stay perpendicular under uneven scaling: with x
// scaled by 2, (1, 1, 0) becomes (0.5, 1, 0), which the fragment shader normalises. v_shadow stays
// in Direct3D's clip space, as it does not pass through d3d_position.
const char* kPhongVertex = R"(
layout(location = 7) in vec4 a_tex0;
uniform mat4 world_matrix;
uniform mat4 inverse_world_matrix;
uniform mat4 wvp_matrix;
uniform mat4 light_view_projection_matrix;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_tex;
out vec4 v_shadow;
void main() {
  vec4 p;
  vec3 n;
  skin(p, n);
  vec4 world = world_matrix * p;
  v_world = world.xyz;
  v_normal = transpose(mat3(inverse_world_matrix)) * n;
  v_tex = a_tex0.xy;
  v_shadow = light_view_projection_matrix * world;
  gl_Position = d3d_position(wvp_matrix * p);
}
)";

// lit() halves the light where the map holds a nearer depth. The 0.005 bias keeps a surface from
// shadowing itself: with 0.500 stored, a depth of 0.504 stays lit and 0.510 gets 0.5. Points
// behind the light or outside the map count as lit. light_used is 1 for a directional light and 2
// for one with a position; other values skip the slot.
const char* kPhongFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_tex;
in vec4 v_shadow;
uniform vec4 material_diffuse;
uniform vec4 material_ambient;
uniform vec4 global_ambient;
uniform sampler2D diffuse_map;
uniform int has_diffuse_map;
uniform sampler2D shadow_map;
uniform int has_shadow_map;
uniform int light_used[4];
uniform vec4 light_diffuse[4];
uniform vec4 light_position[4];
uniform vec4 light_direction[4];
float lit() {
  if (has_shadow_map == 0 || v_shadow.w <= 0.0) return 1.0;
  vec3 ndc = v_shadow.xyz / v_shadow.w;
  vec2 uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || ndc.z > 1.0) return 1.0;
  return ndc.z - 0.005 > texture(shadow_map, uv).r ? 0.5 : 1.0;
}
void main() {
  vec3 n = normalize(v_normal);
  vec3 diffuse = vec3(0.0);
  // The shadow map is the spotlight's: it darkens the lights with a place (the spotlight
  // among them) and no directional light. A model drawn with no such light takes no
  // shadow, whatever map its effect still holds from an earlier draw.
  float shadow = lit();
  for (int i = 0; i < 4; ++i) {
    vec3 l;
    float share = 1.0;
    if (light_used[i] == 1) l = -normalize(light_direction[i].xyz);
    else if (light_used[i] == 2) { l = normalize(light_position[i].xyz - v_world); share = shadow; }
    else continue;
    diffuse += max(dot(n, l), 0.0) * share * light_diffuse[i].rgb;
  }
  vec4 texel = has_diffuse_map != 0 ? texture(diffuse_map, v_tex) : vec4(1.0);
  vec3 colour = global_ambient.rgb * material_ambient.rgb + diffuse * material_diffuse.rgb;
  d3d_output(vec4(clamp(colour, 0.0, 1.0) * texel.rgb, material_diffuse.a * texel.a));
}
)";

// v_depth takes z and w before d3d_position changes z from Direct3D's 0..w range to GL's -w..w, so
// the depth written is a Direct3D one, the kind that lit() compares.
const char* kSkinnedDepthVertex = R"(
uniform mat4 wvp_matrix;
out vec2 v_depth;
void main() {
  vec4 p;
  vec3 n;
  skin(p, n);
  vec4 clip = wvp_matrix * p;
  v_depth = clip.zw;
  gl_Position = d3d_position(clip);
}
)";

const char* kRigidDepthVertex = R"(
layout(location = 0) in vec4 a_position;
uniform mat4 wvp_matrix;
out vec2 v_depth;
void main() {
  vec4 clip = wvp_matrix * vec4(a_position.xyz, 1.0);
  v_depth = clip.zw;
  gl_Position = d3d_position(clip);
}
)";

// The division is done per pixel: z 9 and w 10 give 0.9, and a w of 0 gives 0 instead of dividing.
// Red is the channel that lit() reads.
const char* kDepthFragment = R"(
in vec2 v_depth;
void main() {
  float depth = v_depth.y != 0.0 ? v_depth.x / v_depth.y : 0.0;
  d3d_output(vec4(depth, depth, depth, 1.0));
}
)";

// Particles: the quad's centre, size (normal x) and angle (normal y) are expanded
// in view space around camera_up; corner in texture set 0, frame in set 1.
const char* kParticleVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 3) in vec4 a_normal;
layout(location = 5) in vec4 a_color0;
layout(location = 7) in vec2 a_corner;
layout(location = 8) in vec2 a_frame;
uniform mat4 world_matrix;
uniform mat4 view_matrix;
uniform mat4 projection_matrix;
uniform vec4 camera_up;
out vec4 v_color;
out vec2 v_tex;
void main() {
  vec4 centre = view_matrix * (world_matrix * vec4(a_position.xyz, 1.0));
  vec3 up = (view_matrix * vec4(camera_up.xyz, 0.0)).xyz;
  vec3 forward = vec3(0.0, 0.0, 1.0);
  vec3 right = cross(up, forward);
  right = length(right) > 1e-6 ? normalize(right) : vec3(1.0, 0.0, 0.0);
  up = cross(forward, right);
  vec2 corner = (a_corner - vec2(0.5)) * vec2(1.0, -1.0) * a_normal.x;
  float c = cos(a_normal.y), s = sin(a_normal.y);
  corner = vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
  vec3 p = centre.xyz + right * corner.x + up * corner.y;
  gl_Position = d3d_position(projection_matrix * vec4(p, 1.0));
  v_color = a_color0;
  v_tex = a_frame;
}
)";

// stage0 is a device texture stage and needs no effect parameter: Link ties the sampler to unit 0,
// and BuildProgram sets has_stage0 from the kStage0Texture bit.
const char* kStageFragment = R"(
in vec4 v_color;
in vec2 v_tex;
uniform sampler2D stage0;
uniform int has_stage0;
void main() {
  d3d_output(v_color * (has_stage0 != 0 ? texture(stage0, v_tex) : vec4(1.0)));
}
)";

// Beams: positions in back-buffer pixels, float colours.
const char* kBeamVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 5) in vec4 a_color0;
layout(location = 7) in vec2 a_tex0;
uniform float virtual_resolution_x;
uniform float virtual_resolution_y;
out vec4 v_color;
out vec2 v_tex;
void main() {
  vec2 size = vec2(max(virtual_resolution_x, 1.0), max(virtual_resolution_y, 1.0));
  vec2 ndc = vec2(a_position.x / size.x * 2.0 - 1.0, 1.0 - a_position.y / size.y * 2.0);
  gl_Position = d3d_position(vec4(ndc, 0.0, 1.0));
  v_color = a_color0;
  v_tex = a_tex0;
}
)";

const char* kBeamFragment = R"(
in vec4 v_color;
in vec2 v_tex;
uniform sampler2D detail_texture;
uniform int has_detail_texture;
void main() {
  d3d_output(v_color * (has_detail_texture != 0 ? texture(detail_texture, v_tex) : vec4(1.0)));
}
)";

// Full-screen quads: positions already in normalised device coordinates.
const char* kQuadVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 7) in vec2 a_tex0;
out vec2 v_tex;
void main() {
  gl_Position = d3d_position(vec4(a_position.xy, 0.0, 1.0));
  v_tex = a_tex0;
}
)";

// The full-screen quad has no half-pixel offset, so a Direct3D pixel centre lies on a
// texel corner: the scene is read texel by texel (the nearest texel), which makes an
// unmoved pixel an exact copy.
const char* kNullPostFragment = R"(
in vec2 v_tex;
uniform sampler2D diffuse_texture;
uniform int has_diffuse_texture;
uniform sampler2D mutation_texture;
uniform int has_mutation_texture;
ivec2 texel_at(sampler2D map, vec2 uv) {
  ivec2 size = textureSize(map, 0);
  return clamp(ivec2(floor(uv * vec2(size) + 0.5)), ivec2(0), size - 1);
}
void main() {
  float offset = has_mutation_texture != 0
      ? texelFetch(mutation_texture, texel_at(mutation_texture, v_tex), 0).r * 0.05 : 0.0;
  vec3 colour = vec3(0.0);
  if (has_diffuse_texture != 0) {
    vec2 uv = v_tex + vec2(offset);
    colour = texelFetch(diffuse_texture, texel_at(diffuse_texture, uv), 0).rgb;
  }
  d3d_output(vec4(colour, 1.0));
}
)";

// d is 0 at the centre of the quad and 1 at the middle of an edge. The strength is full at
// controller_distance and falls to exp(-4), about 0.018 of it, one controller_width away; the
// bound of 1e-3 keeps a width of 0 from dividing by zero. Red is the channel that
// kNullPostFragment takes from mutation_texture.
const char* kDistortionFragment = R"(
in vec2 v_tex;
uniform float controller_distance;
uniform float controller_width;
uniform float controller_strength;
void main() {
  float d = length(v_tex * 2.0 - vec2(1.0));
  float x = (d - controller_distance) / max(controller_width, 1e-3);
  d3d_output(vec4(controller_strength * exp(-4.0 * x * x), 0.0, 0.0, 1.0));
}
)";

// The antialiased line: positions in pixels, texture x the signed distance across
// the line and y its half width, both in pixels.
const char* kLineVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 5) in vec4 a_color0;
layout(location = 7) in vec2 a_tex0;
out vec4 v_color;
out vec2 v_across;
void main() {
  gl_Position = d3d_pretransformed(a_position);
  v_color = a_color0;
  v_across = a_tex0;
}
)";

// Coverage fades over one pixel around the edge. With a half width of 1, it is 1 up to 0.5 pixels
// from the middle, 0.5 at a distance of 1 and 0 from 1.5 on, so the quad has to reach half a pixel
// past the line's edge for a full fade.
const char* kLineFragment = R"(
in vec4 v_color;
in vec2 v_across;
void main() {
  float coverage = clamp(v_across.y + 0.5 - abs(v_across.x), 0.0, 1.0);
  d3d_output(vec4(v_color.rgb, v_color.a * coverage));
}
)";

struct Sources {
  std::string vertex;
  std::string fragment;
};

// Keys are matched against ProgramDesc::id. kSkinning goes ahead of the body because GLSL needs
// skin() declared before main calls it.
std::map<std::string, Sources> BuiltinSources() {
  return {
      {"sprite", {kSpriteVertex, kSpriteFragment}},
      {"skinned_phong", {std::string(kSkinning) + kPhongVertex, kPhongFragment}},
      {"skinned_depth", {std::string(kSkinning) + kSkinnedDepthVertex, kDepthFragment}},
      {"rigid_depth", {kRigidDepthVertex, kDepthFragment}},
      {"particle_billboard", {kParticleVertex, kStageFragment}},
      {"beam", {kBeamVertex, kBeamFragment}},
      {"null_post", {kQuadVertex, kNullPostFragment}},
      {"distortion_ring", {kQuadVertex, kDistortionFragment}},
      {kLineProgram, {kLineVertex, kLineFragment}},
  };
}

// Returns 0 when the source does not compile; the driver's log has then gone to stderr and the
// shader object is deleted. On success the caller has to delete the shader. label serves only the
// message.
GLuint Compile(GLenum kind, const std::string& source, const char* label) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "compat/d3d9: program %s does not compile:\n%s\n", label, log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The order of the pieces matters: #version has to come first, and the defines before the prelude,
// whose #if lines test D3D_ALPHA_FUNC. Both stages get the same defines, so their switches can not
// disagree.
GLProgram Link(const std::string& defines, const std::string& vertex, const std::string& fragment,
               const char* label) {
  GLProgram program;
  const std::string head = "#version 330 core\n" + defines;
  GLuint vs = Compile(GL_VERTEX_SHADER, head + kVertexPrelude + vertex, label);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, head + kFragmentPrelude + fragment, label);
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    program.failed = true;
    return program;
  }
  GLuint name = glCreateProgram();
  glAttachShader(name, vs);
  glAttachShader(name, fs);
  glLinkProgram(name);
  // GL keeps an attached shader alive until the program goes, so from here on deleting the program
  // is enough to free all three.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(name, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(name, sizeof log, nullptr, log);
    std::fprintf(stderr, "compat/d3d9: program %s does not link:\n%s\n", label, log);
    glDeleteProgram(name);
    program.failed = true;
    return program;
  }
  program.name = name;
  // A uniform the program does not use has location -1, which the glUniform calls ignore.
  // u_targetSize, for one, counts only where d3d_pretransformed is called, and u_alphaRef exists
  // only for alpha functions 2 to 7.
  program.pixel = glGetUniformLocation(name, "u_pixel");
  program.targetSize = glGetUniformLocation(name, "u_targetSize");
  program.flip = glGetUniformLocation(name, "u_flip");
  program.alphaRef = glGetUniformLocation(name, "u_alphaRef");
  program.wvp = glGetUniformLocation(name, "u_wvp");
  program.textureFactor = glGetUniformLocation(name, "u_textureFactor");
  // Stage 0 samples texture unit 0 for good.
  GLint stage0 = glGetUniformLocation(name, "stage0");
  if (stage0 >= 0) {
    // glUniform1i writes to the program in use, so the new program is made current and stays so on
    // return. Code that remembers the current program has to allow for that.
    glUseProgram(name);
    glUniform1i(stage0, 0);
  }
  return program;
}

std::string Define(const char* name, unsigned value) {
  return std::string("#define ") + name + " " + std::to_string(value) + "\n";
}

bool IsTexture(const ParameterDesc& parameter) {
  return parameter.type == ParameterType::Texture2D || parameter.type == ParameterType::TextureCube;
}

// The source without the declaration of a switch that a define now fixes.
std::string WithoutUniform(std::string source, const std::string& name) {
  const std::string declaration = "uniform int " + name + ";\n";
  for (std::size_t at = source.find(declaration); at != std::string::npos;
       at = source.find(declaration))
    source.erase(at, declaration.size());
  return source;
}

}  // namespace

GLProgram BuildFixedFunctionProgram(const FixedFunctionKey& key) {
  std::string defines = Define("D3D_PRETRANSFORMED", key.pretransformed) +
                        Define("D3D_COLOUR", key.colour) + Define("D3D_TEXTURE", key.texture) +
                        Define("D3D_ALPHA_FUNC", key.alphaFunc);
  return Link(defines, kFixedVertex, FixedFragment(key), "fixed-function");
}

// Bit n of boundTextures belongs to the nth texture in desc.parameters, counting from 0 and
// textures only. With world_matrix, diffuse_map and shadow_map, the value 2 gives has_diffuse_map
// 0 and has_shadow_map 1. The caller has to number them the same way.
GLProgram BuildProgram(const ProgramDesc& desc, unsigned boundTextures, unsigned alphaFunc) {
  static const std::map<std::string, Sources> sources = BuiltinSources();
  auto found = sources.find(desc.id);
  // An unknown id fails without a message and before any GL call.
  if (found == sources.end()) {
    GLProgram missing;
    missing.failed = true;
    return missing;
  }
  std::string defines = Define("D3D_ALPHA_FUNC", alphaFunc);
  std::string vertex = found->second.vertex, fragment = found->second.fragment;
  unsigned bit = 0;
  for (const ParameterDesc& parameter : desc.parameters) {
    if (!IsTexture(parameter)) continue;
    std::string has = std::string("has_") + parameter.name;
    vertex = WithoutUniform(vertex, has);
    fragment = WithoutUniform(fragment, has);
    defines += Define(has.c_str(), (boundTextures >> bit) & 1);
    ++bit;
  }
  // Programs that sample the device's texture stage 0 switch on it too.
  vertex = WithoutUniform(vertex, "has_stage0");
  fragment = WithoutUniform(fragment, "has_stage0");
  // kStage0Texture has to lie beyond the bits that the description's own textures use, or one bit
  // would drive two switches.
  defines += Define("has_stage0", (boundTextures & kStage0Texture) != 0);
  GLProgram program = Link(defines, vertex, fragment, desc.id);
  if (program.failed) return program;
  // Visits every parameter, textures or not, so that the lists in GLProgram share the index of
  // desc.parameters. A sampler whose switch is 0 may have location -1, as the compiler can drop
  // it.
  for (const ParameterDesc& parameter : desc.parameters) {
    program.parameters.push_back(glGetUniformLocation(program.name, parameter.name));
    const char* name = parameter.name;
    // strcmp returns 0 on a match, so the value is false for these four maps and true for the
    // rest, shadow_map and the full-screen diffuse_texture included.
    program.clampAddress.push_back(
        std::strcmp(name, "diffuse_map") != 0 && std::strcmp(name, "specular_map") != 0 &&
        std::strcmp(name, "normal_map") != 0 && std::strcmp(name, "mask_map") != 0);
    // A filtered shadow map would blend depths: 0.2 and 0.8 could give 0.5, the depth of neither
    // surface.
    program.pointFilter.push_back(std::strcmp(name, "shadow_map") == 0);
  }
  program.parameterValues.resize(desc.parameters.size());
  // -1 stands for no unit, as 0 is a real one.
  program.samplerUnits.assign(desc.parameters.size(), -1);
  return program;
}

}  // namespace plat::d3d9
