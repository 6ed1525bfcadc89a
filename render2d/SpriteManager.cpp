#include "render2d/SpriteManager.h"

#include <memory>

#include "foundation/Debug.h"

namespace {

// The deleter of a sprite handle.
struct SpriteRelease {
  SpriteManager* manager;
  std::weak_ptr<char> alive;
  void operator()(SpriteData* data) const {
    if (alive.expired()) {
      delete data;
    } else {
      manager->Release(data);
    }
  }
};

}  // namespace

SpriteManager::SpriteManager() : m_alive(std::make_shared<char>(0)) {}

SpriteManager::~SpriteManager() {
  cMutexLock lock(m_mutex);
  m_alive.reset();
  if (!m_loaded.empty()) {
    xDebugPrintf("Failing to destroy sprite manager\n");
    xDebugPrintf("There are %d sprites still allocate:\n", int(m_loaded.size()));
    for (const auto& [name, loaded] : m_loaded) xDebugPrintf("    %s\n", name.ToUTF8().c_str());
    xAssertFailed("m_loaded.size()==0", "Cant destroy sprite manager. Sprites still in use");
  }
  for (auto& [name, parked] : m_released) delete parked.data;
  m_released.clear();
  m_parkedOrder.clear();
  m_loaded.clear();
}

boost::shared_ptr<SpriteData> SpriteManager::MakeHandle(SpriteData* data) {
  return boost::shared_ptr<SpriteData>(data, SpriteRelease{this, m_alive});
}

boost::shared_ptr<SpriteData> SpriteManager::GetSpriteData(const cString& name) {
  {
    cMutexLock lock(m_mutex);
    if (boost::shared_ptr<SpriteData> handle = HandleLocked(name)) return handle;
  }
  // Read without the lock: the other thread's sprites are made and let go meanwhile (the
  // main thread's views while the loader reads a sprite). Two threads asking for one
  // sprite at once each read it, and the first to finish is kept.
  std::unique_ptr<SpriteData> read(new SpriteData(name));
  cMutexLock lock(m_mutex);
  boost::shared_ptr<SpriteData> handle = HandleLocked(name);
  if (!handle) {
    SpriteData* data = read.release();
    handle = MakeHandle(data);
    m_loaded[name] = Loaded{data, handle, 1};
  }
  if (!handle) {
    xAssertFailed("p_SpriteData != NULL",
                  "SpriteManager::GetSpriteData - NULL SpriteData after load");
  }
  return handle;
}

boost::shared_ptr<SpriteData> SpriteManager::HandleLocked(const cString& name) {
  boost::shared_ptr<SpriteData> handle;
  auto loaded = m_loaded.find(name);
  if (loaded != m_loaded.end()) {
    handle = loaded->second.handle.lock();
    if (!handle) {
      // The last handle is going on another thread and its deleter waits for the lock:
      // a new family of handles takes the data over, and the data is parked when the
      // last family is gone.
      handle = MakeHandle(loaded->second.data);
      loaded->second.handle = handle;
      ++loaded->second.families;
    }
  } else if (SpriteData* data = Unpark(name)) {
    handle = MakeHandle(data);
    m_loaded[name] = Loaded{data, handle, 1};
  }
  return handle;
}

void SpriteManager::Release(SpriteData* data) {
  if (!data) return;
  cMutexLock lock(m_mutex);
  auto loaded = m_loaded.find(data->GetName());
  if (loaded != m_loaded.end() && loaded->second.data == data) {
    if (--loaded->second.families > 0) return;
    m_loaded.erase(loaded);
  } else {
    xAssertFailed("it != m_loaded.end()", "");
  }
  auto released = m_released.find(data->GetName());
  if (released != m_released.end()) {
    if (released->second.data != data) delete data;
    return;
  }
  if (int(m_released.size()) >= kMaxParkedSprites) {
    const cString earliest = m_parkedOrder.front();
    delete Unpark(earliest);
  }
  m_parkedOrder.push_back(data->GetName());
  m_released[data->GetName()] = Parked{data, std::prev(m_parkedOrder.end())};
}

SpriteData* SpriteManager::Unpark(const cString& name) {
  auto released = m_released.find(name);
  if (released == m_released.end()) return nullptr;
  SpriteData* data = released->second.data;
  m_parkedOrder.erase(released->second.order);
  m_released.erase(released);
  return data;
}

int SpriteManager::GetLoadedCount() const {
  cMutexLock lock(m_mutex);
  return int(m_loaded.size());
}

int SpriteManager::GetReleasedCount() const {
  cMutexLock lock(m_mutex);
  return int(m_released.size());
}
