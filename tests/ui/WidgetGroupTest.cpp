#include "ui/WidgetGroup.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/GamepadManager.h"

namespace {

using uitest::CallList;
using uitest::Level;
using uitest::RecordingWidget;

class WidgetGroupTest : public widgettest::WidgetTest {
 protected:
  RecordingWidget* Member(cWindow& parent, const char* name, int16_t x, int16_t y) {
    auto* widget = new RecordingWidget(name, &m_calls);
    widget->SetName(cString(name));
    widget->SetPosition(x, y);
    widget->SetSize(40, 40);
    parent.AddChild(widget);
    return widget;
  }
  cWidgetGroup* Group(cWindow& parent, const char* name, int16_t x, int16_t y,
                      std::initializer_list<const char16_t*> members) {
    auto* group = new cWidgetGroup(x, y, 200, 200);
    group->SetName(cString(name));
    for (const char16_t* member : members) group->AddGroupMember(cWindow::HashName(member));
    parent.AddChild(group);
    return group;
  }

  // The mouse at (15, 15) moved, pressed and released, a key, the wheel, and each kind
  // of pad input.
  static void SendEveryInput() {
    OrinInterface::OnMouseMove(15, 15);
    OrinInterface::OnMouseLeftDown(15, 15);
    OrinInterface::OnMouseLeftUp(15, 15);
    OrinInterface::OnKey(KEY_UP);
    OrinInterface::OnMouseWheel(15, 15, 1);
    OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1);
    OrinInterface::OnGamepadSlider(0, GAMEPAD_SLIDER_LEFT, 50);
    OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 1);
    OrinInterface::OnGamepadJoystick(0, GAMEPAD_JOYSTICK_1, 0, 127);
  }

  CallList m_calls;
};

TEST_F(WidgetGroupTest, MembersMoveIntoTheGroupAndKeepTheirPlaceOnScreen) {
  // Members may come before or after the group in the screen.
  RecordingWidget* before = Member(*m_menu, "before", 50, 60);
  cWidgetGroup* group = Group(*m_menu, "group", 20, 20, {u"before", u"after", u"nobody"});
  RecordingWidget* after = Member(*m_menu, "after", 100, 30);
  m_menu->Move(5, 7);
  m_menu->ResolveGamepadNeighbours(m_menu.get());

  EXPECT_EQ(before->GetParent(), group);
  EXPECT_EQ(after->GetParent(), group);
  EXPECT_EQ(before->GetX(), 30);
  EXPECT_EQ(before->GetY(), 40);
  EXPECT_EQ(before->GetAbsoluteX(), 55);
  EXPECT_EQ(before->GetAbsoluteY(), 67);
  EXPECT_EQ(after->GetX(), 80);
  EXPECT_EQ(after->GetY(), 10);
  EXPECT_EQ(group->GetFirstChild(), before) << "adopted in the order of the member list";
  EXPECT_EQ(m_menu->GetFirstChild(), group) << "only the group is left on the menu";
  EXPECT_EQ(group->GetNextSibling(), nullptr);
  EXPECT_TRUE(group->IsEnabled());
  EXPECT_TRUE(group->IsActive());
  EXPECT_FALSE(group->IsGamepadEnabled());
}

// A member named again, after others, is taken again: it moves to the end of the group's
// children and keeps its place on the screen, each time the list names it.
TEST_F(WidgetGroupTest, AMemberNamedAgainMovesLastAgainAndKeepsItsPlace) {
  RecordingWidget* first = Member(*m_menu, "first", 50, 60);
  RecordingWidget* second = Member(*m_menu, "second", 70, 80);
  Member(*first, "inner", 5, 5);
  cWidgetGroup* group = Group(*m_menu, "group", 20, 20,
                              {u"first", u"second", u"first", u"first", u"second", u"first"});
  m_menu->ResolveGamepadNeighbours(m_menu.get());

  EXPECT_EQ(group->GetFirstChild(), second);
  EXPECT_EQ(second->GetNextSibling(), first);
  EXPECT_EQ(first->GetNextSibling(), nullptr);
  EXPECT_EQ(first->GetParent(), group);
  EXPECT_EQ(first->GetAbsoluteX(), 50);
  EXPECT_EQ(first->GetAbsoluteY(), 60);
  EXPECT_EQ(second->GetAbsoluteX(), 70);
  EXPECT_EQ(second->GetAbsoluteY(), 80);
  ASSERT_NE(first->GetFirstChild(), nullptr);
  EXPECT_EQ(first->GetFirstChild()->GetAbsoluteX(), 55);
}

TEST_F(WidgetGroupTest, HiddenOrDisabledGroupsHoldInputBackFromTheirMembers) {
  OrinInterface::SetIsGamepadActive(true);
  OrinInterface::SetIsMenuModeActive(true);
  cWidgetGroup* group = Group(*m_menu, "group", 0, 0, {u"member"});
  Member(*m_menu, "member", 10, 10);
  m_menu->ResolveGamepadNeighbours(m_menu.get());
  struct Case {
    bool hidden;
    bool disabled;
    CallList reached;
    CallList drawn;
  };
  const Case cases[] = {
      {false,
       false,
       {"member: move 5 5", "member: leftdown 5 5", "member: key 300", "member: wheel 15 15 1",
        "member: button 0 1 1", "member: slider 0 10 50", "member: dpad 0 12 0 1",
        "member: stick 0 13 0 127"},
       {"member: paint"}},
      {true, false, {"member: dpad 0 12 0 1", "member: stick 0 13 0 127"}, {}},
      {false, true, {}, {"member: paint"}},
  };
  for (const Case& c : cases) {
    c.hidden ? group->Hide() : group->Show();
    c.disabled ? group->Disable() : group->Enable();
    m_calls.clear();
    SendEveryInput();
    m_calls.erase(std::remove(m_calls.begin(), m_calls.end(), "member: leftup 5 5"), m_calls.end());
    EXPECT_EQ(m_calls, c.reached) << "hidden " << c.hidden << " disabled " << c.disabled;
    m_calls.clear();
    m_menu->xMessage_Draw();
    EXPECT_EQ(m_calls, c.drawn) << "hidden " << c.hidden << " disabled " << c.disabled;
  }
}

TEST_F(WidgetGroupTest, TheRootTheGroupAndItsAncestorsAreNeverAdopted) {
  m_menu->SetName(cString(u"root"));
  cWidgetGroup* outer = Group(*m_menu, "outer", 10, 10, {});
  cWidgetGroup* inner = Group(*outer, "inner", 10, 10, {u"root", u"outer", u"inner", u"leaf"});
  RecordingWidget* leaf = Member(*m_menu, "leaf", 100, 100);
  cDebugOutputCapture capture;
  m_menu->ResolveGamepadNeighbours(m_menu.get());

  EXPECT_EQ(capture.CountAsserts(), 3);
  EXPECT_TRUE(capture.Contains("finding widget as root"));
  EXPECT_TRUE(capture.Contains("pWindow is group or ancestor"));
  EXPECT_EQ(m_menu->GetParent(), nullptr);
  EXPECT_EQ(outer->GetParent(), m_menu.get());
  EXPECT_EQ(inner->GetParent(), outer);
  EXPECT_EQ(leaf->GetParent(), inner) << "the other members are still adopted";
  EXPECT_EQ(leaf->GetX(), 80);
  // The tree has no loop: drawing and input end.
  m_menu->xMessage_Draw();
  EXPECT_EQ(m_menu->OnKeyMessage(KEY_UP), 0);
}

// Groups that name one another in a chain (as a screen file may, each naming the next)
// nest as deep as a window tree may be and no deeper: the group that would take its
// member beyond the bound leaves it where it is, with one line naming the group and the
// member. Whatever the chain, the widget at its end is drawn and reached by every kind of
// input through all the groups above it.
TEST_F(WidgetGroupTest, ChainsOfGroupsNestNoDeeperThanATreeMayBe) {
  constexpr int kMost = cWindow::kMaxTreeLevels;
  OrinInterface::SetIsGamepadActive(true);
  OrinInterface::SetIsMenuModeActive(true);
  struct Case {
    int groups;
    int leafLevel;  // the menu is the first level
    const char* report;
  };
  const Case cases[] = {
      {kMost - 2, kMost, nullptr},
      {kMost - 1, 2, "group \"g254\" does not take \"leaf\""},
      {kMost + 10, 13, "group \"g254\" does not take \"g255\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.groups << " groups");
    m_menu->DeleteChildren();
    for (int i = 0; i < c.groups; ++i) {
      const cString next(i + 1 < c.groups ? ("g" + std::to_string(i + 1)).c_str() : "leaf");
      Group(*m_menu, ("g" + std::to_string(i)).c_str(), 0, 0, {next.GetString()});
    }
    RecordingWidget* leaf = Member(*m_menu, "leaf", 10, 10);
    cDebugOutputCapture capture;
    m_menu->ResolveGamepadNeighbours(m_menu.get());

    EXPECT_EQ(Level(leaf), c.leafLevel);
    const std::string text = capture.GetText();
    size_t reports = 0;
    for (size_t at = text.find("does not take"); at != std::string::npos;
         at = text.find("does not take", at + 1))
      ++reports;
    EXPECT_EQ(reports, c.report ? 1u : 0u) << text;
    if (c.report) {
      EXPECT_TRUE(capture.Contains(c.report)) << text;
      EXPECT_TRUE(capture.Contains("more than 256 levels deep")) << text;
    }

    m_calls.clear();
    SendEveryInput();
    m_menu->OnTimerMessage(5);
    m_menu->OnGamepadFocus(false);
    m_menu->xMessage_Draw();
    EXPECT_EQ(m_calls,
              (CallList{"leaf: move 5 5", "leaf: leftdown 5 5", "leaf: leftup 5 5", "leaf: key 300",
                        "leaf: wheel 15 15 1", "leaf: button 0 1 1", "leaf: slider 0 10 50",
                        "leaf: dpad 0 12 0 1", "leaf: stick 0 13 0 127", "leaf: timermessage 5",
                        "leaf: unfocus", "leaf: paint"}));
  }
}

}  // namespace
