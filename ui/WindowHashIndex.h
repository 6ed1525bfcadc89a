#pragma once
// WindowHashIndex: what root->FindChildByHash answers, for a pass that looks many names up
// in one window tree (a screen's pad neighbours, the widgets a screen file names), in
// time that does not grow with the tree. The look-up's walk (a window whose hash it is,
// else the window's child table, then its children from the first, depth first) stops at
// the first hit in its order: the index keeps, for each hash, every place the walk could
// hit, ordered as the walk meets them, and answers the first. Places are labelled in the
// walk's order with room between them, so a window added or moved (Add, Move: the only
// changes the tree may see while the index is used) takes labels between its neighbours;
// when the room runs out, every window is labelled again.
//
// Built on first use from the tree as it is then. Main thread only; a window may not be
// deleted, renamed or moved other than through the index while it is used.
//
// A pass over the tree (ResolveGamepadNeighbours) also keeps its place here: the windows
// it is inside, with their places on the screen, so that a group it reaches asks about
// its ancestors without a walk up the tree; and the work done, against a bound in
// proportion to the tree (Spent), since groups that adopt the same windows again and
// again could make the pass's work grow without end.

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

class cWindow;

class WindowHashIndex {
 public:
  // Looks up in root's tree (nothing for a null root).
  explicit WindowHashIndex(cWindow* root) : m_root(root) {}
  WindowHashIndex(const WindowHashIndex&) = delete;
  WindowHashIndex& operator=(const WindowHashIndex&) = delete;

  // root->FindChildByHash(hash) in the tree as it is now.
  cWindow* Find(int32_t hash);
  // parent->AddChild(window), window having no parent: false when the parent refuses it
  // (the caller still owns the window).
  bool Add(cWindow* window, cWindow* parent);
  // Takes the window from its parent (RemoveChild), places it at (x, y) and adds it last
  // to parent. The parent must be able to take it (parent->MayAdopt(window)).
  void Move(cWindow* window, cWindow* parent, int16_t x, int16_t y);

  // --- The pass ---
  // The pass visits the window next (its ancestors being those it is inside).
  void Visit(cWindow* window) { m_visited = window; }
  // The pass walks the window's children now / has done so.
  void EnterWindow(cWindow* window);
  void LeaveWindow(cWindow* window) { m_inside.erase(window); }
  // Whether `ancestor` is the window or one of its ancestors (window->IsInside(ancestor)).
  bool IsInside(const cWindow* window, const cWindow* ancestor);
  // The window's GetAbsoluteX() and GetAbsoluteY().
  std::pair<int16_t, int16_t> AbsolutePosition(const cWindow* window);
  // Counts steps of work; Spent once they pass the bound, in proportion to the tree's
  // windows (far above what any screen's groups need).
  void Charge(int64_t steps) { m_work += steps; }
  bool Spent();
  static constexpr int64_t kWorkPerWindow = 64;
  static constexpr int64_t kWorkAtLeast = 100000;

 private:
  // Where the walk could stop, in its order: a window whose hash it is (self), else an
  // entry of its child table. Keys order the walk: 2 x label, and one more for a table.
  using Hits = std::map<int64_t, cWindow*>;

  void Build();
  // Labels the window and its tree from after the label given, a step apart, and enters
  // their hits; false (nothing entered) when the room up to the bound is too small.
  bool Enter(cWindow* window, int64_t after, int64_t bound);
  void EnterHits(cWindow* window, int64_t label);
  void ForgetTree(cWindow* window);
  // The label of the last window of parent's tree before `window` (its last child).
  int64_t LabelBefore(cWindow* window, cWindow* parent);
  // The label of the first window after the one labelled `before`, or the end of the
  // labels: after the last window of a parent's tree, the first window after that tree.
  int64_t LabelAfter(int64_t before) const;

  cWindow* m_root;
  bool m_built = false;
  std::unordered_map<const cWindow*, int64_t> m_labels;
  // Every label, in order.
  std::set<int64_t> m_order;
  std::unordered_map<int32_t, Hits> m_hits;
  // The pass: the window it visits, those it is inside and the ancestors of the first one
  // with their absolute positions, the work done and its bound.
  const cWindow* m_visited = nullptr;
  std::unordered_map<const cWindow*, std::pair<int16_t, int16_t>> m_inside;
  int64_t m_work = 0;
  int64_t m_bound = 0;
};
