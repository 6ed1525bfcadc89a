#pragma once
// AssetGroup: a named set of assets declared by an index file ("Group" with its "tag")
// and read from its own file, "Assets/" + name + ".xml", when the group loads. While
// loaded, the group's table holds its assets (found by the registry's lookups after the
// system table); unloading lets go of them (each is destroyed once no strong reference
// holds it; links from other assets expire). Screens, cut-scenes, scripts and the background
// loader load and unload groups by name through the AssetSystem.
//
// The group's table is guarded by the registry's mutex (AssetSystem::GetMutex); asset
// data is preloaded outside it. The loading worker loads a group while the main thread may
// unload it: an unload while the group loads is taken, and holds when the load ends (the
// load keeps nothing; preloading stops early); a load asked for after it, while the same
// load still runs, takes it back. The group ends as the last request said.

#include <utility>
#include <vector>

#include "foundation/String.h"
#include "render2d/AssetTable.h"

class Asset;

class AssetGroup {
 public:
  AssetGroup() = default;
  // Unloads the group first when it is loaded.
  ~AssetGroup();
  AssetGroup(const AssetGroup&) = delete;
  AssetGroup& operator=(const AssetGroup&) = delete;

  const cString& GetName() const { return m_name; }
  void SetName(const cString& name) { m_name = name; }
  bool IsLoaded() const;

  // Reads the group's file, registers, resolves and preloads its assets. False when the
  // group is loaded (or loading) already, when its file can not be read, or when it was
  // unloaded while it loaded; the group then stays not loaded, with nothing registered,
  // and a later Load tries again. (A Load while it loads takes back an unload asked
  // meanwhile.)
  bool Load();
  // Lets go of the group's assets. False when the group is neither loaded nor loading.
  bool Unload();
  // Releases the data of every asset of the group (Asset::Unload); the assets stay.
  void Flush();

  // Reads the group's file and registers its assets, all or nothing: false (nothing
  // registered) for a missing or unreadable file, a file without "Assets" root, or a
  // name that leaves the archive search path. A name declared twice is logged and the
  // later declaration dropped.
  bool ParseFile();

  // As the registry's: the group's table owns what it accepts.
  bool AddAsset(Asset* asset, const cString& name);
  // False for an empty name or one the table does not hold.
  bool RemoveAsset(const cString& name);

  const AssetTable& GetTable() const { return m_assets; }

 private:
  // Reads the group's file into new assets (owned by the caller until registered).
  bool ReadFile(std::vector<std::pair<Asset*, cString>>& parsed);
  // Under the registry's mutex.
  void Register(std::vector<std::pair<Asset*, cString>>& parsed);
  // Whether an unload was asked for while the group loads (takes the mutex).
  bool IsUnloadAsked() const;
  // Ends a load that an unload overtook: the assets read and not registered are deleted,
  // and the group is neither loading nor loaded; false. Under the registry's mutex.
  bool DropLoad(std::vector<std::pair<Asset*, cString>>& parsed);

  cString m_name;
  AssetTable m_assets;
  bool m_loaded = false;
  bool m_loading = false;
  // An unload asked for while the group loads.
  bool m_unloadAsked = false;
};
