// What one update of the event manager costs with the most a frame may deliver: one event
// whose receipt sends an event to each of N objects (default 100,000), a chain of 10,000
// events each sent by the receipt of the one before, and a receipt that sends another of
// its kind for ever, which an update follows up to its bound of events sent during it.
// Prints ms per update, the best of three rounds, and deliveries per second; then what
// asking each object's host GOID costs (as events naming objects are written), and what
// taking every child from a parent of many (as destroying a world's objects does) costs,
// and adding and removing many overlays of one object. Nothing here is a test.
#include <boost/intrusive_ptr.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BareObjects.h"
#include "game/AttributeDescriptionList.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectView.h"
#include "net/CommsSystem.h"

namespace {

using bench::Blank;
using bench::Plain;
using Clock = std::chrono::steady_clock;

struct Plan {
  std::vector<boost::weak_ptr<EventReceiver>> receivers;
  long depth = 0;  // -1: for ever
  long receipts = 0;
};

// Sends one event of its kind to each receiver of the plan (or one without a receiver)
// while the depth lasts.
class Spreading : public GameEvent {
 public:
  Spreading(Plan* plan, long depth)
      : GameEvent(cString("Spreading")), m_plan(plan), m_depth(depth) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
  void do_OnReceive() override {
    ++m_plan->receipts;
    if (m_depth == 0) return;
    const long next = m_depth < 0 ? m_depth : m_depth - 1;
    EventManager* events = EventManager::GetInstance();
    if (m_plan->receivers.empty()) {
      events->Send(boost::intrusive_ptr<GameEvent>(new Spreading(m_plan, next)),
                   boost::weak_ptr<EventReceiver>());
      return;
    }
    for (const auto& receiver : m_plan->receivers)
      events->Send(boost::intrusive_ptr<GameEvent>(new Spreading(m_plan, next)), receiver);
  }

 private:
  Plan* m_plan;
  long m_depth;
};

class Counter : public EventReceiver {
 public:
  void OnEvent(boost::intrusive_ptr<GameEvent>&) override { ++m_events; }
  long m_events = 0;
};

// The best of three rounds: ms of the one update, and the receipts it delivered.
void Measure(const char* what, int objects, long depth) {
  double best = 1e30;
  long receipts = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<boost::shared_ptr<Counter>> counters;
    Plan plan;
    plan.depth = depth;
    for (int i = 0; i < objects; ++i) {
      counters.push_back(boost::make_shared<Counter>());
      plan.receivers.push_back(counters.back());
    }
    EventManager* events = EventManager::GetInstance();
    events->Send(boost::intrusive_ptr<GameEvent>(new Spreading(&plan, depth)),
                 boost::weak_ptr<EventReceiver>());
    const Clock::time_point start = Clock::now();
    events->Update(0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (ms < best) best = ms;
    receipts = plan.receipts;
    EventManager::DestroyInstance();
  }
  std::printf("%s: %ld deliveries in one update, %.1f ms (%.2f million a second)\n", what, receipts,
              best, receipts / best / 1000.0);
}

// A host GOID for each of n objects of a network game, asked one by one as the script
// function get_hostID_from_objectID and the writing of an event that names objects ask;
// ms for n, and for 4n with the ratio.
void HostIds(int n) {
  double ms[2] = {0.0, 0.0};
  long found = 0;
  for (int round = 0; round < 2; ++round) {
    const int count = round == 0 ? n : 4 * n;
    GameObjectManager* objects = GameObjectManager::GetInstance();
    for (GOID goid = 1; goid <= count; ++goid) objects->AddHostGOID(goid, goid);
    const Clock::time_point start = Clock::now();
    for (GOID goid = 1; goid <= count; ++goid) found += objects->GetHostGOID(goid) == goid;
    ms[round] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    GameObjectManager::DestroyInstance();
  }
  std::printf(
      "host GOIDs asked for each object: %d objects %.2f ms, %d objects %.2f ms (%.1f "
      "times; %ld found)\n",
      n, ms[0], 4 * n, ms[1], ms[1] / ms[0], found);
}

// ms to take each of n children from their parent, the last added first and the first
// added first, then the same for 4n, with the ratios.
void Children(int n) {
  double ms[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  for (int round = 0; round < 2; ++round) {
    const int count = round == 0 ? n : 4 * n;
    for (int order = 0; order < 2; ++order) {
      const boost::intrusive_ptr<GameObject> parent(new Plain());
      std::vector<boost::intrusive_ptr<GameObject>> children;
      for (int i = 0; i < count; ++i) {
        children.emplace_back(new Plain());
        parent->AddChild(children.back());
      }
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < count; ++i)
        parent->RemoveChild(children[std::size_t(order == 0 ? count - 1 - i : i)]);
      ms[round][order] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  std::printf(
      "children taken from one parent, last first and first first: %d children %.2f and %.2f "
      "ms, %d children %.2f and %.2f ms (%.1f and %.1f times)\n",
      n, ms[0][0], ms[0][1], 4 * n, ms[1][0], ms[1][1], ms[1][0] / ms[0][0], ms[1][1] / ms[0][1]);
}

// A view that draws nothing.

// ms to add n overlays of distinct names to one object and to remove them, then the same
// for 4n, with the ratios.
void Overlays(int n) {
  double ms[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  for (int round = 0; round < 2; ++round) {
    const int count = round == 0 ? n : 4 * n;
    const boost::intrusive_ptr<GameObject> object(new Plain());
    std::vector<boost::shared_ptr<GameObjectView>> views;
    std::vector<cString> names;
    for (int i = 0; i < count; ++i) {
      views.push_back(boost::make_shared<Blank>());
      names.push_back(cString(("overlay" + std::to_string(i)).c_str()));
    }
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
      object->AddOverlay(names[std::size_t(i)], views[std::size_t(i)], 0, 0);
    ms[round][0] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    start = Clock::now();
    for (const cString& name : names) object->RemoveOverlay(name);
    ms[round][1] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  std::printf(
      "overlays of one object added and removed: %d overlays %.2f and %.2f ms, %d overlays "
      "%.2f and %.2f ms (%.1f and %.1f times)\n",
      n, ms[0][0], ms[0][1], 4 * n, ms[1][0], ms[1][1], ms[1][0] / ms[0][0], ms[1][1] / ms[0][1]);
}

}  // namespace

int main(int argc, char** argv) {
  const int objects = argc > 1 ? std::atoi(argv[1]) : 100000;
  CommsSystem::GetInstance();
  Measure("a receipt sending to every object", objects, 1);
  Measure("a chain of 10,000", 0, 10000);
  Measure("an endless chain, up to the bound", 0, -1);
  HostIds(5000);
  Children(5000);
  Overlays(3000);
  EventManager::DestroyInstance();
  CommsSystem::DestroyInstance();
  return 0;
}
