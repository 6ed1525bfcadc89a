#pragma once
// The resources both backends share: every resource keeps its contents in memory in
// its Direct3D format (so that creating and filling can happen on any thread), and
// carries the name of its backend object, made and filled by the backend when it is
// first used for drawing. A texture filled on another thread than the device's is handed
// to the backend sooner, a run of rows at each Present. Render targets are the exception:
// their contents live in the backend and are read back when locked.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compat/d3d9/D3D9.h"

namespace plat::d3d9 {

class DeviceBase;
class ResourceBase;
class TextureStore;

// A backend object to delete: kind chosen by the backend, name 0 for none.
struct GpuName {
  int kind = 0;
  unsigned name = 0;
};

// State shared by a device and its resources; it outlives the device while resources
// live, so that their backend objects can still be queued for deletion.
struct DeviceCore {
  std::recursive_mutex mutex;
  DeviceBase* device = nullptr;  // null once the device is gone
  std::vector<GpuName> garbage;  // deleted by the backend on its own thread
  std::set<ResourceBase*> defaultPool;
  std::atomic<bool> recording{false};  // whether the device records calls
  // The thread that made the device, the only one that makes the backend's calls.
  std::thread::id deviceThread;
  // Textures filled on other threads whose contents the backend has not wholly taken yet,
  // oldest first; each holds the texture (a device hold) while it waits, and leaves when
  // uploaded, when the last reference to the texture goes, or with the device. A texture
  // is in it once, however often it is filled.
  std::list<TextureStore*> pendingUploads;
  std::size_t uploadBudget = kDefaultUploadBudget;  // bytes a frame

  void Discard(GpuName name);
  void Record(const std::string& call);
  // Puts the texture at the end of pendingUploads, unless it waits there already or the
  // device is gone. Leaves it: nothing when it does not wait. The mutex is held.
  void QueueUpload(TextureStore* texture);
  void LeaveUploads(TextureStore* texture);
};

// Reference counting: callers' references (external) and the device's own holds
// (bindings, the swap chain) keep an object alive together.
class Counted {
 public:
  explicit Counted(ULONG external = 1)
      : m_external(external), m_total(external == 0 ? 1 : external) {}
  virtual ~Counted() = default;
  ULONG AddExternal() {
    ++m_total;
    return ++m_external;
  }
  ULONG ReleaseExternal() {
    ULONG left = --m_external;
    if (left == 0) LastExternalReleased();
    DropTotal();
    return left;
  }
  // The device's own holds (bindings); virtual so that a texture's level surface can hold
  // its texture instead.
  virtual void Hold() { ++m_total; }
  virtual void Unhold() { DropTotal(); }
  ULONG External() const { return m_external; }

 protected:
  // The callers' last reference is going; the device's holds may keep the object a while.
  virtual void LastExternalReleased() {}

 private:
  void DropTotal() {
    if (--m_total == 0) delete this;
  }
  std::atomic<ULONG> m_external;
  std::atomic<ULONG> m_total;
};

#define VANTRELL_COUNTED_METHODS                    \
  ULONG AddRef() override { return AddExternal(); } \
  ULONG Release() override { return ReleaseExternal(); }

class ResourceBase : public Counted {
 public:
  ResourceBase(std::shared_ptr<DeviceCore> core, D3DPOOL pool, ULONG external = 1);
  ~ResourceBase() override;
  const std::shared_ptr<DeviceCore>& Core() const { return m_core; }
  D3DPOOL Pool() const { return m_pool; }
  // Whether the resource keeps the device from being reset while callers hold it.
  virtual bool BlocksReset() const { return m_pool == D3DPOOL_DEFAULT && External() > 0; }

  GpuName m_gpu;

 protected:
  std::shared_ptr<DeviceCore> m_core;
  D3DPOOL m_pool;
};

// One image: a level of one face of a texture, or a standalone surface.
struct Image {
  unsigned width = 0;
  unsigned height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  std::size_t pitch = 0;
  std::vector<std::uint8_t> bytes;

  void Allocate(unsigned w, unsigned h, D3DFORMAT f);
};

class SurfaceImpl final : public IDirect3DSurface9, public ResourceBase {
 public:
  // A standalone surface (back buffer, depth-stencil surface).
  SurfaceImpl(std::shared_ptr<DeviceCore> core, const D3DSURFACE_DESC& desc, ULONG external);
  // A level of a texture; references count for the texture.
  SurfaceImpl(std::shared_ptr<DeviceCore> core, const D3DSURFACE_DESC& desc,
              TextureStore* container, UINT face, UINT level);
  ~SurfaceImpl() override;

  ULONG AddRef() override;
  ULONG Release() override;
  // A level surface bound to the device keeps its texture alive, as a reference does.
  void Hold() override;
  void Unhold() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  bool BlocksReset() const override;

  const D3DSURFACE_DESC& Desc() const { return m_desc; }
  Image& Pixels();
  TextureStore* Container() const { return m_container; }
  UINT Face() const { return m_face; }
  UINT Level() const { return m_level; }
  // Whether the backend holds the current contents (render targets, and any surface
  // that a copy on the device wrote).
  bool BackendOwnsContents() const;
  void SetBackendOwnsContents();

 private:
  D3DSURFACE_DESC m_desc;
  TextureStore* m_container = nullptr;
  UINT m_face = 0;
  UINT m_level = 0;
  Image m_own;
  bool m_backendOwns = false;
  bool m_locked = false;
  DWORD m_lockFlags = 0;
};

// What 2D and cube textures share: the images of every face and level, and their
// level surfaces.
class TextureStore : public ResourceBase {
 public:
  TextureStore(std::shared_ptr<DeviceCore> core, UINT width, UINT levels, UINT height, DWORD usage,
               D3DFORMAT format, D3DPOOL pool, bool cube);
  ~TextureStore() override;

  bool IsCube() const { return m_cube; }
  UINT Levels() const { return m_levels; }
  UINT Faces() const { return m_cube ? 6 : 1; }
  D3DFORMAT Format() const { return m_format; }
  DWORD Usage() const { return m_usage; }
  Image& ImageAt(UINT face, UINT level) { return m_images[face * m_levels + level]; }
  SurfaceImpl* SurfaceAt(UINT face, UINT level) { return m_surfaces[face * m_levels + level]; }
  HRESULT LevelDesc(UINT level, D3DSURFACE_DESC* desc);
  HRESULT LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockLevel(UINT face, UINT level);

  // The contents in memory are the backend's to take again, from the first image on.
  void MarkAllDirty();

  // Contents changed in memory since the backend last took them. The images are taken
  // in order (faces, then levels), a run of rows at a time: the upload cursor (image and
  // row) says how far the backend holds what memory holds. The core's mutex guards these.
  std::atomic<bool> m_dirty{true};
  UINT m_uploadImage = 0;
  UINT m_uploadRow = 0;
  // The backend holds the contents (render-target textures, copy targets).
  bool m_backendOwns = false;
  // Waiting in the core's pendingUploads (at m_pendingAt).
  bool m_pending = false;
  std::list<TextureStore*>::iterator m_pendingAt;

  // Images locked for writing now: their rows are not the backend's to take meanwhile.
  bool BeingWritten() const { return m_writing > 0; }
  // Bytes of the contents not yet taken by the backend (0 when it holds them all).
  std::size_t BytesToUpload();
  // The offset in bytes of the upload cursor, counting the images one after another.
  std::size_t UploadedBytes();

  virtual IDirect3DBaseTexture9* AsInterface() = 0;

 protected:
  void LastExternalReleased() override;

 private:
  // The upload cursor back at the start of image `index` (faces, then levels), when the
  // backend had taken any of that image or those after it: they are stale. False when it
  // had not.
  bool RewindUpload(UINT index);

  bool m_cube;
  UINT m_levels;
  DWORD m_usage;
  D3DFORMAT m_format;
  std::vector<Image> m_images;
  std::vector<SurfaceImpl*> m_surfaces;
  std::vector<bool> m_writingImage;  // per image: locked for writing
  unsigned m_writing = 0;            // images locked for writing
};

class TextureImpl final : public IDirect3DTexture9, public TextureStore {
 public:
  TextureImpl(std::shared_ptr<DeviceCore> core, UINT width, UINT height, UINT levels, DWORD usage,
              D3DFORMAT format, D3DPOOL pool)
      : TextureStore(std::move(core), width, levels, height, usage, format, pool, false) {}
  VANTRELL_COUNTED_METHODS
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return Levels(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    return LevelDesc(level, desc);
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    return LockLevel(0, level, locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override { return UnlockLevel(0, level); }
  IDirect3DBaseTexture9* AsInterface() override { return this; }
};

class CubeTextureImpl final : public IDirect3DCubeTexture9, public TextureStore {
 public:
  CubeTextureImpl(std::shared_ptr<DeviceCore> core, UINT edge, UINT levels, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool)
      : TextureStore(std::move(core), edge, levels, edge, usage, format, pool, true) {}
  VANTRELL_COUNTED_METHODS
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return Levels(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    return LevelDesc(level, desc);
  }
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override {
    return LockLevel(UINT(face), level, locked, rect, flags);
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
    return UnlockLevel(UINT(face), level);
  }
  IDirect3DBaseTexture9* AsInterface() override { return this; }
};

class VertexBufferImpl final : public IDirect3DVertexBuffer9, public ResourceBase {
 public:
  VertexBufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, DWORD fvf,
                   D3DPOOL pool);
  VANTRELL_COUNTED_METHODS
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  DWORD Usage() const { return m_usage; }
  // The byte range written since the backend last took the contents; whether a lock
  // discarded the contents (the backend gives the buffer new storage), and whether every
  // lock of the range promised not to overwrite what earlier draws read (the backend
  // writes it without waiting for them).
  std::size_t m_dirtyBegin = 0;
  std::size_t m_dirtyEnd = 0;
  bool m_discarded = false;
  bool m_noOverwrite = true;

 private:
  std::vector<std::uint8_t> m_bytes;
  DWORD m_usage;
  bool m_locked = false;
};

class VertexDeclarationImpl final : public IDirect3DVertexDeclaration9, public Counted {
 public:
  explicit VertexDeclarationImpl(std::vector<D3DVERTEXELEMENT9> elements)
      : m_elements(std::move(elements)) {}
  VANTRELL_COUNTED_METHODS
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) override;
  const std::vector<D3DVERTEXELEMENT9> m_elements;  // without the end marker
};

// The declaration that a flexible vertex format stands for (all in stream 0); empty
// for a format this layer does not draw.
std::vector<D3DVERTEXELEMENT9> ElementsOfFvf(DWORD fvf);
UINT StrideOfFvf(DWORD fvf);

TextureStore* AsTextureStore(IDirect3DBaseTexture9* texture);
SurfaceImpl* AsSurface(IDirect3DSurface9* surface);

}  // namespace plat::d3d9
