#pragma once
// The five characters that XML text and attribute values write as entities:
// & < > " ' become &amp; &lt; &gt; &quot; &apos;. Shared by the XML writer
// (XMLCreateString) and the reports the script layer writes as XML.

#include <cstddef>
#include <string>

// Appends length characters of text to out, each of the five as its entity.
template <class Char>
void AppendXmlEscaped(std::basic_string<Char>& out, const Char* text, std::size_t length) {
  auto append = [&out](const char* entity) {
    for (; *entity; ++entity) out += static_cast<Char>(*entity);
  };
  for (std::size_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case Char('&'):
        append("&amp;");
        break;
      case Char('<'):
        append("&lt;");
        break;
      case Char('>'):
        append("&gt;");
        break;
      case Char('"'):
        append("&quot;");
        break;
      case Char('\''):
        append("&apos;");
        break;
      default:
        out += text[i];
        break;
    }
  }
}

// The text with each of the five characters as its entity.
inline std::string EscapeXmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlEscaped(out, text.data(), text.size());
  return out;
}
