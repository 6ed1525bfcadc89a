/*
 * Turns raw facts from the platform probes into the values a cSystemInfo reports. Construction
 * runs the gather steps one after another, and each fills its own members from a probe, a callback
 * or an empty default. The processor is measured once and kept in a static block that later
 * objects copy from, while memory and system facts are probed anew for each object. Video memory
 * comes from a callback shared by the whole process, guarded by a mutex. The static functions hold
 * the rounding and naming rules; they touch no shared state and can be called without an object.
 */
#include "foundation/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "compat/machine/Machine.h"

namespace {
enum class Vendor {
  Unknown,
  Intel,
  Amd,
};

// The processor facts, measured once per process.
struct ProcessorBlock {
  std::string name;
  Vendor vendor = Vendor::Unknown;
  // Two-bit type field of the processor signature: 1 marks an OverDrive part, 2 a dual processor.
  uint32_t type = 0;
  uint32_t family = 0;
  uint32_t features = 0;
  uint32_t mhz = 0;
};

// Concurrent first constructions wait here until the measurement is done. After that the block is
// only read, so it needs no lock.
std::once_flag s_processorOnce;
ProcessorBlock s_processor;

std::mutex s_videoMemoryMutex;
cSystemInfo::VideoMemoryQuery s_videoMemoryQuery;

ProcessorBlock MeasureProcessor() {
  const plat::ProcessorFacts facts = plat::ProbeProcessor();
  ProcessorBlock block;
  // Set before the early return below, so the clock is reported even for a processor without a
  // vendor string. Family, type and features stay 0 in that case.
  block.mhz = facts.mhz;
  if (facts.vendor.empty()) {
    // No CPUID: the system's name for the processor, when it has one.
    block.name = facts.systemName.empty() ? "???" : facts.systemName;
    return block;
  }
  const std::string& vendor = facts.vendor;
  // The length test comes first and keeps the indexes in range. One letter from each group of four
  // is compared: "GenuineIntel" has G, i, n at 0, 4, 8 and "AuthenticAMD" has A, e, c.
  if (vendor.size() == 12 && vendor[0] == 'G' && vendor[4] == 'i' && vendor[8] == 'n')
    block.vendor = Vendor::Intel;
  else if (vendor.size() == 12 && vendor[0] == 'A' && vendor[4] == 'e' && vendor[8] == 'c')
    block.vendor = Vendor::Amd;

  // Model is bits 4-7, family bits 8-11 and type bits 12-13. A signature of 0x0683 gives model 8,
  // family 6, type 0.
  const uint32_t model = (facts.signature >> 4) & 0xFu;
  block.family = (facts.signature >> 8) & 0xFu;
  block.type = (facts.signature >> 12) & 0x3u;
  block.features = facts.features;

  // A brand string beats the model table, which knows Intel parts only. An AMD processor without a
  // brand string keeps an empty name.
  if (block.vendor == Vendor::Unknown)
    block.name = "???";
  else if (facts.hasBrand)
    block.name = facts.brand;
  else if (block.vendor == Vendor::Intel)
    block.name = cSystemInfo::IntelModelName(block.family, model, block.type, facts.brandIndex,
                                             facts.cacheDescriptors);
  return block;
}
}  // namespace

cSystemInfo::cSystemInfo() {
  GatherProcessor();
  GatherMemory();
  GatherOperatingSystem();
  GatherDirectX();
  GatherVideoMemory();
}

cSystemInfo::~cSystemInfo() = default;

void cSystemInfo::SetVideoMemoryQuery(VideoMemoryQuery query) {
  // Affects only later queries: objects that already exist keep the number they read. An empty
  // function removes the query, and the video memory then reads 0.
  std::lock_guard<std::mutex> lock(s_videoMemoryMutex);
  s_videoMemoryQuery = std::move(query);
}

void cSystemInfo::GatherProcessor() {
  std::call_once(s_processorOnce, [] { s_processor = MeasureProcessor(); });

  // Texts are limited to 127 units plus the terminator.
  m_cpuType = cString(s_processor.name.c_str());
  if (m_cpuType.GetLength() > 127) m_cpuType = m_cpuType.Left(127);
  m_dual = s_processor.type == 2;
  // Bit 23 of the CPUID feature flags is MMX.
  m_mmx = (s_processor.features & 0x800000u) != 0;
  m_mhz = s_processor.mhz;
  m_family = s_processor.family;

  // The vendor goes in front of the speed name, so an Intel part at 2400 MHz reads "Intel 2.4
  // GHz". An unknown vendor adds no prefix.
  std::string speed;
  if (s_processor.vendor == Vendor::Intel)
    speed = "Intel ";
  else if (s_processor.vendor == Vendor::Amd)
    speed = "AMD ";
  speed += SpeedName(m_mhz);
  m_cpuSpeed = cString(speed.c_str());
}

void cSystemInfo::GatherMemory() { m_memoryMB = PhysicalMemoryMB(plat::PhysicalMemoryBytes()); }

void cSystemInfo::GatherOperatingSystem() {
  const plat::OperatingSystemFacts system = plat::ProbeOperatingSystem();
  m_osMajor = system.major;
  m_osMinor = system.minor;
  std::string text = system.name;
  if (text.size() > 127) text.resize(127);
  m_osName = cString(text.c_str());
}

void cSystemInfo::GatherDirectX() {
  // There is no machine-wide DirectX version here: the value is missing, so
  // the numbers stay 0 and the text empty.
  const DirectXVersion version = ParseDirectXVersion(std::string());
  m_directXMajor = version.major;
  m_directXMinor = version.minor;
  m_directXBuild = version.build;
  m_directXVersion = cString(version.text.c_str());
}

void cSystemInfo::GatherVideoMemory() { m_videoMemoryMB = QueryVideoMemoryMB(); }

uint32_t cSystemInfo::QueryVideoMemoryMB() {
  // The query is copied under the lock but called after it is released, so a slow query does not
  // block others and one that calls SetVideoMemoryQuery does not deadlock.
  VideoMemoryQuery query;
  {
    std::lock_guard<std::mutex> lock(s_videoMemoryMutex);
    query = s_videoMemoryQuery;
  }
  return query ? VideoMemoryMB(query()) : 0;
}

std::string cSystemInfo::SpeedName(uint32_t mhz) {
  // Each entry holds the lowest clock that gets its name, so a measured value slightly under the
  // nominal one still matches: 298 falls in the entry from 275 and reads "300 MHz". Entries must
  // stay in ascending order, because the search keeps the last one that fits.
  static const struct {
    uint32_t from;
    const char* name;
  } names[] = {
      {55, "66 MHz"},    {70, "75 MHz"},    {80, "90 MHz"},    {95, "100 MHz"},   {110, "133 MHz"},
      {140, "150 MHz"},  {160, "166 MHz"},  {175, "200 MHz"},  {210, "233 MHz"},  {240, "250 MHz"},
      {260, "266 MHz"},  {275, "300 MHz"},  {310, "333 MHz"},  {340, "350 MHz"},  {360, "366 MHz"},
      {375, "400 MHz"},  {410, "433 MHz"},  {440, "450 MHz"},  {460, "466 MHz"},  {475, "500 MHz"},
      {510, "533 MHz"},  {540, "550 MHz"},  {560, "566 MHz"},  {575, "600 MHz"},  {610, "633 MHz"},
      {640, "650 MHz"},  {660, "666 MHz"},  {675, "700 MHz"},  {710, "733 MHz"},  {740, "750 MHz"},
      {760, "766 MHz"},  {775, "800 MHz"},  {810, "833 MHz"},  {840, "850 MHz"},  {860, "866 MHz"},
      {875, "900 MHz"},  {910, "933 MHz"},  {940, "950 MHz"},  {960, "966 MHz"},  {975, "1.0 GHz"},
      {1025, "1.1 GHz"}, {1125, "1.2 GHz"}, {1225, "1.3 GHz"}, {1325, "1.4 GHz"}, {1425, "1.5 GHz"},
      {1525, "1.6 GHz"}, {1625, "1.7 GHz"}, {1725, "1.8 GHz"}, {1825, "1.9 GHz"}, {1925, "2.0 GHz"},
  };
  // Takes over where the last table entry ends. 2025 still prints "2.0 GHz" and 2400 prints "2.4
  // GHz".
  if (mhz >= 2025) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GHz", mhz / 1000.0);
    return text;
  }
  // The name for every clock below the first entry, 0 included.
  const char* name = "50 MHz";
  for (const auto& entry : names) {
    if (mhz >= entry.from) name = entry.name;
  }
  return name;
}

uint32_t cSystemInfo::PhysicalMemoryMB(uint64_t bytes) {
  // The shift drops any part of a megabyte before rounding up: 511 MB gives 526 / 16 * 16 = 512,
  // and 512 stays 512.
  const uint64_t mb = bytes >> 20;
  return static_cast<uint32_t>((mb + 15) / 16 * 16);
}

uint32_t cSystemInfo::VideoMemoryMB(uint64_t bytes) {
  const uint64_t mb = bytes >> 20;
  // Keeps mb - 1 below from wrapping. For 64 the result is (63 / 16 + 1) * 16 = 64, for 65 it is
  // 80.
  if (mb < 1) return 0;
  return static_cast<uint32_t>(((mb - 1) / 16 + 1) * 16);
}

cSystemInfo::DirectXVersion cSystemInfo::ParseDirectXVersion(const std::string& value) {
  DirectXVersion version;
  if (value.empty()) return version;

  // Fields after the first dot: major, minor, build.
  std::vector<std::string> fields;
  // Empty fields are kept, also after a trailing dot, so the number of fields is always the number
  // of dots plus one. The test for four fields below relies on that.
  size_t start = 0;
  for (;;) {
    const size_t dot = value.find('.', start);
    fields.push_back(
        value.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  uint32_t* targets[] = {&version.major, &version.minor, &version.build};
  // Field 0 is skipped and fields past the fourth are ignored; missing ones leave their number at
  // 0. Base 10 is given explicitly so that "09" reads as 9: "4.09.00.0904" yields 9, 0, 904 and
  // the text "DirectX 9.0".
  for (size_t i = 1; i < fields.size() && i <= 3; ++i)
    *targets[i - 1] = static_cast<uint32_t>(std::strtoul(fields[i].c_str(), nullptr, 10));
  if (fields.size() == 4) {
    char text[64];
    std::snprintf(text, sizeof text, "DirectX %d.%d", static_cast<int>(version.major),
                  static_cast<int>(version.minor));
    version.text = text;
  }
  return version;
}

std::string cSystemInfo::WindowsName(bool ntFamily, uint32_t major, uint32_t minor) {
  // The family flag is part of the match because version 4.0 appears twice, as Windows NT 4.0 and
  // as Windows 95. Only exact versions match; there is no nearest name.
  static const struct {
    bool nt;
    uint32_t major;
    uint32_t minor;
    const char* name;
  } names[] = {
      {true, 3, 51, "Windows NT 3.51"}, {true, 4, 0, "Windows NT 4.0"},
      {true, 5, 0, "Windows 2000"},     {true, 5, 1, "Windows XP"},
      {true, 6, 0, "Windows Vista"},    {false, 4, 0, "Windows 95"},
      {false, 4, 10, "Windows 98"},     {false, 4, 90, "Windows ME"},
  };
  for (const auto& entry : names) {
    if (entry.nt == ntFamily && entry.major == major && entry.minor == minor) return entry.name;
  }
  return std::string();
}

std::string cSystemInfo::IntelModelName(uint32_t family, uint32_t model, uint32_t type,
                                        uint32_t brandIndex,
                                        const uint8_t (&cacheDescriptors)[16]) {
  const bool overDrive = type == 1;
  // 0: no telling byte, 1: no second-level cache (0x40), 2: a large cache (above 0x43).
  auto cacheKind = [&cacheDescriptors] {
    // The first telling byte decides. Bytes below 0x40 and 0x41 to 0x43 are passed over, so the
    // order of the descriptors matters.
    for (uint8_t descriptor : cacheDescriptors) {
      if (descriptor == 0x40) return 1;
      if (descriptor > 0x43) return 2;
    }
    return 0;
  };

  switch (family) {
    case 4:
      if (model == 4) return "486(TM) SL processor";
      if (model == 7) return "Write-Back Enhanced DX2(TM) processor";
      if (model == 8) return overDrive ? "DX4(TM) OverDrive(R) processor" : "DX4(TM) processor";
      break;
    case 5:
      if (overDrive) {
        if (model == 4) return "Pentium(R) OverDrive(R) processor with MMX";
        if (model >= 1 && model <= 3) return "Pentium(R) OverDrive(R) processor";
      } else {
        if (model == 1 || model == 2) return "Pentium(R) processor";
        if (model == 4) return "Pentium(R) processor with MMX";
      }
      break;
    case 6:
      if (model == 1) return "Pentium(R) Pro processor";
      if (model == 3)
        return overDrive ? "Pentium(R) II OverDrive(R) processor" : "Pentium(R) II processor";
      if (model == 5 || model == 6 || model == 7) {
        // These models share numbers between product lines, so the cache tells them apart. The
        // columns follow the values of cacheKind: 0, 1, 2.
        const char* names[2][3] = {
            {"Pentium(R) II processor", "Celeron(TM) processor",
             "Pentium(R) II Xeon(TM) processor"},
            {"Pentium(R) III processor", "Celeron(TM) processor",
             "Pentium(R) III Xeon(TM) processor"},
        };
        // Model 7 with a first telling byte of 0x45 picks row 1, column 2: "Pentium(R) III
        // Xeon(TM) processor". Model 6 with 0x40 picks row 0, column 1, a Celeron.
        return names[model == 7 ? 1 : 0][cacheKind()];
      }
      // From model 8 on the brand index names the processor instead of the cache; an index outside
      // 1 to 3 gives no name.
      if (model >= 8) {
        if (brandIndex == 1) return "Celeron(TM) processor";
        if (brandIndex == 2) return "Pentium(R) III processor";
        if (brandIndex == 3) return "Pentium(R) III Xeon(TM) processor";
      }
      break;
    default:
      break;
  }
  return "CPU ???";
}
