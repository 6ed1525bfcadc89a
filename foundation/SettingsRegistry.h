#pragma once
// SettingsRegistry: the typed settings the engine and scripts read and write
// (language, options, volumes, expansion folders, ...): a map of name to
// OptionValue over cRegistrySettings, read on first use, written back by Save,
// with a dirty flag. Scripts see it as the global "Settings". Names compare
// as the store compares them, without regard to ASCII letter case.

#include <initializer_list>

#include "foundation/OptionValue.h"
#include "foundation/RegistrySettings.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

class SettingsRegistry : public Singleton<SettingsRegistry> {
 public:
  SettingsRegistry() = default;

  // The stored value when the name holds one of the default's type; the
  // default otherwise (a value of the other type is reported).
  cString Read(const cString& name, const cString& defaultValue);
  int Read(const cString& name, int defaultValue);
  // What a Write did.
  enum class WriteResult {
    Stored,     // the value changed and dirty is set
    Unchanged,  // the name held that value already
    Refused,    // a name or text longer than the store takes (254 characters)
    PastBound   // the store would grow past its bound (cRegistrySettings::MaxStoreBytes)
  };
  // Stores the value and sets dirty when it differs from the current one. A
  // name or text longer than the store takes, and a value that would take the
  // saved store past its bound, are refused with a report and change nothing:
  // everything already written can still be saved.
  WriteResult Write(const cString& name, const cString& value);
  WriteResult Write(const cString& name, int value);
  // The bytes a Save of the values would write.
  std::int64_t GetStoreBytes() const { return m_store.UnreadBytes() + m_valueBytes; }
  bool ValueExists(const cString& name);
  bool IsDirty() const { return m_dirty; }
  // Writes the map when dirty; true when nothing needed writing or every
  // value was stored (then dirty clears). A failure is reported in the debug
  // log and keeps dirty set.
  bool Save();
  // Writes the named values alone (those the map holds) into the store; the store's other
  // values stay as they are, and the map's other changes wait for Save (dirty is kept).
  // True when each was stored; a failure is reported in the debug log.
  bool SaveValues(std::initializer_list<cString> names);
  // Reads the store again, dropping unsaved changes; on success dirty clears.
  bool Reload();

 private:
  void LoadIfNeeded();
  // False, with a report, for a name or text the store would refuse.
  static bool Fits(const cString& name, const cString* text);
  // Stores a value the checks above passed, when the store keeps within its bound.
  WriteResult Store(const cString& name, const OptionValue& value);
  // Counts the store bytes of the values again (after a load).
  void CountValueBytes();

  cRegistrySettings m_store;
  bool m_dirty = false;
  cSettingsMap m_values;
  // The store bytes of every value of the map, kept with it.
  std::int64_t m_valueBytes = 0;
};
