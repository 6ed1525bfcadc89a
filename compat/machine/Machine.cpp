/*
 * Gathers raw facts about the processor, memory, system and clock. ProbeProcessor identifies the
 * processor with CPUID, or from /proc/cpuinfo on other architectures, then asks the kernel's files
 * for the speed and falls back to timing the time-stamp counter. The text helpers FieldValue and
 * LeadingNumber turn lines of /proc and /sys into values and give empty or zero for what is
 * absent, so callers chain their fallbacks on zero. Nothing is cached: each probe reads its
 * sources again.
 */
#include "compat/machine/Machine.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define VANTRELL_HAS_CPUID 1
#endif

namespace plat {
namespace {

// Streams to the end without asking for a size, since /proc files report zero. A file that cannot
// be opened gives an empty text.
std::string ReadTextFile(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

#ifdef VANTRELL_HAS_CPUID
struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Subleaf 0 is passed explicitly because some leaves also take ECX as an input.
Registers Cpuid(uint32_t leaf) {
  Registers r;
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

void Identify(ProcessorFacts& facts, bool& hasCounter) {
  // Zero also when a 32-bit processor has no CPUID instruction at all.
  const uint32_t maxLeaf = __get_cpuid_max(0, nullptr);
#ifndef __x86_64__
  // On x86-64 the instruction always exists; on 32-bit, going on without it would fault.
  if (maxLeaf == 0) return;
#endif
  const Registers leaf0 = Cpuid(0);
  char vendor[13] = {};
  // The vendor text lies in EBX, EDX, ECX order, not in register order. The thirteenth byte of the
  // array stays zero and ends the string.
  std::memcpy(vendor + 0, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  facts.vendor = vendor;
  if (facts.vendor.empty()) return;

  const Registers leaf1 = maxLeaf >= 1 ? Cpuid(1) : Registers();
  // Bit 4 of leaf 1 EDX announces the time-stamp counter; ProbeProcessor measures only when it is
  // set.
  hasCounter = (leaf1.edx & 0x10u) != 0;
  facts.signature = leaf1.eax;
  facts.brandIndex = leaf1.ebx & 0xFFu;
  facts.features = leaf1.edx;
  // Extended leaves have their own maximum, which must be checked before any of them is asked for.
  const uint32_t maxExtended = __get_cpuid_max(0x80000000u, nullptr);
  if (maxExtended >= 0x80000001u) facts.features = Cpuid(0x80000001u).edx;

  facts.hasBrand = maxExtended >= 0x80000004u;
  if (facts.hasBrand) {
    // Three leaves of 16 bytes fill 48; the last byte stays zero even when the processor's text
    // has no terminator.
    char brand[49] = {};
    for (uint32_t i = 0; i < 3; ++i) {
      const Registers r = Cpuid(0x80000002u + i);
      std::memcpy(brand + 16 * i + 0, &r.eax, 4);
      std::memcpy(brand + 16 * i + 4, &r.ebx, 4);
      std::memcpy(brand + 16 * i + 8, &r.ecx, 4);
      std::memcpy(brand + 16 * i + 12, &r.edx, 4);
    }
    facts.brand = brand;
  }
  if (maxLeaf >= 2) {
    const Registers leaf2 = Cpuid(2);
    std::memcpy(facts.cacheDescriptors + 0, &leaf2.eax, 4);
    std::memcpy(facts.cacheDescriptors + 4, &leaf2.ebx, 4);
    std::memcpy(facts.cacheDescriptors + 8, &leaf2.ecx, 4);
    std::memcpy(facts.cacheDescriptors + 12, &leaf2.edx, 4);
  }
}

uint64_t ReadCounter() { return __rdtsc(); }
#else
// Without CPUID the kernel's view of the processor stands in.
void Identify(ProcessorFacts& facts, bool& hasCounter) {
  hasCounter = false;
  const std::string info = ReadTextFile("/proc/cpuinfo");
  facts.systemName = FieldValue(info, "model name");
  if (facts.systemName.empty()) facts.systemName = FieldValue(info, "Hardware");
}
// Not used for a speed, because hasCounter is false on this branch.
uint64_t ReadCounter() { return 0; }
#endif

}  // namespace

std::string FieldValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the start of the line is compared, so a longer key with the same beginning matches too.
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // "MemTotal:   16316412 kB" gives "16316412 kB"; the unit is left for LeadingNumber to stop
    // at.
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return std::string();
}

uint64_t LeadingNumber(const std::string& text) {
  const uint64_t largest = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const uint64_t digit = uint64_t(c - '0');
    // Tests before multiplying, so value * 10 + digit cannot wrap. A last digit of 5 in
    // 18446744073709551615 still passes, a 6 would return the largest value.
    if (value > (largest - digit) / 10) return largest;
    value = value * 10 + digit;
  }
  return value;
}

// "6.1.0-13-amd64" gives 6 and 1; a release without a dot gives minor 0. Numbers beyond 32 bits
// are held at 0xFFFFFFFF.
void ParseRelease(const std::string& release, uint32_t& major, uint32_t& minor) {
  const auto field = [](const std::string& text) {
    const uint64_t value = LeadingNumber(text);
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value);
  };
  major = field(release);
  const size_t dot = release.find('.');
  minor = dot == std::string::npos ? 0 : field(release.substr(dot + 1));
}

// Where the system reports no speed, the counter is read over a short window, which the
// start-up hardly notices; VANTRELL_CPU_MEASURE_MS may set another (1 to 1000 ms).
long MeasurementWindowMilliseconds() {
  const long shortWindow = 10;
  const char* text = std::getenv("VANTRELL_CPU_MEASURE_MS");
  if (text == nullptr || *text == 0) return shortWindow;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Trailing characters such as in "20ms" reject the whole setting, and a number too big for long
  // comes back from strtol as a limit outside the range.
  if (*end != 0 || value < 1 || value > 1000) return shortWindow;
  return value;
}

uint32_t KilohertzFileMHz(const std::string& name) {
  std::ifstream file(name);
  std::string text;
  if (!file || !std::getline(file, text)) return 0;
  // The file holds kHz: 3600000 becomes 3600, while anything below 1000 becomes 0 and lets the
  // caller try the next source.
  const uint64_t mhz = LeadingNumber(text) / 1000u;
  return mhz > 0xFFFFFFFFu ? 0 : uint32_t(mhz);
}

uint32_t ReportedProcessorMHz(const std::string& root) {
  const std::string cpufreq = root + "/sys/devices/system/cpu/cpu0/cpufreq/";
  for (const char* name : {"base_frequency", "cpuinfo_max_freq"})
    if (const uint32_t mhz = KilohertzFileMHz(cpufreq + name)) return mhz;
  const uint64_t mhz =
      LeadingNumber(FieldValue(ReadTextFile((root + "/proc/cpuinfo").c_str()), "cpu MHz"));
  return mhz > 0xFFFFFFFFu ? 0 : uint32_t(mhz);
}

ProcessorFacts ProbeProcessor() {
  ProcessorFacts facts;
  bool hasCounter = false;
  // The clock and counter start before Identify, so the time spent there and in reading the
  // system's files counts towards the window.
  const auto started = std::chrono::steady_clock::now();
  const uint64_t startCount = ReadCounter();
  Identify(facts, hasCounter);
  if (facts.mhz == 0) facts.mhz = ReportedProcessorMHz(std::string());
  if (facts.mhz != 0 || !hasCounter) return facts;

  const std::chrono::milliseconds window(MeasurementWindowMilliseconds());
  std::this_thread::sleep_for(window);
  auto elapsed = std::chrono::steady_clock::now() - started;
  while (elapsed < window) elapsed = std::chrono::steady_clock::now() - started;
  const uint64_t counted = ReadCounter() - startCount;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  // Counts per microsecond are MHz: 30000000 counts in 10000 microseconds give 3000.
  facts.mhz = micros > 0 ? uint32_t(counted / uint64_t(micros)) : 0;
  return facts;
}

uint64_t PhysicalMemoryBytes() {
  const std::string total = FieldValue(ReadTextFile("/proc/meminfo"), "MemTotal");
  const uint64_t kilobytes = LeadingNumber(total);
  // Below 2^54 the multiplication by 1024 stays under 2^64; otherwise the page count is used
  // instead.
  if (kilobytes > 0 && kilobytes < (uint64_t(1) << 54)) return kilobytes * 1024u;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return uint64_t(pages) * uint64_t(pageSize);
  return 0;
}

OperatingSystemFacts ProbeOperatingSystem() {
  OperatingSystemFacts facts;
  struct utsname names;
  if (uname(&names) != 0) return facts;
  ParseRelease(names.release, facts.major, facts.minor);
  facts.name = std::string(names.sysname) + " " + names.release;
  return facts;
}

std::tm LocalCalendarTime(std::time_t time) {
  std::tm fields{};
  // The _r form fills the caller's structure instead of a static one shared between threads.
  localtime_r(&time, &fields);
  return fields;
}

std::tm UniversalCalendarTime(std::time_t time) {
  std::tm fields{};
  gmtime_r(&time, &fields);
  return fields;
}

}  // namespace plat
