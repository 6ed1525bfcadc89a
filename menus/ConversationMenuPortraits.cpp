// ConversationMenu's portraits: the characters' pictures, read from assets or files, and
// the offsets registered for them.
#include "menus/ConversationMenu.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "menus/Conversation.h"
#include "menus/ConversationScreen.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"

using namespace conversation_screen;

namespace {

// By name, ordered by the name's hash, then its text: a registration and a look-up cost
// the same however many names scripts have registered.
std::map<cString, ConversationOffset>& Offsets() {
  // The map is made on the first call, so a registration that runs during another file's static
  // initialisation still finds it ready.
  static std::map<cString, ConversationOffset> offsets;
  return offsets;
}

// Used for splitting and checking names; the file name handed to a bitmap keeps the separators it
// came with.
cString Slashed(const cString& name) {
  std::u16string units = name.ToWide();
  std::replace(units.begin(), units.end(), u'\\', u'/');
  return cString(units);
}

// The length test comes first, so an empty text is not indexed and a lone "[" is refused. "[]"
// passes and unwraps to an empty name, which leaves the slot without a picture.
bool IsBracketed(const cString& text) {
  const int length = text.GetLength();
  return length >= 2 && text.GetString()[0] == u'[' && text.GetString()[length - 1] == u']';
}

cString Unbracketed(const cString& text) { return text.Substring(1, text.GetLength() - 1); }

// The asset name without its four-character prefix ("bmp_"): empty for shorter names.
cString WithoutPrefix(const cString& name) {
  // The four characters are cut without being compared: "bmp_bob" gives "bob", and "bmp_" alone
  // gives an empty name.
  return name.GetLength() > 4 ? name.Substring(4, name.GetLength()) : cString();
}

}  // namespace

// Registering a name again replaces its earlier offset.
void RegisterConversationOffset(const cString& name, int x, int y) {
  Offsets()[name] = ConversationOffset{name, x, y};
}

// Both outputs are written in either case: a name without a registration gets 0, 0.
void GetConversationOffset(const cString& name, int16_t& x, int16_t& y) {
  const auto found = Offsets().find(name);
  if (found == Offsets().end()) {
    x = 0;
    y = 0;
    return;
  }
  x = static_cast<int16_t>(found->second.x);
  y = static_cast<int16_t>(found->second.y);
}

// --- Portraits ---

bool ConversationMenu::IsAcceptedPortraitFile(const cString& name) {
  return xIsArchiveRelativeName(Slashed(name));
}

// Keeps the hero's portrait as a file name where it can: a bitmap asset is replaced by the file
// its bitmap came from. A name that is missing or belongs to another kind of asset is kept as
// given, since both casts then yield null.
void ConversationMenu::LoadHeroPortrait(const cString& name) {
  Asset* asset = AssetSystem::GetInstance()->FindAsset(name);
  boost::shared_ptr<Bitmap> bitmap;
  bool isBitmapAsset = false;
  if (AssetBitmap* source = dynamic_cast<AssetBitmap*>(asset)) {
    isBitmapAsset = true;
    bitmap = source->GetBitmap().lock();
  } else if (AssetBitmapImage* image = dynamic_cast<AssetBitmapImage*>(asset)) {
    isBitmapAsset = true;
    bitmap = image->GetBitmap().lock();
  }
  if (!isBitmapAsset) {
    m_heroPortrait = name;
    return;
  }
  // The asset exists but its bitmap is gone. The old hero name is emptied too, so a previous
  // hero's picture is not shown by mistake.
  if (!bitmap) {
    xAssertFailed("bm", (cString(u"Invalid Hero file ") + name).ToUTF8().c_str());
    m_heroPortrait.Empty();
    return;
  }
  m_heroPortrait = bitmap->GetFileName();
}

void ConversationMenu::ReleasePortrait(int slot) {
  if (m_portraits[slot] && !m_portraitFromAssets[slot]) m_portraits[slot].reset();
}

void ConversationMenu::TakePortraitFromAsset(int slot, const cString& assetName) {
  m_portraits[slot].reset();
  // Set even when the look-up below finds nothing; ReleasePortrait tests the pointer before this
  // flag.
  m_portraitFromAssets[slot] = true;
  if (assetName.GetLength() == 0) return;
  if (AssetBitmapImage* image = AssetSystem::GetInstance()->GetAsset<AssetBitmapImage>(assetName))
    m_portraits[slot] = image->GetBitmap().lock();
  // Loaded here because FinishPortrait reads the width next.
  if (m_portraits[slot]) m_portraits[slot]->Load();
}

void ConversationMenu::TakePortraitFromFile(int slot, const cString& file) {
  m_portraits[slot].reset();
  m_portraitFromAssets[slot] = false;
  // A refused name leaves the slot empty, which FinishPortrait treats as a portrait that is not
  // big.
  if (!IsAcceptedPortraitFile(file)) {
    xDebugPrintf("ConversationMenu: portrait %s is not a name inside the archives; refused\n",
                 file.ToUTF8().c_str());
    return;
  }
  m_portraits[slot] = boost::shared_ptr<Bitmap>(new Bitmap());
  m_portraits[slot]->SetFile(file, false);
  m_portraits[slot]->Load();
}

// Runs after one of the Take methods, since it reads the new bitmap's width. A width equal to the
// layout's character width is not big.
void ConversationMenu::FinishPortrait(int slot, const cString& offsetName) {
  m_portraitBig[slot] =
      m_portraits[slot] && m_portraits[slot]->GetWidth() > Layout().GetCharWidth();
  GetConversationOffset(offsetName, m_portraitOffsets[slot][0], m_portraitOffsets[slot][1]);
}

// Needs m_conversation set. The hero's reference is used as it stands: an asset without a
// directory, a file with one. For other characters "[bmp_bob]" means the asset bmp_bob with offset
// name "bob", while a path keeps its directory and title but takes the layout's image extension.
void ConversationMenu::LoadPortrait(int slot) {
  const ConversationCharacter& character = m_conversation->m_characters[slot];
  const bool player = character.kind == 0;
  cString reference = player ? m_heroPortrait : character.portrait;
  const cString directory = xGetPathFromFileName(Slashed(reference));
  const cString title = xGetFileTitleFromFileName(Slashed(reference));
  bool asset = directory.GetLength() == 0;
  if (!player) {
    if (IsBracketed(reference)) {
      reference = Unbracketed(reference);
      asset = true;
    } else if (directory.GetLength() > 0) {
      reference = directory;
      reference += title;
      reference += cString(u".");
      reference += cString(Layout().GetImageExtension());
    }
  }
  ReleasePortrait(slot);
  if (asset) {
    TakePortraitFromAsset(slot, reference);
    FinishPortrait(slot, WithoutPrefix(reference));
  } else {
    xDebugPrintf("Could not find bitmap in asset system - hot loading bitmap %s\n",
                 reference.ToUTF8().c_str());
    TakePortraitFromFile(slot, reference);
    FinishPortrait(slot, xGetFileTitleFromFileName(Slashed(reference)));
  }
}

void ConversationMenu::ReplacePortrait(int slot, const cString& reference) {
  ReleasePortrait(slot);
  cString finalReference;
  cString offsetName;
  if (reference == u"PLAYER") {
    finalReference = m_heroPortrait;
    // Taken as a file because LoadHeroPortrait has already turned a bitmap asset's name into its
    // file name.
    TakePortraitFromFile(slot, finalReference);
    offsetName = xGetFileTitleFromFileName(Slashed(finalReference));
  } else if (IsBracketed(reference)) {
    // The brackets stay in the stored reference, so a later LoadPortrait still recognises an
    // asset.
    finalReference = reference;
    const cString name = Unbracketed(reference);
    TakePortraitFromAsset(slot, name);
    offsetName = WithoutPrefix(name);
  } else {
    cString title = xGetFileTitleFromFileName(Slashed(reference));
    title += cString(u".");
    title += cString(Layout().GetImageExtension());
    // The new picture is looked for beside the slot's current one: "angry" replacing
    // "Faces/bob.tga" keeps the directory of bob. A current portrait without a directory, such as
    // a bracketed asset, falls back to the standard folder.
    cString directory = xGetPathFromFileName(
        Slashed(m_conversation ? m_conversation->m_characters[slot].portrait : cString()));
    if (directory.GetLength() == 0) directory = cString(u"Assets\\Portraits\\");
    finalReference = directory;
    finalReference += title;
    TakePortraitFromFile(slot, finalReference);
    offsetName = xGetFileTitleFromFileName(Slashed(finalReference));
  }
  // Written back after the directory was read from the old value, so later loads and replacements
  // start from the new portrait.
  if (m_conversation) m_conversation->m_characters[slot].portrait = finalReference;
  FinishPortrait(slot, offsetName);
}
