// Script family: text, font and profanity functions: is_profane, profanity_filter,
// init_profanity_filter, is_legal_glyph, fit_text_to, get_language, get_text_length,
// remove_text_file, add_text_file and translate_text.
//
// Fonts are named by their asset tag. A tag that names no font is reported ("Font not
// found"); measuring then gives 0, fitting gives the translated text unchanged and the
// glyph test false.
#include <algorithm>
#include <luabind/luabind.hpp>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/ProfanityFilter.h"
#include "foundation/TextLibrary.h"
#include "render2d/AssetFont.h"
#include "render2d/ColorCode.h"
#include "render2d/Font.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

cString Translate(const cString& key) { return TextLibrary::GetInstance()->GetText(key); }

cFont* FindFont(const cString& tag) {
  cFont* font = xGetFontFromTag(tag);
  ASSERT(font, "Font not found");
  return font;
}

bool IsProfane(const cString& text) { return is_profane(text); }
cString Filter(const cString& text) { return profanity_filter(text); }
void InitFilter() { init_profanity_filter(); }

bool IsLegalGlyph(const cString& tag, const cString& text) {
  cFont* font = FindFont(tag);
  if (!font || text.IsEmpty()) return false;
  return font->IsLegalGlyph(text[0]);
}

// The translated text, or its longest shorter beginning that fits with "..." appended. As
// wrapping does, a beginning never ends inside a colour code. The shortest beginning is the
// first character, or the codes before the first character that shows, so that a width
// that holds "..." but not that character gives the codes and "...": nothing wider than
// the width when anything fits. When nothing does, the result is the first character
// that shows, the codes before it and "..."; a text that is no more than that is
// returned whole.
//
// Codes take no room and characters none or more, so over the places a
// beginning may end a longer one is never narrower: the length is searched by halves,
// and a text of a million characters is measured some twenty times, not a million.
cString FitTextTo(const cString& tag, const cString& key, int width) {
  const cString text = Translate(key);
  cFont* font = FindFont(tag);
  if (!font || font->GetStringWidth(text) <= width) return text;
  const int length = text.GetLength();
  // The positions inside a code (after its "{", up to its last character), read from the
  // start as drawing reads them; and the end of the first character that shows.
  std::vector<bool> insideCode(size_t(length) + 1, false);
  int shortest = 0;
  for (int at = 0; at < length;) {
    if (text[at] == u'{' && IsValidColorCode(text, at)) {
      const int end = SkipColorCode(text, at);
      for (int inside = at + 1; inside < end; ++inside) insideCode[size_t(inside)] = true;
      at = end;
    } else {
      if (shortest == 0) shortest = at + 1;
      ++at;
    }
  }
  if (shortest == 0) return text;
  // A beginning of n characters, cut back to the start of the code n falls inside.
  const auto cutAt = [&insideCode](int n) {
    while (insideCode[size_t(n)]) --n;
    return n;
  };
  const auto candidate = [&text](int n) { return text.Left(n) + cString(u"..."); };
  const auto fitting = [&](int n) { return font->GetStringWidth(candidate(n)) <= width; };
  // The longest length known to fit, and the shortest known not to.
  int fits = std::max(1, shortest - 1), tooLong = length;
  if (!fitting(fits)) return shortest >= length ? text : candidate(shortest);
  while (tooLong - fits > 1) {
    const int middle = fits + (tooLong - fits) / 2;
    if (fitting(cutAt(middle)))
      fits = middle;
    else
      tooLong = middle;
  }
  return candidate(cutAt(fits));
}

int GetLanguage() { return TextLibrary::GetInstance()->GetLanguage(); }

int GetTextLength(const cString& tag, const cString& key) {
  cFont* font = FindFont(tag);
  if (!font) return 0;
  return static_cast<int16_t>(font->GetStringWidth(Translate(key)));
}

void RemoveTextFile(const cString& file) { TextLibrary::GetInstance()->RemoveStringFile(file); }
void AddTextFile(const cString& file) { TextLibrary::GetInstance()->AddStringFile(file); }

}  // namespace

void RegisterTextScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("is_profane", &IsProfane), def("profanity_filter", &Filter),
            def("init_profanity_filter", &InitFilter), def("is_legal_glyph", &IsLegalGlyph),
            def("fit_text_to", &FitTextTo), def("get_language", &GetLanguage),
            def("get_text_length", &GetTextLength), def("remove_text_file", &RemoveTextFile),
            def("add_text_file", &AddTextFile), def("translate_text", &Translate)];
}
