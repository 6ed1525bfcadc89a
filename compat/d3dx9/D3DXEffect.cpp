// Effects: an effect-description file read into techniques that draw with built-in
// programs, parameters found by name, and the Begin/BeginPass/EndPass/End bracket that
// binds the program on the device.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compat/d3d9/DeviceBase.h"
#include "compat/d3d9/ProgramCatalog.h"
#include "compat/d3dx9/D3DX9.h"
#include "compat/d3dx9/EffectDescription.h"

namespace {

using plat::d3d9::Counted;
using plat::d3d9::ParameterType;
using plat::d3d9::ParameterValue;
using plat::d3d9::ProgramDesc;
using plat::d3dx9::EffectAnnotation;
using plat::d3dx9::EffectDescription;
using plat::d3dx9::EffectTechnique;

// Holds a copy of the text, so the buffer can outlive the string it was made from.
class Buffer final : public ID3DXBuffer, public Counted {
 public:
  explicit Buffer(const std::string& text) : m_bytes(text.begin(), text.end()) {
    // The terminator lets callers read the buffer as a C string, and GetBufferSize counts it:
    // "abc" gives 4.
    m_bytes.push_back('\0');
  }
  VANTRELL_COUNTED_METHODS
  void* GetBufferPointer() override { return m_bytes.data(); }
  DWORD GetBufferSize() override { return DWORD(m_bytes.size()); }

 private:
  std::vector<char> m_bytes;
};

// Each technique keeps its own values, in its program's parameter order, while a Parameter is the
// shared name that knows every slot holding its value. Set calls resolve a handle to a Parameter
// and write through to all its slots, so a value set once holds for whichever technique is
// current. Drawing goes SetTechnique, Begin, then BeginPass and EndPass for each pass, then End;
// m_begun and m_inPass reject calls out of that order.
class Effect final : public ID3DXEffect, public Counted {
 public:
  Effect(IDirect3DDevice9* device, EffectDescription description);
  ~Effect() override;
  VANTRELL_COUNTED_METHODS

  D3DXHANDLE GetTechniqueByName(LPCSTR name) override;
  HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) override;
  HRESULT ValidateTechnique(D3DXHANDLE technique) override;
  HRESULT SetTechnique(D3DXHANDLE technique) override;
  D3DXHANDLE GetCurrentTechnique() override;
  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override;
  D3DXHANDLE GetParameterElement(D3DXHANDLE parameter, UINT index) override;
  D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) override;
  HRESULT GetInt(D3DXHANDLE handle, INT* value) override;
  HRESULT GetFloatArray(D3DXHANDLE handle, FLOAT* values, UINT count) override;
  HRESULT SetInt(D3DXHANDLE handle, INT value) override;
  HRESULT SetFloat(D3DXHANDLE handle, FLOAT value) override;
  HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) override;
  HRESULT SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* matrix) override;
  HRESULT SetMatrixArray(D3DXHANDLE handle, const D3DXMATRIX* matrices, UINT count) override;
  HRESULT SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) override;
  HRESULT Begin(UINT* passes, DWORD flags) override;
  HRESULT BeginPass(UINT pass) override;
  HRESULT EndPass() override;
  HRESULT End() override;

 private:
  enum class Kind { Technique, Parameter, Element, Annotation };
  // The address of an entry is what callers receive as a D3DXHANDLE. The index counts within the
  // entry's own kind, not within m_handles, and an annotation's index counts within its owner
  // technique.
  struct Handle {
    Kind kind;
    int index;    // technique, parameter or annotation
    int element;  // array element, or -1
    int owner;    // technique of an annotation
  };
  struct Technique {
    EffectTechnique desc;
    const ProgramDesc* program;
    std::vector<ParameterValue> values;  // in the program's parameter order
  };
  struct Parameter {
    std::string name;
    ParameterType type;
    unsigned elements;
    std::vector<std::pair<int, int>> slots;  // (technique, program parameter) holding the value
    // One counted reference for the parameter, however many slots it has; SetTexture exchanges it
    // and the destructor releases it.
    IDirect3DBaseTexture9* texture = nullptr;
  };

  // Technique t sits at index t because techniques come first in m_handles; parameter p sits at
  // m_firstParameterHandle + p.
  D3DXHANDLE HandleOf(std::size_t index) const {
    return reinterpret_cast<D3DXHANDLE>(&m_handles[index]);
  }
  const Handle* Resolve(D3DXHANDLE handle) const;
  // Finds the parameter and element a handle stands for.
  bool ParameterOf(D3DXHANDLE handle, Parameter** parameter, int* element);
  bool Supported(int technique) const;
  // Writes components into every copy of the parameter's value, at the element.
  HRESULT Write(D3DXHANDLE handle, const float* values, unsigned count,
                bool (*accepts)(ParameterType));

  IDirect3DDevice9* m_device;
  // May be null; its users test for that, and then no program is bound or unbound.
  plat::d3d9::DeviceBase* m_base;
  std::vector<Technique> m_techniques;
  std::vector<Parameter> m_parameters;
  std::vector<Handle> m_handles;  // never resized after construction: handles point into it
  std::size_t m_firstParameterHandle = 0;
  // Stays -1 until SetTechnique succeeds, and Begin refuses to start while it is.
  int m_current = -1;
  bool m_begun = false;
  bool m_inPass = false;
  DWORD m_flags = 0;
  // At most one entry per state: the value it had before its first change since Begin.
  std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> m_saved;
};

Effect::Effect(IDirect3DDevice9* device, EffectDescription description)
    : m_device(device), m_base(plat::d3d9::AsDevice(device)) {
  // This reference keeps the device alive until the destructor has finished with it.
  m_device->AddRef();
  for (EffectTechnique& desc : description.techniques) {
    // An unknown program leaves a null pointer and no values: the technique can still be found by
    // name but fails validation. The lookup must come before desc is moved from.
    const ProgramDesc* program = plat::d3d9::FindProgram(desc.program);
    Technique technique{std::move(desc), program, {}};
    if (program != nullptr) technique.values = plat::d3d9::DefaultValues(*program);
    m_techniques.push_back(std::move(technique));
  }
  for (std::size_t t = 0; t < m_techniques.size(); ++t) {
    const ProgramDesc* program = m_techniques[t].program;
    if (program == nullptr) continue;
    for (std::size_t p = 0; p < program->parameters.size(); ++p) {
      const plat::d3d9::ParameterDesc& desc = program->parameters[p];
      // Techniques share one parameter when name, type and array size all agree. If programs of
      // techniques 0 and 2 both have such a parameter, at positions 3 and 1, its slots become (0,
      // 3) and (2, 1).
      auto found =
          std::find_if(m_parameters.begin(), m_parameters.end(), [&](const Parameter& parameter) {
            return parameter.name == desc.name && parameter.type == desc.type &&
                   parameter.elements == desc.elements;
          });
      if (found == m_parameters.end()) {
        m_parameters.push_back(Parameter{desc.name, desc.type, desc.elements, {}, nullptr});
        // push_back may move the storage, so the iterator has to be taken afresh.
        found = m_parameters.end() - 1;
      }
      // Runs for new and found parameters alike, so slots is never empty and the getters may use
      // its front.
      found->slots.emplace_back(int(t), int(p));
    }
  }
  // Handles are laid out as techniques, parameters, elements, annotations. With 2 techniques and 3
  // parameters, one of them an array of 4, techniques take 0 to 1, parameters 2 to 4, elements 5
  // to 8, and annotations start at 9. Resolve and HandleOf depend on the first two groups being in
  // this order.
  for (std::size_t t = 0; t < m_techniques.size(); ++t)
    m_handles.push_back(Handle{Kind::Technique, int(t), -1, -1});
  m_firstParameterHandle = m_handles.size();
  for (std::size_t p = 0; p < m_parameters.size(); ++p)
    m_handles.push_back(Handle{Kind::Parameter, int(p), -1, -1});
  for (std::size_t p = 0; p < m_parameters.size(); ++p) {
    // A parameter that is not an array has 0 elements and gets no element handles.
    for (unsigned e = 0; e < m_parameters[p].elements; ++e) {
      m_handles.push_back(Handle{Kind::Element, int(p), int(e), -1});
    }
  }
  for (std::size_t t = 0; t < m_techniques.size(); ++t) {
    for (std::size_t a = 0; a < m_techniques[t].desc.annotations.size(); ++a) {
      m_handles.push_back(Handle{Kind::Annotation, int(a), -1, int(t)});
    }
  }
}

Effect::~Effect() {
  // The binding points into m_techniques, so it must go before the members are destroyed.
  if (m_inPass && m_base != nullptr) m_base->UnbindProgram();
  for (Parameter& parameter : m_parameters) {
    if (parameter.texture != nullptr) parameter.texture->Release();
  }
  m_device->Release();
}

// Accepts both a handle given out by this effect and a plain name. A pointer into m_handles that
// falls on the start of an entry is a handle; with 16-byte entries, 32 bytes past the start is
// entry 2.
const Effect::Handle* Effect::Resolve(D3DXHANDLE handle) const {
  if (handle == nullptr || m_handles.empty()) return nullptr;
  // Compared as integers, since the language gives no dependable order between pointers into
  // unrelated objects.
  auto address = reinterpret_cast<std::uintptr_t>(handle);
  auto first = reinterpret_cast<std::uintptr_t>(m_handles.data());
  auto last = reinterpret_cast<std::uintptr_t>(m_handles.data() + m_handles.size());
  if (address >= first && address < last && (address - first) % sizeof(Handle) == 0) {
    return reinterpret_cast<const Handle*>(handle);
  }
  // Any other pointer is a name, as D3DX takes it: a parameter, else a technique.
  for (std::size_t p = 0; p < m_parameters.size(); ++p) {
    // The pointer is read as text here, so it must be a null-terminated string if it is not one of
    // this effect's handles. A parameter wins over a technique of the same name.
    if (m_parameters[p].name == handle) return &m_handles[m_firstParameterHandle + p];
  }
  for (std::size_t t = 0; t < m_techniques.size(); ++t) {
    if (m_techniques[t].desc.name == handle) return &m_handles[t];
  }
  return nullptr;
}

// Fails for techniques and annotations. The element is -1 when the handle means the whole
// parameter.
bool Effect::ParameterOf(D3DXHANDLE handle, Parameter** parameter, int* element) {
  const Handle* resolved = Resolve(handle);
  if (resolved == nullptr || (resolved->kind != Kind::Parameter && resolved->kind != Kind::Element))
    return false;
  *parameter = &m_parameters[resolved->index];
  *element = resolved->element;
  return true;
}

bool Effect::Supported(int technique) const {
  const Technique& t = m_techniques[technique];
  // Without a DeviceBase to ask, the program's existence is enough.
  return t.program != nullptr && (m_base == nullptr || m_base->SupportsProgram(*t.program));
}

D3DXHANDLE Effect::GetTechniqueByName(LPCSTR name) {
  if (name == nullptr) return nullptr;
  for (std::size_t t = 0; t < m_techniques.size(); ++t) {
    if (m_techniques[t].desc.name == name) return HandleOf(t);
  }
  return nullptr;
}

// The name handed out points into the effect's own string and is valid only as long as the effect
// lives.
HRESULT Effect::GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) {
  const Handle* handle = Resolve(technique);
  if (handle == nullptr || handle->kind != Kind::Technique || desc == nullptr)
    return D3DERR_INVALIDCALL;
  const EffectTechnique& t = m_techniques[handle->index].desc;
  *desc = D3DXTECHNIQUE_DESC{t.name.c_str(), t.passes, UINT(t.annotations.size())};
  return D3D_OK;
}

HRESULT Effect::ValidateTechnique(D3DXHANDLE technique) {
  const Handle* handle = Resolve(technique);
  if (handle == nullptr || handle->kind != Kind::Technique) return D3DERR_INVALIDCALL;
  // E_FAIL means a real technique that cannot run here, as opposed to a bad handle.
  return Supported(handle->index) ? D3D_OK : E_FAIL;
}

// Refused between Begin and End, because BeginPass reads its passes and values from m_current.
// Support is not tested here; an unsupported technique can be selected and then fails in Begin.
HRESULT Effect::SetTechnique(D3DXHANDLE technique) {
  const Handle* handle = Resolve(technique);
  if (handle == nullptr || handle->kind != Kind::Technique || m_begun) return D3DERR_INVALIDCALL;
  m_current = handle->index;
  return D3D_OK;
}

D3DXHANDLE Effect::GetCurrentTechnique() {
  return m_current >= 0 ? HandleOf(std::size_t(m_current)) : nullptr;
}

D3DXHANDLE Effect::GetParameterByName(D3DXHANDLE parent, LPCSTR name) {
  if (parent != nullptr || name == nullptr) return nullptr;  // parameters have no members
  for (std::size_t p = 0; p < m_parameters.size(); ++p) {
    if (m_parameters[p].name == name) return HandleOf(m_firstParameterHandle + p);
  }
  return nullptr;
}

D3DXHANDLE Effect::GetParameterElement(D3DXHANDLE parameter, UINT index) {
  const Handle* handle = Resolve(parameter);
  if (handle == nullptr || handle->kind != Kind::Parameter) return nullptr;
  // Also rejects every index on a parameter that is not an array, since its element count is 0.
  if (index >= m_parameters[handle->index].elements) return nullptr;
  // Element handles lie behind the parameter handles, so the technique handles can be skipped.
  for (std::size_t h = m_firstParameterHandle; h < m_handles.size(); ++h) {
    if (m_handles[h].kind == Kind::Element && m_handles[h].index == handle->index &&
        m_handles[h].element == int(index)) {
      return HandleOf(h);
    }
  }
  return nullptr;
}

D3DXHANDLE Effect::GetAnnotationByName(D3DXHANDLE object, LPCSTR name) {
  const Handle* handle = Resolve(object);
  // Annotations are kept for techniques only, so a parameter handle finds nothing.
  if (handle == nullptr || handle->kind != Kind::Technique || name == nullptr) return nullptr;
  const auto& annotations = m_techniques[handle->index].desc.annotations;
  for (std::size_t a = 0; a < annotations.size(); ++a) {
    if (annotations[a].name != name) continue;
    for (std::size_t h = 0; h < m_handles.size(); ++h) {
      // The owner must match too, since each technique numbers its annotations from 0.
      if (m_handles[h].kind == Kind::Annotation && m_handles[h].owner == handle->index &&
          m_handles[h].index == int(a)) {
        return HandleOf(h);
      }
    }
  }
  return nullptr;
}

HRESULT Effect::GetInt(D3DXHANDLE handle, INT* value) {
  if (value == nullptr) return D3DERR_INVALIDCALL;
  const Handle* resolved = Resolve(handle);
  if (resolved == nullptr) return D3DERR_INVALIDCALL;
  if (resolved->kind == Kind::Annotation) {
    const EffectAnnotation& annotation =
        m_techniques[resolved->owner].desc.annotations[resolved->index];
    // A text annotation has no number to give.
    if (annotation.kind == EffectAnnotation::Kind::String) return D3DERR_INVALIDCALL;
    *value = INT(plat::d3d9::NumberToInt(annotation.number));
    return D3D_OK;
  }
  Parameter* parameter = nullptr;
  int element = -1;
  if (!ParameterOf(handle, &parameter, &element)) return D3DERR_INVALIDCALL;
  if (parameter->type != ParameterType::Int && parameter->type != ParameterType::Float)
    return D3DERR_INVALIDCALL;
  // An array as a whole has no single value; the caller must pass an element handle.
  if (element < 0 && parameter->elements > 0) return D3DERR_INVALIDCALL;
  // Write keeps all slots alike, so the first one speaks for the parameter. Before any write it
  // gives the default of the first technique that uses the parameter.
  auto [technique, slot] = parameter->slots.front();
  *value = INT(plat::d3d9::NumberToInt(
      m_techniques[technique].values[slot].data[std::size_t(std::max(element, 0))]));
  return D3D_OK;
}

HRESULT Effect::GetFloatArray(D3DXHANDLE handle, FLOAT* values, UINT count) {
  Parameter* parameter = nullptr;
  int element = -1;
  // A null destination is allowed when count is 0, as nothing is copied then.
  if ((values == nullptr && count > 0) || !ParameterOf(handle, &parameter, &element))
    return D3DERR_INVALIDCALL;
  if (parameter->type == ParameterType::Texture2D || parameter->type == ParameterType::TextureCube)
    return D3DERR_INVALIDCALL;
  const unsigned components = plat::d3d9::ComponentsOf(parameter->type);
  const unsigned elements = parameter->elements == 0 ? 1 : parameter->elements;
  const std::size_t start = std::size_t(std::max(element, 0)) * components;
  const std::size_t capacity = (element >= 0 ? 1 : std::size_t(elements)) * components;
  // An element handle may read no further than its own element, even when more of the array
  // follows.
  if (count > capacity) return D3DERR_INVALIDCALL;
  auto [technique, slot] = parameter->slots.front();
  const ParameterValue& value = m_techniques[technique].values[slot];
  std::copy(value.data.begin() + std::ptrdiff_t(start),
            value.data.begin() + std::ptrdiff_t(start + count), values);
  return D3D_OK;
}

// The shared path of the number, vector and matrix setters. The type test and the size test both
// come before the first copy, so a refused call changes nothing. Fewer values than the capacity
// are accepted and leave the rest as it was.
HRESULT Effect::Write(D3DXHANDLE handle, const float* values, unsigned count,
                      bool (*accepts)(ParameterType)) {
  Parameter* parameter = nullptr;
  int element = -1;
  if (!ParameterOf(handle, &parameter, &element) || !accepts(parameter->type))
    return D3DERR_INVALIDCALL;
  unsigned components = plat::d3d9::ComponentsOf(parameter->type);
  unsigned elements = parameter->elements == 0 ? 1 : parameter->elements;
  // For an array of 4 matrices of 16 floats, element 2 starts at 32 with room for 16; the whole
  // array starts at 0 with room for 64.
  std::size_t start = std::size_t(std::max(element, 0)) * components;
  std::size_t capacity = (element >= 0 ? 1 : std::size_t(elements)) * components;
  if (count > capacity) return D3DERR_INVALIDCALL;
  // Every technique's copy is written, so changing technique later needs no second set.
  for (auto [technique, slot] : parameter->slots) {
    ParameterValue& value = m_techniques[technique].values[slot];
    std::copy(values, values + count, value.data.begin() + std::ptrdiff_t(start));
    value.set = true;
  }
  return D3D_OK;
}

// These type tests are plain functions so that they can be passed to Write as its accepts
// argument.
bool IsNumber(ParameterType type) {
  return type == ParameterType::Int || type == ParameterType::Float;
}
bool IsVectorOrNumber(ParameterType type) {
  return IsNumber(type) || type == ParameterType::Vector;
}
bool IsMatrix(ParameterType type) { return type == ParameterType::Matrix; }

HRESULT Effect::SetInt(D3DXHANDLE handle, INT value) {
  // Numbers are stored as floats whatever the parameter's type.
  float number = float(value);
  return Write(handle, &number, 1, IsNumber);
}

HRESULT Effect::SetFloat(D3DXHANDLE handle, FLOAT value) {
  Parameter* parameter = nullptr;
  int element = -1;
  // An integer parameter gets the value converted first, so that it holds a whole number. A bad
  // handle is left for Write to report.
  if (ParameterOf(handle, &parameter, &element) && parameter->type == ParameterType::Int)
    value = float(plat::d3d9::NumberToInt(value));
  return Write(handle, &value, 1, IsNumber);
}

HRESULT Effect::SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) {
  if (vector == nullptr) return D3DERR_INVALIDCALL;
  const float values[4] = {vector->x, vector->y, vector->z, vector->w};
  Parameter* parameter = nullptr;
  int element = -1;
  // A number parameter takes x alone; passing all four components would exceed its capacity of 1
  // and be refused.
  if (ParameterOf(handle, &parameter, &element) && IsNumber(parameter->type))
    return Write(handle, values, 1, IsNumber);
  return Write(handle, values, 4, IsVectorOrNumber);
}

HRESULT Effect::SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  // The 16 floats are read row by row, starting at the first row.
  return Write(handle, &matrix->m[0][0], 16, IsMatrix);
}

HRESULT Effect::SetMatrixArray(D3DXHANDLE handle, const D3DXMATRIX* matrices, UINT count) {
  if (matrices == nullptr && count > 0) return D3DERR_INVALIDCALL;
  // Setting no matrices succeeds before the handle is even looked at.
  if (count == 0) return D3D_OK;
  // The matrices are gathered into one run of floats, 48 for 3 matrices, so that Write checks the
  // whole count before storing any of it.
  std::vector<float> values(std::size_t(count) * 16);
  for (UINT i = 0; i < count; ++i)
    std::memcpy(&values[std::size_t(i) * 16], &matrices[i].m[0][0], 16 * sizeof(float));
  return Write(handle, values.data(), unsigned(values.size()), IsMatrix);
}

HRESULT Effect::SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) {
  Parameter* parameter = nullptr;
  int element = -1;
  if (!ParameterOf(handle, &parameter, &element) ||
      (parameter->type != ParameterType::Texture2D &&
       parameter->type != ParameterType::TextureCube)) {
    return D3DERR_INVALIDCALL;
  }
  // The new texture is referenced before the old one is released, so setting the same texture
  // again cannot drop its last reference.
  if (texture != nullptr) texture->AddRef();
  if (parameter->texture != nullptr) parameter->texture->Release();
  parameter->texture = texture;
  for (auto [technique, slot] : parameter->slots) {
    ParameterValue& value = m_techniques[technique].values[slot];
    // The slots share the parameter's single reference and take none of their own.
    value.texture = texture;
    value.set = true;
  }
  return D3D_OK;
}

// Changes nothing on the device; it fixes the technique and the flags until End. The passes
// pointer may be null.
HRESULT Effect::Begin(UINT* passes, DWORD flags) {
  if (m_begun || m_current < 0) return D3DERR_INVALIDCALL;
  if (!Supported(m_current)) return E_FAIL;
  m_begun = true;
  m_flags = flags;
  m_saved.clear();
  if (passes != nullptr) *passes = m_techniques[m_current].desc.passes;
  return D3D_OK;
}

// Applies the pass's render states, then binds the program. The states stay in force after EndPass
// and are put back by End.
HRESULT Effect::BeginPass(UINT pass) {
  if (!m_begun || m_inPass || pass >= m_techniques[m_current].desc.passes)
    return D3DERR_INVALIDCALL;
  Technique& technique = m_techniques[m_current];
  plat::d3d9::RenderStateList states;
  // Worked out from the values as they stand now; a parameter set later in the pass does not
  // change these states.
  if (technique.program->passStates != nullptr)
    states = technique.program->passStates(technique.values);
  const plat::d3d9::RenderStateList& fromFile = technique.desc.passStates[pass];
  // The file's states are applied after the program's, so the file wins where both set the same
  // state.
  states.insert(states.end(), fromFile.begin(), fromFile.end());
  for (const auto& change : states) {
    D3DRENDERSTATETYPE state = change.first;
    DWORD value = change.second;
    bool saved = std::any_of(m_saved.begin(), m_saved.end(),
                             [&](const auto& entry) { return entry.first == state; });
    // Only the first change of a state since Begin is recorded. If a state is 5 and two passes set
    // it to 1 and then 2, the entry stays 5 and End restores 5.
    if ((m_flags & D3DXFX_DONOTSAVESTATE) == 0 && !saved) {
      DWORD old = 0;
      m_device->GetRenderState(state, &old);
      m_saved.emplace_back(state, old);
    }
    m_device->SetRenderState(state, value);
  }
  if (m_base != nullptr)
    m_base->BindProgram(plat::d3d9::ProgramBinding{technique.program, &technique.values});
  m_inPass = true;
  return D3D_OK;
}

HRESULT Effect::EndPass() {
  if (!m_inPass) return D3DERR_INVALIDCALL;
  if (m_base != nullptr) m_base->UnbindProgram();
  m_inPass = false;
  return D3D_OK;
}

HRESULT Effect::End() {
  if (!m_begun) return D3DERR_INVALIDCALL;
  // A pass left open is closed first, so the program is unbound before the states go back.
  if (m_inPass) EndPass();
  // With D3DXFX_DONOTSAVESTATE the list is empty and the changed states stay on the device.
  for (auto entry = m_saved.rbegin(); entry != m_saved.rend(); ++entry) {
    m_device->SetRenderState(entry->first, entry->second);
  }
  m_saved.clear();
  // m_current is kept, so the same technique can begin again without another SetTechnique.
  m_begun = false;
  return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT dataLength, const D3DXMACRO*,
                         ID3DXInclude* include, DWORD, ID3DXEffectPool*, ID3DXEffect** effect,
                         ID3DXBuffer** errors) {
  // Both outputs are cleared before any check, so a failed call never leaves an old pointer in
  // them.
  if (effect != nullptr) *effect = nullptr;
  if (errors != nullptr) *errors = nullptr;
  if (device == nullptr || data == nullptr || effect == nullptr) return D3DERR_INVALIDCALL;
  // Copied by length, so the data needs no terminator.
  std::string text(static_cast<const char*>(data), dataLength);
  plat::d3dx9::IncludeReader reader = [include](const std::string& name, std::string* contents) {
    // Without an include handler, a request for another file is reported to the parser as a
    // failure.
    if (include == nullptr) return false;
    LPCVOID bytes = nullptr;
    UINT size = 0;
    if (FAILED(include->Open(D3DXINC_LOCAL, name.c_str(), nullptr, &bytes, &size))) return false;
    // The bytes are copied before Close, after which the handler may free them. A null pointer
    // counts as an empty file.
    contents->assign(static_cast<const char*>(bytes), bytes != nullptr ? size : 0);
    include->Close(bytes);
    return true;
  };
  EffectDescription description;
  std::string error;
  if (!plat::d3dx9::ParseEffectDescription(text, reader, &description, &error)) {
    // The error text is optional, and the caller releases the buffer.
    if (errors != nullptr) *errors = new Buffer(error);
    return E_FAIL;
  }
  *effect = new Effect(device, std::move(description));
  return D3D_OK;
}
