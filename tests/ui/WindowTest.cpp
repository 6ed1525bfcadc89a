/*
 * Builds small trees of cWindow objects and checks how they pass on messages, draw, look up names,
 * move the gamepad selection and give up memory. Recording widgets write each call they receive as
 * a line of text into one shared list, so a test compares the list with the expected calls in
 * their expected order. Tests clear that list between steps when earlier calls would get in the
 * way. A window made with new belongs to its parent once it has been added; after a removal or a
 * refused add, the test has to delete it. The later tests build trees up to
 * cWindow::kMaxTreeLevels, where adding, searching and deleting must still work.
 */
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "tests/ui/RecordingWindows.h"
#include "ui/OrinInterface.h"

namespace {

using uitest::CallList;
using uitest::Level;
using uitest::RecordingWidget;

// The call list is declared before the root, so the root and the widgets it owns are destroyed
// first, while the list they point to still exists.
class WindowTest : public ::testing::Test {
 protected:
  // Makes a named 100 by 100 widget that the parent then owns. The name is set before AddChild
  // because the parent's table files a child under the name it has at that moment; a later SetName
  // does not change the entry.
  RecordingWidget* Child(cWindow& parent, const std::string& label, int16_t x = 0, int16_t y = 0) {
    auto* child = new RecordingWidget(label, &m_calls);
    child->SetName(cString(label.c_str()));
    child->SetPosition(x, y);
    child->SetSize(100, 100);
    parent.AddChild(child);
    return child;
  }

  CallList m_calls;
  cWindow m_root;
};

// A window whose gamepad selectability the test sets.
class Selectable : public cWindow {
 public:
  // Takes the place of whatever cWindow would work out for itself, so a neighbour search depends
  // on the links and this flag alone.
  explicit Selectable(bool selectable) : m_selectable(selectable) {}
  bool IsGamepadSelectable() override { return m_selectable; }

 private:
  bool m_selectable;
};

// The panel is hidden, yet the button below it still gets the key: hiding stops painting for the
// whole branch but leaves the message path open.
TEST_F(WindowTest, HiddenWindowDrawsNothingButStillPassesMessages) {
  RecordingWidget* panel = Child(m_root, "panel");
  Child(*panel, "button");
  panel->m_forward = true;
  panel->Hide();
  m_root.xMessage_Draw();
  EXPECT_TRUE(m_calls.empty());
  m_root.OnKeyMessage(KEY_UP);
  EXPECT_EQ(m_calls, (CallList{"panel: key 300", "button: key 300"}));
}

// Messages run from the first child to the last and stop at the first answer other than 0, while
// painting runs from last to first. So the child that covers the others is also the one asked
// first. The point (50, 60) becomes (40, 40) for the child at (10, 20) and (20, 20) for the one at
// (30, 40).
TEST_F(WindowTest, FirstChildIsAskedFirstAndDrawnOnTop) {
  RecordingWidget* first = Child(m_root, "first", 10, 20);
  Child(m_root, "second", 30, 40);
  m_root.OnMouseLeftDownMessage(50, 60);
  // Each child gets the point relative to itself.
  EXPECT_EQ(m_calls, (CallList{"first: leftdown 40 40", "second: leftdown 20 20"}));
  m_calls.clear();
  first->m_answer = 1;
  EXPECT_EQ(m_root.OnMouseLeftDownMessage(50, 60), 1);
  EXPECT_EQ(m_calls, (CallList{"first: leftdown 40 40"}));
  m_calls.clear();
  m_root.xMessage_Draw();
  EXPECT_EQ(m_calls, (CallList{"second: paint", "first: paint"}));
}

// Sends the same messages to a parent that is not modal and then modal. The child leaves them
// unhandled, so the change of the result from 0 to 1 comes from the modal flag.
TEST_F(WindowTest, ModalParentAnswersHandledForWhatItsChildrenLeft) {
  cWindow parent;
  RecordingWidget* child = Child(parent, "child");
  struct Message {
    const char* what;
    std::function<int32_t(cWindow&)> send;
  } messages[] = {
      {"key", [](cWindow& w) { return w.OnKeyMessage(KEY_DOWN); }},
      {"mouse", [](cWindow& w) { return w.OnMouseMoveMessage(1, 1); }},
      {"wheel", [](cWindow& w) { return w.OnMouseWheelMessage(1, 1, 1); }},
      {"pad", [](cWindow& w) { return w.OnGamepadButtonMessage(0, 15, 1); }},
      {"focus", [](cWindow& w) { return w.OnGamepadFocus(true); }},
  };
  for (const Message& message : messages) {
    // The previous pass left the parent modal, so the flag has to be reset before the plain answer
    // is measured.
    parent.SetModal(false);
    EXPECT_EQ(message.send(parent), 0) << message.what;
    parent.SetModal(true);
    EXPECT_EQ(message.send(parent), 1) << message.what;
  }
  // Inactive children are not asked, except for the focus change, which reaches all.
  child->SetActive(false);
  m_calls.clear();
  parent.OnKeyMessage(KEY_DOWN);
  parent.OnGamepadFocus(false);
  EXPECT_EQ(m_calls, (CallList{"child: unfocus"}));
  // Timer messages reach every child and are never handled.
  child->m_answer = 1;
  // The parent is still modal and the child now answers 1; neither turns the result of a timer
  // message into 1.
  EXPECT_EQ(parent.OnTimerMessage(5), 0);
}

// The table has one entry for a name, and a later child of that name takes it over. Removal drops
// the entry by name, even though it pointed at the newer twin, so the second lookup has to succeed
// without the table.
TEST_F(WindowTest, ChildrenOfOneNameAndTheirRemoval) {
  RecordingWidget* older = Child(m_root, "twin");
  RecordingWidget* newer = Child(m_root, "twin");
  EXPECT_EQ(m_root.FindChild(cString(u"twin")), newer);
  m_root.RemoveChild(older);
  // The table entry went with the older one; the depth-first search still finds the other.
  EXPECT_EQ(m_root.FindChild(cString(u"twin")), newer);
  EXPECT_EQ(older->GetParent(), nullptr);
  EXPECT_EQ(older->GetNextSibling(), nullptr);
  // RemoveChild unlinks the window without destroying it, so ownership is back with the test.
  delete older;
  RecordingWidget* renamed = Child(*newer, "deep");
  renamed->SetName(cString(u"renamed"));
  EXPECT_EQ(m_root.FindChild(cString(u"renamed")), renamed);
  EXPECT_EQ(m_root.FindChild(cString(u"deep")), renamed) << "the parent's table keeps the old name";
  m_root.SetName(cString(u"root"));
  // A search also considers the window it starts from, not just its descendants.
  EXPECT_EQ(m_root.FindChild(cString(u"root")), &m_root);
}

// Keeps two states apart: a window that was never named has hash -1, one named with the empty
// string has hash 0. Looking up the empty string must therefore skip the unnamed child and return
// the last one added with an empty name.
TEST_F(WindowTest, EmptyNameFindsTheLatestEmptyNamedChildNeverAnUnnamedOne) {
  cWindow parent;
  auto* unnamed = new cWindow();
  parent.AddChild(unnamed);
  EXPECT_EQ(unnamed->GetNameHash(), -1);
  EXPECT_EQ(parent.FindChild(cString()), nullptr);
  auto* first = new cWindow();
  first->SetName(cString());
  parent.AddChild(first);
  auto* second = new cWindow();
  second->SetName(cString());
  parent.AddChild(second);
  EXPECT_EQ(second->GetNameHash(), 0);
  EXPECT_EQ(parent.FindChild(cString()), second);
  // Pins the hash to a fixed number, so a change to the function shows up here.
  EXPECT_EQ(cWindow::HashName(cString(u"abc")), 807794786);
}

// The links run a, b, c, b and so on. The walk never comes back to a, so a check against the
// starting window alone would loop for ever; the search has to notice the ring in another way and
// give up.
TEST_F(WindowTest, NeighbourSearchEndsInARingOfUnselectableWindows) {
  cWindow parent;
  auto* a = new Selectable(false);
  auto* b = new Selectable(false);
  auto* c = new Selectable(false);
  auto* other = new Selectable(true);
  for (cWindow* w : {static_cast<cWindow*>(a), static_cast<cWindow*>(b), static_cast<cWindow*>(c),
                     static_cast<cWindow*>(other)}) {
    parent.AddChild(w);
  }
  a->SetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, b);
  b->SetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, c);
  c->SetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, b);  // a ring that never returns to b's start
  EXPECT_EQ(a->FindGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, false), nullptr);
  // With true as the second argument the search falls back to a selectable window that no link
  // leads to yet.
  EXPECT_EQ(a->FindGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, true), other);
  c->SetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, other);
  EXPECT_EQ(a->FindGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, false), other);
  a->SetGamepadNeighbour(GAMEPAD_DIRECTION_UP, other);
  EXPECT_EQ(a->FindGamepadNeighbour(5, false), other) << "direction 5 is up";
  EXPECT_EQ(a->FindGamepadNeighbour(9, false), nullptr);
}

// Names are just stored at first; ResolveGamepadNeighbours turns them into pointers by searching
// below the window it is given. The button "quit" lies inside the panel, so both the search and
// the resolving must go deeper than the root's direct children.
TEST_F(WindowTest, NeighbourNamesResolveInsideTheRoot) {
  RecordingWidget* start = Child(m_root, "start");
  RecordingWidget* panel = Child(m_root, "panel");
  RecordingWidget* quit = Child(*panel, "quit");
  // The third name is the one for down. Empty names and a name that no window has are allowed
  // here.
  start->SetGamepadNeighbourNames(cString(), cString(), cString(u"quit"), cString(u"nowhere"));
  quit->SetGamepadNeighbourName(GAMEPAD_DIRECTION_UP, cString(u"start"));
  m_root.ResolveGamepadNeighbours(&m_root);
  EXPECT_EQ(start->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), quit);
  EXPECT_EQ(start->GetGamepadNeighbour(GAMEPAD_DIRECTION_LEFT), nullptr);
  EXPECT_EQ(quit->GetGamepadNeighbour(GAMEPAD_DIRECTION_UP), start);
}

// StickToDirection remembers its last direction and time between calls, so the rows depend on each
// other and must stay in this order. An axis counts from 121 on, while 120 is still the centre,
// and a positive y means up. The up step is taken at one moment, refused 100 ms later and repeated
// after another 400 ms, when exactly 500 ms have passed.
TEST_F(WindowTest, StickStepsRepeatEveryHalfSecond) {
  uitest::FakeGameClock clock;
  StickToDirection(0, 0);  // whatever an earlier test left
  struct Step {
    uint32_t advance;
    int32_t x, y;
    int32_t expected;
  } steps[] = {
      {600, 121, 0, GAMEPAD_DIRECTION_RIGHT},
      {0, 120, 0, GAMEPAD_DIRECTION_NONE},
      {600, 100, 121, GAMEPAD_DIRECTION_UP},
      {100, 100, 127, GAMEPAD_DIRECTION_NONE},  // the same direction within 500 ms
      {400, 0, 127, GAMEPAD_DIRECTION_UP},      // 500 ms later it steps again
      {0, -127, -127, GAMEPAD_DIRECTION_DOWN},  // a tie goes to the vertical
      {0, -127, 121, GAMEPAD_DIRECTION_LEFT},   // a change steps at once
      {0, 0, 0, GAMEPAD_DIRECTION_NONE},
      {0, -127, 0, GAMEPAD_DIRECTION_LEFT},  // after a centre the next direction steps at once
  };
  for (const Step& step : steps) {
    clock.Advance(step.advance);
    EXPECT_EQ(StickToDirection(step.x, step.y), step.expected)
        << step.x << "," << step.y << " at " << clock.Now();
  }
  clock.Advance(600);
  // The pad counts a value of 1 as pressed, far below the stick's threshold, and a negative y is
  // down here too.
  EXPECT_EQ(DPadToDirection(0, -1), GAMEPAD_DIRECTION_DOWN);
}

// The hit area includes 0 and excludes the size itself: a width of 20 accepts x from 0 to 19.
// Colour parts keep their low byte, so 300, which is 0x12C, becomes 0x2C, and the alpha byte stays
// 0xFF.
TEST_F(WindowTest, HitTestAndColour) {
  cWindow window;
  window.SetSize(20, 10);
  EXPECT_FALSE(window.HitTest(-1, 0));
  EXPECT_FALSE(window.HitTest(20, 0));
  EXPECT_TRUE(window.HitTest(0, 0));
  EXPECT_TRUE(window.HitTest(19, 9));
  EXPECT_FALSE(window.HitTest(0, 10));
  window.SetColor(300, 0, 0);
  EXPECT_EQ(window.GetRed(), 0x2C);
  EXPECT_EQ(window.GetColor(), 0xFF2C0000u);
}

// Positions add up along the parents and alphas multiply. The x sum 1 + 30000 + 5000 = 35001 does
// not fit into int16_t and wraps to -30535; y is 1 + 10 + 2 = 13, and alpha is 0.5 * 0.5 = 0.25.
TEST_F(WindowTest, AbsolutePositionAndAlphaRunUpTheParents) {
  RecordingWidget* panel = Child(m_root, "panel", 30000, 10);
  RecordingWidget* button = Child(*panel, "button", 5000, 2);
  m_root.SetPosition(1, 1);
  panel->SetAlpha(0.5f);
  button->SetAlpha(0.5f);
  EXPECT_EQ(button->GetAbsoluteX(), static_cast<int16_t>(35001));  // 16-bit sums
  EXPECT_EQ(button->GetAbsoluteY(), 13);
  EXPECT_FLOAT_EQ(button->GetAbsoluteAlpha(), 0.25f);
}

// An event climbs from its sender to the first window with a callback and returns that callback's
// result. Once the panel has one, the root is no longer called, which is why the list holds "root
// 7" just once.
TEST_F(WindowTest, EventsReachTheNearestCallbackUpTheChain) {
  RecordingWidget* panel = Child(m_root, "panel");
  RecordingWidget* button = Child(*panel, "button");
  cWindowEvent event;
  event.Init(WINDOW_EVENT_BUTTON, button, 7, 0, -1, -1, -1, -1, 0);
  EXPECT_EQ(button->SendEvent(event), 0) << "no callback anywhere";
  std::vector<std::string> handled;
  m_root.SetEventCallback([&](cWindowEvent& e) {
    handled.push_back("root " + std::to_string(e.GetId()));
    return 1;
  });
  EXPECT_EQ(button->SendEvent(event), 1);
  panel->SetEventCallback([&](cWindowEvent&) {
    handled.push_back("panel");
    return 2;
  });
  EXPECT_EQ(button->SendEvent(event), 2);
  EXPECT_EQ(button->FindEventHandler(), panel);
  EXPECT_EQ(handled, (std::vector<std::string>{"root 7", "panel"}));
}

// Absolute y decides: inner is at 10 + 5 = 15, tie at 15 and low at 50. An equal y does not
// replace an earlier find, so inner wins. The panel at 10 is not enabled here and is passed over,
// though its child is still considered.
TEST_F(WindowTest, TopmostSelectableIsTheHighestEnabledVisibleWindow) {
  RecordingWidget* low = Child(m_root, "low", 0, 50);
  RecordingWidget* panel = Child(m_root, "panel", 0, 10);
  RecordingWidget* inner = Child(*panel, "inner", 0, 5);
  RecordingWidget* tie = Child(m_root, "tie", 0, 15);
  for (cWindow* w :
       {static_cast<cWindow*>(low), static_cast<cWindow*>(inner), static_cast<cWindow*>(tie)}) {
    w->Enable();
  }
  EXPECT_EQ(m_root.FindTopmostSelectable(10000), inner);  // absolute y 15, visited before "tie"
  inner->SetGamepadEnabled(false);
  EXPECT_EQ(m_root.FindTopmostSelectable(10000), tie);
  tie->Hide();
  EXPECT_EQ(m_root.FindTopmostSelectable(10000), low);
  // The argument is an exclusive limit: low stands at exactly 50 and no longer qualifies.
  EXPECT_EQ(m_root.FindTopmostSelectable(50), nullptr);
}

// The input slots are static and outlive the windows, so a window that is destroyed must clear the
// slots that name it, or they would keep dangling pointers. The root's name table has to forget
// the children as well.
TEST_F(WindowTest, DestroyedWindowsLeaveTheInputServicesSlots) {
  uitest::ResetInputService();
  RecordingWidget* editor = Child(m_root, "editor");
  RecordingWidget* thumb = Child(m_root, "thumb");
  RecordingWidget* button = Child(m_root, "button");
  editor->SetState(2);
  OrinInterface::SetKeyFocus(editor);
  OrinInterface::SetMouseCapture(thumb);
  OrinInterface::SetGamepadWidget(button);
  m_root.DeleteChildren();
  EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr);
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), nullptr);
  EXPECT_EQ(m_root.GetFirstChild(), nullptr);
  EXPECT_EQ(m_root.FindChild(cString(u"editor")), nullptr);
}

// The root in the fixture is a plain window, so its descendants have no root menu. A menu without
// a parent is its own.
TEST_F(WindowTest, RootMenuIsTheTopAncestorWhenItIsAMenu) {
  RecordingWidget* panel = Child(m_root, "panel");
  EXPECT_EQ(panel->GetRootMenu(), nullptr);
  uitest::RecordingMenu menu("menu", &m_calls);
  auto* button = new cWindow();
  menu.AddChild(button);
  EXPECT_EQ(button->GetRootMenu(), &menu);
  EXPECT_EQ(menu.GetRootMenu(), &menu);
}

// A chain of `levels` windows, each the only child of the one before; the last one.
cWindow* Chain(cWindow& top, int levels) {
  // The top window counts as the first level, so levels - 1 windows are created, and a count of 1
  // returns the top itself.
  cWindow* last = &top;
  for (int i = 1; i < levels; ++i) {
    auto* next = new cWindow();
    EXPECT_TRUE(last->AddChild(next));
    last = next;
  }
  return last;
}

// The rule tested is that the parent's level plus the levels of the new tree may not exceed the
// bound. A parent at 200 takes a tree of kMost - 200 levels but refuses one more. The depth must
// come from the deepest branch, wherever it stands among the children.
TEST_F(WindowTest, TreesKeepWithinTheirLevelsWhereverAWindowIsAdded) {
  constexpr int kMost = cWindow::kMaxTreeLevels;
  struct Case {
    int parentLevel;      // the level of the window that takes the new one
    int newLevels;        // the levels of the new window's tree
    bool deepBranchLast;  // the new tree's deepest branch is its last child's, not its first
    bool added;
  };
  const Case cases[] = {
      {1, 1, false, true},
      {kMost - 1, 1, false, true},
      {kMost, 1, false, false},
      {kMost + 5, 1, false, false},  // a parent that is itself too deep takes nothing
      {1, kMost - 1, false, true},
      {1, kMost, false, false},
      {200, kMost - 200, false, true},
      {200, kMost - 199, false, false},
      {200, kMost - 199, true, false},
      {100, kMost - 100, true, true},
  };
  for (bool first : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "parent level " << c.parentLevel << ", new levels "
                                        << c.newLevels << (first ? ", added first" : ""));
      cWindow root;
      cWindow* parent = &root;
      // A parent beyond the bound can only be made by linking windows by hand.
      std::vector<std::unique_ptr<cWindow>> deep;
      if (c.parentLevel <= kMost) {
        parent = Chain(root, c.parentLevel);
      } else {
        for (int i = 1; i < c.parentLevel; ++i) {
          deep.push_back(std::make_unique<cWindow>());
          // SetParent sets the upward link alone and the parent does not list the window as a
          // child, so the vector remains the owner.
          deep.back()->SetParent(parent);
          parent = deep.back().get();
        }
      }
      // An older sibling makes the first and the last position differ, so the two ways of adding
      // can be told apart. A parent at or beyond the bound refuses it, and the test then deletes
      // it below.
      cWindow* older = new cWindow();
      ASSERT_TRUE(parent->AddChild(older) || c.parentLevel >= kMost);
      auto* window = new cWindow();
      if (c.newLevels > 1) {
        if (c.deepBranchLast) window->AddChild(new cWindow());  // a shallow first branch
        auto* branch = new cWindow();
        window->AddChild(branch);
        // The window is level 1 of the new tree and the branch level 2, so a chain of newLevels -
        // 1 from the branch gives newLevels in total.
        Chain(*branch, c.newLevels - 1);
      }
      EXPECT_EQ(first ? parent->AddChildFirst(window) : parent->AddChild(window), c.added);
      if (c.added) {
        EXPECT_EQ(window->GetParent(), parent);
        EXPECT_EQ(first ? parent->GetFirstChild() : parent->GetLastChild(), window);
      } else {
        // Nothing changed: the caller still owns the window.
        EXPECT_EQ(window->GetParent(), nullptr);
        EXPECT_EQ(window->GetPrevSibling(), nullptr);
        EXPECT_EQ(window->GetNextSibling(), nullptr);
        EXPECT_NE(parent->GetFirstChild(), window);
        EXPECT_NE(parent->GetLastChild(), window);
        delete window;
      }
      if (c.parentLevel >= kMost) delete older;
      // Cuts the hand-made links before the vector destroys the windows, so no destructor meets a
      // parent that does not list it.
      for (auto& each : deep) each->SetParent(nullptr);
    }
  }
}

// Taking an ancestor would close a cycle, and a walk up or down the tree would not end. The loop
// also offers the leaf to itself, and a null pointer is refused too.
TEST_F(WindowTest, AWindowNeverTakesItselfOrAnAncestor) {
  cWindow root;
  cWindow* middle = Chain(root, 2);
  cWindow* leaf = Chain(*middle, 2);
  for (cWindow* ancestor : {&root, middle, leaf}) {
    EXPECT_FALSE(leaf->MayAdopt(ancestor));
    EXPECT_FALSE(leaf->AddChild(ancestor));
    EXPECT_FALSE(leaf->AddChildFirst(ancestor));
  }
  EXPECT_FALSE(root.MayAdopt(nullptr));
  EXPECT_FALSE(root.AddChild(nullptr));
  EXPECT_EQ(leaf->GetFirstChild(), nullptr);
  EXPECT_EQ(Level(leaf), 3);
}

// A window that writes down, as it is destroyed, its name, whether it still has a parent,
// the names of the children it still has, and where on the stack its destructor ran.
class Dying : public cWindow {
 public:
  struct Record {
    std::string name;
    bool parent;
    std::string children;
    const void* frame;
  };
  Dying(std::string name, std::vector<Record>* records) : m_records(records) {
    SetName(cString(name.c_str()));
  }
  // A derived destructor runs before that of cWindow, so the child list read here is what the
  // window still holds before the base class cleans up.
  ~Dying() override {
    std::string children;
    for (cWindow* child = GetFirstChild(); child; child = child->GetNextSibling())
      children += child->GetName().ToUTF8() + " ";
    m_records->push_back(
        {GetName().ToUTF8(), GetParent() != nullptr, children, __builtin_frame_address(0)});
  }

 private:
  std::vector<Record>* m_records;
};

// Parents come before their children and siblings keep their order, whichever way the deletion
// starts. The records are declared outside the loop, so they outlive the windows that write to
// them.
TEST_F(WindowTest, DeletingATreeDestroysEachWindowBeforeItsChildrenFromOneFrame) {
  std::vector<Dying::Record> records;
  auto add = [&](cWindow& parent, const char* name) {
    auto* window = new Dying(name, &records);
    EXPECT_TRUE(parent.AddChild(window));
    return window;
  };
  // Deleted by the parent, and deleted on its own.
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "deleted on its own" : "deleted by the parent");
    records.clear();
    cWindow root;
    cWindow* top = own ? add(root, "top") : &root;
    Dying* a = add(*top, "a");
    Dying* a1 = add(*a, "a1");
    add(*a1, "a1x");
    add(*a, "a2");
    cWindow* last = add(*top, "b");
    for (int level = Level(last); level < cWindow::kMaxTreeLevels; ++level)
      last = add(*last, ("c" + std::to_string(level)).c_str());
    if (own) {
      root.RemoveChild(top);
      delete top;
    } else {
      root.DeleteChildren();
    }
    // Deleted by the root: five named windows plus a chain of kMaxTreeLevels - 2 below b. Deleted
    // on its own: top makes six, but b is one level lower, so the chain has one window fewer. Both
    // give kMaxTreeLevels + 3.
    ASSERT_EQ(records.size(), size_t(cWindow::kMaxTreeLevels + 3));
    std::vector<std::string> names;
    for (const Dying::Record& record : records) names.push_back(record.name);
    // When top is deleted directly, its record comes first and its destructor is called from this
    // test, so the comparison of frames starts after it.
    const size_t head = own ? 1 : 0;
    EXPECT_EQ(std::vector<std::string>(names.begin() + head, names.begin() + head + 5),
              (std::vector<std::string>{"a", "a1", "a1x", "a2", "b"}));
    // Each window's own part is destroyed while its children are still its own, and after
    // it was unlinked from its parent.
    EXPECT_EQ(records[head].children, "a1 a2 ");
    EXPECT_EQ(records[head + 1].children, "a1x ");
    // The chain's names carry the level of the window above them: b is at level 2 under the root,
    // giving "c2", and at level 3 under top, giving "c3".
    EXPECT_EQ(records[head + 4].children, "c" + std::to_string(2 + head) + " ");
    for (size_t i = head; i < records.size(); ++i) {
      EXPECT_FALSE(records[i].parent) << records[i].name;
      // One loop deletes them all: no destructor runs inside another's.
      EXPECT_EQ(records[i].frame, records[head].frame) << records[i].name;
    }
    EXPECT_EQ(root.GetFirstChild(), nullptr);
  }
}

// Two windows share the deepest level's name, one near the top and one at the bound, so the result
// shows in which order the search visits them.
TEST_F(WindowTest, FindingByNameWalksATreeAtTheBoundInOrder) {
  const std::string deepestName = "level" + std::to_string(cWindow::kMaxTreeLevels);
  cWindow* deepest = &m_root;
  cWindow* twin = nullptr;
  cWindow* third = nullptr;
  for (int level = 2; level <= cWindow::kMaxTreeLevels; ++level) {
    RecordingWidget* next = Child(*deepest, "level" + std::to_string(level));
    // Beside the chain's third level, a window of the name of the chain's deepest one.
    if (level == 3) {
      third = next;
      twin = Child(*deepest, deepestName);
    }
    deepest = next;
  }
  ASSERT_EQ(Level(deepest), cWindow::kMaxTreeLevels);
  EXPECT_EQ(Level(m_root.FindChild(cString(u"level200"))), 200);
  // A window's child table comes before the trees of its children: the twin, in the table
  // of the second level, is found before the chain's deepest window.
  EXPECT_EQ(m_root.FindChild(cString(deepestName.c_str())), twin);
  // Started from the third level, the search cannot see the twin, which is a sibling, and has to
  // go down to the bound.
  EXPECT_EQ(third->FindChild(cString(deepestName.c_str())), deepest);
  EXPECT_EQ(deepest->FindChild(cString(u"level3")), nullptr) << "the walk stays inside the tree";
  EXPECT_EQ(m_root.FindChild(cString(u"nobody")), nullptr);
}

}  // namespace
