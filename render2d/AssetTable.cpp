#include "render2d/AssetTable.h"

#include <algorithm>
#include <atomic>

#include "foundation/Debug.h"
#include "render2d/Asset.h"

namespace {
std::atomic<uint32_t> s_changes{0};
}

uint32_t xGetAssetTableChanges() { return s_changes.load(std::memory_order_acquire); }

AssetTable::~AssetTable() { Clear(); }

std::vector<AssetTable::Entry>::const_iterator AssetTable::LowerBound(int32_t hash) const {
  return std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                          [](const Entry& entry, int32_t key) { return entry.first < key; });
}

const std::shared_ptr<Asset>* AssetTable::Find(int32_t hash) const {
  auto at = LowerBound(hash);
  return at != m_entries.end() && at->first == hash ? &at->second : nullptr;
}

const std::shared_ptr<Asset>* AssetTable::FindNamed(int32_t hash, const cString& name) const {
  const std::shared_ptr<Asset>* asset = Find(hash);
  return asset && (*asset)->GetName() == name ? asset : nullptr;
}

bool AssetTable::Add(Asset* asset, const cString& name) {
  if (!asset) return false;
  ASSERT(asset->GetTag() != -1, "Asset must have a name");
  auto at = LowerBound(asset->GetTag());
  if (at != m_entries.end() && at->first == asset->GetTag()) {
    xDebugPrintf("Duplicate asset already exists for name: %s!\n", name.ToAnsi().c_str());
    delete asset;
    return false;
  }
  m_entries.insert(at, Entry(asset->GetTag(), std::shared_ptr<Asset>(asset)));
  s_changes.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

bool AssetTable::Remove(int32_t hash, const cString& name) {
  auto at = LowerBound(hash);
  if (at == m_entries.end() || at->first != hash || at->second->GetName() != name) return false;
  // Taken out first: the asset's destructor must not find itself in the table.
  const std::shared_ptr<Asset> asset = at->second;
  m_entries.erase(at);
  s_changes.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

void AssetTable::Clear() {
  // Taken out first: an asset's destructor must not find itself in the table.
  std::vector<Entry> entries;
  entries.swap(m_entries);
  if (!entries.empty()) s_changes.fetch_add(1, std::memory_order_acq_rel);
}
