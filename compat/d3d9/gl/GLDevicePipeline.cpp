// GLDevice's pipeline state for a draw: render states, samplers, the vertex layout and
// the program with its uniforms and effect parameters, each set only where it changed.
#include "compat/d3d9/gl/GLDevice.h"

#include <algorithm>
#include <vector>

namespace plat::d3d9 {

namespace {

// Translates Direct3D 9 state into OpenGL calls for a draw, with small lookup helpers mapping each
// Direct3D enum to its GL value. BindVertices has to run before CurrentProgram, because it leaves
// behind the pretransformed and colour flags that go into the fixed-function key. The program
// CurrentProgram picks must be in use before SetProgramUniforms and SetEffectParameters, since
// glUniform calls reach only the current program. Context-wide state is compared with m_gl, while
// uniform values are compared with copies kept in each GLProgram, because GL stores them per
// program. A GL call that bypasses these caches makes later comparisons wrong.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      // Row of a times column of b: with Direct3D's row vectors the product applies a first, then
      // b.
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

GLenum Compare(DWORD func) {
  // Indexed by the D3DCMP value, which runs from NEVER at 1 to ALWAYS at 8; entry 0 only covers an
  // unset value. D3DCMP_LESSEQUAL is 4 and gives GL_LEQUAL.
  static const GLenum kFuncs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return func <= 8 ? kFuncs[func] : GL_ALWAYS;
}

GLenum StencilOperation(DWORD op) {
  // The names cross over: Direct3D's INCRSAT and DECRSAT (4 and 5) clamp, as GL_INCR and GL_DECR
  // do, while its plain INCR and DECR (7 and 8) wrap around and need the GL _WRAP forms.
  static const GLenum kOps[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? kOps[op] : GL_KEEP;
}

GLenum BlendFactor(DWORD blend) {
  // Indexed by the D3DBLEND value, which starts at ZERO = 1, so entry 0 is a filler.
  // D3DBLEND_SRCALPHA is 5 and gives GL_SRC_ALPHA; values above 11 give GL_ONE.
  static const GLenum kFactors[] = {GL_ONE,
                                    GL_ZERO,
                                    GL_ONE,
                                    GL_SRC_COLOR,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_DST_COLOR,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_SRC_ALPHA_SATURATE};
  return blend <= 11 ? kFactors[blend] : GL_ONE;
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

GLint AddressMode(DWORD address) {
  switch (address) {
    case D3DTADDRESS_WRAP:
      return GL_REPEAT;
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_CLAMP_TO_EDGE;
  }
}

// Attribute location of a declaration element, or -1 when no program reads it.
int LocationOf(BYTE usage, BYTE index) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
      // Both position usages share one location, so a declaration carrying both would keep
      // whichever element comes last.
      return index == 0 ? int(kPositionLocation) : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
      return index == 0 ? int(kBlendWeightLocation) : -1;
    case D3DDECLUSAGE_BLENDINDICES:
      return index == 0 ? int(kBlendIndicesLocation) : -1;
    case D3DDECLUSAGE_NORMAL:
      return index == 0 ? int(kNormalLocation) : -1;
    case D3DDECLUSAGE_TANGENT:
      return index == 0 ? int(kTangentLocation) : -1;
    case D3DDECLUSAGE_COLOR:
      return index < 2 ? int(kColor0Location + index) : -1;
    case D3DDECLUSAGE_TEXCOORD:
      return index < 4 ? int(kTexCoord0Location + index) : -1;
    default:
      return -1;
  }
}

struct AttributeFormat {
  GLint size;
  GLenum type;
  GLboolean normalised;
};

// All formats here go through glVertexAttribPointer, so shaders see floats: a UBYTE4 byte of 200
// arrives as 200.0, a UBYTE4N one as 200/255.
AttributeFormat AttributeFormatOf(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
      return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2:
      return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3:
      return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4:
      return {4, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_D3DCOLOR:
      // GL_BGRA stands in the size argument and means four components with blue first, matching
      // the byte order of a D3DCOLOR in memory. GL accepts it with unsigned bytes only when
      // normalised is GL_TRUE.
      return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4:
      return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N:
      return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2:
      return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4:
      return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT2N:
      return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N:
      return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N:
      return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    default:
      return {4, GL_UNSIGNED_SHORT, GL_TRUE};
  }
}

}  // namespace

void GLDevice::ApplyRenderStates() {
  const DWORD* rs = m_renderStates;
  // Without a depth-stencil surface both tests are forced off, whatever the render states ask for.
  // Any ZENABLE value other than D3DZB_FALSE turns the depth test on.
  bool depth = m_depthStencil != nullptr && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  SetCapability(GL_DEPTH_TEST, &m_gl.depthTest, depth);
  // The cached function starts at 0, which is no GL comparison, so the first draw with depth sets
  // it. While the test is off the function is left alone and the cache stays true.
  if (depth && m_gl.depthFunc != Compare(rs[D3DRS_ZFUNC])) {
    m_gl.depthFunc = Compare(rs[D3DRS_ZFUNC]);
    glDepthFunc(m_gl.depthFunc);
  }
  // Set even with the depth test off; GL writes no depth in that case, so the mask has no effect
  // until the test is enabled.
  SetDepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
  bool stencil = m_depthStencil != nullptr && rs[D3DRS_STENCILENABLE] != 0;
  SetCapability(GL_STENCIL_TEST, &m_gl.stencilTest, stencil);
  if (stencil) {
    GLenum wanted[6] = {Compare(rs[D3DRS_STENCILFUNC]),
                        GLenum(rs[D3DRS_STENCILREF] & 0xFF),
                        GLenum(rs[D3DRS_STENCILMASK]),
                        StencilOperation(rs[D3DRS_STENCILFAIL]),
                        StencilOperation(rs[D3DRS_STENCILZFAIL]),
                        StencilOperation(rs[D3DRS_STENCILPASS])};
    // The flag is needed because the zeroed array says nothing about the context until the first
    // set. The six values are compared as one group, so a change to the reference alone sends both
    // calls again.
    if (!m_gl.stencilSet || !std::equal(std::begin(wanted), std::end(wanted), m_gl.stencil)) {
      glStencilFunc(wanted[0], GLint(wanted[1]), wanted[2]);
      glStencilOp(wanted[3], wanted[4], wanted[5]);
      std::copy(std::begin(wanted), std::end(wanted), m_gl.stencil);
      m_gl.stencilSet = true;
    }
    SetStencilWriteMask(rs[D3DRS_STENCILWRITEMASK]);
  }
  bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  SetCapability(GL_BLEND, &m_gl.blend, blend);
  if (blend) {
    bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    GLenum wanted[6] = {BlendFactor(rs[D3DRS_SRCBLEND]),
                        BlendFactor(rs[D3DRS_DESTBLEND]),
                        BlendFactor(rs[separate ? D3DRS_SRCBLENDALPHA : D3DRS_SRCBLEND]),
                        BlendFactor(rs[separate ? D3DRS_DESTBLENDALPHA : D3DRS_DESTBLEND]),
                        BlendEquation(rs[D3DRS_BLENDOP]),
                        BlendEquation(rs[separate ? D3DRS_BLENDOPALPHA : D3DRS_BLENDOP])};
    if (!m_gl.blendSet || !std::equal(std::begin(wanted), std::end(wanted), m_gl.blendState)) {
      glBlendFuncSeparate(wanted[0], wanted[1], wanted[2], wanted[3]);
      glBlendEquationSeparate(wanted[4], wanted[5]);
      std::copy(std::begin(wanted), std::end(wanted), m_gl.blendState);
      m_gl.blendSet = true;
    }
  }
  // The image is stored top row first, which turns Direct3D's clockwise triangles
  // into OpenGL's counter-clockwise ones.
  DWORD cull = rs[D3DRS_CULLMODE];
  SetCapability(GL_CULL_FACE, &m_gl.cull, cull == D3DCULL_CW || cull == D3DCULL_CCW);
  if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
    // Direct3D's clockwise triangles are GL's front faces here, so culling CW drops GL_FRONT and
    // culling CCW drops GL_BACK. With culling off, the cached face is kept and still holds when
    // culling returns.
    GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    if (m_gl.cullFace != face) {
      glCullFace(face);
      m_gl.cullFace = face;
    }
  }
  SetColorMask(int(rs[D3DRS_COLORWRITEENABLE] & 15));
  GLenum polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
  if (m_gl.polygonMode != polygonMode) {
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    m_gl.polygonMode = polygonMode;
  }
  // Goes through the cache like the rest, so a scissor test left on by another operation can not
  // clip the draw.
  SetCapability(GL_SCISSOR_TEST, &m_gl.scissor, false);
}

void GLDevice::BindSampler(GLuint unit, const DWORD* states, UINT levels) {
  GLuint sampler = m_samplers[unit];
  // Filter values are ordered NONE, POINT, LINEAR, ANISOTROPIC, so anisotropic filtering counts as
  // linear here.
  bool linearMin = states[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  SamplerParameters wanted;
  wanted.minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
  // Mipmap filters are chosen only for textures with more than one level. Linear minification with
  // a linear mip filter gives GL_LINEAR_MIPMAP_LINEAR for a texture of 5 levels but plain
  // GL_LINEAR for one of a single level.
  if (levels > 1 && states[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
    wanted.minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else if (levels > 1 && states[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) {
    wanted.minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  wanted.magFilter = states[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  wanted.wrapS = AddressMode(states[D3DSAMP_ADDRESSU]);
  wanted.wrapT = AddressMode(states[D3DSAMP_ADDRESSV]);
  wanted.wrapR = AddressMode(states[D3DSAMP_ADDRESSW]);
  wanted.border = states[D3DSAMP_BORDERCOLOR];
  // Each unit has its own sampler object, so the unit number finds both the object and the
  // parameters last given to it. Those belong to the object, not the binding, and can be set
  // before it is bound.
  SamplerParameters& had = m_gl.samplerParameters[unit];
  if (!(had == wanted)) {
    if (had.minFilter != wanted.minFilter)
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, wanted.minFilter);
    if (had.magFilter != wanted.magFilter)
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, wanted.magFilter);
    if (had.wrapS != wanted.wrapS) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wanted.wrapS);
    if (had.wrapT != wanted.wrapT) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wanted.wrapT);
    if (had.wrapR != wanted.wrapR) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wanted.wrapR);
    // The other cached parameters start at -1 and so differ on first use, but a border of 0 is a
    // real colour. A minFilter still below zero marks the object as never set up and forces the
    // first upload; hence had may be overwritten only afterwards.
    if (had.border != wanted.border || had.minFilter < 0) {
      D3DCOLOR border = wanted.border;
      // Reorders the packed ARGB value into GL's RGBA floats: 0x80FF0000 becomes red 1.0, green 0,
      // blue 0, alpha 128/255, about 0.5.
      float colour[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                         (border & 0xFF) / 255.0f, ((border >> 24) & 0xFF) / 255.0f};
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    }
    had = wanted;
  }
  if (m_gl.samplers[unit] != sampler) {
    glBindSampler(unit, sampler);
    m_gl.samplers[unit] = sampler;
  }
}

// Sets the vertex array of the current layout: the elements of the declaration or
// vertex format, read from their streams. Each distinct layout keeps its own vertex
// array object.
void GLDevice::BindVertices() {
  // Both flags describe only the current layout and are read by CurrentProgram, so they start
  // afresh on each call.
  m_pretransformed = false;
  m_colour = false;
  // m_wanted is reused between draws; clearing it keeps an attribute of the previous layout from
  // surviving and makes unused locations compare equal.
  for (AttributeSource& source : m_wanted.attributes) source = AttributeSource{};
  for (const D3DVERTEXELEMENT9& element : Elements()) {
    int location = LocationOf(element.Usage, element.UsageIndex);
    const Stream& stream = m_streams[element.Stream];
    // An element that no program reads, or whose stream has no buffer, leaves its location empty,
    // and the flags below are not set for it.
    if (location < 0 || stream.buffer == nullptr) continue;
    if (element.Usage == D3DDECLUSAGE_POSITIONT) m_pretransformed = true;
    if (location == int(kColor0Location)) m_colour = true;
    UINT stride = stream.stride != 0 ? stream.stride : m_fvfStride;
    // Must come before m_gpu.name is read below, as a buffer may not have its GL object until it
    // is first drawn with.
    EnsureBuffer(stream.buffer);
    AttributeFormat format = AttributeFormatOf(element.Type);
    m_wanted.attributes[location] =
        AttributeSource{stream.buffer->m_gpu.name, format.size,     format.type,
                        format.normalised,         GLsizei(stride), stream.offset + element.Offset};
  }
  for (const VertexLayout& layout : m_layouts) {
    if (!layout.SameSources(m_wanted)) continue;
    if (m_gl.vertexArray != layout.vertexArray) {
      glBindVertexArray(layout.vertexArray);
      m_gl.vertexArray = layout.vertexArray;
    }
    return;
  }
  // A new layout. Buffers that come and go would add layouts without end: past a few
  // dozen, start again.
  if (m_layouts.size() >= 64) {
    // Deleting the bound vertex array makes GL fall back to array 0 while the cache still holds
    // the old name, which GL may hand out again. The bind below is therefore made without asking
    // the cache.
    for (VertexLayout& layout : m_layouts) glDeleteVertexArrays(1, &layout.vertexArray);
    m_layouts.clear();
  }
  VertexLayout layout = m_wanted;
  glGenVertexArrays(1, &layout.vertexArray);
  glBindVertexArray(layout.vertexArray);
  m_gl.vertexArray = layout.vertexArray;
  for (GLuint location = 0; location < kAttributeCount; ++location) {
    const AttributeSource& source = layout.attributes[location];
    if (source.buffer == 0) continue;
    // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at that moment,
    // so each attribute needs its own bind first. Later draws only bind the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, source.buffer);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, source.size, source.type, source.normalised, source.stride,
                          reinterpret_cast<const void*>(source.offset));
  }
  m_layouts.push_back(layout);
}

GLProgram* GLDevice::CurrentProgram() {
  bool alphaTest = m_renderStates[D3DRS_ALPHATESTENABLE] != 0;
  DWORD function = m_renderStates[D3DRS_ALPHAFUNC];
  // ALWAYS (8) and values outside the comparisons test nothing.
  unsigned alphaFunc = alphaTest && function >= D3DCMP_NEVER && function <= D3DCMP_GREATEREQUAL
                           ? unsigned(function)
                           : 0;
  // Only a 2D texture on stage 0 counts; a cube texture there is treated as no texture.
  bool stage0 = m_textures[0] != nullptr && !m_textures[0]->IsCube();
  // With no effect program set, the fixed-function path builds its shader from stage 0's states.
  if (m_program.program == nullptr) {
    const DWORD* stage = m_stageStates[0];
    FixedFunctionKey key;
    key.pretransformed = m_pretransformed;
    key.colour = m_colour;
    key.texture = stage0;
    if (stage0) {
      D3DFORMAT format = m_textures[0]->Format();
      key.floatTexture = format == D3DFMT_R16F || format == D3DFMT_G16R16F ||
                         format == D3DFMT_A16B16G16R16F || format == D3DFMT_R32F ||
                         format == D3DFMT_G32R32F || format == D3DFMT_A32B32G32R32F;
    }
    // Clamped before the narrowing cast, which would otherwise turn a value such as 258 into 2 and
    // select another operation.
    key.colorOp = std::uint8_t(std::min<DWORD>(stage[D3DTSS_COLOROP], 31));
    // The low three bits name the argument's source, such as 2 for D3DTA_TEXTURE; modifier flags
    // in higher bits do not enter the key.
    key.colorArg1 = std::uint8_t(stage[D3DTSS_COLORARG1] & 7);
    key.colorArg2 = std::uint8_t(stage[D3DTSS_COLORARG2] & 7);
    key.alphaOp = std::uint8_t(std::min<DWORD>(stage[D3DTSS_ALPHAOP], 31));
    key.alphaArg1 = std::uint8_t(stage[D3DTSS_ALPHAARG1] & 7);
    key.alphaArg2 = std::uint8_t(stage[D3DTSS_ALPHAARG2] & 7);
    key.alphaFunc = std::uint8_t(alphaFunc);
    auto found = m_fixedFunction.find(key.Packed());
    // Each variant is built once, on first use. std::map never moves its elements, so the returned
    // pointer stays valid when other programs are added.
    if (found == m_fixedFunction.end())
      found = m_fixedFunction.emplace(key.Packed(), BuildFixedFunctionProgram(key)).first;
    return &found->second;
  }
  const ProgramDesc& desc = *m_program.program;
  const std::vector<ParameterValue>& values = *m_program.values;
  unsigned textures = stage0 ? kStage0Texture : 0, bit = 0;
  for (std::size_t i = 0; i < desc.parameters.size(); ++i) {
    ParameterType type = desc.parameters[i].type;
    if (type != ParameterType::Texture2D && type != ParameterType::TextureCube) continue;
    TextureStore* texture = i < values.size() && values[i].texture != nullptr
                                ? AsTextureStore(values[i].texture)
                                : nullptr;
    // A texture of the wrong kind counts as unbound, the same test SetEffectParameters makes
    // before binding.
    if (texture != nullptr && texture->IsCube() == (type == ParameterType::TextureCube))
      textures |= 1u << bit;
    // Advances for each texture parameter, bound or not, so a bit's meaning depends on the
    // description alone. With a bound 2D texture, a float and an empty cube parameter, the first
    // owns bit 0 and the cube bit 1, and only bit 0 is set.
    ++bit;
  }
  // The description is keyed by address, so it must stay in place, unchanged, for as long as its
  // programs are kept.
  auto key = std::make_tuple(&desc, textures, alphaFunc);
  auto found = m_programs.find(key);
  if (found == m_programs.end())
    found = m_programs.emplace(key, BuildProgram(desc, textures, alphaFunc)).first;
  return &found->second;
}

namespace {

// Uploads a uniform when its value differs from the one last uploaded.
template <std::size_t N>
bool Differs(float (&had)[N], const float* wanted) {
  if (std::equal(had, had + N, wanted)) return false;
  // The new value is recorded here, so a caller that gets true has to upload it, or the cache
  // would claim a value the program does not hold.
  std::copy(wanted, wanted + N, had);
  return true;
}

}  // namespace

void GLDevice::SetProgramUniforms(GLProgram& program) {
  const D3DSURFACE_DESC& target = m_renderTarget->Desc();
  // Size of one target pixel as a fraction of the target: 800 by 600 gives 0.00125 and about
  // 0.00167.
  const float pixel[2] = {1.0f / float(target.Width), 1.0f / float(target.Height)};
  if (program.pixel >= 0 && Differs(program.pixelValue, pixel))
    glUniform2f(program.pixel, pixel[0], pixel[1]);
  // Textures hold the image top row first, whereas the window's framebuffer has its origin at the
  // bottom, so drawing straight to the window needs the opposite sign.
  const float flip = m_drawToWindow ? -1.0f : 1.0f;
  if (program.flip >= 0 && program.flipValue != flip) {
    glUniform1f(program.flip, flip);
    program.flipValue = flip;
  }
  const float size[2] = {float(target.Width), float(target.Height)};
  if (program.targetSize >= 0 && Differs(program.targetSizeValue, size))
    glUniform2f(program.targetSize, size[0], size[1]);
  // Kept on the 0 to 255 scale, not divided down to 0 to 1.
  const float alphaRef = float(m_renderStates[D3DRS_ALPHAREF] & 0xFF);
  if (program.alphaRef >= 0 && program.alphaRefValue != alphaRef) {
    glUniform1f(program.alphaRef, alphaRef);
    program.alphaRefValue = alphaRef;
  }
  if (program.wvp >= 0) {
    D3DMATRIX wvp = Multiply(Multiply(m_world, m_view), m_projection);
    // Differs has to stand first: it stores the matrix as it compares, and the short circuit would
    // skip that on the first upload if wvpSet were tested before it. The flag covers a first
    // matrix equal to the cache's initial contents.
    if (Differs(program.wvpValue, &wvp.m[0][0]) || !program.wvpSet) {
      // Not transposed: GL reads the row-major array as columns and so sees the transpose, which
      // lets a matrix times column vector product in GLSL match Direct3D's row vector times
      // matrix.
      glUniformMatrix4fv(program.wvp, 1, GL_FALSE, &wvp.m[0][0]);
      program.wvpSet = true;
    }
  }
  if (program.textureFactor >= 0) {
    D3DCOLOR factor = m_renderStates[D3DRS_TEXTUREFACTOR];
    const float colour[4] = {((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f,
                             (factor & 0xFF) / 255.0f, ((factor >> 24) & 0xFF) / 255.0f};
    if (Differs(program.textureFactorValue, colour)) glUniform4fv(program.textureFactor, 1, colour);
  }
}

// Requires an effect program, and program must be the one built from its description, because
// parameter i of the description indexes the locations and cached values in program.
void GLDevice::SetEffectParameters(GLProgram& program) {
  const ProgramDesc& desc = *m_program.program;
  const std::vector<ParameterValue>& values = *m_program.values;
  // Effect textures take the units after the fixed stages, so they do not displace the stage
  // textures; the sampler array leaves room for eight.
  GLuint unit = kStageCount;
  for (std::size_t i = 0; i < desc.parameters.size() && i < values.size(); ++i) {
    const ParameterDesc& parameter = desc.parameters[i];
    const ParameterValue& value = values[i];
    GLint location = program.parameters[i];
    GLsizei count = GLsizei(parameter.elements == 0 ? 1 : parameter.elements);
    if (parameter.type == ParameterType::Texture2D ||
        parameter.type == ParameterType::TextureCube) {
      bool cube = parameter.type == ParameterType::TextureCube;
      TextureStore* texture = value.texture != nullptr ? AsTextureStore(value.texture) : nullptr;
      // A skipped parameter takes no unit, so the textures after it move down by one.
      if (texture == nullptr || texture->IsCube() != cube || location < 0 ||
          unit >= std::size(m_samplers))
        continue;
      EnsureTexture(texture);
      BindTexture(unit, cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture->m_gpu.name);
      // Effect textures ignore the device's sampler states: the filter and addressing come from
      // two flags the program holds for each parameter, and the rest, including the border colour,
      // stays 0.
      DWORD states[kSamplerStateCount] = {};
      bool clamp = program.clampAddress[i], point = program.pointFilter[i];
      states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = states[D3DSAMP_ADDRESSW] =
          clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
      states[D3DSAMP_MINFILTER] = states[D3DSAMP_MAGFILTER] =
          point ? D3DTEXF_POINT : D3DTEXF_LINEAR;
      states[D3DSAMP_MIPFILTER] = point ? D3DTEXF_NONE : D3DTEXF_LINEAR;
      BindSampler(unit, states, texture->Levels());
      // Sent again only when the unit moved. If the first of two textures becomes null, the second
      // drops from kStageCount + 1 to kStageCount and its uniform must follow.
      if (program.samplerUnits[i] != GLint(unit)) {
        glUniform1i(location, GLint(unit));
        program.samplerUnits[i] = GLint(unit);
      }
      ++unit;
      continue;
    }
    if (location < 0) continue;
    std::vector<float>& had = program.parameterValues[i];
    // Compares the whole array, so one changed element sends all of them again.
    if (had == value.data) continue;
    had = value.data;
    switch (parameter.type) {
      case ParameterType::Int: {
        GLint ints[64] = {};
        // Numbers are stored as floats and converted into a fixed array, so the count is held to
        // the elements declared, the values present and the 64 slots.
        GLsizei n = std::min<GLsizei>({count, GLsizei(value.data.size()), 64});
        for (GLsizei k = 0; k < n; ++k) ints[k] = GLint(NumberToInt(value.data[std::size_t(k)]));
        glUniform1iv(location, n, ints);
        break;
      }
      case ParameterType::Float:
        // GL reads count floats here, four times as many for vectors and sixteen times for
        // matrices, so value.data must hold that many.
        glUniform1fv(location, count, value.data.data());
        break;
      case ParameterType::Vector:
        glUniform4fv(location, count, value.data.data());
        break;
      case ParameterType::Matrix:
        glUniformMatrix4fv(location, count, GL_FALSE, value.data.data());
        break;
      default:
        break;
    }
  }
}

}  // namespace plat::d3d9
