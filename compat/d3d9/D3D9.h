#pragma once
// The Direct3D-9-shaped device: the Direct3D object, the device and its resources.
// Objects are reference counted: every creating or getting call hands out one
// reference, which the caller gives back with Release.
//
// Two backends stand behind the same interfaces: OpenGL 3.3 (the default), and a
// null backend that keeps state and records calls without drawing (for unit tests).
// The controls of the layer itself (backend choice, forced device loss, the null
// backend's records) are in namespace plat::d3d9 at the end of this header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9Results.h"
#include "compat/d3d9/D3D9Types.h"

struct IDirect3DDevice9;

struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

struct IDirect3DResource9 : IUnknown {
  virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // Whole surface when rect is null. Render targets and the back buffer are read back
  // from the device; depth-stencil surfaces can not be locked.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // The surface of a level; its references count for the texture.
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                           const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  // sizeToLock 0 locks from offset to the end.
  virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
  // The elements and the end marker. With elements null, count receives how many there
  // are; otherwise count gives the room in elements and receives the number written.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

// Declared so that the calls that take them can be made with null; this layer never
// creates them (the engine uses effects, and never an index buffer).
struct IDirect3DIndexBuffer9 : IDirect3DResource9 {};
struct IDirect3DVertexShader9 : IUnknown {};
struct IDirect3DPixelShader9 : IUnknown {};

struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT EvictManagedResources() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
  virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect,
                          plat::WindowHandle destWindowOverride, const void* dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) = 0;

  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) = 0;
  virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DCubeTexture9** texture,
                                    void** sharedHandle) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void** sharedHandle) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD multisampleQuality, BOOL discard,
                                            IDirect3DSurface9** surface, void** sharedHandle) = 0;
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) = 0;

  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* dest, const RECT* destRect,
                              D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) = 0;

  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                       DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;

  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes,
                                  UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;

  // The device cursor: the window's pointer image. The image is an A8R8G8B8 surface
  // with the hot spot inside it (anything else: D3DERR_INVALIDCALL); its pixels are
  // copied, so the surface may go afterwards. D3DERR_NOTAVAILABLE when the window
  // system has no colour pointers (headless displays). ShowCursor answers the previous visibility;
  // SetCursorPosition moves the pointer in client pixels.
  virtual HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY,
                                      IDirect3DSurface9* cursorBitmap) = 0;
  virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
  virtual BOOL ShowCursor(BOOL show) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                       D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                   D3DDISPLAYMODE* displayMode) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, plat::WindowHandle focusWindow,
                               DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                               IDirect3DDevice9** device) = 0;
};

// Creates the Direct3D object of the selected backend; null for an unknown SDK version.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// Performance markers: no-ops.
int D3DPERF_BeginEvent(D3DCOLOR color, const wchar_t* name);
int D3DPERF_EndEvent();

namespace plat::d3d9 {

enum class Backend { OpenGL, Null };

// The backend that the next Direct3DCreate9 uses (OpenGL unless changed).
void SetBackend(Backend backend);
Backend CurrentBackend();

// What the null backend's Direct3D object reports: the adapters' descriptions, the
// desktop mode and the display modes (of X8R8G8B8), and whether device creation fails.
struct NullAdapterSetup {
  std::vector<std::string> descriptions{"Null display adapter"};
  D3DDISPLAYMODE desktopMode{1366, 768, 60, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> modes;
  bool failDeviceCreation = false;
};
void SetNullAdapterSetup(const NullAdapterSetup& setup);
NullAdapterSetup DefaultNullAdapterSetup();

// Loses the device as Windows would: TestCooperativeLevel answers D3DERR_DEVICELOST
// for the given number of calls, then D3DERR_DEVICENOTRESET until a successful Reset.
// Drawing does nothing meanwhile. Fails for an object that is not a device of this layer.
HRESULT LoseDevice(IDirect3DDevice9* device, unsigned lostAnswers = 1);

// The calls a device has recorded (the null backend records always, the OpenGL one
// when asked), as text such as "SetRenderState(27,1)", and their reset.
void SetCallRecording(IDirect3DDevice9* device, bool on);
std::vector<std::string> RecordedCalls(IDirect3DDevice9* device);
void ClearRecordedCalls(IDirect3DDevice9* device);

// A managed texture filled on another thread than the device's (the one that created it)
// reaches the backend over the device's next frames: each Present uploads rows of such
// textures, oldest first, up to a budget of bytes a frame (4 MB unless set), and a draw of
// one takes what is left of it at once. A texture released while it waits leaves at once.
// Both backends record each upload, when recording, as "UploadTexture(w,h,from,to)": the
// size of its first level and the byte range of its contents (its images one after the
// other) taken. A budget of 0 uploads nothing ahead of the draws.
constexpr std::size_t kDefaultUploadBudget = 4u << 20;  // a few milliseconds of copying
void SetUploadBudget(IDirect3DDevice9* device, std::size_t bytesPerFrame);
// The textures waiting for their upload, the bytes left of them, and the budget a frame
// takes of them.
struct PendingUploads {
  unsigned textures = 0;
  unsigned long long bytes = 0;
  unsigned long long budget = 0;
};
PendingUploads GetPendingUploads(IDirect3DDevice9* device);

// The name of what draws for the device: the OpenGL renderer string, or "null".
std::string RendererName(IDirect3DDevice9* device);

// Whether the device's Present only swaps the window's buffers: its back buffer (and its
// automatic depth-stencil surface, when it has one) live in the window's own framebuffer
// instead of being copied there. False for the null backend.
bool PresentsWithoutCopy(IDirect3DDevice9* device);

// What a device was last told of its cursor: the image (RGBA byte order, rows top to
// bottom) with its hot spot, the visibility and the last position.
struct DeviceCursor {
  unsigned width = 0;
  unsigned height = 0;
  unsigned hotSpotX = 0;
  unsigned hotSpotY = 0;
  std::vector<std::uint8_t> rgba;
  bool shown = false;
  int x = 0;
  int y = 0;
};
// False for an object that is not a device of this layer.
bool GetDeviceCursor(IDirect3DDevice9* device, DeviceCursor* cursor);

// The references that callers hold on a resource, not counting the device's own.
ULONG ReferenceCount(IUnknown* object);

// Bytes of video memory: what the OpenGL driver reports where it tells, else 512 MB.
unsigned long long VideoMemoryBytes();

}  // namespace plat::d3d9
