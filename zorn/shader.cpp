/*
 * Compiles Direct3D 9 effect files and shares the resulting objects by file name. A request goes
 * to a process-wide map first; on a miss a shader is constructed, and its constructor reads the
 * source through the archive, compiles it with an include handler drawing on the same byte budget,
 * and picks a technique. The remaining methods forward to the compiled effect and answer a
 * failure, a null handle, zero or nothing while there is none. Drawing brackets each pass with
 * begin_pass and end_pass, between one begin and one end.
 */
#include "zorn/shader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/IdleEntries.h"
#include "foundation/UnreadableFile.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/texture.h"

namespace zorn {

// Order matters: create_device walks from the front and stops at the first name that is both
// defined and validated, so level_0 is used only when the four before it are not usable.
const char* const kTechniquePreference[5] = {"level_sm30", "level_sm2b", "level_sm2a", "level_sm20",
                                             "level_0"};

namespace {

// The whole file through the archive search path; false when it does not open or its read
// fails or stops short (the file is then named once as unreadable), or it is longer than
// `most` (named once as refused, and not read).
bool read_file(const cString& name, int64_t most, std::vector<char>& bytes) {
  cFile file;
  if (!file.Open(name, FILE_MODE_READ)) {
    xReportUnreadableFile(name);
    return false;
  }
  // A negative length counts as empty; cast to size_t below it would become a huge allocation.
  const int64_t length = std::max<int64_t>(file.GetLength(), 0);
  if (length > most) {
    xReportOversizedFile("Shader", name, length, most);
    return false;
  }
  bytes.assign(static_cast<size_t>(length), '\0');
  // The cast to int fits because both callers pass a limit of at most 4 MB. An empty file skips
  // the read, and 0 equals its length, so it succeeds with no bytes.
  const int read = length > 0 ? file.Read(bytes.data(), int(length)) : 0;
  file.Close();
  if (read != length) {
    bytes.clear();
    xReportUnreadableFile(name);
    return false;
  }
  return true;
}

// Resolves the include lines of one effect file, relative to the file's folder, within
// what is left of kMaxShaderSourceBytes once the effect file is read (`left`). Each buffer
// handed out stays valid until its own Close.
class shader_include : public ID3DXInclude {
 public:
  shader_include(const cString& folder, int64_t left) : m_folder(folder), m_left(left) {}

  HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR file_name, LPCVOID, LPCVOID* data, UINT* bytes) override {
    if (!file_name || !data || !bytes) return E_FAIL;
    const cString name = xNormalizePathSlash(cString(file_name));
    // The colon test refuses drive-qualified names such as "C:common.fxh" whatever the
    // relative-path test says of them.
    if (name.IsEmpty() || !xIsRelativePath(name) || name.Find(u':') != cString::npos) return E_FAIL;
    // The parent-data argument is unused, so an include named inside another include is also
    // looked up from the effect file's folder.
    const cString path = xSimplifyPath(m_folder + name);
    std::string inside;
    // The joined path is tested again because a relative name with enough ".." parts can climb out
    // of the folder. The converted name itself is not used, only whether the conversion succeeds.
    if (!xIsRelativePath(path) || !cArchiveSystem::ToPhysicsName(path, inside)) return E_FAIL;
    std::unique_ptr<std::vector<char>> buffer(new std::vector<char>());
    if (!read_file(path, m_left, *buffer)) return E_FAIL;
    // Every opening is charged, also of a file included before, and Close gives nothing back. With
    // 3 MB left, a 2 MB include leaves 1 MB, and including it a second time is refused.
    m_left -= int64_t(buffer->size());
    *data = buffer->data();
    *bytes = static_cast<UINT>(buffer->size());
    // Moving the pointer leaves the vector's storage where it is, so the address already given out
    // survives growth of m_open.
    m_open.push_back(std::move(buffer));
    return S_OK;
  }

  HRESULT Close(LPCVOID data) override {
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [data](const std::unique_ptr<std::vector<char>>& buffer) {
                                  return buffer->data() == data;
                                }),
                 m_open.end());
    return S_OK;
  }

 private:
  cString m_folder;
  // Bytes still allowed; it can't go negative, since read_file refuses a file longer than this.
  int64_t m_left;
  std::vector<std::unique_ptr<std::vector<char>>> m_open;
};

struct shader_cache {
  std::recursive_mutex mutex;
  std::map<cString, boost::shared_ptr<shader>> shaders;
  // Past kMaxIdleShaders, the shaders nothing else holds are let go.
  cIdleEntries idle{kMaxIdleShaders};
};

// Made on first use and never destroyed: shaders are asked for until exit.
shader_cache& cache() {
  static shader_cache* instance = new shader_cache();
  return *instance;
}

// The kind is set even for a null handle, so a missed lookup shows in the handle, not in the kind.
shader_handle make_handle(int32_t kind, D3DXHANDLE handle) {
  shader_handle made;
  made.kind = kind;
  made.handle = handle;
  return made;
}

}  // namespace

shader::shader(const cString& file_name) : abstract_shader(file_name) { create_device(); }

shader::~shader() { release(); }

// The technique handle belongs to the effect, so both are cleared together. A second call finds
// null and changes nothing.
void shader::destroy_device() {
  if (m_effect) {
    m_effect->Release();
    m_effect = nullptr;
  }
  current_technique_ = nullptr;
}

// Expects no effect to be held, since the assignment to m_effect does not release an earlier one.
// Each early return leaves m_effect as it was, null for a new shader.
void shader::create_device() {
  IDirect3DDevice9* device = get_d3d_device();
  if (!device) return;
  std::vector<char> source;
  if (!read_file(file_name(), kMaxShaderSourceBytes, source)) {
    xDebugTrace("shader::create_device: couldn't open shader file %s\n",
                file_name().ToUTF8().c_str());
    return;
  }
  // Taken before the terminator is appended, so the compiler is told the file's own size, while
  // data() is non-null even for an empty file.
  const size_t length = source.size();
  source.push_back('\0');
  shader_include include(xGetDirectoryWithoutDrive(file_name()),
                         kMaxShaderSourceBytes - int64_t(length));
  ID3DXBuffer* errors = nullptr;
  ID3DXEffect* compiled = nullptr;
  const HRESULT hr = D3DXCreateEffect(device, source.data(), static_cast<UINT>(length), nullptr,
                                      &include, 0, nullptr, &compiled, &errors);
  if (FAILED(hr) || !compiled) {
    if (compiled) compiled->Release();
    if (errors) {
      const char* text = static_cast<const char*>(errors->GetBufferPointer());
      const std::string message = "failure in file: " + file_name().ToUTF8() + "\n\n" +
                                  std::string(text, text ? errors->GetBufferSize() : 0);
      xAssertFailed("error_buffer == NULL", message.c_str());
      errors->Release();
    }
    return;
  }
  // A successful compile can still hand back a buffer of warnings, which must be released too.
  if (errors) errors->Release();
  m_effect = compiled;

  current_technique_ = nullptr;
  for (const char* name : kTechniquePreference) {
    D3DXHANDLE technique = m_effect->GetTechniqueByName(name);
    if (technique && SUCCEEDED(m_effect->ValidateTechnique(technique))) {
      current_technique_ = technique;
      break;
    }
  }
  if (!current_technique_) xAssertFailed("current_technique_", "No valid technique found");
  HRESULT result = m_effect->SetTechnique(current_technique_);
  if (FAILED(result)) {
    xAssertFailedF("SUCCEEDED(hr)",
                   "shader::create_device:error (0x%x) Could not set technique in shader!",
                   static_cast<unsigned>(result));
  }
  // Cleared first so that a failed query does not leave pass_count answering with the previous
  // compile's number.
  m_technique_desc = D3DXTECHNIQUE_DESC{};
  result = m_effect->GetTechniqueDesc(current_technique_, &m_technique_desc);
  if (FAILED(result)) {
    xAssertFailedF("SUCCEEDED(hr)",
                   "shader::create_device:error (0x%x) Could not get technique description in "
                   "shader!",
                   static_cast<unsigned>(result));
  }
}

shader_handle shader::current_technique() {
  return make_handle(shader_handle::technique, m_effect ? current_technique_ : nullptr);
}

shader_handle shader::annotation_by_name(shader_handle parent, const char* name) {
  return make_handle(shader_handle::annotation,
                     m_effect ? m_effect->GetAnnotationByName(parent.handle, name) : nullptr);
}

shader_handle shader::parameter_by_name(shader_handle parent, const char* name) {
  return make_handle(shader_handle::parameter,
                     m_effect ? m_effect->GetParameterByName(parent.handle, name) : nullptr);
}

shader_handle shader::parameter_element(shader_handle parent, unsigned index) {
  return make_handle(shader_handle::parameter,
                     m_effect ? m_effect->GetParameterElement(parent.handle, index) : nullptr);
}

// Without an effect the value is not written, so the caller must check the result before using it.
bool shader::get_int(shader_handle handle, int32_t* value) {
  return m_effect && SUCCEEDED(m_effect->GetInt(handle.handle, value));
}

HRESULT shader::set_float(shader_handle handle, float value) {
  return m_effect ? m_effect->SetFloat(handle.handle, value) : E_FAIL;
}

HRESULT shader::set_vector3(shader_handle handle, const orin::math::vector3f& value) {
  const D3DXVECTOR4 vector{value.x, value.y, value.z, 0.0f};
  return set_vector(handle, &vector);
}

HRESULT shader::set_vector(shader_handle handle, const D3DXVECTOR4* value) {
  return m_effect ? m_effect->SetVector(handle.handle, value) : E_FAIL;
}

// A texture object of another class than zorn::texture ends up binding null, which clears the
// slot, whereas an empty pointer returns early and keeps the old binding.
void shader::set_texture(shader_handle handle, const boost::shared_ptr<abstract_texture>& texture,
                         texture_map_type type) {
  if (!m_effect || !texture) return;
  const zorn::texture* made = dynamic_cast<const zorn::texture*>(texture.get());
  IDirect3DBaseTexture9* bound = nullptr;
  if (made) {
    if (type == texture_map_type::environment_map) {
      bound = made->d3d_cube_texture();
    } else {
      bound = made->d3d_texture();
    }
  }
  m_effect->SetTexture(handle.handle, bound);
}

void shader::unbind_texture(shader_handle handle) {
  if (m_effect) m_effect->SetTexture(handle.handle, nullptr);
}

HRESULT shader::set_matrix_array(shader_handle handle, const D3DXMATRIX* matrices, unsigned count) {
  return m_effect ? m_effect->SetMatrixArray(handle.handle, matrices, count) : E_FAIL;
}

HRESULT shader::set_matrix(shader_handle handle, const D3DXMATRIX* matrix) {
  return m_effect ? m_effect->SetMatrix(handle.handle, matrix) : E_FAIL;
}

HRESULT shader::set_int(shader_handle handle, int32_t value) {
  return m_effect ? m_effect->SetInt(handle.handle, value) : E_FAIL;
}

unsigned shader::pass_count() { return m_effect ? m_technique_desc.Passes : 0; }

// Flags of 0 make the effect save device state here and restore it in end, so the two must be
// paired. The pass count it reports is dropped; callers use pass_count.
HRESULT shader::begin() {
  if (!m_effect) return E_FAIL;
  UINT passes = 0;
  return m_effect->Begin(&passes, 0);
}

HRESULT shader::begin_pass(unsigned pass) { return m_effect ? m_effect->BeginPass(pass) : E_FAIL; }

HRESULT shader::end_pass() { return m_effect ? m_effect->EndPass() : E_FAIL; }

HRESULT shader::end() { return m_effect ? m_effect->End() : E_FAIL; }

boost::shared_ptr<shader> get_shader(const cString& file_name) {
  shader_cache& shaders = cache();
  {
    std::lock_guard<std::recursive_mutex> lock(shaders.mutex);
    auto found = shaders.shaders.find(file_name);
    if (found != shaders.shaders.end()) return found->second;
  }
  // Read and made without the lock (a model's effects are read on the loader while the main
  // thread asks for the effects it draws with); two threads making one at once each make
  // it, and the first to finish is kept.
  boost::shared_ptr<shader> made(new listed<shader>(file_name));
  // The lookup is repeated because another thread may have added the name meanwhile. The losing
  // copy is then destroyed after the lock is released, as it was declared before it.
  std::lock_guard<std::recursive_mutex> lock(shaders.mutex);
  auto found = shaders.shaders.find(file_name);
  if (found != shaders.shaders.end()) return found->second;
  // Trimming comes before the insertion, so the new entry is not yet in the map when idle shaders
  // are let go.
  shaders.idle.BeforeAdding(shaders.shaders);
  shaders.shaders.emplace(file_name, made);
  return made;
}

}  // namespace zorn
