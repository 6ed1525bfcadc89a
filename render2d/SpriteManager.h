#pragma once
// SpriteManager: loads sprite data by name, shares it between its users and keeps it after
// the last user lets go. A handle's deleter parks the data in the released cache, from
// which the next request takes it again, so a sprite file is read once per run; the cache
// keeps the kMaxParkedSprites names parked last (names come from scripts, which may ask
// for as many as they like), and a name dropped from it is read again when asked for. Sprite
// views ask on the main thread and the background loader's sprite jobs on the loader
// thread, so the manager's operations take its own mutex (taken before the asset system's),
// which no operation holds while it reads a sprite file.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <list>
#include <map>
#include <memory>

#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "render2d/SpriteData.h"

class SpriteManager : public Singleton<SpriteManager> {
 public:
  // Names the released cache keeps at most: far more sprite files than a game has.
  static constexpr int kMaxParkedSprites = 4096;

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
  struct Parked {
    SpriteData* data = nullptr;
    // The name's place in m_parkedOrder.
    std::list<cString>::iterator order;
  };
  boost::shared_ptr<SpriteData> MakeHandle(SpriteData* data);
  // A handle of the name's data handed out already or parked; empty when there is none.
  // Under the mutex.
  boost::shared_ptr<SpriteData> HandleLocked(const cString& name);
  // Takes the name's data out of the released cache (the caller owns it then); null
  // when it is not parked.
  SpriteData* Unpark(const cString& name);

  mutable cMutex m_mutex;
  std::map<cString, Loaded> m_loaded;
  std::map<cString, Parked> m_released;
  // The parked names, the earliest parked first.
  std::list<cString> m_parkedOrder;
  // Expires with the manager: handles outliving it delete their data themselves.
  std::shared_ptr<char> m_alive;
};
