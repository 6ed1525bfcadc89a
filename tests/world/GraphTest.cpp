#include "world/Graph.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
