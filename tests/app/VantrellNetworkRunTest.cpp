// Three runs of the game executable on the demo data, headless, play one network session
// over 127.0.0.1, as three users on one network would: one hosts, one joins the first
// session its search finds, one joins the host at its address. Each game has folders of
// its own (the single-instance lock lives in the runtime folder) and writes its log there;
// the test reads the logs. Every wait ends as soon as its line is there, and allows a
// generous time, since a loaded machine may be slow; no step is timed. The port range is
// this run's own, claimed through a lock file, so that runs of this test at the same time
// never see each other's sessions. Each game dies with the test (parent-death signal), and
// the test kills any game still running when it ends, however it ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "GameProcess.h"
#include "compat/dplay8/Transport.h"
#include "net/ApplicationGuid.h"
#include "tests/compat/dplay8/HostileShapes.h"
#include "tests/compat/dplay8/JunkFlood.h"
#include "tests/compat/dplay8/RequestFlood.h"

namespace {

typedef std::chrono::steady_clock Clock;

// The longest a step may wait for its line or for a game to end.
const std::chrono::seconds kStepLimit(60);

// A range of 16 UDP ports claimed for this run: a lock file per range, held while the
// object lives, keeps other runs of this test off it, and none of its ports is taken now
// (another program on this machine may be using ports of its own).
class PortRange {
 public:
  PortRange() {
    const int start = 30000 + int(getpid() % 1500) * 16;
    for (int step = 0; step < 1500 && m_base == 0; ++step) {
      const int base = 30000 + (start - 30000 + step * 16) % 24000;
      const std::string path = "/tmp/vantrell-test-ports-" + std::to_string(base) + ".lock";
      const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (lock < 0) continue;
      if (flock(lock, LOCK_EX | LOCK_NB) == 0 && Free(base)) {
        m_base = base;
        m_lock = lock;
      } else {
        close(lock);
      }
    }
  }
  ~PortRange() {
    if (m_lock >= 0) close(m_lock);
  }
  int Base() const { return m_base; }

 private:
  static bool Free(int base) {
    bool free = true;
    for (int port = base; free && port < base + 16; ++port) {
      const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(uint16_t(port));
      free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(probe);
    }
    return free;
  }

  int m_base = 0;
  int m_lock = -1;
};

// One run of the game in a folder of its own under the test's root.
class Game {
 public:
  // The game runs in the root's data folder "demo"; the extra values join its environment.
  Game(const std::string& root, const std::string& name, const std::string& mode, int ports,
       const std::vector<std::string>& extra = {})
      : m_name(name), m_home(root + "/" + name) {
    for (const char* folder : {"/run", "/docs", "/config", "/home"})
      apptest::MakeFolders(m_home + folder);
    std::vector<std::string> values = {
        "SDL_VIDEODRIVER=offscreen",
        "ALSOFT_DRIVERS=null",
        "HOME=" + m_home + "/home",
        "XDG_RUNTIME_DIR=" + m_home + "/run",
        "XDG_CONFIG_HOME=" + m_home + "/config",
        "VANTRELL_DOCUMENTS_DIR=" + m_home + "/docs",
        "VANTRELL_NET_PORT_BASE=" + std::to_string(ports),
        "VANTRELL_DEMO_NET=" + mode,
        "VANTRELL_SCREENSHOT_REQUEST=" + ScreenshotRequest(),
    };
    values.insert(values.end(), extra.begin(), extra.end());
    m_pid = apptest::StartGame(root + "/demo", values, m_home + "/output.txt");
    EXPECT_GT(m_pid, 0) << "could not start " << name;
  }
  ~Game() { Kill(); }

  std::string Log() const {
    return apptest::ReadFile(m_home + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }
  // Where its first screenshot goes: its documents folder's "Vantrell/Screenshots".
  std::string Screenshot() const { return m_home + "/docs/Vantrell/Screenshots/Screen001.bmp"; }
  // Asks for a screenshot at the game's next frame.
  void AskForScreenshot() const { apptest::WriteFile(ScreenshotRequest(), ""); }

  // Waits until the log holds the text n times (up to the limit); answers the log then.
  std::string AwaitCount(const std::string& text, int n,
                         std::chrono::seconds limit = kStepLimit) const {
    const auto until = Clock::now() + limit;
    for (;;) {
      const std::string log = Log();
      int found = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++found;
      if (found >= n) return log;
      if (Clock::now() > until || Ended()) break;
      usleep(50 * 1000);
    }
    ADD_FAILURE() << m_name << " never logged \"" << text << "\" " << n << " times; its log:\n"
                  << Log();
    return std::string();
  }

  // Waits until the bitmap file is whole: as long as its header says (the game writes it
  // a row at a time). Answers its bytes ("" after the step's limit, with a failure).
  std::string AwaitBitmap(const std::string& path) const {
    const auto until = Clock::now() + kStepLimit;
    for (;;) {
      const std::string bytes = apptest::ReadFile(path);
      if (bytes.size() >= 54) {
        const size_t size = size_t(uint8_t(bytes[2])) | size_t(uint8_t(bytes[3])) << 8 |
                            size_t(uint8_t(bytes[4])) << 16 | size_t(uint8_t(bytes[5])) << 24;
        if (bytes.size() >= size) return bytes;
      }
      if (Clock::now() > until || Ended()) break;
      usleep(50 * 1000);
    }
    ADD_FAILURE() << m_name << " never wrote " << path << " whole; its log:\n" << Log();
    return std::string();
  }

  // Waits until the log holds the line after the text `after`.
  bool Await(const std::string& line, const std::string& after = std::string()) const {
    const auto until = Clock::now() + kStepLimit;
    for (;;) {
      const std::string text = Log();
      const size_t from = text.find(after);
      if (from != std::string::npos && text.find(line, from) != std::string::npos) return true;
      if (Clock::now() > until || Ended()) break;
      usleep(50 * 1000);
    }
    ADD_FAILURE() << m_name << " never logged \"" << line << "\""
                  << (after.empty() ? "" : " after \"" + after + "\"") << "; its log:\n"
                  << Log() << "\nits output:\n"
                  << apptest::ReadFile(m_home + "/output.txt");
    return false;
  }

  // Closes the game as the system would at logout (SIGTERM) and answers its exit code:
  // 128 + the signal that ended it, or -1 if it is still running after the step's limit.
  int End() {
    if (m_pid <= 0) return m_status;
    kill(m_pid, SIGTERM);
    const auto until = Clock::now() + kStepLimit;
    while (!Ended()) {
      if (Clock::now() > until) return -1;
      usleep(20 * 1000);
    }
    return m_status;
  }

  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = 0;
  }

 private:
  // The file whose appearance asks the game for a screenshot.
  std::string ScreenshotRequest() const { return m_home + "/screenshot-request"; }

  // Whether the game has exited (its status is then kept).
  bool Ended() const {
    if (m_pid <= 0) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_pid = 0;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  std::string m_name;
  std::string m_home;
  mutable pid_t m_pid = 0;
  mutable int m_status = -1;
};

class VantrellNetworkRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-net-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    apptest::CopyDemo(m_root + "/demo");
  }
  void TearDown() override {
    if (m_root.empty()) return;
    const std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string m_root;
};

// The host hosts, the guest finds it by broadcast, the visitor at its address; every game
// logs the players and the greetings the others send (the guests' greetings to each other
// come through the host), and shows a notice of hosting, searching, joining and players
// coming and going. The visitor leaves and the others see it go; then the host and the
// guest, each having played the session, end on SIGTERM as cleanly as the visitor.
TEST_F(VantrellNetworkRunTest, ThreeGamesPlayTheDemoSessionAndEndOnTerminate) {
  PortRange ports;
  ASSERT_NE(ports.Base(), 0) << "no free port range";
  Game host(m_root, "host", "host", ports.Base());
  ASSERT_TRUE(host.Await("Network: hosting 0"));
  Game guest(m_root, "guest", "join", ports.Base());
  ASSERT_TRUE(guest.Await("Network: found Vantrell demo 1/4"));
  ASSERT_TRUE(guest.Await("Network: joined 0"));
  Game visitor(m_root, "visitor", "join:127.0.0.1", ports.Base());
  ASSERT_TRUE(visitor.Await("Network: found Vantrell demo 2/4"));
  ASSERT_TRUE(visitor.Await("Network: joined 0"));

  const std::string everybody = "Network: players: Guest (3), Guest (4), Host (2)";
  for (Game* game : {&host, &guest, &visitor}) EXPECT_TRUE(game->Await(everybody));
  // Each game shows on screen what happened (a notice, logged as it shows).
  EXPECT_TRUE(host.Await("Notice: Hosting a game"));
  EXPECT_TRUE(host.Await("Notice: A player joined"));
  for (Game* game : {&guest, &visitor}) {
    EXPECT_TRUE(game->Await("Notice: Searching for a game"));
    EXPECT_TRUE(game->Await("Notice: Joined the game", "Network: joined 0"));
  }
  EXPECT_TRUE(host.Await(" from Guest\r\n"));
  for (Game* game : {&guest, &visitor}) {
    EXPECT_TRUE(game->Await(" from Host\r\n", "Network: joined 0"));
    EXPECT_TRUE(game->Await(" from Guest\r\n", "Network: joined 0"));
  }

  EXPECT_EQ(visitor.End(), 0);
  for (Game* game : {&host, &guest})
    EXPECT_TRUE(game->Await("Network: players: Guest (3), Host (2)", "Network: PlayerLeft 4"));
  EXPECT_TRUE(host.Await("Notice: A player left", "Network: PlayerLeft 4"));
  // Greetings still pass between the two that stay.
  const std::string left = "Network: PlayerLeft 4";
  EXPECT_TRUE(guest.Await(" from Host\r\n", left));
  EXPECT_TRUE(host.Await(" from Guest\r\n", left));
  // The host's game goes first (closed, not ending the session from its world): the
  // guest is told on screen that the connection is lost, and is back on its own.
  EXPECT_EQ(host.End(), 0);
  EXPECT_TRUE(guest.Await("Notice: The connection to the game was lost", left));
  EXPECT_EQ(guest.End(), 0);
  for (Game* game : {&host, &guest, &visitor}) {
    EXPECT_EQ(game->Log().find("Lua Error"), std::string::npos) << game->Log();
    EXPECT_NE(game->Log().find("OrinWinProc() - WM_DESTROY"), std::string::npos)
        << "the game ended without closing its window";
  }
}

// A stranger at the host's port: 1,000 junk datagrams a second and 1,000 requests for a
// connection a second from many addresses and ports, while it lives.
class Flood {
 public:
  explicit Flood(int port)
      : m_requests(std::uint16_t(port), 1000, false, 20260166u), m_junk([this, port] {
          test::JunkFlood flood(std::uint16_t(port), 1000, 20260167u);
          while (!m_stop) {
            flood.Pump();
            usleep(2000);
          }
        }) {}
  ~Flood() {
    m_stop = true;
    m_junk.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  test::RequestFlood m_requests;
  std::thread m_junk;
};

// The short form of scripts/net-flood-session.sh (which plays ten minutes, on a loaded
// machine, with the guests under the sanitizers): the stranger floods the host's port
// from before the guests join until the end. Both guests join and keep the session, the
// greetings keep coming every way, and every game ends cleanly; the host's log reports
// the junk and the refused requests.
TEST_F(VantrellNetworkRunTest, ThreeGamesKeepTheirSessionThroughAFlood) {
  PortRange ports;
  ASSERT_NE(ports.Base(), 0) << "no free port range";
  Game host(m_root, "host", "host", ports.Base());
  ASSERT_TRUE(host.Await("Network: hosting 0"));
  {
    // The host took the first port of the range, which was free.
    Flood flood(ports.Base());
    Game guest(m_root, "guest", "join", ports.Base());
    Game visitor(m_root, "visitor", "join:127.0.0.1", ports.Base());
    ASSERT_TRUE(guest.Await("Network: joined 0"));
    ASSERT_TRUE(visitor.Await("Network: joined 0"));
    // Each game greets every two seconds of its game time: twenty greetings for each game,
    // some twenty seconds; a game under a sanitizer on a loaded machine takes longer.
    for (Game* game : {&host, &guest, &visitor})
      EXPECT_FALSE(
          game->AwaitCount("Network: received Greeting", 20, std::chrono::seconds(180)).empty());
    for (Game* game : {&guest, &visitor}) {
      EXPECT_EQ(game->Log().find("Network: ConnectionLost"), std::string::npos) << game->Log();
      EXPECT_EQ(game->End(), 0);
      EXPECT_EQ(game->Log().find("Lua Error"), std::string::npos) << game->Log();
    }
  }
  // The host hears both leave: at once, or (a guest that quit before the host, slowed by
  // the flood, had taken its last words) after the peer time-out.
  EXPECT_FALSE(host.AwaitCount("Network: PlayerLeft", 2, std::chrono::seconds(180)).empty());
  EXPECT_EQ(host.End(), 0);
  const std::string log = host.Log();
  EXPECT_NE(log.find("junk datagrams at port"), std::string::npos) << log;
  EXPECT_NE(log.find("requests for a connection without a valid ticket"), std::string::npos) << log;
  // Nobody left before the guests' own ends (two leaves, at the end).
  int left = 0;
  for (size_t at = log.find("Network: PlayerLeft"); at != std::string::npos;
       at = log.find("Network: PlayerLeft", at + 1))
    ++left;
  EXPECT_EQ(left, 2) << log;
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
}

// How many times the text is in the log.
int Count(const std::string& log, const std::string& text) {
  int found = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
  return found;
}

// Strangers that joined the session as games do, sending their shapes on their connections
// on a thread of their own until each was let go, or until they go.
class PlayingStrangers {
 public:
  explicit PlayingStrangers(test::Strangers* strangers)
      : m_thread([this, strangers] {
          strangers->Run([this] { return m_stop.load(); }, std::chrono::minutes(15));
        }) {}
  ~PlayingStrangers() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Three strangers join the session after the guests, as games do, and send datagrams of
// their own making on their connections (tests/compat/dplay8/HostileShapes.h): empty
// messages numbered at random ahead of a gap they never fill (a), copies of a message held
// behind a gap (c), copies of the first fragment of a message never finished (d), 200 steps
// a second. The host lets each go, its log saying why (at twice the peer time-out for a gap
// left open, at the time-out for the work of d's datagrams, and of a's, which may come
// first: each of its messages costs a walk past half of those held), and each hears the
// reason; the honest
// games' greetings keep coming every way meanwhile and after; no honest game leaves or is let go.
// (Such strangers used to hold the host's endpoint for a second at a time and were never let go.)
TEST_F(VantrellNetworkRunTest, ThreeGamesKeepTheirSessionWhileJoinedStrangersAreLetGo) {
  const std::chrono::minutes limit(5);
  // The host offers eight places: room for the strangers beside the three games.
  const std::string startup = m_root + "/demo/Assets/Scripts/Startup.lua";
  apptest::WriteFile(startup, apptest::ReadFile(startup) + "\n" +
                                  apptest::ReadFile(std::string(vantrelltest::SourceDir()) +
                                                    "/tests/net/RoomForStrangers.lua"));
  PortRange ports;
  ASSERT_NE(ports.Base(), 0) << "no free port range";
  Game host(m_root, "host", "host", ports.Base());
  ASSERT_TRUE(host.Await("Network: hosting 0"));
  Game guest(m_root, "guest", "join", ports.Base());
  Game visitor(m_root, "visitor", "join:127.0.0.1", ports.Base());
  ASSERT_TRUE(guest.Await("Network: joined 0"));
  ASSERT_TRUE(visitor.Await("Network: joined 0"));
  const std::string greeting = "Network: received Greeting";
  Game* const games[] = {&host, &guest, &visitor};
  for (Game* game : games) ASSERT_FALSE(game->AwaitCount(greeting, 1, limit).empty());

  // The host took the first port of the range, which was free.
  test::Strangers strangers;
  ASSERT_TRUE(
      strangers.Join(std::uint16_t(ports.Base()), MakeApplicationGuid(cString("Vantrell")), "acd"));
  std::vector<int> before;
  for (Game* game : games) before.push_back(Count(game->Log(), greeting));
  PlayingStrangers playing(&strangers);
  // The strangers' leaving (the host logs why it let each go before its game hears of it),
  // and twenty more greetings for each game since they joined (some twenty seconds of the
  // guests' game time, past the strangers' ends).
  EXPECT_FALSE(host.AwaitCount("Network: PlayerLeft", 3, limit).empty());
  const std::string letGo = host.Log();
  const int gaps = Count(letGo,
                         "what it sent waited behind a message it never sent, for twice the peer "
                         "time-out (10000 ms); let go");
  const int work = Count(letGo,
                         "what it sent cost more work than a game's messages, for the peer "
                         "time-out (10000 ms); let go");
  EXPECT_EQ(3, gaps + work) << letGo;
  EXPECT_GE(gaps, 1) << letGo;
  EXPECT_GE(work, 1) << letGo;
  for (size_t i = 0; i < 3; ++i)
    EXPECT_FALSE(games[i]->AwaitCount(greeting, before[i] + 20, limit).empty());
  playing.Stop();
  for (size_t i = 0; i < strangers.Size(); ++i) {
    EXPECT_TRUE(strangers.Guest(i).Ended()) << "stranger " << strangers.Letter(i);
    const std::uint32_t reason = strangers.Guest(i).EndData();
    switch (strangers.Letter(i)) {
      case 'a':
        EXPECT_TRUE(reason == plat::dplay8::kLeftAGap || reason == plat::dplay8::kTooCostly)
            << reason;
        break;
      case 'c':
        EXPECT_EQ(std::uint32_t(plat::dplay8::kLeftAGap), reason);
        break;
      default:
        EXPECT_EQ(std::uint32_t(plat::dplay8::kTooCostly), reason) << strangers.Letter(i);
        break;
    }
  }
  // Only the strangers left (the session's players are Host (2), Guest (3) and Guest (4)).
  const std::string log = host.Log();
  EXPECT_EQ(Count(log, "Network: PlayerLeft"), 3) << log;
  for (const char* honest : {"Network: PlayerLeft 3 ", "Network: PlayerLeft 4 "})
    EXPECT_EQ(log.find(honest), std::string::npos) << log;
  for (Game* game : {&guest, &visitor}) {
    const std::string own = game->Log();
    for (const char* ended : {"Network: ConnectionLost", "Network: Kicked",
                              "Network: HostTerminatedSession", "let this player go"})
      EXPECT_EQ(own.find(ended), std::string::npos) << own;
    EXPECT_EQ(game->End(), 0);
    EXPECT_EQ(game->Log().find("Lua Error"), std::string::npos) << game->Log();
  }
  EXPECT_EQ(host.End(), 0);
  EXPECT_EQ(host.Log().find("Lua Error"), std::string::npos) << host.Log();
}

// A pixel of a screenshot (rows bottom first, three bytes a pixel, BGR) as RGB.
uint32_t Rgb(const std::string& bmp, int width, int height, int x, int y) {
  const size_t at = 54 + size_t(height - 1 - y) * size_t(width) * 3 + size_t(x) * 3;
  return uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 1])) << 8 |
         uint8_t(bmp[at]);
}

bool Near(uint32_t c, uint32_t wanted, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int(c >> shift & 0xFF) - int(wanted >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// The places the log gives for a walker ("... is at (x, y)").
std::vector<std::string> Places(const std::string& log, const std::string& walker) {
  std::vector<std::string> places;
  const std::string prefix = "Network: the walker of " + walker + " is at ";
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
    places.push_back(log.substr(at + prefix.size(), log.find(')', at) + 1 - at - prefix.size()));
  return places;
}

// Two games on one machine, each in folders of its own: the host hosts, the guest joins
// it at its address. Each shows the other's walker in its world, moved by the places the
// other sends, with the other's name beside it; each takes a screenshot once its log says
// the other has moved a while. (Screenshots at fixed game times missed the walker when a
// loaded machine made the guest's start or join slower than the time.)
TEST_F(VantrellNetworkRunTest, TwoGamesShowEachOthersWalkerMovingWithItsName) {
  PortRange ports;
  ASSERT_NE(ports.Base(), 0) << "no free port range";
  // Both run in the one data folder: each writes its screenshot into its own documents.
  Game host(m_root, "host", "host", ports.Base());
  ASSERT_TRUE(host.Await("Network: hosting 0"));
  Game guest(m_root, "guest", "join:127.0.0.1", ports.Base());
  ASSERT_TRUE(guest.Await("Network: joined 0"));
  EXPECT_TRUE(host.Await("Network: showing the walker of Guest (3)"));
  EXPECT_TRUE(guest.Await("Network: showing the walker of Host (2)"));
  // Moved: the places each receives change.
  const std::string hostLog = host.AwaitCount("Network: the walker of Guest (3) is at", 3);
  const std::string guestLog = guest.AwaitCount("Network: the walker of Host (2) is at", 3);
  for (const std::vector<std::string>& places :
       {Places(hostLog, "Guest (3)"), Places(guestLog, "Host (2)")}) {
    ASSERT_GE(places.size(), 3u);
    EXPECT_NE(places.front(), places.back());
  }
  // The screenshots (the games run full screen: the 1024 x 768 layout): the other's walker
  // in its red tint (the walker's blue body, 0x6080C0, times the tint: 0x603C5A), and
  // above it the name in the title font's gold.
  for (Game* game : {&host, &guest}) game->AskForScreenshot();
  for (Game* game : {&host, &guest}) {
    const std::string bmp = game->AwaitBitmap(game->Screenshot());
    ASSERT_GE(bmp.size(), 54u);
    const int width = int(uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8);
    const int height = int(uint8_t(bmp[22]) | uint8_t(bmp[23]) << 8);
    ASSERT_GE(bmp.size(), 54 + size_t(width) * height * 3);
    long sumX = 0, sumY = 0, tinted = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Red above green, blue above green: the tint's purple, which neither the sky, the
        // ground, the hills nor the own (blue) walker has, also where sparks brighten it.
        const uint32_t c = Rgb(bmp, width, height, x, y);
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        if (!(r > g + 25 && b > g + 15 && g < 120)) continue;
        sumX += x, sumY += y, ++tinted;
      }
    }
    ASSERT_GT(tinted, 40) << "the other's walker" << (game == &host ? " (host)" : " (guest)");
    const int walkerX = int(sumX / tinted), walkerY = int(sumY / tinted);
    int name = 0;
    for (int y = std::max(0, walkerY - 160); y < walkerY; ++y)
      for (int x = std::max(0, walkerX - 120); x < std::min(width, walkerX + 120); ++x)
        name += Near(Rgb(bmp, width, height, x, y), 0xFFD678u, 24) ? 1 : 0;
    EXPECT_GT(name, 100) << "the other's name above its walker";
  }
  EXPECT_EQ(guest.End(), 0);
  EXPECT_EQ(host.End(), 0);
  for (Game* game : {&host, &guest})
    EXPECT_EQ(game->Log().find("Lua Error"), std::string::npos) << game->Log();
}

// A session ended right after one game sent the other 100,000 events in one frame, on a
// small data folder (tests/net/session-end, run as the games' data): the host terminates
// the session, kicks the guest or closes, or the guest closes. The other game hears every
// event, in order, before the end, and the end with its code. The games run at the
// default peer time-out (VANTRELL_NET_TIMEOUT_MS in the test's environment chooses
// another): a game that keeps reading is not let go, however long the events take it on a
// loaded machine, so the test decides by what arrives; the waits allow for the sanitizer
// build on a loaded machine.
struct SessionEnd {
  const char* name;
  const char* ending;  // what the data folder's script does (SESSION_END)
  bool byGuest;
  int heardCode;  // the code the other game hears (NetworkMessageIdent)
};

void PrintTo(const SessionEnd& end, std::ostream* out) { *out << end.name; }

class VantrellSessionEndRunTest : public VantrellNetworkRunTest,
                                  public ::testing::WithParamInterface<SessionEnd> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-session-end-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    const std::string copy = "cp -r '" + std::string(vantrelltest::SourceDir()) +
                             "/tests/net/session-end' '" + m_root + "/demo'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
  }
};

TEST_P(VantrellSessionEndRunTest, EveryEventSentBeforeTheEndArrivesBeforeIt) {
  const SessionEnd end = GetParam();
  const int kEvents = 100000;
  const std::chrono::seconds limit(900);
  PortRange ports;
  ASSERT_NE(ports.Base(), 0) << "no free port range";
  const char* timeout = std::getenv("VANTRELL_NET_TIMEOUT_MS");
  const std::vector<std::string> values = {
      std::string("SESSION_END=") + end.ending,
      "SESSION_END_MESSAGES=" + std::to_string(kEvents),
      "SESSION_END_NAME=SessionEnd",
      std::string("VANTRELL_NET_TIMEOUT_MS=") + (timeout && *timeout ? timeout : "10000"),
  };
  std::vector<std::string> hostValues = values, guestValues = values;
  hostValues.push_back("SESSION_END_ROLE=host");
  guestValues.push_back("SESSION_END_ROLE=guest");
  Game host(m_root, "host", "", ports.Base(), hostValues);
  ASSERT_TRUE(host.Await("Lua : hosting 0"));
  Game guest(m_root, "guest", "", ports.Base(), guestValues);
  ASSERT_TRUE(guest.Await("Lua : joined 0"));
  Game& sender = end.byGuest ? guest : host;
  Game& receiver = end.byGuest ? host : guest;
  // The rest of the first line after the text in the game's log, once there is one.
  auto line = [&limit](const Game& game, const std::string& text) {
    const std::string log = game.AwaitCount(text, 1, limit);
    const size_t at = log.find(text);
    if (at == std::string::npos) return std::string();
    return log.substr(at + text.size(), log.find_first_of("\r\n", at) - at - text.size());
  };
  std::printf("[ figures  ] the sender: sent %s\n", line(sender, "Lua : sent ").c_str());
  const std::string heard = line(receiver, "Lua : end ");
  std::printf("[ figures  ] the other game: end %s\n", heard.c_str());
  const std::string all = std::to_string(kEvents);
  EXPECT_EQ(std::to_string(end.heardCode) + " after " + all + " of " + all + ", in order; reason: ",
            heard)
      << receiver.Log();
  EXPECT_EQ(receiver.End(), 0);
  EXPECT_EQ(sender.End(), 0);
  EXPECT_EQ(receiver.Log().find("came after the end"), std::string::npos) << receiver.Log();
  for (Game* game : {&host, &guest}) {
    const std::string log = game->Log();
    EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("not delivered"), std::string::npos) << log;
    EXPECT_EQ(log.find("let go"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, VantrellSessionEndRunTest,
                         ::testing::Values(SessionEnd{"TheHostTerminates", "terminate", false, 1},
                                           SessionEnd{"TheHostKicksTheGuest", "kick", false, 0},
                                           SessionEnd{"TheHostCloses", "close", false, 2},
                                           SessionEnd{"TheGuestCloses", "guest-close", true, 5}),
                         [](const ::testing::TestParamInfo<SessionEnd>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
