#include "zorn/OrinGraphics.h"

#include <new>

#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/Resolutions.h"

OrinGraphics* OrinGraphics::Create(OrinPlatform* platform) {
  OrinGraphicsImpl* impl = new (std::nothrow) OrinGraphicsImpl(platform);
  if (!impl) return nullptr;
  OrinGraphics* graphics = new (std::nothrow) OrinGraphics(impl);
  if (!graphics) delete impl;
  return graphics;
}

OrinGraphics::~OrinGraphics() { delete m_impl; }

int16_t OrinGraphics::Initialise(int resolution, int16_t iconId) {
  return m_impl->Initialise(resolution, iconId);
}
int16_t OrinGraphics::Shutdown() { return m_impl->Shutdown(); }
void OrinGraphics::RenderFrame() { m_impl->RenderFrame(); }
int16_t OrinGraphics::ApplyResolution() { return m_impl->ApplyResolution(); }
int16_t OrinGraphics::SetWindowed() { return m_impl->SetWindowed(); }
int16_t OrinGraphics::SetFullscreen() { return m_impl->SetFullscreen(); }
bool OrinGraphics::IsWindowed() const { return zorn::present_parameters().Windowed != FALSE; }
int OrinGraphics::GetDesktopDepth() const { return m_impl->GetDesktopDepth(); }
void OrinGraphics::SetShadowPass(bool on) { m_impl->SetShadowPass(on); }
void OrinGraphics::RequestScreenshot() { m_impl->RequestScreenshot(); }
void* OrinGraphics::LockBackBuffer(int* pitch) { return m_impl->LockBackBuffer(pitch); }
void* OrinGraphics::LockBackBufferRect(int x, int y, int width, int height, int* pitch) {
  return m_impl->LockBackBufferRect(x, y, width, height, pitch);
}
void OrinGraphics::UnlockBackBuffer() { m_impl->UnlockBackBuffer(); }
void OrinGraphics::Clear() { m_impl->Clear(); }
void OrinGraphics::ClearRects(int count, const int16_t* rects) { m_impl->ClearRects(count, rects); }

void OrinGraphics::DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, float width) {
  if ((colour >> 24) == 0) return;
  m_impl->DrawLine(x1, y1, x2, y2, colour, width);
}

void OrinGraphics::DrawLinePoints(uint32_t from, uint32_t to, uint32_t colour, float width) {
  DrawLine(static_cast<int16_t>(from & 0xFFFF), static_cast<int16_t>(from >> 16),
           static_cast<int16_t>(to & 0xFFFF), static_cast<int16_t>(to >> 16), colour, width);
}

void OrinGraphics::DrawPoint(int x, int y, uint32_t colour) { DrawLine(x, y, x, y, colour, 1.0f); }

void OrinGraphics::DrawLines(const int16_t* points, int count, uint32_t colour, float width) {
  m_impl->DrawLines(points, count, colour, width);
}

void OrinGraphics::DrawRect(int x, int y, int width, int height, uint32_t colour, float lineWidth) {
  m_impl->DrawRect(x, y, width, height, colour, lineWidth);
}

void OrinGraphics::DrawRectLines(uint32_t corner, uint32_t size, uint32_t colour, float lineWidth) {
  m_impl->DrawRect(static_cast<int16_t>(corner & 0xFFFF), static_cast<int16_t>(corner >> 16),
                   static_cast<int16_t>(size & 0xFFFF), static_cast<int16_t>(size >> 16), colour,
                   lineWidth);
}

void OrinGraphics::GetScreenOffset(int aspectClass, int16_t offset[2]) const {
  m_impl->GetScreenOffset(aspectClass, offset);
}

void OrinGraphics::GetCurrentScreenOffset(int16_t offset[2]) const {
  m_impl->GetScreenOffset(GetResolutionInfo(m_impl->GetResolution()).aspectClass, offset);
}

void OrinGraphics::OnResolutionChanged(int previousAspectClass) {
  m_impl->OnResolutionChanged(previousAspectClass);
}

bool OrinGraphics::IsResolutionSupported(int row) {
  return OrinGraphicsImpl::IsResolutionSupported(row);
}

int OrinGraphics::ChooseDefaultResolution(int aspectClass) {
  return OrinGraphicsImpl::ChooseDefaultResolution(aspectClass);
}
