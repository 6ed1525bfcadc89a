/*
 * Forwards handle calls to the BitmapImpl that each constructor creates, so the handle itself
 * keeps no image state.
 */
#include "render2d/Bitmap.h"

#include "render2d/BitmapImpl.h"

Bitmap::Bitmap() : m_impl(new BitmapImpl()) {}

Bitmap::Bitmap(const cString& file, bool loadNow) : m_impl(new BitmapImpl()) {
  m_impl->SetFile(file, loadNow);
}

// Defaulted here, where BitmapImpl is a complete type: unique_ptr could not delete the class from
// the header, which only declares it.
Bitmap::~Bitmap() = default;

void Bitmap::SetFile(const cString& file, bool loadNow) { m_impl->SetFile(file, loadNow); }
void Bitmap::Load() { m_impl->Load(); }
void Bitmap::Unload() { m_impl->Unload(); }
bool Bitmap::IsLoaded() const { return m_impl->IsLoaded(); }
int16_t Bitmap::GetWidth() const { return m_impl->GetWidth(); }
int16_t Bitmap::GetHeight() const { return m_impl->GetHeight(); }
cString Bitmap::GetFileName() const { return m_impl->GetFile(); }
void Bitmap::Draw(const SpriteDrawInfo& info) { m_impl->Draw(info); }
BitmapEntry Bitmap::Lookup() const { return m_impl->Lookup(); }
void Bitmap::Draw(const BitmapEntry& entry, const SpriteDrawInfo& info) {
  BitmapImpl::Draw(entry, info);
}
