#pragma once
// ConversationMenuDefinition: the layout and timing of the conversation screen, read once
// from "Assets/ConvDef.xml" by the start-up load (on the loader thread, before any
// conversation can open) and read by the screen on the main thread afterwards.
//
// Every value is a plain integer (the volume a float, the sound a name, the image
// extension three characters). The start-up load reads the file on its worker while the
// main thread runs the scripts, which may open a conversation already: each value is
// read and written whole (the integers and the volume atomically, the extension packed
// into one atomic word, the sound's name under a lock), and the name and extension are
// handed out as copies. Reading a file overwrites every field of each section it
// holds: a missing attribute reads as 0 (or empty), not as the previous value.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/Singleton.h"
#include "foundation/String.h"

class cXMLFile;
struct XMLElement;

class ConversationMenuDefinition : public Singleton<ConversationMenuDefinition> {
 public:
  ConversationMenuDefinition();

  // False, with a trace line, when the file can not be opened or read or has no root.
  bool Load(const cString& fileName);
  // False when the root "ConversationMenuDefinition" is missing; nothing changes then.
  bool ReadXML(cXMLFile& xml);

  // Text lines per page of the bubble: text height / line pitch, at least 1. A pitch of
  // 0 or a text box lower than one line (which would divide by zero or leave no room)
  // gives 1 and is reported once.
  int GetLinesPerPage() const;

  cString GetImageExtension() const;
  int GetRevealInterval() const { return m_revealInterval; }

  // SpeechBubbles
  int GetBubbleTime() const { return m_bubbleTime; }
  int GetAlphaMin() const { return m_alphaMin; }
  int GetAlphaMax() const { return m_alphaMax; }
  int GetBubbleX() const { return m_bubbleX; }
  int GetBubbleY() const { return m_bubbleY; }
  int GetBubbleWidth() const { return m_bubbleWidth; }
  int GetBubbleHeight() const { return m_bubbleHeight; }
  int GetBubbleDW() const { return m_bubbleDW; }
  int GetBubbleDH() const { return m_bubbleDH; }
  int GetBubbleX0() const { return m_bubbleX0; }
  int GetBubbleX1() const { return m_bubbleX1; }
  int GetBubbleYMin() const { return m_bubbleYMin; }
  int GetBubbleYMax() const { return m_bubbleYMax; }
  int GetBigBubbleX0() const { return m_bigBubbleX0; }
  int GetBigBubbleX1() const { return m_bigBubbleX1; }
  int GetBigBubbleYMin() const { return m_bigBubbleYMin; }
  int GetBigBubbleYMax() const { return m_bigBubbleYMax; }
  int GetTextPadX() const { return m_textPadX; }
  int GetTextPadY() const { return m_textPadY; }
  int GetTextWidth() const { return m_textWidth; }
  int GetTextHeight() const { return m_textHeight; }
  int GetTextSpacingY() const { return m_textSpacingY; }
  // SpeechConv
  int GetOffset0X() const { return m_offset0X; }
  int GetOffset1X() const { return m_offset1X; }
  int GetOffset0Y() const { return m_offset0Y; }
  int GetOffset1Y() const { return m_offset1Y; }
  // SpeechCharacter
  int GetCharDW() const { return m_charDW; }
  int GetCharDH() const { return m_charDH; }
  int GetChar0OffsetX() const { return m_char0OffsetX; }
  int GetChar1OffsetX() const { return m_char1OffsetX; }
  int GetChar0OffsetY() const { return m_char0OffsetY; }
  int GetChar1OffsetY() const { return m_char1OffsetY; }
  int GetCharWidth() const { return m_charWidth; }
  int GetCharHeight() const { return m_charHeight; }
  int GetBigCharDW() const { return m_bigCharDW; }
  int GetBigCharDH() const { return m_bigCharDH; }
  int GetBig0OffsetX() const { return m_big0OffsetX; }
  int GetBig1OffsetX() const { return m_big1OffsetX; }
  int GetBig0OffsetY() const { return m_big0OffsetY; }
  int GetBig1OffsetY() const { return m_big1OffsetY; }
  int GetBigCharWidth() const { return m_bigCharWidth; }
  int GetBigCharHeight() const { return m_bigCharHeight; }
  // SpeechDialog
  int GetZoomW() const { return m_zoomW; }
  int GetZoomH() const { return m_zoomH; }
  int GetDialogDX() const { return m_dialogDX; }
  int GetDialogDY() const { return m_dialogDY; }
  int GetDialogDW() const { return m_dialogDW; }
  int GetDialogDH() const { return m_dialogDH; }
  int GetDialogSX() const { return m_dialogSX; }
  int GetDialogSY() const { return m_dialogSY; }
  int GetDialogSW() const { return m_dialogSW; }
  int GetDialogSH() const { return m_dialogSH; }
  // SpeechNext
  int GetNextSX() const { return m_nextSX; }
  int GetNextSY() const { return m_nextSY; }
  int GetNextSW() const { return m_nextSW; }
  int GetNextSH() const { return m_nextSH; }
  int GetNextDX() const { return m_nextDX; }
  int GetNextDY() const { return m_nextDY; }
  int GetNextDW() const { return m_nextDW; }
  int GetNextDH() const { return m_nextDH; }
  // SpeechBar
  int GetBarSX() const { return m_barSX; }
  int GetBarSY() const { return m_barSY; }
  int GetBarSW() const { return m_barSW; }
  int GetBarSH() const { return m_barSH; }
  int GetBarDX0() const { return m_barDX0; }
  int GetBarDY0() const { return m_barDY0; }
  int GetBarDW0() const { return m_barDW0; }
  int GetBarDH0() const { return m_barDH0; }
  int GetBarDX1() const { return m_barDX1; }
  int GetBarDY1() const { return m_barDY1; }
  int GetBarDW1() const { return m_barDW1; }
  int GetBarDH1() const { return m_barDH1; }
  // SpeechNotification
  int GetNotificationInterval() const { return m_notificationInterval; }
  cString GetNotificationSound() const;
  float GetNotificationVolume() const { return m_notificationVolume; }

 private:
  // One integer attribute of a section element and the field it sets.
  struct FieldRow {
    const char16_t* element;
    const char16_t* attribute;
    std::atomic<int> ConversationMenuDefinition::*field;
  };
  static const FieldRow kFields[];

  void ReadImageExtension(cXMLFile& xml, XMLElement* root);
  void ReadSection(cXMLFile& xml, XMLElement* section);

  // The extension's three characters, the first in the lowest 16 bits (0 ends it early).
  std::atomic<uint64_t> m_imageExtension{0};
  std::atomic<int> m_revealInterval{0};

  std::atomic<int> m_bubbleTime{0};
  std::atomic<int> m_alphaMin{0};
  std::atomic<int> m_alphaMax{0};
  std::atomic<int> m_bubbleX{0};
  std::atomic<int> m_bubbleY{0};
  std::atomic<int> m_bubbleWidth{0};
  std::atomic<int> m_bubbleHeight{0};
  std::atomic<int> m_bubbleDW{0};
  std::atomic<int> m_bubbleDH{0};
  std::atomic<int> m_bubbleX0{0};
  std::atomic<int> m_bubbleX1{0};
  std::atomic<int> m_bubbleYMin{0};
  std::atomic<int> m_bubbleYMax{0};
  std::atomic<int> m_bigBubbleX0{0};
  std::atomic<int> m_bigBubbleX1{0};
  std::atomic<int> m_bigBubbleYMin{0};
  std::atomic<int> m_bigBubbleYMax{0};
  std::atomic<int> m_textPadX{0};
  std::atomic<int> m_textPadY{0};
  std::atomic<int> m_textWidth{0};
  std::atomic<int> m_textHeight{0};
  std::atomic<int> m_textSpacingY{0};

  std::atomic<int> m_offset0X{0};
  std::atomic<int> m_offset1X{0};
  std::atomic<int> m_offset0Y{0};
  std::atomic<int> m_offset1Y{0};

  std::atomic<int> m_charDW{0};
  std::atomic<int> m_charDH{0};
  std::atomic<int> m_char0OffsetX{0};
  std::atomic<int> m_char1OffsetX{0};
  std::atomic<int> m_char0OffsetY{0};
  std::atomic<int> m_char1OffsetY{0};
  std::atomic<int> m_charWidth{0};
  std::atomic<int> m_charHeight{0};
  std::atomic<int> m_bigCharDW{0};
  std::atomic<int> m_bigCharDH{0};
  std::atomic<int> m_big0OffsetX{0};
  std::atomic<int> m_big1OffsetX{0};
  std::atomic<int> m_big0OffsetY{0};
  std::atomic<int> m_big1OffsetY{0};
  std::atomic<int> m_bigCharWidth{0};
  std::atomic<int> m_bigCharHeight{0};

  std::atomic<int> m_zoomW{0};
  std::atomic<int> m_zoomH{0};
  std::atomic<int> m_dialogDX{0};
  std::atomic<int> m_dialogDY{0};
  std::atomic<int> m_dialogDW{0};
  std::atomic<int> m_dialogDH{0};
  std::atomic<int> m_dialogSX{0};
  std::atomic<int> m_dialogSY{0};
  std::atomic<int> m_dialogSW{0};
  std::atomic<int> m_dialogSH{0};

  std::atomic<int> m_nextSX{0};
  std::atomic<int> m_nextSY{0};
  std::atomic<int> m_nextSW{0};
  std::atomic<int> m_nextSH{0};
  std::atomic<int> m_nextDX{0};
  std::atomic<int> m_nextDY{0};
  std::atomic<int> m_nextDW{0};
  std::atomic<int> m_nextDH{0};

  std::atomic<int> m_barSX{0};
  std::atomic<int> m_barSY{0};
  std::atomic<int> m_barSW{0};
  std::atomic<int> m_barSH{0};
  std::atomic<int> m_barDX0{0};
  std::atomic<int> m_barDY0{0};
  std::atomic<int> m_barDW0{0};
  std::atomic<int> m_barDH0{0};
  std::atomic<int> m_barDX1{0};
  std::atomic<int> m_barDY1{0};
  std::atomic<int> m_barDW1{0};
  std::atomic<int> m_barDH1{0};

  std::atomic<int> m_notificationInterval{0};
  mutable std::mutex m_soundLock;
  cString m_notificationSound;
  std::atomic<float> m_notificationVolume{0.0f};

  mutable std::atomic<bool> m_reportedLinesPerPage{false};
};
