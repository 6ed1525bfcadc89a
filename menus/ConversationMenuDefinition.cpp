/*
 * Loads the conversation screen's layout values from XML and hands them out to readers that may
 * run on another thread. Load opens and parses the file, then ReadXML takes the root's own
 * attributes and passes the child elements one by one to ReadSection. There the kFields table maps
 * an element and attribute name to a member, so a new integer value needs a member, a getter and
 * one row. Integers pass through Bounded before they are stored. Single values are never torn, but
 * a reader during a load can see new values beside old ones.
 */
#include "menus/ConversationMenuDefinition.h"

#include <algorithm>
#include <string_view>

#include "foundation/Debug.h"
#include "foundation/UnreadableFile.h"
#include "foundation/XMLFile.h"

namespace {

// Data values are bounded so that the screen's sums and products of them with positions
// and times stay inside 64-bit arithmetic and its clock inside 32 bits; no real layout
// comes near (positions are used modulo 16 bits anyway).
constexpr int kLimit = 1 << 24;
// Both ends are inclusive: 20000000 comes back as 16777216, while -5 is returned unchanged.
int Bounded(int value) { return std::max(-kLimit, std::min(kLimit, value)); }

using D = ConversationMenuDefinition;

// Unit i lands in bits 16*i and up, so "png" packs to 0x0067006E0070 with 'p' lowest. Each unit is
// widened to 64 bits before the shift, because shifting a plain int by 32 is undefined. A count
// above 4 would shift past the word; the callers here pass at most 3.
uint64_t PackedExtension(const char16_t* units, int count) {
  uint64_t packed = 0;
  for (int i = 0; i < count; ++i) packed |= uint64_t(units[i]) << (16 * i);
  return packed;
}

}  // namespace

// "png" stands until a file supplies a non-empty imgfileextension; this initializer takes the
// place of the 0 given in the class.
ConversationMenuDefinition::ConversationMenuDefinition()
    : m_imageExtension(PackedExtension(u"png", 3)) {}

// A single load fetches all three characters, so they come from the same store and never mix two
// extensions. Relaxed order is enough because no other data is published through this word. The
// fourth unit stays 0 and ends the string; a shorter extension ends at its own first 0 unit.
cString ConversationMenuDefinition::GetImageExtension() const {
  const uint64_t packed = m_imageExtension.load(std::memory_order_relaxed);
  char16_t units[4] = {};
  for (int i = 0; i < 3; ++i) units[i] = char16_t(packed >> (16 * i) & 0xFFFF);
  return cString(units);
}

// The returned copy is built before the lock is released, so a load replacing the name cannot
// disturb it.
cString ConversationMenuDefinition::GetNotificationSound() const {
  std::lock_guard<std::mutex> lock(m_soundLock);
  return m_notificationSound;
}

// Both early failures return before ReadXML runs, so the values in use stay as they were.
bool ConversationMenuDefinition::Load(const cString& fileName) {
  cXMLFile xml;
  if (!xml.SetFileName(fileName)) {
    xDebugPrintf("Could not initialize Conversation Definition XML %s!\n",
                 fileName.ToUTF8().c_str());
    return false;
  }
  bool loaded = false;
  {
    // The guard lives only for the inner block and so spans the load alone; that is why loaded is
    // declared outside it.
    const cOwnFileReport reportedHere;  // by the line below
    loaded = xml.Load();
  }
  if (!loaded) {
    xDebugPrintf("Could not read Conversation Definition XML %s!\n", fileName.ToUTF8().c_str());
    return false;
  }
  return ReadXML(xml);
}

// One row for each integer attribute of each section element, in the order they are read.
const ConversationMenuDefinition::FieldRow ConversationMenuDefinition::kFields[] = {
    {u"SpeechBubbles", u"time", &D::m_bubbleTime},
    {u"SpeechBubbles", u"alphamin", &D::m_alphaMin},
    {u"SpeechBubbles", u"alphamax", &D::m_alphaMax},
    {u"SpeechBubbles", u"x", &D::m_bubbleX},
    {u"SpeechBubbles", u"y", &D::m_bubbleY},
    {u"SpeechBubbles", u"width", &D::m_bubbleWidth},
    {u"SpeechBubbles", u"height", &D::m_bubbleHeight},
    {u"SpeechBubbles", u"dw", &D::m_bubbleDW},
    {u"SpeechBubbles", u"dh", &D::m_bubbleDH},
    {u"SpeechBubbles", u"x0", &D::m_bubbleX0},
    {u"SpeechBubbles", u"x1", &D::m_bubbleX1},
    {u"SpeechBubbles", u"ymin", &D::m_bubbleYMin},
    {u"SpeechBubbles", u"ymax", &D::m_bubbleYMax},
    {u"SpeechBubbles", u"big_x0", &D::m_bigBubbleX0},
    {u"SpeechBubbles", u"big_x1", &D::m_bigBubbleX1},
    {u"SpeechBubbles", u"big_ymin", &D::m_bigBubbleYMin},
    {u"SpeechBubbles", u"big_ymax", &D::m_bigBubbleYMax},
    {u"SpeechBubbles", u"text_pad_x", &D::m_textPadX},
    {u"SpeechBubbles", u"text_pad_y", &D::m_textPadY},
    {u"SpeechBubbles", u"textw", &D::m_textWidth},
    {u"SpeechBubbles", u"texth", &D::m_textHeight},
    {u"SpeechBubbles", u"text_spacing_y", &D::m_textSpacingY},
    {u"SpeechConv", u"offset0_x", &D::m_offset0X},
    {u"SpeechConv", u"offset0_y", &D::m_offset0Y},
    {u"SpeechConv", u"offset1_x", &D::m_offset1X},
    {u"SpeechConv", u"offset1_y", &D::m_offset1Y},
    {u"SpeechCharacter", u"dw", &D::m_charDW},
    {u"SpeechCharacter", u"dh", &D::m_charDH},
    {u"SpeechCharacter", u"char0_offset_x", &D::m_char0OffsetX},
    {u"SpeechCharacter", u"char1_offset_x", &D::m_char1OffsetX},
    {u"SpeechCharacter", u"char0_offset_y", &D::m_char0OffsetY},
    {u"SpeechCharacter", u"char1_offset_y", &D::m_char1OffsetY},
    {u"SpeechCharacter", u"width", &D::m_charWidth},
    {u"SpeechCharacter", u"height", &D::m_charHeight},
    {u"SpeechCharacter", u"big_dw", &D::m_bigCharDW},
    {u"SpeechCharacter", u"big_dh", &D::m_bigCharDH},
    {u"SpeechCharacter", u"big0_offset_x", &D::m_big0OffsetX},
    {u"SpeechCharacter", u"big1_offset_x", &D::m_big1OffsetX},
    {u"SpeechCharacter", u"big0_offset_y", &D::m_big0OffsetY},
    {u"SpeechCharacter", u"big1_offset_y", &D::m_big1OffsetY},
    {u"SpeechCharacter", u"big_width", &D::m_bigCharWidth},
    {u"SpeechCharacter", u"big_height", &D::m_bigCharHeight},
    {u"SpeechDialog", u"zoomw", &D::m_zoomW},
    {u"SpeechDialog", u"zoomh", &D::m_zoomH},
    {u"SpeechDialog", u"dx", &D::m_dialogDX},
    {u"SpeechDialog", u"dy", &D::m_dialogDY},
    {u"SpeechDialog", u"dw", &D::m_dialogDW},
    {u"SpeechDialog", u"dh", &D::m_dialogDH},
    {u"SpeechDialog", u"sx", &D::m_dialogSX},
    {u"SpeechDialog", u"sy", &D::m_dialogSY},
    {u"SpeechDialog", u"sw", &D::m_dialogSW},
    {u"SpeechDialog", u"sh", &D::m_dialogSH},
    {u"SpeechNext", u"sx", &D::m_nextSX},
    {u"SpeechNext", u"sy", &D::m_nextSY},
    {u"SpeechNext", u"sw", &D::m_nextSW},
    {u"SpeechNext", u"sh", &D::m_nextSH},
    {u"SpeechNext", u"dx", &D::m_nextDX},
    {u"SpeechNext", u"dy", &D::m_nextDY},
    {u"SpeechNext", u"dw", &D::m_nextDW},
    {u"SpeechNext", u"dh", &D::m_nextDH},
    {u"SpeechBar", u"sx", &D::m_barSX},
    {u"SpeechBar", u"sy", &D::m_barSY},
    {u"SpeechBar", u"sw", &D::m_barSW},
    {u"SpeechBar", u"sh", &D::m_barSH},
    {u"SpeechBar", u"dx0", &D::m_barDX0},
    {u"SpeechBar", u"dy0", &D::m_barDY0},
    {u"SpeechBar", u"dw0", &D::m_barDW0},
    {u"SpeechBar", u"dh0", &D::m_barDH0},
    {u"SpeechBar", u"dx1", &D::m_barDX1},
    {u"SpeechBar", u"dy1", &D::m_barDY1},
    {u"SpeechBar", u"dw1", &D::m_barDW1},
    {u"SpeechBar", u"dh1", &D::m_barDH1},
    {u"SpeechNotification", u"interval", &D::m_notificationInterval},
};

// Sections are applied in file order. If the same section element appears twice, the later one
// overwrites all the fields of the earlier one, including those whose attributes it lacks.
bool ConversationMenuDefinition::ReadXML(cXMLFile& xml) {
  XMLElement* root = xml.FindElement(u"ConversationMenuDefinition");
  if (!root) {
    return false;
  }
  m_revealInterval = Bounded(xml.GetAttributeInt(root, u"time"));
  ReadImageExtension(xml, root);
  // GetNextChild takes no element, so the walk's position is kept in xml. ReadSection must
  // therefore not start a child walk of its own on the same object.
  for (XMLElement* child = xml.GetFirstChild(root); child; child = xml.GetNextChild()) {
    ReadSection(xml, child);
  }
  // Cleared after the sections are in, so that a bad text height or pitch in the newly read file
  // is reported again.
  m_reportedLinesPerPage = false;
  return true;
}

// Unlike the section fields, a missing or empty attribute here keeps the previous extension.
void ConversationMenuDefinition::ReadImageExtension(cXMLFile& xml, XMLElement* root) {
  const char16_t* extension = xml.GetAttribute(root, u"imgfileextension");
  if (!extension || !extension[0]) {
    return;
  }
  // Written with its dot: the three characters after the first are kept.
  int i = 0;
  while (i < 3 && extension[i + 1]) ++i;
  // ".jpeg" stores "jpe", and ".gz" stores two characters with the third left 0. Without the
  // leading dot the first letter would be lost: "png" would store "ng".
  m_imageExtension.store(PackedExtension(extension + 1, i), std::memory_order_relaxed);
}

// A section element sets every field of its rows (0 for a missing attribute); the
// notification's sound and volume are read beside its interval. Other elements are left.
void ConversationMenuDefinition::ReadSection(cXMLFile& xml, XMLElement* section) {
  // A null name is turned into an empty view, since building a string_view from a null pointer is
  // undefined.
  const char16_t* const elementName = xml.GetName(section);
  const std::u16string_view name(elementName ? elementName : u"");
  // The scan runs over the whole table and does not stop at a match, because one element owns many
  // rows.
  for (const FieldRow& row : kFields) {
    if (name == row.element) {
      this->*row.field = Bounded(xml.GetAttributeInt(section, row.attribute));
    }
  }
  if (name == u"SpeechNotification") {
    const char16_t* sound = xml.GetAttribute(section, u"sound");
    {
      // The attribute is looked up before the lock is taken, so readers wait only for the
      // assignment.
      std::lock_guard<std::mutex> lock(m_soundLock);
      m_notificationSound = sound ? cString(sound) : cString();
    }
    // The volume is stored as read; Bounded applies to the integers only.
    m_notificationVolume = xml.GetAttributeFloat(section, u"volume");
  }
}

// The division drops the remainder: a height of 100 with a pitch of 30 gives 3 lines. Requiring
// height >= pitch guarantees a result of at least 1.
int ConversationMenuDefinition::GetLinesPerPage() const {
  // Each read once: a load may change them meanwhile.
  const int height = m_textHeight;
  const int pitch = m_textSpacingY;
  if (pitch > 0 && height >= pitch) {
    return height / pitch;
  }
  // exchange returns the former value, so only one of several threads arriving together prints the
  // line.
  if (!m_reportedLinesPerPage.exchange(true)) {
    xDebugPrintf(
        "ConversationMenuDefinition: text height %d with line pitch %d holds no line; one "
        "line per page\n",
        height, pitch);
  }
  return 1;
}
