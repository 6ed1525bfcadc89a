/*
 * Keeps named settings in a map in memory and exchanges that map with a backing store. Reads and
 * writes call LoadIfNeeded before they look a value up, so the store is read on first use and
 * merged under anything already written. A Write passes the length check, then the comparison with
 * the current value, then the size bound in Store, which alone sets the dirty flag. m_valueBytes
 * follows the map through each change, because the size bound is computed from it.
 */
#include "foundation/SettingsRegistry.h"

#include "foundation/Debug.h"

void SettingsRegistry::LoadIfNeeded() {
  if (m_store.IsLoaded()) return;
  // A failed load keeps what was written since, so nothing is lost before
  // the store can be read again.
  cSettingsMap loaded;
  if (m_store.Load(loaded)) {
    // Values written while the store could not be read win over the loaded ones; the swap happens
    // only after a successful load, so a failure leaves the map alone.
    for (auto& entry : m_values) loaded[entry.first] = entry.second;
    m_values.swap(loaded);
    CountValueBytes();
  }
}

void SettingsRegistry::CountValueBytes() {
  m_valueBytes = 0;
  for (const auto& entry : m_values)
    m_valueBytes += cRegistrySettings::EntryBytes(entry.first, entry.second);
}

SettingsRegistry::WriteResult SettingsRegistry::Store(const cString& name,
                                                      const OptionValue& value) {
  // The name keeps the spelling it has in the map; letter case changes no length.
  const auto present = m_values.find(name);
  const std::int64_t before = present == m_values.end()
                                  ? 0
                                  : cRegistrySettings::EntryBytes(present->first, present->second);
  const std::int64_t after = cRegistrySettings::EntryBytes(name, value);
  // A replaced value gives its bytes back first: with 1000 bytes in the store, before 40 and after
  // 60, the size tested is 1020.
  if (GetStoreBytes() - before + after > cRegistrySettings::MaxStoreBytes()) {
    xDebugPrintf("Setting %s not written: the settings store would be larger than %lld bytes\n",
                 name.ToUTF8().c_str(), static_cast<long long>(cRegistrySettings::MaxStoreBytes()));
    return WriteResult::PastBound;
  }
  m_values[name] = value;
  m_valueBytes += after - before;
  m_dirty = true;
  return WriteResult::Stored;
}

cString SettingsRegistry::Read(const cString& name, const cString& defaultValue) {
  LoadIfNeeded();
  auto found = m_values.find(name);
  if (found == m_values.end()) return defaultValue;
  // The pointer form of boost::get gives null on another type instead of throwing, so a mismatch
  // falls back to the default.
  const cString* v = boost::get<cString>(&found->second);
  ASSERT(v, "value retrieved and default value are different types");
  return v ? *v : defaultValue;
}

int SettingsRegistry::Read(const cString& name, int defaultValue) {
  LoadIfNeeded();
  auto found = m_values.find(name);
  if (found == m_values.end()) return defaultValue;
  const int* v = boost::get<int>(&found->second);
  ASSERT(v, "value retrieved and default value are different types");
  return v ? *v : defaultValue;
}

bool SettingsRegistry::Fits(const cString& name, const cString* text) {
  if (name.GetLength() > cRegistrySettings::kMaxNameLength) {
    xDebugPrintf("Setting %s... not written: its name is longer than %d characters\n",
                 name.Left(32).ToUTF8().c_str(), cRegistrySettings::kMaxNameLength);
    return false;
  }
  if (text && text->GetLength() > cRegistrySettings::kMaxTextLength) {
    xDebugPrintf("Setting %s not written: its text is longer than %d characters\n",
                 name.ToUTF8().c_str(), cRegistrySettings::kMaxTextLength);
    return false;
  }
  return true;
}

SettingsRegistry::WriteResult SettingsRegistry::Write(const cString& name, const cString& value) {
  if (!Fits(name, &value)) return WriteResult::Refused;
  LoadIfNeeded();
  if (Read(name, cString()) == value) return WriteResult::Unchanged;
  return Store(name, value);
}

SettingsRegistry::WriteResult SettingsRegistry::Write(const cString& name, int value) {
  if (!Fits(name, nullptr)) return WriteResult::Refused;
  LoadIfNeeded();
  // ~value never equals value, so a missing name cannot pass for unchanged: writing 5 compares -6
  // with 5 and goes on to Store.
  if (Read(name, ~value) == value) return WriteResult::Unchanged;
  return Store(name, value);
}

bool SettingsRegistry::ValueExists(const cString& name) {
  LoadIfNeeded();
  return m_values.count(name) != 0;
}

bool SettingsRegistry::Save() {
  if (!m_dirty) return true;
  if (!m_store.Save(m_values)) return false;
  m_dirty = false;
  return true;
}

bool SettingsRegistry::SaveValues(std::initializer_list<cString> names) {
  LoadIfNeeded();
  cSettingsMap values;
  for (const cString& name : names) {
    auto found = m_values.find(name);
    if (found != m_values.end()) values.insert(*found);
  }
  return values.empty() || m_store.Save(values);
}

bool SettingsRegistry::Reload() {
  const bool loaded = m_store.Load(m_values);
  // Counted before the result is tested, so the total matches the map even if a failed load
  // altered it.
  CountValueBytes();
  if (!loaded) return false;
  m_dirty = false;
  return true;
}
