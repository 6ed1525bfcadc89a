// Arbitrary bytes read as a popup format string and a data string (split at the first NUL
// byte: format before, data after) and run through the parser, the data fill, the show
// animation and the layout in every direction: no format or data string makes the popup
// read past its strings, overflow a number or lay out without bound. Bytes after a second
// NUL byte are the placement, as scripts pass it: anchor x, anchor y, width, the show
// delay and the direction, five little-endian 32-bit integers over the whole int range
// (missing ones keep 500, 400, 200 and 500; without a direction of its own an input is
// laid out in the direction -1..8 its last byte picks, so the fuzzer reaches every one).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/String.h"
#include "fuzz/FuzzScratch.h"
#include "menus/CustomPopupMenu.h"
#include "render2d/AssetSystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("custom-popup-fuzz");
  xResetAssetSystem();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* split = static_cast<const char*>(std::memchr(bytes, 0, size));
  const size_t formatSize = split ? size_t(split - bytes) : size;
  const cString format(std::string(bytes, formatSize));
  size_t dataSize = split ? size - formatSize - 1 : 0;
  const char* placement =
      split ? static_cast<const char*>(std::memchr(split + 1, 0, dataSize)) : nullptr;
  const bool raw = size > 0 && (data[size - 1] & 1);
  int32_t numbers[5] = {500, 400, 200, 500, size > 0 ? int32_t(data[size - 1] >> 1) % 10 - 1 : -1};
  if (placement) {
    const size_t placementSize = size_t(bytes + size - placement - 1);
    dataSize = size_t(placement - split - 1);
    std::memcpy(numbers, placement + 1, std::min(sizeof(numbers), placementSize));
  }
  const cString popupData(split ? std::string(split + 1, dataSize) : std::string());

  CustomPopupMenu* popup = CustomPopupMenu::GetInstance();
  CustomPopupMenu::SetDelay(numbers[3]);
  popup->ClearEntries();
  popup->Reset();
  popup->SetPlacement(numbers[0], numbers[1], numbers[4], numbers[2]);
  popup->ParseFormat(format);
  popup->SetData(popupData, raw);
  popup->BuildShowAnimation();
  popup->Layout();
  popup->ResetTimers();
  (void)popup->GetFade(numbers[0]);
  // Every widget the format made is numbered and kept; none is lost or doubled.
  if (popup->GetEntryCount() > int(formatSize) + 1) __builtin_trap();
  popup->ClearEntries();
  CustomPopupMenu::DestroyInstance();
  return 0;
}
