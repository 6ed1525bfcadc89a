#include "menus/OptionsMenu.h"

#include "foundation/TextLibrary.h"
#include "options/OptionsManager.h"
#include "ui/ListBox.h"
#include "ui/StaticString.h"

namespace {

const char16_t* const kPrefixes[OptionsMenu::KIND_COUNT] = {
    u"drop", u"check", u"radio", u"list", u"scrolltext", u"scrollforward", u"scrollbackward"};

cString Translate(const cString& key) { return TextLibrary::GetInstance()->GetText(key); }

// The option's name: the widget name after its first "_", or the whole name.
cString OptionName(const cString& widgetName) {
  const int length = widgetName.GetLength();
  for (int i = 0; i < length; ++i) {
    if (widgetName[i] == u'_') return widgetName.Right(length - i - 1);
  }
  return widgetName;
}

}  // namespace

void OptionsMenu::OpenWith(const Callback& callback, bool saveOnDone) {
  Close();
  SetCallback(callback);
  SetSaveOnDone(saveOnDone);
  Initialize(cString(u"Assets/Screens/OptionsMenu.xml"));
  Open();
}

void OptionsMenu::BuildOptionWidgets() {
  OptionsManager* options = OptionsManager::GetInstance();
  for (unsigned index = 0; index < options->GetOptionCount(); ++index) {
    const boost::shared_ptr<Option> option = options->GetOptionByIndex(index).lock();
    if (!option) continue;
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
      const cString name = cString(kPrefixes[kind]) + cString(u"_") + option->GetName();
      if (cWindow* widget = FindChild(name)) {
        m_optionWidgets.push_back(
            boost::shared_ptr<OptionWidget>(new OptionWidget{widget->GetId(), kind, name, option}));
      }
    }
  }
  if (cWindow* done = FindChild(cString(u"butt_done"))) m_doneId = done->GetId();
  if (cWindow* cancel = FindChild(cString(u"butt_cancel"))) m_cancelId = cancel->GetId();
}

void OptionsMenu::RefreshOptionWidgets() {
  // A validity callback may reopen this screen, whose opening asks for a refresh of the
  // new widgets while this one runs. The request is served by one more pass here rather
  // than by a refresh inside this one: a callback that reopens the screen every time it
  // runs would nest them without end.
  if (m_refreshing) {
    m_refreshAgain = true;
    return;
  }
  m_refreshing = true;
  for (int pass = 0; pass < 2; ++pass) {
    m_refreshAgain = false;
    RefreshPass();
    if (!m_refreshAgain) break;
  }
  m_refreshing = false;
  m_refreshAgain = false;
}

void OptionsMenu::RefreshPass() {
  // A copy: option callbacks may run script code that changes the screen.
  const std::vector<boost::shared_ptr<OptionWidget>> entries = m_optionWidgets;
  for (const boost::shared_ptr<OptionWidget>& entry : entries) {
    const boost::shared_ptr<Option> option =
        OptionsManager::GetInstance()->GetOption(OptionName(entry->widgetName)).lock();
    if (!option) continue;
    const int selected = option->GetSelectionIndex();
    if (entry->kind == KIND_DROP || entry->kind == KIND_LIST) {
      // A validity callback may change the screen: the list is looked up again after each
      // one, and the entry is left when it is gone. One that reopened the screen (whose
      // new reading deleted the widgets it had) asked for another pass, which fills the
      // new screen: this one ends there. The choices are those the option has now; any a
      // callback adds are shown by the next refresh.
      const auto findList = [this, &entry] {
        return dynamic_cast<IListWidget*>(FindChild(entry->widgetName));
      };
      IListWidget* list = findList();
      if (!list) continue;
      list->xClearItems();
      const int count = option->GetItemCount();
      for (int i = 0; i < count; ++i) {
        list->xAddItem(Translate(option->GetItemLabel(i)));
        const bool valid = option->IsValid(i);
        if (m_refreshAgain) return;
        list = findList();
        if (!list) break;
        const int16_t item = static_cast<int16_t>(i);
        list->xSetItemDisabled(item, !valid);
        if (valid && i == selected) {
          list->xSetHover(item);
          list->xSetCurrent(item);
        }
      }
    } else if (entry->kind == KIND_SCROLLTEXT) {
      // GetItemLabel is empty out of range.
      const cString label = Translate(option->GetItemLabel(selected));
      auto* text = dynamic_cast<cStaticString*>(FindChild(entry->widgetName));
      if (text) text->SetText(label);
    }
  }
}

OptionWidget* OptionsMenu::FindOptionWidget(int widgetId) {
  for (const boost::shared_ptr<OptionWidget>& entry : m_optionWidgets) {
    if (entry->widgetId == widgetId) return entry.get();
  }
  return nullptr;
}

void OptionsMenu::SelectChoice(const boost::weak_ptr<Option>& handle, int index) {
  const boost::shared_ptr<Option> option = handle.lock();
  if (!option) return;
  if (option->IsValid(index)) {
    // The option's owner hears of the choice and may move the choices of others with it.
    option->Choose(index);
    if (m_cancelId == -1) option->ApplySelection();
  }
  RefreshOptionWidgets();
}

void OptionsMenu::ApplyAll() {
  const std::vector<boost::shared_ptr<OptionWidget>> entries = m_optionWidgets;
  for (const boost::shared_ptr<OptionWidget>& entry : entries) {
    if (const boost::shared_ptr<Option> option = entry->option.lock()) option->ApplySelection();
  }
}

int32_t OptionsMenu::OnOpen() {
  if (m_optionWidgets.empty()) BuildOptionWidgets();
  if (!m_optionWidgets.empty()) RefreshOptionWidgets();
  return Menu::OnOpen();
}

int32_t OptionsMenu::OnClose() {
  m_callback.clear();
  return Menu::OnClose();
}

void OptionsMenu::OnRefresh() { RefreshOptionWidgets(); }

int32_t OptionsMenu::OnLoseFocus() {
  RefreshOptionWidgets();
  return Menu::OnLoseFocus();
}

int32_t OptionsMenu::OnGainFocus() {
  RefreshOptionWidgets();
  return Menu::OnGainFocus();
}

int32_t OptionsMenu::End(bool done) {
  // The callback runs on a copy after the screen closed (which emptied the stored one).
  const Callback callback = m_callback;
  Close();
  if (callback) callback(done);
  return 1;
}

int32_t OptionsMenu::OnButton(int32_t id, int32_t, int32_t) {
  // A button without an id (-1) is neither done nor cancel, even when the screen lacks
  // one of them.
  if (id != -1 && id == m_doneId) {
    if (m_cancelId != -1) ApplyAll();
    if (m_saveOnDone) OptionsManager::GetInstance()->Save();
    return End(true);
  }
  if (id != -1 && id == m_cancelId) return End(false);
  const OptionWidget* entry = FindOptionWidget(id);
  if (!entry || (entry->kind != KIND_SCROLLFORWARD && entry->kind != KIND_SCROLLBACKWARD)) {
    return 0;
  }
  const boost::shared_ptr<Option> option = entry->option.lock();
  if (!option) return 0;
  const int count = option->GetItemCount();
  const int step = option->GetSelectionIndex() + (entry->kind == KIND_SCROLLFORWARD ? 1 : -1);
  const int index = step < 0 ? count - 1 : step > count - 1 ? 0 : step;
  SelectChoice(option, index);
  return 1;
}

int32_t OptionsMenu::SelectFromList(int32_t id) {
  const OptionWidget* entry = FindOptionWidget(id);
  if (!entry || (entry->kind != KIND_DROP && entry->kind != KIND_LIST)) return 1;
  const boost::weak_ptr<Option> option = entry->option;
  if (option.expired()) return 1;
  // The list's own hover index, not the event's value; a widget of another type is no list.
  auto* list = dynamic_cast<IListWidget*>(FindChild(entry->widgetName));
  if (!list) return 1;
  SelectChoice(option, list->xGetHover());
  return 1;
}

int32_t OptionsMenu::OnListbox(int32_t id, int32_t) { return SelectFromList(id); }

int32_t OptionsMenu::OnDroplist(int32_t id, int32_t) { return SelectFromList(id); }
