// The demo in process (tests/app/DemoTour.h) on SDL's offscreen driver, in a 640x480
// window. Once the main menu is up, a way of choosing its World button (a table of inputs:
// Down then Enter, a click on the button, a virtual pad's d-pad down then A) must bring
// the world screen to the front, and Escape must bring the main menu back. Then one table
// of the main menu's stops is walked three times, by keys alone, by mouse clicks alone and
// by the pad alone, each driver opening and leaving every screen the way its input does
// (clicking or pressing through the conversation and the scene, closing the short message
// and the popups, answering the yes/no screens) and quitting through the question Quit
// asks; what one tour checks beyond the table are its driver's extras (the key tour checks
// a screenshot of each screen's own content). A save made in one run is loaded by Continue
// in the next.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/DemoTour.h"

namespace {

using namespace demotour;

using Step = std::function<void(plat::VirtualPad*)>;

struct InputCase {
  const char* name;
  bool usesPad;
  std::vector<Step> steps;  // one every few frames
};

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }

const InputCase kCases[] = {
    {"Down then Enter",
     false,
     {[](plat::VirtualPad*) { Key(plat::vk::Down, true); },
      [](plat::VirtualPad*) { Key(plat::vk::Down, false); },
      [](plat::VirtualPad*) { Key(plat::vk::Return, true, u'\r'); },
      [](plat::VirtualPad*) { Key(plat::vk::Return, false); }}},
    {"a click on World",
     false,
     {[](plat::VirtualPad*) { Mouse(plat::MessageKind::MouseMove, u"butt_world"); },
      [](plat::VirtualPad*) { Mouse(plat::MessageKind::LButtonDown, u"butt_world"); },
      [](plat::VirtualPad*) { Mouse(plat::MessageKind::LButtonUp, u"butt_world"); }}},
    {"pad down then A",
     true,
     {[](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::DPadDown, true); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::DPadDown, false); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::A, true); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::A, false); }}},
};

class DemoMenuTest : public DemoRun, public ::testing::WithParamInterface<InputCase> {};

TEST_P(DemoMenuTest, BringsTheWorldToTheFrontAndEscapeGoesBack) {
  const InputCase& input = GetParam();
  std::unique_ptr<plat::VirtualPad> pad;
  if (input.usesPad) {
    pad = std::make_unique<plat::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << plat::VirtualPad::Error();
  }
  // Frames of rest between steps: longer than the menus' open and close animations.
  constexpr int kRest = 20;
  constexpr int kLoadingBound = 2000;
  enum class Stage { WaitForMainMenu, Choose, WaitForWorld, Escape, WaitForMainMenuAgain };
  Stage stage = Stage::WaitForMainMenu;
  int since = 0;
  size_t step = 0;
  bool worldInFront = false;
  bool mainMenuBack = false;
  std::string frontAfterInput;
  TestGame game;
  game.m_onFrame = [&] {
    ++since;
    const std::string front = FrontMenu();
    switch (stage) {
      case Stage::WaitForMainMenu:
        if (front != "MainMenu") since = 0;
        if (since >= kRest) stage = Stage::Choose, since = 0;
        break;
      case Stage::Choose:
        if (since % 3 != 0) break;
        input.steps[step](pad.get());
        if (++step == input.steps.size()) stage = Stage::WaitForWorld, since = 0;
        break;
      case Stage::WaitForWorld:
        // The first visit shows the loading sign first, for half a second or more.
        if (since < kRest || (front == "Loading" && since < kLoadingBound)) break;
        frontAfterInput = front;
        worldInFront = front == "World";
        if (!worldInFront) return xGetPlatform()->Quit(1);
        stage = Stage::Escape, since = 0;
        Key(plat::vk::Escape, true, 27);
        break;
      case Stage::Escape:
        Key(plat::vk::Escape, false);
        stage = Stage::WaitForMainMenuAgain, since = 0;
        break;
      case Stage::WaitForMainMenuAgain:
        if (since < kRest) break;
        mainMenuBack = front == "MainMenu";
        xGetPlatform()->Quit(mainMenuBack ? 0 : 2);
        break;
    }
  };
  const int code = RunGame(game);
  EXPECT_TRUE(worldInFront) << input.name << ": in front after the input: \"" << frontAfterInput
                            << "\"";
  EXPECT_TRUE(mainMenuBack) << input.name;
  EXPECT_EQ(code, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Main menu: butt_world"), std::string::npos) << input.name;
  EXPECT_EQ(log.find("Main menu: butt_quit"), std::string::npos) << input.name;
}

std::string CaseName(const ::testing::TestParamInfo<InputCase>& info) {
  static const char* const kNames[] = {"DownEnter", "Click", "PadDownA"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Inputs, DemoMenuTest, ::testing::ValuesIn(kCases), CaseName);

using DemoTourTest = DemoRun;

// Where a point of the 1024 x 768 layout lies in a 640 x 480 screenshot.
int S(int layout) { return layout * 5 / 8; }

// The lines of the log that start with the prefix, each cut to the end of its line and
// followed by a space.
std::string Lines(const std::string& log, const std::string& prefix) {
  std::string lines;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
    lines +=
        log.substr(at + prefix.size(), log.find_first_of("\r\n", at) - at - prefix.size()) + " ";
  return lines;
}

// A question's two buttons worked by a table of inputs (keys, pad buttons): each input
// given by the press, then the button of the screen it leaves highlighted.
template <typename Given, typename Press>
void MovesTheHighlight(Tour& tour, const Press& press,
                       const std::vector<std::pair<Given, const char*>>& inputs) {
  for (const auto& [input, highlighted] : inputs) {
    press(input);
    tour.Do(std::string("the highlight on ") + highlighted,
            [highlighted = std::string(highlighted)] { EXPECT_EQ(Highlighted(), highlighted); });
  }
}

// The window mode stepped to full screen and OK pressed: the question whether to keep it
// comes up with the highlight on Keep; the walk moves the highlight to Revert, whose press
// brings the window back.
void RevertTheNewMode(Tour& tour, const std::function<void()>& toRevert,
                      const std::function<void()>& press) {
  tour.Front("TimerMenu");
  tour.Do("full screen, the highlight on Keep", [] {
    EXPECT_FALSE(xGetPlatform()->IsWindowed());
    EXPECT_EQ(Highlighted(), "btn_yes");
  });
  toRevert();
  press();
  tour.Front("MainMenu");
  tour.Do("windowed again", [] { EXPECT_TRUE(xGetPlatform()->IsWindowed()); });
}

// The tours of the main menu's stops: one table of the stops, walked by each of three
// inputs (keys alone, mouse clicks alone, the virtual pad alone), each opening and leaving
// every stop its own way; what a tour does or checks beyond the table are its driver's
// extras.
enum Input { kKeys = 1, kClicks = 2, kPad = 4, kEveryInput = kKeys | kClicks | kPad };

// How a stop is left; each input has its own way of each (see the drivers' Close).
enum class Leave {
  Stay,      // not left: the button did its work on the screen it stands on
  Back,      // Escape; a click on the stop's leaving button; pad B
  Ok,        // Enter; a click on the stop's leaving button; pad A
  AnyInput,  // Space; a click beside it; pad A
  Through,   // the input again and again until the stop's first leaving line
  CutShort,  // Escape; a click, which says so; pad A
  End,       // the game ends (no frame follows): Enter; a click on the leaving button; pad A
};

// How each input leaves a stop.
struct Ways {
  Leave keys, clicks, pad;
};
constexpr Ways Every(Leave leave) { return {leave, leave, leave}; }

using Button = plat::VirtualPad::Button;
// The buttons of a screen's column, in order: Down (the keys' or the pad's) goes to the
// next, Up to the one before.
using Column = std::vector<std::u16string>;
const Column kMainMenuColumn = {u"butt_continue", u"butt_world",    u"butt_conversation",
                                u"butt_scene",    u"butt_cutscene", u"butt_dialogs",
                                u"butt_widgets",  u"butt_options",  u"butt_host",
                                u"butt_join",     u"butt_quit"};
const Column kDialogsColumn = {u"butt_message", u"butt_short", u"butt_yesno", u"butt_options",
                               u"butt_back"};

// A stop of the tour: a screen opened by a button of the screen below it (or a button that
// does its work where it stands), the lines its opening writes, the stops within it, and
// how each input leaves it with the lines that writes.
struct Stop {
  std::string name;                   // what it is, for the drivers' extras and the messages
  int inputs;                         // the inputs whose tours visit it
  const char16_t* button;             // the button that opens it, which a click presses
  char16_t key = 0;                   // its hot key; 0: the arrows reach it and Enter presses it
  std::optional<Button> pad{};        // its pad button; none: the d-pad reaches it and A presses it
  std::string front{};                // the menu in front once it is open ("": none waited for)
  std::vector<std::string> opened{};  // the lines its opening writes
  int rest = 0;                       // frames it is left alone once open
  const Column* column = nullptr;     // the buttons of its screen that open the stops within
  std::vector<Stop> within{};         // the stops within it, in the order of the visits
  Ways leave = Every(Leave::Stay);
  const char16_t* leaveButton = nullptr;  // the button a click leaves it by
  std::vector<std::string> left{};        // the lines its leaving writes ("%s": the input's word)
  char16_t throughKey = 0;                // Through: the key that moves it on
  int every = 0;                          // Through: frames from one input to the next

  Stop Shows(std::string menu, std::vector<std::string> lines, int frames = 0) const {
    Stop stop = *this;
    stop.front = std::move(menu);
    stop.opened = std::move(lines);
    stop.rest = frames;
    return stop;
  }
  Stop Holds(const Column* buttons, std::vector<Stop> stops) const {
    Stop stop = *this;
    stop.column = buttons;
    stop.within = std::move(stops);
    return stop;
  }
  Stop LeftBy(Ways ways, const char16_t* clicked, std::vector<std::string> lines) const {
    Stop stop = *this;
    stop.leave = ways;
    stop.leaveButton = clicked;
    stop.left = std::move(lines);
    return stop;
  }
  Stop MovedOnBy(char16_t key, int frames) const {
    Stop stop = *this;
    stop.throughKey = key;
    stop.every = frames;
    return stop;
  }
};

// The stops of the main menu, in the order of its buttons.
const std::vector<Stop>& Stops() {
  static const std::vector<Stop> stops = [] {
    const Ways back = Every(Leave::Back);
    // The world's Save and Load.
    const std::vector<Stop> world = {
        Stop{"save", kEveryInput, u"butt_save", u's', Button::X}.Shows(
            "", {"World: saved walker at", "Notice: Game saved"}, 30),
        Stop{"load", kEveryInput, u"butt_load", u'l', Button::Y}.Shows("",
                                                                       {"World: loaded walker at"}),
    };
    return std::vector<Stop>{
        // Continue without a save: the world opens with a notice.
        Stop{"continue", kClicks, u"butt_continue", u'c'}
            .Shows("World", {"World demo opened", "Notice: No saved game yet"})
            .Holds(nullptr, world)
            .LeftBy(back, u"butt_back", {"World: back to the main menu"}),
        Stop{"world", kKeys | kPad, u"butt_world", u'w'}
            .Shows("World", {"World demo opened"})
            .Holds(nullptr, world)
            .LeftBy(back, u"butt_back", {"World: back to the main menu"}),
        // The conversation, in front of its own backdrop: moved on to its end, or ended by
        // its Skip button.
        Stop{"conversation", kEveryInput, u"butt_conversation", u't'}
            .Shows("ConversationMenu",
                   {"Demo conversation: opening Assets/Conversations/Demo.xml from the main menu"},
                   30)
            .LeftBy({Leave::Through, Leave::Back, Leave::Through}, u"butt_skip",
                    {"Demo conversation: closed (true)"})
            .MovedOnBy(u'\r', 10),
        // The scripted scene, moved on past its pause to its end.
        Stop{"scene", kEveryInput, u"butt_scene", u's'}
            .Shows("", {"Demo scene: opening Demo"})
            .LeftBy(Every(Leave::Through), nullptr, {"Demo scene: ended (true)"})
            .MovedOnBy(u' ', 20),
        // The cut scene, which an input ends once two seconds have passed: ended three
        // seconds in.
        Stop{"cut scene", kEveryInput, u"butt_cutscene", u'u'}
            .Shows("", {"Demo cut scene: opening CutScenes/Demo.xml"}, 180)
            .LeftBy(Every(Leave::CutShort), nullptr, {"Demo cut scene: ended (true)"}),
        // The dialogs: the short message (any input closes it), the yes/no screen (answered
        // yes, no, and No where the input moved the highlight), the message (OK) and the
        // options (cancelled).
        Stop{"dialogs", kEveryInput, u"butt_dialogs", u'd'}
            .Shows("Dialogs", {"Dialogs demo opened"})
            .Holds(&kDialogsColumn,
                   {
                       Stop{"short message", kEveryInput, u"butt_short"}
                           .Shows("", {"Dialogs demo: short message open"}, 30)
                           .LeftBy(Every(Leave::AnyInput), nullptr,
                                   {"Dialogs demo: short message closed (%s)"}),
                       Stop{"yes/no, yes", kKeys, u"butt_yesno"}
                           .Shows("YesNoMenu", {})
                           .LeftBy(Every(Leave::Ok), u"butt_yes",
                                   {"Dialogs demo: yes/no answered true"}),
                       Stop{"yes/no, no", kClicks | kPad, u"butt_yesno"}
                           .Shows("YesNoMenu", {})
                           .LeftBy(back, u"butt_no", {"Dialogs demo: yes/no answered false"}),
                       Stop{"yes/no, No highlighted", kKeys | kPad, u"butt_yesno"}
                           .Shows("YesNoMenu", {})
                           .LeftBy(Every(Leave::Ok), u"butt_no",
                                   {"Dialogs demo: yes/no answered false"}),
                       Stop{"message", kEveryInput, u"butt_message"}
                           .Shows("MessageMenu", {})
                           .LeftBy(Every(Leave::Ok), u"butt_ok", {"Dialogs demo: message closed"}),
                       Stop{"the dialogs' options", kEveryInput, u"butt_options"}
                           .Shows("OptionsMenu", {})
                           .LeftBy(back, u"butt_cancel", {"Dialogs demo: options closed false"}),
                   })
            .LeftBy(back, u"butt_back", {}),
        // The widget gallery: closed by OK (the keys) or Close.
        Stop{"gallery", kEveryInput, u"butt_widgets", u'g'}
            .Shows("Widgets", {})
            .LeftBy({Leave::Ok, Leave::Back, Leave::Back}, u"btn_close", {}),
        Stop{"options, cancelled", kClicks | kPad, u"butt_options", u'o'}
            .Shows("OptionsMenu", {})
            .LeftBy(back, u"butt_cancel", {"Options: closed false"}),
        Stop{"options, kept", kEveryInput, u"butt_options", u'o'}
            .Shows("OptionsMenu", {})
            .LeftBy(Every(Leave::Ok), u"butt_done", {"Options: closed true"}),
        // Hosting and joining show what they do; Back leaves the session.
        Stop{"host", kClicks, u"butt_host", u'h'}
            .Shows("World", {"Notice: Hosting a game"})
            .LeftBy(back, u"butt_back", {"Network: left the session (left the world)"}),
        Stop{"join", kClicks, u"butt_join", u'j'}
            .Shows("World", {"Notice: Searching for a game"})
            .LeftBy(back, u"butt_back", {"Network: left the session (left the world)"}),
        // Quit (Escape, pad B) asks first; yes ends the game.
        Stop{"quit", kEveryInput, u"butt_quit", u'\x1b', Button::B}
            .Shows("YesNoMenu", {"Main menu: butt_quit"})
            .LeftBy(Every(Leave::End), u"butt_yes", {}),
    };
  }();
  return stops;
}

// One input's walk of the stops: how it opens a stop and how it leaves one; and what its
// tour does or checks at a stop beyond the table (its extras), at a moment of the visit.
class Driver {
 public:
  enum class When { Opened, Leaving, Left };

  Driver(Tour& tour, Input input, std::string word)
      : m_tour(tour), m_input(input), m_word(std::move(word)) {}
  virtual ~Driver() = default;

  // An extra at a stop ("main menu" for the main menu, once it is up before the first).
  void At(const std::string& stop, When when, std::function<void()> extra) {
    m_extras[{stop, when}] = std::move(extra);
  }
  // The tour's steps: every stop the input visits, from the main menu up to the end.
  void Walk() {
    m_tour.Front("MainMenu");
    Extras("main menu", When::Opened);
    for (const Stop& stop : Stops()) Visit(stop, &kMainMenuColumn, "MainMenu");
    for (const auto& extra : m_extras)
      if (!m_used.count(extra.first))
        ADD_FAILURE() << "an extra at \"" << extra.first.first << "\", which the walk passes by";
  }

 protected:
  virtual void Open(const Stop& stop, const Column* column) = 0;
  virtual void Close(const Stop& stop, Leave way) = 0;

  // The steps from the highlighted button of the column to the stop's (Down positive, Up
  // negative); the highlight then on the stop's button, as the screen keeps it.
  int StepsTo(const Stop& stop, const Column* column) {
    if (!column) {
      ADD_FAILURE() << stop.name << ": a stop on a screen of no column";
      return 0;
    }
    const auto at = std::find(column->begin(), column->end(), std::u16string(stop.button));
    if (at == column->end()) {
      ADD_FAILURE() << stop.name << ": its button is not in the column";
      return 0;
    }
    int& highlighted = m_highlighted[column];
    const int steps = int(at - column->begin()) - highlighted;
    highlighted += steps;
    return steps;
  }

  Tour& m_tour;

 private:
  Leave WayOut(const Stop& stop) const {
    return m_input == kKeys     ? stop.leave.keys
           : m_input == kClicks ? stop.leave.clicks
                                : stop.leave.pad;
  }
  void Extras(const std::string& stop, When when) {
    const auto extra = m_extras.find({stop, when});
    if (extra == m_extras.end()) return;
    m_used.insert(extra->first);
    extra->second();
  }
  // The stop opened, waited for and left; the menu below it in front again.
  void Visit(const Stop& stop, const Column* column, const std::string& below) {
    if (!(stop.inputs & m_input)) return;
    Open(stop, column);
    for (const std::string& line : stop.opened) m_tour.Logged(line);
    if (!stop.front.empty()) m_tour.Front(stop.front);
    Extras(stop.name, When::Opened);
    if (stop.rest) m_tour.Rest(stop.rest);
    for (const Stop& inner : stop.within) Visit(inner, stop.column, stop.front);
    Extras(stop.name, When::Leaving);
    const Leave way = WayOut(stop);
    Close(stop, way);
    if (way == Leave::End) return;
    for (std::string line : stop.left) {
      const size_t word = line.find("%s");
      if (word != std::string::npos) line.replace(word, 2, m_word);
      m_tour.Logged(line);
    }
    Extras(stop.name, When::Left);
    if (way != Leave::Stay) m_tour.Front(below);
  }

  Input m_input;
  std::string m_word;  // how the game's log calls the input
  std::map<std::pair<std::string, When>, std::function<void()>> m_extras;
  std::set<std::pair<std::string, When>> m_used;
  std::map<const Column*, int> m_highlighted;
};

// The keys: a stop's hot key, or the arrows and Enter; Escape backs out, Enter is OK, Space
// any key.
class KeysDriver : public Driver {
 public:
  explicit KeysDriver(Tour& tour) : Driver(tour, kKeys, "key") {}
  // Keys of no character (the arrows, Tab) pressed in turn.
  void Presses(std::initializer_list<uint32_t> keys) {
    for (uint32_t key : keys) m_tour.Press(key);
  }
  void Highlights(const std::vector<std::pair<uint32_t, const char*>>& keys) {
    MovesTheHighlight(
        m_tour, [this](uint32_t key) { m_tour.Press(key); }, keys);
  }

 protected:
  void Open(const Stop& stop, const Column* column) override {
    if (stop.key >= u'a' && stop.key <= u'z') return m_tour.Letter(char(stop.key));
    if (stop.key) return m_tour.Press(stop.key, stop.key);
    const int steps = StepsTo(stop, column);
    for (int step = 0; step < std::abs(steps); ++step)
      m_tour.Press(steps > 0 ? plat::vk::Down : plat::vk::Up);
    m_tour.Press(plat::vk::Return, 13);
  }
  void Close(const Stop& stop, Leave way) override {
    switch (way) {
      case Leave::Stay:
        return;
      case Leave::Back:
      case Leave::CutShort:
        return m_tour.Press(plat::vk::Escape, 27);
      case Leave::Ok:
        return m_tour.Press(plat::vk::Return, 13);
      case Leave::AnyInput:
        return m_tour.Press(plat::vk::Space, u' ');
      case Leave::Through:
        // The key's code is its character (Enter, Space).
        return m_tour.Until(
            stop.left.front(),
            [key = stop.throughKey] {
              Key(key, true, key);
              Key(key, false);
            },
            stop.every);
      case Leave::End:
        return m_tour.Do("Enter", [] {
          Key(plat::vk::Return, true, u'\r');
          Key(plat::vk::Return, false);
        });
    }
  }
};

// Mouse clicks: on a stop's button; through the conversation and the scene below the
// screens' buttons; anywhere to close the short message or cut the cut scene short.
class ClicksDriver : public Driver {
 public:
  explicit ClicksDriver(Tour& tour) : Driver(tour, kClicks, "click") {}
  // A click, in one frame, below the middle of the 1024 x 768 layout.
  static void ClickBelow() {
    for (plat::MessageKind kind : {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                   plat::MessageKind::LButtonUp})
      MouseAt(kind, LayoutOffset() + 512, 600);
  }

 protected:
  void Open(const Stop& stop, const Column*) override { m_tour.ClickWidget(stop.button); }
  void Close(const Stop& stop, Leave way) override {
    switch (way) {
      case Leave::Stay:
        return;
      case Leave::Back:
      case Leave::Ok:
        return m_tour.ClickWidget(stop.leaveButton);
      case Leave::AnyInput:
        return m_tour.Click(100, 100);
      case Leave::Through:
        return m_tour.Until(stop.left.front(), ClickBelow, stop.every);
      case Leave::CutShort:
        m_tour.Click(512, 400);
        return m_tour.Logged("Demo cut scene: skipped by a click");
      case Leave::End:
        return m_tour.Do("a click on " + cString(stop.leaveButton).ToUTF8(),
                         [button = stop.leaveButton] {
                           for (plat::MessageKind kind :
                                {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                 plat::MessageKind::LButtonUp})
                             Mouse(kind, button);
                         });
    }
  }
};

// The virtual pad: a stop's pad button, or the d-pad and A; B backs out, A is OK and moves
// the conversation and the scene on.
class PadDriver : public Driver {
 public:
  PadDriver(Tour& tour, plat::VirtualPad* pad) : Driver(tour, kPad, "pad"), m_pad(pad) {}
  void Press(Button button) { m_tour.Pad(m_pad, button); }
  void Highlights(const std::vector<std::pair<Button, const char*>>& buttons) {
    MovesTheHighlight(
        m_tour, [this](Button button) { Press(button); }, buttons);
  }

 protected:
  void Open(const Stop& stop, const Column* column) override {
    if (stop.pad) return Press(*stop.pad);
    const int steps = StepsTo(stop, column);
    for (int step = 0; step < std::abs(steps); ++step)
      Press(steps > 0 ? Button::DPadDown : Button::DPadUp);
    Press(Button::A);
  }
  void Close(const Stop& stop, Leave way) override {
    switch (way) {
      case Leave::Stay:
        return;
      case Leave::Back:
        return Press(Button::B);
      case Leave::Ok:
      case Leave::AnyInput:
      case Leave::CutShort:
        return Press(Button::A);
      case Leave::Through:
        // A pressed every other call: down, then up.
        m_tour.Until(
            stop.left.front(),
            [pad = m_pad, down = false]() mutable {
              down = !down;
              pad->SetButton(Button::A, down);
            },
            stop.every / 2);
        return m_tour.Do("A up", [pad = m_pad] { pad->SetButton(Button::A, false); });
      case Leave::End:
        return m_tour.Do("A", [pad = m_pad] { pad->SetButton(Button::A, true); });
    }
  }

 private:
  plat::VirtualPad* m_pad;
};

// The game run through a walk's steps, then its log, checked: the run ended by the quit
// question's yes with every step taken, no script error, and the main menu's buttons
// pressed in the order of the stops.
std::string RunTheWalk(DemoRun& run, TestGame& game, const Tour& tour,
                       const std::string& mainMenuLines) {
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = run.Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(Lines(log, "Main menu: "), mainMenuLines);
  return log;
}

using When = Driver::When;

// The tour by keys alone; it checks a screenshot of each screen's own content.
TEST_F(DemoTourTest, KeysVisitEveryStopAndLeaveEach) {
  TestGame game;
  Tour tour(*this, game);
  KeysDriver keys(tour);
  keys.At("main menu", When::Opened, [&tour] {
    tour.Shot("main menu", [](const Shot& shot) {
      // The 400 x 480 panel in the middle of the screen, its eleven buttons.
      EXPECT_TRUE(Close(shot.Rgb(205, 200), kPanel));
      EXPECT_TRUE(Close(shot.Rgb(435, 200), kPanel));
      EXPECT_FALSE(Close(shot.Rgb(150, 200), kPanel));
      // Continue is highlighted, the others at rest.
      EXPECT_TRUE(Close(shot.Rgb(262, 133), kHighlight));
      for (int button = 1; button < 11; ++button)
        EXPECT_TRUE(Close(shot.Rgb(262, 133 + button * 45 / 2), kButton)) << button;
    });
  });
  // The world: S saves, L loads, Escape goes back.
  keys.At("world", When::Opened, [&tour] {
    tour.Rest(40);
    tour.Shot("world", [](const Shot& shot) {
      // The beacon's sparks over the sky above its top (additive: red saturates, blue stays
      // below the white of the beam beside them), and the beam's white middle.
      EXPECT_GT(Count(shot, 440, 150, 600, 262,
                      [](uint32_t c) { return (c >> 16 & 0xFF) >= 250 && (c & 0xFF) < 235; }),
                200);
      EXPECT_GT(
          Count(shot, 100, 190, 300, 245, [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; }),
          100);
      // The Save, Load and Back buttons at the bottom right.
      for (int x : {676, 804, 932}) EXPECT_TRUE(Close(shot.Rgb(S(x), S(724)), kButton)) << x;
    });
  });
  // The conversation, in front of its own backdrop, pressed through to its end by Enter.
  keys.At("conversation", When::Opened, [&tour] {
    tour.Rest(80);
    tour.Shot("conversation", [](const Shot& shot) {
      EXPECT_TRUE(Close(shot.Rgb(320, 20), 0x101418u)) << "the top bar";
      EXPECT_TRUE(Close(shot.Rgb(320, 460), 0x101418u)) << "the bottom bar";
      EXPECT_TRUE(Close(shot.Rgb(420, 170), 0x90C0F0u)) << "the window of the hall";
      EXPECT_TRUE(Close(shot.Rgb(497, 228), 0xE8E8E8u)) << "the sage's beard";
      EXPECT_TRUE(Close(shot.Rgb(250, 100), 0x23344Cu)) << "the speech bubble";
      // Its own black backdrop where the main menu's panel lies below it.
      EXPECT_TRUE(Close(shot.Rgb(300, 370), 0x000000u, 4)) << "the backdrop";
    });
  });
  // The scripted scene: its sky fades in over two seconds above its text, and the scene
  // holds at three seconds; Space moves it on past its pause, and it ends by itself.
  keys.At("scene", When::Opened, [&tour] {
    tour.Rest(240);
    tour.Shot("scripted scene", [](const Shot& shot) {
      // The moon of the sky (its middle at x 669, y 274 of the layout).
      EXPECT_TRUE(Close(shot.Rgb(S(669), S(274)), 0xF4E8C0u));
      // The night sky over the picture's upper half.
      EXPECT_GT(Count(shot, S(260), S(214), S(600), S(300),
                      [](uint32_t c) { return Close(c, 0x101830u, 16); }),
                S(340) * S(86) / 2);
      // Black between the picture and the screen's top, where the main menu lies below.
      EXPECT_EQ(Count(shot, S(320), S(150), S(704), S(200), [](uint32_t c) { return !Dark(c); }),
                0);
    });
  });
  // The cut scene; Escape ends it.
  keys.At("cut scene", When::Opened, [&tour] {
    tour.Rest(40);
    tour.Shot("cut scene", [](const Shot& shot) {
      EXPECT_TRUE(Close(shot.Rgb(195, 195), 0xFFF0A0u)) << "the sun of the first slide";
      EXPECT_TRUE(Close(shot.Rgb(300, 280), 0x4A8A3Au)) << "its field";
      EXPECT_TRUE(Close(shot.Rgb(300, 60), 0x91AED0u)) << "its sky";
      // Black below the slide, where the main menu lies below.
      EXPECT_EQ(Count(shot, S(320), S(528), S(704), S(592), [](uint32_t c) { return !Dark(c); }),
                0);
    });
  });
  // The dialogs, worked by Up, Down and Enter.
  keys.At("dialogs", When::Opened, [&tour] {
    tour.Shot("dialogs", [](const Shot& shot) {
      EXPECT_TRUE(Close(shot.Rgb(262, S(240)), kHighlight)) << "Message, highlighted";
      EXPECT_TRUE(Close(shot.Rgb(262, S(290)), kButton)) << "Short message";
      EXPECT_TRUE(Close(shot.Rgb(262, S(480)), kButton)) << "Back";
      EXPECT_TRUE(Close(shot.Rgb(S(350), S(444)), kPanel)) << "the panel beside its buttons";
    });
  });
  // The yes/no screen again: the arrows and Tab move the highlight between Yes and No, and
  // Enter presses No where it lies.
  keys.At("yes/no, No highlighted", When::Opened, [&tour, &keys] {
    tour.Do("the highlight on Yes", [] { EXPECT_EQ(Highlighted(), "butt_yes"); });
    keys.Highlights({{plat::vk::Right, "butt_no"},
                     {plat::vk::Right, "butt_no"},
                     {plat::vk::Left, "butt_yes"},
                     {plat::vk::Left, "butt_yes"},
                     {plat::vk::Down, "butt_no"},
                     {plat::vk::Up, "butt_yes"},
                     {plat::vk::Tab, "butt_no"}});
    tour.Shot("the yes/no screen, No highlighted", [](const Shot& shot) {
      // Its buttons at (332, 434) and (552, 434) of the layout, 140 x 32: left of their
      // captions.
      EXPECT_TRUE(Close(shot.Rgb(S(345), S(440)), kButton)) << "Yes";
      EXPECT_TRUE(Close(shot.Rgb(S(565), S(440)), kHighlight)) << "No";
    });
  });
  // The window mode and the music chosen anew, then cancelled: the options screen shows
  // them as they were at its next opening, and OK there applies those.
  keys.At("the dialogs' options", When::Opened, [&tour, &keys] {
    keys.Presses({plat::vk::Down, plat::vk::Right, plat::vk::Down, plat::vk::Right});
    tour.Do("full screen and the music at its loudest, chosen", [] {
      EXPECT_EQ(FrontScreen()->get_text(cString(u"scrolltext_screen")).ToUTF8(), "Full screen");
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_music")).ToUTF8(), "100%");
    });
  });
  // The widget gallery, its lists and progress bar filled.
  keys.At("gallery", When::Opened, [&tour, &keys] {
    tour.Shot("widget gallery", [](const Shot& shot) {
      // The list box's five items in white with the second highlighted, the drop list's
      // choice, and the progress bar seven tenths full.
      auto white = [](uint32_t c) {
        return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
      };
      EXPECT_GT(Count(shot, 278, 138, 360, 200, white), 80) << "the list's items";
      EXPECT_TRUE(Close(shot.Rgb(340, 157), 0x40608Cu)) << "the list's highlighted item";
      EXPECT_GT(Count(shot, 408, 134, 500, 148, white), 10) << "the drop list's choice";
      const int fill =
          Count(shot, 276, 256, 394, 268, [](uint32_t c) { return Close(c, 0x40C060u); });
      EXPECT_GT(fill, 450) << "the bar's fill";
      EXPECT_LT(fill, 700) << "the bar's fill";
      EXPECT_TRUE(Close(shot.Rgb(385, 262), 0x182838u)) << "the bar's empty end";
      // The labels of the two edit boxes, left of them.
      EXPECT_GT(Count(shot, S(212), S(304), S(268), S(328), white), 10) << "Name";
      EXPECT_GT(Count(shot, S(212), S(339), S(268), S(363), white), 10) << "Town";
    });
    // Every control by keys: the highlight starts on OK; Down goes on to Reset, the two
    // halves and Close, then round to the check box (Enter toggles it), the radio buttons
    // (Enter selects), the edit boxes (Enter starts typing, Enter ends it), the list, the
    // three scrollbars and the drop list (Left and Right step them); Reset puts everything
    // back, and OK, pressed by Enter, closes the gallery.
    auto gallery = [](const char16_t* widget) {
      return FrontScreen()->get_widget_value(cString(widget));
    };
    for (int down = 0; down < 4; ++down) tour.Press(plat::vk::Down);
    tour.Press(plat::vk::Return, 13);
    keys.Presses({plat::vk::Tab, plat::vk::Down});
    tour.Press(plat::vk::Space, u' ');
    tour.Press(plat::vk::Down);
    tour.Press(plat::vk::Return, 13);
    tour.Letter('a');
    tour.Letter('b');
    tour.Press(plat::vk::Return, 13);
    keys.Presses({plat::vk::Down, plat::vk::Down, plat::vk::Right, plat::vk::Right});
    for (int scrollbar = 0; scrollbar < 3; ++scrollbar)
      keys.Presses({plat::vk::Down, plat::vk::Left, plat::vk::Left, plat::vk::Right});
    keys.Presses({plat::vk::Down, plat::vk::Right});
    tour.Do("the gallery's controls as the keys left them", [gallery] {
      Menu* screen = FrontScreen();
      ASSERT_EQ(cString(screen->GetName()).ToUTF8(), "Widgets");
      EXPECT_EQ(gallery(u"chk_sound"), 1);
      EXPECT_EQ(gallery(u"radio_easy"), 0);
      EXPECT_EQ(gallery(u"radio_hard"), 1);
      EXPECT_EQ(screen->get_text(cString(u"edit_name")).ToUTF8(), "ab");
      EXPECT_EQ(screen->get_list_value(cString(u"list_items")), 3) << "Rope";
      EXPECT_EQ(gallery(u"scroll_items"), 1);
      EXPECT_EQ(gallery(u"scroll_prop"), 1);
      EXPECT_EQ(gallery(u"scroll_volume"), 6) << "7, two steps back, one on";
      EXPECT_EQ(screen->get_progress(cString(u"bar_load")), 6) << "the bar follows it";
      EXPECT_EQ(screen->get_list_value(cString(u"drop_mode")), 1) << "Puzzle";
    });
    // Down to OK; Right along the row to Reset and the two halves, where Right moves the
    // bar on; Up back to Reset, whose Enter puts everything back; Up to OK, whose Enter
    // (the gallery's leaving) closes the gallery.
    keys.Presses({plat::vk::Down, plat::vk::Right, plat::vk::Right, plat::vk::Right});
    tour.Do("the halves moved the bar", [gallery] {
      EXPECT_EQ(gallery(u"scroll_volume"), 7);
      EXPECT_EQ(FrontScreen()->get_progress(cString(u"bar_load")), 7);
    });
    tour.Press(plat::vk::Up);
    tour.Press(plat::vk::Return, 13);
    tour.Do("the gallery as it opened", [gallery] {
      Menu* screen = FrontScreen();
      EXPECT_EQ(gallery(u"chk_sound"), 0);
      EXPECT_EQ(gallery(u"radio_easy"), 1);
      EXPECT_EQ(gallery(u"scroll_prop"), 0);
      EXPECT_EQ(screen->get_list_value(cString(u"list_items")), 1) << "Shield";
    });
    tour.Press(plat::vk::Up);
  });
  // The options, by their volume labels in percent, worked by keys: Down goes from the
  // resolution to the window mode (Right and Left step it there and back), the music and
  // the effects, whose lists Left and Right step and which stop at their ends: the music
  // at its loudest stays there; Enter on OK keeps and saves the choices.
  keys.At("options, kept", When::Opened, [&tour, &keys] {
    tour.Shot("options", [](const Shot& shot) {
      // The window mode's arrow buttons; the music's and the effects' drop lists.
      for (int y : {210, 240, 270}) {
        EXPECT_TRUE(Close(shot.Rgb(309, y), kButton)) << y;
        EXPECT_TRUE(Close(shot.Rgb(430, y), kButton)) << y;
      }
      EXPECT_TRUE(Close(shot.Rgb(200, 300), kPanel));
    });
    auto shows = [](const char16_t* list) {
      return FrontScreen()->get_list_option(cString(list)).ToUTF8();
    };
    tour.Do("the choices cancelled on the dialogs' options gone", [] {
      EXPECT_EQ(FrontScreen()->get_text(cString(u"scrolltext_screen")).ToUTF8(), "Windowed");
    });
    keys.Presses({plat::vk::Right, plat::vk::Left, plat::vk::Down, plat::vk::Right, plat::vk::Left,
                  plat::vk::Down});
    tour.Do("the music at 80 %", [shows] { EXPECT_EQ(shows(u"drop_music"), "80%"); });
    tour.Press(plat::vk::Right);
    tour.Do("the music at its loudest", [shows] { EXPECT_EQ(shows(u"drop_music"), "100%"); });
    tour.Press(plat::vk::Right);
    tour.Do("still at its loudest", [shows] { EXPECT_EQ(shows(u"drop_music"), "100%"); });
    keys.Presses({plat::vk::Down, plat::vk::Left});
    tour.Do("the effects a step down", [shows] { EXPECT_EQ(shows(u"drop_sfx"), "60%"); });
    // The window mode stepped to full screen; Down to OK.
    keys.Presses({plat::vk::Up, plat::vk::Up, plat::vk::Right});
    for (int down = 0; down < 3; ++down) tour.Press(plat::vk::Down);
  });
  // OK asks whether to keep the new mode: the keys move the highlight between Keep and
  // Revert, and Enter on Revert brings the window back.
  keys.At("options, kept", When::Left, [&tour, &keys] {
    RevertTheNewMode(
        tour,
        [&tour, &keys] {
          keys.Highlights({{plat::vk::Right, "btn_no"}});
          tour.Shot("the display confirmation, Revert highlighted", [](const Shot& shot) {
            // Full screen: the frame is the display's; its buttons where the yes/no screen
            // has them.
            const auto at = [&shot](int x, int y) {
              return shot.Rgb(x * shot.width / 1024, y * shot.height / 768);
            };
            EXPECT_TRUE(Close(at(345, 440), kButton)) << "Keep";
            EXPECT_TRUE(Close(at(565, 440), kHighlight)) << "Revert";
          });
          keys.Highlights({{plat::vk::Left, "btn_yes"},
                           {plat::vk::Down, "btn_no"},
                           {plat::vk::Tab, "btn_yes"},
                           {plat::vk::Up, "btn_no"}});
        },
        [&tour] { tour.Press(plat::vk::Return, 13); });
  });
  keys.Walk();
  RunTheWalk(*this, game, tour,
             "butt_world butt_conversation butt_scene butt_cutscene butt_dialogs butt_widgets "
             "butt_options butt_quit quit answered true ");
  // The music at its loudest (75 of the option's values), the effects a step down.
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("\"music\" 75"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"sfx\" 60"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"screen\" 1"), std::string::npos) << settings;
}

// The tour by mouse clicks alone: every stop is opened, worked and left by clicking, the
// conversation and the scene clicked through, the cut scene cut short by a click, the
// popups shown by a right click and closed by moving away from their button, the
// gallery's controls and the options' lists clicked, and Quit answered by a click on Yes.
TEST_F(DemoTourTest, ClicksAloneVisitEveryStopAndLeaveEach) {
  // Sessions of this run on ports of its own, so that its search finds no other test's.
  setenv("VANTRELL_NET_PORT_BASE", std::to_string(40000 + getpid() % 1500 * 16).c_str(), 1);
  TestGame game;
  Tour tour(*this, game);
  ClicksDriver clicks(tour);
  // In the world, a click on the sage opens the conversation, clicked through to its end.
  clicks.At("continue", When::Leaving, [&tour] {
    tour.Click(400, 468);
    tour.Logged("Demo conversation: opening Assets/Conversations/Demo.xml from the world");
    tour.Until("Demo conversation: closed (true)", ClicksDriver::ClickBelow);
    tour.Front("World");
  });
  // A right click shows a button's popup, which goes when the pointer leaves the button.
  clicks.At("dialogs", When::Opened, [&tour] {
    tour.RightClickWidget(u"butt_yesno");
    tour.Logged("Dialogs demo: popup butt_yesno at");
    tour.Rest(40);
    tour.MoveTo(100, 700);
    tour.Logged("Dialogs demo: popup closed (left its button)");
  });
  // The gallery: the check box, a radio button and the right half of the two-text button
  // clicked, then Reset (the plain button) puts them back; Close goes back.
  clicks.At("gallery", When::Opened, [&tour] {
    tour.ClickWidget(u"chk_sound");
    tour.ClickWidget(u"radio_hard");
    // The right half of the two-text button (at (462, 564) of the layout, 200 x 32).
    tour.Click(462 + 150, 580);
    tour.Do("the gallery's controls as the clicks left them", [] {
      Menu* screen = FrontScreen();
      EXPECT_EQ(screen->get_widget_value(cString(u"chk_sound")), 1);
      EXPECT_EQ(screen->get_widget_value(cString(u"radio_hard")), 1);
      EXPECT_EQ(screen->get_widget_value(cString(u"radio_easy")), 0);
      EXPECT_EQ(screen->get_progress(cString(u"bar_load")), 8) << "the right half: one on";
    });
    tour.ClickWidget(u"btn_plain");
    tour.Do("the gallery as it opened", [] {
      Menu* screen = FrontScreen();
      EXPECT_EQ(screen->get_widget_value(cString(u"chk_sound")), 0);
      EXPECT_EQ(screen->get_widget_value(cString(u"radio_easy")), 1);
      EXPECT_EQ(screen->get_progress(cString(u"bar_load")), 7);
    });
  });
  // The options: the effects' list opened by a click and its second choice (20 %) clicked,
  // then Cancel; at the next opening the effects are as they were (80 %). The music's list
  // opened by a click and its last choice (100 %) clicked, kept by OK with the effects as
  // they were.
  clicks.At("options, cancelled", When::Opened, [&tour] {
    tour.ClickWidget(u"drop_sfx");
    // The list's rows below the box (at 430 to 454 in the layout): its top strip of 8, then
    // six rows of 20; the second's middle.
    tour.Click(602, 454 + 8 + 20 + 10);
    tour.Do("the effects at 20 %", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_sfx")).ToUTF8(), "20%");
    });
  });
  clicks.At("options, kept", When::Opened, [&tour] {
    tour.Do("the effects as they were", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_sfx")).ToUTF8(), "80%");
    });
    tour.ClickWidget(u"drop_music");
    // The list's rows below the box (at 382 to 406 in the layout): its top strip of 8,
    // then six rows of 20; the sixth's middle.
    tour.Click(602, 406 + 8 + 5 * 20 + 10);
    tour.Do("the music at its loudest", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_music")).ToUTF8(), "100%");
    });
  });
  clicks.Walk();
  RunTheWalk(*this, game, tour,
             "butt_continue butt_conversation butt_scene butt_cutscene butt_dialogs butt_widgets "
             "butt_options butt_options butt_host butt_join butt_quit quit answered true ");
  unsetenv("VANTRELL_NET_PORT_BASE");
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("\"music\" 75"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"sfx\" 80"), std::string::npos) << settings;
}

// The tour by the virtual pad alone: the d-pad moves the highlight, A presses it, B ends
// each screen; A moves the conversation and the scene on, X and Y save and load in the
// world, Y shows a popup on the dialogs screen and another button closes it. Back on the
// main menu, the highlight is on the button that opened the screen; B there asks whether
// to quit, and A answers yes.
TEST_F(DemoTourTest, ThePadVisitsEveryStopAndLeavesEach) {
  plat::VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << plat::VirtualPad::Error();
  TestGame game;
  Tour tour(*this, game);
  PadDriver driver(tour, &pad);
  driver.At("dialogs", When::Opened, [&tour, &driver] {
    driver.Press(Button::Y);
    tour.Logged("Dialogs demo: popup butt_message at");
    driver.Press(Button::X);
    tour.Logged("Dialogs demo: popup closed (pad)");
  });
  // The yes/no screen again: the d-pad moves the highlight between Yes and No, and A
  // presses No where it lies.
  driver.At("yes/no, No highlighted", When::Opened, [&driver] {
    driver.Highlights({{Button::DPadRight, "butt_no"},
                       {Button::DPadRight, "butt_no"},
                       {Button::DPadLeft, "butt_yes"},
                       {Button::DPadDown, "butt_no"},
                       {Button::DPadUp, "butt_yes"}});
    driver.Press(Button::DPadRight);
  });
  // The window mode stepped to full screen by its > button and OK pressed; the question
  // whether to keep it is answered Revert by the d-pad and A.
  driver.At("options, kept", When::Opened, [&tour, &driver] {
    driver.Press(Button::DPadDown);
    driver.Press(Button::A);
    for (int down = 0; down < 3; ++down) driver.Press(Button::DPadDown);
    tour.Do("the highlight on OK", [] { EXPECT_EQ(Highlighted(), "butt_done"); });
  });
  driver.At("options, kept", When::Left, [&tour, &driver] {
    RevertTheNewMode(
        tour,
        [&driver] {
          driver.Highlights({{Button::DPadRight, "btn_no"},
                             {Button::DPadLeft, "btn_yes"},
                             {Button::DPadUp, "btn_no"}});
        },
        [&driver] { driver.Press(Button::A); });
  });
  driver.Walk();
  const std::string log =
      RunTheWalk(*this, game, tour,
                 "butt_world butt_conversation butt_scene butt_cutscene butt_dialogs "
                 "butt_widgets butt_options butt_options butt_quit quit answered true ");
  EXPECT_NE(log.find("Options: closed false"), std::string::npos);
}

// The text after the first occurrence of the prefix, to the end of its line.
std::string After(const std::string& log, const std::string& prefix) {
  const size_t at = log.find(prefix);
  if (at == std::string::npos) return std::string();
  const size_t start = at + prefix.size();
  return log.substr(start, log.find_first_of("\r\n", start) - start);
}

// A save made in the world is what Continue loads after a restart: the walker's place and
// walk, the looper's step and the conversations held.
TEST_F(DemoTourTest, ContinueLoadsTheSaveOfThePreviousRun) {
  const std::string logFile = m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt";
  {
    TestGame game;
    Tour tour(*this, game);
    tour.Front("MainMenu");
    tour.Letter('w');
    tour.Front("World");
    tour.Rest(40);
    tour.Letter('s');
    tour.Logged("World: saved walker at");
    tour.Press(plat::vk::Escape, 27);
    tour.Front("MainMenu");
    // The window closed: the stock menus (the yes/no screen of Quit among them) stay
    // unopened for the next run in this process.
    tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
    EXPECT_EQ(RunGame(game), 0);
    EXPECT_EQ(tour.Unfinished(), "");
  }
  const std::string saved = After(Log(), "World: saved ");
  ASSERT_NE(saved, "");
  std::filesystem::remove(logFile);
  Restart();
  {
    TestGame game;
    Tour tour(*this, game);
    tour.Front("MainMenu");
    tour.Letter('c');
    tour.Logged("World: loaded walker at");
    tour.Logged("Notice: Saved game loaded");
    tour.Front("World");
    tour.Press(plat::vk::Escape, 27);
    tour.Front("MainMenu");
    tour.Quit();
    EXPECT_EQ(RunGame(game), 0);
    EXPECT_EQ(tour.Unfinished(), "");
  }
  const std::string log = Log();
  EXPECT_EQ(After(log, "World: loaded "), saved) << log;
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
}

// The first visit of the world, by Continue without a save, on a machine where each frame
// of the load takes a second (the clock moves on by a second a frame while the loading
// sign is up): the sign is drawn before the world is built (over the main menu), stays in
// front while the world draws its first frames, and the notice of the missing save, shown
// while the world loaded, starts its time when the world shows, so that it is still up
// once the sign has gone.
TEST_F(DemoTourTest, TheFirstWorldVisitShowsTheLoadingSignBeforeItsLoad) {
  TestGame game;
  Tour tour(*this, game);
  const std::function<void()> tourFrame = game.m_onFrame;
  game.m_onFrame = [tourFrame] {
    tourFrame();
    if (FrontMenu() == "Loading") FakeNow() += 1000;
  };
  // The sign's panel in the middle of the screen (320 x 96 at (352, 336) of the layout).
  auto sign = [](const Shot& shot) {
    return Count(shot, S(362), S(346), S(662), S(422),
                 [](uint32_t c) { return Close(c, 0x3A5F8Fu, 40); });
  };
  tour.Front("MainMenu");
  // The key pressed and released in one frame: the next step watches the frames that
  // follow it.
  tour.Do("C", [] {
    Key('C', true, u'c');
    Key('C', false);
  });
  bool built = true;
  tour.ShotWhen(
      "the sign, before the world is built",
      [this, &built] {
        if (FrontMenu() != "Loading") return false;
        built = Log().find("World: building") != std::string::npos;
        return true;
      },
      [&built, sign](const Shot& shot) {
        EXPECT_FALSE(built) << "the world was built before the sign was drawn";
        EXPECT_GT(sign(shot), S(300) * S(76) / 2);
        // The main menu's panel beside it, the world not yet there.
        EXPECT_TRUE(Close(shot.Rgb(S(330), S(200)), kPanel));
      });
  tour.ShotWhen(
      "the sign over the world",
      [this] {
        return FrontMenu() == "Loading" && Log().find("World demo opened") != std::string::npos;
      },
      [sign](const Shot& shot) {
        EXPECT_GT(sign(shot), S(300) * S(76) / 2);
        EXPECT_FALSE(Close(shot.Rgb(S(330), S(200)), kPanel)) << "the main menu is gone";
      });
  tour.Logged("World: loaded");
  tour.Front("World");
  tour.Shot("the notice, still up", [](const Shot& shot) {
    // The notice's panel at the top of the layout (16 to 60).
    EXPECT_TRUE(Close(shot.Rgb(S(300), S(20)), kPanel)) << std::hex << shot.Rgb(S(300), S(20));
  });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_LT(log.find("World: loading"), log.find("World: building"));
  EXPECT_LT(log.find("Notice: No saved game yet"), log.find("World: loaded"));
}

// The world's beam lives ten minutes, and the world shows it for as long as it is open:
// with the clock moving on by a second a frame in the world, the beam is drawn past the
// end of the life of the one the world opened with, and no ended beam is touched.
TEST_F(DemoTourTest, TheWorldKeepsItsBeamPastTheBeamsLife) {
  TestGame game;
  Tour tour(*this, game);
  bool fast = false;
  const std::function<void()> tourFrame = game.m_onFrame;
  game.m_onFrame = [tourFrame, &fast] {
    tourFrame();
    if (fast && FrontMenu() == "World") FakeNow() += 1000 - 17;
  };
  // The beam's white middle left of the sage.
  auto beam = [](const Shot& shot) {
    return Count(shot, 100, 190, 300, 245, [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; });
  };
  int32_t opened = 0;
  tour.Front("MainMenu");
  tour.Letter('w');
  tour.Logged("World demo opened");
  tour.Front("World");
  tour.Do("the clock at the world's opening", [&opened] { opened = xGetGameClock().GetTime(); });
  tour.Shot("the beam", [beam](const Shot& shot) { EXPECT_GT(beam(shot), 100); });
  tour.Do("a second a frame", [&fast] { fast = true; });
  // Eleven minutes on: past the end of the first beam's ten minutes.
  tour.ShotWhen(
      "the beam eleven minutes on",
      [&opened] { return xGetGameClock().GetTime() - opened > 11 * 60 * 1000; },
      [beam](const Shot& shot) { EXPECT_GT(beam(shot), 100); });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR (beams)"), std::string::npos) << log;
}

// On SDL's offscreen display, which offers one mode (1024 x 768), with "-r 640x480": full
// screen, the game settles on the display's mode and its window covers the display;
// windowed, the window has the row's size. Either way the frame has the window's size and
// a click where it shows the World button presses it.
TEST_F(DemoTourTest, OnAOneModeDisplayTheFrameFillsTheWindowAndClicksHit) {
  struct Mode {
    bool windowed;
    int row, width, height;
  };
  for (const Mode mode : {Mode{false, 11, 1024, 768}, Mode{true, 5, 640, 480}}) {
    SCOPED_TRACE(mode.windowed ? "windowed" : "full screen");
    std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
        << "# settings: kind, name, value; one value a line\nnumber \"screen\" "
        << (mode.windowed ? 1 : 0) << "\n";
    // Read again, as a new process would; and the display options registered anew.
    ReadOptionsAnew();
    std::filesystem::remove_all(m_root + "/docs/Vantrell/Screenshots");
    int row = -1;
    plat::Rect client;
    TestGame game;
    Tour tour(*this, game);
    tour.Front("MainMenu");
    tour.Do("the mode", [&] {
      row = xGetPlatform()->GetResolution();
      client = plat::GetClientRect(xGetPlatform()->GetWindow());
    });
    tour.Shot("main menu", [mode](const Shot& shot) {
      EXPECT_EQ(shot.width, mode.width);
      EXPECT_EQ(shot.height, mode.height);
      // The main menu's panel, 400 wide in the middle of the 1024 x 768 layout.
      EXPECT_TRUE(Close(shot.Rgb(mode.width * 328 / 1024, mode.height * 320 / 768), kPanel));
      EXPECT_FALSE(Close(shot.Rgb(mode.width * 240 / 1024, mode.height * 320 / 768), kPanel));
    });
    tour.ClickWidget(u"butt_world");
    tour.Logged("World demo opened");
    tour.Front("World");
    tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
    EXPECT_EQ(RunGame(game), 0);
    EXPECT_EQ(tour.Unfinished(), "");
    EXPECT_EQ(row, mode.row);
    EXPECT_EQ(client.right, mode.width);
    EXPECT_EQ(client.bottom, mode.height);
    Restart();
  }
  ReadOptionsAnew();
}

// From the main menu, by clicks: the options opened, the window mode stepped on by its >
// button and OK pressed; the question whether to keep the new mode in front.
void ClickToANewMode(Tour& tour) {
  tour.ClickWidget(u"butt_options");
  tour.Front("OptionsMenu");
  tour.ClickWidget(u"scrollforward_screen");
  tour.ClickWidget(u"butt_done");
  tour.Front("TimerMenu");
}

// The pad or the pointer moves the highlight of a screen the keys work (the options, the
// display confirmation, the Quit question): Enter then presses the button the screen shows
// highlighted, and the arrows move on from it, not from where the keys last left it.
TEST_F(DemoTourTest, EnterAndTheArrowsGoFromTheHighlightThePadOrThePointerMoved) {
  plat::VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << plat::VirtualPad::Error();
  TestGame game;
  Tour tour(*this, game);
  tour.Front("MainMenu");

  // The pointer rests on OK, Right moves to Cancel, Enter presses Cancel.
  tour.ClickWidget(u"butt_options");
  tour.Front("OptionsMenu");
  tour.Do("the pointer on OK", [] { Mouse(plat::MessageKind::MouseMove, u"butt_done"); });
  tour.Rest(5);
  tour.Do("OK highlighted by the pointer", [] { EXPECT_EQ(Highlighted(), "butt_done"); });
  tour.Press(plat::vk::Right);
  tour.Do("Cancel highlighted", [] { EXPECT_EQ(Highlighted(), "butt_cancel"); });
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Options: closed false");
  tour.Front("MainMenu");

  // A new mode: the pad moves to Revert, Enter reverts it.
  ClickToANewMode(tour);
  tour.Pad(&pad, Button::DPadRight);
  tour.Do("Revert highlighted by the pad", [] { EXPECT_EQ(Highlighted(), "btn_no"); });
  tour.Press(plat::vk::Return, 13);
  tour.Front("MainMenu");
  tour.Do("windowed again", [] { EXPECT_TRUE(xGetPlatform()->IsWindowed()); });

  // The Quit question, No highlighted by the pad and then by the pointer: Enter answers no.
  const std::pair<const char*, std::function<void()>> toNo[] = {
      {"the pad", [&tour, &pad] { tour.Pad(&pad, Button::DPadRight); }},
      {"the pointer",
       [&tour] {
         tour.Do("the pointer on No", [] { Mouse(plat::MessageKind::MouseMove, u"butt_no"); });
         tour.Rest(5);
       }},
  };
  for (const auto& move : toNo) {
    tour.Press(plat::vk::Escape, 27);
    tour.Front("YesNoMenu");
    move.second();
    tour.Do(std::string("No highlighted by ") + move.first,
            [] { EXPECT_EQ(Highlighted(), "butt_no"); });
    tour.Press(plat::vk::Return, 13);
    tour.Rest(60);
    tour.Do(std::string("still running after Enter on No highlighted by ") + move.first,
            [] { EXPECT_EQ(FrontMenu(), "MainMenu"); });
  }
  tour.Quit();
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  ReadOptionsAnew();
}

// The options screen took the game from windowed to full screen and saved it on OK; the
// window closed while "Keep this display mode?" counted down. The quit refused the new
// mode: the settings the next start reads say windowed again.
TEST_F(DemoTourTest, AQuitWhileANewModeAwaitsItsConfirmationKeepsTheModeBefore) {
  const std::string settings = m_root + "/config/Morvane/Vantrell/settings";
  TestGame game;
  Tour tour(*this, game);
  tour.Front("MainMenu");
  ClickToANewMode(tour);
  tour.Do("the new mode saved", [&settings] {
    EXPECT_FALSE(xGetPlatform()->IsWindowed());
    EXPECT_NE(apptest::ReadFile(settings).find("number \"screen\" 0"), std::string::npos);
  });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string saved = apptest::ReadFile(settings);
  EXPECT_NE(saved.find("number \"screen\" 1"), std::string::npos) << saved;
  EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
  ReadOptionsAnew();
}

}  // namespace
