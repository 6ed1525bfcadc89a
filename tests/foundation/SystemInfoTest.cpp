/*
 * Checks how cSystemInfo turns raw hardware and system figures into names and sizes. The first
 * tests feed fixed inputs to its static functions, so their results do not depend on the machine.
 * The last builds real objects and mostly checks that fields are filled and agree with each other.
 */
#include <gtest/gtest.h>

#include "foundation/SystemInfo.h"

// The cases sit on both sides of a step: 54 still gives 50 MHz, 55 gives 66 MHz. From 975 the name
// changes to GHz with one decimal, where 1024 is still 1.0 and 1025 is 1.1.
TEST(SystemInfoTest, SpeedNames) {
  const struct {
    uint32_t mhz;
    const char* name;
  } cases[] = {
      {0, "50 MHz"},     {54, "50 MHz"},    {55, "66 MHz"},    {69, "66 MHz"},    {70, "75 MHz"},
      {500, "500 MHz"},  {510, "533 MHz"},  {974, "966 MHz"},  {975, "1.0 GHz"},  {1024, "1.0 GHz"},
      {1025, "1.1 GHz"}, {1924, "1.9 GHz"}, {2024, "2.0 GHz"}, {2400, "2.4 GHz"}, {3600, "3.6 GHz"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, cSystemInfo::SpeedName(c.mhz)) << c.mhz;
}

TEST(SystemInfoTest, MemoryRoundsUpToSixteenMegabytes) {
  const uint64_t mb = 1u << 20;
  // The size is cut to whole megabytes, then raised to a multiple of 16: 1000 becomes 63 * 16 =
  // 1008, and 1 becomes 16.
  EXPECT_EQ(1008u, cSystemInfo::PhysicalMemoryMB(1000 * mb));
  EXPECT_EQ(1024u, cSystemInfo::PhysicalMemoryMB(1024 * mb));
  EXPECT_EQ(1024u, cSystemInfo::PhysicalMemoryMB(1024 * mb + mb - 1));  // whole MB first
  EXPECT_EQ(0u, cSystemInfo::PhysicalMemoryMB(0));
  EXPECT_EQ(16u, cSystemInfo::PhysicalMemoryMB(mb));

  EXPECT_EQ(0u, cSystemInfo::VideoMemoryMB(mb - 1));
  EXPECT_EQ(16u, cSystemInfo::VideoMemoryMB(mb));
  EXPECT_EQ(64u, cSystemInfo::VideoMemoryMB(64 * mb));
  EXPECT_EQ(80u, cSystemInfo::VideoMemoryMB(65 * mb));
}

TEST(SystemInfoTest, DirectXVersionValues) {
  // The major number comes from the second field, not from the leading 4. Four fields give a
  // display text; two or five leave it empty, though two still give the major number.
  const cSystemInfo::DirectXVersion full = cSystemInfo::ParseDirectXVersion("4.09.00.0904");
  EXPECT_EQ(9u, full.major);
  EXPECT_EQ(0u, full.minor);
  EXPECT_EQ(904u, full.build);
  EXPECT_EQ("DirectX 9.0", full.text);

  const cSystemInfo::DirectXVersion shortValue = cSystemInfo::ParseDirectXVersion("4.09");
  EXPECT_EQ(9u, shortValue.major);
  EXPECT_EQ("", shortValue.text);

  EXPECT_EQ("", cSystemInfo::ParseDirectXVersion("4.09.00.0904.1").text);
  EXPECT_EQ("", cSystemInfo::ParseDirectXVersion("").text);
  EXPECT_EQ(0u, cSystemInfo::ParseDirectXVersion("").major);
}

TEST(SystemInfoTest, WindowsNames) {
  EXPECT_EQ("Windows XP", cSystemInfo::WindowsName(true, 5, 1));
  EXPECT_EQ("Windows NT 3.51", cSystemInfo::WindowsName(true, 3, 51));
  EXPECT_EQ("Windows 98", cSystemInfo::WindowsName(false, 4, 10));
  EXPECT_EQ("", cSystemInfo::WindowsName(true, 6, 1));
  EXPECT_EQ("", cSystemInfo::WindowsName(false, 5, 1));
}

TEST(SystemInfoTest, IntelModelNamesWithoutBrandString) {
  const uint8_t none[16] = {0x01};
  const uint8_t noSecondLevel[16] = {0x01, 0, 0, 0, 0x40, 0x45};
  const uint8_t largeCache[16] = {0x01, 0, 0, 0, 0x43, 0x44};
  // With brand 0, the cache bytes tell model 7 apart: Pentium III with none, Xeon with largeCache.
  // Models 8 and 11 carry a nonzero brand, which picks the name instead; brand 9 matches no name.
  const struct {
    uint32_t family, model, type, brand;
    const uint8_t (&cache)[16];
    const char* name;
  } cases[] = {
      {4, 4, 0, 0, none, "486(TM) SL processor"},
      {4, 8, 1, 0, none, "DX4(TM) OverDrive(R) processor"},
      {4, 8, 0, 0, none, "DX4(TM) processor"},
      {5, 4, 1, 0, none, "Pentium(R) OverDrive(R) processor with MMX"},
      {5, 2, 1, 0, none, "Pentium(R) OverDrive(R) processor"},
      {5, 2, 0, 0, none, "Pentium(R) processor"},
      {5, 3, 0, 0, none, "CPU ???"},
      {6, 3, 0, 0, none, "Pentium(R) II processor"},
      {6, 5, 0, 0, none, "Pentium(R) II processor"},
      {6, 6, 0, 0, noSecondLevel, "Celeron(TM) processor"},
      {6, 5, 0, 0, largeCache, "Pentium(R) II Xeon(TM) processor"},
      {6, 7, 0, 0, none, "Pentium(R) III processor"},
      {6, 7, 0, 0, largeCache, "Pentium(R) III Xeon(TM) processor"},
      {6, 8, 0, 2, none, "Pentium(R) III processor"},
      {6, 11, 0, 3, none, "Pentium(R) III Xeon(TM) processor"},
      {6, 8, 0, 9, none, "CPU ???"},
      {15, 2, 0, 0, none, "CPU ???"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.name, cSystemInfo::IntelModelName(c.family, c.model, c.type, c.brand, c.cache))
        << c.family << "/" << c.model;
}

TEST(SystemInfoTest, SnapshotOfThisMachine) {
  // The query belongs to the class, not to one object, so it is reset below before withoutQuery is
  // built. 100 MB is reported as 112, the next multiple of 16.
  cSystemInfo::SetVideoMemoryQuery([] { return uint64_t{100} << 20; });
  const cSystemInfo first;
  const cSystemInfo second;  // copies the processor facts measured by the first
  cSystemInfo::SetVideoMemoryQuery(nullptr);
  const cSystemInfo withoutQuery;

  EXPECT_FALSE(first.GetCPUType().IsEmpty());
  EXPECT_EQ(first.GetCPUType(), second.GetCPUType());
  EXPECT_EQ(first.GetMHz(), second.GetMHz());
  EXPECT_FALSE(first.GetCPUSpeed().IsEmpty());
  EXPECT_GT(first.GetMemoryMB(), 0u);
  EXPECT_EQ(0u, first.GetMemoryMB() % 16);
  EXPECT_FALSE(first.GetOSName().IsEmpty());
  EXPECT_TRUE(first.GetDirectXVersion().IsEmpty());
  EXPECT_EQ(0u, first.GetDirectXMajor());
  EXPECT_EQ(112u, first.GetVideoMemoryMB());
  EXPECT_EQ(0u, withoutQuery.GetVideoMemoryMB());
}
