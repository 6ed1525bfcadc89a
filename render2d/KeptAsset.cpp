/*
 * Looks a name up only when it is non-empty and a registry exists.
 */
#include "render2d/KeptAsset.h"

#include "render2d/AssetSystem.h"

std::shared_ptr<Asset> xFindKeptAsset(const cString& name) {
  if (name.IsEmpty() || !AssetSystem::HasInstance()) return nullptr;
  return AssetSystem::GetInstance()->FindAssetRef(name);
}
