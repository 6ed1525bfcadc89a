#include "ui/WindowHashIndex.h"

#include <algorithm>

#include "ui/Window.h"

namespace {

// The room between windows labelled afresh, and between windows entered later.
constexpr int64_t kGap = int64_t(1) << 24;
constexpr int64_t kStep = int64_t(1) << 8;
// Labels stay below this, so that twice a label and one more fit.
constexpr int64_t kEnd = int64_t(1) << 61;

// The windows of top's tree in the look-up's order (top first, then each child's tree
// from the first child on). The visit may not change the tree.
template <class Visit>
void WalkTree(cWindow* top, Visit visit) {
  cWindow* window = top;
  while (window) {
    visit(window);
    if (cWindow* child = window->GetFirstChild()) {
      window = child;
      continue;
    }
    while (window != top && !window->GetNextSibling()) window = window->GetParent();
    window = window == top ? nullptr : window->GetNextSibling();
  }
}

}  // namespace

cWindow* WindowHashIndex::Find(int32_t hash) {
  if (!m_built) Build();
  const auto found = m_hits.find(hash);
  if (found == m_hits.end() || found->second.empty()) return nullptr;
  const Hits::value_type& first = *found->second.begin();
  return first.first % 2 == 0 ? first.second : first.second->FindInChildTable(hash);
}

bool WindowHashIndex::Add(cWindow* window, cWindow* parent) {
  if (!parent->AddChild(window)) return false;
  if (!m_built) return true;
  const auto at = m_labels.find(parent);
  if (at == m_labels.end()) return true;  // outside the tree
  m_hits[window->GetNameHash()].emplace(2 * at->second + 1, parent);
  const int64_t before = LabelBefore(window, parent);
  if (!Enter(window, before, LabelAfter(before))) Build();
  return true;
}

void WindowHashIndex::Move(cWindow* window, cWindow* parent, int16_t x, int16_t y) {
  cWindow* from = window->GetParent();
  if (from == parent && parent->GetLastChild() == window) {
    // Taken out and added last again, it stays where it is in the walk: its tree keeps its
    // labels, and the parent's table entry of its name is made again.
    parent->RemoveChild(window);
    window->SetPosition(x, y);
    parent->AddChild(window);
    const auto at = m_built ? m_labels.find(parent) : m_labels.end();
    if (at != m_labels.end()) m_hits[window->GetNameHash()].emplace(2 * at->second + 1, parent);
    return;
  }
  if (m_built) {
    ForgetTree(window);
    // Taking a child out of a parent drops the parent's table entry of its hash.
    const auto at = from ? m_labels.find(from) : m_labels.end();
    if (at != m_labels.end()) m_hits[window->GetNameHash()].erase(2 * at->second + 1);
  }
  if (from) from->RemoveChild(window);
  window->SetPosition(x, y);
  Add(window, parent);
}

void WindowHashIndex::Build() {
  m_built = true;
  m_labels.clear();
  m_order.clear();
  m_hits.clear();
  int64_t label = 0;
  if (m_root) {
    WalkTree(m_root, [&](cWindow* window) {
      label += kGap;
      m_labels[window] = label;
      m_order.insert(m_order.end(), label);
      EnterHits(window, label);
    });
  }
  const auto windows = static_cast<int64_t>(m_labels.size());
  Charge(windows);
  m_bound = kWorkPerWindow * windows + kWorkAtLeast;
}

bool WindowHashIndex::Enter(cWindow* window, int64_t after, int64_t bound) {
  int64_t count = 0;
  WalkTree(window, [&](cWindow*) { ++count; });
  Charge(count);
  const int64_t step = std::min(kStep, (bound - after) / (count + 1));
  if (step < 1) return false;
  int64_t label = after;
  WalkTree(window, [&](cWindow* each) {
    label += step;
    m_labels[each] = label;
    m_order.insert(label);
    EnterHits(each, label);
  });
  return true;
}

void WindowHashIndex::EnterHits(cWindow* window, int64_t label) {
  m_hits[window->GetNameHash()].emplace(2 * label, window);
  for (const auto& entry : window->GetChildTable())
    m_hits[entry.first].emplace(2 * label + 1, window);
}

void WindowHashIndex::ForgetTree(cWindow* window) {
  WalkTree(window, [&](cWindow* each) {
    Charge(1);
    const auto at = m_labels.find(each);
    if (at == m_labels.end()) return;
    const int64_t label = at->second;
    m_order.erase(label);
    m_hits[each->GetNameHash()].erase(2 * label);
    for (const auto& entry : each->GetChildTable()) m_hits[entry.first].erase(2 * label + 1);
    m_labels.erase(at);
  });
}

int64_t WindowHashIndex::LabelBefore(cWindow* window, cWindow* parent) {
  const cWindow* before = window->GetPrevSibling();
  if (!before) return m_labels.at(parent);
  while (const cWindow* last = before->GetLastChild()) {
    before = last;
    Charge(1);
  }
  return m_labels.at(before);
}

int64_t WindowHashIndex::LabelAfter(int64_t before) const {
  const auto next = m_order.upper_bound(before);
  return next == m_order.end() ? kEnd : *next;
}

void WindowHashIndex::EnterWindow(cWindow* window) { m_inside[window] = AbsolutePosition(window); }

bool WindowHashIndex::IsInside(const cWindow* window, const cWindow* ancestor) {
  if (window == m_visited) return window == ancestor || m_inside.count(ancestor) != 0;
  for (; window; window = window->GetParent()) {
    Charge(1);
    if (window == ancestor) return true;
  }
  return false;
}

std::pair<int16_t, int16_t> WindowHashIndex::AbsolutePosition(const cWindow* window) {
  // Sums wrap at 16 bits in any order, as GetAbsoluteX's do.
  int16_t x = 0;
  int16_t y = 0;
  for (; window; window = window->GetParent()) {
    const auto inside = m_inside.find(window);
    if (inside != m_inside.end()) {
      return {static_cast<int16_t>(x + inside->second.first),
              static_cast<int16_t>(y + inside->second.second)};
    }
    Charge(1);
    x = static_cast<int16_t>(x + window->GetX());
    y = static_cast<int16_t>(y + window->GetY());
  }
  return {x, y};
}

bool WindowHashIndex::Spent() {
  if (!m_built) Build();
  return m_work > m_bound;
}
