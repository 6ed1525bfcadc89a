/*
 * Stores assets in a vector sorted by name hash, with at most one entry per hash, and finds them
 * by binary search. Additions are gathered, sorted and merged in one pass; removals take the entry
 * out before the asset can be destroyed. Each change also moves a counter shared by all tables, by
 * which code that remembers a lookup can tell that it may be stale. The table takes no lock
 * itself, so callers must guard it.
 */
#include "render2d/AssetTable.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <unordered_set>

#include "foundation/Debug.h"
#include "render2d/Asset.h"

namespace {
// Compare values for equality only: the step differs between operations and the number wraps
// around.
std::atomic<uint32_t> s_changes{0};
}

uint32_t xGetAssetTableChanges() { return s_changes.load(std::memory_order_acquire); }

AssetTable::~AssetTable() { Clear(); }

std::vector<AssetTable::Entry>::const_iterator AssetTable::LowerBound(int32_t hash) const {
  return std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                          [](const Entry& entry, int32_t key) { return entry.first < key; });
}

// The result points into the vector and holds only until the table next changes; copy the shared
// pointer to keep the asset.
const std::shared_ptr<Asset>* AssetTable::Find(int32_t hash) const {
  auto at = LowerBound(hash);
  return at != m_entries.end() && at->first == hash ? &at->second : nullptr;
}

const std::shared_ptr<Asset>* AssetTable::FindNamed(int32_t hash, const cString& name) const {
  const std::shared_ptr<Asset>* asset = Find(hash);
  return asset && (*asset)->GetName() == name ? asset : nullptr;
}

bool AssetTable::Add(Asset* asset, const cString& name) { return !AddAll({{asset, name}}).empty(); }

// Takes ownership of each asset passed in: it is either stored or deleted. The returned pointers
// are the stored ones, in input order.
std::vector<Asset*> AssetTable::AddAll(const std::vector<std::pair<Asset*, cString>>& assets) {
  std::vector<Asset*> taken;
  std::vector<Entry> added;
  std::unordered_set<int32_t> addedHashes;
  for (const auto& [asset, name] : assets) {
    if (!asset) continue;
    ASSERT(asset->GetTag() != -1, "Asset must have a name");
    // New entries are not in the sorted vector yet, so the search alone would miss two equal
    // hashes within one batch. The set catches those, and the first one wins.
    if (Find(asset->GetTag()) || !addedHashes.insert(asset->GetTag()).second) {
      xDebugPrintf("Duplicate asset already exists for name: %s!\n", name.ToAnsi().c_str());
      delete asset;
      continue;
    }
    added.emplace_back(asset->GetTag(), std::shared_ptr<Asset>(asset));
    taken.push_back(asset);
  }
  if (added.empty()) return taken;
  const auto byHash = [](const Entry& a, const Entry& b) { return a.first < b.first; };
  std::sort(added.begin(), added.end(), byHash);
  const size_t before = m_entries.size();
  m_entries.insert(m_entries.end(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
  // Both halves are sorted and share no hash, so merging restores the order that the binary search
  // relies on.
  std::inplace_merge(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(before), m_entries.end(),
                     byHash);
  s_changes.fetch_add(uint32_t(added.size()), std::memory_order_acq_rel);
  return taken;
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
  // Counted once however many entries go, and before the assets are released at the end of the
  // function. Clearing an empty table changes nothing, so a second call is harmless.
  if (!entries.empty()) s_changes.fetch_add(1, std::memory_order_acq_rel);
}
