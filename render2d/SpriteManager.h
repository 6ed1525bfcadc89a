#pragma once
// SpriteManager: loads sprite data by name, shares it between its users and keeps it after
// the last user lets go. Each sprite file is read once per run: a handle's deleter parks
// the data in the released cache, from which the next request takes it again. Sprite
// views ask on the main thread and the background loader's sprite jobs on the loader
// thread, so the manager's operations take its own mutex (taken before the asset system's).

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <map>
#include <memory>

#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "render2d/SpriteData.h"

class SpriteManager : public Singleton<SpriteManager> {
 public:
  SpriteManager();
  // Reports the sprites still handed out, then deletes the released data. Data still
  // held by handles is deleted when its last handle goes.
  ~SpriteManager();

  // The shared data of the name, never empty: handed out already, taken from the
  // released cache, or read from the sprite file now.
  boost::shared_ptr<SpriteData> GetSpriteData(const cString& name);
  // The deleter of every handle: parks the data in the released cache.
  void Release(SpriteData* data);

  int GetLoadedCount() const;
  int GetReleasedCount() const;

 private:
  struct Loaded {
    SpriteData* data = nullptr;
    boost::weak_ptr<SpriteData> handle;
    // Handle families made for the data: more than one when a request came while the
    // last handle of the previous family was going on another thread.
    int families = 0;
  };
  boost::shared_ptr<SpriteData> MakeHandle(SpriteData* data);

  mutable cMutex m_mutex;
  std::map<cString, Loaded> m_loaded;
  std::map<cString, SpriteData*> m_released;
  // Expires with the manager: handles outliving it delete their data themselves.
  std::shared_ptr<char> m_alive;
};
