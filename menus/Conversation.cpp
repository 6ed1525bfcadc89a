/*
 * Reads a conversation from an XML file and plays its actions one Step at a time. Load collects
 * the text file, two character slots, two backdrop slots and the action list, then registers the
 * text with TextLibrary and uses it to resolve the characters' names. Step moves a single index,
 * m_nextAction, forward through the actions, and AtEnd compares that index with the list's size.
 * Clear undoes the text registration and deletes the actions; Load calls it first and the
 * destructor calls it last.
 */
#include "menus/Conversation.h"

#include <string_view>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"
#include "menus/ConversationAction.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"

namespace {

// Works on UTF-16 units, which is enough here: a backslash is a single unit and never half of a
// surrogate pair.
cString Slashed(const cString& name) {
  cString result = name;
  std::u16string units = result.ToWide();
  for (char16_t& unit : units) {
    if (unit == u'\\') {
      unit = u'/';
    }
  }
  return cString(units);
}

cString AttributeText(cXMLFile& xml, XMLElement* element, const char16_t* name) {
  const char16_t* value = xml.GetAttribute(element, name);
  return value ? cString(value) : cString();
}

// Guards the two-element arrays: an element with index 2, say, is traced and skipped by its
// caller, and the rest of the file is still read.
bool ValidSlot(int slot, const char* what) {
  if (slot == 0 || slot == 1) {
    return true;
  }
  xDebugPrintf("Conversation: %s slot %d is not 0 or 1; ignored\n", what, slot);
  return false;
}

}  // namespace

Conversation::Conversation() = default;

// The explicit Clear is needed for the text file, which destroying the members would leave
// registered with TextLibrary.
Conversation::~Conversation() { Clear(); }

// The previous text and actions are dropped before the new file is opened, so they are gone even
// when this answers false. Only an unreadable file or a missing root element gives false; a text
// file or backdrop that cannot be loaded is traced and the load goes on.
bool Conversation::Load(const cString& fileName) {
  Clear();
  for (ConversationCharacter& character : m_characters) {
    character.present = false;
  }
  cXMLFile xml;
  if (!xml.SetFileName(Slashed(fileName)) || !xml.Load()) {
    return false;
  }
  XMLElement* root = xml.FindElement(u"Conversation");
  if (!root) {
    return false;
  }
  for (XMLElement* child = xml.GetFirstChild(root); child; child = xml.GetNextChild()) {
    const char16_t* const elementName = xml.GetName(child);
    // A string view must not be built from a null pointer, so an element without a name becomes an
    // empty view and matches no branch.
    const std::u16string_view name(elementName ? elementName : u"");
    if (name == u"Text") {
      cString file = Slashed(AttributeText(xml, child, u"file"));
      // The language folder is cut off after the slashes are unified: "English\talk.txt" becomes
      // "English/talk.txt" and then "talk.txt".
      if (file.Left(8) == u"English/") {
        file = file.Substring(8, file.GetLength());
      }
      m_textFile = file;
    } else if (name == u"Character") {
      const int slot = xml.GetAttributeInt(child, u"index");
      if (!ValidSlot(slot, "Character")) {
        continue;
      }
      ConversationCharacter& character = m_characters[slot];
      character.present = true;
      const cString type = AttributeText(xml, child, u"type");
      if (type == u"player") {
        character.kind = 0;
      } else if (type == u"npc") {
        character.kind = 1;
        character.portrait = AttributeText(xml, child, u"portrait");
        character.portraitIndex = xml.GetAttributeInt(child, u"portraitindex");
        // Holds a text key for now; the loop at the end of Load replaces it with the text itself.
        character.name = AttributeText(xml, child, u"name");
      }
    } else if (name == u"Backdrop") {
      const int slot = xml.GetAttributeInt(child, u"index");
      if (!ValidSlot(slot, "Backdrop")) {
        continue;
      }
      m_backdrops[slot].Reset();
      const cString file = AttributeText(xml, child, u"file");
      if (file.GetLength() == 0) {
        continue;
      }
      if (!SetBackdrop(file, slot)) {
        xDebugPrintf("Could not load %s backdrop.\n", file.ToUTF8().c_str());
      }
      // A backdrop in slot 0 brings its alternative along: "cave" also puts "cave_alt" in slot 1
      // when that asset exists, replacing what an earlier element put there. Checking with
      // FindAsset first leaves slot 1 alone when it does not.
      if (slot == 0) {
        cString alternative = file;
        alternative += cString(u"_alt");
        if (AssetSystem::GetInstance()->FindAsset(alternative)) {
          SetBackdrop(alternative, 1);
        }
      }
    } else if (name == u"Actions") {
      // A separate reader state: the named iteration runs inside the plain one.
      for (XMLElement* element = xml.GetFirstChildNamed(child, u"Action"); element;
           element = xml.GetNextChildNamed()) {
        if (ConversationAction* action = ConversationAction::Create(xml, element, m_heroKind)) {
          // The list takes ownership of the created action; a null result adds no entry.
          m_actions.emplace_back(action);
        }
      }
    }
  }
  if (m_textFile.GetLength() > 0 && !TextLibrary::GetInstance()->AddStringFile(m_textFile)) {
    xDebugPrintf("Couldnt read conversation text file %s\n", m_textFile.ToUTF8().c_str());
  }
  // Runs after the whole file is read and its text registered, so the order of Text and Character
  // elements does not matter.
  for (ConversationCharacter& character : m_characters) {
    if (character.present && character.kind == 1) {
      character.name = TextLibrary::GetInstance()->GetText(character.name);
    }
  }
  return true;
}

void Conversation::Clear() {
  // Emptying m_textFile afterwards makes a second Clear, such as the destructor's, remove nothing
  // twice.
  if (m_textFile.GetLength() > 0) {
    TextLibrary::GetInstance()->RemoveStringFile(m_textFile);
    m_textFile.Empty();
  }
  m_actions.clear();
}

// Executes at most one action per call and answers what its Execute returned. Actions whose
// IsComplete is false are passed over and not returned to. False can therefore mean either a false
// result or an exhausted list; AtEnd tells whether the index has reached the end.
bool Conversation::Step() {
  while (m_nextAction < static_cast<int>(m_actions.size())) {
    ConversationAction* action = m_actions[m_nextAction].get();
    // Advanced before Execute, so during the last action AtEnd already answers true.
    ++m_nextAction;
    if (action->IsComplete()) {
      return action->Execute();
    }
  }
  return false;
}

bool Conversation::AtEnd() const { return m_nextAction == static_cast<int>(m_actions.size()); }

bool Conversation::HasBackdrop(int slot) const {
  return (slot == 0 || slot == 1) && m_backdrops[slot].IsSet();
}

std::shared_ptr<AssetBitmapImage> Conversation::GetBackdrop(int slot) const {
  return slot == 0 || slot == 1 ? m_backdrops[slot].Get() : nullptr;
}

std::shared_ptr<AssetBitmapImage> Conversation::SetBackdrop(const cString& name, int slot) {
  if (slot != 0 && slot != 1) {
    return nullptr;
  }
  std::shared_ptr<AssetBitmapImage> image =
      AssetSystem::GetInstance()->GetAssetRef<AssetBitmapImage>(name);
  // Assigned even when the lookup found nothing, so a failed call does not keep the slot's former
  // image.
  m_backdrops[slot] = image;
  return image;
}

// The pointer stays owned by the conversation and is valid only until Clear or the next Load.
ConversationAction* Conversation::GetAction(int index) const {
  return index >= 0 && index < static_cast<int>(m_actions.size()) ? m_actions[index].get()
                                                                  : nullptr;
}
