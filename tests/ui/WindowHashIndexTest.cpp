#include "ui/WindowHashIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "ui/WidgetGroup.h"
#include "ui/Window.h"

namespace {

// The pass as one look-up per name: each window of the tree in turn (a group adopting its
// members first), every name through root->FindChildByHash, then the children's trees.
void ResolveByLookUps(cWindow* window, cWindow* root) {
  if (auto* group = dynamic_cast<cWidgetGroup*>(window)) {
    for (int32_t hash : group->GetGroupMembers()) {
      cWindow* member = root ? root->FindChildByHash(hash) : nullptr;
      if (!member || member == root || group->IsInside(member) || !group->MayAdopt(member))
        continue;
      const int16_t x = member->GetAbsoluteX();
      const int16_t y = member->GetAbsoluteY();
      if (cWindow* parent = member->GetParent()) parent->RemoveChild(member);
      member->SetPosition(int16_t(x - group->GetAbsoluteX()), int16_t(y - group->GetAbsoluteY()));
      group->AddChild(member);
    }
  }
  for (int32_t direction = 0; direction < 4; ++direction) {
    const cString name = window->GetGamepadNeighbourName(direction);
    window->SetGamepadNeighbour(direction, !name.IsEmpty() && root
                                               ? root->FindChildByHash(cWindow::HashName(name))
                                               : nullptr);
  }
  for (cWindow* child = window->GetFirstChild(); child; child = child->GetNextSibling())
    ResolveByLookUps(child, root);
}

// A tree made from a seed: windows and groups under few names (so names repeat), some
// nested, some renamed after they were added (their parent's table keeps the old name),
// some taken out again (their parent's table loses their name), groups naming members and
// windows naming neighbours among those names and a few that name nothing.
struct Forest {
  explicit Forest(uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const auto name = [&] { return cString(("n" + std::to_string(pick(12))).c_str()); };
    root.SetName(name());
    const int count = 20 + pick(60);
    for (int i = 0; i < count; ++i) {
      cWindow* window = pick(5) == 0 ? new cWidgetGroup() : new cWindow();
      made.push_back(window);
      window->SetName(name());
      window->SetPosition(int16_t(pick(400)), int16_t(pick(300)));
      if (auto* group = dynamic_cast<cWidgetGroup*>(window)) {
        for (int m = pick(4); m > 0; --m) group->AddGroupMember(cWindow::HashName(name()));
      }
      for (int direction = 0; direction < 4; ++direction) {
        if (pick(3) != 0) window->SetGamepadNeighbourName(direction, name());
      }
      // Under the root mostly, else under a window made before.
      cWindow* parent = i == 0 || pick(3) != 0 ? &root : made[size_t(pick(i))];
      parent->AddChild(window);
      if (pick(8) == 0) window->SetName(name());
      if (i > 0 && pick(12) == 0) {
        cWindow* out = made[size_t(pick(i))];
        if (out->GetParent() && !window->IsInside(out)) {
          out->GetParent()->RemoveChild(out);
          takenOut.emplace_back(out);
        }
      }
    }
  }
  ~Forest() {
    // A window taken out that a group took in again belongs to the tree.
    for (std::unique_ptr<cWindow>& out : takenOut) {
      if (out->GetParent()) out.release();
    }
  }
  std::vector<int> Shape() { return TreeShape(root, made); }

  cWindow root;
  std::vector<cWindow*> made;
  std::vector<std::unique_ptr<cWindow>> takenOut;

  // The made windows' numbers, in the tree's order, with each one's neighbours' numbers
  // (-1 for none, -2 for a window not made here), places and child counts.
  static std::vector<int> TreeShape(cWindow& root, const std::vector<cWindow*>& made) {
    std::map<const cWindow*, int> number;
    for (size_t i = 0; i < made.size(); ++i) number[made[i]] = int(i);
    const auto of = [&](const cWindow* window) {
      if (!window) return -1;
      const auto found = number.find(window);
      return found == number.end() ? -2 : found->second;
    };
    std::vector<int> shape;
    std::vector<cWindow*> pending{&root};
    while (!pending.empty()) {
      cWindow* window = pending.back();
      pending.pop_back();
      shape.push_back(window == &root ? -3 : of(window));
      for (int d = 0; d < 4; ++d) shape.push_back(of(window->GetGamepadNeighbour(d)));
      shape.push_back(window->GetX());
      shape.push_back(window->GetY());
      std::vector<cWindow*> children;
      for (cWindow* c = window->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
      shape.push_back(int(children.size()));
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return shape;
  }
};

// A chain of groups g0 .. g(n-1), each naming the next as its member and its neighbours
// among the others, listed from the outermost in (g0 first) or from the innermost out;
// a button after them names g0 and the innermost group.
struct Chain {
  Chain(int n, bool outermostFirst) {
    for (int k = 0; k < n; ++k) {
      const int i = outermostFirst ? k : n - 1 - k;
      auto* group = new cWidgetGroup();
      group->SetName(Name(i));
      group->SetPosition(int16_t(1 + i % 3), int16_t(2));
      if (i + 1 < n) group->AddGroupMember(cWindow::HashName(Name(i + 1)));
      group->SetGamepadNeighbourNames(Name(i - 1), Name(i + 1), Name(0), Name(n - 1));
      root.AddChild(group);
      made.push_back(group);
    }
    auto* button = new cWindow();
    button->SetGamepadNeighbourNames(Name(0), Name(n - 1), cString(), cString());
    root.AddChild(button);
    made.push_back(button);
  }
  static cString Name(int i) { return cString(("g" + std::to_string(i)).c_str()); }
  std::vector<int> Shape() { return Forest::TreeShape(root, made); }

  cWindow root;
  std::vector<cWindow*> made;
};

TEST(WindowHashIndexTest, TheNeighbourPassFindsWhatEachLookUpWould) {
  cDebugOutputCapture quiet;  // groups that name the root or an ancestor report it
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    Forest byLookUps(seed);
    Forest byIndex(seed);
    ASSERT_EQ(byLookUps.Shape(), byIndex.Shape()) << "seed " << seed;
    ResolveByLookUps(&byLookUps.root, &byLookUps.root);
    byIndex.root.ResolveGamepadNeighbours(&byIndex.root);
    ASSERT_EQ(byLookUps.Shape(), byIndex.Shape()) << "seed " << seed;
  }
}

// Chains of groups as deep as screens nest them and well beyond, in both orders: a chain
// listed from the innermost out is walked again each time an outer group takes it (the
// pass's work grows with the square of its depth), one listed from the outermost in once;
// beyond the levels a tree may have, a group leaves its member where it is.
TEST(WindowHashIndexTest, ChainsOfGroupsEndAsTheLookUpsLeaveThem) {
  struct Case {
    int depth;
    bool outermostFirst;
  } cases[] = {{2, true},    {2, false},  {8, true},  {8, false},
               {100, false}, {200, true}, {400, true}};
  for (const Case& c : cases) {
    Chain byLookUps(c.depth, c.outermostFirst);
    Chain byIndex(c.depth, c.outermostFirst);
    cDebugOutputCapture capture;
    ResolveByLookUps(&byLookUps.root, &byLookUps.root);
    byIndex.root.ResolveGamepadNeighbours(&byIndex.root);
    EXPECT_EQ(byLookUps.Shape(), byIndex.Shape())
        << "depth " << c.depth << (c.outermostFirst ? ", outermost first" : ", innermost first");
    EXPECT_FALSE(capture.Contains("too often")) << c.depth;
    // Within the levels a tree may have, the chain is whole: the innermost group is as deep
    // as the chain.
    if (c.depth >= cWindow::kMaxTreeLevels - 1) continue;
    int levels = 0;
    for (const cWindow* w = byIndex.made[c.outermostFirst ? c.depth - 1 : 0]; w != &byIndex.root;
         w = w->GetParent())
      ++levels;
    EXPECT_EQ(levels, c.depth);
  }
}

// A long chain listed from the innermost out would have the pass walk it again for each
// group that takes it, its work growing with the square of the chain: the pass stops
// once its work passes a bound in proportion to the tree, says so once and leaves a
// tree (no window lost, no loop), the windows not reached yet without neighbours.
TEST(WindowHashIndexTest, APassWhoseGroupsMoveTooMuchStopsAtItsBound) {
  constexpr int kDepth = 3000;
  Chain chain(kDepth, false);
  cDebugOutputCapture capture;
  chain.root.ResolveGamepadNeighbours(&chain.root);
  EXPECT_TRUE(capture.Contains("move their members too often"));
  EXPECT_EQ(capture.GetText().find("too often"), capture.GetText().rfind("too often"))
      << "said once";
  int windows = 0;
  bool unresolved = false;
  for (cWindow* made : chain.made) {
    int levels = 0;
    for (const cWindow* w = made; w && w != &chain.root && levels <= kDepth + 1; w = w->GetParent())
      ++levels;
    EXPECT_TRUE(made->IsInside(&chain.root));
    EXPECT_LE(levels, kDepth);
    if (made->GetParent()) ++windows;
    if (!made->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN)) unresolved = true;
  }
  EXPECT_EQ(windows, kDepth + 1);
  EXPECT_TRUE(unresolved);
}

TEST(WindowHashIndexTest, ItAnswersAsTheLookUpAsWindowsAreAddedAndMoved) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    Forest forest(seed);
    WindowHashIndex index(&forest.root);
    const auto agree = [&](const char* after) {
      for (int n = -1; n < 13; ++n) {
        const int32_t hash = cWindow::HashName(cString(("n" + std::to_string(n)).c_str()));
        ASSERT_EQ(index.Find(hash), forest.root.FindChildByHash(hash))
            << "seed " << seed << ", name n" << n << ", after " << after;
      }
    };
    agree("building");
    std::mt19937 random(seed);
    for (int step = 0; step < 30; ++step) {
      cWindow* window = forest.made[random() % forest.made.size()];
      cWindow* parent = forest.made[random() % forest.made.size()];
      if (random() % 4 == 0) parent = &forest.root;
      if (!window->IsInside(&forest.root) || parent->IsInside(window)) continue;
      if (random() % 3 == 0) {
        auto* added = new cWindow();
        added->SetName(cString(("n" + std::to_string(random() % 12)).c_str()));
        forest.made.push_back(added);
        index.Add(added, parent);
        agree("an add");
      } else {
        index.Move(window, parent, 1, 2);
        agree("a move");
      }
    }
  }
}

TEST(WindowHashIndexTest, RepeatedNamesFindTheNewestUntilItMovesThenTheFirstOnTheWay) {
  cWindow root;
  const auto add = [](cWindow& parent, const char16_t* name) {
    auto* window = new cWindow();
    window->SetName(cString(name));
    parent.AddChild(window);
    return window;
  };
  cWindow* first = add(root, u"same");
  auto* group = new cWidgetGroup();
  group->SetName(cString(u"group"));
  root.AddChild(group);
  cWindow* second = add(root, u"same");
  cWindow* asks = add(root, u"asks");
  asks->SetGamepadNeighbourNames(cString(u"same"), cString(u"nothing"), cString(u"group"),
                                 cString());
  first->SetGamepadNeighbourName(GAMEPAD_DIRECTION_DOWN, cString(u"same"));
  root.ResolveGamepadNeighbours(&root);
  // Before the group is reached, the root's table names the newest.
  EXPECT_EQ(first->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), second);
  EXPECT_EQ(asks->GetGamepadNeighbour(GAMEPAD_DIRECTION_UP), second);
  EXPECT_EQ(asks->GetGamepadNeighbour(GAMEPAD_DIRECTION_RIGHT), nullptr);
  EXPECT_EQ(asks->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), group);

  // The group takes the newest; the name then leads to the first one on the way, which
  // comes before the group.
  group->AddGroupMember(cWindow::HashName(cString(u"same")));
  root.ResolveGamepadNeighbours(&root);
  EXPECT_EQ(second->GetParent(), group);
  EXPECT_EQ(asks->GetGamepadNeighbour(GAMEPAD_DIRECTION_UP), first);
  EXPECT_EQ(first->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), second)
      << "resolved before the group moved it";
}

// A tree as deep as a tree may be, walked by the index and the neighbour pass.
TEST(WindowHashIndexTest, DeepTreesAreWalkedWithoutRecursion) {
  // As deep as a tree may be: the root and the levels below it.
  constexpr int kDepth = cWindow::kMaxTreeLevels - 1;
  cWindow root;
  std::vector<cWindow*> chain{&root};
  for (int i = 0; i < kDepth; ++i) {
    auto* window = new cWindow();
    window->SetName(cString(("w" + std::to_string(i)).c_str()));
    ASSERT_TRUE(chain.back()->AddChild(window));
    chain.push_back(window);
  }
  cWindow beyond;
  EXPECT_FALSE(chain.back()->AddChild(&beyond));
  chain.back()->SetGamepadNeighbourName(GAMEPAD_DIRECTION_UP, cString(u"w0"));
  chain[1]->SetGamepadNeighbourName(GAMEPAD_DIRECTION_DOWN, cString(u"nothing"));
  root.ResolveGamepadNeighbours(&root);
  EXPECT_EQ(chain.back()->GetGamepadNeighbour(GAMEPAD_DIRECTION_UP), chain[1]);
  EXPECT_EQ(chain[1]->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), nullptr);
  // The root's destructor deletes the chain.
}

}  // namespace
