#pragma once
// Escapes text for use inside an XML attribute value or element.
#include <string>

std::string EscapeXmlText(const std::string& text);
