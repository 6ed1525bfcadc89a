/*
 * Turns font lists into descriptions sorted by id, each pointing by position at a face that holds
 * the image and glyphs, and measures and draws text with them. Loading parses a list, settles
 * under the mutex which faces are new, reads their files unlocked, then locks again to join them
 * to the tables. Drawing goes two ways: DrawText fills a queue that DrawBatchText later hands to
 * the faces within one sprite batch, while DrawTextFast draws straight away. Lookups give plain
 * pointers into the tables, so a caller holds the mutex for as long as it uses one.
 */
#include "render2d/OrinFontSystem.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "compat/d3d9/D3D9.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "render2d/OrinSprite.h"
#include "zorn/BitmapCache.h"
#include "zorn/PlatformFacts.h"

namespace {

// Opens a performance marker that closes when it leaves scope.
class PerfMarker {
 public:
  explicit PerfMarker(const wchar_t* name) { D3DPERF_BeginEvent(0, name); }
  ~PerfMarker() { D3DPERF_EndEvent(); }
};

// The point size of a font list entry whose "scale" is set, fitted to the screen. The
// loading worker reads font lists while the main thread may record a new row: the row is
// read whole.
int32_t ScaledPointSize(int32_t pointSize) {
  const OrinPlatformFacts::ResolutionRecord screen = xGetPlatformFacts()->GetResolutionRecord();
  // Worked in 64 bits so the multiplication cannot overflow before the cap. In the two rows
  // tested, 20 becomes 20 * 1280 / 1024 = 25; elsewhere, a height of 1080 over a virtual height of
  // 720 makes it 30. A virtual height of 0 leaves the size as it is, avoiding a division by zero.
  int64_t scaled = pointSize;
  if (screen.row == 13 || screen.row == 16) {
    scaled = scaled * 1280 / 1024;
  } else if (screen.virtualHeight != 0) {
    scaled = scaled * screen.height / screen.virtualHeight;
  }
  scaled = std::min<int64_t>(scaled, INT32_MAX);
  // Sizes under 12, zero and negative ones included, come out as 12: in row 13, 9 gives 11 and so
  // 12.
  return scaled < 12 ? 12 : int32_t(scaled);
}

FontInfo ReadFontInfo(cXMLFile& file, XMLElement* element) {
  FontInfo info;
  info.id = file.GetAttributeInt(element, u"id");
  info.file = cString(file.GetAttribute(element, u"file"));
  info.pointSize = file.GetAttributeInt(element, u"pointsize");
  info.baseline = file.GetAttributeInt(element, u"baseline");
  info.color.r = uint8_t(file.GetAttributeInt(element, u"r"));
  info.color.g = uint8_t(file.GetAttributeInt(element, u"g"));
  info.color.b = uint8_t(file.GetAttributeInt(element, u"b"));
  info.color.a = uint8_t(file.GetAttributeInt(element, u"a"));
  info.lineHeight = file.GetAttributeInt(element, u"lineheight");
  info.yOffset = file.GetAttributeInt(element, u"yoffset");
  info.scale = file.GetAttributeInt(element, u"scale") != 0;
  info.imageExtension = cString(file.GetAttribute(element, u"imgfileextension"));
  if (info.scale) info.pointSize = ScaledPointSize(info.pointSize);
  return info;
}

}  // namespace

cMutex& cOrinFontSystem::GetMutex() {
  static cMutex mutex;
  return mutex;
}

cOrinFontSystem::cOrinFontSystem() = default;

cOrinFontSystem::~cOrinFontSystem() { UnloadAllFonts(); }

// Binary search, which relies on AddFonts inserting in id order. lower_bound gives the first id
// not below the index, so with ids 2 and 5 a search for 3 lands on 5 and answers null.
const FontInfo* cOrinFontSystem::Find(int fontIndex) const {
  if (fontIndex < 0) return nullptr;
  auto at = std::lower_bound(
      m_fonts.begin(), m_fonts.end(), fontIndex,
      [](const std::pair<int32_t, FontInfo>& entry, int id) { return entry.first < id; });
  return at != m_fonts.end() && at->first == fontIndex ? &at->second : nullptr;
}

Face* cOrinFontSystem::FaceOf(const FontInfo& info) const {
  return info.faceIndex >= 0 && size_t(info.faceIndex) < m_faces.size()
             ? m_faces[size_t(info.faceIndex)].get()
             : nullptr;
}

bool cOrinFontSystem::LoadFontFile(const cString& listFile) {
  cXMLFile file;
  return file.SetFileName(listFile) && file.Load() && AddFonts(file);
}

bool cOrinFontSystem::LoadFontFileFromMemory(const void* bytes, size_t length) {
  cXMLFile file;
  return file.LoadFromMemory(bytes, length) && AddFonts(file);
}

bool cOrinFontSystem::AddFonts(cXMLFile& file) {
  XMLElement* root = file.FindElement(u"Fonts");
  if (!root) return false;
  std::vector<FontInfo> read;
  for (XMLElement* element = file.GetFirstChild(root); element; element = file.GetNextChild())
    read.push_back(ReadFontInfo(file, element));
  // Each font with the face of its file: one the system has, else one made here.
  std::vector<std::pair<FontInfo, boost::shared_ptr<Face>>> collected;
  // Faces first needed by this list, kept apart from m_faces until their files are read. Searching
  // it too lets two entries naming the same file share one face.
  std::vector<boost::shared_ptr<Face>> made;
  {
    cMutexLock lock(GetMutex());
    for (const FontInfo& info : read) {
      if (Find(info.id)) continue;
      const cString dataFile = info.file + cString(u".xml");
      // The face of the same file, whole names compared.
      auto same = [&dataFile](const boost::shared_ptr<Face>& face) {
        return face->GetDataFileName().Compare(dataFile) == 0;
      };
      auto found = std::find_if(m_faces.begin(), m_faces.end(), same);
      boost::shared_ptr<Face> face;
      if (found != m_faces.end()) {
        face = *found;
      } else if (auto ours = std::find_if(made.begin(), made.end(), same); ours != made.end()) {
        face = *ours;
      } else {
        face.reset(new Face());
        face->SetFileNames(
            dataFile,
            info.file + (info.imageExtension.IsEmpty() ? cString(u".png") : info.imageExtension));
        made.push_back(face);
      }
      collected.emplace_back(info, face);
    }
  }
  // The new faces' images and glyph tables are read without the lock: text goes on being
  // drawn meanwhile (the loading screen's, while the worker reads the game's fonts).
  for (const boost::shared_ptr<Face>& face : made) {
    // A face whose image fails gets no glyph table here but still joins the list, so LoadFace can
    // try it again later.
    if (face->LoadBitmap()) face->LoadFontData();
  }
  cMutexLock lock(GetMutex());
  for (const boost::shared_ptr<Face>& face : made) m_faces.push_back(face);
  for (auto& [info, face] : collected) {
    // Positions are looked up now: the list may have been emptied meanwhile.
    auto at = std::find(m_faces.begin(), m_faces.end(), face);
    // If UnloadAllFonts ran during the reads, a shared face is no longer in the list; the
    // reference held in collected kept it alive, and it goes back in.
    if (at == m_faces.end()) at = m_faces.insert(m_faces.end(), face);
    info.faceIndex = int32_t(at - m_faces.begin());
  }
  for (const auto& [info, face] : collected) {
    auto at = std::lower_bound(
        m_fonts.begin(), m_fonts.end(), info.id,
        [](const std::pair<int32_t, FontInfo>& entry, int32_t id) { return entry.first < id; });
    // Ids repeated within the list all passed the earlier check, since none was in the table yet,
    // so the later entry overwrites the earlier one here.
    if (at != m_fonts.end() && at->first == info.id) {
      at->second = info;
    } else {
      m_fonts.insert(at, std::make_pair(info.id, info));
    }
  }
  return !collected.empty();
}

std::optional<FontInfo> cOrinFontSystem::GetFontInfo(int fontIndex) const {
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  if (!info) return std::nullopt;
  return *info;
}

bool cOrinFontSystem::LoadFace(int fontIndex) {
  boost::shared_ptr<Face> face;
  {
    cMutexLock lock(GetMutex());
    const FontInfo* info = Find(fontIndex);
    if (!info || info->faceIndex < 0 || size_t(info->faceIndex) >= m_faces.size()) return false;
    // The shared reference keeps the face alive through the unlocked reads even if UnloadAllFonts
    // empties the list meanwhile.
    face = m_faces[size_t(info->faceIndex)];
  }
  // Read without the lock, as a new face is: the bitmap cache guards itself, and the face
  // takes the glyph table under the lock.
  face->LoadBitmap();
  {
    cMutexLock lock(GetMutex());
    if (face->HasFontData()) return true;
  }
  // The table is read into a local first and moved in under the mutex, so a thread drawing with
  // this face never sees it half filled.
  Face::FontData data;
  if (!Face::ReadFontData(face->GetDataFileName(), data)) return false;
  cMutexLock lock(GetMutex());
  face->SetFontData(std::move(data));
  return true;
}

bool cOrinFontSystem::IsLegalGlyph(int fontIndex, char16_t character) {
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  if (!info) {
    xAssertFailed("pinfo", "Undefined font");
    return false;
  }
  const Face* face = FaceOf(*info);
  return face && face->HasGlyph(character);
}

// Texts still queued stay in the queue; DrawBatchText finds no font for them and skips them,
// unless the index has been loaded again by then.
bool cOrinFontSystem::UnloadAllFonts() {
  cMutexLock lock(GetMutex());
  m_faces.clear();
  m_fonts.clear();
  return true;
}

int cOrinFontSystem::DrawText(int fontIndex, const cString& text, int x, int y, float sx, float sy,
                              const uint8_t* alphas, size_t alphaCount, uint8_t alpha, float,
                              int layer) {
  if (text.IsEmpty()) return 0;
  if (fontIndex < 0) return -1;
  PerfMarker marker(L"cOrinFontSystem::DrawText");
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  if (!info) return -1;
  // A full queue is drawn to make room: the 101st text sends out the hundred before it and takes
  // slot 0.
  if (m_queued >= kQueueSize) DrawBatchText();
  if (m_queued >= kQueueSize) return -1;
  QueuedText& entry = m_queue[m_queued];
  entry.fontIndex = int16_t(fontIndex);
  entry.x = x;
  entry.y = y;
  entry.sx = sx;
  entry.sy = sy;
  entry.text = text;
  entry.color = info->color;
  entry.color.a = alpha;
  entry.layer = layer;
  // Slots are reused and alphas is not cleared, so this flag keeps a slot's old bytes from
  // affecting a text queued without them.
  entry.hasAlphas = alphas != nullptr;
  if (alphas) {
    // One byte per unit of the text: those the caller has, 255 for the rest.
    const size_t length = size_t(text.GetLength());
    // For five units and three bytes given, the entry gets those three and then 255 twice; with
    // eight given, only the first five are taken.
    const size_t given = std::min(length, alphaCount);
    entry.alphas.assign(alphas, alphas + given);
    entry.alphas.resize(length, 255);
  }
  ++m_queued;
  return 0;
}

void cOrinFontSystem::DrawBatchText() {
  PerfMarker marker(L"cOrinFontSystem::DrawBatchText");
  if (m_queued == 0) return;
  cMutexLock lock(GetMutex());
  // Inside an open batch the glyphs join it; otherwise this opens and closes its own.
  cOrinSprite* sprites = xGetSpriteBatcher();
  const bool opened = !sprites->IsBatching();
  if (opened) sprites->BeginBatch();
  for (int i = 0; i < m_queued; ++i) {
    const QueuedText& entry = m_queue[i];
    const FontInfo* info = Find(entry.fontIndex);
    const Face* face = info ? FaceOf(*info) : nullptr;
    if (!face) continue;
    CharacterAlphas alphas{entry.alphas.data(), entry.alphas.size()};
    // The sum is made in 64 bits and clamped, as adding an offset to a y near the int32 limit
    // would overflow.
    const int y = int(std::clamp<int64_t>(int64_t(entry.y) + info->yOffset, INT32_MIN, INT32_MAX));
    face->DrawString(entry.x, y, entry.text, entry.color, entry.hasAlphas ? &alphas : nullptr,
                     entry.sx, entry.sy, entry.layer);
  }
  m_queued = 0;
  if (opened) sprites->EndBatch();
}

int cOrinFontSystem::DrawTextFast(int fontIndex, const cString& text, int x, int y, uint8_t alpha) {
  if (fontIndex < 0) return -1;
  PerfMarker marker(L"cOrinFontSystem::DrawTextFast");
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  if (!info) return -1;
  if (const Face* face = FaceOf(*info)) {
    TextColor color = info->color;
    color.a = alpha;
    // At once, but its glyphs in as few draws as they can share.
    cOrinSprite* sprites = xGetSpriteBatcher();
    const bool opened = !sprites->IsBatching();
    if (opened) sprites->BeginBatch();
    face->DrawString(x, y, text, color, nullptr, 1.0f, 1.0f, 0);
    if (opened) sprites->EndBatch();
  }
  return 0;
}

int cOrinFontSystem::GetStringWidth(int fontIndex, const cString& text, float sx, float sy) {
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  const Face* face = info ? FaceOf(*info) : nullptr;
  return face ? face->GetStringWidth(text, sx, sy) : 0;
}

// Only sy changes the result: a height of 20 at sy 1.5 gives 30, while sx 2 with sy 1 still gives
// 20.
int cOrinFontSystem::GetLineHeight(int fontIndex, const cString&, float sx, float sy) {
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  const Face* face = info ? FaceOf(*info) : nullptr;
  if (!face) return 0;
  if (sx != 1.0f || sy != 1.0f) {
    return checked::FloatToInt32(double(float(face->GetHeight()) * sy));
  }
  return face->GetHeight();
}

// This comes from the font list and needs no face; 0 stands for both an unknown font and a list
// that gives no line height.
int cOrinFontSystem::GetLineSpacing(int fontIndex) {
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  return info ? info->lineHeight : 0;
}

int cOrinFontSystem::GetCharWidth(int fontIndex, char16_t character, float sx, float sy) {
  cMutexLock lock(GetMutex());
  const FontInfo* info = Find(fontIndex);
  const Face* face = info ? FaceOf(*info) : nullptr;
  return face ? face->GetGlyphMetrics(character, sx, sy).trailing : 0;
}

cOrinFontSystem* xGetFontSystem() {
  // The mutexes the font system takes while it is destroyed at exit are made first, so
  // they outlive it.
  static cMutex& fontMutex = cOrinFontSystem::GetMutex();
  static cMutex& bitmapMutex = BitmapCache::GetMutex();
  // Made last, so destroyed first: function statics go in reverse order of construction, and the
  // destructor locks the font mutex through UnloadAllFonts.
  static cOrinFontSystem fonts;
  (void)fontMutex;
  (void)bitmapMutex;
  return &fonts;
}
