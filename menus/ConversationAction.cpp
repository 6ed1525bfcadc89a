#include "menus/ConversationAction.h"

#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"
#include "menus/ConversationMenu.h"
#include "render2d/AssetSystem.h"
#include "zorn/OrinGraphics.h"

namespace {

cString AttributeText(cXMLFile& xml, XMLElement* element, const char16_t* name) {
  const char16_t* value = xml.GetAttribute(element, name);
  return value ? cString(value) : cString();
}

bool IsOneOf(const cString& text, std::initializer_list<const char16_t*> words) {
  for (const char16_t* word : words) {
    if (text == word) return true;
  }
  return false;
}

}  // namespace

bool ConversationAction::TalkVariantFits(const cString& type, const cString& heroKind) {
  struct Rule {
    std::initializer_list<const char16_t*> variants;
    std::initializer_list<const char16_t*> droppedFor;
  };
  const Rule rules[] = {
      {{u"talk_male", u"talk_oldmale", u"talk_youngmale"},
       {u"female", u"oldfemale", u"youngfemale"}},
      {{u"talk_female", u"talk_oldfemale", u"talk_youngfemale"},
       {u"male", u"oldmale", u"youngmale"}},
      {{u"talk_young", u"talk_youngmale", u"talk_youngfemale"}, {u"old", u"oldmale", u"oldfemale"}},
      {{u"talk_old", u"talk_oldmale", u"talk_oldfemale"}, {u"young", u"youngmale", u"youngfemale"}},
  };
  for (const Rule& rule : rules) {
    if (IsOneOf(type, rule.variants) && IsOneOf(heroKind, rule.droppedFor)) return false;
  }
  return true;
}

ConversationAction* ConversationAction::Create(cXMLFile& xml, XMLElement* element,
                                               const cString& heroKind) {
  const cString type = AttributeText(xml, element, u"type");
  ConversationAction* action = nullptr;
  if (type == u"talk") {
    action = new ConversationActionTalk();
  } else if (IsOneOf(type,
                     {u"talk_male", u"talk_female", u"talk_old", u"talk_young", u"talk_oldmale",
                      u"talk_youngmale", u"talk_oldfemale", u"talk_youngfemale"})) {
    if (!TalkVariantFits(type, heroKind)) return nullptr;
    action = new ConversationActionTalk();
  } else if (type == u"fadeout") {
    action = new ConversationActionFade(true);
  } else if (type == u"fadein") {
    action = new ConversationActionFade(false);
  } else if (type == u"backdrop") {
    action = new ConversationActionBackdrop();
  } else if (type == u"removechar") {
    action = new ConversationActionRemoveChar();
  } else if (type == u"addchar") {
    action = new ConversationActionAddChar();
  } else if (type == u"bubble_speech") {
    action = new ConversationActionChangeBubble(0);
  } else if (type == u"bubble_anger") {
    action = new ConversationActionChangeBubble(1);
  } else if (type == u"bubble_thought") {
    action = new ConversationActionChangeBubble(2);
  } else if (type == u"bubble_note") {
    action = new ConversationActionChangeBubble(3);
  } else {
    return nullptr;
  }
  action->ReadXML(xml, element);
  return action;
}

void ConversationActionTalk::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_character = xml.GetAttributeInt(element, u"character");
  m_text = AttributeText(xml, element, u"text");
}

bool ConversationActionTalk::Execute() {
  ConversationMenu::GetInstance()->Talk(m_character, TextLibrary::GetInstance()->GetText(m_text));
  return true;
}

void ConversationActionFade::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_time = xml.GetAttributeInt(element, u"time");
  const char16_t* black = xml.GetAttribute(element, u"fade_black");
  if (black && cString(black) == u"true") m_fadeBlack = true;
}

bool ConversationActionFade::Execute() {
  OrinGraphics* graphics = xGetGraphics();
  if (m_fadeBlack && graphics) {
    if (m_fadeOut) {
      graphics->FadeToBlack();
    } else {
      graphics->FadeFromBlack();
    }
  }
  ConversationMenu::GetInstance()->Fade(m_fadeOut, m_time);
  return true;
}

void ConversationActionBackdrop::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_file = AttributeText(xml, element, u"file");
}

bool ConversationActionBackdrop::Execute() {
  ConversationMenu* menu = ConversationMenu::GetInstance();
  menu->ChangeBackdrop(m_file, 0);
  cString alternative = m_file;
  alternative += cString(u"_alt");
  menu->ChangeBackdrop(AssetSystem::GetInstance()->FindAsset(alternative) ? alternative : m_file,
                       1);
  menu->ContinueAtOnce();
  return true;
}

void ConversationActionRemoveChar::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_character = xml.GetAttributeInt(element, u"character");
  m_time = xml.GetAttributeInt(element, u"time");
}

bool ConversationActionRemoveChar::Execute() {
  ConversationMenu::GetInstance()->RemoveChar(m_character, m_time);
  return true;
}

void ConversationActionAddChar::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_character = xml.GetAttributeInt(element, u"character");
  m_time = xml.GetAttributeInt(element, u"time");
  m_file = AttributeText(xml, element, u"file");
}

bool ConversationActionAddChar::Execute() {
  ConversationMenu::GetInstance()->AddChar(m_character, m_time, m_file);
  return true;
}

bool ConversationActionChangeBubble::Execute() {
  ConversationMenu::GetInstance()->ChangeBubble(m_bubble);
  return true;
}
