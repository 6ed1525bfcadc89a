#pragma once
// The small XML node tree through which the model loader reads a model's description
// (its materials and named animations). zorn::detail::xml::load reads the file with
// cXMLFile and copies the element tree (names, texts, attributes) into nodes, so the
// loader can walk and query it after the file object is gone. Names and attribute names
// compare case-sensitively here, as the model XML wants.

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <list>
#include <map>

#include "foundation/String.h"

class cXMLFile;
struct XMLElement;

namespace zorn::detail::xml {

class node : public boost::enable_shared_from_this<node> {
 public:
  node(const cString& name, const cString& text, const cString& file = cString())
      : m_name(name), m_text(text), m_file(file) {}

  const cString& name() const { return m_name; }
  const cString& text() const { return m_text; }

  // Empty when missing.
  cString attribute(const cString& name) const;
  // 0 when missing or when the value does not start with a number; checked where it is
  // read (XMLHoldFloat): held inside [-checked::kFloatLimit, checked::kFloatLimit], and 0
  // for a value that is not finite, either reported with the file's name.
  float float_attribute(const cString& name) const;
  // 0 when missing or not a number; held inside the int32 range.
  int32_t int_attribute(const cString& name) const;
  void set_attribute(const cString& name, const cString& value) { m_attributes[name] = value; }

  // The first child of the name; empty when there is none.
  boost::shared_ptr<node> child(const cString& name) const;
  const std::list<boost::shared_ptr<node>>& children() const { return m_children; }
  // Sets the child's parent to this node and appends it.
  void add_child(const boost::shared_ptr<node>& child);
  boost::weak_ptr<node> parent() const { return m_parent; }

 private:
  cString m_name;
  cString m_text;
  cString m_file;  // the file the element was read from, for reports
  std::map<cString, cString> m_attributes;
  boost::weak_ptr<node> m_parent;
  std::list<boost::shared_ptr<node>> m_children;
};

// The node of the document element; empty when the file does not exist, does not parse
// or holds no element. Its parent pointer has expired (the top node is gone).
boost::shared_ptr<node> load(const cString& file_name);
// Makes the node of one element (name, first text, every attribute) under the parent,
// and returns it.
boost::shared_ptr<node> add_element(cXMLFile& reader, const boost::shared_ptr<node>& parent,
                                    XMLElement* element);

// Reads a whole text as a number: leading and trailing blanks allowed, nothing else.
bool read_number(const cString& text, double& value);

}  // namespace zorn::detail::xml
