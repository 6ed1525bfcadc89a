#pragma once
// AssetSystem: the registry of assets by name hash. What the cursor needs of it until
// the asset system arrives: registering an asset (the registry owns it) and finding one
// by name or hash. Created on first use; destroying it deletes every asset.

#include <cstdint>
#include <map>

#include "foundation/Singleton.h"
#include "foundation/String.h"

class Asset;

class AssetSystem : public Singleton<AssetSystem> {
 public:
  AssetSystem() = default;
  ~AssetSystem();

  // False, and the asset deleted, when an asset of the same hash is registered already.
  bool AddAsset(Asset* asset);
  // Null for an empty or unknown name.
  Asset* FindAsset(const cString& name) const;
  Asset* FindAssetByHash(int32_t hash) const;
  // Resolve on every registered asset.
  void ResolveAll();

 private:
  std::map<int32_t, Asset*> m_assets;
};
