#include "world/Graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Exceptions.h"
#include "tests/world/MovementTestSupport.h"

namespace {

typedef boost::intrusive_ptr<worldtest::Owner> OwnerPtr;
typedef std::vector<boost::intrusive_ptr<GameObject>> Path;

class GraphTest : public worldtest::MovementFixture {
 protected:
  static Path Of(std::initializer_list<OwnerPtr> objects) {
    Path path;
    for (const OwnerPtr& object : objects) path.push_back(object);
    return path;
  }
};

// P and Q joined through the connector R both ways, as a graph module's connection does.
TEST_F(GraphTest, AConnectorLiesBetweenItsTwoLabelledNodes) {
  OwnerPtr p = worldtest::MakeOwner(0, 0), q = worldtest::MakeOwner(100, 0),
           r = worldtest::MakeOwner(50, 10);
  Graph graph;
  graph.AddNode(cString("a"), p);
  graph.AddNode(cString("b"), q);
  graph.AddNeighbour(p, r);
  graph.AddNeighbour(r, q);
  graph.AddNeighbour(q, r);
  graph.AddNeighbour(r, p);
  EXPECT_EQ(graph.GetNodes().Objects(), Of({p, q, r}));
  EXPECT_EQ(graph.GetNeighbours(p).Objects(), Of({r}));
  EXPECT_EQ(graph.GetNeighbours(r).Objects(), Of({p, q}));
  EXPECT_EQ(AStarSearch(graph, p, q), Of({r, q}));
  EXPECT_EQ(AStarSearch(graph, q, p), Of({r, p}));
  EXPECT_EQ(AStarSearch(graph, p, p), Path()) << "a node to itself";
  EXPECT_EQ(AStarSearch(graph, p, r), Of({r})) << "a direct neighbour";
  EXPECT_EQ(graph.GetNode(cString("b")), q);
}

TEST_F(GraphTest, FiltersEdgesAndUnknownNodes) {
  OwnerPtr a = worldtest::MakeOwner(0, 0), b = worldtest::MakeOwner(10, 0),
           c = worldtest::MakeOwner(20, 0), d = worldtest::MakeOwner(10, 30);
  Graph graph;
  graph.AddNeighbour(a, b);
  graph.AddNeighbour(a, b);
  graph.AddNeighbour(b, c);
  graph.AddNeighbour(a, d);
  graph.AddNeighbour(d, c);
  EXPECT_EQ(graph.GetNeighbours(a).Objects(), Of({b, d})) << "b once";
  EXPECT_EQ(AStarSearch(graph, a, c), Of({b, c}));
  EXPECT_EQ(AStarSearch(graph, c, a), Path()) << "edges are directed";
  auto without = [&](const OwnerPtr& rejected) {
    return [rejected](boost::intrusive_ptr<GameObject> node) { return node != rejected; };
  };
  EXPECT_EQ(AStarSearch(graph, a, c, without(b)), Of({d, c})) << "around a rejected middle";
  EXPECT_EQ(AStarSearch(graph, a, c, without(c)), Path()) << "a rejected goal";
  EXPECT_EQ(AStarSearch(graph, a, c, without(a)), Path()) << "a rejected start";
  EXPECT_EQ(AStarSearch(graph, a, boost::intrusive_ptr<GameObject>()), Path());
  OwnerPtr stranger = worldtest::MakeOwner(5, 5);
  EXPECT_THROW(graph.GetNeighbours(stranger), orin_exception);
  EXPECT_THROW(AStarSearch(graph, stranger, a), orin_exception);
  EXPECT_EQ(AStarSearch(graph, stranger, stranger), Path()) << "no neighbour look-up";
  try {
    graph.GetNode(cString("nowhere"));
    ADD_FAILURE();
  } catch (const orin_exception& e) {
    EXPECT_STREQ(e.what(), "No labeled node with that label found");
  }
}

// Two ways of equal cost, S-A-G and S-B-G: which one the search takes follows the objects'
// GOIDs, never where the objects happen to lie in memory, so every run and every peer
// finds the same path.
TEST_F(GraphTest, EqualCostPathsFollowTheGOIDsNotTheAddresses) {
  std::vector<int> picks;
  for (bool lowAddressFirst : {true, false}) {
    OwnerPtr one(new worldtest::Owner()), two(new worldtest::Owner());
    OwnerPtr low = std::less<GameObject*>()(one.get(), two.get()) ? one : two;
    OwnerPtr high = low == one ? two : one;
    // The first added gets the lower GOID.
    for (const OwnerPtr& o :
         lowAddressFirst ? std::vector<OwnerPtr>{low, high} : std::vector<OwnerPtr>{high, low}) {
      o->InitAttributes();
      GameObjectManager::GetInstance()->Add(o);
    }
    low->SetPos(10, 10);
    high->SetPos(10, -10);
    OwnerPtr s = worldtest::MakeOwner(0, 0), g = worldtest::MakeOwner(20, 0);
    // Both middle nodes at the same distances.
    Graph graph;
    for (const OwnerPtr& middle : {low, high}) {
      graph.AddNeighbour(s, middle);
      graph.AddNeighbour(middle, g);
    }
    const Path path = AStarSearch(graph, s, g);
    ASSERT_EQ(path.size(), 2u);
    const GOID first = std::min(low->GetGOID(), high->GetGOID());
    picks.push_back(path[0]->GetGOID() == first ? 0 : 1);
    for (int run = 0; run < 5; ++run) EXPECT_EQ(AStarSearch(graph, s, g), path);
  }
  EXPECT_EQ(picks[0], picks[1]);
}

TEST_F(GraphTest, ADestroyedNodeIsStillFoundAndObjectsWithoutGOIDCloseAsOne) {
  OwnerPtr a = worldtest::MakeOwner(0, 0), b = worldtest::MakeOwner(10, 0),
           c = worldtest::MakeOwner(20, 0);
  Graph graph;
  graph.AddNeighbour(a, b);
  graph.AddNeighbour(b, c);
  GameObjectManager::GetInstance()->DestroyObject(b);
  EXPECT_EQ(b->GetGOID(), -1);
  EXPECT_EQ(graph.GetNeighbours(b).Objects(), Of({c}));
  EXPECT_EQ(AStarSearch(graph, a, c), Of({b, c}));
  graph.AddNeighbour(a, b);
  EXPECT_EQ(graph.GetNeighbours(a).Objects(), Of({b})) << "b is not added twice";
}

// A hub with more neighbours than a set searches entry by entry, joined in a shuffled order
// and some destroyed (their GOIDs gone) before the set grew past that size: each is listed
// once, in the order of the GOIDs they joined with, however often it is added again, and
// the path search takes the edges in that order.
TEST_F(GraphTest, ALargeNeighbourSetKeepsItsOrderAndEachNodeOnce) {
  OwnerPtr hub = worldtest::MakeOwner(0, 0), goal = worldtest::MakeOwner(0, 50);
  std::vector<OwnerPtr> spokes;
  for (int i = 0; i < 100; ++i) spokes.push_back(worldtest::MakeOwner(float(i), 10));
  std::vector<OwnerPtr> shuffled = spokes;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(69));
  Graph graph;
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    graph.AddNeighbour(hub, shuffled[i]);
    if (i % 10 == 3) GameObjectManager::GetInstance()->DestroyObject(shuffled[i]);
  }
  for (const OwnerPtr& spoke : spokes) graph.AddNeighbour(spoke, goal);
  Path expected;
  for (const OwnerPtr& spoke : spokes) expected.push_back(spoke);
  EXPECT_EQ(graph.GetNeighbours(hub).Objects(), expected);
  for (const OwnerPtr& spoke : shuffled) graph.AddNeighbour(hub, spoke);
  EXPECT_EQ(graph.GetNeighbours(hub).Objects(), expected) << "none is added twice";
  EXPECT_EQ(graph.GetNodes().Size(), spokes.size() + 2);
  // Every spoke is as far from the goal as its x from 0: the first, at x 0, is the way.
  EXPECT_EQ(AStarSearch(graph, hub, goal), Of({spokes[0], goal}));
}

// The filter is asked at every entry taken from the open list, and may add nodes and
// edges while the search runs: the search walks the neighbours a node has when it is
// taken.
TEST_F(GraphTest, TheFilterIsAskedAtEveryEntryTakenAndMayGrowTheGraph) {
  OwnerPtr a = worldtest::MakeOwner(0, 0), b = worldtest::MakeOwner(10, 0),
           c = worldtest::MakeOwner(40, 0), d = worldtest::MakeOwner(10, 5);
  Graph graph;
  graph.AddNeighbour(a, b);
  graph.AddNeighbour(a, d);
  graph.AddNeighbour(d, b);
  graph.AddNeighbour(b, a);
  std::map<GameObject*, int> asked;
  OwnerPtr e;
  const GraphNodeFilter grow = [&](boost::intrusive_ptr<GameObject> node) {
    if (++asked[node.get()] == 1 && node == b) {
      e = worldtest::MakeOwner(20, 0);
      // Enough new nodes that every array of the graph grows.
      for (int i = 0; i < 50; ++i)
        graph.AddNode(cString(("far" + std::to_string(i)).c_str()), worldtest::MakeOwner(5, 50));
      graph.AddNeighbour(b, e);
      graph.AddNeighbour(e, c);
    }
    return true;
  };
  const Path grown = AStarSearch(graph, a, c, grow);
  ASSERT_TRUE(e);
  EXPECT_EQ(grown, Of({b, e, c}));
  for (const auto& entry : asked) EXPECT_EQ(entry.second, 1);
  EXPECT_EQ(asked.size(), 4u) << "a, b, e and c";

  // A rejected node stays open: it is asked again for each way that leads to it.
  asked.clear();
  const GraphNodeFilter withoutB = [&](boost::intrusive_ptr<GameObject> node) {
    ++asked[node.get()];
    return node != b;
  };
  EXPECT_EQ(AStarSearch(graph, a, c, withoutB), Path());
  EXPECT_EQ(asked[b.get()], 2) << "from a and from d";
  EXPECT_EQ(asked[c.get()], 0);
}

// A filter whose answer changes: B is refused the first time only. The first entry for B
// (from A) is refused and B stays open; D is taken and queues B again, and that entry is
// taken with the filter's consent, so the path runs D, B, C.
TEST_F(GraphTest, ARefusedNodeStaysOpenForALaterEntry) {
  OwnerPtr a = worldtest::MakeOwner(0, 0), b = worldtest::MakeOwner(10, 0),
           c = worldtest::MakeOwner(20, 0), d = worldtest::MakeOwner(5, 1);
  Graph graph;
  graph.AddNeighbour(a, b);
  graph.AddNeighbour(a, d);
  graph.AddNeighbour(d, b);
  graph.AddNeighbour(b, c);
  int askedB = 0;
  const GraphNodeFilter once = [&](boost::intrusive_ptr<GameObject> node) {
    return node != b || ++askedB > 1;
  };
  EXPECT_EQ(AStarSearch(graph, a, c, once), Of({d, b, c}));
  EXPECT_EQ(askedB, 2);
  EXPECT_EQ(AStarSearch(graph, a, c), Of({b, c})) << "without a filter";
  // A node with one entry is asked once: a filter that refuses every node but the start
  // the first time finds nothing, the start's neighbours each refused at their only entry.
  std::map<GameObject*, int> asked;
  const GraphNodeFilter firstTime = [&](boost::intrusive_ptr<GameObject> node) {
    return node == a || ++asked[node.get()] > 1;
  };
  EXPECT_EQ(AStarSearch(graph, a, c, firstTime), Path());
  EXPECT_EQ(asked, (std::map<GameObject*, int>{{b.get(), 1}, {d.get(), 1}}));
}

// Objects without a GOID (outside the manager or destroyed) close as one: once the search
// has closed one of them, it passes no other.
TEST_F(GraphTest, AClosedObjectWithoutGOIDClosesEveryOther) {
  OwnerPtr a = worldtest::MakeOwner(0, 0), b = worldtest::MakeOwner(10, 0),
           c = worldtest::MakeOwner(20, 0), g = worldtest::MakeOwner(30, 0),
           d = worldtest::MakeOwner(15, 40);
  Graph graph;
  graph.AddNeighbour(a, b);
  graph.AddNeighbour(b, c);
  graph.AddNeighbour(c, g);
  graph.AddNeighbour(a, d);
  graph.AddNeighbour(d, g);
  EXPECT_EQ(AStarSearch(graph, a, g), Of({b, c, g}));
  GameObjectManager::GetInstance()->DestroyObject(b);
  EXPECT_EQ(AStarSearch(graph, a, g), Of({b, c, g})) << "one destroyed node on the way";
  GameObjectManager::GetInstance()->DestroyObject(c);
  EXPECT_EQ(AStarSearch(graph, a, g), Of({d, g})) << "c counts as closed once b is";
}

// A plain A* over index lists, with a g-score and a closed flag per node and the search's
// own costs and estimate (distances truncated toward zero): the path (node indices after
// the start) or none.
std::vector<int> ReferencePath(const std::vector<OwnerPtr>& nodes,
                               const std::vector<std::vector<int>>& neighbours, int start,
                               int goal) {
  const auto distance = [&](int a, int b) {
    const float dx = nodes[std::size_t(a)]->GetX() - nodes[std::size_t(b)]->GetX();
    const float dy = nodes[std::size_t(a)]->GetY() - nodes[std::size_t(b)]->GetY();
    return std::int32_t(std::sqrt(dx * dx + dy * dy));
  };
  std::vector<std::int32_t> g(nodes.size(), std::numeric_limits<std::int32_t>::max());
  std::vector<int> parent(nodes.size(), -1);
  std::vector<bool> closed(nodes.size(), false);
  typedef std::pair<std::int64_t, int> Entry;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  g[std::size_t(start)] = 0;
  open.push(Entry(0, start));
  while (!open.empty()) {
    const int node = open.top().second;
    open.pop();
    if (closed[std::size_t(node)]) continue;
    closed[std::size_t(node)] = true;
    if (node == goal) break;
    for (int next : neighbours[std::size_t(node)]) {
      const std::int32_t cost = g[std::size_t(node)] + distance(node, next);
      if (closed[std::size_t(next)] || cost >= g[std::size_t(next)]) continue;
      g[std::size_t(next)] = cost;
      parent[std::size_t(next)] = node;
      open.push(Entry(std::int64_t(cost) + distance(next, goal), next));
    }
  }
  std::vector<int> path;
  if (start == goal || !closed[std::size_t(goal)]) return path;
  for (int node = goal; node != start; node = parent[std::size_t(node)]) path.push_back(node);
  return std::vector<int>(path.rbegin(), path.rend());
}

// The number of shortest paths from start to goal (2 standing for "more than one").
int ShortestPaths(const std::vector<std::vector<int>>& neighbours,
                  const std::vector<std::vector<std::int32_t>>& costs, int start, int goal) {
  std::vector<std::int64_t> best(neighbours.size(), std::numeric_limits<std::int64_t>::max());
  std::vector<int> ways(neighbours.size(), 0);
  typedef std::pair<std::int64_t, int> Entry;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  best[std::size_t(start)] = 0;
  ways[std::size_t(start)] = 1;
  open.push(Entry(0, start));
  while (!open.empty()) {
    const Entry top = open.top();
    open.pop();
    if (top.first != best[std::size_t(top.second)]) continue;
    const std::size_t node = std::size_t(top.second);
    for (std::size_t i = 0; i < neighbours[node].size(); ++i) {
      const std::size_t next = std::size_t(neighbours[node][i]);
      const std::int64_t cost = best[node] + costs[node][i];
      if (cost < best[next]) {
        best[next] = cost;
        ways[next] = ways[node];
        open.push(Entry(cost, int(next)));
      } else if (cost == best[next]) {
        ways[next] = std::min(2, ways[next] + ways[node]);
      }
    }
  }
  return ways[std::size_t(goal)];
}

// Seeded grids of uneven row and column spacing, four-way and both ways, with holes: some
// nodes left out of the graph, others in it but rejected by the filter. Wherever the
// shortest path is unique, the search finds the reference's path, never through a hole;
// where the goal cannot be reached it finds none.
TEST_F(GraphTest, PathsOnRandomGridsWithHolesAreTheReferencePaths) {
  int compared = 0, unreachable = 0;
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const int width = 6 + int(random() % 10), height = 6 + int(random() % 10);
    std::vector<int> xs(1, 0), ys(1, 0);
    while (int(xs.size()) < width) xs.push_back(xs.back() + 10 + int(random() % 40));
    while (int(ys.size()) < height) ys.push_back(ys.back() + 10 + int(random() % 40));
    std::vector<OwnerPtr> nodes;
    enum Kind { kOpen, kLeftOut, kRejected };
    std::vector<Kind> kinds;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        nodes.push_back(worldtest::MakeOwner(float(xs[std::size_t(x)]), float(ys[std::size_t(y)])));
        const unsigned roll = random() % 100;
        kinds.push_back(roll < 15 ? kLeftOut : roll < 30 ? kRejected : kOpen);
      }
    }
    // The graph holds the open and the rejected nodes; the reference sees the open ones.
    Graph graph;
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (kinds[i] != kLeftOut) graph.AddNode(cString(std::to_string(i).c_str()), nodes[i]);
    std::vector<std::vector<int>> neighbours(nodes.size());
    std::vector<std::vector<std::int32_t>> costs(nodes.size());
    const auto join = [&](int a, int b) {
      if (kinds[std::size_t(a)] == kLeftOut || kinds[std::size_t(b)] == kLeftOut) return;
      graph.AddNeighbour(nodes[std::size_t(a)], nodes[std::size_t(b)]);
      graph.AddNeighbour(nodes[std::size_t(b)], nodes[std::size_t(a)]);
      if (kinds[std::size_t(a)] == kRejected || kinds[std::size_t(b)] == kRejected) return;
      const std::int32_t cost =
          std::abs(int(nodes[std::size_t(a)]->GetX() - nodes[std::size_t(b)]->GetX())) +
          std::abs(int(nodes[std::size_t(a)]->GetY() - nodes[std::size_t(b)]->GetY()));
      neighbours[std::size_t(a)].push_back(b);
      costs[std::size_t(a)].push_back(cost);
      neighbours[std::size_t(b)].push_back(a);
      costs[std::size_t(b)].push_back(cost);
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (x + 1 < width) join(y * width + x, y * width + x + 1);
        if (y + 1 < height) join(y * width + x, (y + 1) * width + x);
      }
    }
    const GraphNodeFilter filter = [&](boost::intrusive_ptr<GameObject> node) {
      for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == node) return kinds[i] == kOpen;
      ADD_FAILURE() << "the filter was asked about an object outside the grid";
      return false;
    };
    for (int pair = 0; pair < 40; ++pair) {
      const int start = int(random() % nodes.size()), goal = int(random() % nodes.size());
      if (kinds[std::size_t(start)] != kOpen || kinds[std::size_t(goal)] != kOpen) continue;
      const std::vector<int> expected = ReferencePath(nodes, neighbours, start, goal);
      const Path path =
          AStarSearch(graph, nodes[std::size_t(start)], nodes[std::size_t(goal)], filter);
      if (expected.empty() && start != goal) {
        EXPECT_EQ(path, Path()) << start << " to " << goal;
        ++unreachable;
        continue;
      }
      if (ShortestPaths(neighbours, costs, start, goal) != 1) continue;
      Path want;
      for (int node : expected) want.push_back(nodes[std::size_t(node)]);
      EXPECT_EQ(path, want) << start << " to " << goal;
      ++compared;
    }
  }
  // The table holds enough of both kinds to mean something.
  EXPECT_GE(compared, 60);
  EXPECT_GE(unreachable, 30);
}

}  // namespace
