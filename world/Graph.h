#pragma once
// Graphs of game objects joined by directed edges, and the A* path search over them.
// An edge costs the straight-line distance between the two objects' positions.
#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>
#include <map>
#include <memory>
#include <vector>

#include "foundation/String.h"
#include "game/GameObject.h"

// A set of objects kept in a repeatable order: by GOID, then by address for objects that
// share one. The GOID is the one an object had when it joined the set, so an object that
// is destroyed later (its GOID becomes -1) keeps its place and is still found.
class GraphNodeSet {
 public:
  typedef boost::intrusive_ptr<GameObject> ObjectPtr;

  // False when the object was already in the set.
  bool Insert(const ObjectPtr& object);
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
  static bool Before(const Entry& a, GOID goid, const GameObject* address);
  std::vector<Entry>::const_iterator Find(const GameObject* object) const;

  std::vector<Entry> m_entries;
};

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
  GraphNodeSet m_nodes;
  std::map<cString, ObjectPtr> m_labels;
  // Keyed by address for look-ups only; nothing depends on this map's order.
  std::map<const GameObject*, GraphNodeSet> m_neighbours;
};

typedef boost::function<bool(boost::intrusive_ptr<GameObject>)> GraphNodeFilter;

// The A* path from start to goal: the objects after the start up to the goal, or none
// when there is no path, an end is missing or the filter rejects the start or the goal.
// A node the filter rejects is never on the path. Throws "Node not in graph" when the
// search reaches an object that was never added. One graph gives one path every time.
std::vector<boost::intrusive_ptr<GameObject>> AStarSearch(
    Graph& graph, boost::intrusive_ptr<GameObject> start, boost::intrusive_ptr<GameObject> goal,
    const GraphNodeFilter& filter = GraphNodeFilter());
