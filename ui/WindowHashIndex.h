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

#include <cstdint>
#include <map>
#include <unordered_map>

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
  int64_t LabelBefore(cWindow* window, cWindow* parent) const;
  // The label of the first window after parent's tree, or the end of the labels.
  int64_t LabelAfter(cWindow* parent) const;

  cWindow* m_root;
  bool m_built = false;
  std::unordered_map<const cWindow*, int64_t> m_labels;
  std::unordered_map<int32_t, Hits> m_hits;
};
