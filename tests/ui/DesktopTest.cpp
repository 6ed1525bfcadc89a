#include "ui/Desktop.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/ui/RecordingWindows.h"

namespace {

using uitest::CallList;
using uitest::RecordingMenu;

// A menu whose close handler runs what the test gives it (it may open other menus, or
// this one again) and counts its closes.
class OpeningMenu : public RecordingMenu {
 public:
  using RecordingMenu::RecordingMenu;
  int32_t OnClose() override {
    ++m_closes;
    if (m_onClose) m_onClose();
    return 0;
  }
  std::function<void()> m_onClose;
  int m_closes = 0;
};

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { cDesktop::DestroyInstance(); }
  void TearDown() override {
    m_menus.clear();
    cDesktop::DestroyInstance();
    xGetFontSystem()->UnloadAllFonts();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
  }
  // Font 0: point size 18, every character 8 pixels wide with an advance of 10; texts
  // are drawn on the null device.
  void LoadFont() {
    fonttest::WriteFace("Fonts/Body", 8, 10, fonttest::MonospaceGlyphs(8, 8, 10));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" pointsize=\"18\" "
                                          "r=\"255\" g=\"255\" b=\"255\" a=\"255\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
    xGetSpriteBatcher()->BeginFrame();
  }
  // A menu of the kind M, kept by the test; Open opens it as well.
  template <class M = RecordingMenu>
  M& Make(const std::string& label) {
    m_menus.emplace_back(new M(label, &m_calls));
    return static_cast<M&>(*m_menus.back());
  }
  template <class M = RecordingMenu>
  M& Open(const std::string& label) {
    M& menu = Make<M>(label);
    menu.Open(0, 0);
    return menu;
  }
  // The stack from the front, by name.
  std::vector<std::string> Stack() {
    std::vector<std::string> names;
    cDesktop* desktop = cDesktop::GetInstance();
    for (Menu* menu = desktop->GetFirstMenu(); menu; menu = desktop->GetNextMenu(menu)) {
      names.push_back(cString(menu->GetName()).ToUTF8());
    }
    return names;
  }

  // The menus closed so far, in order.
  std::vector<std::string> Closed() const {
    std::vector<std::string> closed;
    const std::string suffix = ": close";
    for (const std::string& call : m_calls) {
      if (call.size() > suffix.size() &&
          call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0)
        closed.push_back(call.substr(0, call.size() - suffix.size()));
    }
    return closed;
  }

  CallList m_calls;
  std::vector<std::unique_ptr<RecordingMenu>> m_menus;
  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
};

// The window asked to close while a frame is drawn (the close waits in the window layer's
// queue): the menus and widgets still to draw are left out, checked at most every
// kCutCheckMs of the clock, and the frame says so until the next frame begins; a frame
// drawn once the close has gone draws everything.
TEST_F(DesktopTest, AFrameStopsShortOnceTheWindowIsAskedToClose) {
  static uint32_t now = 5000;
  cTimer::SetSystemTimeSource([] { return now; });
  RecordingMenu& back = Open("back");
  Open("middle");
  Open("front");
  plat::Message close;
  close.kind = plat::MessageKind::Close;
  // The close comes while the back menu paints; the middle one still paints, the clock
  // not having moved on enough for a new look; the front one does not.
  back.m_onPaint = [&close] {
    plat::PostMessage(close);
    now += cDesktop::kCutCheckMs - 1;
  };
  m_calls.clear();
  cDesktop::GetInstance()->Draw();
  EXPECT_FALSE(cDesktop::WasFrameCutShort());
  EXPECT_EQ(m_calls, (CallList{"back: paint", "middle: paint", "front: paint"}));
  plat::ShutdownWindowLayer();
  back.m_onPaint = [&close] {
    plat::PostMessage(close);
    now += cDesktop::kCutCheckMs;
  };
  m_calls.clear();
  cDesktop::GetInstance()->Draw();
  EXPECT_TRUE(cDesktop::WasFrameCutShort());
  EXPECT_EQ(m_calls, (CallList{"back: paint"}));
  // The close handed out (and the quit it brought): the next frame is whole.
  plat::ShutdownWindowLayer();
  back.m_onPaint = nullptr;
  m_calls.clear();
  cDesktop::GetInstance()->Draw();
  EXPECT_FALSE(cDesktop::WasFrameCutShort());
  EXPECT_EQ(m_calls, (CallList{"back: paint", "middle: paint", "front: paint"}));
  cTimer::SetSystemTimeSource(nullptr);
}

TEST_F(DesktopTest, SecondMenuComesToTheFrontAndIsDrawnLast) {
  LoadFont();
  RecordingMenu& first = Open("first");
  RecordingMenu& second = Open("second");
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), &second);
  // The texts are drawn after the menus: none while they paint.
  second.m_onPaint = [&] { EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty()); };
  cDesktop::GetInstance()->SetDebugText(cString(u"fps 60"));
  m_device.ClearCalls();
  cDesktop::GetInstance()->Draw();
  EXPECT_EQ(m_calls, (CallList{"first: paint", "second: paint"}));
  // The debug text twice (12 glyphs in one run) and no corner text.
  const std::vector<std::string> draws = m_device.Calls("DrawPrimitive");
  ASSERT_EQ(draws, (std::vector<std::string>{"DrawPrimitive(4,0,24)"}));
  const std::vector<spritetest::Vertex> glyphs =
      spritetest::ReadVertices(*xGetSpriteBatcher(), 0, 72);
  ASSERT_EQ(glyphs.size(), 72u);
  for (size_t i = 0; i < 36; ++i) {
    EXPECT_EQ(glyphs[i].x, glyphs[i + 36].x) << "the second copy lies over the first";
    EXPECT_EQ(glyphs[i].y, glyphs[i + 36].y);
  }
  EXPECT_FLOAT_EQ(glyphs[0].x, 40.0f - 0.5f);
  second.Close();
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), &first);
  EXPECT_EQ(second.GetNextSibling(), nullptr);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"first"}));
}

TEST_F(DesktopTest, ModalMenuHidesTheMenusBehindIt) {
  RecordingMenu& back = Open("back");
  RecordingMenu& front = Open("front");
  cDesktop* desktop = cDesktop::GetInstance();
  EXPECT_FALSE(desktop->IsMenuActive(&back));
  EXPECT_TRUE(desktop->IsMenuActive(&front));
  front.SetActive(false);
  EXPECT_FALSE(desktop->IsMenuActive(&front));
  front.SetActive(true);
  front.SetModal(false);
  EXPECT_TRUE(desktop->IsMenuActive(&back));

  auto* button = new cWindow();
  back.AddChild(button);
  EXPECT_FALSE(desktop->IsWindowActive(button)) << "inactive widget";
  button->SetActive(true);
  EXPECT_TRUE(desktop->IsWindowActive(button));
  front.SetModal(true);
  EXPECT_FALSE(desktop->IsWindowActive(button));
  EXPECT_FALSE(desktop->IsWindowActive(nullptr));
}

TEST_F(DesktopTest, CloseAllMenusEmptiesAStackWithAClosingAnimation) {
  Open("first");
  Open("second").m_closeAnimation = true;
  Open("third");
  cDebugOutputCapture capture;
  cDesktop::GetInstance()->CloseAllMenus();
  EXPECT_EQ(cDesktop::GetInstance()->GetFirstMenu(), nullptr);
  EXPECT_EQ(m_calls, (CallList{"third: close", "third: removed", "second: closing", "second: close",
                               "second: removed", "first: close", "first: removed"}));
  EXPECT_EQ(capture.CountAsserts(), 0);
}

TEST_F(DesktopTest, MenuThatWillNotCloseIsTakenOffTheStack) {
  class Stubborn : public RecordingMenu {
   public:
    using RecordingMenu::RecordingMenu;
    int16_t Close() override { return 0; }
  };
  Stubborn stubborn("stubborn", &m_calls);
  stubborn.Open();
  cDebugOutputCapture capture;
  cDesktop::GetInstance()->CloseAllMenus();
  EXPECT_EQ(cDesktop::GetInstance()->GetFirstMenu(), nullptr);
  EXPECT_TRUE(capture.Contains("A closed menu is still on the desktop"));
}

// Menus whose close handlers open another: one opened once is closed after it; two that
// open each other keep coming back, and the closes of one menu are bounded. What stays is
// named in the log and stays open, or is taken off without its handlers.
TEST_F(DesktopTest, CloseAllMenusClosesWhatHandlersOpenAndBoundsARing) {
  class Reopening : public RecordingMenu {
   public:
    using RecordingMenu::RecordingMenu;
    int32_t OnClose() override {
      ++m_closes;
      if (m_reopen) m_reopen->Open(0, 0);
      return 0;
    }
    Menu* m_reopen = nullptr;
    int m_closes = 0;
  };
  cDesktop* desktop = cDesktop::GetInstance();
  Reopening behind("behind", &m_calls);
  Reopening dialog("dialog", &m_calls);
  dialog.m_reopen = &behind;
  dialog.Open(0, 0);
  {
    cDebugOutputCapture capture;
    EXPECT_TRUE(desktop->CloseAllMenus());
    EXPECT_EQ(desktop->GetFirstMenu(), nullptr);
    EXPECT_EQ(dialog.m_closes, 1);
    EXPECT_EQ(behind.m_closes, 1);
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  }

  struct Case {
    cDesktop::WhatStays whatStays;
    std::vector<std::string> stack;
  };
  for (const Case& c :
       {Case{cDesktop::WhatStays::kOpen, {"b"}}, Case{cDesktop::WhatStays::kTakenOff, {}}}) {
    Reopening a("a", &m_calls);
    Reopening b("b", &m_calls);
    a.m_reopen = &b;
    b.m_reopen = &a;
    a.Open(0, 0);
    b.Open(0, 0);
    cDebugOutputCapture capture;
    EXPECT_FALSE(desktop->CloseAllMenus(c.whatStays));
    // Each is closed, and opens the other, as often as one menu may be closed.
    EXPECT_EQ(a.m_closes, cDesktop::kMaxClosesOfOneMenu);
    EXPECT_EQ(b.m_closes, cDesktop::kMaxClosesOfOneMenu);
    EXPECT_EQ(Stack(), c.stack);
    EXPECT_EQ(b.IsOpen(), c.whatStays == cDesktop::WhatStays::kOpen);
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(capture.Contains("close handlers still open 1 menu(s): b")) << capture.GetText();
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
    // Without their reopening the menus leave for good.
    a.m_reopen = b.m_reopen = nullptr;
    desktop->CloseAllMenus();
    EXPECT_EQ(desktop->GetFirstMenu(), nullptr);
  }
}

// The front menu is closed each time: one a close handler opens is in front, and is
// closed before the menus that were behind the one whose handler opened it.
TEST_F(DesktopTest, CloseAllMenusClosesTheFrontMenuEachTime) {
  OpeningMenu& c = Make<OpeningMenu>("C");
  OpeningMenu& b = Make<OpeningMenu>("B");
  OpeningMenu& a = Make<OpeningMenu>("A");
  OpeningMenu& x = Make<OpeningMenu>("X");
  c.Open(0, 0);
  b.Open(0, 0);
  a.Open(0, 0);
  a.m_onClose = [&] { x.Open(0, 0); };
  b.m_onClose = [&] { EXPECT_FALSE(x.IsOpen()) << "X is closed before B"; };
  m_calls.clear();
  cDebugOutputCapture capture;
  EXPECT_TRUE(cDesktop::GetInstance()->CloseAllMenus());
  EXPECT_EQ(Closed(), (std::vector<std::string>{"A", "X", "B", "C"}));
  EXPECT_EQ(Stack(), std::vector<std::string>{});
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  EXPECT_FALSE(capture.Contains("close handlers still open")) << capture.GetText();
}

// A chain far longer than a game makes, each menu's close handler opening the next: every
// menu of it is closed, in order, with nothing reported.
TEST_F(DesktopTest, CloseAllMenusFollowsALongChainOfCloseHandlersToTheEnd) {
  const int length = 2000;
  std::vector<OpeningMenu*> chain;
  std::vector<std::string> names;
  for (int i = 0; i < length; ++i) {
    names.push_back("K" + std::to_string(i + 1));
    chain.push_back(&Make<OpeningMenu>(names.back()));
  }
  for (int i = 0; i + 1 < length; ++i)
    chain[i]->m_onClose = [&chain, i] { chain[i + 1]->Open(0, 0); };
  chain[0]->Open(0, 0);
  m_calls.clear();
  cDebugOutputCapture capture;
  EXPECT_TRUE(cDesktop::GetInstance()->CloseAllMenus());
  EXPECT_EQ(Closed(), names);
  EXPECT_EQ(Stack(), std::vector<std::string>{});
  EXPECT_EQ(capture.GetText(), "");
}

// Only an endless chain meets the bounds: a menu its own close handler opens again (each
// close of it runs its handler twice, once for each of the two closes), on its own or
// with a handler that closes every menu again; it stays, and the menu behind it is closed
// all the same. Handlers that open a new menu on every close are followed up to the
// bound of all closes, and what is left stays. What stays is named in the log once; at
// the end of the game it is taken off.
TEST_F(DesktopTest, CloseAllMenusEndsEndlessChainsOfCloseHandlers) {
  enum Chain { kSelf, kSelfClosingAll, kNewEachTime };
  const int kSelfCloses = 2 * cDesktop::kMaxClosesOfOneMenu;
  const struct {
    const char* name;
    Chain chain;
    cDesktop::WhatStays whatStays;
    int endlessCloses;
    int behindCloses;
    std::vector<std::string> stack;
    const char* report;
  } cases[] = {
      {"reopened by its own close",
       kSelf,
       cDesktop::WhatStays::kOpen,
       kSelfCloses,
       1,
       {"loop"},
       "close handlers still open 1 menu(s): loop\n"},
      {"reopened by its own close, at the end",
       kSelf,
       cDesktop::WhatStays::kTakenOff,
       kSelfCloses,
       1,
       {},
       "close handlers still open 1 menu(s): loop (taken off the desktop)"},
      {"reopened by its own close, which closes every menu",
       kSelfClosingAll,
       cDesktop::WhatStays::kOpen,
       kSelfCloses,
       1,
       {"loop"},
       "close handlers still open 1 menu(s): loop\n"},
      {"a new menu on every close",
       kNewEachTime,
       cDesktop::WhatStays::kOpen,
       cDesktop::kMaxCloses,
       0,
       {"new", "behind"},
       "close handlers still open 2 menu(s): new, behind\n"},
      {"a new menu on every close, at the end",
       kNewEachTime,
       cDesktop::WhatStays::kTakenOff,
       cDesktop::kMaxCloses,
       0,
       {},
       "close handlers still open 2 menu(s): new, behind (taken"},
  };
  cDesktop* desktop = cDesktop::GetInstance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_menus.clear();
    m_calls.clear();
    int endlessCloses = 0;
    // The menus the endless handlers make; the oldest are let go as they close, so that
    // new ones come at addresses old ones had.
    std::deque<std::unique_ptr<OpeningMenu>> made;
    std::function<void()> makeNext = [&] {
      ++endlessCloses;
      made.emplace_back(new OpeningMenu("new", &m_calls));
      made.back()->m_onClose = makeNext;
      made.back()->Open(0, 0);
      // The one closing now and the one it opened stay; older ones go.
      while (made.size() > 3) made.pop_front();
    };
    OpeningMenu& behind = Make<OpeningMenu>("behind");
    behind.Open(0, 0);
    OpeningMenu& first = Make<OpeningMenu>(c.chain == kNewEachTime ? "first" : "loop");
    first.Open(0, 0);
    if (c.chain == kNewEachTime) {
      first.m_onClose = makeNext;
    } else {
      first.m_onClose = [&, closingAll = c.chain == kSelfClosingAll] {
        ++endlessCloses;
        first.Open(0, 0);
        if (closingAll) desktop->CloseAllMenus();
      };
    }
    cDebugOutputCapture capture;
    EXPECT_FALSE(desktop->CloseAllMenus(c.whatStays));
    EXPECT_EQ(endlessCloses, c.endlessCloses);
    EXPECT_EQ(behind.m_closes, c.behindCloses);
    EXPECT_EQ(Stack(), c.stack);
    const std::string log = capture.GetText();
    const size_t at = log.find(c.report);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("close handlers still open", at + 1), std::string::npos) << "reported once";
    EXPECT_EQ(capture.CountAsserts(), 0) << log;
    // Whatever stays open is closed once its handlers stop opening menus.
    first.m_onClose = nullptr;
    for (auto& menu : made) menu->m_onClose = nullptr;
    desktop->CloseAllMenus();
    EXPECT_EQ(desktop->GetFirstMenu(), nullptr);
  }
}

TEST_F(DesktopTest, BringToFrontAndSendToBack) {
  RecordingMenu& a = Open("a");
  Open("b");
  RecordingMenu& c = Open("c");
  cDesktop* desktop = cDesktop::GetInstance();
  desktop->BringToFront(&c);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"c", "b", "a"}));
  desktop->BringToFront(&a);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"a", "c", "b"}));
  desktop->SendToBack(&a);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"c", "b", "a"}));
  RecordingMenu& closed = Make("closed");
  cDebugOutputCapture capture;
  desktop->BringToFront(&closed);
  desktop->SendToBack(&closed);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(capture.Contains("cant bring a closed menu to the front"));
  EXPECT_TRUE(capture.Contains("menu is not open"));
  desktop->RemoveMenu(&closed);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"c", "b", "a"}));
}

// A menu that records the focus it gains and loses and runs what the test gives it when
// it loses the focus or opens.
class FocusMenu : public RecordingMenu {
 public:
  using RecordingMenu::RecordingMenu;
  int32_t OnLoseFocus() override {
    Record("lose");
    if (m_onLoseFocus) m_onLoseFocus();
    return RecordingMenu::OnLoseFocus();
  }
  int32_t OnGainFocus() override {
    Record("gain");
    return RecordingMenu::OnGainFocus();
  }
  int32_t OnOpen() override {
    if (m_onOpen) m_onOpen();
    return RecordingMenu::OnOpen();
  }
  std::function<void()> m_onLoseFocus;
  std::function<void()> m_onOpen;
};

class KeptInFrontTest : public DesktopTest {
 protected:
  // The focus calls since the last look, by menu.
  std::vector<std::string> Focus() {
    std::vector<std::string> focus;
    for (const std::string& call : m_calls) {
      if (call.find(": gain") != std::string::npos || call.find(": lose") != std::string::npos)
        focus.push_back(call);
    }
    m_calls.clear();
    return focus;
  }
};

// A question kept in front (the timed display-mode question) stays in front of the menus
// opened or brought to the front while it is open, by Open, MoveToFront or the desktop's
// own calls: each goes just behind it, the question keeps the focus and the menu gains it
// only when the question has gone. No "must be at front" report is made on the way.
TEST_F(KeptInFrontTest, OpensAndMovesForwardGoJustBehindIt) {
  cDebugOutputCapture capture;
  cDesktop* desktop = cDesktop::GetInstance();
  FocusMenu& world = Open<FocusMenu>("world");
  FocusMenu& question = Make<FocusMenu>("question");
  question.SetKeptInFront(true);
  question.Open(0, 0);
  FocusMenu& cover = Make<FocusMenu>("cover");
  Focus();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> stack;
  };
  const Step steps[] = {
      {"opened", [&] { cover.Open(0, 0); }, {"question", "cover", "world"}},
      {"moved forward", [&] { world.MoveToFront(); }, {"question", "world", "cover"}},
      {"brought forward", [&] { desktop->BringToFront(&cover); }, {"question", "cover", "world"}},
      {"moved forward in place", [&] { cover.MoveToFront(); }, {"question", "cover", "world"}},
      {"the question moved forward",
       [&] { question.MoveToFront(); },
       {"question", "cover", "world"}},
      {"sent back", [&] { cover.MoveToBack(); }, {"question", "world", "cover"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Stack(), step.stack);
    EXPECT_EQ(desktop->GetCurrentMenu(), &question);
    EXPECT_EQ(Focus(), std::vector<std::string>{}) << "the focus stays with the question";
  }
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  // Answered: the menu behind it takes the front and the focus, and opens go to the front
  // again.
  question.Close();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"world", "cover"}));
  EXPECT_EQ(Focus(), (std::vector<std::string>{"question: lose", "world: gain"}));
  cover.MoveToFront();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"cover", "world"}));
  EXPECT_EQ(Focus(), (std::vector<std::string>{"world: lose", "cover: gain"}));
}

// A screen that hides nothing and holds no input back (not modal, no widgets, no picture:
// a script's screen that gives keys to the question) still goes in front of the question,
// and the question still keeps the front against the rest while it stands there. A
// question sent back keeps nothing.
TEST_F(KeptInFrontTest, AScreenThatHidesNothingGoesInFrontAndTheRestStillBehind) {
  cDebugOutputCapture capture;
  cDesktop* desktop = cDesktop::GetInstance();
  FocusMenu& world = Open<FocusMenu>("world");
  FocusMenu& question = Make<FocusMenu>("question");
  question.SetKeptInFront(true);
  question.Open(0, 0);
  FocusMenu& keys = Make<FocusMenu>("keys");
  keys.SetModal(false);
  keys.Open(0, 0);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"keys", "question", "world"}));
  Focus();
  world.MoveToFront();
  FocusMenu& cover = Open<FocusMenu>("cover");
  EXPECT_EQ(Stack(), (std::vector<std::string>{"keys", "question", "cover", "world"}));
  EXPECT_EQ(Focus(), std::vector<std::string>{});
  // A screen with a widget hides what lies behind it.
  FocusMenu& notice = Make<FocusMenu>("notice");
  notice.SetModal(false);
  notice.Parse();
  notice.AddChild(new cWindow());
  notice.Open(0, 0);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"keys", "question", "notice", "cover", "world"}));
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  question.MoveToBack();
  world.MoveToFront();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"world", "keys", "notice", "cover", "question"}));
  EXPECT_EQ(desktop->KeptInFrontOf(&cover), nullptr);
}

// The handlers an open calls may open and close the question: the front menu's focus
// handler opens it before the new menu is placed (the new menu goes behind it and gains
// no focus), the new menu's open handler closes it (the menu stays where it was placed).
TEST_F(KeptInFrontTest, HandlersOfAnOpenMayOpenAndCloseTheQuestion) {
  cDebugOutputCapture capture;
  FocusMenu& world = Open<FocusMenu>("world");
  FocusMenu& question = Make<FocusMenu>("question");
  question.SetKeptInFront(true);
  world.m_onLoseFocus = [&] {
    world.m_onLoseFocus = nullptr;
    question.Open(0, 0);
  };
  FocusMenu& sign = Make<FocusMenu>("sign");
  Focus();
  sign.Open(0, 0);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"question", "sign", "world"}));
  const std::vector<std::string> focus = Focus();
  ASSERT_FALSE(focus.empty());
  EXPECT_EQ(focus.back(), "question: gain");
  for (const std::string& call : focus) EXPECT_EQ(call.find("sign"), std::string::npos) << call;
  FocusMenu& cover = Make<FocusMenu>("cover");
  cover.m_onOpen = [&] { question.Close(); };
  cover.Open(0, 0);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"cover", "sign", "world"}));
  EXPECT_EQ(Focus(), (std::vector<std::string>{"question: lose", "cover: gain"}));
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

TEST_F(DesktopTest, FindMenuIgnoresCaseAndClosedMenus) {
  Open("Options");
  RecordingMenu& hidden = Make("Credits");
  cDesktop* desktop = cDesktop::GetInstance();
  EXPECT_EQ(desktop->FindMenu(u"oPTIONS"), desktop->GetFirstMenu());
  EXPECT_EQ(desktop->FindMenu(u"credits"), nullptr);
  hidden.Open();
  hidden.Close();
  EXPECT_EQ(desktop->FindMenu(u"Credits"), nullptr);
  EXPECT_EQ(desktop->FindMenu(nullptr), nullptr);
}

TEST_F(DesktopTest, OffsetMovesOpenMenusAndReloadReachesEveryMenu) {
  RecordingMenu& open = Open("open");
  RecordingMenu& closed = Make("closed");
  closed.SetPosition(5, 5);
  open.SetPosition(10, 20);
  cDesktop* desktop = cDesktop::GetInstance();
  desktop->OffsetAllMenus(0, 0);
  desktop->OffsetAllMenus(171, -3);
  EXPECT_EQ(open.GetX(), 181);
  EXPECT_EQ(open.GetY(), 17);
  EXPECT_EQ(closed.GetX(), 5);
  m_calls.clear();
  desktop->ReloadAllMenus();
  EXPECT_EQ(m_calls, (CallList{"open: reload", "closed: reload"}));
}

TEST_F(DesktopTest, MenuClosingDuringTheDrawBroadcastHoldsBackTheMenusBehind) {
  Open("back");
  RecordingMenu& front = Open("front");
  front.m_onDraw = [&] { front.Close(); };
  m_calls.clear();
  cDesktop::GetInstance()->BroadcastDraw(16);
  EXPECT_EQ(m_calls, (CallList{"front: draw 16", "front: close", "front: removed"}));
}

TEST_F(DesktopTest, MenuClosingDuringTheTimerBroadcastStillLetsEveryMenuTick) {
  Open("back");
  RecordingMenu& front = Open("front");
  front.m_onTimer = [&] { front.Close(); };
  m_calls.clear();
  cDesktop::GetInstance()->BroadcastTimer(50);
  EXPECT_EQ(m_calls,
            (CallList{"front: timer 50", "front: close", "front: removed", "back: timer 50"}));
}

// Handlers that bring their menu to the front or send it to the back bring a walk of the
// stack round to menus it has called: each walk calls a menu at most once, and ends. The
// draw broadcast reads the next menu after the call, so a menu moved behind the others
// ends it, as a menu that closes does; the timer broadcast and the drawing call every
// menu. The handlers stop moving their menus after many calls, so that a walk that would
// go round for ever fails here instead.
TEST_F(DesktopTest, MenusThatMoveThemselvesInTheirHandlersAreCalledOncePerWalk) {
  enum Walk { kDrawBroadcast, kTimerBroadcast, kDrawing };
  const struct {
    const char* name;
    Walk walk;
    bool toFront;
    int calls;
  } cases[] = {
      {"draw broadcast, to the front", kDrawBroadcast, true, 3},
      {"draw broadcast, to the back", kDrawBroadcast, false, 1},
      {"timer broadcast, to the front", kTimerBroadcast, true, 3},
      {"timer broadcast, to the back", kTimerBroadcast, false, 3},
      {"drawing, to the front", kDrawing, true, 3},
      {"drawing, to the back", kDrawing, false, 3},
  };
  LoadFont();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_menus.clear();
    std::vector<RecordingMenu*> menus = {&Open("a"), &Open("b"), &Open("c")};
    int calls = 0;
    for (RecordingMenu* menu : menus) {
      const auto move = [&calls, menu, toFront = c.toFront] {
        if (++calls > 100) return;
        if (toFront)
          menu->MoveToFront();
        else
          menu->MoveToBack();
      };
      menu->m_onDraw = move;
      menu->m_onTimer = move;
      menu->m_onPaint = move;
    }
    if (c.walk == kDrawBroadcast) cDesktop::GetInstance()->BroadcastDraw(16);
    if (c.walk == kTimerBroadcast) cDesktop::GetInstance()->BroadcastTimer(50);
    if (c.walk == kDrawing) cDesktop::GetInstance()->Draw();
    EXPECT_EQ(calls, c.calls);
  }
}

// The drawing (back to front) and the timer broadcast (front to back) call every menu
// that was on the stack when they began, each once, whatever the middle menu's call does
// to the stack: a menu closed or destroyed before its turn is skipped, a menu opened
// meanwhile waits for the next walk, and a menu that closes or moves itself leaves the
// others their call.
TEST_F(DesktopTest, AWalkCallsEachMenuOpenWhenItBeganOnce) {
  enum Walk { kDrawing, kTimerBroadcast };
  enum Change {
    kNothing,
    kClosesItself,
    kClosesNext,
    kClosesCalled,
    kDestroysNext,
    kToFront,
    kToBack,
    kOpensAnother
  };
  const struct {
    const char* name;
    Change change;
    std::vector<std::string> drawn;   // back to front
    std::vector<std::string> ticked;  // front to back
  } cases[] = {
      {"nothing", kNothing, {"a", "b", "c"}, {"c", "b", "a"}},
      {"closes itself", kClosesItself, {"a", "b", "c"}, {"c", "b", "a"}},
      {"closes the menu walked next", kClosesNext, {"a", "b"}, {"c", "b"}},
      {"closes a menu called before", kClosesCalled, {"a", "b", "c"}, {"c", "b", "a"}},
      {"destroys the menu walked next", kDestroysNext, {"a", "b"}, {"c", "b"}},
      {"moves itself to the front", kToFront, {"a", "b", "c"}, {"c", "b", "a"}},
      {"moves itself to the back", kToBack, {"a", "b", "c"}, {"c", "b", "a"}},
      {"opens another menu", kOpensAnother, {"a", "b", "c"}, {"c", "b", "a"}},
  };
  LoadFont();
  for (const Walk walk : {kDrawing, kTimerBroadcast}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(walk == kDrawing ? "drawing, " : "timer broadcast, ") + c.name);
      m_menus.clear();
      RecordingMenu& a = Open("a");
      RecordingMenu& b = Open("b");
      RecordingMenu& front = Open("c");
      RecordingMenu& next = walk == kDrawing ? front : a;
      RecordingMenu& called = walk == kDrawing ? a : front;
      const auto change = [&, which = c.change] {
        switch (which) {
          case kNothing:
            break;
          case kClosesItself:
            b.Close();
            break;
          case kClosesNext:
            next.Close();
            break;
          case kClosesCalled:
            called.Close();
            break;
          case kDestroysNext:
            for (auto& menu : m_menus) {
              if (menu.get() == &next) menu.reset();
            }
            break;
          case kToFront:
            b.MoveToFront();
            break;
          case kToBack:
            b.MoveToBack();
            break;
          case kOpensAnother:
            Open("d");
            break;
        }
      };
      b.m_onPaint = change;
      b.m_onTimer = change;
      m_calls.clear();
      const std::string call = walk == kDrawing ? ": paint" : ": timer 50";
      if (walk == kDrawing) cDesktop::GetInstance()->Draw();
      if (walk == kTimerBroadcast) cDesktop::GetInstance()->BroadcastTimer(50);
      std::vector<std::string> calledMenus;
      for (const std::string& entry : m_calls) {
        if (entry.size() > call.size() &&
            entry.compare(entry.size() - call.size(), call.size(), call) == 0)
          calledMenus.push_back(entry.substr(0, entry.size() - call.size()));
      }
      EXPECT_EQ(calledMenus, walk == kDrawing ? c.drawn : c.ticked);
    }
  }
}

// A menu opened during the draw broadcast waits for the next one, even when it is made
// at the address of a menu the walk has not reached and that was destroyed meanwhile (the
// menu is made in that menu's own storage here, so the address is the same whatever the
// allocator does) and is put behind the walker: the walk tells menus apart by the number
// each was made with, not by address.
TEST_F(DesktopTest, AMenuMadeAtADestroyedMenusAddressWaitsForTheNextDrawBroadcast) {
  alignas(RecordingMenu) unsigned char storage[sizeof(RecordingMenu)];
  RecordingMenu* back = new (storage) RecordingMenu("back", &m_calls);
  back->Open(0, 0);
  Open("middle");
  RecordingMenu& front = Open("front");
  RecordingMenu* made = nullptr;
  front.m_onDraw = [&] {
    back->~RecordingMenu();
    made = new (storage) RecordingMenu("made", &m_calls);
    made->Open(0, 0);
    made->MoveToBack();
  };
  m_calls.clear();
  cDesktop::GetInstance()->BroadcastDraw(16);
  ASSERT_EQ(static_cast<void*>(made), static_cast<void*>(storage));
  EXPECT_EQ(Stack(), (std::vector<std::string>{"front", "middle", "made"}));
  const auto drawn = [&] {
    const std::string suffix = ": draw 16";
    std::vector<std::string> menus;
    for (const std::string& call : m_calls) {
      if (call.size() > suffix.size() &&
          call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0)
        menus.push_back(call.substr(0, call.size() - suffix.size()));
    }
    return menus;
  };
  EXPECT_EQ(drawn(), (std::vector<std::string>{"front", "middle"}));
  front.m_onDraw = nullptr;
  m_calls.clear();
  cDesktop::GetInstance()->BroadcastDraw(16);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"front", "middle", "made"}));
  made->~RecordingMenu();
}

TEST_F(DesktopTest, CornerTextSitsTenUnitsInFromTheBottomRight) {
  cDesktop* desktop = cDesktop::GetInstance();
  desktop->SetCornerText(cString());
  // No font 0: no width and no point size.
  EXPECT_EQ(desktop->GetCornerX(), 1024 - 10);
  EXPECT_EQ(desktop->GetCornerY(), 768 - 10);
  LoadFont();
  desktop->SetCornerText(cString(u"512, 384"));
  EXPECT_EQ(desktop->GetCornerX(), 1024 - 8 * 10 - 10);
  EXPECT_EQ(desktop->GetCornerY(), 768 - 18 - 10);
}

TEST_F(DesktopTest, MenusListThemselvesFromConstructionToDestruction) {
  RecordingMenu& kept = Make("kept");
  {
    RecordingMenu passing("passing", &m_calls);
    passing.Open();
  }
  EXPECT_EQ(cDesktop::GetInstance()->GetFirstMenu(), nullptr) << "a destroyed menu leaves";
  m_calls.clear();
  cDesktop::GetInstance()->ReloadAllMenus();
  EXPECT_EQ(m_calls, (CallList{"kept: reload"}));
  cDesktop::GetInstance()->UnregisterMenu(&kept);
  cDesktop::GetInstance()->UnregisterMenu(&kept);
  m_calls.clear();
  cDesktop::GetInstance()->ReloadAllMenus();
  EXPECT_TRUE(m_calls.empty());
}

}  // namespace
