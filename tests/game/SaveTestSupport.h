#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ApplicationSettings.h"
#include "foundation/SaveFile.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "game/SaveGame.h"
#include "game/SaveGameManager.h"

namespace test {
inline std::vector<unsigned char> LoadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

inline void StoreBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An engine class ("NOTE") that saves a text, a reference and a list of references.
class Note : public GameObject {
 public:
  Note() : GameObject(ClassID("NOTE")) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList* list = [] {
      auto* l = new AttributeDescriptionList();
      const eReplicationSource none = eReplicationSource(0);
      l->AddAttributeDescription(cString("text"), AttributeValue(cString()), none, true, 16, 0);
      l->AddAttributeDescription(cString("friend"), AttributeValue(boost::weak_ptr<GameObject>()),
                                 none, true, 32, 0);
      l->AddCollectionDescription(cString("items"), ATTRIBUTE_GAMEOBJECT, none, true, 32, 0);
      return l;
    }();
    return list;
  }
  static void Register() {
    GameObjectManager::GetInstance()->RegisterClass(
        ClassID("NOTE"), [] { return boost::intrusive_ptr<GameObject>(new Note); });
  }
};

// Nothing saved but the children ("EMPT" unless another class code is given).
class Plain : public GameObject {
 public:
  explicit Plain(const ClassID& id = ClassID("EMPT")) : GameObject(id) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList list;
    return &list;
  }
};

// A scratch documents folder, so that "Saves" lands in a folder of the test's
// own, and fresh managers for every test.
class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/savegame-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_root = pattern;
    setenv("VANTRELL_DOCUMENTS_DIR", m_root.c_str(), 1);
    xSetApplicationSettings(
        nullptr, ApplicationSettings(cString("Vantrell")).SetSaveExtension(cString("vtrsave")));
  }

  void TearDown() override {
    SaveGameManager::DestroyInstance();
    EventManager::DestroyInstance();
    GameObjectManager::DestroyInstance();
    SaveFile::TakeCorruptFlag();
    SaveGame::TakeRejectedFlag();
    xSetApplicationSettings(nullptr, ApplicationSettings());
    unsetenv("VANTRELL_DOCUMENTS_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  std::filesystem::path Folder() const {
    return std::filesystem::path(SaveFile::GetSaveFolder().ToUTF8());
  }
  std::filesystem::path PathOf(const cString& fileName) const {
    return Folder() / fileName.ToUTF8();
  }

  std::string m_root;
};
}  // namespace test
