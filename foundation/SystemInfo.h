#pragma once
// cSystemInfo: a snapshot of the machine for the debug log's header and for the graphics
// layer's post-process decision: processor name and speed, MMX and dual flags,
// physical and video memory, the operating system and the DirectX version.
//
// Constructed, read, destroyed. The processor facts are gathered once per
// process, by the first cSystemInfo, and copied by later objects; the clock
// speed is the one the system reports, measured over a few milliseconds only
// where it reports none. Every fact that cannot be read stays zero or empty.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/String.h"

class cSystemInfo {
 public:
  cSystemInfo();
  virtual ~cSystemInfo();

  const cString& GetCPUType() const { return m_cpuType; }
  const cString& GetCPUSpeed() const { return m_cpuSpeed; }
  bool IsDual() const { return m_dual; }
  bool IsMMX() const { return m_mmx; }
  uint32_t GetMHz() const { return m_mhz; }
  uint32_t GetFamily() const { return m_family; }
  uint32_t GetMemoryMB() const { return m_memoryMB; }
  uint32_t GetOSMajor() const { return m_osMajor; }
  uint32_t GetOSMinor() const { return m_osMinor; }
  const cString& GetOSName() const { return m_osName; }
  uint32_t GetDirectXMajor() const { return m_directXMajor; }
  uint32_t GetDirectXMinor() const { return m_directXMinor; }
  uint32_t GetDirectXBuild() const { return m_directXBuild; }
  const cString& GetDirectXVersion() const { return m_directXVersion; }
  uint32_t GetVideoMemoryMB() const { return m_videoMemoryMB; }

  // The graphics layer tells the total display memory in bytes once it can
  // (0 when it does not know); without a query the video memory is 0.
  using VideoMemoryQuery = std::function<uint64_t()>;
  static void SetVideoMemoryQuery(VideoMemoryQuery query);
  // The video memory as an object would report it, without gathering the processor
  // facts: what the graphics layer's checks read.
  static uint32_t QueryVideoMemoryMB();

  // The rules that turn raw facts into the reported ones.
  // Speed name of a measured clock: "50 MHz" .. "2.0 GHz", then "%.1f GHz".
  static std::string SpeedName(uint32_t mhz);
  // Physical memory: whole MB rounded up to a multiple of 16.
  static uint32_t PhysicalMemoryMB(uint64_t bytes);
  // Video memory: whole MB rounded up to a multiple of 16; below 1 MB gives 0.
  static uint32_t VideoMemoryMB(uint64_t bytes);

  struct DirectXVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    std::string text;
  };
  // A registry version value of the form a.b.c.d: major b, minor c, build d;
  // the text "DirectX b.c" only when the value has exactly three dots.
  static DirectXVersion ParseDirectXVersion(const std::string& value);

  // Windows version names ("Windows XP" for NT 5.1 and so on); empty for
  // versions the table does not name.
  static std::string WindowsName(bool ntFamily, uint32_t major, uint32_t minor);

  // Intel model names for processors without a brand string. cacheDescriptors
  // are leaf 2's sixteen descriptor bytes, EAX to EDX, lowest byte first.
  static std::string IntelModelName(uint32_t family, uint32_t model, uint32_t type,
                                    uint32_t brandIndex, const uint8_t (&cacheDescriptors)[16]);

 private:
  void GatherProcessor();
  void GatherMemory();
  void GatherOperatingSystem();
  void GatherDirectX();
  void GatherVideoMemory();

  cString m_cpuType;
  cString m_cpuSpeed;
  bool m_dual = false;
  bool m_mmx = false;
  uint32_t m_mhz = 0;
  uint32_t m_family = 0;
  uint32_t m_memoryMB = 0;
  uint32_t m_osMajor = 0;
  uint32_t m_osMinor = 0;
  cString m_osName;
  uint32_t m_directXMajor = 0;
  uint32_t m_directXMinor = 0;
  uint32_t m_directXBuild = 0;
  cString m_directXVersion;
  uint32_t m_videoMemoryMB = 0;
};
