#pragma once
// What a script holds of a view, and how views cross the script boundary.
//
// Views are held by boost::shared_ptr, and a script's handle shares ownership of its view
// with whatever else holds it (the game object that shows it, another handle, a model
// view it is attached to): a view lives while a script keeps a handle to it, so a handle
// never refers to a view that has gone. A handle kept past its game object's end refers
// to a view without owner, whose owner-relative calls are reported and answer 0 or false;
// the view can be shown again by another object.
//
// Every translation unit that passes boost::shared_ptr<GameObjectView> to or from scripts
// includes this header, so the conversion below is the one luabind uses: a view reaches a
// script as a handle of the class "GameObjectView" (whatever its kind), and any view
// handle, of the base class or a kind's, or nil is accepted where a view is asked for.

#include <boost/shared_ptr.hpp>
#include <luabind/luabind.hpp>

#include "game/GameObjectView.h"

class GameObjectViewHandle {
 public:
  explicit GameObjectViewHandle(const boost::shared_ptr<GameObjectView>& view) : m_view(view) {}

  const boost::shared_ptr<GameObjectView>& Get() const { return m_view; }

 private:
  boost::shared_ptr<GameObjectView> m_view;
};

// The handle of a view of one kind, for the kind's script class (derived from
// "GameObjectView"); made only by the casts, for a view of that kind.
template <class View>
class ViewKindHandle : public GameObjectViewHandle {
 public:
  explicit ViewKindHandle(const boost::shared_ptr<View>& view) : GameObjectViewHandle(view) {}
  View* GetKind() const { return static_cast<View*>(Get().get()); }
};

namespace luabind {

template <>
struct default_converter<boost::shared_ptr<GameObjectView>> {
  typedef boost::mpl::false_ is_native;
  int consumed_args() const { return 1; }

  template <class U>
  int match(lua_State* L, U, int index) {
    if (lua_isnil(L, index)) return 0;
    return m_handle.match(L, LUABIND_DECORATE_TYPE(GameObjectViewHandle const&), index);
  }

  template <class U>
  boost::shared_ptr<GameObjectView> apply(lua_State* L, U, int index) {
    if (lua_isnil(L, index)) return boost::shared_ptr<GameObjectView>();
    return m_handle.apply(L, LUABIND_DECORATE_TYPE(GameObjectViewHandle const&), index).Get();
  }

  void apply(lua_State* L, const boost::shared_ptr<GameObjectView>& view) {
    if (!view) {
      lua_pushnil(L);
      return;
    }
    default_converter<GameObjectViewHandle>().apply(L, GameObjectViewHandle(view));
  }

  template <class U>
  void converter_postcall(lua_State*, U const&, int) {}

 private:
  default_converter<GameObjectViewHandle const&> m_handle;
};

template <>
struct default_converter<boost::shared_ptr<GameObjectView> const&>
    : default_converter<boost::shared_ptr<GameObjectView>> {};

}  // namespace luabind
