#pragma once
// Menu::ParseXMLFile's reader of a "Menu" screen file: the root's rectangle, graphic and
// flags, one widget per element in file order, then the animations. A widget element is
// one row of kWidgetKinds: its name, then the widget class and the attribute groups read
// into it, in order (Create<Widget, readers...>).
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/CheckedMath.h"
#include "foundation/String.h"
#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"
#include "render2d/AssetSystem.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/WindowHashIndex.h"

class GUIAnimation;
class Menu;
class cWindow;
class cButton;
class cTextButton;
class cDoubleTextButton;
class cCheckBox;
class cStaticString;
class cStaticIcon;
class cEditor;
class cWidgetGroup;
class cScrollbar;
class cVerticalPropScrollbar;
class ListBox;
class DropList;
class ProgressBar;

class MenuScreenReader {
 public:
  MenuScreenReader(Menu* menu, cXMLFile& xml);

  void ReadRoot(XMLElement* root);
  void ReadWidgets(XMLElement* root);
  void ReadAnimations(XMLElement* root);

  // --- Attribute groups: what a widget row applies ---
  void ReadCommon(XMLElement* e, cWindow* widget);
  void ReadNeighbours(XMLElement* e, cWindow* widget);
  void ReadButton(XMLElement* e, cButton* button);
  void ReadTextButton(XMLElement* e, cTextButton* button);
  void ReadDoubleTextButton(XMLElement* e, cDoubleTextButton* button);
  void ReadCheckBox(XMLElement* e, cCheckBox* box);
  void ReadString(XMLElement* e, cStaticString* text);
  void ReadIcon(XMLElement* e, cStaticIcon* icon);
  void ReadEditor(XMLElement* e, cEditor* editor);
  void ReadGroup(XMLElement* e, cWidgetGroup* group);
  void ReadScrollbar(XMLElement* e, cScrollbar* bar);
  void ReadPropScrollbar(XMLElement* e, cVerticalPropScrollbar* bar);
  void ReadListBox(XMLElement* e, ListBox* list);
  void ReadDropList(XMLElement* e, DropList* list);
  void ReadProgressBar(XMLElement* e, ProgressBar* bar);
  void ReadRadioGroup(XMLElement* e, cCheckBox* box);

  // --- Widgets ---
  // A widget element: its name and the function that makes the widget and
  // reads the attribute groups that apply to it.
  struct WidgetKind {
    const char16_t* element;
    cWindow* (*create)(MenuScreenReader& reader, XMLElement* e);
  };
  // Makes a Widget and applies each reader to it in turn.
  template <class Widget, auto... kReaders>
  static cWindow* Create(MenuScreenReader& reader, XMLElement* e);
  // Kinds looked up after the table, for elements it does not name: empty in the engine;
  // a test adds a widget of its own here by one row.
  static std::vector<WidgetKind>& AddedWidgetKinds();

 private:
  // --- Values ---
  const char16_t* Raw(XMLElement* e, const char16_t* name) { return m_xml.GetAttribute(e, name); }
  bool Has(XMLElement* e, const char16_t* name) { return m_xml.HasAttribute(e, name); }
  cString Text(XMLElement* e, const char16_t* name) {
    const char16_t* value = Raw(e, name);
    return value ? cString(value) : cString();
  }
  int32_t Int(XMLElement* e, const char16_t* name, int32_t fallback = 0) {
    return Has(e, name) ? XMLReadInt(Raw(e, name)) : fallback;
  }
  int16_t Short(XMLElement* e, const char16_t* name) { return static_cast<int16_t>(Int(e, name)); }
  // Held inside [low, high] where it is read (XMLHoldFloat): a value that is not finite
  // reads as fallback, one beyond the range as the nearer end, either reported.
  float Float(XMLElement* e, const char16_t* name, float fallback = 0.0f,
              double low = -checked::kFloatLimit, double high = checked::kFloatLimit) {
    if (!Has(e, name)) return fallback;
    return XMLHoldFloat(XMLReadDouble(Raw(e, name)), low, high, fallback, m_xml.GetFileName(),
                        e->name, name);
  }
  bool Bool(XMLElement* e, const char16_t* name) {
    const char16_t* value = Raw(e, name);
    if (!value) return false;
    const cString text(value);
    return text.CompareNoCase(u"on") == 0 || text.CompareNoCase(u"true") == 0 ||
           text.CompareNoCase(u"yes") == 0 || text == cString(u"1");
  }
  cString TextKey(XMLElement* e, const char16_t* name) {
    return TextLibrary::GetInstance()->GetText(Text(e, name));
  }
  // Plain look-up: any kind, taken when it is of the class asked for.
  template <class T>
  std::shared_ptr<T> Plain(XMLElement* e, const char16_t* name) {
    return Plain<T>(Text(e, name));
  }
  template <class T>
  std::shared_ptr<T> Plain(const cString& name) {
    if (name.IsEmpty()) return nullptr;
    return std::dynamic_pointer_cast<T>(AssetSystem::GetInstance()->FindAssetRef(name));
  }
  // Typed look-up: an asset of another kind is reported.
  template <class T>
  std::shared_ptr<T> Typed(const cString& name) {
    if (name.IsEmpty()) return nullptr;
    return AssetSystem::GetInstance()->GetAssetRef<T>(name);
  }
  template <class T>
  std::shared_ptr<T> Typed(XMLElement* e, const char16_t* name) {
    return Typed<T>(Text(e, name));
  }
  template <class T>
  const T* Skin(XMLElement* e, const char16_t* name, MenuAsset::eKind kind) {
    const cString text = Text(e, name);
    if (text.IsEmpty()) return nullptr;
    return MenuAssetLibrary::GetInstance()->FindOfKind<T>(text, kind);
  }

  // The pad prompt of buttons, editors and drop lists.
  template <class Widget>
  void ReadPadPrompt(XMLElement* e, Widget* widget);

  // --- Widgets ---
  using R = MenuScreenReader;
  // One row for each widget element a screen file names (MenuScreenReader.cpp).
  static const WidgetKind kWidgetKinds[];
  cWindow* ReadWidget(XMLElement* e);
  void ReadAnimation(cXMLFile& xml, XMLElement* e);

  Menu* m_menu;
  cXMLFile& m_xml;
  // The menu's widgets as they are read, for the names widgets and animations give.
  WindowHashIndex m_widgets;
  // The animations the menu keeps from this screen.
  std::unordered_set<const GUIAnimation*> m_animations;
};

template <class Widget, auto... kReaders>
cWindow* MenuScreenReader::Create(MenuScreenReader& reader, XMLElement* e) {
  auto* widget = new Widget();
  ((reader.*kReaders)(e, widget), ...);
  return widget;
}
