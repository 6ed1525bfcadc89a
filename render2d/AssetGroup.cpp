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

bool AssetGroup::ParseFile() {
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
  std::vector<std::pair<Asset*, cString>> parsed;
  for (XMLElement* element = xml.GetFirstChild(root); element; element = xml.GetNextChild()) {
    cString name;
    if (Asset* asset = xCreateAssetFromElement(name, element, xml, xml.GetName(element))) {
      parsed.emplace_back(asset, name);
    }
  }
  cMutexLock lock(AssetSystem::GetMutex());
  for (auto& [asset, name] : parsed) {
    // A name declared twice is logged by the table and the later one dropped.
    m_assets.Add(asset, name);
  }
  return true;
}

bool AssetGroup::Load() {
  {
    cMutexLock lock(AssetSystem::GetMutex());
    if (m_loaded || m_loading) {
      xDebugTrace("Asset group %s is already loaded, cannot load again!!!\n",
                  m_name.ToUTF8().c_str());
      return false;
    }
    m_loading = true;
  }
  const bool parsed = ParseFile();
  xDebugPrintf("Loading asset group %s\n", m_name.ToUTF8().c_str());
  if (!parsed) {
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
  std::vector<Asset*> assets;
  {
    cMutexLock lock(AssetSystem::GetMutex());
    for (const AssetTable::Entry& entry : m_assets.GetEntries()) assets.push_back(entry.second);
    for (Asset* asset : assets) asset->Resolve();
  }
  // The group is not loaded yet, so nothing unloads these assets meanwhile.
  for (Asset* asset : assets) asset->Preload();
  cMutexLock lock(AssetSystem::GetMutex());
  m_loading = false;
  m_loaded = true;
  return true;
}

bool AssetGroup::Unload() {
  cMutexLock lock(AssetSystem::GetMutex());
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
  std::vector<Asset*> assets;
  {
    cMutexLock lock(AssetSystem::GetMutex());
    for (const AssetTable::Entry& entry : m_assets.GetEntries()) assets.push_back(entry.second);
  }
  for (Asset* asset : assets) asset->Unload();
}

bool AssetGroup::AddAsset(Asset* asset, const cString& name) {
  cMutexLock lock(AssetSystem::GetMutex());
  return m_assets.Add(asset, name);
}

bool AssetGroup::RemoveAsset(const cString& name, bool deleteAsset) {
  if (name.IsEmpty()) return false;
  cMutexLock lock(AssetSystem::GetMutex());
  return m_assets.Remove(xHashAssetName(name), name, deleteAsset);
}
