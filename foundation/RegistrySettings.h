#pragma once
// cRegistrySettings: the engine's persistent settings store, one key of the
// current user's settings ("Software\<company path>"). It reads every value of
// the key into a map and writes a map back: integers as 32-bit numbers, text
// as text. The store itself is compat/registry's file, rewritten atomically.
// SettingsRegistry is the typed front end the engine and scripts use.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/OptionValue.h"
#include "foundation/String.h"

// Setting names compare as the store compares them: ASCII letters without
// regard to case, so "volume" and "Volume" are one setting in memory as on
// the disk.
struct cSettingNameLess {
  bool operator()(const cString& a, const cString& b) const;
};
typedef std::map<cString, OptionValue, cSettingNameLess> cSettingsMap;

class cRegistrySettings {
 public:
  // The longest text the store takes; longer texts are refused.
  static const int kMaxTextLength = 254;
  // The longest name: what the reader's buffer of 255 characters holds with
  // its terminating zero. Longer names are refused, and skipped on reading.
  static const int kMaxNameLength = 254;
  // Statuses of the key operations, registry style: 0 is success.
  enum {
    STATUS_OK = 0,
    STATUS_CANNOT_OPEN = 2,
    STATUS_CANNOT_WRITE = 29,
    STATUS_INVALID_NAME = 87
  };

  // The key path from the application's company path; the key is created
  // when missing.
  cRegistrySettings();

  bool IsLoaded() const { return m_loaded; }
  const cString& GetPath() const { return path_; }

  // The largest store written or read (16 MB): a Save that would write more
  // fails and writes nothing.
  static std::int64_t MaxStoreBytes();
  // The bytes a value takes in the store.
  static std::int64_t EntryBytes(const cString& name, const OptionValue& value);
  // The bytes of the store that the last successful Load gave no entry for:
  // its first line and the values it skipped. A Save of a map writes these
  // beside the map's values; before any Load, the first line alone.
  std::int64_t UnreadBytes() const { return m_unreadBytes; }

  // Empties the map and fills it with every text and number value of the key;
  // other kinds, names longer than 254 characters and texts longer than 254
  // characters are skipped (and stay in the store as they are). False, with
  // a report, when the key cannot be read (also when the store is too large
  // to be read).
  bool Load(cSettingsMap& values);
  // Writes every entry of the map in one atomic rewrite of the store (values
  // not in the map stay as they are). False for an empty map, and when any
  // value was not stored: a name or text over 254 characters, or a failed
  // write; each such failure is written to the debug log.
  bool Save(const cSettingsMap& values);

  // Single values, each written at once. STATUS_OK, or an error status; a text
  // over 254 characters is not written and its length is returned, a name
  // over 254 characters is not written and gives STATUS_INVALID_NAME.
  static int WriteString(const cString& path, const cString& name, const cString& text);
  static int WriteInt(const cString& path, const cString& name, int value);
  // The number of values of the key, or -1 when it cannot be read.
  static int GetValueCount(const cString& path);

 private:
  bool m_loaded = false;
  cString path_;
  std::int64_t m_unreadBytes;
  std::string m_reportedLoadError;  // a failed load reports a new reason only
};
