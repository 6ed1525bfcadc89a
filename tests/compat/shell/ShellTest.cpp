/*
 * Checks the order in which the documents folder is looked up, and the creation of folders with
 * their parents. The fixture clears the variables that steer the lookup and points HOME and
 * XDG_CONFIG_HOME into a temporary folder, so the user's own settings have no say and the folders
 * made are removed afterwards.
 */
#include "compat/shell/Shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// Sets the variables that steer the lookup and puts the old values back.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    for (const char* name :
         {"VANTRELL_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      const char* value = getenv(name);
      if (value) {
        // Only variables that were set get an entry; TearDown takes a missing one to mean unset.
        m_saved[name] = value;
      }
      unsetenv(name);
    }
    setenv("HOME", (m_root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
  }
  void TearDown() override {
    for (const char* name :
         {"VANTRELL_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      auto it = m_saved.find(name);
      if (it != m_saved.end()) {
        setenv(name, it->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    std::filesystem::remove_all(m_root);
  }

  void WriteUserDirs(const std::string& line) {
    std::filesystem::create_directories(m_root + "/config");
    // The comment and the desktop entry are there for the lookup to skip. Opening truncates, so a
    // second call replaces the earlier line, and the temporary stream closes the file before the
    // method returns.
    std::ofstream(m_root + "/config/user-dirs.dirs") << "# written by the test\n"
                                                     << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                     << line << "\n";
  }

  std::string m_root;
  std::map<std::string, std::string> m_saved;
};

TEST_F(ShellTest, OverrideWinsAndIsCreated) {
  // Neither folder level exists yet, and the trailing slash is expected to be gone from the
  // result.
  setenv("VANTRELL_DOCUMENTS_DIR", (m_root + "/override/docs/").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (m_root + "/xdg").c_str(), 1);
  EXPECT_EQ(plat::DocumentsDirectory(), m_root + "/override/docs");
  EXPECT_TRUE(std::filesystem::is_directory(m_root + "/override/docs"));
}

TEST_F(ShellTest, EnvironmentThenUserDirsThenHomeDocuments) {
  setenv("XDG_DOCUMENTS_DIR", (m_root + "/xdg").c_str(), 1);
  EXPECT_EQ(plat::DocumentsDirectory(), m_root + "/xdg");
  // While this variable is set it hides the user-dirs file.
  unsetenv("XDG_DOCUMENTS_DIR");

  // $HOME is expanded from the environment, so Papers lands under the test's own home.
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"");
  EXPECT_EQ(plat::DocumentsDirectory(), m_root + "/home/Papers");
  EXPECT_TRUE(std::filesystem::is_directory(m_root + "/home/Papers"));

  WriteUserDirs("XDG_DOCUMENTS_DIR=\"relative/path\"");  // not allowed there: ignored
  EXPECT_EQ(plat::DocumentsDirectory(), m_root + "/home/Documents");
  EXPECT_TRUE(std::filesystem::is_directory(m_root + "/home/Documents"));
}

TEST_F(ShellTest, CreateDirectoriesMakesParentsAndAcceptsExistingFolders) {
  const std::string path = m_root + "/a/b/c";
  EXPECT_TRUE(plat::CreateDirectories(path));
  EXPECT_TRUE(plat::CreateDirectories(path));
  EXPECT_FALSE(plat::CreateDirectories(""));
  std::ofstream(m_root + "/file") << "x";
  // A regular file where a parent folder is needed makes the call fail.
  EXPECT_FALSE(plat::CreateDirectories(m_root + "/file/sub"));
}

}  // namespace
