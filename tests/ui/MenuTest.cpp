// Menus: screen files read into widget trees, the open/close life cycle with its focus
// calls and animations, and the event dispatcher that turns widget events into handler
// calls.
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/Debug.h"
#include "tests/ui/WidgetTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Button.h"
#include "ui/GUIAnimation.h"
#include "ui/ListBox.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/Pad.h"
#include "ui/Scrollbar.h"
#include "ui/StaticIcon.h"
#include "ui/StaticString.h"
#include "ui/TextButton.h"
#include "ui/WidgetGroup.h"

namespace {

using widgettest::Lines;

// A menu that writes down its handler calls ("open", "gain", "button 7 1 2" ...).
class ProbeMenu : public Menu {
 public:
  // The label starts each note, and `calls` is borrowed: several menus can write into one list,
  // which then shows the order of calls across menus. The list must outlive the menu, as the
  // fixture's m_calls does.
  ProbeMenu(std::string label, Lines* calls) : m_label(std::move(label)), m_calls(calls) {}

  // What OnOpen returns to Open. With 0, Open stops after OnOpen and gives -1.
  int32_t m_openAnswer = 1;
  // Returned by the button, mouse and joystick handlers, and so what MenuEventDispatcher hands
  // back for an event that reaches one of them.
  int32_t m_handlerAnswer = 1;
  // Runs inside OnButton after the note is written, so a test can dispatch another event while the
  // first is still being handled. Left empty, it is skipped.
  std::function<void()> m_onButton;
  // Runs inside OnClose before the base class's part, so a test can open or list menus in the
  // middle of a close.
  std::function<void()> m_onClose;

  // The base handler is not called: the answer is the test's alone.
  int32_t OnOpen() override {
    Note("open");
    return m_openAnswer;
  }
  // The note comes before the hook, so whatever the hook sets off is written down after this
  // menu's "close".
  int32_t OnClose() override {
    Note("close");
    if (m_onClose) m_onClose();
    return Menu::OnClose();
  }
  int32_t OnLoseFocus() override {
    Note("lose");
    return Menu::OnLoseFocus();
  }
  int32_t OnGainFocus() override {
    Note("gain");
    return Menu::OnGainFocus();
  }
  void OnRefresh() override { Note("refresh"); }
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override {
    Note("button " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y));
    if (m_onButton) m_onButton();
    return m_handlerAnswer;
  }
  int32_t OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t up) override {
    Note("left " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(up));
    return m_handlerAnswer;
  }
  int32_t OnGamepadJoystick(int32_t pad, int32_t input, int32_t x, int32_t y) override {
    Note("stick " + std::to_string(pad) + " " + std::to_string(input) + " " + std::to_string(x) +
         " " + std::to_string(y));
    return m_handlerAnswer;
  }
  // Besides the name and the finished flag (1 for an animation that ran out, 0 for one cancelled),
  // the note keeps whether the menu was active at the moment of the call. That state changes right
  // after an open animation ends, so a check made later could not show it.
  int32_t OnAnimationEvent(const cString& name, int32_t finished) override {
    Note("anim " + name.ToUTF8() + " " + std::to_string(finished) +
         (IsActive() ? " active" : " inactive"));
    return Menu::OnAnimationEvent(name, finished);
  }

 private:
  void Note(const std::string& what) { m_calls->push_back(m_label + " " + what); }
  std::string m_label;
  Lines* m_calls;
};

// Fixture for menu tests on the real desktop. It starts with no menu open and no skins loaded, so
// a test may expect a null current menu once its own menus are closed, and skins read by one test
// cannot answer the look-ups of another.
class MenuTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The base fixture's own menu would otherwise be the current menu, and would take part in the
    // focus calls and in the checks for an empty desktop.
    m_menu->Close();
    MenuAssetLibrary::DestroyInstance();
  }
  void TearDown() override {
    MenuAssetLibrary::DestroyInstance();
    WidgetTest::TearDown();
  }
  void Write(const std::string& path, const std::string& text) { zorntest::WriteFile(path, text); }

  Lines m_calls;
};

// Gives the dynamic class of a widget, since typeid on a dereferenced polymorphic object looks at
// the object and not at the pointer's type. A cButton has the mangled name "7cButton", and cutting
// the leading digits leaves "cButton". Null is answered first because typeid of a dereferenced
// null pointer throws.
std::string Kind(cWindow* widget) {
  if (!widget) return "none";
  // The class name without the length prefix of the mangled name.
  const std::string name = typeid(*widget).name();
  return name.substr(name.find_first_not_of("0123456789"));
}

// The id expected for a widget that has a name but no id attribute. The remainder by 32767 is at
// most 32766 in size, so the cast to int16_t loses nothing.
int16_t IdOfName(const char* name) {
  return static_cast<int16_t>(cWindow::HashName(cString(name)) % 32767);
}

// The order of the elements matters here. "ok" names "cancel" before it is read, "early" names the
// scrollbar before it is read and "late" after it, so forward references of both sorts are
// covered. The group's entries name widgets that do not exist, and <String/> has no attributes at
// all.
const char* kGallery = R"(<Menu graphic="panel" x="-1" y="-1" width="200" height="100"
      timer="yes" gp_entry="NONE">
  <String name="title" text="KEY_TITLE" x="5" y="6" width="50" height="20" justify="center"/>
  <Icon name="logo" graphic="panel" rotation_degrees="90" flip="Yes"/>
  <Button name="ok" id="7" graphic="btn" sound="btn" gp_down="cancel" key="27"/>
  <TextButton name="cancel" gp_up="ok" text="KEY_CANCEL" graphic="clicks" sound="clicks"/>
  <Listbox name="early" scrollbar="bar"/>
  <VScrollbar name="bar" min="0" max="10" graphic="btn"/>
  <Listbox name="late" scrollbar="bar" list="lst"/>
  <Pad name="pad" selectable="no"/>
  <Group name="grp"><Entry name="x1"/><Entry name="x2"/></Group>
  <Unknown name="ignored"/>
  <String/>
  <Animations name="open" totaltime="100" file="">
    <Animation id="logo" start="0" end="100" startx="0" endx="50"/>
  </Animations>
</Menu>)";

// "btn" is both a button skin and a sound skin, while "clicks" is a sound skin alone. The gallery
// asks for each of them as a graphic and as a sound, which shows that a skin of the wrong kind is
// not used.
const char* kSkins = R"(<AssetGroups>
  <Sound name="clicks" pressed="click"/>
  <Button name="btn" active="up" highlight="lit" pressed="down" grayed="grey"/>
  <Sound name="btn" pressed="click"/>
  <List name="lst" top="up" bottom="down" center="lit" center_hi="grey"/>
</AssetGroups>)";

TEST_F(MenuTest, AScreenFileReadsIntoTheWidgetTreeItDescribes) {
  // The graphics, the sound and the skins are all made before Parse, because the widgets look up
  // their skins while the screen is read.
  for (const char* name : {"panel", "up", "lit", "down", "grey"}) Graphic(name);
  Sound("click");
  Write("Skins.xml", kSkins);
  ASSERT_TRUE(AddAssetGroupFile(cString(u"Skins.xml")));
  Write("Assets/Screens/Gallery.xml", kGallery);
  Menu gallery(cString(u"Assets/Screens/Gallery.xml"));
  ASSERT_EQ(gallery.Parse(), 0);
  EXPECT_TRUE(gallery.IsInitialized());
  // The menu's name comes from its file name, with the folders and the extension taken off.
  EXPECT_EQ(cString(gallery.GetName()).ToUTF8(), "Gallery");
  EXPECT_EQ(gallery.GetWidth(), 200);
  EXPECT_FALSE(gallery.IsModal());  // absent "modal" reads as not modal
  EXPECT_TRUE(gallery.AcceptTimerEvent());
  EXPECT_FALSE(gallery.AcceptDrawEvent());
  EXPECT_EQ(gallery.GetBackground().get(),
            AssetSystem::GetInstance()->FindAsset(cString(u"panel")));

  // Kinds, names and ids in file order; the unknown element makes nothing, and a nameless
  // widget has id 0.
  struct Row {
    const char* kind;
    const char* name;
    int16_t id;
  };
  // "ok" keeps the id 7 its element gives, and the other named widgets get the hash of their name.
  const Row expected[] = {{"cStaticString", "title", IdOfName("title")},
                          {"cStaticIcon", "logo", IdOfName("logo")},
                          {"cButton", "ok", 7},
                          {"cTextButton", "cancel", IdOfName("cancel")},
                          {"ListBox", "early", IdOfName("early")},
                          {"cVerticalScrollbar", "bar", IdOfName("bar")},
                          {"ListBox", "late", IdOfName("late")},
                          {"cPad", "pad", IdOfName("pad")},
                          {"cWidgetGroup", "grp", IdOfName("grp")},
                          {"cStaticString", "", 0}};
  // Walks the sibling chain beside the expected rows. Ending on null after the last row proves
  // that there are no further children, so <Unknown> left nothing behind.
  cWindow* widget = gallery.GetFirstChild();
  for (const Row& row : expected) {
    ASSERT_NE(widget, nullptr) << row.name;
    EXPECT_EQ(Kind(widget), row.kind);
    EXPECT_EQ(cString(widget->GetName()).ToUTF8(), row.name);
    EXPECT_EQ(widget->GetId(), row.id) << row.name;
    widget = widget->GetNextSibling();
  }
  EXPECT_EQ(widget, nullptr);

  // Skins of the right kind only: "btn" is a button skin first (buttons are read first),
  // so as a sound it gives nothing; "clicks" is only a sound skin.
  auto* ok = static_cast<cButton*>(gallery.GetWidget(cString(u"ok")));
  // State 1 is the highlighted one, so the graphic is the skin's highlight, "lit".
  EXPECT_EQ(cString(ok->GetGraphic(1)->GetName()).ToUTF8(), "lit");
  EXPECT_EQ(ok->GetKey(), 27);
  auto* cancel = static_cast<cTextButton*>(gallery.GetWidget(cString(u"cancel")));
  // The button asks for "clicks" as its graphic, and that name belongs to a sound skin.
  EXPECT_EQ(cancel->GetGraphic(0), nullptr);
  EXPECT_EQ(cancel->GetText().ToUTF8(), "KEY_CANCEL");  // a key without a translation
  auto* bar = static_cast<cScrollbar*>(gallery.GetWidget(cString(u"bar")));
  EXPECT_EQ(bar->GetGraphic(0), nullptr) << "a button skin is no scrollbar skin";

  // Neighbours resolved after the whole file; the later scrollbar is not linked.
  EXPECT_EQ(ok->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), cancel);
  EXPECT_EQ(cancel->GetGamepadNeighbour(GAMEPAD_DIRECTION_UP), ok);
  EXPECT_EQ(static_cast<ListBox*>(gallery.GetWidget(cString(u"early")))->GetScrollbar(), nullptr);
  auto* late = static_cast<ListBox*>(gallery.GetWidget(cString(u"late")));
  EXPECT_EQ(late->GetScrollbar(), bar);
  EXPECT_EQ(bar->GetListBox(), late);
  EXPECT_FALSE(gallery.GetWidget(cString(u"pad"))->IsGamepadEnabled());
  // A group keeps the hashes of its entries' names, in file order, even for names that no widget
  // of the screen has.
  EXPECT_EQ(
      static_cast<cWidgetGroup*>(gallery.GetWidget(cString(u"grp")))->GetGroupMembers(),
      (std::vector<int32_t>{cWindow::HashName(cString(u"x1")), cWindow::HashName(cString(u"x2"))}));
  auto* logo = static_cast<cStaticIcon*>(gallery.GetWidget(cString(u"logo")));
  // The file gives 90 degrees and the icon keeps radians: 90 * pi / 180 = 1.5707964.
  EXPECT_NEAR(logo->GetRotation(), 1.5707964f, 1e-5f);
  EXPECT_EQ(logo->GetFlip(), 1);

  // "NONE" switches the gamepad entry off; file="" is an inline animation bound to the menu.
  EXPECT_FALSE(gallery.IsGamepadEntryOn());
  EXPECT_EQ(gallery.GetGamepadEntry(), nullptr);
  ASSERT_EQ(gallery.GetAnimationCount(), 1);
  EXPECT_EQ(gallery.GetAnimation(0)->GetName().ToUTF8(), "open");
  EXPECT_EQ(gallery.GetAnimation(0)->GetTrack(0).widget.Get(), logo);
}

// With no gp_entry the widget with the smallest y is taken: "top" at 10 wins over "low" at 50,
// though "low" comes first in the file. A name overrides that choice, and "None" switches the
// entry off in this spelling as well as in the gallery's "NONE".
TEST_F(MenuTest, TheGamepadEntryIsTheNamedWidgetOrTheTopmostSelectable) {
  struct Case {
    const char* attribute;
    const char* entry;
  } cases[] = {{"", "top"}, {"gp_entry=\"low\"", "low"}, {"gp_entry=\"None\"", nullptr}};
  for (const Case& c : cases) {
    Write("Entry.xml", std::string("<Menu ") + c.attribute +
                           "><Button name=\"low\" y=\"50\"/><Button name=\"top\" y=\"10\"/>"
                           "</Menu>");
    Menu screen(cString(u"Entry.xml"));
    ASSERT_EQ(screen.Parse(), 0);
    cWindow* entry = screen.GetGamepadEntry();
    EXPECT_EQ(entry ? cString(entry->GetName()).ToUTF8() : std::string("none"),
              c.entry ? c.entry : "none")
        << c.attribute;
  }
}

// The answer depends on which files exist, so the variants are written first. Class 3 tries the
// widescreen16x9 folder, then widescreen, then the plain name: A has no 16x9 file and falls to
// widescreen, B has one. Class 4 takes widescreen, while classes 1 and 5 keep the plain name. On
// "psp" the plain name stays even for class 3.
TEST_F(MenuTest, WidescreenVariantsFollowTheAspectClass) {
  Write("Screens/widescreen/A.xml", "<Menu/>");
  Write("Screens/A.xml", "<Menu/>");
  Write("Screens/widescreen16x9/B.xml", "<Menu/>");
  Write("Screens/widescreen/B.xml", "<Menu/>");
  Write("Screens/B.xml", "<Menu/>");
  struct Case {
    const char* name;
    int aspect;
    const char* platform;
    const char* chosen;
  } cases[] = {
      {"Screens/A.xml", 3, "pc", "Screens/widescreen/A.xml"},
      {"Screens/A.xml", 4, "pc", "Screens/widescreen/A.xml"},
      {"Screens/A.xml", 5, "pc", "Screens/A.xml"},
      {"Screens/B.xml", 3, "pc", "Screens/widescreen16x9/B.xml"},
      {"Screens/B.xml", 4, "pc", "Screens/widescreen/B.xml"},
      {"Screens/B.xml", 5, "pc", "Screens/B.xml"},
      {"Screens/B.xml", 1, "pc", "Screens/B.xml"},
      {"Screens/B.xml", 3, "psp", "Screens/B.xml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Menu::ResolveScreenFileName(cString(c.name), c.aspect, cString(c.platform)).ToUTF8(),
              c.chosen)
        << c.name << " class " << c.aspect;
  }
}

TEST_F(MenuTest, AMissingScreenFileGives25AndOpenReportsIt) {
  Menu missing(cString(u"Assets/Screens/Missing.xml"));
  EXPECT_EQ(missing.Parse(), Menu::kParseFailed);
  EXPECT_FALSE(missing.IsInitialized());
  // The capture starts after the direct Parse, so the one assert counted below comes from Open,
  // which tries to initialise the menu again. Open still returns 0 here, so a caller has to ask
  // IsOpen to learn that nothing opened.
  cDebugOutputCapture capture;
  EXPECT_EQ(missing.Open(), 0);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_TRUE(capture.Contains("Couldnt Init Menu from xml file (Assets/Screens/Missing.xml)"));
}

// Both menus write into the same list, so the notes show how their calls interleave.
TEST_F(MenuTest, OpeningAndClosingCallTheFocusHandlersInOrder) {
  Write("Plain.xml", R"(<Menu width="100" height="50" x="-1" y="-1" modal="yes"/>)");
  ProbeMenu first("first", &m_calls), second("second", &m_calls);
  first.Initialize(cString(u"Plain.xml"));
  second.Initialize(cString(u"Plain.xml"));
  EXPECT_EQ(first.Open(), 0);
  // Centred on the 1024 x 768 screen of no offset.
  EXPECT_EQ(first.GetX(), 512 - 50);
  EXPECT_EQ(first.GetY(), 384 - 25);
  EXPECT_EQ(second.Open(), 0);
  second.Close();
  // The first menu loses focus before the second one's OnOpen runs, and gets it back after the
  // second one's OnClose. Each opening goes open, refresh, gain; the closing goes lose, close. The
  // first menu is not opened or refreshed again when focus returns to it.
  EXPECT_EQ(m_calls,
            (Lines{"first open", "first refresh", "first gain", "first lose", "second open",
                   "second refresh", "second gain", "second lose", "second close", "first gain"}));
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), &first);
  first.Close();
}

TEST_F(MenuTest, AnOnOpenOfZeroLeavesTheMenuOpenWithoutFocusOrAnimation) {
  Write("Anim.xml", R"(<Menu><Animations name="open" totaltime="100"/></Menu>)");
  ProbeMenu refused("m", &m_calls);
  refused.m_openAnswer = 0;
  refused.Initialize(cString(u"Anim.xml"));
  // The -1 does not mean that the menu is shut. It is open and is the desktop's current menu, so
  // it still has to be closed, but refresh, gain and the "open" animation were all skipped.
  EXPECT_EQ(refused.Open(), -1);
  EXPECT_TRUE(refused.IsOpen());
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), &refused);
  EXPECT_FALSE(refused.IsActiveAnimation());
  EXPECT_EQ(m_calls, (Lines{"m open"}));
  refused.Close();
}

// With a "close" animation, Close only starts it: the menu stays open but inactive until the
// animation ends, and the lose and close handlers run then.
TEST_F(MenuTest, TheCloseAnimationDefersTheCloseAndASecondCloseEndsIt) {
  Write("Closing.xml", R"(<Menu>
      <Animations name="close" totaltime="100"/><Animations name="open" totaltime="0"/>
    </Menu>)");
  ProbeMenu closing("m", &m_calls);
  closing.Initialize(cString(u"Closing.xml"));
  closing.Open();
  // The open animation of no length ended at once and left the menu active.
  EXPECT_TRUE(closing.IsActive());
  // The event of the finished open animation arrives while the menu is still inactive, and the
  // menu becomes active after it.
  EXPECT_NE(std::find(m_calls.begin(), m_calls.end(), "m anim open 1 inactive"), m_calls.end());
  m_calls.clear();
  closing.Close();
  EXPECT_TRUE(closing.IsOpen());
  EXPECT_TRUE(closing.IsClosing());
  EXPECT_FALSE(closing.IsActive());
  // At 50 of 100 the animation is still running. The next step brings the time to 110, past the
  // end, and the draw broadcast with that time completes the close.
  m_clock.Advance(50);
  cDesktop::GetInstance()->BroadcastDraw(m_clock.Now());
  EXPECT_TRUE(closing.IsOpen());
  m_clock.Advance(60);
  cDesktop::GetInstance()->BroadcastDraw(m_clock.Now());
  EXPECT_FALSE(closing.IsOpen());
  EXPECT_EQ(m_calls, (Lines{"m anim close 1 inactive", "m lose", "m close"}));

  // A second Close while the animation runs cancels it and closes at once.
  closing.Open();
  closing.Close();
  m_calls.clear();
  closing.Close();
  EXPECT_FALSE(closing.IsOpen());
  // The finished flag is 0 because the animation was cut short. The lose and close handlers follow
  // just as they do after a full run.
  EXPECT_EQ(m_calls, (Lines{"m anim close 0 inactive", "m lose", "m close"}));
}

// Runs one event of each sort through the static dispatcher, which finds the menu from the event's
// widget. An event that no handler takes is answered 0 and leaves no note.
TEST_F(MenuTest, TheDispatcherCallsTheHandlerOfTheEventKind) {
  Write("Buttons.xml",
        R"(<Menu modal="yes"><Button name="b" id="9" width="40" height="20"/></Menu>)");
  ProbeMenu screen("m", &m_calls);
  screen.Initialize(cString(u"Buttons.xml"));
  screen.Open(0, 0);
  m_calls.clear();
  cWindow* button = screen.GetWidget(cString(u"b"));
  // `value` tells mouse events apart: MOUSE_LEFT_UP reaches OnMouseLeftButton with its last
  // argument 1, while 13 reaches no handler. For the joystick, `id` carries the packed pad, input,
  // x and y, so its note shows these and not the event's position.
  struct Case {
    int16_t type;
    int32_t id;
    int32_t value;
    int32_t answer;
    const char* call;
  } cases[] = {
      {WINDOW_EVENT_BUTTON, 9, 0, 1, "m button 9 3 4"},
      {WINDOW_EVENT_MOUSE, 9, MOUSE_LEFT_UP, 1, "m left 9 3 4 1"},
      {WINDOW_EVENT_MOUSE, 9, 13, 0, nullptr},
      {WINDOW_EVENT_TIMER, 9, 0, 0, nullptr},
      // -200 and 200 arrive as -127 and 127.
      {WINDOW_EVENT_GAMEPAD_JOYSTICK, xPackGamepadValues(1, 13, -200, 200), 0, 1,
       "m stick 1 13 -127 127"},
  };
  for (const Case& c : cases) {
    m_calls.clear();
    cWindowEvent event;
    // The 3 and 4 are the event's position, which comes back in the button and mouse notes.
    event.Init(c.type, button, c.id, c.value, 3, 4, 0, 0, 0);
    EXPECT_EQ(Menu::MenuEventDispatcher(event), c.answer) << c.type << " " << c.value;
    EXPECT_EQ(m_calls, c.call ? Lines{c.call} : Lines{}) << c.type << " " << c.value;
  }
  screen.Close();
}

TEST_F(MenuTest, The21stNestedDispatchIsAnsweredHandledWithoutAHandler) {
  Write("Buttons.xml", R"(<Menu><Button name="b" id="9"/></Menu>)");
  ProbeMenu screen("m", &m_calls);
  screen.Initialize(cString(u"Buttons.xml"));
  screen.Open(0, 0);
  // The handlers answer 0, so an answer of 1 can only come from the dispatcher cutting a call off.
  screen.m_handlerAnswer = 0;
  cWindow* button = screen.GetWidget(cString(u"b"));
  int handled = 0;
  std::vector<int32_t> answers;
  // Each handler dispatches the same event again and stores the answer once that call returns. The
  // answers therefore pile up from the inside out, and the first one stored belongs to the deepest
  // dispatch.
  screen.m_onButton = [&] {
    ++handled;
    cWindowEvent inner;
    inner.Init(WINDOW_EVENT_BUTTON, button, 9, 0, 0, 0, 0, 0, 0);
    answers.push_back(Menu::MenuEventDispatcher(inner));
  };
  // The depth is a static count shared by all menus. It must be back at its earlier value
  // afterwards, or later dispatches would reach the limit too soon.
  const int before = Menu::GetDispatchDepth();
  cWindowEvent event;
  event.Init(WINDOW_EVENT_BUTTON, button, 9, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Menu::MenuEventDispatcher(event), 0);
  // With a limit of 20, dispatches 1 to 20 each run the handler, and the 21st returns without
  // running it.
  EXPECT_EQ(handled, Menu::kMaxDispatchDepth);
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(answers.front(), 1) << "the innermost call is cut off as handled";
  EXPECT_EQ(Menu::GetDispatchDepth(), before);
  screen.Close();
}

TEST_F(MenuTest, AMenuMadeUninitialisedWhileOpenStillClosesAndLeavesTheDesktop) {
  Write("Plain.xml", "<Menu/>");
  // Made on the heap so that the test can delete it while it is still open.
  ProbeMenu* lost = new ProbeMenu("m", &m_calls);
  lost->Initialize(cString(u"Plain.xml"));
  lost->Open();
  // Giving an open menu another file makes it uninitialised at once. Closing must not depend on
  // that state, or the desktop would keep the menu as its current one.
  lost->SetXMLFile(cString(u"Other.xml"));
  EXPECT_FALSE(lost->IsInitialized());
  lost->Close();
  EXPECT_FALSE(lost->IsOpen());
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), nullptr);

  lost->SetXMLFile(cString(u"Plain.xml"));
  lost->Open();
  lost->DeleteWidgets();
  delete lost;  // the destructor closes it: no dangling front menu
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), nullptr);

  // Initialize on an open menu reports and changes nothing.
  Menu open(cString(u"Plain.xml"));
  open.Open();
  // Other.xml is never written, so a menu that did take the new name here could not be read again.
  open.Initialize(cString(u"Other.xml"));
  EXPECT_TRUE(open.IsInitialized());
  EXPECT_EQ(open.GetXMLFile().ToUTF8(), "Plain.xml");
  // An open menu that has lost its widgets must still be closed by the desktop's CloseAllMenus.
  open.DeleteWidgets();
  cDesktop::GetInstance()->CloseAllMenus();
  EXPECT_FALSE(open.IsOpen());
}

TEST_F(MenuTest, ClosingReleasesOnlyWhatItsOwnWindowsHold) {
  Write("Bar.xml", R"(<Menu modal="no"><VScrollbar name="bar" width="10" height="80"/></Menu>)");
  // Both menus come from one file, so their scrollbars have the same name and id. Whether a hold
  // is released must go by the window tree it lies in, not by a name or id.
  Menu back(cString(u"Bar.xml")), front(cString(u"Bar.xml"));
  back.Open(0, 0);
  front.Open(100, 0);
  cWindow* backBar = back.GetWidget(cString(u"bar"));
  cWindow* frontBar = front.GetWidget(cString(u"bar"));
  OrinInterface::SetMouseCapture(backBar);
  OrinInterface::SetKeyFocus(backBar);
  // The mouse capture and the key focus belong to the back menu's scrollbar, so closing the front
  // menu leaves both alone. In the second round its own scrollbar holds them, and both are
  // cleared.
  front.Close();
  EXPECT_EQ(OrinInterface::GetMouseCapture(), backBar);
  EXPECT_EQ(OrinInterface::GetKeyFocus(), backBar);
  front.Open(100, 0);
  OrinInterface::SetMouseCapture(frontBar);
  OrinInterface::SetKeyFocus(frontBar);
  front.Close();
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
  EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr);
  back.Close();
}

TEST_F(MenuTest, AMenuLosingFocusClosesItsChildMenusLastAddedFirst) {
  Write("Plain.xml", R"(<Menu modal="no"/>)");
  ProbeMenu parent("parent", &m_calls), a("a", &m_calls), b("b", &m_calls),
      other("other", &m_calls);
  for (ProbeMenu* m : {&parent, &a, &b, &other}) m->Initialize(cString(u"Plain.xml"));
  a.Open();
  b.Open();
  // The parent is opened last so that it has the focus, and its children are listed after that.
  // Opening `other` then takes the focus from the parent, which sets off the closing of its
  // children.
  parent.Open();
  parent.AddChildMenu(&a);
  parent.AddChildMenu(&b);
  m_calls.clear();
  other.Open();
  // Checks the start of the list: the parent's own handler runs first, then b, the child added
  // last, is closed.
  EXPECT_EQ(Lines(m_calls.begin(), m_calls.begin() + 3),
            (Lines{"parent lose", "b lose", "b close"}));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_FALSE(b.IsOpen());
  cDesktop::GetInstance()->CloseAllMenus();
}

// A menu added twice keeps its first place, and null is ignored. The menus need no file and need
// not be open to be listed.
TEST_F(MenuTest, ChildMenusAreListedOnceAndOnlyWhileTheyExist) {
  Menu parent, a;
  auto b = std::make_unique<Menu>();
  parent.AddChildMenu(&a);
  parent.AddChildMenu(b.get());
  parent.AddChildMenu(&a);
  parent.AddChildMenu(nullptr);
  EXPECT_EQ(parent.GetChildMenus(), (std::vector<Menu*>{&a, b.get()}));
  // Destroying a listed menu takes it out of its parent's list, so the parent is not left with a
  // dangling pointer.
  b.reset();
  EXPECT_EQ(parent.GetChildMenus(), (std::vector<Menu*>{&a}));
  parent.RemoveChildMenu(&a);
  EXPECT_TRUE(parent.GetChildMenus().empty());
  // Closing children that have all gone closes nothing.
  auto c = std::make_unique<Menu>();
  parent.AddChildMenu(c.get());
  c.reset();
  parent.CloseChildMenus();
  EXPECT_TRUE(parent.GetChildMenus().empty());
}

// A child that opens again and lists itself once more as it closes (or lists another)
// waits for the next close of the children: the close ends, whatever the handler does.
TEST_F(MenuTest, AMenuListedWhileChildMenusCloseWaitsForTheNextClose) {
  Write("Plain.xml", R"(<Menu modal="no"/>)");
  ProbeMenu parent("parent", &m_calls), child("child", &m_calls), late("late", &m_calls);
  for (ProbeMenu* m : {&parent, &child, &late}) m->Initialize(cString(u"Plain.xml"));
  parent.Open();
  child.Open();
  // `late` is open but not listed. It enters the parent's list through the handler below, while
  // the children are being closed.
  late.Open();
  parent.AddChildMenu(&child);
  int closes = 0;
  // Runs inside the child's OnClose, so the parent is still in the middle of CloseChildMenus when
  // the child opens again and both menus are added to its list.
  child.m_onClose = [&] {
    // Bounded only so that the loop this guards against ends when it is missing.
    if (++closes > 1000) return;
    child.Open();
    parent.AddChildMenu(&child);
    parent.AddChildMenu(&late);
  };
  parent.CloseChildMenus();
  // One call means that the pass closed the children listed when it began and did not take up
  // those added meanwhile. The reopened child and `late` are both still open and listed for the
  // next pass.
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(child.IsOpen());
  EXPECT_TRUE(late.IsOpen());
  EXPECT_EQ(parent.GetChildMenus(), (std::vector<Menu*>{&child, &late}));
  // Without the handler the child no longer opens again, so the second pass closes both menus and
  // leaves the list empty.
  child.m_onClose = nullptr;
  parent.CloseChildMenus();
  EXPECT_FALSE(child.IsOpen());
  EXPECT_FALSE(late.IsOpen());
  EXPECT_TRUE(parent.GetChildMenus().empty());
  cDesktop::GetInstance()->CloseAllMenus();
}

// A chain of open menus, each a child menu of the one before, far longer than a close
// nested for each level could go: closing the first closes them all.
TEST_F(MenuTest, AChainOfChildMenusAnyLengthClosesFromItsFirst) {
  Write("Plain.xml", R"(<Menu modal="no"/>)");
  constexpr int kMenus = 5000;
  std::vector<std::unique_ptr<Menu>> chain;
  for (int i = 0; i < kMenus; ++i) {
    chain.push_back(std::make_unique<Menu>(cString(u"Plain.xml")));
    chain.back()->Open();
  }
  // The links are made once every menu is open. A menu that loses focus closes its child menus, so
  // a link already in place while the next menu opens would bring closing into the set-up.
  for (int i = 0; i + 1 < kMenus; ++i) chain[size_t(i)]->AddChildMenu(chain[size_t(i) + 1].get());
  // The first menu has had all the others opened over it, so it is closed from the bottom of the
  // desktop. Its child is the next menu, and so on through all 5000.
  chain.front()->Close();
  int open = 0;
  for (const std::unique_ptr<Menu>& menu : chain) open += menu->IsOpen() ? 1 : 0;
  EXPECT_EQ(open, 0);
  EXPECT_EQ(cDesktop::GetInstance()->GetCurrentMenu(), nullptr);
}

// The clock is not moved in this test, so the animation of length 500 is still at its start when
// Reload is called. Reload makes the widgets anew and puts them where the finished animation
// would: the icon is at its endx of 80, and the menu is active at once and does not play its
// opening again.
TEST_F(MenuTest, ReloadLeavesTheOpenAnimationAtItsEnd) {
  Write("Slide.xml", R"(<Menu><Icon name="i"/>
      <Animations name="open" totaltime="500">
        <Animation id="i" start="0" end="500" startx="0" endx="80"/>
      </Animations></Menu>)");
  Menu slide(cString(u"Slide.xml"));
  slide.Open(0, 0);
  EXPECT_TRUE(slide.IsActiveAnimation());
  slide.Reload();
  EXPECT_TRUE(slide.IsOpen());
  EXPECT_FALSE(slide.IsActiveAnimation());
  EXPECT_TRUE(slide.IsActive());
  EXPECT_EQ(slide.GetWidget(cString(u"i"))->GetX(), 80);
  slide.Close();
}

TEST_F(MenuTest, AReloadedOpenMenuKeepsThePlacementItsFileAsksFor) {
  // The desktop around a change to a wider aspect class: the old offset off, every menu
  // re-read, the new offset on.
  const auto reloadForWiderScreen = [] {
    cDesktop* desktop = cDesktop::GetInstance();
    desktop->OffsetAllMenus(0, 0);
    desktop->ReloadAllMenus();
    desktop->OffsetAllMenus(171, 0);
  };
  Write("Centred.xml", R"(<Menu x="-1" y="-1" width="400" height="320"/>)");
  Write("Placed.xml", R"(<Menu x="10" y="-1" width="100" height="50"/>)");
  Menu centred(cString(u"Centred.xml"));
  Menu placed(cString(u"Placed.xml"));
  centred.Open();
  placed.Open();
  // On the 1024 x 768 screen the centred menu of 400 x 320 lies at 312, 224, and the placed one of
  // height 50 has its y at 384 - 25 = 359.
  const int16_t centredX = centred.GetX();
  const int16_t centredY = centred.GetY();
  const int16_t placedY = placed.GetY();
  // Opening must have replaced the file's -1 by a real position, or the comparisons below would
  // prove nothing.
  ASSERT_NE(centredX, -1);
  ASSERT_NE(centredY, -1);
  reloadForWiderScreen();
  // 312 + 171 = 483. A reload that took the file's -1 again would lose the position found at
  // opening.
  EXPECT_EQ(centred.GetX(), centredX + 171);
  EXPECT_EQ(centred.GetY(), centredY);
  EXPECT_EQ(placed.GetX(), 10 + 171);
  EXPECT_EQ(placed.GetY(), placedY);
  // A file that now gives another size keeps the menu's centre where it was.
  Write("Centred.xml", R"(<Menu x="-1" y="-1" width="200" height="120"/>)");
  centred.Reload();
  // The centre was at 483 + 200 = 683, and half the new width of 200 taken from it gives 583,
  // which is 100 further right than before. Downwards, 224 + 160 = 384 less 60 gives 324, again
  // 100 more.
  EXPECT_EQ(centred.GetX(), centredX + 171 + 100);
  EXPECT_EQ(centred.GetY(), centredY + 100);
  // A closed menu takes the file's values and is placed when it opens.
  centred.Close();
  centred.Reload();
  EXPECT_EQ(centred.GetX(), -1);
  centred.Close();
  placed.Close();
}

// The inline "open" of length 99 is read before the file's "open" of length 10 and stays. "pulse"
// comes from the file, and the third element adds nothing, so two animations remain.
TEST_F(MenuTest, AnimationFilesAreReadAndDuplicateNamesKeepTheFirst) {
  Write("Anims.xml", R"(<MenuAnims>
      <Animations name="open" totaltime="10"/><Animations name="pulse" totaltime="20"/>
    </MenuAnims>)");
  Write("Screen.xml", R"(<Menu><Animations name="open" totaltime="99"/>
      <Animations file="Anims.xml"/><Animations file="../Anims.xml"/></Menu>)");
  Menu screen(cString(u"Screen.xml"));
  ASSERT_EQ(screen.Parse(), 0);
  ASSERT_EQ(screen.GetAnimationCount(), 2);
  EXPECT_EQ(screen.FindAnimation(cString(u"open"))->GetTotalTime(), 99);
  EXPECT_EQ(screen.FindAnimation(cString(u"pulse"))->GetTotalTime(), 20);
}

// An index entry whose name shares the hash of "post_process": the graphic that each
// initialisation registers is refused by the table, reported and freed there, once; the
// entry stays and the menus go on.
TEST_F(MenuTest, APostProcessGraphicRefusedByTheTableIsReportedAndFreedOnce) {
  // The test rests on these two names having one hash, so it stops here if the hash function ever
  // changes.
  ASSERT_EQ(xHashAssetName(cString(u"WB7sCl")), xHashAssetName(cString(u"post_process")));
  // Takes out any graphic already registered as "post_process", so that the index entry of the
  // same hash can enter the table.
  AssetSystem::GetInstance()->RemoveAsset(cString(u"post_process"));
  zorntest::WriteFile("Assets/Index.xml", "<Assets><Color tag=\"WB7sCl\" red=\"1\"/></Assets>");
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  zorntest::WriteFile("Screen.xml", "<Menu width=\"100\" height=\"100\"/>");
  cDebugOutputCapture capture;
  // Two menus, so that the registering is tried and refused twice. Each menu must still open and
  // draw without the graphic.
  for (int i = 0; i < 2; ++i) {
    Menu menu(cString(u"Screen.xml"));
    EXPECT_EQ(menu.Open(0, 0), 0);
    menu.xMessage_Draw();
  }
  EXPECT_TRUE(capture.Contains("Duplicate asset already exists for name: post_process!"))
      << capture.GetText();
  // The name is not found although an entry of the same hash is in the table: the look-up does not
  // pass off the colour as the graphic.
  EXPECT_EQ(AssetSystem::GetInstance()->FindAsset(cString(u"post_process")), nullptr);
  const Asset* entry = AssetSystem::GetInstance()->FindAsset(cString(u"WB7sCl"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetType(), Asset::ASSET_COLOR);
}

}  // namespace
