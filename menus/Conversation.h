#pragma once
// Conversation: the loaded form of one conversation file (root "Conversation"): its string
// file, at most two characters (slot 0 on the left, slot 1 on the right), two backdrop
// images and the ordered list of actions that the conversation screen plays. One is made
// for each opening of the screen and deleted when it closes. Main thread only.
//
// Slots other than 0 and 1 named by "Character" or "Backdrop" elements are left out with a
// log line.

#include <memory>
#include <vector>

#include "foundation/String.h"
#include "render2d/AssetBitmap.h"
#include "render2d/KeptAsset.h"

class ConversationAction;

struct ConversationCharacter {
  bool present = false;
  int kind = 0;  // 0: the player's character, 1: a non-player character
  cString portrait;
  int portraitIndex = 0;
  cString name;
};

class Conversation {
 public:
  static constexpr int kSlots = 2;

  Conversation();
  virtual ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // Clears, then reads the file; false when it can not be read or has no root (the
  // conversation stays empty).
  bool Load(const cString& fileName);
  // Unloads the string file and deletes the actions; backdrops, characters, the hero kind
  // and the next-action index stay.
  void Clear();
  // Runs the next action; false when none is left.
  bool Step();
  bool AtEnd() const;

  // Whether the slot was given a backdrop (it may be gone since, with its group).
  bool HasBackdrop(int slot) const;
  // The slot's backdrop now; null without one or while it is gone.
  std::shared_ptr<AssetBitmapImage> GetBackdrop(int slot) const;
  // The registered image of that name (null when none) becomes the slot's backdrop.
  std::shared_ptr<AssetBitmapImage> SetBackdrop(const cString& name, int slot);

  const cString& GetTextFile() const { return m_textFile; }
  int GetNextAction() const { return m_nextAction; }
  int GetActionCount() const { return static_cast<int>(m_actions.size()); }
  ConversationAction* GetAction(int index) const;

  // Read and written by the screen.
  cString m_heroKind;
  ConversationCharacter m_characters[kSlots];

 private:
  cString m_textFile;
  KeptAsset<AssetBitmapImage> m_backdrops[kSlots];
  int m_nextAction = 0;
  std::vector<std::unique_ptr<ConversationAction>> m_actions;
};
