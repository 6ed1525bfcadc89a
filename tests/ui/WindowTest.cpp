#include "ui/Window.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/ui/RecordingWindows.h"
#include "ui/OrinInterface.h"

namespace {

using uitest::CallList;
using uitest::RecordingWidget;

class WindowTest : public ::testing::Test {
 protected:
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
  explicit Selectable(bool selectable) : m_selectable(selectable) {}
  bool IsGamepadSelectable() override { return m_selectable; }

 private:
  bool m_selectable;
};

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
  EXPECT_EQ(parent.OnTimerMessage(5), 0);
}

TEST_F(WindowTest, ChildrenOfOneNameAndTheirRemoval) {
  RecordingWidget* older = Child(m_root, "twin");
  RecordingWidget* newer = Child(m_root, "twin");
  EXPECT_EQ(m_root.FindChild(cString(u"twin")), newer);
  m_root.RemoveChild(older);
  // The table entry went with the older one; the depth-first search still finds the other.
  EXPECT_EQ(m_root.FindChild(cString(u"twin")), newer);
  EXPECT_EQ(older->GetParent(), nullptr);
  EXPECT_EQ(older->GetNextSibling(), nullptr);
  delete older;
  RecordingWidget* renamed = Child(*newer, "deep");
  renamed->SetName(cString(u"renamed"));
  EXPECT_EQ(m_root.FindChild(cString(u"renamed")), renamed);
  EXPECT_EQ(m_root.FindChild(cString(u"deep")), renamed) << "the parent's table keeps the old name";
  m_root.SetName(cString(u"root"));
  EXPECT_EQ(m_root.FindChild(cString(u"root")), &m_root);
}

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
  EXPECT_EQ(cWindow::HashName(cString(u"abc")), 807794786);
}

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
  EXPECT_EQ(a->FindGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, true), other);
  c->SetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, other);
  EXPECT_EQ(a->FindGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, false), other);
  a->SetGamepadNeighbour(GAMEPAD_DIRECTION_UP, other);
  EXPECT_EQ(a->FindGamepadNeighbour(5, false), other) << "direction 5 is up";
  EXPECT_EQ(a->FindGamepadNeighbour(9, false), nullptr);
}

TEST_F(WindowTest, NeighbourNamesResolveInsideTheRoot) {
  RecordingWidget* start = Child(m_root, "start");
  RecordingWidget* panel = Child(m_root, "panel");
  RecordingWidget* quit = Child(*panel, "quit");
  start->SetGamepadNeighbourNames(cString(), cString(), cString(u"quit"), cString(u"nowhere"));
  quit->SetGamepadNeighbourName(GAMEPAD_DIRECTION_UP, cString(u"start"));
  m_root.ResolveGamepadNeighbours(&m_root);
  EXPECT_EQ(start->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), quit);
  EXPECT_EQ(start->GetGamepadNeighbour(GAMEPAD_DIRECTION_LEFT), nullptr);
  EXPECT_EQ(quit->GetGamepadNeighbour(GAMEPAD_DIRECTION_UP), start);
}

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
  EXPECT_EQ(DPadToDirection(0, -1), GAMEPAD_DIRECTION_DOWN);
}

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
  EXPECT_EQ(m_root.FindTopmostSelectable(50), nullptr);
}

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

TEST_F(WindowTest, RootMenuIsTheTopAncestorWhenItIsAMenu) {
  RecordingWidget* panel = Child(m_root, "panel");
  EXPECT_EQ(panel->GetRootMenu(), nullptr);
  uitest::RecordingMenu menu("menu", &m_calls);
  auto* button = new cWindow();
  menu.AddChild(button);
  EXPECT_EQ(button->GetRootMenu(), &menu);
  EXPECT_EQ(menu.GetRootMenu(), &menu);
}

}  // namespace
