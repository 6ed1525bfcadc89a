// The Direct3D object: adapters, display modes, the fixed capabilities record and
// device creation for the selected backend; and the layer's own controls.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "compat/d3d9/DeviceBase.h"
#include "compat/d3d9/Direct3DAdapter.h"
#include "compat/d3d9/Formats.h"

namespace plat::d3d9 {

namespace {

// Keeps the process-wide choice of backend and the null adapter's setup, and builds the objects
// that answer for them. Direct3DCreate9 copies both under the mutex into a new Direct3DImpl, which
// answers adapter queries from its own copy, so a later SetBackend or SetNullAdapterSetup reaches
// only objects created afterwards. CreateDevice packs that copy and the caller's parameters into a
// DeviceBase::Setup and hands it to the factory of the object's backend. The device controls
// further down turn the interface pointer into a DeviceBase through AsDevice and forward to it.
std::mutex g_setupMutex;
Backend g_backend = Backend::OpenGL;
// Filled during static initialisation by a function defined further down, so that function must
// not come to depend on globals of this file that are initialised later.
NullAdapterSetup g_nullSetup = DefaultNullAdapterSetup();

// GetDeviceCaps and CreateDevice both take their record from here, so the object and the setup
// given to a new device agree. The record starts zeroed, so a capability not named below reads as
// absent.
D3DCAPS9 FixedCaps(UINT adapter, D3DDEVTYPE type) {
  D3DCAPS9 caps{};
  caps.DeviceType = type;
  caps.AdapterOrdinal = adapter;
  caps.Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
  caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps.CursorCaps = D3DCURSORCAPS_COLOR | D3DCURSORCAPS_LOWRES;
  caps.DevCaps =
      D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                           D3DPMISCCAPS_INDEPENDENTWRITEMASKS | D3DPMISCCAPS_SEPARATEALPHABLEND |
                           D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS |
                           D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
  caps.RasterCaps =
      D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
  caps.TextureCaps = 0;  // sizes need not be powers of two
  caps.MaxTextureWidth = 8192;
  caps.MaxTextureHeight = 8192;
  caps.MaxPrimitiveCount = 0xFFFFF;
  // Equals kStreamCount, the size of the device's stream array; change the two together.
  caps.MaxStreams = 8;
  caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
  caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
  caps.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
  caps.NumSimultaneousRTs = 1;
  caps.MaxVShaderInstructionsExecuted = 65535;
  caps.MaxPShaderInstructionsExecuted = 65535;
  return caps;
}

// A list of what is accepted: a format added elsewhere is refused as a render target until it is
// named here.
bool IsRenderTargetFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R5G6B5:
    case D3DFMT_R32F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A32B32G32R32F:
      return true;
    default:
      return false;
  }
}

class Direct3DImpl final : public IDirect3D9, public Counted {
 public:
  // Both members are set here and not changed afterwards, which is why the methods read them
  // without taking the setup mutex.
  Direct3DImpl(Backend backend, AdapterFacts facts)
      : m_backend(backend), m_facts(std::move(facts)) {}
  VANTRELL_COUNTED_METHODS

  UINT GetAdapterCount() override { return UINT(m_facts.descriptions.size()); }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
    if (identifier == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    std::memset(identifier, 0, sizeof *identifier);
    // Copying at most one byte less than the field, into memory just zeroed, keeps the terminating
    // zero even when a long description is cut.
    std::strncpy(identifier->Description, m_facts.descriptions[adapter].c_str(),
                 sizeof identifier->Description - 1);
    std::strncpy(identifier->Driver, m_backend == Backend::Null ? "null" : "opengl",
                 sizeof identifier->Driver - 1);
    std::strncpy(identifier->DeviceName, "display", sizeof identifier->DeviceName - 1);
    return D3D_OK;
  }

  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    // Modes are listed for X8R8G8B8 alone, and all adapters share the one list. A bad adapter or
    // another format counts as zero modes rather than as an error.
    if (adapter >= GetAdapterCount() || format != D3DFMT_X8R8G8B8) return 0;
    return UINT(m_facts.modes.size());
  }

  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                           D3DDISPLAYMODE* displayMode) override {
    // The count also vets adapter and format: for either being wrong it is 0, so even mode 0 fails
    // (0 >= 0). With the nine default modes, index 8 is the last accepted.
    if (displayMode == nullptr || mode >= GetAdapterModeCount(adapter, format))
      return D3DERR_INVALIDCALL;
    *displayMode = m_facts.modes[mode];
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (mode == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    *mode = m_facts.desktop;
    return D3D_OK;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE type, D3DFORMAT checkFormat) override {
    // An unknown adapter format is a faulty call, while an unknown checked format below is a valid
    // question answered with "not available".
    if (adapter >= GetAdapterCount() || !DescribeFormat(adapterFormat).known)
      return D3DERR_INVALIDCALL;
    FormatInfo info = DescribeFormat(checkFormat);
    if (!info.known) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && !IsRenderTargetFormat(checkFormat))
      return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 && !info.depthStencil) return D3DERR_NOTAVAILABLE;
    // Without the depth-stencil usage a depth format passes only as a plain surface; a texture of
    // that format has to ask with the usage flag.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) == 0 && info.depthStencil && type != D3DRTYPE_SURFACE) {
      return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (caps == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    *caps = FixedCaps(adapter, type);
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, plat::WindowHandle focusWindow, DWORD flags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
    // The output pointer is cleared before the remaining checks, so a call refused by them leaves
    // the caller with null and not a stale pointer.
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (parameters == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (m_facts.failDeviceCreation) return D3DERR_NOTAVAILABLE;
    DeviceBase::Setup setup;
    setup.creation = D3DDEVICE_CREATION_PARAMETERS{adapter, type, focusWindow, flags};
    setup.presentation = *parameters;
    setup.caps = FixedCaps(adapter, type);
    setup.displayMode = m_facts.desktop;
    HRESULT result = m_backend == Backend::Null ? CreateNullDevice(setup, device)
                                                : CreateOpenGLDevice(setup, device);
    // The caller gets back the parameters the device settled on, which can differ from those
    // passed in, as when a back buffer of size 0 takes the window's size. This happens only on
    // success, since the device is read for it.
    if (SUCCEEDED(result)) *parameters = AsDevice(*device)->Presentation();
    return result;
  }

 private:
  Backend m_backend;
  AdapterFacts m_facts;
};

}  // namespace

NullAdapterSetup DefaultNullAdapterSetup() {
  NullAdapterSetup setup;
  static const UINT kSizes[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720}, {1280, 800},
                                   {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080}};
  // EnumAdapterModes indexes the modes in this order: mode 0 is 640x480 and mode 8 is 1920x1080,
  // each at 60 Hz.
  for (const auto& size : kSizes)
    setup.modes.push_back(D3DDISPLAYMODE{size[0], size[1], 60, D3DFMT_X8R8G8B8});
  return setup;
}

void SetBackend(Backend backend) {
  std::lock_guard<std::mutex> lock(g_setupMutex);
  g_backend = backend;
}

Backend CurrentBackend() {
  std::lock_guard<std::mutex> lock(g_setupMutex);
  return g_backend;
}

// The setup is copied under the lock. It has no effect on objects created while the OpenGL backend
// is selected, as their facts come from OpenGLAdapterFacts.
void SetNullAdapterSetup(const NullAdapterSetup& setup) {
  std::lock_guard<std::mutex> lock(g_setupMutex);
  g_nullSetup = setup;
}

// Unlike the recording and upload controls below, which do nothing when AsDevice yields null, this
// one reports the failure.
HRESULT LoseDevice(IDirect3DDevice9* device, unsigned lostAnswers) {
  DeviceBase* base = AsDevice(device);
  if (base == nullptr) return D3DERR_INVALIDCALL;
  base->Lose(lostAnswers);
  return D3D_OK;
}

void SetCallRecording(IDirect3DDevice9* device, bool on) {
  if (DeviceBase* base = AsDevice(device)) base->SetRecording(on);
}

// Answers a copy of the record, so clearing the calls or recording more leaves the result as it
// was.
std::vector<std::string> RecordedCalls(IDirect3DDevice9* device) {
  DeviceBase* base = AsDevice(device);
  return base != nullptr ? base->Calls() : std::vector<std::string>{};
}

void ClearRecordedCalls(IDirect3DDevice9* device) {
  if (DeviceBase* base = AsDevice(device)) base->ClearCalls();
}

void SetUploadBudget(IDirect3DDevice9* device, std::size_t bytesPerFrame) {
  if (DeviceBase* base = AsDevice(device)) base->SetUploadBudget(bytesPerFrame);
}

PendingUploads GetPendingUploads(IDirect3DDevice9* device) {
  PendingUploads pending;
  if (DeviceBase* base = AsDevice(device))
    base->PendingUploads(&pending.textures, &pending.bytes, &pending.budget);
  return pending;
}

std::string RendererName(IDirect3DDevice9* device) {
  DeviceBase* base = AsDevice(device);
  return base != nullptr ? base->BackendRendererName() : std::string();
}

bool PresentsWithoutCopy(IDirect3DDevice9* device) {
  DeviceBase* base = AsDevice(device);
  return base != nullptr && base->BackendPresentsWithoutCopy();
}

bool GetDeviceCursor(IDirect3DDevice9* device, DeviceCursor* cursor) {
  DeviceBase* base = AsDevice(device);
  if (base == nullptr || cursor == nullptr) return false;
  *cursor = base->Cursor();
  return true;
}

namespace {
// Unknown until a backend learns it: a plausible amount for a desktop adapter.
std::atomic<unsigned long long> g_videoMemory{512ull << 20};
}  // namespace

// One value for the whole process: the last write wins, whichever device made it. Being atomic, it
// needs no lock. Until the first write VideoMemoryBytes answers 512 << 20, that is 536870912
// bytes.
void SetVideoMemoryBytes(unsigned long long bytes) { g_videoMemory = bytes; }

unsigned long long VideoMemoryBytes() { return g_videoMemory; }

ULONG ReferenceCount(IUnknown* object) {
  // A surface that belongs to a container answers with the container's count, so this test must
  // come before the general one. A null object fails both casts and gives 0.
  if (auto* surface = dynamic_cast<SurfaceImpl*>(object);
      surface != nullptr && surface->Container() != nullptr) {
    return surface->Container()->External();
  }
  // IUnknown and Counted are separate bases, so only a dynamic_cast can cross from one to the
  // other through the complete object.
  Counted* counted = dynamic_cast<Counted*>(object);
  return counted != nullptr ? counted->External() : 0;
}

}  // namespace plat::d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  using namespace plat::d3d9;
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  Backend backend;
  AdapterFacts facts;
  {
    // The lock covers just the copying, so the OpenGL query below runs without holding up other
    // threads that use the setup.
    std::lock_guard<std::mutex> lock(g_setupMutex);
    backend = g_backend;
    facts.descriptions = g_nullSetup.descriptions;
    facts.desktop = g_nullSetup.desktopMode;
    facts.modes = g_nullSetup.modes;
    facts.failDeviceCreation = g_nullSetup.failDeviceCreation;
  }
  // Replaces the null adapter's facts as a whole, including the flag that makes device creation
  // fail.
  if (backend == Backend::OpenGL) facts = OpenGLAdapterFacts();
  // An object therefore has at least one adapter, and adapter 0 is valid on it.
  if (facts.descriptions.empty()) return nullptr;
  return new Direct3DImpl(backend, std::move(facts));
}

// Event markers are accepted and dropped. No nesting depth is kept, so a nested begin also answers
// 0.
int D3DPERF_BeginEvent(D3DCOLOR, const wchar_t*) { return 0; }
int D3DPERF_EndEvent() { return 0; }
