// Loads arbitrary bytes as an XML file (encoding detection, decoding and parsing), then
// walks the tree through the reading interface, writes it both ways and edits it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Debug.h"
#include "foundation/XMLFile.h"

namespace {

void Walk(cXMLFile& file, XMLElement* element, int depth) {
  if (depth > XML_MAX_DEPTH + 1) {
    __builtin_trap();  // the parser bounds the nesting
  }
  int index = 0;
  while (XMLAttribute* attribute = XMLGetNextAttribute(element, &index)) {
    file.GetAttributeInt(element, attribute->name);
    file.GetAttributeFloat(element, attribute->name);
    file.HasAttribute(element, attribute->name);
  }
  file.GetTextInt(element);
  file.GetTextFloat(element);
  index = 0;
  while (XMLElement* child = XMLGetNextElement(element, &index)) {
    if (child->parent != element) {
      __builtin_trap();
    }
    if (child->name) {
      XMLFindElement(element, child->name);
      file.GetChildCountNamed(element, child->name);
    }
    Walk(file, child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Assertion reports of malformed input would flood the output.
  xSetDebugOutputSink([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cXMLFile file;
  if (!file.LoadFromMemory(data, size)) {
    return 0;
  }
  XMLElement* root = file.GetRoot();
  Walk(file, root, 1);
  std::u16string laidOut = XMLCreateString(root, 0);
  std::u16string flat = XMLCreateString(root, -1);
  XMLParseResults results;
  XMLFreeElement(XMLParse(laidOut.c_str(), &results));
  XMLFreeElement(XMLParse(flat.c_str(), &results));

  if (XMLElement* first = file.GetFirstChild(root)) {
    if (first->name) {
      std::u16string path = first->name;
      file.SetAttribute(path.c_str(), u"fuzz", u"&amp;");
      file.SetText(path.c_str(), u"&lt;");
      file.CreateElement((path + u"/Made/Here").c_str());
      file.DeleteElement(path.c_str());
      XMLCreateString(root, 0);
    }
  }
  return 0;
}
