#pragma once
// KeptAsset: how code outside the asset system keeps an asset past the call that found it
// (a widget's graphics, fonts and sounds, a menu's background, a stock screen's backdrops
// and sounds, a view's graphic, a polysprite's pages). It keeps the asset's name and a
// weak link to it: it never keeps the asset alive and never reaches one that is gone.
// While the asset is gone (its group unloaded, its name removed, the registry reset) it
// answers null, so its holder draws or plays nothing; once the tables have changed since,
// it looks the name up again, so an asset that comes back under the name (its group
// loaded again) is found. Nothing kept, or an asset never found, stays so until it is set.
//
// Get hands out a strong reference for the length of one use (a draw, a play, a measure):
// a script that the use calls (a user graphic or sound) may unload the asset's group, and
// the asset lives until the use ends. A plain pointer to an asset, or to what an asset
// owns (a font's cFont handle), lives only inside one call.
//
// One thread uses a KeptAsset (Get may look the name up again): the main thread for
// screens and views.

#include <memory>

#include "foundation/String.h"
#include "render2d/Asset.h"

// The asset of that name as the registry holds it now, without any report; null when
// there is none or no registry.
std::shared_ptr<Asset> xFindKeptAsset(const cString& name);

template <class T>
class KeptAsset {
 public:
  KeptAsset() = default;
  // Keeps the asset under its own name (nothing for null). Not explicit: a holder is set
  // from a look-up by assignment.
  KeptAsset(const std::shared_ptr<T>& asset) { Set(asset); }

  void Set(const std::shared_ptr<T>& asset) {
    m_name = asset ? asset->GetName() : cString();
    m_link = AssetLink<T>();
    if (asset) m_link.Set(asset);
  }
  void Reset() { Set(nullptr); }

  // The asset now, or null (nothing kept, or it is gone and has not come back).
  std::shared_ptr<T> Get() const {
    if (m_link.ShouldResolveAgain()) FindAgain();
    return m_link.Get();
  }
  // Whether the asset is the one kept now.
  bool Is(const Asset* asset) const {
    if (!asset) return false;
    const std::shared_ptr<T> kept = Get();
    return kept && static_cast<const Asset*>(kept.get()) == asset;
  }
  // Whether an asset was set (it may be gone now).
  bool IsSet() const { return m_link.WasMade(); }
  // The name of the asset set; empty when nothing is.
  const cString& GetName() const { return m_name; }

 private:
  void FindAgain() const {
    // Another kind under the name now is no asset of this holder's.
    if (std::shared_ptr<T> found = std::dynamic_pointer_cast<T>(xFindKeptAsset(m_name))) {
      m_link.Set(found);
    } else {
      m_link.NoteAttempt();
    }
  }

  cString m_name;
  mutable AssetLink<T> m_link;
};
