// The input-service family from Lua: the engine-owned global "Interface" and cursor
// handles, the live cursor and one that names no cursor.

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lua.h>
}

#include "compat/window/Window.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaTestSupport.h"
#include "ui/Cursor.h"
#include "ui/OrinInterface.h"
#include "zorn/PlatformFacts.h"

namespace {

// Runs scripts against the process-wide cursor behind the global "Interface". The handles scripts
// get and OrinInterface::GetCurrentCursor() reach the same object, so a change made on one side is
// checked on the other, and the log shows which calls were reported.
class InterfaceScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    OpenLuabindOnState(m_L);
    RegisterInterfaceScriptApi(m_L);
  }
  void TearDown() override {
    // The cursor is shared and outlives the Lua state, so an active one would leak into the next
    // test.
    OrinInterface::GetCurrentCursor()->SetActive(false);
    LuaHostTest::TearDown();
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search moves on by one character, not by the length of the part, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
};

TEST_F(InterfaceScriptApiTest, EachCurrentCursorCallWritesTheNoteAndReachesTheSharedCursor) {
  Run("a = Interface:GetCurrentCursor() b = Interface:GetCurrentCursor()");
  EXPECT_EQ(Count(ReadLog(),
                  "NOTE: Gamepads will soon have their own Cursors and no longer "
                  "share the one Cursor"),
            2u);
  // Set through a and read through b: two handles, one cursor.
  Run("a:SetActive(true)");
  EXPECT_TRUE(OrinInterface::GetCurrentCursor()->IsActive());
  EXPECT_EQ(Eval("b:IsActive()"), "true");
  // Without an image the cursor shows nothing.
  Run("a:Show()");
  EXPECT_EQ(Eval("b:IsVisible()"), "false");
  Run("b:SetActive(false)");
  EXPECT_FALSE(OrinInterface::GetCurrentCursor()->IsActive());
  EXPECT_EQ(ReadLog().find("Invalid Cursor"), std::string::npos);
}

// A 1024 x 768 window of the null window layer on a 1024 x 768 layout, so the cursor
// has somewhere to be.
class LayoutFacts : public OrinPlatformFacts {
 public:
  // Window and virtual layout have the same size, so a position set by a script reads back as the
  // same number, such as 40 for 40.
  LayoutFacts() {
    m_width = m_virtualWidth = 1024;
    m_height = m_virtualHeight = 768;
  }
};

TEST_F(InterfaceScriptApiTest, PositionsBeyond16BitsAreHeldNotWrapped) {
  plat::InstallNullWindowBackend();
  const plat::WindowHandle window = plat::CreateWindow("cursor", 1024, 768, true, true);
  LayoutFacts facts;
  facts.SetWindow(window);
  // The published facts are a local object, so the previous ones must be put back before this
  // function ends; that happens below, ahead of destroying the window the facts refer to.
  OrinPlatformFacts* previous = xPublishPlatformFacts(&facts);
  Run("c = Interface:GetCurrentCursor() c:SetActive(true) c:SetPosition(40, 50)");
  EXPECT_EQ(Eval("c:GetPosition().x"), "40");
  // 65636 is 65536 + 100: cut to 16 bits it would land at 100.
  Run("c:SetPosition(65636, 20)");
  EXPECT_NE(Eval("c:GetPosition().x"), "100");
  EXPECT_GE(std::stoi(Eval("c:GetPosition().x")), 40) << "to the right edge, not back left";
  // The two ends of the 32-bit range: x is held at the left edge, 0, and y at the bottom, past the
  // 50 set before.
  Run("c:SetPosition(-2^31, 2^31 - 1)");
  EXPECT_EQ(Eval("c:GetPosition().x"), "0");
  EXPECT_GT(std::stoi(Eval("c:GetPosition().y")), 50) << "to the bottom edge";
  // NaN has no nearest edge, so it is refused with a script error; pcall takes the method and its
  // object as separate arguments.
  EXPECT_EQ(Eval("pcall(c.SetPosition, c, 0/0, 0)"), "false");
  xPublishPlatformFacts(previous);
  plat::DestroyWindow(window);
}

TEST_F(InterfaceScriptApiTest, AnInactiveCursorIsAtTheOriginAndDoesNotMove) {
  Run("c = Interface:GetCurrentCursor() c:SetActive(false) c:SetPosition(40, 50)"
      "p = c:GetPosition()");
  EXPECT_EQ(Eval("p.x"), "0");
  EXPECT_EQ(Eval("p.y"), "0");
  // An empty name leaves the image as it was and reports nothing.
  Run("c:SetGraphic('')");
  EXPECT_EQ(ReadLog().find("Invalid Cursor"), std::string::npos);
}

TEST_F(InterfaceScriptApiTest, AHandleToNoCursorReportsEveryCallAndAnswersFalseOrTheOrigin) {
  Run("none = Interface:GetCursor(77)");
  struct Case {
    const char* call;
    const char* answer;
  };
  // Calls that return nothing are wrapped as #{...}, which turns them into an expression Eval can
  // read: the table of no results has length 0.
  const Case cases[] = {
      {"none:IsActive()", "false"},     {"none:IsVisible()", "false"},
      {"none:GetPosition().x", "0"},    {"none:GetPosition().y", "0"},
      {"#{none:SetActive(true)}", "0"}, {"#{none:Show()}", "0"},
      {"#{none:Hide()}", "0"},          {"#{none:SetPosition(1, 2)}", "0"},
      {"#{none:SetGraphic('x')}", "0"},
  };
  for (const Case& entry : cases) {
    // The log keeps growing over the cases, so each one is measured against the count just before
    // it and must add exactly one report.
    const size_t before = Count(ReadLog(), "Invalid Cursor");
    EXPECT_EQ(Eval(entry.call), entry.answer) << entry.call;
    EXPECT_EQ(Count(ReadLog(), "Invalid Cursor"), before + 1) << entry.call;
  }
  // The SetActive(true) on the empty handle must not have fallen through to the real cursor.
  EXPECT_FALSE(OrinInterface::GetCurrentCursor()->IsActive());
}

TEST_F(InterfaceScriptApiTest, TheGlobalSurvivesCollection) {
  // Collecting after a script drops its copy must not take the engine's object with it; the call
  // below goes through the global again.
  Run("local copy = Interface copy = nil collectgarbage('collect')");
  EXPECT_EQ(Eval("Interface:GetCursor(5):IsActive()"), "false");
}

}  // namespace
