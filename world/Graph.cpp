#include "world/Graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "foundation/CheckedMath.h"
#include "foundation/Exceptions.h"

// ---------------------------------------------------------------------------
// GraphNodeSet

bool GraphNodeSet::Order::operator()(const Entry& a, const Entry& b) const {
  if (a.goid != b.goid) return a.goid < b.goid;
  return std::less<const GameObject*>()(a.address, b.address);
}

bool GraphNodeSet::Insert(const ObjectPtr& object, std::size_t* position) {
  if (!object || Contains(object.get())) return false;
  const auto it = m_entries.insert(Entry{object->GetGOID(), object.get(), object}).first;
  if (position) *position = std::size_t(std::distance(m_entries.begin(), it));
  if (m_entries.size() > kSearchedSize) {
    if (m_members.empty()) {
      for (const Entry& entry : m_entries) m_members.insert(entry.address);
    } else {
      m_members.insert(object.get());
    }
  }
  return true;
}

bool GraphNodeSet::Contains(const GameObject* object) const {
  if (!object) return false;
  if (m_entries.size() > kSearchedSize) return m_members.count(object) != 0;
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [object](const Entry& entry) { return entry.address == object; });
}

std::vector<GraphNodeSet::ObjectPtr> GraphNodeSet::Objects() const {
  std::vector<ObjectPtr> objects;
  objects.reserve(m_entries.size());
  for (const Entry& entry : m_entries) objects.push_back(entry.object);
  return objects;
}

// ---------------------------------------------------------------------------
// Graph

Graph::Graph() = default;

Graph::~Graph() = default;

std::uint32_t Graph::Index(const ObjectPtr& node) {
  const auto found = m_indices.find(node.get());
  if (found != m_indices.end()) return found->second;
  const std::uint32_t index = std::uint32_t(m_objects.size());
  m_nodes.Insert(node);
  m_indices.emplace(node.get(), index);
  m_objects.push_back(node.get());
  m_neighbours.emplace_back();
  m_adjacency.emplace_back();
  return index;
}

void Graph::AddNode(const cString& label, ObjectPtr node) {
  if (!node) return;
  Index(node);
  m_labels[label] = node;
}

void Graph::AddNeighbour(ObjectPtr source, ObjectPtr target) {
  if (!source || !target) return;
  const std::uint32_t from = Index(source);
  const std::uint32_t to = Index(target);
  std::size_t position = 0;
  if (m_neighbours[from].Insert(target, &position))
    m_adjacency[from].insert(m_adjacency[from].begin() + std::ptrdiff_t(position), to);
}

Graph::ObjectPtr Graph::GetNode(const cString& label) const {
  const auto found = m_labels.find(label);
  if (found == m_labels.end())
    throw orin_exception(cString("No labeled node with that label found"));
  return found->second;
}

const GraphNodeSet& Graph::GetNeighbours(const ObjectPtr& node) const {
  const auto found = m_indices.find(node.get());
  if (found == m_indices.end()) throw orin_exception(cString("Node not in graph"));
  return m_neighbours[found->second];
}

// ---------------------------------------------------------------------------
// A*

namespace {

// The straight-line distance truncated toward zero; beyond the int32 range the largest
// value, and 0 for NaN.
std::int32_t Distance(float ax, float ay, float bx, float by) {
  const float dx = ax - bx;
  const float dy = ay - by;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (!(d < 2147483520.0f)) return d != d ? 0 : std::numeric_limits<std::int32_t>::max();
  return checked::FloatToInt32(d);
}

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t(a) + b;
  return sum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : std::int32_t(sum);
}

// One search over a graph's node indices without a filter. A node is closed once, when it
// is first taken from the open list; an entry is queued only for a cheaper way to a node,
// and the node keeps the way back of its cheapest. As in the graph's node sets, objects
// without a GOID (-1: outside the manager or destroyed) answer as one: once one of them is
// closed, all count as closed. Nothing can move an object while the search runs, so
// positions are read once per node into flat arrays.
class PathSearch {
 public:
  PathSearch(const std::vector<GameObject*>& objects,
             const std::vector<std::vector<std::uint32_t>>& adjacency, const GameObject& goal)
      : m_objects(objects),
        m_adjacency(adjacency),
        m_goal(goal),
        m_goalX(goal.GetX()),
        m_goalY(goal.GetY()) {
    const std::size_t size = m_objects.size();
    m_state.resize(size, kNew);
    m_g.resize(size, 0);
    m_parent.resize(size, kNone);
    m_x.resize(size);
    m_y.resize(size);
  }

  // The objects after the start up to the goal, when the search reaches it.
  void Run(std::uint32_t start, std::vector<boost::intrusive_ptr<GameObject>>& path) {
    const std::uint32_t reached = Reach(start);
    if (reached == kNone) return;
    for (std::uint32_t node = reached; node != start; node = m_parent[node])
      path.push_back(boost::intrusive_ptr<GameObject>(m_objects[node]));
    std::reverse(path.begin(), path.end());
  }

 private:
  // A node's state, and whether it has no GOID (read once, when the search first meets it).
  enum State : std::uint8_t { kNew, kOpen, kClosed, kStates = 3, kNoGOID = 4 };
  struct Entry {
    std::int64_t f;
    std::uint32_t order;  // one entry per edge at most, so it does not run out
    std::uint32_t node;
  };
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // The goal's index once the search takes it from the open list, or kNone.
  std::uint32_t Reach(std::uint32_t start) {
    Discover(start);
    Close(start);
    Expand(start);
    while (!m_open.empty()) {
      std::pop_heap(m_open.begin(), m_open.end(), Later());
      const std::uint32_t node = m_open.back().node;
      m_open.pop_back();
      if (StateOf(node) != kOpen || IsClosed(node)) continue;
      Close(node);
      if (m_objects[node] == &m_goal) return node;
      Expand(node);
    }
    return kNone;
  }

  // The heap's top is the entry with the smallest f, of those the one queued first.
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.f != b.f ? a.f > b.f : a.order > b.order;
    }
  };

  void Discover(std::uint32_t node) {
    const GameObject& object = *m_objects[node];
    m_x[node] = object.GetX();
    m_y[node] = object.GetY();
    if (object.GetGOID() == -1) m_state[node] |= kNoGOID;
  }
  State StateOf(std::uint32_t node) const { return State(m_state[node] & kStates); }
  bool HasNoGOID(std::uint32_t node) const { return (m_state[node] & kNoGOID) != 0; }

  bool IsClosed(std::uint32_t node) const {
    return StateOf(node) == kClosed || (m_anonymousClosed && HasNoGOID(node));
  }

  void Close(std::uint32_t node) {
    if (HasNoGOID(node)) m_anonymousClosed = true;
    m_state[node] = std::uint8_t((m_state[node] & ~kStates) | kClosed);
  }

  void Expand(std::uint32_t node) {
    const float x = m_x[node], y = m_y[node];
    const std::int32_t g = m_g[node];
    for (const std::uint32_t next : m_adjacency[node]) {
      const State state = StateOf(next);
      if (state == kNew) Discover(next);
      if (state == kClosed || (m_anonymousClosed && HasNoGOID(next))) continue;
      const float nextX = m_x[next], nextY = m_y[next];
      const std::int32_t cost = SaturatingAdd(g, Distance(x, y, nextX, nextY));
      if (state == kOpen && cost >= m_g[next]) continue;
      m_state[next] = std::uint8_t((m_state[next] & ~kStates) | kOpen);
      m_g[next] = cost;
      m_parent[next] = node;
      m_open.push_back(
          Entry{std::int64_t(cost) + Distance(nextX, nextY, m_goalX, m_goalY), m_pushes++, next});
      std::push_heap(m_open.begin(), m_open.end(), Later());
    }
  }

  const std::vector<GameObject*>& m_objects;
  const std::vector<std::vector<std::uint32_t>>& m_adjacency;
  const GameObject& m_goal;
  const float m_goalX, m_goalY;
  std::vector<std::uint8_t> m_state;
  std::vector<std::int32_t> m_g;
  std::vector<std::uint32_t> m_parent;
  std::vector<float> m_x, m_y;
  std::vector<Entry> m_open;
  std::uint32_t m_pushes = 0;
  bool m_anonymousClosed = false;
};

// One search with a filter. Every entry taken from the open list that is not closed is
// offered to the filter. A node it refuses is not closed, but that entry is gone: the
// node is offered again only when another entry for it is taken, which the expansion of
// another of its neighbours queues. A filter whose answers change finds a path through a
// node it refused at first only by such an entry; one that refuses every node but the
// start the first time finds none (each neighbour of the start has one entry).
// Each entry keeps its own cost and way back, and every neighbour that is not closed gets
// an entry when its node is expanded. The filter may move objects and add nodes and
// edges: positions are read when a cost is worked out, and the arrays follow the graph.
// Objects without a GOID close as one, as in PathSearch.
class FilteredPathSearch {
 public:
  FilteredPathSearch(const std::vector<GameObject*>& objects,
                     const std::vector<std::vector<std::uint32_t>>& adjacency,
                     const GameObject& goal, const GraphNodeFilter& filter)
      : m_objects(objects), m_adjacency(adjacency), m_goal(goal), m_filter(filter) {}

  // The objects after the start up to the goal, when the search takes the goal with the
  // filter's consent. The start has been taken already.
  void Run(std::uint32_t start, std::vector<boost::intrusive_ptr<GameObject>>& path) {
    m_closed.resize(m_objects.size(), false);
    m_nodes.push_back(SearchNode{start, kNone, 0});
    Close(start);
    Expand(0);
    while (!m_open.empty()) {
      std::pop_heap(m_open.begin(), m_open.end(), Later());
      const std::uint32_t index = m_open.back().index;
      m_open.pop_back();
      const std::uint32_t node = m_nodes[index].node;
      if (IsClosed(node)) continue;
      if (!m_filter(boost::intrusive_ptr<GameObject>(m_objects[node]))) continue;
      // The filter may have added nodes and edges.
      m_closed.resize(m_objects.size(), false);
      Close(node);
      if (m_objects[node] == &m_goal) {
        for (std::uint32_t at = index; m_nodes[at].parent != kNone; at = m_nodes[at].parent)
          path.push_back(boost::intrusive_ptr<GameObject>(m_objects[m_nodes[at].node]));
        std::reverse(path.begin(), path.end());
        return;
      }
      Expand(index);
    }
  }

 private:
  struct SearchNode {
    std::uint32_t node;
    std::uint32_t parent;  // the index of the search node it was reached from
    std::int32_t g;
  };
  struct Entry {
    std::int64_t f;
    std::uint32_t order;
    std::uint32_t index;
  };
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // The heap's top is the entry with the smallest f, of those the one queued first.
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.f != b.f ? a.f > b.f : a.order > b.order;
    }
  };

  bool HasNoGOID(std::uint32_t node) const { return m_objects[node]->GetGOID() == -1; }
  bool IsClosed(std::uint32_t node) const {
    return m_closed[node] || (m_anonymousClosed && HasNoGOID(node));
  }
  void Close(std::uint32_t node) {
    if (HasNoGOID(node)) m_anonymousClosed = true;
    m_closed[node] = true;
  }

  void Expand(std::uint32_t index) {
    const SearchNode current = m_nodes[index];
    const GameObject& object = *m_objects[current.node];
    const float x = object.GetX(), y = object.GetY();
    for (const std::uint32_t next : m_adjacency[current.node]) {
      if (IsClosed(next)) continue;
      const GameObject& neighbour = *m_objects[next];
      const float nextX = neighbour.GetX(), nextY = neighbour.GetY();
      const std::int32_t g = SaturatingAdd(current.g, Distance(x, y, nextX, nextY));
      m_nodes.push_back(SearchNode{next, index, g});
      m_open.push_back(Entry{std::int64_t(g) + Distance(nextX, nextY, m_goal.GetX(), m_goal.GetY()),
                             m_pushes++, std::uint32_t(m_nodes.size() - 1)});
      std::push_heap(m_open.begin(), m_open.end(), Later());
    }
  }

  const std::vector<GameObject*>& m_objects;
  const std::vector<std::vector<std::uint32_t>>& m_adjacency;
  const GameObject& m_goal;
  const GraphNodeFilter& m_filter;
  std::vector<bool> m_closed;
  std::vector<SearchNode> m_nodes;
  std::vector<Entry> m_open;
  std::uint32_t m_pushes = 0;
  bool m_anonymousClosed = false;
};

}  // namespace

std::vector<boost::intrusive_ptr<GameObject>> AStarSearch(Graph& graph,
                                                          boost::intrusive_ptr<GameObject> start,
                                                          boost::intrusive_ptr<GameObject> goal,
                                                          const GraphNodeFilter& filter) {
  std::vector<boost::intrusive_ptr<GameObject>> path;
  if (!start || !goal) return path;
  // The start is taken first: offered to the filter, closed, compared with the goal and
  // only then looked up, so a start outside the graph is no error while it is the goal.
  if (filter && !filter(start)) return path;
  if (start == goal) return path;
  const auto found = graph.m_indices.find(start.get());
  if (found == graph.m_indices.end()) throw orin_exception(cString("Node not in graph"));
  // The filter may have added nodes: every array is sized by the graph as it is now.
  if (filter)
    FilteredPathSearch(graph.m_objects, graph.m_adjacency, *goal, filter).Run(found->second, path);
  else
    PathSearch(graph.m_objects, graph.m_adjacency, *goal).Run(found->second, path);
  return path;
}
