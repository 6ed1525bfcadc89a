// Script family: text, font and profanity functions: is_profane, profanity_filter,
// init_profanity_filter, is_legal_glyph, fit_text_to, get_language, get_text_length,
// remove_text_file, add_text_file and translate_text.
//
// Fonts are named by their asset tag. A tag that names no font is reported ("Font not
// found"); measuring then gives 0, fitting gives the translated text unchanged and the
// glyph test false.
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "foundation/ProfanityFilter.h"
#include "foundation/TextLibrary.h"
#include "render2d/AssetFont.h"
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

// The translated text, or its longest beginning that fits with "..." appended (the first
// character and "..." when nothing fits). A longer beginning is never narrower, so the
// length is searched by halves: a text of a million characters is measured some twenty
// times, not a million.
cString FitTextTo(const cString& tag, const cString& key, int width) {
  const cString text = Translate(key);
  cFont* font = FindFont(tag);
  if (!font || font->GetStringWidth(text) <= width) return text;
  const int length = text.GetLength();
  if (length <= 1) return text;
  const auto candidate = [&text](int n) { return text.Left(n) + cString(u"..."); };
  // The longest beginning known to fit (1 when none does) and the shortest known not to.
  int fits = 1, tooLong = length;
  while (tooLong - fits > 1) {
    const int middle = fits + (tooLong - fits) / 2;
    if (font->GetStringWidth(candidate(middle)) <= width)
      fits = middle;
    else
      tooLong = middle;
  }
  return candidate(fits);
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
