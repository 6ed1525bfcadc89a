// XMLCreateString: the tree as text, with or without a layout of tabs and line feeds.

#include "foundation/XMLEscape.h"
#include "foundation/XMLTree.h"

namespace {

void AppendEscaped(std::u16string& out, const char16_t* text) {
  if (text) AppendXmlEscaped(out, text, std::char_traits<char16_t>::length(text));
}

void AppendTabs(std::u16string& out, int count) {
  // Also keeps a negative count from turning into a huge size in the cast.
  if (count > 0) {
    out.append(static_cast<std::size_t>(count), u'\t');
  }
}

// Declared ahead because WriteElement and WriteEntries call each other, once per level of the
// tree.
void WriteElement(std::u16string& out, const XMLElement* element, int indentation);

// The entries of an element; child elements and clear sections at childIndentation.
void WriteEntries(std::u16string& out, const XMLElement* element, int childIndentation) {
  bool layout = childIndentation >= 0;
  for (int i = 0; i < element->count; ++i) {
    const XMLEntry& entry = element->entries[i];
    switch (entry.type) {
      case XML_ENTRY_ELEMENT:
        WriteElement(out, entry.element, childIndentation);
        break;
      case XML_ENTRY_TEXT:
        AppendEscaped(out, entry.text->value);
        break;
      case XML_ENTRY_CLEAR:
        if (layout) {
          AppendTabs(out, childIndentation);
        }
        out += entry.clear->opening;
        if (entry.clear->value) {
          // Written unescaped, unlike a text, because the content of these sections is taken
          // verbatim.
          out += entry.clear->value;
        }
        out += entry.clear->closing;
        if (layout) {
          out += u'\n';
        }
        break;
      case XML_ENTRY_ATTRIBUTE:
      // WriteElement has already put the attributes into the start tag.
      case XML_ENTRY_NONE:
        break;
    }
  }
}

void WriteElement(std::u16string& out, const XMLElement* element, int indentation) {
  if (!element->name) {
    // The document root writes only its entries; an emptied element writes nothing.
    if (!element->parent) {
      // The root has no tag, so its children take its own indentation instead of one level more.
      WriteEntries(out, element, indentation);
    }
    return;
  }
  bool layout = indentation >= 0;
  bool hasBlocks = false;  // child elements or clear sections
  bool hasTexts = false;
  if (layout) {
    AppendTabs(out, indentation);
  }
  out += u'<';
  out += element->name;
  // Every part of the start tag ends in a space, which separates it from the next one and leaves a
  // unit to overwrite when the tag is closed below.
  out += u' ';
  for (int i = 0; i < element->count; ++i) {
    const XMLEntry& entry = element->entries[i];
    if (entry.type == XML_ENTRY_ATTRIBUTE) {
      const XMLAttribute* attribute = entry.attribute;
      if (!attribute->name || !attribute->name[0]) {
        continue;
      }
      out += attribute->name;
      if (attribute->value && attribute->value[0]) {
        out += u"=\"";
        AppendEscaped(out, attribute->value);
        out += u'"';
      }
      // The loop also notes what content follows, as the tag's ending depends on it.
      out += u' ';
    } else if (entry.type == XML_ENTRY_ELEMENT || entry.type == XML_ENTRY_CLEAR) {
      hasBlocks = true;
    } else if (entry.type == XML_ENTRY_TEXT) {
      hasTexts = true;
    }
  }
  // The trailing space stays here, giving for example <a x="1" />.
  if (!hasBlocks && !hasTexts) {
    out += u"/>";
    if (layout) {
      out += u'\n';
    }
    return;
  }
  // Replaces the trailing space, so the same tag with content becomes <a x="1">.
  out.back() = u'>';
  // An element holding only texts stays on one line, as <a>hi</a>, so the layout adds no white
  // space to its text. With a child or clear section, the content starts on a new line and the end
  // tag gets its own tabs.
  if (hasBlocks && layout) {
    out += u'\n';
  }
  // Without layout -1 is passed on unchanged; adding 1 would give 0 and switch layout on for the
  // children.
  WriteEntries(out, element, layout ? indentation + 1 : -1);
  if (hasBlocks && layout) {
    AppendTabs(out, indentation);
  }
  out += u"</";
  out += element->name;
  out += u'>';
  if (layout) {
    out += u'\n';
  }
}

}  // namespace

std::u16string XMLCreateString(const XMLElement* root, int indentation) {
  // The declaration and its line feed are written even without layout, and are the whole result
  // for a null root.
  std::u16string out = u"<?xml version=\"1.0\"?>\n";
  if (root) {
    WriteElement(out, root, indentation < 0 ? -1 : indentation);
  }
  return out;
}
