#pragma once
// The stock options screen. Widgets bind to options by name alone: a kind prefix, "_" and
// the option's name ("drop_resolution", "scrolltext_music", ...). Drop lists and list
// boxes list the choices, a static text shows the selected one, forward and backward
// buttons step through them with wrapping. Without "butt_cancel" every choice applies at
// once; with it, "butt_done" applies them all. Done saves the options when asked; the
// callback learns true for done and false for cancel, after the screen closed.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "options/Option.h"
#include "ui/Menu.h"

// One widget bound to one option.
struct OptionWidget {
  int widgetId;
  int kind;  // OptionsMenu::Kind
  cString widgetName;
  boost::weak_ptr<Option> option;
};

class OptionsMenu : public Menu, public Singleton<OptionsMenu> {
 public:
  using Callback = boost::function<void(bool)>;
  // The widget kinds by their name prefixes, in binding order.
  enum Kind {
    KIND_DROP,
    KIND_CHECK,
    KIND_RADIO,
    KIND_LIST,
    KIND_SCROLLTEXT,
    KIND_SCROLLFORWARD,
    KIND_SCROLLBACKWARD,
    KIND_COUNT
  };

  OptionsMenu() = default;

  void SetCallback(const Callback& callback) { m_callback = callback; }
  const Callback& GetCallback() const { return m_callback; }
  void SetSaveOnDone(bool save) { m_saveOnDone = save; }

  // The script function's opening: close, store callback and saving, open the screen.
  void OpenWith(const Callback& callback, bool saveOnDone);

  void BuildOptionWidgets();
  void RefreshOptionWidgets();
  OptionWidget* FindOptionWidget(int widgetId);
  void SelectChoice(const boost::weak_ptr<Option>& option, int index);
  void ApplyAll();
  const std::vector<boost::shared_ptr<OptionWidget>>& GetOptionWidgets() const {
    return m_optionWidgets;
  }
  int16_t GetDoneId() const { return m_doneId; }
  int16_t GetCancelId() const { return m_cancelId; }

  int32_t OnOpen() override;
  int32_t OnClose() override;
  void OnRefresh() override;
  int32_t OnLoseFocus() override;
  int32_t OnGainFocus() override;
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override;
  int32_t OnListbox(int32_t id, int32_t value) override;
  int32_t OnDroplist(int32_t id, int32_t value) override;

 private:
  int32_t SelectFromList(int32_t id);
  void RefreshPass();
  int32_t End(bool done);

  int16_t m_doneId = -1;
  int16_t m_cancelId = -1;
  bool m_saveOnDone = true;
  // A refresh is running, and a callback asked for another (it reopened the screen).
  bool m_refreshing = false;
  bool m_refreshAgain = false;
  Callback m_callback;
  std::vector<boost::shared_ptr<OptionWidget>> m_optionWidgets;
};
