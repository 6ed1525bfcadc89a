#pragma once
// Shared pieces of the shell tests: a scratch world (working folder with the game's
// data marker, documents and configuration folders in one temporary folder), the null
// backends of the window, session and device layers, and a fake millisecond clock
// shared by the game clock and the window layer.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/session/Session.h"
#include "compat/session/null/NullSessionBackend.h"
#include "compat/window/Window.h"
#include "compat/window/null/NullWindowBackend.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Timer.h"

namespace apptest {

inline void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) return;
  }
}

inline void WriteFile(const std::string& path, const std::string& content) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fake clock: the game clock and the window layer's message clock read it.
inline uint32_t& FakeNow() {
  static uint32_t now = 100000;
  return now;
}
inline uint32_t ReadFakeNow() { return FakeNow(); }

// A temporary world: data folder (the working folder during the test), documents and
// configuration folders; null window, session and device backends; the fake clock.
class ScratchWorld {
 public:
  explicit ScratchWorld(bool withData = true) {
    char pattern[] = "/tmp/vantrell-app-XXXXXX";
    root_ = mkdtemp(pattern);
    data_ = root_ + "/data";
    MakeFolders(data_);
    if (withData) {
      WriteFile(data_ + "/Assets/Assets.xml", "<Assets/>\n");
      WriteFile(data_ + "/English_eu/GameText.xml", "<TextLibrary/>\n");
      WriteFile(data_ + "/English_eu/PlatformText.xml", "<TextLibrary/>\n");
      WriteFile(data_ + "/German_eu/GameText.xml", "<TextLibrary/>\n");
      WriteFile(data_ + "/French_eu/GameText.xml", "<TextLibrary/>\n");
    }
    char* cwd = getcwd(nullptr, 0);
    previous_ = cwd ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(data_.c_str()), 0);
    setenv("VANTRELL_DOCUMENTS_DIR", (root_ + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    cArchiveSystem::Shutdown();
    window_ = &plat::InstallNullWindowBackend();
    session_ = &plat::InstallNullSessionBackend();
    plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
    plat::d3d9::NullAdapterSetup setup = plat::d3d9::DefaultNullAdapterSetup();
    setup.desktopMode = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
    setup.modes = {D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8},
                   D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8},
                   D3DDISPLAYMODE{1280, 720, 60, D3DFMT_X8R8G8B8},
                   D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8}};
    plat::d3d9::SetNullAdapterSetup(setup);
    cTimer::SetSystemTimeSource(&ReadFakeNow);
    plat::SetMessageClock(&ReadFakeNow);
  }
  ~ScratchWorld() {
    cTimer::SetSystemTimeSource(nullptr);
    plat::SetMessageClock(nullptr);
    cArchiveSystem::Shutdown();
    EXPECT_EQ(chdir(previous_.c_str()), 0);
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  const std::string& root() const { return root_; }
  const std::string& data() const { return data_; }
  std::string logPath(const std::string& name = "Vantrell.txt") const {
    return root_ + "/docs/Vantrell/Debug Logs/" + name;
  }
  plat::NullWindowBackend& window() { return *window_; }
  plat::NullSessionBackend& session() { return *session_; }

 private:
  std::string root_;
  std::string data_;
  std::string previous_;
  plat::NullWindowBackend* window_;
  plat::NullSessionBackend* session_;
};

// A wide argument array as the entry point builds it.
class Arguments {
 public:
  Arguments(std::initializer_list<const char16_t*> items) : storage_(items.begin(), items.end()) {
    for (const std::u16string& item : storage_) pointers_.push_back(item.c_str());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  const char16_t** argv() { return pointers_.data(); }
  std::vector<std::u16string> Order() const {
    std::vector<std::u16string> order;
    for (size_t i = 0; i + 1 < pointers_.size(); ++i) order.emplace_back(pointers_[i]);
    return order;
  }

 private:
  std::vector<std::u16string> storage_;
  std::vector<const char16_t*> pointers_;
};

}  // namespace apptest
