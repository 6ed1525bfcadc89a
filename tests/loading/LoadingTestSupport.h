#pragma once
// What the loading-screen and background-loader tests share: the platform millisecond
// counter under the test's control, a fresh desktop and loading screen, and the main
// thread's part of a load driven by hand (draws, then frames until a condition holds or
// a minute of real time has passed).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include "foundation/ArchiveSystem.h"
#include "foundation/Timer.h"
#include "loading/OrinLoadingScreen.h"
#include "ui/Desktop.h"
#include "ui/OrinInterface.h"

namespace loadingtest {

inline std::atomic<uint32_t>& Now() {
  static std::atomic<uint32_t> now{10000};
  return now;
}

// The screen files the tests name, in the current folder: plain menus of no widgets.
inline void WriteScreens() {
  for (const char* name : {"Loading.xml", "First.xml", "Second.xml", "Third.xml", "Again.xml",
                           "Queued.xml", "Other.xml"}) {
    std::ofstream(name) << "<Menu x=\"-1\" y=\"-1\" width=\"200\" height=\"100\" modal=\"yes\"/>\n";
  }
  cArchiveSystem::Shutdown();
}

// Frames of the main loop, each a draw and then a timer tick of every open menu, until
// the condition holds (the loading worker's result, which a loaded machine may be slow
// to give); false after a minute.
inline bool TickUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    cDesktop::GetInstance()->BroadcastDraw(0);
    cDesktop::GetInstance()->BroadcastTimer(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class LoadingScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = std::filesystem::current_path();
    m_folder = std::filesystem::temp_directory_path() /
               ("loading-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
    std::filesystem::current_path(m_folder);
    WriteScreens();
    Now() = 10000;
    cTimer::SetSystemTimeSource([] { return Now().load(); });
    OrinLoadingScreen::DestroyInstance();
    cDesktop::DestroyInstance();
    OrinInterface::SetIsMouseActive(true);
  }
  void TearDown() override {
    OrinLoadingScreen::DestroyInstance();
    // Input held by a completion flows again for the next test: two frames.
    OrinInterface::Draw();
    OrinInterface::Draw();
    cDesktop::DestroyInstance();
    OrinInterface::SetIsMouseActive(true);
    cTimer::SetSystemTimeSource(nullptr);
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_folder);
    cArchiveSystem::Shutdown();
  }
  static OrinLoadingScreen* Screen() { return OrinLoadingScreen::GetInstance(); }
  // One frame's draw of every open menu.
  static void Draw() { cDesktop::GetInstance()->BroadcastDraw(0); }
  static bool TickUntil(const std::function<bool()>& condition) {
    return loadingtest::TickUntil(condition);
  }

  std::filesystem::path m_previous;
  std::filesystem::path m_folder;
};

}  // namespace loadingtest
