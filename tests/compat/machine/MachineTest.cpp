/*
 * Checks what the machine probe makes of system text, first on made-up strings, then on a made-up
 * folder tree, and last on the running system. The text parsers must give a defined value for
 * malformed input, because the speed lookup falls through from one source to the next on a value
 * it cannot use. Tests on the real machine assert only what holds on any host.
 */
#include "compat/machine/Machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

TEST(MachineProbe, SystemTextValuesNeverThrowWhateverTheyHold) {
  const std::string cpuinfo =
      "processor\t: 0\nmodel name\t: Test CPU @ 2.10GHz\ncpu MHz\t\t: 2100.000\n"
      "flags\t\t: fpu mmx sse\nbroken line without colon\nempty\t:\n";
  EXPECT_EQ("Test CPU @ 2.10GHz", plat::FieldValue(cpuinfo, "model name"));
  EXPECT_EQ("2100.000", plat::FieldValue(cpuinfo, "cpu MHz"));
  EXPECT_EQ("", plat::FieldValue(cpuinfo, "empty"));
  EXPECT_EQ("", plat::FieldValue(cpuinfo, "missing"));
  EXPECT_EQ("", plat::FieldValue("", "model name"));

  // Reading starts at the first character and stops at the first that is no digit: "1e400" gives
  // 1, while a leading space or sign gives 0. A number past 64 bits stays at the largest value
  // instead of wrapping.
  const struct {
    const char* text;
    uint64_t value;
  } numbers[] = {
      {"2100.000", 2100},
      {"16318084 kB", 16318084},
      {"", 0},
      {"kB", 0},
      {"-5", 0},
      {"1e400", 1},
      {"nan", 0},
      {" 12", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", UINT64_MAX},
      {"999999999999999999999999999999", UINT64_MAX},
  };
  for (const auto& n : numbers) {
    // Starts at a value that no row expects, so a call that assigned nothing would show.
    uint64_t value = 1234;
    EXPECT_NO_THROW(value = plat::LeadingNumber(n.text)) << n.text;
    EXPECT_EQ(n.value, value) << n.text;
  }

  // A missing or unreadable part counts as 0, and a part too large for 32 bits stays at the
  // largest value without spoiling the one after the dot.
  const struct {
    const char* release;
    uint32_t major, minor;
  } releases[] = {
      {"6.1.0-18-amd64", 6, 1},
      {"5.15", 5, 15},
      {"4", 4, 0},
      {"", 0, 0},
      {"abc.def", 0, 0},
      {"99999999999.3", 0xFFFFFFFFu, 3},
  };
  for (const auto& r : releases) {
    uint32_t major = 7, minor = 7;
    EXPECT_NO_THROW(plat::ParseRelease(r.release, major, minor)) << r.release;
    EXPECT_EQ(r.major, major) << r.release;
    EXPECT_EQ(r.minor, minor) << r.release;
  }
}

// The speed comes from the kernel's figures under a root folder: cpufreq's base, then its
// maximum (kHz), then the first "cpu MHz" of /proc/cpuinfo.
TEST(MachineProbe, TheClockSpeedIsTheOneTheKernelReports) {
  const std::string cpuinfo =
      "processor\t: 0\ncpu MHz\t\t: 2096.014\n\nprocessor\t: 1\n"
      "cpu MHz\t\t: 3400.000\n";
  // The cpufreq files hold kHz, so 2100000 gives 2100. A file that is empty, holds no number, is
  // far too large or comes to less than 1 MHz (999) is passed over like a missing one. From
  // cpuinfo the first processor counts and its fraction is dropped: 2096.014 gives 2096.
  const struct {
    const char* base;     // nullptr: no such file
    const char* maximum;  // nullptr: no such file
    const char* info;     // nullptr: no such file
    uint32_t mhz;
  } cases[] = {
      {"2100000\n", "4700000\n", cpuinfo.c_str(), 2100},
      {nullptr, "3600000\n", cpuinfo.c_str(), 3600},
      {nullptr, nullptr, cpuinfo.c_str(), 2096},
      {"", "garbage\n", cpuinfo.c_str(), 2096},
      {"999\n", nullptr, cpuinfo.c_str(), 2096},
      {nullptr, "99999999999999999999999\n", "cpu MHz : 800\n", 800},
      {nullptr, nullptr, "model name : no speed here\n", 0},
      {nullptr, nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    char pattern[] = "/tmp/machine-probe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string cpufreq = root + "/sys/devices/system/cpu/cpu0/cpufreq";
    // Parents come before their children, since mkdir makes one level at a time.
    for (const std::string& folder :
         {root + "/sys", root + "/sys/devices", root + "/sys/devices/system",
          root + "/sys/devices/system/cpu", root + "/sys/devices/system/cpu/cpu0", cpufreq,
          root + "/proc"})
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    // A null text leaves the file out, while an empty text makes an empty file; the two are
    // separate cases.
    const auto write = [](const std::string& name, const char* text) {
      if (text) std::ofstream(name) << text;
    };
    write(cpufreq + "/base_frequency", c.base);
    write(cpufreq + "/cpuinfo_max_freq", c.maximum);
    write(root + "/proc/cpuinfo", c.info);
    EXPECT_EQ(c.mhz, plat::ReportedProcessorMHz(root))
        << (c.base ? c.base : "-") << " " << (c.maximum ? c.maximum : "-");
    std::system(("rm -rf '" + root + "'").c_str());
  }
}

// Where the running system reports a speed, the probe gives that speed and measures nothing.
TEST(MachineProbe, TheProbeTakesTheReportedSpeed) {
  const uint32_t reported = plat::ReportedProcessorMHz(std::string());
  // A system may offer neither cpufreq nor a "cpu MHz" line, so zero is no failure here.
  if (reported == 0) GTEST_SKIP() << "this system reports no processor speed";
  EXPECT_EQ(reported, plat::ProbeProcessor().mhz);
}

TEST(MachineProbe, ThisMachine) {
  EXPECT_GT(plat::PhysicalMemoryBytes(), uint64_t{0});
  const plat::OperatingSystemFacts system = plat::ProbeOperatingSystem();
  EXPECT_FALSE(system.name.empty());
  EXPECT_GT(system.major, 0u);

  // In a tm the year counts from 1900 and the month from 0, but the day of the month from 1.
  const std::tm epoch = plat::UniversalCalendarTime(0);
  EXPECT_EQ(70, epoch.tm_year);
  EXPECT_EQ(0, epoch.tm_mon);
  EXPECT_EQ(1, epoch.tm_mday);
  EXPECT_EQ(0, epoch.tm_hour);
  // 365 days after the epoch is 1 January 1971, as 1970 was no leap year; the other 3661 seconds
  // are one hour, one minute and one second.
  const std::tm later = plat::UniversalCalendarTime(86400 * 365 + 3661);
  EXPECT_EQ(71, later.tm_year);
  EXPECT_EQ(1, later.tm_hour);
  EXPECT_EQ(1, later.tm_min);
  EXPECT_EQ(1, later.tm_sec);
}

}  // namespace
