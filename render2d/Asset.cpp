#include "render2d/Asset.h"

#include "foundation/FileSystem.h"
#include "render2d/SpriteDrawInfo.h"

int32_t xHashAssetName(const cString& name) {
  uint32_t hash = 0;
  const char16_t* text = name.GetString();
  for (int i = 0, length = name.GetLength(); i < length; ++i) {
    hash = hash * 65599u + static_cast<uint32_t>(text[i]);
  }
  return static_cast<int32_t>(hash);
}

void Asset::Init(const cString& name, int32_t type) {
  // A declaration without a name stays nameless (-1) rather than taking the empty name's
  // hash, 0, under which a lookup by hash would reach it.
  m_tag = name.IsEmpty() ? -1 : xHashAssetName(name);
  m_type = type;
  m_name = name;
}

int GraphicAsset::Draw(const SpriteDrawInfo& info) {
  if (info.IsDestRectEmpty()) return -1;
  // DoDraw works on a copy that it may adjust; the caller's description stays as it was.
  SpriteDrawInfo copy(info);
  if (info.IsSourceRectEmpty()) copy.SetSourceRect(GetRect());
  return DoDraw(copy);
}

bool xIsArchiveRelativeName(const cString& name) {
  const cString path = xNormalizePathSlash(name);
  if (!xIsRelativePath(path) || path.Find(u':') >= 0) return false;
  // Walk the folders: ".." must always have a folder to leave.
  int depth = 0;
  const char16_t* text = path.GetString();
  const int length = path.GetLength();
  for (int start = 0; start <= length;) {
    int end = start;
    while (end < length && text[end] != u'/') ++end;
    const int size = end - start;
    if (size == 2 && text[start] == u'.' && text[start + 1] == u'.') {
      if (--depth < 0) return false;
    } else if (size > 0 && !(size == 1 && text[start] == u'.')) {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}
