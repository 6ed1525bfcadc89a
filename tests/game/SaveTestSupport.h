#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
// Runs `body` in a child process and gives its wait status; the body's
// result is the child's exit code.
inline int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Makes a file impossible for this process to remove while the object lives:
// its folder read-only for an ordinary user, the file immutable for root,
// whom permissions do not stop. Works() is false where neither can be done.
class Undeletable {
 public:
  explicit Undeletable(const std::filesystem::path& file) : m_file(file) {
    if (geteuid() != 0) {
      m_folder = file.parent_path();
      m_works = chmod(m_folder.c_str(), 0500) == 0;
      return;
    }
    m_works = SetImmutable(true);
  }
  ~Undeletable() {
    if (!m_works) return;
    if (m_folder.empty())
      SetImmutable(false);
    else
      chmod(m_folder.c_str(), 0700);
  }
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;
  bool Works() const { return m_works; }

 private:
  bool SetImmutable(bool on) {
    const int fd = open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }

  std::filesystem::path m_file;
  std::filesystem::path m_folder;
  bool m_works = false;
};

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
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = [] {
      auto l = boost::make_shared<AttributeDescriptionList>();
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
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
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
