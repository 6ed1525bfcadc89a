#pragma once
// zorn::shader: one compiled effect file (".fx" under "Assets/Shaders/Shared/"). It
// picks the first technique of the preference list that the effect defines and the
// device validates, and gives typed access to the effect's parameters and the
// technique's passes. Shaders are device resources: a lost device drops the effect and
// a reset compiles the file again. Handles looked up before a loss belong to the old
// effect: users look parameters up by name at every use.
//
// Shaders are shared through the shader cache (get_shader): one shader per file name,
// as written (another spelling of the same path is another entry). A file that can not
// be opened or compiled still gets its shader, without effect; every operation of a
// shader without effect answers a failure and touches nothing. The names come from
// data (a model's materials name their effects), so the cache keeps at most
// kMaxIdleShaders shaders that nothing else holds: past that, those are let go, and a
// name asked for again is compiled again. The cache is used by the loading worker
// (model materials) and the main thread, so it has a lock.
//
// Includes of an effect file are looked for in the including file's folder through the
// archive search path; absolute names, drive letters and names that climb above the
// search root are refused. An effect file and everything it includes together may hold
// kMaxShaderSourceBytes; a file past what is left of that is refused unread and named.

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "zorn/resource_holder.h"

namespace zorn {

class abstract_texture;

// Effect files are text of a few kilobytes: 4 MB bounds what one compilation reads, the
// effect file and its includes together (an include may be named many times).
constexpr int64_t kMaxShaderSourceBytes = int64_t(4) << 20;

// The role of a texture in a material; 5 binds a cube texture.
enum class texture_map_type : int32_t {
  none = 0,
  diffuse_map = 1,
  specular_map = 2,
  normal_map = 3,
  mask_map = 4,
  environment_map = 5,
  shadow_map = 6,
};

struct shader_handle {
  enum kind_type : int32_t { annotation = 1, parameter = 2, technique = 3 };
  int32_t kind = parameter;
  D3DXHANDLE handle = nullptr;  // null when the lookup found nothing
};

class abstract_shader : public resource_holder {
 public:
  explicit abstract_shader(const cString& file_name) : m_file_name(file_name) {}

  virtual shader_handle current_technique() = 0;
  virtual shader_handle annotation_by_name(shader_handle parent, const char* name) = 0;
  // A null parent handle looks at the top level.
  virtual shader_handle parameter_by_name(shader_handle parent, const char* name) = 0;
  virtual shader_handle parameter_element(shader_handle parent, unsigned index) = 0;
  virtual bool get_int(shader_handle handle, int32_t* value) = 0;
  virtual HRESULT set_float(shader_handle handle, float value) = 0;
  // Sets (x, y, z, 0).
  virtual HRESULT set_vector3(shader_handle handle, const orin::math::vector3f& value) = 0;
  virtual HRESULT set_vector(shader_handle handle, const D3DXVECTOR4* value) = 0;
  // An empty texture leaves the binding as it was. Environment maps bind the cube
  // texture, every other role the 2D texture (null when the texture is of the other
  // kind).
  virtual void set_texture(shader_handle handle, const boost::shared_ptr<abstract_texture>& texture,
                           texture_map_type type) = 0;
  // Binds no texture: the effect keeps no reference to the one bound before. (An effect
  // the shader cache keeps idle would keep it alive, uncounted by any cache.)
  virtual void unbind_texture(shader_handle) {}
  virtual HRESULT set_matrix_array(shader_handle handle, const D3DXMATRIX* matrices,
                                   unsigned count) = 0;
  virtual HRESULT set_matrix(shader_handle handle, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT set_int(shader_handle handle, int32_t value) = 0;
  virtual unsigned pass_count() = 0;
  virtual HRESULT begin() = 0;
  virtual HRESULT begin_pass(unsigned pass) = 0;
  virtual HRESULT end_pass() = 0;
  virtual HRESULT end() = 0;

  // The name the shader was made with, unchanged.
  const cString& file_name() const { return m_file_name; }

 private:
  cString m_file_name;
};

class shader : public abstract_shader {
 public:
  // Compiles at once (when a device exists).
  explicit shader(const cString& file_name);
  ~shader() override;

  void destroy_device() override;
  void create_device() override;
  bool recreate_on_reset() override { return true; }

  shader_handle current_technique() override;
  shader_handle annotation_by_name(shader_handle parent, const char* name) override;
  shader_handle parameter_by_name(shader_handle parent, const char* name) override;
  shader_handle parameter_element(shader_handle parent, unsigned index) override;
  bool get_int(shader_handle handle, int32_t* value) override;
  HRESULT set_float(shader_handle handle, float value) override;
  HRESULT set_vector3(shader_handle handle, const orin::math::vector3f& value) override;
  HRESULT set_vector(shader_handle handle, const D3DXVECTOR4* value) override;
  void set_texture(shader_handle handle, const boost::shared_ptr<abstract_texture>& texture,
                   texture_map_type type) override;
  void unbind_texture(shader_handle handle) override;
  HRESULT set_matrix_array(shader_handle handle, const D3DXMATRIX* matrices,
                           unsigned count) override;
  HRESULT set_matrix(shader_handle handle, const D3DXMATRIX* matrix) override;
  HRESULT set_int(shader_handle handle, int32_t value) override;
  unsigned pass_count() override;
  HRESULT begin() override;
  HRESULT begin_pass(unsigned pass) override;
  HRESULT end_pass() override;
  HRESULT end() override;

  // The compiled effect (no reference added); null without one. Some users set
  // parameters and run passes on it directly.
  ID3DXEffect* effect() const { return m_effect; }

 private:
  ID3DXEffect* m_effect = nullptr;
  D3DXHANDLE current_technique_ = nullptr;
  D3DXTECHNIQUE_DESC m_technique_desc{};
};

// The technique names, the most demanding first.
extern const char* const kTechniquePreference[5];

// Shaders the cache keeps without another holder, at the least: far more effect files
// than a game has.
constexpr std::size_t kMaxIdleShaders = 1024;

// The one shader of the file name, made (and compiled) on the first request.
boost::shared_ptr<shader> get_shader(const cString& file_name);

}  // namespace zorn
