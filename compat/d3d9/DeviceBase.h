#pragma once
// What both backends of the device share: the object model (creation, binding and
// reference counting of resources), the state the engine sets and reads, scenes, the
// lost-device rules and the call record. A backend draws, clears, copies and presents.

#include <memory>
#include <string>
#include <vector>

#include "compat/d3d9/ProgramCatalog.h"
#include "compat/d3d9/Resources.h"

namespace plat::d3d9 {

constexpr unsigned kStageCount = 8;
constexpr unsigned kStreamCount = 8;

class DeviceBase : public IDirect3DDevice9, public Counted {
 public:
  struct Setup {
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DPRESENT_PARAMETERS presentation{};
    D3DCAPS9 caps{};
    D3DDISPLAYMODE displayMode{};
    bool recording = false;
  };

  explicit DeviceBase(const Setup& setup);
  ~DeviceBase() override;

  // Makes the swap chain and the default state; the backend has its context by now.
  HRESULT Initialise();

  VANTRELL_COUNTED_METHODS
  HRESULT TestCooperativeLevel() override;
  HRESULT EvictManagedResources() override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect,
                  plat::WindowHandle destWindowOverride, const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** surface) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) override;
  HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DCubeTexture9** texture,
                            void** sharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, void** sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                    BOOL discard, IDirect3DSurface9** surface,
                                    void** sharedHandle) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes,
                          UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY,
                              IDirect3DSurface9* cursorBitmap) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;

  // The layer's own controls.
  void Record(const std::string& call);
  void SetRecording(bool on);
  std::vector<std::string> Calls();
  void ClearCalls();
  void Lose(unsigned lostAnswers);
  DeviceCursor Cursor();
  bool IsLost() const { return m_lost != LostState::Ok; }

  // The drawing state that a helper (the antialiased line) changes, kept while it draws
  // and put back afterwards.
  class SavedDrawState;
  using SavedDrawStatePtr = std::unique_ptr<SavedDrawState, void (*)(SavedDrawState*)>;
  SavedDrawStatePtr SaveDrawState();
  void RestoreDrawState(SavedDrawStatePtr state);

  // Effects draw with a built-in program between BeginPass and EndPass.
  void BindProgram(const ProgramBinding& binding);
  void UnbindProgram();
  virtual bool SupportsProgram(const ProgramDesc& program);
  virtual std::string BackendRendererName() { return "null"; }
  virtual bool BackendPresentsWithoutCopy() { return false; }

  // Contents of backend-owned surfaces and textures, moved between backend and memory.
  virtual void BackendReadSurface(SurfaceImpl*) {}
  virtual void BackendWriteSurface(SurfaceImpl*) {}
  virtual void BackendReadTexture(TextureStore*) {}
  virtual void BackendWriteTexture(TextureStore*) {}

  // Textures filled on other threads are uploaded by Present, a budget of bytes a frame
  // (rows of one texture, or several whole), oldest first; a draw takes what is left of a
  // texture at once. PendingUploads counts the textures waiting and their bytes left, and
  // tells the budget.
  void SetUploadBudget(std::size_t bytesPerFrame);
  void PendingUploads(unsigned* textures, unsigned long long* bytes, unsigned long long* budget);
  // Hands the backend the texture's rows from its upload cursor on, at least one run of
  // rows and then up to `budget` bytes, and answers the bytes handed. A texture whose
  // contents the backend then holds whole is clean, and leaves the pending uploads.
  std::size_t UploadTexture(TextureStore* texture, std::size_t budget);

  const std::shared_ptr<DeviceCore>& Core() const { return m_core; }
  const D3DPRESENT_PARAMETERS& Presentation() const { return m_presentation; }

 protected:
  virtual HRESULT BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                               float z, DWORD stencil) = 0;
  virtual HRESULT BackendDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertexCount) = 0;
  virtual HRESULT BackendStretchRect(SurfaceImpl* source, const RECT& sourceRect, SurfaceImpl* dest,
                                     const RECT& destRect, D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT BackendPresent() = 0;
  // The drawable size of the presentation window, for a back buffer of size 0.
  virtual void BackendWindowSize(unsigned* width, unsigned* height);
  // Called after a reset made the new swap chain; the backend drops what it cached.
  virtual void BackendAfterReset() {}
  // Takes rows of one image of a texture from memory (a multiple of four rows for a
  // block-compressed format, or the rows to the image's end). The null backend takes them
  // by doing nothing.
  virtual void BackendUploadRows(TextureStore*, UINT /*face*/, UINT /*level*/, UINT /*firstRow*/,
                                 UINT /*rowCount*/) {}
  // The device cursor reaching the window: 32-bit pixels in RGBA byte order, rows top
  // to bottom. The null backend only records.
  virtual bool BackendSetCursorImage(const std::vector<std::uint8_t>&, unsigned, unsigned, UINT,
                                     UINT) {
    return true;
  }
  virtual void BackendShowCursor(bool) {}
  virtual void BackendSetCursorPosition(int, int) {}
  // Called before the device goes, while the backend can still free its objects.
  void ShutdownBindings();

  // The vertex elements drawing reads: the declaration's, or those of the vertex format.
  const std::vector<D3DVERTEXELEMENT9>& Elements() const {
    return m_declaration != nullptr ? m_declaration->m_elements : m_fvfElements;
  }

  struct Stream {
    VertexBufferImpl* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };

  enum class LostState { Ok, Lost, NotReset };

  std::shared_ptr<DeviceCore> m_core;
  D3DDEVICE_CREATION_PARAMETERS m_creation;
  D3DPRESENT_PARAMETERS m_presentation;
  D3DCAPS9 m_caps;
  D3DDISPLAYMODE m_displayMode;

  DWORD m_renderStates[kRenderStateCount];
  DWORD m_stageStates[kStageCount][kTextureStageStateCount];
  DWORD m_samplerStates[kStageCount][kSamplerStateCount];
  D3DMATRIX m_world;
  D3DMATRIX m_view;
  D3DMATRIX m_projection;
  TextureStore* m_textures[kStageCount] = {};
  Stream m_streams[kStreamCount];
  VertexDeclarationImpl* m_declaration = nullptr;
  DWORD m_fvf = 0;
  // The elements and stride of m_fvf, made when it changes.
  std::vector<D3DVERTEXELEMENT9> m_fvfElements;
  UINT m_fvfStride = 0;
  SurfaceImpl* m_renderTarget = nullptr;
  SurfaceImpl* m_depthStencil = nullptr;
  SurfaceImpl* m_backBuffer = nullptr;
  SurfaceImpl* m_autoDepthStencil = nullptr;
  ProgramBinding m_program;
  bool m_inScene = false;
  DeviceCursor m_cursor;
  LostState m_lost = LostState::Ok;
  unsigned m_lostAnswers = 0;

 private:
  HRESULT CreateSwapChain();
  // One frame's share of the pending uploads (Present).
  void UploadPendingTextures();
  void DropPendingUploads();
  // Whether every vertex a draw reads lies inside its stream's buffer.
  bool VerticesInsideStreams(UINT startVertex, UINT vertexCount) const;
  void ReleaseSwapChain();
  void SetDefaultStates();
  void UseFvf(DWORD fvf);
  void ReleaseBindings();

  bool m_recording;
  std::vector<std::string> m_calls;
};

DeviceBase* AsDevice(IDirect3DDevice9* device);

// What a backend learnt of the video memory (VideoMemoryBytes answers it).
void SetVideoMemoryBytes(unsigned long long bytes);

// The backends' device factories.
HRESULT CreateOpenGLDevice(const DeviceBase::Setup& setup, IDirect3DDevice9** device);
HRESULT CreateNullDevice(const DeviceBase::Setup& setup, IDirect3DDevice9** device);

}  // namespace plat::d3d9
