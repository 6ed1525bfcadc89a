/*
 * Turns the skin elements of an asset group file into heap objects of the matching class and keeps
 * them for look-up by name. LoadFile builds the skins without the lock, then takes it once to
 * append them to m_skins, which owns them, and to index them in m_firstByName, which borrows the
 * same pointers. Both containers change under one mutex, so a Find on another thread sees a file's
 * skins together or not at all.
 */
#include "ui/MenuAssetLibrary.h"

#include "foundation/XMLFile.h"

namespace {

cString Attribute(cXMLFile& xml, XMLElement* element, const char16_t* name) {
  const char16_t* value = xml.GetAttribute(element, name);
  return value ? cString(value) : cString();
}

// A missing attribute becomes an empty asset name. kind must be one of the four cases, as skin is
// written to after the switch. The caller owns the result.
MenuAsset* ReadSkin(cXMLFile& xml, XMLElement* element, MenuAsset::eKind kind) {
  auto text = [&](const char16_t* name) { return Attribute(xml, element, name); };
  MenuAsset* skin = nullptr;
  switch (kind) {
    case MenuAsset::KIND_BUTTON: {
      auto* button = new MenuAssetButton();
      button->active = text(u"active");
      button->highlight = text(u"highlight");
      button->pressed = text(u"pressed");
      button->grayed = text(u"grayed");
      skin = button;
      break;
    }
    case MenuAsset::KIND_SOUND: {
      auto* sound = new MenuAssetSound();
      sound->pressed = text(u"pressed");
      sound->released = text(u"released");
      sound->mouseenter = text(u"mouseenter");
      sound->mouseleave = text(u"mouseleave");
      skin = sound;
      break;
    }
    case MenuAsset::KIND_SCROLL: {
      auto* scroll = new MenuAssetScroll();
      scroll->background = text(u"background");
      scroll->thumb = text(u"thumb");
      scroll->inc_active = text(u"inc_active");
      scroll->inc_pressed = text(u"inc_pressed");
      scroll->inc_grayed = text(u"inc_grayed");
      scroll->dec_active = text(u"dec_active");
      scroll->dec_pressed = text(u"dec_pressed");
      scroll->dec_grayed = text(u"dec_grayed");
      skin = scroll;
      break;
    }
    case MenuAsset::KIND_LIST: {
      auto* list = new MenuAssetList();
      list->top = text(u"top");
      list->bottom = text(u"bottom");
      list->center = text(u"center");
      list->center_hi = text(u"center_hi");
      skin = list;
      break;
    }
  }
  skin->name = text(u"name");
  return skin;
}

}  // namespace

MenuAssetLibrary::~MenuAssetLibrary() { Clear(); }

int16_t MenuAssetLibrary::LoadFile(const cString& path) {
  if (path.IsEmpty()) return kUnreadable;
  cXMLFile xml;
  if (!xml.SetFileName(path) || !xml.Load()) return kUnreadable;
  XMLElement* root = xml.GetFirstChildNamed(xml.GetRoot(), u"AssetGroups");
  if (!root) return 0;
  // Read everything first, then append under the lock in one step.
  std::vector<MenuAsset*> read;
  static const struct {
    const char16_t* element;
    MenuAsset::eKind kind;
  } kPasses[] = {{u"Button", MenuAsset::KIND_BUTTON},
                 {u"Sound", MenuAsset::KIND_SOUND},
                 {u"Scroll", MenuAsset::KIND_SCROLL},
                 {u"List", MenuAsset::KIND_LIST}};
  for (const auto& pass : kPasses) {
    // GetNextChildNamed takes no arguments: xml itself holds the position of the search, so the
    // loop body must not start another one.
    for (XMLElement* child = xml.GetFirstChildNamed(root, pass.element); child;
         child = xml.GetNextChildNamed()) {
      read.push_back(ReadSkin(xml, child, pass.kind));
    }
  }
  cMutexLock lock(m_mutex);
  m_skins.insert(m_skins.end(), read.begin(), read.end());
  // emplace leaves an existing entry alone, which keeps the first skin of a name. With a Sound
  // "ok" above a Button "ok" in one file, the Button pass still runs first, so Find answers the
  // button.
  for (const MenuAsset* skin : read) m_firstByName.emplace(skin->name, skin);
  return 0;
}

const MenuAsset* MenuAssetLibrary::Find(const cString& name) const {
  cMutexLock lock(m_mutex);
  const auto found = m_firstByName.find(name);
  return found == m_firstByName.end() ? nullptr : found->second;
}

void MenuAssetLibrary::Clear() {
  cMutexLock lock(m_mutex);
  // The index is emptied under the same lock, as its pointers die with these skins.
  for (MenuAsset* skin : m_skins) delete skin;
  m_skins.clear();
  m_firstByName.clear();
}

int MenuAssetLibrary::GetCount() const {
  cMutexLock lock(m_mutex);
  return static_cast<int>(m_skins.size());
}

bool AddAssetGroupFile(const cString& name) {
  return MenuAssetLibrary::GetInstance()->LoadFile(name) == 0;
}
