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
    root_ = pattern;
    for (const char* name :
         {"VANTRELL_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      const char* value = getenv(name);
      if (value) {
        saved_[name] = value;
      }
      unsetenv(name);
    }
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    for (const char* name :
         {"VANTRELL_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      auto it = saved_.find(name);
      if (it != saved_.end()) {
        setenv(name, it->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    std::filesystem::remove_all(root_);
  }

  void WriteUserDirs(const std::string& line) {
    std::filesystem::create_directories(root_ + "/config");
    std::ofstream(root_ + "/config/user-dirs.dirs") << "# written by the test\n"
                                                    << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                    << line << "\n";
  }

  std::string root_;
  std::map<std::string, std::string> saved_;
};

TEST_F(ShellTest, OverrideWinsAndIsCreated) {
  setenv("VANTRELL_DOCUMENTS_DIR", (root_ + "/override/docs/").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (root_ + "/xdg").c_str(), 1);
  EXPECT_EQ(plat::DocumentsDirectory(), root_ + "/override/docs");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/override/docs"));
}

TEST_F(ShellTest, EnvironmentThenUserDirsThenHomeDocuments) {
  setenv("XDG_DOCUMENTS_DIR", (root_ + "/xdg").c_str(), 1);
  EXPECT_EQ(plat::DocumentsDirectory(), root_ + "/xdg");
  unsetenv("XDG_DOCUMENTS_DIR");

  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"");
  EXPECT_EQ(plat::DocumentsDirectory(), root_ + "/home/Papers");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/home/Papers"));

  WriteUserDirs("XDG_DOCUMENTS_DIR=\"relative/path\"");  // not allowed there: ignored
  EXPECT_EQ(plat::DocumentsDirectory(), root_ + "/home/Documents");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/home/Documents"));
}

TEST_F(ShellTest, CreateDirectoriesMakesParentsAndAcceptsExistingFolders) {
  const std::string path = root_ + "/a/b/c";
  EXPECT_TRUE(plat::CreateDirectories(path));
  EXPECT_TRUE(plat::CreateDirectories(path));
  EXPECT_FALSE(plat::CreateDirectories(""));
  std::ofstream(root_ + "/file") << "x";
  EXPECT_FALSE(plat::CreateDirectories(root_ + "/file/sub"));
}

}  // namespace
