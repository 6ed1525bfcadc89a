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

// The longest a test waits on a run of the game executable, for its end or for a line it
// writes: far longer than any run takes on a machine loaded past its cores under a sanitizer
// (the slowest, a software-drawn particle flood under AddressSanitizer, takes about 30 s of
// processor time), and longer than the test runner's time-out of a whole test
// (scripts/test.sh), which ends a test that hangs together with its game. It ends a hung
// game in a test run by hand; under the runner no clock of the test's own decides.
constexpr int kGameWaitSeconds = 900;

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

// Where a line stands in a log; a missing line fails the test (and answers npos).
inline size_t Position(const std::string& log, const std::string& line) {
  const size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << "missing: " << line;
  return at;
}

// Expects every line in the log, each after the one before it.
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t previous = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t at = Position(log, lines[i]);
    if (i > 0) {
      EXPECT_LT(previous, at) << lines[i] << " after " << lines[i - 1];
    }
    previous = at;
  }
}

// The fake clock: the game clock and the window layer's message clock read it.
inline uint32_t& FakeNow() {
  static uint32_t now = 100000;
  return now;
}
inline uint32_t ReadFakeNow() { return FakeNow(); }

// A copy of the data folder `source`, named "demo", in a new temporary folder made from
// `pattern` (mkdtemp's, ending in XXXXXX), entered as the working folder. Answers the
// temporary folder and keeps the working folder before in *previous.
inline std::string EnterCopyOf(const std::string& source, std::string pattern,
                               std::string* previous) {
  const std::string root = mkdtemp(&pattern[0]);
  const std::string copy = "cp -r '" + source + "' '" + root + "/demo'";
  EXPECT_EQ(std::system(copy.c_str()), 0) << copy;
  char* cwd = getcwd(nullptr, 0);
  *previous = cwd ? cwd : "/";
  free(cwd);
  EXPECT_EQ(chdir((root + "/demo").c_str()), 0);
  return root;
}

// A temporary world: data folder (the working folder during the test), documents and
// configuration folders; null window, session and device backends; the fake clock.
class ScratchWorld {
 public:
  explicit ScratchWorld(bool withData = true) {
    char pattern[] = "/tmp/vantrell-app-XXXXXX";
    m_root = mkdtemp(pattern);
    m_data = m_root + "/data";
    MakeFolders(m_data);
    if (withData) {
      WriteFile(m_data + "/Assets/Assets.xml", "<Assets/>\n");
      WriteFile(m_data + "/English_eu/GameText.xml", "<TextLibrary/>\n");
      WriteFile(m_data + "/English_eu/PlatformText.xml", "<TextLibrary/>\n");
      WriteFile(m_data + "/German_eu/GameText.xml", "<TextLibrary/>\n");
      WriteFile(m_data + "/French_eu/GameText.xml", "<TextLibrary/>\n");
    }
    char* cwd = getcwd(nullptr, 0);
    m_previous = cwd ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(m_data.c_str()), 0);
    setenv("VANTRELL_DOCUMENTS_DIR", (m_root + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    cArchiveSystem::Shutdown();
    m_window = &plat::InstallNullWindowBackend();
    m_session = &plat::InstallNullSessionBackend();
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
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
    std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  const std::string& root() const { return m_root; }
  const std::string& data() const { return m_data; }
  std::string logPath(const std::string& name = "Vantrell.txt") const {
    return m_root + "/docs/Vantrell/Debug Logs/" + name;
  }
  plat::NullWindowBackend& window() { return *m_window; }
  plat::NullSessionBackend& session() { return *m_session; }

 private:
  std::string m_root;
  std::string m_data;
  std::string m_previous;
  plat::NullWindowBackend* m_window;
  plat::NullSessionBackend* m_session;
};

// A wide argument array as the entry point builds it.
class Arguments {
 public:
  Arguments(std::initializer_list<const char16_t*> items) : m_storage(items.begin(), items.end()) {
    for (const std::u16string& item : m_storage) m_pointers.push_back(item.c_str());
    m_pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(m_storage.size()); }
  const char16_t** argv() { return m_pointers.data(); }
  std::vector<std::u16string> Order() const {
    std::vector<std::u16string> order;
    for (size_t i = 0; i + 1 < m_pointers.size(); ++i) order.emplace_back(m_pointers[i]);
    return order;
  }

 private:
  std::vector<std::u16string> m_storage;
  std::vector<const char16_t*> m_pointers;
};

}  // namespace apptest
