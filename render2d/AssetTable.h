#pragma once
// AssetTable: the (name hash, asset) pairs of the asset system and of each asset group,
// kept sorted by the hash as a signed 32-bit value with no two equal hashes; lookups are
// binary searches. The table holds a strong reference to each of its assets, shared with
// whoever looked the asset up for keeps. It takes no lock: its owner's mutex
// (AssetSystem::GetMutex) guards it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/String.h"

class Asset;

// How many times an asset was put into or taken out of a table (a group loaded or
// unloaded, the registry reset, an asset added or removed) since the process started.
// Kept assets, asset links, views and maps keep the count from their last look-up and look
// their assets up again when it has moved, so they find an asset that has come back.
// Read on any thread.
uint32_t xGetAssetTableChanges();

class AssetTable {
 public:
  using Entry = std::pair<int32_t, std::shared_ptr<Asset>>;

  AssetTable() = default;
  ~AssetTable();
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;

  const std::shared_ptr<Asset>* Find(int32_t hash) const;
  // The asset of the name's hash when its stored name is the name (case-sensitive).
  const std::shared_ptr<Asset>* FindNamed(int32_t hash, const cString& name) const;
  // Takes the asset and inserts it at its place. A nameless asset is reported and stored
  // under -1; an asset whose hash is present is logged with the name, deleted and refused.
  bool Add(Asset* asset, const cString& name);
  // Add for each of the assets (with the names for the log) in their order, in one pass
  // over the table however many there are: each is taken or logged, deleted and refused as
  // Add would. Answers the assets taken, in order.
  std::vector<Asset*> AddAll(const std::vector<std::pair<Asset*, cString>>& assets);
  // Takes the entry of the name out (the name compared as by FindNamed) and lets go of
  // the asset; false when there is none.
  bool Remove(int32_t hash, const cString& name);
  // Lets go of every asset and empties the table.
  void Clear();

  const std::vector<Entry>& GetEntries() const { return m_entries; }
  size_t GetSize() const { return m_entries.size(); }

 private:
  std::vector<Entry>::const_iterator LowerBound(int32_t hash) const;

  std::vector<Entry> m_entries;
};
