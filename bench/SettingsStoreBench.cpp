// The settings store with tens of thousands of short names: reading a store's text, opening
// a written store of 66,663 names (just under 1 MB), and a save as the
// engine's settings make it (open, set every value, write), each for n names and for 2n,
// so the growth shows (reading also for 4n). Each figure is the fastest of seven runs. The store
// lives in a scratch configuration folder.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "compat/registry/SettingsStore.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Milliseconds(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

const std::u16string kKey = u"Software\\Morvane\\SettingsBench";

// Short distinct names of three characters each, from the 66 printable ASCII characters
// that are neither capital letters (names ignore letter case) nor quoted with an escape.
std::vector<std::u16string> Names(int count) {
  std::u16string digits;
  for (char16_t c = 0x21; c < 0x7F; ++c)
    if (c != u'"' && c != u'\\' && !(c >= u'A' && c <= u'Z')) digits += c;
  const int base = int(digits.size());
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) {
    std::u16string name;
    for (int n = i, k = 0; k < 3; ++k, n /= base) name += digits[size_t(n % base)];
    names.push_back(name);
  }
  return names;
}

std::vector<plat::SettingValue> Values(const std::vector<std::u16string>& names) {
  std::vector<plat::SettingValue> values(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    values[i].name = names[i];
    values[i].kind = plat::SETTING_NUMBER;
  }
  return values;
}

const int kRuns = 7;

// The values read are let go after the clock stops, as an open store keeps them.
double Parse(const std::string& text, size_t& count) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const Clock::time_point start = Clock::now();
    const std::vector<plat::SettingValue> values = plat::SettingsStore::Parse(text);
    best = std::min(best, Milliseconds(start));
    count = values.size();
  }
  return best;
}

// Open (creating an empty store) and one value set per name, then the write (which
// forces the file to the disk); the store is left on disk.
struct SaveTimes {
  double set = 1e30, write = 1e30;
};
SaveTimes Save(const std::vector<std::u16string>& names) {
  SaveTimes best;
  for (int run = 0; run < kRuns; ++run) {
    std::remove(plat::SettingsStore::StoreFileFor(kKey).c_str());
    Clock::time_point start = Clock::now();
    plat::SettingsStore store;
    if (!store.Open(kKey, true)) std::printf("cannot open: %s\n", store.LastError().c_str());
    for (const std::u16string& name : names) store.SetNumber(name, 1);
    best.set = std::min(best.set, Milliseconds(start));
    start = Clock::now();
    if (!store.Flush()) std::printf("cannot write: %s\n", store.LastError().c_str());
    best.write = std::min(best.write, Milliseconds(start));
  }
  return best;
}

}  // namespace

int main() {
  char folder[] = "/tmp/settings-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("XDG_CONFIG_HOME", folder, 1);
  const int n = 66663;
  const std::vector<std::u16string> all = Names(4 * n);
  const std::vector<std::u16string> names(all.begin(), all.begin() + 2 * n);
  const std::vector<std::u16string> half(all.begin(), all.begin() + n);

  const std::string small = plat::SettingsStore::Serialize(Values(half));
  const std::string large = plat::SettingsStore::Serialize(Values(names));
  const std::string largest = plat::SettingsStore::Serialize(Values(all));
  size_t smallCount = 0, largeCount = 0, largestCount = 0;
  const double parseSmall = Parse(small, smallCount);
  const double parseLarge = Parse(large, largeCount);
  const double parseLargest = Parse(largest, largestCount);
  std::printf(
      "read a store's text: %zu names (%zu bytes) %.1f ms, %zu names (%zu bytes) %.1f ms,"
      " growth x%.2f; %zu names %.1f ms, growth x%.2f\n",
      smallCount, small.size(), parseSmall, largeCount, large.size(), parseLarge,
      parseLarge / parseSmall, largestCount, parseLargest, parseLargest / parseLarge);

  const SaveTimes saveSmall = Save(half);
  // The store of n names is now on disk: open it as the engine's start-up does.
  double open = 1e30;
  int opened = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Clock::time_point start = Clock::now();
    plat::SettingsStore store;
    if (store.Open(kKey, false)) opened = store.ValueCount();
    open = std::min(open, Milliseconds(start));
  }
  std::printf("open the written store (%lld bytes): %d names %.1f ms\n",
              static_cast<long long>(small.size()), opened, open);
  const std::string file = plat::SettingsStore::StoreFileFor(kKey);
  const SaveTimes saveLarge = Save(names);
  std::printf("save, open and set every value: %d names %.1f ms, %d names %.1f ms, growth x%.2f\n",
              n, saveSmall.set, 2 * n, saveLarge.set, saveLarge.set / saveSmall.set);
  std::printf("save, write to the disk: %d names %.1f ms, %d names %.1f ms, growth x%.2f\n", n,
              saveSmall.write, 2 * n, saveLarge.write, saveLarge.write / saveSmall.write);
  std::remove(file.c_str());
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  return 0;
}
