#include "render2d/AssetSystem.h"

#include "foundation/Debug.h"
#include "render2d/Asset.h"

AssetSystem::~AssetSystem() {
  for (auto& [hash, asset] : m_assets) delete asset;
}

bool AssetSystem::AddAsset(Asset* asset) {
  if (!asset) return false;
  ASSERT(asset->GetTag() != -1, "Asset must have a name");
  if (m_assets.count(asset->GetTag())) {
    xDebugPrintf("Duplicate asset already exists for name: %s!\n",
                 asset->GetName().ToUTF8().c_str());
    delete asset;
    return false;
  }
  m_assets[asset->GetTag()] = asset;
  return true;
}

Asset* AssetSystem::FindAsset(const cString& name) const {
  if (name.IsEmpty()) return nullptr;
  return FindAssetByHash(xHashAssetName(name));
}

Asset* AssetSystem::FindAssetByHash(int32_t hash) const {
  if (hash == -1) return nullptr;
  auto at = m_assets.find(hash);
  return at != m_assets.end() ? at->second : nullptr;
}

void AssetSystem::ResolveAll() {
  for (auto& [hash, asset] : m_assets) asset->Resolve();
}
