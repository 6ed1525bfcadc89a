#pragma once
// The texture cache: image files become textures once and are shared by file name and
// texture kind. Each texture is charged an estimate of its memory against a capacity
// (4096 KB unless changed); when a new one does not fit, the least recently used ones
// are evicted. In place of any image, the file of the same name with the extension
// "dds" is loaded when it exists. Its users: model loading and materials (on the
// loader thread), the beam renderer, and the script function that empties it.
//
// One recursive lock serialises every operation, since the loader thread and the main
// thread both load. A texture larger than the whole capacity is refused without
// evicting anything, and named in the debug log once with the capacity and the setting
// that raises it; a file that could not be made into a texture is charged nothing.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "foundation/String.h"
#include "zorn/texture.h"

namespace zorn::caching {

// Key {xSimplifyPath(name), kind}; kind plain or cube. Empty when the file can not be
// loaded. Given a place for it, the bytes the texture is charged (0 when empty): whoever
// keeps the texture past the cache's eviction counts that.
boost::shared_ptr<abstract_texture> load_texture(const cString& name, texture_kind kind,
                                                 uint32_t* charged_bytes = nullptr);
// The capacity in KB (the low 24 bits count; at most 4 GB). Entries in use stay
// charged; the least recently used are evicted until they fit the new capacity.
void set_texture_cache_size(uint32_t kilobytes);
// Unloads every entry.
void clear_texture_cache();

// The accounting, in bytes, and whether a key has an entry (diagnostics and tests).
uint32_t texture_cache_size();
uint32_t texture_cache_size_left();
bool is_texture_cached(const cString& name, texture_kind kind);

}  // namespace zorn::caching
