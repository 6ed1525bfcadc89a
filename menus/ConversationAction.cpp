/*
 * Turns the action elements of a conversation file into step objects and carries those steps out
 * on the conversation screen. Create finds the type in a table, drops talk variants whose rule
 * bits clash with the hero kind, builds the matching class and lets it read its attributes.
 * Execute later passes the stored values to ConversationMenu, which keeps the state and the
 * timing, so the actions hold only data.
 */
#include "menus/ConversationAction.h"

#include <string_view>

#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"
#include "menus/ConversationMenu.h"
#include "render2d/AssetSystem.h"
#include "zorn/OrinGraphics.h"

namespace {

// An absent attribute becomes the empty string, so the readers below never build a string from a
// null pointer.
cString AttributeText(cXMLFile& xml, XMLElement* element, const char16_t* name) {
  const char16_t* value = xml.GetAttribute(element, name);
  return value ? cString(value) : cString();
}

// The entry of the table whose name is the whole text (a missing text is the empty one),
// or null.
template <class Entry, size_t N>
const Entry* Lookup(const char16_t* text, const Entry (&table)[N]) {
  // Neither table holds an empty name, so a missing attribute ends in null just like an unknown
  // one.
  const std::u16string_view whole(text ? text : u"");
  for (const Entry& entry : table) {
    if (entry.name == whole) return &entry;
  }
  return nullptr;
}

// The talk variants' rules, one bit each: a variant is dropped when one of its rules also
// names the hero kind.
enum : unsigned { kMaleRule = 1, kFemaleRule = 2, kYoungRule = 4, kOldRule = 8 };

// The bits name what is refused for the kind, not what it is: "oldmale" carries the female and
// young rules.
struct HeroKind {
  std::u16string_view name;
  unsigned rules;
};

// Hero kinds and the rules that drop variants for them.
const HeroKind kHeroKinds[] = {
    {u"female", kMaleRule},
    {u"oldfemale", kMaleRule | kYoungRule},
    {u"youngfemale", kMaleRule | kOldRule},
    {u"male", kFemaleRule},
    {u"oldmale", kFemaleRule | kYoungRule},
    {u"youngmale", kFemaleRule | kOldRule},
    {u"old", kYoungRule},
    {u"young", kOldRule},
};

enum class Kind { kTalk, kTalkVariant, kFade, kBackdrop, kRemoveChar, kAddChar, kBubble };

// The action types (exact names, case counts). `value` is the rules of a talk variant,
// 1 for a fade out and 0 for a fade in, or the bubble's number.
struct ActionType {
  std::u16string_view name;
  Kind kind;
  unsigned value;
};

// Here the bits say whom a variant is written for. "talk_oldmale" is 1 | 8 = 9: it clashes with
// "youngfemale" (1 | 8 = 9) and is dropped, but not with "oldmale" (2 | 4 = 6), since 9 & 6 is 0.
// A plain "male" hero (2) gets the old and the young male variants alike.
const ActionType kActionTypes[] = {
    {u"talk", Kind::kTalk, 0},
    {u"talk_male", Kind::kTalkVariant, kMaleRule},
    {u"talk_female", Kind::kTalkVariant, kFemaleRule},
    {u"talk_old", Kind::kTalkVariant, kOldRule},
    {u"talk_young", Kind::kTalkVariant, kYoungRule},
    {u"talk_oldmale", Kind::kTalkVariant, kMaleRule | kOldRule},
    {u"talk_youngmale", Kind::kTalkVariant, kMaleRule | kYoungRule},
    {u"talk_oldfemale", Kind::kTalkVariant, kFemaleRule | kOldRule},
    {u"talk_youngfemale", Kind::kTalkVariant, kFemaleRule | kYoungRule},
    {u"fadeout", Kind::kFade, 1},
    {u"fadein", Kind::kFade, 0},
    {u"backdrop", Kind::kBackdrop, 0},
    {u"removechar", Kind::kRemoveChar, 0},
    {u"addchar", Kind::kAddChar, 0},
    {u"bubble_speech", Kind::kBubble, 0},
    {u"bubble_anger", Kind::kBubble, 1},
    {u"bubble_thought", Kind::kBubble, 2},
    {u"bubble_note", Kind::kBubble, 3},
};

// The kind is checked because the other types use the same number differently: the 2 of
// "bubble_thought" would otherwise read as the female rule.
unsigned VariantRules(const char16_t* type) {
  const ActionType* found = Lookup(type, kActionTypes);
  return found && found->kind == Kind::kTalkVariant ? found->value : 0;
}

// An unknown or empty kind has no rules, so no variant is dropped for it.
unsigned HeroRules(const char16_t* heroKind) {
  const HeroKind* found = Lookup(heroKind, kHeroKinds);
  return found ? found->rules : 0;
}

}  // namespace

// Applies the same bit test as Create without building an action. A type that is not a talk
// variant has no rules and therefore fits.
bool ConversationAction::TalkVariantFits(const cString& type, const cString& heroKind) {
  return (VariantRules(type.GetString()) & HeroRules(heroKind.GetString())) == 0;
}

// The action is made with new and handed over, so the caller must delete it.
ConversationAction* ConversationAction::Create(cXMLFile& xml, XMLElement* element,
                                               const cString& heroKind) {
  const ActionType* type = Lookup(xml.GetAttribute(element, u"type"), kActionTypes);
  if (!type) return nullptr;
  ConversationAction* action = nullptr;
  switch (type->kind) {
    case Kind::kTalkVariant:
      // Tested before anything is allocated, so a dropped variant leaves nothing to free.
      if (type->value & HeroRules(heroKind.GetString())) return nullptr;
      action = new ConversationActionTalk();
      break;
    case Kind::kTalk:
      action = new ConversationActionTalk();
      break;
    case Kind::kFade:
      action = new ConversationActionFade(type->value != 0);
      break;
    case Kind::kBackdrop:
      action = new ConversationActionBackdrop();
      break;
    case Kind::kRemoveChar:
      action = new ConversationActionRemoveChar();
      break;
    case Kind::kAddChar:
      action = new ConversationActionAddChar();
      break;
    case Kind::kBubble:
      action = new ConversationActionChangeBubble(static_cast<int>(type->value));
      break;
  }
  // Each Kind has a case above, so the pointer is set here. A new Kind needs its own case, or this
  // call goes through null.
  action->ReadXML(xml, element);
  return action;
}

// The text attribute is a key for the text library, not the spoken line. The slot number is stored
// unchecked; Talk refuses anything but 0 and 1.
void ConversationActionTalk::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_character = xml.GetAttributeInt(element, u"character");
  m_text = AttributeText(xml, element, u"text");
}

// The key is looked up when the step starts, not when the file is loaded.
bool ConversationActionTalk::Execute() {
  ConversationMenu::GetInstance()->Talk(m_character, TextLibrary::GetInstance()->GetText(m_text));
  return true;
}

void ConversationActionFade::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_time = xml.GetAttributeInt(element, u"time");
  const char16_t* black = xml.GetAttribute(element, u"fade_black");
  // Only the exact text "true" sets the flag; "True" or "1" leaves it false.
  if (black && std::u16string_view(black) == u"true") m_fadeBlack = true;
}

bool ConversationActionFade::Execute() {
  OrinGraphics* graphics = xGetGraphics();
  // The black fade of the graphics object comes on top of the screen's own fade. Without graphics
  // it is skipped, but the timed step below still runs.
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
  // Slot 1 prefers a sibling image: for "harbor" it takes "harbor_alt" when the asset system finds
  // one, and otherwise shows "harbor" in both slots.
  cString alternative = m_file;
  alternative += cString(u"_alt");
  menu->ChangeBackdrop(AssetSystem::GetInstance()->FindAsset(alternative) ? alternative : m_file,
                       1);
  // A backdrop change takes no time and no timer would end it, so the step has to ask for the next
  // action itself.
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

// The file names a new portrait for the slot; when it is empty, AddChar keeps the portrait already
// there.
void ConversationActionAddChar::ReadXML(cXMLFile& xml, XMLElement* element) {
  m_character = xml.GetAttributeInt(element, u"character");
  m_time = xml.GetAttributeInt(element, u"time");
  m_file = AttributeText(xml, element, u"file");
}

bool ConversationActionAddChar::Execute() {
  ConversationMenu::GetInstance()->AddChar(m_character, m_time, m_file);
  return true;
}

// The number came from the type name through the constructor, which is why this action reads no
// attributes. It is an index into the screen's bubble sheets.
bool ConversationActionChangeBubble::Execute() {
  ConversationMenu::GetInstance()->ChangeBubble(m_bubble);
  return true;
}
