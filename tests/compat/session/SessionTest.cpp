/*
 * Checks the single-instance lock between real processes, then the platform's fixed session
 * answers, the recording null backend and the choice of interface language. Lock tests run with
 * XDG_RUNTIME_DIR pointing at a fresh temporary folder, so the lock files stay apart from the
 * user's own. The rival is a child running the probe program, whose exit code brings the lock
 * result back. Backend and environment belong to the whole process, so tests put back what they
 * change.
 */
#include "compat/session/Session.h"

#include "compat/session/null/NullSessionBackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Paths.h"

namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
      // A variable that was set but empty is put back as empty, not removed.
      m_had = true;
      m_old = old;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (m_had) {
      ::setenv(m_name, m_old.c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  // Kept as a pointer, not a copy, so the name must outlive the object; the callers pass literals.
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

// A second process running the lock probe.
class Probe {
 public:
  // Runs the probe to its end and returns its exit code.
  static int Run(const std::string& application) {
    Probe probe(application, false);
    return probe.Wait();
  }

  // Starts a probe that holds the lock until Finish; true once it holds it.
  static bool StartHolding(const std::string& application, Probe* probe) {
    *probe = Probe(application, true);
    char said[16] = {};
    // The probe prints only after it has the lock, so this read waits for that moment; a probe
    // that is refused exits instead, the pipe ends and the read gives 0.
    const ssize_t n = ::read(probe->m_output, said, sizeof(said) - 1);
    return n > 0 && std::string(said, static_cast<size_t>(n)) == "held\n";
  }

  Probe() = default;
  Probe(const Probe&) = delete;
  // The swap leaves the temporary with this object's old fields, here -1, so its destructor does
  // not wait for the child that was just handed over.
  Probe& operator=(Probe&& other) noexcept {
    std::swap(m_pid, other.m_pid);
    std::swap(m_input, other.m_input);
    std::swap(m_output, other.m_output);
    return *this;
  }
  ~Probe() {
    if (m_pid > 0) Wait();
  }

  int Wait() {
    // Closing the input comes before waitpid: it ends the probe's getchar loop, and without it a
    // holding probe and this process would wait for each other for ever.
    if (m_input >= 0) ::close(m_input);
    if (m_output >= 0) ::close(m_output);
    m_input = m_output = -1;
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  Probe(const std::string& application, bool hold) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    // The child must close its copy of toChild's write end, or its own input would never end. Exit
    // code 4 marks a failed exec, since the probe itself returns 0 to 3.
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      // Without hold the list already ends at the first null, so the probe sees one argument and
      // exits at once.
      const char* argv[] = {vantrelltest::SessionLockProbeProgram(), application.c_str(),
                            hold ? "hold" : nullptr, nullptr};
      ::execv(vantrelltest::SessionLockProbeProgram(), const_cast<char* const*>(argv));
      ::_exit(4);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
  }

  pid_t m_pid = -1;
  int m_input = -1;
  int m_output = -1;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::InstallSystemSessionBackend();
    char pattern[] = "/tmp/session-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_runtime = std::make_unique<ScopedEnvironment>("XDG_RUNTIME_DIR", m_folder.c_str());
  }
  void TearDown() override {
    // The lock belongs to the process, not to the fixture, so it would otherwise carry over into
    // the next test.
    plat::ReleaseSingleInstance();
    m_runtime.reset();
    std::system(("rm -rf '" + m_folder + "'").c_str());
  }

  std::string m_folder;
  std::unique_ptr<ScopedEnvironment> m_runtime;
};

TEST_F(SessionTest, SecondProcessIsRefusedWhileTheFirstRuns) {
  ASSERT_EQ(plat::AcquireSingleInstance("Vantrell"), plat::InstanceLock::Acquired);
  EXPECT_EQ(plat::AcquireSingleInstance("Vantrell"), plat::InstanceLock::Acquired)
      << "the holder asking again";
  EXPECT_EQ(Probe::Run("Vantrell"), 1);
  EXPECT_EQ(Probe::Run("Other game"), 0) << "another application is not refused";
  plat::ReleaseSingleInstance();
  EXPECT_EQ(Probe::Run("Vantrell"), 0);
}

TEST_F(SessionTest, ThisProcessIsRefusedWhileAnotherHoldsTheLock) {
  Probe holder;
  ASSERT_TRUE(Probe::StartHolding("Vantrell", &holder));
  EXPECT_EQ(plat::AcquireSingleInstance("Vantrell"), plat::InstanceLock::AlreadyRunning);
  EXPECT_EQ(holder.Wait(), 0);
  // The holder ended without releasing: the system dropped its lock, the file stays.
  EXPECT_EQ(::access(plat::SingleInstanceLockPath("Vantrell").c_str(), F_OK), 0);
  // A lock file left on disk does not count as a running holder.
  EXPECT_EQ(plat::AcquireSingleInstance("Vantrell"), plat::InstanceLock::Acquired);
}

TEST_F(SessionTest, LockPathStaysInsideItsFolder) {
  EXPECT_EQ(plat::SingleInstanceLockPath("Vantrell"), m_folder + "/Vantrell.lock");
  // Each slash and space becomes an underscore and one more goes in front of the leading dot; an
  // empty name becomes a lone underscore.
  EXPECT_EQ(plat::SingleInstanceLockPath("../up/a b"), m_folder + "/_.._up_a_b.lock");
  EXPECT_EQ(plat::SingleInstanceLockPath(""), m_folder + "/_.lock");
}

TEST_F(SessionTest, WithoutRuntimeFolderTheConfigFolderIsUsed) {
  ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
  const std::string config = m_folder + "/config";
  ScopedEnvironment configHome("XDG_CONFIG_HOME", config.c_str());
  EXPECT_EQ(plat::SingleInstanceLockPath("Vantrell"), config + "/Vantrell.lock");
  EXPECT_EQ(plat::AcquireSingleInstance("Vantrell"), plat::InstanceLock::Acquired);
  // The probe inherits the changed environment, so it arrives at the same lock file and is
  // refused.
  EXPECT_EQ(Probe::Run("Vantrell"), 1);

  // A relative XDG_CONFIG_HOME is passed over, which leaves .config under HOME.
  ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/config");
  ScopedEnvironment home("HOME", m_folder.c_str());
  EXPECT_EQ(plat::SingleInstanceLockPath("Vantrell"), m_folder + "/.config/Vantrell.lock");
}

TEST_F(SessionTest, PlantedLinkIsNotFollowed) {
  const std::string target = m_folder + "/target";
  // The target does not exist, so opening through the link would create it and the last check
  // would see it.
  ASSERT_EQ(::symlink(target.c_str(), plat::SingleInstanceLockPath("Linked").c_str()), 0);
  EXPECT_EQ(plat::AcquireSingleInstance("Linked"), plat::InstanceLock::Unavailable);
  EXPECT_NE(::access(target.c_str(), F_OK), 0) << "nothing created through the link";
}

TEST(SessionAnswersTest, FixedAnswersOfThisPlatform) {
  plat::InstallSystemSessionBackend();
  EXPECT_FALSE(plat::IsRemoteSession());
  EXPECT_TRUE(plat::InitComponentModel());
  EXPECT_FALSE(plat::GamesExplorerAvailable());
  EXPECT_TRUE(plat::VerifyParentalAccess("/usr/games/vantrell"));
  EXPECT_FALSE(plat::IsSessionNotificationSupported());
  EXPECT_FALSE(plat::RegisterSessionNotifications(nullptr));
  plat::UnregisterSessionNotifications(nullptr);
  plat::ShutdownComponentModel();
}

TEST(SessionAnswersTest, NullBackendGivesTheTestsAnswersAndRecords) {
  plat::NullSessionBackend& null = plat::InstallNullSessionBackend();
  null.m_remoteSession = true;
  null.m_instanceLock = plat::InstanceLock::AlreadyRunning;
  null.m_parentalAccess = false;
  EXPECT_TRUE(plat::IsRemoteSession());
  EXPECT_EQ(plat::AcquireSingleInstance("Game"), plat::InstanceLock::AlreadyRunning);
  EXPECT_FALSE(plat::VerifyParentalAccess("/x"));
  plat::InitComponentModel();
  plat::ShutdownComponentModel();
  EXPECT_EQ(null.m_lockRequests, std::vector<std::string>{"Game"});
  EXPECT_EQ(null.m_accessChecks, std::vector<std::string>{"/x"});
  EXPECT_EQ(null.m_componentModelStarted, 1);
  EXPECT_EQ(null.m_componentModelStopped, 1);
  plat::InstallSystemSessionBackend();
  EXPECT_FALSE(plat::IsRemoteSession());
}

TEST(UserInterfaceLanguageTest, PrimaryLanguageOfTheMessageLocale) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    int id;
  };
  // LC_ALL beats LC_MESSAGES, which beats LANG: with ko_KR, de_DE and fr_FR the answer is 0x12,
  // that of ko_KR. Empty values count as unset, so the fifth case reaches pt_BR; C, POSIX and the
  // unknown xx_YY give the same 0x09 as no locale at all.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 0x09}, {nullptr, nullptr, "fr_FR.UTF-8", 0x0C},
      {nullptr, "de_DE", "fr_FR", 0x07}, {"ko_KR.UTF-8", "de_DE", "fr_FR", 0x12},
      {"", "", "pt_BR", 0x16},           {nullptr, nullptr, "C", 0x09},
      {nullptr, nullptr, "POSIX", 0x09}, {nullptr, nullptr, "nb_NO", 0x14},
      {nullptr, nullptr, "xx_YY", 0x09},
  };
  for (const Case& c : cases) {
    ScopedEnvironment all("LC_ALL", c.all);
    ScopedEnvironment messages("LC_MESSAGES", c.messages);
    ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(plat::UserInterfaceLanguage(), c.id) << (c.lang ? c.lang : "(none)");
  }
}

}  // namespace
