# System libraries (Debian packages) and luabind, compiled here from its source package.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
# Xlib, for the window layer's watch over its display's connection (SDL reaches the
# display through it).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

find_path(PHYSFS_INCLUDE_DIR physfs.h REQUIRED)
find_library(PHYSFS_LIBRARY physfs REQUIRED)
add_library(vantrell_physfs INTERFACE)
target_include_directories(vantrell_physfs SYSTEM INTERFACE ${PHYSFS_INCLUDE_DIR})
target_link_libraries(vantrell_physfs INTERFACE ${PHYSFS_LIBRARY})
add_library(Vantrell::PhysFS ALIAS vantrell_physfs)

find_path(UTF8CPP_INCLUDE_DIR utf8.h PATH_SUFFIXES utf8cpp REQUIRED)
add_library(vantrell_utf8cpp INTERFACE)
target_include_directories(vantrell_utf8cpp SYSTEM INTERFACE ${UTF8CPP_INCLUDE_DIR})
add_library(Vantrell::Utf8Cpp ALIAS vantrell_utf8cpp)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(vantrell_stb INTERFACE)
target_include_directories(vantrell_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
add_library(Vantrell::Stb ALIAS vantrell_stb)

add_library(vantrell_boost INTERFACE)
target_include_directories(vantrell_boost SYSTEM INTERFACE ${Boost_INCLUDE_DIRS})
target_compile_definitions(vantrell_boost INTERFACE BOOST_BIND_GLOBAL_PLACEHOLDERS)
add_library(Vantrell::Boost ALIAS vantrell_boost)

# luabind: the set-up script fetches Debian's source package; we compile its
# sources with our own standard and flags against Lua 5.1.
set(LUABIND_SOURCE_DIR "${VANTRELL_DEPS_DIR}/luabind")
if(NOT EXISTS "${LUABIND_SOURCE_DIR}/src/class.cpp")
  message(FATAL_ERROR "luabind sources not found in ${LUABIND_SOURCE_DIR}: run scripts/setup.sh")
endif()
file(GLOB LUABIND_SOURCES "${LUABIND_SOURCE_DIR}/src/*.cpp")
set(LUABIND_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated/luabind")
include(cmake/LuabindObjectRep.cmake)
configure_file("${CMAKE_SOURCE_DIR}/cmake/luabind_build_information.hpp.in"
               "${LUABIND_GENERATED_DIR}/luabind/build_information.hpp" COPYONLY)
add_library(luabind STATIC ${LUABIND_SOURCES})
target_include_directories(luabind SYSTEM PUBLIC "${LUABIND_SOURCE_DIR}" "${LUABIND_GENERATED_DIR}")
target_link_libraries(luabind PUBLIC PkgConfig::LUA51 Vantrell::Boost)
target_compile_options(luabind PRIVATE -w)
# Every source that uses luabind sees the engine's integer converter before anything
# else, so an integer signature has the same converter in every translation unit. A
# target with precompiled luabind headers has the converter first in them instead (see
# vantrell_precompile_lua).
target_compile_options(luabind INTERFACE
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTRELL_LUA_PCH>>>:SHELL:-include ${CMAKE_SOURCE_DIR}/script/LuaNumberConverter.h>")
add_library(Vantrell::Luabind ALIAS luabind)
