/*
 * Implements surfaces, textures, vertex buffers and vertex declarations, keeping lockable contents
 * in system memory and tracking what the backend still has to take. Resources share a DeviceCore,
 * whose recursive mutex guards its lists and the lock calls. A level surface is a view of its
 * texture, which does the counting and locking and holds the pixels. A write lock marks a texture
 * dirty and moves its upload cursor back; contents the backend owns are also read before a lock
 * and written after it.
 */
#include "compat/d3d9/Resources.h"

#include <algorithm>
#include <cstdio>

#include "compat/d3d9/DeviceBase.h"
#include "compat/d3d9/Formats.h"

namespace plat::d3d9 {

// Queues the name instead of deleting the GPU object, so the releasing thread makes no backend
// call. A name of 0 means there is nothing to free. The resource destructor calls this with the
// mutex already held, which works because the mutex is recursive.
void DeviceCore::Discard(GpuName name) {
  if (name.name == 0) return;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (device != nullptr) garbage.push_back(name);
}

void DeviceCore::Record(const std::string& call) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (device != nullptr) device->Record(call);
}

// Takes no lock itself: the caller must hold the core's mutex, as UnlockLevel does. The extra hold
// keeps the texture alive while it is listed, and the stored iterator lets LeaveUploads remove it
// without a search.
void DeviceCore::QueueUpload(TextureStore* texture) {
  if (texture->m_pending || device == nullptr) return;
  texture->Hold();
  texture->m_pendingAt = pendingUploads.insert(pendingUploads.end(), texture);
  texture->m_pending = true;
}

// The hold let go here is never the texture's last: a waiting texture has callers'
// references, and the last of them takes it out before its own share is dropped.
void DeviceCore::LeaveUploads(TextureStore* texture) {
  if (!texture->m_pending) return;
  pendingUploads.erase(texture->m_pendingAt);
  texture->m_pending = false;
  texture->Unhold();
}

ResourceBase::ResourceBase(std::shared_ptr<DeviceCore> core, D3DPOOL pool, ULONG external)
    : Counted(external), m_core(std::move(core)), m_pool(pool) {
  if (m_pool == D3DPOOL_DEFAULT) {
    std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
    m_core->defaultPool.insert(this);
  }
}

// The guard is a local, so the mutex is released before m_core, a member, drops its share of the
// core that contains that mutex.
ResourceBase::~ResourceBase() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (m_pool == D3DPOOL_DEFAULT) m_core->defaultPool.erase(this);
  m_core->Discard(m_gpu);
}

void Image::Allocate(unsigned w, unsigned h, D3DFORMAT f) {
  width = w;
  height = h;
  format = f;
  pitch = RowPitch(f, w);
  bytes.assign(ImageBytes(f, w, h), 0);
}

namespace {

// Checks a lock rectangle against an image and turns it into a byte offset; compressed
// formats lock whole 4x4 blocks.
bool LockOffset(const Image& image, const RECT* rect, std::size_t* offset) {
  *offset = 0;
  if (rect == nullptr) return true;
  // Right and bottom are exclusive, and empty rectangles are refused. With left and top not
  // negative, right and bottom must be positive, so the casts keep their values.
  if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
      unsigned(rect->right) > image.width || unsigned(rect->bottom) > image.height) {
    return false;
  }
  FormatInfo info = DescribeFormat(image.format);
  // Only left and top must sit on a block border. In a DXT1 image 16 pixels wide (pitch 32), left
  // 8 and top 4 give 1 * 32 + 2 * 8 = 48.
  if (info.compressed) {
    if (rect->left % 4 != 0 || rect->top % 4 != 0) return false;
    *offset =
        std::size_t(rect->top / 4) * image.pitch + std::size_t(rect->left / 4) * info.bytesPerUnit;
  } else {
    *offset = std::size_t(rect->top) * image.pitch + std::size_t(rect->left) * info.bytesPerUnit;
  }
  return true;
}

}  // namespace

// ---- Surfaces ----

SurfaceImpl::SurfaceImpl(std::shared_ptr<DeviceCore> core, const D3DSURFACE_DESC& desc,
                         ULONG external)
    : ResourceBase(std::move(core), desc.Pool, external), m_desc(desc) {
  // Depth surfaces get no system memory, so LockRect has to refuse them.
  if (!DescribeFormat(desc.Format).depthStencil)
    m_own.Allocate(desc.Width, desc.Height, desc.Format);
  m_backendOwns = (desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
}

// Makes a view of one texture level: m_own stays empty, and m_container is a plain pointer that
// takes no reference, since the texture deletes its surfaces in its own destructor.
SurfaceImpl::SurfaceImpl(std::shared_ptr<DeviceCore> core, const D3DSURFACE_DESC& desc,
                         TextureStore* container, UINT face, UINT level)
    : ResourceBase(std::move(core), desc.Pool),
      m_desc(desc),
      m_container(container),
      m_face(face),
      m_level(level) {}

SurfaceImpl::~SurfaceImpl() = default;

// A reference to a level surface counts on its texture, so holding the surface keeps the texture
// alive, and the count returned is the texture's.
ULONG SurfaceImpl::AddRef() {
  if (m_container != nullptr) return m_container->AddExternal();
  return AddExternal();
}

// If this release destroys the texture, this surface goes with it, so nothing may touch members
// after the call.
ULONG SurfaceImpl::Release() {
  if (m_container != nullptr) return m_container->ReleaseExternal();
  return ReleaseExternal();
}

void SurfaceImpl::Hold() {
  if (m_container != nullptr) {
    m_container->Hold();
  } else {
    Counted::Hold();
  }
}

void SurfaceImpl::Unhold() {
  if (m_container != nullptr) {
    m_container->Unhold();
  } else {
    Counted::Unhold();
  }
}

// A level surface leaves the answer to its texture, which is a resource of its own.
bool SurfaceImpl::BlocksReset() const {
  return m_container == nullptr && ResourceBase::BlocksReset();
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = m_desc;
  return D3D_OK;
}

Image& SurfaceImpl::Pixels() {
  return m_container != nullptr ? m_container->ImageAt(m_face, m_level) : m_own;
}

bool SurfaceImpl::BackendOwnsContents() const {
  return m_container != nullptr ? m_container->m_backendOwns : m_backendOwns;
}

// Ownership is one flag for the whole texture, so setting it through one level covers all faces
// and levels.
void SurfaceImpl::SetBackendOwnsContents() {
  if (m_container != nullptr) {
    m_container->m_backendOwns = true;
  } else {
    m_backendOwns = true;
  }
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (m_container != nullptr) return m_container->LockLevel(m_face, m_level, locked, rect, flags);
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (locked == nullptr || m_locked || DescribeFormat(m_desc.Format).depthStencil)
    return D3DERR_INVALIDCALL;
  std::size_t offset = 0;
  if (!LockOffset(m_own, rect, &offset)) return D3DERR_INVALIDCALL;
  // Pixels the backend owns are requested before the pointer is taken, so the caller does not
  // start from an outdated copy.
  if (m_backendOwns && m_core->device != nullptr) m_core->device->BackendReadSurface(this);
  m_locked = true;
  m_lockFlags = flags;
  locked->Pitch = INT(m_own.pitch);
  locked->pBits = m_own.bytes.data() + offset;
  return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
  if (m_container != nullptr) return m_container->UnlockLevel(m_face, m_level);
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  // Only a writable lock sends pixels back. LockRect kept the flags because UnlockRect receives
  // none.
  if (m_backendOwns && (m_lockFlags & D3DLOCK_READONLY) == 0 && m_core->device != nullptr) {
    m_core->device->BackendWriteSurface(this);
  }
  return D3D_OK;
}

// ---- Textures ----

TextureStore::TextureStore(std::shared_ptr<DeviceCore> core, UINT width, UINT levels, UINT height,
                           DWORD usage, D3DFORMAT format, D3DPOOL pool, bool cube)
    : ResourceBase(std::move(core), pool),
      m_cube(cube),
      m_levels(levels),
      m_usage(usage),
      m_format(format) {
  m_backendOwns = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
  bool depth = DescribeFormat(format).depthStencil;
  UINT faces = cube ? 6 : 1;
  // Images lie face by face, then level by level: with 5 levels, face 2 level 3 is index 13. The
  // level count must be final here, since 0 creates no images.
  m_images.resize(std::size_t(faces) * levels);
  m_surfaces.resize(m_images.size());
  m_writingImage.resize(m_images.size(), false);
  for (UINT face = 0; face < faces; ++face) {
    UINT w = width, h = height;
    for (UINT level = 0; level < levels; ++level) {
      Image& image = m_images[face * levels + level];
      if (depth) {
        image.width = w;
        image.height = h;
        image.format = format;
      } else {
        image.Allocate(w, h, format);
      }
      D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h};
      // Uses m_core because core was already moved from in the initialiser list.
      m_surfaces[face * levels + level] = new SurfaceImpl(m_core, desc, this, face, level);
      // Sides halve down to 1 and stay there: 8x2, 4x1, 2x1, 1x1.
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
}

TextureStore::~TextureStore() {
  for (SurfaceImpl* surface : m_surfaces) delete surface;
}

HRESULT TextureStore::LevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (desc == nullptr || level >= m_levels) return D3DERR_INVALIDCALL;
  return m_surfaces[level]->GetDesc(desc);
}

// A level may be locked again while it is locked. The rectangle only places the pointer: a write
// lock makes the whole image due for upload, not just that part.
HRESULT TextureStore::LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                DWORD flags) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (locked == nullptr || face >= Faces() || level >= m_levels ||
      DescribeFormat(m_format).depthStencil) {
    return D3DERR_INVALIDCALL;
  }
  Image& image = ImageAt(face, level);
  std::size_t offset = 0;
  if (!LockOffset(image, rect, &offset)) return D3DERR_INVALIDCALL;
  if (m_backendOwns && m_core->device != nullptr) m_core->device->BackendReadTexture(this);
  locked->Pitch = INT(image.pitch);
  locked->pBits = image.bytes.data() + offset;
  if ((flags & D3DLOCK_READONLY) == 0) {
    // What the backend took of this image and those after it is stale from now on.
    const UINT index = face * m_levels + level;
    RewindUpload(index);
    m_dirty = true;
    // m_writing counts images, not locks. A second write lock of the same image must not raise it,
    // because a single UnlockLevel clears the mark and lowers the count once.
    if (!m_writingImage[index]) {
      m_writingImage[index] = true;
      ++m_writing;
    }
  }
  return D3D_OK;
}

HRESULT TextureStore::UnlockLevel(UINT face, UINT level) {
  if (face >= Faces() || level >= m_levels) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  const UINT index = face * m_levels + level;
  const bool written = m_writingImage[index];
  if (written) {
    m_writingImage[index] = false;
    --m_writing;
    // A draw during the write took rows of this image as they were then: the backend takes
    // them again from this image on.
    if (RewindUpload(index)) m_dirty = true;
  }
  if (m_backendOwns && m_dirty && m_core->device != nullptr)
    m_core->device->BackendWriteTexture(this);
  // Contents filled on another thread reach the backend over the device's next frames,
  // before they are drawn (a draw takes what is left at once).
  if (written && !m_backendOwns && m_dirty && std::this_thread::get_id() != m_core->deviceThread)
    m_core->QueueUpload(this);
  return D3D_OK;
}

void TextureStore::MarkAllDirty() {
  RewindUpload(0);
  m_dirty = true;
}

// The cursor means that the images before m_uploadImage and the first m_uploadRow rows of that one
// are taken. It only moves back here: from image 3 row 8, index 1 resets it to image 1 row 0,
// while index 5 is still ahead, so nothing changes and the result is false.
bool TextureStore::RewindUpload(UINT index) {
  if (m_uploadImage < index || (m_uploadImage == index && m_uploadRow == 0)) return false;
  m_uploadImage = index;
  m_uploadRow = 0;
  return true;
}

std::size_t TextureStore::UploadedBytes() {
  std::size_t bytes = 0;
  for (UINT index = 0; index < m_uploadImage && index < m_images.size(); ++index)
    bytes += m_images[index].bytes.size();
  if (m_uploadImage < m_images.size()) {
    const Image& image = m_images[m_uploadImage];
    // m_uploadRow counts pixel rows, but the pitch of a compressed image covers a row of blocks:
    // row 8 means 2 block rows, or 64 bytes at pitch 32.
    const unsigned rowsPerUnit = DescribeFormat(image.format).compressed ? 4 : 1;
    bytes += std::size_t(m_uploadRow / rowsPerUnit) * image.pitch;
  }
  return bytes;
}

std::size_t TextureStore::BytesToUpload() {
  if (!m_dirty || m_backendOwns) return 0;
  std::size_t total = 0;
  for (const Image& image : m_images) total += image.bytes.size();
  // The min keeps the unsigned subtraction from wrapping below zero.
  return total - std::min(total, UploadedBytes());
}

// Takes the texture off the upload queue once no caller refers to it; otherwise the queue's hold
// would keep it alive. LeaveUploads does not lock, so the mutex is taken here.
void TextureStore::LastExternalReleased() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  m_core->LeaveUploads(this);
}

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (surface == nullptr || level >= Levels()) return D3DERR_INVALIDCALL;
  *surface = SurfaceAt(0, level);
  // The caller's reference is added to the texture, matching the surface's Release, which forwards
  // there.
  AddExternal();
  return D3D_OK;
}

// ---- Vertex buffers ----

// The vertex format given at creation only describes the contents; drawing uses the
// format or declaration set on the device.
VertexBufferImpl::VertexBufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage,
                                   DWORD, D3DPOOL pool)
    : ResourceBase(std::move(core), pool), m_bytes(length, 0), m_usage(usage) {}

HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (m_core->recording) {
    char call[96];
    std::snprintf(call, sizeof call, "Lock(%u,%u,0x%x)", offset, size, unsigned(flags));
    m_core->Record(call);
  }
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (data == nullptr || offset > m_bytes.size()) return D3DERR_INVALIDCALL;
  if (size == 0) size = UINT(m_bytes.size() - offset);
  // Compared as a difference because offset + size could wrap around. An offset equal to the
  // buffer length is accepted, with a size of 0.
  if (size > m_bytes.size() - offset) return D3DERR_INVALIDCALL;
  if ((flags & D3DLOCK_DISCARD) != 0) m_discarded = true;
  if ((flags & D3DLOCK_READONLY) == 0) {
    // An empty range means no write is waiting. Later write locks widen the range across any gap:
    // 0 to 64 and 256 to 320 become 0 to 320. m_noOverwrite survives only if every lock merged
    // into the range asked for it.
    if (m_dirtyBegin == m_dirtyEnd) {
      m_dirtyBegin = offset;
      m_dirtyEnd = offset + size;
      m_noOverwrite = (flags & D3DLOCK_NOOVERWRITE) != 0;
    } else {
      m_noOverwrite = m_noOverwrite && (flags & D3DLOCK_NOOVERWRITE) != 0;
      m_dirtyBegin = std::min<std::size_t>(m_dirtyBegin, offset);
      m_dirtyEnd = std::max<std::size_t>(m_dirtyEnd, offset + size);
    }
  }
  m_locked = true;
  *data = m_bytes.data() + offset;
  return D3D_OK;
}

// Leaves the dirty range in place and starts no upload. m_locked is a flag, not a count, so one
// Unlock ends several locks and the next one fails.
HRESULT VertexBufferImpl::Unlock() {
  if (m_core->recording) m_core->Record("Unlock()");
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  return D3D_OK;
}

// ---- Flexible vertex formats ----

std::vector<D3DVERTEXELEMENT9> ElementsOfFvf(DWORD fvf) {
  std::vector<D3DVERTEXELEMENT9> elements;
  WORD offset = 0;
  auto add = [&](BYTE type, BYTE usage, BYTE index, WORD size) {
    elements.push_back(D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
    offset = WORD(offset + size);
  };
  // The order of the add calls is the memory layout, since each offset is the sum of the sizes
  // before it: position, diffuse and one texture set land at 0, 12 and 16. Other position types
  // give an empty list.
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
      break;
    case D3DFVF_XYZRHW:
      add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
      break;
    default:
      return {};
  }
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
  unsigned sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  for (unsigned set = 0; set < sets && set < 8; ++set)
    add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, BYTE(set), 8);
  return elements;
}

// The last element ends the vertex, so its offset plus its size is the stride: position, diffuse
// and one texture set give 16 + 8 = 24. An unsupported format gives 0. kSizes is indexed by the
// type's number, from FLOAT1 to D3DCOLOR.
UINT StrideOfFvf(DWORD fvf) {
  std::vector<D3DVERTEXELEMENT9> elements = ElementsOfFvf(fvf);
  if (elements.empty()) return 0;
  static const UINT kSizes[] = {4, 8, 12, 16, 4};
  const D3DVERTEXELEMENT9& last = elements.back();
  return last.Offset + (last.Type <= D3DDECLTYPE_D3DCOLOR ? kSizes[last.Type] : 4);
}

// The result is null for a null pointer and for an object of another class, so callers must test
// it.
TextureStore* AsTextureStore(IDirect3DBaseTexture9* texture) {
  return dynamic_cast<TextureStore*>(texture);
}
SurfaceImpl* AsSurface(IDirect3DSurface9* surface) { return dynamic_cast<SurfaceImpl*>(surface); }

HRESULT VertexDeclarationImpl::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  if (count == nullptr) return D3DERR_INVALIDCALL;
  // One more than the stored elements, for the end marker. A first call with a null out reports
  // the room needed; a count that is too small fails with nothing written.
  const UINT needed = UINT(m_elements.size()) + 1;
  if (out == nullptr) {
    *count = needed;
    return D3D_OK;
  }
  if (*count < needed) return D3DERR_INVALIDCALL;
  std::copy(m_elements.begin(), m_elements.end(), out);
  out[m_elements.size()] = D3DDECL_END();
  *count = needed;
  return D3D_OK;
}

}  // namespace plat::d3d9
