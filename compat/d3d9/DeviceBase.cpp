/*
 * Implements the part of a Direct3D 9 style device that does not depend on a graphics backend: it
 * checks arguments, records calls, keeps the bound objects and states, and passes the real work to
 * the Backend methods. The state is guarded by the recursive mutex of a core object that the
 * device shares with its resources. A device is constructed, then given its surfaces by
 * Initialise, then draws and presents. After a loss, TestCooperativeLevel is polled until it
 * answers that the device is not reset, and Reset then rebuilds the surfaces and default states.
 */
#include "compat/d3d9/DeviceBase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "compat/d3d9/Formats.h"

namespace plat::d3d9 {

namespace {

// Upper limit for the width and height of textures, depth surfaces and the back buffer.
constexpr UINT kMaxTextureSize = 8192;
// 256 shifted left by 20 is 268435456 bytes, or 256 MB.
constexpr UINT kMaxVertexBufferBytes = 256u << 20;

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Formats into a fixed buffer; vsnprintf cuts longer text at 255 characters and still ends it with
// a zero, so a long record is shortened and never overruns.
std::string Format(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A call record is formatted only while recording is on.
#define VANTRELL_RECORD(...)              \
  do {                                    \
    if (m_recording) Record(__VA_ARGS__); \
  } while (false)

// Tells only null from not null. With no addresses in the records, the same calls give the same
// text in every run.
const char* Pointer(const void* p) { return p == nullptr ? "null" : "obj"; }

// Puts a new object in a binding slot and moves the device's hold along with it. Slots must be
// changed through here, since a plain assignment would leave the hold counts wrong. Passing null
// empties the slot.
template <class T>
void Rebind(T*& slot, T* value) {
  if (slot == value) return;
  // The new object is held before the old one is let go, so it can not disappear if the old one
  // was what kept it alive.
  if (value != nullptr) value->Hold();
  if (slot != nullptr) slot->Unhold();
  slot = value;
}

// Counts the mip levels down to 1x1, halving each side and stopping it at 1. For 256x64 the larger
// side decides: 256, 128, 64, 32, 16, 8, 4, 2, 1 gives 9 levels. For 5x1 the widths are 5, 2, 1,
// so 3 levels.
UINT FullChain(UINT width, UINT height) {
  UINT levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++levels;
  }
  return levels;
}

// Compressed formats pass this test too; CreateSwapChain excludes them separately.
bool IsColourFormat(D3DFORMAT format) {
  FormatInfo info = DescribeFormat(format);
  return info.known && !info.depthStencil;
}

}  // namespace

// Sets up the state but creates no surfaces, so there is no back buffer or render target until
// Initialise succeeds.
DeviceBase::DeviceBase(const Setup& setup)
    : m_core(std::make_shared<DeviceCore>()),
      m_creation(setup.creation),
      m_presentation(setup.presentation),
      m_caps(setup.caps),
      m_displayMode(setup.displayMode),
      m_recording(setup.recording) {
  m_core->device = this;
  // The constructing thread is noted as the device thread, so the device has to be constructed on
  // the thread that is meant to own it.
  m_core->deviceThread = std::this_thread::get_id();
  m_core->recording = m_recording;
  SetDefaultStates();
}

// Bindings are given back first, while the core still points to this device. The lock is taken
// again afterwards for the last steps, and it ends with the body, before the m_core member itself
// is destroyed.
DeviceBase::~DeviceBase() {
  ShutdownBindings();
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  DropPendingUploads();  // (filled on another thread since)
  // The core is shared and can outlive the device, so whoever still has it must find null here and
  // not a dangling pointer.
  m_core->device = nullptr;
  m_core->garbage.clear();
}

// May run more than once, as the destructor calls it again: slots already emptied are skipped by
// Rebind, and ReleaseSwapChain leaves its pointers null.
void DeviceBase::ShutdownBindings() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  ReleaseBindings();
  ReleaseSwapChain();
  DropPendingUploads();
}

// Must succeed before the device is used. On failure the result of CreateSwapChain is passed on
// and no surface has been made.
HRESULT DeviceBase::Initialise() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  HRESULT result = CreateSwapChain();
  if (FAILED(result)) return result;
  SetDefaultStates();
  return D3D_OK;
}

// Fallback size for CreateSwapChain when the presentation parameters leave the width or height at
// zero: the size of the display mode.
void DeviceBase::BackendWindowSize(unsigned* width, unsigned* height) {
  *width = m_displayMode.Width;
  *height = m_displayMode.Height;
}

// Fills the gaps in m_presentation, checks it, and then creates the back buffer and, if asked for,
// the depth-stencil surface, and binds both. All checks come before the first allocation, so a
// failure leaves no half-built pair. The old surfaces must have been released before, because the
// pointers are overwritten.
HRESULT DeviceBase::CreateSwapChain() {
  D3DPRESENT_PARAMETERS& pp = m_presentation;
  if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
    unsigned w = 0, h = 0;
    BackendWindowSize(&w, &h);
    // Each side is filled in on its own: a request of 800x0 in a 1024x768 window becomes 800x768.
    if (pp.BackBufferWidth == 0) pp.BackBufferWidth = w;
    if (pp.BackBufferHeight == 0) pp.BackBufferHeight = h;
  }
  if (pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = m_displayMode.Format;
  if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
  // The zero test is repeated after the fallback, since the window size can itself be zero.
  if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > kMaxTextureSize ||
      pp.BackBufferHeight > kMaxTextureSize || !IsColourFormat(pp.BackBufferFormat) ||
      DescribeFormat(pp.BackBufferFormat).compressed) {
    return D3DERR_INVALIDCALL;
  }
  if (pp.EnableAutoDepthStencil && !DescribeFormat(pp.AutoDepthStencilFormat).depthStencil) {
    return D3DERR_INVALIDCALL;
  }
  D3DSURFACE_DESC colour{pp.BackBufferFormat, D3DRTYPE_SURFACE,    D3DUSAGE_RENDERTARGET,
                         D3DPOOL_DEFAULT,     D3DMULTISAMPLE_NONE, 0,
                         pp.BackBufferWidth,  pp.BackBufferHeight};
  m_backBuffer = new SurfaceImpl(m_core, colour, 0);
  // The render target slot takes its own hold, separate from the one that ReleaseSwapChain gives
  // back. The back buffer therefore stays alive while another target is bound.
  Rebind(m_renderTarget, m_backBuffer);
  if (pp.EnableAutoDepthStencil) {
    D3DSURFACE_DESC depth{pp.AutoDepthStencilFormat, D3DRTYPE_SURFACE,    D3DUSAGE_DEPTHSTENCIL,
                          D3DPOOL_DEFAULT,           D3DMULTISAMPLE_NONE, 0,
                          pp.BackBufferWidth,        pp.BackBufferHeight};
    m_autoDepthStencil = new SurfaceImpl(m_core, depth, 0);
    Rebind(m_depthStencil, m_autoDepthStencil);
  }
  return D3D_OK;
}

// Gives back the device's own holds on the two surfaces. Holds taken by the render target and
// depth-stencil slots are separate and are returned by ReleaseBindings.
void DeviceBase::ReleaseSwapChain() {
  if (m_backBuffer != nullptr) m_backBuffer->Unhold();
  if (m_autoDepthStencil != nullptr) m_autoDepthStencil->Unhold();
  m_backBuffer = nullptr;
  m_autoDepthStencil = nullptr;
}

// Empties the object slots and returns their holds. Render states, stage states and transforms are
// left alone; SetDefaultStates handles those.
void DeviceBase::ReleaseBindings() {
  // The cast is needed because the template deduces its type from both arguments, and a bare
  // nullptr has no pointer type to deduce from.
  for (TextureStore*& texture : m_textures) Rebind(texture, static_cast<TextureStore*>(nullptr));
  for (Stream& stream : m_streams) {
    Rebind(stream.buffer, static_cast<VertexBufferImpl*>(nullptr));
    // Clears the offset and stride only after Rebind has returned the hold; the other way round,
    // the buffer pointer would be lost with its hold still counted.
    stream = Stream{};
  }
  Rebind(m_declaration, static_cast<VertexDeclarationImpl*>(nullptr));
  Rebind(m_renderTarget, static_cast<SurfaceImpl*>(nullptr));
  Rebind(m_depthStencil, static_cast<SurfaceImpl*>(nullptr));
  m_program = ProgramBinding{};
}

// Brings the states, transforms and vertex format to their starting values. Used at construction,
// by Initialise and after a successful Reset, so that a reset device behaves like a new one. Bound
// objects are not touched.
void DeviceBase::SetDefaultStates() {
  // Clears the whole table first, so a state not named below starts at zero and not at the value
  // it had before a reset.
  std::fill(std::begin(m_renderStates), std::end(m_renderStates), 0u);
  // Depth testing starts on only if the device has its own depth-stencil surface, so this must run
  // after m_presentation has been set.
  m_renderStates[D3DRS_ZENABLE] = m_presentation.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  m_renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
  m_renderStates[D3DRS_SHADEMODE] = 2;
  m_renderStates[D3DRS_ZWRITEENABLE] = TRUE;
  m_renderStates[D3DRS_LASTPIXEL] = TRUE;
  m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  m_renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
  m_renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  m_renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  m_renderStates[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  m_renderStates[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  m_renderStates[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  m_renderStates[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  m_renderStates[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
  m_renderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  m_renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  m_renderStates[D3DRS_LIGHTING] = TRUE;
  m_renderStates[D3DRS_COLORVERTEX] = TRUE;
  m_renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
  m_renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  m_renderStates[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  m_renderStates[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  m_renderStates[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  for (unsigned stage = 0; stage < kStageCount; ++stage) {
    DWORD* s = m_stageStates[stage];
    std::fill(s, s + kTextureStageStateCount, 0u);
    // Only stage 0 is active at the start. A disabled colour operation ends the chain of stages,
    // so later stages have no effect until a caller enables them.
    s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage starts with the texture coordinate set of its own number: stage 2 reads set 2.
    s[D3DTSS_TEXCOORDINDEX] = stage;
    DWORD* sampler = m_samplerStates[stage];
    std::fill(sampler, sampler + kSamplerStateCount, 0u);
    sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
  }
  m_world = m_view = m_projection = Identity();
  UseFvf(0);
}

// ---- Recording and the layer's controls ----

void DeviceBase::Record(const std::string& call) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  // The flag is tested again under the lock, as recording may have been switched off since the
  // macro tested it.
  if (m_recording) m_calls.push_back(call);
}

// The flag is kept both here and in the core, and the two must change together under the lock.
void DeviceBase::SetRecording(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  m_recording = on;
  m_core->recording = on;
}

// Returns a copy, so the caller can read the list while other threads go on recording.
std::vector<std::string> DeviceBase::Calls() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  return m_calls;
}

void DeviceBase::ClearCalls() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  m_calls.clear();
}

// Puts the device in the lost state on request. The argument is how many times
// TestCooperativeLevel will answer that it is lost before it allows a reset; zero skips straight
// to the state where Reset is accepted.
void DeviceBase::Lose(unsigned lostAnswers) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("LoseDevice(%u)", lostAnswers));
  m_lost = lostAnswers > 0 ? LostState::Lost : LostState::NotReset;
  m_lostAnswers = lostAnswers;
}

DeviceCursor DeviceBase::Cursor() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  return m_cursor;
}

// The program is an extra binding beside the Direct3D state. It stays until UnbindProgram, another
// BindProgram, a restored draw state or a release of the bindings replaces it.
void DeviceBase::BindProgram(const ProgramBinding& binding) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(
      Format("BindProgram(%s)", binding.program != nullptr ? binding.program->id : "null"));
  m_program = binding;
}

void DeviceBase::UnbindProgram() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD("UnbindProgram()");
  m_program = ProgramBinding{};
}

bool DeviceBase::SupportsProgram(const ProgramDesc&) { return true; }

// A snapshot of the render states, vertex format, stream 0, texture 0 and program. Stage and
// sampler states, transforms, render targets and the other streams and stages are not in it, so
// code that changes those between save and restore has to put them back itself.
class DeviceBase::SavedDrawState {
 public:
  SavedDrawState(const DeviceBase& device)
      : m_declaration(device.m_declaration),
        m_fvf(device.m_fvf),
        m_stream(device.m_streams[0]),
        m_texture(device.m_textures[0]),
        m_program(device.m_program) {
    std::copy(std::begin(device.m_renderStates), std::end(device.m_renderStates), m_renderStates);
    // The snapshot takes its own holds, so the saved objects survive being unbound, or released by
    // the caller, before the restore.
    if (m_declaration != nullptr) m_declaration->Hold();
    if (m_stream.buffer != nullptr) m_stream.buffer->Hold();
    if (m_texture != nullptr) m_texture->Hold();
  }
  ~SavedDrawState() {
    if (m_declaration != nullptr) m_declaration->Unhold();
    if (m_stream.buffer != nullptr) m_stream.buffer->Unhold();
    if (m_texture != nullptr) m_texture->Unhold();
  }
  // Copying is forbidden because a copy would share the pointers without taking holds, and its
  // destructor would return them a second time.
  SavedDrawState(const SavedDrawState&) = delete;
  SavedDrawState& operator=(const SavedDrawState&) = delete;

  DWORD m_renderStates[kRenderStateCount];
  VertexDeclarationImpl* m_declaration;
  DWORD m_fvf;
  Stream m_stream;
  TextureStore* m_texture;
  ProgramBinding m_program;
};

DeviceBase::SavedDrawStatePtr DeviceBase::SaveDrawState() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  // The pointer carries its own deleter, so code that sees only the declaration of SavedDrawState
  // can still destroy one.
  return SavedDrawStatePtr(new SavedDrawState(*this), [](SavedDrawState* state) { delete state; });
}

// Consumes the snapshot. The slots take their own holds through Rebind, so they stay valid when
// the snapshot returns its holds at its end. The state must not be null.
void DeviceBase::RestoreDrawState(SavedDrawStatePtr state) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  std::copy(std::begin(state->m_renderStates), std::end(state->m_renderStates), m_renderStates);
  Rebind(m_declaration, state->m_declaration);
  // Uses UseFvf and not SetFVF, which would drop the declaration restored on the line before.
  UseFvf(state->m_fvf);
  Rebind(m_streams[0].buffer, state->m_stream.buffer);
  m_streams[0].offset = state->m_stream.offset;
  m_streams[0].stride = state->m_stream.stride;
  Rebind(m_textures[0], state->m_texture);
  m_program = state->m_program;
}

// ---- Cooperative level, reset, present ----

HRESULT DeviceBase::TestCooperativeLevel() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD("TestCooperativeLevel()");
  switch (m_lost) {
    case LostState::Ok:
      return D3D_OK;
    case LostState::Lost:
      // The counter reaches zero on the last lost answer, which still reports lost; the new state
      // shows from the next call.
      if (m_lostAnswers > 0 && --m_lostAnswers > 0) return D3DERR_DEVICELOST;
      m_lost = LostState::NotReset;
      return D3DERR_DEVICELOST;
    case LostState::NotReset:
      return D3DERR_DEVICENOTRESET;
  }
  return D3D_OK;
}

// Nothing is evicted; the call is recorded and reported as done.
HRESULT DeviceBase::EvictManagedResources() {
  VANTRELL_RECORD("EvictManagedResources()");
  return D3D_OK;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = m_caps;
  return D3D_OK;
}

HRESULT DeviceBase::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (mode == nullptr || swapChain != 0) return D3DERR_INVALIDCALL;
  *mode = m_displayMode;
  return D3D_OK;
}

HRESULT DeviceBase::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (parameters == nullptr) return D3DERR_INVALIDCALL;
  *parameters = m_creation;
  return D3D_OK;
}

// Rebuilds the surfaces with new parameters and returns the device to its default state. It is
// refused while the device still counts as lost. After success the bindings are gone, and callers
// must set their textures, streams and states again.
HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* parameters) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(parameters == nullptr ? std::string("Reset(null)")
                                        : Format("Reset(%u,%u,%u)", parameters->BackBufferWidth,
                                                 parameters->BackBufferHeight,
                                                 unsigned(parameters->BackBufferFormat)));
  if (parameters == nullptr) return D3DERR_INVALIDCALL;
  if (m_lost == LostState::Lost) return D3DERR_DEVICELOST;
  // As on Windows, every default-pool resource that callers still hold (the back
  // buffer and depth-stencil surface included) must be released before a reset.
  for (ResourceBase* resource : m_core->defaultPool) {
    // Checked before anything is released, so a refusal leaves bindings and surfaces as they were.
    // The device's own holds can not count here, as it still holds the back buffer at this point.
    if (resource->BlocksReset()) {
      // A refused reset marks even a working device as not reset, so Present fails until a later
      // Reset succeeds.
      m_lost = LostState::NotReset;
      return D3DERR_INVALIDCALL;
    }
  }
  // Bindings go before the swap chain, and both before CreateSwapChain, which overwrites the
  // surface pointers without releasing them.
  ReleaseBindings();
  ReleaseSwapChain();
  D3DPRESENT_PARAMETERS previous = m_presentation;
  m_presentation = *parameters;
  HRESULT result = CreateSwapChain();
  if (FAILED(result)) {
    // Goes back to the former settings, whose size and format gaps were filled in earlier, and
    // builds surfaces from them. The caller still gets the first error, and the device stays not
    // reset.
    m_presentation = previous;
    CreateSwapChain();
    m_lost = LostState::NotReset;
    return result;
  }
  *parameters = m_presentation;
  SetDefaultStates();
  // A scene left open before the reset does not carry over, so the caller begins a new one.
  m_inScene = false;
  m_lost = LostState::Ok;
  m_lostAnswers = 0;
  // Called last, when the new surfaces, default states and working status are already in place for
  // the backend to read.
  BackendAfterReset();
  return D3D_OK;
}

// Shows the frame and then spends the upload budget on waiting textures, so uploads advance only
// through frames that are presented. The rectangles and window arguments are ignored.
HRESULT DeviceBase::Present(const RECT*, const RECT*, plat::WindowHandle, const void*) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD("Present()");
  // Both the lost and the not-reset state give the same answer; TestCooperativeLevel tells them
  // apart.
  if (m_lost != LostState::Ok) return D3DERR_DEVICELOST;
  const HRESULT result = BackendPresent();
  UploadPendingTextures();
  return result;
}

// ---- Uploads of textures filled on other threads ----

void DeviceBase::SetUploadBudget(std::size_t bytesPerFrame) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  m_core->uploadBudget = bytesPerFrame;
}

// Reports the number of waiting textures, the bytes they still need and the budget per frame. The
// three pointers are written without a test, so none may be null.
void DeviceBase::PendingUploads(unsigned* textures, unsigned long long* bytes,
                                unsigned long long* budget) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  *budget = m_core->uploadBudget;
  *textures = unsigned(m_core->pendingUploads.size());
  *bytes = 0;
  for (TextureStore* texture : m_core->pendingUploads) *bytes += texture->BytesToUpload();
}

// Oldest first. A texture being written now (its filling thread holds a lock of one of
// its images) waits for a later frame.
void DeviceBase::UploadPendingTextures() {
  const std::size_t budget = m_core->uploadBudget;
  std::size_t spent = 0;
  for (auto next = m_core->pendingUploads.begin();
       next != m_core->pendingUploads.end() && spent < budget;) {
    TextureStore* texture = *next++;  // (an upload finished takes the texture out)
    if (texture->BeingWritten()) continue;
    // Each texture gets what the earlier ones left: with a budget of 1000000 and 700000 spent by
    // the first, the second may use 300000. The total can pass the budget slightly, because
    // UploadTexture sends at least one run of rows.
    spent += UploadTexture(texture, budget - spent);
  }
}

// The loop ends only because LeaveUploads takes the texture out of the list.
void DeviceBase::DropPendingUploads() {
  while (!m_core->pendingUploads.empty()) m_core->LeaveUploads(m_core->pendingUploads.front());
}

// Uploads a texture from where the last call stopped, face by face and level by level within a
// face, and returns the bytes spent. The position is kept in m_uploadImage and m_uploadRow, so a
// large texture can spread over several frames. The texture leaves the pending list once its last
// image is done.
std::size_t DeviceBase::UploadTexture(TextureStore* texture, std::size_t budget) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  // Nothing is left to send if the backend owns the contents or they have not changed, so the
  // texture only leaves the list.
  if (texture->m_backendOwns || !texture->m_dirty) {
    m_core->LeaveUploads(texture);
    return 0;
  }
  const UINT images = texture->Faces() * texture->Levels();
  const std::size_t from = texture->UploadedBytes();
  std::size_t spent = 0;
  // The first pass runs whatever the budget, so a texture whose single row costs more than the
  // budget still moves forward each frame.
  while (texture->m_uploadImage < images && (spent == 0 || spent < budget)) {
    // Images are numbered with the level running fastest: in a cube texture with 3 levels, image 7
    // is face 2, level 1.
    const UINT face = texture->m_uploadImage / texture->Levels();
    const UINT level = texture->m_uploadImage % texture->Levels();
    const Image& image = texture->ImageAt(face, level);
    // Compressed formats store 4 pixel rows as one row of blocks, and the pitch is the size of
    // that row of blocks. Uploads must therefore stop on multiples of 4 rows, except at the bottom
    // edge.
    const unsigned rowsPerUnit = DescribeFormat(image.format).compressed ? 4 : 1;
    const UINT first = texture->m_uploadRow;
    UINT rows = image.height - first;
    if (image.pitch > 0 && rows > 0) {
      // Whole runs that still fit. With a pitch of 1024 and a budget of 100000, 97 rows are sent
      // for 99328 bytes; the 672 left over hold no further row, so the next pass stops and row 97
      // waits for the next frame.
      std::size_t units = (budget - spent) / image.pitch;
      if (units == 0 && spent > 0) break;  // the next run of rows is for the next frame
      units = std::max<std::size_t>(units, 1);
      if (units * rowsPerUnit < rows) rows = UINT(units * rowsPerUnit);
      BackendUploadRows(texture, face, level, first, rows);
      // Rounds up, as a partial block row costs a full one: a compressed level 2 rows high counts
      // as one pitch.
      spent += std::size_t((rows + rowsPerUnit - 1) / rowsPerUnit) * image.pitch;
    }
    // An image with no rows or no pitch sends nothing but still passes here, so the loop moves on
    // to the next image.
    if (first + rows >= image.height) {
      ++texture->m_uploadImage;
      texture->m_uploadRow = 0;
    } else {
      texture->m_uploadRow = first + rows;
    }
  }
  VANTRELL_RECORD(Format("UploadTexture(%u,%u,%zu,%zu)", texture->ImageAt(0, 0).width,
                         texture->ImageAt(0, 0).height, from, texture->UploadedBytes()));
  if (texture->m_uploadImage >= images) {
    // Cleared only after the last image, so a texture interrupted by the budget is still seen as
    // dirty on the next call.
    texture->m_dirty = false;
    m_core->LeaveUploads(texture);
  }
  return spent;
}

// Only buffer 0 of swap chain 0 exists, whatever BackBufferCount says. The caller receives a
// reference and has to release it before a Reset.
HRESULT DeviceBase::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (surface == nullptr || swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO ||
      m_backBuffer == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  m_backBuffer->AddRef();
  *surface = m_backBuffer;
  return D3D_OK;
}

// ---- Resource creation ----

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                  void**) {
  VANTRELL_RECORD(Format("CreateTexture(%u,%u,%u,0x%x,%u,%u)", width, height, levels,
                         unsigned(usage), unsigned(format), unsigned(pool)));
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  FormatInfo info = DescribeFormat(format);
  bool target = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
  // Targets must be in the default pool, dynamic textures can not be managed, and a depth format
  // and the depth-stencil usage are accepted only together.
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
      !info.known || (target && pool != D3DPOOL_DEFAULT) ||
      ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) ||
      (info.depthStencil && (usage & D3DUSAGE_DEPTHSTENCIL) == 0) ||
      ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 && !info.depthStencil)) {
    return D3DERR_INVALIDCALL;
  }
  UINT chain = FullChain(width, height);
  // Zero asks for the full chain, but a render target or depth texture gets a single level.
  if (levels == 0) levels = target ? 1 : chain;
  if (levels > chain) return D3DERR_INVALIDCALL;
  *texture = new TextureImpl(m_core, width, height, levels, usage, format, pool);
  return D3D_OK;
}

// Follows the rules of CreateTexture with one edge length for both sides, but refuses render
// targets and depth formats altogether.
HRESULT DeviceBase::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture9** texture, void**) {
  VANTRELL_RECORD(Format("CreateCubeTexture(%u,%u,0x%x,%u,%u)", edgeLength, levels, unsigned(usage),
                         unsigned(format), unsigned(pool)));
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  FormatInfo info = DescribeFormat(format);
  if (edgeLength == 0 || edgeLength > kMaxTextureSize || !info.known || info.depthStencil ||
      (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0) {
    return D3DERR_INVALIDCALL;
  }
  UINT chain = FullChain(edgeLength, edgeLength);
  if (levels == 0) levels = chain;
  if (levels > chain) return D3DERR_INVALIDCALL;
  *texture = new CubeTextureImpl(m_core, edgeLength, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void**) {
  VANTRELL_RECORD(Format("CreateVertexBuffer(%u,0x%x,0x%x,%u)", length, unsigned(usage),
                         unsigned(fvf), unsigned(pool)));
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  // Dynamic buffers can not be in the managed pool, the same rule as for textures.
  if (length == 0 || length > kMaxVertexBufferBytes ||
      ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED)) {
    return D3DERR_INVALIDCALL;
  }
  *buffer = new VertexBufferImpl(m_core, length, usage, fvf, pool);
  return D3D_OK;
}

// The multisample and discard arguments are accepted but ignored; the surface is always made
// without multisampling.
HRESULT DeviceBase::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                              IDirect3DSurface9** surface, void**) {
  VANTRELL_RECORD(Format("CreateDepthStencilSurface(%u,%u,%u)", width, height, unsigned(format)));
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
      !DescribeFormat(format).depthStencil) {
    return D3DERR_INVALIDCALL;
  }
  D3DSURFACE_DESC desc{format,
                       D3DRTYPE_SURFACE,
                       D3DUSAGE_DEPTHSTENCIL,
                       D3DPOOL_DEFAULT,
                       D3DMULTISAMPLE_NONE,
                       0,
                       width,
                       height};
  *surface = new SurfaceImpl(m_core, desc, 1);
  return D3D_OK;
}

// Copies the elements up to the end marker, whose stream number is 0xFF, so the caller's array may
// go away afterwards. The array must have that marker.
HRESULT DeviceBase::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) {
  VANTRELL_RECORD("CreateVertexDeclaration()");
  if (elements == nullptr || declaration == nullptr) return D3DERR_INVALIDCALL;
  *declaration = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  for (int i = 0; elements[i].Stream != 0xFF; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    // At most 64 elements are accepted, which also bounds the reading of an array without its
    // marker. The stream check matters later: VerticesInsideStreams uses the number as an index
    // into m_streams without testing it.
    if (i >= 64 || e.Stream >= kStreamCount || e.Type > D3DDECLTYPE_USHORT4N)
      return D3DERR_INVALIDCALL;
    list.push_back(e);
  }
  *declaration = new VertexDeclarationImpl(std::move(list));
  return D3D_OK;
}

// ---- Targets and copies ----

HRESULT DeviceBase::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* dest, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE filter) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(
      Format("StretchRect(%s,%s,%u)", Pointer(source), Pointer(dest), unsigned(filter)));
  SurfaceImpl* src = AsSurface(source);
  SurfaceImpl* dst = AsSurface(dest);
  if (src == nullptr || dst == nullptr || src == dst) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& sd = src->Desc();
  const D3DSURFACE_DESC& dd = dst->Desc();
  if (DescribeFormat(sd.Format).depthStencil || DescribeFormat(dd.Format).depthStencil ||
      DescribeFormat(sd.Format).compressed || DescribeFormat(dd.Format).compressed) {
    return D3DERR_INVALIDCALL;
  }
  RECT s = sourceRect != nullptr ? *sourceRect : RECT{0, 0, LONG(sd.Width), LONG(sd.Height)};
  RECT d = destRect != nullptr ? *destRect : RECT{0, 0, LONG(dd.Width), LONG(dd.Height)};
  // Right and bottom are exclusive, so a right edge of 640 fits a surface 640 wide. The signs are
  // checked first, because a negative value cast to UINT would become a huge one.
  auto inside = [](const RECT& r, const D3DSURFACE_DESC& desc) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           UINT(r.right) <= desc.Width && UINT(r.bottom) <= desc.Height;
  };
  if (!inside(s, sd) || !inside(d, dd)) return D3DERR_INVALIDCALL;
  // On a lost device the copy is skipped but reported as done. The test comes after the argument
  // checks, so wrong calls fail in either state.
  if (m_lost != LostState::Ok) return D3D_OK;
  return BackendStretchRect(src, s, dst, d, filter);
}

// Only surfaces created with the render target usage are accepted, and the depth-stencil binding
// is left as it is.
HRESULT DeviceBase::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetRenderTarget(%u,%s)", unsigned(index), Pointer(surface)));
  SurfaceImpl* target = AsSurface(surface);
  // One render target; target 0 can not be emptied.
  if (index != 0 || target == nullptr || (target->Desc().Usage & D3DUSAGE_RENDERTARGET) == 0) {
    return D3DERR_INVALIDCALL;
  }
  Rebind(m_renderTarget, target);
  return D3D_OK;
}

// The caller gets a new reference to release. With no target bound the output is null and the
// result D3DERR_NOTFOUND.
HRESULT DeviceBase::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (surface == nullptr || index != 0) return D3DERR_INVALIDCALL;
  *surface = m_renderTarget;
  if (m_renderTarget == nullptr) return D3DERR_NOTFOUND;
  m_renderTarget->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetDepthStencilSurface(%s)", Pointer(surface)));
  SurfaceImpl* depth = AsSurface(surface);
  // A null surface is allowed and removes the depth buffer. The test uses the original pointer, so
  // a surface that AsSurface can not convert is refused and not taken for null.
  if (surface != nullptr &&
      (depth == nullptr || (depth->Desc().Usage & D3DUSAGE_DEPTHSTENCIL) == 0)) {
    return D3DERR_INVALIDCALL;
  }
  Rebind(m_depthStencil, depth);
  return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = m_depthStencil;
  if (m_depthStencil == nullptr) return D3DERR_NOTFOUND;
  m_depthStencil->AddRef();
  return D3D_OK;
}

// ---- Scenes, clearing, drawing ----

HRESULT DeviceBase::BeginScene() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD("BeginScene()");
  if (m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = true;
  return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD("EndScene()");
  if (!m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = false;
  return D3D_OK;
}

// A count without rectangles, or flags with none of the three low bits for target, depth and
// stencil, is refused.
HRESULT DeviceBase::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("Clear(%u,0x%x,0x%08x,%g,%u)", unsigned(count), unsigned(flags),
                         unsigned(color), double(z), unsigned(stencil)));
  if ((count > 0 && rects == nullptr) || (flags & 7u) == 0) return D3DERR_INVALIDCALL;
  // Asking to clear depth or stencil without such a surface is an error, even if the colour target
  // is to be cleared in the same call.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && m_depthStencil == nullptr)
    return D3DERR_INVALIDCALL;
  if (m_lost != LostState::Ok || m_renderTarget == nullptr) return D3D_OK;
  return BackendClear(count, rects, flags, color, z, stencil);
}

// Turns the primitive count into a vertex count, checks that the bound buffers hold that many, and
// draws. Four triangles need 12 vertices as a list but 6 as a strip or fan. On a lost device a
// valid draw is dropped and reported as done.
HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("DrawPrimitive(%u,%u,%u)", unsigned(type), startVertex, primitiveCount));
  UINT vertices = 0;
  switch (type) {
    case D3DPT_POINTLIST:
      vertices = primitiveCount;
      break;
    case D3DPT_LINELIST:
      vertices = primitiveCount * 2;
      break;
    case D3DPT_LINESTRIP:
      vertices = primitiveCount + 1;
      break;
    case D3DPT_TRIANGLELIST:
      vertices = primitiveCount * 3;
      break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      vertices = primitiveCount + 2;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  if (primitiveCount == 0 || Elements().empty()) return D3DERR_INVALIDCALL;
  // Has to follow the test for zero primitives, as the range check subtracts one from the vertex
  // count.
  if (!VerticesInsideStreams(startVertex, vertices)) return D3DERR_INVALIDCALL;
  if (m_lost != LostState::Ok || m_renderTarget == nullptr) return D3D_OK;
  return BackendDraw(type, startVertex, vertices);
}

// ---- The device cursor ----

HRESULT DeviceBase::SetCursorProperties(UINT hotSpotX, UINT hotSpotY,
                                        IDirect3DSurface9* cursorBitmap) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(
      Format("SetCursorProperties(%u,%u,%s)", hotSpotX, hotSpotY, Pointer(cursorBitmap)));
  SurfaceImpl* surface = AsSurface(cursorBitmap);
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& desc = surface->Desc();
  if (desc.Format != D3DFMT_A8R8G8B8 || desc.Width == 0 || desc.Height == 0 ||
      hotSpotX >= desc.Width || hotSpotY >= desc.Height) {
    return D3DERR_INVALIDCALL;
  }
  D3DLOCKED_RECT locked{};
  if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
  // A8R8G8B8 is stored B, G, R, A in memory.
  std::vector<std::uint8_t> rgba(std::size_t(desc.Width) * desc.Height * 4);
  for (UINT y = 0; y < desc.Height; ++y) {
    // Rows are found by the pitch, which can be larger than width times 4, while the output has no
    // gaps.
    const std::uint8_t* row = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
    std::uint8_t* out = rgba.data() + std::size_t(y) * desc.Width * 4;
    for (UINT x = 0; x < desc.Width; ++x, row += 4, out += 4) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
      out[3] = row[3];
    }
  }
  // Unlocked before the backend is asked, so the surface is not left locked if the image is
  // refused.
  surface->UnlockRect();
  // A window system without colour pointers (a headless display) refuses the image.
  if (!BackendSetCursorImage(rgba, desc.Width, desc.Height, hotSpotX, hotSpotY))
    return D3DERR_NOTAVAILABLE;
  // The stored cursor changes only after the backend has accepted the image; a refusal leaves the
  // former one in place.
  m_cursor.width = desc.Width;
  m_cursor.height = desc.Height;
  m_cursor.hotSpotX = hotSpotX;
  m_cursor.hotSpotY = hotSpotY;
  m_cursor.rgba = std::move(rgba);
  return D3D_OK;
}

void DeviceBase::SetCursorPosition(int x, int y, DWORD flags) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetCursorPosition(%d,%d,%u)", x, y, unsigned(flags)));
  m_cursor.x = x;
  m_cursor.y = y;
  BackendSetCursorPosition(x, y);
}

// Returns whether the cursor was shown before the call, not whether it is shown now.
BOOL DeviceBase::ShowCursor(BOOL show) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("ShowCursor(%d)", show ? 1 : 0));
  const bool previous = m_cursor.shown;
  m_cursor.shown = show != FALSE;
  BackendShowCursor(m_cursor.shown);
  return previous ? TRUE : FALSE;
}

// Checks that the last vertex of a draw lies inside its buffer for each element of the vertex
// format. Vertex count must be at least 1.
bool DeviceBase::VerticesInsideStreams(UINT startVertex, UINT vertexCount) const {
  // Bytes per element, indexed by the declaration type. A type past the end of the table is
  // counted as 16 bytes, the largest size in it.
  static const std::uint64_t kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8};
  for (const D3DVERTEXELEMENT9& element : Elements()) {
    const Stream& stream = m_streams[element.Stream];
    // An element whose stream has no buffer is skipped and does not make the draw fail.
    if (stream.buffer == nullptr) continue;
    // A stream set with stride zero falls back to the stride computed from the vertex format code.
    std::uint64_t stride = stream.stride != 0 ? stream.stride : m_fvfStride;
    std::uint64_t size = element.Type < std::size(kSizes) ? kSizes[element.Type] : 16;
    // Calculated in 64 bits, so large start vertices and strides do not wrap. For 3 vertices from
    // 0 with stride 20 and an 8-byte element at offset 12, the end is 2 * 20 + 12 + 8 = 60, so a
    // buffer of 60 bytes is just enough.
    std::uint64_t end = stream.offset + (std::uint64_t(startVertex) + vertexCount - 1) * stride +
                        element.Offset + size;
    if (end > stream.buffer->Bytes().size()) return false;
  }
  return true;
}

// ---- State ----

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetTransform(%u)", unsigned(state)));
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      m_world = *matrix;
      return D3D_OK;
    case D3DTS_VIEW:
      m_view = *matrix;
      return D3D_OK;
    case D3DTS_PROJECTION:
      m_projection = *matrix;
      return D3D_OK;
    default:
      return D3D_OK;
  }
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      *matrix = m_world;
      return D3D_OK;
    case D3DTS_VIEW:
      *matrix = m_view;
      return D3D_OK;
    case D3DTS_PROJECTION:
      *matrix = m_projection;
      return D3D_OK;
    default:
      *matrix = Identity();
      return D3D_OK;
  }
}

// Stores the value unchecked; only the state number is tested. The cast to DWORD turns a negative
// number into a large one, so one comparison covers both ends of the table.
HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetRenderState(%u,%u)", unsigned(state), unsigned(value)));
  if (DWORD(state) >= kRenderStateCount) return D3DERR_INVALIDCALL;
  m_renderStates[state] = value;
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (value == nullptr || DWORD(state) >= kRenderStateCount) return D3DERR_INVALIDCALL;
  *value = m_renderStates[state];
  return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetTexture(%u,%s)", unsigned(stage), Pointer(texture)));
  if (stage >= kStageCount) return D3DERR_INVALIDCALL;
  // Plain and cube textures arrive through the same base interface and are bound as their common
  // store. An object that is not one of this layer's textures gives null and is refused.
  TextureStore* store = texture != nullptr ? AsTextureStore(texture) : nullptr;
  if (texture != nullptr && store == nullptr) return D3DERR_INVALIDCALL;
  Rebind(m_textures[stage], store);
  return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(
      Format("SetTextureStageState(%u,%u,%u)", unsigned(stage), unsigned(type), unsigned(value)));
  if (stage >= kStageCount || DWORD(type) >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
  m_stageStates[stage][type] = value;
  return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (value == nullptr || stage >= kStageCount || DWORD(type) >= kTextureStageStateCount)
    return D3DERR_INVALIDCALL;
  *value = m_stageStates[stage][type];
  return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(
      Format("SetSamplerState(%u,%u,%u)", unsigned(sampler), unsigned(type), unsigned(value)));
  if (sampler >= kStageCount || DWORD(type) >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  m_samplerStates[sampler][type] = value;
  return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (value == nullptr || sampler >= kStageCount || DWORD(type) >= kSamplerStateCount)
    return D3DERR_INVALIDCALL;
  *value = m_samplerStates[sampler][type];
  return D3D_OK;
}

// A declaration and a vertex format code exclude each other, so setting one clears the other. A
// null declaration leaves the device with neither.
HRESULT DeviceBase::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetVertexDeclaration(%s)", Pointer(declaration)));
  VertexDeclarationImpl* impl = dynamic_cast<VertexDeclarationImpl*>(declaration);
  if (declaration != nullptr && impl == nullptr) return D3DERR_INVALIDCALL;
  Rebind(m_declaration, impl);
  UseFvf(0);
  return D3D_OK;
}

// The counterpart of SetVertexDeclaration: the code becomes the source of the vertex layout, and
// the declaration is unbound and its hold returned.
HRESULT DeviceBase::SetFVF(DWORD fvf) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(Format("SetFVF(0x%x)", unsigned(fvf)));
  UseFvf(fvf);
  Rebind(m_declaration, static_cast<VertexDeclarationImpl*>(nullptr));
  return D3D_OK;
}

// Only null, which means no shader, is accepted. Programs come in through BindProgram.
HRESULT DeviceBase::SetVertexShader(IDirect3DVertexShader9* shader) {
  VANTRELL_RECORD(Format("SetVertexShader(%s)", Pointer(shader)));
  return shader == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::SetPixelShader(IDirect3DPixelShader9* shader) {
  VANTRELL_RECORD(Format("SetPixelShader(%s)", Pointer(shader)));
  return shader == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes,
                                    UINT stride) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  VANTRELL_RECORD(
      Format("SetStreamSource(%u,%s,%u,%u)", stream, Pointer(buffer), offsetInBytes, stride));
  if (stream >= kStreamCount) return D3DERR_INVALIDCALL;
  // The cast gives null for a buffer made by another implementation, which is refused; a null
  // buffer is allowed and empties the stream.
  VertexBufferImpl* impl = dynamic_cast<VertexBufferImpl*>(buffer);
  if (buffer != nullptr && impl == nullptr) return D3DERR_INVALIDCALL;
  Rebind(m_streams[stream].buffer, impl);
  m_streams[stream].offset = offsetInBytes;
  m_streams[stream].stride = stride;
  return D3D_OK;
}

// Indexed drawing has no support here, so only null can be set.
HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* indices) {
  VANTRELL_RECORD(Format("SetIndices(%s)", Pointer(indices)));
  return indices == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
}

// Caches the element list and stride derived from a vertex format code, so that repeated SetFVF
// calls with the same code cost nothing.
void DeviceBase::UseFvf(DWORD fvf) {
  // The second test checks that the cached list fits the code: zero must have an empty list and
  // any other code a filled one. If not, the list is built again although the code is the same.
  if (fvf == m_fvf && (fvf == 0) == m_fvfElements.empty()) return;
  m_fvf = fvf;
  m_fvfElements = ElementsOfFvf(fvf);
  m_fvfStride = StrideOfFvf(fvf);
}

// Gives null when the device is null or is not one of this layer's devices, so callers have to
// test the result.
DeviceBase* AsDevice(IDirect3DDevice9* device) { return dynamic_cast<DeviceBase*>(device); }

}  // namespace plat::d3d9
