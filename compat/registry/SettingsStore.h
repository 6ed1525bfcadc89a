#pragma once
// The current user's settings store: named text and 32-bit number values kept
// under one key path (for example "Software\Morvane\Vantrell"), in the
// registry's vocabulary. The values live in one file per key path under the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), rewritten
// atomically on every flush (temporary file, flush to disk, rename), so a
// crash never leaves a half-written store behind.
//
// The engine's registry settings are built on this layer; it knows nothing of
// the engine and speaks standard C++ types only.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

// Value kinds, numbered as the registry numbers them.
enum SettingKind : uint32_t {
  SETTING_TEXT = 1,         // text
  SETTING_EXPAND_TEXT = 2,  // text with unexpanded variables (read only by the engine)
  SETTING_BINARY = 3,       // raw bytes
  SETTING_NUMBER = 4,       // 32-bit number
};

struct SettingValue {
  std::u16string name;
  uint32_t kind = SETTING_TEXT;
  std::u16string text;         // SETTING_TEXT and SETTING_EXPAND_TEXT
  uint32_t number = 0;         // SETTING_NUMBER
  std::vector<uint8_t> bytes;  // every other kind
};

class SettingsStore {
 public:
  // The largest store file read: a larger one is refused whole. Flush never
  // writes a larger one, so a store this program wrote always reads. Far above
  // what a game keeps: thousands of values of the longest text (254
  // characters) come to a few megabytes.
  static constexpr int64_t kMaxFileBytes = int64_t(16) << 20;

  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
  // path, otherwise the home folder's ".config".
  static std::string ConfigDirectory();

  // The file that holds the store of a key path: the configuration folder,
  // then the path's components as folders (a leading "Software" component
  // dropped), then "settings". Empty when the key path names nothing usable
  // (no components, or a component that is "." or "..").
  static std::string StoreFileFor(const std::u16string& keyPath);

  // Opens the store of a key path and reads its values. With `create` a
  // missing store is created (folders and an empty file); without it a
  // missing store fails. An unreadable file fails, and so does one larger
  // than kMaxFileBytes (LastError says so). Lines that cannot be understood
  // are skipped.
  bool Open(const std::u16string& keyPath, bool create);
  bool IsOpen() const { return m_open; }
  void Close();

  // Values in the order they were first stored. Names compare without regard
  // to ASCII letter case, as registry value names do.
  const std::vector<SettingValue>& Values() const { return m_values; }
  int ValueCount() const { return static_cast<int>(m_values.size()); }
  const SettingValue* Find(const std::u16string& name) const;
  // The order of names in the store: as UTF-16 units with ASCII letters
  // folded to lower case; 0 for names the store holds as one.
  static int CompareNames(std::u16string_view a, std::u16string_view b);

  // Change the values in memory; Flush writes them. They fail only when the
  // store is not open.
  bool SetText(const std::u16string& name, const std::u16string& text,
               uint32_t kind = SETTING_TEXT);
  bool SetNumber(const std::u16string& name, uint32_t value);
  bool SetRaw(const std::u16string& name, uint32_t kind, const std::vector<uint8_t>& bytes);
  bool Remove(const std::u16string& name);

  // Writes the whole store to a temporary file of its own beside it, forces
  // it to the disk and renames it over the store, so writers in several
  // threads or processes never share a temporary file. False (and LastError
  // set) when any step fails, or when the store would be larger than
  // kMaxFileBytes; the previous store is then left as it was.
  bool Flush();

  const std::string& LastError() const { return m_lastError; }
  const std::string& FileName() const { return m_fileName; }

  // Test seam: called at two points of every Flush, so a test can kill the
  // process or fail the write there. A hook returning false makes Flush fail
  // at that point, as a failed write would.
  enum class FlushStage { TemporaryHalfWritten, BeforeRename };
  using FlushHook = bool (*)(FlushStage);
  static void SetFlushHook(FlushHook hook);

  // The text form of a store and its reading, exposed for tests and tools.
  static std::string Serialize(const std::vector<SettingValue>& values);
  // What a store's text takes: its first line, and each value's line. A store's text is
  // the first line's bytes and those of each of its values.
  static int64_t HeaderBytes();
  static int64_t LineBytes(const SettingValue& value);
  static std::vector<SettingValue> Parse(const std::string& text);

 private:
  SettingValue& Slot(const std::u16string& name);
  bool Fail(const std::string& what);

  bool m_open = false;
  std::string m_fileName;
  std::vector<SettingValue> m_values;
  // Each value's place in m_values by its name with ASCII letters folded to
  // lower case, so finding a name takes the same time however many there are.
  std::unordered_map<std::u16string, size_t> m_places;
  std::string m_lastError;
};

}  // namespace plat
