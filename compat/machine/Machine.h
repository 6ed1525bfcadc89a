#pragma once
// Facts of the machine the engine runs on, as the operating system and the
// processor give them: the processor's identification and clock speed, the
// physical memory, the operating system's name and version, and the calendar
// clock in local and universal time.
//
// Raw facts only: what the engine makes of them (names, rounding, texts) is
// its own business. Standard types only; no engine headers. Nothing here
// throws: a fact that cannot be read stays zero or empty.

#include <cstdint>
#include <ctime>
#include <string>

namespace plat {

// What the processor says about itself.
struct ProcessorFacts {
  // The twelve characters of the vendor string; empty without CPUID or when
  // the processor reports none.
  std::string vendor;
  uint32_t signature = 0;   // leaf 1 EAX: stepping, model, family, type
  uint32_t brandIndex = 0;  // leaf 1 EBX, low byte
  // Leaf 1 EDX, replaced by leaf 0x80000001's EDX where the processor has it.
  uint32_t features = 0;
  bool hasBrand = false;  // leaves 0x80000002 to 0x80000004 are offered
  std::string brand;      // their 48 characters, up to the first zero
  // Leaf 2's descriptor bytes, EAX to EDX, lowest byte first.
  uint8_t cacheDescriptors[16] = {};
  // Clock speed in whole MHz, as the system reports it or else measured; 0
  // when the system reports none and there is no time-stamp counter.
  uint32_t mhz = 0;
  // Without CPUID: the operating system's name for the processor.
  std::string systemName;
};

// Identifies the processor and takes its clock speed from the system
// (ReportedProcessorMHz). Only where the system reports none is the clock
// measured: the time-stamp counter is read, then read again once a short
// window (10 ms) has passed; MHz is the count divided by the elapsed
// microseconds, truncated.
ProcessorFacts ProbeProcessor();

// The processor speed the kernel reports, in whole MHz, from the files below
// `root` (empty for the running system): the first of cpufreq's
// "base_frequency" and "cpuinfo_max_freq" of cpu0 (kHz) that holds a number
// above 999, else the first "cpu MHz" line of /proc/cpuinfo (fractions
// dropped); 0 when none gives a speed.
uint32_t ReportedProcessorMHz(const std::string& root);

// Total physical memory in bytes; 0 when unknown.
uint64_t PhysicalMemoryBytes();

struct OperatingSystemFacts {
  std::string name;  // the system's name and release, e.g. "Linux 6.1.0"
  uint32_t major = 0;
  uint32_t minor = 0;
};
OperatingSystemFacts ProbeOperatingSystem();

// Calendar fields of a time in the local time zone and in UTC.
std::tm LocalCalendarTime(std::time_t time);
std::tm UniversalCalendarTime(std::time_t time);

// The pieces the probe reads from system text files, exposed for tests:
// the value of the first "key : value" line whose key starts with `key`
// (empty when none), and the leading decimal number of a text (0 when it has
// none, the largest value when it does not fit). Neither throws.
std::string FieldValue(const std::string& text, const std::string& key);
uint64_t LeadingNumber(const std::string& text);
// "major.minor..." of a release text; fields that are missing or not
// numbers read as 0.
void ParseRelease(const std::string& release, uint32_t& major, uint32_t& minor);

}  // namespace plat
