#pragma once
// ConversationMenu: the stock screen on which conversations play (its screen file is
// "Assets\Screens\ConversationMenu.xml"). A script opens it with a conversation file, the
// hero's portrait and kind, a location, optional backdrops, a callback and an origin; the screen
// plays an opening zoom, then the conversation's actions one after another: lines typed out page by
// page in a speech bubble, fades, backdrop changes, characters arriving and leaving. When the
// actions are used up and the player continues, or the player skips, it closes and calls the
// callback with true (Cancel closes without the call).
//
// States: 0 opening zoom, 1 bubble opening, 2 typing, 3 idle (line shown or action
// over), 4 page shown with more to come, 5 fade out, 6 fade in, 7 character leaving,
// 8 character arriving. Instantaneous actions continue at once: an Advance that comes
// while the conversation is stepping is only marked, and the outermost Advance runs the
// marked continuations in a loop, so a run of any length never nests and the screen
// closes only after the conversation's step has returned. Main thread only.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <memory>
#include <vector>

#include "foundation/Rect.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "render2d/AssetBitmap.h"
#include "render2d/KeptAsset.h"
#include "ui/Menu.h"

class AssetFont;
class Bitmap;
class Conversation;

struct ConversationOffset {
  cString name;
  int x = 0;
  int y = 0;
};

// The process-wide offsets of the bubble by portrait name: a second registration of a
// name replaces its values.
void RegisterConversationOffset(const cString& name, int x, int y);
// (x, y) cut to 16 bits, or (0, 0) for a name never registered.
void GetConversationOffset(const cString& name, int16_t& x, int16_t& y);

class ConversationMenu : public Menu, public Singleton<ConversationMenu> {
 public:
  using Callback = boost::function<void(bool)>;

  ConversationMenu();
  ~ConversationMenu() override;

  // The body of open_conversation_menu: stores the values (replacing those of a screen
  // already open, whose conversation goes on) and opens the screen.
  void OpenMenu(const cString& file, const cString& secondName, const cString& heroPortrait,
                const cString& heroKind, const cString& location, const cString& backdrop0,
                const cString& backdrop1, const Callback& callback, int originX, int originY);

  // --- Menu ---
  int32_t OnTimerMessage(int32_t now) override;
  int32_t xMessage_Draw() override;
  int32_t OnKey(int32_t key) override;
  int32_t OnMouseMove(int32_t id, int32_t x, int32_t y, int32_t plain) override;
  int32_t OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) override;
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override;
  int32_t OnOpen() override;
  int32_t OnClose() override;
  int32_t OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) override;

  void SetCallback(const Callback& callback) { m_callback = callback; }
  void LoadHeroPortrait(const cString& name);
  void Cancel();
  void Advance();
  // The screen's steps; the numbers are those the tests and the fuzz target read
  // through GetState.
  enum class State {
    kOpening = 0,            // the panel zooms out of the origin
    kBubbleOpening = 1,      // the speech bubble slides in and brightens
    kTyping = 2,             // the text is typed out character by character
    kReady = 3,              // the next action may start
    kPageDone = 4,           // a full page waits for the player
    kFadingOut = 5,          // the screen fades out over its time
    kFadingIn = 6,           // the screen fades in over its time
    kRemovingCharacter = 7,  // a character leaves over its time
    kAddingCharacter = 8,    // a character arrives over its time
  };
  void SetState(State state);
  void SetState(int state) { SetState(static_cast<State>(state)); }
  void Reset();
  bool StepConversation();
  void ShowEdgeIcons(bool show);
  void ShowFrameIcons(bool show);
  void SetMini(bool mini) { m_mini = mini; }
  bool IsMini() const { return m_mini; }

  // Text paging.
  void PrepareText();
  void RevealNextChar();
  bool IsLineDone() const;
  bool IsPageDone() const;
  bool IsTextDone() const;
  void CompletePage();
  bool NextPage();
  bool NextLine();

  // Called by the actions.
  void Talk(int slot, const cString& text);
  void Fade(bool fadeOut, int time);
  void ChangeBackdrop(const cString& name, int slot);
  void RemoveChar(int slot, int time);
  void AddChar(int slot, int time, const cString& reference);
  void ChangeBubble(int bubble);
  // State 3 and Advance: the next action starts at once.
  void ContinueAtOnce();

  // Read by tests and the drawing.
  Conversation* GetConversation() const { return m_conversation.get(); }
  int GetState() const { return static_cast<int>(m_state); }
  int GetStateStart() const { return m_stateStart; }
  int GetStateEnd() const { return m_stateEnd; }
  int GetRevealCursor() const { return m_revealCursor; }
  int GetSpeaker() const { return m_speaker; }
  int GetLinesPerPage() const { return m_linesPerPage; }
  const std::vector<cString>& GetLines() const { return m_lines; }
  int GetPageCount() const { return m_pageCount; }
  int GetLinesOnPage() const { return m_linesOnPage; }
  int GetPage() const { return m_page; }
  int GetLine() const { return m_line; }
  const cString& GetText() const override { return m_text; }
  const cString& GetHeroPortrait() const { return m_heroPortrait; }
  const _xRECT& GetPanelRect() const { return m_panelRect; }
  int GetBubbleX() const { return m_bubbleX; }
  int GetBubbleY() const { return m_bubbleY; }
  int GetBubbleAlpha() const { return m_bubbleAlpha; }
  int16_t GetMiniOffsetX(int slot) const { return m_miniOffsets[slot & 1][0]; }
  int16_t GetMiniOffsetY(int slot) const { return m_miniOffsets[slot & 1][1]; }
  const boost::shared_ptr<Bitmap>& GetPortrait(int slot) const { return m_portraits[slot & 1]; }
  bool IsPortraitBig(int slot) const { return m_portraitBig[slot & 1]; }
  bool IsPortraitFromAssets(int slot) const { return m_portraitFromAssets[slot & 1]; }
  int16_t GetPortraitOffsetX(int slot) const { return m_portraitOffsets[slot & 1][0]; }
  int16_t GetPortraitOffsetY(int slot) const { return m_portraitOffsets[slot & 1][1]; }
  // Null without a backdrop or while it is gone.
  std::shared_ptr<AssetBitmapImage> GetBackdrop(int slot) const {
    return m_backdrops[slot & 1].Get();
  }
  // The bitmap of the bubble sheet asset; empty while it is gone.
  boost::shared_ptr<Bitmap> GetBubbleSheet() const;

  // Portrait names that data give: refused (no portrait) when absolute, with a drive, or
  // climbing with "..".
  static bool IsAcceptedPortraitFile(const cString& name);

 private:
  static int Now();
  void AdvanceOnce();
  void EnterTyping(int now);
  void LoadPortrait(int slot);
  void ReplacePortrait(int slot, const cString& reference);
  void ReleasePortrait(int slot);
  void TakePortraitFromAsset(int slot, const cString& assetName);
  void TakePortraitFromFile(int slot, const cString& file);
  void FinishPortrait(int slot, const cString& offsetName);
  const cString& CurrentLine() const;
  bool ValidSlot(int slot) const;
  // The frame, one step after another.
  void DrawFrame(int now);
  void DrawSheetPart(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, uint32_t color,
                     bool mirror);
  void DrawOpeningOverlay();
  void DrawBackdrops();
  void DrawBars(int now);
  void DrawPortraits(int now);
  bool DrawBubble();  // whether the bubble was drawn
  void DrawText();
  void ShowHelp();
  void DrawMoreArrow();
  void DrawFade(int now);
  void ApplySpeakerOffset(int& x, int& y) const;

  std::unique_ptr<Conversation> m_conversation;
  Callback m_callback;
  cString m_conversationFile;
  cString m_secondName;
  cString m_heroPortrait;
  cString m_location;
  cString m_backdropNames[2];
  cString m_heroKind;
  State m_state = State::kReady;
  int m_stateStart = 0;
  int m_stateEnd = 0;
  // A fade found no fade image and said so.
  bool m_toldNoFadeImage = false;
  int m_timedCharacter = 0;
  cString m_text;
  int m_revealCursor = 0;
  int m_speaker = 0;
  int m_nextReveal = 0;
  int m_linesPerPage = 4;
  std::vector<cString> m_lines;
  int m_pageCount = 0;
  int m_linesOnPage = 0;
  int m_page = 0;
  int m_line = 0;
  boost::shared_ptr<Bitmap> m_portraits[2];
  bool m_portraitFromAssets[2] = {false, false};
  bool m_portraitBig[2] = {false, false};
  int16_t m_portraitOffsets[2][2] = {{0, 0}, {0, 0}};
  int16_t m_origin[2] = {0, 0};
  _xRECT m_panelRect{};
  _xRECT m_zoomStart{};
  _xRECT m_zoomEnd{};
  _xRECT m_panelSource{};
  int m_bubbleX = 0;
  int m_bubbleY = 0;
  int m_bubbleAlpha = 0;
  // The layout follows the backdrops set (IsSet), also while one is gone with its group;
  // what is gone is not drawn.
  KeptAsset<AssetBitmapImage> m_backdrops[2];
  KeptAsset<AssetBitmap> m_bubbleSheet;
  KeptAsset<AssetFont> m_speechFont;
  bool m_mini = false;
  int16_t m_miniOffsets[2][2] = {{0, 0}, {0, 0}};

  // Re-entrancy of Advance (see the header comment).
  bool m_stepping = false;
  bool m_advancing = false;
  bool m_pendingAdvance = false;
};
