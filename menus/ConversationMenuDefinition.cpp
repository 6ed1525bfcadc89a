#include "menus/ConversationMenuDefinition.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "foundation/Debug.h"
#include "foundation/UnreadableFile.h"
#include "foundation/XMLFile.h"

namespace {

using IntField = int ConversationMenuDefinition::*;

// Data values are bounded so that the screen's sums and products of them with positions
// and times stay inside 64-bit arithmetic and its clock inside 32 bits; no real layout
// comes near (positions are used modulo 16 bits anyway).
constexpr int kLimit = 1 << 24;
int Bounded(int value) { return std::max(-kLimit, std::min(kLimit, value)); }

}  // namespace

ConversationMenuDefinition::ConversationMenuDefinition() {
  m_imageExtension[0] = u'p';
  m_imageExtension[1] = u'n';
  m_imageExtension[2] = u'g';
  m_imageExtension[3] = 0;
}

bool ConversationMenuDefinition::Load(const cString& fileName) {
  cXMLFile xml;
  if (!xml.SetFileName(fileName)) {
    xDebugPrintf("Could not initialize Conversation Definition XML %s!\n",
                 fileName.ToUTF8().c_str());
    return false;
  }
  bool loaded = false;
  {
    const cOwnFileReport reportedHere;  // by the line below
    loaded = xml.Load();
  }
  if (!loaded) {
    xDebugPrintf("Could not read Conversation Definition XML %s!\n", fileName.ToUTF8().c_str());
    return false;
  }
  return ReadXML(xml);
}

bool ConversationMenuDefinition::ReadXML(cXMLFile& xml) {
  XMLElement* root = xml.FindElement(u"ConversationMenuDefinition");
  if (!root) {
    return false;
  }
  m_revealInterval = Bounded(xml.GetAttributeInt(root, u"time"));
  const char16_t* extension = xml.GetAttribute(root, u"imgfileextension");
  if (extension && extension[0]) {
    // Written with its dot: the three characters after the first are kept.
    int i = 0;
    for (; i < 3 && extension[i + 1]; ++i) {
      m_imageExtension[i] = extension[i + 1];
    }
    m_imageExtension[i] = 0;
    m_imageExtension[3] = 0;
  }

  struct Section {
    const char16_t* element;
    std::initializer_list<std::pair<const char16_t*, IntField>> fields;
  };
  using D = ConversationMenuDefinition;
  const Section sections[] = {
      {u"SpeechBubbles",
       {{u"time", &D::m_bubbleTime},
        {u"alphamin", &D::m_alphaMin},
        {u"alphamax", &D::m_alphaMax},
        {u"x", &D::m_bubbleX},
        {u"y", &D::m_bubbleY},
        {u"width", &D::m_bubbleWidth},
        {u"height", &D::m_bubbleHeight},
        {u"dw", &D::m_bubbleDW},
        {u"dh", &D::m_bubbleDH},
        {u"x0", &D::m_bubbleX0},
        {u"x1", &D::m_bubbleX1},
        {u"ymin", &D::m_bubbleYMin},
        {u"ymax", &D::m_bubbleYMax},
        {u"big_x0", &D::m_bigBubbleX0},
        {u"big_x1", &D::m_bigBubbleX1},
        {u"big_ymin", &D::m_bigBubbleYMin},
        {u"big_ymax", &D::m_bigBubbleYMax},
        {u"text_pad_x", &D::m_textPadX},
        {u"text_pad_y", &D::m_textPadY},
        {u"textw", &D::m_textWidth},
        {u"texth", &D::m_textHeight},
        {u"text_spacing_y", &D::m_textSpacingY}}},
      {u"SpeechConv",
       {{u"offset0_x", &D::m_offset0X},
        {u"offset0_y", &D::m_offset0Y},
        {u"offset1_x", &D::m_offset1X},
        {u"offset1_y", &D::m_offset1Y}}},
      {u"SpeechCharacter",
       {{u"dw", &D::m_charDW},
        {u"dh", &D::m_charDH},
        {u"char0_offset_x", &D::m_char0OffsetX},
        {u"char1_offset_x", &D::m_char1OffsetX},
        {u"char0_offset_y", &D::m_char0OffsetY},
        {u"char1_offset_y", &D::m_char1OffsetY},
        {u"width", &D::m_charWidth},
        {u"height", &D::m_charHeight},
        {u"big_dw", &D::m_bigCharDW},
        {u"big_dh", &D::m_bigCharDH},
        {u"big0_offset_x", &D::m_big0OffsetX},
        {u"big1_offset_x", &D::m_big1OffsetX},
        {u"big0_offset_y", &D::m_big0OffsetY},
        {u"big1_offset_y", &D::m_big1OffsetY},
        {u"big_width", &D::m_bigCharWidth},
        {u"big_height", &D::m_bigCharHeight}}},
      {u"SpeechDialog",
       {{u"zoomw", &D::m_zoomW},
        {u"zoomh", &D::m_zoomH},
        {u"dx", &D::m_dialogDX},
        {u"dy", &D::m_dialogDY},
        {u"dw", &D::m_dialogDW},
        {u"dh", &D::m_dialogDH},
        {u"sx", &D::m_dialogSX},
        {u"sy", &D::m_dialogSY},
        {u"sw", &D::m_dialogSW},
        {u"sh", &D::m_dialogSH}}},
      {u"SpeechNext",
       {{u"sx", &D::m_nextSX},
        {u"sy", &D::m_nextSY},
        {u"sw", &D::m_nextSW},
        {u"sh", &D::m_nextSH},
        {u"dx", &D::m_nextDX},
        {u"dy", &D::m_nextDY},
        {u"dw", &D::m_nextDW},
        {u"dh", &D::m_nextDH}}},
      {u"SpeechBar",
       {{u"sx", &D::m_barSX},
        {u"sy", &D::m_barSY},
        {u"sw", &D::m_barSW},
        {u"sh", &D::m_barSH},
        {u"dx0", &D::m_barDX0},
        {u"dy0", &D::m_barDY0},
        {u"dw0", &D::m_barDW0},
        {u"dh0", &D::m_barDH0},
        {u"dx1", &D::m_barDX1},
        {u"dy1", &D::m_barDY1},
        {u"dw1", &D::m_barDW1},
        {u"dh1", &D::m_barDH1}}},
      {u"SpeechNotification", {{u"interval", &D::m_notificationInterval}}},
  };

  for (XMLElement* child = xml.GetFirstChild(root); child; child = xml.GetNextChild()) {
    const char16_t* const elementName = xml.GetName(child);
    const std::u16string_view name(elementName ? elementName : u"");
    for (const Section& section : sections) {
      if (name != section.element) {
        continue;
      }
      for (const auto& field : section.fields) {
        this->*field.second = Bounded(xml.GetAttributeInt(child, field.first));
      }
      if (name == u"SpeechNotification") {
        const char16_t* sound = xml.GetAttribute(child, u"sound");
        m_notificationSound = sound ? cString(sound) : cString();
        m_notificationVolume = xml.GetAttributeFloat(child, u"volume");
      }
    }
  }
  m_reportedLinesPerPage = false;
  return true;
}

int ConversationMenuDefinition::GetLinesPerPage() const {
  if (m_textSpacingY > 0 && m_textHeight >= m_textSpacingY) {
    return m_textHeight / m_textSpacingY;
  }
  if (!m_reportedLinesPerPage) {
    m_reportedLinesPerPage = true;
    xDebugPrintf(
        "ConversationMenuDefinition: text height %d with line pitch %d holds no line; one "
        "line per page\n",
        m_textHeight, m_textSpacingY);
  }
  return 1;
}
