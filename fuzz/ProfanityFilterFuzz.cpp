// Loads profanity lists from the first part of the input (an XML file) and filters the
// rest (UTF-8 or single bytes) with them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/Debug.h"
#include "foundation/ProfanityFilter.h"
#include "foundation/XMLFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xSetDebugOutputSink([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The lists end at the first "|||"; without it everything is lists.
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string input(bytes, size);
  std::size_t split = input.find("|||");
  std::string lists = input.substr(0, split);
  std::string text = split == std::string::npos ? std::string() : input.substr(split + 3);
  cXMLFile file;
  file.LoadFromMemory(lists.data(), lists.size());
  xLoadProfanityFilter(file);
  cString typed(text.c_str(), static_cast<int>(text.size()));
  cString masked = profanity_filter(typed);
  if (masked.GetLength() != typed.GetLength()) {
    __builtin_trap();  // masking keeps the length
  }
  is_profane(typed);
  return 0;
}
