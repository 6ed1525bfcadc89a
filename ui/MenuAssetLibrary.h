#pragma once
// Menu skins: named bundles of asset names that the widgets of menu screens share (the
// four state graphics of a button, the four sounds of a clickable widget, the eight
// parts of a scrollbar, the four parts of a list). They are read from "AssetGroups"
// files into one library; the screen reader looks a skin up by name and resolves its
// asset names.
//
// The library is locked: the loading screen's worker reads the start-up file while
// scripts, already running their frame handlers, may open menus that look skins up.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

class MenuAsset {
 public:
  enum eKind { KIND_BUTTON, KIND_SOUND, KIND_SCROLL, KIND_LIST };

  explicit MenuAsset(eKind kind) : m_kind(kind) {}
  virtual ~MenuAsset() = default;
  MenuAsset(const MenuAsset&) = delete;
  MenuAsset& operator=(const MenuAsset&) = delete;

  eKind GetKind() const { return m_kind; }
  cString name;

 private:
  eKind m_kind;
};

class MenuAssetButton : public MenuAsset {
 public:
  MenuAssetButton() : MenuAsset(KIND_BUTTON) {}
  cString active, highlight, pressed, grayed;
};

class MenuAssetSound : public MenuAsset {
 public:
  MenuAssetSound() : MenuAsset(KIND_SOUND) {}
  cString pressed, released, mouseenter, mouseleave;
};

class MenuAssetScroll : public MenuAsset {
 public:
  MenuAssetScroll() : MenuAsset(KIND_SCROLL) {}
  cString background, thumb, inc_active, inc_pressed, inc_grayed, dec_active, dec_pressed,
      dec_grayed;
};

class MenuAssetList : public MenuAsset {
 public:
  MenuAssetList() : MenuAsset(KIND_LIST) {}
  cString top, bottom, center, center_hi;
};

class MenuAssetLibrary : public Singleton<MenuAssetLibrary> {
 public:
  static constexpr int16_t kUnreadable = 25;

  MenuAssetLibrary() = default;
  ~MenuAssetLibrary();

  // Appends the skins of an "AssetGroups" file: all Button children first, then Sound,
  // Scroll and List, each in document order. 0, or 25 (nothing added) when the file
  // cannot be opened or parsed. A file without the root element adds nothing and
  // answers 0.
  int16_t LoadFile(const cString& path);
  int16_t AddFile(const cString& path) { return LoadFile(path); }
  // The first skin in load order with exactly this name, of whatever kind; null for none.
  // The skin lives until Clear.
  const MenuAsset* Find(const cString& name) const;
  // The skin when it is of the kind, else null.
  template <class T>
  const T* FindOfKind(const cString& name, MenuAsset::eKind kind) const {
    const MenuAsset* skin = Find(name);
    return skin && skin->GetKind() == kind ? static_cast<const T*>(skin) : nullptr;
  }
  void Clear();
  int GetCount() const;

 private:
  mutable cMutex m_mutex;
  std::vector<MenuAsset*> m_skins;
  // The first skin of each name, for the look-up each widget of a screen makes.
  std::unordered_map<cString, const MenuAsset*> m_firstByName;
};

// MenuAssetLibrary::LoadFile on the library; true when the file was read.
bool AddAssetGroupFile(const cString& name);
