#include "menus/ConversationMenu.h"

#include <algorithm>
#include <cstdint>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/TextLibrary.h"
#include "foundation/Timer.h"
#include "menus/Conversation.h"
#include "menus/ConversationMenuDefinition.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/AudioAssets.h"
#include "render2d/Bitmap.h"
#include "render2d/ColorCode.h"
#include "render2d/Font.h"
#include "render2d/SpriteDrawInfo.h"
#include "script/LuaHost.h"
#include "ui/GamepadManager.h"
#include "ui/OrinInterface.h"
#include "zorn/PlatformFacts.h"

namespace {

constexpr int32_t kSkipButton = 10;
constexpr int kMaxLines = 32;
constexpr int kOpeningTime = 400;

std::vector<ConversationOffset>& Offsets() {
  static std::vector<ConversationOffset> offsets;
  return offsets;
}

// The arrow's blinking counter, shared by every conversation.
int s_arrowFrames = 0;

const ConversationMenuDefinition& Layout() { return *ConversationMenuDefinition::GetInstance(); }

int VirtualWidth() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  return facts ? facts->GetVirtualWidth() : 1024;
}

int VirtualHeight() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  return facts ? facts->GetVirtualHeight() : 768;
}

void LogLuaMemory(const char* when) {
  xDebugPrintf("ConversationMenu::%s lua mem %d kb (pre)\n", when,
               static_cast<int>(LuaHost::GetMemoryInUse() / 1024));
  LuaHost::CollectGarbage();
  xDebugPrintf("ConversationMenu::%s lua mem %d kb (post)\n", when,
               static_cast<int>(LuaHost::GetMemoryInUse() / 1024));
}

cString Slashed(const cString& name) {
  std::u16string units = name.ToWide();
  std::replace(units.begin(), units.end(), u'\\', u'/');
  return cString(units);
}

bool IsBracketed(const cString& text) {
  const int length = text.GetLength();
  return length >= 2 && text.GetString()[0] == u'[' && text.GetString()[length - 1] == u']';
}

cString Unbracketed(const cString& text) { return text.Substring(1, text.GetLength() - 1); }

// The asset name without its four-character prefix ("bmp_"): empty for shorter names.
cString WithoutPrefix(const cString& name) {
  return name.GetLength() > 4 ? name.Substring(4, name.GetLength()) : cString();
}

// The names the screen asks for on every turn and every opening, made once.
struct ScreenNames {
  ScreenNames() {
    for (int i = 0; i < 15; ++i) edgeIcons[i].Format(u"icon_edge%d", i);
  }
  const cString screenFile{u"Assets\\Screens\\ConversationMenu.xml"};
  const cString openSound{u"snd_questconv"};
  const cString clickSound{u"snd_questconvclick"};
  const cString location{u"str_location"};
  const cString help{u"str_help"};
  const cString helpIcon{u"icon_help"};
  const cString helpText{u"[CLICKCONT]"};
  const cString skipButton{u"butt_skip"};
  const cString speechFont{u"font_speech"};
  const cString fadeImage{u"img_reserved_for_convfade"};
  const cString bubbleSheets[4] = {
      cString(u"bmp_reserved_for_voice0"), cString(u"bmp_reserved_for_voice1"),
      cString(u"bmp_reserved_for_voice2"), cString(u"bmp_reserved_for_voice3")};
  const cString frameIcons[4] = {cString(u"icon_top"), cString(u"icon_bottom"),
                                 cString(u"icon_left"), cString(u"icon_right")};
  cString edgeIcons[15];
};

const ScreenNames& Names() {
  static const ScreenNames names;
  return names;
}

int16_t Clamp16(int64_t value) { return static_cast<int16_t>(value); }

// now + a time of the data (a negative one counts as 0), kept inside the clock's range.
int Later(int now, int time) {
  const int64_t end = int64_t(now) + std::max(0, time);
  return int(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, end)));
}

// a + (b - a) * part / whole in wide arithmetic (whole is not 0).
int64_t Between(int64_t a, int64_t b, int64_t part, int64_t whole) {
  return a + (b - a) * part / whole;
}

}  // namespace

void RegisterConversationOffset(const cString& name, int x, int y) {
  for (ConversationOffset& offset : Offsets()) {
    if (offset.name.GetHash() == name.GetHash() && offset.name == name) {
      offset.x = x;
      offset.y = y;
      return;
    }
  }
  Offsets().push_back(ConversationOffset{name, x, y});
}

void GetConversationOffset(const cString& name, int16_t& x, int16_t& y) {
  for (const ConversationOffset& offset : Offsets()) {
    if (offset.name.GetHash() == name.GetHash() && offset.name == name) {
      x = static_cast<int16_t>(offset.x);
      y = static_cast<int16_t>(offset.y);
      return;
    }
  }
  x = 0;
  y = 0;
}

ConversationMenu::ConversationMenu() = default;

ConversationMenu::~ConversationMenu() { Reset(); }

int ConversationMenu::Now() { return xGetGameClock().GetTime(); }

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
  m_bubbleSheet = assets->GetAssetRef<AssetBitmap>(Names().bubbleSheets[0]);
  xDebugPrintf("Bubble BM %s!\n", GetBubbleSheet() ? "has been loaded" : "has not loaded");
  const std::shared_ptr<AssetFont> speechFont = m_speechFont.Get();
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
  m_conversation->m_heroKind = m_heroKind;
  m_conversation->Load(m_conversationFile);
  if (m_backdropNames[0].GetLength() > 0) m_conversation->SetBackdrop(m_backdropNames[0], 0);
  for (int slot = 0; slot < 2; ++slot) {
    if (m_conversation->HasBackdrop(slot)) m_backdrops[slot] = m_conversation->GetBackdrop(slot);
  }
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
  LogLuaMemory("OnClose");
  return Menu::OnClose();
}

void ConversationMenu::Reset() {
  // The clean-up ends before the callback runs, so a callback that opens the next
  // conversation finds the screen ready and keeps what it opened.
  Callback callback;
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
    if (m_portraits[slot] && !m_portraitFromAssets[slot]) m_portraits[slot].reset();
  }
  m_speechFont.Reset();
  m_mini = false;
  m_pendingAdvance = false;
  if (callback) callback(true);
}

void ConversationMenu::Cancel() {
  m_callback.clear();
  Close();
}

bool ConversationMenu::StepConversation() {
  if (!m_conversation) return false;
  if (m_stepping) {
    // An action asked for the next one while its own step runs: the outer loop takes it.
    m_pendingAdvance = true;
    return true;
  }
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
  do {
    m_pendingAdvance = false;
    AdvanceOnce();
  } while (m_pendingAdvance && m_conversation);
  m_pendingAdvance = false;
  m_advancing = false;
}

void ConversationMenu::AdvanceOnce() {
  switch (m_state) {
    case State::kTyping:
      if (!IsPageDone()) CompletePage();
      m_state = IsTextDone() ? State::kReady : State::kPageDone;
      break;
    case State::kPageDone:
      NextPage();
      m_state = State::kTyping;
      EnterTyping(Now());
      break;
    case State::kOpening:
    case State::kBubbleOpening:
    case State::kRemovingCharacter:
      break;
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
  m_state = state;
  const ConversationMenuDefinition& layout = Layout();
  const int now = Now();
  switch (state) {
    case State::kOpening: {
      m_stateStart = now;
      m_stateEnd = Later(now, kOpeningTime);
      const int width = VirtualWidth();
      const int height = VirtualHeight();
      const int x = std::max(0, std::min<int>(m_origin[0], width - 1));
      const int y = std::max(0, std::min<int>(m_origin[1], height - 1));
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
      PrepareText();
      m_stateStart = now;
      m_stateEnd = Later(now, layout.GetBubbleTime());
      m_bubbleAlpha = layout.GetAlphaMin();
      const bool big = m_portraitBig[m_speaker & 1];
      const int x = m_speaker == 0 ? (big ? layout.GetBigBubbleX0() : layout.GetBubbleX0())
                                   : (big ? layout.GetBigBubbleX1() : layout.GetBubbleX1());
      m_bubbleX = m_miniOffsets[m_speaker & 1][0] + x;
      m_bubbleY = m_miniOffsets[0][1] + (big ? layout.GetBigBubbleYMin() : layout.GetBubbleYMin());
      break;
    }
    case State::kTyping:
      EnterTyping(now);
      break;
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
      if (!m_conversation) return 1;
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
        m_bubbleAlpha = layout.GetAlphaMax();
        m_bubbleY = m_miniOffsets[0][1] + yMax;
      }
      break;
    }
    case State::kTyping:
      if (now >= m_nextReveal) {
        m_nextReveal = Later(now, layout.GetRevealInterval());
        RevealNextChar();
        if (IsLineDone()) {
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
        m_state = State::kReady;
        Advance();
      }
      break;
    case State::kRemovingCharacter:
      if (now >= m_stateEnd) {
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

// --- Text paging ---

void ConversationMenu::PrepareText() {
  m_lines.clear();
  const std::shared_ptr<AssetFont> fontAsset = m_speechFont.Get();
  if (const cFont* font = fontAsset ? fontAsset->GetFont() : nullptr) {
    font->WrapText(m_lines, m_text, Layout().GetTextWidth(), kMaxLines, false);
  }
  if (static_cast<int>(m_lines.size()) > kMaxLines) m_lines.resize(kMaxLines);
  m_revealCursor = m_line = m_page = 0;
  const int count = static_cast<int>(m_lines.size());
  const int perPage = std::max(1, m_linesPerPage);
  m_pageCount = (count - 1) / perPage + 1;
  m_linesOnPage = std::min(perPage, count);
}

const cString& ConversationMenu::CurrentLine() const {
  static const cString empty;
  const int index = m_page * std::max(1, m_linesPerPage) + m_line;
  return index >= 0 && index < static_cast<int>(m_lines.size()) ? m_lines[index] : empty;
}

bool ConversationMenu::IsLineDone() const {
  return m_lines.empty() || m_revealCursor >= CurrentLine().GetLength() - 1;
}

bool ConversationMenu::IsPageDone() const { return IsLineDone() && m_line >= m_linesOnPage - 1; }

bool ConversationMenu::IsTextDone() const { return IsPageDone() && m_page >= m_pageCount - 1; }

void ConversationMenu::RevealNextChar() {
  const cString& line = CurrentLine();
  if (m_revealCursor < 0 || m_revealCursor > line.GetLength() - 1) return;
  if (IsValidColorCode(line, m_revealCursor)) {
    m_revealCursor = SkipColorCode(line, m_revealCursor);
  } else {
    ++m_revealCursor;
  }
}

void ConversationMenu::CompletePage() {
  m_line = m_linesOnPage - 1;
  m_revealCursor = CurrentLine().GetLength() - 1;
}

bool ConversationMenu::NextPage() {
  ++m_page;
  m_revealCursor = 0;
  m_line = 0;
  if (m_page >= m_pageCount) return false;
  const int perPage = std::max(1, m_linesPerPage);
  m_linesOnPage = std::min(perPage, static_cast<int>(m_lines.size()) - m_page * perPage);
  return true;
}

bool ConversationMenu::NextLine() {
  if (m_line >= m_linesOnPage - 1) return false;
  ++m_line;
  m_revealCursor = 0;
  return true;
}

// --- Operations of the actions ---

bool ConversationMenu::ValidSlot(int slot) const {
  if (slot == 0 || slot == 1) return true;
  xDebugPrintf("ConversationMenu: character slot %d is not 0 or 1; ignored\n", slot);
  return false;
}

void ConversationMenu::ContinueAtOnce() {
  m_state = State::kReady;
  Advance();
}

void ConversationMenu::Talk(int slot, const cString& text) {
  if (!ValidSlot(slot)) {
    ContinueAtOnce();
    return;
  }
  m_text = text;
  m_speaker = slot;
  SetState(State::kBubbleOpening);
}

void ConversationMenu::Fade(bool fadeOut, int time) {
  const int now = Now();
  if (fadeOut) {
    m_state = State::kFadingOut;
  } else {
    m_state = State::kFadingIn;
    m_speaker = 0;
    m_revealCursor = 0;
  }
  m_stateStart = now;
  m_stateEnd = Later(now, time);
}

void ConversationMenu::ChangeBackdrop(const cString& name, int slot) {
  if (m_mini || !m_conversation || (slot != 0 && slot != 1)) return;
  m_backdrops[slot] = m_conversation->SetBackdrop(name, slot);
}

void ConversationMenu::RemoveChar(int slot, int time) {
  if (!ValidSlot(slot)) {
    ContinueAtOnce();
    return;
  }
  SetState(State::kRemovingCharacter);
  if (time == 0) {
    if (m_conversation) m_conversation->m_characters[slot].present = false;
    ContinueAtOnce();
    return;
  }
  m_stateStart = Now();
  m_stateEnd = Later(m_stateStart, time);
  m_timedCharacter = slot;
}

void ConversationMenu::AddChar(int slot, int time, const cString& reference) {
  if (!ValidSlot(slot)) {
    ContinueAtOnce();
    return;
  }
  if (m_conversation) m_conversation->m_characters[slot].present = true;
  SetState(State::kAddingCharacter);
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
  if (released) Advance();
  return -1;
}

int32_t ConversationMenu::OnButton(int32_t id, int32_t, int32_t) {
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

void ConversationMenu::ShowEdgeIcons(bool show) {
  for (const cString& name : Names().edgeIcons) {
    if (show) {
      activate_widget(name);
    } else {
      hide_widget(name);
    }
  }
}

void ConversationMenu::ShowFrameIcons(bool show) {
  for (const cString& name : Names().frameIcons) {
    if (show) {
      activate_widget(name);
    } else {
      hide_widget(name);
    }
  }
}

// --- Portraits ---

bool ConversationMenu::IsAcceptedPortraitFile(const cString& name) {
  return xIsArchiveRelativeName(Slashed(name));
}

void ConversationMenu::LoadHeroPortrait(const cString& name) {
  Asset* asset = AssetSystem::GetInstance()->FindAsset(name);
  boost::shared_ptr<Bitmap> bitmap;
  bool isBitmapAsset = false;
  if (AssetBitmap* source = dynamic_cast<AssetBitmap*>(asset)) {
    isBitmapAsset = true;
    bitmap = source->GetBitmap().lock();
  } else if (AssetBitmapImage* image = dynamic_cast<AssetBitmapImage*>(asset)) {
    isBitmapAsset = true;
    bitmap = image->GetBitmap().lock();
  }
  if (!isBitmapAsset) {
    m_heroPortrait = name;
    return;
  }
  if (!bitmap) {
    cString message;
    message.Format(u"Invalid Hero file %s", name);
    xAssertFailed("bm", message.ToUTF8().c_str());
    m_heroPortrait.Empty();
    return;
  }
  m_heroPortrait = bitmap->GetFileName();
}

void ConversationMenu::ReleasePortrait(int slot) {
  if (m_portraits[slot] && !m_portraitFromAssets[slot]) m_portraits[slot].reset();
}

void ConversationMenu::TakePortraitFromAsset(int slot, const cString& assetName) {
  m_portraits[slot].reset();
  m_portraitFromAssets[slot] = true;
  if (assetName.GetLength() == 0) return;
  if (AssetBitmapImage* image = AssetSystem::GetInstance()->GetAsset<AssetBitmapImage>(assetName))
    m_portraits[slot] = image->GetBitmap().lock();
  if (m_portraits[slot]) m_portraits[slot]->Load();
}

void ConversationMenu::TakePortraitFromFile(int slot, const cString& file) {
  m_portraits[slot].reset();
  m_portraitFromAssets[slot] = false;
  if (!IsAcceptedPortraitFile(file)) {
    xDebugPrintf("ConversationMenu: portrait %s is not a name inside the archives; refused\n",
                 file.ToUTF8().c_str());
    return;
  }
  m_portraits[slot] = boost::shared_ptr<Bitmap>(new Bitmap());
  m_portraits[slot]->SetFile(file, false);
  m_portraits[slot]->Load();
}

void ConversationMenu::FinishPortrait(int slot, const cString& offsetName) {
  m_portraitBig[slot] =
      m_portraits[slot] && m_portraits[slot]->GetWidth() > Layout().GetCharWidth();
  GetConversationOffset(offsetName, m_portraitOffsets[slot][0], m_portraitOffsets[slot][1]);
}

void ConversationMenu::LoadPortrait(int slot) {
  const ConversationCharacter& character = m_conversation->m_characters[slot];
  const bool player = character.kind == 0;
  cString reference = player ? m_heroPortrait : character.portrait;
  const cString directory = xGetPathFromFileName(Slashed(reference));
  const cString title = xGetFileTitleFromFileName(Slashed(reference));
  bool asset = directory.GetLength() == 0;
  if (!player) {
    if (IsBracketed(reference)) {
      reference = Unbracketed(reference);
      asset = true;
    } else if (directory.GetLength() > 0) {
      reference = directory;
      reference += title;
      reference += cString(u".");
      reference += cString(Layout().GetImageExtension());
    }
  }
  ReleasePortrait(slot);
  if (asset) {
    TakePortraitFromAsset(slot, reference);
    FinishPortrait(slot, WithoutPrefix(reference));
  } else {
    xDebugPrintf("Could not find bitmap in asset system - hot loading bitmap %s\n",
                 reference.ToUTF8().c_str());
    TakePortraitFromFile(slot, reference);
    FinishPortrait(slot, xGetFileTitleFromFileName(Slashed(reference)));
  }
}

void ConversationMenu::ReplacePortrait(int slot, const cString& reference) {
  ReleasePortrait(slot);
  cString finalReference;
  cString offsetName;
  if (reference == u"PLAYER") {
    finalReference = m_heroPortrait;
    TakePortraitFromFile(slot, finalReference);
    offsetName = xGetFileTitleFromFileName(Slashed(finalReference));
  } else if (IsBracketed(reference)) {
    finalReference = reference;
    const cString name = Unbracketed(reference);
    TakePortraitFromAsset(slot, name);
    offsetName = WithoutPrefix(name);
  } else {
    cString title = xGetFileTitleFromFileName(Slashed(reference));
    title += cString(u".");
    title += cString(Layout().GetImageExtension());
    cString directory = xGetPathFromFileName(
        Slashed(m_conversation ? m_conversation->m_characters[slot].portrait : cString()));
    if (directory.GetLength() == 0) directory = cString(u"Assets\\Portraits\\");
    finalReference = directory;
    finalReference += title;
    TakePortraitFromFile(slot, finalReference);
    offsetName = xGetFileTitleFromFileName(Slashed(finalReference));
  }
  if (m_conversation) m_conversation->m_characters[slot].portrait = finalReference;
  FinishPortrait(slot, offsetName);
}

// --- Drawing ---

void ConversationMenu::ApplySpeakerOffset(int& x, int& y) const {
  const int16_t* offset = m_portraitOffsets[m_speaker & 1];
  x += m_speaker == 0 ? offset[0] : -offset[0];
  y += offset[1];
  if (m_speaker == 1 && m_backdrops[1].IsSet()) y += Layout().GetOffset1Y();
}

boost::shared_ptr<Bitmap> ConversationMenu::GetBubbleSheet() const {
  const std::shared_ptr<AssetBitmap> sheet = m_bubbleSheet.Get();
  return sheet ? sheet->GetBitmap().lock() : boost::shared_ptr<Bitmap>();
}

int32_t ConversationMenu::xMessage_Draw() {
  const int now = Now();
  OnTimerMessage(now);
  if (m_conversation) DrawFrame(now);
  return Menu::xMessage_Draw();
}

void ConversationMenu::DrawSheetPart(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                                     uint32_t color, bool mirror) {
  const boost::shared_ptr<Bitmap> sheet = GetBubbleSheet();
  if (!sheet) return;
  SpriteDrawInfo info;
  info.SetSourceRectF(float(sx), float(sy), float(sw), float(sh));
  info.SetDestRectF(float(int16_t(dx)), float(int16_t(dy)), float(int16_t(dw)), float(int16_t(dh)));
  info.SetColor(color);
  info.SetFlags(mirror);
  sheet->Draw(info);
}

void ConversationMenu::DrawFrame(int now) {
  // 4. The opening overlay.
  if (m_state == State::kOpening && !m_mini) DrawOpeningOverlay();
  // 5-6. The backdrop panels.
  DrawBackdrops();
  // 7. The bars.
  if (!m_mini) DrawBars(now);
  if (m_state != State::kOpening) {
    // 8-9. The portraits, with their wipes.
    DrawPortraits(now);
    // 10-11. The bubble and its text.
    if (DrawBubble()) DrawText();
  }
  // 12. Help.
  ShowHelp();
  // 13. The "more" arrow.
  if (m_state == State::kPageDone) DrawMoreArrow();
  // 14. The fade.
  if (m_state == State::kFadingOut || m_state == State::kFadingIn) DrawFade(now);
}

void ConversationMenu::DrawOpeningOverlay() {
  const ConversationMenuDefinition& layout = Layout();
  DrawSheetPart(layout.GetBarSX(), layout.GetBarSY(), layout.GetBarSW(), layout.GetBarSH(), 0, 0,
                VirtualWidth(), VirtualHeight(), 0xFFFFFFFFu, false);
}

void ConversationMenu::DrawBackdrops() {
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  auto drawBackdrop = [&](const std::shared_ptr<AssetBitmapImage>& image, int dx, int dy) {
    SpriteDrawInfo info;
    info.SetSourceRect(m_panelSource);
    info.SetDestRectF(float(int16_t(dx)), float(int16_t(dy)), float(m_panelRect.w),
                      float(m_panelRect.h));
    info.SetColor(0xFFFFFFFFu);
    image->Draw(info);
  };
  // A backdrop gone with its group is not drawn; the panel stays where it was.
  const std::shared_ptr<AssetBitmapImage> first = m_backdrops[0].Get();
  const std::shared_ptr<AssetBitmapImage> second = m_backdrops[1].Get();
  if (first && m_portraits[0]) {
    m_panelRect.x = Clamp16(layout.GetOffset0X());
    m_panelRect.y = Clamp16(layout.GetOffset0Y());
    drawBackdrop(first, X + m_panelRect.x, Y + m_panelRect.y);
  }
  if (second && m_portraits[1]) {
    drawBackdrop(second, X + m_panelRect.x + layout.GetOffset1X(),
                 Y + m_panelRect.y + layout.GetOffset1Y());
  }
}

void ConversationMenu::DrawBars(int now) {
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  const int span = m_stateEnd - m_stateStart;
  uint32_t alpha = 255;
  if (m_state == State::kOpening && span != 0)
    alpha = uint32_t(
        std::max<int64_t>(0, std::min<int64_t>(255, Between(0, 255, now - m_stateStart, span))));
  const uint32_t color = (alpha << 24) | 0xFFFFFFu;
  auto bars = [&](int dy) {
    DrawSheetPart(layout.GetBarSX(), layout.GetBarSY(), layout.GetBarSW(), layout.GetBarSH(),
                  X + layout.GetBarDX0(), Y + layout.GetBarDY0() + dy, layout.GetBarDW0(),
                  layout.GetBarDH0(), color, false);
    DrawSheetPart(layout.GetBarSX(), layout.GetBarSY(), layout.GetBarSW(), layout.GetBarSH(),
                  X + layout.GetBarDX1(), Y + layout.GetBarDY1() + dy, layout.GetBarDW1(),
                  layout.GetBarDH1(), color, false);
  };
  bars(0);
  if (m_backdrops[1].IsSet() && layout.GetOffset0Y() != layout.GetOffset1Y())
    bars(layout.GetOffset1Y());
}

void ConversationMenu::DrawPortraits(int now) {
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  const int span = m_stateEnd - m_stateStart;
  ConversationCharacter* characters = m_conversation->m_characters;
  for (int slot = 0; slot < 2; ++slot) {
    if (!m_portraits[slot] || !characters[slot].present) continue;
    const bool big = m_portraitBig[slot];
    int sw = big ? layout.GetBigCharWidth() : layout.GetCharWidth();
    int sh = big ? layout.GetBigCharHeight() : layout.GetCharHeight();
    int sx = 0;
    int dx = X + m_miniOffsets[slot][0] +
             (slot == 0 ? (big ? layout.GetBig0OffsetX() : layout.GetChar0OffsetX())
                        : (big ? layout.GetBig1OffsetX() : layout.GetChar1OffsetX()));
    int dy = Y + m_miniOffsets[slot][1] +
             (slot == 0 ? (big ? layout.GetBig0OffsetY() : layout.GetChar0OffsetY())
                        : (big ? layout.GetBig1OffsetY() : layout.GetChar1OffsetY()));
    int dw = big ? layout.GetBigCharDW() : layout.GetCharDW();
    const int dh = big ? layout.GetBigCharDH() : layout.GetCharDH();
    if ((m_state == State::kRemovingCharacter || m_state == State::kAddingCharacter) && span != 0 &&
        m_timedCharacter == slot) {
      const int elapsed = std::max(0, std::min(span, now - m_stateStart));
      int a = int(Between(0, sw, elapsed, span));
      int b = int(Between(0, dw, elapsed, span));
      if (m_state == State::kAddingCharacter) {
        a = sw - a;
        b = dw - b;
      }
      sx += a;
      sw -= a;
      if (slot == 1) dx += b;
      dw -= b;
    }
    if (slot == 1 && m_backdrops[1].IsSet()) dy += layout.GetOffset1Y();
    SpriteDrawInfo info;
    info.SetSourceRectF(float(sx), 0.0f, float(sw), float(sh));
    info.SetDestRectF(float(int16_t(dx)), float(int16_t(dy)), float(int16_t(dw)),
                      float(int16_t(dh)));
    info.SetColor(0xFFFFFFFFu);
    info.SetFlags(slot == 1);
    m_portraits[slot]->Draw(info);
  }
}

bool ConversationMenu::DrawBubble() {
  ConversationCharacter* characters = m_conversation->m_characters;
  const bool bubbleAllowed =
      !(m_state == State::kFadingIn || m_state == State::kRemovingCharacter ||
        m_state == State::kAddingCharacter) &&
      (characters[0].present || characters[1].present);
  if (!(m_speaker == 0 || m_speaker == 1) || !bubbleAllowed || !GetBubbleSheet()) return false;
  const ConversationMenuDefinition& layout = Layout();
  int x = GetX() + m_bubbleX;
  int y = GetY() + m_bubbleY;
  ApplySpeakerOffset(x, y);
  DrawSheetPart(layout.GetBubbleX(), layout.GetBubbleY(), layout.GetBubbleWidth(),
                layout.GetBubbleHeight(), x, y, layout.GetBubbleDW(), layout.GetBubbleDH(),
                (uint32_t(std::max(0, std::min(255, m_bubbleAlpha))) << 24) | 0xFFFFFFu,
                m_speaker == 1);
  return true;
}

// The text: lines above the current one whole, the current one as far as typed (whole
// once it is done, so a line of one character shows too).
void ConversationMenu::DrawText() {
  if (!(m_revealCursor > 0 || m_line > 0 || (!m_lines.empty() && IsLineDone()))) return;
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  const int perPage = std::max(1, m_linesPerPage);
  int top = Y + m_bubbleY + layout.GetTextPadY() +
            (layout.GetTextHeight() - m_linesOnPage * layout.GetTextSpacingY()) / 2;
  const int left = X + layout.GetTextPadX() + m_bubbleX;
  const std::shared_ptr<AssetFont> fontAsset = m_speechFont.Get();
  const cFont* font = fontAsset ? fontAsset->GetFont() : nullptr;
  for (int L = 0; L <= m_line; ++L) {
    const int index = m_page * perPage + L;
    if (index < 0 || index >= static_cast<int>(m_lines.size())) break;
    const cString& full = m_lines[index];
    cString part = full;
    if (L == m_line && !IsLineDone()) {
      part = m_revealCursor > 0 ? full.Left(std::min(full.GetLength(), m_revealCursor + 1))
                                : cString();
    }
    int x = left + (font ? (layout.GetTextWidth() - font->GetStringWidth(full)) / 2 : 0);
    int y = top;
    ApplySpeakerOffset(x, y);
    if (font && part.GetLength() > 0) {
      font->DrawLines(x, y, layout.GetTextWidth(), layout.GetTextHeight(), {part}, 0x801, 255);
    }
    top += layout.GetTextSpacingY();
  }
}

void ConversationMenu::ShowHelp() {
  if (m_state == State::kReady || m_state == State::kPageDone) {
    set_text(Names().help, Names().helpText);
    if (OrinInterface::IsGamepadActive()) activate_widget(Names().helpIcon);
  } else {
    set_text_raw(Names().help, cString());
    hide_widget(Names().helpIcon);
  }
}

void ConversationMenu::DrawMoreArrow() {
  const ConversationMenuDefinition& layout = Layout();
  const int before = s_arrowFrames++;
  if (before < 24 && GetBubbleSheet()) {
    int x = GetX() + layout.GetNextDX() + m_bubbleX;
    int y = GetY() + layout.GetNextDY() + m_bubbleY;
    ApplySpeakerOffset(x, y);
    DrawSheetPart(layout.GetNextSX(), layout.GetNextSY(), layout.GetNextSW(), layout.GetNextSH(), x,
                  y, layout.GetNextDW(), layout.GetNextDH(), 0xFFFFFFFFu, false);
  }
  if (s_arrowFrames >= 40) s_arrowFrames = 0;
}

void ConversationMenu::DrawFade(int now) {
  AssetBitmapImage* image =
      AssetSystem::GetInstance()->GetAsset<AssetBitmapImage>(Names().fadeImage);
  if (!image) {
    xAssertFailed("img",
                  "You need to have img_reserved_for_convfade in your Assets.xml if youre "
                  "going to use fades");
    return;
  }
  const int span = m_stateEnd - m_stateStart;
  float p = span != 0 ? float(now - m_stateStart) / float(span) : 1.0f;
  p = std::max(0.0f, std::min(1.0f, p));
  SpriteDrawInfo info;
  info.SetDestRectF(float(int16_t(GetX() + m_panelRect.x)), float(int16_t(GetY() + m_panelRect.y)),
                    float(m_panelRect.w), float(m_panelRect.h));
  info.SetColor(0xFFFFFFFFu);
  info.SetAlpha(m_state == State::kFadingOut ? p : 1.0f - p);
  image->Draw(info);
}
