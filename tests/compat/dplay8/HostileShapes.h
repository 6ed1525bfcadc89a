#pragma once
// What strangers joined to a session's host send on their connections (HostileGuest.h), a
// step at a time, and a set of such strangers run side by side. Each shape has a letter:
//   a  32 empty messages a datagram, numbered at random ahead of a gap never filled;
//   b  the same, numbered from far ahead downwards (each filed below all the others);
//   c  300 messages held behind a gap, then datagrams of 64 copies of the first held one;
//   d  a message of four fragments begun in order and never finished, 255 held behind it,
//      then eight datagrams a step of 100 copies of its first fragment (no gap left open,
//      each datagram as costly as one may be: far more than a connection may cost);
//   e  large messages to everyone (32,000 bytes), then one-byte ones, through its own ENet
//      as fast as it sends them, beside one more joined stranger that reads nothing;
//   f  keep-alives, g  copies of a message it sent long ago, h  bandwidth and throttle
//      settings: commands that bring nothing but each draw an answer (an acknowledgement),
//      a datagram's worth each (some 1,000 keep-alives), twenty datagrams a step.
// A datagram shape sends one datagram a step; the set steps its strangers 200 times a
// second. Test and benchmark code: it links ENet itself.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/Wire.h"
#include "tests/compat/dplay8/HostileGuest.h"

namespace test {

class Shape {
 public:
  virtual ~Shape() = default;
  // Sends its next step on the stranger's connection.
  virtual void SendNext(HostileGuest& guest) = 0;
  // Whether the stranger runs its ENet host (reads and acknowledges what comes).
  virtual bool Reads() const { return true; }
};

// A datagram of its own making a step: `Next` makes its commands.
class DatagramShape : public Shape {
 public:
  virtual HostileGuest::Bytes Next(HostileGuest& guest) = 0;
  void SendNext(HostileGuest& guest) override { guest.Send(Next(guest)); }
};

// 32 empty messages numbered at random ahead of a gap it never fills.
class AheadAtRandom : public DatagramShape {
 public:
  HostileGuest::Bytes Next(HostileGuest& guest) override {
    HostileGuest::Bytes commands;
    const std::uint16_t gap = std::uint16_t(guest.LastSequence() + 1);
    for (int i = 0; i < 32; ++i)
      HostileGuest::Reliable(&commands, std::uint16_t(gap + 1 + m_random() % 28000), 0);
    return commands;
  }

 private:
  std::mt19937 m_random{42};
};

// 32 empty messages a datagram numbered from far ahead downwards: each new one is filed
// below all the others, then the same again.
class Descending : public DatagramShape {
 public:
  HostileGuest::Bytes Next(HostileGuest& guest) override {
    HostileGuest::Bytes commands;
    const std::uint16_t gap = std::uint16_t(guest.LastSequence() + 1);
    for (int i = 0; i < 32; ++i) {
      if (m_below == 0) m_below = 28000;
      HostileGuest::Reliable(&commands, std::uint16_t(gap + m_below--), 0);
    }
    return commands;
  }

 private:
  std::uint16_t m_below = 0;
};

// 300 messages held behind a gap, then datagrams of 64 copies of the first held one, which
// ENet finds after walking past all the others.
class Duplicates : public DatagramShape {
 public:
  HostileGuest::Bytes Next(HostileGuest& guest) override {
    HostileGuest::Bytes commands;
    const std::uint16_t gap = std::uint16_t(guest.LastSequence() + 1);
    if (m_sent < 300) {
      for (int i = 0; i < 100; ++i, ++m_sent)
        HostileGuest::Reliable(&commands, std::uint16_t(gap + 1 + m_sent), 1);
      return commands;
    }
    for (int i = 0; i < 64; ++i) HostileGuest::Reliable(&commands, std::uint16_t(gap + 1), 1);
    return commands;
  }

 private:
  int m_sent = 0;
};

// A message of four fragments begun in order and never finished, 255 held behind it, then
// eight datagrams a step of 100 copies of its first fragment: each joins it after walking
// past all the held ones. The first missing message keeps coming (its fragments), so no gap
// is left open.
class UnfinishedFragments : public DatagramShape {
 public:
  void SendNext(HostileGuest& guest) override {
    for (int i = 0; i < (m_sent == 0 ? 1 : 8); ++i) guest.Send(Next(guest));
  }
  HostileGuest::Bytes Next(HostileGuest& guest) override {
    HostileGuest::Bytes commands;
    const std::uint16_t first = std::uint16_t(guest.LastSequence() + 1);
    if (m_sent == 0) {
      HostileGuest::Fragment(&commands, first, first, 4, 0, 16, 4);
      for (int i = 0; i < 255; ++i)
        HostileGuest::Reliable(&commands, std::uint16_t(first + 4 + i), 0);
      m_sent = 1;
      return commands;
    }
    for (int i = 0; i < 100; ++i) HostileGuest::Fragment(&commands, first, first, 4, 0, 16, 4);
    return commands;
  }

 private:
  int m_sent = 0;
};

// Commands that ask only for ENet's answer (an acknowledgement each) and bring nothing, as
// many as a datagram of ENet's largest holds, twenty datagrams a step (4,000 a second): each
// datagram draws some 30 datagrams of answers.
class Answered : public DatagramShape {
 public:
  enum Kind { kPings, kCopies, kSettings };
  explicit Answered(Kind kind) : m_kind(kind) {}
  void SendNext(HostileGuest& guest) override {
    for (int i = 0; i < 20; ++i) guest.Send(Next(guest));
  }
  HostileGuest::Bytes Next(HostileGuest& guest) override {
    HostileGuest::Bytes commands;
    // ENet's largest datagram, less its header and checksum.
    const std::size_t room = ENET_PROTOCOL_MAXIMUM_MTU - 8;
    for (std::uint16_t n = 0;; ++n) {
      HostileGuest::Bytes command;
      switch (m_kind) {
        case kPings:
          HostileGuest::Ping(&command, n);
          break;
        case kCopies:
          // The last message it sent (its hello, long handed over): dropped at a look.
          HostileGuest::Reliable(&command, guest.LastSequence(), 0);
          break;
        case kSettings:
          if (n % 2)
            HostileGuest::BandwidthLimit(&command, n);
          else
            HostileGuest::ThrottleConfigure(&command, n);
          break;
      }
      if (commands.size() + command.size() > room) break;
      commands.insert(commands.end(), command.begin(), command.end());
    }
    return commands;
  }

 private:
  Kind m_kind;
};

// Valid messages through its own ENet, reliable and in order: eight of 32,000 bytes to
// everyone (the host relays them to every player), then 64 one-byte messages a step (which
// no game sends; the host drops them), as fast as its ENet sends them: it adds more while
// fewer than a few thousand wait unacknowledged.
class LargeThenTiny : public Shape {
 public:
  void SendNext(HostileGuest& guest) override {
    if (m_large < 8) {
      const std::vector<std::uint8_t> payload(32000, 0x33);
      guest.SendMessage(plat::dplay8::wire::WriteMessageTo(0, payload.data(), payload.size()));
      ++m_large;
    } else if (guest.Unacknowledged() < 4096) {
      for (int i = 0; i < 64; ++i) guest.SendMessage(HostileGuest::Bytes(1, 0x44));
    }
    guest.Flush();
  }

 private:
  int m_large = 0;
};

// Joined, and then neither reads nor sends: what the host sends it is never acknowledged.
class ReadsNothing : public Shape {
 public:
  void SendNext(HostileGuest&) override {}
  bool Reads() const override { return false; }
};

// Strangers of the shapes named by letters, joined to one host and stepped together.
class Strangers {
 public:
  typedef std::chrono::steady_clock Clock;

  // What a letter's shape is, for reports ("" for no shape).
  static std::string Describe(char letter) {
    switch (letter) {
      case 'a':
        return "empty messages at random ahead of a gap";
      case 'b':
        return "empty messages ahead of a gap, descending";
      case 'c':
        return "duplicates of a message held behind a gap";
      case 'd':
        return "copies of an unfinished message's fragment";
      case 'e':
        return "large messages then one-byte ones";
      case 'f':
        return "keep-alives, a datagram's worth each";
      case 'g':
        return "copies of a message taken long ago";
      case 'h':
        return "bandwidth and throttle settings";
      case '-':
        return "reads nothing";
      default:
        return "";
    }
  }

  // Joins a stranger for each letter (e joins one more, that reads nothing: '-'), one
  // after the other; `others` runs between rounds of a join. False, at the first that
  // does not join within the time or an unknown letter.
  bool Join(
      std::uint16_t hostPort, const GUID& application, const std::string& letters,
      const std::function<void()>& others = [] {}) {
    for (char letter : letters) {
      if (!Add(hostPort, application, letter, others)) return false;
      if (letter == 'e' && !Add(hostPort, application, '-', others)) return false;
    }
    return true;
  }

  // Reads what came for each stranger that reads, and sends each one's next step when it
  // is due (200 a second); a stranger the host ended does nothing more. True while one
  // has not ended.
  bool Step() {
    const Clock::time_point now = Clock::now();
    const bool due = now >= m_due;
    if (due) m_due = std::max(m_due + std::chrono::milliseconds(5), now);
    bool going = false;
    for (Stranger& stranger : m_strangers) {
      if (stranger.shape->Reads()) stranger.guest->Service();
      if (stranger.guest->Ended()) {
        if (stranger.endedAt == Clock::time_point()) stranger.endedAt = now;
        continue;
      }
      going = true;
      if (due) stranger.shape->SendNext(*stranger.guest);
    }
    return going;
  }

  // Steps until every stranger has ended, `stop` says so, or the time is up.
  void Run(const std::function<bool()>& stop, std::chrono::milliseconds limit) {
    for (const Clock::time_point until = Clock::now() + limit;
         Step() && !stop() && Clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::size_t Size() const { return m_strangers.size(); }
  char Letter(std::size_t i) const { return m_strangers[i].letter; }
  const HostileGuest& Guest(std::size_t i) const { return *m_strangers[i].guest; }
  // How long after its join the host ended it (zero while it has not).
  Clock::duration EndedAfter(std::size_t i) const {
    const Stranger& stranger = m_strangers[i];
    return stranger.endedAt == Clock::time_point() ? Clock::duration::zero()
                                                   : stranger.endedAt - stranger.joinedAt;
  }

 private:
  struct Stranger {
    char letter;
    std::unique_ptr<HostileGuest> guest;
    std::unique_ptr<Shape> shape;
    Clock::time_point joinedAt, endedAt;
  };

  static std::unique_ptr<Shape> Make(char letter) {
    switch (letter) {
      case 'a':
        return std::unique_ptr<Shape>(new AheadAtRandom);
      case 'b':
        return std::unique_ptr<Shape>(new Descending);
      case 'c':
        return std::unique_ptr<Shape>(new Duplicates);
      case 'd':
        return std::unique_ptr<Shape>(new UnfinishedFragments);
      case 'e':
        return std::unique_ptr<Shape>(new LargeThenTiny);
      case 'f':
        return std::unique_ptr<Shape>(new Answered(Answered::kPings));
      case 'g':
        return std::unique_ptr<Shape>(new Answered(Answered::kCopies));
      case 'h':
        return std::unique_ptr<Shape>(new Answered(Answered::kSettings));
      case '-':
        return std::unique_ptr<Shape>(new ReadsNothing);
      default:
        return nullptr;
    }
  }

  bool Add(std::uint16_t hostPort, const GUID& application, char letter,
           const std::function<void()>& others) {
    Stranger stranger{letter,
                      std::unique_ptr<HostileGuest>(new HostileGuest(hostPort, application)),
                      Make(letter), Clock::time_point(), Clock::time_point()};
    if (!stranger.shape) return false;
    // Those joined before keep reading meanwhile.
    const bool joined = stranger.guest->Join([this, &others] {
      others();
      for (Stranger& earlier : m_strangers)
        if (earlier.shape->Reads()) earlier.guest->Service();
    });
    if (!joined) return false;
    stranger.joinedAt = Clock::now();
    m_strangers.push_back(std::move(stranger));
    return true;
  }

  std::vector<Stranger> m_strangers;
  Clock::time_point m_due;
};

}  // namespace test
