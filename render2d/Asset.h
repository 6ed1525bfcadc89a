#pragma once
// Asset: everything that data files and scripts name by a short tag (bitmaps, images cut
// from them, animations, colours, cursors, fonts, sounds, script-drawn graphics). Each
// asset is registered in the AssetSystem under the hash of its name; the kinds derive
// from Asset directly or through GraphicAsset (drawable) and AudioAsset (playable). The
// tables of the asset system share the ownership of their assets with whoever looked one
// up for keeps (AssetSystem::FindAssetRef); an asset is destroyed through the virtual
// destructor when its table and the last such holder have let go. Assets that draw
// through other assets (images, cursors, animations) hold AssetLinks, which never keep an
// asset alive.

#include <atomic>
#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/FileSystem.h"  // xIsArchiveRelativeName, for the readers of names
#include "foundation/Rect.h"
#include "foundation/String.h"
#include "render2d/AssetTable.h"

class SpriteDrawInfo;

// The asset name hash: h = h * 65599 + c over the UTF-16 units, from 0, wrapping at 32
// bits, read as signed. No case folding; the empty name hashes to 0.
int32_t xHashAssetName(const cString& name);

// What a user function (a script's drawing or playing function) receives.
struct xUSERASSETCONTEXT {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  float rotation = 0.0f;
  float alpha = 0.0f;
  bool flag = false;
};

// A user function: called with the asset's data value and the context.
using UserAssetFunction = boost::function<void(int32_t, xUSERASSETCONTEXT*)>;

class Asset {
 public:
  // The kind codes; sound, sound bank and sound project share 7.
  enum eAssetType : int32_t {
    ASSET_NONE = 0,
    ASSET_ANIMATION = 1,
    ASSET_BITMAP = 2,
    ASSET_BITMAP_IMAGE = 3,
    ASSET_COLOR = 4,
    ASSET_CURSOR = 5,
    ASSET_FONT = 6,
    ASSET_SOUND = 7,
    ASSET_USER_GRAPHIC = 8,
    ASSET_USER_SOUND = 9,
  };

  // No name (tag -1), kind 0.
  Asset() = default;
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // Sets the tag to the name's hash (-1 for the empty name), the kind and the name.
  void Init(const cString& name, int32_t type);

  // Brings the asset's data into memory / releases it.
  virtual void Load() {}
  virtual void Unload() {}
  virtual bool IsGraphic() const { return false; }
  virtual bool IsAudio() const { return false; }
  virtual bool IsKind5() const { return false; }
  virtual bool IsFont() const { return false; }
  virtual bool IsColor() const { return false; }
  virtual bool IsKind8() const { return false; }
  virtual bool IsUser() const { return false; }
  // The tag of the user function a user asset binds (AssetSystem::AddUserFunction); null
  // for the other kinds.
  virtual const cString* GetUserFunctionTag() const { return nullptr; }
  // Links the asset to the assets it names, once they are registered.
  virtual bool Resolve() { return true; }
  // Loads now when the asset is marked for precaching.
  virtual void Preload() {}
  // The assets this one draws through, as the registry holds them now (looked up by name
  // or hash, not through the links made at resolve), one per link. Only the kinds that
  // draw another asset (cursors, animations) have any. Called under the registry's mutex.
  virtual void AppendLinkTargets(std::vector<std::shared_ptr<Asset>>& /*targets*/) const {}

  // Set once a fault in this asset's links (a cycle, links nested too deeply) has been
  // reported, so that resolving again does not report it again. Under the registry's mutex.
  bool IsLinkFaultReported() const { return m_linkFaultReported; }
  void SetLinkFaultReported() { m_linkFaultReported = true; }
  // True the first time only: a draw of this asset was cut (AssetDrawDepth::Allowed) and is
  // to be reported; later cuts are not.
  bool TakeDrawCutReport() { return !m_drawCutReported.exchange(true); }

  int32_t GetTag() const { return m_tag; }
  int32_t GetType() const { return m_type; }
  const cString& GetName() const { return m_name; }

 private:
  int32_t m_tag = -1;
  int32_t m_type = ASSET_NONE;
  cString m_name;
  bool m_linkFaultReported = false;
  std::atomic<bool> m_drawCutReported{false};
};

// A link from an asset to one it draws through. Weak: it never keeps the other asset
// alive, and never reaches one that is gone. The owner makes it at Resolve (under the
// registry's mutex, storing only when the target changed) and reads it when it draws. When
// the linked asset has gone (its group unloaded, its name removed) and the tables have
// changed since the owner last tried, the owner resolves again before use, so an asset that
// comes back under the name is found; a link never made stays as it is until the owner
// resolves.
//
// The loader thread resolves (the start-up load's ResolveAll, a group loaded in the
// background) while the main thread draws through the same links: the target is held in
// a box that a change replaces whole, and the box and the two marks are read and written
// atomically.
template <class T>
class AssetLink {
 public:
  AssetLink() = default;
  AssetLink(const AssetLink& other)
      : m_target(other.Box()),
        m_changes(other.m_changes.load(std::memory_order_relaxed)),
        m_made(other.m_made.load(std::memory_order_relaxed)) {}
  AssetLink& operator=(const AssetLink& other) {
    if (this == &other) return *this;
    std::atomic_store(&m_target, other.Box());
    m_changes.store(other.m_changes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_made.store(other.m_made.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  std::shared_ptr<T> Get() const {
    const std::shared_ptr<const std::weak_ptr<T>> box = Box();
    return box ? box->lock() : nullptr;
  }
  // Without taking a reference.
  bool IsGone() const {
    const std::shared_ptr<const std::weak_ptr<T>> box = Box();
    return !box || box->expired();
  }
  // Links to the target; true when it differs from the one linked before.
  bool Set(const std::shared_ptr<T>& target) {
    NoteAttempt();
    if (target) m_made.store(true, std::memory_order_relaxed);
    const std::shared_ptr<const std::weak_ptr<T>> box = Box();
    const std::weak_ptr<T> current = box ? *box : std::weak_ptr<T>();
    // The same control block is the same asset: a block lives while this link names it.
    if (!current.owner_before(target) && !target.owner_before(current) &&
        current.expired() == !target) {
      return false;
    }
    std::atomic_store(&m_target, std::make_shared<const std::weak_ptr<T>>(target));
    return true;
  }
  // Notes a resolution that found nothing, leaving the link as it was.
  void NoteAttempt() { m_changes.store(xGetAssetTableChanges(), std::memory_order_relaxed); }
  // Whether the link was ever made.
  bool WasMade() const { return m_made.load(std::memory_order_relaxed); }
  // Whether the owner should resolve again before use: the link was made, its asset is
  // gone, and the tables changed since the last attempt.
  bool ShouldResolveAgain() const {
    return WasMade() && IsGone() &&
           m_changes.load(std::memory_order_relaxed) != xGetAssetTableChanges();
  }

 private:
  std::shared_ptr<const std::weak_ptr<T>> Box() const { return std::atomic_load(&m_target); }

  std::shared_ptr<const std::weak_ptr<T>> m_target;
  std::atomic<uint32_t> m_changes{0};
  std::atomic<bool> m_made{false};
};

// How deeply links may nest (a cursor of an animation of images is 2) and how many links
// one check may walk besides the owner's own: data files are untrusted, resolves many.
constexpr int kMaxAssetLinkDepth = 16;
constexpr size_t kMaxAssetLinkWalk = 4096;

// Whether the owner may link to the targets: false, and reported once, when the links from
// the targets (as the registry holds them now) lead back to the owner, which would then
// draw itself without end, or nest deeper than kMaxAssetLinkDepth, or when the walk passes
// kMaxAssetLinkWalk links besides the owner's own and one from each of them. A cycle is
// reported once for all the assets on it. Called under the registry's mutex.
bool xAssetLinksAreSound(Asset& owner, const std::vector<std::shared_ptr<Asset>>& targets);

// Counts the nesting of the draws of assets that draw through other assets or through
// other code on this thread (animations, cursors, script-drawn graphics): the draw is
// refused (Allowed false) past kMaxAssetLinkDepth. Links are checked when they are made, so
// for animations and cursors this only stands in for links made before the registry
// changed under them; a script-drawn graphic has no links to check, and its function may
// draw anything, the graphic itself included (a world screen's image drawn by a map in that
// world), so this bound is what ends such a draw. How many graphics a function draws at
// each level is the script's own affair, as any loop it runs: a panel of thousands of
// script-drawn cells, or a world of script-drawn tiles inside the world's own script-drawn
// image, draws them all, and a function that draws its own graphic F times at every level
// makes the F^16 calls it asked for.
class AssetDrawDepth {
 public:
  AssetDrawDepth() { ++Depth(); }
  ~AssetDrawDepth() { --Depth(); }
  AssetDrawDepth(const AssetDrawDepth&) = delete;
  AssetDrawDepth& operator=(const AssetDrawDepth&) = delete;
  bool Allowed() const { return Depth() <= kMaxAssetLinkDepth; }
  // Allowed(); a refusal is reported once for the asset whose draw it cuts.
  bool Allowed(Asset& asset) const;

 private:
  static int& Depth();
};

// A drawable asset. Callers draw through Draw, never DoDraw.
class GraphicAsset : public Asset {
 public:
  bool IsGraphic() const override { return true; }
  // The asset's own rectangle in its image.
  virtual _xRECT GetRect() = 0;
  // Draws with a complete description (its source rectangle set).
  virtual int DoDraw(SpriteDrawInfo& info) = 0;

  // Nothing for a destination of width or height 0 or less (-1); a description without a
  // source rectangle is copied and given the asset's own rectangle. Answers DoDraw's
  // result: 0 when something was queued, -1 when nothing was.
  int Draw(const SpriteDrawInfo& info);
};

// A playable asset.
class AudioAsset : public Asset {
 public:
  bool IsAudio() const override { return true; }
  // Makes the sound ready to play.
  virtual int32_t Acquire() = 0;
  // Starts the sound: a channel, or -1 when nothing was started.
  virtual int32_t Play() = 0;
};
