#pragma once
// Graphs of game objects joined by directed edges, and the A* path search over them.
// An edge costs the straight-line distance between the two objects' positions.
#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/String.h"
#include "game/GameObject.h"

// A set of objects kept in a repeatable order: by GOID, then by address for objects that
// share one. The GOID is the one an object had when it joined the set, so an object that
// is destroyed later (its GOID becomes -1) keeps its place and is still found.
class GraphNodeSet {
 public:
  typedef boost::intrusive_ptr<GameObject> ObjectPtr;

  // False when the object was already in the set; otherwise `position`, when given,
  // receives the object's place in set order.
  bool Insert(const ObjectPtr& object, std::size_t* position = nullptr);
  bool Contains(const GameObject* object) const;
  bool Empty() const { return m_entries.empty(); }
  std::size_t Size() const { return m_entries.size(); }
  // The objects in set order.
  std::vector<ObjectPtr> Objects() const;

 private:
  struct Entry {
    GOID goid;
    const GameObject* address;
    ObjectPtr object;
  };
  struct Order {
    bool operator()(const Entry& a, const Entry& b) const;
  };
  // Sets up to this size (a node's neighbours, mostly) are searched entry by entry.
  static constexpr std::size_t kSearchedSize = 32;

  // In set order: a join costs the logarithm of the size, in whatever order objects join.
  std::set<Entry, Order> m_entries;
  // The objects of a larger set, so that whether one is there is asked without a walk of
  // the entries (empty while the set is smaller).
  std::unordered_set<const GameObject*> m_members;
};

class Graph;

typedef boost::function<bool(boost::intrusive_ptr<GameObject>)> GraphNodeFilter;

// The A* path from start to goal: the objects after the start up to the goal, or none
// when there is no path, an end is missing or the filter rejects the start or the goal.
// A node the filter rejects is never on the path; the filter is asked about a node once,
// when the search first takes it from the open list. Throws "Node not in graph" when the
// search reaches an object that was never added. One graph gives one path every time:
// a node keeps the first of equally short ways found to it, and of the queued nodes with
// the same estimate the one queued first is taken first, so ties follow the order of the
// neighbour sets (by GOID), never the objects' addresses.
std::vector<boost::intrusive_ptr<GameObject>> AStarSearch(
    Graph& graph, boost::intrusive_ptr<GameObject> start, boost::intrusive_ptr<GameObject> goal,
    const GraphNodeFilter& filter = GraphNodeFilter());

class Graph {
 public:
  typedef boost::intrusive_ptr<GameObject> ObjectPtr;

  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // Adds the node when absent and points the label at it (a known label is re-pointed;
  // the object it named stays a node).
  void AddNode(const cString& label, ObjectPtr node);
  // A directed edge from source to target; both become nodes.
  void AddNeighbour(ObjectPtr source, ObjectPtr target);
  // Throws orin_exception "No labeled node with that label found".
  ObjectPtr GetNode(const cString& label) const;
  // Throws orin_exception "Node not in graph".
  const GraphNodeSet& GetNeighbours(const ObjectPtr& node) const;
  const GraphNodeSet& GetNodes() const { return m_nodes; }

  // A new graph, owned by the caller, from the Lua module of that name (run again on
  // every load): it returns { { {label, object}, ... }, { {connector, label, label}, ... } }
  // and each connection joins its two labelled nodes both ways through the connector.
  // A module that fails, returns no such table or names an unknown label throws
  // orin_exception and builds nothing. Defined with the graphs' script family, which
  // owns the Lua side.
  static Graph* LoadFromModule(const cString& name);

 private:
  friend std::vector<boost::intrusive_ptr<GameObject>> AStarSearch(
      Graph& graph, boost::intrusive_ptr<GameObject> start, boost::intrusive_ptr<GameObject> goal,
      const GraphNodeFilter& filter);

  // The node's index, given when it is first added (the node set holds the reference).
  std::uint32_t Index(const ObjectPtr& node);

  GraphNodeSet m_nodes;
  std::map<cString, ObjectPtr> m_labels;
  // Every node by index: its object, its neighbour set (a deque, so a set handed out
  // stays where it is while the graph grows) and the same neighbours as indices in set
  // order, which is what the search walks. The address map is for look-ups only;
  // nothing depends on its order.
  std::unordered_map<const GameObject*, std::uint32_t> m_indices;
  std::vector<GameObject*> m_objects;
  std::deque<GraphNodeSet> m_neighbours;
  std::vector<std::vector<std::uint32_t>> m_adjacency;
};
