/*
 * Runs the conversation screen as a state machine driven by the timer and the player. OpenMenu
 * stores the request, OnOpen loads the conversation and starts the opening, and OnTimerMessage
 * ends the timed states. Finished steps and player input both go to Advance, which completes a
 * page, turns it or runs the next action; that action calls back into Talk, Fade, AddChar and the
 * like, which choose the next state and its end time. When no action is left the screen closes,
 * and Reset clears everything before it calls the callback.
 */
#include "menus/ConversationMenu.h"

#include <algorithm>
#include <cstdint>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "menus/Conversation.h"
#include "menus/ConversationMenuDefinition.h"
#include "menus/ConversationScreen.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/AudioAssets.h"
#include "script/LuaHost.h"
#include "ui/GamepadManager.h"

using namespace conversation_screen;

namespace {

// The widget id that OnButton compares; other buttons do nothing there.
constexpr int32_t kSkipButton = 10;
constexpr int kOpeningTime = 400;

// More than a log: it also runs a Lua garbage collection between the two lines, so removing the
// call changes when memory is freed.
void LogLuaMemory(const char* when) {
  xDebugPrintf("ConversationMenu::%s lua mem %d kb (pre)\n", when,
               static_cast<int>(LuaHost::GetMemoryInUse() / 1024));
  LuaHost::CollectGarbage();
  xDebugPrintf("ConversationMenu::%s lua mem %d kb (post)\n", when,
               static_cast<int>(LuaHost::GetMemoryInUse() / 1024));
}

// now + a time of the data (a negative one counts as 0), kept inside the clock's range.
int Later(int now, int time) {
  // The sum is made in 64 bits so that it can not wrap: 2147483000 + 1000 ends at 2147483647
  // instead of turning negative, which would end the state at once.
  const int64_t end = int64_t(now) + std::max(0, time);
  return int(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, end)));
}

}  // namespace

// Defined here rather than in the header because the unique_ptr member needs the complete
// Conversation type.
ConversationMenu::ConversationMenu() = default;

// Destroying the screen while a conversation is loaded still calls its callback, through Reset.
ConversationMenu::~ConversationMenu() { Reset(); }

int ConversationMenu::Now() { return xGetGameClock().GetTime(); }

// Everything is stored before Open, because OnOpen reads the file name, the hero kind and the
// backdrop names from the members.
void ConversationMenu::OpenMenu(const cString& file, const cString& secondName,
                                const cString& heroPortrait, const cString& heroKind,
                                const cString& location, const cString& backdrop0,
                                const cString& backdrop1, const Callback& callback, int originX,
                                int originY) {
  Initialize(Names().screenFile);
  SetCallback(callback);
  m_conversationFile = file;
  m_secondName = secondName;
  LoadHeroPortrait(heroPortrait);
  m_heroKind = heroKind;
  m_location = location;
  m_backdropNames[0] = backdrop0;
  m_backdropNames[1] = backdrop1;
  // The opening replaces it from the layout; a running conversation keeps its own.
  if (!IsOpen()) m_linesPerPage = 4;
  m_origin[0] = Clamp16(originX);
  m_origin[1] = Clamp16(originY);
  Open();
}

int32_t ConversationMenu::OnOpen() {
  LogLuaMemory("OnOpen");
  AssetSystem* assets = AssetSystem::GetInstance();
  for (int slot = 0; slot < 2; ++slot) {
    if (m_backdropNames[slot].GetLength() > 0) {
      m_backdrops[slot] = assets->GetAssetRef<AssetBitmapImage>(m_backdropNames[slot]);
    }
  }
  // Each opening starts with sheet 0, whatever bubble the previous conversation ended with.
  m_bubbleSheet = assets->GetAssetRef<AssetBitmap>(Names().bubbleSheets[0]);
  xDebugPrintf("Bubble BM %s!\n", GetBubbleSheet() ? "has been loaded" : "has not loaded");
  const std::shared_ptr<AssetFont> speechFont = m_speechFont.Get();
  // An asset that is there but holds no font counts as missing and is fetched again.
  if (!speechFont || !speechFont->GetFont()) {
    m_speechFont = assets->GetAssetRef<AssetFont>(Names().speechFont);
    const std::shared_ptr<AssetFont> found = m_speechFont.Get();
    if (!found || !found->GetFont())
      xAssertFailed("m_speechFont", "ConversationMenu couldnt find font_speech");
  }
  ShowEdgeIcons(false);
  m_speaker = 0;
  m_linesPerPage = Layout().GetLinesPerPage();

  m_conversation.reset(new Conversation());
  // Set before Load, since talk variants are dropped by hero kind while the actions are made. The
  // Clear inside Load leaves it alone.
  m_conversation->m_heroKind = m_heroKind;
  m_conversation->Load(m_conversationFile);
  // Comes after Load so that the opener's first backdrop wins over one the file gives for slot 0.
  if (m_backdropNames[0].GetLength() > 0) m_conversation->SetBackdrop(m_backdropNames[0], 0);
  for (int slot = 0; slot < 2; ++slot) {
    if (m_conversation->HasBackdrop(slot)) m_backdrops[slot] = m_conversation->GetBackdrop(slot);
  }
  // Without any backdrop in the conversation the screen runs in its mini form: no panel zoom, no
  // frame icons and no skip button. The second name passed by the opener is not counted here.
  m_mini = !m_conversation->HasBackdrop(0) && !m_conversation->HasBackdrop(1);
  if (m_mini) {
    m_backdrops[0].Reset();
    m_backdrops[1].Reset();
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (m_conversation->m_characters[slot].present) LoadPortrait(slot);
  }
  set_text_raw(Names().location, cString());
  set_text_raw(Names().help, cString());
  hide_widget(Names().helpIcon);

  if (m_mini) {
    const int width = VirtualWidth();
    // Moves the two sides apart from a layout 1024 wide. A width of 1280 gives -128 for slot 0 and
    // 128 for slot 1; a width of 1024 gives 0 for both.
    m_miniOffsets[0][0] = Clamp16(512 - width / 2);
    m_miniOffsets[0][1] = 128;
    m_miniOffsets[1][0] = Clamp16(width / 2 - 512);
    m_miniOffsets[1][1] = 128;
    ShowEdgeIcons(false);
    ShowFrameIcons(false);
    SetState(State::kBubbleOpening);
    hide_widget(Names().skipButton);
  } else {
    m_miniOffsets[0][0] = m_miniOffsets[0][1] = 0;
    m_miniOffsets[1][0] = m_miniOffsets[1][1] = 0;
    ShowFrameIcons(true);
    SetState(State::kOpening);
    activate_widget(Names().skipButton);
    activate_widget(Names().help);
  }
  asset::sound::play(Names().openSound);
  xDebugPrintf("Conversation menu using background: %s!\n",
               m_backdrops[0].IsSet() ? m_backdropNames[0].ToUTF8().c_str() : "Invalid");
  if (m_mini) {
    // The first action starts at once; a run of instantaneous ones continues here.
    StepConversation();
    if (m_pendingAdvance) Advance();
  }
  return 1;
}

int32_t ConversationMenu::OnClose() {
  Reset();
  // Runs after Reset, so the collection happens once the conversation and the callback have been
  // let go.
  LogLuaMemory("OnClose");
  return Menu::OnClose();
}

void ConversationMenu::Reset() {
  // The clean-up ends before the callback runs, so a callback that opens the next
  // conversation finds the screen ready and keeps what it opened.
  Callback callback;
  // Only a loaded conversation earns the callback. A second Reset, or one on a screen that was
  // never opened, just clears the members.
  const bool hadConversation = m_conversation != nullptr;
  if (hadConversation) {
    callback.swap(m_callback);
    m_conversation->Clear();
    m_conversation.reset();
  }
  m_callback.clear();
  m_conversationFile.Empty();
  m_secondName.Empty();
  m_heroPortrait.Empty();
  m_location.Empty();
  m_backdropNames[0].Empty();
  m_backdropNames[1].Empty();
  m_heroKind.Empty();
  m_text.Empty();
  m_state = State::kReady;
  m_stateStart = m_stateEnd = 0;
  m_timedCharacter = 0;
  m_revealCursor = 0;
  m_speaker = 0;
  m_nextReveal = 0;
  m_origin[0] = m_origin[1] = 0;
  m_line = m_page = m_pageCount = m_linesOnPage = 0;
  m_lines.clear();
  m_backdrops[0].Reset();
  m_backdrops[1].Reset();
  for (int slot = 0; slot < 2; ++slot) {
    // A portrait taken from an asset stays in its slot; only the others are released.
    if (m_portraits[slot] && !m_portraitFromAssets[slot]) m_portraits[slot].reset();
  }
  m_speechFont.Reset();
  m_mini = false;
  m_pendingAdvance = false;
  if (callback) callback(true);
}

void ConversationMenu::Cancel() {
  // Emptied first, because the Reset that runs on closing would call it.
  m_callback.clear();
  Close();
}

// Returns false only when there is no conversation or no action left, which AdvanceOnce takes as
// the signal to close.
bool ConversationMenu::StepConversation() {
  if (!m_conversation) return false;
  if (m_stepping) {
    // An action asked for the next one while its own step runs: the outer loop takes it.
    m_pendingAdvance = true;
    return true;
  }
  // The flag covers the whole step, so an action that asks to continue only leaves a mark. The
  // conversation, and the action being run, must stay alive until Step returns.
  m_stepping = true;
  const bool stepped = m_conversation->Step();
  m_stepping = false;
  return stepped;
}

void ConversationMenu::Advance() {
  if (m_stepping) {
    m_pendingAdvance = true;
    return;
  }
  if (m_advancing) {
    // Reached from a continuation of the loop below (not from a step): it runs next.
    m_pendingAdvance = true;
    return;
  }
  m_advancing = true;
  // For the actions backdrop, bubble_anger, talk: the first pass runs the backdrop, which marks a
  // continuation, the second runs the bubble change, which marks another, and the third starts the
  // talk, which marks none, so the loop ends. The conversation is tested too because a pass may
  // close the screen.
  do {
    m_pendingAdvance = false;
    AdvanceOnce();
  } while (m_pendingAdvance && m_conversation);
  m_pendingAdvance = false;
  m_advancing = false;
}

void ConversationMenu::AdvanceOnce() {
  switch (m_state) {
    // The first request while typing fills the page; a further one turns it. When the timer comes
    // here after the last character, the page is already full and only the state changes.
    case State::kTyping:
      if (!IsPageDone()) CompletePage();
      m_state = IsTextDone() ? State::kReady : State::kPageDone;
      break;
    case State::kPageDone:
      NextPage();
      m_state = State::kTyping;
      EnterTyping(Now());
      break;
    // These states can not be cut short; the request only plays the click. A removal in particular
    // marks its slot empty at its end, so skipping it would leave the character present.
    case State::kOpening:
    case State::kBubbleOpening:
    case State::kRemovingCharacter:
      break;
    // Besides the idle state this takes in both fades and an arriving character, so a player's
    // request there starts the next action before the time is up.
    default:
      if (!StepConversation()) {
        // Closing runs the callback, which may open the next conversation: the loop of
        // Advance must not carry this one's pending mark into it.
        m_pendingAdvance = false;
        m_advancing = false;
        Close();
        asset::sound::play(Names().clickSound);
        return;
      }
      break;
  }
  asset::sound::play(Names().clickSound);
}

// Sets the time of the next character, then passes over whatever has nothing to type. The tests go
// from the whole text down to the line, since the end of the last line also ends its page and the
// text.
void ConversationMenu::EnterTyping(int now) {
  m_nextReveal = Later(now, Layout().GetRevealInterval());
  if (IsTextDone()) {
    SetState(State::kReady);
  } else if (IsPageDone()) {
    SetState(State::kPageDone);
  } else if (IsLineDone()) {
    NextLine();
  }
}

void ConversationMenu::SetState(State state) {
  // Assigned before the switch because typing may at once move on to another state through a
  // nested call, and that later state must stand.
  m_state = state;
  const ConversationMenuDefinition& layout = Layout();
  const int now = Now();
  switch (state) {
    case State::kOpening: {
      m_stateStart = now;
      m_stateEnd = Later(now, kOpeningTime);
      const int width = VirtualWidth();
      const int height = VirtualHeight();
      // The origin comes from the opener and may lie off the screen: on a width of 1024, -20
      // becomes 0 and 1500 becomes 1023.
      const int x = std::max(0, std::min<int>(m_origin[0], width - 1));
      const int y = std::max(0, std::min<int>(m_origin[1], height - 1));
      // Centres the small start rectangle on the origin, then takes off the layout's offset: x
      // 500, zoom width 100 and offset 12 give 500 - 50 - 12 = 438.
      m_zoomStart = {Clamp16(x - layout.GetZoomW() / 2 - layout.GetOffset0X()),
                     Clamp16(y - layout.GetZoomH() / 2 - layout.GetOffset0Y()),
                     Clamp16(layout.GetZoomW()), Clamp16(layout.GetZoomH())};
      m_zoomEnd = {Clamp16(layout.GetDialogDX()), Clamp16(layout.GetDialogDY()),
                   Clamp16(layout.GetDialogDW()), Clamp16(layout.GetDialogDH())};
      m_panelSource = {Clamp16(layout.GetDialogSX()), Clamp16(layout.GetDialogSY()),
                       Clamp16(layout.GetDialogSW()), Clamp16(layout.GetDialogSH())};
      m_panelRect = m_zoomStart;
      break;
    }
    case State::kBubbleOpening: {
      // Splits m_text into lines, so the text must be set before this state is entered.
      PrepareText();
      m_stateStart = now;
      m_stateEnd = Later(now, layout.GetBubbleTime());
      m_bubbleAlpha = layout.GetAlphaMin();
      const bool big = m_portraitBig[m_speaker & 1];
      const int x = m_speaker == 0 ? (big ? layout.GetBigBubbleX0() : layout.GetBubbleX0())
                                   : (big ? layout.GetBigBubbleX1() : layout.GetBubbleX1());
      // The sideways offset belongs to the speaker's slot. The height may use slot 0 for both,
      // since OnOpen gives the two slots the same vertical offset.
      m_bubbleX = m_miniOffsets[m_speaker & 1][0] + x;
      m_bubbleY = m_miniOffsets[0][1] + (big ? layout.GetBigBubbleYMin() : layout.GetBubbleYMin());
      break;
    }
    case State::kTyping:
      EnterTyping(now);
      break;
    // Only the speaker and the reveal cursor are cleared here. The start and end times are set by
    // the caller after this returns.
    case State::kFadingIn:
    case State::kRemovingCharacter:
    case State::kAddingCharacter:
      m_speaker = 0;
      m_revealCursor = 0;
      break;
    default:
      break;
  }
}

int32_t ConversationMenu::OnTimerMessage(int32_t now) {
  if (!m_conversation) return 1;
  const ConversationMenuDefinition& layout = Layout();
  switch (m_state) {
    case State::kOpening: {
      if (now >= m_stateEnd) {
        m_stateEnd = now;
        // Made idle before the step, because the action sets its own state and a later assignment
        // would overwrite it.
        m_state = State::kReady;
        if (m_location.GetLength() > 0) {
          set_text(Names().location, m_location);
        } else {
          set_text_raw(Names().location, cString());
        }
        ShowEdgeIcons(true);
        StepConversation();
        if (m_pendingAdvance) Advance();
      }
      // The step may have used up the actions and closed the screen, which deletes the
      // conversation.
      if (!m_conversation) return 1;
      // State and times are read afresh, since a closing callback may have opened another
      // conversation that is now in its own zoom. Unequal times keep the span from being zero.
      if (m_state == State::kOpening && m_stateEnd != m_stateStart) {
        const int elapsed = now - m_stateStart;
        const int span = m_stateEnd - m_stateStart;
        auto lerp = [&](int16_t a, int16_t b) { return Clamp16(Between(a, b, elapsed, span)); };
        m_panelRect = {lerp(m_zoomStart.x, m_zoomEnd.x), lerp(m_zoomStart.y, m_zoomEnd.y),
                       lerp(m_zoomStart.w, m_zoomEnd.w), lerp(m_zoomStart.h, m_zoomEnd.h)};
      } else if (m_state != State::kOpening) {
        m_panelRect = m_zoomEnd;
      }
      break;
    }
    case State::kBubbleOpening: {
      const int start = m_stateStart;
      const int duration = m_stateEnd - m_stateStart;
      if (now >= m_stateEnd) {
        m_stateEnd = now;
        m_state = State::kTyping;
        EnterTyping(now);
      }
      const bool big = m_portraitBig[m_speaker & 1];
      const int yMin = big ? layout.GetBigBubbleYMin() : layout.GetBubbleYMin();
      const int yMax = big ? layout.GetBigBubbleYMax() : layout.GetBubbleYMax();
      if (m_state == State::kBubbleOpening && duration > 0) {
        const int elapsed = now - start;
        m_bubbleAlpha = int(Between(layout.GetAlphaMin(), layout.GetAlphaMax(), elapsed, duration));
        m_bubbleY = m_miniOffsets[0][1] + int(Between(yMin, yMax, elapsed, duration));
      } else {
        // Once the slide is over the bubble gets its exact final place and brightness, so a late
        // timer message can not leave it partway.
        m_bubbleAlpha = layout.GetAlphaMax();
        m_bubbleY = m_miniOffsets[0][1] + yMax;
      }
      break;
    }
    case State::kTyping:
      if (now >= m_nextReveal) {
        // Counted from now and not from the time that was due, so a late message reveals one
        // character and does not catch up.
        m_nextReveal = Later(now, layout.GetRevealInterval());
        RevealNextChar();
        if (IsLineDone()) {
          // When the page has no further line, Advance settles whether the screen waits with a
          // full page or is idle.
          if (!NextLine()) Advance();
        } else if (layout.GetNotificationInterval() != 0 &&
                   m_revealCursor % layout.GetNotificationInterval() == 0 &&
                   layout.GetNotificationSound().GetLength() > 0) {
          if (AssetSound* sound =
                  AssetSystem::GetInstance()->GetAsset<AssetSound>(layout.GetNotificationSound())) {
            sound->PlayWithVolume(layout.GetNotificationVolume());
          }
        }
      }
      break;
    case State::kFadingOut:
    case State::kFadingIn:
    case State::kAddingCharacter:
      if (now >= m_stateEnd) {
        m_stateEnd = now;
        // These steps end by themselves: the state turns idle and the next action starts without
        // the player.
        m_state = State::kReady;
        Advance();
      }
      break;
    case State::kRemovingCharacter:
      if (now >= m_stateEnd) {
        // The character counts as present until its time is up. The state must change before
        // Advance, which ignores requests while a character is leaving.
        if (ValidSlot(m_timedCharacter))
          m_conversation->m_characters[m_timedCharacter].present = false;
        m_stateEnd = now;
        m_state = State::kReady;
        Advance();
      }
      break;
    default:
      break;
  }
  return 1;
}

// --- Operations of the actions ---

bool ConversationMenu::ValidSlot(int slot) const {
  // Slot numbers come from the conversation file and index arrays of two, so the operations check
  // them here first.
  if (slot == 0 || slot == 1) return true;
  xDebugPrintf("ConversationMenu: character slot %d is not 0 or 1; ignored\n", slot);
  return false;
}

void ConversationMenu::ContinueAtOnce() {
  // AdvanceOnce runs the next action only from certain states, so whatever the current action had
  // set is replaced by idle first.
  m_state = State::kReady;
  Advance();
}

void ConversationMenu::Talk(int slot, const cString& text) {
  // A step with a bad slot is passed over, so a wrong number in the file does not stall the
  // conversation.
  if (!ValidSlot(slot)) {
    ContinueAtOnce();
    return;
  }
  // Text and speaker go in before the state, which splits the text and places the bubble by the
  // speaker.
  m_text = text;
  m_speaker = slot;
  SetState(State::kBubbleOpening);
}

void ConversationMenu::Fade(bool fadeOut, int time) {
  const int now = Now();
  if (fadeOut) {
    // A fade out leaves the speaker and the cursor as they are; only a fade in clears them.
    m_state = State::kFadingOut;
  } else {
    m_state = State::kFadingIn;
    m_speaker = 0;
    m_revealCursor = 0;
  }
  m_stateStart = now;
  // A time of 0 still lasts until the next timer message, unlike the removal and arrival of
  // characters, which then continue at once.
  m_stateEnd = Later(now, time);
}

void ConversationMenu::ChangeBackdrop(const cString& name, int slot) {
  // The mini form is chosen once on opening, so a later backdrop action has no effect in it.
  if (m_mini || !m_conversation || (slot != 0 && slot != 1)) return;
  m_backdrops[slot] = m_conversation->SetBackdrop(name, slot);
}

void ConversationMenu::RemoveChar(int slot, int time) {
  if (!ValidSlot(slot)) {
    ContinueAtOnce();
    return;
  }
  SetState(State::kRemovingCharacter);
  // Only exactly 0 is immediate. A negative time counts as 0 in Later and ends with the next timer
  // message.
  if (time == 0) {
    if (m_conversation) m_conversation->m_characters[slot].present = false;
    ContinueAtOnce();
    return;
  }
  m_stateStart = Now();
  m_stateEnd = Later(m_stateStart, time);
  // The timer reads this slot when the time is up and marks it empty.
  m_timedCharacter = slot;
}

void ConversationMenu::AddChar(int slot, int time, const cString& reference) {
  if (!ValidSlot(slot)) {
    ContinueAtOnce();
    return;
  }
  // Set at the start, so the character is present throughout its arrival.
  if (m_conversation) m_conversation->m_characters[slot].present = true;
  SetState(State::kAddingCharacter);
  // A portrait is only exchanged, never added: a slot without one stays without, and an empty name
  // keeps the old one.
  if (m_portraits[slot] && reference.GetLength() > 0) ReplacePortrait(slot, reference);
  if (time == 0) {
    ContinueAtOnce();
    return;
  }
  m_stateStart = Now();
  m_stateEnd = Later(m_stateStart, time);
  m_timedCharacter = slot;
}

void ConversationMenu::ChangeBubble(int bubble) {
  // An unknown number keeps the current sheet, and the conversation goes on either way.
  if (bubble >= 0 && bubble <= 3) {
    m_bubbleSheet =
        AssetSystem::GetInstance()->GetAssetRef<AssetBitmap>(Names().bubbleSheets[bubble]);
  }
  ContinueAtOnce();
}

// --- Input ---

int32_t ConversationMenu::OnKey(int32_t) {
  Advance();
  return -1;
}

int32_t ConversationMenu::OnMouseMove(int32_t, int32_t, int32_t, int32_t) { return 1; }

int32_t ConversationMenu::OnMouseLeftButton(int32_t, int32_t, int32_t, int32_t released) {
  // Acts on the release alone, so one click makes one request.
  if (released) Advance();
  return -1;
}

int32_t ConversationMenu::OnButton(int32_t id, int32_t, int32_t) {
  // Skipping uses Close and not Cancel, so the callback still runs.
  if (id == kSkipButton) Close();
  return 1;
}

int32_t ConversationMenu::OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) {
  GamepadManager* pads = GamepadManager::GetInstance();
  if ((input == pads->MapGenericInput(pad, GAMEPAD_BUTTON_OKAY) && pressed) ||
      input == pads->MapGenericInput(pad, GAMEPAD_BUTTON_START)) {
    Advance();
  } else if (input == pads->MapGenericInput(pad, GAMEPAD_BUTTON_CANCEL) && pressed) {
    Close();
  }
  return 1;
}

// Hidden on opening and shown when the zoom has ended; in the mini form that point is never
// reached.
void ConversationMenu::ShowEdgeIcons(bool show) {
  for (const cString& name : Names().edgeIcons) {
    if (show) {
      activate_widget(name);
    } else {
      hide_widget(name);
    }
  }
}

// Shown with the full screen and hidden in the mini form, as decided in OnOpen.
void ConversationMenu::ShowFrameIcons(bool show) {
  for (const cString& name : Names().frameIcons) {
    if (show) {
      activate_widget(name);
    } else {
      hide_widget(name);
    }
  }
}
