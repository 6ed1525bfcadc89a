/*
 * Keeps the record of window, resolution and frame number that other subsystems read, and the
 * pointer to the record in use. Every resolution change made here goes through RecordResolution,
 * which takes the row's sizes from the resolution table and stores them under a lock.
 * GetResolutionRecord copies them under the same lock, while the plain getters read without it and
 * so belong to the recording thread.
 */
#include "zorn/PlatformFacts.h"

#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "zorn/OrinGraphics.h"
#include "zorn/Resolutions.h"

namespace {

// Returns a reference, so the callers both read and assign the one pointer through it.
OrinPlatformFacts*& Published() {
  static OrinPlatformFacts* published = nullptr;
  return published;
}

}  // namespace

OrinPlatformFacts::OrinPlatformFacts() : m_platformName(u"pc") {
  // The member initialisers have already run, so m_resolution is 11 here; that row is its own
  // layout row and gives 1024 x 768.
  const ResolutionRow& layout = GetResolutionInfo(GetResolutionInfo(m_resolution).layoutRow);
  m_virtualRow = static_cast<int16_t>(layout.id);
  m_virtualWidth = static_cast<int16_t>(layout.width);
  m_virtualHeight = static_cast<int16_t>(layout.height);
}

OrinPlatformFacts::~OrinPlatformFacts() {
  if (Published() == this) Published() = nullptr;
}

void OrinPlatformFacts::GetSafeArea(int16_t* x, int16_t* y, int16_t* width, int16_t* height) const {
  *x = m_safeArea[0];
  *y = m_safeArea[1];
  *width = m_safeArea[2];
  *height = m_safeArea[3];
}

void OrinPlatformFacts::BeginFrame() {
  const uint32_t next = m_frameNumber.load(std::memory_order_relaxed) + 1;
  // A separate load and store is enough because one thread alone advances the number. 0 is kept
  // for "no frame yet", so 0xFFFFFFFF is followed by 1.
  m_frameNumber.store(next == 0 ? 1 : next, std::memory_order_relaxed);
}

bool OrinPlatformFacts::RecordResolution(int row) {
  const ResolutionRow& info = GetResolutionInfo(row);
  if (info.id < 0) {
    // The row, size and layout size stay as they were, so they keep describing the
    // same row.
    ASSERT(false, "Unknown resolution");
    return false;
  }
  const std::lock_guard<std::mutex> lock(m_resolutionLock);
  m_resolution = static_cast<int16_t>(row);
  m_width = static_cast<int16_t>(info.width);
  m_height = static_cast<int16_t>(info.height);
  // The virtual size comes from the linked row: row 22 is 1920 x 1080 but links to row 18, so the
  // virtual screen is 1366 x 768.
  const ResolutionRow& layout = GetResolutionInfo(info.layoutRow);
  m_virtualRow = static_cast<int16_t>(info.layoutRow);
  m_virtualWidth = static_cast<int16_t>(layout.width);
  m_virtualHeight = static_cast<int16_t>(layout.height);
  return true;
}

OrinPlatformFacts::ResolutionRecord OrinPlatformFacts::GetResolutionRecord() const {
  const std::lock_guard<std::mutex> lock(m_resolutionLock);
  ResolutionRecord record;
  record.row = m_resolution;
  record.width = m_width;
  record.height = m_height;
  record.virtualRow = m_virtualRow;
  record.virtualWidth = m_virtualWidth;
  record.virtualHeight = m_virtualHeight;
  return record;
}

int OrinPlatformFacts::GetClientWidth() const {
  if (m_window && plat::IsWindow(m_window)) {
    const plat::Rect client = plat::GetClientRect(m_window);
    // Both sides are tested although one is returned, so that width and height fall back to the
    // back buffer under the same condition.
    if (client.right > 0 && client.bottom > 0) return client.right;
  }
  return m_width;
}

int OrinPlatformFacts::GetClientHeight() const {
  if (m_window && plat::IsWindow(m_window)) {
    const plat::Rect client = plat::GetClientRect(m_window);
    if (client.right > 0 && client.bottom > 0) return client.bottom;
  }
  return m_height;
}

int OrinPlatformFacts::GetResolutionAspectClass(int row) const {
  return GetResolutionInfo(row == -1 ? m_resolution : row).aspectClass;
}

bool OrinPlatformFacts::SetResolution(int row, bool) { return RecordResolution(row); }

void OrinPlatformFacts::SetWindowed(bool) {}

bool OrinPlatformFacts::IsResolutionSupported(int row) const {
  return OrinGraphics::IsResolutionSupported(row);
}

int OrinPlatformFacts::GetAspectClass(int width, int height) const {
  // Also keeps a zero height from reaching the division in xAspectClassOfSize.
  if (width <= 0 || height <= 0) return GetResolutionAspectClass(-1);
  return xAspectClassOfSize(width, height);
}

OrinPlatformFacts* xGetPlatformFacts() {
  if (OrinPlatformFacts* published = Published()) return published;
  // Built on the first call that finds nothing published, so callers never get null.
  static OrinPlatformFacts defaults;
  return &defaults;
}

OrinPlatformFacts* xPublishPlatformFacts(OrinPlatformFacts* facts) {
  OrinPlatformFacts* previous = Published();
  Published() = facts;
  return previous;
}
