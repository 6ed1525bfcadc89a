#pragma once
// AssetUserGraphic: a placeholder that a script draws. It is bound to the user function
// registered for its callback tag (AssetSystem::AddUserFunction); a function registered
// later reaches it through Resolve, which the asset system calls on every user asset
// after storing a function.

#include <mutex>

#include "render2d/Asset.h"

// What a user asset (graphic or sound) holds: its callback tag, its data value and the
// function bound for the tag. The loader thread binds again (the start-up load resolves
// every asset) while the main thread draws or plays: the function is bound and copied out
// under a lock of its own, and called on the copy.
class UserAssetBinding {
 public:
  // Stores tag and data and binds the function registered for the tag (empty when none is).
  void Init(const cString& callbackTag, int32_t data);
  // Binds the function registered for the tag now, replacing the bound one.
  void Bind();
  const cString& GetCallbackTag() const { return m_callbackTag; }
  int32_t GetData() const { return m_data; }
  bool IsBound() const;
  // A copy of the function bound.
  UserAssetFunction GetFunction() const;
  // A copy of the function bound, bound first when none is: the caller calls the copy (the
  // function may register another function for the tag while it runs). Empty when no
  // function is registered for the tag.
  UserAssetFunction Bound();

 private:
  cString m_callbackTag;
  int32_t m_data = 0;
  mutable std::mutex m_mutex;
  UserAssetFunction m_function;
};

class AssetUserGraphic : public GraphicAsset {
 public:
  // Binds the function currently registered for the tag (empty when none is).
  void Init(const cString& name, const cString& callbackTag, int32_t data);
  bool IsUser() const override { return true; }
  const cString* GetUserFunctionTag() const override { return &m_binding.GetCallbackTag(); }
  // Binds the function registered for the tag again; true.
  bool Resolve() override;
  _xRECT GetRect() override { return _xRECT{-1, -1, -1, -1}; }
  // Calls the function with the data and the destination, rotation and alpha of the
  // description; binds it first when still unbound. Nothing without a function, and
  // nothing (reported once) where the draw nests deeper than AssetDrawDepth allows.
  int DoDraw(SpriteDrawInfo& info) override;

  const cString& GetCallbackTag() const { return m_binding.GetCallbackTag(); }
  int32_t GetData() const { return m_binding.GetData(); }
  bool IsBound() const { return m_binding.IsBound(); }

 private:
  UserAssetBinding m_binding;
};
