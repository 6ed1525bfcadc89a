#include "foundation/RegistrySettings.h"

#include "compat/registry/SettingsStore.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"

namespace {

bool OpenStore(plat::SettingsStore& store, const cString& path, bool create) {
  ASSERT(!path.IsEmpty(), "Empty registry path");
  return !path.IsEmpty() && store.Open(path.ToWide(), create);
}

}  // namespace

cRegistrySettings::cRegistrySettings() {
  const cString company = xGetCompanyPath();
  ASSERT(company.IsEmpty() || company[0] != u'\\', "key[0] != '\\\\'");
  path_ = cString(u"Software\\") + company;
  plat::SettingsStore store;
  if (!OpenStore(store, path_, true))
    xDebugPrintf("Couldnt create settings store %s: %s\n", path_.ToUTF8().c_str(),
                 store.LastError().c_str());
}

bool cRegistrySettings::Load(std::map<cString, OptionValue>& values) {
  values.clear();
  plat::SettingsStore store;
  if (!OpenStore(store, path_, false)) return false;
  for (const plat::SettingValue& value : store.Values()) {
    if (value.name.size() > size_t(kMaxTextLength))
      continue;  // the name buffer holds 254 and a zero
    const cString name(value.name);
    if (value.kind == plat::SETTING_TEXT || value.kind == plat::SETTING_EXPAND_TEXT)
      values[name] = cString(value.text);
    else if (value.kind == plat::SETTING_NUMBER)
      values[name] = static_cast<int>(value.number);
  }
  m_loaded = true;
  return true;
}

bool cRegistrySettings::Save(const std::map<cString, OptionValue>& values) {
  if (values.empty()) return false;
  plat::SettingsStore store;
  if (!OpenStore(store, path_, true)) {
    xDebugPrintf("Couldnt open settings store %s: %s\n", path_.ToUTF8().c_str(),
                 store.LastError().c_str());
    return false;
  }
  bool everyValueStored = true;
  for (const auto& entry : values) {
    if (const int* number = boost::get<int>(&entry.second)) {
      store.SetNumber(entry.first.ToWide(), static_cast<uint32_t>(*number));
      continue;
    }
    const cString& text = boost::get<cString>(entry.second);
    if (text.GetLength() > kMaxTextLength) {
      xDebugPrintf("Setting %s not stored: its text is longer than %d characters\n",
                   entry.first.ToUTF8().c_str(), kMaxTextLength);
      everyValueStored = false;
      continue;
    }
    store.SetText(entry.first.ToWide(), text.ToWide());
  }
  if (!store.Flush()) {
    xDebugPrintf("Couldnt write settings store %s: %s\n", path_.ToUTF8().c_str(),
                 store.LastError().c_str());
    return false;
  }
  return everyValueStored;
}

int cRegistrySettings::WriteString(const cString& path, const cString& name, const cString& text) {
  if (text.GetLength() > kMaxTextLength) return text.GetLength();
  plat::SettingsStore store;
  if (!OpenStore(store, path, false)) return STATUS_CANNOT_OPEN;
  store.SetText(name.ToWide(), text.ToWide());
  return store.Flush() ? STATUS_OK : STATUS_CANNOT_WRITE;
}

int cRegistrySettings::WriteInt(const cString& path, const cString& name, int value) {
  plat::SettingsStore store;
  if (!OpenStore(store, path, false)) return STATUS_CANNOT_OPEN;
  store.SetNumber(name.ToWide(), static_cast<uint32_t>(value));
  return store.Flush() ? STATUS_OK : STATUS_CANNOT_WRITE;
}

int cRegistrySettings::GetValueCount(const cString& path) {
  plat::SettingsStore store;
  return OpenStore(store, path, false) ? store.ValueCount() : -1;
}
