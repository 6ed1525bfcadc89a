#include "render2d/AssetGroup.h"

#include <utility>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "render2d/Asset.h"
#include "render2d/AssetReaders.h"
#include "render2d/AssetSystem.h"

AssetGroup::~AssetGroup() {
  if (IsLoaded()) Unload();
}

bool AssetGroup::IsLoaded() const {
  cMutexLock lock(AssetSystem::GetMutex());
  return m_loaded;
}

bool AssetGroup::ReadFile(std::vector<std::pair<Asset*, cString>>& parsed) {
  const cString path = cString(u"Assets/") + m_name + cString(u".xml");
  if (!xIsArchiveRelativeName(path)) {
    xDebugPrintf("Asset group %s: the file lies outside the archive search path\n",
                 m_name.ToUTF8().c_str());
    return false;
  }
  cXMLFile xml;
  if (!xml.SetFileName(path)) {
    xDebugTrace("Could not open XML file %s", path.ToUTF8().c_str());
    return false;
  }
  if (!xml.Load()) {
    xDebugTrace("Could not read XML file %s", path.ToUTF8().c_str());
    return false;
  }
  XMLElement* root = xml.FindElement(u"Assets");
  if (!root) return false;
  // Every declaration is read before any is registered, so a file that fails leaves
  // nothing behind.
  for (XMLElement* element = xml.GetFirstChild(root); element; element = xml.GetNextChild()) {
    cString name;
    if (Asset* asset = xCreateAssetFromElement(name, element, xml, xml.GetName(element))) {
      parsed.emplace_back(asset, name);
    }
  }
  return true;
}

void AssetGroup::Register(std::vector<std::pair<Asset*, cString>>& parsed) {
  // A name declared twice is logged by the table and the later one dropped.
  m_assets.AddAll(parsed);
}

bool AssetGroup::ParseFile() {
  std::vector<std::pair<Asset*, cString>> parsed;
  if (!ReadFile(parsed)) return false;
  cMutexLock lock(AssetSystem::GetMutex());
  Register(parsed);
  return true;
}

bool AssetGroup::Load() {
  {
    cMutexLock lock(AssetSystem::GetMutex());
    if (m_loaded || m_loading) {
      // The load under way keeps what it loads after all.
      m_unloadAsked = false;
      xDebugTrace("Asset group %s is already loaded, cannot load again!!!\n",
                  m_name.ToUTF8().c_str());
      return false;
    }
    m_loading = true;
    m_unloadAsked = false;
  }
  std::vector<std::pair<Asset*, cString>> parsed;
  const bool read = ReadFile(parsed);
  xDebugPrintf("Loading asset group %s\n", m_name.ToUTF8().c_str());
  if (!read) {
    xAssertFailedF("success", "Failed parsing %s asset group, cannot resolve assets... DANGER!",
                   m_name.ToUTF8().c_str());
    xDebugTrace(
        "AssetGroup::Load - Failed parsing %s asset group, cannot resolve assets... "
        "DANGER!\n",
        m_name.ToUTF8().c_str());
    cMutexLock lock(AssetSystem::GetMutex());
    m_loading = false;
    return false;
  }
  std::vector<std::shared_ptr<Asset>> assets;
  {
    // Registered and resolved in one hold of the mutex: no other thread finds an asset of
    // the group before its links are made (drawing reads them without the lock).
    cMutexLock lock(AssetSystem::GetMutex());
    if (m_unloadAsked) return DropLoad(parsed);
    Register(parsed);
    parsed.clear();  // the table's now
    for (const AssetTable::Entry& entry : m_assets.GetEntries()) assets.push_back(entry.second);
    for (const std::shared_ptr<Asset>& asset : assets) asset->Resolve();
  }
  for (const std::shared_ptr<Asset>& asset : assets) {
    if (IsUnloadAsked()) break;
    asset->Preload();
  }
  cMutexLock lock(AssetSystem::GetMutex());
  if (m_unloadAsked) {
    m_assets.Clear();
    return DropLoad(parsed);  // nothing left unregistered
  }
  m_loading = false;
  m_loaded = true;
  return true;
}

bool AssetGroup::IsUnloadAsked() const {
  cMutexLock lock(AssetSystem::GetMutex());
  return m_unloadAsked;
}

bool AssetGroup::DropLoad(std::vector<std::pair<Asset*, cString>>& parsed) {
  // What was read and not registered is the load's own.
  for (const auto& entry : parsed) delete entry.first;
  parsed.clear();
  m_loading = false;
  m_unloadAsked = false;
  xDebugPrintf("Asset group %s was unloaded while it loaded; it keeps nothing\n",
               m_name.ToUTF8().c_str());
  return false;
}

bool AssetGroup::Unload() {
  cMutexLock lock(AssetSystem::GetMutex());
  if (m_loading) {
    xDebugPrintf("Unloading asset group %s, which is loading\n", m_name.ToUTF8().c_str());
    m_unloadAsked = true;
    return true;
  }
  if (!m_loaded) {
    xDebugTrace("Asset group %s is not loaded, cannot unload!!!\n", m_name.ToUTF8().c_str());
    return false;
  }
  xDebugPrintf("Unloading asset group %s\n", m_name.ToUTF8().c_str());
  m_assets.Clear();
  m_loaded = false;
  return true;
}

void AssetGroup::Flush() {
  xDebugPrintf("flushing asset group %s\n", m_name.ToUTF8().c_str());
  // Strong references: the group may be unloaded on another thread meanwhile.
  std::vector<std::shared_ptr<Asset>> assets;
  {
    cMutexLock lock(AssetSystem::GetMutex());
    for (const AssetTable::Entry& entry : m_assets.GetEntries()) assets.push_back(entry.second);
  }
  for (const std::shared_ptr<Asset>& asset : assets) asset->Unload();
}

bool AssetGroup::AddAsset(Asset* asset, const cString& name) {
  cMutexLock lock(AssetSystem::GetMutex());
  return m_assets.Add(asset, name);
}

bool AssetGroup::RemoveAsset(const cString& name) {
  if (name.IsEmpty()) return false;
  cMutexLock lock(AssetSystem::GetMutex());
  return m_assets.Remove(xHashAssetName(name), name);
}
