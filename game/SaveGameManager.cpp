#include "game/SaveGameManager.h"

#include <string>

#include "foundation/ApplicationSettings.h"
#include "foundation/SaveFile.h"

SaveGameManager::SaveGameManager() = default;

SaveGameManager::~SaveGameManager() = default;

std::vector<boost::shared_ptr<SaveGame>>::iterator SaveGameManager::FindSlot(const cString& name) {
  for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
    if ((*it)->GetName() == name) return it;
  }
  return m_slots.end();
}

SaveGameManager::SaveRef SaveGameManager::Find(const cString& name) const {
  for (const boost::shared_ptr<SaveGame>& slot : m_slots) {
    if (slot->GetName() == name) return slot;
  }
  return SaveRef();
}

SaveGameManager::SaveRef SaveGameManager::Create(const cString& name, int version) {
  auto it = FindSlot(name);
  if (it != m_slots.end()) return *it;
  boost::shared_ptr<SaveGame> slot(new SaveGame(name, version));
  m_slots.push_back(slot);
  return slot;
}

SaveGameManager::SaveRef SaveGameManager::Create(int, const cString& name, int version) {
  return Create(name, version);
}

bool SaveGameManager::Delete(const cString& name) {
  auto it = FindSlot(name);
  if (it != m_slots.end()) {
    const boost::shared_ptr<SaveGame> slot = *it;
    m_slots.erase(it);
    return slot->DeleteFile();
  }

  // Without a slot, only a name that is a save file's own name deletes a
  // file: any other would be given a fresh time-stamp name, which could be
  // that of another save.
  std::string base = name.ToUTF8();
  const std::string suffix = "." + xGetSaveExtension().ToUTF8();
  if (base.size() > suffix.size() &&
      base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    base.resize(base.size() - suffix.size());
  // Such a name designates no file, so no such save exists.
  if (!SaveFile::IsTimestampName(cString(base))) return true;
  SaveFile file{cString(base)};
  return file.Delete();
}

void SaveGameManager::Destroy(const cString& name) {
  auto it = FindSlot(name);
  if (it == m_slots.end()) return;
  // The slot may end here: take it out of the list first.
  const boost::shared_ptr<SaveGame> slot = *it;
  m_slots.erase(it);
}

std::vector<cString> SaveGameManager::Enumerate() const {
  std::vector<cString> names;
  SaveFile::ListSaves(names);
  return names;
}

std::vector<cString> SaveGameManager::EnumerateInMemory() const {
  std::vector<cString> names;
  for (const boost::shared_ptr<SaveGame>& slot : m_slots) names.push_back(slot->GetName());
  return names;
}

int SaveGameManager::GetLastError() {
  const bool corrupt = SaveFile::TakeCorruptFlag();
  const bool rejected = SaveGame::TakeRejectedFlag();
  const bool writeFailed = SaveFile::TakeWriteFailedFlag();
  return corrupt || rejected || writeFailed ? 1 : 0;
}
