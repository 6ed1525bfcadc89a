/*
 * Builds a menu's widgets and animations from its XML screen file. Menu::ParseXMLFile opens the
 * file and drives a MenuScreenReader through the root, the widgets and the animations, then
 * settles the gamepad entry and neighbours. Each widget element is matched by name to a row whose
 * create function makes the widget and runs its attribute readers in order; a later reader may
 * rely on, or override, what an earlier one set. Finished widgets go into m_widgets, through which
 * list boxes find their scrollbars and animations their widgets, so the order of these steps
 * matters.
 */
#include "ui/MenuScreenReader.h"

#include <cmath>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"
#include "render2d/Asset.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/Font.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/DropList.h"
#include "ui/Editor.h"
#include "ui/GUIAnimation.h"
#include "ui/ListBox.h"
#include "ui/Menu.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/Pad.h"
#include "ui/ProgressBar.h"
#include "ui/Scrollbar.h"
#include "ui/StaticIcon.h"
#include "ui/StaticString.h"
#include "ui/TextButton.h"
#include "ui/WidgetGroup.h"

MenuScreenReader::MenuScreenReader(Menu* menu, cXMLFile& xml)
    : m_menu(menu), m_xml(xml), m_widgets(menu) {}

void MenuScreenReader::ReadRoot(XMLElement* root) {
  // Each root attribute is applied even when the file leaves it out: numbers then read as 0 and
  // flags as false.
  m_menu->m_pBackground = Typed<GraphicAsset>(root, u"graphic");
  m_menu->SetPosition(Short(root, u"x"), Short(root, u"y"));
  m_menu->SetSize(Short(root, u"width"), Short(root, u"height"));
  m_menu->SetModal(Bool(root, u"modal"));
  m_menu->m_acceptTimer = Bool(root, u"timer");
  m_menu->m_acceptDraw = Bool(root, u"draw");
  m_menu->m_resetToEntry = Bool(root, u"open_reset_to_gp_entry");
}

void MenuScreenReader::ReadCommon(XMLElement* e, cWindow* widget) {
  const cString name = Text(e, u"name");
  widget->SetName(name);
  widget->SetPosition(Short(e, u"x"), Short(e, u"y"));
  widget->SetSize(Short(e, u"width"), Short(e, u"height"));
  // Gamepad selection is switched off only by an attribute that is present and does not read as
  // true, such as "no" or "0". Without the attribute the widget keeps its own setting.
  if (Has(e, u"selectable") && !Bool(e, u"selectable")) widget->SetGamepadEnabled(false);
  // Presence is tested, not the value, so an explicit id of 0 is kept. The hash remainder stays
  // within -32766 to 32766 and so fits int16_t; a hash of 65535 gives 1.
  if (Has(e, u"id")) {
    widget->SetId(Short(e, u"id"));
  } else {
    // The name hash modulo 32767, keeping the hash's sign.
    widget->SetId(static_cast<int16_t>(cWindow::HashName(name) % 32767));
  }
}

// Neighbours are handed over as names because they may stand further down the file. ParseXMLFile
// resolves them once the whole screen has been read.
void MenuScreenReader::ReadNeighbours(XMLElement* e, cWindow* widget) {
  widget->SetGamepadNeighbourNames(Text(e, u"gp_up"), Text(e, u"gp_right"), Text(e, u"gp_down"),
                                   Text(e, u"gp_left"));
}

// The prompt's place and size are set only when its graphic is found. The button name is set
// either way, so a widget can answer a pad button without showing a prompt.
template <class Widget>
void MenuScreenReader::ReadPadPrompt(XMLElement* e, Widget* widget) {
  if (const std::shared_ptr<GraphicAsset> prompt = Plain<GraphicAsset>(e, u"gp_graphic")) {
    widget->SetGamepadGraphic(prompt);
    widget->SetGamepadGraphicPosition(Short(e, u"gp_x"), Short(e, u"gp_y"));
    widget->SetGamepadGraphicWidth(Short(e, u"gp_width"));
    widget->SetGamepadGraphicHeight(Short(e, u"gp_height"));
  }
  widget->SetGamepadButtonByName(Text(e, u"gp_button"));
}

void MenuScreenReader::ReadButton(XMLElement* e, cButton* button) {
  // A missing key reads as -1, which keeps it apart from a key of 0 written in the file.
  button->SetKey(static_cast<int16_t>(Int(e, u"key", -1)));
  // The attribute names a skin, not a graphic. An unknown name, or a skin of another kind, gives
  // null, and the button's graphics are then left as they were.
  if (const auto* skin = Skin<MenuAssetButton>(e, u"graphic", MenuAsset::KIND_BUTTON)) {
    button->SetGraphics(Typed<GraphicAsset>(skin->active), Typed<GraphicAsset>(skin->highlight),
                        Typed<GraphicAsset>(skin->pressed), Typed<GraphicAsset>(skin->grayed));
  }
  if (const auto* skin = Skin<MenuAssetSound>(e, u"sound", MenuAsset::KIND_SOUND)) {
    button->SetSounds(Typed<AudioAsset>(skin->pressed), Typed<AudioAsset>(skin->released),
                      Typed<AudioAsset>(skin->mouseenter), Typed<AudioAsset>(skin->mouseleave));
  }
  ReadPadPrompt(e, button);
}

void MenuScreenReader::ReadTextButton(XMLElement* e, cTextButton* button) {
  button->SetTextOffsetY(Short(e, u"textoffsety"));
  button->SetText(TextKey(e, u"text"));
  button->SetFont(Plain<AssetFont>(e, u"font"));
  // A missing factor is 1. Only hi_text is held within the text scale limit here; inactive_text
  // has just the general float bounds.
  button->SetTextEffects(
      Float(e, u"inactive_text", 1.0f),
      Float(e, u"hi_text", 1.0f, -cTextButton::kTextScaleLimit, cTextButton::kTextScaleLimit));
}

void MenuScreenReader::ReadDoubleTextButton(XMLElement* e, cDoubleTextButton* button) {
  button->SetText(TextKey(e, u"text1"));
  button->SetSecondText(TextKey(e, u"text2"));
  // Index 0 is the offset of the first text and index 1 that of the second.
  button->SetTextOffset(0, Short(e, u"offx1"), Short(e, u"offy1"));
  button->SetTextOffset(1, Short(e, u"offx2"), Short(e, u"offy2"));
  button->SetFont(Plain<AssetFont>(e, u"font1"));
  button->SetSecondFont(Plain<AssetFont>(e, u"font2"));
  button->SetTextEffects(
      Float(e, u"inactive_text", 1.0f),
      Float(e, u"hi_text", 1.0f, -cTextButton::kTextScaleLimit, cTextButton::kTextScaleLimit));
}

void MenuScreenReader::ReadCheckBox(XMLElement* e, cCheckBox* box) {
  box->SetBoxWidth(Short(e, u"buttonwidth"));
  // ReadButton has already run for this element, so a skin found under graphic_off is set after
  // one from "graphic" and has the last word.
  if (const auto* skin = Skin<MenuAssetButton>(e, u"graphic_off", MenuAsset::KIND_BUTTON)) {
    box->SetGraphics(Typed<GraphicAsset>(skin->active), Typed<GraphicAsset>(skin->highlight),
                     Typed<GraphicAsset>(skin->pressed), Typed<GraphicAsset>(skin->grayed));
  }
  if (const auto* skin = Skin<MenuAssetButton>(e, u"graphic_on", MenuAsset::KIND_BUTTON)) {
    box->SetCheckedGraphics(Typed<GraphicAsset>(skin->active), Typed<GraphicAsset>(skin->highlight),
                            Typed<GraphicAsset>(skin->pressed), Typed<GraphicAsset>(skin->grayed));
  }
}

void MenuScreenReader::ReadString(XMLElement* e, cStaticString* text) {
  text->SetText(TextKey(e, u"text"));
  // The flags are single bits joined together: 0x800 for text that is not multiline, one bit for
  // justify and one for vjustify. Both set to "center" on a single line give 0x800 + 4 + 16 =
  // 0x814. A missing or unknown word adds no bit.
  int32_t flags = Bool(e, u"multiline") ? 0 : 0x800;
  const cString justify = Text(e, u"justify");
  if (justify.CompareNoCase(u"left") == 0) flags |= 1;
  if (justify.CompareNoCase(u"center") == 0) flags |= 4;
  if (justify.CompareNoCase(u"right") == 0) flags |= 2;
  const cString vjustify = Text(e, u"vjustify");
  if (vjustify.CompareNoCase(u"top") == 0) flags |= 8;
  if (vjustify.CompareNoCase(u"center") == 0) flags |= 16;
  if (vjustify.CompareNoCase(u"bottom") == 0) flags |= 32;
  text->SetTextFlags(flags);
  text->SetFont(Plain<AssetFont>(e, u"font"));
  // Layout comes last so that the text, flags and font set above, and the size from ReadCommon,
  // are in place when it runs.
  text->Layout();
}

void MenuScreenReader::ReadIcon(XMLElement* e, cStaticIcon* icon) {
  icon->SetGraphic(Plain<GraphicAsset>(e, u"graphic"));
  icon->SetFlip(Bool(e, u"flip") ? 1 : 0);
  // "rotation" is passed on as it stands and wins when both attributes are present. Degrees are
  // turned into radians, so 90 becomes about 1.5708. With neither, the icon's rotation is not
  // touched.
  if (Has(e, u"rotation")) {
    icon->SetRotation(Float(e, u"rotation"));
  } else if (Has(e, u"rotation_degrees")) {
    icon->SetRotation(Float(e, u"rotation_degrees") * 0.017453292f);
  }
}

void MenuScreenReader::ReadEditor(XMLElement* e, cEditor* editor) {
  editor->SetBackgroundGraphic(Plain<GraphicAsset>(e, u"graphic"));
  editor->SetCaret(Plain<GraphicAsset>(e, u"graphic_caret"), Short(e, u"caretwidth"),
                   Short(e, u"caretheight"));
  const std::shared_ptr<AssetFont> font = Plain<AssetFont>(e, u"font");
  editor->SetFont(font);
  editor->SetMaxCharacters(Short(e, u"maxchars"));
  editor->SetDescriptionText(TextKey(e, u"desctext"));
  editor->SetTextOffsetY(Short(e, u"textoffsety"));
  ReadPadPrompt(e, editor);
  // The margins follow from the height ReadCommon has set, so it must run first. With a height of
  // 40, a width of 200 and a line height of 25, top is 15 / 3 = 5, the first margin is 10 and the
  // text may be 200 - 20 - 10 - 1 = 169 wide. Without a usable font top is 2, which gives 175.
  const int h = editor->GetHeight();
  const cFont* face = font ? font->GetFont() : nullptr;
  const int top = face ? (h - face->GetLineHeight(cString(u"Ay"))) / 3 : 2;
  editor->SetMargins(static_cast<int16_t>(h / 4), static_cast<int16_t>(top));
  editor->SetMaxTextWidth(static_cast<int16_t>(editor->GetWidth() - h / 2 - 2 * top - 1));
}

void MenuScreenReader::ReadGroup(XMLElement* e, cWidgetGroup* group) {
  group->ClearGroupMembers();
  // Children other than Entry elements are passed over. Members are kept as name hashes and
  // nothing is looked up here, so an entry may name a widget that comes later in the file.
  for (int i = 0; i < e->count; ++i) {
    if (e->entries[i].type != XML_ENTRY_ELEMENT) continue;
    XMLElement* child = e->entries[i].element;
    if (!child->name || cString(child->name) != cString(u"Entry")) continue;
    group->AddGroupMember(cWindow::HashName(Text(child, u"name")));
  }
}

void MenuScreenReader::ReadScrollbar(XMLElement* e, cScrollbar* bar) {
  bar->SetRange(Short(e, u"min"), Short(e, u"max"), Short(e, u"page"));
  bar->SetButtonSize(Short(e, u"buttonsize"));
  // The one "keys" attribute sets both of the last two key flags; "arrows" sets the first.
  const bool keys = Bool(e, u"keys");
  bar->SetKeyFlags(Bool(e, u"arrows"), keys, keys);
  if (const auto* skin = Skin<MenuAssetScroll>(e, u"graphic", MenuAsset::KIND_SCROLL)) {
    auto plain = [this](const cString& name) { return Plain<GraphicAsset>(name); };
    // The dec parts go before the inc parts here, the reverse of their order in MenuAssetScroll.
    // All eight arguments have the same type, so the compiler would not notice a swap.
    bar->SetGraphics(plain(skin->background), plain(skin->thumb), plain(skin->dec_active),
                     plain(skin->dec_pressed), plain(skin->dec_grayed), plain(skin->inc_active),
                     plain(skin->inc_pressed), plain(skin->inc_grayed));
  }
}

// Runs after ReadScrollbar, which takes "graphic" as the name of a scroll skin. Here the same
// attribute names a graphic asset directly, and this later call decides the graphics. The six
// nulls stand in the places of the dec and inc parts.
void MenuScreenReader::ReadPropScrollbar(XMLElement* e, cVerticalPropScrollbar* bar) {
  bar->SetBorders(Short(e, u"hborder"), Short(e, u"vborder"));
  bar->SetGraphics(Plain<GraphicAsset>(e, u"graphic"), Plain<GraphicAsset>(e, u"graphic_thumb"),
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MenuScreenReader::ReadListBox(XMLElement* e, ListBox* list) {
  list->SetEdges(Short(e, u"topedge"), Short(e, u"leftedge"));
  list->SetLineHeight(Short(e, u"lineheight"));
  const int16_t maxHeight = Short(e, u"maxheight");
  const int16_t minHeight = Short(e, u"minheight");
  // The limits are set as a pair or not at all. A minimum of 20 with a maximum of 100 is taken;
  // with either "maxheight" missing or both missing, the maximum reads as 0, the test fails and
  // the list keeps its own limits.
  if (minHeight >= 0 && minHeight < maxHeight) {
    list->SetMaxHeight(maxHeight);
    list->SetMinHeight(minHeight);
  }
  list->SetFonts(Plain<AssetFont>(e, u"font"), Plain<AssetFont>(e, u"font_hi"),
                 Typed<AssetFont>(e, u"font_dis"));
  if (const auto* skin = Skin<MenuAssetList>(e, u"list", MenuAsset::KIND_LIST)) {
    list->SetGraphics(Typed<GraphicAsset>(skin->top), Typed<GraphicAsset>(skin->bottom),
                      Typed<GraphicAsset>(skin->center), Typed<GraphicAsset>(skin->center_hi));
  }
  const cString scrollbarName = Text(e, u"scrollbar");
  if (!scrollbarName.IsEmpty()) {
    // The name is sought among the widgets added so far, so the scrollbar's element has to stand
    // above the list box in the file. A name that is not found, or belongs to another class of
    // widget, leaves the list without a bar. When it is found, both sides are linked to each
    // other.
    if (auto* bar = dynamic_cast<cScrollbar*>(m_menu->GetWidget(scrollbarName, m_widgets))) {
      list->SetScrollbar(bar);
      bar->SetListBox(list);
    }
  }
}

void MenuScreenReader::ReadDropList(XMLElement* e, DropList* list) {
  list->SetEdges(Short(e, u"topedge"), Short(e, u"leftedge"));
  list->SetLowerTopEdge(Short(e, u"lowertopedge"));
  list->SetRowHeights(Short(e, u"lineheight"), Short(e, u"topheight"));
  list->SetFonts(Typed<AssetFont>(e, u"font"), Typed<AssetFont>(e, u"font_hi"),
                 Typed<AssetFont>(e, u"font_dis"));
  // A drop list draws on two skins: a button skin from "graphic" for its box and a list skin from
  // "list" for its rows. Each is optional and applied on its own.
  if (const auto* skin = Skin<MenuAssetButton>(e, u"graphic", MenuAsset::KIND_BUTTON)) {
    list->SetBoxGraphics(Typed<GraphicAsset>(skin->active), Typed<GraphicAsset>(skin->highlight),
                         Typed<GraphicAsset>(skin->pressed), Typed<GraphicAsset>(skin->grayed));
  }
  if (const auto* skin = Skin<MenuAssetList>(e, u"list", MenuAsset::KIND_LIST)) {
    list->SetListGraphics(Typed<GraphicAsset>(skin->top), Typed<GraphicAsset>(skin->bottom),
                          Typed<GraphicAsset>(skin->center), Typed<GraphicAsset>(skin->center_hi));
  }
  if (const auto* skin = Skin<MenuAssetSound>(e, u"sound", MenuAsset::KIND_SOUND)) {
    list->SetSounds(Typed<AudioAsset>(skin->pressed), Typed<AudioAsset>(skin->released),
                    Typed<AudioAsset>(skin->mouseenter), Typed<AudioAsset>(skin->mouseleave));
  }
  ReadPadPrompt(e, list);
}

void MenuScreenReader::ReadProgressBar(XMLElement* e, ProgressBar* bar) {
  // Here the degrees win when both attributes are present, unlike in ReadIcon. 180 degrees becomes
  // about 3.1416. With neither, the orientation is set to 0.
  if (Has(e, u"orientation_degrees")) {
    bar->SetOrientation(Float(e, u"orientation_degrees") * 0.017453292f);
  } else {
    bar->SetOrientation(Float(e, u"orientation"));
  }
  bar->SetBarGraphic(Plain<GraphicAsset>(e, u"graphic_bar"));
  bar->SetFillGraphic(Plain<GraphicAsset>(e, u"graphic_fill"));
  bar->SetFlipped(Bool(e, u"flip"));
  bar->SetMaximum(Short(e, u"fill_max"));
}

void MenuScreenReader::ReadRadioGroup(XMLElement* e, cCheckBox* box) {
  box->SetGroup(Short(e, u"group"));
}

// One row for each widget element: its name, then the widget class and the
// attribute groups read into it, in this order.
const MenuScreenReader::WidgetKind MenuScreenReader::kWidgetKinds[] = {
    {u"String", &Create<cStaticString, &R::ReadCommon, &R::ReadString>},
    {u"Icon", &Create<cStaticIcon, &R::ReadCommon, &R::ReadIcon>},
    {u"Button", &Create<cButton, &R::ReadCommon, &R::ReadButton, &R::ReadNeighbours>},
    {u"TextButton",
     &Create<cTextButton, &R::ReadCommon, &R::ReadButton, &R::ReadNeighbours, &R::ReadTextButton>},
    {u"DoubleTextButton", &Create<cDoubleTextButton, &R::ReadCommon, &R::ReadButton,
                                  &R::ReadNeighbours, &R::ReadDoubleTextButton>},
    {u"Checkbox", &Create<cCheckBox, &R::ReadCommon, &R::ReadButton, &R::ReadNeighbours,
                          &R::ReadTextButton, &R::ReadCheckBox>},
    {u"RadioButton", &Create<cRadioButton, &R::ReadCommon, &R::ReadButton, &R::ReadNeighbours,
                             &R::ReadTextButton, &R::ReadCheckBox, &R::ReadRadioGroup>},
    {u"Editor", &Create<cEditor, &R::ReadCommon, &R::ReadEditor, &R::ReadNeighbours>},
    {u"Pad", &Create<cPad, &R::ReadCommon, &R::ReadNeighbours>},
    {u"Group", &Create<cWidgetGroup, &R::ReadCommon, &R::ReadGroup>},
    {u"VScrollbar",
     &Create<cVerticalScrollbar, &R::ReadCommon, &R::ReadScrollbar, &R::ReadNeighbours>},
    {u"HScrollbar",
     &Create<cHorizontalScrollbar, &R::ReadCommon, &R::ReadScrollbar, &R::ReadNeighbours>},
    {u"VPropScrollbar", &Create<cVerticalPropScrollbar, &R::ReadCommon, &R::ReadScrollbar,
                                &R::ReadPropScrollbar, &R::ReadNeighbours>},
    {u"Listbox", &Create<ListBox, &R::ReadCommon, &R::ReadListBox, &R::ReadNeighbours>},
    {u"Droplist", &Create<DropList, &R::ReadCommon, &R::ReadDropList, &R::ReadNeighbours>},
    {u"ProgressBar", &Create<ProgressBar, &R::ReadCommon, &R::ReadProgressBar, &R::ReadNeighbours>},
};

// The list is built on the first call, so a row can be added even during static initialisation.
// Callers change the list through the reference. A row keeps only a pointer to its element name,
// so that text must outlive it.
std::vector<MenuScreenReader::WidgetKind>& MenuScreenReader::AddedWidgetKinds() {
  static std::vector<WidgetKind> kinds;
  return kinds;
}

// The built-in table is searched first, so an added row cannot replace one of its names. The
// result is a new widget that the caller owns, or null for an element no row names.
cWindow* MenuScreenReader::ReadWidget(XMLElement* e) {
  const cString kind(e->name);
  for (const WidgetKind& row : kWidgetKinds) {
    if (kind == cString(row.element)) return row.create(*this, e);
  }
  for (const WidgetKind& row : AddedWidgetKinds()) {
    if (kind == cString(row.element)) return row.create(*this, e);
  }
  return nullptr;
}

// Each widget is read completely before it is added, so its own readers cannot find it in
// m_widgets. Elements without a row, such as Animations, give null and are passed over.
void MenuScreenReader::ReadWidgets(XMLElement* root) {
  for (int i = 0; i < root->count; ++i) {
    if (root->entries[i].type != XML_ENTRY_ELEMENT) continue;
    XMLElement* element = root->entries[i].element;
    if (!element->name) continue;
    cWindow* widget = ReadWidget(element);
    if (widget && !m_widgets.Add(widget, m_menu)) {
      // Only a menu that is itself a window deep inside another tree has no room.
      xDebugPrintf(
          "Screen file %s: <%s> \"%s\" would nest widgets more than %d levels deep; "
          "it is left out\n",
          m_xml.GetFileName().ToUTF8().c_str(), cString(element->name).ToUTF8().c_str(),
          widget->GetName().ToUTF8().c_str(), cWindow::kMaxTreeLevels);
      // The menu did not take the widget, so it is still owned here.
      delete widget;
    }
  }
}

// xml must be the document that e belongs to, which is not m_xml when the animation comes from a
// file of its own.
void MenuScreenReader::ReadAnimation(cXMLFile& xml, XMLElement* e) {
  auto* animation = new GUIAnimation();
  animation->Read(xml, e);
  // A later one of a name this screen gave already is dropped. The menu would bind the
  // first again, to the widgets it is bound to: the tree has not changed since.
  const cString name = animation->GetName();
  GUIAnimation* first = m_menu->FindAnimation(name);
  // Membership in m_animations tells an animation this screen gave from one the menu already had
  // under the name. Only the first case drops the new one; the other goes on to AddAnimation.
  if (first && m_animations.count(first)) {
    delete animation;
    return;
  }
  m_menu->AddAnimation(animation, &m_widgets);
  // The pointer recorded is the one the menu now returns for the name, since that is what the test
  // above compares next time.
  m_animations.insert(m_menu->FindAnimation(name));
}

namespace {

// Names inside screen files stay inside the data: no absolute names, no "..".
bool IsSafeDataName(const cString& name) {
  // The empty name is refused first, as the next line reads the first character.
  if (name.IsEmpty() || !xIsRelativePath(name)) return false;
  if (name[0] == u'/' || name[0] == u'\\') return false;
  // Two dots are refused wherever they stand, so a name like "a..b" fails as well.
  return name.Find(u"..") < 0;
}

}  // namespace

// Must run after ReadWidgets, because AddAnimation is given m_widgets to bind the animations to.
void MenuScreenReader::ReadAnimations(XMLElement* root) {
  for (int i = 0; i < root->count; ++i) {
    if (root->entries[i].type != XML_ENTRY_ELEMENT) continue;
    XMLElement* element = root->entries[i].element;
    if (!element->name || cString(element->name) != cString(u"Animations")) continue;
    const cString file = Text(element, u"file");
    // Without a file name the element itself holds the animation; otherwise it only points to a
    // file that may hold several.
    if (file.IsEmpty()) {
      ReadAnimation(m_xml, element);
      continue;
    }
    cXMLFile animations;
    const cString name = Menu::ResolveScreenFileName(file);
    // The name is checked as the screen file wrote it, before anything is opened. A file that is
    // refused or fails to load is traced and skipped, and the remaining elements are still read.
    if (!IsSafeDataName(file) || !animations.SetFileName(name) || !animations.Load()) {
      xDebugTrace("Couldnt open animation file %s\n", file.ToUTF8().c_str());
      continue;
    }
    XMLElement* anims = animations.GetFirstChildNamed(animations.GetRoot(), u"MenuAnims");
    if (!anims) continue;
    for (int k = 0; k < anims->count; ++k) {
      if (anims->entries[k].type != XML_ENTRY_ELEMENT) continue;
      XMLElement* child = anims->entries[k].element;
      if (child->name && cString(child->name) == cString(u"Animations"))
        ReadAnimation(animations, child);
    }
  }
}

// Fails only for an empty name or a file that cannot be opened or parsed. A file without a Menu
// element answers 0 and leaves the menu as it was.
int16_t Menu::ParseXMLFile() {
  cXMLFile xml;
  const cString name = ResolveScreenFileName(m_xmlFile);
  if (m_xmlFile.IsEmpty() || !xml.SetFileName(name) || !xml.Load()) return kParseFailed;
  XMLElement* root = xml.GetFirstChildNamed(xml.GetRoot(), u"Menu");
  if (!root) return 0;
  MenuScreenReader reader(this, xml);
  reader.ReadRoot(root);
  reader.ReadWidgets(root);
  reader.ReadAnimations(root);
  const char16_t* entry = xml.GetAttribute(root, u"gp_entry");
  // Three cases: "none" in any letter case turns the entry off, a missing attribute leaves it on
  // with no widget, and a name is looked up among the widgets just read. A name that matches none
  // also leaves it on without a widget.
  if (entry && cString(entry).CompareNoCase(u"none") == 0) {
    m_gamepadEntryOn = false;
    m_pGamepadEntry.Reset();
  } else {
    m_gamepadEntryOn = true;
    m_pGamepadEntry = WindowLink<cWindow>(entry ? GetWidget(cString(entry)) : nullptr);
  }
  // Comes last, when every widget a neighbour name can refer to is in the menu.
  ResolveGamepadNeighbours(this);
  return 0;
}
