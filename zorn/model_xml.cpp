/*
 * Copies a parsed XML file into a tree of nodes and reads numbers out of their attributes. load
 * walks the reader's elements with an explicit stack and calls add_element for each, which fills a
 * node and hangs it under its parent. Children are held by shared pointers and parents by weak
 * ones, so a tree is freed when its top node goes. The attribute readers accept a number followed
 * by other text, while read_number wants the whole text to be one.
 */
#include "zorn/model_xml.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CheckedMath.h"
#include "foundation/XMLFile.h"
#include "foundation/XMLTree.h"

namespace zorn::detail::xml {

namespace {

bool is_element(const XMLElement* element) {
  return element && element->name && !element->isDeclaration;
}

// A number at the start of the text (after blanks); false when there is none.
bool leading_number(const std::string& utf8, double& value, const char** rest) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(utf8.c_str(), &end);
  // strtod leaves end at the start when it converts nothing, which tells a missing number from a
  // real 0.
  if (end == utf8.c_str()) return false;
  if (rest) *rest = end;
  return true;
}

}  // namespace

// "2.0 " is accepted and "2.0x" refused, but value is already 2.0 in both cases, so callers must
// test the result before using it.
bool read_number(const cString& text, double& value) {
  // Kept in a variable because rest points into this string's buffer.
  const std::string utf8 = text.ToUTF8();
  const char* rest = nullptr;
  if (!leading_number(utf8, value, &rest)) return false;
  while (*rest == ' ' || *rest == '\t' || *rest == '\r' || *rest == '\n') ++rest;
  return *rest == '\0';
}

cString node::attribute(const cString& name) const {
  const auto found = m_attributes.find(name);
  return found == m_attributes.end() ? cString() : found->second;
}

float node::float_attribute(const cString& name) const {
  double value = 0.0;
  // The UTF-8 text is a temporary that dies with this statement, so no rest pointer is asked for.
  // A value such as "12px" reads as 12.
  if (!leading_number(attribute(name).ToUTF8(), value, nullptr)) return 0.0f;
  return XMLHoldFloat(value, -checked::kFloatLimit, checked::kFloatLimit, 0.0f, m_file,
                      m_name.GetString(), name.GetString());
}

int32_t node::int_attribute(const cString& name) const {
  double value = 0.0;
  if (!leading_number(attribute(name).ToUTF8(), value, nullptr)) return 0;
  return checked::FloatToInt32(value);
}

boost::shared_ptr<node> node::child(const cString& name) const {
  for (const boost::shared_ptr<node>& each : m_children)
    if (each->name() == name) return each;
  return boost::shared_ptr<node>();
}

void node::add_child(const boost::shared_ptr<node>& child) {
  // shared_from_this needs this node to be owned by a shared_ptr already, so a node on the stack
  // can not be given children.
  child->m_parent = shared_from_this();
  m_children.push_back(child);
}

boost::shared_ptr<node> add_element(cXMLFile& reader, const boost::shared_ptr<node>& parent,
                                    XMLElement* element) {
  const char16_t* text = reader.GetText(element);
  boost::shared_ptr<node> made(
      new node(cString(element->name), text ? cString(text) : cString(), reader.GetFileName()));
  int index = 0;
  while (XMLAttribute* attribute = XMLGetNextAttribute(element, &index))
    made->set_attribute(cString(attribute->name),
                        attribute->value ? cString(attribute->value) : cString());
  parent->add_child(made);
  return made;
}

boost::shared_ptr<node> load(const cString& file_name) {
  // A missing file is named by the reader's load.
  cXMLFile reader;
  reader.SetFileName(file_name);
  if (!reader.Load() || !reader.GetRoot()) return boost::shared_ptr<node>();
  boost::shared_ptr<node> top(new node(cString(u"root"), cString()));
  // Level by level without recursion: each pending pair is an element whose children
  // still have to be copied under the node that stands for it.
  std::vector<std::pair<XMLElement*, boost::shared_ptr<node>>> pending;
  pending.emplace_back(reader.GetRoot(), top);
  while (!pending.empty()) {
    std::pair<XMLElement*, boost::shared_ptr<node>> level = std::move(pending.back());
    pending.pop_back();
    std::vector<std::pair<XMLElement*, boost::shared_ptr<node>>> children;
    int index = 0;
    while (XMLElement* child = XMLGetNextElement(level.first, &index)) {
      // The node is made here, so siblings get their order from this loop; the stack only decides
      // when their own children are read.
      if (is_element(child)) children.emplace_back(child, add_element(reader, level.second, child));
    }
    // Pushed last first, so the tree is walked in document order.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(std::move(*child));
  }
  if (top->children().empty()) return boost::shared_ptr<node>();
  return top->children().front();
}

}  // namespace zorn::detail::xml
