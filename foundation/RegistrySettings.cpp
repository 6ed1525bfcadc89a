/*
 * Moves settings between an in-memory map and one key of the settings store, and writes or counts
 * values under a path the caller gives. Each operation opens its own store object, and the writing
 * ones make their changes there and end with one Flush. An instance keeps its path, whether a load
 * has succeeded, the size of what that load skipped and the last load error reported. Loading and
 * saving apply the same length limits, so Save does not add entries that Load would skip.
 */
#include "foundation/RegistrySettings.h"

#include "compat/registry/SettingsStore.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"

namespace {

// The path is tested again after the assertion, so an empty one fails even where the assertion
// lets execution go on.
bool OpenStore(plat::SettingsStore& store, const cString& path, bool create) {
  ASSERT(!path.IsEmpty(), "Empty registry path");
  return !path.IsEmpty() && store.Open(path.ToWide(), create);
}

// The view borrows the string's buffer and is valid only while that string lives unchanged.
std::u16string_view Units(const cString& text) {
  return std::u16string_view(text.GetString(), size_t(text.GetLength()));
}

}  // namespace

bool cSettingNameLess::operator()(const cString& a, const cString& b) const {
  return plat::SettingsStore::CompareNames(Units(a), Units(b)) < 0;
}

namespace {

// Builds the stored form of a value, which EntryBytes measures. The cast keeps a negative number's
// bits: -1 is held as 4294967295, and the cast back in Load gives -1.
plat::SettingValue StoreValue(const cString& name, const OptionValue& value) {
  plat::SettingValue stored;
  stored.name = name.ToWide();
  if (const int* number = boost::get<int>(&value)) {
    stored.kind = plat::SETTING_NUMBER;
    stored.number = static_cast<uint32_t>(*number);
  } else {
    stored.kind = plat::SETTING_TEXT;
    stored.text = boost::get<cString>(value).ToWide();
  }
  return stored;
}

}  // namespace

std::int64_t cRegistrySettings::MaxStoreBytes() { return plat::SettingsStore::kMaxFileBytes; }

std::int64_t cRegistrySettings::EntryBytes(const cString& name, const OptionValue& value) {
  return plat::SettingsStore::LineBytes(StoreValue(name, value));
}

cRegistrySettings::cRegistrySettings() : m_unreadBytes(plat::SettingsStore::HeaderBytes()) {
  const cString company = xGetCompanyPath();
  ASSERT(company.IsEmpty() || company[0] != u'\\', "key[0] != '\\\\'");
  path_ = cString(u"Software\\") + company;
  plat::SettingsStore store;
  if (!OpenStore(store, path_, true))
    xDebugPrintf("Couldnt create settings store %s: %s\n", path_.ToUTF8().c_str(),
                 store.LastError().c_str());
}

bool cRegistrySettings::Load(cSettingsMap& values) {
  // Emptied before the open, so a failed load leaves no entries, while the loaded flag and the
  // unread byte count keep their earlier values.
  values.clear();
  plat::SettingsStore store;
  if (!OpenStore(store, path_, false)) {
    // Every read tries to load again: the same reason is reported once.
    if (store.LastError() != m_reportedLoadError) {
      m_reportedLoadError = store.LastError();
      xDebugPrintf("Couldnt read settings store %s: %s\n", path_.ToUTF8().c_str(),
                   m_reportedLoadError.c_str());
    }
    return false;
  }
  // Forgetting the reason after a success lets the same failure be reported if it comes back.
  m_reportedLoadError.clear();
  std::int64_t unread = plat::SettingsStore::HeaderBytes();
  for (const plat::SettingValue& value : store.Values()) {
    const bool text = value.kind == plat::SETTING_TEXT || value.kind == plat::SETTING_EXPAND_TEXT;
    // The name buffer holds 254 and a zero; a text this store would refuse to write
    // back stays where it is, as values of other kinds do.
    if (value.name.size() > size_t(kMaxNameLength) ||
        (text && value.text.size() > size_t(kMaxTextLength)) ||
        (!text && value.kind != plat::SETTING_NUMBER)) {
      // A later Save leaves this value in the store, so its line still counts towards the file's
      // size.
      unread += plat::SettingsStore::LineBytes(value);
      continue;
    }
    const cString name(value.name);
    if (text)
      values[name] = cString(value.text);
    else
      values[name] = static_cast<int>(value.number);
  }
  m_unreadBytes = unread;
  m_loaded = true;
  return true;
}

bool cRegistrySettings::Save(const cSettingsMap& values) {
  // An empty map is refused before the store is opened, so this call creates nothing.
  if (values.empty()) return false;
  plat::SettingsStore store;
  if (!OpenStore(store, path_, true)) {
    xDebugPrintf("Couldnt open settings store %s: %s\n", path_.ToUTF8().c_str(),
                 store.LastError().c_str());
    return false;
  }
  bool everyValueStored = true;
  for (const auto& entry : values) {
    if (entry.first.GetLength() > kMaxNameLength) {
      xDebugPrintf("Setting %s... not stored: its name is longer than %d characters\n",
                   entry.first.Left(32).ToUTF8().c_str(), kMaxNameLength);
      // One refused entry does not stop the rest: they are still written, but the result is false.
      everyValueStored = false;
      continue;
    }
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
  if (name.GetLength() > kMaxNameLength) return STATUS_INVALID_NAME;
  // The returned length is at least 255, so it cannot be mistaken for a status code, the highest
  // of which is 87.
  if (text.GetLength() > kMaxTextLength) return text.GetLength();
  plat::SettingsStore store;
  // Unlike Save, this does not ask for a missing key to be created.
  if (!OpenStore(store, path, false)) return STATUS_CANNOT_OPEN;
  store.SetText(name.ToWide(), text.ToWide());
  return store.Flush() ? STATUS_OK : STATUS_CANNOT_WRITE;
}

int cRegistrySettings::WriteInt(const cString& path, const cString& name, int value) {
  if (name.GetLength() > kMaxNameLength) return STATUS_INVALID_NAME;
  plat::SettingsStore store;
  if (!OpenStore(store, path, false)) return STATUS_CANNOT_OPEN;
  store.SetNumber(name.ToWide(), static_cast<uint32_t>(value));
  return store.Flush() ? STATUS_OK : STATUS_CANNOT_WRITE;
}

int cRegistrySettings::GetValueCount(const cString& path) {
  plat::SettingsStore store;
  return OpenStore(store, path, false) ? store.ValueCount() : -1;
}
