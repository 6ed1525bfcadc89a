#include "world/Graph.h"

#include <algorithm>
#include <boost/shared_ptr.hpp>
#include <cmath>
#include <limits>
#include <set>

#include "foundation/Exceptions.h"

// ---------------------------------------------------------------------------
// GraphNodeSet

bool GraphNodeSet::Before(const Entry& a, GOID goid, const GameObject* address) {
  if (a.goid != goid) return a.goid < goid;
  return std::less<const GameObject*>()(a.address, address);
}

std::vector<GraphNodeSet::Entry>::const_iterator GraphNodeSet::Find(
    const GameObject* object) const {
  const GOID goid = object->GetGOID();
  auto it = std::lower_bound(
      m_entries.begin(), m_entries.end(), goid,
      [object](const Entry& entry, GOID key) { return Before(entry, key, object); });
  if (it != m_entries.end() && it->address == object) return it;
  // The object's GOID changed since it joined (it was destroyed or added to the manager).
  return std::find_if(m_entries.begin(), m_entries.end(),
                      [object](const Entry& entry) { return entry.address == object; });
}

bool GraphNodeSet::Insert(const ObjectPtr& object) {
  if (!object || Contains(object.get())) return false;
  const GOID goid = object->GetGOID();
  const GameObject* address = object.get();
  auto it = std::lower_bound(
      m_entries.begin(), m_entries.end(), goid,
      [address](const Entry& entry, GOID key) { return Before(entry, key, address); });
  m_entries.insert(it, Entry{goid, address, object});
  return true;
}

bool GraphNodeSet::Contains(const GameObject* object) const {
  return object && Find(object) != m_entries.end();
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

void Graph::AddNode(const cString& label, ObjectPtr node) {
  if (!node) return;
  m_nodes.Insert(node);
  m_labels[label] = node;
  m_neighbours[node.get()];
}

void Graph::AddNeighbour(ObjectPtr source, ObjectPtr target) {
  if (!source || !target) return;
  m_nodes.Insert(source);
  m_nodes.Insert(target);
  m_neighbours[target.get()];
  m_neighbours[source.get()].Insert(target);
}

Graph::ObjectPtr Graph::GetNode(const cString& label) const {
  const auto found = m_labels.find(label);
  if (found == m_labels.end())
    throw orin_exception(cString("No labeled node with that label found"));
  return found->second;
}

const GraphNodeSet& Graph::GetNeighbours(const ObjectPtr& node) const {
  const auto found = m_neighbours.find(node.get());
  if (found == m_neighbours.end()) throw orin_exception(cString("Node not in graph"));
  return found->second;
}

// ---------------------------------------------------------------------------
// A*

namespace {

struct SearchNode {
  boost::intrusive_ptr<GameObject> object;
  boost::shared_ptr<SearchNode> parent;
  std::int32_t g = 0;
  std::int32_t h = 0;
  std::int64_t F() const { return std::int64_t(g) + h; }
};

typedef boost::shared_ptr<SearchNode> SearchNodePtr;

std::int32_t Distance(const GameObject& a, const GameObject& b) {
  const float dx = a.GetX() - b.GetX();
  const float dy = a.GetY() - b.GetY();
  const float d = std::sqrt(dx * dx + dy * dy);
  if (!(d < 2147483520.0f)) return d != d ? 0 : std::numeric_limits<std::int32_t>::max();
  return std::int32_t(d);
}

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t(a) + b;
  return sum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : std::int32_t(sum);
}

// The heap's top is the entry with the smallest f.
bool Below(const SearchNodePtr& a, const SearchNodePtr& b) { return a->F() > b->F(); }

}  // namespace

std::vector<boost::intrusive_ptr<GameObject>> AStarSearch(Graph& graph,
                                                          boost::intrusive_ptr<GameObject> start,
                                                          boost::intrusive_ptr<GameObject> goal,
                                                          const GraphNodeFilter& filter) {
  std::vector<boost::intrusive_ptr<GameObject>> path;
  if (!start || !goal) return path;
  std::vector<SearchNodePtr> open;
  std::set<GOID> closed;
  SearchNodePtr first(new SearchNode());
  first->object = start;
  open.push_back(first);
  SearchNodePtr reached;
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), Below);
    SearchNodePtr current = open.back();
    open.pop_back();
    if (closed.count(current->object->GetGOID())) continue;
    // A rejected node is neither closed nor expanded, so no path passes it, the goal
    // included.
    if (filter && !filter(current->object)) continue;
    closed.insert(current->object->GetGOID());
    if (current->object == goal) {
      reached = current;
      break;
    }
    const std::vector<boost::intrusive_ptr<GameObject>> neighbours =
        graph.GetNeighbours(current->object).Objects();
    for (const boost::intrusive_ptr<GameObject>& neighbour : neighbours) {
      SearchNodePtr next(new SearchNode());
      next->object = neighbour;
      next->parent = current;
      next->g = SaturatingAdd(current->g, Distance(*current->object, *neighbour));
      next->h = Distance(*neighbour, *goal);
      open.push_back(next);
      std::push_heap(open.begin(), open.end(), Below);
    }
  }
  for (SearchNodePtr node = reached; node && node->parent; node = node->parent)
    path.push_back(node->object);
  std::reverse(path.begin(), path.end());
  return path;
}
