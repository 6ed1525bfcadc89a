#pragma once
// The tours of the main menu's stops (tests/app/DemoTour.h plays the game): one table of
// the stops, walked by each of three inputs (keys alone, mouse clicks alone, the virtual pad
// alone), each driver opening and leaving every stop its own way; what a tour does or
// checks beyond the table are its driver's extras. The drivers and their tours are
// DemoKeysTourTest.cpp, DemoClicksTourTest.cpp and DemoPadTourTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/DemoTour.h"

namespace demotour {

using DemoTourTest = DemoRun;

// Where a point of the 1024 x 768 layout lies in a 640 x 480 screenshot.
inline int S(int layout) { return layout * 5 / 8; }

// The lines of the log that start with the prefix, each cut to the end of its line and
// followed by a space.
inline std::string Lines(const std::string& log, const std::string& prefix) {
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
inline void RevertTheNewMode(Tour& tour, const std::function<void()>& toRevert,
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
inline const Column kMainMenuColumn = {u"butt_continue", u"butt_world",    u"butt_conversation",
                                       u"butt_scene",    u"butt_cutscene", u"butt_dialogs",
                                       u"butt_widgets",  u"butt_options",  u"butt_host",
                                       u"butt_join",     u"butt_quit"};
inline const Column kDialogsColumn = {u"butt_message", u"butt_short", u"butt_yesno",
                                      u"butt_options", u"butt_back"};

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
inline const std::vector<Stop>& Stops() {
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
        // A window of another shape (800 x 480, 16:10) chosen and kept: the screens are read
        // anew for the wider layout, and the main menu keeps its highlight on Options.
        Stop{"options, a wider window", kEveryInput, u"butt_options", u'o'}
            .Shows("OptionsMenu", {})
            .LeftBy(Every(Leave::Ok), u"butt_done", {"Options: closed true"}),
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
  // Opening: right after the input that opens the stop, before its opening lines.
  enum class When { Opening, Opened, Leaving, Left };

  Driver(Tour& tour, Input input, std::string word)
      : m_tour(tour), m_input(input), m_word(std::move(word)) {}
  virtual ~Driver() = default;

  // An extra at a stop ("main menu" for the main menu, once it is up before the first).
  void At(const std::string& stop, When when, std::function<void()> extra) {
    m_extras[{stop, when}] = std::move(extra);
  }
  // The tour's steps: every stop the input visits, from the main menu up to the end.
  void Walk() {
    // The world's first frame shown (the first visit's: drawn first behind the loading
    // sign's cover) is the frame that takes the sign down: no frame shows the sign over
    // the world.
    m_tour.ShotOfFirstFrame(
        "the world's first frame shown", [] { return IsOpen("World") && !IsOpen("Loading"); },
        [](const Shot& shot) {
          EXPECT_LT(Count(shot, S(362), S(346), S(662), S(422),
                          [](uint32_t c) { return demotour::Close(c, kLoadingPanel, 16); }),
                    S(300) * S(76) / 10)
              << "the loading sign over the world";
        });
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
    Extras(stop.name, When::Opening);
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
    if (way == Leave::Stay) return;
    m_tour.Front(below);
    // Back on a column of buttons, its highlight is on the button that opened the stop,
    // however the keys or the pad pressed it (its letter too); the pointer's highlight
    // follows the pointer instead.
    if (column && m_input != kClicks) {
      m_tour.Do(stop.name + ": the highlight back on its button",
                [button = cString(stop.button).ToUTF8()] { EXPECT_EQ(Highlighted(), button); });
    }
  }

  Input m_input;
  std::string m_word;  // how the game's log calls the input
  std::map<std::pair<std::string, When>, std::function<void()>> m_extras;
  std::set<std::pair<std::string, When>> m_used;
  std::map<const Column*, int> m_highlighted;
};

// The display mode's question after OK on a window of another shape: kept by the input, then
// the main menu, read anew for the wider layout, in front, its highlight on Options (the
// button that opened the options) as the screenshot shows, not back on Continue.
inline void KeepTheWiderWindow(Tour& tour, const std::function<void()>& keep) {
  tour.Front("TimerMenu");
  keep();
  tour.Front("MainMenu");
  tour.Do("a window of 800 x 480", [] {
    EXPECT_EQ(xGetPlatform()->GetResolution(), 8);
    EXPECT_EQ(Highlighted(), "butt_options");
  });
  tour.Shot("the main menu after the display change", [](const Shot& shot) {
    ASSERT_EQ(shot.width, 800);
    // The 1024 x 768 layout in the middle of the wider 1228 x 768 screen: a point of a
    // button left of its word (430 across, its row's middle down) on the 800 x 480 frame.
    const auto button = [&shot](int row) {
      return shot.Rgb((102 + 430) * 800 / 1228, (144 + 64 + 36 * row + 15) * 480 / 768);
    };
    EXPECT_TRUE(Close(button(7), kHighlight)) << "Options, highlighted";
    EXPECT_TRUE(Close(button(0), kButton)) << "Continue, at rest";
  });
}

// The game run through a walk's steps, then its log, checked: the run ended by the quit
// question's yes with every step taken, no script error, and the main menu's buttons
// pressed in the order of the stops.
inline std::string RunTheWalk(DemoRun& run, TestGame& game, const Tour& tour,
                              const std::string& mainMenuLines) {
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = run.Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(Lines(log, "Main menu: "), mainMenuLines);
  return log;
}

using When = Driver::When;

}  // namespace demotour
