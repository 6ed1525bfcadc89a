// Path search and special effects: A* searches per second from corner to corner of a
// 100 x 100 grid graph of game objects (four-way edges), without and with a filter, beside
// a plain A* over the same grid held in flat arrays, and milliseconds per
// FXContainerManager::Update with 200 running containers of four elements each, then with
// 1,000 and 4,000 (and the ratio of the two); last, ms to add 20,000 and 80,000 objects to
// a graph as its nodes, in the order they were made and in the reverse (with the ratios).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "game/ClassID.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "world/FXContainerManager.h"
#include "world/Graph.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The textbook A* the engine's search is measured against: the grid as index lists, a
// binary heap of (f, node), a g-score and a closed flag per node, and the same costs and
// estimate as the engine (distances truncated toward zero). It reads each position from
// the graph's game object when a cost needs it, as any search over game objects must;
// FlatPositions instead reads copies made before the search, which no search over
// objects that move can have.
struct ObjectPositions {
  const std::vector<boost::intrusive_ptr<GameObject>>& objects;
  float X(int node) const { return objects[std::size_t(node)]->GetX(); }
  float Y(int node) const { return objects[std::size_t(node)]->GetY(); }
};

struct FlatPositions {
  std::vector<float> xs, ys;
  float X(int node) const { return xs[std::size_t(node)]; }
  float Y(int node) const { return ys[std::size_t(node)]; }
};

template <class Positions>
class ReferenceSearch {
 public:
  ReferenceSearch(const Positions& positions, const std::vector<std::vector<int>>& neighbours)
      : m_positions(positions), m_neighbours(neighbours) {}

  // The nodes after the start up to the goal; empty when the goal is not reached.
  std::vector<int> Path(int start, int goal) const {
    const std::size_t count = m_neighbours.size();
    std::vector<std::int32_t> g(count, std::numeric_limits<std::int32_t>::max());
    std::vector<int> parent(count, -1);
    std::vector<char> closed(count, 0);
    typedef std::pair<std::int64_t, int> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    g[std::size_t(start)] = 0;
    open.push(Entry(Distance(start, goal), start));
    while (!open.empty()) {
      const int node = open.top().second;
      open.pop();
      if (closed[std::size_t(node)]) continue;
      closed[std::size_t(node)] = 1;
      if (node == goal) break;
      for (int next : m_neighbours[std::size_t(node)]) {
        const std::int32_t cost = g[std::size_t(node)] + Distance(node, next);
        if (closed[std::size_t(next)] || cost >= g[std::size_t(next)]) continue;
        g[std::size_t(next)] = cost;
        parent[std::size_t(next)] = node;
        open.push(Entry(std::int64_t(cost) + Distance(next, goal), next));
      }
    }
    std::vector<int> path;
    if (!closed[std::size_t(goal)]) return path;
    for (int node = goal; node != start; node = parent[std::size_t(node)]) path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
  }

 private:
  std::int32_t Distance(int a, int b) const {
    const float dx = m_positions.X(a) - m_positions.X(b);
    const float dy = m_positions.Y(a) - m_positions.Y(b);
    return std::int32_t(std::sqrt(dx * dx + dy * dy));
  }

  const Positions& m_positions;
  const std::vector<std::vector<int>>& m_neighbours;
};

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

void BenchSearch() {
  const int side = 100;
  std::vector<boost::intrusive_ptr<GameObject>> grid;
  grid.reserve(side * side);
  FlatPositions flat;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      boost::intrusive_ptr<GameObject> node =
          GameObjectManager::GetInstance()->ConstructObject(ClassID("FFXT"));
      node->SetPos(float(x * 32), float(y * 32));
      grid.push_back(node);
      flat.xs.push_back(node->GetX());
      flat.ys.push_back(node->GetY());
    }
  }
  Graph graph;
  std::vector<std::vector<int>> neighbours(grid.size());
  const auto join = [&](int a, int b) {
    graph.AddNeighbour(grid[std::size_t(a)], grid[std::size_t(b)]);
    graph.AddNeighbour(grid[std::size_t(b)], grid[std::size_t(a)]);
    neighbours[std::size_t(a)].push_back(b);
    neighbours[std::size_t(b)].push_back(a);
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (x + 1 < side) join(y * side + x, y * side + x + 1);
      if (y + 1 < side) join(y * side + x, (y + 1) * side + x);
    }
  }
  const ObjectPositions objects{grid};
  const ReferenceSearch<ObjectPositions> reference(objects, neighbours);
  const ReferenceSearch<FlatPositions> flatReference(flat, neighbours);
  const int goal = side * side - 1;

  // The searches take turns, one search at a time, so a busy machine weighs on all alike.
  // The figures are the fastest search of each, the one no other process interrupted;
  // the medians follow.
  const int searches = 301;
  std::vector<double> engineTimes, referenceTimes, flatTimes, filteredTimes;
  std::size_t engineLength = 0, referenceLength = 0, flatLength = 0, filteredLength = 0;
  // A filter that accepts every node: the search then asks it at every entry it takes.
  const GraphNodeFilter everyNode = [](boost::intrusive_ptr<GameObject>) { return true; };
  for (int i = 0; i < searches; ++i) {
    Clock::time_point start = Clock::now();
    engineLength = AStarSearch(graph, grid.front(), grid.back()).size();
    engineTimes.push_back(Seconds(start));
    start = Clock::now();
    referenceLength = reference.Path(0, goal).size();
    referenceTimes.push_back(Seconds(start));
    start = Clock::now();
    flatLength = flatReference.Path(0, goal).size();
    flatTimes.push_back(Seconds(start));
    start = Clock::now();
    filteredLength = AStarSearch(graph, grid.front(), grid.back(), everyNode).size();
    filteredTimes.push_back(Seconds(start));
  }
  const double engine = Fastest(engineTimes), plain = Fastest(referenceTimes),
               copied = Fastest(flatTimes), filtered = Fastest(filteredTimes);
  std::printf("astar 100x100 grid corner to corner: %.1f searches/s (%.3f ms each, path %zu)\n",
              1.0 / engine, engine * 1000.0, engineLength);
  std::printf("reference A* on the same grid: %.1f searches/s (%.3f ms each, path %zu)\n",
              1.0 / plain, plain * 1000.0, referenceLength);
  std::printf("ratio to reference %.2f\n", engine / plain);
  std::printf(
      "reference A* over positions copied beforehand: %.1f searches/s (%.3f ms each,"
      " path %zu), ratio %.2f\n",
      1.0 / copied, copied * 1000.0, flatLength, engine / copied);
  std::printf(
      "astar with a filter that accepts every node: %.1f searches/s (%.3f ms each,"
      " path %zu), ratio to reference %.2f\n",
      1.0 / filtered, filtered * 1000.0, filteredLength, filtered / plain);
  std::printf(
      "medians: astar %.3f ms, reference %.3f ms, copied positions %.3f ms, "
      "with a filter %.3f ms\n",
      Median(engineTimes) * 1000.0, Median(referenceTimes) * 1000.0, Median(flatTimes) * 1000.0,
      Median(filteredTimes) * 1000.0);
}

// ms per update of n running containers of four elements each.
double EffectsUpdateMs(int containers) {
  FXContainerManager* manager = FXContainerManager::GetInstance();
  manager->SetCueOutputs(FXContainerManager::CueOutputs());
  boost::intrusive_ptr<GameObject> parent =
      GameObjectManager::GetInstance()->ConstructObject(ClassID("FFXT"));
  for (int i = 0; i < containers; ++i) {
    const std::int32_t id = manager->CreateContainer(1000000000, 0);
    const std::int32_t text =
        manager->AddText(id, cString("Font"), cString("Boom"), 0, 0, 1, 0, 1, true, 0, 0);
    const std::int32_t image = manager->AddImage(id, cString("Spark"), 0, 0, 1, 0, 1, true, 0, 0);
    const std::int32_t sprite =
        manager->AddSprite(id, cString("Spark"), cString("Run"), 0, 0, 1, 0, 1, true, 0, 0);
    const std::int32_t ring = manager->AddDistortion(id, 0, 0, 1);
    for (std::int32_t element : {text, image, sprite}) {
      manager->AddKey(id, element, 500000000, FXContainer::KEY_ALL, 500, 300, 2, 3, 0.5f,
                      FXContainer::CURVE_EASE_IN_OUT);
      manager->AddColorKey(id, element, 500000000, 0.5f, 0.2f, 0.1f);
    }
    manager->AddFloatKey(id, ring, 500000000, FXContainer::KEY_RING_WIDTH, 2.0f,
                         FXContainer::CURVE_LINEAR);
    manager->Start(parent, id, i, i);
  }
  const int frames = std::max(5, 40000 / containers);
  std::int32_t now = xGetGameClock().GetTime();
  const Clock::time_point start = Clock::now();
  for (int frame = 0; frame < frames; ++frame) manager->Update(now += 16);
  const double ms = Seconds(start) * 1000.0 / frames;
  manager->StopAll();
  GameObjectManager::GetInstance()->DestroyObject(parent);
  return ms;
}

void BenchEffects() {
  std::printf("FXContainerManager::Update, %d running containers of 4 elements: %.3f ms\n", 200,
              EffectsUpdateMs(200));
  // Thousands at once: about 4 times the time at 4 times the containers when an update
  // costs time in proportion to what runs.
  const double one = EffectsUpdateMs(1000);
  const double four = EffectsUpdateMs(4000);
  std::printf(
      "FXContainerManager::Update, 1000 running containers %.3f ms, 4000 %.3f ms (%.1f times)\n",
      one, four, four / one);
}

// ms to add n objects made one after another to a graph as nodes, in the order they were
// made (reversed: from the last made).
double GraphBuildMs(int n, bool reversed) {
  std::vector<boost::intrusive_ptr<GameObject>> objects;
  for (int i = 0; i < n; ++i)
    objects.push_back(GameObjectManager::GetInstance()->ConstructObject(ClassID("FFXT")));
  if (reversed) std::reverse(objects.begin(), objects.end());
  Graph graph;
  const Clock::time_point start = Clock::now();
  for (const boost::intrusive_ptr<GameObject>& object : objects) graph.AddNode(cString(), object);
  const double ms = Seconds(start) * 1000.0;
  for (const boost::intrusive_ptr<GameObject>& object : objects)
    GameObjectManager::GetInstance()->DestroyObject(object);
  return ms;
}

void BenchGraphBuild() {
  for (const bool reversed : {false, true}) {
    const double one = GraphBuildMs(20000, reversed);
    const double four = GraphBuildMs(80000, reversed);
    std::printf("graph of nodes added %s: 20000 nodes %.1f ms, 80000 %.1f ms (%.1f times)\n",
                reversed ? "from the last made" : "in the order made", one, four, four / one);
  }
}

}  // namespace

int main() {
  BenchSearch();
  BenchGraphBuild();
  {
    // The views find none of the named assets here; their reports are collected, not
    // printed, so the figure is the update's own.
    cDebugOutputCapture quiet;
    BenchEffects();
  }
  FXContainerManager::DestroyInstance();
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  return 0;
}
