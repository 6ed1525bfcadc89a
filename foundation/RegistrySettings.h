#pragma once
// cRegistrySettings: the engine's persistent settings store, one key of the
// current user's settings ("Software\<company path>"). It reads every value of
// the key into a map and writes a map back: integers as 32-bit numbers, text
// as text. The store itself is compat/registry's file, rewritten atomically.
// SettingsRegistry is the typed front end the engine and scripts use.

#include <map>

#include "foundation/OptionValue.h"
#include "foundation/String.h"

class cRegistrySettings {
 public:
  // The longest text the store takes; longer texts are refused.
  static const int kMaxTextLength = 254;
  // Statuses of the key operations, registry style: 0 is success.
  enum { STATUS_OK = 0, STATUS_CANNOT_OPEN = 2, STATUS_CANNOT_WRITE = 29 };

  // The key path from the application's company path; the key is created
  // when missing.
  cRegistrySettings();

  bool IsLoaded() const { return m_loaded; }
  const cString& GetPath() const { return path_; }

  // Empties the map and fills it with every text and number value of the key;
  // other kinds and names longer than 254 characters are skipped. False when
  // the key cannot be read.
  bool Load(std::map<cString, OptionValue>& values);
  // Writes every entry of the map in one atomic rewrite of the store (values
  // not in the map stay as they are). False for an empty map, and when any
  // value was not stored: a text over 254 characters, or a failed write; each
  // such failure is written to the debug log.
  bool Save(const std::map<cString, OptionValue>& values);

  // Single values, each written at once. STATUS_OK, or an error status; a text
  // over 254 characters is not written and its length is returned.
  static int WriteString(const cString& path, const cString& name, const cString& text);
  static int WriteInt(const cString& path, const cString& name, int value);
  // The number of values of the key, or -1 when it cannot be read.
  static int GetValueCount(const cString& path);

 private:
  bool m_loaded = false;
  cString path_;
};
