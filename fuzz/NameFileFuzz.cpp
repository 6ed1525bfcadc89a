// Draws names from arbitrary bytes read as a name file (encoding detection, lines,
// rules and sections), with dice seeded from the input so runs repeat.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Debug.h"
#include "foundation/Dice.h"
#include "foundation/NameGenerator.h"
#include "foundation/XMLFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xSetDebugOutputSink([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cDice* dice = new cDice();
  cString text = XMLDecodeFileBytes(data, size);
  int seed = size ? data[size - 1] : 0;
  dice->Seed(seed);
  char16_t output[NAME_RESULT_LENGTH + 2];
  output[NAME_RESULT_LENGTH + 1] = 0x5A5A;
  const char16_t* name = xGetRandomNameFromText(text, *dice, output);
  if (output[NAME_RESULT_LENGTH + 1] != 0x5A5A) {
    __builtin_trap();  // written past the result
  }
  if (name) {
    std::size_t length = 0;
    while (name[length]) {
      ++length;
    }
    if (length > static_cast<std::size_t>(NAME_RESULT_LENGTH)) {
      __builtin_trap();
    }
  }
  return 0;
}
